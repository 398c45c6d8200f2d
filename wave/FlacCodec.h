#pragma once

#include "library/core/InputStream.h"
#include "library/core/OutputStream.h"

#include <vector>

class AudioFile;

/**
    Drives one libFLAC stream encoder over a source of left-justified 32-bit
    samples (at most two channels) and hands the encoded bytes on. Blocks of
    2048 samples, mid-side stereo for two channels, no verification and no
    metadata beyond the stream information.
*/
class FlacEncoder
{
public:
    FlacEncoder(int numChannels, int sampleRate, int bitsPerSample);
    virtual ~FlacEncoder();

    /** False when the encoder could not start, a block was refused or the
        output failed. An exception from inside is a fatal error (see
        setFatalErrorQuitHandler). */
    bool encode();

    /** Up to maxSamples samples into destChannels[0] (and [1]); 0 at the end. */
    virtual int readSamples(int** destChannels, int maxSamples) = 0;
    virtual bool isFinished() = 0;
    virtual int getWritePosition() = 0;
    virtual void seekOutput(int position) = 0;
    virtual bool writeBytes(const void* data, int numBytes) = 0;

    static constexpr int blockSize = 2048;

protected:
    int numChannels, sampleRate, bitsPerSample;

private:
    bool exceptionCaught = false;

    struct Callbacks;
};

//==============================================================================
/**
    Drives one libFLAC stream decoder: bytes come from readBytes, the stream
    information goes to streamInfoFound and each decoded frame, as left-
    justified 32-bit samples, to writeSamples.
*/
class FlacDecoder
{
public:
    FlacDecoder();
    virtual ~FlacDecoder();

    /** True when the whole stream decoded without any error. */
    bool decode();

    virtual int readBytes(void* buffer, int maxBytes) = 0;
    virtual bool isExhausted() = 0;
    /** False when the samples have nowhere to go: decoding stops. */
    virtual bool streamInfoFound(int numChannels, int sampleRate, int bitsPerSample) = 0;
    virtual bool writeSamples(int** channels, int numSamples) = 0;

protected:
    int bitsPerSample = 0;
    bool errorOccurred = false;

private:
    bool exceptionCaught = false;
    VOKA::uint64 bytesDelivered = 0, lastWholeEnd = 0;
    std::vector<int> frameSamples[2];

    struct Callbacks;
};

//==============================================================================
/** Encodes an AudioFile into a byte stream. */
class FileFlacEncoder : public FlacEncoder
{
public:
    FileFlacEncoder(AudioFile& source, VOKA::OutputStream& output);

    /** Files of at most 24 bits and two channels; false for others. */
    static bool encodeAudioFile(AudioFile& source, VOKA::OutputStream& output);

    int readSamples(int** destChannels, int maxSamples) override;
    bool isFinished() override;
    int getWritePosition() override;
    void seekOutput(int position) override;
    bool writeBytes(const void* data, int numBytes) override;

private:
    VOKA::OutputStream* output;
    AudioFile* source;
    int readPosition = 0;
    int writePosition = 0;
    VOKA::int64 baseOffset;
};

//==============================================================================
/** Decodes a byte stream into a new AudioFile in the format its name asks for;
    the file stays open for writing until the caller finishes or drops it. */
class FileFlacDecoder : public FlacDecoder
{
public:
    FileFlacDecoder(VOKA::InputStream& input, AudioFile& destination);

    static bool decodeToAudioFile(VOKA::InputStream& input, AudioFile& destination);

    int readBytes(void* buffer, int maxBytes) override;
    bool isExhausted() override;
    bool streamInfoFound(int numChannels, int sampleRate, int bitsPerSample) override;
    bool writeSamples(int** channels, int numSamples) override;

private:
    VOKA::InputStream* input;
    AudioFile* destination;
};

/** What a fatal codec error does after its alert: by default asks the
    application to quit at once. Tests put their own handler in (null
    restores the default). */
void setFlacFatalErrorQuitHandler(void (*handler)());

/** While one lives on a thread, an internal codec error there fails only the
    stream being coded (logged, answered false) instead of ending the
    application: for work whose output is thrown away on failure, such as
    unpacking an archive entry. */
class ScopedFlacErrorsFailOnly
{
public:
    ScopedFlacErrorsFailOnly();
    ~ScopedFlacErrorsFailOnly();
    ScopedFlacErrorsFailOnly(const ScopedFlacErrorsFailOnly&) = delete;
    ScopedFlacErrorsFailOnly& operator=(const ScopedFlacErrorsFailOnly&) = delete;
};
