/*
 * Owns the audio device, the MIDI devices and the master volume, and steers playback and recording
 * across them. At start-up it lists the MIDI devices, opens the stored audio device and settles
 * the default outputs. Playback graphs are prepared here and handed to an output device; a start
 * then sets the play head, prepares the outputs and starts the hardware last, while a stop halts
 * the hardware first. The playing and recording flags tie these steps together, and a change that
 * invalidates the graphs stops playback before releasing them.
 */
#include "playback/DeviceManager.h"

#include "filters/VolumeAndPanFilter.h"

#include "library/audio/AudioIODevice.h"
#include "library/audio/MidiInput.h"
#include "library/audio/MidiOutput.h"
#include "library/core/Logger.h"
#include "library/core/Timer.h"
#include "library/gui/AlertWindow.h"
#include "midi/MidiInputDevice.h"
#include "midi/MidiOutputDevice.h"
#include "misc/AppSettings.h"
#include "misc/Log.h"
#include "misc/Utilities.h"
#include "model/AutomationRecordManager.h"
#include "playback/BrevaluneAudioDevice.h"
#include "playback/PlayHead.h"
#include "playback/audionodes/AudioNode.h"
#include "ui/MainWindow.h"
#include "wave/AudioFileCache.h"
#include "wave/WaveInputDevice.h"
#include "wave/WaveOutputDevice.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

using namespace VOKA;

namespace
{
// Published with release and read with acquire, so a thread that sees the pointer also sees the
// finished object.
std::atomic<DeviceManager*> instance { nullptr };
std::atomic<bool> beingMade { false }, deleted { false };

std::mutex& creationLock()
{
    static std::mutex m;
    return m;
}

// Guards the list below, which collects error texts while there is no main window.
std::mutex shownErrorsLock;
StringArray shownErrors;

String crashGuardText(const String& name)
{
    return "The last time Brevalune was started, the audio device \"" + name
           + "\" failed to start properly, and has been disabled.\n\nUse the settings panel to re-enable it.";
}
} // namespace

/** A timer that runs its action once, owned by the manager so that nothing
    is left behind when the manager goes. */
class DeviceManager::OneShot : public Timer
{
public:
    explicit OneShot(std::function<void()> a) : action(std::move(a)) {}
    void timerTick() override
    {
        // Stopped before the action runs, so it fires once and the action is free to start the
        // timer again.
        stopTimer();
        action();
    }
    std::function<void()> action;
};

//==============================================================================
DeviceManager* DeviceManager::getInstance()
{
    // The usual case takes no lock.
    if (auto* dm = instance.load(std::memory_order_acquire))
        return dm;

    std::lock_guard<std::mutex> guard(creationLock());

    // Another thread may have made the manager while this one waited for the lock, so the pointer
    // is read again.
    if (auto* dm = instance.load())
        return dm;
    // Once the manager has been destroyed, callers get null instead of a second manager, until
    // resetForTesting clears the mark.
    if (beingMade || deleted)
        return nullptr;

    beingMade = true;
    auto* dm = new DeviceManager();
    beingMade = false;
    instance.store(dm, std::memory_order_release);
    return dm;
}

DeviceManager* DeviceManager::getInstanceIfExists() noexcept { return instance.load(std::memory_order_acquire); }

// The destructor sets the deleted mark, so it is cleared after the delete; the next getInstance
// call can then make a new manager.
void DeviceManager::resetForTesting()
{
    delete instance.load();
    deleted = false;
}

DeviceManager::DeviceManager() : outputVolume(new VolumeAndPanFilter(false))
{
    // These singletons are created up front, before any device of the manager exists.
    AutomationRecordManager::getInstance();
    AudioFileCache::getInstance();
    PlayHead::getInstance();
    refreshTimer = std::make_unique<OneShot>([] {
        if (mainWindow != nullptr)
            mainWindow->refreshSettingsPageIfShowing();
    });
    reopenTimer = std::make_unique<OneShot>([this] { reopenDevice(); });
}

