/*
 * Sends one MIDI port's share of the playback from a thread of its own. prepareToPlay starts the
 * thread, which idles until startPlaying sets the playing flag, then renders the graph block by
 * block and holds each event until the millisecond counter reaches its time. The position comes
 * from a pair, stream time and counter value, which writeSync publishes and readSync picks up
 * without a lock. stateLock guards the record of notes and channels that sendNoteOffs works from,
 * and graphLock the graph during a render. The port must be open before prepareToPlay, and the
 * thread must have ended before the port is given up.
 */
#include "midi/MidiOutputDevice.h"

#include "library/audio/MidiOutput.h"
#include "library/core/Logger.h"
#include "library/core/Time.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "misc/AppSettings.h"
#include "misc/Log.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "playback/DeviceManager.h"
#include "playback/MidiMessageArray.h"
#include "playback/PlayHead.h"
#include "playback/SampleBuffer.h"
#include "platform/posix/SystemQueries.h"
#include "playback/audionodes/AudioNode.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <cmath>

using namespace VOKA;

namespace
{
// One value shared by every device. It is atomic because sendNoteOffs also runs on the sending
// threads.
std::atomic<bool> sendControllerOffMessages { true };

// How long stopSendingThread waits before it reports failure.
constexpr int threadStopTimeOutMs = 5000;
} // namespace

// Loads the stored state but opens no port; setEnabled does that.
MidiOutputDevice::MidiOutputDevice(const String& deviceName, int index)
    : OutputDevice("Midi Output", deviceName), portIndex(index)
{
    loadSettings();
    sendControllerOffMessages = getSendControllerOffMessages();
}

MidiOutputDevice::~MidiOutputDevice()
{
    if (mainWindow != nullptr)
    {
        mainWindow->deselect(this);
        mainWindow->refreshPropertiesIfShowing(this);
    }

    closeDevice();
    // a thread that outlived its time-out still uses this object: it must end first
    if (isThreadRunning())
    {
        requestExit();
        notify();
        waitForExit(0);
    }
}

// The limits of -250 and 250 match the clamps in loadSettings, setPropertyValue and setPreDelay,
// so change them together.
PropertySet MidiOutputDevice::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set(getSelectableDescription(), items);
    addNumberProperty(set, "pre-delay", "time by which midi notes are shifted before playing$midiouttimeadjust", 0, 0,
                      18, 1, -250.0, 250.0, 1.0, 1, 0, 0.054, 0, nullptr, 0.4f, 1.0);
    return set;
}

String MidiOutputDevice::getPropertyValue(const String& propertyName)
{
    if (propertyName != "pre-delay")
        return String();

    // The result is the bare number followed by the display text in quotes: -20 gives -20"-20 ms
    // (early)" and 0 gives 0"0".
    const int d = preDelay;
    const String shown(String(d) + (d < 0 ? " ms (early)" : d > 0 ? " ms (late)" : ""));
    return String(d) + "\"" + shown + "\"";
}

void MidiOutputDevice::setPropertyValue(const String& propertyName, const String& value)
{
    if (propertyName != "pre-delay")
        return;

    // Clamped before the comparison, so 300 typed over a delay of 250 counts as no change and
    // leaves the edit unmarked.
    const int d = jlimit(-250, 250, value.toInt());
    if (d == preDelay)
        return;

    // The run loop reads the delay afresh for each block, so a change takes effect during
    // playback.
    preDelay = d;
    if (mainWindow != nullptr)
        mainWindow->markCurrentEditChanged();
    changed();
    saveSettings();
}

// Changes the behaviour of all devices at once; without a UserSettings instance the choice lasts
// only as long as the program runs.
void MidiOutputDevice::setSendControllerOffMessages(bool shouldSend)
{
    sendControllerOffMessages = shouldSend;
    if (auto* us = UserSettings::getInstance())
        us->setBool("sendControllerOffMessages", shouldSend);
}

// The stored setting wins, and the shared flag answers only when there is no UserSettings
// instance.
bool MidiOutputDevice::getSendControllerOffMessages()
{
    auto* us = UserSettings::getInstance();
    return us != nullptr ? us->getBool("sendControllerOffMessages", true) : sendControllerOffMessages.load();
}

