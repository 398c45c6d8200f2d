/*
 * Mixes any number of inputs, each placed on a timeline with its own start and end, into one block
 * of audio and MIDI. Adding an input takes ownership of its node and files one record twice: in a
 * list sorted by start, which owns it, and in the 8-second buckets around its span, which only
 * borrow it. Rendering looks up a single bucket from the block's start, so its cost depends on the
 * inputs nearby rather than on the whole edit; chasing walks the full list. No lock guards these
 * containers, so adding, purging and clearing must not overlap a render.
 */
#include "playback/audionodes/CombiningAudioNode.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Times far beyond any edit have no bucket (and must not overflow an int). */
constexpr double maxBucketedTime = 1.0e8;

inline int truncated(double t) noexcept { return (int) std::trunc(t); }
} // namespace

CombiningAudioNode::CombiningAudioNode(double offset) : timeOffset(offset) {}

CombiningAudioNode::~CombiningAudioNode() { clear(); }

void CombiningAudioNode::clear()
{
    buckets.clear();

    while (!inputs.empty())
    {
        TimedInput* t = inputs.back();
        inputs.pop_back();
        delete t->node;
        delete t;
    }

    currentBucket = -1;
    sampleRate = 0.0;
    contentEnd = 0.0;
    properties.hasAudio = properties.hasMidi = 0;
}

// Truncation goes towards zero, so times between -8 and 0 share bucket 0 with 0 to 8, while -8
// itself gives -1. NaN fails the range test and gives -1 too.
int CombiningAudioNode::bucketFor(double time) const noexcept
{
    if (!(time > -maxBucketedTime && time < maxBucketedTime))
        return -1;

    const int b = truncated(time) / 8;
    return b >= 0 && b < (int) buckets.size() ? b : -1;
}

// The pointers remain owned by this node and dangle once their input is purged or cleared.
std::vector<AudioNode*> CombiningAudioNode::getBucketNodes(int bucket) const
{
    std::vector<AudioNode*> nodes;

    if (bucket >= 0 && bucket < (int) buckets.size())
        for (TimedInput* t : buckets[(size_t) bucket])
            nodes.push_back(t->node);

    return nodes;
}

void CombiningAudioNode::addInput(double start, double end, double offset, AudioNode* node)
{
    if (node == nullptr)
        return;

    // Written as negated comparisons so that a NaN time is refused as well. The node already
    // belongs to this object, so a refused one is deleted here.
    if (!(start < end) || !(start > -maxBucketedTime) || !(end < maxBucketedTime))
    {
        delete node;
        return;
    }

    AudioNodeProperties p;
    node->getNodeProperties(p);
    properties.hasAudio |= p.hasAudio;
    properties.hasMidi |= p.hasMidi;
    properties.numChannels = std::max(properties.numChannels, p.numChannels);
    contentEnd = std::max(contentEnd, end + 5.0);

    auto* record = new TimedInput { start, end, offset, node };

    // An input with the same start as an existing one goes in front of it. The list and the
    // buckets share this rule, and renderBlock relies on the order to stop early.
    auto firstNotBefore = [start](std::vector<TimedInput*>& list) {
        return std::find_if(list.begin(), list.end(), [start](TimedInput* t) { return t->start >= start; });
    };

    inputs.insert(firstNotBefore(inputs), record);

    // The 6-second margin lets a block that begins in one bucket find an input starting in the
    // next. An input from 10 to 17 s goes into buckets 0 (4 / 8) to 2 (23 / 8).
    const int first = std::max(0, (truncated(start) - 6) / 8);
    const int last = std::max(0, (truncated(end) + 6) / 8);

    if ((int) buckets.size() <= last)
        buckets.resize((size_t) last + 1);

    for (int b = first; b <= last; ++b)
    {
        auto& bucket = buckets[(size_t) b];
        bucket.insert(firstNotBefore(bucket), record);
    }
}

void CombiningAudioNode::getNodeProperties(AudioNodeProperties& out) { out = properties; }

void CombiningAudioNode::prepareToPlay(double startTime, double rate, int blockSize)
{
    sampleRate = rate;

    for (size_t i = inputs.size(); i-- > 0;)
    {
        TimedInput* t = inputs[i];
        t->node->prepareToPlay(startTime - (t->start - t->offset), rate, blockSize);
    }

    currentBucket = bucketFor(startTime);
}

bool CombiningAudioNode::purgeSubNodes(bool keepAudio, bool keepMidi)
{
    for (size_t i = inputs.size(); i-- > 0;)
    {
        TimedInput* t = inputs[i];

        if (t->node->purgeSubNodes(keepAudio, keepMidi))
            continue;

        // The buckets must forget the record before it is deleted, or the next render would follow
        // a dangling pointer.
        for (auto& bucket : buckets)
            bucket.erase(std::remove(bucket.begin(), bucket.end(), t), bucket.end());

        inputs.erase(inputs.begin() + (std::ptrdiff_t) i);
        delete t->node;
        delete t;
    }

    return !inputs.empty();
}

