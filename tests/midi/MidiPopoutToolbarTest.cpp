// The MIDI pop-out toolbar beside a track: its layout, the tool keys, the
// hide timer, the lane menu, and its keyboard with the two zoom handles.

#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TestSelectables.h"
#include "tests/ui/edit/TimeLineFixture.h"

#include "library/graphics/Image.h"
#include "library/gui/KeyPress.h"
#include "midi/KeyboardComp.h"
#include "midi/KeyboardResizerComp.h"
#include "midi/MidiClip.h"
#include "midi/MidiEditorTool.h"
#include "midi/MidiEventSelectableObject.h"
#include "midi/MidiPopoutToolbar.h"
#include "midi/MidiStrip.h"
#include "misc/UserSettings.h"
#include "ui/AcceleratorTable.h"
#include "ui/StandardButton.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>

using namespace VOKA;

namespace
{
// Drives the MIDI pop-out toolbar through a real two-track edit with one MIDI clip, on the
// headless platform. Gestures go in through the scripted mouse or straight into a component's
// handlers, time passes when the test's pump is advanced, and menus are answered by a script.
// Results are then read back from the track, the toolbar, its keyboard or painted pixels. The
// chosen tools and the toolbar's side are static or saved state that outlives a test, so the
// fixture sets them before the body runs and clears the tools afterwards.
const bool headlessChosen = [] { return ::setenv("BREVALUNE_PLATFORM", "headless", 1) == 0; }();
// Initialisers in one source file run from top to bottom, so the platform variable is already set
// when this object is built. Keep the two in this order. The test framework takes ownership of the
// environment and deletes it.
auto* const toolbarEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::SelectableEnvironment());

// Held as plain ints so that they can be or-ed together and passed to at(), which makes the
// ModifierKeys from the result.
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int command = ModifierKeys::commandModifier;
constexpr int leftButton = ModifierKeys::leftButtonModifier;

class MidiPopoutToolbarTest : public timeline::TimeLineTest
{
protected:
    MidiClip* clip = nullptr;
    testsupport::ScriptedPopupMenus menus;

    // Builds the edit first, since the clip needs a track and the view calls at the end need the
    // finished track. A failed ASSERT here makes the framework skip the test body, though TearDown
    // still runs.
    void SetUp() override
    {
        ASSERT_TRUE(headlessChosen);
        makeTimeLine("<EDIT><TRACK/><TRACK/></EDIT>", 1280, 800, 8.0);
        clip = dynamic_cast<MidiClip*>(edittest::addClip(track(0), 0.0, 8.0, "midi"));
        ASSERT_NE(clip, nullptr);
        edit->setTrackHeight(0, 400);
        settle();
        // The side is saved in the user settings as "midiPopupOnLeft", so a value left by another
        // test would still be there. The tests count on starting from the left.
        MidiPopoutToolbar::setMidiPopupOnLeft(true);
        MidiPopoutToolbar::registerCommands();
        MidiPopoutToolbar::setCurrentTool(MidiSelectionTool::getInstance());
        // The first number is the share of the 128 notes in view, the second the share of the
        // range that lies before the top edge. 1.0 and 0.0 therefore show the whole range.
        track(0).setMidiView(1.0, 0.0);
        track(0).setMidiStripMode(MidiEditorTool::notesLane);
    }

    void TearDown() override
    {
        row(0).hideMidiToolbar();
        MidiStrip::setCurrentTool(nullptr);
        MidiPopoutToolbar::setCurrentTool(nullptr); // no previous tool for the next test
        timeline::TimeLineTest::TearDown();
    }

    // Looks the strip up by its clip on each call, so it follows what the manager holds at that
    // moment. It is for use while the clip is in view and has a strip.
    MidiStrip& strip()
    {
        auto* s = dynamic_cast<MidiStrip*>(StripManager::getInstance()->getStripFor(clip));
        EXPECT_NE(s, nullptr);
        return *s;
    }

    // More than a getter: each call shows the toolbar again and settles the layout. A test that
    // wants to know whether the toolbar is still there must ask the row with getMidiToolbar(), or
    // this call would bring it back.
    MidiPopoutToolbar& toolbar()
    {
        row(0).showMidiToolbar();
        settle();
        auto* t = row(0).getMidiToolbar();
        EXPECT_NE(t, nullptr);
        return *t;
    }

