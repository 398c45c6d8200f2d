#include "tests/support/VirtualClock.h"
#include "tests/support/WaitLimit.h"
#include "tests/wave/CacheTestHelpers.h"

#include "library/core/ThreadEvent.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace wavetests;

namespace
{

class AudioFileCacheTest : public CacheTest
{};

TEST_F(AudioFileCacheTest, SizesAreClampedAndSetTheReadAhead)
{
    struct Case
    {
        int request, size, blocks;
        double readAhead;
    };
    const Case cases[] = {
        { 5, 10, 80, 2.0 }, // below the minimum
        { 40, 40, 320, 5.0 },
        { 12, 12, 96, 2.0 }, // 1.5 raised
    };
    for (const Case& c : cases)
    {
        cache().setCacheSize(c.request);
        EXPECT_EQ(cache().getCacheSize(), c.size) << c.request;
        EXPECT_EQ(cache().getNumBlocks(), c.blocks) << c.request;
        EXPECT_DOUBLE_EQ(cache().getReadAheadSeconds(), c.readAhead) << c.request;
        EXPECT_EQ(getAppSettingInt("cacheSize", 0), c.size);
    }
    EXPECT_DOUBLE_EQ(AudioFileCache::getReadAheadSecondsFor(100), 10.0); // a pool not worth allocating here
    EXPECT_EQ(AudioFileCache::getMaximumCacheSize(), 150);               // a 512 MB machine
    AudioFileCache::setPhysicalMemoryMbForTesting(128);
    EXPECT_EQ(AudioFileCache::getMaximumCacheSize(), 96);
    AudioFileCache::setPhysicalMemoryMbForTesting(20);
    cache().setCacheSize(100000); // above the maximum
    EXPECT_EQ(cache().getCacheSize(), 15);
    EXPECT_EQ(cache().getNumBlocks(), 120);
}

TEST_F(AudioFileCacheTest, ReadsOutsideTheFileAreSilent)
{
    const AudioFile f(writePattern("a.wav", 2, 20000), 0);
    loadWholeFile(f);

    SampleBuffer dest(2, 300);
    struct Case
    {
        int start, firstData, lastData; // dest range holding file samples
    };
    for (const Case& c :
         { Case { -100, 100, 300 }, Case { 19900, 0, 100 }, Case { -400, 300, 300 }, Case { 25000, 0, 0 } })
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 300; ++i)
                dest.getWritePointer(ch)[i] = 9.0f;
        cache().readSamples(f, c.start, 300, dest, 0, true, true, 0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 300; ++i)
            {
                const bool inFile = i >= c.firstData && i < c.lastData;
                const float expected = inFile ? patternSample(ch, c.start + i) : 0.0f;
                ASSERT_EQ(dest.getReadPointer(ch)[i], expected) << c.start << " " << ch << " " << i;
            }
    }
    EXPECT_FALSE(cache().getAndClearMissedFlag(true));
}

