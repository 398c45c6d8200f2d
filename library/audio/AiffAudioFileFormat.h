#pragma once

#include "library/audio/AudioFileFormat.h"
#include "library/audio/AudioFileReader.h"
#include "library/audio/AudioFileWriter.h"

namespace VOKA
{

/** AIFF and uncompressed AIFC files (big-endian samples, or little-endian
    ones marked "sowt") of 8 to 32 bits; writes plain AIFF of 8, 16 or 24 bits. */
class AiffAudioFileFormat : public AudioFileFormat
{
public:
    AiffAudioFileFormat();
    ~AiffAudioFileFormat() override;

    bool canHandleFile(const File& file) override;
    Array<int> getPossibleSampleRates() override;
    Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;

    std::unique_ptr<AudioFileReader> createReaderFor(InputStream* source) override;
    std::unique_ptr<AudioFileWriter> createWriterFor(OutputStream* dest, double sampleRate, int numChannels,
                                                     int bitsPerSample) override;
};

//==============================================================================
class AiffAudioFileReader : public AudioFileReader
{
public:
    /** Reads the header; sampleRate stays 0.0 when the stream is not an AIFF
        file this reader can play. */
    explicit AiffAudioFileReader(InputStream* source);
    ~AiffAudioFileReader() override;

    [[nodiscard]] bool read(int** destChannels, int startSampleInFile, int numSamples) override;

private:
    int bytesPerFrame = 0;
    int64 dataChunkStart = 0;
    bool littleEndian = false;

    void readHeader();
};

//==============================================================================
class AiffAudioFileWriter : public FixedHeaderAudioFileWriter
{
public:
    /** Writes the header (with no frames) at the stream's position. */
    AiffAudioFileWriter(OutputStream* dest, double sampleRate, int numChannels, int bitsPerSample);
    /** Completes the header. */
    ~AiffAudioFileWriter() override;

    /** The format's limit: the FORM length is 32 bits. */
    static constexpr int64 maxFormLength = 0xFFFFFFFFLL;

    /** The 80-bit extended form of a sample rate (its integer part). */
    static void writeExtendedRate(uint8* dest, double rate) noexcept;

private:
    bool writeHeader() override;
};

} // namespace VOKA
