/*
 * Checks the property rows of selected MIDI clips: which rows a selection gets, what typing a
 * value or pressing a button row does to the clip, and how that undoes. Rows are built by the
 * selectable class from a list of items, while a value goes to the clip as a row name and a text,
 * a button press being its own name. Menus opened by a button are answered by a script, so the
 * answer must be queued before the property is set. Times are in seconds and content positions in
 * beats, two beats to a second.
 */
#include "library/core/XmlElement.h"
#include "midi/MidiClipCommands.h"
#include "midi/MidiClipPropertyComponents.h"
#include "midi/MidiSelectableClass.h"
#include "model/Clipboard.h"
#include "model/QuantisationChooserComponent.h"
#include "tests/midi/MidiEditFixture.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/PropertyComponent.h"
#include "ui/PropertyPanel.h"

#include <map>

using namespace VOKA;

namespace
{
// Adds helpers to the MIDI edit fixture that turn a selection into comparable data, so that a
// whole panel layout can be checked as a map of texts.
struct MidiClipPanelFixture : public miditest::MidiEditFixture
{
    static Array<Selectable*> itemsOf(std::initializer_list<Selectable*> list)
    {
        Array<Selectable*> a;
        for (auto* s : list)
            a.add(s);
        return a;
    }

    /** Row name -> "x,y,w,h". */
    static std::map<std::string, std::string> cellsOf(const PropertySet& set)
    {
        // Keyed by name, so two rows of the same name would count once; the size checks below
        // compare distinct names.
        std::map<std::string, std::string> cells;
        for (int i = 0; i < set.getNumProperties(); ++i)
        {
            auto row = set.getProperty(i);
            cells[set.getPropertyName(i).toCString()] =
                std::to_string(row->getGridX()) + "," + std::to_string(row->getGridY()) + ","
                + std::to_string(row->getGridWidth()) + "," + std::to_string(row->getGridHeight());
        }
        return cells;
    }

    // Asks the MIDI class itself, even for a mixed selection, so its own choice of rows is what
    // gets checked.
    static PropertySet panelFor(const Array<Selectable*>& items)
    {
        return MidiSelectableClass::getInstance()->getPropertyList(items);
    }

    // Counts by event type, so other controllers in the same list, such as type 7, do not disturb
    // the number.
    static int countProgramChanges(const MidiClip& clip)
    {
        int n = 0;
        for (int i = 0; i < clip.getMidiList().getNumControllerEvents(); ++i)
            if (clip.getMidiList().getControllerEvent(i)->type == 0x1001)
                ++n;
        return n;
    }
};
} // namespace

// Compares the MIDI panel with the plain clip panel for the same items, so the clip rows need no
// listing here and may change without breaking the check.
TEST_F(MidiClipPanelFixture, OneClipShowsTheMidiRowsSeveralOnlyMergeAndMixedKindsOnlyTheClipRows)
{
    auto* a = addMidiClip(0, 4);
    auto* b = addMidiClip(8, 4);
    auto* wave = edittest::addClip(track(1), 0, 4, "wave");
    const int rows = window.getNumPropertyRows();
    // The bottom rows are placed from the window's row count: with 6 rows, "currentProg" would sit
    // at y 5 and "delete content<p>" at y 4.
    const std::string last = std::to_string(rows - 1), beforeLast = std::to_string(rows - 2);

    const auto clipRows = cellsOf(ClipSelectableClass::getInstance()->getPropertyList(itemsOf({ a })));
    auto one = cellsOf(panelFor(itemsOf({ a })));
    const std::map<std::string, std::string> midiRows = {
        { "channel", "8,0,8,1" },
        { "volume", "8,1,8,1" },
        { "show editor", "0,5,8,1" },
        { "quantise", "17,0,8,1" },
        { "amount", "17,1,8,1" },
        { "groove", "17,2,8,1" },
        { "insert program change<p>", "8,2,8,1" },
        { "delete content<p>", "8," + beforeLast + ",8,1" },
        { "currentProg", "8," + last + ",16,1" },
        { "show midi list editor...", "0," + last + ",8,1" },
    };
    // A row that is absent reads as an empty cell through operator[], so it fails here under its
    // own name.
    for (const auto& [name, cell] : midiRows)
        EXPECT_EQ(one[name], cell) << name;
    // The sum holds only if no MIDI row shares a name with a clip row and no further row turns up.
    EXPECT_EQ(one.size(), clipRows.size() + midiRows.size());

    // With two MIDI clips, the merge row takes the cell that "channel" has for one clip, and is
    // the one row added to the clip rows.
    auto two = cellsOf(panelFor(itemsOf({ a, b })));
    EXPECT_EQ(two["merge midi clips"], "8,0,8,1");
    EXPECT_EQ(two.count("channel"), 0u);
    EXPECT_EQ(two.size(), cellsOf(ClipSelectableClass::getInstance()->getPropertyList(itemsOf({ a, b }))).size() + 1);

    const auto mixed = cellsOf(panelFor(itemsOf({ a, wave })));
    EXPECT_EQ(mixed, cellsOf(ClipSelectableClass::getInstance()->getPropertyList(itemsOf({ a, wave }))));

    EXPECT_TRUE(MidiSelectableClass::getInstance()->canShareSelectionWith(ClipSelectableClass::getInstance()));

    // "merge midi clips" merges the selection as one step
    window.select(a, false);
    window.select(b, true);
    // Closes the step that holds the setup, so the undo below takes back the merge and leaves the
    // two clips on the track.
    um.beginNewTransaction("before merge");
    MidiSelectableClass::getInstance()->setPropertyValue(itemsOf({ a, b }), "merge midi clips", "merge midi clips");
    EXPECT_EQ(track().getNumClips(), 1);
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(track().getNumClips(), 2);
}

