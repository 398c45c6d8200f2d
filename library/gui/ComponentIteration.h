#pragma once

#include "library/gui/Component.h"

namespace VOKA
{

// Shared by the Component sources only. Any call made here may delete the
// component or change the list being walked, so each step checks again.

/** Calls every entry of one of a component's listener lists, last first,
    while the component lives. */
template<typename ListenerType, typename Call>
void callListenersBackwards(Component* c, Array<ListenerType*>* const& list, Call call)
{
    // The list belongs to the component: look at neither once it is gone.
    if (!Component::isValidComponent(c) || list == nullptr)
        return;
    const ComponentHandle<> owner(c);
    for (int i = list->size(); --i >= 0;)
    {
        if (!owner || list == nullptr)
            return;
        if (i >= list->size())
            i = list->size() - 1;
        if (i < 0)
            return;
        call(list->getUnchecked(i));
    }
}

/** Calls every child of a component, last first, while the parent lives. */
template<typename Call>
void forEachChildBackwards(Component* parent, Call call)
{
    const ComponentHandle<> owner(parent);
    for (int i = parent->getNumChildComponents(); --i >= 0;)
    {
        if (!owner)
            return;
        if (i >= parent->getNumChildComponents())
            continue;
        call(parent->getChildComponent(i));
    }
}

} // namespace VOKA
