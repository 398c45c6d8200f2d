/*
 * Plays one sampler voice by taking source samples from a preloaded buffer or the audio file
 * cache, resampling them and adding them to the output. start turns the note into a ratio, two
 * gains and a length in output samples; addNextBlock then works through the start delay, the note
 * body and the closing fade, and sets finished. play mixes piece by piece, calling readInput when
 * it can't read the preloaded buffer directly. position ties these together: below zero it counts
 * delay in output samples, from zero on it counts source samples past regionStart.
 */
#include "filters/SampledNote.h"

#include "misc/Utilities.h"
#include "model/Renderer.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace VOKA;

namespace
{
// Saturates at INT_MAX, because casting a larger double to int is undefined.
int roundedInt(double v) { return v < (double) INT_MAX ? (int) std::nearbyint(v) : INT_MAX; }
} // namespace

SampledNote::SampledNote() : AudioFileCacheClient(AudioFile(File(), 0)) {}

// Passes the inherited file rather than f, so start sees the same address, skips the assignment
// and points source at the voice's own copy.
SampledNote::SampledNote(int note, int rootNote, float velocity, const AudioFile& f, double sampleRate,
                         int startDelaySamples, const SampleBuffer* preloaded, int start, int regionLength,
                         float gainDb, float pan, bool isOpenEnded)
    : AudioFileCacheClient(f)
{
    SampledNote::start(note, rootNote, velocity, file, sampleRate, startDelaySamples, preloaded, start, regionLength,
                       gainDb, pan, isOpenEnded);
}

SampledNote::~SampledNote() = default;

void SampledNote::start(int note, int rootNote, float velocity, const AudioFile& readFile, double sampleRate,
                        int startDelaySamples, const SampleBuffer* preloaded, int start, int regionLength, float gainDb,
                        float pan, bool isOpenEnded)
{
    // A pooled voice keeps its file while it plays the same one again.
    if (&readFile != &file && !(readFile.getHashCode() == file.getHashCode() && readFile.getFile() == file.getFile()))
        file = readFile;
    source = &readFile;

    noteNumber = note;
    regionStart = start;
    preloadedStart = preloaded;
    sourceChannels = preloaded != nullptr ? std::max(1, std::min(2, preloaded->getNumChannels()))
                                          : std::max(1, std::min(2, readFile.getNumChannels()));
    // release doesn't test this flag, so a caller that wants the whole sample played must not call
    // release.
    openEnded = isOpenEnded ? 1 : 0;

    // Velocity 1 keeps gainDb, 0.5 takes off 10 dB and 0 takes off 20 dB.
    const float db = gainDb - 20.0f * (1.0f - velocity);
    const float g = db > -100.0f ? dbToGain(db) : 0.0f;
    // Linear balance: pan 0 gives both sides g, pan 0.5 gives 0.5g left and 1.5g right.
    gains[0] = g * (1.0f - pan);
    gains[1] = g * (1.0f + pan);

    // Source samples used per output sample: a 22050 Hz file played an octave up at 44100 Hz gives
    // 2 * 0.5 = 1.
    ratio = std::pow(2.0, (note - rootNote) / 12.0) * (readFile.getSampleRate() / sampleRate);
    if (ratio > 0.0 && std::isfinite(ratio))
    {
        // Output samples, not source samples: a region of 44100 at ratio 2 gives 22051. An empty
        // region still gives 1.
        const double length = std::floor(std::max(0, regionLength) / ratio) + 1.0;
        samplesLeft = length < (double) INT_MAX ? (int) length : INT_MAX;
    }
    else
    {
        // A zero, infinite or NaN ratio leaves a silent voice with no body, which still runs
        // through its fade and so finishes.
        ratio = 0.0;
        samplesLeft = 0;
    }

    position = -std::max(0, startDelaySamples);
    // Zero makes the first block send a read-ahead request.
    readAheadCountdown = 0;
    fadeLevel = 1.0f;
    nextFadeLevel = 1.0f;
    finished = 0;

    const bool rendering = Renderer::isRendering();
    resamplers[0].reset(rendering ? 1 : 0);
    resamplers[1].reset(rendering ? 1 : 0);
    readWaitMs = rendering ? 2000 : 0;
}

// Only ever shortens the note: with 50 samples left, offset 200 changes nothing and offset 3
// leaves 8. The fade follows after that.
void SampledNote::release(int offset) noexcept { samplesLeft = std::min(samplesLeft, std::max(8, offset)); }

void SampledNote::addNextBlock(SampleBuffer& dest, int startSample, int numSamples, SampleBuffer& scratch)
{
    if (finished != 0 || numSamples <= 0)
        return;

    if (position < 0)
    {
        // With position -30 and a block of 100, output starts 30 samples in, 70 remain and
        // position becomes 0.
        const int d = std::min(-position, numSamples);
        startSample += d;
        numSamples -= d;
        position += d;
    }

    // Sends a request on every eleventh call. It comes before the empty-block return below, so a
    // voice still in its start delay already has its data requested.
    if (readAheadCountdown-- <= 0)
    {
        if (auto* cache = AudioFileCache::getInstance())
            cache->requestReadAhead(this, std::max(0, regionStart + std::max(0, position)), readAheadSamples, 0);
        readAheadCountdown = 10;
    }

    if (numSamples <= 0)
        return;

    const int m = std::min(samplesLeft, numSamples);
    if (m >= 1)
    {
        play(dest, startSample, m, scratch, false, 1.0f, 1.0f);
        samplesLeft -= m;
    }

    if (m < numSamples && fadeLevel > 0.0f)
    {
        // A fade can span blocks: 30 free samples take the level from 1 to 0.7, and a next block
        // with more than 100 free takes it from 0.7 to 0 over 100 samples.
        int r = numSamples - m;
        if (r <= fadeSamples)
            nextFadeLevel = std::max(0.0f, fadeLevel - 0.01f * (float) r);
        else
        {
            nextFadeLevel = 0.0f;
            r = fadeSamples;
        }
        play(dest, startSample + m, r, scratch, true, fadeLevel, nextFadeLevel);
        fadeLevel = nextFadeLevel;
        if (fadeLevel <= 0.0f)
            finished = 1;
    }
}

