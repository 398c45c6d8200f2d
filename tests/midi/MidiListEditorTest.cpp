/*
 * Drives the list of MIDI messages that a clip can show and edit, from one row up to the whole
 * dialogue. Row tests put a single message into a sequence, call update() on a row and read back
 * its type name, hex text and number editors. List tests build a MidiListEditorBox on a clip and
 * reach the list box through the box's properties. Typed edits take two steps, setText() on the
 * hex editor and then midiValueChanged(). Alerts and dialogue buttons are answered from static
 * queues, so keys have to be queued before the call that opens the window, and the fixture empties
 * them between tests.
 */
#include "library/audio/MidiMessageSequence.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "midi/MidiListEditor.h"
#include "tests/midi/MidiEditFixture.h"
#include "tests/support/EventSynthesiser.h"
#include "library/graphics/Colours.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "ui/PropertyPanel.h"

using namespace VOKA;

namespace
{
// The scripted alerts and keys are static, so they outlive a test. The constructor resets the
// alert record so that counts start at 0, and the destructor drops unused keys, which could
// otherwise answer a window opened by the next test, for example after a failed ASSERT has left
// the test early.
struct MidiListEditorFixture : public miditest::MidiEditFixture
{
    MidiListEditorFixture() { AlertWindow::clearScriptedAlertsShown(); }
    ~MidiListEditorFixture() override
    {
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        StandardDialogueBox::clearScriptedKeys();
    }

    // Takes ints so that literals such as 0x90 need no cast at the call; each is cut to its low 8
    // bits. The length of the list becomes the length of the message, so truncated messages can be
    // built too.
    static MidiMessage bytes(std::initializer_list<int> b, double time = 0.0)
    {
        std::vector<uint8> d;
        for (int x : b)
            d.push_back((uint8) x);
        return MidiMessage(d.data(), (int) d.size(), time);
    }

    /** A row showing the one message. */
    std::unique_ptr<MidiListEditorRow> rowFor(const MidiMessage& m)
    {
        // The sequence is shared by all rows of a test, so it is emptied first; that puts the
        // message at index 0, the index update() is given. A second call replaces what the first
        // one showed, which is why the tests finish with one row before asking for another.
        sequence.clear();
        sequence.addEvent(m);
        auto row = std::make_unique<MidiListEditorRow>(nullptr, nullptr);
        // A real size is needed because one test compares the x positions of the editors inside
        // the row.
        row->setBounds(0, 0, 700, 19);
        row->update(&sequence, 0, false);
        return row;
    }

    // Keeps the order of getTypeEditors() and skips hidden editors. Callers join the labels with
    // "|", so a single comparison such as "note:|velocity:" checks both which numbers are shown
    // and in what order.
    static StringArray visibleNumberLabels(const MidiListEditorRow& row)
    {
        StringArray labels;
        for (auto* e : row.getTypeEditors())
            if (e->isVisible())
                labels.add(e->getLabel());
        return labels;
    }

    // A fixture member, so it is still alive when the rows made inside a test body are destroyed.
    MidiMessageSequence sequence;
};

// Finds the list by type rather than by position among the box's properties and answers null if no
// property is a MidiListEditor. The box must stay alive while the result is in use.
MidiListEditorListBox* listBoxOf(MidiListEditorBox& box)
{
    for (int i = 0; i < box.getProperties().getNumProperties(); ++i)
        if (auto* editor = dynamic_cast<MidiListEditor*>(box.getProperties().getProperty(i).get()))
            return editor->getListBox();
    return nullptr;
}
} // namespace

TEST_F(MidiListEditorFixture, TheListHoldsTheClipsPlayedMessagesAndNothingForAnEmptyClip)
{
    auto* empty = addMidiClip(0, 4);
    MidiListEditorBox emptyBox(empty);
    ASSERT_NE(listBoxOf(emptyBox), nullptr);
    EXPECT_EQ(listBoxOf(emptyBox)->getNumRows(), 0);

    auto* clip = addMidiClip(4, 4);
    addNote(*clip, 60, 0.0, 1.0);
    // Controller values are held with 14 bits, so the 7-bit value 64 is stored as 64 << 7, which
    // is 8192.
    clip->getMidiList().insertControllerEvent(7, 1.0, 64 << 7, nullptr);
    MidiListEditorBox box(clip);
    auto* list = listBoxOf(box);
    ASSERT_NE(list, nullptr);
    // note on, note off, controller
    EXPECT_EQ(list->getNumRows(), 3);
    EXPECT_EQ(box.getProperties().getPropertyName(0), "midi list editor - " + clip->getName());
}

