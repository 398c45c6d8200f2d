#include "playback/BrevaluneAudioDevice.h"

#include "library/audio/CoreAudioInternal.h"
#include "library/core/Logger.h"
#include "library/core/Time.h"
#include "misc/AppSettings.h"
#include "misc/Log.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"
#include "model/TempoSequencePosition.h"
#include "filters/RackFilterType.h"
#include "filters/rewire/ReWireSystem.h"
#include "filters/vst/VSTPlugin.h"
#include "playback/DeviceManager.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"
#include "wave/WaveInputDevice.h"
#include "wave/WaveOutputDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace VOKA;

namespace
{
constexpr int maxChannels = CoreAudioInternal::maxChannels;
constexpr uint32 watchdogPeriodMs = 500;
constexpr uint32 silentCallbackLimitMs = 4000;
constexpr int secondLookDelayMs = 300;

String crashGuardText(const String& name)
{
    return "The last time Brevalune was started, the audio device \"" + name
           + "\" failed to start properly, and has been disabled.\n\nUse the settings panel to re-enable it.";
}

void zeroChannels(float** table, int numSamples) noexcept
{
    for (int i = 0; i < maxChannels; ++i)
        if (table[i] != nullptr)
            std::memset(table[i], 0, sizeof(float) * (size_t) numSamples);
}
} // namespace

/** The watchdog's look 300 ms after it first missed the callbacks; a timer,
    so the message thread never sleeps on it. */
class BrevaluneAudioDevice::SecondLook : public Timer
{
public:
    explicit SecondLook(BrevaluneAudioDevice& d) : owner(d) {}
    void timerTick() override
    {
        stopTimer();
        owner.secondLookAtCallbacks();
    }
    BrevaluneAudioDevice& owner;
};

std::function<std::unique_ptr<AudioIODevice>(const String&)>& BrevaluneAudioDevice::hardwareFactoryForTesting()
{
    static std::function<std::unique_ptr<AudioIODevice>(const String&)> factory;
    return factory;
}

std::function<void()>& BrevaluneAudioDevice::tempoCopyMadeHook()
{
    static std::function<void()> hook;
    return hook;
}

BrevaluneAudioDevice::BrevaluneAudioDevice(const String& name)
    : SelectableClass(name), deviceName(name), tempoSequence(std::make_unique<TempoSequence>())
{
    tempoSequence->restoreFromXml(nullptr);
    tempoPosition = std::make_unique<TempoSequencePosition>(*tempoSequence);
    secondLook = std::make_unique<SecondLook>(*this);
    loadSettings();
    updateLoadPerTick();
}

BrevaluneAudioDevice::~BrevaluneAudioDevice()
{
    closeDevice();
    secondLook.reset();
    outputs.clear();
    inputs.clear();
}

//==============================================================================
String BrevaluneAudioDevice::openDevice()
{
    closeDevice();
    if (auto& factory = hardwareFactoryForTesting())
        ioDevice = factory(deviceName);
    else
        ioDevice = std::make_unique<AudioIODevice>(deviceName);
    lastError = String();
    return restartDevice();
}

void BrevaluneAudioDevice::closeDevice()
{
    stopDevice();
    saveSettings();
    closing = true;
    ioDevice.reset();
    running = false;
    closing = false;
    lastError = String();
    initialised = false;
    stopTimer();
    secondLook->stopTimer();
}

void BrevaluneAudioDevice::stopDevice()
{
    // The hardware's stop returns after the block in flight has ended.
    if (ioDevice != nullptr)
        ioDevice->stop();

    lastCallbackMs = 0;
    clearOutputsOnce = true;
    cpuLoad = 0.0;
}

bool BrevaluneAudioDevice::isPlaying() const { return ioDevice != nullptr && ioDevice->isPlaying(); }

bool BrevaluneAudioDevice::isRunning() const { return running && ioDevice != nullptr && ioDevice->isOpen(); }

int BrevaluneAudioDevice::getBitDepth() const { return ioDevice != nullptr ? ioDevice->getCurrentBitDepth() : 16; }

