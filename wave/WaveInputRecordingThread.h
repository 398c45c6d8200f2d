#pragma once

#include "library/core/AsyncUpdater.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/String.h"
#include "library/core/Thread.h"
#include "playback/SampleBuffer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

class AudioFile;

/** What one take writes through the recording thread: its file and the
    writer's account of it. The device owns it and keeps it alive until the
    thread has been stopped; the thread only appends to the file and counts. */
struct RecordingTarget
{
    AudioFile* file = nullptr;
    /** Set by the writer at the first append that fails; later blocks of the
        take are not written, so the file holds only whole, written blocks. */
    std::atomic<bool> failed { false };
    /** Samples appended to the file. The writer brings the file's header up
        to date every few blocks, so after a failed write the file stays whole
        at the length its header gives. */
    std::atomic<long long> samplesWritten { 0 };
    /** Appended since the header was last brought up to date (writer only). */
    long long samplesPending = 0;
    /** Blocks the audio thread could not queue because no free block was left. */
    std::atomic<int> blocksDropped { 0 };
};

/** The one background thread that writes every wave input's recorded blocks
    to their files, so that the audio callback never waits for a disk.

    The audio thread takes a free block from a pool made before recording,
    copies its input into it and publishes it on a ring; neither side ever
    allocates or shifts under the lock, which guards pointer moves only. The
    writer tops the pool up when it runs low. Stopping always writes out the
    whole queue first, however long the disk takes. */
class WaveInputRecordingThread : public VOKA::Thread, public VOKA::DeletedAtShutdown, private VOKA::AsyncUpdater
{
public:
    /** Made on first use; null while it is being made and after shut-down
        deleted it. */
    static WaveInputRecordingThread* getInstance();
    /** Tests: deletes the instance (as shut-down does) and lets the next
        getInstance make a new one. */
    static void resetForTesting();

    ~WaveInputRecordingThread() override;

    /** Stops the writer (waiting for its queue to be written), then starts it
        again and returns once it runs. */
    void restartThread();

    /** Asks the writer to end once everything queued is written and waits for
        that. Past the time-out it logs once and goes on waiting: the queue is
        never abandoned and nothing is written after this returns. */
    void stopAndWriteQueue();

    /** Message thread, before recording: makes sure the pool holds blocks of
        at least blockSize samples, enough for this many more seconds of one
        input's backlog. Answers the blocks reserved, which the input hands
        back with releasePool once its take is over: blocks made stay in the
        pool, so the next take reuses them instead of adding more. */
    int reservePool(int blockSize, double sampleRate, double seconds);
    void releasePool(int blocks);

    /** Audio thread: queues a copy of the block's channels for the target's
        file, splitting blocks longer than the pool's. Never allocates or
        waits for a write; with no free block the block is dropped and
        counted in the target. */
    void addBlock(RecordingTarget& target, const SampleBuffer& source, int numSamples);

    int getNumQueued() const;
    int getPoolSize() const;

    /** Tests: the stop's time-out in ms (30000 normally), and a call run
        before each block is written (to slow the writer down). */
    static void setStopTimeoutForTesting(int ms);
    static void setBeforeWriteHookForTesting(std::function<void()> hook);

    static constexpr int maxPoolBlocks = 16384;
    /** The header is brought up to date at least this often, in samples. */
    static constexpr int flushIntervalSamples = 32768;
    static constexpr int backlogWarning = 500;
    /** Blocks the writer takes from the queue at a time. */
    static constexpr int writeBatch = 32;

private:
    WaveInputRecordingThread();
    void run() override;
    void asyncUpdateCallback() override;

    /** Two channels of capacity samples, lying in one of the pool's slabs. */
    struct Block
    {
        float* channels[2] = { nullptr, nullptr };
        int capacity = 0;
        RecordingTarget* target = nullptr;
        int numChannels = 0, numSamples = 0;
    };

    Block* takeFreeBlock() noexcept;
    void writeBlock(Block& block);
    void addFreeBlocks(int count);

    /** Guards pointer moves only, a few instructions at a time: one that
        finds it held spins for a moment before it sleeps, so the audio thread
        and the writer meeting at it do not each pay a trip through the
        kernel. */
    class QueueLock
    {
    public:
        QueueLock() noexcept;
        ~QueueLock();
        void lock() noexcept { pthread_mutex_lock(&mutex); }
        void unlock() noexcept { pthread_mutex_unlock(&mutex); }

    private:
        pthread_mutex_t mutex;
        QueueLock(const QueueLock&) = delete;
        QueueLock& operator=(const QueueLock&) = delete;
    };

    mutable QueueLock queueLock;
    std::vector<std::unique_ptr<Block>> allBlocks;
    // the samples of many blocks at once: thousands of separate blocks made
    // preparing a take slow to start
    struct SlabRelease
    {
        size_t bytes = 0;
        void operator()(float* samples) const noexcept;
    };
    using Slab = std::unique_ptr<float[], SlabRelease>;
    std::vector<Slab> slabs;
    std::vector<Block*> freeBlocks; // a stack; capacity reserved up front
    std::vector<Block*> ring;       // maxPoolBlocks slots
    int ringStart = 0, numQueued = 0;
    int blockCapacity = 0, targetPoolSize = 0;
    std::atomic<int> poolSize { 0 };
    std::atomic<bool> hasStarted { false };
    /** Set while the writer may be about to sleep: only then does queuing a block wake it. */
    std::atomic<bool> writerIdle { false };

    std::mutex failureLock;
    VOKA::String failedFilePath;
};