// Order matters because several messages fit more than one description. A note on with velocity 0
// has to be called "note off", and controller 123 has to be caught as "all notes off" before the
// general "controller". Likewise the specific meta events, such as tempo, come before the
// catch-all "meta-event".
TEST_F(MidiListEditorFixture, TypeNamesFollowTheFirstMatchingTest)
{
    struct Case
    {
        // The bytes behind each list live as long as the cases array because Case is an aggregate
        // initialised with braces. Giving Case a constructor would leave these lists pointing at
        // arrays that are already gone.
        std::initializer_list<int> bytes;
        const char* name;
    };
    const Case cases[] = {
        { { 0x90, 60, 100 }, "note on" },
        { { 0x90, 60, 0 }, "note off" },
        { { 0x80, 60, 64 }, "note off" },
        { { 0xB3, 123, 0 }, "all notes off" },
        { { 0xB0, 7, 100 }, "controller" },
        { { 0xC0, 5 }, "program change" },
        { { 0xE0, 0, 64 }, "pitch wheel" },
        { { 0xA0, 60, 10 }, "aftertouch" },
        { { 0xFF, 0x59, 2, 0, 0 }, "key signature" },
        { { 0xFF, 0x58, 4, 4, 2, 24, 8 }, "time signature" },
        { { 0xFF, 0x51, 3, 7, 0xA1, 0x20 }, "tempo change" },
        { { 0xFF, 0x03, 1, 'a' }, "track name" },
        { { 0xFF, 0x05, 1, 'a' }, "text" },
        { { 0xFF, 0x00, 2, 0, 1 }, "track" },
        { { 0xF0, 0x43, 0xF7 }, "sysex" },
        { { 0xFF, 0x2F, 0 }, "end-of-track" },
        { { 0xFF, 0x7F, 0 }, "meta-event" },
        { { 0xD0, 40 }, "unknown" },
        { { 0xF8 }, "unknown" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MidiListEditorRow::getTypeName(bytes(c.bytes)), c.name) << c.name;
}

TEST_F(MidiListEditorFixture, EachTypeShowsOnlyItsOwnNumbers)
{
    {
        // The low half of the status byte holds the channel counted from 0, so 0xC2 is shown as
        // channel 3, while the program number is shown as it is stored.
        auto row = rowFor(bytes({ 0xC2, 5 }, 1.5));
        EXPECT_EQ(row->getTypeName(), "program change");
        EXPECT_EQ(visibleNumberLabels(*row).join("|"), "program:");
        EXPECT_EQ(row->getProgramEditor()->getValue(), 5); // counted from 0
        EXPECT_EQ(row->getChannelEditor()->getValue(), 3);
        EXPECT_EQ(row->getHexEditor()->getText(), "c2 05");
    }
    {
        // The pitch is one 14-bit number from 0 to 16383, and 8192 is its centre.
        auto row = rowFor(MidiMessage::pitchWheel(1, 8192));
        EXPECT_EQ(visibleNumberLabels(*row).join("|"), "pitch:");
        EXPECT_EQ(row->getPitchEditor()->getValue(), 8192);
    }
    {
        auto row = rowFor(bytes({ 0x90, 0x3c, 0x7f }));
        EXPECT_EQ(visibleNumberLabels(*row).join("|"), "note:|velocity:");
        EXPECT_EQ(row->getHexEditor()->getText(), "90 3c 7f");
        EXPECT_EQ(row->getVelocityEditor()->getValue(), 127);
        // the numbers start after the type name and follow each other
        EXPECT_GT(row->getNoteEditor()->getX(), row->getHexEditor()->getRight());
        EXPECT_GT(row->getVelocityEditor()->getX(), row->getNoteEditor()->getRight());
    }
    {
        // The release velocity 0x40 is in the message but gets no editor, unlike the velocity of a
        // note on.
        auto row = rowFor(bytes({ 0x80, 0x3c, 0x40 }));
        EXPECT_EQ(visibleNumberLabels(*row).join("|"), "note:");
    }
    {
        auto row = rowFor(bytes({ 0xB0, 7, 90 }));
        EXPECT_EQ(visibleNumberLabels(*row).join("|"), "number:|value:");
    }
    {
        // A system exclusive message belongs to no channel, which the channel editor shows as 0.
        auto row = rowFor(bytes({ 0xF0, 0x43, 0xF7 }));
        EXPECT_TRUE(visibleNumberLabels(*row).isEmpty());
        EXPECT_EQ(row->getChannelEditor()->getValue(), 0);
    }
}

TEST_F(MidiListEditorFixture, TypedHexIsCheckedAndOnlyChangesTheRowsCopy)
{
    struct Case
    {
        const char* typed;
        bool accepted;
        const char* shownAfter;
    };
    // The text must form one complete message of exactly the length its first byte calls for. "c0
    // 05" has its one data byte, while "90 3c" lacks its second and "f1 20 00" has one too many.
    // "ff 2f 01" announces a byte that does not follow, "f0 43 10" lacks the closing f7, "c0 05 1"
    // ends in half a byte, and "3c 7f" does not begin with a status byte.
    const Case cases[] = {
        { "FF 2F 00", true, "ff 2f 00" }, { "ff 2f 01", false, "90 3c 7f" }, { "f0 43 10", false, "90 3c 7f" },
        { "f0 43 f7", true, "f0 43 f7" }, { "90 3c", false, "90 3c 7f" },    { "c0 05", true, "c0 05" },
        { "f1 20", true, "f1 20" },       { "f1 20 00", false, "90 3c 7f" }, { "c0 05 1", false, "90 3c 7f" },
        { "", false, "90 3c 7f" },        { "3c 7f", false, "90 3c 7f" },
    };
    for (const auto& c : cases)
    {
        // The time 2.0 tells a kept message from a replaced one: accepted text builds a new
        // message with time 0.0, while refused text leaves the old message and its 2.0.
        auto row = rowFor(bytes({ 0x90, 0x3c, 0x7f }, 2.0));
        AlertWindow::clearScriptedAlertsShown();
        // A refusal opens an alert, and the queued return key answers it. Accepted cases queue
        // nothing, since they must not open one.
        if (!c.accepted)
            AlertWindow::queueScriptedKey(KeyPress::returnKey);
        row->getHexEditor()->setText(c.typed, false);
        row->midiValueChanged();

        if (c.accepted)
        {
            EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0) << c.typed;
            EXPECT_EQ(row->getMessage().getTimeStamp(), 0.0) << c.typed;
        }
        else
        {
            ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1) << c.typed;
            EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Midi Editor");
            EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, "Not a valid midi message");
            EXPECT_EQ(row->getMessage().getTimeStamp(), 2.0) << c.typed;
        }
        // The dump is put into lower case because shownAfter is written that way, whatever case
        // was typed.
        EXPECT_EQ(String::hexDump(row->getMessage().getRawData(), row->getMessage().getRawDataSize(), 1).toLowerCase(),
                  c.shownAfter)
            << c.typed;
        // If a refusal wrongly opened no alert, its key would still be queued and would carry over
        // into the next case.
        AlertWindow::clearScriptedKeys();
    }

    // the same bytes, spaced or cased otherwise: nothing happens at all
    for (const char* same : { "903C7F", " 9 03c 7f ", "90 3C 7F" })
    {
        // An unchanged time of 2.0 proves that the message was not rebuilt, as an accepted edit
        // would have reset it to 0.0.
        auto row = rowFor(bytes({ 0x90, 0x3c, 0x7f }, 2.0));
        AlertWindow::clearScriptedAlertsShown();
        row->getHexEditor()->setText(same, false);
        row->midiValueChanged();
        EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0) << same;
        EXPECT_EQ(row->getMessage().getTimeStamp(), 2.0) << same;
    }

    // the snapshot and the clip are never changed
    auto* clip = addMidiClip(0, 4);
    addNote(*clip, 60, 0.0, 1.0);
    MidiListEditorBox box(clip);
    auto* list = listBoxOf(box);
    // The list hands back a plain pointer, which the unique_ptr deletes. It is declared after the
    // box, so the row goes first, while the list still exists.
    std::unique_ptr<Component> rowComponent(list->createRowComponent());
    auto* row = dynamic_cast<MidiListEditorRow*>(rowComponent.get());
    list->updateRowComponent(row, 0, false);
    row->getHexEditor()->setText("c0 05", false);
    row->midiValueChanged();
    // Three copies are compared: the row's message has become a program change, while the list's
    // sequence still holds the note on and the clip still holds its note and no controller events.
    EXPECT_EQ(row->getTypeName(), "program change");
    EXPECT_TRUE(list->getSequence().getEvent(0)->message.isNoteOn());
    EXPECT_EQ(clip->getMidiList().getNumNotes(), 1);
    EXPECT_EQ(clip->getMidiList().getNumControllerEvents(), 0);
}