void SampledNote::readInput(SampleBuffer& scratch, int count)
{
    const int preloaded = preloadedStart != nullptr ? preloadedStart->getNumSamples() : 0;
    // The preloaded buffer begins at regionStart, so position indexes it directly, while the cache
    // read below needs regionStart added.
    if (position >= 0 && position + count < preloaded)
    {
        for (int c = 0; c < sourceChannels; ++c)
            scratch.copyFrom(*preloadedStart, c, 0, std::min(c, preloadedStart->getNumChannels() - 1), position, count);
        return;
    }

    auto* cache = AudioFileCache::getInstance();
    if (source == nullptr || cache == nullptr || !source->isValid())
    {
        scratch.clearRange(0, count);
        return;
    }
    // Past the section the file goes on (the fade reads on); past the file it reads silence.
    const long long from = (long long) regionStart + position;
    if (from > INT_MAX)
    {
        scratch.clearRange(0, count);
        return;
    }
    cache->readSamples(*source, (int) from, count, scratch, 0, true, sourceChannels > 1, readWaitMs);
}

void SampledNote::play(SampleBuffer& dest, int destStart, int count, SampleBuffer& scratch, bool fading, float fadeFrom,
                       float fadeTo)
{
    // When play returns early, addNextBlock still counts down the body and fade, so the voice ends
    // on time.
    const int channels = std::min(2, dest.getNumChannels());
    // Beyond the resampler's range it makes nothing and uses no input.
    if (channels <= 0 || !(ratio > 0.0 && ratio <= Resampler::maxRatio))
        return;

    if (scratch.getNumChannels() < 2 || scratch.getNumSamples() < scratchSamples)
        scratch.setSize(2, scratchSamples);
    // Keeps k + 2 within scratch: for 8192 samples at ratio 2 this is 4089, k becomes 8182 and
    // 8184 samples are read.
    const int maxPiece = std::max(1, (int) ((scratch.getNumSamples() - 10) / ratio) - 2);
    // A mono source is resampled once, into scratch's second channel, and added to both sides.
    const bool oneSourceForTwo = sourceChannels == 1 && channels == 2;
    const int preloaded = preloadedStart != nullptr ? preloadedStart->getNumSamples() : 0;

    for (int done = 0; done < count;)
    {
        int p = count - done;
        int k = roundedInt((p + 2) * ratio);
        const float* input[2] = { nullptr, nullptr };

        if (oneSourceForTwo)
            p = std::min(p, scratch.getNumSamples());

        // Reads the preloaded samples in place. A fade can't, because its ramp is written into the
        // input and would alter the shared buffer.
        if (!fading && position >= 0 && (long long) position + k + 2 < preloaded)
        {
            for (int c = 0; c < sourceChannels; ++c)
                input[c] = preloadedStart->getReadPointer(std::min(c, preloadedStart->getNumChannels() - 1), position);
        }
        else
        {
            p = std::min(p, maxPiece);
            k = roundedInt((p + 2) * ratio);
            readInput(scratch, k + 2);
            if (fading)
            {
                // The fade falls by the same amount per output sample over the piece.
                const float a = fadeFrom + (fadeTo - fadeFrom) * (float) done / (float) count;
                const float b = fadeFrom + (fadeTo - fadeFrom) * (float) (done + p) / (float) count;
                // The ramp covers the source samples behind p outputs and the extra ones hold the
                // end level: p 100 at ratio 2 ramps 200 samples and holds 6.
                const int rampLength = std::min(k + 2, std::max(1, roundedInt(p * ratio)));
                for (int c = 0; c < sourceChannels; ++c)
                {
                    scratch.applyGainRampToChannel(c, 0, rampLength, 1, a, b);
                    if (k + 2 > rampLength)
                        scratch.applyGainToChannel(c, b, rampLength, k + 2 - rampLength);
                }
            }
            for (int c = 0; c < sourceChannels; ++c)
                input[c] = scratch.getReadPointer(c);
        }

        int used = 0;
        if (oneSourceForTwo)
        {
            used = resamplers[0].process(ratio, input[0], scratch.getWritePointer(1), p);
            dest.addFrom(scratch, 1, destStart + done, 1, 0, p, gains[1]);
            dest.addFrom(scratch, 0, destStart + done, 1, 0, p, gains[0]);
        }
        else
        {
            // Counts down so that used ends as channel 0's figure. A stereo source into a mono
            // destination plays its first channel only.
            for (int c = channels; --c >= 0;)
                used = resamplers[c].processAdding(ratio, input[std::min(c, sourceChannels - 1)],
                                                   dest.getWritePointer(c, destStart + done), p, gains[c]);
        }
        // Advances by what the resampler consumed, not by the k + 2 supplied, so the next piece
        // reads the surplus again.
        position += used;
        done += p;
    }
}
