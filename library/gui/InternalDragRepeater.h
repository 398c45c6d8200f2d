#pragma once

#include "library/core/Timer.h"

namespace VOKA
{

/** While a button is held on a component that asked for it, repeats the
    component's drag call even when the mouse stands still. */
class InternalDragRepeater : public Timer
{
public:
    void timerTick() override;
};

} // namespace VOKA
