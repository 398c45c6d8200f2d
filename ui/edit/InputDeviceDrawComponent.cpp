/*
 * Hands its painting back to the parent box and leaves clicks to that box's own outline test.
 */
#include "ui/edit/InputDeviceDrawComponent.h"

#include "misc/StandardPopupMenu.h"
#include "ui/edit/InputDeviceComponent.h"

InputDeviceDrawComponent::InputDeviceDrawComponent() : Component("input device drawing")
{
    setComponentEffect(&getSharedDropShadow());
}

// The effect is shared with other users, so it is only detached here.
InputDeviceDrawComponent::~InputDeviceDrawComponent() { setComponentEffect(nullptr); }

bool InputDeviceDrawComponent::hitTest(int, int) { return false; }

void InputDeviceDrawComponent::paint(VOKA::GraphicsContext& g)
{
    if (auto* box = dynamic_cast<InputDeviceComponent*>(getParentComponent()))
        box->paintDevice(g);
}
