// Controllers over the MIDI devices: a claimed input hands everything to the
// surface on the message thread, requests leave through the output port, and
// a driver built on the protocol translator works the transport end to end.
#include "external/ExternalController.h"
#include "external/ExternalControllerManager.h"
#include "external/KorrinTranslator.h"
#include "midi/MidiInputDevice.h"
#include "midi/MidiOutputDevice.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/external/SurfaceMidiTestSupport.h"
#include "ui/AcceleratorTable.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace surfacetest;
using VOKA::String;

namespace
{
/** Records the thread each MIDI message arrived on. */
class ThreadNotingSurface : public TestSurface
{
public:
    using TestSurface::TestSurface;
    // Gets one id for each opcode 3 entry in calls, because the base class records the message and
    // then calls onMidi on that same thread.
    std::vector<std::thread::id> threads;

protected:
    void onMidi(const std::uint8_t*, int) override { threads.push_back(std::this_thread::get_id()); }
};

/** A driver of our own for a surface speaking the translator's protocol:
    button 7 is play, button 6 stop; the play LED follows the host. */
class TranslatingSurface : public TestSurface
{
public:
    using TestSurface::TestSurface;
    KorrinTranslator translator;
    // Holds the last status byte as a signed value, so 0x90 is kept as -112. It stays 0 until a
    // packet that opens with a status byte arrives.
    std::int8_t runningStatus = 0;

protected:
    void onMidi(const std::uint8_t* data, int numBytes) override
    {
        // Only a first byte with its top bit set is a status byte. A packet such as { 0x06, 0x7F }
        // leaves the stored one alone, so the decoder can read it as a continuation of the earlier
        // 0x90.
        if (numBytes > 0 && data[0] >= 0x80)
            runningStatus = (std::int8_t) data[0];
        KorrinEvent e;
        // A value of 0 is the button's release. Dropping it here means that one press and release
        // makes one request, not two.
        if (!translator.decode(e, data, numBytes, runningStatus) || e.type != KorrinEvent::button || e.value == 0)
            return;
        if (e.index == 7)
            playButtonPressed();
        else if (e.index == 6)
            stopButtonPressed();
    }

