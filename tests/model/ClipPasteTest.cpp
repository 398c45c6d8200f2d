/*
 * Drives clip editing on a small Edit and compares the outcome with exact expected spans: splits,
 * shifts, region deletes, pastes of clip sets and filters, and MIDI files unfolded into clips and
 * tempo changes. The paste tests share one path: XML text is parsed onto the Clipboard, a paste
 * location and perhaps a selection are set, the paste runs, and the tracks, selection and tempo
 * map are read back. Selection lives in the window and steers where a paste lands, so each test
 * sets it first. The MIDI tests write a file to a temporary home and add it to a project, whose
 * item id the pasted clip names as its source.
 */
#include "library/audio/MidiFile.h"
#include "library/core/FileOutputStream.h"
#include "library/core/UndoManager.h"
#include "midi/MidiList.h"
#include "model/Clipboard.h"
#include "model/TempoSequence.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;
using namespace edittest;

namespace
{
using Spans = std::vector<std::pair<double, double>>;

// The stream is a local, so it is gone when this returns and the caller can hand the path on for
// reading.
void writeBytesTo(const std::string& path, const char* text)
{
    FileOutputStream out(File(path.c_str()), 256);
    out.writeText(text, false, false);
}

// Gives the pairs in the track's own index order and does not sort them, so a comparison with a
// literal list checks the order of the clips as well as their times. The times are compared
// exactly, which suits the whole-second values used with it.
Spans spansOf(const Track& track)
{
    Spans s;
    for (int i = 0; i < track.getNumClips(); ++i)
        s.emplace_back(track.getClip(i)->getStart(), track.getClip(i)->getEnd());
    return s;
}

struct ClipEditingFixture : public ::testing::Test
{
    // Declared before the edit, so it is destroyed after it. That is why TearDown must take the
    // edit out of the window while both still exist.
    MainWindow window;
    std::unique_ptr<Edit> edit = makeEdit("<EDIT><TRACK/><TRACK/><TRACK/><TRACK/><TRACK/></EDIT>");
    // Bound once, to the undo manager of the edit made above. A test that replaces the edit has to
    // call edit->getUndoManager() instead, since this reference does not follow.
    UndoManager& um = edit->getUndoManager();

    void SetUp() override
    {
        // The clipboard is one instance shared by the whole process. Deleting it here and again in
        // TearDown keeps items copied by one test out of the next; the next getInstance call
        // provides a new one.
        delete Clipboard::getInstance();
        window.setCurrentEdit(edit.get());
        // With snapping on, paste times such as 12.5 could be rounded and the exact spans expected
        // below would not hold. ThePasteTarget turns it on again for the part that needs it.
        edit->setSnapToTimecode(false);
    }

    void TearDown() override
    {
        // The selection may point at clips, tracks or filters of the edit, so it is dropped before
        // the edit is detached and later destroyed.
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        delete Clipboard::getInstance();
    }

    // Reads the edit pointer at each call, so it follows a replaced edit. The index must name an
    // existing track, as the result is dereferenced unchecked.
    Track& track(int i) { return *edit->getTrack(i); }

    // Adds to what the clipboard already holds, so several calls before one paste build up several
    // items in order. The assertion is fatal for this helper only: on text that doesn't parse it
    // returns early and the calling test carries on.
    void copyToClipboard(const char* text)
    {
        auto e = parse(text);
        ASSERT_NE(e, nullptr);
        // The element still belongs to the unique_ptr here and is freed on return; the clipboard
        // is only handed a plain pointer.
        Clipboard::getInstance()->addItem(e.get());
    }
};
} // namespace

//==============================================================================
TEST_F(ClipEditingFixture, SplittingEveryClipAtATime)
{
    // addClip takes a start and a length, so the clips below span 0 to 10, 4 to 14, 20 to 25 and 5
    // to 7.
    addClip(track(0), 0, 10);
    addClip(track(0), 4, 10);
    addClip(track(0), 20, 5);
    addClip(track(0), 5, 2); // ends before the time: untouched
    track(0).splitClipsAt(8);
    // Only the two clips that run across 8 are cut: 0 to 10 gives 0 to 8 and 8 to 10, and 4 to 14
    // gives 4 to 8 and 8 to 14. The list is in order of start even though the clip at 5 was added
    // last and the right halves were made by the split.
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 8 }, { 4, 8 }, { 5, 7 }, { 8, 10 }, { 8, 14 }, { 20, 25 } }));
}

TEST_F(ClipEditingFixture, ShiftingClipsGoesByTheirMiddles)
{
    addClip(track(0), 0, 4);  // middle 2
    addClip(track(0), 3, 6);  // middle 6
    addClip(track(0), 10, 2); // middle 11
    um.beginNewTransaction("shift");
    // The second clip starts at 3, before the time of 5, yet it moves because its middle, 6, lies
    // after it. The first has its middle at 2 and stays.
    track(0).shiftClipsAfter(5, 3);
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 4 }, { 6, 12 }, { 13, 15 } }));
    EXPECT_DOUBLE_EQ(track(0).getClip(1)->getOffset(), 0); // the content moves with the clip

    ASSERT_TRUE(um.undo());
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 4 }, { 3, 9 }, { 10, 12 } }));
}

