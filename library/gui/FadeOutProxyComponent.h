#pragma once

#include "library/core/Timer.h"
#include "library/gui/Component.h"

namespace VOKA
{

/** Stands in for a component that fades out: a snapshot that fades, moves
    and scales away over the given time and then deletes itself. */
class FadeOutProxyComponent : public Component, public Timer
{
public:
    /** The changes per 33 ms tick follow from lengthMs, the movement and
        the end scale. */
    FadeOutProxyComponent(std::unique_ptr<Image> snapshot, const Component& original, int lengthMs, int deltaX,
                          int deltaY, float endScale);
    ~FadeOutProxyComponent() override;

    void paint(GraphicsContext& g) override;
    void timerTick() override;

    float getAlpha() const noexcept { return alpha; }

private:
    std::unique_ptr<Image> image;
    float alpha = 1.0f;
    float alphaChangePerTick;
    float centreX;
    float centreXChangePerTick;
    float centreY;
    float centreYChangePerTick;
    float scale = 1.0f;
    float scaleChangePerTick;
};

} // namespace VOKA
