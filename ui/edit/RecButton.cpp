/*
 * Draws the round record button in its lit and unlit looks. The owner sets the state through
 * setLit(); paintButton() only reads it.
 */
#include "ui/edit/RecButton.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"

using namespace VOKA;

RecButton::RecButton() : Button("rec") {}

RecButton::~RecButton() = default;

void RecButton::setLit(bool shouldBeLit)
{
    // Setting the same state again costs no repaint.
    if (lit == shouldBeLit)
        return;
    lit = shouldBeLit;
    repaint();
}

String RecButton::getTipText() { return "click to enable/disable recording from this input device"; }

void RecButton::paintButton(GraphicsContext& g, bool isMouseOverButton, bool isButtonDown)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The circle is one pixel smaller than the button, so at this size nothing would be left to
    // draw.
    if (w <= 1.0f || h <= 1.0f)
        return;
    const Colour red = Colour(0xffff0000u).withAlpha(0.7f);
    const bool hot = isMouseOverButton || isButtonDown;

    if (lit)
    {
        g.setColour(red);
        g.fillEllipse(0.5f, 0.5f, w - 1.0f, h - 1.0f);
        if (hot)
        {
            g.setColour(Colour(0xffffffffu).withAlpha(0.3f));
            g.fillEllipse(0.5f, 0.5f, w - 1.0f, h - 1.0f);
        }
        // This colour is kept for the "R" below: white on the filled circle, while the unlit
        // branch leaves red set.
        g.setColour(Colour(0xffffffffu));
    }
    else
    {
        if (hot)
        {
            g.setColour(Colour(0xffffffffu).withAlpha(0.3f));
            g.fillEllipse(0.5f, 0.5f, w - 1.0f, h - 1.0f);
        }
        g.setColour(red);
        // The half-pixel inset keeps the 0.8 wide outline inside the button's bounds.
        g.drawEllipse(0.5f, 0.5f, w - 1.0f, h - 1.0f, 0.8f);
        g.drawLine(w - 0.5f, 4.0f, 0.5f, h - 4.0f, 1.7f);
    }

    g.setFont(0.9f * h, Font::bold);
    g.drawText("R", 0, 0, getWidth(), getHeight(), Justification(Justification::centred), false);
}
