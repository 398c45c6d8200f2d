#pragma once

#include "library/core/Array.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/Mutex.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/core/Thread.h"
#include "library/core/ThreadEvent.h"
#include "library/core/Timer.h"
#include "playback/SampleBuffer.h"
#include "wave/AudioFile.h"

#include <atomic>
#include <functional>
#include <memory>

/**
    A request handle for the cache: which file to read, and the blocks still
    wanted. Its request fields belong to the cache's lock.
*/
class AudioFileCacheClient : public VOKA::ReferenceCountedObject
{
public:
    explicit AudioFileCacheClient(const AudioFile& file);
    ~AudioFileCacheClient() override;

    AudioFile file;

    /** False for a client that reads ahead on behalf of another one (the
        wrap of a loop): it does not count as a stream of its own when the
        pool is shared out. Set before the first request. */
    bool countsAsStream = true;

    // The request as it stands (for tests; read under the cache's lock).
    int getNextBlock() const noexcept { return nextBlock; }
    int getBlocksRemaining() const noexcept { return blocksRemaining; }
    int getDelayPasses() const noexcept { return delayPasses; }

private:
    friend class AudioFileCache;
    int nextBlock = 0;
    int firstBlock = 0; // where the request was aimed: its share counts from here
    int blocksRemaining = 0;
    int delayPasses = 0;
    bool isQueued = false;
    // A waiting reader's request: blocks handled since it was queued (loaded,
    // found, failed, or dropped unserved), and the event that tells the reader.
    std::atomic<int> blocksServed { 0 };
    int requestStamp = 0; // bumped whenever the request is aimed again
    const VOKA::ThreadEvent* servedEvent = nullptr;
    VOKA::uint32 lastCountedPeriod = 0xffffffffu;
};

/**
    Decoded audio kept in memory so that the audio thread never reads a disk.

    A fixed pool of 16384-sample stereo blocks is filled by the cache's own
    thread, in the order that playing clips ask for them (one block per queued
    client per pass). The audio thread copies from the pool without waiting:
    a block that is not there plays as silence and raises the missed flag.
    Off-line readers pass a time-out instead: they queue one request for the
    blocks still missing and sleep until the cache thread has handled their
    block, so a render sharing one core with the cache thread never sleeps
    while the thread could load. A block that still is not there (a failed
    load) is asked for again every 2 ms until the time-out. The requests come
    from a pool made with the cache, so a waiting reader allocates nothing.

    Blocks are looked up and copied without a lock. Each load bumps the
    block's generation; a reader checks the block's key and generation again
    after copying and counts a change as a miss, so it never hands on another
    file's audio.
*/
class AudioFileCache : public VOKA::Thread, public VOKA::Timer, public VOKA::DeletedAtShutdown
{
public:
    static AudioFileCache* getInstance();

    ~AudioFileCache() override;

    //==============================================================================
    int getCacheSize() const noexcept { return cacheSizeMb; }
    /** min(150, three quarters of the physical memory), in MB. */
    static int getMaximumCacheSize();
    /** At least 10 MB, at most the maximum; rebuilds the pool. */
    void setCacheSize(int megabytes);
    double getReadAheadSeconds() const noexcept { return readAheadSeconds; }
    /** A size's read-ahead: an eighth of a second per MB, 2 to 10 seconds. */
    static double getReadAheadSecondsFor(int megabytes) noexcept;
    int getNumBlocks() const noexcept { return blocks.size(); }

    static constexpr int blockNumSamples = 16384;
    static constexpr int blockNumChannels = 2;

    //==============================================================================
    /** A hint from a playing clip: read these samples ahead. Never waits: when
        another thread holds the request lock the hint is dropped and false is
        returned (the next block asks again).

        The pool is shared out between the streams that asked lately: a hint
        is served up to the stream's share of blocks (never past the file's
        end), so that all of them fit at once. Asking for more than the pool
        holds would only make each load push out a block that another stream
        is about to play. */
    bool requestReadAhead(AudioFileCacheClient* client, int startSample, int numSamples, int delaySamples);

    void readSamples(const AudioFile& file, int startSample, int numSamples, SampleBuffer& dest, int destStart,
                     bool useLeft, bool useRight, int timeOutMs);

