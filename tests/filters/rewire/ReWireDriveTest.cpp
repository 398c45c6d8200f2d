// Driving a shared device once per block: MIDI in and out, play modes, the
// channels copied back, hostile device answers and steady-state allocation.
#include "tests/filters/rewire/ReWireTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace VOKA;
using namespace rewiretest;

namespace
{
// Renders through one or two filters, or straight through the device, and checks what the device
// recorded in its counters and what came back in the buffers. A block has to be opened first, by
// newBlock or ReWireSystem::updateTempo, because within one block the first render drives the
// device and a later one shares that result. Expected samples are written as encoded(device
// channel, frame), so a wrong channel or offset shows as a wrong value.
class ReWireDriveTest : public ReWireFixture
{
protected:
    // Takes the whole status byte, so a test can also add messages that are not notes. The time is
    // in seconds from the start of the block: 10 / 44100 lands on frame 10.
    static void addNote(MidiMessageArray& midi, int byte1, int note, int velocity, double time)
    {
        midi.addCopy(MidiMessage(byte1, note, velocity, time), time);
    }
};
} // namespace

TEST_F(ReWireDriveTest, TwoFiltersDriveTheDeviceOnceAndTheSecondsMidiArrivesABlockLater)
{
    auto& edit = makeEdit();
    systemWithTestDevice();
    auto a = makeFilter(&edit);
    auto b = makeFilter(&edit);
    SampleBuffer bufA(2, 64), bufB(2, 64);
    MidiMessageArray midiA, midiB;

    newBlock(edit);
    // The note goes only to b, which renders second. By then a's render has already driven the
    // device, so the note has to wait for the next drive.
    addNote(midiB, 0x90, 61, 100, 0.0);
    render(*a, bufA, &midiA);
    render(*b, bufB, &midiB);
    EXPECT_EQ(controls.counters().drives, 1);
    EXPECT_EQ(controls.counters().lastInputEventCount, 0);
    // The list is emptied even though its note has not reached the device yet.
    EXPECT_TRUE(midiB.isEmpty());

    newBlock(edit);
    render(*a, bufA, &midiA);
    render(*b, bufB, &midiB);
    const auto c = controls.counters();
    EXPECT_EQ(c.drives, 2);
    // a's list was empty, so the single event is b's note 61 held over from the block before.
    ASSERT_EQ(c.lastInputEventCount, 1);
    EXPECT_EQ(c.lastInputEvents[0].data1, 61);

    // the echo came back to the filter that drove, the other's list is empty
    ASSERT_EQ(midiA.size(), 1);
    EXPECT_EQ(midiA[0]->getRawData()[1], 61);
    EXPECT_TRUE(midiB.isEmpty());

    // one filter deleted: the other keeps driving
    b = nullptr;
    newBlock(edit);
    // A null MIDI list is accepted, and the audio is still driven and copied.
    render(*a, bufA, nullptr);
    EXPECT_EQ(controls.counters().drives, 3);
    EXPECT_EQ(bufA.getReadPointer(0)[5], encoded(0, 5));
}

TEST_F(ReWireDriveTest, OfTwoHundredAndFiftyMessagesTheFirstTwoHundredByTimeAreSent)
{
    auto& edit = makeEdit();
    systemWithTestDevice();
    auto f = makeFilter(&edit, "Mix L", "Mix R", 512);
    SampleBuffer buf(2, 512);
    MidiMessageArray midi;
    // Notes are added from the latest, i = 249 at frame 498, down to i = 0 at frame 0, so the
    // order of adding would not by itself pick the earliest 200. All lie inside the 512 frames, so
    // only the limit on the count can drop any.
    for (int i = 250; --i >= 0;)
        addNote(midi, 0x90, i % 128, 100, 2.0 * i / 44100.0);

    newBlock(edit);
    render(*f, buf, &midi, 0.0, 512);
    const auto c = controls.counters();
    ASSERT_EQ(c.lastInputEventCount, 200);
    // The last event sent is at frame 398. The fifty at frames 400 to 498 are left out.
    for (int k = 0; k < 200; ++k)
        ASSERT_EQ(c.lastInputEvents[k].frame, 2 * k) << k;
}

