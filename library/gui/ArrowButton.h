#pragma once

#include "library/graphics/Colour.h"
#include "library/graphics/Path.h"
#include "library/gui/Button.h"
#include "library/gui/DropShadowEffect.h"

namespace VOKA
{

/** A filled arrow with a drop shadow that tightens while pressed. */
class ArrowButton : public Button
{
public:
    /** arrowDirection in turns: 0 right, 0.25 down, 0.5 left, 0.75 up. */
    ArrowButton(const String& name, float arrowDirection, const Colour& arrowColour);
    ~ArrowButton() override;

    /** The arrow in a unit square. */
    const Path& getArrowPath() const noexcept { return path; }
    const DropShadowEffect& getShadow() const noexcept { return shadow; }

    void paintButton(GraphicsContext& g, bool isMouseOverButton, bool isButtonDown) override;
    void buttonStateChanged() override;

private:
    Colour arrowColour;
    DropShadowEffect shadow;
    Path path;
    int pressOffset = 0;
};

} // namespace VOKA
