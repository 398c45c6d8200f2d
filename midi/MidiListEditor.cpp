/*
 * Shows a clip's MIDI events in a modal dialog, one row to an event. The list box flattens the
 * clip's list into a sequence of its own when it is built, then gives each row component a pointer
 * to that sequence and a row number. The row's update copies one message out and shows the fields
 * that suit its type. Number and hex fields report a finished edit to their parent through
 * midiValueChanged, which checks the hex text and, if it is valid, replaces the row's copy of the
 * message.
 */
#include "midi/MidiListEditor.h"

#include "library/core/MemoryBlock.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "midi/MidiClip.h"
#include "misc/ColourScheme.h"
#include "ui/TimeCodeComponent.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace VOKA;

namespace
{
// The row may open a message box, which takes the focus from the editor that
// is telling it: that second notice must not start a second check.
bool hexEditorIsTellingItsRow = false;

// Gives the bytes without separators and in lower case, the same form midiValueChanged reduces
// typed text to, so the two can be compared as strings. The bytes 90 3C 64 become "903c64".
String continuousHex(const uint8* data, int size) { return String::hexDump(data, size, 0).toLowerCase(); }

// Gives the number of data bytes after a status byte. The tests run upwards, so each one relies on
// those before it: 0x93 gives 2, 0xC5 gives 1, 0xE0 gives 2 and 0xF8 gives 0. Sysex and meta
// messages have no fixed length, and isValidMessage deals with them before it calls this.
int dataBytesForStatus(int status)
{
    if (status < 0xC0)
        return 2;
    if (status < 0xE0)
        return 1;
    if (status < 0xF0)
        return 2;
    if (status == 0xF1 || status == 0xF3)
        return 1;
    if (status == 0xF2)
        return 2;
    return 0;
}
} // namespace

//==============================================================================
MidiListEditorBox::MidiListEditorBox(MidiClip* c) : StandardDialogueBox("Midi List Editor", 24, 20), clip(c)
{
    buildProperties();
}

MidiListEditorBox::~MidiListEditorBox() = default;

// Blocks until the dialog is closed, then destroys it and returns the modal result, which is 1
// after "ok".
int MidiListEditorBox::show(MidiClip* clip)
{
    auto box = std::make_unique<MidiListEditorBox>(clip);
    return box->runModal(800, 600);
}

void MidiListEditorBox::buildProperties()
{
    Array<Selectable*> items;
    if (clip != nullptr)
        items.add(clip);

    // Made with a bare new, as the list box has to be set up through this pointer first;
    // addProperty then receives it in a PropertyComponentPtr.
    auto* editor =
        new MidiListEditor("midi list editor - " + (clip != nullptr ? clip->getName() : String()), items, clip);
    editor->getListBox()->setBackgroundColour(Colour::greyLevel(0.93f));
    editor->getListBox()->setRowHeight(19);
    addProperty(PropertyComponentPtr(editor), 0, 0, 24, 19);

    // The box is laid out on the 24 by 20 grid given to its constructor. The editor fills the top
    // 19 rows, which leaves row 19 for the buttons; "ok" starts at 20 and is 4 wide, so it ends at
    // the right edge.
    addButtonProperty("delete", "delete the highlighted event", SchemeColours::actionButton, 0, 19, 4, 1, 0, 0);
    addButtonProperty("new event<p>", "inserts a new event after the highlighted one", SchemeColours::actionButton, 4,
                      19, 4, 1, 0, 0);
    addButtonProperty("ok", "close this window", SchemeColours::actionButton, 20, 19, 4, 1, 0, 0);
}

void MidiListEditorBox::setPropertyValue(const String& name, const String&)
{
    if (name == "ok")
        exitModalState(1);
}

String MidiListEditorBox::getPropertyValue(const String& name) { return name; }

//==============================================================================
MidiListEditorListBox::MidiListEditorListBox(MidiClip* c) : ListBox("midi list"), clip(c)
{
    if (clip != nullptr)
        clip->getMidiList().addToPlaybackSequence(sequence, *clip);
    // Has to follow the filling of the sequence, because getNumRows counts its events. Without a
    // clip the sequence stays empty and there are no rows.
    updateContent();
}