TEST_F(MidiListEditorFixture, DraggingANumberMovesItByAQuarterOfItsRangePerHundredPixels)
{
    testsupport::MessagePump pump;
    testsupport::EventSynthesiser input { pump };
    sequence.addEvent(bytes({ 0x90, 60, 10 }));
    MidiListEditorRow row(nullptr, nullptr);
    // The row is made visible, put on the desktop and given its pending messages before the drag,
    // so that the synthesised mouse events find a component that is on screen.
    row.setBounds(0, 300, 700, 19);
    row.update(&sequence, 0, false);
    row.setVisible(true);
    row.addToDesktop(0);
    pump.dispatchPending();

    auto& velocity = *row.getVelocityEditor();
    const int cx = velocity.getWidth() / 2, cy = velocity.getHeight() / 2;
    input.drag(velocity, cx, cy, cx, cy - 200);
    // A full range of 127 takes 400 pixels, so 200 pixels up add 200 * 127 / 400 = 63 after
    // truncation, and 10 becomes 73.
    EXPECT_EQ(velocity.getValue(), 73);

    input.drag(velocity, cx, cy, cx, cy - 280);
    // 280 pixels would add 88 to the 73, so the result stops at the upper limit of 127.
    EXPECT_EQ(velocity.getValue(), 127);

    // sideways wins when it is the larger move; down lowers
    input.drag(velocity, cx, cy, cx - 40, cy + 10);
    // The 40 pixels to the left outweigh the 10 down, so those 10 count for nothing. In whole
    // numbers 40 * 127 / 400 is 12, which leaves 115.
    EXPECT_EQ(velocity.getValue(), 127 - 40 * 127 / 400);
    row.removeFromDesktop();
}

