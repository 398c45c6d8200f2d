#include "wave/AudioFileCache.h"

#include "library/core/Logger.h"
#include "library/core/SystemInfo.h"
#include "library/core/Time.h"
#include "misc/AppSettings.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"
#include "wave/WaveOverview.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using namespace VOKA;

namespace
{
std::atomic<AudioFileCache*> instance { nullptr };
bool hasBeenCreated = false; // under creationLock
bool isConstructing = false; // under creationLock

Mutex& creationLock()
{
    static Mutex m;
    return m;
}

// Bumped at every block use; 64 bits so that days of playback never wrap it.
std::atomic<int64> useCounter { 0 };

std::atomic<int> physicalMemoryForTesting { 0 };
std::atomic<bool> threadEnabled { true };
std::function<void()> afterCopyHook;
std::function<void(int)> afterBlockHandledHook;
std::function<void()> poolRebuildWaitHook;

int64 nextUseStamp() noexcept { return useCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

/** A waiting reader's time-out is its patience with the disk and the cache
    thread, which work in real time: read off a clock that no test stops, so
    that a block that never comes ends the wait instead of prolonging it. */
uint32 readerMilliseconds() noexcept
{
    using namespace std::chrono;
    return (uint32) duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

//==============================================================================
// What the timer needs of the application shell, answered by the main window
// and the transport; tests may set the state through the hooks.
std::atomic<bool> mainWindowPresent { false };
std::atomic<bool> applicationInFront { true };

/** A main window on the desktop: one that only holds the selection (as in
    many tests) shows nothing for the foreground state to matter to. */
bool mainWindowExists()
{
    return mainWindowPresent.load() || (mainWindow != nullptr && mainWindow->getPeer() != nullptr);
}

bool isApplicationInFront()
{
    return applicationInFront.load() && (mainWindow == nullptr || !mainWindow->isMinimised());
}

/** Playing, recording or the main window running a task: a change of
    foreground state waits for a later tick. */
bool isBusyPlayingOrWorking()
{
    auto* transport = TransportControl::getInstance();
    if (transport != nullptr && (transport->isPlaying() || transport->isRecording()))
        return true;
    return mainWindow != nullptr && mainWindow->getCurrentTask() != nullptr;
}
} // namespace

//==============================================================================
AudioFileCacheClient::AudioFileCacheClient(const AudioFile& f) : file(f) {}

AudioFileCacheClient::~AudioFileCacheClient() = default;

//==============================================================================
/** A request a waiting reader sleeps on: the cache thread signals its event
    each time it has handled one of the request's blocks. */
struct AudioFileCache::WaitingRequest : public AudioFileCacheClient
{
    explicit WaitingRequest(const AudioFile& f) : AudioFileCacheClient(f) {}

    ThreadEvent served;
};

/** A waiting reader's hold on its request, and the blocks it asked for. */
struct AudioFileCache::PendingRead
{
    ReferencePtr<WaitingRequest> request;
    int firstBlock = 0;
    int numBlocks = 0;

    bool covers(int block) const noexcept
    {
        return request.get() != nullptr && block >= firstBlock && block < firstBlock + numBlocks;
    }

    /** Asked for and not yet handled by the cache thread: worth sleeping for. */
    bool awaits(int block) const noexcept
    {
        return covers(block) && request->blocksServed.load(std::memory_order_acquire) <= block - firstBlock;
    }
};

namespace
{
// A block that was handled but is still missing is asked for again at this pace.
constexpr int retryPauseMs = 2;
// Marks a request dropped from the queue unserved: every block counts as handled.
constexpr int allBlocksHandled = 1 << 30;
} // namespace

//==============================================================================
AudioFileCache::CachedBlock::CachedBlock() : samples(blockNumChannels, blockNumSamples) { samples.clear(); }

void AudioFileCache::CachedBlock::load(AudioFile& file, int index)
{
    isLoaded.store(false);
    generation.fetch_add(1);

    const int hash = file.getHashCode();
    if (!holdsFile.load() || hash != fileHash.load())
    {
        if (!file.isValid())
        {
            holdsFile.store(false);
            fileHash.store(0);
            useStamp.store(-1);
            return;
        }
        sampleRate = (int) file.getSampleRate();
        numChannels = file.getNumChannels();
        fileHash.store(hash);
        holdsFile.store(true);
    }

    useStamp.store(nextUseStamp());
    blockIndex.store(index);
    file.readIntoBuffer(index * blockNumSamples, blockNumSamples, samples, 0, true, true);
    generation.fetch_add(1);
    isLoaded.store(true);
}

void AudioFileCache::CachedBlock::invalidate()
{
    generation.fetch_add(1);
    useStamp.store(-1);
    holdsFile.store(false);
    fileHash.store(0);
}

//==============================================================================
AudioFileCache::PoolUse::PoolUse(const AudioFileCache& c) noexcept : cache(c)
{
    // Counted before the gate is looked at, as setCacheSize closes it before
    // it counts: one of the two always sees the other.
    cache.poolUsers.fetch_add(1);
    entered = !cache.poolClosed.load();
    if (!entered)
        cache.poolUsers.fetch_sub(1);
}

AudioFileCache::PoolUse::~PoolUse()
{
    if (entered)
        cache.poolUsers.fetch_sub(1);
}

//==============================================================================
AudioFileCache* AudioFileCache::getInstance()
{
    if (AudioFileCache* c = instance.load())
        return c;

    const ScopedLock sl(creationLock());

    if (AudioFileCache* c = instance.load())
        return c;

    // a call from inside the constructor, or one after shut-down deleted it
    if (isConstructing || hasBeenCreated)
        return nullptr;

    isConstructing = true;
    auto* c = new AudioFileCache();
    isConstructing = false;
    hasBeenCreated = true;
    instance.store(c);
    return c;
}

AudioFileCache::AudioFileCache()
{
    requests.reserveSpace(initialRequestCapacity);
    const AudioFile noFile(File::nonexistent, 0);
    for (int i = 0; i < numPooledRequests; ++i)
    {
        auto* record = new WaitingRequest(noFile);
        record->servedEvent = &record->served;
        record->incReferenceCount();
        pooledRequests.add(record);
    }

    const int memory = getPhysicalMemoryMb();
    const int defaultSize = memory <= 129 ? 12 : (memory <= 257 ? 40 : 64);
    setCacheSize(getAppSettingInt("cacheSize", defaultSize));
    startTimer(500);
}

AudioFileCache::~AudioFileCache()
{
    stopTimer();
    stopThread(2000);
    {
        const ScopedLock sl(lock);
        clearRequests();
    }
    instance.store(nullptr);
    deleteBlocks();

    for (WaitingRequest* record : pooledRequests)
        record->decReferenceCount();
    pooledRequests.clear();
}

void AudioFileCache::deleteInstanceForTesting()
{
    delete instance.load();
    const ScopedLock sl(creationLock());
    hasBeenCreated = false;
}

//==============================================================================
int AudioFileCache::getMaximumCacheSize()
{
    const int memory = getPhysicalMemoryMb();
    return std::min(150, (int) (memory * 0.75));
}

int AudioFileCache::getPhysicalMemoryMb()
{
    const int forTesting = physicalMemoryForTesting.load();
    return forTesting > 0 ? forTesting : SystemInfo::physicalMemoryMegabytes();
}

void AudioFileCache::setPhysicalMemoryMbForTesting(int megabytes) { physicalMemoryForTesting.store(megabytes); }

void AudioFileCache::setThreadEnabledForTesting(bool enabled) { threadEnabled.store(enabled); }

void AudioFileCache::setCacheSize(int megabytes)
{
    const int size = megabytes < 10 ? 10 : std::max(10, std::min(megabytes, getMaximumCacheSize()));
    if (size == cacheSizeMb)
        return;

    // No graph may read the pool while it is rebuilt (at construction
    // nothing can read it yet).
    if (cacheSizeMb != 0)
        if (auto* transport = TransportControl::getInstance())
            transport->stop(false, true);
    stopThread(2000);

    // Off-line readers (a render, a freeze, a thumbnail) and a cache thread
    // that outlived its stop may still be in the pool: let them out first.
    // They hold it only for a copy or a pass, and new ones find it closed.
    poolClosed.store(true);
    if (poolUsers.load() != 0 && poolRebuildWaitHook)
        poolRebuildWaitHook();
    while (poolUsers.load() != 0)
        std::this_thread::yield();

    cacheSizeMb = size;
    setAppSettingInt("cacheSize", size);
    readAheadSeconds = getReadAheadSecondsFor(size);

    deleteBlocks();
    {
        const ScopedLock sl(lock);
        clearRequests();
    }
    bytesAllocated = 0;
    while (bytesAllocated < (int64) size * 1048576)
    {
        blocks.add(new CachedBlock());
        bytesAllocated += (int64) blockNumSamples * blockNumChannels * (int64) sizeof(float);
    }

    // Twice as many slots as blocks keeps collisions (which cost a scan) rare.
    uint32 numHints = 1;
    while (numHints < (uint32) blocks.size() * 2)
        numHints <<= 1;
    blockHints = std::make_unique<std::atomic<int>[]>(numHints);
    for (uint32 i = 0; i < numHints; ++i)
        blockHints[i].store(-1);
    blockHintMask = numHints - 1;

    poolClosed.store(false);
    startCacheThread();
}

double AudioFileCache::getReadAheadSecondsFor(int megabytes) noexcept
{
    return std::max(2.0, std::min(10.0, megabytes * 0.125));
}

void AudioFileCache::startCacheThread()
{
    if (threadEnabled.load())
        startThread(5);
}

void AudioFileCache::deleteBlocks()
{
    for (CachedBlock* b : blocks)
        delete b;
    blocks.clear();
}

void AudioFileCache::clearRequests()
{
    for (AudioFileCacheClient* c : requests)
    {
        c->isQueued = false;
        markUnserved(*c);
        // A dropped temporary request would have closed its file on deletion;
        // a pooled one, kept, must not hold the file open.
        if (isPooledRequest(c))
            c->file.closeStreams();
        c->decReferenceCount();
    }
    requests.clearKeepingStorage();
}

void AudioFileCache::markUnserved(AudioFileCacheClient& client) noexcept
{
    // Under the request lock. The reader wakes, finds its block still missing
    // and asks again at the retry pace (or gives up at its time-out).
    if (client.servedEvent != nullptr)
    {
        client.blocksServed.store(allBlocksHandled, std::memory_order_release);
        client.servedEvent->signal();
    }
}

void AudioFileCache::RequestQueue::removeKeepingStorage(int index) noexcept
{
    if (index < 0 || index >= numUsed)
        return;
    --numUsed;
    if (index < numUsed)
        std::memmove(elements + index, elements + index + 1,
                     (size_t) (numUsed - index) * sizeof(AudioFileCacheClient*));
}

int AudioFileCache::getRequestCapacityForTesting() const
{
    const ScopedLock sl(lock);
    return requests.getNumAllocated();
}

//==============================================================================
bool AudioFileCache::requestReadAhead(AudioFileCacheClient* client, int startSample, int numSamples, int delaySamples)
{
    if (client == nullptr || numSamples < 1)
        return true;

    // The audio thread never waits here: a busy lock costs one hint.
    if (!lock.tryEnter())
        return false;

    client->nextBlock = client->firstBlock = startSample / blockNumSamples;
    client->blocksRemaining = (int) (((int64) numSamples + blockNumSamples - 1) / blockNumSamples);
    client->delayPasses = delaySamples / blockNumSamples;
    ++client->requestStamp;
    if (client->countsAsStream)
        countStream(*client);

    if (!client->isQueued)
    {
        // Room was made when the pool was built: appending rarely allocates.
        if (!requests.contains(client))
        {
            client->incReferenceCount();
            requests.add(client);
        }
        client->isQueued = true;
    }

    lock.exit();
    numReadAheadRequests.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void AudioFileCache::countStream(AudioFileCacheClient& client) noexcept
{
    // Under the request lock. Playing clips ask about once a second, so a
    // stream that asked in this period or the last one is still playing.
    const uint32 period = Time::getMillisecondCounter() / 2000;
    if (period != streamPeriod)
    {
        streamsLastPeriod = period == streamPeriod + 1 ? streamsThisPeriod : 0;
        streamsThisPeriod = 0;
        streamPeriod = period;
    }

    if (client.lastCountedPeriod != period)
    {
        client.lastCountedPeriod = period;
        ++streamsThisPeriod;
    }

    activeStreams.store(std::max(1, std::max(streamsThisPeriod, streamsLastPeriod)), std::memory_order_relaxed);
}

int AudioFileCache::getReadAheadBlocksPerStream() const noexcept
{
    const int share = (blocks.size() * 3 / 4) / std::max(1, activeStreams.load(std::memory_order_relaxed));
    return std::max(minBlocksPerStream, share);
}

void AudioFileCache::dropRequest(AudioFileCacheClient& client) noexcept
{
    // Under the request lock; the client is queued.
    const int index = requests.indexOf(&client);
    if (index < 0)
        return;
    client.isQueued = false;
    markUnserved(client);
    requests.removeKeepingStorage(index);
    client.decReferenceCount();
}

AudioFileCacheClient* AudioFileCache::getQueuedClientForTesting(int index) const
{
    const ScopedLock sl(lock);
    return requests[index];
}

int AudioFileCache::getNumQueuedClientsForTesting() const
{
    const ScopedLock sl(lock);
    return requests.size();
}

//==============================================================================
void AudioFileCache::run()
{
    while (!threadShouldExit())
    {
        runOnePass();
        wait(2);
    }
}

void AudioFileCache::runOnePass()
{
    const PoolUse pool(*this);
    if (!pool)
        return;

    const ScopedLock sl(lock);
    const int share = getReadAheadBlocksPerStream();

    for (int i = requests.size(); --i >= 0;)
    {
        if (i >= requests.size())
            continue;

        const ReferencePtr<AudioFileCacheClient> client(requests[i]);

        if (client->delayPasses > 0)
        {
            --client->delayPasses;
            continue;
        }

        // A hint past its stream's share ends here; a waiting reader needs
        // every block it asked for.
        if (client->servedEvent == nullptr && client->nextBlock - client->firstBlock >= share)
        {
            dropRequest(*client);
            continue;
        }

        const int blockIndex = client->nextBlock;
        const int aimedAt = client->requestStamp;
        bool served = false;
        if (--client->blocksRemaining <= 0)
        {
            client->isQueued = false;
            requests.removeKeepingStorage(i);
            client->decReferenceCount();
            served = true;
        }
        else
        {
            ++client->nextBlock;
        }

        bool pastTheEnd = false;
        {
            const ScopedUnlock su(lock);

            const int hash = client->file.getHashCode();
            int oldest = -1;
            // Nothing lies there: loading it would only push out a block
            // that some stream is about to play.
            pastTheEnd = (int64) blockIndex * blockNumSamples >= client->file.getLengthInSamples();
            bool hit = pastTheEnd;

            // Most hints ask again for blocks already in: the lookup slot
            // finds them without a scan of the whole pool.
            const int hinted = hit ? -1 : hintFor(hash, blockIndex).load(std::memory_order_relaxed);
            if (hinted >= 0 && hinted < blocks.size())
            {
                CachedBlock* block = blocks.getUnchecked(hinted);
                if (block->holds(hash, blockIndex))
                {
                    block->useStamp.store(nextUseStamp());
                    hit = true;
                }
            }

            for (int b = blocks.size(); !hit && --b >= 0;)
            {
                CachedBlock* block = blocks.getUnchecked(b);
                const int64 stamp = block->useStamp.load();
                if (block->holds(hash, blockIndex))
                {
                    block->useStamp.store(nextUseStamp());
                    hintFor(hash, blockIndex).store(b, std::memory_order_relaxed);
                    hit = true;
                    break;
                }
                if (oldest < 0 || stamp < blocks.getUnchecked(oldest)->useStamp.load())
                    oldest = b;
            }

            if (!hit && oldest >= 0 && !threadShouldExit())
            {
                blocks.getUnchecked(oldest)->load(client->file, blockIndex);
                hintFor(hash, blockIndex).store(oldest, std::memory_order_relaxed);
            }

            if (afterBlockHandledHook)
                afterBlockHandledHook(blockIndex);

            // A served temporary request used to close its file when deleted; a
            // pooled one is kept, so it closes the file here (nobody else holds it:
            // it is out of the queue and no reader claims it while we do).
            if (served && isPooledRequest(client.get()))
                client->file.closeStreams();
        }

        // Tell a waiting reader, loaded or not (a failed load must end its
        // sleep too). A request aimed again meanwhile waits for its new blocks.
        if (client->servedEvent != nullptr && client->requestStamp == aimedAt)
        {
            client->blocksServed.fetch_add(1, std::memory_order_release);
            client->servedEvent->signal();
        }

        // The blocks after the end are past it too.
        if (pastTheEnd && client->isQueued && client->requestStamp == aimedAt)
            dropRequest(*client);
    }
}

//==============================================================================
std::atomic<int>& AudioFileCache::hintFor(int fileHash, int blockIndex) const noexcept
{
    uint32 h = (uint32) fileHash * 0x9e3779b1u ^ (uint32) blockIndex * 0x85ebca77u;
    h ^= h >> 15;
    return blockHints[h & blockHintMask];
}

AudioFileCache::CachedBlock* AudioFileCache::findBlock(int fileHash, int blockIndex) const noexcept
{
    if (blockHints != nullptr)
    {
        const int hinted = hintFor(fileHash, blockIndex).load(std::memory_order_relaxed);
        if (hinted >= 0 && hinted < blocks.size())
        {
            CachedBlock* block = blocks.getUnchecked(hinted);
            if (block->holds(fileHash, blockIndex))
                return block;
        }
    }

    // No hint, or the block moved: the whole pool, as before hints.
    for (int b = blocks.size(); --b >= 0;)
    {
        CachedBlock* block = blocks.getUnchecked(b);
        if (block->holds(fileHash, blockIndex))
            return block;
    }
    return nullptr;
}

bool AudioFileCache::isPooledRequest(const AudioFileCacheClient* client) const noexcept
{
    for (const WaitingRequest* record : pooledRequests)
        if (record == client)
            return true;
    return false;
}

AudioFileCache::WaitingRequest* AudioFileCache::claimPooledRequest(const AudioFile& file)
{
    // Under the request lock. The queue, the cache thread and waiting readers
    // take and drop their references to a record only under it or while
    // holding one, so a count of 1 (the pool's own) means nobody else holds
    // it and nobody can take it meanwhile.
    for (WaitingRequest* record : pooledRequests)
    {
        if (record->getReferenceCount() == 1 && !record->isQueued)
        {
            // releaseFile drops its reference outside the lock, after closing
            // the record's file: see that close before reusing the record.
            std::atomic_thread_fence(std::memory_order_acquire);
            // A fresh copy, as a new request would have: its reader opens on
            // the cache thread at the first load.
            record->file = file;
            return record;
        }
    }
    return nullptr;
}

void AudioFileCache::queueWaitingRequest(const AudioFile& file, int startSample, int numSamples, PendingRead& pending)
{
    // requestReadAhead may drop a hint on a busy lock; a waiting reader must not.
    const ScopedLock sl(lock);

    // One request per reader: asking again aims the same request anew, so a
    // read of many blocks never has two requests in the queue.
    WaitingRequest* request = pending.request.get();
    if (request == nullptr)
    {
        request = claimPooledRequest(file);
        if (request == nullptr)
        {
            // Every pooled record is waiting or being served: rare, and counted.
            numPoolOverflows.fetch_add(1, std::memory_order_relaxed);
            request = new WaitingRequest(file);
            request->servedEvent = &request->served;
        }
        pending.request = request;
    }

    const int firstBlock = startSample / blockNumSamples;
    const int lastBlock = (int) (((int64) startSample + numSamples - 1) / blockNumSamples);
    request->nextBlock = firstBlock;
    request->blocksRemaining = lastBlock - firstBlock + 1;
    request->delayPasses = 0;
    ++request->requestStamp;
    request->blocksServed.store(0, std::memory_order_release);
    request->served.reset();

    if (!request->isQueued)
    {
        request->incReferenceCount();
        request->isQueued = true;
        requests.add(request);
    }

    pending.firstBlock = firstBlock;
    pending.numBlocks = request->blocksRemaining;
    numWaitingRequests.fetch_add(1, std::memory_order_relaxed);
}

void AudioFileCache::readSamples(const AudioFile& file, int startSample, int numSamples, SampleBuffer& dest,
                                 int destStart, bool useLeft, bool useRight, int timeOutMs)
{
    if (numSamples <= 0)
        return;

    if (startSample < 0)
    {
        const int n = (int) std::min<int64>(-(int64) startSample, numSamples);
        dest.clearRange(destStart, n);
        destStart += n;
        numSamples -= n;
        startSample += n;
        if (numSamples <= 0)
            return;
    }

    const int length = file.getLengthInSamples();
    if ((int64) startSample + numSamples > length)
    {
        const int keep = (int) std::max<int64>(0, (int64) length - startSample);
        dest.clearRange(destStart + keep, numSamples - keep);
        numSamples = keep;
    }

    const int hash = file.getHashCode();
    const bool bothChannels = useLeft == useRight;
    const int sourceChannel = (bothChannels || useLeft) ? 0 : 1;

    // Only a reader with a time-out uses these: the audio thread never waits.
    PendingRead pending;
    uint32 waitStarted = 0;
    bool hasWaited = false;

    while (numSamples > 0)
    {
        const int blockIndex = startSample / blockNumSamples;
        const int offset = startSample - blockIndex * blockNumSamples;
        const int n = std::min(numSamples, blockNumSamples - offset);

        bool copied = false;
        {
            // A pool being rebuilt has nothing to give: the block is missing.
            const PoolUse pool(*this);
            CachedBlock* block = pool ? findBlock(hash, blockIndex) : nullptr;

            if (block != nullptr && block->isLoaded.load())
            {
                const uint32 generation = block->generation.load();
                block->useStamp.store(nextUseStamp());

                dest.copyFrom(block->samples, 0, destStart, sourceChannel, offset, n);
                if (bothChannels && dest.getNumChannels() > 1)
                    dest.copyFrom(block->samples, 1, destStart, 1, offset, n);

                if (afterCopyHook)
                    afterCopyHook();

                // A reload during the copy may have left part of another block's
                // audio in dest: only an unchanged block counts.
                copied =
                    block->isLoaded.load() && block->generation.load() == generation && block->holds(hash, blockIndex);
            }
        }

        if (copied)
        {
            startSample += n;
            destStart += n;
            numSamples -= n;
            continue;
        }

        int remainingMs = 0;
        if (timeOutMs > 0)
        {
            const uint32 now = readerMilliseconds();
            if (!hasWaited)
            {
                hasWaited = true;
                waitStarted = now;
            }
            remainingMs = timeOutMs - (int) std::min<uint32>(now - waitStarted, (uint32) timeOutMs);
        }

        if (remainingMs <= 0)
        {
            missedFlag.store(true);
            dest.clearRange(destStart, n);
            startSample += n;
            destStart += n;
            numSamples -= n;
            continue;
        }

        if (!pending.awaits(blockIndex))
        {
            if (pending.covers(blockIndex))
            {
                // Our request reached this block and it is still not there: the
                // load failed, the file was released, or the block was reused at
                // once. Ask again at the retry pace, so a failing file never spins.
                numReaderRetries.fetch_add(1, std::memory_order_relaxed);
                Thread::sleep(std::min(remainingMs, retryPauseMs));
                pending.numBlocks = 0;
                continue;
            }
            queueWaitingRequest(file, startSample, numSamples, pending);
        }

        notify();
        numReaderWaits.fetch_add(1, std::memory_order_relaxed);
        pending.request->served.wait(remainingMs);
    }
}

void AudioFileCache::readLoopedSamples(const AudioFile& file, int position, int numSamples, SampleBuffer& dest,
                                       int destStart, bool useLeft, bool useRight, double loopStartSeconds,
                                       double loopLengthSeconds, int timeOutMs)
{
    const int rate = (int) file.getSampleRate();
    const double lengthSamples = loopLengthSeconds * rate;
    const double startSamples = loopStartSeconds * rate;

    // Lengths beyond the int range (hostile edit files) are no loop either.
    if (!(lengthSamples >= 2.0 && lengthSamples < 2147483647.0 && startSamples > -2147483647.0
          && startSamples < 2147483647.0))
    {
        if (numSamples > 0)
            dest.clearRange(destStart, numSamples);
        return;
    }

    const int loopLength = (int) lengthSamples;
    const int loopStart = (int) startSamples;

    while (numSamples > 0)
    {
        if (position >= loopLength || position < 0)
        {
            position %= loopLength;
            if (position < 0)
                position += loopLength;
        }

        const int n = std::min(numSamples, loopLength - position);
        readSamples(file, (int) std::min<int64>((int64) loopStart + position, 2147483647), n, dest, destStart, useLeft,
                    useRight, timeOutMs);
        position += n;
        destStart += n;
        numSamples -= n;
    }
}

bool AudioFileCache::getAndClearMissedFlag(bool clear)
{
    return clear ? missedFlag.exchange(false) : missedFlag.load();
}

//==============================================================================
void AudioFileCache::releaseFile(const AudioFile& file)
{
    const int hash = file.getHashCode();
    Array<AudioFileCacheClient*> released;

    {
        const ScopedLock sl(lock);
        for (int i = requests.size(); --i >= 0;)
        {
            AudioFileCacheClient* c = requests[i];
            if (c->file.getHashCode() == hash)
            {
                c->isQueued = false;
                markUnserved(*c);
                requests.removeKeepingStorage(i);
                released.add(c); // keeps the queue's reference
            }
        }
    }

    // Closing waits for the file's lock, which the cache thread may hold for a
    // disk read: never while holding the request lock the audio thread needs.
    for (AudioFileCacheClient* c : released)
    {
        c->file.closeStreams();
        c->decReferenceCount();
    }

    // A pool being rebuilt comes back empty: nothing of the file to drop.
    if (const PoolUse pool { *this })
        for (CachedBlock* b : blocks)
            if (b->holdsFile.load() && b->fileHash.load() == hash)
                b->invalidate();
}

void AudioFileCache::forgetAllBlocks()
{
    const PoolUse pool(*this);
    if (!pool)
        return;

    for (CachedBlock* b : blocks)
    {
        b->generation.fetch_add(1);
        b->holdsFile.store(false);
        b->fileHash.store(0);
    }
}

//==============================================================================
void AudioFileCache::timerTick()
{
    if (!mainWindowExists())
        return;

    const bool inFront = isApplicationInFront();
    if (inFront == lastForegroundState)
        return;

    if (isBusyPlayingOrWorking())
        return;

    lastForegroundState = inFront;

    if (!inFront)
    {
        // Let other applications change the files meanwhile.
        WaveOverview::closeAllFiles();
        AudioFile::closeAllFiles();
    }
    else
    {
        forgetAllBlocks();
        WaveOverview::refreshAllIfSourcesChanged();
    }
}

void AudioFileCache::setForegroundStateForTesting(bool inFront) { applicationInFront.store(inFront); }

void AudioFileCache::setMainWindowPresentForTesting(bool present) { mainWindowPresent.store(present); }

//==============================================================================
void AudioFileCache::setUseCounterForTesting(int64 value) { useCounter.store(value); }

int64 AudioFileCache::getUseCounterForTesting() { return useCounter.load(); }

void AudioFileCache::setAfterCopyHookForTesting(std::function<void()> hook) { afterCopyHook = std::move(hook); }

void AudioFileCache::setAfterBlockHandledHookForTesting(std::function<void(int)> hook)
{
    afterBlockHandledHook = std::move(hook);
}

void AudioFileCache::setPoolRebuildWaitHookForTesting(std::function<void()> hook)
{
    poolRebuildWaitHook = std::move(hook);
}

void AudioFileCache::loadBlockForTesting(int blockNumber, const AudioFile& file, int blockIndex)
{
    AudioFile copy(file);
    blocks[blockNumber]->load(copy, blockIndex);
    hintFor(file.getHashCode(), blockIndex).store(blockNumber, std::memory_order_relaxed);
}

int AudioFileCache::findBlockForTesting(const AudioFile& file, int blockIndex) const
{
    CachedBlock* b = findBlock(file.getHashCode(), blockIndex);
    return (b != nullptr && b->isLoaded.load()) ? blocks.indexOf(b) : -1;
}