// Consecutive values typed into one row must join into a single undo step, yet not join with a
// different change made just before them.
TEST_F(MidiClipPanelFixture, ARunOfTypedChannelsOrVolumesIsOneStepAndLeavesOtherChanges)
{
    auto* clip = addMidiClip(0, 4);
    // The values each undo must return to, set without the undo manager so that they are not steps
    // themselves.
    clip->setMidiChannel(2, false);
    clip->setVolumeDb(-1.0f, nullptr);

    um.beginNewTransaction("channels");
    // 4, 9 and 11 are three sets, but one undo goes from 11 straight back to 2, not to 9.
    for (const char* c : { "4", "9", "11" })
        clip->setPropertyValue("channel", c);
    EXPECT_EQ(clip->getMidiChannel(), 11);
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(clip->getMidiChannel(), 2);

    struct Case
    {
        const char* name;
        const char* typed[2];
    };
    for (const Case& c : { Case { "channel", { "5", "6" } }, Case { "volume", { "-6", "-9.5" } } })
    {
        um.beginNewTransaction("move");
        // The move shares the transaction opened above with nothing typed yet; the typed run has
        // to start a step of its own, or the first undo would also send the clip back to 0.
        clip->setStart(10.0, false, true, true);
        clip->setPropertyValue(c.name, c.typed[0]);
        clip->setPropertyValue(c.name, c.typed[1]);
        EXPECT_EQ(clip->getStart(), 10.0) << c.name;
        const String shown(clip->getPropertyValue(c.name));
        // A value may carry its display text in quotes, as in -9.5"-9.5 dB", so only the part
        // before the quote is compared. The channel has no such part, and indexOfChar then gives a
        // negative result.
        const int quote = shown.indexOfChar('"');
        EXPECT_EQ(quote >= 0 ? shown.substring(0, quote) : shown, String(c.typed[1])) << c.name;

        ASSERT_TRUE(um.undo()); // the typed run
        EXPECT_EQ(clip->getStart(), 10.0) << c.name;
        ASSERT_TRUE(um.undo()); // the move
        EXPECT_EQ(clip->getStart(), 0.0) << c.name;
        EXPECT_EQ(clip->getMidiChannel(), 2);
        EXPECT_EQ(clip->getVolumeDb(), -1.0f);
    }
}

