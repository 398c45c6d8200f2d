/*
 * Turns block times into positions in one audio file and fills each block from the cache, either
 * straight into the output or through scratch buffers and a resampler or stretcher. prepareToPlay
 * folds the file and device rates into the ratio and sizes the scratch, so it has to run again
 * when the rate changes. nextFilePosition carries the read position from chunk to chunk, which
 * keeps the stream continuous. readAhead works out positions in the same way and asks the cache
 * for them in advance.
 */
#include "playback/audionodes/WaveAudioNode.h"

#include "model/Renderer.h"

#include <algorithm>
#include <cmath>

WaveAudioNode::WaveAudioNode(const AudioFile& f, double clipLoopStart, double clipLoopLength, double offset_,
                             double length_, const VOKA::ReferencePtr<WaveClipLevels>& clipLevels, double clipSpeed,
                             int stretchMode, bool useLeft_, bool useRight_, bool waitForCache)
    : offset(offset_), length(length_), speed(clipSpeed), ratio(clipSpeed), levels(clipLevels),
      timeOutMs(waitForCache ? 5000 : 0), useLeft(useLeft_), useRight(useRight_)
{
    // The stretcher builds its buffers when prepared, and only for a clip that stretches.
    for (Resampler& r : resamplers)
        r.reset(0);

    // The clip's speed goes into either stretch or ratio and the other stays 1, so their product
    // is the speed in both modes.
    if (stretchMode >= 0)
    {
        stretcher.setMode(stretchMode);
        stretch = clipSpeed;
        ratio = speed = 1.0;
    }

    // Converts the loop from clip time to seconds of the file: a 2 s loop at speed 1.5 covers 3 s.
    // This has to happen before prepareToPlay brings the sample rates into ratio.
    loopLength = clipLoopLength * stretch * ratio;
    loopStart = clipLoopStart * stretch * ratio;

    auto copy = std::make_unique<AudioFile>(f);
    // An invalid file leaves file null, which the other methods take as a node with no channels
    // and nothing to play.
    if (copy->isValid())
    {
        fileSampleRate = copy->getSampleRate();
        file = std::move(copy);
        cacheClient = new AudioFileCacheClient(*file);
        wrapCacheClient = new AudioFileCacheClient(*file);
        wrapCacheClient->countsAsStream = false;
        if (loopLength > 0.0)
        {
            loopCacheClient = new AudioFileCacheClient(*file);
            loopCacheClient->countsAsStream = false;
        }
    }
}

WaveAudioNode::~WaveAudioNode() = default;

int WaveAudioNode::getChannelCount() const noexcept
{
    if (file == nullptr)
        return 0;
    // Exactly one chosen side gives one channel; both or neither give the file's own channels, two
    // at most.
    if (useLeft != useRight)
        return 1;
    return std::max(0, std::min(2, file->getNumChannels()));
}

void WaveAudioNode::getNodeProperties(AudioNodeProperties& out)
{
    out.hasAudio = file != nullptr ? 1 : 0;
    out.hasMidi = 0;
    out.numChannels = getChannelCount();
    numChannels = out.numChannels;
}

bool WaveAudioNode::purgeSubNodes(bool keepAudio, bool) { return keepAudio; }

void WaveAudioNode::releaseResources()
{
    if (file != nullptr)
        file->closeStreams();
}

//==============================================================================
int WaveAudioNode::sourceSamplesNeeded(int numOutputs) const noexcept
{
    // 512 outputs at a ratio of 48000 / 44100 consume about 557 samples, and the margin of 2 + 4
    // makes 563. The cap keeps the cast within int.
    const double m = std::round(numOutputs * stretch * ratio);
    const int extra = stretch != 1.0 ? TimeStretcher::getExtraInputNeeded(stretch, ratio) : 4;
    return (int) std::min(m, 1.0e8) + 2 + extra;
}

void WaveAudioNode::sizeScratch(int blockSize)
{
    // At least 1, since renderBlock advances by this size and would never end on 0.
    preparedBlockSize = std::max(1, blockSize);
    scratchChannels = std::max(1, getChannelCount());
    scratchA.setSize(scratchChannels, preparedBlockSize);
    if (ratio == 1.0 && stretch == 1.0)
        scratchB.setSize(0, 0);
    else
        scratchB.setSize(scratchChannels, sourceSamplesNeeded(preparedBlockSize) + 4);
}

void WaveAudioNode::prepareToPlay(double, double rate, int blockSize)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    // Built from speed, not from the previous ratio, so that preparing again does not apply the
    // conversion twice. sizeScratch below depends on the result.
    ratio = speed * fileSampleRate / sampleRate;
    highQuality = Renderer::isRendering();

    if (stretch != 1.0)
        stretcher.initialise(highQuality);
    for (Resampler& r : resamplers)
        r.reset(highQuality ? 1 : 0);

    nextFilePosition = 0;
    sizeScratch(blockSize);
}