DeviceManager::~DeviceManager()
{
    // Devices look for the manager while they go; it is still there.
    stopPlayingAndRecording();
    // Graphs go before the devices that play them, and the audio device before the MIDI devices.
    stopAndReleasePlaybackGraphs();
    audioDevice.reset();

    while (!midiOutputs.empty())
        midiOutputs.pop_back();
    while (!midiInputs.empty())
        midiInputs.pop_back();

    DeviceManager* self = this;
    // Only the published manager clears the pointer and sets the mark; destroying some other
    // object of this class leaves both alone.
    if (instance.compare_exchange_strong(self, nullptr))
        deleted = true;
}

//==============================================================================
void DeviceManager::initialise()
{
    defaultMidiOutputIndex = getAppSettingInt("defaultMidiDevice", 0);

    StringArray inputNames, outputNames;
    // A failure while listing is logged and start-up goes on with the names found so far.
    try
    {
        Logger::writeToLog("finding midi inputs");
        inputNames = MidiInput::getDevices();
        // Devices are looked up by name, so equal names are numbered to tell them apart.
        inputNames.numberDuplicates(true, false, " (", ")");
        Logger::writeToLog("finding midi outputs");
        outputNames = MidiOutput::getDevices();
        outputNames.numberDuplicates(true, false, " (", ")");
    }
    catch (...)
    {
        logException("playback/DeviceManager", __LINE__);
    }

    for (int i = 0; i < outputNames.size(); ++i)
        midiOutputs.push_back(std::make_unique<MidiOutputDevice>(outputNames[i], i));
    for (int i = 0; i < inputNames.size(); ++i)
        midiInputs.push_back(std::make_unique<MidiInputDevice>(inputNames[i], i));

    int numEnabled = 0;

    // Each device has its own try block, so one that throws does not keep the rest from being set
    // up.
    for (auto& out : midiOutputs)
        try
        {
            Logger::writeToLog("found midi output: " + out->getName() + (out->isEnabled() ? " (enabled)" : ""));
            out->setEnabled(out->isEnabled());
            if (out->isEnabled())
                ++numEnabled;
        }
        catch (...)
        {
            logException("playback/DeviceManager", __LINE__);
        }

    for (auto& in : midiInputs)
        try
        {
            Logger::writeToLog("found midi input: " + in->getName() + (in->isEnabled() ? " (enabled)" : ""));
            in->setEnabled(in->isEnabled());
            in->makeDefaultAlias();
            if (in->isEnabled())
                ++numEnabled;
        }
        catch (...)
        {
            logException("playback/DeviceManager", __LINE__);
        }

    // The mark is written before anything is switched on, so the automatic choice below is made on
    // one start only. A user who later turns off all MIDI devices does not get them back.
    const bool enabledBefore = getAppSettingBool("hasEnabledMidiDefaultDevs", false);
    setAppSettingBool("hasEnabledMidiDefaultDevs", true, true);

    if (numEnabled == 0 && !enabledBefore)
    {
        if (!midiInputs.empty())
            midiInputs.front()->setEnabled(true);
        if (!midiOutputs.empty())
            midiOutputs.front()->setEnabled(true);
    }

    const StringArray names = getAudioDeviceNames();
    // Prefers the second name when there are several and the first when there is one: three names
    // give index 1, one name gives index 0.
    const String defaultName = names.size() > 0 ? names[std::min(names.size() - 1, 1)] : String();
    String current = getAppSetting("currentAudioDevice", defaultName);
    if (!names.contains(current))
        current = defaultName;

    setWaveDevice(getAppSetting("waveDevice", current));

    // Set after the device is opened, so the default check inside setWaveDevice does nothing
    // during start-up and the one below does the work.
    initialised = true;
    checkDefaultDevices();
}

