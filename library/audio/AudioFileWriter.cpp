/*
 * Packs 32-bit sample words into interleaved bytes of one to four per sample and appends them to a
 * stream, behind a fixed-size header that is rewritten as the file grows. writeSamples() fills
 * tempBlock piece by piece through the encoder for the width and byte order, then hands each piece
 * to the stream. In the fixed-header writer, begin() must come before write() and flush(), as it
 * notes where the header stands. samplesWritten grows only after a complete write, and the header
 * position, the end of the data and the size check rest on it. A stream failure sets writeFailed,
 * which nothing here clears.
 */
#include "library/audio/AudioFileWriter.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace VOKA
{

AudioFileWriter::AudioFileWriter(OutputStream* dest, double rate, int channels)
    : sampleRate(rate), numChannels(channels), output(dest)
{}

// The subclass part is gone by now, so its writeHeader() can no longer be reached; the header must
// have been brought up to date earlier.
AudioFileWriter::~AudioFileWriter() { delete output; }

bool AudioFileWriter::flush() { return output != nullptr && output->flush(); }

namespace
{

#if defined(__x86_64__) && defined(__GNUC__)
/** Eight stereo frames at a time into 24-bit little-endian bytes where the
    processor has AVX2: each word's top three bytes, the same bytes as the
    frame-by-frame loop. Every store runs four bytes past its frames, into
    the next frame's place, so it stops while a frame is left for the loop.
    Answers the frames done. */
__attribute__((target("avx2"))) int packStereo24Avx2(uint8* dest, const int* left, const int* right,
                                                     int numFrames) noexcept
{
    // Picks bytes 1 to 3 of each little-endian word and drops the lowest. The -1 entries produce
    // zero bytes, so a lane holds 12 bytes of samples and 4 of filler.
    const __m256i topBytes = _mm256_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1, 1, 2, 3, 5, 6, 7,
                                              9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    int i = 0;
    // Strictly less, so at least one frame remains: 16 frames give one pass and leave eight to the
    // loop. The last store of a pass ends at byte 52 of 48, inside the frame that follows.
    for (; i + 8 < numFrames; i += 8)
    {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + i));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + i));
        // frames 0, 1, 4, 5 and frames 2, 3, 6, 7, two to a 128-bit lane
        const __m256i a = _mm256_shuffle_epi8(_mm256_unpacklo_epi32(l, r), topBytes);
        const __m256i b = _mm256_shuffle_epi8(_mm256_unpackhi_epi32(l, r), topBytes);
        uint8* d = dest + (size_t) i * 6;
        // The stores must go in rising order, since each one overwrites the four filler bytes of
        // the one before.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm256_castsi256_si128(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_extracti128_si256(a, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 36), _mm256_extracti128_si256(b, 1));
    }
    return i;
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

// Keeps the top bytes of the word and cuts off the rest without rounding. 0x12345678 as 16-bit
// little-endian becomes 34 12.
template<int bytesPerSample, bool littleEndian, bool unsignedBytes>
inline void encodeSample(uint8* p, int32 word) noexcept
{
    const auto v = (uint32) word;

    if (bytesPerSample == 1)
    {
        // Offset bytes have the top bit flipped, so silence is stored as 0x80.
        p[0] = (uint8) ((v >> 24) ^ (unsignedBytes ? 0x80u : 0u));
        return;
    }

    // the top bytesPerSample bytes of the word, most significant first
    for (int i = 0; i < bytesPerSample; ++i)
        p[littleEndian ? bytesPerSample - 1 - i : i] = (uint8) (v >> (24 - 8 * i));
}

