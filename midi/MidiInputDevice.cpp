#include "midi/MidiInputDevice.h"

#include "misc/AppSettings.h"
#include "ui/PropertySet.h"

using namespace VOKA;

MidiInputDevice::MidiInputDevice(const String& deviceName, int index)
    : InputDevice("Midi Input", deviceName), portIndex(index)
{
    enabled = getAppSettingBool("midiin_" + name, false) ? 1 : 0;
}

MidiInputDevice::~MidiInputDevice() { closeDevice(); }

PropertySet MidiInputDevice::getPropertyList(const Array<Selectable*>& items)
{
    return PropertySet(getSelectableDescription(), items);
}

void MidiInputDevice::setEnabled(bool shouldBeEnabled)
{
    enabled = shouldBeEnabled ? 1 : 0;
    setAppSettingBool("midiin_" + name, shouldBeEnabled);

    if (shouldBeEnabled)
        (void) openDevice();
    else
        closeDevice();
}

String MidiInputDevice::openDevice()
{
    if (port == nullptr)
    {
        port.reset(MidiInput::openDevice(portIndex, this));
        if (port != nullptr)
            port->start();
    }
    return port != nullptr ? String() : String("Couldn't open the midi port");
}

void MidiInputDevice::closeDevice() { port.reset(); }
