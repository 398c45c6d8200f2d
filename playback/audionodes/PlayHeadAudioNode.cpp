/*
 * Plays one input under the play head's control and turns continuous block times into looped,
 * restarted or scrubbed playback. render splits blocks at the loop point, marks jumps in the MIDI
 * stream, chases events there and de-clicks the audio, using state kept from the block before.
 * Prepared nodes are listed in a shared, locked list through which MIDI injected for a track finds
 * its node. When graphs are swapped, the new node takes over messages still waiting in the old
 * one.
 */
#include "playback/audionodes/PlayHeadAudioNode.h"

#include "library/core/Array.h"
#include "misc/Log.h"
#include "playback/PlayHead.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
/** The prepared nodes, and the lock that guards the list. Taken before any
    node's pending lock. */
struct NodeList
{
    VOKA::Mutex lock;
    VOKA::Array<PlayHeadAudioNode*> nodes { 8 };
};

NodeList& nodeList()
{
    static NodeList list;
    return list;
}

/** Holds a lock only when it could be had without waiting. */
class ScopedTryLock
{
public:
    explicit ScopedTryLock(const VOKA::Mutex& m) noexcept : lock(m), held(m.tryEnter()) {}
    ~ScopedTryLock()
    {
        // Releasing a lock that was never obtained would upset whichever thread holds it.
        if (held)
            lock.exit();
    }
    bool isLocked() const noexcept { return held; }

private:
    const VOKA::Mutex& lock;
    bool held;
};
} // namespace

//==============================================================================
PlayHeadAudioNode::PlayHeadAudioNode(AudioNode* in, PlaybackTrack* t) : input(in), track(t)
{
    audible.store(computeAudible() ? 1 : 0, std::memory_order_relaxed);

    if (track == nullptr)
        return;

    latencyOffset = -track->getLatencySeconds(false);

    NodeList& list = nodeList();
    VOKA::ScopedLock sl(list.lock);
    takeOverPendingMessages();
}

void PlayHeadAudioNode::takeOverPendingMessages()
{
    // Messages injected into the previous graph's node for this track and not
    // yet played move over to this one. The caller holds the list lock.
    if (track == nullptr)
        return;

    NodeList& list = nodeList();

    for (int i = 0; i < list.nodes.size(); ++i)
    {
        PlayHeadAudioNode* other = list.nodes.getUnchecked(i);

        // The node skips itself, as it may already be listed when it is prepared. Two pending
        // locks are held together only here, under the list lock, so two nodes cannot take them in
        // opposite order and deadlock.
        if (other != this && other->track == track)
        {
            VOKA::ScopedLock pl(other->pendingLock);
            VOKA::ScopedLock ml(pendingLock);
            pending.takeAllFrom(other->pending);
        }
    }
}

PlayHeadAudioNode::~PlayHeadAudioNode()
{
    // The node must leave the shared list before its members go, or another thread could still
    // reach it there.
    if (prepared != 0)
        releaseResources();

    delete input;

    VOKA::ScopedLock pl(pendingLock);
    pending.clear(true);
}

bool PlayHeadAudioNode::computeAudible() const { return track == nullptr || (track->isValid() && track->isAudible()); }

void PlayHeadAudioNode::updateAudibility() { audible.store(computeAudible() ? 1 : 0, std::memory_order_relaxed); }

void PlayHeadAudioNode::updateAllAudibility()
{
    NodeList& list = nodeList();
    // Nodes leave the list under this same lock, so none can be destroyed while the loop is using
    // it.
    VOKA::ScopedLock sl(list.lock);

    for (int i = 0; i < list.nodes.size(); ++i)
        list.nodes.getUnchecked(i)->updateAudibility();
}

void PlayHeadAudioNode::addPendingMessage(VOKA::MidiMessage* message)
{
    if (message == nullptr)
        return;

    VOKA::ScopedLock pl(pendingLock);
    pending.add(message);
}

// Takes ownership of the message whatever the result: it is queued on the track's node, or deleted
// and false returned. The caller must not touch it afterwards.
bool PlayHeadAudioNode::injectMidiMessage(PlaybackTrack* t, VOKA::MidiMessage* message)
{
    if (message == nullptr)
        return false;

    // A device sending the undefined byte 0xFD must not silence every note.
    if (t == nullptr || isPlaybackMarker(*message))
    {
        delete message;
        return false;
    }

    NodeList& list = nodeList();
    VOKA::ScopedLock sl(list.lock);

    // Searched from the end, so the node added last gets the message when an old and a new graph
    // both list one for the track. The list lock stays held while queuing, which keeps the node
    // alive.
    for (int i = list.nodes.size(); --i >= 0;)
    {
        PlayHeadAudioNode* node = list.nodes.getUnchecked(i);

        if (node->track == t)
        {
            node->addPendingMessage(message);
            return true;
        }
    }

    delete message;
    return false;
}

