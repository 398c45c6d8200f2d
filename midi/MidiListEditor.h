#pragma once

#include "library/audio/MidiMessageSequence.h"
#include "library/gui/ListBox.h"
#include "library/gui/TextEditor.h"
#include "ui/PropertyComponent.h"
#include "ui/StandardDialogueBox.h"

class MidiClip;
class TimeCodeComponent;
class MidiListEditorRow;

/** Something whose shown MIDI numbers its editors have just changed. */
class MidiChangeableThing
{
public:
    virtual void midiValueChanged() = 0;

protected:
    ~MidiChangeableThing() = default;
};

//==============================================================================
/** The modal "Midi List Editor" window: every message a clip plays, one row
    each, taken once when the window opens. The window edits only its own
    snapshot; nothing it shows is written back to the clip. */
class MidiListEditorBox : public StandardDialogueBox
{
public:
    explicit MidiListEditorBox(MidiClip* clip);
    ~MidiListEditorBox() override;

    /** Runs a new box modally and deletes it once the run has ended. */
    static int show(MidiClip* clip);

    void buildProperties();

    /** "ok" ends the run with 1; the box is deleted by whoever ran it, never
        from inside its own button. */
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

private:
    MidiClip* clip;
};

//==============================================================================
/** The list of the editor's snapshot, with its own copy of the messages in
    clip-relative seconds. */
class MidiListEditorListBox : public VOKA::ListBox
{
public:
    explicit MidiListEditorListBox(MidiClip* clip);
    ~MidiListEditorListBox() override;

    VOKA::Component* createRowComponent() override;
    void updateRowComponent(VOKA::Component* rowComponent, int row, bool isSelected) override;
    int getNumRows() override;
    void selectedRowsChanged(int) override {}
    void returnKeyPressed(int) override {}
    void deleteKeyPressed(int) override {}
    void backgroundClicked(const VOKA::MouseEvent&) override {}

    const VOKA::MidiMessageSequence& getSequence() const noexcept { return sequence; }

private:
    MidiClip* clip;
    VOKA::MidiMessageSequence sequence;
};

//==============================================================================
/** The property row that holds the list. */
class MidiListEditor : public PropertyComponent
{
public:
    MidiListEditor(const VOKA::String& name, const VOKA::Array<Selectable*>& items, MidiClip* clip);
    ~MidiListEditor() override;

    MidiListEditorListBox* getListBox() const noexcept { return listBox; }
    void resized() override;

private:
    MidiClip* clip;
    MidiListEditorListBox* listBox = nullptr;
};

//==============================================================================
/** A number of a row, dragged up or sideways to change it. */
class MidiNumberComp : public VOKA::Component, public TopicalTipComponent
{
public:
    MidiNumberComp(int* value, int minimum, int maximum, const VOKA::String& label, const VOKA::String& helpText);
    ~MidiNumberComp() override;

    VOKA::String getTipText() override { return helpText; }
    const VOKA::String& getLabel() const noexcept { return label; }
    int getMaximum() const noexcept { return maximum; }
    int getValue() const noexcept { return *value; }

    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;

private:
    int* value;
    int minimum, maximum;
    VOKA::String label, helpText;
    int valueAtMouseDown = 0;
};

//==============================================================================
/** A row's bytes as hex text; return, escape and a lost focus hand the text
    to the row. */
class MidiHexEditor : public VOKA::TextEditor, public TopicalTipComponent
{
public:
    explicit MidiHexEditor(VOKA::MidiMessage* message);
    ~MidiHexEditor() override;

    VOKA::String getTipText() override { return "the raw midi data for this event, as hexadecimal"; }

    void returnPressed() override;
    void escapePressed() override;
    void focusLost() override;
    void resized() override;

private:
    // the row's message the text stands for
    [[maybe_unused]] VOKA::MidiMessage* message;
    void tellRow();
};

//==============================================================================
/** One event of the list: time, channel, hex bytes, type and the numbers
    that matter for the type. */
class MidiListEditorRow : public VOKA::Component, public MidiChangeableThing
{
public:
    MidiListEditorRow(MidiListEditorListBox* listBox, MidiClip* clip);
    ~MidiListEditorRow() override;

    void update(const VOKA::MidiMessageSequence* sequence, int row, bool selected);
    void midiValueChanged() override;

    /** The name the list shows for a message's type. */
    static VOKA::String getTypeName(const VOKA::MidiMessage& message);
    /** True when the bytes form one complete MIDI message. */
    static bool isValidMessage(const VOKA::uint8* data, int size);

    const VOKA::MidiMessage& getMessage() const noexcept { return message; }
    const VOKA::String& getTypeName() const noexcept { return typeName; }
    int getRow() const noexcept { return rowIndex; }

    TimeCodeComponent* getTimeEditor() const noexcept { return timeEditor; }
    MidiNumberComp* getChannelEditor() const noexcept { return channelEditor; }
    MidiNumberComp* getNoteEditor() const noexcept { return noteEditor; }
    MidiNumberComp* getVelocityEditor() const noexcept { return velocityEditor; }
    MidiNumberComp* getProgramEditor() const noexcept { return programEditor; }
    MidiNumberComp* getNumberEditor() const noexcept { return numberEditor; }
    MidiNumberComp* getValueEditor() const noexcept { return valueEditor; }
    MidiNumberComp* getPitchEditor() const noexcept { return pitchEditor; }
    MidiHexEditor* getHexEditor() const noexcept { return hexEditor; }
    /** The six editors that show only for some types, in child order. */
    VOKA::Array<MidiNumberComp*> getTypeEditors() const;

    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseDown(const VOKA::MouseEvent& e) override;

private:
    MidiListEditorListBox* listBox;
    MidiClip* clip;
    const VOKA::MidiMessageSequence* sequence = nullptr;
    int rowIndex = -1;
    VOKA::MidiMessage message { nullptr, 0 };
    bool selected = false;
    VOKA::String typeName;
    double time = 0.0;
    VOKA::Font font { 12.0f, 0 };
    int numbersX = 0;
    int channel = 0, note = 0, velocity = 0, program = 0, controllerNumber = 0, controllerValue = 0, pitch = 0;

    TimeCodeComponent* timeEditor = nullptr;
    MidiNumberComp *channelEditor = nullptr, *noteEditor = nullptr, *velocityEditor = nullptr, *programEditor = nullptr,
                   *numberEditor = nullptr, *valueEditor = nullptr, *pitchEditor = nullptr;
    MidiHexEditor* hexEditor = nullptr;
};
