/*
 * Steps a snapshot image through a fade on a timer. The constructor turns the total change into
 * equal steps, timerTick adds one step to opacity, centre and scale, and paint draws the image
 * stretched to the current bounds. The object must live on the heap, because the tick that ends
 * the fade deletes it.
 */
#include "library/gui/FadeOutProxyComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"

#include <cmath>

namespace VOKA
{

FadeOutProxyComponent::FadeOutProxyComponent(std::unique_ptr<Image> snapshot, const Component& original, int lengthMs,
                                             int deltaX, int deltaY, float endScale)
    : image(std::move(snapshot))
{
    // The share of the fade that one 33 ms tick covers: a lengthMs of 330 gives 0.1, so alpha runs
    // out after about ten ticks.
    const float f = 33.0f / static_cast<float>(lengthMs);
    alphaChangePerTick = -f;
    centreX = static_cast<float>(original.getX()) + static_cast<float>(original.getWidth()) * 0.5f;
    centreY = static_cast<float>(original.getY()) + static_cast<float>(original.getHeight()) * 0.5f;
    centreXChangePerTick = static_cast<float>(deltaX) * f;
    centreYChangePerTick = static_cast<float>(deltaY) * f;
    scaleChangePerTick = (endScale - 1.0f) * f;
}

FadeOutProxyComponent::~FadeOutProxyComponent() { stopTimer(); }

void FadeOutProxyComponent::paint(GraphicsContext& g)
{
    if (image == nullptr)
        return;
    g.setOpacity(alpha);
    g.drawImage(image.get(), 0, 0, getWidth(), getHeight(), 0, 0, image->getWidth(), image->getHeight());
}

void FadeOutProxyComponent::timerTick()
{
    alpha += alphaChangePerTick;

    if (centreXChangePerTick != 0.0f || centreYChangePerTick != 0.0f || scaleChangePerTick != 0.0f)
    {
        centreX += centreXChangePerTick;
        centreY += centreYChangePerTick;
        scale += scaleChangePerTick;

        // Worked out from the image's full size each time, so rounding errors do not add up from
        // tick to tick.
        const int w = static_cast<int>(std::nearbyint(static_cast<float>(image->getWidth()) * scale));
        const int h = static_cast<int>(std::nearbyint(static_cast<float>(image->getHeight()) * scale));
        setBounds(static_cast<int>(std::nearbyint(centreX)) - w / 2, static_cast<int>(std::nearbyint(centreY)) - h / 2,
                  w, h);
    }

    // Must stay last: after the delete no member may be touched.
    if (alpha <= 0.0f)
        delete this;
    else
        repaint();
}

} // namespace VOKA