//==============================================================================
void PlayHeadAudioNode::getNodeProperties(AudioNodeProperties& out)
{
    if (input != nullptr)
        input->getNodeProperties(out);
    else
        out = {};

    // render reads this flag to skip the input, and prepareToPlay sizes scratch from the channel
    // count, so both depend on this method having run.
    hasContent = (out.hasAudio != 0 || out.hasMidi != 0) ? 1 : 0;
    numChannels = out.numChannels;
}

void PlayHeadAudioNode::prepareToPlay(double startTime, double rate, int blockSize)
{
    std::fill(std::begin(lastSample), std::end(lastSample), 0.0f);
    const bool rePrepared = prepared != 0;

    // Only the first prepare sets up rate, listing and play state. Preparing again leaves
    // lastBlockEnd alone, so a restart elsewhere shows up as a jump in the next block.
    if (prepared == 0)
    {
        AudioNodeProperties p;
        getNodeProperties(p);

        sampleRate = rate;
        prepared = 1;

        if (input != nullptr)
            input->prepareToPlay(startTime, rate, blockSize);

        {
            NodeList& list = nodeList();
            VOKA::ScopedLock sl(list.lock);

            if (!list.nodes.contains(this))
                list.nodes.add(this);

            // Collects what reached the old node between this node's construction and its listing.
            // From here on injectMidiMessage can find this node itself.
            takeOverPendingMessages();
        }

        PlayHead* playHead = PlayHead::getInstance();
        // Starting from the present state keeps a graph swapped in during playback from taking its
        // first block for a start; lastBlockEnd likewise keeps a block at startTime from counting
        // as a jump.
        wasPlaying = playHead->isPlaying() && audible.load(std::memory_order_relaxed) != 0 ? 1 : 0;
        lastBlockEnd = startTime;
        wasDragging = 0;
    }

    else if (input != nullptr)
    {
        // The rate stored by the first prepare is passed on; a new rate is taken up only after
        // releaseResources.
        input->prepareToPlay(startTime, sampleRate, blockSize);
    }

    scratchBlockSize = std::max(blockSize, 1);
    scratch.setSize(std::max(numChannels, 2), scratchBlockSize);

    if (track != nullptr)
        latencyOffset = -track->getLatencySeconds(false);

    // A restart drops what waited; a first prepare keeps what was handed over
    // from the previous graph, or a note-off played live could be lost.
    if (rePrepared)
    {
        VOKA::ScopedLock pl(pendingLock);
        pending.clear(true);
    }
}

void PlayHeadAudioNode::releaseResources()
{
    if (prepared == 0)
        return;

    prepared = 0;

    {
        // Delisting comes before the queue is emptied below, so injectMidiMessage cannot file
        // another message behind it.
        NodeList& list = nodeList();
        VOKA::ScopedLock sl(list.lock);
        list.nodes.removeValue(this);
    }

    if (input != nullptr)
        input->releaseResources();

    VOKA::ScopedLock pl(pendingLock);
    pending.clear(true);
}

bool PlayHeadAudioNode::purgeSubNodes(bool keepAudio, bool keepMidi)
{
    return input != nullptr && input->purgeSubNodes(keepAudio, keepMidi);
}

void PlayHeadAudioNode::readAhead(int mode, double time)
{
    if (input != nullptr)
        input->readAhead(mode, time);
}

//==============================================================================
void PlayHeadAudioNode::renderBlock(double t0, double t1, SampleBuffer* dest, int startSample, int n,
                                    MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest)
{
    try
    {
        render(t0, t1, dest, startSample, n, midiDest, midiTimeOffset, addToDest);
    }
    catch (...)
    {
        logException("playback/audionodes/PlayHeadAudioNode", __LINE__);

        // The block ends here; a caller that asked us to replace must not be
        // left with samples nobody wrote.
        clearUnlessAdding(dest, startSample, n, midiDest, addToDest);
    }
}