TEST_F(AudioFileCacheTest, ReadsAcrossBlocksGiveTheExactSamples)
{
    const AudioFile f(writePattern("a.wav", 2, 40000), 0);
    loadWholeFile(f);
    SampleBuffer dest(2, 20000);
    cache().readSamples(f, 10000, 20000, dest, 0, true, true, 0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(dest.getReadPointer(ch)[i], patternSample(ch, 10000 + i)) << i;
}

TEST_F(AudioFileCacheTest, EveryBlockOfAFullPoolIsFoundAndAnEvictedOneIsNot)
{
    // A full pool puts many blocks on the same lookup slot: each must still be
    // found (and read right), and a block reused for another file must not be.
    constexpr int blockSamples = AudioFileCache::blockNumSamples;
    const int numBlocks = cache().getNumBlocks();
    const int perFile = 20;
    std::vector<std::unique_ptr<AudioFile>> files;
    for (int i = 0; i * perFile < numBlocks; ++i)
    {
        files.push_back(std::make_unique<AudioFile>(
            writePattern("full" + std::to_string(i) + ".wav", 2, perFile * blockSamples), 0));
        loadWholeFile(*files.back());
    }

    SampleBuffer dest(2, 1);
    for (int b = 0; b < numBlocks; ++b)
    {
        const AudioFile& f = *files[(size_t) (b / perFile)];
        const int index = b % perFile;
        ASSERT_GE(cache().findBlockForTesting(f, index), 0) << b;
        cache().readSamples(f, index * blockSamples + 29, 1, dest, 0, true, true, 0);
        ASSERT_EQ(dest.getReadPointer(1)[0], patternSample(1, index * blockSamples + 29)) << b;
    }
    EXPECT_FALSE(cache().getAndClearMissedFlag(true));

    // One more file's block takes the least recently used entry.
    const AudioFile extra(writePattern("extra.wav", 2, blockSamples), 0);
    const int entry = cache().findBlockForTesting(*files[0], 0);
    cache().loadBlockForTesting(entry, extra, 0);
    EXPECT_LT(cache().findBlockForTesting(*files[0], 0), 0);
    EXPECT_EQ(cache().findBlockForTesting(extra, 0), entry);
    cache().readSamples(*files[0], 5, 1, dest, 0, true, true, 0);
    EXPECT_TRUE(cache().getAndClearMissedFlag(true));
}

TEST_F(AudioFileCacheTest, AClientWithADelayIsSkippedForThatManyPasses)
{
    const AudioFile f(writePattern("a.wav", 1, 1000), 0);
    const VOKA::ReferencePtr<AudioFileCacheClient> client(new AudioFileCacheClient(f));
    EXPECT_TRUE(cache().requestReadAhead(client.get(), 0, 1000, 3 * 16384));
    for (int pass = 0; pass < 3; ++pass)
    {
        cache().runOnePass();
        EXPECT_EQ(cache().findBlockForTesting(f, 0), -1) << pass;
    }
    cache().runOnePass();
    EXPECT_GE(cache().findBlockForTesting(f, 0), 0);
    EXPECT_EQ(cache().getNumQueuedClientsForTesting(), 0);
}

TEST_F(AudioFileCacheTest, OneChannelReadsWriteOnlyTheFirstDestinationChannel)
{
    const AudioFile f(writePattern("a.wav", 2, 1000), 0);
    loadWholeFile(f);
    for (int source = 0; source < 2; ++source)
    {
        SampleBuffer dest(2, 100);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 100; ++i)
                dest.getWritePointer(ch)[i] = 9.0f;
        cache().readSamples(f, 50, 100, dest, 0, source == 0, source == 1, 0);
        for (int i = 0; i < 100; ++i)
        {
            ASSERT_EQ(dest.getReadPointer(0)[i], patternSample(source, 50 + i));
            ASSERT_EQ(dest.getReadPointer(1)[i], 9.0f);
        }
    }
}

TEST_F(AudioFileCacheTest, LoopedReadsWrapAndTinyLoopsAreSilent)
{
    const AudioFile f(writePattern("a.wav", 1, 44100), 0);
    loadWholeFile(f);
    SampleBuffer dest(1, 500);

    // a 100-sample loop from sample 1000
    cache().readLoopedSamples(f, 250, 500, dest, 0, true, true, 1000.0 / 44100.0, 100.0 / 44100.0, 0);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(dest.getReadPointer(0)[i], patternSample(0, 1000 + (250 + i) % 100)) << i;

    for (double loopLength : { 0.0, 1.0 / 44100.0, 1.9 / 44100.0, 1.0e-12, -5.0, 1.0e30 })
    {
        for (int i = 0; i < 500; ++i)
            dest.getWritePointer(0)[i] = 9.0f;
        cache().readLoopedSamples(f, 7, 500, dest, 0, true, true, 0.0, loopLength, 0);
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(dest.getReadPointer(0)[i], 0.0f) << loopLength;
    }
}

TEST_F(AudioFileCacheTest, AMissWithoutTimeOutIsSilentAndFlagged)
{
    const AudioFile f(writePattern("a.wav", 2, 1000), 0);
    SampleBuffer dest(2, 100);
    for (int i = 0; i < 100; ++i)
        dest.getWritePointer(0)[i] = 9.0f;

    // No pass ever runs and another thread holds the request lock: a read that
    // waited for the block or for the lock would never return.
    std::atomic<int> state { 0 };
    std::thread holder([&] {
        const VOKA::ScopedLock sl(cache().getLockForTesting());
        state = 1;
        while (state.load() != 2)
            std::this_thread::yield();
    });
    while (state.load() != 1)
        std::this_thread::yield();
    cache().readSamples(f, 0, 100, dest, 0, true, true, 0);
    state = 2;
    holder.join();

    EXPECT_EQ(dest.getMagnitude(0, 0, 100), 0.0f);
    EXPECT_TRUE(cache().getAndClearMissedFlag(false));
    EXPECT_TRUE(cache().getAndClearMissedFlag(true));
    EXPECT_FALSE(cache().getAndClearMissedFlag(true));
}

