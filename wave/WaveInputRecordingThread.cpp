#include "wave/WaveInputRecordingThread.h"

#include "library/core/Logger.h"
#include "library/core/Mutex.h"
#include "playback/DeviceManager.h"
#include "playback/TransportControl.h"
#include "platform/posix/SystemQueries.h"
#include "wave/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace VOKA;

namespace
{
Mutex instanceLock;
WaveInputRecordingThread* instance = nullptr;
bool instanceBeingMade = false, instanceWasMade = false;

std::atomic<int> stopTimeoutMs { 30000 };
std::mutex hookLock;
std::function<void()> beforeWriteHook;
std::atomic<bool> hookIsSet { false };
} // namespace

WaveInputRecordingThread* WaveInputRecordingThread::getInstance()
{
    if (instance != nullptr)
        return instance;

    const ScopedLock sl(instanceLock);

    if (instance == nullptr && !instanceBeingMade && !instanceWasMade)
    {
        instanceBeingMade = instanceWasMade = true;
        auto* made = new WaveInputRecordingThread();
        instance = made;
        instanceBeingMade = false;
    }

    return instance;
}

void WaveInputRecordingThread::resetForTesting()
{
    delete instance;
    const ScopedLock sl(instanceLock);
    instanceWasMade = false;
}

WaveInputRecordingThread::QueueLock::QueueLock() noexcept
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
#if defined(PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP)
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
#endif
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

WaveInputRecordingThread::QueueLock::~QueueLock() { pthread_mutex_destroy(&mutex); }

WaveInputRecordingThread::WaveInputRecordingThread()
{
    allBlocks.reserve(maxPoolBlocks);
    freeBlocks.reserve(maxPoolBlocks);
    ring.assign(maxPoolBlocks, nullptr);
}

WaveInputRecordingThread::~WaveInputRecordingThread()
{
    stopAndWriteQueue();

    const ScopedLock sl(instanceLock);
    if (instance == this)
        instance = nullptr;
}

void WaveInputRecordingThread::setStopTimeoutForTesting(int ms) { stopTimeoutMs = ms; }

void WaveInputRecordingThread::setBeforeWriteHookForTesting(std::function<void()> hook)
{
    std::lock_guard<std::mutex> g(hookLock);
    hookIsSet = hook != nullptr;
    beforeWriteHook = std::move(hook);
}

//==============================================================================
void WaveInputRecordingThread::stopAndWriteQueue()
{
    requestExit();
    notify();

    if (!waitForExit(std::max(1, stopTimeoutMs.load())))
    {
        // A slow disk: the queue is still being written. Abandoning it would
        // lose the take's end and let a second writer start beside this one.
        Logger::writeToLog("!! Audio recording is still writing its queue; waiting for it to finish");
        waitForExit(0);
    }
}

void WaveInputRecordingThread::restartThread()
{
    stopAndWriteQueue();

    hasStarted = false;
    startThread(5);

    for (int i = 0; i < 1000 && !hasStarted.load(); ++i)
        Thread::sleep(3);
}

//==============================================================================
int WaveInputRecordingThread::reservePool(int blockSize, double sampleRate, double seconds)
{
    blockSize = std::max(1, blockSize);
    const int wanted = std::max(8, (int) std::ceil(seconds * std::max(1.0, sampleRate) / blockSize) + 2);

    std::vector<std::unique_ptr<Block>> oldBlocks;
    std::vector<Slab> oldSlabs;
    int reserved = 0, shortfall = 0;
    {
        std::lock_guard<QueueLock> g(queueLock);

        // Blocks too short for the new block size are replaced; this is only
        // called before recording, when nothing is queued.
        if (blockSize > blockCapacity && numQueued == 0 && (int) freeBlocks.size() == (int) allBlocks.size())
        {
            oldBlocks.swap(allBlocks);
            oldSlabs.swap(slabs);
            allBlocks.reserve(maxPoolBlocks);
            freeBlocks.clear();
            blockCapacity = blockSize;
            targetPoolSize = 0;
            poolSize = 0;
        }

        const int before = targetPoolSize;
        targetPoolSize = std::min(maxPoolBlocks, targetPoolSize + wanted);
        reserved = targetPoolSize - before;
        shortfall = targetPoolSize - poolSize.load();
    }

    oldBlocks.clear();
    oldSlabs.clear();
    addFreeBlocks(shortfall);
    return reserved;
}

