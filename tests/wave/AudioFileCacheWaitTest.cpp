// Readers with a time-out (renders, the sampler) sleep until the cache thread
// has handled their block instead of polling, ask once for a run of blocks,
// and still end at their time-out when a file cannot be read.
#include "tests/wave/CacheTestHelpers.h"
#include "tests/support/WaitLimit.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace wavetests;

namespace
{

class AudioFileCacheWaitTest : public CacheTest
{
protected:
    static constexpr int blockSamples = AudioFileCache::blockNumSamples;

    static void expectPattern(const SampleBuffer& dest, int fileStart, int count)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(dest.getReadPointer(ch)[i], patternSample(ch, fileStart + i)) << ch << " " << i;
    }

    static void expectSilent(const SampleBuffer& dest)
    {
        for (int ch = 0; ch < dest.getNumChannels(); ++ch)
            for (int i = 0; i < dest.getNumSamples(); ++i)
                ASSERT_EQ(dest.getReadPointer(ch)[i], 0.0f) << ch << " " << i;
    }
};

TEST_F(AudioFileCacheWaitTest, AWaitingReaderSleepsOnlyUntilEachOfItsBlocksIsLoaded)
{
    // Every sleep ends with one of the reader's own blocks loaded: a reader
    // polling in fixed steps would sleep several times a block on a busy core,
    // and one asking per block would queue a request per block.
    struct Case
    {
        const char* name;
        int start, count, chunk;
    };
    const Case cases[] = {
        { "one read of six blocks", 0, 6 * blockSamples - 100, 6 * blockSamples },
        { "one read starting and ending inside blocks", blockSamples - 10, 3 * blockSamples + 20, 4 * blockSamples },
        { "a render's small reads", 100, 5 * blockSamples, 4096 },
    };

    int fileNumber = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioFileCache::deleteInstanceForTesting();
        AudioFileCache::setThreadEnabledForTesting(true);
        const AudioFile f(writePattern("w" + std::to_string(fileNumber++) + ".wav", 2, 7 * blockSamples), 0);

        SampleBuffer dest(2, c.count);
        for (int done = 0; done < c.count; done += c.chunk)
        {
            const int n = std::min(c.chunk, c.count - done);
            cache().readSamples(f, c.start + done, n, dest, done, true, true, testsupport::waitLimitMs);
        }

        expectPattern(dest, c.start, c.count);
        EXPECT_FALSE(cache().getAndClearMissedFlag(true));

        const int firstBlock = c.start / blockSamples;
        const int numBlocks = (c.start + c.count - 1) / blockSamples - firstBlock + 1;
        const int numReads = (c.count + c.chunk - 1) / c.chunk;
        // A request per read that missed, never more than one per block.
        EXPECT_GE(cache().getNumWaitingRequestsForTesting(), 1);
        EXPECT_LE(cache().getNumWaitingRequestsForTesting(), std::min(numReads, numBlocks));
        EXPECT_LE(cache().getNumReaderWaitsForTesting(), numBlocks);
        EXPECT_EQ(cache().getNumReaderRetriesForTesting(), 0);
        EXPECT_EQ(cache().getNumPoolOverflowsForTesting(), 0);
    }
}

TEST_F(AudioFileCacheWaitTest, ABlockServedToAnotherReaderMeanwhileIsNotAskedForAgain)
{
    // The test drives the passes; two readers of the same file overlap.
    const AudioFile f(writePattern("a.wav", 2, 4 * blockSamples), 0);
    ASSERT_EQ(f.getLengthInSamples(), 4 * blockSamples); // read its header before two threads share it
    std::atomic<bool> done { false };
    std::thread passes([&] {
        while (!done.load())
        {
            cache().runOnePass();
            std::this_thread::yield();
        }
    });

    SampleBuffer a(2, 4 * blockSamples), b(2, 2 * blockSamples);
    std::thread other([&] {
        cache().readSamples(f, 2 * blockSamples, 2 * blockSamples, b, 0, true, true, testsupport::waitLimitMs);
    });
    cache().readSamples(f, 0, 4 * blockSamples, a, 0, true, true, testsupport::waitLimitMs);
    other.join();
    done = true;
    passes.join();
    // A reader whose blocks another request brought in may return before the
    // cache has taken its own request off the queue; the next passes do.
    for (int i = 0; i < 16 && cache().getNumQueuedClientsForTesting() != 0; ++i)
        cache().runOnePass();

    expectPattern(a, 0, 4 * blockSamples);
    expectPattern(b, 2 * blockSamples, 2 * blockSamples);
    EXPECT_LE(cache().getNumWaitingRequestsForTesting(), 2);
    EXPECT_EQ(cache().getNumReaderRetriesForTesting(), 0);
    EXPECT_EQ(cache().getNumQueuedClientsForTesting(), 0);
}

