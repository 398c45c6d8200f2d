#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/gui/Component.h"
#include "ui/PropertySet.h"

/** Lays a property set's rows out on a grid of cells, each row over the cells
    it was added at, with small gaps; the rows show their values as soon as
    they are added. The rows are shared with the set, so the panel only lends
    them its area. It does not scroll: the owner picks enough grid rows. */
class PropertyPanel : public VOKA::Component, public VOKA::ActionBroadcaster, public TopicalTipComponent
{
public:
    PropertyPanel(const PropertySet& properties, int numColumns, int numRows);
    ~PropertyPanel() override;

    /** Takes the rows of another set in place of the shown ones; a row that
        no set holds any more is deleted. */
    void setProperties(const PropertySet& set);
    const PropertySet& getProperties() const noexcept { return properties; }
    int getNumColumns() const noexcept { return numColumns; }
    int getNumRows() const noexcept { return numRows; }

    /** Every row reads its objects' value again. */
    void refreshAll();

    /** The row of that property name, or null. */
    PropertyComponent* findRow(const VOKA::String& propertyName) const;

    void setHelpText(const VOKA::String& text) { tipText = text; }
    VOKA::String getTipText() override { return tipText; }

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    PropertySet properties;
    int numRows, numColumns;
    VOKA::String tipText;
};