    void readLoopedSamples(const AudioFile& file, int position, int numSamples, SampleBuffer& dest, int destStart,
                           bool useLeft, bool useRight, double loopStartSeconds, double loopLengthSeconds,
                           int timeOutMs);

    bool getAndClearMissedFlag(bool clear);

    /** The most blocks one stream's hint is served ahead (its current block
        included): three quarters of the pool shared between the streams that
        asked in the last two seconds, at least minBlocksPerStream. */
    int getReadAheadBlocksPerStream() const noexcept;
    /** Streams that asked in the last two seconds (those that count as streams). */
    int getNumActiveStreams() const noexcept { return activeStreams.load(std::memory_order_relaxed); }
    /** Over a second of audio ahead of the once-a-second hints, with a block to spare. */
    static constexpr int minBlocksPerStream = 5;

    /** Before a file is rewritten or deleted: drops its queued clients (closing
        their streams) and empties its blocks. */
    void releaseFile(const AudioFile& file);

    /** Unmatches every block, keeping the use order. */
    void forgetAllBlocks();

    void run() override;
    void timerTick() override;

    //==============================================================================
    // Test hooks
    /** Physical memory as the cache sees it (0 or less: the real one). */
    static void setPhysicalMemoryMbForTesting(int megabytes);
    /** When false, the cache thread is not started; tests run passes themselves. */
    static void setThreadEnabledForTesting(bool enabled);
    /** One pass of the cache thread's loop (without its wait). */
    void runOnePass();
    /** Deletes the instance and allows a new one. */
    static void deleteInstanceForTesting();
    static void setUseCounterForTesting(VOKA::int64 value);
    static VOKA::int64 getUseCounterForTesting();
    /** Called by readSamples after copying from a block, before checking it again. */
    static void setAfterCopyHookForTesting(std::function<void()> hook);
    /** Called by a pass with the block index it has just loaded or found,
        before the waiting reader is told (outside the request lock). */
    static void setAfterBlockHandledHookForTesting(std::function<void(int)> hook);
    /** Called by setCacheSize when it finds readers in the pool, before it
        waits for them to leave. */
    static void setPoolRebuildWaitHookForTesting(std::function<void()> hook);
    /** Loads a block of a file into pool entry blockNumber, as the thread would. */
    void loadBlockForTesting(int blockNumber, const AudioFile& file, int blockIndex);
    /** The pool entry holding (file, blockIndex) and loaded, or -1. */
    int findBlockForTesting(const AudioFile& file, int blockIndex) const;
    int getNumQueuedClientsForTesting() const;
    /** A queued client, the first queued first (null past the end). */
    AudioFileCacheClient* getQueuedClientForTesting(int index) const;
    /** Read-ahead requests stored since the cache was made. */
    int getNumReadAheadRequestsForTesting() const noexcept { return numReadAheadRequests.load(); }
    /** Waiting reads that found every pooled request busy and made a new one. */
    int getNumPoolOverflowsForTesting() const noexcept { return numPoolOverflows.load(); }
    /** Requests queued by waiting readers, their sleeps on those requests,
        and their re-requests after a block they waited for did not come. */
    int getNumWaitingRequestsForTesting() const noexcept { return numWaitingRequests.load(); }
    int getNumReaderWaitsForTesting() const noexcept { return numReaderWaits.load(); }
    int getNumReaderRetriesForTesting() const noexcept { return numReaderRetries.load(); }
    /** The request queue's capacity (it never shrinks, so queueing rarely allocates). */
    int getRequestCapacityForTesting() const;
    const VOKA::Mutex& getLockForTesting() const noexcept { return lock; }
    /** The application's foreground state as the timer sees it, and whether a
        main window exists (none: the timer does nothing). */
    static void setForegroundStateForTesting(bool inFront);
    static void setMainWindowPresentForTesting(bool present);
    bool getLastForegroundState() const noexcept { return lastForegroundState; }

private:
    struct CachedBlock
    {
        CachedBlock();

        std::atomic<VOKA::int64> useStamp { -1 };
        // fileHash names a file only while holdsFile is set: a forgotten
        // block must not match a real file whose path happens to hash to 0.
        std::atomic<bool> holdsFile { false };
        std::atomic<int> fileHash { 0 };
        std::atomic<int> blockIndex { 0 };
        std::atomic<bool> isLoaded { false };
        // Bumped at the start and end of every load and on release.
        std::atomic<VOKA::uint32> generation { 0 };
        int sampleRate = 0;
        int numChannels = 2;
        SampleBuffer samples;