/** Interleaves frames: left, right, then silence for any further channels. */
template<int bytesPerSample, bool littleEndian, bool unsignedBytes>
void encodeFrames(uint8* dest, const int* left, const int* right, int numFrames, int numChannels) noexcept
{
    const int bytesPerFrame = bytesPerSample * numChannels;

    if (numChannels == 2 && left != nullptr && right != nullptr)
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // (WAV files ask for unsigned bytes, which change 8-bit samples only)
        if constexpr (bytesPerSample == 3 && littleEndian)
        {
            int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
            if (hasAvx2)
            {
                i = packStereo24Avx2(dest, left, right, numFrames);
                // The loop below steps dest along with i, so both have to skip the frames already
                // packed.
                dest += (size_t) i * bytesPerFrame;
            }
#endif
            // a frame's six bytes built in one word: the same bytes as sample by sample
            for (; i < numFrames; ++i, dest += bytesPerFrame)
            {
                // Left 0x12345600 and right 0xABCDEF00 give 0xABCDEF123456, stored lowest byte
                // first as 56 34 12 EF CD AB. The casts to uint32 come before the shifts so that a
                // negative left sample does not spread sign bits into the right one.
                const uint64 frame = (uint64) ((uint32) left[i] >> 8) | ((uint64) ((uint32) right[i] >> 8) << 24);
                std::memcpy(dest, &frame, 6);
            }
            return;
        }
#endif
        for (int i = 0; i < numFrames; ++i, dest += bytesPerFrame)
        {
            encodeSample<bytesPerSample, littleEndian, unsignedBytes>(dest, left[i]);
            encodeSample<bytesPerSample, littleEndian, unsignedBytes>(dest + bytesPerSample, right[i]);
        }
        return;
    }

    for (int i = 0; i < numFrames; ++i, dest += bytesPerFrame)
    {
        encodeSample<bytesPerSample, littleEndian, unsignedBytes>(dest, left != nullptr ? left[i] : 0);

        if (numChannels > 1)
            encodeSample<bytesPerSample, littleEndian, unsignedBytes>(dest + bytesPerSample,
                                                                      right != nullptr ? right[i] : 0);

        // Silence goes through the encoder too, because in offset bytes it is 0x80 and not 0.
        for (int c = 2; c < numChannels; ++c)
            encodeSample<bytesPerSample, littleEndian, unsignedBytes>(dest + c * bytesPerSample, 0);
    }
}

template<bool littleEndian, bool unsignedBytes>
void encodeFramesOfWidth(int bytesPerSample, uint8* dest, const int* left, const int* right, int numFrames,
                         int numChannels) noexcept
{
    switch (bytesPerSample)
    {
        case 1: encodeFrames<1, littleEndian, unsignedBytes>(dest, left, right, numFrames, numChannels); break;
        case 2: encodeFrames<2, littleEndian, unsignedBytes>(dest, left, right, numFrames, numChannels); break;
        case 3: encodeFrames<3, littleEndian, unsignedBytes>(dest, left, right, numFrames, numChannels); break;
        default: encodeFrames<4, littleEndian, unsignedBytes>(dest, left, right, numFrames, numChannels); break;
    }
}

} // namespace

bool AudioFileWriter::writeSamples(const SampleLayout& layout, const int** channels, int numSamples)
{
    // Zero frames pass this test and succeed without writing anything; a negative count fails.
    if (output == nullptr || channels == nullptr || numSamples < 0 || numChannels < 1 || layout.bytesPerSample < 1
        || layout.bytesPerSample > 4)
        return false;

    const int bytesPerFrame = layout.bytesPerSample * numChannels;
    const int framesPerPiece = std::max(1, 65536 / bytesPerFrame);
    const int* left = channels[0];
    // channels[1] is read only when there is a second channel, so a mono caller may pass an array
    // of one pointer. If both pointers are null, the encoder writes silence.
    const int* right = numChannels > 1 && channels[1] != nullptr ? channels[1] : left;

    // Room for a full piece is asked for even when fewer frames come, and the block is used again
    // by later calls.
    tempBlock.ensureSize(framesPerPiece * bytesPerFrame, false);
    auto* bytes = static_cast<uint8*>(tempBlock.getData());

    for (int done = 0; done < numSamples;)
    {
        const int frames = std::min(framesPerPiece, numSamples - done);
        const int* l = left != nullptr ? left + done : nullptr;
        const int* r = right != nullptr ? right + done : nullptr;

        if (layout.littleEndian)
        {
            if (layout.unsignedBytes)
                encodeFramesOfWidth<true, true>(layout.bytesPerSample, bytes, l, r, frames, numChannels);
            else
                encodeFramesOfWidth<true, false>(layout.bytesPerSample, bytes, l, r, frames, numChannels);
        }
        else
        {
            if (layout.unsignedBytes)
                encodeFramesOfWidth<false, true>(layout.bytesPerSample, bytes, l, r, frames, numChannels);
            else
                encodeFramesOfWidth<false, false>(layout.bytesPerSample, bytes, l, r, frames, numChannels);
        }

        // Pieces before a refused one have already gone to the stream, and the answer does not
        // tell how many.
        if (!output->write(bytes, frames * bytesPerFrame))
            return false;

        done += frames;
    }

    return true;
}

