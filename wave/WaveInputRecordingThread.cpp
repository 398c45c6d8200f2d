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
        std::lock_guard<std::mutex> g(queueLock);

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
    std::lock_guard<std::mutex> g(queueLock);
    targetPoolSize = std::max(0, targetPoolSize - std::max(0, blocks));
}

void WaveInputRecordingThread::addFreeBlocks(int count)
{
    int capacity;
    {
        std::lock_guard<std::mutex> g(queueLock);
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

    std::lock_guard<std::mutex> g(queueLock);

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
    std::lock_guard<std::mutex> g(queueLock);
    return numQueued;
}

int WaveInputRecordingThread::getPoolSize() const { return poolSize.load(); }

//==============================================================================
WaveInputRecordingThread::Block* WaveInputRecordingThread::takeFreeBlock() noexcept
{
    std::lock_guard<std::mutex> g(queueLock);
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
            std::lock_guard<std::mutex> g(queueLock);
            ring[(size_t) ((ringStart + numQueued) % maxPoolBlocks)] = b;
            ++numQueued;
        }
    }

    notify();
}

//==============================================================================
void WaveInputRecordingThread::run()
{
    hasStarted = true;
    SampleBuffer scratch(2, 512);

    for (;;)
    {
        Block* block = nullptr;
        int stillQueued = 0, numFree = 0, pool = 0;

        {
            std::lock_guard<std::mutex> g(queueLock);
            if (numQueued > 0)
            {
                block = ring[(size_t) ringStart];
                ring[(size_t) ringStart] = nullptr;
                ringStart = (ringStart + 1) % maxPoolBlocks;
                --numQueued;
            }
            stillQueued = numQueued;
            numFree = (int) freeBlocks.size();
            pool = (int) allBlocks.size();
        }

        if (stillQueued > backlogWarning)
            Logger::writeToLog("!! Audio recording can't keep up!");

        // Running low: add half as many again, off the audio thread.
        if (pool > 0 && numFree < pool / 4 && pool < maxPoolBlocks)
            addFreeBlocks(std::max(8, pool / 2));

        if (block != nullptr)
        {
            RecordingTarget& target = *block->target;

            if (!target.failed.load() && target.file != nullptr)
            {
                {
                    std::lock_guard<std::mutex> g(hookLock);
                    if (beforeWriteHook)
                        beforeWriteHook();
                }

                scratch.setSize(block->numChannels, block->numSamples);
                for (int c = 0; c < block->numChannels; ++c)
                    std::memcpy(scratch.getWritePointer(c), block->channels[c],
                                sizeof(float) * (size_t) block->numSamples);

                bool ok = target.file->appendFromBuffer(scratch, block->numSamples);
                if (ok)
                {
                    target.samplesWritten.fetch_add(block->numSamples);
                    target.samplesPending += block->numSamples;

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

            block->target = nullptr;
            std::lock_guard<std::mutex> g(queueLock);
            freeBlocks.push_back(block);
            continue;
        }

        if (threadShouldExit())
            return;

        wait(401);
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
