// Turning a MIDI input's take into clips: channel, time adjustment, loop
// passes, punch ranges, merging and replacing, program and quantisation.

#include "library/core/UndoManager.h"
#include "midi/MidiClip.h"
#include "midi/MidiInputDevice.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "model/GrooveTemplateManager.h"
#include "model/Track.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace VOKA;
using namespace edittest;
namespace pm = platform::midi;

namespace
{
/** An edit at 120 bpm (two beats a second) with two tracks, shown in a main
    window, and an enabled MIDI input over a virtual source. */
struct MidiRecordingTest : public ::testing::Test
{
    // Members are built in this order and destroyed in reverse, so the temporary home outlives the
    // window, the edit and the device.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    pm::VirtualBackend backend;
    pm::Backend* previous = nullptr;
    MainWindow window;
    std::unique_ptr<Edit> edit = makeEdit("<EDIT><TRACK/><TRACK/></EDIT>");
    std::unique_ptr<MidiInputDevice> device;
    // The millisecond counter in seconds, read just after recording starts; play() counts its
    // message times from here.
    double counterSeconds = 0.0;

    MidiRecordingTest()
    {
        UserSettings::resetInstanceForTesting();
        delete GrooveTemplateManager::getInstance();
        window.setCurrentEdit(edit.get());
        backend.addSource("Keys");
        previous = pm::setBackend(&backend);
    }
    // The body runs before the members are destroyed, so the device goes while the virtual backend
    // is still installed, and the window lets go of the edit while both exist. The singletons are
    // dropped again so that their state doesn't reach the next test.
    ~MidiRecordingTest() override
    {
        device.reset();
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        pm::setBackend(previous);
        delete GrooveTemplateManager::getInstance();
        UserSettings::resetInstanceForTesting();
    }

    /** A device with these stored settings (attributes of the element). */
    MidiInputDevice& makeDevice(const char* attributes = "")
    {
        // The settings have to be stored before the device is constructed. The attributes are
        // pasted into the element as they are, so they must be well-formed XML. On a second call
        // the assignment destroys the old device, with any take it still held, after the new one
        // is built.
        setAppSetting("midiin_Keys", String("<SETTINGS ") + attributes + "/>");
        device = std::make_unique<MidiInputDevice>("Keys", 0);
        device->setEnabled(true);
        EXPECT_TRUE(device->isOpen());
        EXPECT_EQ(device->prepareToRecord(0.0, 44100.0, 512), String());
        EXPECT_TRUE(device->startRecording());
        // Read after startRecording() so that t counts from the start of recording: a message
        // played at 1.5 is expected in the take at 1.5, which the time adjustment test checks.
        counterSeconds = Time::getMillisecondCounter() / 1000.0;
        return *device;
    }

    /** A message as the port would stamp it at stream time t. */
    void play(MidiMessage m, double t)
    {
        m.setTimeStamp(counterSeconds + t);
        device->midiMessageReceived(m);
    }
    void note(int channel, int number, double on, double off)
    {
        play(MidiMessage::noteOn(channel, number, (uint8) 100), on);
        play(MidiMessage::noteOff(channel, number), off);
    }

    // Stops the device, then applies its take to the first track. Times are in seconds; the marks
    // serve as the loop when looped is true, and as the punch range when the edit has punching
    // switched on.
    void apply(double start, double end, bool looped = false, double markIn = 0.0, double markOut = 0.0)
    {
        device->stopRecording();
        device->applyRecordingToEdit(edit->getTrack(0), start, end, looped, markIn, markOut, false);
    }

