#pragma once

#include "dsp/Resampler.h"
#include "wave/AudioFileCache.h"

/** One sounding note of a sampler: plays its sound's section from the start,
    transposed from the sound's key note to the played note and converted to
    the output rate, at a gain from the sound's gain and the note's velocity,
    panned, and ended by a 100-sample fade.

    A voice is a cache client, counted because the cache holds it while a
    read-ahead request is pending; it may outlive its note until the cache
    thread has served it. The sampler keeps a pool of voices and starts an
    idle one for each note, so nothing is allocated on the audio thread. */
class SampledNote : public AudioFileCacheClient
{
public:
    /** An idle voice of a pool; start gives it a note. */
    SampledNote();

    /** A voice for one note, reading through its own copy of file. */
    SampledNote(int noteNumber, int rootNote, float velocity, const AudioFile& file, double sampleRate,
                int startDelaySamples, const SampleBuffer* preloadedStart, int regionStart, int regionLength,
                float gainDb, float pan, bool openEnded);

    ~SampledNote() override;

    /** Sets the voice up for a note. The voice reads through readFile, whose
        details must be known already and which must outlive the note, so
        that the audio thread never opens a file to learn them. */
    void start(int noteNumber, int rootNote, float velocity, const AudioFile& readFile, double sampleRate,
               int startDelaySamples, const SampleBuffer* preloadedStart, int regionStart, int regionLength,
               float gainDb, float pan, bool openEnded);

    /** Adds the voice's next numSamples samples into dest from startSample on.
        scratch is the owner's work buffer: given 2 channels of at least
        scratchSamples it is never resized, longer reads go in pieces. */
    void addNextBlock(SampleBuffer& dest, int startSample, int numSamples, SampleBuffer& scratch);

    /** A note-off at that offset of the block: at least 8 more samples. */
    void release(int offset) noexcept;

    static constexpr int scratchSamples = 8192;
    static constexpr int fadeSamples = 100;
    static constexpr int readAheadSamples = 44100;

    Resampler resamplers[2];
    int noteNumber = 0;
    int position = 0;
    int regionStart = 0;
    int samplesLeft = 0;
    float gains[2] = { 0.0f, 0.0f };
    double ratio = 1.0;
    int readWaitMs = 0;
    int readAheadCountdown = 0;
    const SampleBuffer* preloadedStart = nullptr;
    float fadeLevel = 1.0f;
    float nextFadeLevel = 1.0f;
    int openEnded = 0;
    int finished = 1;

private:
    const AudioFile* source = nullptr;
    int sourceChannels = 1;

    /** Adds count output samples from the current position, the input
        ramped from fadeFrom to fadeTo when fading. */
    void play(SampleBuffer& dest, int destStart, int count, SampleBuffer& scratch, bool fading, float fadeFrom,
              float fadeTo);
    /** count input samples from the position into scratch's first samples. */
    void readInput(SampleBuffer& scratch, int count);
};
