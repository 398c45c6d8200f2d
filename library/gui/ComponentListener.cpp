/*
 * Gives the listener callbacks empty bodies, so a listener overrides just the changes it cares
 * about and ignores the rest.
 */
#include "library/gui/ComponentListener.h"

namespace VOKA
{

void ComponentListener::componentMovedOrResized(Component&, bool, bool) {}
void ComponentListener::componentBroughtToFront(Component&) {}
void ComponentListener::componentVisibilityChanged(Component&) {}
void ComponentListener::componentChildrenChanged(Component&) {}
void ComponentListener::componentParentHierarchyChanged(Component&) {}

} // namespace VOKA
