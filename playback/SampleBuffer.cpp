/*
 * Stores float samples for several channels in one 16-byte aligned block, channel after channel,
 * and mixes, scales, measures and converts them in place. setSize does the allocating, and a size
 * it cannot provide leaves an empty buffer of 0 x 0. A clear flag records that all samples are
 * known to be zero: clear() sets it, taking a write pointer drops it, and many operations return
 * early while it is set. The same memory can also hold 32-bit integers around reading and writing
 * files, and the buffer does not record which kind is in it.
 */
#include "playback/SampleBuffer.h"

#include "dsp/VectorRoutines.h"
#include "library/audio/AudioFileReader.h"
#include "library/audio/AudioFileWriter.h"
#include "library/core/Logger.h"
#include "library/core/RandomGenerator.h"
#include "library/core/String.h"
#include "misc/Utilities.h"

#include <cmath>
#include <utility>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
// Shared by all buffers and zero until initialiseNoiseTable fills it; up to then the guard noise
// adds nothing.
float noiseTable[SampleBuffer::noiseTableSize] = {};

constexpr float halfPi = 1.5707964f;

// Turns a linear position g from 0 to 1 into a gain; each shape runs from 0 to 1. At g = 0.5,
// shape 2 gives about 0.707 (fast start), shape 3 about 0.293 (slow start), and shape 4, which
// blends the two by g, gives 0.5, as does the linear default.
inline float rampFactor(int curveShape, float g) noexcept
{
    switch (curveShape)
    {
        case 2: return (float) std::sin((double) (g * halfPi));
        case 3: return 1.0f - (float) std::cos((double) (g * halfPi));
        case 4:
            return g * (float) std::sin((double) (g * halfPi))
                   + (1.0f - g) * (1.0f - (float) std::cos((double) (g * halfPi)));
        default: return g;
    }
}

// Rounds up to the next multiple of 16: 0x1001 becomes 0x1010 and 0x1000 stays. This may skip up
// to 15 bytes, which the 48 spare bytes in setSize's allocation cover.
char* alignTo16(char* p) noexcept
{
    return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + 15) & ~(std::uintptr_t) 15);
}
} // namespace

//==============================================================================
SampleBuffer::SampleBuffer(int channels, int samples) { setSize(channels, samples, false); }

// If the memory for the copy is refused, setSize leaves a null channelData and the copy is simply
// empty. Otherwise both buffers have the same stride, so a single memcpy moves all channels.
SampleBuffer::SampleBuffer(const SampleBuffer& other)
{
    setSize(other.numChannels, other.numSamples, false);

    if (channelData != nullptr && other.channelData != nullptr)
        std::memcpy(channelData, other.channelData, (size_t) numChannels * (size_t) numSamples * sizeof(float));
}

SampleBuffer::~SampleBuffer() { delete[] allocatedData; }

// Resets all the fields together, so after a refused size the null pointer and the zero counts
// agree and loops over the channels do nothing.
void SampleBuffer::makeEmpty() noexcept
{
    delete[] allocatedData;
    allocatedData = nullptr;
    allocatedBytes = 0;
    channelData = nullptr;
    numChannels = 0;
    numSamples = 0;
    isClearFlag = 0;
}

