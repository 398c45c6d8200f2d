#pragma once

#include "library/gui/Component.h"

namespace testsupport
{
/** The first component of type T below root, depth first; null when none. */
template<typename T>
T* findDescendant(VOKA::Component& root)
{
    for (int i = 0; i < root.getNumChildComponents(); ++i)
    {
        auto* child = root.getChildComponent(i);
        if (auto* t = dynamic_cast<T*>(child))
            return t;
        if (auto* t = findDescendant<T>(*child))
            return t;
    }
    return nullptr;
}
} // namespace testsupport