    // Goes through toolbar(), so it also shows the toolbar as a side effect.
    KeyboardComp& keyboard() { return *toolbar().getKeyboard(); }

    // Makes an event in the component's own coordinates for calling a handler directly, without
    // the scripted mouse. The button has to be part of the modifiers for a press or drag and is
    // left out for the release.
    MouseEvent at(Component& c, int x, int y, int mods) { return MouseEvent(x, y, ModifierKeys(mods), &c); }

    // Adds the note without an undo manager, so set-up does not enter the undo history. The local
    // note only lends its id: the pointer returned is the list's own note, found again by that id.
    MidiNote* addNote(int number, double start, double length)
    {
        const MidiNote n(number, start, length, 100);
        clip->getMidiList().addNote(n, nullptr);
        return clip->getMidiList().getNoteWithId(n.id);
    }
};
} // namespace

TEST_F(MidiPopoutToolbarTest, ALayoutOfButtonsBesideTheKeyboard)
{
    auto& t = toolbar();
    // The toolbar is a child of the row's grandparent, not of the row. Its x is therefore worked
    // out through screen coordinates: the clip holder's left edge, less the width of 76, less the
    // parent's own screen position.
    EXPECT_EQ(t.getParentComponent(), row(0).getParentComponent()->getParentComponent());
    EXPECT_EQ(t.getWidth(), 76);
    // just left of the clip area, over the row's header
    EXPECT_EQ(t.getX(), row(0).getClipHolder()->getScreenX() - 76 - t.getParentComponent()->getScreenX());

    // A fixed height makes the sums below independent of the track. Down the keyboard column the
    // two handles take 20 each, which leaves 400 - 40 = 360; across, 34 + 42 fills the width of
    // 76.
    t.setSize(76, 400);
    auto* k = t.getKeyboard();
    EXPECT_EQ(k->getX(), 34);
    EXPECT_EQ(k->getWidth(), 42);
    EXPECT_EQ(k->getY(), 20);
    EXPECT_EQ(k->getHeight(), 360);
    EXPECT_EQ(t.getTopResizer()->getY(), 0);
    EXPECT_EQ(t.getBottomResizer()->getY(), 380);

    // (400 - 6 * 30 - 40) / 2 = 90 for the first tool; the lane buttons after the third slot
    std::vector<Component*> buttons;
    for (int i = 0; i < t.getNumToolButtons(); ++i)
        buttons.push_back(t.getToolButton(i));
    for (auto* b : buttons)
    {
        EXPECT_EQ(b->getWidth(), 30);
        EXPECT_EQ(b->getHeight(), 30);
        EXPECT_EQ(b->getX(), 2);
    }
    EXPECT_EQ(t.getToolButton(0)->getY(), 90);
    EXPECT_EQ(t.getToolButton(1)->getY(), 124);
    // The sums run 90 + 102 + 10 = 202 for the notes button, 202 + 30 + 4 = 236 for the controller
    // button and 236 + 30 + 14 = 280 for mute. Mute ends at 310, which leaves the same 90 below it
    // as above the first tool.
    EXPECT_EQ(t.getNotesButton()->getY(), 90 + 3 * 34 + 10);
    EXPECT_EQ(t.getControllerButton()->getY(), t.getNotesButton()->getBottom() + 4);
    EXPECT_EQ(t.getMuteButton()->getY(), t.getControllerButton()->getBottom() + 14);
    EXPECT_EQ(t.getToolButton(0)->getName(), String("select"));
    // SetUp picked the selection tool and the notes lane, so those two buttons are the lit ones.
    EXPECT_TRUE(t.getToolButton(0)->isLit());
    EXPECT_TRUE(t.getNotesButton()->isLit());
    EXPECT_FALSE(t.getControllerButton()->isLit());
}

