#pragma once

#include "library/core/URL.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"
#include "library/gui/Button.h"

namespace VOKA
{

/** Underlined link text that opens a web or mail address when clicked. */
class HyperlinkButton : public Button
{
public:
    HyperlinkButton(const String& linkText, const URL& url, const Colour& linkColour);
    ~HyperlinkButton() override;

    /** Width = the text's width in the current font + 6. */
    void changeWidthToFitText();

    const URL& getURL() const noexcept { return url; }
    const Font& getFont() const noexcept { return font; }

    void paintButton(GraphicsContext& g, bool isMouseOverButton, bool isButtonDown) override;
    void clicked() override;
    void resized() override;

private:
    URL url;
    Font font { 12.0f, Font::plain };
    Colour linkColour;
};

} // namespace VOKA