//==============================================================================
void MidiOutputDevice::loadSettings()
{
    // Starts from zero because the bare-flag form carries no delay.
    preDelay = 0;
    const String text(getAppSetting("midiout_" + name));
    std::unique_ptr<XmlElement> e;
    // Text that yields no SETTINGS element ends in the bare-flag branch below, where anything but
    // "1" disables the device. Empty text leaves the enabled state as it was.
    if (text.trim().startsWithChar('<'))
    {
        XmlParser parser { text };
        e.reset(parser.getDocumentElement());
    }

    if (e != nullptr && e->matchesTag("SETTINGS"))
    {
        enabled = e->getAttributeBool("enabled", isEnabled()) ? 1 : 0;
        preDelay = jlimit(-250, 250, e->getAttributeInt("preDelay", 0));
    }
    else if (text.isNotEmpty())
    {
        // the bare flag an older version wrote
        enabled = text.trim() == "1" ? 1 : 0;
    }
}

// The key is built from the device name and not the port index, so the settings follow a device
// whose index changes.
void MidiOutputDevice::saveSettings()
{
    XmlElement e("SETTINGS");
    e.setAttribute("enabled", isEnabled() ? "1" : "0");
    e.setAttribute("preDelay", preDelay);
    setAppSetting("midiout_" + name, e.toDocumentText(String(), true, true, "UTF-8"));
}

// Unlike setPropertyValue, this neither marks the edit as changed nor calls changed().
void MidiOutputDevice::setPreDelay(int milliseconds)
{
    milliseconds = jlimit(-250, 250, milliseconds);
    if (milliseconds != preDelay)
    {
        preDelay = milliseconds;
        saveSettings();
    }
}

//==============================================================================
void MidiOutputDevice::setEnabled(bool shouldBeEnabled)
{
    // The first call always goes through: loadSettings may already have set the enabled flag while
    // the port is still closed.
    if (shouldBeEnabled == isEnabled() && !firstEnable)
        return;

    if (shouldBeEnabled)
    {
        // while the port opens, a crash leaves the device disabled for the next start
        enabled = 0;
        saveSettings();
        setDeadMansPedalMessage("The last time Brevalune was started, the midi output device \"" + name
                                + "\" failed to start properly, and has been disabled.\n\nUse the settings panel to "
                                  "re-enable it.");
        // openDevice returns an empty string without opening anything while the device is
        // disabled, so the flag has to be set before the call.
        enabled = 1;
        const String error(openDevice());
        enabled = error.isEmpty() ? 1 : 0;
        setDeadMansPedalMessage(String());

        if (error.isNotEmpty())
            DeviceManager::showErrorBubble(error);
    }
    else
    {
        // Cleared first because closeDevice begins by saving the settings.
        enabled = 0;
        closeDevice();
    }

    firstEnable = false;
    saveSettings();
    if (auto* dm = DeviceManager::getInstanceIfExists())
        dm->checkDefaultDevices();
}

// An empty result means success, or that the device is disabled and nothing was tried. A port that
// is already open is kept.
String MidiOutputDevice::openDevice()
{
    if (!isEnabled())
        return {};

    if (port == nullptr)
    {
        Logger::writeToLog("opening midi out device:" + name);
        port.reset(MidiOutput::openDevice(portIndex));
        if (port == nullptr)
        {
            Logger::writeToLog("! failed to open midi output " + name);
            return "Couldn't open device";
        }
    }

    // Remembered so that closeDevice can put the volume back; if it could not be read, closeDevice
    // leaves the volume alone.
    volumeSaved = port->getVolume(savedLeft, savedRight);
    return {};
}

void MidiOutputDevice::closeDevice()
{
    saveSettings();

    // the sending thread may be rendering and sending through the port
    if (!stopSendingThread())
    {
        Logger::writeToLog("midi out device " + name + ": the sending thread did not stop, the port stays open");
        return;
    }

    if (port != nullptr)
    {
        Logger::writeToLog("closing midi out device:" + name);
        // The volume has to be restored while the port object still exists.
        if (volumeSaved)
            port->setVolume(savedLeft, savedRight);
        port.reset();
    }
}

