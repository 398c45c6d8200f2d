// The MIDI output device: enabling with its crash guard, its settings, held
// notes silenced on a stop, and the sending thread over a virtual destination.

#include "library/core/Time.h"
#include "midi/MidiOutputDevice.h"
#include "misc/AppSettings.h"
#include "playback/DeviceManager.h"
#include "playback/MidiMessageArray.h"
#include "playback/PlayHead.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/library/audio/LogCapture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace VOKA;
namespace pm = platform::midi;

namespace
{
// Notes two settings at the moment the port is being created. They have changed again by the time
// setEnabled() returns, so a test could not see them from outside.
struct WatchingBackend : public pm::VirtualBackend
{
    String seenSetting, seenPedal;

    pm::Status createOutputPort(pm::ClientRef client, const std::string& n, pm::PortRef& port) override
    {
        // Both are read before the base class is called, so they show what would be left in the
        // settings if opening the port never came back.
        seenSetting = getAppSetting("midiout_Synth");
        seenPedal = getAppSetting("deadMansPedal");
        return VirtualBackend::createOutputPort(client, n, port);
    }
};

/** Renders from a script instead of a graph: each block, the messages whose
    block number has come; it can also be made to stall. */
struct ScriptedOutput : public MidiOutputDevice
{
    using MidiOutputDevice::MidiOutputDevice;
    // The flag has to be set first, or a render held in the stall would never return and
    // closeDevice() could not end the thread. Closing here and not in the base destructor matters
    // too: the thread calls renderGraph() and uses the members below, which are gone once this
    // destructor is done.
    ~ScriptedOutput() override
    {
        release = true;
        closeDevice();
    }

    struct Item
    {
        int block;
        MidiMessage message;
    };
    // Read by the sending thread without a lock, so it must be filled before startPlaying() and
    // left alone while the thread runs.
    std::vector<Item> script;
    // Raised at the start of a render: a value of 4 means that block 3 has begun and blocks 0 to 2
    // have been rendered.
    std::atomic<int> blocks { 0 };
    // The test sets stall, the thread answers with stalled once it is caught in the loop, and
    // release lets it go.
    std::atomic<bool> stall { false }, stalled { false }, release { false };

    void renderGraph(double, double, SampleBuffer&, MidiMessageArray& messages) override
    {
        const int b = blocks++;
        for (auto& i : script)
            if (i.block == b)
                messages.addCopy(i.message, i.message.getTimeStamp());
        if (stall)
        {
            stalled = true;
            // The loop looks at nothing but release, so a request to stop the thread has no effect
            // here, as with a render that hangs.
            while (!release)
                std::this_thread::yield();
        }
    }
};

// Works on its own copy, so a message with a time can be written inside an initialiser list. The
// time is in seconds from the start of the block.
MidiMessage at(MidiMessage m, double t)
{
    m.setTimeStamp(t);
    return m;
}

std::vector<std::vector<uint8_t>> bytesOf(const std::vector<pm::VirtualBackend::Received>& got)
{
    std::vector<std::vector<uint8_t>> out;
    for (auto& r : got)
        out.push_back(r.bytes);
    return out;
}

struct MidiOutputDeviceTest : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    WatchingBackend backend;
    pm::Backend* previous = nullptr;
    pm::EndpointRef destination = 0;

    void SetUp() override
    {
        // The name has to match the one given to the devices, and the destination has to exist
        // before a device is opened.
        destination = backend.addDestination("Synth");
        previous = pm::setBackend(&backend);
    }
    // Runs before the members are destroyed, so the global pointer never outlives the backend it
    // points to.
    void TearDown() override { pm::setBackend(previous); }

    /** Moves the virtual clock until the condition holds (the sending thread
        runs on it); false after limitMs of virtual time. */
    bool advanceUntil(const std::function<bool()>& condition, int limitMs = 2000)
    {
        // The condition is tested before each step, so one that already holds costs no virtual
        // time. The yields give the sending thread a chance to act on each millisecond but don't
        // guarantee it, so tests that need exact arrival times use LockstepClock below.
        for (int ms = 0; ms < limitMs; ++ms)
        {
            if (condition())
                return true;
            pump.clock().advance(1);
            for (int i = 0; i < 200; ++i)
                std::this_thread::yield();
        }
        return condition();
    }
};