//==============================================================================
void WaveAudioNode::readSource(int position, int num, SampleBuffer& into, int intoStart)
{
    AudioFileCache* cache = AudioFileCache::getInstance();
    if (cache == nullptr)
    {
        into.clearRange(intoStart, num);
        return;
    }

    if (loopLength > 0.0)
        cache->readLoopedSamples(*file, position, num, into, intoStart, useLeft, useRight, loopStart, loopLength,
                                 timeOutMs);
    else
        cache->readSamples(*file, position, num, into, intoStart, useLeft, useRight, timeOutMs);
}

// Keeps reads contiguous despite rounding in the times: with 1024 expected, 1023.9999 truncates to
// 1023 and is snapped back to 1024, so no sample plays twice. A difference of more than two
// samples counts as a jump, and the new position wins.
static int snapToExpected(double position, int expected) noexcept
{
    // A position beyond the int range is clamped; the cache reads silence
    // there. The limit leaves room for the block added to it afterwards.
    constexpr double limit = 2147483647.0 - 16777216.0;
    const double clamped = std::max(-limit, std::min(limit, std::trunc(position)));
    const int p = (int) clamped;
    const VOKA::int64 diff = (VOKA::int64) expected - p;
    return (diff >= -2 && diff <= 2) ? expected : p;
}

void WaveAudioNode::renderBlock(double t0, double t1, SampleBuffer* dest, int startSample, int n,
                                MidiMessageArray* midiDest, double, bool addToDest)
{
    // Done before the early returns, so a replaced MIDI buffer is emptied even without an audio
    // destination.
    if (!addToDest && midiDest != nullptr)
        midiDest->clear(true);
    if (dest == nullptr || n <= 0)
        return;

    if (file == nullptr || t0 >= length)
    {
        if (!addToDest)
            dest->clearRange(startSample, n);
        return;
    }

    if (preparedBlockSize == 0 || scratchChannels != std::max(1, getChannelCount()))
        sizeScratch(n); // never prepared: the one allocation such a caller gets

    // Longer blocks than prepared for go in pieces, so the scratch never grows here.
    const double secondsPerSample = (t1 - t0) / n;
    for (int done = 0; done < n;)
    {
        // With 512 prepared, a block of 1200 runs as 512, 512 and 176, each from its own start
        // time.
        const int chunk = std::min(n - done, preparedBlockSize);
        renderChunk(t0 + done * secondsPerSample, *dest, startSample + done, chunk, addToDest);
        done += chunk;
    }
}

void WaveAudioNode::renderChunk(double t0, SampleBuffer& dest, int startSample, int n, bool addToDest)
{
    const int channels = scratchChannels;
    const int destChannels = dest.getNumChannels();
    // Read once per chunk, so gain and pan stay constant within it even if the clip's levels
    // change meanwhile.
    const float g = levels != nullptr ? levels->gain.load(std::memory_order_relaxed) : 1.0f;
    const float q = levels != nullptr ? levels->pan.load(std::memory_order_relaxed) : 0.0f;

    if (ratio == 1.0 && stretch == 1.0)
    {
        const int p = snapToExpected((t0 + offset) * fileSampleRate, nextFilePosition);
        nextFilePosition = p + n;

        // Replacing a block whose channels match ours: the cache writes it
        // straight in, as the copy from the scratch would have.
        if (!addToDest && destChannels == channels)
        {
            readSource(p, n, dest, startSample);
            // A linear balance: gain 0.8 with pan 0.25 gives 0.6 on the left and 1.0 on the right.
            if (q != 0.0f && destChannels > 1)
            {
                dest.applyGainToChannel(0, g - q * g, startSample, n);
                dest.applyGainToChannel(1, g + q * g, startSample, n);
            }
            else if (g != 1.0f)
            {
                dest.applyGain(g, startSample, n);
            }
            return;
        }

        readSource(p, n, scratchA, 0);
    }
    else
    {
        // ratio * stretch * sampleRate is the number of file samples per second of play: 96000 for
        // a 48000 Hz file at speed 2, whatever the device rate.
        const int p = snapToExpected((t0 + offset) * ratio * stretch * sampleRate, nextFilePosition);
        const int needed = std::min(sourceSamplesNeeded(n), scratchB.getNumSamples());
        readSource(p, needed, scratchB, 0);

        int k = 0;
        if (stretch == 1.0)
        {
            for (int c = channels; --c >= 0;)
            {
                const int used =
                    resamplers[c].process(ratio, scratchB.getReadPointer(c), scratchA.getWritePointer(c), n);
                // Both channels advance by the same ratio, so the count from channel 0 stands for
                // the pair.
                if (c == 0)
                    k = used;
            }
        }
        else
        {
            k = stretcher.process(stretch, ratio, scratchB.getReadPointer(0),
                                  channels > 1 ? scratchB.getReadPointer(1) : nullptr, scratchA.getWritePointer(0),
                                  channels > 1 ? scratchA.getWritePointer(1) : nullptr, n);
        }
        // Advances by what was consumed, not by what was read: the margin at the end of scratchB
        // is read again for the next chunk.
        nextFilePosition = p + k;
    }

    if (q != 0.0f && destChannels > 1)
    {
        const float gL = g - q * g;
        const float gR = g + q * g;
        const int rightSource = std::min(1, channels - 1);
        if (addToDest)
        {
            dest.addFrom(scratchA, 0, startSample, 0, 0, n, gL);
            dest.addFrom(scratchA, 1, startSample, rightSource, 0, n, gR);
        }
        else
        {
            for (int c = destChannels; --c >= 0;)
                dest.copyFrom(scratchA, c, startSample, std::min(c, channels - 1), 0, n);
            dest.applyGainToChannel(0, gL, startSample, n);
            dest.applyGainToChannel(1, gR, startSample, n);
        }
        return;
    }

    // Surplus output channels repeat the last source channel, so a mono source reaches all of
    // them.
    for (int c = destChannels; --c >= 0;)
    {
        if (addToDest)
            dest.addFrom(scratchA, c, startSample, std::min(c, channels - 1), 0, n, g);
        else
            dest.copyFrom(scratchA, c, startSample, std::min(c, channels - 1), 0, n);
    }
    // When adding, addFrom has already applied the gain.
    if (!addToDest && g != 1.0f)
        dest.applyGain(g, startSample, n);
}

