/*
 * Makes the rows of a property set its children and places each one by the grid cells stored in
 * the row itself. Cell sizes follow from the panel's size, so every resize computes the bounds
 * again. The panel's own copy of the set keeps the rows alive while they are shown.
 */
#include "ui/PropertyPanel.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

PropertyPanel::PropertyPanel(const PropertySet& set, int columns, int rows)
    : Component("property panel"), properties(set), numRows(std::max(1, rows)), numColumns(std::max(1, columns)),
      tipText("contains details about any currently selected objects$propertiespanel")
{
    setAcceptsKeyboardFocus(true);
    setExplicitFocusOrder(1);
    setOpaque(true);
    setProperties(set);
}

PropertyPanel::~PropertyPanel()
{
    // the rows belong to the sets; they only leave this panel
    detachAllChildren();
}

void PropertyPanel::setProperties(const PropertySet& set)
{
    // Detached before the set is replaced, since that may drop the last reference to an old row
    // and delete it while it is still a child.
    detachAllChildren();
    properties = set;

    for (int i = 0; i < properties.getNumProperties(); ++i)
    {
        auto row = properties.getProperty(i);
        addVisibleChild(row.get());
        row->toFront(false);
        row->refresh();
    }
    resized();
}

void PropertyPanel::refreshAll()
{
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* row = dynamic_cast<PropertyComponent*>(getChildComponent(i)))
            row->refresh();
}

PropertyComponent* PropertyPanel::findRow(const String& propertyName) const
{
    for (int i = 0; i < properties.getNumProperties(); ++i)
        if (properties.getPropertyName(i) == propertyName)
            return properties.getProperty(i).get();
    return nullptr;
}

void PropertyPanel::paint(GraphicsContext& g)
{
    if (isOpaque())
    {
        g.setColour(SchemeColours::propertyPanelBackground.withAlpha(1.0f));
        g.fillAll();
    }
}

void PropertyPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    const float colW = (float) w / (float) numColumns;
    const float rowH = (float) h / (float) numRows;
    // A cell 32 high gives (32 - 20) / 3 = 4 pixels; low cells still keep 1.
    const int gap = std::max(1, (int) std::lround((rowH - 20.0f) / 3.0f));
    // With 4 columns in 400 pixels this is 499 / 100, cut to 4, so a row of the default grid width
    // 8 is held to the panel's width.
    const int maxCols = (int) (((float) w + colW - 1.0f) / colW);

    for (int i = 0; i < getNumChildComponents(); ++i)
    {
        auto* row = dynamic_cast<PropertyComponent*>(getChildComponent(i));
        if (row == nullptr)
            continue;

        const int gx = row->getGridX(), gy = row->getGridY(), gh = row->getGridHeight();
        const int gw = std::min(row->getGridWidth(), maxCols);
        // Top and bottom are both cut from grid lines, so rounding does not add up down the panel.
        // At height 100 with 3 rows, row 1 has top 33, bottom 66 and gap 4: it covers 34 to 63,
        // and row 2 starts at 67.
        const int top = (int) ((float) gy * rowH);
        row->setBounds((int) ((float) gx * colW) + 2, top + 1, (int) ((float) gw * colW) - 4,
                       (int) ((float) (gy + gh) * rowH) - top - gap);
    }
}