TEST_F(MidiOutputDeviceTest, EnablingHoldsTheDeviceDisabledWhileThePortOpens)
{
    MidiOutputDevice d("Synth", 0);
    d.setEnabled(true);
    ASSERT_TRUE(d.isEnabled());
    EXPECT_TRUE(d.isOpen());
    // If the program died while the port was opening, these two settings would remain: the device
    // marked as disabled and a message naming it. Success clears the message and writes
    // enabled="1", as the checks below show.
    EXPECT_TRUE(backend.seenSetting.contains("enabled=\"0\"")) << backend.seenSetting;
    EXPECT_TRUE(backend.seenPedal.contains("the midi output device \"Synth\" failed to start properly"));
    EXPECT_EQ(getAppSetting("deadMansPedal"), String());
    EXPECT_TRUE(getAppSetting("midiout_Synth").contains("enabled=\"1\""));

    // Enabling a device that is already enabled must not reach the backend again, so the number of
    // its calls stays the same.
    const int calls = backend.getNumCalls();
    d.setEnabled(true);
    EXPECT_EQ(backend.getNumCalls(), calls);
}

TEST_F(MidiOutputDeviceTest, ARefusedPortIsLoggedAndLeavesTheDeviceDisabled)
{
    audiotests::LogCapture log;
    // Makes the creation of the port fail with this status. The failure is reported twice, as a
    // line in the log and as an error shown to the user.
    backend.setFault(pm::VirtualBackend::Call::createOutputPort, -50);
    MidiOutputDevice d("Synth", 0);
    d.setEnabled(true);
    EXPECT_FALSE(d.isEnabled());
    EXPECT_TRUE(log.contains("! failed to open midi output Synth"));
    EXPECT_TRUE(DeviceManager::getShownErrors().contains("Couldn't open device"));
}

TEST_F(MidiOutputDeviceTest, SettingsKeepTheFlagAndThePreDelay)
{
    {
        // The inner scope destroys this device before another of the same name is made, so the
        // second one can know the flag and the delay only from the settings.
        MidiOutputDevice d("Synth", 0);
        d.setEnabled(true);
        d.setPreDelay(-20);
    }
    EXPECT_TRUE(getAppSetting("midiout_Synth").contains("preDelay=\"-20\""));
    MidiOutputDevice d("Synth", 0);
    EXPECT_TRUE(d.isEnabled());
    EXPECT_EQ(d.getPreDelay(), -20);

    // A plain "1" in place of the XML text is accepted as enabled, and the delay falls back to 0.
    setAppSetting("midiout_Other", "1");
    MidiOutputDevice other("Other", 0);
    EXPECT_TRUE(other.isEnabled());
    EXPECT_EQ(other.getPreDelay(), 0);
}

TEST_F(MidiOutputDeviceTest, HeldNotesAreSilencedOnEveryUsedChannel)
{
    for (bool controllersOff : { true, false })
    {
        SCOPED_TRACE(controllersOff);
        // The switch is static and so shared by every device. It is put back to true after the
        // loop because later tests expect the controller message.
        MidiOutputDevice::setSendControllerOffMessages(controllersOff);
        MidiOutputDevice d("Synth", 0);
        d.setEnabled(true);
        // The backend collects across both passes of the loop, so the second pass has to skip what
        // the first one sent.
        const size_t before = backend.getReceived(destination).size();
        d.sendMessageNow(MidiMessage::noteOn(1, 60, (uint8) 100));
        d.sendMessageNow(MidiMessage::noteOn(2, 64, (uint8) 100));
        d.sendNoteOffs();
        ASSERT_TRUE(backend.flush());

        auto got = bytesOf(backend.getReceived(destination));
        // Cuts off the earlier messages and the two note-ons just sent, leaving only what
        // sendNoteOffs() produced.
        got.erase(got.begin(), got.begin() + (long) before + 2);
        std::vector<std::vector<uint8_t>> expected;
        // Channels go from high to low, and each used channel gets a note-off for both pitches,
        // the higher first, though each pitch was played on one channel only. Then comes
        // controller 123, all notes off, and if switched on 121, reset all controllers. That makes
        // 8 messages in the first pass and 6 in the second. The status byte counts channels from
        // 0, so channel 2 gives 0x81.
        for (int c : { 2, 1 })
        {
            const uint8_t s = (uint8_t) (c - 1);
            expected.push_back({ (uint8_t) (0x80 | s), 64, 0 });
            expected.push_back({ (uint8_t) (0x80 | s), 60, 0 });
            expected.push_back({ (uint8_t) (0xB0 | s), 123, 0 });
            if (controllersOff)
                expected.push_back({ (uint8_t) (0xB0 | s), 121, 0 });
        }
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], expected[i]) << i;

        // the state was cleared: a second call sends nothing
        const size_t after = backend.getReceived(destination).size();
        d.sendNoteOffs();
        EXPECT_EQ(backend.getReceived(destination).size(), after);
    }
    MidiOutputDevice::setSendControllerOffMessages(true);
}