TEST_F(MidiPopoutToolbarTest, ToolKeysTappedKeepTheirToolAndHeldReturnToThePreviousOne)
{
    auto* table = AcceleratorTable::getInstance();
    ASSERT_NE(table, nullptr);
    auto& t = toolbar();
    auto* pencil = MidiPencilTool::getInstance();
    auto* select = MidiSelectionTool::getInstance();

    // the table reports a key's state change with the time it was held
    auto holdKey = [&](const char* description, int ms) {
        auto* c = table->findCommand(description);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->keyStateFunction, nullptr);
        // One key stroke is reported as two changes: down with no time, then up with the time
        // held. The tests below expect 100 and 300 ms to keep the new tool and 1000 ms to bring
        // back the one before, so the limit must lie between 300 and 1000.
        c->keyStateFunction(description, true, 0);
        c->keyStateFunction(description, false, ms);
    };
    const char* const d = "pick up midi pencil tool";
    const char* const s = "pick up midi selection tool";

    holdKey(d, 100); // a tap
    EXPECT_EQ(MidiPopoutToolbar::getCurrentTool(), pencil);
    EXPECT_TRUE(t.getToolButton(1)->isLit());
    EXPECT_FALSE(t.getToolButton(0)->isLit());

    holdKey(s, 1000); // held while working: back to the pencil
    EXPECT_EQ(MidiPopoutToolbar::getCurrentTool(), pencil);

    holdKey(s, 300);
    EXPECT_EQ(MidiPopoutToolbar::getCurrentTool(), select);

    // with no previous tool, reverting does nothing
    MidiStrip::setCurrentTool(nullptr);
    MidiPopoutToolbar::setCurrentTool(nullptr);
    // The tool before the pencil is now null, which gives the revert below nothing to go back to,
    // so the pencil stays.
    MidiPopoutToolbar::setCurrentTool(pencil);
    MidiPopoutToolbar::revertToPreviousTool();
    EXPECT_EQ(MidiPopoutToolbar::getCurrentTool(), pencil);

    // a click on a tool button picks it
    input.click(*t.getToolButton(0), 10, 10);
    EXPECT_EQ(MidiPopoutToolbar::getCurrentTool(), select);
}

// On the left the toolbar hides by becoming invisible and is not deleted, which is why t can still
// be read after it has gone from view.
TEST_F(MidiPopoutToolbarTest, TheToolbarHidesWhenTheMouseLeavesButNotDuringADrag)
{
    auto& t = toolbar();
    input.moveTo(strip(), 200, 200);
    pump.advance(350);
    settle();
    EXPECT_TRUE(t.isVisible());

    // a drag leaving the track keeps it
    input.press(strip(), 200, 200);
    // The pointer ends over the second track with the button still down. The 700 ms that follow
    // are more than twice the 300 in which a released toolbar goes, so its staying is due to the
    // drag and not to a late tick.
    input.dragTo(row(1), 200, 10);
    pump.advance(700);
    settle();
    EXPECT_TRUE(t.isVisible());
    input.release(row(1), 200, 10);

    // released away from the track and the toolbar: gone within 300 ms
    pump.advance(300);
    settle();
    EXPECT_FALSE(t.isVisible());

    // shown again on entering, then the edit's flag turned off hides it at the next tick
    input.moveTo(strip(), 300, 200);
    row(0).showMidiToolbar();
    settle();
    EXPECT_TRUE(t.isVisible());
    edit->setMidiPopupToolbarShown(false);
    pump.advance(300);
    settle();
    EXPECT_FALSE(t.isVisible());
    edit->setMidiPopupToolbarShown(true);
}

