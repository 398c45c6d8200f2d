#pragma once

#include "library/audio/AudioFileFormat.h"
#include "library/audio/AudioFileReader.h"
#include "library/audio/AudioFileWriter.h"

namespace VOKA
{

/** RIFF WAVE files: PCM of 8, 16, 24 or 32 bits or 32-bit float, also in the
    extensible form; numbers little-endian. */
class WavAudioFileFormat : public AudioFileFormat
{
public:
    WavAudioFileFormat();
    ~WavAudioFileFormat() override;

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
class WavAudioFileReader : public AudioFileReader
{
public:
    /** Reads the header; sampleRate stays 0.0 when the stream is not a WAV
        file this reader can play. */
    explicit WavAudioFileReader(InputStream* source);
    ~WavAudioFileReader() override;

    [[nodiscard]] bool read(int** destChannels, int startSampleInFile, int numSamples) override;

private:
    int bytesPerFrame = 0;
    int64 dataChunkStart = 0;
    int64 dataLength = 0;

    void readHeader();
};

//==============================================================================
class WavAudioFileWriter : public FixedHeaderAudioFileWriter
{
public:
    /** Writes the header (with no frames) at the stream's position. */
    WavAudioFileWriter(OutputStream* dest, double sampleRate, int numChannels, int bitsPerSample);
    /** Completes the header. */
    ~WavAudioFileWriter() override;

    /** The format's limit: every size field is 32 bits. */
    static constexpr int64 maxRiffLength = 0xFFFFFFFFLL;

private:
    bool writeHeader() override;
};

} // namespace VOKA