TEST_F(AudioFileCacheTest, AReadWithATimeOutWaitsForTheBlock)
{
    const AudioFile f(writePattern("a.wav", 2, 30000), 0);
    std::atomic<bool> done { false };
    std::thread cacheThread([&] {
        while (!done.load())
        {
            cache().runOnePass();
            std::this_thread::yield();
        }
    });

    SampleBuffer dest(2, 20000);
    cache().readSamples(f, 5000, 20000, dest, 0, true, true, testsupport::waitLimitMs);
    done = true;
    cacheThread.join();

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(dest.getReadPointer(ch)[i], patternSample(ch, 5000 + i)) << i;
    EXPECT_FALSE(cache().getAndClearMissedFlag(true));
}

TEST_F(AudioFileCacheTest, TheRealThreadServesReadAhead)
{
    AudioFileCache::deleteInstanceForTesting();
    AudioFileCache::setThreadEnabledForTesting(true);
    const AudioFile f(writePattern("a.wav", 2, 50000), 0);
    const VOKA::ReferencePtr<AudioFileCacheClient> client(new AudioFileCacheClient(f));
    cache().requestReadAhead(client.get(), 0, 50000, 0);

    testsupport::MessagePump pump;
    EXPECT_TRUE(pump.runUntil([&] { return cache().findBlockForTesting(f, 3) >= 0; }));
}

TEST_F(AudioFileCacheTest, ReleasingAFileDropsItsClientsAndBlocks)
{
    const AudioFile a(writePattern("a.wav", 2, 40000), 0);
    const AudioFile b(writePattern("b.wav", 2, 40000), 0);
    loadWholeFile(a);
    loadWholeFile(b);

    const VOKA::ReferencePtr<AudioFileCacheClient> ca(new AudioFileCacheClient(a)), cb(new AudioFileCacheClient(b));
    cache().requestReadAhead(ca.get(), 0, 40000, 16384 * 10);
    cache().requestReadAhead(cb.get(), 0, 40000, 16384 * 10);
    EXPECT_EQ(cache().getNumQueuedClientsForTesting(), 2);
    EXPECT_EQ(ca->getReferenceCount(), 2);

    cache().releaseFile(a);
    EXPECT_EQ(cache().getNumQueuedClientsForTesting(), 1);
    EXPECT_EQ(ca->getReferenceCount(), 1);
    for (int block = 0; block < 3; ++block)
    {
        EXPECT_EQ(cache().findBlockForTesting(a, block), -1);
        EXPECT_GE(cache().findBlockForTesting(b, block), 0);
    }

    // released blocks are the first to be reused
    loadWholeFile(a);
    EXPECT_GE(cache().findBlockForTesting(b, 2), 0);
}

TEST_F(AudioFileCacheTest, AReadAheadRequestNeverWaitsForTheLock)
{
    const AudioFile f(writePattern("a.wav", 1, 1000), 0);
    const VOKA::ReferencePtr<AudioFileCacheClient> client(new AudioFileCacheClient(f));

    std::atomic<int> state { 0 };
    std::thread holder([&] {
        const VOKA::ScopedLock sl(cache().getLockForTesting());
        state = 1;
        while (state.load() != 2)
            std::this_thread::yield();
    });
    while (state.load() != 1)
        std::this_thread::yield();

    EXPECT_FALSE(cache().requestReadAhead(client.get(), 0, 1000, 0));
    state = 2;
    holder.join();
    EXPECT_TRUE(cache().requestReadAhead(client.get(), 0, 1000, 0));
    EXPECT_EQ(cache().getNumQueuedClientsForTesting(), 1);
}

//==============================================================================
// Read-ahead shares the pool between the streams that play: a hint that asks
// past a file's end, or more streams than the pool holds at once, must never
// push out the blocks that are about to play.
namespace
{
class ReadAheadShareTest : public AudioFileCacheTest
{
protected:
    static constexpr int blockSamples = AudioFileCache::blockNumSamples;

    /** Files of numBlocks blocks each, and a client for each. */
    void makeStreams(int numStreams, int numBlocks)
    {
        for (int i = 0; i < numStreams; ++i)
        {
            files.push_back(std::make_unique<AudioFile>(
                writePattern("s" + std::to_string(i) + ".wav", 2, numBlocks * blockSamples), 0));
            clients.push_back(new AudioFileCacheClient(*files.back()));
        }
    }

