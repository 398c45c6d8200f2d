#include "ui/PropertyPanel.h"

#include <algorithm>

using namespace VOKA;

PropertyPanel::PropertyPanel(const PropertySet& set, int columns, int rows)
    : Component("property panel"), properties(set), numColumns(std::max(1, columns)), numRows(std::max(1, rows))
{
    for (int i = 0; i < properties.getNumProperties(); ++i)
    {
        auto row = properties.getProperty(i);
        addVisibleChild(row.get());
        row->refresh();
    }
}

PropertyPanel::~PropertyPanel()
{
    // the rows belong to the set; they only leave this panel
    detachAllChildren();
}

PropertyComponent* PropertyPanel::findRow(const String& propertyName) const
{
    for (int i = 0; i < properties.getNumProperties(); ++i)
        if (properties.getPropertyName(i) == propertyName)
            return properties.getProperty(i).get();
    return nullptr;
}

void PropertyPanel::resized()
{
    const double cellWidth = getWidth() / (double) numColumns;
    const double cellHeight = getHeight() / (double) numRows;
    for (int i = 0; i < properties.getNumProperties(); ++i)
    {
        auto row = properties.getProperty(i);
        const int left = (int) (row->getGridX() * cellWidth);
        const int top = (int) (row->getGridY() * cellHeight);
        row->setBounds(left, top, (int) ((row->getGridX() + row->getGridWidth()) * cellWidth) - left,
                       (int) ((row->getGridY() + row->getGridHeight()) * cellHeight) - top);
    }
}
