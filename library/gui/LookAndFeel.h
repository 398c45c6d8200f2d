#pragma once

#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"
#include "library/graphics/Path.h"
#include "library/graphics/Rectangle.h"
#include "library/core/String.h"
#include "library/gui/DropShadowEffect.h"

namespace VOKA
{

class GraphicsContext;
class Image;
class TextLayout;
class ComponentEffect;
class Button;
class TextButton;
class AlertWindow;
class ScrollBar;
class ComboBox;
class Slider;

/** How widgets draw and measure themselves. Components hold look-and-feels
    by plain pointer and never own them; derive and override single
    operations to restyle one family of widgets. */
class LookAndFeel
{
public:
    LookAndFeel();
    virtual ~LookAndFeel();

    LookAndFeel(const LookAndFeel&) = delete;
    LookAndFeel& operator=(const LookAndFeel&) = delete;

    virtual void drawButtonBackground(GraphicsContext& g, TextButton& button, bool isMouseOverButton,
                                      bool isButtonDown);

    virtual void drawAlertBox(GraphicsContext& g, AlertWindow& alert, const Rectangle& textArea,
                              TextLayout& messageLayout);

    virtual void drawProgressBar(GraphicsContext& g, int x, int y, int width, int height, float progress);

    /** buttonDirection: 0 up, 1 right, 2 down, 3 left. */
    virtual void drawScrollbarButton(GraphicsContext& g, ScrollBar& bar, int width, int height, int buttonDirection,
                                     bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown);

    virtual void drawScrollbar(GraphicsContext& g, ScrollBar& bar, int x, int y, int width, int height,
                               bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                               bool isMouseDown);

    virtual Colour getScrollbarColour();
    virtual ComponentEffect* getScrollbarEffect();
    virtual int getMinimumScrollbarThumbSize();
    virtual int getDefaultScrollbarWidth();
    virtual int getScrollbarButtonSize(ScrollBar& bar);

    /** A tick, fitted into (0, 0, 2 * height, height). */
    virtual Path getStandardShape1(float height);
    /** A cross, fitted into (0, 0, 2 * height, height). */
    virtual Path getStandardShape2(float height);

    virtual void drawTreeExpander(GraphicsContext& g, int x, int y, int width, int height, bool isPlus);
    virtual Colour getTreeLineColour();

    virtual Path getBubblePath(float width, float height, float arrowSize);
    virtual Path getBubbleOutline(const Path& bubbleShape);
    virtual Font getBubbleFont();
    virtual void drawBubble(GraphicsContext& g, const Path& bubbleShape, const Path& bubbleOutline, TextLayout& text,
                            int textX, int textY, int textWidth, int textHeight);

    virtual void drawPopupMenuItem(GraphicsContext& g, int width, int height, bool isSeparator, bool isActive,
                                   bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                   const Image* icon, const Colour* textColour);
    virtual void getPopupMenuColours(Colour& textColour, Colour& backgroundColour, Colour& highlightedTextColour,
                                     Colour& highlightColour);
    virtual Font getPopupMenuFont();
    virtual void measurePopupMenuItem(const String& text, bool isSeparator, int& idealWidth, int& idealHeight);
    virtual void drawPopupMenuBorder(GraphicsContext& g, int width, int height);

    virtual void drawComboBox(GraphicsContext& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                              int buttonWidth, int buttonHeight, ComboBox& box);
    virtual void drawComboBoxPopupBackground(GraphicsContext& g, int width, int height);
    virtual void getComboBoxColours(Colour& backgroundColour, Colour& textColour, Colour& outlineColour,
                                    Colour& buttonDownColour, Colour& listBackgroundColour, Colour& listTextColour,
                                    Colour& listHighlightColour);
    virtual void getComboBoxFonts(Font& textFont, Font& listFont, ComboBox& box);

    virtual void drawSlider(GraphicsContext& g, int width, int height, int trackX, int trackWidth, float thumbPosition,
                            Slider& slider);
    virtual void getSliderColours(Colour& backgroundColour, Colour& thumbColour, Colour& textBoxBackgroundColour,
                                  Colour& textBoxTextColour, Colour& textBoxHighlightColour);
    virtual void getSliderFont(Font& font, Slider& slider);

    virtual void getTooltipSize(const String& tipText, int& width, int& height);
    virtual void drawTooltip(GraphicsContext& g, const String& tipText, int width, int height);

    /** A new close button for dialog windows; the caller owns it. */
    virtual Button* createDialogCloseButton();

    /** The whole alert drawing from the alert's facts: drawAlertBox hands over
        to this once it has read them from the alert. iconType 1 question,
        2 warning, 3 information, anything else none. */
    void drawAlertBoxContents(GraphicsContext& g, int width, int height, const String& title, int iconType,
                              bool hasExtraComponents, int numButtons, const Rectangle& textArea,
                              TextLayout& messageLayout);

    /** The shared default, used where no component up to the root has one set. */
    static LookAndFeel& getDefault();

private:
    DropShadowEffect scrollbarShadow;
};

} // namespace VOKA
