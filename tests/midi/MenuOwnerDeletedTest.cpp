// Menus whose owner is deleted while they are up. A menu's loop runs the
// timers and messages, so playback can page the view meanwhile: the strip
// manager deletes the strips that left the screen (and with a MIDI strip its
// picked events), and the track deletes its MIDI toolbar. Each row opens a
// menu whose answer comes only after that deletion; the code behind the menu
// must then return at once, whatever the answer.

#include "tests/midi/MidiStripFixture.h"
#include "tests/support/ScriptedPopupMenus.h"

#include "library/core/UndoManager.h"
#include "midi/KeyboardComp.h"
#include "midi/MidiPopoutToolbar.h"
#include "ui/StandardButton.h"

#include <functional>
#include <string>

using namespace VOKA;
using namespace midistriptest;

namespace
{
using Synth = testsupport::EventSynthesiser;

/** What a menu belongs to: a component, or a selectable that is not one. */
struct Owner
{
    ComponentHandle<> component;
    SelectableHandle selectable;

    bool isAlive() const { return component.isAlive() || selectable.isValid(); }
};

class MenuOwnerDeletedTest;

struct MenuRow
{
    const char* name;
    /** The track's height: above 180 the MIDI editor shows. */
    int trackHeight;
    /** The owner goes with the track's MIDI toolbar; else with its strip. */
    bool inToolbar;
    /** The item the menu answers once its owner is gone; empty: dismissed. */
    const char* answer;
    /** Makes the scene and returns the owner of the menu the row opens. */
    std::function<Owner(MenuOwnerDeletedTest&)> prepare;
    std::function<void(MenuOwnerDeletedTest&)> open;
    /** What the answer would change, as text; it must not change. */
    std::function<std::string(MenuOwnerDeletedTest&)> state;
};

class MenuOwnerDeletedTest : public MidiStripFixture, public ::testing::WithParamInterface<MenuRow>
{
public:
    // for the rows' steps
    using guitest::GuiTest::input;
    using MidiStripFixture::clip;
    using MidiStripFixture::strip;
    using MidiStripFixture::xAt;
    using MidiStripFixture::yOf;
    using timeline::TimeLineTest::row;
    using timeline::TimeLineTest::track;
    using timeline::TimeLineTest::window;

    testsupport::ScriptedPopupMenus menus;
    MidiNote *low = nullptr, *middle = nullptr, *high = nullptr;

    void SetUp() override
    {
        MidiStripFixture::SetUp();
        MidiPopoutToolbar::setMidiPopupOnLeft(true);
        MidiPopoutToolbar::registerCommands();
        MidiPopoutToolbar::setCurrentTool(MidiSelectionTool::getInstance());
        track(0).setMidiView(1.0, 0.0);
        track(0).setMidiStripMode(MidiEditorTool::notesLane);
        low = note(60, 1.0, 1.0, 80);
        middle = note(64, 2.0, 0.5, 100);
        high = note(67, 3.0, 2.0, 120);
        edit->setTrackHeight(0, GetParam().trackHeight);
        settle();
    }

    void TearDown() override
    {
        row(0).hideMidiToolbar();
        MidiPopoutToolbar::setCurrentTool(nullptr);
        MidiStripFixture::TearDown();
    }

    MidiNote* note(int number, double start, double length, int velocity)
    {
        const MidiNote n(number, start, length, velocity);
        list().addNote(n, nullptr);
        return list().getNoteWithId(n.id);
    }

    /** Playback pages the view past the clip: the holder lets go of the
        strip, and the manager's next tick deletes it. */
    void pageTheStripAway()
    {
        window.deselectAll();
        edit->setViewRange(40.0, 48.0, false);
        settle();
        StripManager::getInstance()->timerTick();
    }

    MidiPopoutToolbar& toolbar()
    {
        row(0).showMidiToolbar();
        settle();
        return *row(0).getMidiToolbar();
    }

    MidiEventSelectableObject& pickAllThree()
    {
        Array<MidiNote*> notes;
        notes.add(low);
        notes.add(middle);
        notes.add(high);
        strip().setSelectedNotes(notes, false);
        settle();
        return *strip().getSelectedEvents();
    }

    std::string pitches() const
    {
        std::string s;
        for (auto* n : { low, middle, high })
            s += std::to_string(n->noteNumber) + " ";
        return s;
    }

    std::string lengthsAndVelocities() const
    {
        std::string s;
        for (auto* n : { low, middle, high })
            s += std::to_string(n->lengthInBeats) + "/" + std::to_string(n->velocity) + " ";
        return s;
    }

    /** The picked events, shown in the panel as the selection. */
    Owner eventsOwner(MidiEventSelectableObject& events)
    {
        window.select(&events, false);
        return Owner { {}, SelectableHandle(&events) };
    }