TEST_F(MidiListEditorFixture, OkEndsTheRunAndTheBoxIsDeletedAfterwards)
{
    auto* clip = addMidiClip(0, 4);
    addNote(*clip, 60, 0.0, 1.0);

    MidiListEditorBox layout(clip);
    StringArray buttons;
    for (int i = 0; i < layout.getProperties().getNumProperties(); ++i)
    {
        auto row = layout.getProperties().getProperty(i);
        // Grid row 19 is the button row. The expected string gives each button as
        // name@column,width.
        if (row->getGridY() == 19)
            buttons.add(row->getName() + "@" + String(row->getGridX()) + "," + String(row->getGridWidth()));
    }
    EXPECT_EQ(buttons.join("|"), "delete@0,4|new event<p>@4,4|ok@20,4");

    // "delete" and "new event<p>" change nothing and keep the window open
    StandardDialogueBox::queueScriptedButton("delete");
    StandardDialogueBox::queueScriptedButton("new event<p>");
    StandardDialogueBox::queueScriptedButton("ok");
    // The buttons are taken from the queue in order. Had either of the first two closed the
    // window, the later ones would still be queued and the count below would not be 0.
    EXPECT_EQ(MidiListEditorBox::show(clip), 1);
    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);
    EXPECT_EQ(clip->getMidiList().getNumNotes(), 1);

    // through the clip's own button row
    StandardDialogueBox::queueScriptedButton("ok");
    // Setting this property works like pressing its button and runs the dialogue inside the call,
    // so "ok" has to be queued beforehand.
    clip->setPropertyValue("show midi list editor...", "show midi list editor...");
    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);
}