TEST_F(MidiPopoutToolbarTest, TheLaneMenuPicksLanesAndColoursThoseWithEvents)
{
    // 100 << 7 is 12800, which puts 100 in the upper seven bits of the value. No other event is in
    // the clip, so controller 7 is the lane expected in green while pan, sysex and 0x1001 come out
    // red.
    clip->getMidiList().addControllerEvent(MidiControllerEvent(1.0, 7, 100 << 7), nullptr);
    auto& t = toolbar();

    const std::string volumeInSubMenu = (String("7 - ") + MidiList::getControllerTypeName(7)).trim().toCString();
    menus.chooseText(volumeInSubMenu);
    input.press(*t.getControllerButton(), 10, 10);
    input.release(*t.getControllerButton(), 10, 10);
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(track(0).getMidiStripMode(), 7);
    EXPECT_TRUE(t.getControllerButton()->isLit());
    EXPECT_FALSE(t.getNotesButton()->isLit());

    const auto& shown = menus.last();
    EXPECT_EQ(shown.texts().front().rfind("notes", 0), 0u);
    const uint32_t green = 0xff006400u, red = 0xff8b0000u;
    // Menu ids are the lane number plus 2. The notes lane is -1 and gets id 1, volume is 7 and
    // gets 9, pan is 10 and gets 12.
    const auto* volume = shown.findId(7 + 2);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->colour, green);
    EXPECT_EQ(shown.findId(10 + 2)->colour, red); // pan: no events
    EXPECT_EQ(shown.findText("sysex events")->colour, red);
    EXPECT_EQ(shown.findId(0x1001 + 2)->colour, red);
    EXPECT_EQ(volume->text.find("(coarse)"), std::string::npos);

    menus.chooseText("notes");
    t.actionCallback("controller");
    EXPECT_EQ(track(0).getMidiStripMode(), -1);
    EXPECT_TRUE(t.getNotesButton()->isLit());
    // The menu was built while lane 7 was still the current one, so its notes item has no tick
    // even though choosing it has since changed the lane.
    EXPECT_TRUE(menus.last().findId(1)->ticked == false);

    // a closed menu keeps the lane
    menus.dismiss();
    t.actionCallback("controller");
    EXPECT_EQ(track(0).getMidiStripMode(), -1);
}

TEST_F(MidiPopoutToolbarTest, ZoomDragsHoldTheFarEdgeAndNeverFlip)
{
    auto& k = keyboard();
    const int h = k.getHeight();
    // The cases below use 100, 200, h - 100 and h - 200. They land in the intended half, and more
    // than 8 pixels from the fixed edge, only on a keyboard that is high enough.
    ASSERT_GT(h, 300);

    struct Case
    {
        const char* what;
        int toolbarHeight; // 0: as placed
        int fromY, toY;
        bool changes;
        double offset;
    };
    // A press in the upper half fixes the bottom edge, one in the lower half the top edge. If the
    // keyboard is 400 high, the first case goes from 300 to 200 pixels off the bottom: the view
    // grows from 0.5 to 0.5 * 300 / 200 = 0.75 and, with the bottom held at 0.9, the offset falls
    // to 0.15.
    for (const Case c : { Case { "a drag away from the fixed bottom edge", 0, 100, 200, true, 0.4 },
                          Case { "coming within 8 pixels of the fixed edge", 0, 100, h - 5, false, 0.4 },
                          Case { "crossing the fixed edge", 0, 100, h + 15, false, 0.4 },
                          Case { "from the lower half the top edge holds", 0, h - 100, h - 200, true, 0.2 },
                          Case { "starting within 6 pixels of the fixed edge", 50, 4, 0, false, 0.4 } })
    {
        SCOPED_TRACE(c.what);
        track(0).setMidiView(0.5, c.offset);
        // The handles take 40 of the 50, which leaves a keyboard 10 high. A press at y = 4 is then
        // in the upper half and 6 pixels from the bottom. The height is not put back, so this case
        // has to stay last.
        if (c.toolbarHeight > 0)
            toolbar().setSize(76, c.toolbarHeight);
        const double p0 = track(0).getMidiVProp(), o0 = track(0).getMidiVOffset();
        const int kh = k.getHeight();
        k.mouseDown(at(k, 10, c.fromY, ctrl | leftButton));
        k.mouseDrag(at(k, 10, c.toY, ctrl | leftButton));
        k.mouseUp(at(k, 10, c.toY, ctrl));
        if (!c.changes)
        {
            EXPECT_DOUBLE_EQ(track(0).getMidiVProp(), p0);
            EXPECT_DOUBLE_EQ(track(0).getMidiVOffset(), o0);
            continue;
        }
        const bool upper = c.fromY < kh / 2;
        // Signed distances from the fixed edge, at the press and at the end. Scaling the view by
        // d0 / d1 keeps the pitch that was pressed under the pointer; both have the same sign
        // unless the drag crosses the edge.
        const double d0 = c.fromY - (upper ? kh : 0), d1 = c.toY - (upper ? kh : 0);
        EXPECT_NEAR(track(0).getMidiVProp(), p0 * d0 / d1, 1e-9);
        if (upper)
            EXPECT_NEAR(track(0).getMidiVOffset() + track(0).getMidiVProp(), o0 + p0, 1e-9); // the bottom holds
        else
            EXPECT_NEAR(track(0).getMidiVOffset(), o0, 1e-9); // the top holds
    }
    // A ctrl drag zooms, while a ctrl press let go almost on the spot opens the range menu, as the
    // next test shows. None of these drags may be taken for such a click.
    EXPECT_EQ(menus.numShown(), 0);
}

