/*
 * Measures how late a signal played on an output comes back through a wave input, and offers the
 * average as that input's offset. The transport is stopped and playback suspended for as long as
 * the dialogue exists. runTest takes four measurements, for each of which measureOnce plays a
 * pulse, records it and searches the recording. The outcome is left in resultMs and message, from
 * which updateProperties rebuilds the rows, so those two must be set before it is called.
 */
#include "playback/RecordSyncDialogue.h"

#include "filters/AudioFilter.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/Logger.h"
#include "library/core/Thread.h"
#include "misc/ColourScheme.h"
#include "playback/BrevaluneAudioDevice.h"
#include "playback/DeviceManager.h"
#include "playback/PlayHead.h"
#include "playback/RecordSyncSignal.h"
#include "playback/SampleBuffer.h"
#include "playback/TransportControl.h"
#include "playback/audionodes/PulsePlayerAudioNode.h"
#include "wave/WaveInputDevice.h"
#include "wave/WaveOutputDevice.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

using namespace VOKA;

namespace
{
const char* const introText = "Make sure your audio system is set up to loop the output from the device below into "
                              "the input device.\n\nThen click the button below, which will play a test signal "
                              "several times and measure the time it takes to loop back in.";

const char* const notDetectedText =
    "Couldn't detect the test signal.\n\nThis might be because the output isn't being correctly looped back, or "
    "because the signal is too quiet or noisy (if you're using a microphone or other indirect audio path).\n\n"
    "Click 'run test' to try again.";

// Every input that recording prepared alongside the one measured: their takes
// of the test signal are thrown away, so the test leaves no files behind.
void discardOtherTakes(DeviceManager& dm)
{
    for (int i = dm.getNumInputDevices(); --i >= 0;)
        if (auto* in = dm.getInputDevice(i); in != nullptr && in->isEnabled() && in->isConnectedToTrack())
            in->discardRecording();
}
} // namespace

// A function set here is called in place of each 10 ms sleep in measureOnce; an empty one leaves
// the sleep in use.
std::function<void()>& RecordSyncDialogue::waitHookForTesting()
{
    static std::function<void()> hook;
    return hook;
}

// A function set here replaces measureOnce altogether. It answers milliseconds, and a value that
// is not finite counts as a failed detection.
std::function<double()>& RecordSyncDialogue::measurementHookForTesting()
{
    static std::function<double()> hook;
    return hook;
}

RecordSyncDialogue::RecordSyncDialogue(WaveInputDevice* device)
    : StandardDialogueBox("Recording Synchronization Test", 32, 9), inputDevice(device), inputHandle(device)
{
    auto* transport = TransportControl::getInstance();
    transport->stop(false, true);
    transport->suspendPlayback();
    if (auto* volume = DeviceManager::getInstance()->getOutputVolumeFilter())
        userVolumePosition = volume->getVolumeSliderPos();
    // Has to follow the reading of the fader, or the full level would be saved as the user's own.
    setFullOutputVolume();

    message = introText;
    updateProperties();
}

RecordSyncDialogue::~RecordSyncDialogue()
{
    // Comes before playback resumes, so that nothing plays at the test's full level.
    restoreUserVolume();
    TransportControl::getInstance()->resumePlayback();
}

void RecordSyncDialogue::setFullOutputVolume()
{
    // the pulse has to leave at full level to be found again
    DeviceManager::getInstance()->setOutputVolumeDb(0.0);
}

// Can run repeatedly, as the guards and the destructor all call it: the saved position is kept. A
// negative position means that none was read, and the volume is then left alone.
void RecordSyncDialogue::restoreUserVolume()
{
    // The fader's own position, not its level in dB: the user gets back
    // exactly what was set, whether the test ended, failed or was cancelled.
    if (auto* volume = DeviceManager::getInstance()->getOutputVolumeFilter();
        volume != nullptr && userVolumePosition >= 0.0f)
        volume->getVolumeParameter()->setValue(userVolumePosition, false);
}

int RecordSyncDialogue::show() { return runModal(560, 300); }

// Answers null once the device is gone, so each caller has to check. The stored pointer is merely
// compared with the manager's current inputs, not followed.
WaveInputDevice* RecordSyncDialogue::getInputDevice() const
{
    // the devices are rebuilt when the hardware changes: never use a stale one
    if (!inputHandle.isValid())
        return nullptr;
    auto* dm = DeviceManager::getInstance();
    for (int i = dm->getNumWaveInputs(); --i >= 0;)
        if (dm->getWaveInput(i) == inputDevice)
            return inputDevice;
    return nullptr;
}

