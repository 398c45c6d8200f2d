/*
 * Builds the property panel of a single selected plug-in filter and handles its buttons; for other
 * selections the base class supplies the list. getPropertyList picks one of three layouts: an
 * error text, the plug-in's editor area, or a grid of parameter bars that may be paged. The page
 * state lives in this one shared object, so pageSize, set while the panel is built, is what
 * setPropertyValue adds to pageStart when the next-page button is pressed. A selection change
 * message then has the panel built again from the new start.
 */
#include "filters/vst/VSTClass.h"

#include "filters/FilterPresets.h"
#include "filters/vst/VSTNativeInterfaceComponent.h"
#include "filters/vst/VSTParamComponent.h"
#include "filters/vst/VSTPlugin.h"
#include "filters/vst/VSTProgramComponent.h"
#include "filters/vst/WetDryLevelComp.h"
#include "library/core/Mutex.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <cstdio>

using namespace VOKA;

namespace
{
Mutex instanceLock;
VSTClass* instance = nullptr;

constexpr int gridWidth = 32;

// Null for an empty or multiple selection and for an item of another type; the callers then fall
// back on the base class.
VSTPlugin* singlePlugin(const Array<Selectable*>& items)
{
    return items.size() == 1 ? dynamic_cast<VSTPlugin*>(items.getFirst()) : nullptr;
}
} // namespace

VSTClass* VSTClass::getInstance()
{
    const ScopedLock sl(instanceLock);
    if (instance == nullptr)
        instance = new VSTClass();
    return instance;
}

VSTClass::~VSTClass()
{
    // Clearing the pointer under the same lock lets a later getInstance make a new object instead
    // of returning the deleted one.
    const ScopedLock sl(instanceLock);
    if (instance == this)
        instance = nullptr;
}

int VSTClass::getNumRows() { return mainWindow != nullptr ? mainWindow->getNumPropertyRows() : 7; }