// Without keepContent the samples are undefined after a change of size, and the caller has to fill
// or clear them. An unchanged size returns at once and leaves the samples as they were.
void SampleBuffer::setSize(int newNumChannels, int newNumSamples, bool keepContent)
{
    if (newNumChannels == numChannels && newNumSamples == numSamples)
        return;

    // Counts come from file headers too: work the need out in 64 bits.
    const VOKA::int64 samples = (VOKA::int64) newNumChannels * (VOKA::int64) newNumSamples; // < 2^62
    // The limit is divided by 4 rather than the count multiplied, so a huge count cannot overflow
    // in the test. Negative counts are checked separately below, because -2 x -3 would pass as 6
    // samples.
    const bool tooLarge = samples > (maxAllocationBytes - 48) / 4;
    const VOKA::int64 need = tooLarge ? 0 : samples * 4 + 48;

    if (newNumChannels < 0 || newNumSamples < 0 || tooLarge)
    {
        VOKA::Logger::writeToLog("SampleBuffer: refused a size of " + VOKA::String(newNumChannels) + " x "
                                 + VOKA::String(newNumSamples) + " samples");
        makeEmpty();
        return;
    }

    // Keeping the block is only right when the samples can stay where they
    // lie: with keepContent a new stride would smear one channel into the next.
    const bool strideKeepsContent = !keepContent || newNumSamples == numSamples || isClearFlag != 0;

    // The block is reused when it is big enough but not far too big. For 2 x 100 samples the need
    // is 848 bytes, so a block of up to 848 * 16 + 256 = 13824 bytes stays; a larger one is given
    // back.
    if (allocatedData != nullptr && need <= allocatedBytes && allocatedBytes <= need * 16 + 256 && strideKeepsContent)
    {
        // The clear flag only vouches for the old size. The new one may reach further into the
        // block, so its whole extent is zeroed before the flag is dropped.
        if (keepContent && isClearFlag != 0)
            std::memset(channelData, 0, (size_t) need - 48);

        numChannels = newNumChannels;
        numSamples = newNumSamples;
        isClearFlag = 0;
        return;
    }

    // The old block stays alive until the samples have been copied, so both exist for a moment. A
    // failed allocation gives a null pointer here instead of an exception.
    char* newBlock = new (std::nothrow) char[(size_t) need];

    if (newBlock == nullptr)
    {
        VOKA::Logger::writeToLog("SampleBuffer: no memory for " + VOKA::String(newNumChannels) + " x "
                                 + VOKA::String(newNumSamples) + " samples");
        makeEmpty();
        return;
    }

    float* newChannelData = reinterpret_cast<float*>(alignTo16(newBlock));

    if (keepContent && allocatedData != nullptr)
    {
        // Zeroing first makes added channels and added samples silent, and suffices by itself when
        // the old content was flagged clear.
        std::memset(newBlock, 0, (size_t) need);

        if (isClearFlag == 0)
        {
            const int channelsToKeep = newNumChannels < numChannels ? newNumChannels : numChannels;
            const int samplesToKeep = newNumSamples < numSamples ? newNumSamples : numSamples;

            // Each channel moves to its new stride. Going from 2 x 100 to 2 x 150, channel 1 moves
            // from offset 100 to offset 150, and the last 50 samples of both channels stay zero.
            for (int c = 0; c < channelsToKeep; ++c)
                copyFloats(newChannelData + (size_t) c * (size_t) newNumSamples,
                           channelData + (size_t) c * (size_t) numSamples, samplesToKeep);
        }
    }

    delete[] allocatedData;
    allocatedData = newBlock;
    allocatedBytes = (int) need;
    channelData = newChannelData;
    numChannels = newNumChannels;
    numSamples = newNumSamples;
    isClearFlag = 0;
}

//==============================================================================
const float* SampleBuffer::getReadPointer(int channel, int sampleIndex) const noexcept
{
    // The unsigned comparison also rejects negative channels, since -1 becomes a very large
    // number. sampleIndex is not checked, so keeping it inside the channel is up to the caller.
    if ((unsigned int) channel >= (unsigned int) numChannels)
        return nullptr;

    return channelData + (size_t) channel * (size_t) numSamples + sampleIndex;
}

// Mirrors the reuse test in setSize for a call without keepContent: true means that such a call
// gets by with the present block. The two conditions have to be changed together.
bool SampleBuffer::hasRoomFor(int newNumChannels, int newNumSamples) const noexcept
{
    if (newNumChannels == numChannels && newNumSamples == numSamples)
        return true;
    if (allocatedData == nullptr || newNumChannels < 0 || newNumSamples < 0)
        return false;
    const VOKA::int64 need = (VOKA::int64) newNumChannels * (VOKA::int64) newNumSamples * 4 + 48;
    return need <= allocatedBytes && allocatedBytes <= need * 16 + 256;
}

// Exchanges ownership without copying samples. A pointer obtained earlier stays with its memory,
// which then belongs to the other buffer.
void SampleBuffer::swapWith(SampleBuffer& other) noexcept
{
    std::swap(allocatedData, other.allocatedData);
    std::swap(allocatedBytes, other.allocatedBytes);
    std::swap(channelData, other.channelData);
    std::swap(numSamples, other.numSamples);
    std::swap(numChannels, other.numChannels);
    std::swap(isClearFlag, other.isClearFlag);
}