MidiListEditorListBox::~MidiListEditorListBox() = default;

Component* MidiListEditorListBox::createRowComponent() { return new MidiListEditorRow(this, clip); }

// Passes the address of the list box's own sequence, which the row keeps. The sequence must
// therefore outlive the rows and not be replaced by a temporary.
void MidiListEditorListBox::updateRowComponent(Component* rowComponent, int row, bool isSelected)
{
    if (auto* r = dynamic_cast<MidiListEditorRow*>(rowComponent))
        r->update(&sequence, row, isSelected);
}

int MidiListEditorListBox::getNumRows() { return sequence.getNumEvents(); }

//==============================================================================
MidiListEditor::MidiListEditor(const String& name, const Array<Selectable*>& items, MidiClip* c)
    : PropertyComponent(name, String(), items), clip(c)
{
    listBox = new MidiListEditorListBox(clip);
    addVisibleChild(listBox);
}

// Deletes the list box too, which was made with new and is held only as a child and a plain
// pointer.
MidiListEditor::~MidiListEditor() { deleteAllChildren(); }

void MidiListEditor::resized() { listBox->setBounds(0, 0, getWidth(), getHeight()); }

//==============================================================================
MidiNumberComp::MidiNumberComp(int* v, int mn, int mx, const String& l, const String& h)
    : Component(l), value(v), minimum(mn), maximum(mx), label(l), helpText(h)
{
    // paint shades the field while the mouse is over it, so it has to be drawn again when the
    // mouse comes and goes.
    setRepaintOnMouseMoves(true);
}

MidiNumberComp::~MidiNumberComp() = default;

// The start value is the base for the whole drag, and mouseUp compares against it to see if
// anything changed.
void MidiNumberComp::mouseDown(const MouseEvent&) { valueAtMouseDown = *value; }

// The longer of the two distances counts, with right and up as positive, and 400 pixels cover the
// full range. For 0 to 127 starting at 64, 100 pixels up add 100 * 127 / 400 = 31 and give 95.
// Working from the start value rather than the last one keeps rounding from adding up.
void MidiNumberComp::mouseDrag(const MouseEvent& e)
{
    const int dx = e.getDistanceFromDragStartX();
    const int up = -e.getDistanceFromDragStartY();
    const int d = std::abs(dx) > std::abs(up) ? dx : up;
    // integer division towards zero, as the sign of d may be either
    const int newValue = std::clamp(valueAtMouseDown + d * (maximum - minimum) / 400, minimum, maximum);
    if (newValue != *value)
    {
        *value = newValue;
        repaint();
    }
}

// Reports once, at the end of the drag. Dragging away and back to the start value reports nothing.
void MidiNumberComp::mouseUp(const MouseEvent&)
{
    if (*value != valueAtMouseDown)
        if (auto* row = dynamic_cast<MidiChangeableThing*>(getParentComponent()))
            row->midiValueChanged();
}

void MidiNumberComp::paint(GraphicsContext& g)
{
    if (isMouseOverOrDragging())
    {
        g.setColour(SchemeColours::textHighlight.withMultipliedAlpha(0.15f));
        g.fillAll();
    }
    g.setColour(SchemeColours::valueEntryBoxText.withMultipliedAlpha(0.3f));
    g.drawRect(0, 0, getWidth(), getHeight(), 1);
    g.setColour(SchemeColours::valueEntryBoxText);
    g.setFont(14.0f, 0);
    g.drawText(String(*value), 0, 0, getWidth(), getHeight(), Justification(Justification::centred), false);
}

//==============================================================================
MidiHexEditor::MidiHexEditor(MidiMessage* m) : TextEditor("hex"), message(m)
{
    setColours(Colours::black, SchemeColours::textHighlight.withMultipliedAlpha(0.3f), SchemeColours::textHighlight);
}

