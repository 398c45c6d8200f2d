/*
 * Exercises the storage of a two-channel delay line: allocating, growing, freeing and clearing.
 * The tests read and write bufferLength, writePosition and channelData directly, so they see the
 * raw state each call leaves. The last one clears the line on a second thread while the main
 * thread grows and frees it, with bufferLock guarding direct access to the samples.
 */
#include "filters/DelayBufferBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The end may lie past bufferLength as long as the storage reaches that far; an empty range
// passes.
bool allZero(DelayBufferBase& line, int channel, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (line.getChannel(channel)[i] != 0.0f)
            return false;
    return true;
}
} // namespace

TEST(DelayLineTest, AllocatesOneMillisecondMoreZeroedAtPositionZero)
{
    DelayBufferBase line;
    line.channelData[0].setSize(100 * (int) sizeof(float), false);
    line.channelData[0].fill(1);
    line.writePosition = 40;
    // The line starts out dirty, so the zeros and the position must come from this call. One extra
    // millisecond gives 151 * 44.1 = 6659.1, cut to 6659.
    line.allocateBuffer(150, 44100.0);
    EXPECT_EQ(line.bufferLength, 6659);
    EXPECT_EQ(line.writePosition, 0);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(line.channelData[c].getSize(), 6659 * (int) sizeof(float));
        EXPECT_TRUE(allZero(line, c, 0, 6659));
    }
}

TEST(DelayLineTest, GrowingKeepsEverySampleAndZeroesTheTailButNeverShrinks)
{
    DelayBufferBase line;
    line.allocateBuffer(10, 1000.0); // 11 samples
    ASSERT_EQ(line.bufferLength, 11);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 11; ++i)
            line.getChannel(c)[i] = (float) (c * 100 + i + 1);
    line.writePosition = 7;

    line.ensureBufferSize(10, 1000.0);
    line.ensureBufferSize(3, 1000.0);
    EXPECT_EQ(line.bufferLength, 11);
    EXPECT_EQ(line.writePosition, 7);
    EXPECT_EQ(line.getChannel(1)[10], 111.0f);

    line.ensureBufferSize(30, 1000.0);
    EXPECT_EQ(line.bufferLength, 31);
    EXPECT_EQ(line.writePosition, 7);
    // The storage holds eight samples past the new length, which the last check reads too, up to
    // index 38.
    EXPECT_GE(line.channelData[0].getSize(), (31 + 8) * (int) sizeof(float));
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(line.getChannel(c)[i], (float) (c * 100 + i + 1));
        EXPECT_TRUE(allZero(line, c, 11, 31 + 8));
    }
}

TEST(DelayLineTest, FreedLineGrowsZeroFilled)
{
    DelayBufferBase line;
    line.allocateBuffer(20, 1000.0);
    line.getChannel(0)[3] = 1.0f;
    line.freeBuffer();
    EXPECT_EQ(line.bufferLength, 0);
    EXPECT_EQ(line.channelData[0].getSize(), 0);
    line.ensureBufferSize(20, 1000.0);
    EXPECT_EQ(line.bufferLength, 21);
    EXPECT_TRUE(allZero(line, 0, 0, 21));
    EXPECT_TRUE(allZero(line, 1, 0, 21));
}

TEST(DelayLineTest, ClearingOnAnotherThreadWhileTheLineGrowsIsSafe)
{
    DelayBufferBase line;
    line.allocateBuffer(1, 44100.0);
    std::atomic<bool> done { false };
    std::thread renderer([&] {
        while (!done.load())
        {
            line.clearBuffer();
            // The length must be read under the lock: after a free it is 0 and the index would be
            // -1.
            const VOKA::ScopedLock sl(line.bufferLock);
            if (line.bufferLength > 0)
                line.getChannel(1)[line.bufferLength - 1] = 1.0f;
        }
    });
    for (int ms = 2; ms < 400; ++ms)
        line.ensureBufferSize(ms, 44100.0);
    line.freeBuffer();
    line.ensureBufferSize(5, 44100.0);
    done = true;
    renderer.join();
    // After the join nothing can write the 1.0 back, so the whole channel must read zero.
    line.clearBuffer();
    EXPECT_TRUE(allZero(line, 1, 0, line.bufferLength));
}
