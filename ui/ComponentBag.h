#pragma once

#include "library/gui/ViewportComponent.h"

/** A scrollable column: its children stacked top to bottom at x = 0, as wide
    as the widest of them and as tall as all together. */
class ComponentBag : public VOKA::ViewportComponent
{
public:
    ComponentBag() = default;
    ~ComponentBag() override = default;

    /** Stacks the children and sizes the bag; width is the least it takes. */
    void layOut(int width);
    void deleteAllChildren();

    void visibleAreaChanged(int, int, int, int) override {}
};
