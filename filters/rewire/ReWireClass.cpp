/*
 * Builds the property panel for selected ReWire filters and hands out the one shared object that
 * does so. The panel grows in stages on top of the base class's rows, and returns early when a
 * stage's condition fails: items of one type, ReWire enabled, a single filter, no error text. What
 * follows depends on whether the filter has an open device.
 */
#include "filters/rewire/ReWireClass.h"

#include "filters/rewire/ReWireFilter.h"
#include "filters/rewire/ReWireSystem.h"
#include "library/core/Mutex.h"
#include "misc/ColourScheme.h"
#include "ui/PropertySet.h"

using namespace VOKA;

namespace
{
Mutex instanceLock;
ReWireClass* instance = nullptr;
} // namespace

ReWireClass* ReWireClass::getInstance()
{
    // The destructor takes the same lock, so creating the object and clearing the pointer cannot
    // overlap.
    const ScopedLock sl(instanceLock);
    if (instance == nullptr)
        instance = new ReWireClass();
    return instance;
}

ReWireClass::~ReWireClass()
{
    const ScopedLock sl(instanceLock);
    // Only the registered object clears the pointer; the next getInstance() call then builds a new
    // one.
    if (instance == this)
        instance = nullptr;
}

PropertySet ReWireClass::getPropertyList(const Array<Selectable*>& items)
{
    // The base rows come first, so they are shown even when one of the checks below returns early.
    PropertySet set(AudioFilterBaseSelectableClass::getPropertyList(items));
    if (!allItemsOfSameType(items))
        return set;

    const Colour transparent(0x00000000);
    const Colour text(0xff000000);

    if (!isReWireEnabled(true))
    {
        addTextProperty(set,
                        "ReWire is currently disabled - to re-enable it, go to the plugins section of the settings "
                        "screen",
                        nullptr, 0, 0, 32, 2, 0, transparent, text);
        return set;
    }

    if (items.size() != 1)
        return set;
    auto* f = dynamic_cast<ReWireFilter*>(items.getFirst());
    if (f == nullptr)
        return set;

    // Added before the error check, so the status row is still there when the filter has an error.
    addTextProperty(set, "device", "current status of this ReWire filter", 0, 0, 10, 1, 1, transparent, text);
    if (f->getErrorText().isNotEmpty())
        return set;

    addButtonProperty(set, "choose device<p>", "selects the ReWire device to use for this filter",
                      SchemeColours::actionButton, 10, 0, 6, 1, 0, 0);

    // Without an open device, the error line appears only if a device name is set; a filter with
    // no name gets just the rows above.
    if (f->getDevice() != nullptr)
    {
        const StringArray deviceChannels = f->getDeviceChannelNames();
        // A device that reports no channels gets no channel or MIDI choosers, but keeps its
        // warning line and launch button.
        if (deviceChannels.size() > 0)
        {
            addTextProperty(set, "output channels to use:", nullptr, 0, 2, 10, 1, 0, transparent, text);
            addChoiceProperty(set, "left channel", deviceChannels,
                              "the subchannel to use from the current ReWire device$rewirechannel", 0, 3, 8, 1, 0.054);
            addChoiceProperty(set, "right channel", deviceChannels,
                              "the subchannel to use from the current ReWire device$rewirechannel", 0, 4, 8, 1, 0.054);
            addTextProperty(set, "input channel for MIDI:", nullptr, 10, 2, 10, 1, 0, transparent, text);
            addChoiceProperty(set, "midi bus", f->getBusNames(),
                              "the ReWire bus to use for midi messages going into the device$rewiremidiin", 10, 3, 8, 1,
                              0.054);
            addChoiceProperty(set, "channel", f->getMidiChannelNames(),
                              "the ReWire channel to use for midi messages going into the device$rewiremidiin", 10, 4,
                              8, 1, 0.054);
        }
        addTextProperty(set, "warning", nullptr, 0, 5, 24, 1, 0, transparent, text);
        addButtonProperty(set, "launch editor...", "launches the user interface for this ReWire device",
                          SchemeColours::actionButton, 24, 0, 8, 1, 0, 0);
    }
    else if (f->getDeviceName().isNotEmpty())
        addTextProperty(set, "An error occurred when opening this device", nullptr, 0, 2, 24, 1, 0, transparent, text);

    return set;
}
