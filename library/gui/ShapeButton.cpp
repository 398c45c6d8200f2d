/*
 * Fills and optionally strokes a vector path as the face of a button. setShape takes the path and
 * can size the button to it; resized can do the opposite and fit the path to the button. Both
 * transform the stored path itself, so painting needs no scaling and the original coordinates are
 * not kept.
 */
#include "library/gui/ShapeButton.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/PathStroke.h"

namespace VOKA
{

ShapeButton::ShapeButton(const String& name, const Colour& normal, const Colour& over, const Colour& down)
    : Button(name), normalColour(normal), overColour(over), downColour(down)
{}

// The effect is a member and dies before the Component base, which must not be left pointing at
// it.
ShapeButton::~ShapeButton() { setComponentEffect(nullptr); }

void ShapeButton::setColours(const Colour& normal, const Colour& over, const Colour& down)
{
    normalColour = normal;
    overColour = over;
    downColour = down;
    repaint();
}

void ShapeButton::setOutline(const Colour& colour, float thickness)
{
    outlineColour = colour;
    outlineThickness = thickness;
    repaint();
}

void ShapeButton::setShape(Path* newShape, bool resizeNowToFitThisShape, bool shouldHaveShadow)
{
    shape.reset(newShape);
    hasShadow = shouldHaveShadow;

    if (shape != nullptr && resizeNowToFitThisShape)
    {
        float x, y, w, h;
        shape->getBounds(x, y, w, h);
        // Moves the path to the origin. Bounds of 30.5 by 12 then give a 31 by 13 button, or 35 by
        // 17 with the 2-pixel shadow margin on each side.
        shape->applyTransform(AffineTransform().translated(-x, -y));

        if (hasShadow)
        {
            shape->applyTransform(AffineTransform().translated(2.0f, 2.0f));
            w += 4.0f;
            h += 4.0f;
        }

        setSize((int) w + 1, (int) h + 1);
    }

    setComponentEffect(hasShadow ? &shadow : nullptr);
    shadow.setShadowProperties(3, 0.5f, 0, 0);
    repaint();
}

void ShapeButton::setResizeBehaviour(bool shouldResizeShape, bool shouldKeepProportions)
{
    // Only stored here; the shape is refitted at the next resized.
    resizeShapeWithButton = shouldResizeShape;
    maintainShapeProportions = shouldKeepProportions;
}

void ShapeButton::resized()
{
    if (resizeShapeWithButton && shape != nullptr)
    {
        const float inset = hasShadow ? 4.0f : 0.0f;
        shape->scaleToFit(0.0f, 0.0f, (float) getWidth() - inset, (float) getHeight() - inset,
                          maintainShapeProportions);
    }

    Button::resized();
}

void ShapeButton::paintButton(GraphicsContext& g, bool isMouseOverButton, bool isButtonDown)
{
    if (shape == nullptr)
        return;

    g.setColour(isButtonDown ? downColour : (isMouseOverButton ? overColour : normalColour));
    g.fillPath(*shape, AffineTransform());

    // Drawn after the fill so the line stays on top; the default thickness of 0 means no outline.
    if (outlineThickness > 0.0f)
    {
        g.setColour(outlineColour);
        g.strokePath(*shape, PathStroke(outlineThickness, PathStroke::mitered, PathStroke::butt), AffineTransform());
    }
}

} // namespace VOKA