MidiHexEditor::~MidiHexEditor() = default;

// The flag is shared by all hex editors, so a focus loss in another row is ignored as well while
// one check runs. It must be cleared after the call, or no later edit would be checked.
void MidiHexEditor::tellRow()
{
    if (hexEditorIsTellingItsRow)
        return;
    hexEditorIsTellingItsRow = true;
    if (auto* row = dynamic_cast<MidiChangeableThing*>(getParentComponent()))
        row->midiValueChanged();
    hexEditorIsTellingItsRow = false;
}

void MidiHexEditor::returnPressed()
{
    TextEditor::returnPressed();
    tellRow();
}

void MidiHexEditor::escapePressed()
{
    TextEditor::escapePressed();
    tellRow();
}

// Leaving the field checks the text just as Return does. After an accepted Return the text already
// matches the message, so midiValueChanged leaves early on this second notice.
void MidiHexEditor::focusLost()
{
    TextEditor::focusLost();
    tellRow();
}

void MidiHexEditor::resized()
{
    setFont(Font(14.0f, 0));
    TextEditor::resized();
}

//==============================================================================
MidiListEditorRow::MidiListEditorRow(MidiListEditorListBox* lb, MidiClip* c)
    : Component("midi list row"), listBox(lb), clip(c)
{
    timeEditor = new TimeCodeComponent("event time", clip != nullptr ? clip->getEdit() : nullptr, false, false,
                                       Colours::transparentBlack);
    addVisibleChild(timeEditor);

    auto addNumber = [this](int* v, int mx, const char* label, const char* help) {
        // An empty label marks the channel field, the only one that starts at 1; the others start
        // at 0.
        auto* n = new MidiNumberComp(v, label[0] == 0 ? 1 : 0, mx, label, help);
        addVisibleChild(n);
        return n;
    };
    channelEditor = addNumber(&channel, 16, "", "midi channel number");
    noteEditor = addNumber(&note, 127, "note:", "note number");
    velocityEditor = addNumber(&velocity, 127, "velocity:", "note velocity");
    programEditor = addNumber(&program, 127, "program:", "program number");
    numberEditor = addNumber(&controllerNumber, 127, "number:", "controller number");
    valueEditor = addNumber(&controllerValue, 127, "value:", "controller value");
    pitchEditor = addNumber(&pitch, 16383, "pitch:", "pitch wheel value");

    hexEditor = new MidiHexEditor(&message);
    addVisibleChild(hexEditor);

    font.setHeight(14.0f);
}

MidiListEditorRow::~MidiListEditorRow() { deleteAllChildren(); }

// resized places the fields in this order and paint draws each label between one field and the
// next, so both must walk the same list.
Array<MidiNumberComp*> MidiListEditorRow::getTypeEditors() const
{
    Array<MidiNumberComp*> a;
    for (auto* e : { noteEditor, velocityEditor, programEditor, numberEditor, valueEditor, pitchEditor })
        a.add(e);
    return a;
}

String MidiListEditorRow::getTypeName(const MidiMessage& m)
{
    const int size = m.getRawDataSize();
    const uint8* d = m.getRawData();
    if (size <= 0)
        return "unknown";

    const int status = d[0];
    const int high = status & 0xF0;
    const int second = size > 1 ? d[1] : -1;

    // A note on with velocity 0 counts as a note off, so 90 3c 00 falls through to the next test.
    if (high == 0x90 && size > 2 && d[2] != 0)
        return "note on";
    if (high == 0x80 || high == 0x90)
        return "note off";
    if (high == 0xB0)
        return second == 123 ? "all notes off" : "controller";
    if (high == 0xC0)
        return "program change";
    if (high == 0xE0)
        return "pitch wheel";
    if (high == 0xA0)
        return "aftertouch";

    if (status == 0xFF && size > 1)
    {
        if (second == 0x59)
            return "key signature";
        if (second == 0x58)
            return "time signature";
        if (second == 0x51)
            return "tempo change";
        if (second == 0x03)
            return "track name";
        // The range includes 0x03, so the track name test has to come first.
        if (second >= 0x01 && second <= 0x0F)
            return "text";
        if (second == 0x00)
            return "track";
    }
    if (status == 0xF0)
        return "sysex";
    if (status == 0xFF)
        return second == 0x2F ? "end-of-track" : "meta-event";
    return "unknown";
}

