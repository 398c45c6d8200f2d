/*
 * Draws a button as link text and opens its address on a click. The font height follows the
 * button's height in resized, so set the height before calling changeWidthToFitText, which
 * measures with that font.
 */
#include "library/gui/HyperlinkButton.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"

namespace VOKA
{

HyperlinkButton::HyperlinkButton(const String& linkText, const URL& address, const Colour& colour)
    : Button(linkText), url(address), linkColour(colour)
{
    setMouseCursor(MouseCursor(MouseCursor::pointingHandCursor));
}

HyperlinkButton::~HyperlinkButton() = default;

void HyperlinkButton::changeWidthToFitText() { setSize(font.getStringWidth(getName()) + 6, getHeight()); }

void HyperlinkButton::resized()
{
    font.setHeight((float) getHeight() * 0.7f);
    font.setUnderline(true);
    Button::resized();
}

void HyperlinkButton::paintButton(GraphicsContext& g, bool isMouseOverButton, bool isButtonDown)
{
    Colour c(linkColour);
    // The pressed shade needs the mouse over the button too: held but dragged off, the link shows
    // its plain colour.
    if (isMouseOverButton)
        c = linkColour.darker(isButtonDown ? 1.3f : 0.4f);

    g.setColour(c);
    g.setFont(font);
    g.drawText(getName(), 2, 0, getWidth() - 2, getHeight(), Justification(Justification::centredLeft), true);
}

void HyperlinkButton::clicked()
{
    // a link opens web and mail addresses only, never a local file or program
    const String& address = url.toString();
    // Text with an @ and no colon counts as a mail address; the colon test keeps out other schemes
    // whose address holds an @.
    const bool isMail =
        address.startsWithIgnoreCase("mailto:") || (address.containsChar('@') && !address.containsChar(':'));

    if (isMail || address.startsWithIgnoreCase("http://") || address.startsWithIgnoreCase("https://"))
        url.launchInDefaultBrowser();
}

} // namespace VOKA
