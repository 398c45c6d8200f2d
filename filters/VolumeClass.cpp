/*
 * Lays out the panel for volume filters and, when several are selected, edits them as a group. A
 * new volume or pan moves each filter by an offset from levels stored at the first group edit
 * after a selection change, which keeps the distances between them. The first volume filter speaks
 * for the group, both when a value is read and when the offset is worked out, so the two places
 * must agree on it.
 */
#include "filters/FilterPanelRows.h"
#include "filters/FilterSelectableClass.h"
#include "filters/VolumeAndPanFilter.h"
#include "misc/ColourScheme.h"
#include "ui/PropertySet.h"

using namespace VOKA;

PropertySet VolumeClass::getPropertyList(const Array<Selectable*>& items)
{
    if (!allItemsOfSameType(items))
        return AudioFilterBaseSelectableClass::getPropertyList(items);

    PropertySet set(getDescriptionOfSelectedItems(items), items);
    const int numRows = FilterPanelRows::getNumRows();
    // Several filters have no one parameter that the fields could show, so a group passes null for
    // it.
    VolumeAndPanFilter* single = items.size() == 1 ? dynamic_cast<VolumeAndPanFilter*>(items.getFirst()) : nullptr;

    addNumberProperty(set, "volume", "volume", 0, 0, 20, 1, -100.0, 6.0, 0.01, 1, 0, 0.054, 0,
                      single != nullptr ? AutomatableParameterPtr(single->getVolumeParameter()) : nullptr, 0.25f, 4.0);
    addButtonProperty(set, "reset volume to 0 dB", "sets the volume to 0 dB", SchemeColours::actionButton, 20, 0, 6, 1,
                      0, 0);
    addNumberProperty(set, "pan", "pan position", 0, 1, 20, 1, -1.0, 1.0, 0.001, 1, 0, 0.054, 0,
                      single != nullptr ? AutomatableParameterPtr(single->getPanParameter()) : nullptr, 0.25f, 1.0);
    addButtonProperty(set, "centre panning", "centres the panning", SchemeColours::actionButton, 20, 1, 6, 1, 0, 0);
    addToggleButtonProperty(set, "apply to midi velocities",
                            "whether to apply the volume change to the velocity of midi notes",
                            SchemeColours::yellowButton, 0, 3, 8, 1, 0, nullptr, Colour(0xff000000), 0.4);
    addButtonProperty(set, "delete", "deletes this volume filter", SchemeColours::deleteButton, 24, numRows - 1, 8, 1,
                      0, 0);
    return set;
}

void VolumeClass::setPropertyValue(const Array<Selectable*>& items, const String& name, const String& value)
{
    const bool relative = name == "volume" || name == "pan";
    if (items.size() < 2 || !(relative || name == "reset volume to 0 dB" || name == "centre panning"))
    {
        AudioFilterBaseSelectableClass::setPropertyValue(items, name, value);
        return;
    }

    // Also done before a reset is carried out: filters at 0 and -6 dB that are then both reset to
    // 0 move 6 dB apart again on the next volume edit.
    if (selectionChanged != 0)
    {
        volumeSnapshot.clear();
        panSnapshot.clear();
        for (auto* item : items)
            if (auto* f = dynamic_cast<VolumeAndPanFilter*>(item))
            {
                volumeSnapshot.add(f->getVolumeDb());
                panSnapshot.add(f->getPan());
            }
        selectionChanged = 0;
    }

    if (!relative)
    {
        AudioFilterBaseSelectableClass::setPropertyValue(items, name, value);
        return;
    }

    const bool isVolume = name == "volume";
    const Array<float>& snapshot = isVolume ? volumeSnapshot : panSnapshot;
    // For filters at 0 and -6 dB, a new value of -3 gives the offset -3 and the levels -3 and -9.
    // A following -4 is measured from the stored levels again and gives -4 and -10, so a filter
    // stopped at a limit regains its distance when the value comes back.
    const float offset = value.toFloat() - (snapshot.isEmpty() ? 0.0f : snapshot.getFirst());

    // A filter that joined without a selection change has no snapshot of
    // its own: it moves from where it stands now.
    int index = 0;
    for (auto* item : items)
        if (auto* f = dynamic_cast<VolumeAndPanFilter*>(item))
        {
            const bool known = index < snapshot.size();
            const float from = known ? snapshot[index] : (isVolume ? f->getVolumeDb() : f->getPan());
            ++index;
            if (isVolume)
                f->setVolumeDb(from + offset);
            else
                f->setPan(from + offset);
        }
}

String VolumeClass::getPropertyValue(const Array<Selectable*>& items, const String& name)
{
    if (items.size() > 1)
        for (auto* item : items)
            if (auto* f = dynamic_cast<VolumeAndPanFilter*>(item))
                return f->getPropertyValue(name);
    return AudioFilterBaseSelectableClass::getPropertyValue(items, name);
}
