// The live node a MIDI input feeds: how handed-over messages land in the next
// block, the limits on what it keeps, and that rendering never allocates.

#include "library/core/Time.h"
#include "midi/MidiInputAudioNode.h"
#include "midi/MidiInputDevice.h"
#include "misc/AppSettings.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace VOKA;
namespace pm = platform::midi;

namespace
{
// Each test gets a device and its live node on top of a virtual MIDI backend. make() builds the
// pair, send() hands a message to the device, and render() asks the node for one block and leaves
// the result in out.
struct LiveNodeTest : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    pm::VirtualBackend backend;
    pm::Backend* previous = nullptr;
    pm::EndpointRef source = 0;
    std::unique_ptr<MidiInputDevice> device;
    std::unique_ptr<MidiInputAudioNode> node;
    MidiMessageArray out;
    // The millisecond counter, in seconds, at the moment the stream time was set to 0. send() adds
    // it to a stream time, so it must be read again whenever a test resets the stream time.
    double counterSeconds = 0.0;

    void SetUp() override
    {
        source = backend.addSource("Keys");
        previous = pm::setBackend(&backend);
    }
    void TearDown() override
    {
        // The node came from the device, so it goes first, and both go while the virtual backend
        // is still the current one.
        node.reset();
        device.reset();
        pm::setBackend(previous);
    }

    // The attributes are spliced into the element as they stand, so they must be whole
    // name="value" pairs. The setting is stored first because the device reads it when
    // constructed.
    void make(const char* attributes = "")
    {
        setAppSetting("midiin_Keys", String("<SETTINGS ") + attributes + "/>");
        device = std::make_unique<MidiInputDevice>("Keys", 0);
        device->setEnabled(true);
        node.reset(static_cast<MidiInputAudioNode*>(device->createLiveInputNode()));
        ASSERT_NE(node, nullptr);
        node->prepareToPlay(0.0, 44100.0, 512);
        device->setStreamTime(0.0);
        counterSeconds = Time::getMillisecondCounter() / 1000.0;
    }

    // Calls the device directly on the test's own thread, without going through the backend. A
    // stream time of 1.002 becomes a stamp of counterSeconds + 1.002.
    void send(MidiMessage m, double streamTime)
    {
        m.setTimeStamp(counterSeconds + streamTime);
        device->midiMessageReceived(m);
    }

    // Renders 512 samples at 44.1 kHz, about 11.6 ms. out is emptied first, so afterwards it holds
    // this block's messages alone.
    void render(double start = 0.0)
    {
        (void) Time::getMillisecondCounter(); // refreshes the cached counter the node reads
        out.clear(true);
        node->renderBlock(start, start + 512 / 44100.0, nullptr, 0, 512, &out, 0.0, false);
    }
};

TEST_F(LiveNodeTest, MessagesLandInTheNextBlockKeepingTheirSpacing)
{
    make();
    render();
    send(MidiMessage::noteOn(1, 60, (uint8) 100), 1.000);
    send(MidiMessage::noteOn(1, 62, (uint8) 100), 1.002);
    send(MidiMessage::noteOn(1, 64, (uint8) 100), 1.004);
    render();
    ASSERT_EQ(out.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // Stamps of 1.000, 1.002 and 1.004 come out as 0, 0.002 and 0.004: the first message opens
        // the block and the others keep their distance from it.
        EXPECT_NEAR(out[i]->getTimeStamp(), 0.002 * i, 1e-9);
        EXPECT_EQ(out[i]->getNoteNumber(), 60 + 2 * i);
    }
    render();
    EXPECT_EQ(out.size(), 0);
}

TEST_F(LiveNodeTest, OnlyTheFirst64MessagesBeforeARenderArePlayed)
{
    make();
    render();
    // The note number is the order of sending, so note 63 in the last place shows that notes 64 to
    // 69 were refused. Had the oldest been pushed out instead, the last would be note 69.
    for (int i = 0; i < 70; ++i)
        send(MidiMessage::noteOn(1, i, (uint8) 100), 0.0);
    render();
    ASSERT_EQ(out.size(), 64);
    EXPECT_EQ(out[63]->getNoteNumber(), 63);
}

