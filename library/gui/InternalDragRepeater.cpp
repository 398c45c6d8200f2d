/*
 * Each timer tick sends the component under the mouse another internalMouseDrag, at its mouse
 * position less the unbounded offsets.
 */
#include "library/gui/InternalDragRepeater.h"

#include "library/gui/Component.h"
#include "library/gui/MouseInputState.h"

namespace VOKA
{

void InternalDragRepeater::timerTick()
{
    Component* c = Component::getComponentUnderMouse();
    if (Component::isValidComponent(c))
        c->internalMouseDrag(c->getMouseX() - MouseInputState::unboundedOffsetX,
                             c->getMouseY() - MouseInputState::unboundedOffsetY);
}

} // namespace VOKA