PropertySet VSTClass::getPropertyList(const Array<Selectable*>& items)
{
    VSTPlugin* f = singlePlugin(items);
    if (f == nullptr)
        return AudioFilterBaseSelectableClass::getPropertyList(items);

    // A page start belongs to one plug-in: carried over to another, it could lie past that one's
    // last parameter.
    if (f != lastShownPlugin)
        pageStart = 0;
    lastShownPlugin = f;

    PropertySet set(f->getName(), items);
    const int rows = getNumRows();

    auto addEnabled = [&](int x, int y, int w) {
        addToggleButtonProperty(set, "enabled", "turns the plugin on/off", SchemeColours::actionButton, x, y, w, 1, 0,
                                nullptr, Colour(0xff000000), 0.4);
    };
    auto addDelete = [&](int x, int y, int w) {
        addButtonProperty(set, "delete filter", "deletes this filter", SchemeColours::deleteButton, x, y, w, 1, 0, 0);
    };

    // Without a working plug-in there are no bars, presets or editor to show, so the panel holds
    // just the reason and a way to delete the filter.
    if (f->hasFailedToLoad())
    {
        addTextProperty(set, "error_", nullptr, 0, 1, gridWidth, 3, 0, Colour(0x00000000), Colour(0xff8b0000));
        addDelete(0, 6, 8);
        return set;
    }

    const int n = f->getNumPluginParameters();
    const bool hasPrograms = f->getNumPrograms() > 0;
    // The header rows at the top of the first column set these limits. With 7 rows, up to 12
    // parameters get two columns (14 cells less 2), 13 to 18 get three (21 less 3), and more get
    // four.
    int columns = n > 3 * rows - 3 ? 4 : (n > 2 * rows - 2 ? 3 : 2);
    // Three columns under a program row hold 3R - 4 bars: the largest count
    // of that layout would leave its last parameter without one.
    if (columns == 3 && hasPrograms && n == 3 * rows - 3)
        columns = 4;
    int w = gridWidth / columns;

    if (n > 4 * rows - 4)
    {
        // One cell less than the unpaged maximum, to keep the bottom right one for the button.
        // With 7 rows and 40 parameters the first page shows 23 and the second the remaining 17.
        pageSize = std::min(4 * rows - 5, n - pageStart);
        w = 8;
    }
    else
    {
        pageSize = n;
        pageStart = 0;
    }

    char presetName[32];
    // The preset name carries the plug-in's unique id in hex, so presets are kept apart by plug-in
    // and not by filter name. At most 15 characters and the terminator are written.
    std::snprintf(presetName, sizeof(presetName), "VST_ID_%x", (unsigned int) f->getUniqueId());
    PropertyComponentPtr presets(new FilterPresetComponent(items, presetName, true));

    if (f->hasEditor())
    {
        // The editor area takes all rows but the last, which holds the controls side by side
        // across the 32 grid units.
        const int y = rows - 1;
        set.addProperty(new VSTNativeInterfaceComponent(f, items), 0, 0, gridWidth, rows - 1);
        if (hasPrograms)
            set.addProperty(new VSTProgramHolder(f, items), 0, y, 8, 1);
        set.addProperty(new WetDryLevelComp(f, items), 8, y, 8, 1);
        set.addProperty(presets, 16, y, 8, 1);
        addEnabled(24, y, 4);
        addDelete(28, y, 4);
        return set;
    }

    int y;
    if (w == 16)
    {
        addEnabled(0, 0, 5);
        addDelete(5, 0, 4);
        set.addProperty(presets, 9, 0, 7, 1);
        set.addProperty(new WetDryLevelComp(f, items), 0, 1, 8, 1);
        set.addProperty(new VSTProgramHolder(f, items), 8, 1, 8, 1);
        y = 2;
    }
    else
    {
        addEnabled(0, 0, w / 2);
        addDelete(w / 2, 0, w - w / 2);
        set.addProperty(presets, 0, 1, w, 1);
        set.addProperty(new WetDryLevelComp(f, items), 0, 2, w, 1);
        y = 3;
        if (hasPrograms)
            set.addProperty(new VSTProgramHolder(f, items), 0, y++, w, 1);
    }

    // Bars run down below the header, then continue from the top row of the next column.
    int x = 0;
    bool full = false;
    for (int i = 0; i < pageSize; ++i)
    {
        set.addProperty(new VSTParamHolder(f, pageStart + i, items), x, y, w, 1);
        if (++y >= rows)
        {
            x += w;
            y = 0;
            // Stops when another column would pass the grid's edge: three columns are 10 wide, so
            // x = 30 leaves no room for a fourth.
            if (x + w > gridWidth)
            {
                full = true;
                break;
            }
        }
    }

    if (pageSize < n && !full)
        addButtonProperty(set, "next page >>", "show the next page of parameters", SchemeColours::actionButton, 24,
                          rows - 1, 8, 1, 0, 0);
    return set;
}

void VSTClass::setPropertyValue(const Array<Selectable*>& items, const String& name, const String& value)
{
    if (name == "next page >>")
        if (auto* f = singlePlugin(items))
        {
            // Steps by the number of bars last shown and wraps to the first page after the last:
            // 0, 23, then 46 for 40 parameters, which becomes 0.
            pageStart += pageSize;
            if (pageStart >= f->getNumPluginParameters())
                pageStart = 0;
            if (mainWindow != nullptr)
                mainWindow->sendSelectionChangeMessage();
            return;
        }

    if (name == "delete filter")
    {
        deleteItems(items, false);
        return;
    }
    AudioFilterBaseSelectableClass::setPropertyValue(items, name, value);
}

String VSTClass::getPropertyValue(const Array<Selectable*>& items, const String& name)
{
    // The button has no stored value; its own name is returned in place of one.
    if (name == "next page >>")
        return name;
    return AudioFilterBaseSelectableClass::getPropertyValue(items, name);
}