void WaveInputRecordingThread::releasePool(int blocks)
{
    std::lock_guard<QueueLock> g(queueLock);
    targetPoolSize = std::max(0, targetPoolSize - std::max(0, blocks));
}

void WaveInputRecordingThread::addFreeBlocks(int count)
{
    int capacity;
    {
        std::lock_guard<QueueLock> g(queueLock);
        capacity = blockCapacity;
        count = std::min(count, maxPoolBlocks - (int) allBlocks.size());
    }

    if (count <= 0 || capacity <= 0)
        return;

    // every page provided here, so that the audio thread never meets one for
    // the first time
    const size_t stride = 2 * (size_t) capacity;
    const size_t bytes = sizeof(float) * stride * (size_t) count;
    Slab slab(static_cast<float*>(platform::posix::allocateResidentMemory(bytes)), SlabRelease { bytes });
    if (slab == nullptr)
    {
        Logger::writeToLog("!! Audio recording couldn't reserve memory for its backlog");
        return;
    }
    std::vector<std::unique_ptr<Block>> made;
    made.reserve((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        auto b = std::make_unique<Block>();
        b->channels[0] = slab.get() + stride * (size_t) i;
        b->channels[1] = b->channels[0] + capacity;
        b->capacity = capacity;
        made.push_back(std::move(b));
    }

    std::lock_guard<QueueLock> g(queueLock);

    for (auto& b : made)
    {
        if (b->capacity < blockCapacity || (int) allBlocks.size() >= maxPoolBlocks)
            break;
        freeBlocks.push_back(b.get());
        allBlocks.push_back(std::move(b));
    }
    slabs.push_back(std::move(slab));

    poolSize = (int) allBlocks.size();
}

void WaveInputRecordingThread::SlabRelease::operator()(float* samples) const noexcept
{
    platform::posix::releaseResidentMemory(samples, bytes);
}

int WaveInputRecordingThread::getNumQueued() const
{
    std::lock_guard<QueueLock> g(queueLock);
    return numQueued;
}

int WaveInputRecordingThread::getPoolSize() const { return poolSize.load(); }

//==============================================================================
WaveInputRecordingThread::Block* WaveInputRecordingThread::takeFreeBlock() noexcept
{
    std::lock_guard<QueueLock> g(queueLock);
    if (freeBlocks.empty())
        return nullptr;
    Block* b = freeBlocks.back();
    freeBlocks.pop_back();
    return b;
}

void WaveInputRecordingThread::addBlock(RecordingTarget& target, const SampleBuffer& source, int numSamples)
{
    const int numChannels = std::min(2, source.getNumChannels());
    numSamples = std::min(numSamples, source.getNumSamples());

    for (int done = 0; done < numSamples;)
    {
        Block* b = takeFreeBlock();
        if (b == nullptr)
        {
            target.blocksDropped.fetch_add(1);
            return;
        }

        const int n = std::min(numSamples - done, b->capacity);
        for (int c = 0; c < numChannels; ++c)
            std::memcpy(b->channels[c], source.getReadPointer(c, done), sizeof(float) * (size_t) n);

        b->target = &target;
        b->numChannels = numChannels;
        b->numSamples = n;
        done += n;

        {
            std::lock_guard<QueueLock> g(queueLock);
            ring[(size_t) ((ringStart + numQueued) % maxPoolBlocks)] = b;
            ++numQueued;
        }
    }

    // A busy writer comes back for it by itself, so the event and its lock
    // are left alone. A writer that set the flag before its last look at the
    // queue did so before that look's lock, so this sees the flag set.
    if (writerIdle.load() && writerIdle.exchange(false))
        notify();
}

//==============================================================================
void WaveInputRecordingThread::run()
{
    hasStarted = true;
    Block* batch[writeBatch];

    for (;;)
    {
        int taken = 0, queuedBefore = 0, numFree = 0, pool = 0;

        // Several blocks a pass: the audio thread meets the lock less often
        // in the writer's hands.
        {
            std::lock_guard<QueueLock> g(queueLock);
            queuedBefore = numQueued;
            taken = std::min(numQueued, writeBatch);
            for (int i = 0; i < taken; ++i)
            {
                batch[i] = ring[(size_t) ringStart];
                ring[(size_t) ringStart] = nullptr;
                ringStart = (ringStart + 1) % maxPoolBlocks;
            }
            numQueued -= taken;
            numFree = (int) freeBlocks.size();
            pool = (int) allBlocks.size();
        }

        // once for each block taken while more than the limit stayed behind it
        for (int i = 0; i < taken && queuedBefore - (i + 1) > backlogWarning; ++i)
            Logger::writeToLog("!! Audio recording can't keep up!");

        // Running low: add half as many again, off the audio thread.
        if (pool > 0 && numFree < pool / 4 && pool < maxPoolBlocks)
            addFreeBlocks(std::max(8, pool / 2));

        if (taken > 0)
        {
            for (int i = 0; i < taken; ++i)
                writeBlock(*batch[i]);

            std::lock_guard<QueueLock> g(queueLock);
            for (int i = 0; i < taken; ++i)
                freeBlocks.push_back(batch[i]);
            continue;
        }

        if (threadShouldExit())
            return;

        // Asleep only with nothing queued: a block queued after this look
        // finds the flag set and wakes the writer (the event keeps a signal
        // that comes before the wait).
        writerIdle.store(true);
        bool empty;
        {
            std::lock_guard<QueueLock> g(queueLock);
            empty = numQueued == 0;
        }
        if (empty)
            wait(401);
        writerIdle.store(false);
    }
}

void WaveInputRecordingThread::writeBlock(Block& block)
{
    RecordingTarget& target = *block.target;
    block.target = nullptr;

    if (target.failed.load() || target.file == nullptr)
        return;

    if (hookIsSet.load())
    {
        std::lock_guard<std::mutex> g(hookLock);
        if (beforeWriteHook)
            beforeWriteHook();
    }

    // straight from the pool's block, which goes back to the pool untouched
    bool ok = target.file->appendFloats(block.channels, block.numChannels, block.numSamples);
    if (ok)
    {
        target.samplesWritten.fetch_add(block.numSamples);
        target.samplesPending += block.numSamples;

        // A write that fails later leaves the file whole up to here.
        // Not after every block: rewriting the header costs three
        // system calls a time, more than the samples themselves.
        if (target.samplesPending >= flushIntervalSamples)
        {
            ok = target.file->flushWriting();
            target.samplesPending = 0;
        }
    }

    if (!ok && !target.failed.exchange(true))
    {
        {
            std::lock_guard<std::mutex> g(failureLock);
            failedFilePath = target.file->getFile().fullPath;
        }
        Logger::writeToLog("!! Audio recording couldn't write to " + failedFilePath);
        postUpdate();
    }
}

void WaveInputRecordingThread::asyncUpdateCallback()
{
    String path;
    {
        std::lock_guard<std::mutex> g(failureLock);
        path = failedFilePath;
    }

    // Keep what was written: the take ends here and becomes a clip of the
    // part that reached the disk.
    TransportControl::getInstance()->stop(false, false);
    DeviceManager::showErrorBubble("Recording error - couldn't write to the file:\n\n" + path);
}