// Covers the conversion from typed text to stored value, its limits, and the button rows that act
// directly without a menu.
TEST_F(MidiClipPanelFixture, AmountVolumeAndTheEditorButton)
{
    auto* clip = addMidiClip(0, 4);
    struct Case
    {
        const char* typed;
        float stored;
    };
    // The amount is typed in percent and stored as a fraction: 37 becomes 0.37, while 150 would be
    // 1.5 and is held at 1.
    for (const Case& c : { Case { "150", 1.0f }, Case { "0", 0.0f }, Case { "37", 0.37f } })
    {
        clip->setPropertyValue("amount", c.typed);
        EXPECT_FLOAT_EQ(clip->getQuantisation().getAmount(), c.stored) << c.typed;
    }
    // Typing the value the clip already has must not mark the edit as changed; the previous loop
    // left the amount at 37.
    const int marks = window.getNumEditChangeMarks();
    clip->setPropertyValue("amount", "37");
    EXPECT_EQ(window.getNumEditChangeMarks(), marks);
    EXPECT_TRUE(clip->getPropertyValue("amount").endsWith("\"37 %\""));

    clip->setPropertyValue("volume", "-3.5");
    EXPECT_EQ(clip->getPropertyValue("volume"), "-3.5\"-3.5 dB\"");
    // Below the range the volume stops at its floor of -40 dB instead of being refused.
    clip->setPropertyValue("volume", "-100");
    EXPECT_EQ(clip->getVolumeDb(), -40.0f);

    // The button is a toggle: one press changes the track's height and a second must restore
    // exactly the height it had.
    const double before = track().getHeight();
    clip->setPropertyValue("show editor", "show/hide midi editor");
    EXPECT_NE(track().getHeight(), before);
    clip->setPropertyValue("show editor", "show/hide midi editor");
    EXPECT_EQ(track().getHeight(), before);

    // Button rows have no value of their own, but must still answer with some text when the panel
    // asks for it.
    for (const char* button : { "show editor", "insert program change<p>", "delete content<p>",
                                "show midi list editor...", "merge midi clips" })
        EXPECT_FALSE(clip->getPropertyValue(button).isEmpty()) << button;
}

// Each id chosen in the menu removes one kind of content, and the counts of notes, controllers and
// sysex events show that the other kinds are left alone.
TEST_F(MidiClipPanelFixture, DeleteContentTrimsOrEmptiesAsOneStep)
{
    // a clip at 2 s (beat 4) showing content beats 2..10: notes before, inside and after
    auto make = [&] {
        // Offset 1 s is 2 beats and the length of 4 s is 8 beats, hence content beats 2 to 10.
        // Notes at 0.5, 4 and 12 then fall before, inside and after. The content is added without
        // the undo manager, so an undo cannot take it away.
        auto* clip = addMidiClip(2.0, 4.0, 1.0);
        addNote(*clip, 60, 0.5, 1.0);
        addNote(*clip, 62, 4.0, 1.0);
        addNote(*clip, 64, 12.0, 1.0);
        clip->getMidiList().insertControllerEvent(7, 4.0, 100 << 7, nullptr);
        const uint8 sysex[] = { 0xF0, 0x01, 0xF7 };
        clip->getMidiList().addSysexEvent(MidiMessage(sysex, 3, 4.0), nullptr);
        return clip;
    };
    testsupport::ScriptedPopupMenus menus;

    auto* afterEnd = make();
    // Id 2 drops what lies after the clip's end, the note at beat 12. The start is untouched, so
    // the offset stays at 1 s.
    menus.chooseId(2);
    afterEnd->setPropertyValue("delete content<p>", "delete content<p>");
    EXPECT_EQ(menus.last().texts().size(), 6u);
    EXPECT_EQ(afterEnd->getMidiList().getNumNotes(), 2);
    EXPECT_EQ(afterEnd->getOffset(), 1.0);

    auto* beforeStart = make();
    // Id 1 drops the note at beat 0.5 that ends before the clip starts; the hidden lead-in goes
    // with it, which leaves an offset of 0.
    menus.chooseId(1);
    beforeStart->setPropertyValue("delete content<p>", "delete content<p>");
    EXPECT_EQ(beforeStart->getOffset(), 0.0);
    EXPECT_EQ(beforeStart->getMidiList().getNumNotes(), 2);

    struct Case
    {
        int choice, notes, controllers, sysex;
    };
    // Ids 4, 5 and 6 empty the notes, the controllers and the sysex events in turn: id 5 leaves 3
    // notes, 0 controllers and 1 sysex event.
    for (const Case& c : { Case { 4, 0, 1, 1 }, Case { 5, 3, 0, 1 }, Case { 6, 3, 1, 0 } })
    {
        auto* clip = make();
        // Begun after the clip is made, so the undo brings back its content and does not remove
        // the clip.
        um.beginNewTransaction("before");
        menus.chooseId(c.choice);
        clip->setPropertyValue("delete content<p>", "delete content<p>");
        EXPECT_EQ(clip->getMidiList().getNumNotes(), c.notes) << c.choice;
        EXPECT_EQ(clip->getMidiList().getNumControllerEvents(), c.controllers) << c.choice;
        EXPECT_EQ(clip->getMidiList().getNumSysexEvents(), c.sysex) << c.choice;
        ASSERT_TRUE(um.undo());
        EXPECT_EQ(clip->getMidiList().getNumNotes(), 3) << c.choice;
        EXPECT_EQ(clip->getMidiList().getNumControllerEvents(), 1) << c.choice;
        EXPECT_EQ(clip->getMidiList().getNumSysexEvents(), 1) << c.choice;
    }

    // choosing nothing changes nothing
    auto* untouched = make();
    menus.dismiss();
    untouched->setPropertyValue("delete content<p>", "delete content<p>");
    EXPECT_EQ(untouched->getMidiList().getNumNotes(), 3);
}

