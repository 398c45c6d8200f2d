/*
 * Tests the scripted audio backend, which needs no hardware: a DeviceScript describes a device,
 * and pump runs a given number of blocks on the calling thread. Recorder serves as the procedure;
 * it keeps the last input block and writes a ramp of frame numbers, so that captured or
 * looped-back samples tell which frame they came from. A procedure has to be added and its device
 * started before pump calls it. The last test uses the backend's own paced thread instead, and
 * there the counter is guarded by a mutex.
 */
#include "platform/audio/HeadlessAudioBackend.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::audio;

namespace
{
struct Recorder
{
    int calls = 0;
    int lastFrames = 0;
    std::vector<float> lastInput; // first input channel of the last block
    // Frames written so far, carried from block to block so that the ramp goes on without a jump.
    int64_t written = 0;

    static void proc(DeviceId, const BufferList& in, BufferList& out, void* client)
    {
        auto& self = *static_cast<Recorder*>(client);
        ++self.calls;
        if (in.numBuffers > 0)
        {
            auto& s = in.buffers[0];
            self.lastFrames = s.numFrames;
            self.lastInput.resize(size_t(s.numFrames));
            // Samples are interleaved, so channel 0 of frame i lies at i times the channel count.
            for (int i = 0; i < s.numFrames; ++i)
                self.lastInput[size_t(i)] = s.data[i * s.numChannels];
        }
        // Output: a ramp counting frames, on every channel of every stream.
        for (int b = 0; b < out.numBuffers; ++b)
        {
            auto& s = out.buffers[b];
            // Each channel is raised by another 0.25 to tell them apart: frame 5 gives 5.0 on the
            // left and 5.25 on the right.
            for (int i = 0; i < s.numFrames; ++i)
                for (int c = 0; c < s.numChannels; ++c)
                    s.data[i * s.numChannels + c] = float(self.written + i) + 0.25f * float(c);
        }
        // Moves on once per block, after the loop, so that every stream of a block starts its ramp
        // at the same frame.
        if (out.numBuffers > 0)
            self.written += out.buffers[0].numFrames;
    }
};

// One stream of two channels each way. The block of 64 frames is what the frame counts expected
// below are built on.
DeviceScript stereoDuplex()
{
    DeviceScript s;
    s.name = "Duplex";
    s.inputStreams = { 2 };
    s.outputStreams = { 2 };
    s.bufferSize = 64;
    return s;
}
} // namespace

TEST(HeadlessAudioBackend, ScriptedPropertiesAndRangeChecks)
{
    HeadlessBackend backend;
    auto script = stereoDuplex();
    // Two different values, so that a mix-up of the directions would show.
    script.inputLatency = 12;
    script.outputLatency = 34;
    const auto id = backend.addDevice(script);

    std::vector<DeviceId> ids;
    ASSERT_EQ(backend.getDeviceIds(ids), status::ok);
    ASSERT_EQ(ids, std::vector<DeviceId> { id });

    std::string name;
    EXPECT_EQ(backend.getDeviceName(id, name), status::ok);
    EXPECT_EQ(name, "Duplex");

    int latency = 0;
    backend.getLatency(id, Direction::input, latency);
    EXPECT_EQ(latency, 12);
    backend.getLatency(id, Direction::output, latency);
    EXPECT_EQ(latency, 34);

    EXPECT_EQ(backend.setNominalSampleRate(id, Direction::output, 48000.0), status::ok);
    EXPECT_EQ(backend.setNominalSampleRate(id, Direction::output, 96000.0), status::unsupported);
    double rate = 0;
    backend.getNominalSampleRate(id, rate);
    // The refused 96000 must leave the accepted rate in place.
    EXPECT_EQ(rate, 48000.0);

    EXPECT_EQ(backend.setBufferFrameSize(id, Direction::output, 32), status::unsupported);
    EXPECT_EQ(backend.setBufferFrameSize(id, Direction::output, 0), status::unsupported);

    EXPECT_NE(backend.getDeviceName(999, name), status::ok);

    // Makes this one call fail for this device until the faults are cleared; the rate can then be
    // read again.
    backend.setFault(HeadlessBackend::Call::sampleRate, status::hardware, id);
    EXPECT_EQ(backend.getNominalSampleRate(id, rate), status::hardware);
    backend.clearFaults();
    EXPECT_EQ(backend.getNominalSampleRate(id, rate), status::ok);
}

