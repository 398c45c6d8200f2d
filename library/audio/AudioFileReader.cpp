/*
 * Turns interleaved sample bytes from a stream into left-justified 32-bit words for up to two
 * channels, and finds the lowest and highest levels of a range. readMaxLevels() calls the virtual
 * read() block by block. readSamples() clears frames outside the file, has fetchBytes() supply the
 * rest in pieces, and passes each piece to the decoder for its width and byte order. The buffer,
 * its start and count, and the end of the last fetch carry over from call to call, so reading
 * onwards is cheap. Nothing here locks, so calls on one reader must not overlap.
 */
#include "library/audio/AudioFileReader.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace VOKA
{

namespace
{

// readSamples() cuts its pieces by this value and fetchBytes() sizes its buffer from it, so both
// follow when it changes.
constexpr int maxBytesPerPiece = 65536;

// Gathers the bytes most significant first, then shifts them to the top of the word. 16-bit
// little-endian bytes 34 12 give 0x1234, then 0x12340000. The work is done unsigned because
// shifting into the sign bit of a signed value is not portable.
template<int bytesPerSample, bool littleEndian, bool unsignedBytes>
inline int32 decodeSample(const uint8* p) noexcept
{
    uint32 v = 0;

    // Flipping the top bit turns offset bytes into signed ones: 0x80 becomes 0, 0xFF becomes
    // 0x7F000000 and 0x00 becomes the most negative word. Wider samples ignore unsignedBytes.
    if (bytesPerSample == 1)
        return (int32) ((uint32) (unsignedBytes ? (p[0] ^ 0x80) : p[0]) << 24);

    for (int i = 0; i < bytesPerSample; ++i)
        v = (v << 8) | p[littleEndian ? bytesPerSample - 1 - i : i];

    return (int32) (v << (32 - 8 * bytesPerSample));
}

#if defined(__x86_64__) && defined(__GNUC__)
/** Eight frames of two 32-bit words at a time where the processor has AVX2,
    byte-swapped first when the file is big-endian: the build's baseline has
    no byte shuffle, so the plain loop swaps one word at a time. Answers the
    frames done. */
template<bool littleEndian>
__attribute__((target("avx2"))) int splitWordPairsAvx2(const uint8* p, int numFrames, int* left, int* right) noexcept
{
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4,
                                          11, 10, 9, 8, 15, 14, 13, 12);
    int i = 0;
    // Each pass reads 64 bytes, so it runs only with eight whole frames left; the caller's plain
    // loop takes the remaining nought to seven.
    for (; i + 8 <= numFrames; i += 8)
    {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + (size_t) i * 8));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + (size_t) i * 8 + 32));
        if (!littleEndian)
        {
            a = _mm256_shuffle_epi8(a, swap);
            b = _mm256_shuffle_epi8(b, swap);
        }
        // the shuffle works within 128-bit lanes: the lanes are put in place around it
        const __m256 low = _mm256_castsi256_ps(_mm256_permute2x128_si256(a, b, 0x20));
        // With L and R for the two words of a frame, low now holds L0 R0 L1 R1 | L4 R4 L5 R5 and
        // high holds L2 R2 L3 R3 | L6 R6 L7 R7. Taking the even words of each lane gives L0 to L7
        // in order, the odd ones R0 to R7. The float types only carry the bits; no value is
        // converted.
        const __m256 high = _mm256_castsi256_ps(_mm256_permute2x128_si256(a, b, 0x31));
        _mm256_storeu_ps(reinterpret_cast<float*>(left + i), _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_storeu_ps(reinterpret_cast<float*>(right + i), _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    return i;
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

/** Frames of exactly two samples with both wanted, the usual stereo file: a
    fixed stride that the compiler can turn into vector code. */
template<int bytesPerSample, bool littleEndian, bool unsignedBytes>
void decodePackedPairs(const uint8* __restrict p, int numFrames, int* __restrict left, int* __restrict right) noexcept
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if constexpr (bytesPerSample == 4)
    {
        // whole words, swapped when the file is big-endian: the same values as
        // the byte-by-byte form below, in a loop the compiler vectorises
        int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
        // The vector loop answers how many frames it did, and the loop below goes on from that i.
        // Without AVX2, i stays 0 and the plain loop does them all with the same result.
        if (hasAvx2)
            i = splitWordPairsAvx2<littleEndian>(p, numFrames, left, right);
#endif
        for (; i < numFrames; ++i)
        {
            uint32 a, b;
            // Copied with memcpy because p may stand at an address that is not a multiple of four.
            std::memcpy(&a, p + i * 8, 4);
            std::memcpy(&b, p + i * 8 + 4, 4);
            if (!littleEndian)
            {
                a = __builtin_bswap32(a);
                b = __builtin_bswap32(b);
            }
            left[i] = (int32) a;
            right[i] = (int32) b;
        }
        return;
    }
#endif
    for (int i = 0; i < numFrames; ++i)
    {
        left[i] = decodeSample<bytesPerSample, littleEndian, unsignedBytes>(p + i * 2 * bytesPerSample);
        right[i] =
            decodeSample<bytesPerSample, littleEndian, unsignedBytes>(p + i * 2 * bytesPerSample + bytesPerSample);
    }
}

/** The first two values of every frame, left-justified, into left and right
    (either may be null). */
template<int bytesPerSample, bool littleEndian, bool unsignedBytes>
void decodeFrames(const uint8* p, int numFrames, int bytesPerFrame, int secondOffset, int* left, int* right) noexcept
{
    // The fast path needs frames with nothing between or after the two samples. 16-bit stereo has
    // 4 bytes per frame and the second sample at 2, so it qualifies; six 16-bit channels make 12
    // bytes and take the loop below, which steps over the other eight. left and right must be
    // separate buffers, since the fast path declares them __restrict.
    if (left != nullptr && right != nullptr && bytesPerFrame == 2 * bytesPerSample && secondOffset == bytesPerSample)
    {
        decodePackedPairs<bytesPerSample, littleEndian, unsignedBytes>(p, numFrames, left, right);
        return;
    }

    for (int i = 0; i < numFrames; ++i, p += bytesPerFrame)
    {
        if (left != nullptr)
            left[i] = decodeSample<bytesPerSample, littleEndian, unsignedBytes>(p);
        if (right != nullptr)
            right[i] = decodeSample<bytesPerSample, littleEndian, unsignedBytes>(p + secondOffset);
    }
}

// Turns the width known at run time into a template argument, so that the loops inside work with a
// constant sample size.
template<bool littleEndian, bool unsignedBytes>
void decodeFramesOfWidth(int bytesPerSample, const uint8* p, int numFrames, int bytesPerFrame, int secondOffset,
                         int* left, int* right) noexcept
{
    switch (bytesPerSample)
    {
        case 1:
            decodeFrames<1, littleEndian, unsignedBytes>(p, numFrames, bytesPerFrame, secondOffset, left, right);
            break;
        case 2:
            decodeFrames<2, littleEndian, unsignedBytes>(p, numFrames, bytesPerFrame, secondOffset, left, right);
            break;
        case 3:
            decodeFrames<3, littleEndian, unsignedBytes>(p, numFrames, bytesPerFrame, secondOffset, left, right);
            break;
        // Stands for 4 bytes: readSamples() has already turned away widths outside 1 to 4.
        default:
            decodeFrames<4, littleEndian, unsignedBytes>(p, numFrames, bytesPerFrame, secondOffset, left, right);
            break;
    }
}

// A null buffer or a count of zero or less does nothing, so callers pass what is left over without
// testing it first.
void clearRange(int* buffer, int start, int count) noexcept
{
    if (buffer != nullptr && count > 0)
        std::memset(buffer + start, 0, sizeof(int) * (size_t) count);
}

} // namespace

