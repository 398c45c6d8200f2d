#pragma once

#include "ui/TopicalTipComponent.h"
#include "ui/edit/VerticalComponent.h"

class TimeBar;

/** The mark-in or mark-out line: a solid line at the mark with a faint
    band on the side away from the marked region. Dragging it moves the
    mark, on the grid unless command or ctrl is held, showing its time. */
class MarkInOutComponent : public VerticalComponent, public TopicalTipComponent
{
public:
    MarkInOutComponent(int type, TimeBar& timeBar);
    void setLinePosition(float x, int y, int height) override;
    VOKA::String getTipText() override;
    bool isRegionStart() const noexcept { return regionStart; }

    void paint(VOKA::GraphicsContext& g) override;
    VOKA::MouseCursor getMouseCursor() override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    int type;
    TimeBar& timeBar;
    float lastX = -1.0e9f;
    double dragOffset = 0.0;
    bool regionStart = false;

    bool computeRegionStart() const;
};