int BrevaluneAudioDevice::getBufferSize() const
{
    return ioDevice != nullptr ? ioDevice->getCurrentBufferSizeSamples() : 512;
}

int BrevaluneAudioDevice::getOutputLatencySamples() const
{
    return ioDevice != nullptr ? ioDevice->getOutputLatencyInSamples() : 0;
}

int BrevaluneAudioDevice::getInputLatencySamples() const
{
    return ioDevice != nullptr ? ioDevice->getInputLatencyInSamples() : 0;
}

WaveOutputDevice* BrevaluneAudioDevice::getWaveOutput(int index) const noexcept
{
    return (index >= 0 && index < (int) outputs.size()) ? outputs[(size_t) index].get() : nullptr;
}

WaveInputDevice* BrevaluneAudioDevice::getWaveInput(int index) const noexcept
{
    return (index >= 0 && index < (int) inputs.size()) ? inputs[(size_t) index].get() : nullptr;
}

void BrevaluneAudioDevice::updateLoadPerTick()
{
    loadPerTick = Time::getTickPeriodSeconds(1000) / std::max(latencyMs, 1.0);
}

//==============================================================================
int BrevaluneAudioDevice::chooseBufferSize() const
{
    const double wanted = latencyMs * sampleRate / 1000.0;
    const int target = std::isfinite(wanted) ? (int) std::lround(std::clamp(wanted, 0.0, 1.0e6)) : 0;
    const int num = ioDevice->getNumBufferSizesAvailable();

    if (num <= 0)
        return target;

    int best = ioDevice->getBufferSizeSamples(0);
    for (int i = 1; i < num; ++i)
    {
        const int size = ioDevice->getBufferSizeSamples(i);
        if (std::abs(size - target) < std::abs(best - target))
            best = size;
    }
    return best;
}

void BrevaluneAudioDevice::evenOutStereoPairs(BitSet& enabled, const BitSet& monoPairs)
{
    for (int c = enabled.getHighestBit() + 1; c >= 0; --c)
        if (!monoPairs[c / 2])
        {
            const int first = c & ~1;
            const bool on = enabled[first] || enabled[first + 1];
            enabled.setBit(first, on);
            enabled.setBit(first + 1, on);
        }
}

String BrevaluneAudioDevice::makeStereoPairName(const String& a, const String& b)
{
    auto inner = [](const String& s) {
        String t = s.containsChar('(') ? s.afterLastOccurrence("(", false, true) : s;
        if (t.containsChar(')'))
            t = t.beforeFirstOccurrence(")", false, false);
        return t.trim();
    };
    auto outer = [](const String& s) {
        return (s.containsChar('(') ? s.beforeLastOccurrence("(", false, false) : s).trim();
    };

    const String innerA = inner(a), innerB = inner(b);

    if (innerA.isNotEmpty() && innerB.isNotEmpty() && a.endsWithChar(')') && b.endsWithChar(')')
        && outer(a) == outer(b))
        return outer(a) + " (" + innerA + " + " + innerB + ")";

    auto trailingDigits = [](const String& s) {
        int start = s.length();
        while (start > 0 && s[start - 1] >= '0' && s[start - 1] <= '9')
            --start;
        return start;
    };

    const int da = trailingDigits(a), db = trailingDigits(b);

    if (da < a.length() && db < b.length() && a.substring(0, da) == b.substring(0, db))
        return a + " + " + b.substring(db);

    return a + " + " + b;
}

void BrevaluneAudioDevice::buildInputs()
{
    const StringArray names(ioDevice->getInputChannelNames());
    const int blockSize = getBufferSize();

    for (int i = 0; i < names.size(); i += 2)
    {
        auto add = [&](const String& name, int left, int right, bool on, const char* kind) {
            auto input = std::make_unique<WaveInputDevice>(name, left, right);
            input->setEnabledFlag(on);
            input->prepareBuffer(blockSize);
            Logger::writeToLog(String("created ") + kind + " wave in: " + name + (on ? " (enabled)" : ""));
            inputs.push_back(std::move(input));
        };

        if (monoInputPairs[i / 2])
        {
            add(names[i], i, -1, inputChannelsEnabled[i], "mono");
            if (i + 1 < names.size())
                add(names[i + 1], i + 1, -1, inputChannelsEnabled[i + 1], "mono");
        }
        else
            add(makeStereoPairName(names[i], i + 1 < names.size() ? names[i + 1] : String()), i, i + 1,
                inputChannelsEnabled[i] || inputChannelsEnabled[i + 1], "stereo");
    }

    for (int i = (int) inputs.size(); --i >= 0;)
        inputs[(size_t) i]->makeDefaultAlias();
}