    static void serveAll()
    {
        while (cache().getNumQueuedClientsForTesting() > 0)
            cache().runOnePass();
    }

    /** The blocks of a file in the pool, from the first on without a gap. */
    static int blocksInFromTheStart(const AudioFile& f)
    {
        int n = 0;
        while (cache().findBlockForTesting(f, n) >= 0)
            ++n;
        return n;
    }

    std::vector<std::unique_ptr<AudioFile>> files;
    std::vector<VOKA::ReferencePtr<AudioFileCacheClient>> clients;
};
} // namespace

TEST_F(ReadAheadShareTest, AHintStopsAtTheEndOfItsFile)
{
    const AudioFile f(writePattern("short.wav", 2, 3 * blockSamples - 100), 0);
    const VOKA::ReferencePtr<AudioFileCacheClient> client(new AudioFileCacheClient(f));
    ASSERT_TRUE(cache().requestReadAhead(client.get(), 0, 10 * blockSamples, 0));
    int passes = 0;
    while (cache().getNumQueuedClientsForTesting() > 0 && passes < 20)
    {
        cache().runOnePass();
        ++passes;
    }

    EXPECT_EQ(blocksInFromTheStart(f), 3);
    for (int b = 3; b < 10; ++b)
        EXPECT_LT(cache().findBlockForTesting(f, b), 0) << "block " << b << " lies past the end";
    EXPECT_LE(passes, 4);
}

TEST_F(ReadAheadShareTest, StreamsAskingForMoreThanThePoolHoldsEachKeepTheirNextBlocks)
{
    // The test pool holds 80 blocks; six streams asking 20 blocks each want 120.
    const int numBlocks = cache().getNumBlocks();
    ASSERT_EQ(numBlocks, 80);
    makeStreams(6, 30);
    for (auto& c : clients)
        ASSERT_TRUE(cache().requestReadAhead(c.get(), 0, 20 * blockSamples, 0));
    serveAll();

    EXPECT_EQ(cache().getNumActiveStreams(), 6);
    const int share = numBlocks * 3 / 4 / 6;
    EXPECT_EQ(cache().getReadAheadBlocksPerStream(), share);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(blocksInFromTheStart(*files[i]), share) << "stream " << i;

    // A second's playing later they ask again from there: still all in.
    for (auto& c : clients)
        ASSERT_TRUE(cache().requestReadAhead(c.get(), 3 * blockSamples, 20 * blockSamples, 0));
    serveAll();
    for (size_t i = 0; i < files.size(); ++i)
        for (int b = 3; b < 3 + share; ++b)
            EXPECT_GE(cache().findBlockForTesting(*files[i], b), 0) << "stream " << i << " block " << b;
    EXPECT_FALSE(cache().getAndClearMissedFlag(true));
}

TEST_F(ReadAheadShareTest, StreamsThatStoppedAskingGiveBackTheirShare)
{
    testsupport::VirtualClock clock;
    makeStreams(6, 2);
    for (auto& c : clients)
        cache().requestReadAhead(c.get(), 0, blockSamples, 0);
    serveAll();
    EXPECT_EQ(cache().getNumActiveStreams(), 6);

    struct Step
    {
        int advanceMs, streamsAsking, activeAfter;
    };
    // streams count for this two-second period and the one before
    for (const Step& s : { Step { 2000, 2, 6 }, Step { 2000, 2, 2 }, Step { 5000, 1, 1 } })
    {
        clock.advance(s.advanceMs);
        for (int i = 0; i < s.streamsAsking; ++i)
            cache().requestReadAhead(clients[(size_t) i].get(), 0, blockSamples, 0);
        serveAll();
        EXPECT_EQ(cache().getNumActiveStreams(), s.activeAfter) << s.advanceMs << " " << s.streamsAsking;
    }
    EXPECT_EQ(cache().getReadAheadBlocksPerStream(), 60);

    // a client reading ahead for another stream (a loop's wrap) is no stream of its own
    const VOKA::ReferencePtr<AudioFileCacheClient> wrap(new AudioFileCacheClient(*files[5]));
    wrap->countsAsStream = false;
    cache().requestReadAhead(wrap.get(), 0, blockSamples, 0);
    EXPECT_EQ(cache().getNumActiveStreams(), 1);
    // and a share never drops below what a once-a-second hint needs
    for (int i = 0; i < 40; ++i)
    {
        clients.push_back(new AudioFileCacheClient(*files[0]));
        cache().requestReadAhead(clients.back().get(), 0, blockSamples, 0);
    }
    EXPECT_EQ(cache().getReadAheadBlocksPerStream(), AudioFileCache::minBlocksPerStream);
    serveAll();
}

