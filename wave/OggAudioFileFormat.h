#pragma once

#include "library/audio/AudioFileFormat.h"
#include "library/audio/AudioFileReader.h"
#include "library/core/File.h"

#include <memory>

class AudioFile;
class SampleBuffer;

/** Ogg-Vorbis files, read-only: libvorbisfile decodes them. An AudioFile on
    one plays from a decoded AIFF copy once it exists. */
class OggAudioFileFormat : public VOKA::AudioFileFormat
{
public:
    OggAudioFileFormat();
    ~OggAudioFileFormat() override;

    bool canHandleFile(const VOKA::File& file) override;
    VOKA::Array<int> getPossibleSampleRates() override;
    VOKA::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    std::unique_ptr<VOKA::AudioFileReader> createReaderFor(VOKA::InputStream* source) override;
    /** Always null: Ogg-Vorbis is never written through a format. */
    std::unique_ptr<VOKA::AudioFileWriter> createWriterFor(VOKA::OutputStream* dest, double sampleRate, int numChannels,
                                                           int bitsPerSample) override;

    /** Decodes an Ogg-Vorbis file into a new file of the format its name asks
        for (a local copy: AIFF). False when anything failed. */
    static bool decodeToFile(const VOKA::File& source, const VOKA::File& target);
};

//==============================================================================
/** Decodes through a reservoir of float samples around the last read, so
    that the many small reads of a player decode each stretch once. */
class OggAudioFileReader : public VOKA::AudioFileReader
{
public:
    /** Opens the stream; sampleRate stays 0.0 unless it is an Ogg-Vorbis stream. */
    explicit OggAudioFileReader(VOKA::InputStream* source);
    ~OggAudioFileReader() override;

    bool read(int** destChannels, int startSampleInFile, int numSamples) override;

    /** A decoded sample as a left-justified word: +-1.0 and beyond give the
        extremes. */
    static int floatToSample(float value) noexcept;

    /** Where the reservoir lies now (for tests of the decoding pattern). */
    int getReservoirStart() const noexcept { return reservoirStart; }
    int getReservoirLength() const noexcept { return reservoirLength; }
    int getNumRefills() const noexcept { return numRefills; }

private:
    struct Decoder;
    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<SampleBuffer> reservoir;
    int reservoirStart = 0, reservoirLength = 0, numRefills = 0;

    void refill(int startSample, int numSamples);
};

//==============================================================================
/** Encodes the whole source at a quality of 0 to 1 (variable bit rate). A
    source that is already Ogg-Vorbis and would not shrink by a fifth is
    copied byte for byte instead. */
bool encodeToOggVorbis(AudioFile& source, VOKA::OutputStream& dest, float quality);

/** Decodes the first logical stream into dest (16 bits, in the format dest's
    name asks for). False when the stream is not Ogg-Vorbis, dest cannot be
    written, or the stream ends before its last page; what was decoded stays. */
bool decodeOggVorbis(VOKA::InputStream& source, AudioFile& dest);

/** The quality a file was probably encoded at, from its samples per byte:
    0.0, 0.5 or 1.0; 0.0 for a file that cannot be opened. */
float estimateOggVorbisQuality(const VOKA::File& oggFile);