TEST_F(ClipEditingFixture, DeletingTheMarkedRegion)
{
    // The region from 10 to 20 meets one clip of each kind: wholly before it, wholly after it,
    // running across it and wholly inside it.
    edit->setMarkedRegionStart(10);
    edit->setMarkedRegionEnd(20);
    addClip(track(0), 5, 2);
    addClip(track(0), 25, 5);
    addClip(track(1), 0, 30);
    addClip(track(2), 12, 6);
    addClip(track(3), 25, 1);

    // only the selected tracks, closing the gap
    window.select(&track(0), false);
    window.select(&track(1), true);
    window.select(&track(2), true);
    um.beginNewTransaction("cut");
    // The first argument limits the cut to selected tracks, the second closes the gap.
    Track::deleteMarkedRegion(true, true);
    EXPECT_EQ(spansOf(track(0)), (Spans { { 5, 7 }, { 15, 20 } }));
    // The clip from 0 to 30 loses its middle 10 seconds, and its right part, 20 to 30, moves left
    // by the 10 seconds cut out, so the two parts touch at 10.
    EXPECT_EQ(spansOf(track(1)), (Spans { { 0, 10 }, { 10, 20 } }));
    EXPECT_TRUE(spansOf(track(2)).empty());
    EXPECT_EQ(spansOf(track(3)), (Spans { { 25, 26 } }));
    EXPECT_EQ(window.getNumSelected(), 3); // the selection comes back

    ASSERT_TRUE(um.undo());
    EXPECT_EQ(spansOf(track(1)), (Spans { { 0, 30 } }));
    EXPECT_EQ(spansOf(track(0)), (Spans { { 5, 7 }, { 25, 30 } }));

    // every track, leaving the gap
    window.deselectAll();
    // The undo above has brought back the clip from 0 to 30, so this starts from the same content
    // as the first delete. Its right part now stays at 20.
    Track::deleteMarkedRegion(false, false);
    EXPECT_EQ(spansOf(track(1)), (Spans { { 0, 10 }, { 20, 30 } }));
    EXPECT_EQ(spansOf(track(3)), (Spans { { 25, 26 } }));

    // selected tracks asked for, none selected: nothing
    addClip(track(4), 0, 30);
    // The selection is still empty from the deselectAll above. An empty selection does not fall
    // back to every track.
    Track::deleteMarkedRegion(true, false);
    EXPECT_EQ(spansOf(track(4)), (Spans { { 0, 30 } }));

    // a region under 0.0001 s does nothing
    edit->setMarkedRegionEnd(10.00005);
    Track::deleteMarkedRegion(false, true);
    EXPECT_EQ(spansOf(track(4)), (Spans { { 0, 30 } }));
}

//==============================================================================
TEST_F(ClipEditingFixture, ThePasteTarget)
{
    int trackIndex = -1;
    double time = -1;

    edit->setPasteLocation(12.5, 3);
    edit->getPasteTarget(trackIndex, time, false);
    EXPECT_EQ(trackIndex, 3);
    EXPECT_DOUBLE_EQ(time, 12.5);

    // Out of range on both sides: the time is raised to 0 and the track index lowered to 4, the
    // last of the fixture's five tracks.
    edit->setPasteLocation(-4, 99);
    edit->getPasteTarget(trackIndex, time, false);
    EXPECT_EQ(trackIndex, 4);
    EXPECT_DOUBLE_EQ(time, 0);

    // after the selected clips: the latest end on the topmost of their tracks
    auto* a = addClip(track(2), 10, 20);
    auto* b = addClip(track(4), 25, 5);
    window.select(a, false);
    window.select(b, true);
    edit->setPasteLocation(3, 0);
    edit->getPasteTarget(trackIndex, time, true);
    EXPECT_EQ(trackIndex, 2);
    EXPECT_DOUBLE_EQ(time, 30);

    // a selected track takes the paste, at the unsnapped time
    edit->setSnapToTimecode(true);
    edit->setPasteLocation(12.37, 0);
    // Replaces the clip selection. The target becomes track 3 although the paste location names
    // track 0; only the time is taken from that location.
    window.select(&track(3), false);
    edit->getPasteTarget(trackIndex, time, false);
    EXPECT_EQ(trackIndex, 3);
    EXPECT_DOUBLE_EQ(time, 12.37);

    window.deselectAll();
    // With nothing selected the same location gives a snapped time, so it is the selected track
    // that kept 12.37 unsnapped above.
    edit->getPasteTarget(trackIndex, time, false);
    EXPECT_DOUBLE_EQ(time, edit->snapTime(12.37));
}

TEST_F(ClipEditingFixture, PastingClipSets)
{
    // Starts and track offsets count from the paste location. With time 10 and track 1 set below,
    // the first clip lands at 10 to 15 on track 1, and the second at 10 + 7 = 17 to 20 on track 1
    // + 2 = 3.
    copyToClipboard("<CLIPSET>"
                    "<CLIP name=\"a\" type=\"wave\" trackOffset=\"0\" start=\"0\" length=\"5\" offset=\"1\"/>"
                    "<CLIP name=\"b\" type=\"wave\" trackOffset=\"2\" start=\"7\" length=\"3\"/>"
                    "</CLIPSET>");
    // entries without a start follow each other
    copyToClipboard("<CLIPSET><CLIP name=\"c\" type=\"wave\" length=\"2\"/><CLIP name=\"d\" type=\"wave\" "
                    "length=\"4\"/><SOMETHING/><CLIP name=\"e\" type=\"wave\" length=\"4\"/></CLIPSET>");

    edit->setPasteLocation(10, 1);
    um.beginNewTransaction("paste");
    edit->pasteFromClipboard(false);

    // The second set begins at 20, where the first set's latest clip ends, though that clip is on
    // track 3. There c takes 20 to 22 and d follows from 22 to 26. Nothing is expected for e,
    // which comes after an element that is not a clip.
    EXPECT_EQ(spansOf(track(1)), (Spans { { 10, 15 }, { 20, 22 }, { 22, 26 } }));
    EXPECT_DOUBLE_EQ(track(1).getClip(0)->getOffset(), 1);
    EXPECT_EQ(spansOf(track(3)), (Spans { { 17, 20 } }));
    EXPECT_EQ(window.getNumSelected(), 2); // the last clip set's clips

    // Both clip sets were pasted within one transaction, so a single undo removes the clips of
    // both.
    ASSERT_TRUE(um.undo());
    for (int i = 0; i < edit->getNumTracks(); ++i)
        EXPECT_EQ(track(i).getNumClips(), 0) << i;
}

TEST_F(ClipEditingFixture, PastingAddsMissingTracksUndoably)
{
    copyToClipboard("<CLIPSET><CLIP type=\"wave\" trackOffset=\"3\" start=\"0\" length=\"1\"/></CLIPSET>");
    // Track 4 is the last of five. The offset of 3 asks for index 7, so three tracks have to be
    // added, making eight.
    edit->setPasteLocation(0, 4);
    um.beginNewTransaction("paste");
    edit->pasteFromClipboard(false);
    ASSERT_EQ(edit->getNumTracks(), 8);
    EXPECT_EQ(track(7).getNumClips(), 1);

    ASSERT_TRUE(um.undo());
    // The added tracks belong to the paste's undo step and go away with its clip.
    EXPECT_EQ(edit->getNumTracks(), 5);
}