// Works in a fixed order: loop wrap, injected MIDI, play-state change, jump handling, then the
// audio. Earlier steps may move t0, the sample range and the MIDI offset, and may turn addToDest
// on, so later steps must use the changed values.
void PlayHeadAudioNode::render(double t0, double t1, SampleBuffer* dest, int startSample, int n,
                               MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest)
{
    if (input == nullptr)
    {
        clearUnlessAdding(dest, startSample, n, midiDest, addToDest);
        return;
    }

    PlayHead& playHead = *PlayHead::getInstance();

    // A muted track counts as not playing, so muting and unmuting take the same path as stop and
    // start.
    const bool playing = playHead.isPlaying() && audible.load(std::memory_order_relaxed) != 0;
    bool jumped = std::fabs(lastBlockEnd - t0) > jumpThreshold;
    // Stored as received, before the loop code changes t1, because it is compared with the next t0
    // as received.
    lastBlockEnd = t1;
    const bool dragging = playHead.isUserDragging();

    // Does the caller's replacement once, up front, then switches to adding. Calling it again does
    // nothing, so several steps can each ask for a cleared target.
    auto replaceClear = [&] {
        if (!addToDest)
        {
            if (midiDest != nullptr)
                midiDest->clear(true);
            if (dest != nullptr)
                dest->clearRange(startSample, n);
            addToDest = true;
        }
    };

    // Loop wrap: the block contains the loop point.
    if (playHead.isLooping() && !dragging)
    {
        const double loopEnd = playHead.getPlayRangeEnd();
        const double loopStart = playHead.getPlayRangeStart();

        // With a loop from 4 to 8 and no latency, a block from 7.99 to 8.01 keeps its t0 while t1
        // becomes 4.01. The reversed order is what reveals the loop point below; a block wholly
        // past the end has both times moved and stays in order.
        if (t0 - latencyOffset >= loopEnd)
            t0 -= loopEnd - loopStart;
        if (t1 - latencyOffset >= loopEnd)
            t1 -= loopEnd - loopStart;

        if (t0 > t1)
        {
            const double d = loopEnd - t0;
            const long k = std::lround(d * sampleRate);
            bool renderedFirstPart = false;

            // Splits only if both parts get at least one sample. At 44100 Hz, 0.01 s before the
            // loop end gives k = 441, so a 512-sample block leaves 71 for the loop start.
            if (k > 0 && n - k > 0)
            {
                input->renderBlock(t0, loopEnd, dest, startSample, (int) k, midiDest, midiTimeOffset, addToDest);
                // The second part's MIDI must be stamped after the time the first part used up.
                midiTimeOffset += d;
                startSample += (int) k;
                n -= (int) k;
                // The wrap adds its own marker and chase below, so the general jump handling must
                // not repeat them.
                jumped = false;
                renderedFirstPart = true;
            }

            t0 = loopStart;

            if (!addToDest)
            {
                addToDest = true;
                if (dest != nullptr)
                    dest->clearRange(startSample, n);
                // After a rendered first part the list already holds that part's events, and
                // clearing it would lose them.
                if (midiDest != nullptr && !renderedFirstPart)
                    midiDest->clear(true);
            }

            if (midiDest != nullptr)
            {
                // The marker goes in at the wrap time, ahead of the chased events, so notes
                // restarted at the loop start come after it.
                addPlaybackMarker(*midiDest, midiTimeOffset);
                if (playing)
                    input->chaseEventsAt(loopStart, midiDest, true, midiTimeOffset);
            }

            addToDest = true;
        }
    }

    // Injected messages: moved, not copied; if the injecting thread holds the
    // lock just now they wait for the next block.
    if (midiDest != nullptr)
    {
        // Must precede the move: an input rendering in replace mode later would wipe out the
        // injected messages.
        replaceClear();

        ScopedTryLock pl(pendingLock);
        if (pl.isLocked() && !pending.isEmpty())
            midiDest->takeAllFrom(pending);
    }

    if (playing != (wasPlaying != 0))
    {
        if (midiDest != nullptr && wasPlaying != 0)
            addPlaybackMarker(*midiDest, 0.0);

        // Updated on each change, so a stop adds its marker in one block only.
        wasPlaying = playing ? 1 : 0;

        if (playing)
            jumped = true; // a start counts as a jump
    }

    if (jumped)
        input->readAhead(1, t0);

    // True for a jump outside a drag and for the block in which a drag begins or ends. Nothing is
    // chased while dragging; a jump while stopped still chases controllers but restarts no notes.
    if (midiDest != nullptr && ((jumped && !dragging) || dragging != (wasDragging != 0)))
    {
        replaceClear();
        addPlaybackMarker(*midiDest, midiTimeOffset);
        if (!dragging)
            input->chaseEventsAt(t0, midiDest, playing, midiTimeOffset);
    }

    wasDragging = dragging ? 1 : 0;

    // Stopped or without content, the block is silent, but markers, chased events and injected
    // messages already in the MIDI list still go out.
    if (!playing || hasContent == 0)
    {
        if (dest != nullptr && !addToDest)
            dest->clearRange(startSample, n);
        return;
    }

    if ((!jumped && !dragging) || dest == nullptr)
    {
        renderInputForwards(t0, t1, dest, startSample, n, midiDest, midiTimeOffset, addToDest, dragging, false);
    }
    else
    {
        // De-click. The lead and the low gain belong to scrubbing: a plain
        // jump renders from t0 and fades in from silence.
        const int channels = dest->getNumChannels();
        scratch.setSize(channels, std::max(n, scratchBlockSize));

        renderInputForwards(t0 - (dragging ? scrubLead : 0.0), t1 - (dragging ? scrubLead : 0.0), &scratch, 0, n,
                            nullptr, 0.0, false, dragging, true);

        // At most half the block is used for the fade: 20 samples allow no more than 10.
        const int m = std::min(maxDeclickSamples, n / 2);

        for (int c = std::min(maxDeclickChannels, channels); --c >= 0;)
        {
            // Fading from the last scrubbed sample joins this block to the one before without a
            // step. The new last sample is kept before the gain below, at the same level as the
            // scratch audio it will be faded into.
            scratch.fadeFromValue(c, 0, m, lastSample[c]);
            lastSample[c] = n > 0 ? scratch.getReadPointer(c)[n - 1] : 0.0f;
        }

        // Outside a drag the next de-clicked block does not follow on from this one, so it starts
        // from zero.
        if (!dragging)
            std::fill(std::begin(lastSample), std::end(lastSample), 0.0f);

        // Without a jump this branch is reached only by dragging, hence the scrub gain.
        const float gain = jumped ? 1.0f : scrubGain;

        if (addToDest)
        {
            for (int c = 0; c < channels; ++c)
                dest->addFrom(scratch, c, startSample, c, 0, n, gain);
        }
        else
        {
            scratch.applyGain(gain, 0, n);
            for (int c = 0; c < channels; ++c)
                dest->copyFrom(scratch, c, startSample, c, 0, n);
        }
    }

    input->readAhead(0, t0);

    // Near a loop's end the blocks after the wrap are asked for ahead of
    // time: when the jump comes they would be asked for too late.
    if (playHead.isLooping() && !dragging)
    {
        const double loopStart = playHead.getPlayRangeStart();
        const double loopEnd = playHead.getPlayRangeEnd();
        const bool nearTheEnd =
            loopEnd - loopStart > loopWrapLookAhead && t0 < loopEnd && t0 >= loopEnd - loopWrapLookAhead;
        if (nearTheEnd && !wrapReadAheadSent)
            input->readAhead(2, loopStart);
        // Remembers that the request went out, so one pass near the loop end asks once. Leaving
        // that region resets it for the next pass; loops no longer than the look-ahead never ask.
        wrapReadAheadSent = nearTheEnd;
    }
}