TEST_F(MidiPopoutToolbarTest, WheelAndMenuSetThePitchView)
{
    auto& k = keyboard();
    track(0).setMidiView(0.5, 0.27);
    const int middle = k.getHeight() / 2;
    const int noteInTheMiddle = k.yToNote(middle);
    const double a = (double) middle / k.getHeight();
    const double pitchInTheMiddle = track(0).getMidiVOffset() + a * track(0).getMidiVProp();

    k.mouseWheelMove(at(k, 10, middle, command), 1.0f);
    // One wheel step divides the view by 2 to the power 0.8, about 1.74, so 0.5 becomes about
    // 0.287. The offset moves too, because the pitch under the pointer has to stay: from the
    // middle, 0.27 + 0.25 = 0.52 gives a new offset of about 0.376.
    EXPECT_NEAR(track(0).getMidiVProp(), 0.5 / std::pow(2.0, 0.8), 1e-9);
    EXPECT_NEAR(track(0).getMidiVOffset() + a * track(0).getMidiVProp(), pitchInTheMiddle, 1e-9);
    EXPECT_EQ(k.yToNote(middle), noteInTheMiddle);

    // without a modifier the wheel scrolls by 80 pixels a step
    const int scroll = row(0).getMidiScrollPixels();
    k.mouseWheelMove(at(k, 10, middle, 0), -1.0f);
    EXPECT_NEAR(row(0).getMidiScrollPixels(), scroll + 80, 1);

    // the range menu: "show full scale" is ten octaves, not all 128 notes
    menus.chooseText("show full scale");
    k.mouseDown(at(k, 10, middle, ctrl | leftButton));
    // Let go one pixel away from the press, which still has to count as a click and open the menu.
    k.mouseUp(at(k, 11, middle + 1, ctrl));
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_DOUBLE_EQ(track(0).getMidiVProp(), 120.0 / 128.0);

    // the bottom handle's press holds the top edge
    auto* handle = toolbar().getBottomResizer();
    track(0).setMidiView(0.5, 0.25);
    handle->mouseDown(at(*handle, 10, 10, leftButton));
    handle->mouseDrag(at(*handle, 10, 40, leftButton));
    EXPECT_NEAR(track(0).getMidiVOffset(), 0.25, 1e-9);
    // The drag goes 30 pixels down, away from the fixed top edge, so the same keys spread over
    // more pixels and a smaller share of the range is in view. The handle needs no ctrl for this.
    EXPECT_LT(track(0).getMidiVProp(), 0.5);
    handle->mouseUp(at(*handle, 10, 40, 0));
    EXPECT_EQ(menus.numShown(), 1);
}