// Follows one clip through the menu: a program for the whole clip, one at the cursor, then
// removal, with the row that names the current program read along the way.
TEST_F(MidiClipPanelFixture, ProgramChangesForTheWholeClipOrAtTheCursorAndTheRowThatShowsThem)
{
    auto* clip = addMidiClip(2.0, 4.0);
    // A program change already at beat 3, there to be replaced by the choice for the whole clip.
    // Values hold the program number shifted left by 7 bits, so 7 << 7 is 896.
    clip->getMidiList().insertControllerEvent(0x1001, 3.0, 7 << 7, nullptr);
    testsupport::ScriptedPopupMenus menus;

    // The clip spans 2 to 6 s, so at 20 s the cursor is outside and the item for the cursor must
    // be disabled and without a sub-menu.
    edit->setCursorPosition(20.0, false);
    menus.chooseId(100003);
    clip->setPropertyValue("insert program change<p>", "insert program change<p>");
    const testsupport::ScriptedPopupMenus::Item* atCursor =
        menus.last().findText("insert a program change at the cursor position");
    ASSERT_NE(atCursor, nullptr);
    EXPECT_FALSE(atCursor->enabled);
    EXPECT_FALSE(atCursor->hasSubMenu);
    // Still one event: the choice for the whole clip removed the one at beat 3 and put program 2
    // at beat 0.
    ASSERT_EQ(countProgramChanges(*clip), 1);
    EXPECT_EQ(clip->getMidiList().getControllerEvent(0)->beat, 0.0);
    EXPECT_EQ(clip->getMidiList().getControllerEvent(0)->value, 2 << 7);

    // the cursor inside: a sub-menu of 128 programs, counted from 1
    edit->setCursorPosition(3.0, false); // content beat 2
    // In the cursor's sub-menu the id is the number shown, one more than the program stored: id 6
    // stores 5 << 7.
    menus.chooseId(6);
    clip->setPropertyValue("insert program change<p>", "insert program change<p>");
    // The old pointer belongs to the previous menu's items, so the item is looked up again in the
    // new menu.
    atCursor = nullptr;
    for (const auto& item : menus.last().items)
        if (item.text == "insert a program change at the cursor position")
            atCursor = &item;
    ASSERT_NE(atCursor, nullptr);
    ASSERT_TRUE(atCursor->hasSubMenu);
    EXPECT_EQ(atCursor->subMenu.size(), 128u);
    EXPECT_EQ(atCursor->subMenu[0].text.substr(0, 4), "1.  ");
    EXPECT_EQ(countProgramChanges(*clip), 2);

    // the row names the program in force at the cursor, nothing before the first
    MidiCurrentProgramComp row(itemsOf({ clip }));
    edit->setCursorPosition(3.5, false);
    // 3.5 s is content beat 3, past the change at beat 2 that stored 5, so the row shows 6. At 2.5
    // s, beat 1, the change at beat 0 that stored 2 is in force and shows as 3.
    row.cursorPositionChanged(3.5);
    EXPECT_EQ(row.getShownText().substring(0, 27), "(program number at cursor: ");
    EXPECT_TRUE(row.getShownText().contains("6"));
    edit->setCursorPosition(2.5, false);
    row.cursorPositionChanged(2.5);
    EXPECT_TRUE(row.getShownText().contains("3"));
    // This id removes the program changes of the clip, both the one at beat 0 and the one at beat
    // 2.
    menus.chooseId(2147483647);
    clip->setPropertyValue("insert program change<p>", "insert program change<p>");
    EXPECT_EQ(countProgramChanges(*clip), 0);
    row.editChanged();
    EXPECT_TRUE(row.getShownText().isEmpty());

    // A clip that never had a program change leaves the row empty even with the cursor inside it.
    auto* bare = addMidiClip(10.0, 2.0);
    MidiCurrentProgramComp none(itemsOf({ bare }));
    none.cursorPositionChanged(10.5);
    EXPECT_TRUE(none.getShownText().isEmpty());
}

