#pragma once

#include "library/core/MemoryBlock.h"
#include "library/core/OutputStream.h"
#include "library/core/Types.h"

namespace VOKA
{

/** Appends samples to a new sample file. Samples come as one 32-bit word per
    sample and channel (see AudioFileReader); the subclass's destructor
    completes the file before the stream is deleted. */
class AudioFileWriter
{
public:
    /** Takes ownership of dest. */
    AudioFileWriter(OutputStream* dest, double sampleRate, int numChannels);
    virtual ~AudioFileWriter();

    /** Appends numSamples frames from channels[0] and channels[1] (a null
        right channel repeats the left). False when the stream refused the
        bytes or the file would outgrow its format; nothing is appended then. */
    [[nodiscard]] virtual bool write(const int** channels, int numSamples) = 0;

    /** Brings the file up to date with what has been written (the header
        included) and flushes the stream; false when any write so far, or this
        flush, failed. Writing may go on afterwards. */
    [[nodiscard]] virtual bool flush();

    double sampleRate;
    int numChannels;
    bool usesFloatingPointData = false;
    OutputStream* output;

protected:
    /** How sample words are stored in a file. */
    struct SampleLayout
    {
        int bytesPerSample = 2; // 1 to 4: the top bytes of each word
        bool littleEndian = true;
        bool unsignedBytes = false; // 8-bit samples stored offset by 128
    };

    /** Converts and writes numSamples interleaved frames of numChannels
        channels: left, right (or left again), then zeros for any further
        channels. False when the stream refused bytes. */
    bool writeSamples(const SampleLayout& layout, const int** channels, int numSamples);

private:
    MemoryBlock tempBlock;

    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;
};

//==============================================================================
/** A writer for formats whose header, of a fixed size, stands in front of the
    samples and holds their length: it is written with no frames when the
    writer starts and written again, with the lengths, on each flush. */
class FixedHeaderAudioFileWriter : public AudioFileWriter
{
public:
    /** Takes ownership of dest. maxFileLength bounds the outer chunk's
        length field (what follows its first 8 bytes, pad byte included). */
    FixedHeaderAudioFileWriter(OutputStream* dest, double sampleRate, int numChannels, int bitsPerSample,
                               int headerSize, int64 maxFileLength, bool littleEndian, bool unsignedBytes);

    [[nodiscard]] bool write(const int** channels, int numSamples) override;
    [[nodiscard]] bool flush() override;

    /** False when the header could not be written at construction. */
    bool isOk() const noexcept { return !writeFailed; }

protected:
    int64 samplesWritten = 0;
    int bitsPerSample;
    int bytesPerFrame;

    int64 dataBytes() const noexcept { return samplesWritten * bytesPerFrame; }

    /** Writes headerSize bytes at the stream's position. */
    virtual bool writeHeader() = 0;

    /** Writes the first header; the subclass's constructor calls it. */
    void begin();

private:
    const int headerSize;
    const int64 maxFileLength;
    SampleLayout layout;
    int64 headerPosition = 0;
    bool writeFailed = false;
};

} // namespace VOKA
