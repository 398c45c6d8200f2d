#pragma once

#include "library/core/ByteOrder.h"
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
    [[nodiscard]] virtual bool read(int** destChannels, int startSampleInFile, int numSamples) = 0;

    /** The lowest and highest sample of each of the first two channels over a
        range, as fractions of full scale; a mono file gives the left values
        for the right too. */
    virtual void readMaxLevels(int startSample, int numSamples, float& lowestLeft, float& highestLeft,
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
        int64 dataStart = 0;    // stream position of frame 0
        int bytesPerFrame = 0;  // all channels of one frame
        int bytesPerSample = 0; // 1 to 4
        bool littleEndian = true;
        bool unsignedBytes = false; // 8-bit samples stored offset by 128
    };

    /** The common reading of interleaved sample data: zeros outside the file,
        pieces of at most 23040 bytes, the first two values of every frame. */
    bool readSamples(const SampleLayout& layout, int** destChannels, int startSampleInFile, int numSamples);

    /** Reads numBytes from in, over as many reads as it takes; false when the
        stream ends first. */
    static bool readExactly(InputStream& in, void* dest, int numBytes);

    /** What a chunk visitor answers: on to the next chunk, stop walking, or
        give the file up. */
    enum class ChunkStep
    {
        next,
        stop,
        fail
    };

    /** Walks the chunks of a RIFF or IFF container from position: reads each
        8-byte chunk header (an id and a length in the container's byte order)
        and calls visit(id, length, chunkStart) with the stream at the chunk's
        data. Chunks follow each other with a pad byte after odd lengths. The
        walk ends at the end of the data, when a header cannot be read, when
        visit() says so, or past containerEnd once allFound() holds: a
        container length that is too short (as streaming writers leave it) is
        looked past until everything needed has been found. False when visit()
        gave the file up. */
    template<typename AllFound, typename Visit>
    static bool walkChunks(InputStream& in, int64 position, int64 containerEnd, bool bigEndianLengths,
                           AllFound&& allFound, Visit&& visit)
    {
        const int64 total = in.getTotalLength();
        for (;;)
        {
            if (position >= containerEnd && allFound())
                return true;
            if (total >= 0 && position + 8 > total)
                return true;
            if (!in.setPosition(position))
                return true;

            uint8 header[8];
            if (!readExactly(in, header, 8))
                return true;

            const uint32 length =
                bigEndianLengths ? ByteOrder::bigEndian32(header + 4) : ByteOrder::littleEndian32(header + 4);
            const int64 chunkStart = position + 8;

            switch (visit((const uint8*) header, length, chunkStart))
            {
                case ChunkStep::fail: return false;
                case ChunkStep::stop: return true;
                case ChunkStep::next: break;
            }

            position = chunkStart + length + (length & 1);
        }
    }

private:
    /** Bytes of the stream from bufferedStart on, kept between reads: a
        read of samples starts where the last one stopped. */
    MemoryBlock readBuffer;
    int64 bufferedStart = 0;
    int bufferedBytes = 0;
    int64 lastFetchEnd = -1;

    /** Points bytes at the stream's bytes from position on; answers how many
        of numBytes (at most maxBytesPerPiece) the stream had, the rest being
        room in the buffer. */
    int fetchBytes(int64 position, int numBytes, const uint8*& bytes);

    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;
};

} // namespace VOKA