TEST_F(ClipEditingFixture, HostileClipSetsPasteNothingHarmful)
{
    // Values at the edges of their types: the greatest int as a track offset, a negative offset,
    // an infinite start with a length that is not a number, and two finite values whose sum,
    // 2e308, is more than a double can hold. The MIDI clip names no source and the last type is
    // unknown.
    copyToClipboard("<CLIPSET>"
                    "<CLIP type=\"wave\" trackOffset=\"2147483647\" start=\"0\" length=\"1\"/>"
                    "<CLIP type=\"wave\" trackOffset=\"-5\" start=\"0\" length=\"1\"/>"
                    "<CLIP type=\"wave\" start=\"inf\" length=\"nan\"/>"
                    "<CLIP type=\"wave\" start=\"1e308\" length=\"1e308\"/>"
                    "<CLIP type=\"midi\" start=\"0\" length=\"1\"/>"
                    "<CLIP type=\"other\" start=\"0\" length=\"1\"/>"
                    "</CLIPSET>");
    edit->setPasteLocation(0, 0);
    edit->pasteFromClipboard(false);
    // States limits and not an exact outcome: whichever clips are kept or dropped, the track count
    // stays within 256 and each clip end is finite.
    EXPECT_LE(edit->getNumTracks(), 256);
    for (int i = 0; i < edit->getNumTracks(); ++i)
        for (int c = 0; c < track(i).getNumClips(); ++c)
            EXPECT_TRUE(std::isfinite(track(i).getClip(c)->getEnd()));
}

//==============================================================================
TEST_F(ClipEditingFixture, PasteInsertingOpensAGapOnTheSelectedTracks)
{
    addClip(track(0), 0, 10);
    addClip(track(1), 6, 4);
    addClip(track(2), 0, 10);
    // The set spans 5 seconds, from 0 to the second clip's end at 2 + 3. That whole span is the
    // gap opened on both tracks, not the length of each track's own clip.
    copyToClipboard("<CLIPSET><CLIP type=\"wave\" start=\"0\" length=\"3\"/>"
                    "<CLIP type=\"wave\" trackOffset=\"1\" start=\"2\" length=\"3\"/></CLIPSET>");

    window.select(&track(0), false);
    window.select(&track(1), true);
    edit->setCursorPosition(5, false);
    Track::pasteInserting();

    // the 5 s span: clips split at the cursor and later ones moved right, then the paste
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 5 }, { 5, 8 }, { 10, 15 } }));
    // The clip at 6 starts after the cursor, so it moves whole to 11. The pasted clip sits 2
    // seconds past the cursor, at 7.
    EXPECT_EQ(spansOf(track(1)), (Spans { { 7, 10 }, { 11, 15 } }));
    EXPECT_EQ(spansOf(track(2)), (Spans { { 0, 10 } })); // not selected

    // No transaction is begun in this test, yet one undo takes back the splits, the moves and the
    // paste together and leaves the clips that addClip made.
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 10 } }));
    EXPECT_EQ(spansOf(track(1)), (Spans { { 6, 10 } }));
}

TEST_F(ClipEditingFixture, PasteInsertingWithNothingToPaste)
{
    addClip(track(0), 0, 10);
    copyToClipboard("<CLIPSET><CLIP type=\"wave\" start=\"2\" length=\"0\"/></CLIPSET>");
    // The cursor stands in the middle of the clip, so a split made for an empty paste would show
    // as two spans.
    edit->setCursorPosition(5, false);
    Track::pasteInserting();
    EXPECT_EQ(spansOf(track(0)), (Spans { { 0, 10 } }));
    // Also shows that addClip itself leaves nothing to undo, which other tests rely on when a
    // single undo has to reach the paste.
    EXPECT_FALSE(um.canUndo());
}

TEST_F(ClipEditingFixture, PastingAFilter)
{
    copyToClipboard("<FILTER type=\"reverb\" id=\"700\"/>");
    // Sizes are compared with this count and not with a fixed number, so the test doesn't depend
    // on which filters a new track starts with.
    const int before = track(2).getFilterList().size();
    edit->setPasteLocation(0, 2);
    um.beginNewTransaction("paste");
    edit->pasteFromClipboard(false);
    ASSERT_EQ(track(2).getFilterList().size(), before + 1);
    EXPECT_NE(track(2).getFilterList().getFilter(0)->getFilterId(), 700); // a copy with a new id

    // into a selected clip that takes filters
    auto* clip = addClip(track(1), 0, 4);
    ASSERT_NE(clip->getFilterList(), nullptr);
    // The clip now selected takes the filter although the paste location still names track 2,
    // whose list must keep its size.
    window.select(clip, false);
    edit->pasteFromClipboard(false);
    EXPECT_EQ(clip->getFilterList()->size(), 1);
    EXPECT_EQ(track(2).getFilterList().size(), before + 1);

    // No transaction was begun between the two pastes, so one undo takes back both, the one into
    // the track included.
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(track(2).getFilterList().size(), before);
}

// Several filters pasted into a selected clip keep the clipboard's order and
// end selected; a kind no clip takes stays out, as a drop of it would.
TEST_F(ClipEditingFixture, PastingFiltersIntoAClip)
{
    copyToClipboard("<FILTER type=\"reverb\" id=\"701\"/>");
    copyToClipboard("<FILTER type=\"patchbay\" id=\"702\"/>");
    copyToClipboard("<FILTER type=\"delay\" id=\"703\"/>");
    auto* clip = addClip(track(1), 0, 4);
    ASSERT_NE(clip->getFilterList(), nullptr);
    window.select(clip, false);
    // Taken before the paste to show that the patchbay, which the clip refuses, isn't passed on to
    // the clip's track.
    const int onTrack = track(1).getFilterList().size();
    um.beginNewTransaction("paste");
    edit->pasteFromClipboard(false);

    auto& list = *clip->getFilterList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.getFilter(0)->getType(), String("reverb"));
    EXPECT_EQ(list.getFilter(1)->getType(), String("delay"));
    EXPECT_EQ(track(1).getFilterList().size(), onTrack) << "nothing went to the track";
    ASSERT_EQ(window.getNumSelected(), 2);
    // Compared by address: the selection must hold the very filters now in the clip's list, in the
    // same order.
    EXPECT_EQ(window.getSelected(0), static_cast<Selectable*>(list.getFilter(0)));
    EXPECT_EQ(window.getSelected(1), static_cast<Selectable*>(list.getFilter(1)));

    // Closes the paste's transaction. The undo after it still takes back the paste, so an empty
    // transaction doesn't count as a step.
    um.beginNewTransaction("next");
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(list.size(), 0);
}

