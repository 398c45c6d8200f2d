/*
 * Checks a MIDI clip as part of an edit: its value limits, its undoable commands, reading and
 * writing its XML, and the operations that move notes, which are trimming, merging and scaling.
 * Clips are put on a track either from numbers or from CLIP text, changed, and then compared by
 * value, by XML text or by the edit time of their notes. Setters given no undo manager prepare a
 * scene without leaving undo steps, so a later undo reaches only the change under examination.
 */
#include "library/core/UndoManager.h"
#include "midi/MidiClip.h"
#include "midi/MidiClipCommands.h"
#include "misc/UserSettings.h"
#include "model/GrooveTemplateManager.h"
#include "model/Track.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestSelectables.h"
#include "ui/MainWindow.h"

#include <cmath>
#include <limits>
#include <memory>

using namespace VOKA;
using namespace edittest;

namespace
{
// Registered while statics are initialised, before the tests run; GoogleTest takes ownership of
// the object and deletes it.
auto* const midiClipEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::SelectableEnvironment());

/** An edit at 120 bpm (two beats a second) in a fresh home, with a main
    window showing it and a fresh groove manager over the default settings. */
struct MidiClipFixture : public ::testing::Test
{
    // Members are built in this order and destroyed in reverse: the temporary home exists before
    // the window and the edit and outlasts both.
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit = makeEdit();
    // A reference into the edit, so it must be declared after it.
    UndoManager& um = edit->getUndoManager();

    MidiClipFixture()
    {
        UserSettings::resetInstanceForTesting();
        // Deleting the instance makes the next getInstance() build a new one, so grooves added by
        // one test do not reach the next.
        delete GrooveTemplateManager::getInstance();
        window.setCurrentEdit(edit.get());
        um.beginNewTransaction("setup");
    }

    ~MidiClipFixture() override
    {
        // The edit member is destroyed before the window, so the window must let go of the
        // selection and the edit while both still exist.
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        delete GrooveTemplateManager::getInstance();
        UserSettings::resetInstanceForTesting();
    }

    Track& track(int i = 0) { return *edit->getTrack(i); }

    // Start, length and offset are in seconds. The result is null if the clip made is not a MIDI
    // clip.
    MidiClip* addMidiClip(double start, double length, double offset = 0.0, int trackIndex = 0)
    {
        return dynamic_cast<MidiClip*>(addClip(track(trackIndex), start, length, "midi", offset));
    }

    /** A clip made from CLIP text, on the first track. */
    MidiClip* loadClip(const char* text)
    {
        auto e = parse(text);
        auto made = Clip::createFromXml(*e, nullptr, track().getMediaId().getProjectId());
        // The local handle ends with this function, so the raw pointer returned relies on the
        // track keeping the clip.
        track().addClip(made.get());
        return dynamic_cast<MidiClip*>(made.get());
    }

    // Adds at velocity 100 and without an undo step, so a later undo leaves these notes in place.
    static void addNote(MidiClip& clip, int pitch, double beat, double length)
    {
        clip.getMidiList().addNote(MidiNote(pitch, beat, length, 100), nullptr);
    }

    /** Edit times of the clip's note starts, in list order. */
    static std::vector<double> noteTimes(const MidiClip& clip)
    {
        // Goes through the clip's own conversion, so start and offset are included and notes can
        // be compared across clips whose content beats differ.
        std::vector<double> t;
        for (int i = 0; i < clip.getMidiList().getNumNotes(); ++i)
            t.push_back(clip.contentBeatToTime(clip.getMidiList().getNote(i)->startBeat));
        return t;
    }

    // The element from createXml() belongs to the caller, hence the unique_ptr.
    static String textOf(MidiClip& clip)
    {
        std::unique_ptr<XmlElement> e(clip.createXml());
        return toText(*e);
    }
};
} // namespace