TEST_F(ReWireDriveTest, AQuietNoteOnArrivesAsANoteOffOnTheFiltersBusAndChannel)
{
    auto& edit = makeEdit();
    systemWithTestDevice();
    auto f = makeFilter(&edit);
    f->setPropertyValue("midi bus", "2. Drum Rack");
    f->setPropertyValue("channel", "3. Drums 3");
    SampleBuffer buf(2, 64);
    MidiMessageArray midi;
    // Status 0x95 carries channel index 5, but the filter's own choice replaces it: "3. Drums 3"
    // is index 2, and "2. Drum Rack" is bus index 1. Velocity 0 turns the note-on into status
    // 0x80.
    addNote(midi, 0x95, 60, 0, 10.0 / 44100.0);
    addNote(midi, 0xF8, 0, 0, 0.0); // not a channel message: skipped

    newBlock(edit);
    render(*f, buf, &midi);
    const auto c = controls.counters();
    ASSERT_EQ(c.lastInputEventCount, 1);
    EXPECT_EQ(c.lastInputEvents[0].status, 0x80);
    EXPECT_EQ(c.lastInputEvents[0].bus, 1);
    EXPECT_EQ(c.lastInputEvents[0].channel, 2);
    EXPECT_EQ(c.lastInputEvents[0].data1, 60);
    EXPECT_EQ(c.lastInputEvents[0].frame, 10);
}

TEST_F(ReWireDriveTest, PlayModesFollowThePlayHeadAndJumpsAndTheFirstStoppedDriveIsQuiet)
{
    auto& edit = makeEdit();
    systemWithTestDevice();
    auto f = makeFilter(&edit);
    SampleBuffer buf(2, 64);
    MidiMessageArray midi;
    const double block = 64.0 / 44100.0;
    PlayHead::getInstance()->play(0.0, 1000.0, false);

    // Each step depends on the one before it, since a jump is judged against where the last block
    // was. Expected modes are 1 for playing on, 2 for a jump and 0 for stopped.
    struct Step
    {
        double time;
        bool playing;
        int mode, events;
    };
    // A block lasts about 0.00145 s. The fourth step starts near 0.063 s although the third was at
    // 0, so it counts as a jump; the fifth starts exactly one block later and is back to mode 1.
    const Step steps[] = {
        { 0.0, true, 1, 1 },                    // no jump from the start
        { block, true, 1, 1 },                  // one block on
        { 0.0, true, 2, 1 },                    // back
        { block + block + 0.0601, true, 2, 1 }, // forward past the window
        { 2 * block + 0.0601 + block, true, 1, 1 },
        { 1.0, false, 0, 0 }, // first stopped drive: no events
        { 1.0, false, 0, 1 },
    };
    for (auto& s : steps)
    {
        if (!s.playing)
            PlayHead::getInstance()->stop();
        addNote(midi, 0x90, 64, 90, 0.0);
        newBlock(edit, s.time);
        render(*f, buf, &midi, s.time);
        const auto c = controls.counters();
        EXPECT_EQ(c.lastPlayMode, s.mode) << s.time;
        EXPECT_EQ(c.lastInputEventCount, s.events) << s.time;
        // Empties the list so that the next step offers just its own note. The last step expects
        // one event, not two, so the note withheld by the first stopped drive is dropped and not
        // sent late.
        midi.clear(true);
    }
}

TEST_F(ReWireDriveTest, AChannelTheDeviceDoesNotServeLeavesTheBufferAsItWas)
{
    auto& edit = makeEdit();
    auto& system = systemWithTestDevice();
    String error;
    auto* d = system.openDevice("Test Device", error);
    ASSERT_NE(d, nullptr);
    d->prepareToPlay(44100.0, 64, 1, 7, &edit);

    SampleBuffer dest(2, 64);
    // A value that is neither silence nor device output, so that clearing or overwriting the right
    // side would be noticed.
    for (int i = 0; i < 64; ++i)
        dest.getWritePointer(1)[i] = 0.25f;
    TempoSequencePosition pos(edit.getTempoSequence());
    ReWireSystem::updateTempo(pos);
    d->renderBlock(0.0, &dest, 0, 64, 1, 7, nullptr, 0, 0);
    EXPECT_EQ(dest.getReadPointer(0)[3], encoded(1, 3));
    EXPECT_EQ(dest.getReadPointer(1)[3], 0.25f);
    // No filter holds this device, so the test takes its own use off by hand.
    --d->useCount;
}