AudioFileReader::AudioFileReader(InputStream* source) : input(source) {}

// input may be null: delete ignores it, and readSamples() checks for it before fetching.
AudioFileReader::~AudioFileReader() { delete input; }

bool AudioFileReader::readSamples(const SampleLayout& layout, int** destChannels, int start, int num)
{
    // Asking for no frames succeeds even without buffers; a negative count, or frames with nowhere
    // to put them, fails.
    if (destChannels == nullptr || num <= 0)
        return num == 0;

    int* left = destChannels[0];
    // For a mono file destChannels[1] is not even looked at, so a caller's right buffer keeps what
    // it held.
    int* right = numChannels > 1 ? destChannels[1] : nullptr;
    int offset = 0;

    if (start < 0)
    {
        // Frames before the start of the file are silence. With start -100 and num 300, 100 zeros
        // are written, offset becomes 100 and reading goes on from frame 0 for up to 200 frames.
        // Negating in 64 bits keeps the lowest int from overflowing.
        const int zeros = (int) std::min<int64>(-(int64) start, num);
        clearRange(left, 0, zeros);
        clearRange(right, 0, zeros);
        offset = zeros;
        start = 0;
    }

    // A start past the end makes the difference negative, which the outer max turns into 0. Frames
    // beyond the file are not a failure, so complete stays true for them.
    const int64 available = std::max<int64>(0, std::min<int64>((int64) lengthInSamples - start, num - offset));
    bool complete = true;

    if (available > 0)
    {
        if (input == nullptr || layout.bytesPerFrame <= 0 || layout.bytesPerSample < 1 || layout.bytesPerSample > 4)
        {
            clearRange(left, offset, (int) available);
            clearRange(right, offset, (int) available);
            complete = false;
        }
        else
        {
            // Pieces hold whole frames, so no frame is split between two fetches: 6-byte frames
            // give 65536 / 6 = 10922 frames, or 65532 bytes.
            const int framesPerPiece = std::max(1, maxBytesPerPiece / layout.bytesPerFrame);
            // Multiplied in 64 bits, because a frame number times its size can pass the range of
            // int.
            int64 position = layout.dataStart + (int64) start * layout.bytesPerFrame;

            int64 remaining = available;
            const int secondOffset = numChannels > 1 ? layout.bytesPerSample : 0;

            while (remaining > 0)
            {
                const int frames = (int) std::min<int64>(remaining, framesPerPiece);
                const int wanted = frames * layout.bytesPerFrame;
                const uint8* bytes = nullptr;
                const int got = fetchBytes(position, wanted, bytes);

                if (got < wanted)
                {
                    // The filler goes behind the bytes counted in bufferedBytes, so a later fetch
                    // does not take it for data from the stream.
                    uint8* held = static_cast<uint8*>(readBuffer.getData()) + (position - bufferedStart);
                    std::memset(held + got, 0, (size_t) (wanted - got));
                    bytes = held;
                    complete = false;
                }

                // Moves on by what was wanted, not by what was got, so that position stays in step
                // with offset after a short fetch.
                position += wanted;

                int* l = left != nullptr ? left + offset : nullptr;
                int* r = right != nullptr ? right + offset : nullptr;

                if (layout.littleEndian)
                {
                    if (layout.unsignedBytes)
                        decodeFramesOfWidth<true, true>(layout.bytesPerSample, bytes, frames, layout.bytesPerFrame,
                                                        secondOffset, l, r);
                    else
                        decodeFramesOfWidth<true, false>(layout.bytesPerSample, bytes, frames, layout.bytesPerFrame,
                                                         secondOffset, l, r);
                }
                else
                {
                    if (layout.unsignedBytes)
                        decodeFramesOfWidth<false, true>(layout.bytesPerSample, bytes, frames, layout.bytesPerFrame,
                                                         secondOffset, l, r);
                    else
                        decodeFramesOfWidth<false, false>(layout.bytesPerSample, bytes, frames, layout.bytesPerFrame,
                                                          secondOffset, l, r);
                }

                offset += frames;
                remaining -= frames;
            }
        }
    }

    // Clears the frames past the end of the file; offset now counts everything delivered before
    // them.
    clearRange(left, offset, num - offset);
    clearRange(right, offset, num - offset);
    return complete;
}