// Out-of-range values are stored at the nearest limit: -40 to 0 dB for the volume, 1 to 16 for the
// channel.
TEST_F(MidiClipFixture, VolumeAndChannelAreClamped)
{
    auto* clip = addMidiClip(0, 4);
    ASSERT_NE(clip, nullptr);

    struct Case
    {
        float requested, stored;
    };
    // NaN compares false with any limit, so a plain clamp could let it through; it must be stored
    // as 0 dB.
    const Case volumes[] = {
        { -60.0f, -40.0f }, { 3.0f, 0.0f }, { -6.5f, -6.5f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f }
    };
    for (const auto& c : volumes)
    {
        clip->setVolumeDb(c.requested, nullptr);
        EXPECT_EQ(clip->getVolumeDb(), c.stored) << c.requested;
        // The shared volume object must follow the clip's own value, including when that value was
        // limited.
        EXPECT_EQ(clip->getSharedVolume()->getDb(), c.stored);
    }

    const int channels[][2] = { { 0, 1 }, { 17, 16 }, { 10, 10 }, { -5, 1 } };
    for (const auto& c : channels)
    {
        clip->setMidiChannel(c[0], false);
        EXPECT_EQ(clip->getMidiChannel(), c[1]) << c[0];
    }

    // setting the current value again performs no command
    um.clearUndoHistory();
    clip->setVolumeDb(clip->getVolumeDb(), &um);
    EXPECT_FALSE(um.canUndo());
}

// Makes three undoable changes, takes them back in reverse order and redoes them together.
TEST_F(MidiClipFixture, TheThreeCommandsPerformUndoAndRedo)
{
    auto* clip = addMidiClip(0, 4);
    clip->setMidiChannel(3, false);
    clip->setVolumeDb(-2.0f, nullptr);

    um.beginNewTransaction("channel");
    clip->setMidiChannel(7, true);
    EXPECT_EQ(clip->getMidiChannel(), 7);
    um.beginNewTransaction("volume");
    clip->setVolumeDb(-12.0f, &um);
    EXPECT_EQ(clip->getVolumeDb(), -12.0f);
    QuantisationType q;
    q.setTypeFromName("1/8 beat");
    // No transaction is begun for the quantisation, yet the first undo below is expected to take
    // back this change and the second the volume, so it has to be a step of its own.
    clip->setQuantisation(q, &um);
    EXPECT_EQ(clip->getQuantisation().getTypeName(), String("1/8 beat"));

    ASSERT_TRUE(um.undo());
    EXPECT_EQ(clip->getQuantisation().getTypeName(), String("(none)"));
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(clip->getVolumeDb(), -2.0f);
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(clip->getMidiChannel(), 3);

    ASSERT_TRUE(um.redo());
    ASSERT_TRUE(um.redo());
    ASSERT_TRUE(um.redo());
    EXPECT_EQ(clip->getMidiChannel(), 7);
    EXPECT_EQ(clip->getVolumeDb(), -12.0f);
    EXPECT_EQ(clip->getQuantisation().getTypeName(), String("1/8 beat"));

    // a command whose clip has gone fails and changes nothing
    ChangeChannelCommand orphan(MediaId(0x7777, 0x7777), 5);
    EXPECT_FALSE(orphan.perform());
    EXPECT_FALSE(orphan.undo());
    SetMidiClipVolumeCommand orphanVolume(MediaId(0x7777, 0x7777), -3.0f);
    EXPECT_FALSE(orphanVolume.perform());
    SetQuantisationTypeCommand orphanType(MediaId(0x7777, 0x7777), q);
    EXPECT_FALSE(orphanType.perform());
}

// Each case loads CLIP text with an attribute left out, out of range or in the older form, and
// states what the clip must hold afterwards.
TEST_F(MidiClipFixture, ReadingTakesTheDefaultsAndOlderFormsAndClampsTheVolume)
{
    struct Case
    {
        const char* text;
        bool sendProgramChange;
        double speed;
        const char* quantisation;
        float volumeDb;
    };
    // A speed of 2 in the text still gives 1. The older attribute "1/8 note" is read as "1/8 beat"
    // and wins over the element's "1/4 beat". For the volume, "nan" gives 0, -1e300 gives -40 and
    // 12 gives 0.
    const Case cases[] = {
        { "<CLIP type=\"midi\" start=\"0\" length=\"4\" speed=\"2\"/>", false, 1.0, "(none)", 0.0f },
        { "<CLIP type=\"midi\" start=\"0\" length=\"4\" sendProgramChange=\"1\" volDb=\"-3.5\"/>", true, 1.0, "(none)",
          -3.5f },
        { "<CLIP type=\"midi\" start=\"0\" length=\"4\" quantisation=\"1/8 note\">"
          "<QUANTISATION type=\"1/4 beat\" amount=\"0.5\"/></CLIP>",
          false, 1.0, "1/8 beat", 0.0f },
        { "<CLIP type=\"midi\" start=\"0\" length=\"4\"><QUANTISATION type=\"1/4 beat\"/></CLIP>", false, 1.0,
          "1/4 beat", 0.0f },
        { "<CLIP type=\"midi\" start=\"0\" length=\"4\" volDb=\"nan\"/>", false, 1.0, "(none)", 0.0f },
        { "<CLIP type=\"midi\" start=\"0\" length=\"4\" volDb=\"-1e300\"/>", false, 1.0, "(none)", -40.0f },
        { "<CLIP type=\"midi\" start=\"0\" length=\"4\" volDb=\"12\"/>", false, 1.0, "(none)", 0.0f },
    };
    for (const auto& c : cases)
    {
        auto* clip = loadClip(c.text);
        ASSERT_NE(clip, nullptr) << c.text;
        EXPECT_EQ(clip->isSendingProgramChange(), c.sendProgramChange) << c.text;
        EXPECT_EQ(clip->getSpeed(), c.speed) << c.text;
        EXPECT_EQ(clip->getQuantisation().getTypeName(), String(c.quantisation)) << c.text;
        EXPECT_EQ(clip->getVolumeDb(), c.volumeDb) << c.text;
    }

    // the older attribute gives amount 1, whatever the element says
    auto* older = loadClip("<CLIP type=\"midi\" quantisation=\"1/8 beat\"><QUANTISATION amount=\"0.5\"/></CLIP>");
    EXPECT_EQ(older->getQuantisation().getAmount(), 1.0f);

    // A clip made directly, not read from text, sends program changes; one read without the
    // attribute does not. This clip is never added to the track and lives by its ClipPtr.
    const ClipPtr fresh(new MidiClip(MediaId(0x4321, 0x99), &track()));
    EXPECT_TRUE(dynamic_cast<MidiClip&>(*fresh).isSendingProgramChange());
}