TEST_F(AudioFileCacheWaitTest, AnUnreadableFileEndsAtTheTimeOutWithoutSpinning)
{
    constexpr int timeOutMs = 30;
    struct Case
    {
        const char* name;
        bool threadRunning;
    };
    const Case cases[] = {
        // Each load fails and wakes the reader: it asks again every 2 ms at most.
        { "loads fail", true },
        // Nothing ever serves the request: one sleep for the whole time-out.
        { "no cache thread", false },
    };

    int fileNumber = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioFileCache::deleteInstanceForTesting();
        AudioFileCache::setThreadEnabledForTesting(c.threadRunning);

        // The reader's copy holds the file open; the cache's own copy finds it gone.
        const VOKA::File source = writePattern("u" + std::to_string(fileNumber++) + ".wav", 2, 3 * blockSamples);
        const AudioFile f(source, 0);
        ASSERT_EQ(f.getLengthInSamples(), 3 * blockSamples);
        ASSERT_TRUE(source.deleteFile());
        ASSERT_EQ(f.getLengthInSamples(), 3 * blockSamples);

        SampleBuffer dest(2, 3 * blockSamples);
        dest.clear();
        cache().readSamples(f, 0, 3 * blockSamples, dest, 0, true, true, timeOutMs);

        expectSilent(dest);
        EXPECT_TRUE(cache().getAndClearMissedFlag(true));
        const int retries = cache().getNumReaderRetriesForTesting();
        if (c.threadRunning)
        {
            EXPECT_GE(retries, 1);
            EXPECT_LE(retries, timeOutMs / 2 + 1);
        }
        else
        {
            EXPECT_EQ(retries, 0);
        }
        // Every request and sleep is paid for by a retry's pause (or is the first).
        EXPECT_LE(cache().getNumWaitingRequestsForTesting(), retries + 1);
        EXPECT_LE(cache().getNumReaderWaitsForTesting(), 2 * (retries + 1));
    }
}

TEST_F(AudioFileCacheWaitTest, ReleasingTheFileWakesTheReaderWhichThenAsksAgain)
{
    // No thread: the reader sleeps on its request until the file is released,
    // then asks again and is served.
    const AudioFile f(writePattern("r.wav", 2, 2 * blockSamples), 0);
    SampleBuffer dest(2, 2 * blockSamples);
    std::thread reader(
        [&] { cache().readSamples(f, 0, 2 * blockSamples, dest, 0, true, true, testsupport::waitLimitMs); });

    testsupport::MessagePump pump;
    ASSERT_TRUE(pump.runUntil([&] { return cache().getNumReaderWaitsForTesting() >= 1; }));
    cache().releaseFile(f);

    // The retry queues the same request again; serve it until the reader is done.
    std::atomic<bool> finished { false };
    std::thread waiter([&] {
        reader.join();
        finished = true;
    });
    while (!finished.load())
    {
        cache().runOnePass();
        std::this_thread::yield();
    }
    waiter.join();

    expectPattern(dest, 0, 2 * blockSamples);
    EXPECT_GE(cache().getNumReaderRetriesForTesting(), 1);
    EXPECT_EQ(cache().getNumPoolOverflowsForTesting(), 0);
}