void BrevaluneAudioDevice::buildOutputs()
{
    const StringArray names(ioDevice->getOutputChannelNames());

    for (int i = 0; i < names.size(); i += 2)
    {
        auto add = [&](const String& name, int left, int right, bool on, const char* kind) {
            auto output = std::make_unique<WaveOutputDevice>(name, left, right);
            output->setEnabledFlag(on);
            Logger::writeToLog(String("created ") + kind + " wave out: " + output->getName()
                               + (output->isEnabled() ? " (enabled)" : ""));
            outputs.push_back(std::move(output));
        };

        if (monoOutputPairs[i / 2])
        {
            add(names[i], i, -1, outputChannelsEnabled[i], "mono");
            if (i + 1 < names.size())
                add(names[i + 1], i + 1, -1, outputChannelsEnabled[i + 1], "mono");
        }
        else
            add(makeStereoPairName(names[i], i + 1 < names.size() ? names[i + 1] : String()), i, i + 1,
                outputChannelsEnabled[i] || outputChannelsEnabled[i + 1], "stereo");
    }
}

String BrevaluneAudioDevice::restartDevice()
{
    setAppSetting("waveDevice", "<none>", true);
    setDeadMansPedalMessage(crashGuardText(deviceName));

    TransportControl::getInstance()->stop(false, true);
    stopDevice();

    auto* dm = DeviceManager::getInstanceIfExists();
    if (dm != nullptr)
        dm->callDevicesAboutToChange();

    // The hardware is stopped (its stop waits for the block in flight), so
    // nothing renders from these any more.
    outputs.clear();
    inputs.clear();
    String error;
    closing = false;
    running = false;
    lastError = String();

    if (ioDevice != nullptr)
    {
        const int bufferSize = chooseBufferSize();
        evenOutStereoPairs(outputChannelsEnabled, monoOutputPairs);
        evenOutStereoPairs(inputChannelsEnabled, monoInputPairs);

        // Hardware asked to open with no channels can wait seconds for
        // settings that never arrive: nothing to open, and the answer (below)
        // comes at once. The channels are still listed for enabling.
        const bool noChannels = outputChannelsEnabled.isEmpty() && inputChannelsEnabled.isEmpty();

        if (!noChannels)
        {
            Logger::writeToLog("opening device: " + String(sampleRate, 0) + " " + String(bufferSize));

            try
            {
                error = ioDevice->open(inputChannelsEnabled, outputChannelsEnabled, sampleRate, bufferSize);
            }
            catch (...)
            {
                logException("playback/DeviceManager", __LINE__);
                error = "internal error";
            }
        }

        if (error.isNotEmpty())
        {
            lastError = error;
            Logger::writeToLog(error);
            DeviceManager::showErrorBubble(error);
        }

        initialised = true;
        startTimer((int) watchdogPeriodMs);
        lastCallbackMs = 0;
        running = error.isEmpty() && !noChannels;
        lastError = String();

        // an unopened device keeps the rate and latency asked for
        if (!noChannels)
        {
            sampleRate = ioDevice->getCurrentSampleRate();
            if (sampleRate < 22050.0 || sampleRate > 200000.0)
                sampleRate = 44100.0;
            latencyMs = ioDevice->getCurrentBufferSizeSamples() * 1000.0 / sampleRate;
            outputLatencySeconds = ioDevice->getOutputLatencyInSamples() / sampleRate;
        }
        cpuLoad = 0.0;
        updateLoadPerTick();

        buildInputs();
        buildOutputs();

        saveSettings();

        if (dm != nullptr)
        {
            dm->checkDefaultDevices();
            auto* wave = dm->getDefaultWaveOutput();
            auto* midi = dm->getDefaultMidiOutput();
            Logger::writeToLog("Default wave: " + (wave != nullptr ? wave->getName() : String()));
            Logger::writeToLog("Default midi: " + (midi != nullptr ? midi->getName() : String()));
            dm->refreshSettingsPanelLater();
        }

        if (noChannels)
        {
            error = "No input or output channels were enabled";
            lastError = error;
            Logger::writeToLog(error);
        }
    }

    if (dm != nullptr)
        dm->callDevicesChanged();

    if (mainWindow != nullptr)
        if (auto* edit = mainWindow->getCurrentEdit())
            edit->changed();

    setDeadMansPedalMessage(String());
    setAppSetting("waveDevice", deviceName, true);
    return error;
}