TEST_F(ClipEditingFixture, ProjectItemsCopyAsAClipSetAndPasteEndToEnd)
{
    auto project = testsupport::makeTestProject(0x7b, "items");
    auto wave = testsupport::addTestItem(*project, 5, "wave", "drums");
    auto midi = testsupport::addTestItem(*project, 6, "MIDI", "tune");
    auto editItem = testsupport::addTestItem(*project, 7, "edit", "song");

    // The edit item is put between the other two to show that it is skipped without ending the
    // set: one CLIPSET comes out, holding just the wave and the MIDI clip.
    Array<Selectable*> items;
    items.add(wave.get());
    items.add(editItem.get());
    items.add(midi.get());
    Array<XmlElement*> out;
    MediaSelectableClass::getInstance()->copyToClipboard(items, out);
    ASSERT_EQ(out.size(), 1);
    // The array holds plain pointers to new elements, so the test takes this one over to free it.
    std::unique_ptr<XmlElement> clipSet(out[0]);
    ASSERT_TRUE(clipSet->matchesTag("CLIPSET"));
    ASSERT_EQ(clipSet->countChildren(), 2);
    EXPECT_EQ(clipSet->getFirstChild()->getAttribute("source"), wave->getMediaId().toString());
    EXPECT_EQ(clipSet->getFirstChild()->getAttribute("type"), "wave");
    // Without a start, clips follow each other when pasted, as PastingClipSets shows.
    EXPECT_FALSE(clipSet->getFirstChild()->hasAttribute("start"));

    // edit items alone give nothing
    Array<Selectable*> edits;
    edits.add(editItem.get());
    Array<XmlElement*> none;
    MediaSelectableClass::getInstance()->copyToClipboard(edits, none);
    // No empty CLIPSET is handed out either.
    EXPECT_EQ(none.size(), 0);
}

//==============================================================================
namespace
{
MidiMessage at(const MidiMessage& m, double tick)
{
    // The message passed in is const and usually a temporary, so the time is set on a copy.
    MidiMessage copy(m);
    copy.setTimeStamp(tick);
    return copy;
}

/** A note on the channel from one beat to another, at 96 ticks a beat. */
MidiMessageSequence noteTrack(int channel, double fromBeat, double toBeat)
{
    MidiMessageSequence s;
    // The factor 96 has to match the time format that writeMidiFile sets; with another value the
    // beats read back would differ. For example, beats 5 to 8 become ticks 480 to 768.
    s.addEvent(at(MidiMessage::noteOn(channel, 60, (uint8) 100), fromBeat * 96));
    s.addEvent(at(MidiMessage::noteOff(channel, 60), toBeat * 96));
    // Pairing comes last because it needs both the note on and its note off in the sequence.
    s.pairNoteOffs();
    return s;
}

// Writes each sequence as a track of its own. The stream is closed on return, before a test reads
// the file, and the result is false if writing fails.
bool writeMidiFile(const File& file, const OwningArray<MidiMessageSequence>& tracks)
{
    MidiFile midi;
    midi.setTimeFormat(96);
    for (auto* t : tracks)
        midi.addTrack(*t);
    FileOutputStream out(file, 0x1000);
    return midi.writeTo(out);
}
} // namespace

TEST_F(ClipEditingFixture, AMidiItemUnfoldsOntoTracksWithItsTempoMap)
{
    testsupport::TempHome home;
    const File midiFile(home.file("three.mid").c_str());

    // the second after the first, the third overlapping the second; 100 bpm in 3/4
    OwningArray<MidiMessageSequence> tracks;
    // The first track also carries the tempo and metre for the whole file. 600000 microseconds a
    // quarter note is 100 bpm.
    tracks.add(new MidiMessageSequence(noteTrack(1, 0, 4)));
    tracks.getLast()->addEvent(at(MidiMessage::tempoMetaEvent(600000), 0));
    tracks.getLast()->addEvent(at(MidiMessage::timeSignatureMetaEvent(3, 4), 0));
    tracks.add(new MidiMessageSequence(noteTrack(2, 4, 6)));
    tracks.add(new MidiMessageSequence(noteTrack(3, 5, 8)));
    const bool written = writeMidiFile(midiFile, tracks);
    // Freed before the assertion, because a failing assertion returns from the test at once.
    tracks.clear(true);
    ASSERT_TRUE(written);

    auto project = testsupport::makeTestProject(0x7c, "unfolding");
    auto item = testsupport::addTestItem(*project, 9, "midi", "three", midiFile.fullPath);

    // The length of 9 given here is not what comes out: the clips expected below run as long as
    // the notes in the file.
    const String clipSet("<CLIPSET><CLIP name=\"three\" type=\"midi\" source=\"" + item->getMediaId().toString()
                         + "\" length=\"9\"/></CLIPSET>");
    copyToClipboard(clipSet);
    edit->setPasteLocation(2.0, 1); // beat 4 at 120 bpm
    um.beginNewTransaction("paste");
    edit->pasteFromClipboard(false);

    const double beat = 0.6; // seconds at 100 bpm
    // The first two sequences touch at beat 4 without overlapping, so they share the paste track.
    // The third starts at beat 5, before the second ends at 6, and so goes to the next track.
    ASSERT_EQ(track(1).getNumClips(), 2);
    ASSERT_EQ(track(2).getNumClips(), 1);
    // With 0.6 s a beat the clips span 2.0 to 4.4, 4.4 to 5.6 and 5.0 to 6.8. The edit's 120 bpm
    // would make them shorter, so these times also show that the file's tempo is in force.
    EXPECT_NEAR(track(1).getClip(0)->getStart(), 2.0, 1e-6);
    EXPECT_NEAR(track(1).getClip(0)->getEnd(), 2.0 + 4 * beat, 1e-6);
    EXPECT_NEAR(track(1).getClip(1)->getStart(), 2.0 + 4 * beat, 1e-6);
    EXPECT_NEAR(track(1).getClip(1)->getEnd(), 2.0 + 6 * beat, 1e-6);
    EXPECT_NEAR(track(2).getClip(0)->getStart(), 2.0 + 5 * beat, 1e-6);
    EXPECT_NEAR(track(2).getClip(0)->getEnd(), 2.0 + 8 * beat, 1e-6);

    // each clip holds its own sequence, starting at its beat 0, and the channel
    std::unique_ptr<XmlElement> state(track(2).getClip(0)->createXml());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getAttributeInt("channel"), 3);
    auto* sequence = state->findChildWithTag("MIDISEQUENCE");
    ASSERT_NE(sequence, nullptr);
    ASSERT_NE(sequence->getFirstChild(), nullptr);
    // The note is at beat 5 in the file, so a 0 here means its position is counted from the start
    // of its clip.
    EXPECT_DOUBLE_EQ(sequence->getFirstChild()->getAttributeDouble("b"), 0.0);

    auto* setting = edit->getTempoSequence().getTempoAt(2.5);
    ASSERT_NE(setting, nullptr);
    EXPECT_DOUBLE_EQ(setting->bpm, 100.0);
    EXPECT_EQ(setting->getTimeSignatureText(), String("3/4"));
    // Before the paste point the edit keeps its own tempo.
    EXPECT_DOUBLE_EQ(edit->getTempoSequence().getTempoAt(1.0)->bpm, 120.0);

    // the last clip made is selected
    ASSERT_EQ(window.getNumSelected(), 1);
    EXPECT_EQ(window.getSelected(0), track(2).getClip(0));

    ASSERT_TRUE(um.undo());
    for (int i = 0; i < edit->getNumTracks(); ++i)
        EXPECT_EQ(track(i).getNumClips(), 0) << i;
    // The tempo map is undone in the same step as the clips, leaving the edit's single setting.
    EXPECT_EQ(edit->getTempoSequence().getNumTempos(), 1);
    EXPECT_DOUBLE_EQ(edit->getTempoSequence().getTempoAt(3.0)->bpm, 120.0);
}

