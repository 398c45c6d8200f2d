/*
 * Turns a press or release of an on-screen key into a note message on the device's current channel
 * and feeds it to the device's own receive method.
 */
#include "midi/MidiSoftKeyboardComp.h"

#include "midi/MidiInputDevice.h"

using namespace VOKA;

MidiSoftKeyboardComp::MidiSoftKeyboardComp(MidiInputDevice& d) : device(d) {}

void MidiSoftKeyboardComp::notePressed(int note, BitSet&)
{
    device.midiMessageReceived(MidiMessage::noteOn(device.getChannel(), note, 1.0f));
}

void MidiSoftKeyboardComp::noteReleased(int note, BitSet&)
{
    device.midiMessageReceived(MidiMessage::noteOff(device.getChannel(), note));
}
