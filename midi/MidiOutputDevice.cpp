#include "midi/MidiOutputDevice.h"

#include "library/audio/MidiOutput.h"
#include "misc/AppSettings.h"
#include "ui/PropertySet.h"

using namespace VOKA;

MidiOutputDevice::MidiOutputDevice(const String& deviceName, int index)
    : OutputDevice("Midi Output", deviceName), portIndex(index)
{
    enabled = getAppSettingBool("midiout_" + name, false) ? 1 : 0;
}

MidiOutputDevice::~MidiOutputDevice()
{
    stopPlaying();
    closeDevice();
}

PropertySet MidiOutputDevice::getPropertyList(const Array<Selectable*>& items)
{
    return PropertySet(getSelectableDescription(), items);
}

void MidiOutputDevice::setEnabled(bool shouldBeEnabled)
{
    enabled = shouldBeEnabled ? 1 : 0;
    setAppSettingBool("midiout_" + name, shouldBeEnabled);

    if (shouldBeEnabled)
        (void) openDevice();
    else
        closeDevice();
}

String MidiOutputDevice::openDevice()
{
    if (port == nullptr)
        port.reset(MidiOutput::openDevice(portIndex));
    return port != nullptr ? String() : String("Couldn't open the midi port");
}

void MidiOutputDevice::closeDevice()
{
    stopPlaying();
    port.reset();
}

String MidiOutputDevice::prepareToPlay(double)
{
    return port != nullptr ? String() : String("Couldn't open the midi port");
}

bool MidiOutputDevice::startPlaying()
{
    if (port == nullptr)
        return false;
    playing = true;
    return true;
}

void MidiOutputDevice::stopPlaying()
{
    if (playing && port != nullptr)
        port->reset();
    playing = false;
}