// Null and already registered listeners are ignored, so nobody is called twice for one
// registration. The list does not own its entries.
void DeviceManager::addListener(DeviceManagerListener* listener)
{
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void DeviceManager::removeListener(DeviceManagerListener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void DeviceManager::callDevicesAboutToChange()
{
    // Runs from the end so that a listener may remove itself while being called; the size check
    // keeps the index in range if several are removed at once.
    for (size_t i = listeners.size(); i-- > 0;)
        if (i < listeners.size())
            listeners[i]->devicesAboutToChange();
}

void DeviceManager::callDevicesChanged()
{
    for (size_t i = listeners.size(); i-- > 0;)
        if (i < listeners.size())
            listeners[i]->devicesChanged();
}

//==============================================================================
void DeviceManager::setWaveDevice(const String& name)
{
    // The same name is a no-op, so reopening has to go through an empty name first.
    if (audioDevice != nullptr && audioDevice->getName() == name)
        return;

    // The old device is gone before the new one is made, so the two are never open together.
    audioDevice.reset();
    Logger::writeToLog("Changing wave device: " + name);

    if (name.isNotEmpty() && getAudioDeviceNames().contains(name))
    {
        setAppSetting("waveDevice", "<none>", true);
        setDeadMansPedalMessage(crashGuardText(name));

        audioDevice = std::make_unique<BrevaluneAudioDevice>(name);
        const String error = audioDevice->openDevice();

        // Cleared as soon as openDevice has returned, with or without an error; the text survives
        // only if control never gets here.
        setDeadMansPedalMessage(String());

        if (error.isNotEmpty())
            showErrorBubble("Error opening audio device:\n\n" + error);
        else
        {
            // Once the audio device is open, the enabled MIDI devices are switched off and on
            // again; those that were off are left off.
            for (size_t i = midiOutputs.size(); i-- > 0;)
                if (midiOutputs[i]->isEnabled())
                {
                    midiOutputs[i]->setEnabled(false);
                    midiOutputs[i]->setEnabled(true);
                }
            for (size_t i = midiInputs.size(); i-- > 0;)
                if (midiInputs[i]->isEnabled())
                {
                    midiInputs[i]->setEnabled(false);
                    midiInputs[i]->setEnabled(true);
                }
        }

        // The default output is remembered per audio device, since an index means something
        // different on each.
        defaultWaveOutputIndex = getAppSettingInt("defaultWaveDevice_" + getWaveDeviceName(), 0);
        checkDefaultDevices();
        setAppSetting("waveDevice", getWaveDeviceName(), true);
    }
    else
        setAppSetting("waveDevice", "<none>", true);

    refreshSettingsPanelLater();
}

void DeviceManager::reopenDevice()
{
    if (audioDevice == nullptr)
        return;

    // The name is copied first, because the next line destroys the device it comes from.
    const String name = audioDevice->getName();
    setWaveDevice(String());
    setWaveDevice(name);
    checkDefaultDevices();
}

// Runs from a timer, so a caller inside the audio device can return before that device is
// destroyed.
void DeviceManager::reopenDeviceLater() { reopenTimer->startTimer(1); }

void DeviceManager::refreshSettingsPanelLater() { refreshTimer->startTimer(20); }

String DeviceManager::getWaveDeviceName() const { return audioDevice != nullptr ? audioDevice->getName() : String(); }

// Drops repeated names and keeps the first of each, in the order the system lists them.
StringArray DeviceManager::getAudioDeviceNames()
{
    StringArray names(AudioIODevice::getDeviceNames());
    StringArray unique;
    for (int i = 0; i < names.size(); ++i)
        if (!unique.contains(names[i]))
            unique.add(names[i]);
    return unique;
}

// Without a device, 44100 Hz, 16 bits and blocks of 16 samples stand in, so callers get usable
// numbers.
double DeviceManager::getSampleRate() const { return audioDevice != nullptr ? audioDevice->getSampleRate() : 44100.0; }

int DeviceManager::getBitDepth() const { return audioDevice != nullptr ? audioDevice->getBitDepth() : 16; }

int DeviceManager::getBlockSize() const { return audioDevice != nullptr ? audioDevice->getBufferSize() : 16; }

double DeviceManager::getBlockLengthMs() const
{
    // 441 samples at 44100 Hz give 10 ms; without a device the result is 0.
    return audioDevice != nullptr ? audioDevice->getBufferSize() * 1000.0 / audioDevice->getSampleRate() : 0.0;
}

double DeviceManager::getRoundTripLatencyMs() const
{
    if (audioDevice == nullptr)
        return 0.0;
    // Input and output latency are added in samples before the conversion: 441 and 882 at 44100 Hz
    // give 30 ms.
    return (audioDevice->getOutputLatencySamples() + audioDevice->getInputLatencySamples()) * 1000.0
           / audioDevice->getSampleRate();
}

float DeviceManager::getCpuLoad() const
{
    return audioDevice != nullptr ? (float) std::clamp(audioDevice->getCpuLoad(), 0.0, 1.0) : 0.0f;
}

void DeviceManager::setTempoFromEdit(const Edit& edit)
{
    if (audioDevice != nullptr)
        audioDevice->updateTempo(edit);
}

String DeviceManager::setWaveOutputChannelsEnabled(int a, int b, bool enabled)
{
    return audioDevice != nullptr ? audioDevice->setOutputChannelsEnabled(a, b, enabled) : String();
}

String DeviceManager::setWaveInputChannelsEnabled(int a, int b, bool enabled)
{
    return audioDevice != nullptr ? audioDevice->setInputChannelsEnabled(a, b, enabled) : String();
}

void DeviceManager::setWaveOutputStereoPair(int channel, bool stereo)
{
    // Playback stops and the graphs are released before the device is touched, because the pair
    // change can restart it. The defaults are checked afterwards, since the set of outputs may
    // differ.
    stopAndReleasePlaybackGraphs();
    if (audioDevice != nullptr)
        audioDevice->setOutputStereoPair(channel, stereo);
    checkDefaultDevices();
}

void DeviceManager::setWaveInputStereoPair(int channel, bool stereo)
{
    stopAndReleasePlaybackGraphs();
    if (audioDevice != nullptr)
        audioDevice->setInputStereoPair(channel, stereo);
    checkDefaultDevices();
}

//==============================================================================
int DeviceManager::getNumWaveOutputs() const { return audioDevice != nullptr ? audioDevice->getNumWaveOutputs() : 0; }

WaveOutputDevice* DeviceManager::getWaveOutput(int index) const
{
    return audioDevice != nullptr ? audioDevice->getWaveOutput(index) : nullptr;
}

int DeviceManager::getNumWaveInputs() const { return audioDevice != nullptr ? audioDevice->getNumWaveInputs() : 0; }

WaveInputDevice* DeviceManager::getWaveInput(int index) const
{
    return audioDevice != nullptr ? audioDevice->getWaveInput(index) : nullptr;
}

MidiOutputDevice* DeviceManager::getMidiOutput(int index) const noexcept
{
    return (index >= 0 && index < (int) midiOutputs.size()) ? midiOutputs[(size_t) index].get() : nullptr;
}

MidiInputDevice* DeviceManager::getMidiInput(int index) const noexcept
{
    return (index >= 0 && index < (int) midiInputs.size()) ? midiInputs[(size_t) index].get() : nullptr;
}

int DeviceManager::getNumOutputDevices() const { return getNumWaveOutputs() + getNumMidiOutputs(); }

// One numbering covers both kinds, wave outputs first: with 4 wave outputs, index 5 is MIDI output
// 1. An index past the end gives null for MIDI, so the numbers shift when the wave outputs change.
OutputDevice* DeviceManager::getOutputDevice(int index) const
{
    const int numWave = getNumWaveOutputs();
    if (index < numWave)
        return getWaveOutput(index);
    return getMidiOutput(index - numWave);
}

int DeviceManager::getNumInputDevices() const
{
    return getNumWaveInputs() + getNumMidiInputs() + (int) testInputs.size();
}

// Wave inputs come first, then MIDI inputs, then those added for testing. With 2 wave and 3 MIDI
// inputs, index 5 is the first test input.
InputDevice* DeviceManager::getInputDevice(int index) const
{
    const int numWave = getNumWaveInputs();
    if (index < numWave)
        return getWaveInput(index);
    if (index < numWave + getNumMidiInputs())
        return getMidiInput(index - numWave);
    const int t = index - numWave - getNumMidiInputs();
    return t >= 0 && t < (int) testInputs.size() ? testInputs[(size_t) t].get() : nullptr;
}

void DeviceManager::addInputDeviceForTesting(std::unique_ptr<InputDevice> device)
{
    if (device != nullptr)
        testInputs.push_back(std::move(device));
}

OutputDevice* DeviceManager::getDefaultWaveOutput() const { return getWaveOutput(defaultWaveOutputIndex); }

OutputDevice* DeviceManager::getDefaultMidiOutput() const { return getMidiOutput(defaultMidiOutputIndex); }

void DeviceManager::setDefaultWaveOutput(int index)
{
    // Only an existing, enabled output is accepted and stored; for any other index the present
    // default is kept and merely checked again.
    if (auto* out = getWaveOutput(index); out != nullptr && out->isEnabled())
    {
        defaultWaveOutputIndex = index;
        setAppSettingInt("defaultWaveDevice_" + getWaveDeviceName(), index);
    }
    checkDefaultDevices();
}

void DeviceManager::setDefaultMidiOutput(int index)
{
    if (auto* out = getMidiOutput(index); out != nullptr && out->isEnabled())
    {
        defaultMidiOutputIndex = index;
        setAppSettingInt("defaultMidiDevice", index);
    }
    checkDefaultDevices();
}

// Keeps a default that still exists and is enabled; otherwise takes the first enabled output and
// stores its index. With none enabled the index becomes -1, but the stored setting is left as it
// was.
void DeviceManager::checkDefaultDevices()
{
    if (!initialised)
        return;

    auto* wave = getDefaultWaveOutput();
    if (wave == nullptr || !wave->isEnabled())
    {
        defaultWaveOutputIndex = -1;
        for (int i = 0; i < getNumWaveOutputs(); ++i)
            if (getWaveOutput(i)->isEnabled())
            {
                defaultWaveOutputIndex = i;
                setAppSettingInt("defaultWaveDevice_" + getWaveDeviceName(), i);
                break;
            }
    }

    auto* midi = getDefaultMidiOutput();
    if (midi == nullptr || !midi->isEnabled())
    {
        defaultMidiOutputIndex = -1;
        for (int i = 0; i < getNumMidiOutputs(); ++i)
            if (getMidiOutput(i)->isEnabled())
            {
                defaultMidiOutputIndex = i;
                setAppSettingInt("defaultMidiDevice", i);
                break;
            }
    }
}

OutputDevice* DeviceManager::findOutputDevice(const String& name) const
{
    // The two fixed names follow whatever the defaults are at the time of the call.
    if (name == "(default audio output)")
        return getDefaultWaveOutput();
    if (name == "(default midi output)")
        return getDefaultMidiOutput();

    // Wave outputs are searched before MIDI outputs, so a wave output wins a shared name; within a
    // kind the last one wins.
    for (int i = getNumWaveOutputs(); --i >= 0;)
        if (getWaveOutput(i)->getName() == name)
            return getWaveOutput(i);
    for (int i = getNumMidiOutputs(); --i >= 0;)
        if (getMidiOutput(i)->getName() == name)
            return getMidiOutput(i);
    return nullptr;
}

OutputDevice* DeviceManager::findOutputDeviceById(const String& id) const
{
    for (int i = getNumWaveOutputs(); --i >= 0;)
        if (getWaveOutput(i)->getDeviceId() == id)
            return getWaveOutput(i);
    for (int i = getNumMidiOutputs(); --i >= 0;)
        if (getMidiOutput(i)->getDeviceId() == id)
            return getMidiOutput(i);
    return nullptr;
}

//==============================================================================
void DeviceManager::setOutputVolumeDb(double db)
{
    // the device's own level, never recorded as automation
    const float position = std::isnan(db) ? outputVolume->getVolumeSliderPos() : dbToVolumeFaderPosition((float) db);
    outputVolume->getVolumeParameter()->setValue(std::clamp(position, 0.0f, 1.0f), false);
}

double DeviceManager::getOutputVolumeDb() const noexcept { return outputVolume->getVolumeDb(); }

// Takes ownership of the graph: it is deleted on the early return and otherwise passed to the
// device. A null graph clears the device's playback, and a null device means the default wave
// output.
void DeviceManager::setPlaybackGraph(OutputDevice* device, AudioNode* graph, bool wrapWithOutputVolume)
{
    std::unique_ptr<AudioNode> owned(graph);

    if (device == nullptr)
        device = getDefaultWaveOutput();

    if (device == nullptr || !Selectable::isValid(device) || !device->isEnabled())
        return;

    if (owned != nullptr)
    {
        if (wrapWithOutputVolume)
            if (auto* node = outputVolume->createAudioNode(owned.get(), false))
            {
                // The new node has taken over the graph, so it is released first; a plain reset
                // would delete the graph inside the wrapper. If no node is made, the graph is used
                // unwrapped.
                owned.release();
                owned.reset(node);
            }

        // Tells the graph which kind of content this device can use: audio but no MIDI for a wave
        // output, the reverse for a MIDI one.
        owned->purgeSubNodes(!device->isMidi(), device->isMidi());
        AudioNodeProperties props;
        owned->getNodeProperties(props);
        // Prepared before the device gets it, so the device is not handed a graph that is not
        // ready.
        owned->prepareToPlay(PlayHead::getInstance()->getPosition(), getSampleRate(), getBlockSize());
    }

    device->setPlaybackGraph(owned.release());
}

void DeviceManager::stopAndReleasePlaybackGraphs()
{
    // Playback has to stop first, or a running callback could still be using a graph that is being
    // released.
    stopPlayingAndRecording();

    for (auto& out : midiOutputs)
        out->setPlaybackGraph(nullptr);
    for (int i = 0; i < getNumWaveOutputs(); ++i)
        getWaveOutput(i)->setPlaybackGraph(nullptr);
}

// The play head's stream time must be set before this call, as the MIDI outputs are given an edit
// time that the play head works out from it. Both start methods keep that order.
void DeviceManager::prepareOutputsToPlay(double streamTime)
{
    const double rate = getSampleRate();
    const int blockSize = getBlockSize();

    for (int i = getNumWaveOutputs(); --i >= 0;)
        if (auto* out = getWaveOutput(i); out->isEnabled())
            out->prepareToPlay(rate, blockSize);

    for (size_t i = midiOutputs.size(); i-- > 0;)
        if (midiOutputs[i]->isEnabled())
            (void) midiOutputs[i]->prepareToPlay(PlayHead::getInstance()->streamTimeToEditTime(streamTime));
}

void DeviceManager::startPlaying(double streamTime)
{
    if (isPlaying())
        return;

    if (audioDevice == nullptr)
    {
        showErrorBubble("no audio device is selected!\n\nplease enable a device on the settings page");
        return;
    }

    playing = true;

    // A device that is not running is restarted, but playback does not begin in this call. On
    // success the edit is marked as changed instead; on failure the error is shown.
    if (!audioDevice->isRunning())
    {
        playing = false;
        const String error = audioDevice->restartDevice();

        if (error.isNotEmpty() || !audioDevice->isRunning())
            showErrorBubble("Error opening audio device:\n\n" + error);
        else if (mainWindow != nullptr)
            mainWindow->markCurrentEditChanged();
        return;
    }

    PlayHead::getInstance()->setStreamTime(streamTime);
    prepareOutputsToPlay(streamTime);

    for (size_t i = midiOutputs.size(); i-- > 0;)
        if (midiOutputs[i]->isEnabled())
            midiOutputs[i]->startPlaying();

    // The hardware comes last, when the play head and outputs are ready for its first block. The
    // flag then keeps only a successful start.
    const String error = audioDevice->startDevice(streamTime);
    playing = error.isEmpty();
    if (error.isNotEmpty())
        showErrorBubble("Error opening audio device:\n\n" + error);
}

void DeviceManager::startRecording(double streamTime)
{
    if (recording)
        return;

    // Recording always begins from a full stop, so playback already under way is ended first.
    stopPlayingAndRecording();
    playing = recording = true;
    const double rate = getSampleRate();
    const int blockSize = getBlockSize();
    String error;

    auto connected = [](InputDevice* in) { return in != nullptr && in->isEnabled() && in->isConnectedToTrack(); };

    // The error test in each loop condition ends the preparation at the first input that fails,
    // and the later loops are skipped too.
    for (int i = getNumWaveInputs(); --i >= 0 && error.isEmpty();)
        if (connected(getWaveInput(i)))
            error = getWaveInput(i)->prepareToRecord(streamTime, rate, blockSize);
    for (int i = getNumMidiInputs(); --i >= 0 && error.isEmpty();)
        if (connected(getMidiInput(i)))
            error = getMidiInput(i)->prepareToRecord(streamTime, rate, blockSize);
    for (size_t i = testInputs.size(); i-- > 0 && error.isEmpty();)
        if (connected(testInputs[i].get()))
            error = testInputs[i]->prepareToRecord(streamTime, rate, blockSize);

    // One failure cancels the whole recording. The discard goes to all connected inputs, including
    // those the preparation never reached.
    if (error.isNotEmpty())
    {
        for (int i = getNumWaveInputs(); --i >= 0;)
            if (connected(getWaveInput(i)))
                getWaveInput(i)->discardRecording();
        for (int i = getNumMidiInputs(); --i >= 0;)
            if (connected(getMidiInput(i)))
                getMidiInput(i)->discardRecording();
        for (size_t i = testInputs.size(); i-- > 0;)
            if (connected(testInputs[i].get()))
                testInputs[i]->discardRecording();

        AlertWindow::showMessageBox(2, "Record Error", error, "ok");
        recording = playing = false;
        return;
    }

    PlayHead::getInstance()->setStreamTime(streamTime);
    prepareOutputsToPlay(streamTime);

    // Inputs and MIDI outputs are started before the hardware, so they are ready when the first
    // block arrives.
    for (int i = getNumWaveInputs(); --i >= 0;)
        if (connected(getWaveInput(i)))
            getWaveInput(i)->startRecording();
    for (size_t i = midiOutputs.size(); i-- > 0;)
        if (midiOutputs[i]->isEnabled())
            midiOutputs[i]->startPlaying();
    for (int i = getNumMidiInputs(); --i >= 0;)
        if (connected(getMidiInput(i)))
            getMidiInput(i)->startRecording();
    for (size_t i = testInputs.size(); i-- > 0;)
        if (connected(testInputs[i].get()))
            testInputs[i]->startRecording();

    const String startError = audioDevice != nullptr ? audioDevice->startDevice(streamTime) : String("no device!");
    playing = startError.isEmpty();
    if (startError.isNotEmpty())
        showErrorBubble("Error opening audio device:\n\n" + startError);
}

void DeviceManager::stopPlayingAndRecording()
{
    // Either flag alone is enough to run the full stop; with both clear the devices are left
    // alone, so repeated calls do no harm.
    if (playing || recording)
    {
        // The hardware's stop returns after the block in flight, so no
        // callback is using the devices once it is back.
        if (audioDevice != nullptr)
            audioDevice->stopDevice();

        for (size_t i = midiOutputs.size(); i-- > 0;)
            if (midiOutputs[i]->isEnabled())
                midiOutputs[i]->stopPlaying();
        for (size_t i = midiInputs.size(); i-- > 0;)
            if (midiInputs[i]->isEnabled() && midiInputs[i]->isConnectedToTrack())
                midiInputs[i]->stopRecording();
        // Wave inputs are stopped whenever they are enabled, while MIDI and test inputs must also
        // be connected to a track.
        for (int i = getNumWaveInputs(); --i >= 0;)
            if (getWaveInput(i)->isEnabled())
                getWaveInput(i)->stopRecording();
        for (size_t i = testInputs.size(); i-- > 0;)
            if (testInputs[i]->isEnabled() && testInputs[i]->isConnectedToTrack())
                testInputs[i]->stopRecording();
    }

    recording = playing = false;
}

// The flag alone is not enough: the audio device must agree, so this turns false if the hardware
// stops by itself.
bool DeviceManager::isPlaying() const { return playing && audioDevice != nullptr && audioDevice->isPlaying(); }

bool DeviceManager::isRecording() const { return recording && isPlaying(); }

void DeviceManager::updateMidiDeviceTimes(double streamTime)
{
    // Inputs get the new time before outputs, and disabled devices are skipped.
    for (size_t i = midiInputs.size(); i-- > 0;)
        if (midiInputs[i]->isEnabled())
            midiInputs[i]->setStreamTime(streamTime);
    for (size_t i = midiOutputs.size(); i-- > 0;)
        if (midiOutputs[i]->isEnabled())
            midiOutputs[i]->setStreamTime(streamTime);
}

//==============================================================================
void DeviceManager::showErrorBubble(const String& text)
{
    // With a main window the text goes there and is not recorded. Otherwise it is logged and added
    // to the list that getShownErrors returns.
    if (mainWindow != nullptr)
    {
        mainWindow->showErrorBubble(text);
        return;
    }

    Logger::writeToLog(text);
    const std::lock_guard<std::mutex> guard(shownErrorsLock);
    shownErrors.add(text);
}

StringArray DeviceManager::getShownErrors()
{
    const std::lock_guard<std::mutex> guard(shownErrorsLock);
    // Returns a copy made under the lock, so the caller can read it while other threads add more.
    return shownErrors;
}

void DeviceManager::clearShownErrors()
{
    const std::lock_guard<std::mutex> guard(shownErrorsLock);
    shownErrors.clear();
}
