#pragma once

#include "filters/AudioFilter.h"
#include "filters/RackFilterType.h"
#include "ui/PropertyComponent.h"
#include "ui/edit/FilterDragSource.h"

/** The area of a rack's panel from which a new rack filter of that rack is
    dragged into a track's chain. */
class RackFilterDraggerComp : public PropertyComponent, public FilterDragSource
{
public:
    explicit RackFilterDraggerComp(RackFilterType& rack);
    ~RackFilterDraggerComp() override;

    /** A new rack filter on the rack each time, kept alive until the next call
        or the dragger's end so the drop target can take its own reference. */
    AudioFilter* getDraggedFilter() const override;
    /** None: the new filter is in no chain yet, so a drop adds it. */
    Track* getSourceTrack() const override { return nullptr; }

    void mouseEnter(const VOKA::MouseEvent&) override { repaint(); }
    void mouseExit(const VOKA::MouseEvent&) override { repaint(); }
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void paint(VOKA::GraphicsContext& g) override;

    /** The length of the arrow's head and the left edge of the text, for a width. */
    static float getHeadLength(int width) noexcept { return 0.12f * (float) width; }
    static int getTextX(int width) noexcept { return (int) getHeadLength(width) + 4; }

private:
    RackFilterTypePtr rack; // counted: the row can outlive the selection by a message-loop turn
    mutable AudioFilterPtr lastMade;
};