TEST_F(MidiOutputDeviceTest, TheSendingThreadSendsRenderedNotesInOrderAndSilencesOnAMarker)
{
    ScriptedOutput d("Synth", 0);
    d.setEnabled(true);
    // Pitch 62 at 4 ms stands before pitch 61 at 2 ms, so the right order comes out only if the
    // thread sorts the block by time. The meta event at 1 ms would arrive first if it were sent.
    // The 0xFD in block 2 is the marker that silences held notes.
    d.script = { { 0, at(MidiMessage::noteOn(1, 62, (uint8) 90), 0.004) },
                 { 0, at(MidiMessage::noteOn(1, 61, (uint8) 90), 0.002) },
                 { 0, MidiMessage(0xFF, 0x01, 0x00, 0.001) }, // a meta event is never sent
                 { 2, MidiMessage(0xFD, 0.001) } };
    ASSERT_EQ(d.prepareToPlay(0.0), String());
    ASSERT_TRUE(d.startPlaying());
    ASSERT_TRUE(advanceUntil([&] { return d.blocks >= 4; }));

    auto got = bytesOf(backend.getReceived(destination));
    // At least four, because controller messages may follow the two note-offs. Asserting the size
    // first keeps the indexing below within the vector.
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], (std::vector<uint8_t> { 0x90, 61, 90 }));
    EXPECT_EQ(got[1], (std::vector<uint8_t> { 0x90, 62, 90 }));
    // the marker silenced both notes without ending the thread
    EXPECT_EQ(got[2], (std::vector<uint8_t> { 0x80, 62, 0 }));
    EXPECT_EQ(got[3], (std::vector<uint8_t> { 0x80, 61, 0 }));
    EXPECT_TRUE(d.isPlaying());

    d.stopPlaying();
    EXPECT_FALSE(d.isPlaying());
}

/** Counts what the sending thread allocates between two of its renders, the
    sort, the sends, the waits and the clearing of the block included. */
struct CountingOutput : public MidiOutputDevice
{
    using MidiOutputDevice::MidiOutputDevice;
    // Ends the thread while this class's renderGraph() and members still exist.
    ~CountingOutput() override { closeDevice(); }

    // The first renders are left out so that buffers can grow to their working size. From block 8
    // to block 40 the thread makes 32 full rounds that must not allocate.
    static constexpr int firstCounted = 8, lastCounted = 40;
    std::atomic<int> blocks { 0 };
    std::unique_ptr<testsupport::AllocationCounter> counter;
    // Starts at 1 so that the test fails if the counted range is never finished; only the render
    // of block 40 can bring it to 0.
    std::atomic<std::uint64_t> allocations { 1 };

    // Each block gets six messages whose times fall from 2.4 ms to 0.4 ms, so there is something
    // to sort every time.
    void renderGraph(double, double, SampleBuffer&, MidiMessageArray& messages) override
    {
        const int b = blocks.load();
        // The counter is made in the render and so on the sending thread. make_unique takes its
        // memory before constructing the counter.
        if (b == firstCounted)
            counter = std::make_unique<testsupport::AllocationCounter>();
        if (b == lastCounted)
        {
            // Read before the counter is destroyed, and stored before blocks moves on.
            allocations = counter->allocations();
            counter.reset();
        }
        // a handful of notes, out of order, every block
        for (int i = 0; i < 6; ++i)
            messages.addCopy(i % 2 == 0 ? MidiMessage::noteOn(1, 60 + i, (uint8) 90) : MidiMessage::noteOff(1, 60 + i),
                             0.0004 * (6 - i));
        // Stored last: once the test sees blocks above lastCounted, the result in allocations has
        // been written.
        blocks = b + 1;
    }
};