TEST_F(ClipEditingFixture, ATempoMapOfManyChangesUnfoldsAsChangeByChangeSteps)
{
    // The file's map lands as one step; it must equal what applying its
    // changes one by one, each as its own undoable step, gives: the same
    // settings and sections, and the clips after the paste kept where those
    // steps keep them (beats across tempo changes). With eighth-note
    // signatures the step-by-step way keeps the clips' times across each
    // signature change instead, so there only the map is compared.
    for (const bool eighths : { false, true })
    {
        testsupport::TempHome home;
        const File midiFile(home.file("tempos.mid").c_str());
        OwningArray<MidiMessageSequence> tracks;
        // The note ends at beat 120, while the last change lies at beat 100, so all the changes
        // fall within the file's span.
        tracks.add(new MidiMessageSequence(noteTrack(1, 0, 120)));
        for (int i = 0; i < 200; ++i)
        {
            // at every half beat, some beside others, tempos between 40 and 250 bpm
            const double tick = i * 48.0 + (i % 7 == 3 ? 48.0 : 0.0);
            // The remainder stays below 1260000, so the value runs from 240000 microseconds, which
            // is 250 bpm, to just under 1500000, which is 40 bpm.
            tracks.getLast()->addEvent(at(MidiMessage::tempoMetaEvent(240000 + (i * 7919) % 1260000), tick));
            // Every ninth change carries a metre with a numerator from 3 to 7. In the second pass
            // those with an even i are in eighths: i = 18 gives 6/8 there and 6/4 in the first
            // pass.
            if (i % 9 == 0)
                tracks.getLast()->addEvent(
                    at(MidiMessage::timeSignatureMetaEvent(3 + i % 5, eighths && i % 2 == 0 ? 8 : 4), tick));
        }
        const bool written = writeMidiFile(midiFile, tracks);
        tracks.clear(true);
        ASSERT_TRUE(written);

        // The paste at 2 s is beat 4, so the span ends at beat 124, and the settings at 600 and
        // 640, a ramp among them, lie well outside it. At 120 bpm the two clips start at beats 60
        // and 140, one inside the span and one after it.
        const char* editText = "<EDIT><TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" "
                               "denominator=\"4\"/><TEMPO startBeat=\"600\" bpm=\"80\" numerator=\"6\" "
                               "denominator=\"8\" ramped=\"1\"/><TEMPO startBeat=\"640\" bpm=\"150\" "
                               "numerator=\"4\" denominator=\"4\"/></TEMPOSEQUENCE><TRACK/><TRACK/><TRACK/>"
                               "<TRACK><CLIP type=\"midi\" start=\"30\" length=\"5\"/><CLIP type=\"wave\" "
                               "start=\"70\" length=\"3\"/></TRACK></EDIT>";
        // Assigning a new edit destroys the old one, so the selection and the window must let go
        // of it first. From here on the fixture's um refers to an undo manager that is gone.
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        edit = makeEdit(editText);
        window.setCurrentEdit(edit.get());
        // Each pass uses a project number of its own, so an item id from one pass doesn't name an
        // item of the other.
        auto project = testsupport::makeTestProject(eighths ? 0x7a : 0x7b, "tempos");
        auto item = testsupport::addTestItem(*project, 4, "midi", "tempos", midiFile.fullPath);
        copyToClipboard(String("<CLIPSET><CLIP name=\"tempos\" type=\"midi\" source=\"" + item->getMediaId().toString()
                               + "\"/></CLIPSET>"));
        edit->setPasteLocation(2.0, 1);
        edit->getUndoManager().beginNewTransaction("paste");
        edit->pasteFromClipboard(false);

        // the same changes, one step each, on a second copy of the edit
        auto steps = makeEdit(editText);
        {
            OwningArray<MidiList> lists;
            // Parallel arrays: index i in all four describes one change, with its beat counted
            // from the start of the file.
            Array<double> beats, bpms;
            Array<int> numerators, denominators;
            ASSERT_TRUE(MidiList::loadMidiFile(midiFile, lists, beats, bpms, numerators, denominators));
            TempoSequence& tempo = steps->getTempoSequence();
            UndoManager& stepsUm = steps->getUndoManager();
            const double start = 2.0, startBeat = tempo.timeToBeats(start);
            // The span ends with the longest sequence, not with the last tempo change.
            double endBeat = startBeat;
            for (auto* list : lists)
                endBeat = std::max(endBeat, startBeat + list->getLastBeat());
            lists.clear(true);
            // Settings go in at both ends before those between are removed and before the file's
            // changes are made. Put in later, the one at the end would take up the file's tempo
            // and not the edit's. The margins of 0.001 keep the removal off both end settings.
            tempo.insertTempoAtTime(start, &stepsUm);
            // the edit's own tempo resumes on the first whole beat after the file
            tempo.insertTempoAtTime(tempo.beatsToTime(std::ceil(endBeat)), &stepsUm);
            tempo.removeTemposBetween(start + 0.001, tempo.beatsToTime(endBeat - 0.001), &stepsUm);
            tempo.insertTempoAtTime(start, &stepsUm);
            // Makes sure that there is a long run of changes to compare, and not a handful.
            ASSERT_GE(beats.size(), Edit::maxTempoChangesPerPaste / 2);
            // Stops at the same limit as the paste. The time for each beat is worked out anew in
            // each round, because every change already made shifts the times after it.
            for (int i = 0; i < std::min(beats.size(), Edit::maxTempoChangesPerPaste); ++i)
                if (auto setting = tempo.insertTempoAtTime(tempo.beatsToTime(startBeat + beats[i]), &stepsUm))
                {
                    if (setting->bpm != bpms[i])
                        setting->setBpm(bpms[i], &stepsUm);
                    // each change's metre on its own setting, not on the others of its bar
                    setting->set(setting->startBeat, setting->bpm, numerators[i], denominators[i],
                                 setting->triplets != 0, setting->ramped != 0, &stepsUm, false);
                }
        }

        const TempoSequence &ours = edit->getTempoSequence(), &theirs = steps->getTempoSequence();
        // Without a lower bound, two maps that had both lost their changes would compare as equal.
        ASSERT_GT(ours.getNumTempos(), 90) << eighths;
        ASSERT_EQ(ours.getNumTempos(), theirs.getNumTempos()) << eighths;
        for (int i = 0; i < ours.getNumTempos(); ++i)
        {
            const TempoSetting &a = *ours.getTempo(i), &b = *theirs.getTempo(i);
            // Compared with exact equality, start times included, so the single step has to arrive
            // at the very same doubles as the separate steps and not only at close ones.
            EXPECT_TRUE(a.startBeat == b.startBeat && a.bpm == b.bpm && a.numerator == b.numerator
                        && a.denominator == b.denominator && a.ramped == b.ramped && a.triplets == b.triplets
                        && a.startTime == b.startTime)
                << eighths << ", setting " << i << ": " << a.startBeat << " " << a.bpm << " " << a.numerator << "/"
                << a.denominator << " against " << b.startBeat << " " << b.bpm << " " << b.numerator << "/"
                << b.denominator;
        }
        ASSERT_EQ(ours.getNumSections(), theirs.getNumSections()) << eighths;
        for (int i = 0; i < ours.getNumSections(); ++i)
            EXPECT_TRUE(ours.getSection(i).startTime == theirs.getSection(i).startTime
                        && ours.getSection(i).startBar == theirs.getSection(i).startBar)
                << eighths << ", section " << i;

        if (!eighths)
            for (int c = 0; c < 2; ++c)
            {
                const Clip &a = *edit->getTrack(3)->getClip(c), &b = *steps->getTrack(3)->getClip(c);
                // the steps skip moves under a millisecond, so their sum may drift by as much
                EXPECT_NEAR(a.getStart(), b.getStart(), 0.001) << c;
                EXPECT_NEAR(a.getLength(), b.getLength(), 0.001) << c;
            }

        // one undo takes the whole map back
        const std::unique_ptr<XmlElement> original(makeEdit(editText)->getTempoSequence().createXml());
        ASSERT_TRUE(edit->getUndoManager().undo());
        const std::unique_ptr<XmlElement> undone(edit->getTempoSequence().createXml());
        EXPECT_TRUE(undone->isSameAs(original.get(), false)) << eighths;
    }
}