// Checks that the bytes form exactly one complete message. The first byte must be a status byte,
// so running status, where it is left out, isn't accepted.
bool MidiListEditorRow::isValidMessage(const uint8* d, int size)
{
    if (d == nullptr || size < 1 || d[0] < 0x80)
        return false;

    const int status = d[0];
    // Sysex has no length field, so its end is recognised by the closing 0xF7.
    if (status == 0xF0 || status == 0xF7)
        return d[size - 1] == 0xF7;

    if (status == 0xFF)
    {
        if (size <= 2)
            return false;
        // the length: seven bits a byte from the third byte on, at most six bytes
        int64 length = 0;
        int numLengthBytes = 0;
        for (int i = 2; i < size && numLengthBytes < 6; ++i)
        {
            length = (length << 7) | (d[i] & 0x7F);
            ++numLengthBytes;
            if ((d[i] & 0x80) == 0)
                break;
        }
        // Adds the 0xFF and type bytes, the length bytes and the data. FF 51 03 with three data
        // bytes gives 2 + 1 + 3 = 6. Length bytes 81 00 mean 128. Six of them carry 42 bits, which
        // is why the sum is done in int64.
        return (int64) size == 2 + numLengthBytes + length;
    }

    return size == 1 + dataBytesForStatus(status);
}

// Fills the row for one event and may be called again for another. All type fields are hidden
// first, or those of the previous event would stay in view. A row number outside the sequence
// leaves an empty message and no type name.
void MidiListEditorRow::update(const MidiMessageSequence* seq, int row, bool isSelected)
{
    sequence = seq;
    rowIndex = row;
    selected = isSelected;
    repaint();

    for (auto* e : getTypeEditors())
        e->setVisible(false);
    hexEditor->setVisible(true);

    if (sequence != nullptr && row >= 0 && row < sequence->getNumEvents())
    {
        message = sequence->getEvent(row)->message;
        time = message.getTimeStamp();
        timeEditor->setTime(time, false);
        const int status = message.getRawDataSize() > 0 ? message.getRawData()[0] : 0;
        // Only statuses 0x80 to 0xEF carry a channel, in the low four bits and counted from 0:
        // 0x93 gives 4. Others get 0, which is below the field's own range.
        channel = status >= 0x80 && status < 0xF0 ? (status & 0x0F) + 1 : 0;
        typeName = getTypeName(message);

        if (message.isNoteOnOrOff())
        {
            note = message.getNoteNumber();
            noteEditor->setVisible(true);
            if (message.isNoteOn())
            {
                velocity = message.getVelocity();
                velocityEditor->setVisible(true);
            }
        }
        else if (message.isController())
        {
            controllerNumber = message.getControllerNumber();
            controllerValue = message.getControllerValue();
            numberEditor->setVisible(true);
            valueEditor->setVisible(true);
        }
        else if (message.isProgramChange())
        {
            program = message.getProgramChangeNumber();
            programEditor->setVisible(true);
        }
        else if (message.isPitchWheel())
        {
            pitch = message.getPitchWheelValue();
            pitchEditor->setVisible(true);
        }
    }
    else
    {
        message = MidiMessage(nullptr, 0);
        typeName = String();
    }

    hexEditor->setText(String::hexDump(message.getRawData(), message.getRawDataSize(), 1).toLowerCase(), false);
    // The layout depends on the type name's width and on which fields are visible, so it is redone
    // after both are settled.
    resized();
    repaint();

    if (selected)
        takeKeyboardFocus();
}

