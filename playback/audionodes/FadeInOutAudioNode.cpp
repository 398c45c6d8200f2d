/*
 * Shapes the audio of one owned input with a fade-in and a fade-out while the play head plays. A
 * block that touches a fade is first rendered by the input, then applyFades lays gain ramps over
 * it, in scratch if the caller wants the result added. MIDI passes through unscaled. prepareToPlay
 * must come before rendering, since it sets the sample rate that splits looped blocks and the
 * scratch size.
 */
#include "playback/audionodes/FadeInOutAudioNode.h"

#include "playback/PlayHead.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Gains are rounded to single precision and kept within silence and unity:
    before time 0 (the lead-in) and past the fade-out's end a raw gain would
    be negative and grow without bound. */
inline double limitedGain(double g) noexcept
{
    const float f = (float) g;

    // The negated test sends NaN to silence along with zero and negative gains. Time -1 in a
    // 2-second fade-in gives -0.5, so 0.
    if (!(f > 0.0f))
        return 0.0;

    return f < 1.0f ? (double) f : 1.0;
}
} // namespace

FadeInOutAudioNode::FadeInOutAudioNode(AudioNode* in, double inLength, double outStart, double outLength, int inShape,
                                       int outShape)
    : input(in), fadeInLength(inLength), fadeOutStart(outStart), fadeOutLength(outLength), fadeInShape(inShape),
      fadeOutShape(outShape)
{}

FadeInOutAudioNode::~FadeInOutAudioNode() { delete input; }

void FadeInOutAudioNode::getNodeProperties(AudioNodeProperties& out)
{
    if (input != nullptr)
        input->getNodeProperties(out);
    else
        out = {};
}

void FadeInOutAudioNode::prepareToPlay(double startTime, double rate, int blockSize)
{
    sampleRate = rate;
    AudioNodeProperties p;
    getNodeProperties(p);
    scratchBlockSize = std::max(blockSize, 1);
    scratch.setSize(std::max(p.numChannels, 2), scratchBlockSize);

    if (input != nullptr)
        input->prepareToPlay(startTime, rate, blockSize);
}

bool FadeInOutAudioNode::purgeSubNodes(bool keepAudio, bool keepMidi)
{
    return input != nullptr && input->purgeSubNodes(keepAudio, keepMidi);
}

void FadeInOutAudioNode::releaseResources()
{
    if (input != nullptr)
        input->releaseResources();
}

void FadeInOutAudioNode::chaseEventsAt(double time, MidiMessageArray* dest, bool includeNotes, double stampTime)
{
    if (input != nullptr)
        input->chaseEventsAt(time, dest, includeNotes, stampTime);
}

void FadeInOutAudioNode::readAhead(int mode, double time)
{
    if (input != nullptr)
        input->readAhead(mode, time);
}

void FadeInOutAudioNode::renderBlock(double t0, double t1, SampleBuffer* dest, int startSample, int n,
                                     MidiMessageArray* midiDest, double midiTimeOffset, bool addToDest)
{
    if (input == nullptr)
    {
        clearUnlessAdding(dest, startSample, n, midiDest, addToDest);
        return;
    }

    PlayHead& playHead = *PlayHead::getInstance();
    const bool wrapped = t1 < t0;

    // No gain work is needed between the fades or while stopped, so the input writes straight to
    // the caller's buffer. A wrapped block skips the range test because its t0 and t1 lie on
    // different sides of the loop point.
    if (dest == nullptr || (!wrapped && t0 > fadeInLength && t1 < fadeOutStart) || !playHead.isPlaying())
    {
        input->renderBlock(t0, t1, dest, startSample, n, midiDest, midiTimeOffset, addToDest);
        return;
    }

    SampleBuffer* b = dest;
    int s0 = startSample;

    // Fading dest itself would also fade what other nodes have already added there. When
    // replacing, the range holds only this input's samples and is faded in place.
    if (addToDest)
    {
        // Keep the stride fixed at the prepared block size so that short or
        // split blocks never make the scratch buffer move to a new block.
        scratch.setSize(dest->getNumChannels(), std::max(n, scratchBlockSize));
        b = &scratch;
        s0 = 0;
    }

    input->renderBlock(t0, t1, b, s0, n, midiDest, midiTimeOffset, false);

    if (wrapped)
    {
        // Above the play-head nodes a block can wrap around the loop end:
        // each side of the loop point gets the gains of its own times.
        if (playHead.isLooping())
        {
            const double loopEnd = playHead.getPlayRangeEnd();
            // Counts the samples before the loop point: with loopEnd 10.0, t0 9.99 and 44100 Hz, k
            // is 441. The clamp keeps both parts within the block.
            const int k = (int) std::clamp(std::lround((loopEnd - t0) * sampleRate), 0L, (long) n);
            applyFades(*b, s0, k, t0, loopEnd);
            applyFades(*b, s0 + k, n - k, playHead.getPlayRangeStart(), t1);
        }
    }
    else
    {
        applyFades(*b, s0, n, t0, t1);
    }

    if (b == &scratch)
        for (int c = 0; c < dest->getNumChannels(); ++c)
            dest->addFrom(scratch, c, startSample, c, 0, n, 1.0f);
}

void FadeInOutAudioNode::applyFades(SampleBuffer& b, int s0, int n, double t0, double t1)
{
    const double span = t1 - t0;

    // An empty or reversed span would break the divisions by span below.
    if (n <= 0 || !(span > 0.0))
        return;

    if (t0 < fadeInLength)
    {
        const double startGain = limitedGain(t0 / fadeInLength);

        if (t1 < fadeInLength)
        {
            b.applyGainRamp(s0, n, fadeInShape, startGain, limitedGain(t1 / fadeInLength));
        }
        else
        {
            // The fade ends inside this block, so only its share of samples is ramped:
            // fadeInLength 1.0, t0 0.9, t1 1.1 and n 100 ramp the first 50 samples from 0.9 to 1.
            const int count = (int) std::lround(n * (fadeInLength - t0) / span);
            b.applyGainRamp(s0, std::min(count, n), fadeInShape, startGain, 1.0);
        }
    }

    if (t1 > fadeOutStart && fadeOutLength > 0.0)
    {
        // With fadeOutStart 8, fadeOutLength 2, t0 7.9, t1 8.1 and n 100, skip is 50 and the last
        // 50 samples go from 1 to 0.95. Past the fade's end both gains are 0.
        const double endGain = limitedGain(1.0 - (t1 - fadeOutStart) / fadeOutLength);
        int skip = 0;
        double startGain = 1.0;

        if (t0 <= fadeOutStart)
            skip = std::min(n, (int) std::lround(n * (fadeOutStart - t0) / span));
        else
            startGain = limitedGain(1.0 - (t0 - fadeOutStart) / fadeOutLength);

        b.applyGainRamp(s0 + skip, n - skip, fadeOutShape, startGain, endGain);
    }
}