TEST_F(MidiOutputDeviceTest, TheSendingThreadAllocatesNothingOnceItIsRunning)
{
    // Answers ok without keeping the packets, so that recording them on the sending thread can't
    // add to the count.
    struct DroppingBackend : public pm::VirtualBackend
    {
        pm::Status send(pm::PortRef, pm::EndpointRef, const pm::PacketList&) override { return pm::status::ok; }
    } dropping;
    dropping.addDestination("Synth");
    auto* before = pm::setBackend(&dropping);
    {
        // The device lives in a scope of its own because its port belongs to the dropping backend:
        // it has to close before the former backend is put back.
        CountingOutput d("Synth", 0);
        d.setEnabled(true);
        ASSERT_EQ(d.prepareToPlay(0.0), String());
        ASSERT_TRUE(d.startPlaying());
        ASSERT_TRUE(advanceUntil([&] { return d.blocks > CountingOutput::lastCounted; }, 5000));
        d.stopPlaying();
        EXPECT_EQ(d.allocations.load(), 0u);
    }
    pm::setBackend(before);
}

TEST_F(MidiOutputDeviceTest, DisablingAPlayingDeviceStopsTheThreadBeforeThePortGoes)
{
    ScriptedOutput d("Synth", 0);
    d.setEnabled(true);
    // Fifty blocks each start a note and none ends one, so notes are held at whatever block the
    // stop comes.
    for (int b = 0; b < 50; ++b)
        d.script.push_back({ b, at(MidiMessage::noteOn(1, 60 + b % 12, (uint8) 90), 0.001) });
    ASSERT_EQ(d.prepareToPlay(0.0), String());
    ASSERT_TRUE(d.startPlaying());
    ASSERT_TRUE(advanceUntil([&] { return d.blocks >= 3; }));

    d.setEnabled(false);
    EXPECT_FALSE(d.isOpen());
    EXPECT_FALSE(d.isPlaying());
    // the held notes were ended through the port before it closed
    auto got = bytesOf(backend.getReceived(destination));
    ASSERT_FALSE(got.empty());
    // Controller 121 on channel 1 closes the silencing, so finding it last shows that the whole
    // series went out while the port was still there. This relies on the static controller switch
    // being on.
    EXPECT_EQ(got.back(), (std::vector<uint8_t> { 0xB0, 121, 0 }));
}

TEST_F(MidiOutputDeviceTest, AThreadThatDoesNotStopLeavesThePortOpen)
{
    audiotests::LogCapture log;
    ScriptedOutput d("Synth", 0);
    d.setEnabled(true);
    d.stall = true;
    ASSERT_EQ(d.prepareToPlay(0.0), String());
    ASSERT_TRUE(d.startPlaying());
    // Waits until the thread is really inside the stalled render; disabling earlier could let it
    // stop in the normal way.
    ASSERT_TRUE(advanceUntil([&] { return d.stalled.load(); }));

    std::atomic<bool> done { false };
    // setEnabled(false) blocks this thread while it waits for the sending thread, and that wait
    // runs on the virtual clock, so another thread has to move time on until it gives up. No
    // ASSERT may stand before the join: an early return would destroy a joinable std::thread,
    // which ends the program.
    std::thread clockMover([&] {
        while (!done)
        {
            pump.clock().advance(100);
            std::this_thread::yield();
        }
    });
    d.setEnabled(false);
    done = true;
    clockMover.join();

    // The thread may still be about to send, so the port is kept open instead of being taken away
    // under it.
    EXPECT_TRUE(d.isOpen());
    bool logged = false;
    for (auto& line : log.take())
        logged = logged || line.find("did not stop") != std::string::npos;
    EXPECT_TRUE(logged);
    d.release = true; // the destructor waits for it to end
}

//==============================================================================
/** Moves the test's virtual clock one millisecond at a time, and each time
    waits until the sending thread has read the counter twice: once to see the
    new millisecond and once more after acting on it. The thread then sees
    every millisecond, however slowly it is scheduled, so the counter value at
    which a message arrives is exact. */
struct LockstepClock : public ClockSource
{
    // Installed in the body, after the members are set up, because other threads may read the
    // clock as soon as it is the global source.
    explicit LockstepClock(testsupport::VirtualClock& c) : inner(c), previous(Time::getClockSource())
    {
        Time::setClockSource(this);
    }
    ~LockstepClock() override { Time::setClockSource(previous); }

