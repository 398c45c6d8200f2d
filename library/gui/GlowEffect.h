#pragma once

#include "library/gui/ComponentEffect.h"
#include "library/graphics/Colour.h"

namespace VOKA
{

/** A coloured halo on all sides of a component's opaque pixels. */
class GlowEffect : public ComponentEffect
{
public:
    GlowEffect();
    ~GlowEffect() override;

    void setGlowProperties(float radius, float opacity, const Colour& colour);

    float getRadius() const noexcept { return radius; }
    float getOpacity() const noexcept { return opacity; }
    Colour getColour() const noexcept { return colour; }

    void applyEffect(Image& sourceImage, GraphicsContext& destContext) override;

private:
    float radius = 3.0f;
    float opacity = 1.0f;
    Colour colour { 0xffffffffu };
};

} // namespace VOKA