TEST(HeadlessAudioBackend, PumpRunsStartedDevicesAndCapturesOutput)
{
    HeadlessBackend backend;
    const auto id = backend.addDevice(stereoDuplex());
    Recorder rec;

    EXPECT_EQ(backend.pump(3), 0); // nothing installed
    ASSERT_EQ(backend.addIOProc(id, &Recorder::proc, &rec), status::ok);
    // The same procedure with the same client data may be installed just once.
    EXPECT_EQ(backend.addIOProc(id, &Recorder::proc, &rec), status::illegalOperation);
    EXPECT_EQ(backend.pump(3), 0); // installed, not started

    // Capturing begins before the start, so the first sample kept is frame 0 of the ramp. The
    // limit of 1000 counts frames per channel.
    backend.captureOutput(id, 1000);
    ASSERT_EQ(backend.startDevice(id, &Recorder::proc, &rec), status::ok);
    EXPECT_EQ(backend.pump(4), 4);
    EXPECT_EQ(rec.calls, 4);

    auto left = backend.getCapturedOutput(id, 0);
    auto right = backend.getCapturedOutput(id, 1);
    // Four blocks of 64 frames.
    ASSERT_EQ(left.size(), 256u);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ(left[i], float(i));
        ASSERT_EQ(right[i], float(i) + 0.25f);
    }

    bool running = false;
    backend.isRunning(id, running);
    EXPECT_TRUE(running);
    ASSERT_EQ(backend.stopDevice(id, &Recorder::proc, &rec), status::ok);
    EXPECT_EQ(backend.pump(2), 0);
    backend.isRunning(id, running);
    EXPECT_FALSE(running);

    // The capture stops at its limit instead of growing while blocks run.
    backend.startDevice(id, &Recorder::proc, &rec);
    // Twenty blocks bring 1280 frames, more than the 1000 allowed.
    backend.pump(20);
    EXPECT_EQ(backend.getCapturedOutput(id, 0).size(), 1000u);
}

TEST(HeadlessAudioBackend, InputsFromGeneratorBufferAndLoopback)
{
    HeadlessBackend backend;
    auto id = backend.addDevice(stereoDuplex());
    Recorder rec;
    backend.addIOProc(id, &Recorder::proc, &rec);
    backend.startDevice(id, &Recorder::proc, &rec);

    backend.setInputGenerator(id, 0, [](int64_t frame) { return float(frame) * 2.0f; });
    backend.pump(2);
    ASSERT_EQ(rec.lastInput.size(), 64u);
    // The generator is given the frame's number since the start, not its place in the block. The
    // second block covers frames 64 to 127, which doubled gives 128 to 254.
    EXPECT_EQ(rec.lastInput[0], 128.0f);
    EXPECT_EQ(rec.lastInput[63], 254.0f);

    // Takes the place of the generator and plays once from its beginning: the rest of the block is
    // silent, and so is the next one.
    backend.setInputBuffer(id, 0, { 1.0f, 2.0f, 3.0f });
    backend.pump(1);
    EXPECT_EQ(rec.lastInput[0], 1.0f);
    EXPECT_EQ(rec.lastInput[2], 3.0f);
    EXPECT_EQ(rec.lastInput[3], 0.0f);
    backend.pump(1);
    EXPECT_EQ(rec.lastInput[0], 0.0f);

    // Loopback of output 0 (a ramp of the frames written) with 100 frames of delay.
    backend.setLoopback(id, 0, 0, 100);
    const int64_t writtenBefore = rec.written;
    backend.pump(4);
    // The last block's input frame i was written at frame (start + i - 100).
    const int64_t blockStart = writtenBefore + 3 * 64;
    for (int i = 0; i < 64; ++i)
    {
        const int64_t source = blockStart + i - 100;
        const float expected = source >= writtenBefore ? float(source) : 0.0f;
        ASSERT_EQ(rec.lastInput[size_t(i)], expected) << i;
    }
}