void CombiningAudioNode::releaseResources()
{
    for (size_t i = inputs.size(); i-- > 0;)
        inputs[i]->node->releaseResources();

    currentBucket = -1;
}

namespace
{
/** How many of a block's samples lie before a time inside it, truncated as
    the block is shared out. A clip edge on an exact sample can come out a
    hair below its whole number in floating point (63.9999999 for 64), which
    would drop the clip's last sample or start it one early: such a hair is
    not truncated away. */
int sampleCountBefore(int numSamples, double timeIntoBlock, double blockSpan) noexcept
{
    return (int) std::trunc(numSamples * timeIntoBlock / blockSpan + 1.0e-6);
}
} // namespace

void CombiningAudioNode::renderBlock(double startTime, double endTime, SampleBuffer* dest, int startSample,
                                     int numSamples, MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest)
{
    // The first input that covers the whole block writes it instead of adding
    // to a cleared one: the same samples, two passes over them fewer.
    bool clearPending = !addToDest && dest != nullptr && numSamples > 0;
    const auto clearIfPending = [&] {
        if (clearPending)
            dest->clearRange(startSample, numSamples);
        clearPending = false;
    };
    // Only the MIDI is emptied here; the audio waits for clearIfPending.
    clearUnlessAdding(nullptr, startSample, numSamples, midiDest, addToDest);

    if (properties.hasAudio == 0 && properties.hasMidi == 0)
        return clearIfPending();

    const double s = startTime + timeOffset;
    const double e = endTime + timeOffset;

    // A block running backwards (a wrap that reached us unsplit) has no
    // forward span to share out: the inputs would get negative ranges.
    if (!(e > s))
        return clearIfPending();

    currentBucket = bucketFor(s);

    if (currentBucket < 0)
        return clearIfPending();

    const double span = e - s;

    for (TimedInput* t : buckets[(size_t) currentBucket])
    {
        // The order is by start, not end, so an ended input says nothing about those after it,
        // whereas one starting at or past the block's end finishes the scan.
        if (t == nullptr || t->end <= s)
            continue;

        if (t->start >= e)
            break;

        int count = numSamples;
        double localEnd = e - t->start;

        // For a 100-sample block from 10 to 11 s and an input from 10.25 to 10.75 s, count becomes
        // 75, then skip 25 leaves 50. The input renders its local 0 to 0.5 s, less its offset,
        // with its MIDI stamped 0.25 s later.
        if (e > t->end)
        {
            count = sampleCountBefore(numSamples, t->end - s, span);
            localEnd = t->end - t->start;
        }

        int skip = 0;
        double localStart = s - t->start;
        double inputMidiOffset = midiTimeOffset;

        if (s < t->start)
        {
            skip = sampleCountBefore(numSamples, t->start - s, span);
            count -= skip;
            localStart = 0.0;
            inputMidiOffset = midiTimeOffset + (t->start - s);
        }

        // An overlap too short for one sample can still hold MIDI events, so it is rendered with a
        // count of 0.
        if (count > 0 || midiDest != nullptr)
        {
            // Only the first input rendered can replace, because clearPending is false afterwards;
            // a later replacing call would wipe the audio and MIDI already gathered.
            const bool writesWholeBlock = clearPending && skip == 0 && count == numSamples;
            if (writesWholeBlock)
                clearPending = false;
            else
                clearIfPending();

            t->node->renderBlock(localStart - t->offset, localEnd - t->offset, dest, startSample + skip,
                                 std::max(0, count), midiDest, inputMidiOffset, !writesWholeBlock);
        }
    }

    clearIfPending();
}

void CombiningAudioNode::chaseEventsAt(double time, MidiMessageArray* dest, bool includeNotes, double stampTime)
{
    // Inputs that ended long ago still shape a receiver's state, so the whole list is walked
    // instead of one bucket.
    for (TimedInput* t : inputs)
    {
        if (t == nullptr)
            continue;

        if (t->start > time)
            break;

        if (t->end <= time)
            t->node->chaseEventsAt((t->end - t->start) + t->offset, dest, includeNotes, stampTime);
        else
            t->node->chaseEventsAt(time - (t->start + t->offset), dest, includeNotes, stampTime);
    }
}

void CombiningAudioNode::readAhead(int mode, double time)
{
    const double x = time + timeOffset;
    const int b = bucketFor(x);

    if (b < 0)
        return;

    // Because of the bucket margin, a hint can reach an input that is not sounding: with no
    // offset, one starting at 14 s hears of 9 s as -5.
    for (TimedInput* t : buckets[(size_t) b])
        t->node->readAhead(mode, x - (t->start + t->offset));
}
