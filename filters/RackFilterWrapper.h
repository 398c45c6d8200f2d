#pragma once

#include "filters/FilterComponent.h"
#include "filters/RackFilterType.h"
#include "library/core/StringArray.h"
#include "library/gui/Component.h"

class RackFilterConnectionNodule;

/** The box of one filter in the rack editor: the filter's own box with a pin
    for each of its channels. Dragging the filter's box moves it in the rack;
    dragging it well past the editor's edge drags the filter out. */
class RackFilterWrapper : public VOKA::Component, public FilterComponentMouseDragListener
{
public:
    RackFilterWrapper(const AudioFilterPtr& filter, const RackFilterTypePtr& rack);
    ~RackFilterWrapper() override;

    const AudioFilterPtr& getFilter() const noexcept { return filter; }
    int getVerticalMargin() const noexcept { return verticalMargin; }
    int getNumPins() const noexcept { return (int) pins.size(); }
    RackFilterConnectionNodule* getPin(int index) const { return pins[(size_t) index]; }
    /** The pin on that side with that channel index, or null. */
    RackFilterConnectionNodule* findPin(bool input, int index) const;
    VOKA::Component* getFilterBox() const noexcept { return filterBox; }

    /** Width and height for an editor of that size and a vertical margin. */
    static int widthFor(int editorWidth) noexcept;
    static int heightFor(int editorHeight, int verticalMargin) noexcept;
    /** The vertical margin for a filter with these channel counts (MIDI included). */
    static int marginFor(int numInputNames, int numOutputNames) noexcept;

    void mouseDown(const VOKA::MouseEvent&) override {}
    void mouseDrag(const VOKA::MouseEvent&) override {}
    void mouseUp(const VOKA::MouseEvent&) override {}
    bool hitTest(int x, int y) override;
    void ancestorsChanged() override;
    void resized() override;
    void parentSizeChanged() override;

    void mouseDown(FilterComponent* box, int x, int y) override;
    void mouseDrag(FilterComponent* box, int x, int y) override;
    void mouseUp(FilterComponent* box, int x, int y) override;

private:
    AudioFilterPtr filter;
    VOKA::Component* filterBox = nullptr;
    std::vector<RackFilterConnectionNodule*> pins;
    int verticalMargin = 4;
    int downX = 0, downY = 0;
    bool draggedOut = false;
    VOKA::StringArray inputNames, outputNames;
    RackFilterTypePtr rack;

    void updateSize();
};