TEST_F(LiveNodeTest, MessagesOlderThanTheStaleWindowAreDropped)
{
    make();
    render();
    send(MidiMessage::noteOn(1, 60, (uint8) 100), 0.0);
    // two blocks of 512 at 44.1 kHz and 100 ms make 123 ms
    pump.clock().advance(124);
    render();
    EXPECT_EQ(out.size(), 0);

    // This stamp still stands for stream time 0 and is 244 ms old at the render, yet the note is
    // expected. What counts is the 120 ms since it was handed over, which lies inside the 123 ms
    // window.
    send(MidiMessage::noteOn(1, 61, (uint8) 100), 0.0);
    pump.clock().advance(120);
    render();
    EXPECT_EQ(out.size(), 1);
}

TEST_F(LiveNodeTest, TheDevicesChannelAndProgramReachTheTrack)
{
    make("channel=\"3\" program=\"5\"");
    render();
    // prepared: the program comes first
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0]->isProgramChange());
    // The setting counts programs from 1 and the message from 0, so program 5 is sent as 4.
    EXPECT_EQ(out[0]->getProgramChangeNumber(), 4);
    EXPECT_EQ(out[0]->getChannel(), 3);

    // Sent on channel 10 and heard on 3: the device's channel replaces the message's own.
    send(MidiMessage::noteOn(10, 60, (uint8) 100), 0.0);
    render();
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0]->getChannel(), 3);

    MidiMessageArray chased;
    // Chasing gives the program again, although the first block has already delivered it.
    node->chaseEventsAt(1.0, &chased, true, 0.0);
    ASSERT_EQ(chased.size(), 1);
    EXPECT_TRUE(chased[0]->isProgramChange());
}

TEST_F(LiveNodeTest, AReleasedNodeIsFedNoMoreAndTheWarningReturns)
{
    make();
    node->releaseResources();
    send(MidiMessage::noteOn(1, 60, (uint8) 100), 0.0);
    render();
    EXPECT_EQ(out.size(), 0);
    // With the node prepared again, the silence that follows comes from the disabled device and no
    // longer from the released node.
    node->prepareToPlay(0.0, 44100.0, 512);
    device->setEnabled(false); // closing empties the list
    send(MidiMessage::noteOn(1, 60, (uint8) 100), 0.0);
    render();
    EXPECT_EQ(out.size(), 0);
}

TEST_F(LiveNodeTest, RenderingAllocatesNothingWhileMessagesArrive)
{
    make();
    // Room for the message list is made up front, so that its growth is not counted as an
    // allocation by the renderer.
    out.ensureStorageAllocated(128);
    render();
    std::atomic<bool> done { false };
    std::thread port([&] {
        for (int i = 0; !done; ++i)
            backend.inject(source, { { 0x90, (uint8_t) (i % 128), 100 } });
    });
    // the rendering thread's recycled messages cover a full block (its steady state)
    for (int i = 0; i < 2 * MidiInputAudioNode::maxPending; ++i)
        out.addCopy(MidiMessage::noteOn(1, 60, (uint8) 1), 0.0);
    out.clear(true);
    // then wait for messages to flow, and count
    int heard = 0;
    // Warming up stays outside the counter's scope, so one-time allocations made while the first
    // messages pass through are not counted.
    while (heard < 64)
    {
        render();
        heard += out.size();
    }
    heard = 0;
    {
        testsupport::AllocationCounter counter;
        // at least 1000 blocks, and as many more as it takes for messages to arrive during them
        for (int b = 0; b < 1000 || (heard < 200 && b < 2000000); ++b)
        {
            render(b * 512 / 44100.0);
            heard += out.size();
        }
        EXPECT_EQ(counter.allocations(), 0u);
    }
    // Zero allocations would prove little if no messages had come. With a silent port the loop
    // gives up at 2000000 blocks and this check fails. It must not be a fatal one: returning
    // before the join would destroy a running thread and end the program.
    EXPECT_GE(heard, 200);
    done = true;
    port.join();
    ASSERT_TRUE(backend.flush());
}

} // namespace

#include "model/Edit.h"
#include "model/TempoSequence.h"
#include "playback/PlayHead.h"
#include "tests/model/EditTestSupport.h"
#include "ui/MainWindow.h"

