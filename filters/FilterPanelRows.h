#pragma once

#include "filters/AudioFilter.h"
#include "library/core/Array.h"
#include "model/AutomatableParameter.h"
#include "model/Selectable.h"

/** Helpers shared by the built-in filters' property classes. */
namespace FilterPanelRows
{
/** The rows of the properties area: the main window's count, 7 without one. */
int getNumRows();

/** The named parameter of the one selected filter when it is of kind
    FilterKind: rows bound to it take automation drops. Several filters share
    no parameter, so then there is none. */
template<typename FilterKind>
AutomatableParameterPtr parameterOfSingle(const VOKA::Array<Selectable*>& items, const char* parameterName)
{
    if (items.size() != 1)
        return {};
    if (auto* f = dynamic_cast<FilterKind*>(items.getFirst()))
        return AutomatableParameterPtr(f->getParameterByName(parameterName));
    return {};
}
} // namespace FilterPanelRows