TEST_F(MidiPopoutToolbarTest, CommandClickOnAKeyPicksOrDropsEveryNoteOfItsPitch)
{
    auto* a = addNote(60, 0.0, 1.0);
    auto* b = addNote(60, 2.0, 1.0);
    auto* other = addNote(64, 1.0, 1.0);
    settle();
    auto& s = strip();
    auto& k = keyboard();
    // Halfway between the edges of a key and its neighbour, so a click lands inside the key
    // whichever way the notes run on screen.
    auto yOfKey = [&](int note) { return (k.noteToY(note) + k.noteToY(note + 1)) / 2; };
    auto selected = [&] {
        Array<MidiNote*> r;
        if (s.areSelectedEventsSelected())
            s.getSelectedNotes(r);
        return r;
    };

    // a strip pressed once is the one the keyboard works on
    s.mouseDown(at(s, s.getWidth() - 5, 300, leftButton));
    // The press was made close to the right edge, far from the three notes in the first beats, so
    // that it marks the strip as used without touching a note.
    s.mouseUp(at(s, s.getWidth() - 5, 300, 0));
    Array<MidiNote*> start;
    start.add(other);
    s.setSelectedNotes(start, false);

    k.mouseDown(at(k, 5, yOfKey(60), command | leftButton));
    k.mouseUp(at(k, 5, yOfKey(60), command));
    // The selection held only the 64. A click on a pitch that is not picked adds both of its notes
    // to what is there, and the same click again takes those two away and leaves the 64.
    EXPECT_EQ(selected().size(), 3);

    k.mouseDown(at(k, 5, yOfKey(60), command | leftButton));
    k.mouseUp(at(k, 5, yOfKey(60), command));
    auto now = selected();
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0], other);
    EXPECT_FALSE(now.contains(a) || now.contains(b));

    // a key with no notes leaves the selection alone
    k.mouseDown(at(k, 5, yOfKey(50), command | leftButton));
    k.mouseUp(at(k, 5, yOfKey(50), command));
    now = selected();
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0], other);
}

TEST_F(MidiPopoutToolbarTest, HighlightsShowInNotesModeAndTheLabelInControllerMode)
{
    auto& t = toolbar();
    auto& k = keyboard();
    Array<int> notes, velocities;
    notes.add(60);
    velocities.add(100);
    t.setHighlightedNotes(notes, velocities, -1, {});
    EXPECT_EQ(k.getHighlightedNotes().size(), 1);
    // the same notes with only a new label are not passed on
    t.setHighlightedNotes(notes, velocities, 40, "ignored");

    const int whiteKeyY = (k.noteToY(60) + k.noteToY(61)) / 2;
    // Paints the keyboard anew on each call, so a pixel shows the state at that moment and not
    // that of an earlier picture.
    auto pixel = [&](int x, int y) {
        std::unique_ptr<Image> image(k.createImageOfComponent());
        return image->getPixelAt(x, y).getARGB();
    };
    EXPECT_EQ(pixel(k.getWidth() - 4, whiteKeyY), 0xffffffffu);

    // controller mode: the keys fade, no highlight, and the label line shows
    track(0).setMidiStripMode(7);
    Array<int> none;
    // Handed straight to the keyboard, since the toolbar does not pass on notes it has already
    // sent when only the label is new. The 100 is the height of the label's line, which is the row
    // where black is looked for below.
    k.setHighlightedNotes(notes, velocities, 100, "64");
    EXPECT_NE(pixel(k.getWidth() - 4, whiteKeyY), 0xffffffffu);
    EXPECT_EQ(pixel(k.getWidth() - 3, 100), 0xff000000u);
    const uint32_t blackKey = pixel(3, (k.noteToY(62) + k.noteToY(63)) / 2);
    EXPECT_NE(blackKey, 0xff000000u);
}

TEST_F(MidiPopoutToolbarTest, TheTracksNameIsHiddenOnlyWhileTheToolbarShows)
{
    track(0).setName("drums");
    // the name is the only black drawn in the header, left of the clip area
    auto blackInHeader = [&] {
        settle();
        // Only the row is painted. The toolbar belongs to the row's grandparent, so its own
        // drawing cannot add black pixels to the count.
        auto image = testsupport::paintComponent(row(0));
        int n = 0;
        for (int y = 0; image != nullptr && y < row(0).getHeight(); ++y)
            for (int x = 0; x < row(0).getClipHolder()->getX(); ++x)
                n += image->getPixelAt(x, y).getARGB() == 0xff000000u ? 1 : 0;
        return n;
    };

    auto& t = toolbar();
    input.moveTo(strip(), 200, 200);
    pump.advance(350);
    ASSERT_TRUE(t.isVisible());
    EXPECT_EQ(blackInHeader(), 0);

    // the mouse gone, the toolbar hides and the name is back
    input.moveTo(row(1), 200, 10);
    pump.advance(700);
    settle();
    // The toolbar must have been hidden and not deleted, or reading t in the next check would be
    // reading a dead object.
    ASSERT_NE(row(0).getMidiToolbar(), nullptr);
    ASSERT_FALSE(t.isVisible());
    EXPECT_GT(blackInHeader(), 20);
}