    void eventsButton(const char* name)
    {
        auto* events = strip().getSelectedEvents();
        ASSERT_NE(events, nullptr);
        events->setPropertyValue(name, {});
    }
};

Owner stripOwner(MenuOwnerDeletedTest& t) { return Owner { ComponentHandle<>(&t.strip()), {} }; }

const MenuRow rows[] = {
    { "ClipMenuOfAStripWithTheEditorHidden", 60, false, "",
      [](MenuOwnerDeletedTest& t) {
          t.window.select(&t.track(1), false); // the clip is not selected
          return stripOwner(t);
      },
      [](MenuOwnerDeletedTest& t) {
          auto& s = t.strip();
          ASSERT_FALSE(s.isEditingMode());
          t.input.click(s, t.xAt(4.0), s.getHeight() / 2, Synth::right);
      },
      nullptr },
    { "ClipMenuOfAMidiStripWithTheEditorShown", 400, false, "",
      [](MenuOwnerDeletedTest& t) {
          t.window.select(t.clip, false);
          return stripOwner(t);
      },
      [](MenuOwnerDeletedTest& t) {
          auto& s = t.strip();
          ASSERT_TRUE(s.isEditingMode());
          t.input.setModifiers(ctrl);
          t.input.click(s, t.xAt(4.0), t.yOf(90), Synth::right);
          t.input.setModifiers(0);
      },
      nullptr },
    { "EventsPanelEqualise", 400, false, "make all lengths equal",
      [](MenuOwnerDeletedTest& t) { return t.eventsOwner(t.pickAllThree()); },
      [](MenuOwnerDeletedTest& t) { t.eventsButton("equalise<p>"); },
      [](MenuOwnerDeletedTest& t) { return t.lengthsAndVelocities(); } },
    { "EventsPanelTranspose", 400, false, "+ 1 octave",
      [](MenuOwnerDeletedTest& t) { return t.eventsOwner(t.pickAllThree()); },
      [](MenuOwnerDeletedTest& t) { t.eventsButton("transpose<p>"); },
      [](MenuOwnerDeletedTest& t) { return t.pitches(); } },
    { "EventsPanelMirror", 400, false, "mirror selected notes vertically",
      [](MenuOwnerDeletedTest& t) { return t.eventsOwner(t.pickAllThree()); },
      [](MenuOwnerDeletedTest& t) { t.eventsButton("mirror<p>"); },
      [](MenuOwnerDeletedTest& t) { return t.pitches(); } },
    { "EventsPanelSelectNotes", 400, false, "select all notes with the same pitch",
      [](MenuOwnerDeletedTest& t) { return t.eventsOwner(t.pickAllThree()); },
      [](MenuOwnerDeletedTest& t) { t.eventsButton("select notes<p>"); }, nullptr },
    { "ToolbarLaneMenu", 400, true, "Volume",
      [](MenuOwnerDeletedTest& t) {
          return Owner { ComponentHandle<>(&t.toolbar()), {} };
      },
      [](MenuOwnerDeletedTest& t) {
          auto* button = t.row(0).getMidiToolbar()->getControllerButton();
          t.input.click(*button, 10, 10);
      },
      [](MenuOwnerDeletedTest& t) { return std::to_string(t.track(0).getMidiStripMode()); } },
    { "KeyboardRangeMenu", 400, true, "show 2 octaves",
      [](MenuOwnerDeletedTest& t) {
          return Owner { ComponentHandle<>(t.toolbar().getKeyboard()), {} };
      },
      [](MenuOwnerDeletedTest& t) {
          auto* keyboard = t.row(0).getMidiToolbar()->getKeyboard();
          t.input.click(*keyboard, 10, keyboard->getHeight() / 2, Synth::right);
      },
      [](MenuOwnerDeletedTest& t) {
          return std::to_string(t.track(0).getMidiVProp()) + " " + std::to_string(t.track(0).getMidiVOffset());
      } },
};

std::string rowName(const ::testing::TestParamInfo<MenuRow>& info) { return info.param.name; }
} // namespace

TEST_P(MenuOwnerDeletedTest, TheAnswerOfAMenuWhoseOwnerWasDeletedIsDropped)
{
    const MenuRow& r = GetParam();
    const Owner owner = r.prepare(*this);
    ASSERT_TRUE(owner.isAlive());
    settle();
    const std::string before = r.state ? r.state(*this) : std::string();
    const int transactionsBefore = transactions();

    const auto deleteOwner = [&] {
        if (r.inToolbar)
            row(0).deleteMidiToolbar(); // as its window's teardown does, loop or not
        else
            pageTheStripAway();
        EXPECT_FALSE(owner.isAlive()) << "the scene did not delete the menu's owner";
    };
    if (*r.answer == 0)
        menus.dismiss(deleteOwner);
    else
        menus.chooseText(r.answer, deleteOwner);

    r.open(*this);
    settle();

    ASSERT_EQ(menus.numShown(), 1);
    if (*r.answer != 0)
    {
        EXPECT_NE(menus.last().findText(r.answer), nullptr) << "the answer is one of the menu's items";
    }
    EXPECT_FALSE(owner.isAlive());
    if (r.state)
    {
        EXPECT_EQ(r.state(*this), before);
    }
    EXPECT_EQ(transactions(), transactionsBefore);
}

INSTANTIATE_TEST_SUITE_P(Rows, MenuOwnerDeletedTest, ::testing::ValuesIn(rows), rowName);
