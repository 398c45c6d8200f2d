#pragma once

#include "library/core/InputStream.h"
#include "library/core/MemoryBlock.h"
#include "library/core/Types.h"

namespace VOKA
{

/** Delivers the samples of an open sample file, at most two channels at a
    time, as one 32-bit word per sample: integers left-justified (the
    sample's top bit in bit 31), or the bits of a float when
    usesFloatingPointData is set. */
class AudioFileReader
{
public:
    /** Takes ownership of source. */
    explicit AudioFileReader(InputStream* source);
    virtual ~AudioFileReader();

    /** Writes exactly numSamples values to destChannels[0] (left) and
        destChannels[1] (right), either of which may be null; frames outside
        the file come out as zeros. A mono file fills only the left buffer.
        False when the stream could not deliver all the frames asked for (the
        missing ones are zeros). */
    virtual bool read(int** destChannels, int startSampleInFile, int numSamples) = 0;

    /** The lowest and highest sample of each of the first two channels over a
        range, as fractions of full scale; a mono file gives the left values
        for the right too. */
    virtual void readMaxLevels(int startSample, int numSamples,
                               float& lowestLeft, float& highestLeft,
                               float& lowestRight, float& highestRight);

    /** 0.0 until a header has been read: a reader whose rate stays 0.0 has no file. */
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    /** Frames in the file. */
    int lengthInSamples = 0;
    int numChannels = 0;
    bool usesFloatingPointData = false;
    InputStream* input;

protected:
    /** How the sample words of a file are laid out. */
    struct SampleLayout
    {
        int64 dataStart = 0;      // stream position of frame 0
        int bytesPerFrame = 0;    // all channels of one frame
        int bytesPerSample = 0;   // 1 to 4
        bool littleEndian = true;
        bool unsignedBytes = false; // 8-bit samples stored offset by 128
    };

    /** The common reading of interleaved sample data: zeros outside the file,
        pieces of at most 23040 bytes, the first two values of every frame. */
    bool readSamples(const SampleLayout& layout, int** destChannels, int startSampleInFile, int numSamples);

    /** Reads numBytes from in, over as many reads as it takes; false when the
        stream ends first. */
    static bool readExactly(InputStream& in, void* dest, int numBytes);

private:
    MemoryBlock readBuffer;

    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;
};

} // namespace VOKA
