#pragma once

#include "library/gui/Component.h"
#include "ui/PropertySet.h"

/** Lays a property set's rows out on a grid of cells, each row over the cells
    it was added at; the rows show their values as soon as the panel is made.
    The rows are shared with the set, so the panel only lends them its area. */
class PropertyPanel : public VOKA::Component, public TopicalTipComponent
{
public:
    PropertyPanel(const PropertySet& properties, int numColumns, int numRows);
    ~PropertyPanel() override;

    const PropertySet& getProperties() const noexcept { return properties; }
    int getNumColumns() const noexcept { return numColumns; }
    int getNumRows() const noexcept { return numRows; }

    /** The row of that property name, or null. */
    PropertyComponent* findRow(const VOKA::String& propertyName) const;

    void setHelpText(const VOKA::String& text) { helpText = text; }
    VOKA::String getTipText() override { return helpText; }

    void resized() override;

private:
    PropertySet properties;
    int numColumns, numRows;
    VOKA::String helpText;
};