//==============================================================================
FixedHeaderAudioFileWriter::FixedHeaderAudioFileWriter(OutputStream* dest, double rate, int channels, int bits,
                                                       int headerBytes, int64 maxLength, bool littleEndian,
                                                       bool unsignedBytes)
    : AudioFileWriter(dest, rate, channels), bitsPerSample(bits), bytesPerFrame(channels * (bits / 8)),
      headerSize(headerBytes), maxFileLength(maxLength)
{
    // The same whole-number division as for bytesPerFrame, so the two agree: 24 bits and two
    // channels give 3 and 6. The header cannot be written from here, as writeHeader() belongs to
    // the subclass, which is not yet constructed.
    layout.bytesPerSample = bits / 8;
    layout.littleEndian = littleEndian;
    layout.unsignedBytes = unsignedBytes;
}

void FixedHeaderAudioFileWriter::begin()
{
    if (output == nullptr)
    {
        writeFailed = true;
        return;
    }

    // The header need not stand at the start of the stream, so flush() returns to this position
    // rather than to 0. A negative answer counts as failure, and then no header is written.
    headerPosition = output->getPosition();
    writeFailed = headerPosition < 0 || !writeHeader();
}

bool FixedHeaderAudioFileWriter::write(const int** channels, int numSamples)
{
    if (writeFailed || channels == nullptr || numSamples < 0)
        return false;

    const int64 newData = (samplesWritten + numSamples) * bytesPerFrame;
    // Works out the outer chunk's length as it would be after this write, pad byte included: a
    // 44-byte header and 1001 data bytes give 36 + 1001 + 1 = 1038. A refusal here leaves
    // writeFailed alone, so flush() still works and a shorter write may yet fit.
    if (headerSize - 8 + newData + (newData & 1) > maxFileLength)
        return false; // the file stays complete at its current length

    if (!writeSamples(layout, channels, numSamples))
    {
        // Part of the samples may be in the stream without being counted, so later writes would
        // land in the wrong place; the writer therefore stops for good.
        writeFailed = true;
        return false;
    }

    samplesWritten += numSamples;
    return true;
}

bool FixedHeaderAudioFileWriter::flush()
{
    if (output == nullptr || writeFailed)
        return false;

    // The end of the samples without the pad byte. With the header at 0, 44 header bytes and 1001
    // data bytes give 1045, where the pad goes now and the next sample later.
    const int64 end = headerPosition + headerSize + dataBytes();

    // a pad byte follows an odd-length data chunk; later samples overwrite it
    bool ok = (dataBytes() & 1) == 0 || output->writeByte(0);

    // The order matters: the pad byte is written while the stream still stands behind the samples,
    // then the header is rewritten, and the return to end lets the next write() append. The first
    // step that fails skips the rest.
    ok = ok && output->setPosition(headerPosition) && writeHeader() && output->setPosition(end) && output->flush();

    if (!ok)
        writeFailed = true;

    return ok;
}

} // namespace VOKA
