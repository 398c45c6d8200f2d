#pragma once

#include "library/core/ReferenceCountedObject.h"
#include "model/Selectable.h"

/** One automatable value of a filter (volume, pan, a plug-in parameter).
    Number and slider rows of the property panel keep a counted reference to
    the parameter behind their value. */
class AutomatableParameter : public VOKA::ReferenceCountedObject, public Selectable
{
public:
    ~AutomatableParameter() override = default;

protected:
    AutomatableParameter() = default;
};
