/*
 * Allocates, grows, clears and frees two channels of float samples along with the length and write
 * position that describe them. Memory, length and position are changed together under bufferLock,
 * so a holder of the lock sees a matching set. Growing and freeing swap blocks under the lock and
 * leave the old memory to local variables that outlive it.
 */
#include "filters/DelayBufferBase.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace VOKA;

DelayBufferBase::DelayBufferBase() = default;

DelayBufferBase::~DelayBufferBase()
{
    channelData[1].setSize(0, false);
    channelData[0].setSize(0, false);
}

int DelayBufferBase::getLengthFor(int maxDelayMs, double sampleRate) noexcept
{
    // For 150 ms at 44100 Hz this is 151 * 44.1 = 6659.1, cut to 6659 samples.
    const double samples = (maxDelayMs + 1.0) * sampleRate / 1000.0;
    // The negated test also sends NaN to 0.
    if (!(samples > 0.0))
        return 0;
    // far beyond any delay the filters allow; keeps the byte size in range
    return samples < 100000000.0 ? (int) samples : 100000000;
}

void DelayBufferBase::allocateBuffer(int maxDelayMs, double sampleRate)
{
    const int length = getLengthFor(maxDelayMs, sampleRate);
    const ScopedLock sl(bufferLock);
    writePosition = 0;
    bufferLength = length;
    for (auto& c : channelData)
    {
        c.setSize(length * (int) sizeof(float), false);
        c.fill(0);
    }
}

void DelayBufferBase::ensureBufferSize(int maxDelayMs, double sampleRate)
{
    const int length = getLengthFor(maxDelayMs, sampleRate);
    if (length <= bufferLength)
        return;

    // made and zeroed before the lock; under it only the kept samples are copied
    MemoryBlock grown[2] = { MemoryBlock((length + 8) * (int) sizeof(float), true),
                             MemoryBlock((length + 8) * (int) sizeof(float), true) };
    {
        const ScopedLock sl(bufferLock);
        // Tested again because another thread may have resized the line between the first test and
        // the lock.
        if (length <= bufferLength)
            return;
        for (int i = 0; i < 2; ++i)
        {
            const int kept = std::min(channelData[i].getSize(), grown[i].getSize());
            if (kept > 0)
                std::memcpy(grown[i].getData(), channelData[i].getData(), (size_t) kept);
            std::swap(channelData[i], grown[i]);
        }
        bufferLength = length;
        // The kept samples stay at their old indexes, so a position inside the line remains valid.
        if (writePosition >= bufferLength)
            writePosition = 0;
    }
    // the old memory is released here, outside the lock
}

void DelayBufferBase::clearBuffer()
{
    const ScopedLock sl(bufferLock);
    for (auto& c : channelData)
        c.fill(0);
}

void DelayBufferBase::freeBuffer()
{
    MemoryBlock old[2];
    {
        const ScopedLock sl(bufferLock);
        writePosition = 0;
        bufferLength = 0;
        std::swap(old[0], channelData[0]);
        std::swap(old[1], channelData[1]);
    }
}
