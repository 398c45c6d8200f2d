#pragma once

#include "library/core/String.h"

/** The help text of a component: the short text shown in tips strips, then "$"
    and the help id that the popup help looks up. */
class TopicalTipComponent
{
public:
    virtual VOKA::String getTipText() = 0;

protected:
    // Never deleted through this interface: the component that implements it
    // owns its own lifetime.
    ~TopicalTipComponent() = default;
};