TEST(HeadlessAudioBackend, HandedFramesAndRemovalAreSeenByTheProcedure)
{
    HeadlessBackend backend;
    auto id = backend.addDevice(stereoDuplex());
    Recorder rec;

    // Both listeners append to the same list, so the order between device and hardware messages
    // can be checked too.
    struct Heard
    {
        static void device(DeviceId, int, bool, uint32_t prop, void* c)
        {
            static_cast<std::vector<uint32_t>*>(c)->push_back(prop);
        }
        static void hardware(uint32_t prop, void* c) { static_cast<std::vector<uint32_t>*>(c)->push_back(prop); }
    };
    std::vector<uint32_t> heard;
    backend.addPropertyListener(id, &Heard::device, &heard);
    backend.addHardwareListener(&Heard::hardware, &heard);

    backend.addIOProc(id, &Recorder::proc, &rec);
    backend.startDevice(id, &Recorder::proc, &rec);
    // The procedure now gets 100 frames although the script says 64, so it has to go by the count
    // in the buffers.
    backend.setHandedFrames(id, 100);
    backend.pump(1);
    EXPECT_EQ(rec.lastFrames, 100);

    backend.changeSampleRateExternally(id, 48000.0);
    backend.removeDevice(id);
    // The rate change comes first. The removal then tells the device's own listener before the
    // hardware listener hears that the list of devices changed.
    EXPECT_EQ(heard,
              (std::vector<uint32_t> { property::nominalSampleRate, property::deviceIsAlive, property::devices }));
    EXPECT_EQ(backend.pump(1), 0);
    std::vector<DeviceId> ids;
    backend.getDeviceIds(ids);
    EXPECT_TRUE(ids.empty());
    double rate;
    EXPECT_EQ(backend.getNominalSampleRate(id, rate), status::badDevice);
    // The list is destroyed before the backend, being declared after it, so the listener that
    // points to it is taken off here.
    backend.removeHardwareListener(&Heard::hardware, &heard);
}

TEST(HeadlessAudioBackend, PacedThreadRunsBlocksAndStopsWithTheBlockInFlight)
{
    HeadlessBackend backend;
    auto script = stereoDuplex();
    script.bufferSize = 64;
    script.sampleRate = 48000.0;
    auto id = backend.addDevice(script);

    struct Counter
    {
        std::mutex m;
        std::condition_variable cv;
        int calls = 0;
        static void proc(DeviceId, const BufferList&, BufferList&, void* c)
        {
            auto& self = *static_cast<Counter*>(c);
            std::lock_guard<std::mutex> g(self.m);
            ++self.calls;
            self.cv.notify_all();
        }
    } counter;

    backend.addIOProc(id, &Counter::proc, &counter);
    backend.startDevice(id, &Counter::proc, &counter);
    backend.startPacedThread();
    {
        std::unique_lock<std::mutex> g(counter.m);
        ASSERT_TRUE(counter.cv.wait_for(g, std::chrono::milliseconds(testsupport::waitLimitMs),
                                        [&] { return counter.calls >= 10; }));
    }
    // Only the device is stopped here and the paced thread goes on. The count read next must
    // therefore be final because of this call alone, not because the thread has ended.
    backend.stopDevice(id, &Counter::proc, &counter);
    int after;
    {
        std::lock_guard<std::mutex> g(counter.m);
        after = counter.calls;
    }
    backend.stopPacedThread();
    std::lock_guard<std::mutex> g(counter.m);
    // Read again once the thread has ended, so a block that ran after stopDevice returned would be
    // noticed.
    EXPECT_EQ(counter.calls, after);
}