void PlayHeadAudioNode::renderInputForwards(double t0, double t1, SampleBuffer* dest, int startSample, int n,
                                            MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest,
                                            bool dragging, bool silentBeforeZero)
{
    // Times running backwards mean a wrap only while dragging; other blocks go through in one
    // piece.
    if (!(dragging && t1 < t0))
    {
        renderInputPart(t0, t1, dest, startSample, n, midiDest, midiTimeOffset, addToDest, silentBeforeZero);
        return;
    }

    // A dragged position cycles through the scrub period after the anchor;
    // the block crossed the end of that period: two forward parts.
    const double lead = silentBeforeZero && dragging ? scrubLead : 0.0;
    // The caller has already moved t0 and t1 back by the lead, so the anchor must move equally for
    // the wrap point to match them.
    const double anchor = PlayHead::getInstance()->getReferenceEditTime() - lead;
    const double wrapPoint = anchor + PlayHead::scrubPeriod;
    // If the wrap point lies 0.01 s after t0 at 44100 Hz, the first part gets 441 samples and the
    // second the rest. The clamp allows either part to be empty.
    const int k = (int) std::clamp(std::lround((wrapPoint - t0) * sampleRate), 0L, (long) n);

    if (k > 0)
        renderInputPart(t0, wrapPoint, dest, startSample, k, midiDest, midiTimeOffset, addToDest, silentBeforeZero);

    if (n - k > 0)
    {
        if (k > 0 && !addToDest)
        {
            // The first part replaced its own range and the MIDI list; the
            // second must not empty that list again.
            if (dest != nullptr)
                dest->clearRange(startSample + k, n - k);
            addToDest = true;
        }

        // The second part restarts at the anchor, with its MIDI stamps moved on by the length of
        // the first.
        renderInputPart(anchor, t1, dest, startSample + k, n - k, midiDest, midiTimeOffset + (wrapPoint - t0),
                        addToDest, silentBeforeZero);
    }
}

void PlayHeadAudioNode::renderInputPart(double from, double to, SampleBuffer* dest, int startSample, int n,
                                        MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest,
                                        bool silentBeforeZero)
{
    if (silentBeforeZero)
    {
        // A part that starts before time 0 is silent as a whole, even if it ends after 0, as when
        // the scrub lead reaches back past the beginning. The range is still cleared when
        // replacing, since the input is not called.
        if (from < 0.0)
        {
            if (!addToDest && dest != nullptr)
                dest->clearRange(startSample, n);
            return;
        }

        to = std::max(to, 0.0);
    }

    input->renderBlock(from, to, dest, startSample, n, midiDest, midiTimeOffset, addToDest);
}