    // The base class records the call before it runs this, so calls already holds the opcode 9
    // entry when the LED message goes out.
    void onPlayState(bool playing) override
    {
        std::uint8_t out[KorrinTranslator::maxMessageBytes];
        int n = 0;
        // The builder sets n to the number of bytes it wrote, and nothing is sent if it refuses.
        // State 2 goes out as 0x90 0x07 0x7F and state 0 as 0x90 0x07 0x00, which the transport
        // test below compares byte for byte.
        if (translator.buildButtonLed(out, &n, 7, playing ? 2 : 0))
            sendMidiToDevice(out, n);
    }
};

struct SurfaceMidiTest : public SurfaceMidiFixture
{};

TEST_F(SurfaceMidiTest, WhatTheInputReceivesReachesTheSurfaceOnTheMessageThreadWholeAndInOrder)
{
    auto& s = newSurface<ThreadNotingSurface>();
    addController(s);
    // Adding the controller makes host calls of its own. They are dropped here because the test
    // later expects the list to hold the 600 MIDI messages and nothing else.
    s.calls.clear();

    // three bursts while the message thread is busy elsewhere
    constexpr int perBurst = 200;
    for (int burst = 0; burst < 3; ++burst)
    {
        std::vector<Bytes> packets;
        for (int i = 0; i < perBurst; ++i)
        {
            const int n = burst * perBurst + i;
            // The running number is split over two data bytes so that each packet is unique and a
            // lost or swapped one shows. The last, 599, becomes 23 and 18, since 18 * 32 + 23 =
            // 599; both parts stay below 128, as MIDI data bytes must.
            packets.push_back({ 0xB0, (std::uint8_t)(n % 32), (std::uint8_t)(n / 32) });
        }
        midi.inject(source, packets);
        ASSERT_TRUE(midi.flush());
    }
    EXPECT_TRUE(s.calls.empty()); // nothing reaches the surface on the MIDI thread
    // Only now does this thread run its message loop, so the deliveries that were waiting for it
    // can take place.
    ASSERT_TRUE(pump.runUntil([&] { return s.calls.size() >= 3 * perBurst; }));

    ASSERT_EQ(s.calls.size(), (size_t) 3 * perBurst);
    for (int n = 0; n < 3 * perBurst; ++n)
    {
        ASSERT_EQ(s.calls[(size_t) n].opcode, 3);
        ASSERT_EQ(s.calls[(size_t) n].bytes, (Bytes { 0xB0, (std::uint8_t)(n % 32), (std::uint8_t)(n / 32) })) << n;
    }
    // The test body runs on the message thread, so its own id is the one each delivery must have
    // noted.
    for (auto id : s.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(SurfaceMidiTest, AClaimedInputNeitherRecordsNorMonitorsAndIsReleasedWithItsController)
{
    auto& s = newSurface();
    addController(s);
    auto& in = input("Surface In");
    // The input is really recording before the note arrives. The empty take further down therefore
    // shows that the controller's claim kept the note out, not that recording was off.
    ASSERT_EQ(in.prepareToRecord(0.0, 44100.0, 512), String());
    ASSERT_TRUE(in.startRecording());

    midi.inject(source, { { 0x90, 60, 100 } });
    ASSERT_TRUE(midi.flush());
    ASSERT_TRUE(pump.runUntil([&] { return !s.callsOf(3).empty(); }));
    EXPECT_EQ(in.getTakeCopy().getNumEvents(), 0);

    ExternalControllerManager::getInstance()->deleteControllersForTesting();
    // Opcode 2 is shutDown, and it must be the last thing the surface hears. The surface can still
    // be read here because the fixture owns it; deleting the controller does not destroy it.
    EXPECT_EQ(s.calls.back().opcode, 2);
    midi.inject(source, { { 0x90, 61, 100 } });
    ASSERT_TRUE(midi.flush());
    pump.dispatchPending();
    // The same recording is still running, so the second note lands in the take as soon as the
    // claim is gone. The count of 1 also shows that the first note was not added late.
    EXPECT_EQ(in.getTakeCopy().getNumEvents(), 1);
    in.stopRecording();
}

TEST_F(SurfaceMidiTest, AControllerDeletedWhileItsInputIsBusyIsNeverHandedAnotherMessage)
{
    std::vector<Bytes> flood(64, Bytes { 0xB0, 0x01, 0x02 });
    for (int round = 0; round < 40; ++round)
    {
        auto& s = newSurface();
        addController(s);
        // There is no flush between this and the deletion, so the 64 packets may still be on their
        // way when the controller goes. Forty rounds give the two threads many different timings.
        midi.inject(source, flood);
        // deleted while the MIDI thread may be handing messages over
        ExternalControllerManager::getInstance()->deleteControllersForTesting();
    }
    // Lets the remaining packets and queued messages run out after the last controller has gone,
    // while all forty surfaces are still alive in the fixture.
    ASSERT_TRUE(midi.flush());
    pump.dispatchPending();
}

TEST_F(SurfaceMidiTest, SendRequestsLeaveThroughTheOutputByteForByteAndHostileOnesAreRefused)
{
    auto& s = newSurface();
    auto& c = addController(s);
    ASSERT_NE(c.getMidiOutput(), nullptr);

    // Builds a 302-byte system exclusive message: the start byte, 300 data bytes and the end byte.
    // The mask wraps the data at 128, so none of it can be taken for a status byte.
    Bytes dump { 0xF0 };
    for (int i = 0; i < 300; ++i)
        dump.push_back((std::uint8_t)(i & 0x7F));
    dump.push_back(0xF7);
    s.sendMidiToDevice(dump.data(), (int) dump.size());
    s.sendMidiToDevice(Bytes { 0x90, 0x07, 0x7F }.data(), 3);
    Bytes expected = dump;
    expected.insert(expected.end(), { 0x90, 0x07, 0x7F });
    EXPECT_EQ(sent(destination), expected);

    // null data, no bytes, a negative count, more than a long dump: nothing leaves
    Bytes huge(ExternalController::maxMidiRequestBytes + 1, 0x00);
    // The opening byte makes this look like a proper dump, and it is one byte over the limit, so
    // its size is the reason for refusal.
    huge[0] = 0xF0;
    s.sendMidiToDevice(nullptr, 3);
    s.sendMidiToDevice(dump.data(), 0);
    s.sendMidiToDevice(dump.data(), -4);
    s.sendMidiToDevice(huge.data(), (int) huge.size());
    // sent() returns all that has arrived since the start of the test, so an unchanged result
    // means that none of the four requests got through.
    EXPECT_EQ(sent(destination), expected);
}

TEST_F(SurfaceMidiTest, OfTwoOutputsWithOneNameTheLowerIndexIsUsed)
{
    auto& s = newSurface();
    // The name is given in lower case although the ports are called "Twin", so the match must
    // ignore case.
    auto& c = addController(s, "Surface In", "twin");
    auto& dm = *DeviceManager::getInstance();
    int lowest = -1;
    for (int i = 0; i < dm.getNumMidiOutputs() && lowest < 0; ++i)
        if (dm.getMidiOutput(i)->getName() == "Twin")
            lowest = i;
    ASSERT_GE(lowest, 0);
    EXPECT_EQ(c.getMidiOutput(), dm.getMidiOutput(lowest));

    // a disabled output is passed over (both share their settings, so both go)
    dm.getMidiOutput(lowest)->setEnabled(false);
    c.updateMidiDevices();
    EXPECT_EQ(c.getMidiOutput(), nullptr);
}

TEST_F(SurfaceMidiTest, TheTransportsPlayAndStopReachTheSurface)
{
    auto& s = newSurface();
    addController(s);
    s.calls.clear();
    transport().play();
    ASSERT_TRUE(transport().isPlaying());
    // Dispatching between play and stop lets the surface hear of the playing state before the
    // transport changes again.
    pump.dispatchPending();
    transport().stop(false, false);
    pump.dispatchPending();
    const auto play = s.callsOf(9);
    // Earlier reports of the play state are allowed, so only the last two are checked: on, then
    // off.
    ASSERT_GE(play.size(), 2u);
    EXPECT_TRUE(play[play.size() - 2].flag);
    EXPECT_FALSE(play.back().flag);
    EXPECT_FALSE(s.callsOf(10).empty());
}

TEST_F(SurfaceMidiTest, ADriverOnTheTranslatorPlaysAndStopsTheTransportAndLightsItsLed)
{
    auto* table = AcceleratorTable::getInstance();
    // The table is a shared instance that an earlier test may have filled, so the commands are
    // registered only if this one is missing.
    if (table->findCommand("start/stop playing") == nullptr)
        table->registerCommands();

    auto& s = newSurface<TranslatingSurface>();
    addController(s);
    // Called for its flush, not its result: messages sent while the controller was added are then
    // already part of the count taken next.
    sent(destination);
    const size_t before = midi.getReceived(destination).size();

    midi.inject(source, { { 0x90, 0x07, 0x7F } });
    ASSERT_TRUE(midi.flush());
    ASSERT_TRUE(pump.runUntil([&] { return transport().isPlaying(); }));
    ASSERT_TRUE(pump.runUntil([&] { return midi.getReceived(destination).size() > before; }));
    auto received = midi.getReceived(destination);
    EXPECT_EQ(received.back().bytes, (Bytes { 0x90, 0x07, 0x7F }));

    // running status: the release, then button 6 pressed without its status byte
    midi.inject(source, { { 0x90, 0x07, 0x00 }, { 0x06, 0x7F } });
    ASSERT_TRUE(midi.flush());
    ASSERT_TRUE(pump.runUntil([&] { return !transport().isPlaying(); }));
    // The LED message may come after the transport has stopped, so it gets a wait of its own.
    // Reading back() is fine because the play LED message has already been received.
    ASSERT_TRUE(pump.runUntil([&] {
        return midi.getReceived(destination).back().bytes == Bytes { 0x90, 0x07, 0x00 };
    }));
}

TEST(SurfaceAlsaTest, TheSameOverTheAlsaSequencer)
{
    struct stat st;
    if (::stat("/dev/snd/seq", &st) != 0)
        GTEST_SKIP() << "no /dev/snd/seq on this machine: the ALSA sequencer run is skipped";
    GTEST_SKIP() << "an ALSA peer client to inject from is not built yet";
}
} // namespace