// A clip carries the definition of its groove, which the manager takes over only if it does not
// know the name and the definition shifts something.
TEST_F(MidiClipFixture, AnUnknownGrooveIsAddedFromItsDefinitionUnlessEmpty)
{
    auto* manager = GrooveTemplateManager::getInstance();
    // The starting count on default settings; the last line expects just one more, from "shuffle".
    ASSERT_EQ(manager->getNumTemplates(), 3);

    auto* clip = loadClip("<CLIP type=\"midi\"><GROOVE current=\"shuffle\">"
                          "<GROOVETEMPLATE name=\"shuffle\" numberOfNotes=\"4\" notesPerBeat=\"2\">"
                          "<SHIFT delta=\"0\"/><SHIFT delta=\"0.4\"/></GROOVETEMPLATE></GROOVE></CLIP>");
    EXPECT_EQ(clip->getGrooveTemplateName(), String("shuffle"));
    ASSERT_NE(manager->findTemplate("shuffle"), nullptr);
    EXPECT_FLOAT_EQ(manager->findTemplate("shuffle")->getShift(1), 0.4f);

    auto* flat = loadClip("<CLIP type=\"midi\"><GROOVE current=\"flat\">"
                          "<GROOVETEMPLATE name=\"flat\"><SHIFT delta=\"0\"/></GROOVETEMPLATE></GROOVE></CLIP>");
    // The single shift is 0, so the manager adds no template, but the clip keeps the name it was
    // given.
    EXPECT_EQ(flat->getGrooveTemplateName(), String("flat"));
    EXPECT_EQ(manager->findTemplate("flat"), nullptr);

    // a known name is not redefined by the clip
    loadClip("<CLIP type=\"midi\"><GROOVE current=\"swing\"><GROOVETEMPLATE name=\"swing\" numberOfNotes=\"2\">"
             "<SHIFT delta=\"1\"/></GROOVETEMPLATE></GROOVE></CLIP>");
    // The clip's text defines "swing" with 2 notes; the manager's own 8 must survive.
    EXPECT_EQ(manager->findTemplate("swing")->getNumberOfNotes(), 8);
    EXPECT_EQ(manager->getNumTemplates(), 4);
}

