/*
 * Passes live MIDI from an input device into rendered blocks. Messages arrive through
 * midiMessageReceived and wait in a fixed queue that the next renderBlock empties; while a loop is
 * recorded they are also kept, in edit time, and played again once the play head has wrapped.
 * prepareToPlay registers the node with the device and releaseResources takes it off again. Where
 * pendingLock and loopLock are held together, pendingLock is taken first, an order new code must
 * keep to avoid a deadlock.
 */
#include "midi/MidiInputAudioNode.h"

#include "library/core/Time.h"
#include "midi/MidiInputDevice.h"
#include "playback/PlayHead.h"
#include "ui/MainWindow.h"

#include <algorithm>

using namespace VOKA;

// The queue gets its full size here and the note-offs are mere filler: pendingCount says how many
// entries hold real messages, so receiving never makes the vector grow.
MidiInputAudioNode::MidiInputAudioNode(MidiInputDevice& d)
    : device(d), pendingMessages((size_t) maxPending, MidiMessage(0x80, 0, 0, 0.0))
{
    loopPassMessages.reserve(256);
}

MidiInputAudioNode::~MidiInputAudioNode() { releaseResources(); }

void MidiInputAudioNode::getNodeProperties(AudioNodeProperties& out)
{
    out.hasAudio = 0;
    out.hasMidi = 1;
    out.numChannels = 0;
}

void MidiInputAudioNode::prepareToPlay(double, double sampleRate, int blockSize)
{
    {
        const ScopedLock sl(pendingLock);
        lastBlockStart = 0.0;
        pendingCount = 0;
        // counts from now: the program handed over below must survive the first block
        lastRenderMs = Time::getMillisecondCounter();
        // Two block lengths plus 100 ms: 512 samples at 44100 Hz give 11.6 * 2 + 100, cut to 123
        // ms.
        staleWindowMs = (uint32) (blockSize * 1000.0 / (sampleRate > 0.0 ? sampleRate : 44100.0) * 2.0 + 100.0);
    }
    // the track's instrument gets the device's program with the first block
    if (device.getChannel() > 0 && device.getProgram() > 0)
        midiMessageReceived(MidiMessage::programChange(device.getChannel(), device.getProgram() - 1));

    {
        const ScopedLock wl(loopWriteLock);
        const ScopedLock sl(loopLock);
        loopPassMessages.clear();
        playbackCount = 0;
    }
    // Registering comes last, so a newly added node gets nothing from the device before its queue
    // and loop store are reset.
    device.addLiveInputNode(this);
}

void MidiInputAudioNode::releaseResources()
{
    // The device delivers under the lock that removeLiveInputNode takes, so no delivery is running
    // once this returns. The destructor relies on that, and a second call simply finds nothing to
    // remove.
    device.removeLiveInputNode(this);
    const ScopedLock sl(pendingLock);
    const ScopedLock ll(loopLock);
    pendingCount = 0;
    playbackCount = 0;
    wrapPending = false;
}

// A full queue drops the message for live monitoring, while loop replay can still keep its own
// copy. A fixed device channel replaces the message's own; a message without a channel stays as it
// is.
void MidiInputAudioNode::midiMessageReceived(const MidiMessage& message)
{
    const int channel = device.getChannel();
    {
        const ScopedLock sl(pendingLock);
        if (pendingCount < maxPending)
        {
            auto& m = pendingMessages[(size_t) pendingCount++];
            m = message;
            if (channel > 0 && m.getChannel() > 0)
                m.setChannel(channel);
        }
    }

    if (device.isLoopRecordingNow())
        if (auto* ph = PlayHead::getInstance(); ph != nullptr && ph->isPlaying())
            keepForLoopReplay(message, channel);
}

