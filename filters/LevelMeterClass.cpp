/*
 * Builds the property panel for level meters: several share the common filter list, while a single
 * one gets a delete button and a large meter fed by the filter's own measurer.
 */
#include "filters/FilterPanelRows.h"
#include "filters/FilterSelectableClass.h"
#include "filters/LevelMeterFilter.h"
#include "misc/ColourScheme.h"
#include "ui/PropertySet.h"
#include "ui/edit/HorizontalLevelMeterComp.h"

using namespace VOKA;

PropertySet LevelMeterClass::getPropertyList(const Array<Selectable*>& items)
{
    if (items.size() > 1)
        return AudioFilterBaseSelectableClass::getPropertyList(items);

    PropertySet set(getDescriptionOfSelectedItems(items), items);
    // Placed on the top row, which leaves the bottom of the panel to the meter.
    addButtonProperty(set, "delete", "deletes this level meter", SchemeColours::deleteButton, 0, 0, 12, 1, 0, 0);

    if (items.size() == 1)
        if (auto* meter = dynamic_cast<LevelMeterFilter*>(items.getFirst()))
        {
            auto* bar = new HorizontalLevelMeterComp(meter->getMeasurer(), "level meter$biglevelmeter", true,
                                                     SchemeColours::bigLevelMeterBackground, true);
            auto row = BigHorizontalLevelMeterHolder::create(bar);
            // the panel may outlive the filter's place in the edit
            static_cast<BigHorizontalLevelMeterHolder*>(row.get())->keepAlive(meter);
            // Covers the last two rows: with 7 rows it starts at row 5. An empty selection gets
            // only the button.
            set.addProperty(row, 0, FilterPanelRows::getNumRows() - 2, 32, 2);
        }
    return set;
}