TEST_F(MidiPopoutToolbarTest, PictureOfATrackWithItsToolbar)
{
    addNote(60, 0.5, 1.0);
    addNote(64, 1.0, 1.0);
    addNote(67, 2.0, 2.0);
    // 0.3 of 128 is about 38 notes, with 0.35 left out on either side, so roughly notes 45 to 83
    // are in view. The keys from 62 to 67 compared below are among them.
    track(0).setMidiView(0.3, 0.35);
    auto& t = toolbar();
    Array<int> notes, velocities;
    notes.add(64);
    notes.add(67);
    velocities.add(100);
    velocities.add(100);
    t.setHighlightedNotes(notes, velocities, -1, {});
    settle();
    std::cout << testsupport::writeComponentToPng(*t.getParentComponent(), "midi_toolbar_with_keyboard") << std::endl;
    std::cout << testsupport::writeComponentToPng(t, "midi_toolbar_alone") << std::endl;

    // The held notes' keys are lit alike; the white keys between them are not.
    auto& k = keyboard();
    auto image = testsupport::paintComponent(k);
    ASSERT_NE(image, nullptr);
    auto keyPixel = [&](int note) {
        return image->getPixelAt(k.getWidth() - 4, (k.noteToY(note) + k.noteToY(note + 1)) / 2).getARGB();
    };
    // 62, 64, 65 and 67 are all white keys, so a difference in colour can only come from the
    // highlight. The two held notes have the same velocity and must therefore match.
    EXPECT_EQ(keyPixel(64), keyPixel(67));
    EXPECT_NE(keyPixel(64), keyPixel(65));
    EXPECT_NE(keyPixel(67), keyPixel(62));
    EXPECT_EQ(keyPixel(65), keyPixel(62));
}

TEST_F(MidiPopoutToolbarTest, TheLaneEchoAndVisibilityCommands)
{
    auto* table = AcceleratorTable::getInstance();
    ASSERT_NE(table, nullptr);
    auto& t = toolbar();
    auto* settings = UserSettings::getInstance();
    // Read first because the setting is the user's and may start either way. The command flips it,
    // and the button's callback flips it back, so the test leaves it as found.
    const bool echo = settings->getBool("playMidiGuideNotes", true);

    ASSERT_TRUE(table->invokeCommand("switch to 'velocities' mode in midi editor"));
    EXPECT_EQ(track(0).getMidiStripMode(), MidiEditorTool::velocitiesLane);
    EXPECT_TRUE(t.getControllerButton()->isLit());
    ASSERT_TRUE(table->invokeCommand("switch to 'notes' mode in midi editor"));
    EXPECT_EQ(track(0).getMidiStripMode(), MidiEditorTool::notesLane);

    ASSERT_TRUE(table->invokeCommand("mute/unmute midi note echo in the midi editor"));
    EXPECT_EQ(settings->getBool("playMidiGuideNotes", true), !echo);
    // The button is lit while the echo is on: after the command the setting and the light are both
    // the opposite of the starting value.
    EXPECT_EQ(t.getMuteButton()->isLit(), !echo);
    t.actionCallback("mute");
    EXPECT_EQ(settings->getBool("playMidiGuideNotes", true), echo);

    ASSERT_TRUE(table->invokeCommand("show/hide the midi pop-up toolbar"));
    EXPECT_FALSE(edit->isMidiPopupToolbarShown());
    ASSERT_TRUE(table->invokeCommand("show/hide the midi pop-up toolbar"));
    EXPECT_TRUE(edit->isMidiPopupToolbarShown());
}

TEST_F(MidiPopoutToolbarTest, OnTheRightTheToolbarStandsAtTheStripUnderTheMouse)
{
    MidiPopoutToolbar::setMidiPopupOnLeft(false);
    EXPECT_FALSE(UserSettings::getInstance()->getBool("midiPopupOnLeft", true));

    input.moveTo(strip(), 50, 100);
    row(0).showMidiToolbar();
    settle();
    auto* t = row(0).getMidiToolbar();
    ASSERT_NE(t, nullptr);
    // 75 is one less than the width of 76 seen in the layout test, so the toolbar covers the first
    // pixel of the strip.
    EXPECT_EQ(t->getX(), strip().getScreenX() - 75 - t->getParentComponent()->getScreenX());

    // placed again with no MIDI strip under the mouse: it goes
    input.moveTo(row(1), 300, 10);
    // Here the toolbar is deleted, not just hidden, so t must not be used from this line on; the
    // row is asked for its toolbar.
    row(0).positionMidiToolbar();
    EXPECT_EQ(row(0).getMidiToolbar(), nullptr);
    MidiPopoutToolbar::setMidiPopupOnLeft(true);
}