void MidiInputAudioNode::keepForLoopReplay(const MidiMessage& message, int channel)
{
    auto* ph = PlayHead::getInstance();
    double t = ph->streamTimeToEditTime(message.getTimeStamp());
    const Edit* edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr;
    const auto& q = device.getQuantisation();
    if (message.isNoteOff())
        t = q.roundTimeUp(t, edit);
    else if (message.isNoteOn())
        t = q.roundTimeToNearest(t, edit);
    // Blocks play t < endTime, so an event rounded onto the loop end would be missed: in a loop
    // from 2 s to 6 s, 6.0 becomes 2.0.
    if (ph->isLooping() && t >= ph->getPlayRangeEnd())
        t = ph->getPlayRangeStart();

    MidiMessage copy(message);
    copy.setTimeStamp(t);
    if (channel > 0 && copy.getChannel() > 0)
        copy.setChannel(channel);

    const ScopedLock wl(loopWriteLock);
    if (loopPassMessages.size() < loopPassMessages.capacity())
    {
        const ScopedLock sl(loopLock);
        loopPassMessages.push_back(copy);
        return;
    }

    // full: grow a copy here, so the audio thread never waits for an allocation
    std::vector<MidiMessage> grown;
    grown.reserve(loopPassMessages.capacity() * 2);
    grown.assign(loopPassMessages.begin(), loopPassMessages.end());
    grown.push_back(copy);
    {
        const ScopedLock sl(loopLock);
        loopPassMessages.swap(grown);
    }
    // the old store is freed here, outside the lock
}

void MidiInputAudioNode::renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample,
                                     int numSamples, MidiMessageArray* midiDest, double, bool addToDest)
{
    if (!addToDest)
    {
        if (dest != nullptr)
            dest->clearRange(startSample, numSamples);
        if (midiDest != nullptr)
            midiDest->clear(true);
    }
    if (midiDest == nullptr)
        return;

    const uint32 now = Time::getCachedMillisecondCounter();

    // never wait on the input thread: a busy lock leaves the messages for the next block
    if (!pendingLock.tryEnter())
        return;

    if (now - lastRenderMs > staleWindowMs)
        pendingCount = 0; // collected while the node was not being rendered
    lastRenderMs = now;

    if (pendingCount > 0)
    {
        // The first message lands on the block's start and the rest keep their distance from it,
        // held inside the block: stamps 10.000, 10.003 and 10.050 in a 10 ms block come out at 0,
        // 0.003 and 0.010.
        const double first = pendingMessages[0].getTimeStamp();
        const double length = endTime - startTime;
        for (int i = 0; i < pendingCount; ++i)
            midiDest->addCopy(
                pendingMessages[(size_t) i],
                std::clamp(pendingMessages[(size_t) i].getTimeStamp() - first, 0.0, std::max(0.0, length)));
    }
    pendingCount = 0;

    if (lastBlockStart > startTime)
        wrapPending = true; // the play head wrapped: what earlier passes played may now be heard
    lastBlockStart = startTime;

    auto* ph = PlayHead::getInstance();
    if (loopLock.tryEnter())
    {
        if (wrapPending)
        {
            // Fixed at the wrap, so what is added during the current pass stays out until the next
            // one. If loopLock was busy, wrapPending stays set and a later block does this.
            playbackCount = (int) loopPassMessages.size();
            wrapPending = false;
        }
        if (playbackCount > 0 && ph != nullptr && ph->isPlaying())
        {
            const int n = std::min(playbackCount, (int) loopPassMessages.size());
            for (int i = 0; i < n; ++i)
            {
                const double t = loopPassMessages[(size_t) i].getTimeStamp();
                if (t >= startTime && t < endTime)
                    midiDest->addCopy(loopPassMessages[(size_t) i], t - startTime);
            }
        }
        loopLock.exit();
    }
    pendingLock.exit();
}

void MidiInputAudioNode::chaseEventsAt(double, MidiMessageArray* dest, bool, double)
{
    if (dest != nullptr && device.getChannel() > 0 && device.getProgram() > 0)
        dest->addCopy(MidiMessage::programChange(device.getChannel(), device.getProgram() - 1), 0.0);
}