//==============================================================================
bool MidiOutputDevice::stopSendingThread()
{
    // The notify wakes a thread that is sleeping in wait(), so it sees the exit request without
    // sitting out its time. On a false return the playing flag and the note record are untouched,
    // and a later call can finish the job.
    requestExit();
    notify();
    if (isThreadRunning() && !waitForExit(threadStopTimeOutMs))
        return false;

    stopThread(0);
    // The exchange lets only the first stop after startPlaying send the note-offs; a device that
    // was prepared but never started sends none. The thread has ended by now, so it cannot start
    // another note after them.
    if (playing.exchange(false))
    {
        sendNoteOffs();
        // This resets the output itself, whereas port.reset() in closeDevice gives the output up.
        if (port != nullptr)
            port->reset();
    }
    return true;
}

String MidiOutputDevice::prepareToPlay(double startTime)
{
    if (port == nullptr)
        return "Couldn't open the midi port";

    // The old thread reads the start time and sample rate written below, so it must be gone first.
    stopPlaying();
    if (isThreadRunning())
        return "Couldn't open the midi port"; // the old thread is still stuck in its graph

    playStartTime = startTime;
    if (auto* dm = DeviceManager::getInstanceIfExists())
        sampleRate = dm->getSampleRate() > 0.0 ? dm->getSampleRate() : 44100.0;
    writeSync(startTime, Time::getMillisecondCounter());
    // Both are cleared before the thread starts, or a signal left from an earlier run would end
    // the wait below at once.
    threadStarted = false;
    threadRunning.reset();

    startThread(8);
    // Returns on the signal or after a second; threadStarted tells the two apart.
    threadRunning.wait(1000);
    return threadStarted ? String() : String("Couldn't open the midi port");
}

bool MidiOutputDevice::startPlaying()
{
    if (port == nullptr)
        return false;
    // Ties the start position to the present moment before the thread is let go. With the pair
    // from prepareToPlay, a start 300 ms later would begin 0.3 s into the material.
    setStreamTime(playStartTime);
    playing = true;
    notify();
    return true;
}

void MidiOutputDevice::stopPlaying()
{
    if (!stopSendingThread())
        Logger::writeToLog("midi out device " + name + ": the sending thread did not stop in time");
}

//==============================================================================
void MidiOutputDevice::writeSync(double stream, uint32 ms) noexcept
{
    // The count is odd while the pair is being written, for example 4, then 5, then 6. This relies
    // on one writer at a time, since two overlapping writes would make it even halfway through.
    syncSequence.fetch_add(1, std::memory_order_acq_rel);
    streamAtSync.store(stream, std::memory_order_relaxed);
    msAtSync.store(ms, std::memory_order_relaxed);
    syncSequence.fetch_add(1, std::memory_order_acq_rel);
}

void MidiOutputDevice::readSync(double& stream, uint32& ms) const noexcept
{
    for (;;)
    {
        const uint32 before = syncSequence.load(std::memory_order_acquire);
        stream = streamAtSync.load(std::memory_order_relaxed);
        ms = msAtSync.load(std::memory_order_relaxed);
        // Keeps the two value reads from drifting past the second look at the count.
        std::atomic_thread_fence(std::memory_order_acquire);
        // An odd or altered count means the pair may be half old and half new, so it is read
        // again.
        if ((before & 1u) == 0 && syncSequence.load(std::memory_order_relaxed) == before)
            return;
    }
}

void MidiOutputDevice::setStreamTime(double streamTime) noexcept
{
    writeSync(streamTime, Time::getMillisecondCounter());
}

//==============================================================================
void MidiOutputDevice::noteSent(const MidiMessage& m)
{
    // Callers hold stateLock. Pitches and channels are kept as two separate sets, without
    // recording which pitch went to which channel.
    if (m.isNoteOn())
        notesOn.setBit(m.getNoteNumber());
    else if (m.isNoteOff())
        notesOn.clearBit(m.getNoteNumber());
    channelsUsed.setBit(m.getChannel());
}

void MidiOutputDevice::sendMessageNow(const MidiMessage& message)
{
    if (port == nullptr)
        return;
    {
        // The lock covers only the record, and is released before the port is called.
        const ScopedLock sl(stateLock);
        noteSent(message);
    }
    port->sendMessageNow(message);
}

