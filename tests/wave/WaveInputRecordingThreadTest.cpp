// The recording thread that writes every wave input's blocks: order across
// devices, stopping with a queue, a slow disk past the stop's time-out, the
// backlog warning and shut-down.

#include "library/core/Logger.h"
#include "tests/wave/WaveTestHelpers.h"
#include "wave/AudioFile.h"
#include "wave/WaveInputRecordingThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VOKA;

namespace
{
// Becomes the current logger on construction and leaves none set on destruction, so a test needs
// only a local instance to capture messages. Lines can be logged on one thread while another
// counts them, as in the slow-writer test, so both sides take the lock.
class CountingLog : public Logger
{
public:
    CountingLog() { Logger::setCurrentLogger(this); }
    ~CountingLog() override { Logger::setCurrentLogger(nullptr); }
    void logMessage(const String& m) override
    {
        std::lock_guard<std::mutex> g(lock);
        lines.emplace_back(m.toCString());
    }
    // Compares whole lines, so a test has to give the message exactly, punctuation included; a
    // prefix counts as zero.
    int count(const std::string& line)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (auto& l : lines)
            n += l == line ? 1 : 0;
        return n;
    }

private:
    std::mutex lock;
    std::vector<std::string> lines;
};

/** A gate the writer waits at before each block until the test opens it. */
struct Gate
{
    std::atomic<bool> open { false };
    std::atomic<int> reached { 0 };
    // Spins until open is set. Nothing closes the gate again, so once it is open later blocks pass
    // straight through.
    void wait()
    {
        ++reached;
        while (!open.load())
            std::this_thread::yield();
    }
};

class RecordingThreadTest : public wavetests::WaveTest
{
protected:
    void SetUp() override
    {
        WaveTest::SetUp();
        WaveInputRecordingThread::resetForTesting();
    }

    void TearDown() override
    {
        // The hooks capture a Gate by reference from the test body's stack, and that Gate is gone
        // by now, so the hook is removed before the rest of the clean-up.
        WaveInputRecordingThread::setBeforeWriteHookForTesting(nullptr);
        // Undoes the time-out of 5 that the slow-writer test sets, as the setting is static and
        // would carry over into later tests.
        WaveInputRecordingThread::setStopTimeoutForTesting(30000);
        WaveInputRecordingThread::resetForTesting();
        // Targets hold raw pointers into files, so they go first, and both go after the thread has
        // been reset.
        targets.clear();
        files.clear();
        WaveTest::TearDown();
    }

    static WaveInputRecordingThread& writer() { return *WaveInputRecordingThread::getInstance(); }

    /** A mono 24-bit AIFF being written, with its target. */
    RecordingTarget& addFile(const std::string& name)
    {
        // A file and its target share one index, which readBack() relies on. Both sit behind
        // unique_ptr so that the references handed to tests stay valid when the vectors grow.
        files.push_back(std::make_unique<AudioFile>(file(name), 0));
        EXPECT_TRUE(files.back()->openForWriting(formats().getAiffFormat(), 1, 44100.0, 24));
        targets.push_back(std::make_unique<RecordingTarget>());
        targets.back()->file = files.back().get();
        return *targets.back();
    }

    /** A block of 64 samples all holding the value. */
    void queue(RecordingTarget& target, float value)
    {
        SampleBuffer b(1, 64);
        // One value fills the whole block, so a single sample is enough to identify the block when
        // it is read back.
        for (int i = 0; i < 64; ++i)
            b.getWritePointer(0)[i] = value;
        writer().addBlock(target, b, 64);
    }

    // Finishes the file, opens it afresh and takes one sample per 64, giving one value per block
    // in file order: 3200 samples give 50 values. Call it only after the writer has drained its
    // queue, because the file is closed for writing here.
    std::vector<float> readBack(int index)
    {
        files[(size_t) index]->finishWriting();
        AudioFile f(files[(size_t) index]->getFile(), 0);
        std::vector<float> values;
        const int n = f.getLengthInSamples();
        // Keeps the buffer at one sample or more when the file turns out empty; the result is then
        // an empty vector.
        SampleBuffer b(1, std::max(1, n));
        f.readIntoBuffer(0, n, b, 0, true, false);
        for (int i = 0; i < n; i += 64)
            values.push_back(b.getReadPointer(0)[i]);
        return values;
    }

    std::vector<std::unique_ptr<AudioFile>> files;
    std::vector<std::unique_ptr<RecordingTarget>> targets;
};
} // namespace

TEST_F(RecordingThreadTest, BlocksOfThreeDevicesShareOneQueueAndEachFileGetsItsOwnInOrder)
{
    writer().reservePool(64, 44100.0, 1.0);
    writer().restartThread();
    RecordingTarget* t[3] = { &addFile("a.aiff"), &addFile("b.aiff"), &addFile("c.aiff") };

    // Queues a0, b0, c0, a1 and so on. The values differ by device and by round, and the largest
    // is 2049 / 4096, about 0.5, so nothing reaches full scale. Multiples of 1/4096 are also exact
    // in 24 bits.
    for (int i = 0; i < 50; ++i)
        for (int d = 0; d < 3; ++d)
            queue(*t[d], (float) (d * 1000 + i) / 4096.0f);

    writer().stopAndWriteQueue();

    for (int d = 0; d < 3; ++d)
    {
        const auto values = readBack(d);
        ASSERT_EQ(values.size(), 50u);
        for (int i = 0; i < 50; ++i)
            EXPECT_NEAR(values[(size_t) i], (float) (d * 1000 + i) / 4096.0f, 1e-6) << d << " " << i;
        EXPECT_EQ(t[d]->samplesWritten.load(), 50 * 64);
    }
}