TEST_F(AudioFileCacheTest, AUseCounterPastTwoToThe31KeepsHitting)
{
    AudioFileCache::setUseCounterForTesting(2147483647LL - 10);
    const AudioFile f(writePattern("a.wav", 2, 1000), 0);
    loadWholeFile(f);

    SampleBuffer dest(2, 100);
    for (int i = 0; i < 100; ++i)
    {
        cache().readSamples(f, i, 100, dest, 0, true, true, 0);
        ASSERT_EQ(dest.getReadPointer(0)[0], patternSample(0, i));
    }
    EXPECT_GT(AudioFileCache::getUseCounterForTesting(), 2147483647LL);
    EXPECT_FALSE(cache().getAndClearMissedFlag(true));

    // and the order of use still picks the oldest block for reuse
    const AudioFile g(writePattern("b.wav", 2, 1000), 0);
    loadWholeFile(g);
    EXPECT_GE(cache().findBlockForTesting(f, 0), 0);
}

TEST_F(AudioFileCacheTest, ABlockReloadedDuringTheCopyCountsAsAMiss)
{
    const AudioFile a(writePattern("a.wav", 2, 1000), 0);
    const AudioFile b(writePattern("b.wav", 2, 1000), 0);
    loadWholeFile(a);
    const int entry = cache().findBlockForTesting(a, 0);
    ASSERT_GE(entry, 0);

    int calls = 0;
    AudioFileCache::setAfterCopyHookForTesting([&] {
        if (calls++ == 0)
            cache().loadBlockForTesting(entry, b, 0);
    });

    SampleBuffer dest(2, 100);
    cache().readSamples(a, 0, 100, dest, 0, true, true, 0);
    EXPECT_EQ(dest.getMagnitude(0, 0, 100), 0.0f);
    EXPECT_EQ(dest.getMagnitude(1, 0, 100), 0.0f);
    EXPECT_TRUE(cache().getAndClearMissedFlag(true));

    // the block now holds b, and reads of b are whole again
    cache().readSamples(b, 0, 100, dest, 0, true, true, 0);
    EXPECT_EQ(dest.getReadPointer(0)[10], patternSample(0, 10));
    EXPECT_FALSE(cache().getAndClearMissedFlag(true));
}

namespace
{
/** The inverse of an odd number modulo 2^32, by Newton's iteration. */
VOKA::uint32 inverseOf(VOKA::uint32 odd)
{
    VOKA::uint32 x = odd;
    for (int i = 0; i < 5; ++i)
        x *= 2u - odd * x;
    return x;
}
} // namespace

// A path whose hash is 0 is as good a key as any other: a block the cache
// forgot (its key cleared, its place in the use order kept) must not pass
// for that file's audio, neither to a reader nor to the cache thread.
TEST_F(AudioFileCacheTest, AForgottenBlockIsNeverTakenForAFileWhosePathHashesToZero)
{
    const AudioFile a(writeSine("a.wav", 2, 1000, 441.0, 44100.0), 0);
    loadWholeFile(a);
    ASSERT_GE(cache().findBlockForTesting(a, 0), 0);
    cache().forgetAllBlocks();

    // Seven characters from the 31 between '`' and '~' (none changes case)
    // before ".wav" reach any hash: choose them so that the whole path's is 0.
    const VOKA::String anyName = file("x.wav").fullPath;
    const VOKA::String prefix = anyName.substring(0, anyName.length() - 5);
    VOKA::uint32 pow7 = 1, ones = 0;
    for (int i = 0; i < 7; ++i)
    {
        ones = ones * 31u + 1u;
        pow7 *= 31u;
    }
    const VOKA::uint32 pow4 = 31u * 31u * 31u * 31u;
    const VOKA::uint32 wanted = (0u - (VOKA::uint32) VOKA::String(".wav").hashCode()) * inverseOf(pow4)
                                - (VOKA::uint32) prefix.toLowerCase().hashCode() * pow7 - 96u * ones;
    std::string name(7, '`');
    VOKA::uint64 rest = wanted;
    for (int i = 6; i >= 0; --i, rest /= 31)
        name[(size_t) i] = (char) ('`' + (int) (rest % 31));
    const AudioFile z(writePattern(name + ".wav", 2, 1000), 0);
    ASSERT_EQ(z.getHashCode(), 0) << z.getFile().fullPath.toCString();

    SampleBuffer dest(2, 100);
    cache().readSamples(z, 0, 100, dest, 0, true, true, 0);
    EXPECT_TRUE(cache().getAndClearMissedFlag(true)) << "a's forgotten block was read as z's";
    EXPECT_EQ(dest.getMagnitude(0, 0, 100), 0.0f);

    loadWholeFile(z);
    cache().readSamples(z, 0, 100, dest, 0, true, true, 0);
    EXPECT_FALSE(cache().getAndClearMissedFlag(true));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(dest.getReadPointer(1)[i], patternSample(1, i)) << i;
}