TEST_F(ReWireDriveTest, ThreeHundredDeviceChannelsAndAnOverfullOutputCountStayInBounds)
{
    controls.setFaults(brwFault300Channels | brwFaultOverfullOutput);
    auto& edit = makeEdit();
    auto& system = systemWithTestDevice();
    String error;
    auto* d = system.openDevice("Test Device", error);
    ASSERT_NE(d, nullptr);
    // The device claims 300 channels, but only 256 names are kept. Channel 255 is therefore the
    // last usable one, and 299 is past the end although the device claims it.
    EXPECT_EQ(d->getChannelNames().size(), 256);
    d->prepareToPlay(44100.0, 64, 255, 299, &edit);

    SampleBuffer dest(2, 64);
    dest.clear();
    MidiMessageArray midi;
    for (int i = 0; i < 10; ++i)
        addNote(midi, 0x90, 40 + i, 100, 0.0);
    TempoSequencePosition pos(edit.getTempoSequence());
    ReWireSystem::updateTempo(pos);
    d->renderBlock(0.0, &dest, 0, 64, 255, 299, &midi, 0, 0);
    EXPECT_EQ(dest.getReadPointer(0)[9], encoded(255, 9));
    EXPECT_EQ(dest.getReadPointer(1)[9], 0.0f);
    // Ten notes went in and ten come back, whatever larger output count the device reports.
    EXPECT_EQ(midi.size(), 10);
    EXPECT_LE(d->getOutputEventCapacity(), ReWireDevice::maxOutputEventCapacity);
    --d->useCount;
}

TEST_F(ReWireDriveTest, AnEmptyBlockDrivesNothing)
{
    auto& edit = makeEdit();
    systemWithTestDevice();
    auto f = makeFilter(&edit);
    SampleBuffer buf(2, 64);
    MidiMessageArray midi;
    addNote(midi, 0x90, 60, 100, 0.0);
    newBlock(edit);
    // Zero samples: the list is emptied but the device is not driven.
    render(*f, buf, &midi, 0.0, 0);
    EXPECT_EQ(controls.counters().drives, 0);
    EXPECT_TRUE(midi.isEmpty());

    // No new block is opened here. The empty render did not use up this block's drive, and its
    // note was not kept for this one.
    render(*f, buf, nullptr, 0.0, 64);
    EXPECT_EQ(controls.counters().drives, 1);
    EXPECT_EQ(controls.counters().lastInputEventCount, 0);
}

TEST_F(ReWireDriveTest, SteadyBlocksOfTwoFiltersWithMidiAllocateNothing)
{
    auto& edit = makeEdit();
    systemWithTestDevice();
    auto a = makeFilter(&edit, "Mix L", "Mix R", 256);
    auto b = makeFilter(&edit, "Aux 1", "Aux 2", 256);
    SampleBuffer bufA(2, 256), bufB(2, 256);
    MidiMessageArray midiA(64), midiB(64);
    midiA.ensureStorageAllocated(64);
    midiB.ensureStorageAllocated(64);
    TempoSequencePosition pos(edit.getTempoSequence());
    PlayHead::getInstance()->play(0.0, 1000.0, false);

    // Calls applyToBuffer directly and reuses one tempo position.
    auto runBlock = [&](int i) {
        const double t = i * 256.0 / 44100.0;
        pos.setTime(t);
        ReWireSystem::updateTempo(pos);
        midiA.addCopy(MidiMessage(0x90, 60, 100, 0.0), 0.001);
        midiB.addCopy(MidiMessage(0x80, 62, 0, 0.0), 0.002);
        a->applyToBuffer(&bufA, 0, 256, &midiA, 0.0, t);
        b->applyToBuffer(&bufB, 0, 256, &midiB, 0.0, t);
        midiA.clear(true);
        midiB.clear(true);
    };
    // Warm-up blocks let storage reach its working size before counting starts.
    for (int i = 0; i < 20; ++i)
        runBlock(i);

    testsupport::AllocationCounter counter;
    for (int i = 20; i < 1020; ++i)
        runBlock(i);
    EXPECT_EQ(counter.allocations(), 0u);
    // 20 warm-up blocks and 1000 counted ones make 2040 filter calls but 1020 drives, one per
    // block.
    EXPECT_EQ(controls.counters().drives, 1020);
    // b's right side is "Aux 2", device channel 3, filled from the drive that a started.
    EXPECT_EQ(bufB.getReadPointer(1)[100], encoded(3, 100));
}
