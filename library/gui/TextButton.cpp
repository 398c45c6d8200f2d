/*
 * Keeps the button's label in the component name and leaves the drawing to the look-and-feel. The
 * font follows the button's height, so set the height before changeWidthToFitText() measures the
 * label.
 */
#include "library/gui/TextButton.h"

#include "library/gui/LookAndFeel.h"

namespace VOKA
{

TextButton::TextButton(const String& text, const Colour& textColour_, const Colour& buttonColour_,
                       const Colour& outlineColour_)
    : Button(text), textColour(textColour_), buttonColour(buttonColour_), outlineColour(outlineColour_)
{}

TextButton::~TextButton() = default;

void TextButton::setText(const String& newText)
{
    setName(newText);
    repaint();
}

void TextButton::changeWidthToFitText() { setSize(font.getStringWidth(getName()) + 40, getHeight()); }

void TextButton::paintButton(GraphicsContext& g, bool isMouseOverButton, bool isButtonDown)
{
    getLookAndFeel().drawButtonBackground(g, *this, isMouseOverButton, isButtonDown);
}

void TextButton::resized()
{
    // A button 20 pixels high gets a 12-pixel font.
    font.setHeight((float) getHeight() * 0.6f);
    Button::resized();
}

} // namespace VOKA