void MidiOutputDevice::sendNoteOffs()
{
    if (port == nullptr)
        return;

    const ScopedLock sl(stateLock);
    // Each held pitch is ended on each used channel: pitches 60 and 64 with channels 1 and 2 give
    // four note-offs.
    for (int c = channelsUsed.getHighestBit(); c >= 0; --c)
    {
        if (!channelsUsed[c])
            continue;
        for (int n = notesOn.getHighestBit(); n >= 0; --n)
            if (notesOn[n])
                port->sendMessageNow(MidiMessage::noteOff(c, n));
        port->sendMessageNow(MidiMessage::allNotesOff(c));
        if (sendControllerOffMessages)
            port->sendMessageNow(MidiMessage::allControllersOff(c));
    }
    // With the record emptied, a second call sends nothing until more has been played.
    notesOn.clear();
    channelsUsed.clear();
}

void MidiOutputDevice::renderGraph(double start, double end, SampleBuffer& buffer, MidiMessageArray& messages)
{
    // Held for the whole render, so anyone else taking graphLock waits until the block is done.
    // Without a graph no events are added.
    const ScopedLock sl(graphLock);
    if (playbackGraph != nullptr)
        playbackGraph->renderBlock(start, end, &buffer, 0, blockSamples, &messages, 0.0, true);
}

void MidiOutputDevice::sleepUntilCounter(uint32 target)
{
    // A test's clock moves in whole steps that it waits for us to see: look at
    // every one. The real counter is the boot clock in whole milliseconds, so
    // the thread sleeps, in one go, to the microsecond at which it reaches the
    // target: every extra wake-up is one more chance to be held up on a busy
    // machine. The run loop never asks for more than 10 ms, so a stop is
    // still seen within that.
    const bool realClock = Time::getClockSource() == nullptr;
    while (!threadShouldExit())
    {
        // The signed difference survives the counter's wrap: target 5 at counter 4294967290 gives
        // 11, and a target already passed gives a negative number.
        const int32 remaining = (int32) (target - Time::getMillisecondCounter());
        if (remaining <= 0)
            return;
        if (!realClock)
        {
            wait(1);
            continue;
        }
        // The bulk of a long gap is spent in wait(), which a notify can cut short; only the last
        // stretch uses the precise sleep.
        if (remaining > longestSleepMs)
        {
            wait(remaining - longestSleepMs);
            continue;
        }
        const uint64 nowUs = platform::posix::uptimeMicroseconds();
        // Microseconds left until the target: for target 1000 at 997400 us, 3 * 1000 - 400 = 2600.
        const int64 toGo = (int64) (int32) (target - (uint32) (nowUs / 1000u)) * 1000 - (int64) (nowUs % 1000u);
        if (toGo > 0)
            platform::posix::sleepUntilUptimeMicroseconds(nowUs + (uint64) toGo);
        return;
    }
}