// Writes a clip, reads the text back into a second clip and writes that: equal texts mean that
// nothing was lost or altered on the way.
TEST_F(MidiClipFixture, ClipWithGrooveSavesLoadsAndSavesTheSame)
{
    auto* clip = addMidiClip(2, 4, 1);
    addNote(*clip, 60, 0.5, 1.0);
    // A third has no finite decimal or binary form, so this start shows whether the text keeps
    // enough digits to be read back the same.
    addNote(*clip, 64, 1.0 / 3.0, 0.25);
    clip->getMidiList().insertControllerEvent(7, 1.0, 64 << 7, nullptr);
    clip->setGrooveTemplate("swing", nullptr);
    clip->setVolumeDb(-4.5f, nullptr);
    QuantisationType q;
    q.setTypeFromName("1/16 beat");
    q.setAmount(0.75);
    clip->setQuantisation(q, nullptr);

    const String first = textOf(*clip);
    EXPECT_TRUE(first.contains("<GROOVE current=\"swing\"><GROOVETEMPLATE name=\"swing\""));
    EXPECT_TRUE(first.contains("volDb=\"-4.5\" sendProgramChange=\"0\""));

    auto e = parse(first.toCString());
    e->removeAttribute("mediaId"); // a new clip, not the live one
    auto* again = loadClip(toText(*e).toCString());
    ASSERT_NE(again, clip);
    std::unique_ptr<XmlElement> second(again->createXml());
    // The ids differ between the two clips, so they are taken out before comparing.
    second->removeAttribute("mediaId");
    std::unique_ptr<XmlElement> firstElement(clip->createXml());
    firstElement->removeAttribute("mediaId");
    EXPECT_EQ(toText(*second), toText(*firstElement));
}

// Trimming the hidden lead-in shifts the remaining content to beat 0 and drops the offset, and the
// two effects must cancel so that nothing is heard at another time.
TEST_F(MidiClipFixture, DeletingContentBeforeTheStartKeepsEditTimes)
{
    // offset 2 s at 120 bpm: the clip starts at content beat 4
    auto* clip = addMidiClip(10, 4, 2);
    addNote(*clip, 60, 1.0, 1.0); // ends before the clip start
    addNote(*clip, 62, 3.0, 2.0); // crosses it
    addNote(*clip, 64, 6.0, 1.0);
    // Taken before the trim, since the conversion depends on the offset. Beat 5 is one beat after
    // the clip's start, so 10.5 s, and beat 6 is 11 s.
    const double crossingEnd = clip->contentBeatToTime(5.0);
    const double laterStart = clip->contentBeatToTime(6.0);

    um.beginNewTransaction("trim");
    clip->deleteContentOutside(true, false, &um);

    EXPECT_DOUBLE_EQ(clip->getOffset(), 0.0);
    EXPECT_DOUBLE_EQ(clip->getStart(), 10.0);
    auto& list = clip->getMidiList();
    // The note over beats 1 to 2 is gone. The one over 3 to 5 is cut to 4 to 5 and moved back by
    // 4, giving start 0 and length 1. The one at 6 moves to 2.
    ASSERT_EQ(list.getNumNotes(), 2);
    EXPECT_DOUBLE_EQ(list.getNote(0)->startBeat, 0.0);
    EXPECT_DOUBLE_EQ(list.getNote(0)->lengthInBeats, 1.0);
    EXPECT_DOUBLE_EQ(clip->contentBeatToTime(list.getNote(0)->getEndBeat()), crossingEnd);
    EXPECT_DOUBLE_EQ(list.getNote(1)->startBeat, 2.0);
    EXPECT_DOUBLE_EQ(clip->contentBeatToTime(list.getNote(1)->startBeat), laterStart);

    ASSERT_TRUE(um.undo());
    EXPECT_DOUBLE_EQ(clip->getOffset(), 2.0);
    EXPECT_EQ(clip->getMidiList().getNumNotes(), 3);
}

// The clip selected first survives, grows to cover both and keeps its channel; the other clip's
// notes are moved into it.
TEST_F(MidiClipFixture, MergingTwoClipsKeepsTheirNotesAndUndoesInOneStep)
{
    auto* later = addMidiClip(10, 2);
    auto* earlier = addMidiClip(4, 2);
    addNote(*later, 60, 0.5, 1.0);   // at 10.25 s
    addNote(*earlier, 50, 1.0, 1.0); // at 4.5 s
    later->setMidiChannel(5, false);

    window.select(later, false);
    window.select(earlier, true);
    // Holds a reference while the merge takes this clip off the track.
    const ClipPtr keepEarlier(earlier);
    MidiClip::mergeSelectedMidiClips();

    ASSERT_EQ(track().getNumClips(), 1);
    EXPECT_EQ(track().getClip(0), later);
    // The clips covered 10 to 12 s and 4 to 6 s, so the merged one runs from 4 to 12 s, gap
    // included.
    EXPECT_DOUBLE_EQ(later->getStart(), 4.0);
    EXPECT_DOUBLE_EQ(later->getEnd(), 12.0);
    EXPECT_EQ(later->getMidiChannel(), 5);
    const auto times = noteTimes(*later);
    ASSERT_EQ(times.size(), 2u);
    // The start moved from 10 to 4 s, so the note's content beat had to change for it to stay at
    // 10.25 s.
    EXPECT_DOUBLE_EQ(times[0], 4.5);
    EXPECT_DOUBLE_EQ(times[1], 10.25);

    // One undo must give back the removed clip as well as the survivor's old start and notes.
    ASSERT_TRUE(um.undo());
    ASSERT_EQ(track().getNumClips(), 2);
    EXPECT_DOUBLE_EQ(later->getStart(), 10.0);
    EXPECT_DOUBLE_EQ(later->getEnd(), 12.0);
    ASSERT_EQ(later->getMidiList().getNumNotes(), 1);
    EXPECT_DOUBLE_EQ(noteTimes(*later)[0], 10.25);
    // The restored clip is first on the track although it was added second.
    auto* restored = dynamic_cast<MidiClip*>(track().getClip(0));
    ASSERT_NE(restored, nullptr);
    EXPECT_DOUBLE_EQ(restored->getStart(), 4.0);
    EXPECT_DOUBLE_EQ(noteTimes(*restored)[0], 4.5);
}