TEST_F(ClipEditingFixture, AMidiItemWithoutAReadableFileMakesNothing)
{
    testsupport::TempHome home;
    auto project = testsupport::makeTestProject(0x7d, "unreadable");
    // Starts with the four letters that open a MIDI file's header, but no valid header follows, so
    // reading has to fail after that first check too.
    writeBytesTo(home.file("bad.mid"), "MThd but not really");
    auto bad = testsupport::addTestItem(*project, 1, "midi", "bad", home.file("bad.mid").c_str());
    // This file is never written, so the item exists while its file does not.
    auto missing = testsupport::addTestItem(*project, 2, "midi", "gone", home.file("gone.mid").c_str());

    for (auto* source : { bad.get(), missing.get() })
        copyToClipboard(String("<CLIPSET><CLIP type=\"midi\" start=\"0\" length=\"1\" source=\""
                               + source->getMediaId().toString() + "\"/></CLIPSET>"));
    // The third way to fail: the id starts with this project's number, but no item 99 was added to
    // it.
    copyToClipboard("<CLIPSET><CLIP type=\"midi\" start=\"0\" length=\"1\" source=\"7d/99\"/></CLIPSET>");
    edit->setPasteLocation(0, 0);
    edit->pasteFromClipboard(false);
    for (int i = 0; i < edit->getNumTracks(); ++i)
        EXPECT_EQ(track(i).getNumClips(), 0) << i;
    // A source that can't be read must leave the tempo map alone as well as the tracks.
    EXPECT_EQ(edit->getTempoSequence().getNumTempos(), 1);
}

TEST_F(ClipEditingFixture, AMidiFileThatStartsLateStillGoesToThePasteTrack)
{
    testsupport::TempHome home;
    const File midiFile(home.file("late.mid").c_str());

    // 300 bpm, the only note at beat 86400: 17280 s, inside the six hours
    OwningArray<MidiMessageSequence> tracks;
    // At 300 bpm a beat takes 0.2 s, and 86400 × 0.2 = 17280 s, or 4.8 hours. At the edit's 120
    // bpm the same beat would fall at 43200 s, twelve hours in, so a limit checked against the
    // edit's tempo would turn this clip away.
    tracks.add(new MidiMessageSequence(noteTrack(1, 86400, 86402)));
    tracks.getLast()->addEvent(at(MidiMessage::tempoMetaEvent(200000), 0));
    const bool written = writeMidiFile(midiFile, tracks);
    tracks.clear(true);
    ASSERT_TRUE(written);

    auto project = testsupport::makeTestProject(0x7e, "late");
    auto item = testsupport::addTestItem(*project, 3, "midi", "late", midiFile.fullPath);
    copyToClipboard(
        String("<CLIPSET><CLIP type=\"midi\" source=\"" + item->getMediaId().toString() + "\"/></CLIPSET>"));
    edit->setPasteLocation(0, 2);
    edit->pasteFromClipboard(false);

    // The long empty stretch before the note must not push the clip to another track or make an
    // extra one.
    ASSERT_EQ(track(2).getNumClips(), 1);
    EXPECT_NEAR(track(2).getClip(0)->getStart(), 17280.0, 1e-3);
    EXPECT_EQ(track(1).getNumClips(), 0);
}

