#pragma once

#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"
#include "library/gui/Button.h"

namespace VOKA
{

/** A rounded push button showing its name, drawn by the look-and-feel. */
class TextButton : public Button
{
public:
    TextButton(const String& text, const Colour& textColour, const Colour& buttonColour, const Colour& outlineColour);
    ~TextButton() override;

    void setText(const String& newText);
    /** Width = the text's width in the button's font + 40. */
    void changeWidthToFitText();

    const Colour& getTextColour() const noexcept { return textColour; }
    const Colour& getButtonColour() const noexcept { return buttonColour; }
    const Colour& getOutlineColour() const noexcept { return outlineColour; }
    const Font& getFont() const noexcept { return font; }

    void paintButton(GraphicsContext& g, bool isMouseOverButton, bool isButtonDown) override;
    void resized() override;

private:
    Colour textColour, buttonColour, outlineColour;
    Font font { 12.0f, Font::plain };
};

} // namespace VOKA