// The position must be read when the answer arrives. A position kept from the opening of the menu
// would insert at beat 2 in both cases.
TEST_F(MidiClipPanelFixture, AProgramChangeAtTheCursorGoesWhereTheCursorIsAtTheChoice)
{
    // Playback moves the cursor while the menu is up.
    struct Case
    {
        const char* what;
        double cursorChosen;
        double beat; // below 0: nothing is inserted
    };
    for (const Case& c : { Case { "the cursor gone past the clip", 30.0, -1.0 },
                           Case { "the cursor moved within the clip", 4.5, 5.0 } })
    {
        SCOPED_TRACE(c.what);
        auto* clip = addMidiClip(2.0, 4.0);
        edit->setCursorPosition(3.0, false); // content beat 2
        testsupport::ScriptedPopupMenus menus;
        // The callback moves the cursor while the menu is up, before the answer is given. At 30 s
        // it is past the clip's end at 6 s; at 4.5 s it is 2.5 s into the clip, which is beat 5.
        menus.chooseId(6, [&] { edit->setCursorPosition(c.cursorChosen, false); });
        clip->setPropertyValue("insert program change<p>", "insert program change<p>");
        ASSERT_EQ(menus.numShown(), 1);

        auto& list = clip->getMidiList();
        if (c.beat < 0.0)
        {
            EXPECT_EQ(countProgramChanges(*clip), 0);
            continue;
        }
        ASSERT_EQ(countProgramChanges(*clip), 1);
        EXPECT_DOUBLE_EQ(list.getControllerEvent(0)->beat, c.beat);
        EXPECT_EQ(list.getControllerEvent(0)->value, 5 << 7);
    }
}

// The command is run directly, outside the undo manager. Its type has the clip's type name but
// amount 1.0, and after perform and undo the clip must still have its own 0.5.
TEST_F(MidiClipPanelFixture, UndoingAQuantisationOfTheSameNameChangesNothing)
{
    auto* clip = addMidiClip(0, 4);
    QuantisationType q;
    q.setTypeFromName("1/8 beat");
    q.setAmount(0.5);
    clip->setQuantisation(q, nullptr);

    QuantisationType sameName(q);
    sameName.setAmount(1.0);
    SetQuantisationTypeCommand command(clip->getMediaId(), sameName);
    EXPECT_TRUE(command.perform());
    EXPECT_TRUE(command.undo());
    EXPECT_EQ(clip->getQuantisation().getTypeName(), "1/8 beat");
    EXPECT_FLOAT_EQ(clip->getQuantisation().getAmount(), 0.5f);
}