// A render reading through the cache while the user changes its size: the
// pool is rebuilt only once the reader is out of it, and the reader's copy
// stands.
TEST_F(AudioFileCacheTest, ResizingWaitsForAReaderInThePool)
{
    const AudioFile f(writePattern("a.wav", 2, 1000), 0);
    loadWholeFile(f);

    VOKA::ThreadEvent inCopy, resizing;
    AudioFileCache::setPoolRebuildWaitHookForTesting([&] { resizing.signal(); });
    AudioFileCache::setAfterCopyHookForTesting([&] {
        inCopy.signal();
        resizing.wait(-1);
    });

    SampleBuffer dest(2, 100);
    std::thread reader([&] { cache().readSamples(f, 0, 100, dest, 0, true, true, testsupport::waitLimitMs); });
    inCopy.wait(-1);
    cache().setCacheSize(20);
    resizing.signal(); // a resize that did not wait lets the reader go on only now
    reader.join();

    EXPECT_FALSE(cache().getAndClearMissedFlag(true));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(dest.getReadPointer(0)[i], patternSample(0, i)) << i;
    EXPECT_EQ(cache().getNumBlocks(), 160);
    EXPECT_EQ(cache().findBlockForTesting(f, 0), -1); // the new pool starts empty
}

// Readers that wait for their blocks go on reading whole audio through size
// changes with the cache thread running: a request dropped with the old pool
// is asked for again.
TEST_F(AudioFileCacheTest, WaitingReadersReadWholeAudioThroughSizeChanges)
{
    AudioFileCache::deleteInstanceForTesting();
    AudioFileCache::setThreadEnabledForTesting(true);
    const int length = 6 * AudioFileCache::blockNumSamples;
    const AudioFile f(writePattern("a.wav", 2, length), 0);

    std::atomic<bool> stop { false };
    std::atomic<int> passes { 0 }, wrongPasses { 0 };
    std::thread reader([&] {
        SampleBuffer dest(2, length);
        while (!stop.load() || passes.load() < 2)
        {
            dest.clear();
            for (int start = 0; start < length; start += 4096)
                cache().readSamples(f, start, std::min(4096, length - start), dest, start, true, true,
                                    testsupport::waitLimitMs);
            bool whole = true;
            for (int i = 0; i < length && whole; i += 97)
                whole = dest.getReadPointer(0)[i] == patternSample(0, i);
            if (!whole)
                ++wrongPasses;
            ++passes;
        }
    });

    for (const int size : { 20, 11, 30, 10 })
    {
        const int before = passes.load();
        cache().setCacheSize(size);
        // the next resize comes while a pass is under way
        while (passes.load() == before)
            std::this_thread::yield();
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(wrongPasses.load(), 0);
}

TEST_F(AudioFileCacheTest, ForegroundChangesNeedAMainWindow)
{
    cache().timerTick();
    EXPECT_FALSE(cache().getLastForegroundState()); // no main window: nothing

    const AudioFile f(writePattern("a.wav", 2, 1000), 0);
    loadWholeFile(f);

    AudioFileCache::setMainWindowPresentForTesting(true);
    AudioFileCache::setForegroundStateForTesting(true);
    cache().timerTick();
    EXPECT_TRUE(cache().getLastForegroundState());
    // coming to the front forgets every block: files may have changed meanwhile
    EXPECT_EQ(cache().findBlockForTesting(f, 0), -1);

    AudioFileCache::setForegroundStateForTesting(false);
    cache().timerTick();
    EXPECT_FALSE(cache().getLastForegroundState());
}

} // namespace