float* SampleBuffer::getWritePointer(int channel, int sampleIndex) noexcept
{
    if ((unsigned int) channel >= (unsigned int) numChannels)
        return nullptr;

    // The caller may write anything, so the buffer no longer counts as clear. After clear(), fetch
    // a new pointer before writing: writing through an old one would leave the flag set over
    // samples that are not zero.
    isClearFlag = 0;
    return channelData + (size_t) channel * (size_t) numSamples + sampleIndex;
}

void SampleBuffer::clear() noexcept
{
    if (isClearFlag != 0)
        return;

    if (channelData != nullptr)
        std::memset(channelData, 0, (size_t) numChannels * (size_t) numSamples * sizeof(float));

    isClearFlag = 1;
}

void SampleBuffer::clearRange(int startSample, int num) noexcept
{
    if (isClearFlag != 0)
        return;

    // Going through clear() sets the flag for the whole buffer, which clearing a part cannot do.
    if (startSample == 0 && num == numSamples)
    {
        clear();
        return;
    }

    for (int c = 0; c < numChannels; ++c)
        clearFloats(getWritePointer(c, startSample), num);
}

//==============================================================================
void SampleBuffer::addFrom(const SampleBuffer& source, int destChannel, int destStart, int sourceChannel,
                           int sourceStart, int num, float gain) noexcept
{
    float* d = getWritePointer(destChannel, destStart);
    const float* s = source.getReadPointer(sourceChannel, sourceStart);

    if (d == nullptr || s == nullptr || source.isClear())
        return;

    if (gain == 1.0f)
        addFloats(d, s, num);
    else
        addFloatsWithGain(d, s, gain, num);
}

void SampleBuffer::copyFrom(const SampleBuffer& source, int destChannel, int destStart, int sourceChannel,
                            int sourceStart, int num) noexcept
{
    if (source.isClear())
    {
        clearRange(destStart, num);
        return;
    }

    float* d = getWritePointer(destChannel, destStart);
    const float* s = source.getReadPointer(sourceChannel, sourceStart);

    if (d != nullptr && s != nullptr)
        copyFloats(d, s, num);
}

//==============================================================================
void SampleBuffer::applyGainToChannel(int channel, float gain, int startSample, int num) noexcept
{
    // These cases change nothing, so the method leaves before getWritePointer would drop the clear
    // flag.
    if (isClearFlag != 0 || gain == 1.0f || num <= 0)
        return;

    float* d = getWritePointer(channel, startSample);

    if (d == nullptr)
        return;

    // Writing zeros also silences infinite and NaN samples, which multiplying by 0 would turn into
    // or leave as NaN.
    if (gain == 0.0f)
        clearFloats(d, num);
    else
        scaleFloats(d, gain, num);
}

void SampleBuffer::applyGain(float gain, int startSample, int num) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        applyGainToChannel(c, gain, startSample, num);
}

void SampleBuffer::applyGainRampToChannel(int channel, int startSample, int num, int curveShape, double startGain,
                                          double endGain) noexcept
{
    if (isClearFlag != 0 || num <= 0)
        return;

    float* d = getWritePointer(channel, startSample);

    if (d == nullptr)
        return;

    // The end value is where the sample after the range would be. From 0 to 1 over 4 samples, g is
    // 0, 0.25, 0.5, 0.75, so a following ramp that starts at 1 continues without repeating a step.
    // Start and end are positions on the curve: with shape 2, a start of 0.5 gives a gain of about
    // 0.707.
    const float delta = (float) ((endGain - startGain) / num);
    float g = (float) startGain;

    for (int i = 0; i < num; ++i)
    {
        d[i] *= rampFactor(curveShape, g);
        g += delta;
    }
}