// Two clips are selected but only one is MIDI, so the merge must leave both tracks and the clip's
// length as they were.
TEST_F(MidiClipFixture, MergingNeedsTwoMidiClips)
{
    auto* midi = addMidiClip(0, 2);
    auto* wave = addClip(track(1), 4, 2, "wave");
    window.select(midi, false);
    window.select(wave, true);
    MidiClip::mergeSelectedMidiClips();
    EXPECT_EQ(track(0).getNumClips(), 1);
    EXPECT_EQ(track(1).getNumClips(), 1);
    EXPECT_DOUBLE_EQ(midi->getEnd(), 2.0);
}

// The notes must follow the factor really applied to the clip, which can be smaller than the one
// asked for.
TEST_F(MidiClipFixture, ScalingMovesTheNotesByTheFactorTheClipTakes)
{
    struct Case
    {
        double start, anchor, factor;
        double expectedStart, expectedBeat;
    };
    // The new start is anchor + (start - anchor) * factor. In the last case 8 + (4 - 8) * 3 would
    // be -4, so the factor is cut to 2, which gives start 0 and moves the note from beat 1 to 2.
    const Case cases[] = {
        { 4.0, 0.0, 2.0, 8.0, 2.0 },   // applied as asked
        { 4.0, 0.0, 1.0, 4.0, 1.0 },   // ignored: 1
        { 4.0, 0.0, 0.005, 4.0, 1.0 }, // ignored: too small
        { 4.0, 8.0, 3.0, 0.0, 2.0 },   // limited to 2 so the start stays at 0
    };
    for (const auto& c : cases)
    {
        auto* clip = addMidiClip(c.start, 2);
        addNote(*clip, 60, 1.0, 1.0);
        clip->scaleSpeedAround(c.anchor, c.factor, false);
        EXPECT_NEAR(clip->getStart(), c.expectedStart, 1e-9) << c.factor;
        EXPECT_NEAR(clip->getMidiList().getNote(0)->startBeat, c.expectedBeat, 1e-9) << c.factor;
        // Removed so that the next case begins with an empty track.
        track().removeClip(clip, false);
    }
}

// Reads and writes the clip through the texts the panel uses, where a value may be followed by its
// display form in quotes.
TEST_F(MidiClipFixture, PropertiesShowAndSetTheClipValues)
{
    auto* clip = addMidiClip(0, 4);
    clip->setVolumeDb(-3.5f, nullptr);
    EXPECT_EQ(clip->getPropertyValue("volume"), String("-3.5\"-3.5 dB\""));
    // An amount that was never set reads as full, 100 %.
    EXPECT_EQ(clip->getPropertyValue("amount"), String("100\"100 %\""));

    clip->setPropertyValue("amount", "150");
    EXPECT_EQ(clip->getQuantisation().getAmount(), 1.0f);
    clip->setPropertyValue("amount", "0");
    EXPECT_EQ(clip->getQuantisation().getAmount(), 0.0f);

    um.beginNewTransaction("channels");
    clip->setPropertyValue("channel", "4");
    clip->setPropertyValue("channel", "9");
    EXPECT_EQ(clip->getPropertyValue("channel"), String("9"));
    // The two channels typed in a row are one step, so a single undo goes from 9 past 4 to the
    // initial 1.
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(clip->getMidiChannel(), 1);

    clip->setPropertyValue("quantise", "1/4 beat");
    EXPECT_EQ(clip->getPropertyValue("quantise"), String("1/4 beat"));
}
