#pragma once

#include "library/core/Timer.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"
#include "library/gui/Button.h"
#include "ui/TopicalTipComponent.h"

namespace VOKA
{
class Image;
class Path;
} // namespace VOKA

class StandardButton;

/** Flips a standard button's flash phase on every tick. */
class StandardButtonFlashTimer : public VOKA::Timer
{
public:
    explicit StandardButtonFlashTimer(StandardButton& owner) noexcept : owner(owner) {}
    ~StandardButtonFlashTimer() override = default;

    void timerTick() override;

private:
    StandardButton& owner;
};

/** The push button of the whole user interface: a text, a shape or an image
    on a rounded, bevelled body (or a flat one), optionally a toggle with a
    round indicator, lit, dimmed or flashing. A text ending in "<p>" marks a
    button that opens a pop-up menu: it clicks as soon as the mouse goes down
    and shows a small triangle. */
class StandardButton : public VOKA::Button, public TopicalTipComponent
{
public:
    /** The usual look, a bold font and a text colour of the body's hue at
        brightness 0.15. helpText has the form short text, "$", help id. */
    StandardButton(const VOKA::String& text, const VOKA::Colour& colour, const char* helpText);

    /** Takes ownership of the shape and the image (either may be null). */
    StandardButton(const VOKA::String& text, VOKA::Path* shape, VOKA::Image* image, const VOKA::Colour& colour,
                   const VOKA::Colour& textColour, const char* helpText, float shapeProportion, bool flat);

    ~StandardButton() override;

    VOKA::String getTipText() override;

    using VOKA::Button::addShortcut;
    /** The key (with these modifier flags) clicks the button; key code 0 adds nothing. */
    void addShortcut(int keyCode, int modifierFlags);

    /** Makes the button a toggle with a round indicator. */
    void setToggleState(bool shouldBeOn);
    bool getToggleState() const noexcept { return toggleState; }
    bool isToggleButton() const noexcept { return isToggle; }

    void setLit(bool shouldBeLit);
    bool isLit() const noexcept { return lit; }

    /** An inactive button is dimmed and does not toggle, but still reports its clicks. */
    void setActive(bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    void setBevelled(bool shouldBeBevelled) noexcept { bevelled = shouldBeBevelled; }
    bool isBevelled() const noexcept { return bevelled; }

    /** Flashes the highlight every intervalMs; 0 or less stops it. */
    void setFlashing(int intervalMs);
    int getFlashInterval() const noexcept { return flashInterval; }
    StandardButtonFlashTimer* getFlashTimer() const noexcept { return flashTimer; }

    /** The lit state and the flash phase together: highlighted when they differ. */
    bool isHighlighted() const noexcept { return lit != flashPhase; }

    /** The next resize sets the font's height again. */
    void setFont(const VOKA::Font& newFont);
    const VOKA::Font& getFont() const noexcept { return font; }

    /** The body colour, with a text colour of its hue at brightness 0.15. */
    void setColour(const VOKA::Colour& newColour);
    void setColours(const VOKA::Colour& newColour, const VOKA::Colour& newTextColour);
    const VOKA::Colour& getColour() const noexcept { return colour; }
    const VOKA::Colour& getTextColour() const noexcept { return textColour; }

    void setShape(VOKA::Path* newShape);
    bool isFlat() const noexcept { return flat; }

    void resized() override;
    void clicked() override;
    void paintButton(VOKA::GraphicsContext& g, bool isMouseOver, bool isButtonDown) override;

private:
    friend class StandardButtonFlashTimer;

    VOKA::Path* shape = nullptr;
    VOKA::Image* image = nullptr;
    VOKA::Colour colour;
    VOKA::Colour textColour;
    bool isToggle = false;
    bool toggleState = false;
    bool lit = false;
    bool active = true;
    bool flat = false;
    bool flashPhase = false;
    VOKA::int32 flashInterval = 0;
    VOKA::String helpText;
    VOKA::Font font { 12.0f, VOKA::Font::plain };
    bool bevelled = true;
    float shapeProportion = 0.4f;
    StandardButtonFlashTimer* flashTimer = nullptr;

    void flashTick();
    void paintFlat(VOKA::GraphicsContext& g, bool isMouseOver, bool isButtonDown);
    void paintUsual(VOKA::GraphicsContext& g, bool isMouseOver, bool isButtonDown);
    void paintGloss(VOKA::GraphicsContext& g);

    StandardButton(const StandardButton&) = delete;
    StandardButton& operator=(const StandardButton&) = delete;
};