namespace
{
TEST_F(LiveNodeTest, WhileALoopIsRecordedEarlierPassesAreHeardAgain)
{
    MainWindow window;
    auto edit = edittest::makeEdit("<EDIT><TRACK/></EDIT>");
    edit->setLoopPlayback(true);
    window.setCurrentEdit(edit.get());
    auto* ph = PlayHead::getInstance();
    ph->setStreamTime(0.0);
    ph->play(0.0, 4.0, true);

    make();
    ASSERT_EQ(device->prepareToRecord(0.0, 44100.0, 512), String());
    ASSERT_TRUE(device->startRecording());
    ASSERT_TRUE(device->isLoopRecordingNow());
    // Preparing to record also sets the stream time, so it is zeroed and paired with the counter
    // once more before anything is stamped.
    device->setStreamTime(0.0);
    counterSeconds = Time::getMillisecondCounter() / 1000.0;
    send(MidiMessage::noteOn(1, 60, (uint8) 100), 1.0);
    const double heardAt = ph->streamTimeToEditTime(1.0);

    const double block = 512 / 44100.0;
    for (int pass = 0; pass < 3; ++pass)
    {
        SCOPED_TRACE(pass);
        std::vector<double> times;
        // One pass over the 4 s loop takes 345 blocks. The last starts at about 3.994 and reaches
        // slightly past the loop end.
        for (double t = 0.0; t < 4.0; t += block)
        {
            render(t);
            for (int i = 0; i < out.size(); ++i)
                times.push_back(t + out[i]->getTimeStamp());
        }
        ASSERT_EQ(times.size(), 1u); // the live note in the first pass, the replay afterwards
        if (pass > 0)
        {
            // Replays must fall on the note's edit time. The live note is not held to that, since
            // it sounds in the first block rendered after it was sent.
            EXPECT_NEAR(times[0], heardAt, 1e-6);
        }
    }
    device->stopRecording();
    ph->stop();
    // The window was given a plain pointer, and edit is destroyed before window, so the pointer is
    // cleared first.
    window.setCurrentEdit(nullptr);
}

TEST_F(LiveNodeTest, ANoteOffQuantisedOntoTheLoopEndIsReplayedAtTheLoopStart)
{
    MainWindow window;
    auto edit = edittest::makeEdit("<EDIT><TRACK/></EDIT>"); // 120 bpm: a beat is 0.5 s
    edit->setLoopPlayback(true);
    window.setCurrentEdit(edit.get());
    auto* ph = PlayHead::getInstance();
    ph->setStreamTime(0.0);
    ph->play(0.0, 4.0, true);

    make("quantisation=\"1 beat\"");
    ASSERT_NEAR(edit->getTempoSequence().timeToBeats(1.0), 2.0, 1e-9);
    ASSERT_EQ(device->prepareToRecord(0.0, 44100.0, 512), String());
    ASSERT_TRUE(device->startRecording());
    device->setStreamTime(0.0);
    counterSeconds = Time::getMillisecondCounter() / 1000.0;
    // stamps in stream time for these edit times
    const double lead = -ph->streamTimeToEditTime(0.0);
    // lead is the stream time at which the edit reads 0. If stream time 0 were edit time -0.1,
    // lead would be 0.1 and 3.3 would be sent as 3.4. At two beats a second 3.3 s is beat 6.6,
    // which goes to 7, and 3.8 s is beat 7.6, which goes to 8, or 4.0 s.
    send(MidiMessage::noteOn(1, 60, (uint8) 100), 3.3 + lead); // nearest beat: 3.5
    send(MidiMessage::noteOff(1, 60), 3.8 + lead);             // next beat up: the loop end

    const double block = 512 / 44100.0;
    for (int pass = 0; pass < 3; ++pass)
    {
        SCOPED_TRACE(pass);
        std::vector<std::pair<double, bool>> heard; // time, note-on
        for (double t = 0.0; t < 4.0; t += block)
        {
            render(t);
            for (int i = 0; i < out.size(); ++i)
                heard.push_back({ t + out[i]->getTimeStamp(), out[i]->isNoteOn() });
        }
        // Two events a pass, no more and no fewer: a note-off lost at the loop end would leave
        // one, and one played both at 4.0 and at 0 would make three, as the last block extends
        // beyond 4.0.
        ASSERT_EQ(heard.size(), 2u);
        if (pass == 0)
            continue; // the live pair, heard as it came
        // the note ends as the loop comes round, and is not left hanging
        EXPECT_FALSE(heard[0].second);
        // The note-off comes first in a replayed pass because it belongs to the note begun at 3.5
        // in the pass before.
        EXPECT_NEAR(heard[0].first, 0.0, 1e-9);
        EXPECT_TRUE(heard[1].second);
        EXPECT_NEAR(heard[1].first, 3.5, 1e-6);
    }
    device->stopRecording();
    ph->stop();
    window.setCurrentEdit(nullptr);
}
} // namespace