void SampleBuffer::applyGainRamp(int startSample, int num, int curveShape, double startGain, double endGain) noexcept
{
    // Two channels have their own loop below, which works out each curve factor once and uses it
    // for both. Its result must stay the same as that of the single-channel method.
    if (numChannels != 2)
    {
        for (int c = 0; c < numChannels; ++c)
            applyGainRampToChannel(c, startSample, num, curveShape, startGain, endGain);
        return;
    }

    if (isClearFlag != 0 || num <= 0)
        return;

    float* left = getWritePointer(0, startSample);
    float* right = getWritePointer(1, startSample);
    const float delta = (float) ((endGain - startGain) / num);
    float g = (float) startGain;

    for (int i = 0; i < num; ++i)
    {
        const float f = rampFactor(curveShape, g);
        left[i] *= f;
        right[i] *= f;
        g += delta;
    }
}

// Blends from a constant into the existing samples. With value 1 and num 4 the first sample
// becomes 1, the second 0.75 plus a quarter of itself, and the sample after the range is
// untouched.
void SampleBuffer::fadeFromValue(int channel, int startSample, int num, double value) noexcept
{
    float* d = getWritePointer(channel, startSample);

    if (d == nullptr || num <= 0)
        return;

    // Only the number of samples is cut at the channel's end. The step still comes from the full
    // num, so a cut fade keeps its slope and simply stops early.
    const int available = numSamples - startSample;
    const int count = num < available ? num : available;
    const double step = 1.0 / num;
    double a = 0.0;

    for (int i = 0; i < count; ++i)
    {
        d[i] = (float) (d[i] * a + value * (1.0 - a));
        a += step;
    }
}

void SampleBuffer::clipAndGate(int startSample, int num, double limit, double gateLevel) noexcept
{
    const float lim = (float) limit;
    const float gate = (float) gateLevel;

    for (int c = 0; c < numChannels; ++c)
    {
        float* d = getWritePointer(c, startSample);

        // selects, not branches: on noise a branch per sample mispredicts half
        // the time, and this form vectorises
        for (int i = 0; i < num; ++i)
        {
            const float x = d[i];
            const float high = x > lim ? lim : x;
            const float low = x < -lim ? -lim : x;
            // With limit 1 and gate 0.1, 1.5 becomes 1, -3 becomes -1, 0.05 becomes 0, and -0.1
            // stays because the gate level itself passes. A NaN fails both comparisons and comes
            // out as 0.
            d[i] = x >= gate ? high : (x <= -gate ? low : 0.0f);
        }
    }
}

//==============================================================================
namespace
{
/** The part of [start, start + num) that lies inside a channel of length; 0 when none. */
inline int cutToChannel(int start, int num, int length) noexcept
{
    if (start < 0 || start >= length || num <= 0)
        return 0;

    // With start 90, num 20 and length 100 the result is 10. Comparing with length - start avoids
    // adding start and num, which could overflow.
    return num < length - start ? num : length - start;
}
} // namespace

float SampleBuffer::getMagnitude(int channel, int startSample, int num) const noexcept
{
    const float* s = getReadPointer(channel, startSample);
    const int count = cutToChannel(startSample, num, numSamples);

    // The pointer was computed before the range was checked, so nothing may be read through it
    // until count is known to be above 0.
    if (s == nullptr || count == 0 || isClearFlag != 0)
        return 0.0f;

    float hi, lo;
    findMaxAndMin(s, count, &hi, &lo);
    // The peak may lie on either side of zero: a highest of 0.3 and a lowest of -0.8 give 0.8.
    return std::fabs(hi) > std::fabs(lo) ? std::fabs(hi) : std::fabs(lo);
}

float SampleBuffer::getMaxMagnitude(int startSample, int num) const noexcept
{
    float m = 0.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        const float v = getMagnitude(c, startSample, num);
        m = v > m ? v : m;
    }

    return m;
}

void SampleBuffer::findMinMax(int channel, int startSample, int num, float& highest, float& lowest) const noexcept
{
    const float* s = getReadPointer(channel, startSample);
    const int count = cutToChannel(startSample, num, numSamples);

    if (s == nullptr || count == 0 || isClearFlag != 0)
    {
        // Both results are set here too, so callers never see them uninitialised.
        highest = lowest = 0.0f;
        return;
    }

    findMaxAndMin(s, count, &highest, &lowest);
}