void RecordSyncDialogue::close(int result)
{
    // Makes setPropertyValue ignore clicks that still arrive after the dialogue has been told to
    // end.
    closed = true;
    exitModalState(result);
}

//==============================================================================
void RecordSyncDialogue::updateProperties()
{
    clearProperties();

    auto* dm = DeviceManager::getInstance();
    outputNames.clear();
    const auto* defaultOutput = dm->getDefaultWaveOutput();
    String defaultName;
    for (int i = dm->getNumWaveOutputs(); --i >= 0;)
    {
        auto* out = dm->getWaveOutput(i);
        if (out == nullptr || !out->isEnabled())
            continue;
        outputNames.add(out->getName());
        // A disabled default output is skipped above and leaves defaultName empty; the choice then
        // falls to the first name collected.
        if (out == defaultOutput)
            defaultName = out->getName();
    }

    // The rows are rebuilt after every test: an output the user chose stays
    // chosen while it is there, rather than going back to the default.
    if (!outputNames.contains(outputDeviceName))
        outputDeviceName =
            defaultName.isNotEmpty() ? defaultName : (outputNames.size() > 0 ? outputNames[0] : String());

    addTextProperty("help", "", 0, 0, 32, 7, 0, Colour(), Colour(0xff000000));

    if (outputDeviceName.isEmpty())
    {
        message = "This process requires at least one active audio output device";
        addButtonProperty("cancel", "", SchemeColours::actionButton, 26, 7, 6, 1, 0, 0);
    }
    else
    {
        addChoiceProperty("output device", outputNames, "the output device to use for loopback", 0, 7, 32, 1, 0.3);
        addButtonProperty("run test", "", SchemeColours::actionButton, 0, 8, 6, 1, 0, 0);
        // A resultMs below -10000 stands for no result, and the button to apply it is then left
        // out. setPropertyValue makes the same test.
        if (resultMs >= -10000.0)
            addButtonProperty("ok", "sets the input device's offset to this value", SchemeColours::actionButton, 20, 8,
                              6, 1, 0, 0);
        addButtonProperty("cancel", "", SchemeColours::actionButton, 26, 8, 6, 1, 0, 0);
    }

    createPropertyPanel();
}

void RecordSyncDialogue::setPropertyValue(const String& name, const String& value)
{
    if (closed)
        return;

    if (name == "output device")
    {
        outputDeviceName = value;
    }
    else if (name == "run test")
    {
        runTest();
    }
    else if (name == "ok")
    {
        // The input is looked up again, since it may have gone since the test; the dialogue then
        // closes without setting an offset.
        if (resultMs >= -10000.0)
            if (auto* device = getInputDevice())
                device->setAdjustMs(resultMs);
        close(1);
    }
    else if (name == "cancel")
    {
        close(0);
    }
}

String RecordSyncDialogue::getPropertyValue(const String& name)
{
    if (name == "output device")
        return outputDeviceName;
    if (name == "help")
        return message;
    // The messages built in runTest call this button 'apply', so the two texts have to change
    // together.
    if (name == "ok")
        return "apply";
    return name;
}

