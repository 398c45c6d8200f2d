#pragma once

#include "ui/PropertyComponent.h"

#include <memory>

class MidiInputDevice;
class MidiSoftKeyboardComp;

/** The "keyboard" row of a MIDI input's panel: holds the on-screen keyboard
    over its whole area. With no MIDI input first in the selection it stays
    empty. */
class MidiSoftKeyboardCompHolder : public PropertyComponent
{
public:
    MidiSoftKeyboardCompHolder(MidiInputDevice* device, const VOKA::Array<Selectable*>& items);
    ~MidiSoftKeyboardCompHolder() override;

    MidiSoftKeyboardComp* getKeyboard() const noexcept { return keyboard.get(); }

    void resized() override;

private:
    std::unique_ptr<MidiSoftKeyboardComp> keyboard;
};
