// Readers that wait for missing blocks (renders, the sampler) queue requests
// from a pool made with the cache: a waiting reader allocates nothing.
#include "tests/support/AllocationCounter.h"
#include "tests/support/WaitLimit.h"
#include "tests/wave/CacheTestHelpers.h"

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using namespace wavetests;

namespace
{

class AudioFileCachePoolTest : public CacheTest
{
protected:
    static constexpr int blockSamples = AudioFileCache::blockNumSamples;

    /** Reads the whole file in small chunks with a time-out, as a render
        does; everything after the first chunk is counted. */
    struct Reader
    {
        const AudioFile& file;
        SampleBuffer dest;
        std::uint64_t allocations = 0;

        Reader(const AudioFile& f) : file(f), dest(2, f.getLengthInSamples()) {}

        void run()
        {
            const int length = file.getLengthInSamples();
            const int chunk = 4096;
            cache().readSamples(file, 0, chunk, dest, 0, true, true, testsupport::waitLimitMs);

            testsupport::AllocationCounter counter;
            for (int start = chunk; start < length; start += chunk)
                cache().readSamples(file, start, std::min(chunk, length - start), dest, start, true, true,
                                    testsupport::waitLimitMs);
            allocations = counter.allocations();
        }

        void expectPattern() const
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < dest.getNumSamples(); ++i)
                    ASSERT_EQ(dest.getReadPointer(ch)[i], patternSample(ch, i)) << "channel " << ch << " sample " << i;
        }
    };

    /** A miss with the shortest time-out: queues one request, waits one
        step, then gives up (the blocks are never loaded without a thread). */
    void missOnce(const AudioFile& f, int block)
    {
        SampleBuffer dest(2, 1);
        cache().readSamples(f, block * blockSamples, 1, dest, 0, true, true, 2);
    }
};

TEST_F(AudioFileCachePoolTest, WaitingReadersAllocateNothingWithTheThreadRunning)
{
    for (const int numReaders : { 1, 4 })
    {
        SCOPED_TRACE(numReaders);
        AudioFileCache::deleteInstanceForTesting();
        AudioFileCache::setThreadEnabledForTesting(true);
        const int capacity = cache().getRequestCapacityForTesting();

        // 12 blocks a file: every reader's blocks fit in the pool together,
        // so each block is a miss that only the reader's request loads.
        std::vector<std::unique_ptr<AudioFile>> files;
        std::vector<std::unique_ptr<Reader>> readers;
        for (int r = 0; r < numReaders; ++r)
        {
            const std::string name = "r" + std::to_string(numReaders) + "_" + std::to_string(r) + ".wav";
            files.push_back(std::make_unique<AudioFile>(writePattern(name, 2, 12 * blockSamples - 100), 0));
            readers.push_back(std::make_unique<Reader>(*files.back()));
        }

        std::vector<std::thread> threads;
        for (auto& reader : readers)
            threads.emplace_back([&reader] { reader->run(); });
        for (auto& t : threads)
            t.join();

        for (int r = 0; r < numReaders; ++r)
        {
            EXPECT_EQ(readers[(size_t) r]->allocations, 0u) << "reader " << r;
            readers[(size_t) r]->expectPattern();
            EXPECT_GE(cache().findBlockForTesting(*files[(size_t) r], 11), 0);
        }
        EXPECT_EQ(cache().getNumPoolOverflowsForTesting(), 0);
        EXPECT_EQ(cache().getRequestCapacityForTesting(), capacity);
        EXPECT_FALSE(cache().getAndClearMissedFlag(true));
    }
}

TEST_F(AudioFileCachePoolTest, AnExhaustedPoolFallsBackAndARecordHeldElsewhereIsNotReused)
{
    const AudioFile f(writePattern("f.wav", 2, 40 * blockSamples), 0);
    const AudioFile g(writePattern("g.wav", 2, 40 * blockSamples), 0);

    // No thread: every miss leaves its request queued until the pool runs out.
    int poolSize = 0;
    while (cache().getNumPoolOverflowsForTesting() == 0 && poolSize < 40)
        missOnce(f, poolSize++);
    --poolSize;
    ASSERT_GE(poolSize, 8);
    ASSERT_EQ(cache().getNumQueuedClientsForTesting(), poolSize + 1);

    // The first request, served while someone (as the cache thread does during
    // a load) still holds it: it must not be handed out again.
    const VOKA::ReferencePtr<AudioFileCacheClient> held(cache().getQueuedClientForTesting(0));
    ASSERT_EQ(held->file.getHashCode(), f.getHashCode());
    while (cache().getNumQueuedClientsForTesting() > 0)
        cache().runOnePass();

    // Every other record is free again: exactly poolSize - 1 misses fit.
    for (int block = 0; block < poolSize - 1; ++block)
        missOnce(g, block);
    EXPECT_EQ(cache().getNumPoolOverflowsForTesting(), 1);
    missOnce(g, poolSize);
    EXPECT_EQ(cache().getNumPoolOverflowsForTesting(), 2);
    EXPECT_EQ(held->file.getHashCode(), f.getHashCode());

    // The served requests loaded the right audio, and the queued ones still do.
    while (cache().getNumQueuedClientsForTesting() > 0)
        cache().runOnePass();
    cache().getAndClearMissedFlag(true);
    SampleBuffer dest(2, 2 * blockSamples);
    cache().readSamples(f, 3 * blockSamples, 2 * blockSamples, dest, 0, true, true, 0);
    cache().readSamples(g, 5 * blockSamples, blockSamples, dest, 0, true, true, 0);
    EXPECT_FALSE(cache().getAndClearMissedFlag(true));
    for (int i = 0; i < blockSamples; i += 97)
        ASSERT_EQ(dest.getReadPointer(1)[i], patternSample(1, 5 * blockSamples + i)) << i;
}

TEST_F(AudioFileCachePoolTest, ReleasingAFileFreesItsWaitingRequests)
{
    const AudioFile f(writePattern("f.wav", 2, 40 * blockSamples), 0);
    const AudioFile g(writePattern("g.wav", 2, 40 * blockSamples), 0);

    int poolSize = 0;
    while (cache().getNumPoolOverflowsForTesting() == 0 && poolSize < 40)
        missOnce(f, poolSize++);
    --poolSize;

    cache().releaseFile(f);
    EXPECT_EQ(cache().getNumQueuedClientsForTesting(), 0);

    for (int block = 0; block < poolSize; ++block)
        missOnce(g, block);
    EXPECT_EQ(cache().getNumPoolOverflowsForTesting(), 1);
    EXPECT_EQ(cache().getNumQueuedClientsForTesting(), poolSize);
}

} // namespace