    uint32 getMillisecondCounter() const override
    {
        // other threads (timers, the backend) read the clock too: once the
        // sending thread is known, only its reads count
        const auto id = std::this_thread::get_id();
        const auto watched = sender.load();
        // Until a sender is known, reads from any thread but the owner count, which covers the
        // sending thread's reads before its first render.
        if (watched == std::thread::id() ? id != owner : id == watched)
            ++foreignReads;
        return inner.getMillisecondCounter();
    }
    int64 getHighResolutionTicks() const override { return inner.getHighResolutionTicks(); }
    int64 getWallClockMillis() const override { return inner.getWallClockMillis(); }

    // Goes past the counting. TimingBackend calls it on the sending thread, and a counted read
    // there could let step() go on a read too early.
    uint32 now() const { return inner.getMillisecondCounter(); }

    /** False when the other thread stopped reading the clock. */
    bool step(int milliseconds)
    {
        for (int i = 0; i < milliseconds; ++i)
        {
            // Taken before the clock moves, so a read that follows the advance at once is not
            // missed.
            const int before = foreignReads.load();
            inner.advance(1);
            int spins = 0;
            while (foreignReads.load() < before + 2)
            {
                std::this_thread::yield();
                // Gives up after five million yields without two reads, so a thread that has ended
                // makes the test fail instead of hang.
                if (++spins > 5000000)
                    return false;
            }
        }
        return true;
    }

    testsupport::VirtualClock& inner;
    ClockSource* previous;
    // The thread that makes the clock, here the test's own. Its reads never count towards a step,
    // as it is the one waiting.
    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<std::thread::id> sender { std::thread::id() };
    mutable std::atomic<int> foreignReads { 0 };
};

/** A destination that notes the virtual counter at which each message arrives. */
struct TimingBackend : public pm::VirtualBackend
{
    // Used without a null check in send(), so it has to be set before a device sends anything.
    LockstepClock* clock = nullptr;
    std::mutex lock;
    std::vector<std::pair<uint32, std::vector<uint8_t>>> arrivals;

    pm::Status send(pm::PortRef port, pm::EndpointRef destination, const pm::PacketList& packets) override
    {
        {
            // The sending thread adds arrivals while the test takes them, hence the lock. It is
            // released before the base class is called.
            const std::lock_guard<std::mutex> g(lock);
            for (int i = 0; i < packets.numPackets; ++i)
                arrivals.push_back(
                    { clock->now(), std::vector<uint8_t>(packets.packets[i].data,
                                                         packets.packets[i].data + packets.packets[i].length) });
        }
        return VirtualBackend::send(port, destination, packets);
    }

    // Moves the list out and leaves it empty, so that a second run in the same test starts without
    // the arrivals of the first.
    std::vector<std::pair<uint32, std::vector<uint8_t>>> take()
    {
        const std::lock_guard<std::mutex> g(lock);
        return std::move(arrivals);
    }
};

/** A graph of notes at fixed edit times: each render gives those inside its
    window, at their place in it, and notes down the window. */
struct TimedGraphOutput : public MidiOutputDevice
{
    using MidiOutputDevice::MidiOutputDevice;
    ~TimedGraphOutput() override { closeDevice(); }

    // Edit times in seconds, read by the thread without a lock, so they are set before playing
    // starts. The index of a time gives its pitch, 60 plus the index.
    std::vector<double> noteTimes;
    std::mutex lock;
    std::vector<double> windowStarts;
    LockstepClock* clock = nullptr;

    void renderGraph(double start, double end, SampleBuffer&, MidiMessageArray& messages) override
    {
        // Tells the clock which thread to watch. From the first render on, reads by timers or the
        // backend no longer count.
        if (clock != nullptr)
            clock->sender = std::this_thread::get_id();
        {
            const std::lock_guard<std::mutex> g(lock);
            windowStarts.push_back(start);
        }
        // The start belongs to the window and the end doesn't, so a note on the border of two
        // adjoining windows is given once. Times are passed relative to the window: 0.0634 in a
        // window from 0.060 becomes 0.0034.
        for (size_t i = 0; i < noteTimes.size(); ++i)
            if (noteTimes[i] >= start && noteTimes[i] < end)
                messages.addCopy(MidiMessage::noteOn(1, 60 + (int) i, (uint8) 100), noteTimes[i] - start);
    }
};

