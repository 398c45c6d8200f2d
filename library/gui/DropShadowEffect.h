#pragma once

#include "library/gui/ComponentEffect.h"

namespace VOKA
{

/** A soft shadow trailing below and to the right of a component's opaque
    pixels. */
class DropShadowEffect : public ComponentEffect
{
public:
    DropShadowEffect();
    ~DropShadowEffect() override;

    /** Radii below 2 become 2. */
    void setShadowProperties(int radius, float opacity, int offsetX, int offsetY);

    int getRadius() const noexcept { return radius; }
    float getOpacity() const noexcept { return opacity; }
    int getOffsetX() const noexcept { return offsetX; }
    int getOffsetY() const noexcept { return offsetY; }

    void applyEffect(Image& sourceImage, GraphicsContext& destContext) override;

private:
    int radius = 6;
    float opacity = 0.7f;
    int offsetX = 0, offsetY = 0;
};

} // namespace VOKA