// Pasting needs notes on the clipboard and one clear target; each refusal returns false and adds
// nothing.
TEST_F(MidiClipPanelFixture, CopiedNotesPasteIntoTheSelectedClipThroughItsStrip)
{
    auto* clip = addMidiClip(0, 8);
    auto* clipboard = Clipboard::getInstance();
    clipboard->clear();
    EXPECT_FALSE(MidiSelectableClass::getInstance()->pasteInto(itemsOf({ clip })));

    XmlElement notes("MIDINOTES");
    notes.appendChild(MidiNote(60, 0.0, 1.0, 100).createXml());
    notes.appendChild(MidiNote(64, 1.0, 1.0, 100).createXml());
    clipboard->addItem(&notes);
    edit->setCursorPosition(1.0, false);

    // Two MIDI clips are ambiguous as a target, so the paste is refused; the count of 2 after the
    // next paste shows that nothing had been added here.
    EXPECT_FALSE(MidiSelectableClass::getInstance()->pasteInto(itemsOf({ clip, addMidiClip(10, 2) })));
    ASSERT_TRUE(MidiSelectableClass::getInstance()->pasteInto(itemsOf({ clip })));
    EXPECT_EQ(clip->getMidiList().getNumNotes(), 2);

    // another kind of item alone: the MIDI strip pressed last (here the only one) takes them
    auto* wave = edittest::addClip(track(1), 0, 4, "wave");
    ASSERT_TRUE(MidiSelectableClass::getInstance()->pasteInto(itemsOf({ wave })));
    EXPECT_EQ(clip->getMidiList().getNumNotes(), 4);
    // The clipboard is a shared instance, so it is emptied for whatever runs next.
    clipboard->clear();
}

// Gives the clip a value for many of its rows, then renders the panel to an image and looks for
// drawn text in it.
TEST_F(MidiClipPanelFixture, PictureOfTheClipPanel)
{
    testsupport::MessagePump pump;
    window.setBounds(0, 0, 1280, 800);
    auto* clip = addMidiClip(0, 8);
    clip->setName("piano chords");
    clip->setMidiChannel(3, false);
    clip->setVolumeDb(-4.5f, nullptr);
    QuantisationType q;
    q.setTypeFromName("1/16 beat");
    q.setAmount(0.8);
    clip->setQuantisation(q, nullptr);
    clip->setGrooveTemplate(GrooveTemplateManager::getInstance()->getTemplateName(0), nullptr);
    clip->getMidiList().insertControllerEvent(0x1001, 0.0, 4 << 7, nullptr);
    // 1 s is beat 2, after the program change at beat 0, so the program row has something to show.
    edit->setCursorPosition(1.0, false);

    PropertyPanel panel(panelFor(itemsOf({ clip })), 32, window.getNumPropertyRows());
    panel.setSize(1100, 190);
    // Layout or repaint messages still waiting are delivered before the panel is painted.
    pump.dispatchPending();
    EXPECT_FALSE(testsupport::writeComponentToPng(panel, "midi_clip_panel").empty());

    // every row's label is written and the name box shows the clip's name
    auto image = testsupport::paintComponent(panel);
    ASSERT_NE(image, nullptr);
    int rows = 0;
    EXPECT_EQ(testsupport::checkPropertyLabels(*image, panel, panel, &rows), "");
    // Guards against a label check that passes because it found hardly any rows.
    EXPECT_GE(rows, 5);
    auto* name = dynamic_cast<LabeledPropertyComponent*>(panel.findRow("name"));
    ASSERT_NE(name, nullptr);
    const auto box = testsupport::boundsWithin(*name->getEditor(), panel);
    // Looks for dark pixels inside the name's editor: more than 40 near black mean that text was
    // drawn there, without depending on exact glyphs.
    EXPECT_GT(testsupport::countPixelsNear(*image, box, Colour(0xff000000u), 90), 40)
        << testsupport::describeRegion(*image, box);
}

TEST_F(MidiClipPanelFixture, TheProgramRowOutlivesItsEdit)
{
    // Uses an edit of its own, so it can be freed while the fixture's edit and window live on.
    auto other = edittest::makeEdit();
    auto* clip = dynamic_cast<MidiClip*>(edittest::addClip(*other->getTrack(0), 0, 4, "midi"));
    ASSERT_NE(clip, nullptr);
    auto row = std::make_unique<MidiCurrentProgramComp>(itemsOf({ clip }));
    // Frees the edit and its clip under the living row; both the callback and the row's destructor
    // then run without them.
    other.reset();
    row->editChanged();
    row.reset(); // nothing may reach the freed edit
}
