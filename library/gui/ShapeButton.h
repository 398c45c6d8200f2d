/*
 * Declares a button whose face is a path it owns, with one colour each for the normal, hovered and
 * pressed states. Changing the shape, colours or outline asks for a repaint, while the resize
 * flags wait for the next layout.
 */
#pragma once

#include "library/graphics/Colour.h"
#include "library/graphics/Path.h"
#include "library/gui/Button.h"
#include "library/gui/DropShadowEffect.h"

#include <memory>

namespace VOKA
{

/** A button drawn as any vector path in three colours, optionally outlined
    and shadowed. */
class ShapeButton : public Button
{
public:
    ShapeButton(const String& name, const Colour& normalColour, const Colour& overColour, const Colour& downColour);
    ~ShapeButton() override;

    void setColours(const Colour& normal, const Colour& over, const Colour& down);
    void setOutline(const Colour& colour, float thickness);

    /** Takes ownership of newShape (null clears the shape). */
    void setShape(Path* newShape, bool resizeNowToFitThisShape, bool hasShadow);
    void setResizeBehaviour(bool resizeShapeWithButton, bool maintainShapeProportions);

    // Null until a shape is set; the next setShape deletes the path this points to.
    const Path* getShape() const noexcept { return shape.get(); }

    void paintButton(GraphicsContext& g, bool isMouseOverButton, bool isButtonDown) override;
    void resized() override;

private:
    Colour normalColour, overColour, downColour;
    Colour outlineColour { 0x00000000u };
    // Handed to setComponentEffect by address, so the destructor has to detach it.
    DropShadowEffect shadow;
    std::unique_ptr<Path> shape;
    bool resizeShapeWithButton = false;
    bool maintainShapeProportions = false;
    bool hasShadow = false;
    float outlineThickness = 0.0f;
};

} // namespace VOKA
