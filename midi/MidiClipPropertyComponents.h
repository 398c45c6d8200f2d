#pragma once

#include "model/Edit.h"
#include "ui/PropertyComponent.h"

/** The "quantise" and "groove" rows: a label and a chooser for the same
    clips, in quantisation or groove mode. */
class QuantisationChooserHolder : public LabeledPropertyComponent
{
public:
    QuantisationChooserHolder(const VOKA::String& name, const VOKA::String& helpText,
                              const VOKA::Array<Selectable*>& items, int grooveMode);
    ~QuantisationChooserHolder() override;
};

/** The row that names the program in force at the edit cursor in the
    selected clips, or nothing before the first program change. */
class MidiCurrentProgramComp : public PropertyComponent, public EditListener
{
public:
    explicit MidiCurrentProgramComp(const VOKA::Array<Selectable*>& items);
    ~MidiCurrentProgramComp() override;

    const VOKA::String& getShownText() const noexcept { return shownText; }

    /** An edit that goes first is forgotten, never told of the row again. */
    void selectableObjectAboutToBeDeleted(Selectable* object) override;
    void cursorPositionChanged(double cursorPosition) override;
    void editChanged() override;
    void paint(VOKA::GraphicsContext& g) override;

private:
    VOKA::String shownText;
    Edit* edit = nullptr;

    void updateFor(double time);
};