TEST_F(MidiPopoutToolbarTest, PagingAwayFromTheStripHidesTheToolbarOnlyOnceAModalLoopHasEnded)
{
    // The toolbar goes once it has no strip to stand beside: on the right,
    // with no MIDI strip under the mouse; on either side, when its strip
    // leaves editing mode (a selected strip paged away is kept at no size).
    // One of its own menus may be running the loop, and its choice applies.
    struct Case
    {
        const char* what;
        bool onLeft, clipSelected;
        const char* answer; // null: no menu, the loop is the box's alone
        std::function<void(MidiPopoutToolbar&)> open;
        std::function<bool()> applied;
    };
    const Case cases[] = {
        { "on the right, no strip under the mouse", false, false, nullptr, nullptr, nullptr },
        { "the lane menu, the clip selected", true, true, "Volume",
          [&](MidiPopoutToolbar& t) { t.actionCallback("controller"); },
          [&] { return track(0).getMidiStripMode() == 7; } },
        { "the keyboard's range menu, the clip selected", true, true, "show full scale",
          [&](MidiPopoutToolbar& t) {
              auto& k = *t.getKeyboard();
              k.mouseDown(at(k, 10, 100, ctrl | leftButton));
              k.mouseUp(at(k, 11, 101, ctrl));
          },
          [&] { return track(0).getMidiVProp() == 120.0 / 128.0; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The case before has paged the view to 40-48 and may have changed the lane and the pitch
        // view, so the starting state is set again in full. Only with the clip back in view does
        // strip() have something to find.
        edit->setViewRange(0.0, 8.0, false);
        track(0).setMidiView(0.5, 0.25);
        track(0).setMidiStripMode(MidiEditorTool::notesLane);
        if (c.clipSelected)
            window.select(clip, false);
        else
            window.deselectAll();
        MidiPopoutToolbar::setMidiPopupOnLeft(c.onLeft);
        input.moveTo(strip(), 300, 200);
        settle();
        ASSERT_TRUE(strip().isEditingMode());

        // The toolbar is expected to be deleted further down. The handle can tell that it has
        // gone, where a plain pointer would be left dangling.
        const ComponentHandle<MidiPopoutToolbar> shown(&toolbar());
        const int menusBefore = menus.numShown();
        // Moves the view well past the clip while a modal loop runs and lets a full second go by.
        // The toolbar must outlast that time, because its own menu call may still be on the stack.
        // The lambda returns nothing, which an ASSERT inside it requires.
        auto pageAway = [&] {
            ASSERT_TRUE(runInsideAModalLoop([&] {
                edit->setViewRange(40.0, 48.0, false);
                settle();
                pump.advance(1000);
                EXPECT_TRUE(shown.isAlive());
            }));
        };
        if (c.open == nullptr)
        {
            pageAway();
        }
        else
        {
            // pageAway goes along with the answer, to run while the menu is open. The choice
            // therefore arrives after the strip has left the view and still has to reach the
            // track.
            menus.chooseText(c.answer, pageAway);
            c.open(*shown);
            ASSERT_EQ(menus.numShown(), menusBefore + 1);
            EXPECT_TRUE(c.applied());
        }
        EXPECT_TRUE(shown.isAlive());

        // The loop has ended but no time has passed since, so the toolbar was still alive in the
        // check above. These 200 ms let the delayed removal happen, and the row must then have
        // dropped its pointer as well.
        pump.advance(200);
        EXPECT_FALSE(shown.isAlive());
        EXPECT_EQ(row(0).getMidiToolbar(), nullptr);
    }
    MidiPopoutToolbar::setMidiPopupOnLeft(true);
}
