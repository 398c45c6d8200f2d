#pragma once

#include "library/graphics/Colour.h"
#include "ui/edit/VerticalComponent.h"

/** The edit cursor's line (or time zero's): two columns whose shares of the
    colour follow the fraction of a pixel, so that the line moves smoothly. */
class CursorComponent : public VerticalComponent
{
public:
    explicit CursorComponent(const VOKA::Colour* colour);
    void setLinePosition(float x, int y, int height) override;
    bool hitTest(int, int) override { return false; }
    void paint(VOKA::GraphicsContext& g) override;
    float getFraction() const noexcept { return fraction; }

private:
    const VOKA::Colour* colour;
    float fraction = 0.0f;
    float lastX = -1.0e9f;
};