String BrevaluneAudioDevice::startDevice(double startStreamTime)
{
    running = running && ioDevice != nullptr && ioDevice->isOpen();
    lastCallbackMs = 0;

    if (!running)
    {
        if (lastError.isEmpty() && ioDevice != nullptr)
            lastError = ioDevice->getLastError();
        if (lastError.isEmpty())
            lastError = "Can't open device";
        return lastError;
    }

    cpuLoad = 0.0;
    clearOutputsOnce = true;
    streamTime = startStreamTime;

    // Built here and handed to the callback in one piece: a start while the
    // hardware already runs (it ignores the second start) changes no block
    // half-way through.
    CallbackState state;
    state.sampleRate = sampleRate;
    state.outputLatencySeconds = outputLatencySeconds;
    state.loadPerTick = loadPerTick;
    int numActive = 0;

    for (auto& output : outputs)
        if (output->isEnabled())
        {
            for (int c : { output->getLeftChannel(), output->getRightChannel() })
                if (c >= 0 && c < maxChannels)
                {
                    state.activeOutputChannels[c] = true;
                    ++numActive;
                }
        }

    {
        const ScopedLock sl(deviceLock);
        live = state;
    }

    if (numActive == 0)
    {
        int numInputs = 0;
        for (auto& input : inputs)
            if (input->isEnabled())
                ++numInputs;

        if (numInputs == 0)
            return "no channels are enabled";
    }

    if (ioDevice == nullptr)
    {
        Logger::writeToLog("no device!");
        return "no device!";
    }

    ioDevice->start(this);
    return {};
}

//==============================================================================
void BrevaluneAudioDevice::updateTempo(const Edit& edit)
{
    // Everything that allocates happens here, outside the lock.
    auto newSequence = std::make_unique<TempoSequence>();
    *newSequence = const_cast<Edit&>(edit).getTempoSequence();
    auto newPosition = std::make_unique<TempoSequencePosition>(*newSequence);

    if (auto& hook = tempoCopyMadeHook())
        hook();

    {
        const ScopedLock sl(deviceLock);
        std::swap(tempoSequence, newSequence);
        std::swap(tempoPosition, newPosition);
    }
    // The old copy and its cursor are deleted here, after the lock.
}

//==============================================================================
std::function<void(float* const*, int, double)>& BrevaluneAudioDevice::blockObserverForTesting()
{
    static std::function<void(float* const*, int, double)> observer;
    return observer;
}

void BrevaluneAudioDevice::processAudioBlock(const float** inputChannelData, int numInputChannels,
                                             float** outputChannelData, int numOutputChannels, int numSamples)
{
    auto& observer = blockObserverForTesting();
    if (!observer)
    {
        renderCallback(inputChannelData, outputChannelData, numSamples);
        return;
    }

    (void) numInputChannels, (void) numOutputChannels;
    observer(nullptr, numSamples, 0.0);
    const int64 start = Time::getHighResolutionTicks();
    renderCallback(inputChannelData, outputChannelData, numSamples);
    observer(outputChannelData, numSamples, Time::highResolutionTicksToSeconds(Time::getHighResolutionTicks() - start));
}

