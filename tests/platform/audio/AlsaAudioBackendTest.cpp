/*
 * Drives the ALSA backend with the "null" device and with a name that does not exist, so no sound
 * card is needed. A name is first registered for an id, then the rate and block size are set, the
 * procedure is added and the device started; stopping and removing follow in reverse. Blocks
 * arrive on another thread while the test waits, so the two share a Counter guarded by its mutex.
 */
#include "platform/audio/AlsaAudioBackend.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace platform::audio;

namespace
{
struct Counter
{
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    int frames = 0;
    int outChannels = 0;
    bool inFlight = false;
    bool overlapped = false;

    static void proc(DeviceId, const BufferList&, BufferList& out, void* client)
    {
        auto& self = *static_cast<Counter*>(client);
        {
            // The lock is let go while the buffers are filled. Were it held for the whole call, a
            // second call would simply wait its turn and inFlight would never reveal an overlap.
            std::lock_guard<std::mutex> g(self.m);
            self.overlapped |= self.inFlight;
            self.inFlight = true;
        }
        for (int b = 0; b < out.numBuffers; ++b)
        {
            auto& s = out.buffers[b];
            for (int i = 0; i < s.numFrames * s.numChannels; ++i)
                s.data[i] = 0.1f;
        }
        std::lock_guard<std::mutex> g(self.m);
        self.inFlight = false;
        ++self.calls;
        if (out.numBuffers > 0)
        {
            self.frames = out.buffers[0].numFrames;
            self.outChannels = out.buffers[0].numChannels;
        }
        self.cv.notify_all();
    }
};
} // namespace

TEST(AlsaAudioBackend, NullDeviceRunsAtLeastAHundredBlocksAndStopsCleanly)
{
    AlsaBackend backend;
    const DeviceId id = backend.addDeviceName("null");

    std::vector<DeviceId> ids;
    ASSERT_EQ(backend.getDeviceIds(ids), status::ok);
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());

    std::vector<int> outputs, inputs;
    ASSERT_EQ(backend.getStreamConfiguration(id, Direction::output, outputs), status::ok);
    ASSERT_EQ(backend.getStreamConfiguration(id, Direction::input, inputs), status::ok);
    ASSERT_EQ(outputs, std::vector<int> { 2 });
    ASSERT_EQ(inputs, std::vector<int> { 2 });

    std::vector<Range> rates, sizes;
    backend.getSampleRateRanges(id, rates);
    backend.getBufferFrameSizeRanges(id, sizes);
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_LE(rates[0].minimum, 44100.0);
    EXPECT_GE(rates[0].maximum, 96000.0);
    ASSERT_EQ(sizes.size(), 1u);

    ASSERT_EQ(backend.setNominalSampleRate(id, Direction::output, 48000.0), status::ok);
    ASSERT_EQ(backend.setBufferFrameSize(id, Direction::output, 64), status::ok);
    EXPECT_EQ(backend.setNominalSampleRate(id, Direction::output, 1e9), status::unsupported);

    Counter counter;
    ASSERT_EQ(backend.addIOProc(id, &Counter::proc, &counter), status::ok);
    ASSERT_EQ(backend.startDevice(id, &Counter::proc, &counter), status::ok);
    {
        std::unique_lock<std::mutex> g(counter.m);
        // The predicate is tested under the lock before any waiting, so blocks that ran before
        // this point are counted and no wake-up is lost.
        ASSERT_TRUE(counter.cv.wait_for(g, std::chrono::milliseconds(testsupport::waitLimitMs),
                                        [&] { return counter.calls >= 100; }));
    }
    bool running = false;
    backend.isRunning(id, running);
    EXPECT_TRUE(running);

    ASSERT_EQ(backend.stopDevice(id, &Counter::proc, &counter), status::ok);
    int callsAtStop;
    {
        std::lock_guard<std::mutex> g(counter.m);
        callsAtStop = counter.calls;
        // stopDevice may return only once the running block is finished; a call still under way
        // would show here.
        EXPECT_FALSE(counter.inFlight);
        EXPECT_FALSE(counter.overlapped);
        EXPECT_EQ(counter.frames, 64);
        EXPECT_EQ(counter.outChannels, 2);
    }
    backend.isRunning(id, running);
    EXPECT_FALSE(running);
    EXPECT_EQ(backend.removeIOProc(id, &Counter::proc, &counter), status::ok);
    std::lock_guard<std::mutex> g(counter.m);
    // No block may arrive between the stop and the removal, so the count has to be the one noted
    // above.
    EXPECT_EQ(counter.calls, callsAtStop);
}

TEST(AlsaAudioBackend, UnknownPcmHasNoStreamsAndWontStart)
{
    AlsaBackend backend;
    const DeviceId id = backend.addDeviceName("no_such_pcm_here");
    std::vector<int> outputs;
    // An unknown name is no error at this point: the query succeeds with an empty list, and the
    // failure comes when the device is started.
    EXPECT_EQ(backend.getStreamConfiguration(id, Direction::output, outputs), status::ok);
    EXPECT_TRUE(outputs.empty());
    Counter counter;
    backend.addIOProc(id, &Counter::proc, &counter);
    EXPECT_NE(backend.startDevice(id, &Counter::proc, &counter), status::ok);
}
