/*
 * Stacks child components and sizes itself around them. Changes to the children or to the offered
 * width post an update whose callback runs layOutNow, while layOut runs it directly.
 */
#include "ui/ComponentBag.h"

#include "library/gui/Desktop.h"

#include <algorithm>

using namespace VOKA;

ComponentBag::ComponentBag() : availableWidth(Desktop::getInstance().getMainMonitorArea().getWidth()) {}

// The bag owns what it stacks.
ComponentBag::~ComponentBag() { deleteAllChildren(); }

void ComponentBag::setAvailableWidth(int width)
{
    if (width == availableWidth)
        return;
    availableWidth = width;
    postUpdate();
}

void ComponentBag::layOut(int width)
{
    // Set here rather than through setAvailableWidth, which would post an update for a width that
    // is laid out at once.
    availableWidth = width;
    layOutNow();
}

void ComponentBag::layOutNow()
{
    int y = 0, widest = 0;
    for (int i = 0; i < getNumChildComponents(); ++i)
    {
        auto* c = getChildComponent(i);
        // This must come before the height is added to y, as it may change it.
        if (auto* selfSizing = dynamic_cast<ComponentBagComponent*>(c))
            selfSizing->resizeForBag(availableWidth, maximumChildHeight);
        // moving the children posts one more pass; that pass finds them in
        // place and so posts nothing further
        c->setTopLeftPosition(0, y);
        widest = std::max(widest, c->getWidth());
        y += c->getHeight();
    }
    // Children of 100 by 20 and 80 by 30 give 100 by 50; no children give 0 by 0.
    setSize(widest, y);
    setScrollableArea(0, 0, widest, y);
}

void ComponentBag::deleteAllChildren()
{
    while (getNumChildComponents() > 0)
    {
        auto* c = getChildComponent(getNumChildComponents() - 1);
        removeChildComponent(c);
        delete c;
    }
}

void ComponentBag::childrenChanged() { postUpdate(); }

void ComponentBag::childBoundsChanged(Component*) { postUpdate(); }
