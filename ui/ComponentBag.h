#pragma once

#include "library/core/AsyncUpdater.h"
#include "library/gui/ViewportComponent.h"

/** A child of a ComponentBag that sizes itself for the width the bag offers. */
class ComponentBagComponent
{
public:
    virtual ~ComponentBagComponent() = default;

    /** Sets the child's own size; its position is the bag's business. */
    virtual void resizeForBag(int availableWidth, int maximumHeight) = 0;
};

/** The content of a scrolling view: its children stacked top to bottom at
    x = 0 in child order, as wide as the widest and as tall as all together.

    Layout is deferred: a change of children, of a child's bounds or of the
    offered width posts one update, and the stacking runs when it arrives. */
class ComponentBag : public VOKA::ViewportComponent, public VOKA::AsyncUpdater
{
public:
    static constexpr int maximumChildHeight = 2048;

    /** Offers the width of the first monitor until told otherwise. */
    ComponentBag();
    /** Deletes the children. */
    ~ComponentBag() override;

    /** Posts a re-layout only when the width differs from the one offered. */
    void setAvailableWidth(int width);
    int getAvailableWidth() const noexcept { return availableWidth; }

    /** Offers the width and stacks the children at once, for owners that
        read the children's places straight after building them. */
    void layOut(int width);
    /** Stacks the children now. */
    void layOutNow();
    void deleteAllChildren();

    void childrenChanged() override;
    void childBoundsChanged(VOKA::Component* child) override;
    void visibleAreaChanged(int, int, int, int) override {}
    void asyncUpdateCallback() override { layOutNow(); }

private:
    int availableWidth;
};
