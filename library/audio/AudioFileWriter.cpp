#include "library/audio/AudioFileWriter.h"

#include <algorithm>
#include <cstring>

namespace VOKA
{

AudioFileWriter::AudioFileWriter(OutputStream* dest, double rate, int channels)
    : sampleRate(rate), numChannels(channels), output(dest)
{}

AudioFileWriter::~AudioFileWriter() { delete output; }

bool AudioFileWriter::flush() { return output != nullptr && output->flush(); }

namespace
{

template<int bytesPerSample, bool littleEndian, bool unsignedBytes>
inline void encodeSample(uint8* p, int32 word) noexcept
{
    const auto v = (uint32) word;

    if (bytesPerSample == 1)
    {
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
        if constexpr (bytesPerSample == 3 && littleEndian && !unsignedBytes)
        {
            // a frame's six bytes built in one word: the same bytes as sample by sample
            for (int i = 0; i < numFrames; ++i, dest += bytesPerFrame)
            {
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
    if (output == nullptr || channels == nullptr || numSamples < 0 || numChannels < 1 || layout.bytesPerSample < 1
        || layout.bytesPerSample > 4)
        return false;

    const int bytesPerFrame = layout.bytesPerSample * numChannels;
    const int framesPerPiece = std::max(1, 65536 / bytesPerFrame);
    const int* left = channels[0];
    const int* right = numChannels > 1 && channels[1] != nullptr ? channels[1] : left;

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

    headerPosition = output->getPosition();
    writeFailed = headerPosition < 0 || !writeHeader();
}

bool FixedHeaderAudioFileWriter::write(const int** channels, int numSamples)
{
    if (writeFailed || channels == nullptr || numSamples < 0)
        return false;

    const int64 newData = (samplesWritten + numSamples) * bytesPerFrame;
    if (headerSize - 8 + newData + (newData & 1) > maxFileLength)
        return false; // the file stays complete at its current length

    if (!writeSamples(layout, channels, numSamples))
    {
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

    const int64 end = headerPosition + headerSize + dataBytes();

    // a pad byte follows an odd-length data chunk; later samples overwrite it
    bool ok = (dataBytes() & 1) == 0 || output->writeByte(0);

    ok = ok && output->setPosition(headerPosition) && writeHeader() && output->setPosition(end) && output->flush();

    if (!ok)
        writeFailed = true;

    return ok;
}

} // namespace VOKA
