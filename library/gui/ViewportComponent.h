#pragma once

#include "library/gui/Component.h"

namespace VOKA
{

/** Content scrolled inside a ViewportContainer: tells the container how large
    it is and how far one step moves, and is told which part of it is visible. */
class ViewportComponent : public Component
{
public:
    /** Sent to the parent when the content area or the step sizes changed. */
    static constexpr int contentChangedCommandId = (int) 0x88776655u;

    ViewportComponent() = default;
    ~ViewportComponent() override = default;

    /** The parent hears of it before this returns. */
    void setScrollableArea(int x, int y, int width, int height);
    /** The parent hears of it later, on the message thread. */
    void setSingleStepSizes(int stepX, int stepY);

    int getContentX() const noexcept { return contentX; }
    int getContentY() const noexcept { return contentY; }
    int getContentWidth() const noexcept { return contentWidth; }
    int getContentHeight() const noexcept { return contentHeight; }
    int getSingleStepX() const noexcept { return singleStepX; }
    int getSingleStepY() const noexcept { return singleStepY; }

    /** The visible part, in this component's own co-ordinates. */
    virtual void visibleAreaChanged(int visibleX, int visibleY, int visibleWidth, int visibleHeight) = 0;

private:
    int contentX = 0, contentY = 0, contentWidth = 0, contentHeight = 0;
    int singleStepX = 20, singleStepY = 20;
};

} // namespace VOKA