void AudioFileReader::readMaxLevels(int startSample, int numSamples, float& lowestLeft, float& highestLeft,
                                    float& lowestRight, float& highestRight)
{
    if (numSamples <= 0)
    {
        lowestLeft = highestLeft = lowestRight = highestRight = 0.0f;
        return;
    }

    // The range is worked through in blocks so that the buffers stay small enough for the stack
    // whatever numSamples is.
    constexpr int blockSize = 1440;
    int leftBuffer[blockSize];
    int rightBuffer[blockSize];
    int* dest[3] = { leftBuffer, rightBuffer, nullptr };
    const bool stereo = numChannels > 1;
    // Kept in 64 bits because startSample plus numSamples may pass the largest int.
    int64 position = startSample;

    // frames past the largest int lie past the end of every file: zeros
    auto readBlock = [&](int n) {
        (void) read(dest, (int) std::min<int64>(position, 2147483647), n);
        // Both loops below end through this captured numSamples, so they must take n from it
        // before calling.
        position += n;
        numSamples -= n;
    };

    if (usesFloatingPointData)
    {
        float lowL = 1000000.0f, highL = -1000000.0f, lowR = 1000000.0f, highR = -1000000.0f;

        while (numSamples > 0)
        {
            const int n = std::min(numSamples, blockSize);
            readBlock(n);

            float values[blockSize];
            // The words hold the bits of floats, so they are copied unchanged; a cast from int
            // would convert their numeric value instead.
            std::memcpy(values, leftBuffer, sizeof(float) * (size_t) n);
            float lo = values[0], hi = values[0];
            for (int i = 1; i < n; ++i)
            {
                lo = std::min(lo, values[i]);
                hi = std::max(hi, values[i]);
            }
            lowL = std::min(lowL, lo);
            highL = std::max(highL, hi);

            // A mono read leaves rightBuffer unwritten, so it must not be looked at; the left
            // levels stand in for the right at the end.
            if (stereo)
            {
                std::memcpy(values, rightBuffer, sizeof(float) * (size_t) n);
                lo = hi = values[0];
                for (int i = 1; i < n; ++i)
                {
                    lo = std::min(lo, values[i]);
                    hi = std::max(hi, values[i]);
                }
                lowR = std::min(lowR, lo);
                highR = std::max(highR, hi);
            }
        }

        lowestLeft = lowL;
        highestLeft = highL;
        lowestRight = stereo ? lowR : lowL;
        highestRight = stereo ? highR : highL;
        return;
    }

    // Started at the opposite extremes, so the first sample replaces or equals both.
    int lowL = 2147483647, highL = -2147483647 - 1, lowR = 2147483647, highR = -2147483647 - 1;

    while (numSamples > 0)
    {
        const int n = std::min(numSamples, blockSize);
        readBlock(n);

        for (int i = 0; i < n; ++i)
        {
            lowL = std::min(lowL, leftBuffer[i]);
            highL = std::max(highL, leftBuffer[i]);
        }

        if (stereo)
        {
            for (int i = 0; i < n; ++i)
            {
                lowR = std::min(lowR, rightBuffer[i]);
                highR = std::max(highR, rightBuffer[i]);
            }
        }
    }

    // Dividing by 2 to the power 31 maps the lowest word to -1.0. The highest, 2147483647, rounds
    // up as a float and gives exactly 1.0.
    constexpr float scale = 1.0f / 2147483648.0f;
    lowestLeft = (float) lowL * scale;
    highestLeft = (float) highL * scale;
    lowestRight = stereo ? (float) lowR * scale : lowestLeft;
    highestRight = stereo ? (float) highR * scale : highestLeft;
}