    Track& track() { return *edit->getTrack(0); }
    MidiClip* clip(int i) { return i < track().getNumClips() ? dynamic_cast<MidiClip*>(track().getClip(i)) : nullptr; }
};

// The controller on channel 5 arrives before the note on channel 2, so the clip takes channel 5.
TEST_F(MidiRecordingTest, WithoutAChannelTheFirstEventsChannelIsUsedAndTheProgramIsInserted)
{
    makeDevice("program=\"5\"");
    play(MidiMessage::controllerEvent(5, 7, 100), 1.2);
    note(2, 60, 1.5, 2.0);
    apply(1.0, 3.0);

    ASSERT_EQ(track().getNumClips(), 1);
    auto* c = clip(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getName(), "new midi clip");
    EXPECT_EQ(c->getMidiChannel(), 5);
    EXPECT_DOUBLE_EQ(c->getStart(), 1.0);
    EXPECT_DOUBLE_EQ(c->getLength(), 2.0);
    auto& list = c->getMidiList();
    ASSERT_EQ(list.getNumNotes(), 1);
    // The note starts 0.5 s into the clip and lasts 0.5 s; at two beats a second both come to 1
    // beat.
    EXPECT_NEAR(list.getNote(0)->startBeat, 1.0, 1e-6);
    EXPECT_NEAR(list.getNote(0)->lengthInBeats, 1.0, 1e-6);
    auto* program = list.getControllerEventAt(0.0, 0x1001);
    ASSERT_NE(program, nullptr);
    // The setting counts programs from 1 and the stored value counts from 0, scaled by 128: 5
    // becomes 4 * 128 = 512.
    EXPECT_EQ((int) program->value, 4 * 128);
    EXPECT_TRUE(device->getTakeCopy().getNumEvents() == 0);
}

TEST_F(MidiRecordingTest, TimeAdjustMovesEveryRecordedEventEarlier)
{
    makeDevice("manualAdjustMs=\"-20\"");
    note(1, 60, 1.5, 2.0);
    // monitoring is not shifted: the take keeps the arrival times
    EXPECT_NEAR(device->getTakeCopy().getEventTime(0), 1.5, 1e-9);
    apply(1.0, 3.0);
    ASSERT_NE(clip(0), nullptr);
    ASSERT_EQ(clip(0)->getMidiList().getNumNotes(), 1);
    // 1.5 s less 20 ms is 1.48 s, which is 0.48 s after the clip's start, or beat 0.96.
    EXPECT_NEAR(clip(0)->getMidiList().getNote(0)->startBeat, (0.5 - 0.02) * 2.0, 1e-6);
}

// The loop runs from 2 to 6 s, so passes start at 2, 6 and 10 s. The note from 5.5 to 6.5 s
// crosses the first loop end and becomes two: 3.5 to 4.0 s within the first pass and 0.0 to 0.5 s
// within the second.
TEST_F(MidiRecordingTest, ALoopedTakeIsCutIntoPasses)
{
    makeDevice();
    note(1, 60, 5.5, 6.5);
    play(MidiMessage::controllerEvent(1, 7, 10), 11.0); // third pass
    apply(2.0, 13.0, true, 2.0, 6.0);

    // every pass is offered to the clip the first pass made
    ASSERT_EQ(track().getNumClips(), 1);
    auto& list = clip(0)->getMidiList();
    ASSERT_EQ(list.getNumNotes(), 2);
    std::vector<std::pair<double, double>> notes;
    for (int i = 0; i < 2; ++i)
        notes.push_back({ list.getNote(i)->getStartTime(clip(0)) - 2.0, list.getNote(i)->getEndTime(clip(0)) - 2.0 });
    std::sort(notes.begin(), notes.end());
    EXPECT_NEAR(notes[0].first, 0.0, 1e-6); // second pass
    EXPECT_NEAR(notes[0].second, 0.5, 1e-6);
    EXPECT_NEAR(notes[1].first, 3.5, 1e-6); // first pass, ended at the loop end
    EXPECT_NEAR(notes[1].second, 4.0, 1e-6);
}

// Cut at the loop ends, the note gives 0.5 to 4.0 s in the first pass, the full 4 s in each pass
// between 6 and 38 s, and 0.0 to 2.0 s in the one starting at 38 s. The full-length pieces are
// identical and must end up as one, which leaves three notes.
TEST_F(MidiRecordingTest, ANoteHeldThroughManyPassesIsNotStackedOncePerPass)
{
    makeDevice();
    note(1, 60, 2.5, 40.0); // held through passes 1 to 8 of a 4 s loop
    apply(2.0, 41.0, true, 2.0, 6.0);

    ASSERT_EQ(track().getNumClips(), 1);
    auto& list = clip(0)->getMidiList();
    std::vector<std::pair<double, double>> notes;
    for (int i = 0; i < list.getNumNotes(); ++i)
        notes.push_back({ list.getNote(i)->getStartTime(clip(0)) - 2.0, list.getNote(i)->getEndTime(clip(0)) - 2.0 });
    std::sort(notes.begin(), notes.end());
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NEAR(notes[0].first, 0.0, 1e-6); // the last pass, up to the release
    EXPECT_NEAR(notes[0].second, 2.0, 1e-6);
    EXPECT_NEAR(notes[1].first, 0.0, 1e-6); // the whole loop, once
    EXPECT_NEAR(notes[1].second, 4.0, 1e-6);
    EXPECT_NEAR(notes[2].first, 0.5, 1e-6); // the first pass, from the key-down
    EXPECT_NEAR(notes[2].second, 4.0, 1e-6);
}

// Both marks are at 2.0, so a pass would have no length to cut by. The take is handled as if it
// weren't looped and gives one clip from 2.0 to 4.0 s.
TEST_F(MidiRecordingTest, ALoopWithoutLengthTakesTheLinearPath)
{
    makeDevice();
    note(1, 60, 2.5, 3.0);
    apply(2.0, 4.0, true, 2.0, 2.0);
    ASSERT_EQ(track().getNumClips(), 1);
    EXPECT_DOUBLE_EQ(clip(0)->getStart(), 2.0);
    EXPECT_DOUBLE_EQ(clip(0)->getLength(), 2.0);
}

// The punch range is 2 to 4 s and recording starts at 1 s. A note from 1.5 to 2.5 s is cut at the
// punch-in and keeps its last 0.5 s. A stop at 2.05 s leaves 0.05 s inside the range, yet the clip
// is expected to be 0.1 s long. A stop before the range makes no clip and leaves the take in the
// device.
TEST_F(MidiRecordingTest, PunchRangesTrimTheTake)
{
    struct Case
    {
        const char* what;
        double recordEnd, noteOn, noteOff;
        int clips;
        double clipLength, noteStart, noteLength; // seconds
    };
    const Case cases[] = {
        { "held across the punch-in", 3.0, 1.5, 2.5, 1, 1.0, 0.0, 0.5 },
        { "stopped just after the punch-in", 2.05, 2.01, 2.04, 1, 0.1, 0.01, 0.03 },
        { "ended before the punch-in", 1.5, 1.1, 1.2, 0, 0.0, 0.0, 0.0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int i = track().getNumClips(); --i >= 0;)
            track().removeClip(track().getClip(i), false);
        edit->setRecordPunchInOut(true);
        makeDevice();
        note(1, 60, c.noteOn, c.noteOff);
        apply(1.0, c.recordEnd, false, 2.0, 4.0);
        ASSERT_EQ(track().getNumClips(), c.clips);
        if (c.clips == 0)
        {
            EXPECT_EQ(device->getTakeCopy().getNumEvents(), 2); // kept for the next try
            continue;
        }
        EXPECT_DOUBLE_EQ(clip(0)->getStart(), 2.0);
        EXPECT_NEAR(clip(0)->getLength(), c.clipLength, 1e-9);
        ASSERT_EQ(clip(0)->getMidiList().getNumNotes(), 1);
        auto* n = clip(0)->getMidiList().getNote(0);
        EXPECT_NEAR(n->getStartTime(clip(0)) - 2.0, c.noteStart, 1e-6);
        EXPECT_NEAR(n->getLengthInSeconds(clip(0)), c.noteLength, 1e-6);
    }
}

TEST_F(MidiRecordingTest, TheActionDecidesBetweenMergingOverlayingAndReplacing)
{
    struct Case
    {
        const char* attributes;
        int clipsAfter;
        int notesInFirst;
    };
    const Case cases[] = {
        { "", 1, 1 },                                            // merged into the clip there
        { "mergeRecordings=\"0\"", 2, 0 },                       // a new clip over it
        { "mergeRecordings=\"0\" replaceExisting=\"1\"", 3, 0 }, // range cleared first
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        for (int i = track().getNumClips(); --i >= 0;)
            track().removeClip(track().getClip(i), false);
        addClip(track(), 0.0, 4.0, "midi");
        makeDevice(c.attributes);
        note(1, 60, 1.2, 1.5);
        apply(1.0, 2.0);

        int newClips = 0, coveringOld = 0;
        for (int i = 0; i < track().getNumClips(); ++i)
        {
            auto* mc = clip(i);
            ASSERT_NE(mc, nullptr);
            // Clips are told apart by name, not by index. The strict comparisons below leave out
            // pieces that merely touch the take, such as 0 to 1 s and 2 to 4 s after the split.
            if (mc->getName() == "new midi clip")
                ++newClips;
            else if (mc->getStart() < 2.0 && mc->getStart() + mc->getLength() > 1.0)
                ++coveringOld;
        }
        EXPECT_EQ(track().getNumClips(), c.clipsAfter);
        EXPECT_EQ(newClips, c.clipsAfter == 1 ? 0 : 1);
        if (c.clipsAfter == 3)
        {
            EXPECT_EQ(coveringOld, 0); // the old clip was split around the take
        }
        if (c.clipsAfter == 1)
        {
            EXPECT_EQ(clip(0)->getMidiList().getNumNotes(), c.notesInFirst);
        }
    }
}

TEST_F(MidiRecordingTest, QuantisationRoundsNoteOnsToNearestAndNoteOffsUp)
{
    makeDevice("quantisation=\"1 beat\"");
    note(1, 60, 1.2, 1.55); // beats 2.4 .. 3.1 from zero
    apply(0.0, 3.0);
    ASSERT_NE(clip(0), nullptr);
    ASSERT_EQ(clip(0)->getMidiList().getNumNotes(), 1);
    auto* n = clip(0)->getMidiList().getNote(0);
    // Beat 2.4 goes to the nearest beat, 2, while the end at 3.1 goes up to 4 and not to the
    // nearer 3, so the note grows from 0.7 to 2 beats.
    EXPECT_NEAR(n->startBeat, 2.0, 1e-6);
    EXPECT_NEAR(n->getEndBeat(), 4.0, 1e-6);
}

TEST_F(MidiRecordingTest, ADiscardedTakeAddsNothing)
{
    makeDevice();
    note(1, 60, 1.2, 1.5);
    device->stopRecording();
    // Called directly because apply() passes false as the last argument; true drops the take and
    // empties the device.
    device->applyRecordingToEdit(&track(), 1.0, 2.0, false, 0.0, 0.0, true);
    EXPECT_EQ(track().getNumClips(), 0);
    EXPECT_EQ(device->getTakeCopy().getNumEvents(), 0);
}

TEST_F(MidiRecordingTest, ReplacingClearsTheTakesWholeLengthIncludingANoteThatOutlastsTheStop)
{
    // a note released 0.4 s after the stop is kept, and the take reaches to it
    addClip(track(), 0.0, 4.0, "midi");
    makeDevice("mergeRecordings=\"0\" replaceExisting=\"1\"");
    note(1, 60, 1.2, 2.4);
    apply(1.0, 2.0);

    std::vector<std::pair<double, double>> old;
    MidiClip* added = nullptr;
    for (int i = 0; i < track().getNumClips(); ++i)
    {
        auto* c = clip(i);
        ASSERT_NE(c, nullptr);
        if (c->getName() == "new midi clip")
            added = c;
        else
            old.push_back({ c->getStart(), c->getStart() + c->getLength() });
    }
    ASSERT_NE(added, nullptr);
    EXPECT_DOUBLE_EQ(added->getStart(), 1.0);
    // The new clip reaches from 1.0 s to the release at 2.4 s. The old clip must be cleared over
    // that whole length, because clearing up to the stop at 2.0 s would leave the two overlapping
    // for 0.4 s.
    EXPECT_NEAR(added->getLength(), 1.4, 1e-9);
    std::sort(old.begin(), old.end());
    ASSERT_EQ(old.size(), 2u);
    EXPECT_NEAR(old[0].first, 0.0, 1e-9);
    EXPECT_NEAR(old[0].second, 1.0, 1e-9);
    EXPECT_NEAR(old[1].first, 2.4, 1e-9);
    EXPECT_NEAR(old[1].second, 4.0, 1e-9);
}
} // namespace
