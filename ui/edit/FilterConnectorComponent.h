#pragma once

#include "filters/AudioFilter.h"
#include "library/gui/Component.h"
#include "library/gui/DragAndDropContainer.h"

class FilterDragSource;

/** An invisible drop slot of a filter chain. It takes the mouse only while a
    filter is being dragged, so outside a drag a click reaches the box
    beneath; under a filter drag it glows red in its middle. Each drop is
    one undo step. */
class FilterConnectorComponent : public VOKA::Component, public VOKA::DragAndDropTarget
{
public:
    FilterConnectorComponent();
    ~FilterConnectorComponent() override;

    static bool isFilterDragDescription(const VOKA::String& description);

    virtual void moveFilterHere(FilterDragSource* source) = 0;
    virtual void insertFilterHere(AudioFilter& filter) = 0;

    void itemDragEnter(const VOKA::String& description, VOKA::Component* source, int x, int y) override;
    void itemDragExit(const VOKA::String& description, VOKA::Component* source) override;
    void itemDropped(const VOKA::String& description, VOKA::Component* source, int x, int y) override;

    bool hitTest(int x, int y) override;
    void paint(VOKA::GraphicsContext& g) override;

    bool isShowingDragOver() const noexcept { return isDragOver != 0; }

private:
    int isDragOver = 0;
    VOKA::DragAndDropContainer* dragContainer = nullptr;
};
