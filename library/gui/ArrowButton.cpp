/*
 * Draws one triangle, turned once at construction and refitted to the component's size at each
 * paint, with press feedback from a one-pixel shift and a smaller shadow.
 */
#include "library/gui/ArrowButton.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"

namespace VOKA
{

ArrowButton::ArrowButton(const String& name, float arrowDirection, const Colour& colour)
    : Button(name), arrowColour(colour)
{
    path.addTriangle(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    // Turning about the unit square's centre keeps the arrow inside it: at 0.25 the tip moves from
    // (1, 0.5) to (0.5, 1).
    path.applyTransform(AffineTransform().rotatedAround(arrowDirection * 6.28318530718f, 0.5f, 0.5f));
    setComponentEffect(&shadow);
    buttonStateChanged();
}

// The shadow member dies before the base class does, so it is detached first.
ArrowButton::~ArrowButton() { setComponentEffect(nullptr); }

void ArrowButton::buttonStateChanged()
{
    const bool down = isDown();
    pressOffset = down ? 1 : 0;

    if (down)
        shadow.setShadowProperties(1, 0.5f, 0, 0);
    else
        shadow.setShadowProperties(3, 0.8f, 0, 0);
}

void ArrowButton::paintButton(GraphicsContext& g, bool, bool)
{
    g.setColour(arrowColour);
    g.fillPath(path, path.makeFitTransform((float) pressOffset, (float) pressOffset, (float) (getWidth() - 3),
                                           (float) (getHeight() - 3), false, Justification(Justification::centred)));
}

} // namespace VOKA
