/*
 * Creates the keyboard only when there is a device, stretches it over the row on each resize and
 * detaches it before the unique_ptr frees it, so each use tests for null.
 */
#include "midi/MidiSoftKeyboardCompHolder.h"

#include "midi/MidiSoftKeyboardComp.h"

using namespace VOKA;

MidiSoftKeyboardCompHolder::MidiSoftKeyboardCompHolder(MidiInputDevice* device, const Array<Selectable*>& items)
    : PropertyComponent("keyboard", String(), items)
{
    if (device != nullptr)
    {
        keyboard = std::make_unique<MidiSoftKeyboardComp>(*device);
        addChildComponent(keyboard.get());
        keyboard->setVisible(true);
    }
}

MidiSoftKeyboardCompHolder::~MidiSoftKeyboardCompHolder()
{
    if (keyboard != nullptr)
        removeChildComponent(keyboard.get());
}

void MidiSoftKeyboardCompHolder::resized()
{
    if (keyboard != nullptr)
        keyboard->setBounds(0, 0, getWidth(), getHeight());
}