TEST_F(RecordingThreadTest, StoppingWritesEveryQueuedBlock)
{
    writer().reservePool(64, 44100.0, 1.0);
    Gate gate;
    // Set before the thread starts, so that no block can be written ahead of the gate.
    WaveInputRecordingThread::setBeforeWriteHookForTesting([&gate] { gate.wait(); });
    writer().restartThread();
    auto& target = addFile("a.aiff");

    for (int i = 0; i < 200; ++i)
        queue(target, (float) i / 4096.0f);

    // the writer holds at most one batch out of the queue, unwritten
    EXPECT_GE(writer().getNumQueued(), 200 - WaveInputRecordingThread::writeBatch);
    // Has to come before the stop: that call waits on this same thread for the writer, and nobody
    // else would open the gate.
    gate.open = true;
    writer().stopAndWriteQueue();

    EXPECT_EQ(writer().getNumQueued(), 0);
    EXPECT_EQ(readBack(0).size(), 200u);
}

TEST_F(RecordingThreadTest, ASlowWriterPastTheTimeOutFinishesItsQueueBeforeTheNextTakeStarts)
{
    CountingLog log;
    writer().reservePool(64, 44100.0, 1.0);
    Gate gate;
    // Short enough to expire while the gate still holds the writer.
    WaveInputRecordingThread::setStopTimeoutForTesting(5);
    writer().restartThread();
    auto& target = addFile("a.aiff");

    WaveInputRecordingThread::setBeforeWriteHookForTesting([&gate] { gate.wait(); });
    for (int i = 0; i < 100; ++i)
        queue(target, (float) i / 4096.0f);

    // The writer is held past the stop's time-out; it is released from here.
    std::thread opener([&gate, &log] {
        // held until the stop has passed its time-out and said so
        while (log.count("!! Audio recording is still writing its queue; waiting for it to finish") == 0)
            std::this_thread::yield();
        // Opening only after the message has appeared proves that the stop reached its time-out
        // while blocks were still unwritten. It needs a second thread because the test's own is
        // blocked in stopAndWriteQueue().
        gate.open = true;
    });

    writer().stopAndWriteQueue();
    // The opener uses gate and log from this stack frame, so it is joined before anything else can
    // end the test.
    opener.join();

    EXPECT_FALSE(writer().isThreadRunning());
    EXPECT_EQ(log.count("!! Audio recording is still writing its queue; waiting for it to finish"), 1);
    EXPECT_EQ(writer().getNumQueued(), 0);
    EXPECT_EQ(target.samplesWritten.load(), 100 * 64);

    // the file is finished only now, with every block in it
    EXPECT_EQ(readBack(0).size(), 100u);

    // and the next take's writer starts alone
    writer().restartThread();
    EXPECT_TRUE(writer().isThreadRunning());
}

TEST_F(RecordingThreadTest, ABacklogAboveFiveHundredIsLoggedOncePerPass)
{
    CountingLog log;
    writer().reservePool(64, 44100.0, 2.0);
    // A smaller pool would run dry and drop blocks, and the counts below would no longer hold.
    ASSERT_GE(writer().getPoolSize(), 600);
    auto& target = addFile("a.aiff");

    // queued before the writer runs, so that the first pass sees them all
    for (int i = 0; i < 600; ++i)
        queue(target, 0.0f);

    writer().restartThread();
    writer().stopAndWriteQueue();

    // 99 is how many whole numbers lie between 500 and 600, so the warning repeats as the queue
    // shrinks instead of coming once for the whole backlog.
    EXPECT_EQ(log.count("!! Audio recording can't keep up!"), 99);
    EXPECT_EQ(target.samplesWritten.load(), 600 * 64);
}

TEST_F(RecordingThreadTest, ARunDryPoolDropsAndCountsInsteadOfAllocating)
{
    writer().reservePool(64, 44100.0, 0.0);
    const int pool = writer().getPoolSize();
    auto& target = addFile("a.aiff");

    // With no writer running, no block returns to the pool, so exactly the five beyond its size
    // are dropped.
    for (int i = 0; i < pool + 5; ++i)
        queue(target, 0.0f);

    EXPECT_EQ(target.blocksDropped.load(), 5);
    writer().restartThread();
    writer().stopAndWriteQueue();
    EXPECT_EQ(target.samplesWritten.load(), pool * 64);
}

TEST_F(RecordingThreadTest, GetInstanceAnswersNullAfterShutDown)
{
    ASSERT_NE(WaveInputRecordingThread::getInstance(), nullptr);
    delete WaveInputRecordingThread::getInstance();
    // Asked twice, to show that the first call after the deletion did not quietly create a new
    // instance.
    EXPECT_EQ(WaveInputRecordingThread::getInstance(), nullptr);
    EXPECT_EQ(WaveInputRecordingThread::getInstance(), nullptr);
}