void BrevaluneAudioDevice::renderCallback(const float** inputChannelData, float** outputChannelData, int numSamples)
{
    if (clearOutputsOnce.load(std::memory_order_relaxed))
    {
        clearOutputsOnce = false;
        zeroChannels(outputChannelData, numSamples);
    }

    if (closing.load(std::memory_order_relaxed))
    {
        zeroChannels(outputChannelData, numSamples);
        return;
    }

    const double load = cpuLoad.load(std::memory_order_relaxed);

    if (load > 0.95)
    {
        // Overloaded: this block is silent and the load decays so the next
        // one is measured again. No sleep here (it would eat the next block),
        // and a recording keeps its input so takes are not cut short.
        zeroChannels(outputChannelData, numSamples);
        cpuLoad = std::min(load * 0.99, 0.9);

        for (auto& input : inputs)
            if (input->isRecording())
            {
                for (size_t i = inputs.size(); i-- > 0;)
                    inputs[i]->processInputBlock(inputChannelData, numSamples);
                break;
            }

        lastCallbackMs = Time::getCachedMillisecondCounter();
        return;
    }

    const ScopedLock sl(deviceLock);

    const double blockStart = streamTime.load(std::memory_order_relaxed);

    if (auto* dm = DeviceManager::getInstanceIfExists())
        dm->updateMidiDeviceTimes(blockStart + live.outputLatencySeconds);

    const int64 startTicks = Time::getHighResolutionTicks();

    for (size_t i = inputs.size(); i-- > 0;)
        inputs[i]->processInputBlock(inputChannelData, numSamples);

    const double blockEnd = blockStart + numSamples / live.sampleRate;
    PlayHead* playHead = PlayHead::getInstance();
    playHead->setStreamTime(blockStart);
    const double editStart = playHead->streamTimeToEditTime(blockStart);
    const double editEnd = playHead->streamTimeToEditTime(blockEnd);

    if (tempoPosition != nullptr)
    {
        tempoPosition->setTime(editStart);
        VSTPlugin::updateTimeInfo(*tempoPosition, editStart, numSamples);
        ReWireSystem::updateTempo(*tempoPosition);
    }
    RackFilterType::advanceBlockCounter();

    for (size_t i = outputs.size(); i-- > 0;)
        outputs[i]->renderBlock(outputChannelData, editStart, editEnd, numSamples);

    for (int c = maxChannels; --c >= 0;)
        if (outputChannelData[c] != nullptr && !live.activeOutputChannels[c])
            std::memset(outputChannelData[c], 0, sizeof(float) * (size_t) numSamples);

    streamTime = blockEnd;

    const int64 elapsed = Time::getHighResolutionTicks() - startTicks;
    cpuLoad = 0.8 * cpuLoad.load(std::memory_order_relaxed) + 0.2 * ((double) elapsed * live.loadPerTick);

    lastCallbackMs = Time::getCachedMillisecondCounter();
}

//==============================================================================
void BrevaluneAudioDevice::timerTick()
{
    if (!running || ioDevice == nullptr || secondLook->isTimerRunning())
        return;

    const uint32 last = lastCallbackMs;
    const bool open = ioDevice->isOpen();

    if (open && (last == 0 || Time::getCachedMillisecondCounter() - last <= silentCallbackLimitMs))
        return;

    if (open)
    {
        Logger::writeToLog("! Output device has stopped calling back");
        secondLook->startTimer(secondLookDelayMs);
        return;
    }

    Logger::writeToLog("! Output device has stopped unexpectedly");
    declareStopped();
}

void BrevaluneAudioDevice::secondLookAtCallbacks()
{
    if (!running || ioDevice == nullptr)
        return;

    if (Time::getMillisecondCounter() - lastCallbackMs <= silentCallbackLimitMs)
        return;

    ioDevice->close();
    declareStopped();
}

void BrevaluneAudioDevice::declareStopped()
{
    running = false;
    TransportControl::getInstance()->stop(false, false);
    DeviceManager::showErrorBubble("The audio playout device has unexpectedly stopped..");
    stopTimer();
}
