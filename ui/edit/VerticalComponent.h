#pragma once

#include "library/gui/Component.h"

/** A line standing at one time and running down over the tracks; the
    strip window works out its x from the time and places it. */
class VerticalComponent : public VOKA::Component
{
public:
    VerticalComponent() = default;
    double time = 0.0;
    virtual void setLinePosition(float x, int y, int height) = 0;
};
