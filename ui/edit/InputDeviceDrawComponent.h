#pragma once

#include "library/gui/Component.h"

/** Paints its parent device box from inside a child, so that the shared drop
    shadow set on this child falls under the box. Never takes the mouse. */
class InputDeviceDrawComponent : public VOKA::Component
{
public:
    InputDeviceDrawComponent();
    ~InputDeviceDrawComponent() override;

    bool hitTest(int x, int y) override;
    void paint(VOKA::GraphicsContext& g) override;
};
