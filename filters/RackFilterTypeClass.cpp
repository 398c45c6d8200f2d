/*
 * Describes the properties panel for selected rack filters and turns a delete request into a
 * change of the "delete" property. One shared instance is created on first request and handed out
 * from then on, with a mutex guarding the pointer to it. getPropertyList only lays the rows out on
 * a grid; acting on them is left to the selected items.
 */
#include "filters/RackFilterTypeClass.h"

#include "filters/FilterPanelRows.h"
#include "filters/RackFilterDraggerComp.h"
#include "filters/RackFilterType.h"
#include "library/core/Mutex.h"
#include "misc/ColourScheme.h"
#include "ui/PropertySet.h"

using namespace VOKA;

namespace
{
Mutex instanceLock;
RackFilterTypeClass* instance = nullptr;
} // namespace

RackFilterTypeClass::RackFilterTypeClass() : SelectableClass("Rack Filter") {}

RackFilterTypeClass* RackFilterTypeClass::getInstance()
{
    const ScopedLock sl(instanceLock);
    // The test and the creation share the lock, so two threads asking at once cannot each build an
    // instance.
    if (instance == nullptr)
        instance = new RackFilterTypeClass();
    return instance;
}

RackFilterTypeClass::~RackFilterTypeClass()
{
    const ScopedLock sl(instanceLock);
    // Clearing the pointer makes a later getInstance build a new object instead of returning the
    // deleted one.
    if (instance == this)
        instance = nullptr;
}

PropertySet RackFilterTypeClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set(getDescriptionOfSelectedItems(items), items);
    // An empty selection, or a first item that is not a rack, leaves this null, and the panel then
    // comes without the dragger.
    auto* rack = items.isEmpty() ? nullptr : dynamic_cast<RackFilterType*>(items.getFirst());
    const int lastRow = FilterPanelRows::getNumRows() - 1;

    addStringProperty(set, "name", "the name of this rack filter", 0, 0, 8, 1, 0, 0, 0.054);
    addButtonProperty(set, "delete", "deletes this rack filter", SchemeColours::deleteButton, 0, lastRow, 6, 1, 0, 0);
    addButtonProperty(set, "manage rack presets<p>", "adds/removes items from the list of preset rack types",
                      SchemeColours::actionButton, 8, lastRow, 6, 1, 0, 0);
    addButtonProperty(set, "new input channel", "creates a new input channel for this rack",
                      SchemeColours::actionButton, 0, 2, 6, 1, 0, 0);
    addButtonProperty(set, "rename input channel<p>", "renames one of the input channels", SchemeColours::actionButton,
                      0, 3, 6, 1, 0, 0);
    addButtonProperty(set, "delete input channel<p>", "deletes one of the input channels", SchemeColours::deleteButton,
                      0, 4, 6, 1, 0, 0);
    addButtonProperty(set, "new output channel", "creates a new output channel for this rack",
                      SchemeColours::actionButton, 6, 2, 6, 1, 0, 0);
    addButtonProperty(set, "rename output channel<p>", "renames one of the output channels",
                      SchemeColours::actionButton, 6, 3, 6, 1, 0, 0);
    addButtonProperty(set, "delete output channel<p>", "deletes one of the output channels",
                      SchemeColours::deleteButton, 6, 4, 6, 1, 0, 0);

    if (rack != nullptr)
        set.addProperty(PropertyComponentPtr(new RackFilterDraggerComp(*rack)), 28, 0, 4, 3);
    return set;
}

void RackFilterTypeClass::deleteItems(const Array<Selectable*>& items, bool)
{
    setPropertyValue(items, "delete", String());
}
