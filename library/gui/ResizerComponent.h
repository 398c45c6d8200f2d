#pragma once

#include "library/graphics/Colour.h"
#include "library/gui/Component.h"

namespace VOKA
{

/** The striped triangle in a bottom-right corner: dragging it resizes its
    parent within limits, keeping the parent's top-left corner. */
class ResizerComponent : public Component
{
public:
    ResizerComponent();
    ~ResizerComponent() override;

    void setResizeLimits(int minimumWidth, int minimumHeight, int maximumWidth, int maximumHeight);

    bool hitTest(int x, int y) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void paint(GraphicsContext& g) override;

private:
    Colour colour { 0xff555555u };
    int dragOffsetX = 0, dragOffsetY = 0;
    int minimumWidth = 200, minimumHeight = 100;
    int maximumWidth, maximumHeight;
};

} // namespace VOKA