TEST_F(AudioFileCacheWaitTest, ForgettingAllBlocksAtAnyPointOfAWaitingReadNeverLeavesTheReaderWaiting)
{
    // The application forgets every block when it comes back to the front, at
    // any moment of a render's read. Whatever the moment, the reader is told,
    // asks again and gets the file's audio: a reader left sleeping would end
    // at its time-out with silence and the missed flag raised.
    struct Case
    {
        const char* name;
        std::vector<int> onHandled; // forget after the n-th block a pass handled, before the reader is told
        std::vector<int> onCopy;    // forget while the reader copies its n-th block
        bool blocksAlreadyIn;
    };
    const Case cases[] = {
        { "the first block loaded", { 0 }, {}, false },
        { "a middle block loaded", { 1 }, {}, false },
        { "the last block loaded", { 2 }, {}, false },
        { "each of the first three loads", { 0, 1, 2 }, {}, false },
        { "while a middle block is copied", {}, { 1 }, false },
        { "while the last block is copied", {}, { 2 }, false },
        { "a load and then the copy of the block after it", { 1 }, { 2 }, false },
        { "a read that found its blocks in the pool", {}, { 0 }, true },
        { "a read that found its blocks, then a reload", { 0 }, { 1 }, true },
    };

    constexpr int numBlocks = 3;
    const int start = blockSamples / 2;
    const int count = numBlocks * blockSamples - blockSamples; // inside blocks 0 to 2

    int fileNumber = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioFileCache::deleteInstanceForTesting();
        const AudioFile f(writePattern("f" + std::to_string(fileNumber++) + ".wav", 2, 4 * blockSamples), 0);
        ASSERT_EQ(f.getLengthInSamples(), 4 * blockSamples);
        if (c.blocksAlreadyIn)
            loadWholeFile(f);

        std::atomic<int> handled { 0 }, copies { 0 }, forgets { 0 };
        const auto has = [](const std::vector<int>& v, int n) { return std::find(v.begin(), v.end(), n) != v.end(); };
        AudioFileCache::setAfterBlockHandledHookForTesting([&](int) {
            if (has(c.onHandled, handled++))
            {
                cache().forgetAllBlocks();
                ++forgets;
            }
        });
        AudioFileCache::setAfterCopyHookForTesting([&] {
            if (has(c.onCopy, copies++))
            {
                cache().forgetAllBlocks();
                ++forgets;
            }
        });

        std::atomic<bool> done { false };
        std::thread passes([&] {
            while (!done.load())
            {
                cache().runOnePass();
                std::this_thread::yield();
            }
        });

        SampleBuffer dest(2, count);
        dest.clear();
        cache().readSamples(f, start, count, dest, 0, true, true, testsupport::waitLimitMs);
        done = true;
        passes.join();
        AudioFileCache::setAfterBlockHandledHookForTesting(nullptr);
        AudioFileCache::setAfterCopyHookForTesting(nullptr);

        expectPattern(dest, start, count);
        EXPECT_FALSE(cache().getAndClearMissedFlag(true));
        EXPECT_EQ(forgets.load(), (int) (c.onHandled.size() + c.onCopy.size()));
        // Each forgetting costs the reader at most one pause and one request.
        EXPECT_LE(cache().getNumReaderRetriesForTesting(), forgets.load());
        EXPECT_LE(cache().getNumWaitingRequestsForTesting(), 1 + forgets.load());
    }
}

} // namespace

// Renders in tests run with the test's clock standing still: a block that
// never comes still ends the read at its time-out, in real time.
TEST_F(AudioFileCacheWaitTest, AStoppedTestClockDoesNotStretchTheTimeOut)
{
    testsupport::MessagePump pump; // its clock is the library's while it lives
    const VOKA::File source = writePattern("gone.wav", 2, blockSamples);
    const AudioFile f(source, 0);
    ASSERT_EQ(f.getLengthInSamples(), blockSamples); // the reader's copy keeps it open
    ASSERT_TRUE(source.deleteFile());

    SampleBuffer dest(2, 100);
    cache().readSamples(f, 0, 100, dest, 0, true, true, 20);
    EXPECT_TRUE(cache().getAndClearMissedFlag(true));
}