//==============================================================================
void MidiOutputDevice::run()
{
    prepareProcessingThread();

    auto* dm = DeviceManager::getInstanceIfExists();
    const double blockMs = dm != nullptr && dm->getSampleRate() > 0.0
                               ? 1000.0 * dm->getBlockSize() / dm->getSampleRate()
                               : 1000.0 * 512 / 44100.0;
    // Two device blocks in whole milliseconds. The fallback of 512 samples at 44100 Hz is 11.6 ms
    // a block, which gives 23.
    latencyMs = (int) std::lround(2.0 * blockMs);

    if (port == nullptr)
    {
        threadStarted = true;
        threadRunning.signal();
        return;
    }

    lastRendered = playStartTime;
    // Set before the signal, because prepareToPlay reads it as soon as it wakes.
    threadStarted = true;
    threadRunning.signal();

    const double blockLength = blockSamples / sampleRate;
    MidiMessageArray messages;
    // Reserved up front so that ordinary blocks need no allocation inside the loop.
    messages.ensureStorageAllocated(256);
    SampleBuffer buffer(2, blockSamples);

    while (!playing)
    {
        // startPlaying and stopSendingThread both notify, so the 500 ms is only a fallback.
        wait(500);
        if (threadShouldExit())
            return;
    }

    while (!threadShouldExit())
    {
        const uint32 now = Time::getMillisecondCounter();
        double syncStream = 0.0;
        uint32 syncMs = 0;
        readSync(syncStream, syncMs);
        // A pair of 10.0 s at counter 5000 read at 5250 gives 10.25 s. The pair may be newer than
        // now, and the signed difference then steps back slightly instead of leaping ahead.
        const double t = syncStream + (int32) (now - syncMs) * 0.001;

        if (std::abs(t - lastRendered) > 0.5)
            lastRendered = t; // a jump or a stall: carry on from here, not catch up

        // Rendering is two blocks or more ahead of the clock, so let time catch up.
        if (t <= lastRendered - 2.0 * blockLength)
        {
            Thread::sleep(1);
            continue;
        }

        // counter values are worked out from the sync pair in one rounding, so
        // a note due on a whole millisecond is sent on it, not one either side
        const double msAtLastRendered = (double) syncMs + (lastRendered - syncStream) * 1000.0;
        auto counterAt = [msAtLastRendered](double secondsLater) {
            // Rounded to a 64-bit integer first, so that a value beyond 32 bits wraps just as the
            // counter does.
            return (uint32) (int64) std::llround(msAtLastRendered + secondsLater * 1000.0);
        };
        // A positive delay renders earlier material, which is therefore heard later. With a
        // latency of 23 ms, a pre-delay of 20 looks back 43 ms and one of -50 looks 27 ms ahead.
        const double delay = (preDelay + latencyMs) / 1000.0;
        const double s = PlayHead::getInstance()->streamTimeToEditTime(lastRendered) - delay;

        try
        {
            renderGraph(s, s + blockLength, buffer, messages);
        }
        catch (...)
        {
            // The thread carries on after a failed render; lastRendered still advances below, so
            // the block is not tried again.
            logException("midi/MidiOutputDevice", 315);
        }

        // earliest first; insertion keeps equal stamps in order and needs no storage
        for (int i = 1; i < messages.size(); ++i)
            for (int j = i;
                 j > 0 && messages.getUnchecked(j)->getTimeStamp() < messages.getUnchecked(j - 1)->getTimeStamp(); --j)
            {
                auto* m = messages.getUnchecked(j);
                // Taken out without being deleted, since the same object goes back in one place
                // earlier.
                messages.remove(j, false);
                messages.insert(j - 1, m);
            }

        // A stop drops the events still waiting; stopSendingThread then ends the notes already
        // sent.
        for (int i = 0; i < messages.size() && !threadShouldExit(); ++i)
        {
            const MidiMessage& m = *messages.getUnchecked(i);
            const double mt = m.getTimeStamp();
            // Stamps count in seconds from the start of the block, and an event at zero or below
            // goes out at once.
            if (mt > 0.0)
            {
                const uint32 target = counterAt(std::min(mt, blockLength));
                // No wait runs beyond 10 ms after this pass began: with now at 5000, an event due
                // at 5023 goes out at 5010. The signed comparison picks the earlier of the two
                // even across a wrap.
                const uint32 limit = now + 10;
                sleepUntilCounter((int32) (target - limit) < 0 ? target : limit);
            }

            if (isPlaybackMarker(m))
            {
                // The marker itself is not sent. sendNoteOffs takes stateLock, so it is called
                // without holding it.
                sendNoteOffs();
            }
            else if (!m.isMetaEvent())
            {
                {
                    const ScopedLock sl(stateLock);
                    // Recorded before sending, so that a note reaching the port is already known
                    // to sendNoteOffs. Meta events are neither recorded nor sent.
                    noteSent(m);
                }
                port->sendMessageNow(m);
            }
        }

        lastRendered += blockLength;
        if (dm != nullptr)
            dm->getMasterLevelMeasurer().processMidi(messages, nullptr);
        // Emptied only after the level measurer has seen the events, so the next render starts
        // with none left over.
        messages.clear(true);

        // the next block is rendered a little before it starts, so that its
        // first notes are waited for rather than sent late
        const uint32 next = counterAt(blockLength) - renderLeadMs;
        // counterAt holds the block start captured before lastRendered moved on, which is why a
        // whole block length is added to reach the next one.
        const uint32 limit = now + 10;
        sleepUntilCounter((int32) (next - limit) < 0 ? next : limit);
    }
}
