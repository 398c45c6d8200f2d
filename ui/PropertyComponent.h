#pragma once

#include "library/core/Array.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/gui/Component.h"
#include "model/Selectable.h"
#include "ui/TopicalTipComponent.h"

/** Something whose shown value can be read again from the objects it shows. */
class Refreshable
{
public:
    virtual void refresh() = 0;

protected:
    ~Refreshable() = default;
};

//==============================================================================
/** One row of a property panel: stands for the named property of the objects
    it was made for, reads the value as text through their class and writes
    edited text back the same way.

    The component's name is the property name. The row listens to its objects:
    a change makes it refresh, a deleted object is dropped from its list.
    Counted: sets and panels hold VOKA::ReferencePtr<PropertyComponent>.
*/
class PropertyComponent : public VOKA::Component,
                          public VOKA::ReferenceCountedObject,
                          public TopicalTipComponent,
                          public SelectableListener
{
public:
    PropertyComponent(const VOKA::String& name, const VOKA::String& helpText, const VOKA::Array<Selectable*>& items);
    ~PropertyComponent() override;

    VOKA::String getTipText() override { return helpText; }

    /** Re-reads the value; nothing here. */
    virtual void refresh();

    void selectableObjectChanged(Selectable*) override;
    void selectableObjectAboutToBeDeleted(Selectable* object) override;

    /** The first object's class's answer for this property, or empty. */
    VOKA::String getValue();
    /** Hands the text to the first object's class; nothing without objects. */
    void setValue(const VOKA::String& value);

    const VOKA::Array<Selectable*>& getItems() const noexcept { return items; }

    int getGridX() const noexcept { return gridX; }
    int getGridY() const noexcept { return gridY; }
    int getGridWidth() const noexcept { return gridWidth; }
    int getGridHeight() const noexcept { return gridHeight; }
    void setGridPosition(int x, int y, int width, int height) noexcept;

private:
    VOKA::String helpText;
    VOKA::Array<Selectable*> items;
    int gridX = 0, gridY = 0, gridWidth = 8, gridHeight = 1;
};

using PropertyComponentPtr = VOKA::ReferencePtr<PropertyComponent>;

//==============================================================================
/** A row that draws its property name as a label at the left and places one
    editor component beside it. */
class LabeledPropertyComponent : public PropertyComponent
{
public:
    LabeledPropertyComponent(const VOKA::String& name, const VOKA::String& helpText,
                             const VOKA::Array<Selectable*>& items);
    ~LabeledPropertyComponent() override;

    /** Takes ownership; deletes the editor it replaces. */
    void setEditor(VOKA::Component* newEditor);
    VOKA::Component* getEditor() const noexcept { return editor; }

    /** The label's width: the main window's height times the proportion times
        1.25, but never more than maximumLabelShare of a laid-out row's width,
        so the editor keeps the rest. */
    int getLabelWidth() const;
    static constexpr float maximumLabelShare = 0.5f;

    float getLabelProportion() const noexcept { return labelProportion; }
    void setLabelProportion(float p) noexcept { labelProportion = p; }
    int getLabelRightInset() const noexcept { return labelRightInset; }
    void setLabelRightInset(int inset) noexcept { labelRightInset = inset; }

    void resized() override;
    void paint(VOKA::GraphicsContext& g) override;
    void refresh() override;

private:
    float labelProportion = 0.054f;
    int labelRightInset = 0;
    VOKA::Component* editor = nullptr;
};
