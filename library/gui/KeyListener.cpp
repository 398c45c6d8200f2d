/*
 * Gives keyStateChanged an empty default, so a listener need override only keyPressed.
 */
#include "library/gui/KeyListener.h"

namespace VOKA
{

void KeyListener::keyStateChanged(Component*) {}

} // namespace VOKA
