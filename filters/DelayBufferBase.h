#pragma once

#include "library/core/MemoryBlock.h"
#include "library/core/Mutex.h"

/** The two-channel circular line the chorus and the delay inherit beside
    AudioFilter. The owner reads and writes the channel memory by index while
    it holds bufferLock; how the line is read is the owner's business. */
class DelayBufferBase
{
public:
    DelayBufferBase();
    ~DelayBufferBase();

    DelayBufferBase(const DelayBufferBase&) = delete;
    DelayBufferBase& operator=(const DelayBufferBase&) = delete;

    /** One millisecond more than asked for, truncated. */
    static int getLengthFor(int maxDelayMs, double sampleRate) noexcept;

    /** A zeroed line of exactly the rule's length, position 0. */
    void allocateBuffer(int maxDelayMs, double sampleRate);
    /** Grows (never shrinks) the line, keeping its samples and zeroing the
        tail. The larger memory is made outside the lock, so a block in
        progress never waits on an allocation. */
    void ensureBufferSize(int maxDelayMs, double sampleRate);
    /** Zeroes both channels without moving the position. Takes the lock: the
        rendering thread calls it while the message thread may resize. */
    void clearBuffer();
    void freeBuffer();

    float* getChannel(int channel) noexcept { return static_cast<float*>(channelData[channel & 1].getData()); }

    int writePosition = 0;
    int bufferLength = 0;
    VOKA::Mutex bufferLock;
    VOKA::MemoryBlock channelData[2];
};