        void load(AudioFile& file, int index);
        void invalidate();
        bool holds(int hash, int index) const noexcept
        {
            return useStamp.load() >= 0 && holdsFile.load() && fileHash.load() == hash && blockIndex.load() == index;
        }
    };

    /** A hold on the pool (the blocks and their hints) while it is looked at
        without the request lock. setCacheSize closes the gate and waits for
        the holders to leave before it rebuilds the pool; a reader that finds
        the gate closed treats its block as missing, so the audio thread never
        waits. Held only for a lookup and a copy (or one pass of the cache
        thread), never across a reader's sleep. */
    class PoolUse
    {
    public:
        explicit PoolUse(const AudioFileCache& c) noexcept;
        ~PoolUse();
        explicit operator bool() const noexcept { return entered; }

    private:
        const AudioFileCache& cache;
        bool entered;
        PoolUse(const PoolUse&) = delete;
        PoolUse& operator=(const PoolUse&) = delete;
    };

    mutable std::atomic<int> poolUsers { 0 };
    std::atomic<bool> poolClosed { false };

    int cacheSizeMb = 0;
    double readAheadSeconds = 2.0;
    VOKA::int64 bytesAllocated = 0;
    VOKA::Array<CachedBlock*> blocks { 8 };
    /** Where each (file, block) was last put in the pool: a guess that a
        reader checks against the block itself, so that a hit needs no scan of
        the whole pool. Written by the cache thread only. */
    std::unique_ptr<std::atomic<int>[]> blockHints;
    VOKA::uint32 blockHintMask = 0;
    std::atomic<bool> missedFlag { false };
    bool lastForegroundState = false;
    /** The request queue: an array whose storage survives removals, so that
        neither the audio thread nor a waiting reader allocates to queue. */
    class RequestQueue : public VOKA::Array<AudioFileCacheClient*>
    {
    public:
        RequestQueue() noexcept : VOKA::Array<AudioFileCacheClient*>(8) {}
        void removeKeepingStorage(int index) noexcept;
        void clearKeepingStorage() noexcept { numUsed = 0; }
    };

    RequestQueue requests;
    VOKA::Mutex lock;
    // Streams counted per two-second period (under lock), and the larger of
    // this period's and the last one's count.
    VOKA::uint32 streamPeriod = 0;
    int streamsThisPeriod = 0, streamsLastPeriod = 0;
    std::atomic<int> activeStreams { 1 };
    std::atomic<int> numReadAheadRequests { 0 };

    /** Requests for readers waiting on a missing block. The pool holds one
        reference to each; a record is free again once the queue and the cache
        thread have let go of it. Made once, with the cache. */
    static constexpr int numPooledRequests = 32;
    static constexpr int initialRequestCapacity = 256;
    struct WaitingRequest;
    struct PendingRead;
    VOKA::Array<WaitingRequest*> pooledRequests { 8 };
    std::atomic<int> numPoolOverflows { 0 };
    std::atomic<int> numWaitingRequests { 0 };
    std::atomic<int> numReaderWaits { 0 };
    std::atomic<int> numReaderRetries { 0 };

    AudioFileCache();
    static int getPhysicalMemoryMb();
    void deleteBlocks();
    void clearRequests();
    void startCacheThread();
    CachedBlock* findBlock(int fileHash, int blockIndex) const noexcept;
    std::atomic<int>& hintFor(int fileHash, int blockIndex) const noexcept;
    void serveClient(AudioFileCacheClient& client);
    void countStream(AudioFileCacheClient& client) noexcept;
    void dropRequest(AudioFileCacheClient& client) noexcept;
    void queueWaitingRequest(const AudioFile& file, int startSample, int numSamples, PendingRead& pending);
    WaitingRequest* claimPooledRequest(const AudioFile& file);
    static void markUnserved(AudioFileCacheClient& client) noexcept;
    bool isPooledRequest(const AudioFileCacheClient* client) const noexcept;

    AudioFileCache(const AudioFileCache&) = delete;
    AudioFileCache& operator=(const AudioFileCache&) = delete;
};
