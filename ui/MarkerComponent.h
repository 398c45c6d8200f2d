#pragma once

#include "library/graphics/Path.h"
#include "library/gui/Component.h"
#include "ui/TopicalTipComponent.h"

class MediaPreviewComponent;

/** One marker of a previewed item, a small downward triangle that is dragged
    sideways to move it and up or down out of its row to remove it; or the
    marker maker, from which new markers are dragged onto the waveform. */
class MarkerComponent : public VOKA::Component, public TopicalTipComponent
{
public:
    static constexpr int markerWidth = 14, markerHeight = 18;

    MarkerComponent(MediaPreviewComponent& owner, int index, bool isMaker);
    ~MarkerComponent() override;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    VOKA::String getTipText() override;

    int getIndex() const noexcept { return index; }
    void setIndex(int newIndex) noexcept { index = newIndex; }
    bool isMarkerMaker() const noexcept { return isMaker; }
    bool isOutside() const noexcept { return outside; }
    void setOutside(bool b) noexcept { outside = b; }
    bool isDragging() const noexcept { return dragging; }

private:
    VOKA::Path shape;
    int index;
    MediaPreviewComponent& owner;
    int mouseDownX = 0;
    bool dragging = false, outside = false, isMaker;
};