struct MidiOutputTimingTest : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    TimingBackend backend;
    // Declared after the pump whose clock it wraps, so it is destroyed first and puts the former
    // clock source back while the pump still exists.
    LockstepClock clock { pump.clock() };
    pm::Backend* previous = nullptr;

    MidiOutputTimingTest()
    {
        backend.clock = &clock;
        backend.addDestination("Synth");
        previous = pm::setBackend(&backend);
        // edit time runs with stream time from 0
        PlayHead::getInstance()->playInStreamTime(0.0, 1000.0);
    }
    ~MidiOutputTimingTest() override
    {
        PlayHead::getInstance()->stop();
        pm::setBackend(previous);
    }

    /** Plays the graph from stream time 0 for that long and answers, per note,
        the counter at which it arrived, counted from the start. */
    std::vector<int> arrivalsWith(int preDelay, const std::vector<double>& noteTimes, int forMs)
    {
        TimedGraphOutput d("Synth", 0);
        d.setEnabled(true);
        d.setPreDelay(preDelay);
        d.noteTimes = noteTimes;
        d.clock = &clock;
        // Forgets the thread of an earlier run. With the old id still in place the new thread's
        // reads before its first render would not count, and step() would wait in vain.
        clock.sender = std::thread::id();
        EXPECT_EQ(d.prepareToPlay(0.0), String());
        const uint32 start = clock.now();
        EXPECT_TRUE(d.startPlaying());
        EXPECT_TRUE(clock.step(forMs));
        d.stopPlaying();

        std::vector<int> at;
        // Stopping sends note-offs and controllers too, so only note-ons are kept. The n-th of
        // them must have pitch 60 + n, which is why noteTimes has to be in ascending order.
        for (auto& a : backend.take())
            if ((a.second[0] & 0xF0) == 0x90)
            {
                EXPECT_EQ((int) a.second[1], 60 + (int) at.size()) << "out of order";
                at.push_back((int) (a.first - start));
            }
        latencyMs = d.getLatencyMs();
        return at;
    }
    int latencyMs = 0;
};

TEST_F(MidiOutputTimingTest, NotesArriveWhenDueTwoBlocksLateAndThePreDelayMovesThem)
{
    // Includes a time off the millisecond grid and two only half a millisecond apart. With a
    // latency of L ms the note at 0.040 is expected at 40 + L, give or take one.
    const std::vector<double> times { 0.040, 0.0634, 0.100, 0.1005, 0.150 };
    const auto onTime = arrivalsWith(0, times, 200);
    ASSERT_EQ(onTime.size(), times.size());
    ASSERT_GT(latencyMs, 0);
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(onTime[i], times[i] * 1000.0 + latencyMs, 1.0) << i << " at " << onTime[i];

    const auto early = arrivalsWith(-20, times, 200);
    ASSERT_EQ(early.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(early[i], onTime[i] - 20, 1.0) << i;

    // Runs 20 ms longer than the others, since the last note now leaves only at 180 ms plus the
    // latency.
    const auto late = arrivalsWith(30, times, 220);
    ASSERT_EQ(late.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(late[i], onTime[i] + 30, 1.0) << i;
}

TEST_F(MidiOutputTimingTest, AJumpOfMoreThanHalfASecondRendersOnFromTheNewPlace)
{
    TimedGraphOutput d("Synth", 0);
    d.setEnabled(true);
    // One note on each side of the jump. The first goes out during the first 100 steps, the second
    // about 50 ms after the new place.
    d.noteTimes = { 0.050, 3.050 };
    d.clock = &clock;
    ASSERT_EQ(d.prepareToPlay(0.0), String());
    ASSERT_TRUE(d.startPlaying());
    ASSERT_TRUE(clock.step(100));

    // the audio thread reports stream time 3 s: the play head jumped
    d.setStreamTime(3.0);
    ASSERT_TRUE(clock.step(100));
    d.stopPlaying();

    std::vector<double> starts;
    {
        const std::lock_guard<std::mutex> g(d.lock);
        starts = d.windowStarts;
    }
    ASSERT_FALSE(starts.empty());
    // nothing between the old place and the new one was rendered to catch up
    for (double s : starts)
        EXPECT_TRUE(s < 0.2 || s > 2.9) << s;
    // Rendering went on after the jump as well, beyond the window at the new place itself.
    EXPECT_GT(starts.back(), 3.0);

    int notes = 0;
    for (auto& a : backend.take())
        notes += (a.second[0] & 0xF0) == 0x90 ? 1 : 0;
    EXPECT_EQ(notes, 2);
}

} // namespace
