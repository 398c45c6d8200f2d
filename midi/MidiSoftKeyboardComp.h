#pragma once

#include "ui/KeyboardComponent.h"
#include "ui/TopicalTipComponent.h"

class MidiInputDevice;

/** An on-screen piano in a MIDI input's property panel: clicked keys play into
    the device as if they came from its port (velocity 127, the device's
    channel), so they are monitored, recorded and filtered the same way. */
class MidiSoftKeyboardComp : public KeyboardComponent, public TopicalTipComponent
{
public:
    explicit MidiSoftKeyboardComp(MidiInputDevice& device);

    void notePressed(int note, VOKA::BitSet& keysToShow) override;
    void noteReleased(int note, VOKA::BitSet& keysToShow) override;
    VOKA::String getTipText() override { return "click the keys to emulate midi coming into this input"; }

private:
    MidiInputDevice& device;
};
