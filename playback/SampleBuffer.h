#pragma once

#include "library/core/Types.h"

namespace VOKA
{
class AudioFileReader;
class AudioFileWriter;
} // namespace VOKA

/** A block of 32-bit float audio: channels lying one after another on a
    16-byte boundary, plus a flag that says every sample is known to be zero,
    so that silent paths through the render graph can skip their work.

    A plain value class with no lock; it belongs to one thread at a time.
    Callers keep sample ranges inside the buffer: ranges are not clamped
    unless an operation says so. */
class SampleBuffer
{
public:
    SampleBuffer(int numChannels, int numSamples);
    SampleBuffer(const SampleBuffer& other);
    ~SampleBuffer();

    SampleBuffer& operator=(const SampleBuffer&) = delete;

    /** Keeps the block while the new size needs between about a sixteenth of
        it and all of it, so a scratch buffer resized to every device block
        settles on one allocation. With keepContent the existing samples of the
        channels that stay survive, each in its own channel, and new samples
        are zero. A size whose block would be absurdly large is refused: the
        buffer is left empty and a line goes to the log. */
    void setSize(int numChannels, int numSamples, bool keepContent = false);

    /** True when setSize to this size keeps the present block. */
    bool hasRoomFor(int newNumChannels, int newNumSamples) const noexcept;

    /** Exchanges the two buffers' blocks, sizes and contents; allocates nothing. */
    void swapWith(SampleBuffer& other) noexcept;

    int getNumChannels() const noexcept { return numChannels; }
    int getNumSamples() const noexcept { return numSamples; }
    int getAllocatedBytes() const noexcept { return allocatedBytes; }
    bool isClear() const noexcept { return isClearFlag != 0; }

    /** Null for a channel outside the buffer; the flag is left alone. */
    const float* getReadPointer(int channel, int sampleIndex = 0) const noexcept;
    /** As getReadPointer, and for a valid channel the buffer stops being known clear. */
    float* getWritePointer(int channel, int sampleIndex = 0) noexcept;

    void clear() noexcept;
    /** Zeroes the range in every channel; over the whole buffer it is clear(). */
    void clearRange(int startSample, int numSamples) noexcept;

    void addFrom(const SampleBuffer& source, int destChannel, int destStart, int sourceChannel, int sourceStart,
                 int numSamples, float gain = 1.0f) noexcept;
    /** A clear source clears the destination range in every channel. */
    void copyFrom(const SampleBuffer& source, int destChannel, int destStart, int sourceChannel, int sourceStart,
                  int numSamples) noexcept;

    void applyGainToChannel(int channel, float gain, int startSample, int numSamples) noexcept;
    void applyGain(float gain, int startSample, int numSamples) noexcept;

    /** Multiplies by a gain running from startGain by (endGain - startGain) /
        numSamples per sample, through the fade curve: 2 sine, 3 one minus
        cosine, 4 the S-curve, anything else linear. */
    void applyGainRampToChannel(int channel, int startSample, int numSamples, int curveShape, double startGain,
                                double endGain) noexcept;
    void applyGainRamp(int startSample, int numSamples, int curveShape, double startGain, double endGain) noexcept;

    /** Glides linearly from value into the existing signal over the range. */
    void fadeFromValue(int channel, int startSample, int numSamples, double value) noexcept;

    /** Limits samples beyond +-limit and zeroes those within +-gateLevel. */
    void clipAndGate(int startSample, int numSamples, double limit, double gateLevel) noexcept;

    float getMagnitude(int channel, int startSample, int numSamples) const noexcept;
    float getMaxMagnitude(int startSample, int numSamples) const noexcept;
    void findMinMax(int channel, int startSample, int numSamples, float& highest, float& lowest) const noexcept;
    float getRMSLevel(int channel, int startSample, int numSamples) const noexcept;
    void getMagnitudeSpread(float& average, float& spread, int startSample, int numSamples) const noexcept;

    /** In place, every channel: 32-bit integers times 2^-31. */
    void convertIntToFloat() noexcept;
    /** In place, every channel: to full-scale 32-bit integers. */
    void convertFloatToInt() noexcept;

    void readFromAudioReader(VOKA::AudioFileReader& reader, int destStart, int numSamples, int readerStartSample,
                             bool useLeft, bool useRight);
    /** Converts the range in place when the writer takes integers, so the
        range's content is lost. Answers the writer's result. */
    bool writeToAudioWriter(VOKA::AudioFileWriter& writer, int startSample, int numSamples, double gain);
    /** Interleaved integer PCM (8, 16, 24 or 32 bits, one sample taken every
        strideInSamples) into one channel; an unknown depth clears the range. */
    void readFromPCMData(const void* data, int bitsPerSample, int strideInSamples, int destChannel, int destStart,
                         int numSamples, float gain, bool littleEndian) noexcept;

    /** Adds noise about 500 dB below full scale to keep recursive filters out
        of denormal numbers. */
    void addDenormalGuardNoise(int startSample, int numSamples) noexcept;

    /** Fills the shared guard-noise table; called once at start-up, before any audio runs. */
    static void initialiseNoiseTable();

    /** The guard-noise table's length and entries (for tests and meters). */
    static constexpr int noiseTableSize = 113;
    static float getNoiseTableEntry(int index) noexcept;

    /** The largest block a buffer will ask for (1 GB): sizes from file headers beyond it are refused. */
    static constexpr VOKA::int64 maxAllocationBytes = (VOKA::int64) 1 << 30;

private:
    char* allocatedData = nullptr;
    int allocatedBytes = 0;
    float* channelData = nullptr;
    int numSamples = 0;
    int numChannels = 0;
    int isClearFlag = 0;

    void makeEmpty() noexcept;
};