float SampleBuffer::getRMSLevel(int channel, int startSample, int num) const noexcept
{
    const float* s = getReadPointer(channel, startSample);
    const int count = cutToChannel(startSample, num, numSamples);

    if (s == nullptr || count == 0 || isClearFlag != 0)
        return 0.0f;

    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += (double) s[i] * (double) s[i];

    // Divides by the samples really read, not by num, so a range reaching past the channel's end
    // is not averaged with silence that is not there. The sum is kept in double to limit rounding
    // over long ranges.
    return (float) std::sqrt(sum / count);
}

// Works on one peak per channel: peaks of 0.8 and 0.5 give an average of 0.65 and a spread of 0.3.
// Without channels both results are 0.
void SampleBuffer::getMagnitudeSpread(float& average, float& spread, int startSample, int num) const noexcept
{
    average = spread = 0.0f;

    if (numChannels <= 0)
        return;

    float sum = 0.0f, largest = 0.0f, smallest = 1.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        const float m = getMagnitude(c, startSample, num);
        sum += m;
        largest = m > largest ? m : largest;
        smallest = m < smallest ? m : smallest;
    }

    average = sum / (float) numChannels;
    spread = largest - smallest;

    if (spread < 0.0f)
        spread = 0.0f;
}

//==============================================================================
void SampleBuffer::convertIntToFloat() noexcept
{
    // Integers and floats are both 4 bytes, so each sample is replaced where it lies. The leading
    // :: is needed because inside the class the plain name finds this method instead of the free
    // function. Call it only while the buffer holds integers, as nothing here can tell.
    for (int c = 0; c < numChannels; ++c)
    {
        float* d = getWritePointer(c);
        ::convertIntToFloat(d, reinterpret_cast<const VOKA::int32*>(d), numSamples);
    }
}

void SampleBuffer::convertFloatToInt() noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* d = getWritePointer(c);
        ::convertFloatToInt(reinterpret_cast<VOKA::int32*>(d), d, numSamples);
    }
}

// Equal flags read both sides; otherwise the one wanted goes to channel 0. The position in dests
// selects the side of the file and the pointer stored there selects the buffer's channel, so for
// the right side alone dests[1] points to channel 0. A mono file is read through dests[0]
// whichever flag is set.
void SampleBuffer::readFromAudioReader(VOKA::AudioFileReader& reader, int destStart, int num, int readerStartSample,
                                       bool useLeft, bool useRight)
{
    if (num <= 0)
        return;

    float* dests[2] = { nullptr, nullptr };

    if (useLeft == useRight)
    {
        dests[0] = getWritePointer(0, destStart);
        if (reader.numChannels >= 2)
            dests[1] = getWritePointer(1, destStart);
    }
    else if (useLeft || reader.numChannels == 1)
    {
        dests[0] = getWritePointer(0, destStart);
    }
    else
    {
        dests[1] = getWritePointer(0, destStart);
    }

    // The reader takes int pointers for either kind of data. Integer samples arrive in the float
    // memory and are converted in place below; floating-point data is already right.
    int* readerDests[2] = { reinterpret_cast<int*>(dests[0]), reinterpret_cast<int*>(dests[1]) };
    // frames the file cannot deliver come out as silence
    (void) reader.read(readerDests, readerStartSample, num);

    int numFilled = 0;

    for (float* d : dests)
    {
        if (d == nullptr)
            continue;

        ++numFilled;

        if (!reader.usesFloatingPointData)
            ::convertIntToFloat(d, reinterpret_cast<const VOKA::int32*>(d), num);
    }

    // A single side read into a buffer of two or more channels is doubled to channel 1. The write
    // pointers above have dropped the clear flag, so copyFrom really copies.
    if (numChannels > 1 && numFilled == 1)
        copyFrom(*this, 1, destStart, 0, destStart, num);
}

// Passes on at most two channels, limited by both the buffer and the writer; unused slots in the
// list stay null. After writing to an integer format the range holds integers, so its samples are
// no longer usable as floats.
bool SampleBuffer::writeToAudioWriter(VOKA::AudioFileWriter& writer, int startSample, int num, double gain)
{
    int channels = numChannels < writer.numChannels ? numChannels : writer.numChannels;
    channels = channels < 2 ? channels : 2;

    const int* list[3] = { nullptr, nullptr, nullptr };

    for (int c = 0; c < channels; ++c)
    {
        // The conversion happens in place through read pointers: the flag is not updated.
        float* d = const_cast<float*>(getReadPointer(c, startSample));

        if (!writer.usesFloatingPointData)
            ::convertFloatToInt(reinterpret_cast<VOKA::int32*>(d), d, num, gain);

        list[c] = reinterpret_cast<const int*>(d);
    }

    return writer.write(list, num);
}