//==============================================================================
int RecordSyncDialogue::measureOnce()
{
    // Answers the delay in samples that remains after the latencies the audio device reports,
    // which can be negative, or notFound when a device or the signal is missing or no pulse is
    // found.
    auto* dm = DeviceManager::getInstance();
    auto* output = dynamic_cast<WaveOutputDevice*>(dm->findOutputDevice(outputDeviceName));
    auto* input = getInputDevice();
    auto* audio = dm->getAudioDevice();
    if (output == nullptr || input == nullptr || audio == nullptr)
        return notFound;

    const double rate = dm->getSampleRate();
    std::unique_ptr<SampleBuffer> signal(recordsync::makeTestSignal(rate));
    if (signal == nullptr)
        return notFound;

    // Full level for the pulse only: the user's volume is back when the
    // measurement is over, however it ends.
    struct VolumeGuard
    {
        RecordSyncDialogue& box;
        ~VolumeGuard() { box.restoreUserVolume(); }
    } volumeGuard { *this };
    // Needed in each run, because the guard of the run before has put the user's volume back.
    setFullOutputVolume();

    std::atomic<int> finished { 0 };
    dm->stopAndReleasePlaybackGraphs();
    AudioFilter::beginAudioNodeBuild();
    // The node gets raw pointers to two locals, signal and finished, so its graph must be released
    // before this method returns.
    dm->setPlaybackGraph(output, new PulsePlayerAudioNode(signal.get(), &finished), false);
    // The input is given the same buffer as the player node; findPulse reads its channel 1
    // afterwards.
    input->setSyncTestBuffer(signal.get());

    auto* playHead = PlayHead::getInstance();
    // Makes edit time equal stream time. The distant end keeps setStreamTime from stopping
    // playback during the test.
    playHead->playInStreamTime(0.0, 1000000.0);
    dm->startRecording(0.0);

    auto& wait = waitHookForTesting();
    // Blocks the calling thread for at most 400 * 10 ms = 4 s without a hook. Running out of time
    // is not treated as an error: the search below still goes through the buffer.
    for (int i = 0; i < 400 && finished.load() == 0; ++i)
    {
        if (wait)
            wait();
        else
            Thread::sleep(10);
    }

    // the graph that points at the signal goes before the signal does
    dm->stopPlayingAndRecording();
    // Follows the stop, when the takes are complete and no more is being recorded.
    discardOtherTakes(*dm);
    dm->stopAndReleasePlaybackGraphs();
    // The input must let go of the buffer before signal frees it on return.
    input->setSyncTestBuffer(nullptr);
    playHead->stop();

    const int k = findPulse(rate, signal->getReadPointer(1), signal->getNumSamples());
    if (k < 0)
        return notFound;

    // If the pulse starts at sample 1000 of the signal and is found at 2580, with reported
    // latencies of 600 and 500, the result is 1580 - 1100 = 480 samples. runTest turns that into
    // 10 ms at 48000 Hz.
    return (k - recordsync::getPulseStart(rate)) - (audio->getOutputLatencySamples() + audio->getInputLatencySamples());
}

void RecordSyncDialogue::runTest()
{
    // the test over (found, not found or failed), the user's volume is back
    struct VolumeGuard
    {
        RecordSyncDialogue& box;
        ~VolumeGuard() { box.restoreUserVolume(); }
    } volumeGuard { *this };

    const double rate = DeviceManager::getInstance()->getSampleRate();
    auto& injected = measurementHookForTesting();
    double ms[4] = {};

    for (int i = 0; i < 4; ++i)
    {
        Logger::writeToLog("Running rec sync test..");

        // Starts as NaN so that a notFound answer or a sample rate of zero ends in the failure
        // branch below.
        double result = std::nan("");
        if (injected)
        {
            result = injected();
        }
        else
        {
            const int delay = measureOnce();
            if (delay != notFound && rate > 0.0)
                result = delay * 1000.0 / rate;
        }

        // One failed run ends the whole test. Earlier runs are dropped and resultMs is reset, so
        // an older result can no longer be applied.
        if (!std::isfinite(result))
        {
            resultMs = noResult;
            message = notDetectedText;
            updateProperties();
            return;
        }

        ms[i] = result;
        Logger::writeToLog("Rec sync result = " + String(result, 0));
    }

    Logger::writeToLog("Finished rec sync tests");
    resultMs = (ms[0] + ms[1] + ms[2] + ms[3]) / 4.0;
    // The spread is the largest delay minus the smallest. Runs of 10, 11, 12 and 11 ms spread by 2
    // and count as consistent; 10, 10, 10 and 16 spread by 6 and do not, though their average of
    // 11.5 can still be applied.
    const double spread = *std::max_element(ms, ms + 4) - *std::min_element(ms, ms + 4);

    if (spread < 5.0)
    {
        // The cast drops the fraction in the text alone: 11.5 is shown as 11, while 'ok' sets
        // 11.5.
        message = "A consistent delay of " + String((int) resultMs)
                  + " milliseconds was detected.\n\nClick 'apply' to set the input device's recording offset to this "
                    "value.";
    }
    else
    {
        message = "Inconsistent delays of " + String((int) ms[0]) + ", " + String((int) ms[1]) + ", "
                  + String((int) ms[2]) + " and " + String((int) ms[3])
                  + " milliseconds were detected, with an average delay of " + String((int) resultMs)
                  + " milliseconds."
                    "\n\nSome devices have synchronization problems at particular latencies; you could also try "
                    "setting the input and output devices' latencies to the same value."
                    "\n\nClick 'apply' to set the input device's recording offset to this average value, or 'run "
                    "test' to try again.";
    }

    // Rebuilds the rows from the new message and result, which also brings in the 'ok' button.
    updateProperties();
    TransportControl::getInstance()->stop(false, true);
}