int AudioFileReader::fetchBytes(int64 position, int numBytes, const uint8*& bytes)
{
    // Ends of reads fall on whole blocks of the file, so that a stream
    // buffering in blocks (as the file calls do) hands each read over in one
    // system call instead of two.
    constexpr int64 block = 4096;
    // The spare block leaves room for rounding the end up: a full piece needs at most 65536 + 4095
    // bytes.
    const int capacity = maxBytesPerPiece + (int) block;
    readBuffer.ensureSize(capacity, false);
    auto* held = static_cast<uint8*>(readBuffer.getData());
    const int64 bufferedEnd = bufferedStart + bufferedBytes;

    // Nothing held is of use: the position lies before the buffer, or beyond its end with a gap
    // between. A position exactly at the end falls to the next branch, which then keeps 0 bytes.
    if (position < bufferedStart || position > bufferedEnd || bufferedBytes == 0)
    {
        bufferedStart = position;
        bufferedBytes = 0;
    }
    else if (position + numBytes > bufferedEnd)
    {
        // what is left of the last read moves to the front and the rest follows it
        const int kept = (int) (bufferedEnd - position);
        std::memmove(held, held + (position - bufferedStart), (size_t) kept);
        bufferedStart = position;
        bufferedBytes = kept;
    }

    if (position + numBytes > bufferedStart + bufferedBytes)
    {
        // For 1000 bytes at position 44 the end 1044 rounds up to 4096, so 4052 bytes are read and
        // the next few fetches need no call to the stream.
        int64 end = (position + numBytes + block - 1) / block * block;
        // reading on from where the last read ended: the buffer is filled,
        // as the next read will most likely want what follows
        if (position == lastFetchEnd)
            end = std::max(end, (bufferedStart + capacity) / block * block);
        const int target = (int) std::min<int64>(end - bufferedStart, capacity);

        // The position is set before every refill, so other code may have moved the stream in
        // between. When that fails, bufferedStart already equals position, the count becomes 0 and
        // the next fetch starts afresh.
        if (!input->setPosition(bufferedStart + bufferedBytes))
            bufferedBytes = std::min(bufferedBytes, (int) (position - bufferedStart));
        else
            while (bufferedBytes < target)
            {
                // A stream may deliver less than asked for, so reading goes on until the target is
                // met or nothing more comes.
                const int n = input->read(held + bufferedBytes, target - bufferedBytes);
                if (n <= 0)
                    break;
                bufferedBytes += n;
            }
    }

    lastFetchEnd = position + numBytes;
    // The pointer leads into readBuffer and holds only until the next fetch, which may move or
    // overwrite these bytes.
    bytes = held + (position - bufferedStart);
    return (int) std::max<int64>(0, std::min<int64>(numBytes, bufferedStart + bufferedBytes - position));
}

bool AudioFileReader::readExactly(InputStream& in, void* dest, int numBytes)
{
    auto* d = static_cast<char*>(dest);
    int got = 0;
    // On failure dest keeps the bytes read so far and the stream stands after them.
    while (got < numBytes)
    {
        const int n = in.read(d + got, numBytes - got);
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

} // namespace VOKA
