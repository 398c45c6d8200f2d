/*
 * Records the content's area or step sizes before notifying the parent, which reads them back
 * through the getters, in the area's case during the call itself.
 */
#include "library/gui/ViewportComponent.h"

namespace VOKA
{

void ViewportComponent::setScrollableArea(int x, int y, int w, int h)
{
    contentX = x;
    contentY = y;
    contentWidth = w;
    contentHeight = h;

    if (Component* p = getParentComponent())
        p->handleCommand(contentChangedCommandId);
}

void ViewportComponent::setSingleStepSizes(int stepX, int stepY)
{
    singleStepX = stepX;
    singleStepY = stepY;

    if (Component* p = getParentComponent())
        p->postCommand(contentChangedCommandId);
}

} // namespace VOKA