void SampleBuffer::readFromPCMData(const void* data, int bitsPerSample, int strideInSamples, int destChannel,
                                   int destStart, int num, float gain, bool littleEndian) noexcept
{
    if ((unsigned int) destChannel >= (unsigned int) numChannels)
        return;

    const int bytesPerSample = bitsPerSample / 8;

    if ((bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32))
    {
        clearRange(destStart, num);
        return;
    }

    float* d = getWritePointer(destChannel, destStart);
    const auto* src = static_cast<const VOKA::uint8*>(data);
    // The stride counts samples, not bytes: for interleaved 16-bit stereo it is 2, which makes a
    // step of 4 bytes. data must already point to the wanted channel's first sample.
    const size_t step = (size_t) strideInSamples * (size_t) bytesPerSample;

    // Lets the cases below assemble values from the most significant byte down for both byte
    // orders. In little-endian 24-bit data, byte 0 is s[2].
    auto byteAt = [&](const VOKA::uint8* s, int i) -> VOKA::uint32 {
        // byte i counted from the most significant one
        return littleEndian ? s[bytesPerSample - 1 - i] : s[i];
    };

    for (int i = 0; i < num; ++i, src += step)
    {
        switch (bitsPerSample)
        {
            // 8-bit samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives about
            // 0.992, each times the gain.
            case 8: d[i] = (float) ((int) src[0] - 128) * (gain * 0.0078125f); break;
            case 16:
            {
                // The cast to a signed 16-bit type restores the sign: 0x8000 becomes -32768, which
                // times 1/32768 is -1.
                const auto v = (VOKA::int16)(VOKA::uint16)((byteAt(src, 0) << 8) | byteAt(src, 1));
                d[i] = (float) v * (gain * 3.0517578125e-05f);
                break;
            }
            case 24:
            {
                VOKA::int32 v = (VOKA::int32)((byteAt(src, 0) << 16) | (byteAt(src, 1) << 8) | byteAt(src, 2));
                // Bit 23 is the sign, but in a 32-bit integer it is just another digit, so 2^24 is
                // subtracted: 0xFFFFFF is 16777215 and becomes -1.
                if (v & 0x800000)
                    v -= 0x1000000;
                d[i] = (float) v * (gain / 8388607.0f);
                break;
            }
            default:
            {
                const auto v = (VOKA::int32)((byteAt(src, 0) << 24) | (byteAt(src, 1) << 16) | (byteAt(src, 2) << 8)
                                             | byteAt(src, 3));
                d[i] = (float) v * (gain * 4.656613e-10f);
                break;
            }
        }
    }
}

//==============================================================================
void SampleBuffer::addDenormalGuardNoise(int startSample, int num) noexcept
{
    // The index runs on from one channel to the next, so channels usually get different stretches
    // of the table. Each call starts at entry 0 again.
    int index = 0;

    for (int c = numChannels; --c >= 0;)
    {
        float* d = getWritePointer(c, startSample);

        for (int i = 0; i < num; ++i)
        {
            d[i] += noiseTable[index];
            index = (index + 1) % noiseTableSize;
        }
    }
}

void SampleBuffer::initialiseNoiseTable()
{
    // -500 dB is a factor of about 1e-25: far too quiet to hear, yet well above the 1.2e-38 or so
    // where floats become denormal. Entries lie within half of this level on either side of zero.
    const double level = dbToGain(-500.0f);
    auto& random = VOKA::RandomGenerator::getSystemRandom();

    for (int i = noiseTableSize; --i >= 0;)
        noiseTable[i] = (float) ((random.nextDouble() - 0.5) * level);
}

float SampleBuffer::getNoiseTableEntry(int index) noexcept
{
    // The unsigned comparison covers negative indices as well; anything outside the table reads as
    // 0.
    return (unsigned int) index < (unsigned int) noiseTableSize ? noiseTable[index] : 0.0f;
}