//==============================================================================
void WaveAudioNode::readAhead(int mode, double t)
{
    if (t >= length || file == nullptr)
        return;

    AudioFileCache* cache = AudioFileCache::getInstance();
    // Leaves lastReadAheadSecond alone, so this extra request does not hold back the routine
    // hints.
    if (mode == 2)
    {
        // Only the first blocks after the wrap: the routine hint made there
        // asks for the rest, and the stream's own blocks keep their share.
        if (cache != nullptr && t >= 0.0)
        {
            const double r = stretch * ratio * sampleRate;
            const double at = r * (t + offset);
            const double wrapLoopLength = fileSampleRate * loopLength;
            // Folds the position into the clip's own loop; without a loop, or with one under two
            // samples, it stays as it is.
            const double position =
                wrapLoopLength >= 2.0 ? fileSampleRate * loopStart + std::fmod(at, wrapLoopLength) : at;
            if (position >= 0.0 && position < 2147483647.0)
                cache->requestReadAhead(wrapCacheClient.get(), (int) position, 2 * AudioFileCache::blockNumSamples, 0);
        }
        return;
    }

    const int second = (int) std::max(-2147483647.0, std::min(2147483647.0, std::trunc(t)));
    // Mode 0 asks once per whole second of play, while mode 1 gets through each time.
    if (mode == 0 && second == lastReadAheadSecond)
        return;
    lastReadAheadSecond = second;

    if (mode != 0 && mode != 1)
        return;

    if (cache == nullptr)
        return;

    auto toInt = [](double v) { return (VOKA::int64) std::max(-2147483647.0, std::min(2147483647.0, std::trunc(v))); };

    const double r = stretch * ratio * sampleRate;
    const VOKA::int64 start = toInt(r * (t + offset));
    // Before time zero this is the wait until the clip starts: t = -0.5 at 44100 Hz gives 22050.
    const VOKA::int64 delay = std::max<VOKA::int64>(0, -toInt(sampleRate * t));
    const VOKA::int64 count = toInt(cache->getReadAheadSeconds() * r);

    // A hint dropped because the cache was busy is asked again at the next
    // block, not a second later, when its blocks may already be due.
    auto askAgainUnless = [this](bool taken) {
        if (!taken)
            lastReadAheadSecond = -1000;
    };

    if (loopLength <= 0.0)
    {
        askAgainUnless(cache->requestReadAhead(cacheClient.get(), (int) std::max<VOKA::int64>(1, start), (int) count,
                                               (int) delay));
        return;
    }

    const VOKA::int64 L = toInt(fileSampleRate * loopLength);
    const VOKA::int64 S = toInt(fileSampleRate * loopStart);

    // A loop under two samples plays as silence: nothing to read ahead.
    if (L < 2)
        return;

    // The remainder keeps the sign of start, so a negative one is lifted into the loop: -300 with
    // L = 1000 becomes 700.
    VOKA::int64 i = start % L;
    if (i < 0)
        i += L;
    const VOKA::int64 rest = L - i;

    askAgainUnless(cache->requestReadAhead(cacheClient.get(),
                                           (int) std::max<VOKA::int64>(1, std::min<VOKA::int64>(S + i, 2147483647)),
                                           (int) std::min(count, rest), (int) delay));
    // What does not fit before the loop's end is asked for from its start. With S = 5000, L =
    // 1000, i = 700 and a count of 600, the first request takes 300 samples from 5700 and this one
    // 300 from 5000, its delay raised by 300.
    if (count > rest)
        askAgainUnless(cache->requestReadAhead(loopCacheClient.get(), (int) std::max<VOKA::int64>(0, S),
                                               (int) (count - rest),
                                               (int) std::min<VOKA::int64>(delay + rest, 2147483647)));
}