TEST_F(MidiListEditorFixture, PictureOfTheListOverNotesControllersAProgramChangeAndSysex)
{
    auto* clip = addMidiClip(0, 8);
    clip->setName("bass line");
    addNote(*clip, 48, 0.0, 0.5, 110);
    addNote(*clip, 55, 0.5, 0.5, 90);
    addNote(*clip, 60, 1.0, 1.0, 70);
    clip->getMidiList().insertControllerEvent(0x1001, 0.0, 4 << 7, nullptr);
    clip->getMidiList().insertControllerEvent(7, 0.25, 100 << 7, nullptr);
    clip->getMidiList().insertControllerEvent(123, 3.0, 0, nullptr);
    clip->getMidiList().insertControllerEvent(0x1005, 2.0, 8192, nullptr);
    const uint8 sysex[] = { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 };
    clip->getMidiList().addSysexEvent(MidiMessage(sysex, (int) sizeof(sysex), 1.5), nullptr);

    MidiListEditorBox box(clip);
    // This test needs laid-out and painted rows, not just the list's contents, so the panel is
    // built and the box sized before the picture is taken.
    box.createPropertyPanel();
    box.setBounds(0, 0, 800, 600);
    auto* list = listBoxOf(box);
    ASSERT_NE(list, nullptr);
    // The three notes alone give six rows, an on and an off each. This is a lower bound and not an
    // exact count.
    EXPECT_GE(list->getNumRows(), 9);
    // Row 2 is the middle of the five rows checked below, so it has unselected rows on both sides.
    list->selectRow(2, true, true);
    EXPECT_FALSE(testsupport::writeComponentToPng(box, "midi_list_editor").empty());

    // Each row writes its event's kind in bold; only the selected row is
    // filled with the highlight.
    auto image = testsupport::paintComponent(box);
    ASSERT_NE(image, nullptr);
    // The text is compared with the painted picture, so size and weight have to agree with what
    // the row draws.
    Font bold(14.0f, 0);
    bold.setBold(true);
    std::vector<Colour> ends;
    for (int i = 0; i < 5; ++i)
    {
        auto* row = dynamic_cast<MidiListEditorRow*>(list->getComponentForRowNumber(i));
        ASSERT_NE(row, nullptr) << i;
        SCOPED_TRACE(row->getTypeName().toCString());
        // The picture is of the whole box, so the row's bounds have to be in the box's coordinates
        // and not in those of its parent.
        const auto r = testsupport::boundsWithin(*row, box);
        const int typeX = row->getHexEditor()->getRight() + 8;
        EXPECT_GT(testsupport::textMatch(*image, row->getTypeName().toCString(), bold, Colours::black,
                                         Rectangle(r.getX() + typeX, r.getY(), r.getWidth() - typeX, r.getHeight()),
                                         Justification(Justification::centredLeft)),
                  0.9);
        // Samples the background near the right edge at half height, well away from the type name
        // at the left of its area.
        ends.push_back(image->getPixelAt(r.getRight() - 4, r.getY() + r.getHeight() / 2));
    }
    // rows alternate their shade, and the selected one stands out of both
    EXPECT_EQ(ends[0], ends[4]);
    // Rows 0 and 4 share one shade and rows 1 and 3 the other. Row 2 would match 0 and 4 if the
    // highlight did not replace its shade; row 4 is left out of the loop because it already equals
    // row 0.
    EXPECT_EQ(ends[1], ends[3]);
    for (int i : { 0, 1, 3 })
        EXPECT_NE(ends[2], ends[i]) << i;
}