TEST_F(ClipEditingFixture, AnImportedTempoMapGovernsItsOwnSpanOnly)
{
    // The file's map holds steady over its span. Where the file ends the edit
    // goes on at the tempo, metre and ramp it had there, on the first whole
    // beat not before that end; the edit's own settings outside the span stay
    // as they were, but for a ramp running into the span, which ends on the
    // last whole beat before it, holding the tempo it has reached there.
    struct Change
    {
        // Counted from the start of the file; the paste adds the beat it lands on. The denominator
        // is always written as 4.
        double beat, bpm;
        int numerator;
    };
    struct Setting
    {
        int beat;
        double bpm;
        const char* signature;
        bool ramped;
    };
    struct Case
    {
        // Shown through SCOPED_TRACE with each failure, to tell which row of the table failed.
        const char* name;
        std::string editTempo;
        // The first is the edit beat of the paste, the second the beat in the file where its only
        // note ends.
        double atBeat, lastBeat;
        std::vector<Change> file;
        // The first whole beat not before atBeat + lastBeat: 16 + 7 gives 23, and 16 + 6.5 = 22.5
        // also gives 23.
        int resumeBeat;
        // The complete map expected after the paste, in order, so an extra setting fails the case
        // as much as a missing one.
        std::vector<Setting> after;
    };
    const std::string at90("<TEMPO startBeat=\"0\" bpm=\"90\" numerator=\"4\" denominator=\"4\"/>");
    const Change file140 { 0, 140, 3 };
    const Setting start90 { 0, 90, "4/4", false };
    // The ramp rows take their values from the ramp's line. From 100 to 140 over 32 beats is 1.25
    // bpm a beat, so beat 7 has 108.75 and beat 16 has 120. From beat 15 to 32 it is 40 bpm over
    // 17 beats, so beat 23, 8 beats in, has 100 + 40 × 8 / 17, about 118.82. A file change past
    // the last note, such as the one at file beat 10, is expected to leave no setting.
    const std::vector<Case> cases {
        { "at the start", at90, 0, 7, { file140 }, 7, { { 0, 140, "3/4", false }, { 7, 90, "4/4", false } } },
        { "at bar 5", at90, 16, 7, { file140 }, 23, { start90, { 16, 140, "3/4", false }, { 23, 90, "4/4", false } } },
        { "ending on a setting of the edit",
          at90 + "<TEMPO startBeat=\"23\" bpm=\"100\" numerator=\"6\" denominator=\"8\"/>",
          16,
          7,
          { file140 },
          23,
          { start90, { 16, 140, "3/4", false }, { 23, 100, "6/8", false } } },
        { "over a setting of the edit",
          at90 + "<TEMPO startBeat=\"20\" bpm=\"120\" numerator=\"2\" denominator=\"4\"/>",
          16,
          7,
          { file140 },
          23,
          { start90, { 16, 140, "3/4", false }, { 23, 120, "2/4", false } } },
        { "ending on a fraction of a beat",
          at90,
          16,
          6.5,
          { file140, { 3, 150, 3 } },
          23,
          { start90, { 16, 140, "3/4", false }, { 19, 150, "3/4", false }, { 23, 90, "4/4", false } } },
        { "ending inside the file's first bar",
          at90,
          16,
          2,
          { file140 },
          18,
          { start90, { 16, 140, "3/4", false }, { 18, 90, "4/4", false } } },
        { "with a change after its last note",
          at90,
          16,
          7,
          { file140, { 10, 100, 2 } },
          23,
          { start90, { 16, 140, "3/4", false }, { 23, 90, "4/4", false } } },
        { "before a setting of the edit in the bar the file's last metre reaches",
          at90 + "<TEMPO startBeat=\"24\" bpm=\"100\" numerator=\"4\" denominator=\"4\"/>",
          16,
          7,
          { file140, { 6, 140, 2 } },
          23,
          { start90,
            { 16, 140, "3/4", false },
            { 22, 140, "2/4", false },
            { 23, 90, "4/4", false },
            { 24, 100, "4/4", false } } },
        { "after a setting of the edit in the bar it starts in",
          at90 + "<TEMPO startBeat=\"12\" bpm=\"100\" numerator=\"4\" denominator=\"4\"/>",
          14,
          7,
          { file140 },
          21,
          { start90, { 12, 100, "4/4", false }, { 14, 140, "3/4", false }, { 21, 100, "4/4", false } } },
        { "inside a ramp of the edit",
          "<TEMPO startBeat=\"0\" bpm=\"100\" numerator=\"4\" denominator=\"4\" ramped=\"1\"/>"
          "<TEMPO startBeat=\"32\" bpm=\"140\" numerator=\"4\" denominator=\"4\"/>",
          8,
          8,
          { { 0, 130, 4 } },
          16,
          { { 0, 100, "4/4", true },
            { 7, 108.75, "4/4", false },
            { 8, 130, "4/4", false },
            { 16, 120, "4/4", true },
            { 32, 140, "4/4", false } } },
        { "after a ramp of the edit that starts on the beat before",
          at90
              + "<TEMPO startBeat=\"15\" bpm=\"100\" numerator=\"4\" denominator=\"4\" ramped=\"1\"/>"
                "<TEMPO startBeat=\"32\" bpm=\"140\" numerator=\"4\" denominator=\"4\"/>",
          16,
          7,
          { file140 },
          23,
          { start90,
            { 15, 100, "4/4", false },
            { 16, 140, "3/4", false },
            { 23, 100 + 40.0 * 8 / 17, "4/4", true },
            { 32, 140, "4/4", false } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::TempHome home;
        const File midiFile(home.file("import.mid").c_str());
        OwningArray<MidiMessageSequence> tracks;
        tracks.add(new MidiMessageSequence(noteTrack(1, 0, c.lastBeat)));
        for (const auto& change : c.file)
        {
            // MIDI stores whole microseconds per quarter note, so a tempo comes back slightly off:
            // 140 bpm is written as 428571 and read as about 140.00014. The tempo checks below
            // allow for that.
            tracks.getLast()->addEvent(
                at(MidiMessage::tempoMetaEvent((int) std::lround(60.0e6 / change.bpm)), change.beat * 96));
            tracks.getLast()->addEvent(at(MidiMessage::timeSignatureMetaEvent(change.numerator, 4), change.beat * 96));
        }
        const bool written = writeMidiFile(midiFile, tracks);
        tracks.clear(true);
        ASSERT_TRUE(written);

        // Track 0 is left empty to take the paste; track 1 holds the audio to be watched. At a
        // steady 90 bpm its clips start at beats 1.5, 18, 30 and 45, so a paste over beats 16 to
        // 23 has clips before, inside and after it.
        const String editText(String("<EDIT><TEMPOSEQUENCE>") + c.editTempo.c_str()
                              + "</TEMPOSEQUENCE><TRACK/><TRACK><CLIP type=\"wave\" start=\"1\" length=\"2\"/>"
                                "<CLIP type=\"wave\" start=\"12\" length=\"2\"/><CLIP type=\"wave\" start=\"20\" "
                                "length=\"3\"/><CLIP type=\"wave\" start=\"30\" length=\"3\"/></TRACK></EDIT>");
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        edit = makeEdit(editText.toCString());
        edit->setSnapToTimecode(false);
        window.setCurrentEdit(edit.get());
        // Refers to the live sequence, so the same calls give the old map before the paste and the
        // new one after it. Whatever has to be compared across the paste must be stored first.
        const TempoSequence& tempo = edit->getTempoSequence();

        struct Placed
        {
            double beat, bpm;
            String signature;
        };
        // Where each audio clip starts in beats, with the tempo and metre in force there, as they
        // were before the paste.
        std::vector<Placed> audio;
        for (int i = 0; i < edit->getTrack(1)->getNumClips(); ++i)
        {
            const double t = edit->getTrack(1)->getClip(i)->getStart();
            audio.push_back({ tempo.timeToBeats(t), tempo.getBpmAt(t), tempo.getTempoAt(t)->getTimeSignatureText() });
        }
        // the tempo played over each beat before the last one before the span
        std::vector<double> played;
        // Samples the middle of each beat, away from the settings that sit on the beats. For a
        // paste at beat 16 this covers beats 0 to 14; for one at beat 0 it takes none.
        for (int b = 0; b + 1 < (int) c.atBeat; ++b)
            played.push_back(tempo.getBpmAt(tempo.beatsToTime(b + 0.5)));
        const std::unique_ptr<XmlElement> before(edit->createXml());

        auto project = testsupport::makeTestProject(0x7f, "importing");
        auto item = testsupport::addTestItem(*project, 1, "midi", "import", midiFile.fullPath);
        // The previous case's clip set would otherwise still be there and be pasted along with
        // this one.
        Clipboard::getInstance()->clear();
        copyToClipboard(String("<CLIPSET><CLIP name=\"import\" type=\"midi\" source=\"" + item->getMediaId().toString()
                               + "\"/></CLIPSET>"));
        // The time is worked out from the edit's map as it stands before the import, which places
        // the paste on the wanted beat, within a ramp too.
        edit->setPasteLocation(tempo.beatsToTime(c.atBeat), 0);
        edit->getUndoManager().beginNewTransaction("import");
        edit->pasteFromClipboard(false);

        // the file's tempo and metre over its span
        ASSERT_EQ(edit->getTrack(0)->getNumClips(), 1);
        const double spanStart = edit->getTrack(0)->getClip(0)->getStart();
        EXPECT_NEAR(tempo.timeToBeats(spanStart), c.atBeat, 1e-6);
        EXPECT_NEAR(tempo.getBpmAt(spanStart), c.file.front().bpm, 0.01);
        EXPECT_EQ(tempo.getTempoAt(spanStart)->getTimeSignatureText(), String(c.file.front().numerator) + "/4");

        // every setting: the edit's own before and after the span, the file's in it
        std::string map;
        for (int i = 0; i < tempo.getNumTempos(); ++i)
        {
            const TempoSetting& s = *tempo.getTempo(i);
            map += String::format("[b%d %g %s%s] ", (int) s.startBeat, s.bpm, s.getTimeSignatureText().toCString(),
                                  s.ramped != 0 ? " ramp" : "")
                       .toCString();
        }
        // Does not stop the test, so the loop below still shows where the maps part; its bound is
        // the shorter of the two lists.
        EXPECT_EQ(tempo.getNumTempos(), (int) c.after.size()) << map;
        for (int i = 0; i < std::min(tempo.getNumTempos(), (int) c.after.size()); ++i)
        {
            const TempoSetting& s = *tempo.getTempo(i);
            const Setting& expected = c.after[(size_t) i];
            EXPECT_EQ(s.startBeat, expected.beat) << i << ": " << map;
            EXPECT_NEAR(s.bpm, expected.bpm, 0.001) << i << ": " << map;
            EXPECT_EQ(s.getTimeSignatureText(), String(expected.signature)) << i << ": " << map;
            EXPECT_EQ(s.ramped != 0, expected.ramped) << i << ": " << map;
        }

        // Before the last beat before the span nothing changes but the steps
        // of a ramp cut short there: its line is kept, but its steps are laid
        // out anew over the shorter length, so each may differ by as much as
        // one of the ramps' 1 bpm steps. A clip there keeps its beat within
        // the millisecond below which remapping leaves a clip where it is.
        for (size_t b = 0; b < played.size(); ++b)
            EXPECT_NEAR(tempo.getBpmAt(tempo.beatsToTime(b + 0.5)), played[b], 1.0) << "beat " << b;

        // audio keeps its beats, and after the span its tempo and metre
        for (size_t i = 0; i < audio.size(); ++i)
        {
            const double t = edit->getTrack(1)->getClip((int) i)->getStart();
            // Clips clear of the last beat before the span are compared by time, with the
            // millisecond of slack; those from there on are remapped and must hold their beat
            // closely.
            if (audio[i].beat < c.atBeat - 1)
                EXPECT_NEAR(t, tempo.beatsToTime(audio[i].beat), 0.001) << i;
            else
                EXPECT_NEAR(tempo.timeToBeats(t), audio[i].beat, 1e-6) << i;
            // Clips inside the span are left out, as the file's tempo governs them.
            if (audio[i].beat >= c.resumeBeat)
            {
                EXPECT_DOUBLE_EQ(tempo.getBpmAt(t), audio[i].bpm) << i;
                EXPECT_EQ(tempo.getTempoAt(t)->getTimeSignatureText(), audio[i].signature) << i;
            }
        }

        // one undo gives the edit file back as it was
        ASSERT_TRUE(edit->getUndoManager().undo());
        const std::unique_ptr<XmlElement> undone(edit->createXml());
        EXPECT_EQ(toText(*undone), toText(*before));
    }
}
