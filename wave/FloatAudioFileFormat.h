#pragma once

#include "library/audio/AudioFileFormat.h"
#include "library/audio/AudioFileReader.h"
#include "library/audio/AudioFileWriter.h"

/** The system's own uncompressed format: 32-bit float samples (big-endian
    words, interleaved by frame) behind a 512-byte header whose integers are
    little-endian. Frozen tracks use it with the extension ".freeze". */
class FloatAudioFileFormat : public VOKA::AudioFileFormat
{
public:
    FloatAudioFileFormat();
    ~FloatAudioFileFormat() override;

    /** ".bvxaudio" or ".freeze", in any letter case. */
    bool canHandleFile(const VOKA::File& file) override;
    VOKA::Array<int> getPossibleSampleRates() override;
    VOKA::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;

    std::unique_ptr<VOKA::AudioFileReader> createReaderFor(VOKA::InputStream* source) override;
    /** bitsPerSample is ignored: the samples are always 32-bit floats. */
    std::unique_ptr<VOKA::AudioFileWriter> createWriterFor(VOKA::OutputStream* dest, double sampleRate, int numChannels,
                                                           int bitsPerSample) override;

    static constexpr int headerSize = 512;
    static constexpr int maxChannels = 16;
    /** Rates the reader takes: everything offered for writing and more. */
    static constexpr double minReadableRate = 8000.0, maxReadableRate = 192000.0;
};

//==============================================================================
class FloatAudioFileReader : public VOKA::AudioFileReader
{
public:
    /** Reads the header; sampleRate stays 0.0 unless it describes a file this
        reader can play. */
    explicit FloatAudioFileReader(VOKA::InputStream* source);
    ~FloatAudioFileReader() override;

    /** Float bit patterns of the first two channels; a mono file fills both
        destinations. */
    bool read(int** destChannels, int startSampleInFile, int numSamples) override;

private:
    int headerSize = 0;
    bool samplesInNativeOrder = true;

    void readHeader();
};

//==============================================================================
class FloatAudioFileWriter : public VOKA::FixedHeaderAudioFileWriter
{
public:
    /** Writes the header (with no frames) at the stream's position. */
    FloatAudioFileWriter(VOKA::OutputStream* dest, double sampleRate, int numChannels);
    /** Completes the header with the frames actually written. */
    ~FloatAudioFileWriter() override;

private:
    bool writeHeader() override;
};
