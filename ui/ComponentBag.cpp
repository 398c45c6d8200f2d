#include "ui/ComponentBag.h"

#include <algorithm>

using namespace VOKA;

void ComponentBag::layOut(int width)
{
    int y = 0, widest = width;
    for (int i = 0; i < getNumChildComponents(); ++i)
    {
        auto* c = getChildComponent(i);
        c->setTopLeftPosition(0, y);
        y += c->getHeight();
        widest = std::max(widest, c->getWidth());
    }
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