// Takes the hex text as the new message. Everything but hex digits is dropped first, so "90 3C 64"
// and "903c64" mean the same, and text that matches the current message ends the matter without a
// check.
void MidiListEditorRow::midiValueChanged()
{
    String digits;
    const String typed(hexEditor->getText().toLowerCase());
    for (int i = 0; i < typed.length(); ++i)
        if (String("0123456789abcdef").indexOfChar(typed[i]) >= 0)
            digits += String::charToString(typed[i]);

    if (digits == continuousHex(message.getRawData(), message.getRawDataSize()))
        return;

    MemoryBlock bytes;
    bytes.loadFromHex(digits);
    const auto* data = static_cast<const uint8*>(bytes.getData());
    // an odd digit left over is a typing slip, not a byte to drop silently
    if ((digits.length() & 1) != 0 || !isValidMessage(data, bytes.getSize()))
    {
        // The message stays as it was, and the typed text is left in the field to be corrected.
        // "90 3c 6" ends up here, as it has five digits.
        AlertWindow::showMessageBox(3, "Midi Editor", "Not a valid midi message", "ok");
        return;
    }

    message = MidiMessage(data, bytes.getSize(), 0.0);
    // Writes the text back in its standard form, so "903c64" becomes "90 3c 64".
    hexEditor->setText(String::hexDump(message.getRawData(), message.getRawDataSize(), 1).toLowerCase(), false);
    typeName = getTypeName(message);
    repaint();
}

void MidiListEditorRow::resized()
{
    const int h = getHeight();
    const int y = 1, eh = std::max(0, h - 2);
    timeEditor->setBounds(5, y, 96, eh);
    channelEditor->setBounds(timeEditor->getRight() + 4, y, 30, eh);
    hexEditor->setBounds(channelEditor->getRight() + 10, y, 150, eh);

    // The name is measured here in the plain font, but paint draws it in bold from 8 pixels after
    // the hex field. The 32 leaves 24 pixels beyond the measured width before the first label's
    // space.
    numbersX = hexEditor->getX() + 150 + font.getStringWidth(typeName) + 32;
    int x = numbersX;
    for (auto* e : getTypeEditors())
    {
        if (!e->isVisible())
            continue;
        x += font.getStringWidth(e->getLabel()) + 12;
        // Sized for the largest value plus one spare digit, so a field up to 127 is as wide as
        // "1270" and doesn't change width with its value.
        const int w = font.getStringWidth(String(e->getMaximum()) + "0");
        e->setBounds(x, y, w, eh);
        x += w;
    }
}

void MidiListEditorRow::paint(GraphicsContext& g)
{
    if (selected)
    {
        g.setColour(SchemeColours::textHighlight);
        g.fillAll();
    }
    else if ((rowIndex & 1) != 0)
    {
        g.setColour(SchemeColours::propertyPanelOutline.withMultipliedAlpha(0.15f));
        g.fillAll();
    }

    Font bold(font);
    bold.setBold(true);
    g.setFont(bold);
    g.setColour(Colours::black);
    const int typeX = hexEditor->getRight() + 8;
    g.drawText(typeName, typeX, 0, std::max(0, getWidth() - typeX), getHeight(),
               Justification(Justification::centredLeft), true);

    g.setFont(font);
    // Retraces the layout made by resized: each label is set against its field's left edge, in the
    // gap that starts at numbersX or at the end of the field before.
    int left = numbersX + 2;
    for (auto* e : getTypeEditors())
    {
        if (!e->isVisible())
            continue;
        g.drawText(e->getLabel(), left, 0, std::max(0, e->getX() - 2 - left), getHeight(),
                   Justification(Justification::centredRight), false);
        left = e->getRight();
    }
}

void MidiListEditorRow::mouseDown(const MouseEvent& e)
{
    if (listBox == nullptr || rowIndex < 0)
        return;
    // A plain click selects this row alone. With shift or command held the other rows stay
    // selected; shift adds just this row, not the range up to it.
    const bool add = e.mods.isShiftDown() || e.mods.isCommandDown();
    listBox->selectRow(rowIndex, true, !add);
}
