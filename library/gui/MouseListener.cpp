/*
 * Gives each mouse callback an empty body, so a listener overrides just the events it wants and
 * the others pass without effect.
 */
#include "library/gui/MouseListener.h"

namespace VOKA
{

void MouseListener::mouseMove(const MouseEvent&) {}
void MouseListener::mouseEnter(const MouseEvent&) {}
void MouseListener::mouseExit(const MouseEvent&) {}
void MouseListener::mouseDown(const MouseEvent&) {}
void MouseListener::mouseDrag(const MouseEvent&) {}
void MouseListener::mouseUp(const MouseEvent&) {}
void MouseListener::mouseDoubleClick(const MouseEvent&) {}
void MouseListener::mouseWheelMove(const MouseEvent&, float) {}

} // namespace VOKA
