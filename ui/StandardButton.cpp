/*
 * Draws a push button whose look is worked out at each paint from stored flags and colours.
 * paintButton picks the flat or the rounded look, then lays the gloss over either. The timer flips
 * flashPhase through flashTick, and isHighlighted compares it with lit, so both painters need one
 * test for lit and flashing together. A click goes to the base class first and flips the toggle
 * afterwards. Whether the button reacts on mouse-down is set at construction, and again by
 * paintUsual when it draws a label without a toggle ring.
 */
#include "ui/StandardButton.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/ImageCache.h"
#include "library/graphics/Justification.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "ui/StandardButtonGloss.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
const char* const popupMarker = "<p>";

// Finds the marker anywhere in the text and in either case; paintUsual looks only at the ending.
bool marksPopup(const String& text) { return text.containsIgnoreCase(popupMarker); }
} // namespace

//==============================================================================
void StandardButtonFlashTimer::timerTick() { owner.flashTick(); }

//==============================================================================
StandardButton::StandardButton(const String& text, const Colour& colour_, const char* helpText_)
    : Button(text), colour(colour_), textColour(colour_.withBrightness(0.15f)), helpText(helpText_)
{
    font.setBold(true);
    setVisible(true);
    setTriggeredOnMouseDown(marksPopup(text));
}

StandardButton::StandardButton(const String& text, Path* shape_, Image* image_, const Colour& colour_,
                               const Colour& textColour_, const char* helpText_, float shapeProportion_, bool flat_)
    : Button(text), shape(shape_), image(image_), colour(colour_), textColour(textColour_), flat(flat_),
      helpText(helpText_), shapeProportion(shapeProportion_)
{
    setVisible(true);
    setTriggeredOnMouseDown(marksPopup(text));
}

StandardButton::~StandardButton()
{
    // The button owns all three. Deleting null does nothing, so a button without a shape or image,
    // or one that never flashed, needs no test.
    delete shape;
    delete image;
    delete flashTimer;
}

String StandardButton::getTipText() { return helpText; }

void StandardButton::addShortcut(int keyCode, int modifierFlags)
{
    if (keyCode != 0)
        Button::addShortcut(KeyPress(keyCode, ModifierKeys(modifierFlags)));
}

//==============================================================================
void StandardButton::setToggleState(bool shouldBeOn)
{
    // The first call has to get through even when the state does not change: setToggleState(false)
    // on a plain button turns it into a toggle and brings up the ring.
    if (!isToggle || toggleState != shouldBeOn)
    {
        isToggle = true;
        toggleState = shouldBeOn;
        repaint();
    }
}

void StandardButton::setLit(bool shouldBeLit)
{
    if (lit != shouldBeLit)
    {
        lit = shouldBeLit;
        repaint();
    }
}

void StandardButton::setActive(bool shouldBeActive)
{
    if (active != shouldBeActive)
    {
        active = shouldBeActive;
        repaint();
    }
}

void StandardButton::setFlashing(int intervalMs)
{
    // Asking again for the same interval must not restart the timer, or frequent calls would keep
    // putting off the next flip.
    if (intervalMs == flashInterval)
        return;

    // Starting from 0 shows the change at once instead of after the first interval. Going from 500
    // to 200 leaves the phase as it is.
    if (flashInterval == 0)
    {
        flashPhase = true;
        repaint();
    }

    flashInterval = intervalMs;

    if (intervalMs <= 0)
    {
        // With the phase back to false, isHighlighted equals lit again, whichever half of the
        // flash was showing. The timer object is kept for the next start.
        flashPhase = false;

        if (flashTimer != nullptr)
            flashTimer->stopTimer();

        repaint();
        return;
    }

    if (flashTimer == nullptr)
        flashTimer = new StandardButtonFlashTimer(*this);

    flashTimer->startTimer(intervalMs);
}

void StandardButton::flashTick()
{
    flashPhase = !flashPhase;
    repaint();
}

void StandardButton::setFont(const Font& newFont)
{
    font = newFont;
    repaint();
}

void StandardButton::setColour(const Colour& newColour)
{
    colour = newColour;
    textColour = newColour.withBrightness(0.15f);
    repaint();
}

void StandardButton::setColours(const Colour& newColour, const Colour& newTextColour)
{
    colour = newColour;
    textColour = newTextColour;
    repaint();
}

void StandardButton::setShape(Path* newShape)
{
    // The button owns its shape, so the old one is deleted, but not when the same pointer comes in
    // again, which would leave shape dangling. No repaint is requested here.
    if (newShape != shape)
        delete shape;

    shape = newShape;
}

//==============================================================================
void StandardButton::resized()
{
    // The text height follows the button: 30 pixels high gives 18.6, while 16 would give 9.92 and
    // is raised to 11.5. This also replaces the horizontal scale and kerning of a font passed to
    // setFont.
    font.setHeight(std::max(0.62f * (float) getHeight(), 11.5f));
    font.setHorizontalScale(0.9f);
    font.setKerning(-0.02f);
    Button::resized();
}

void StandardButton::clicked()
{
    // The click is reported whatever the state; only the toggling needs the
    // button to be active.
    Button::clicked();

    // The flip comes after Button::clicked, so code run by that call still reads the old state,
    // and a state it sets there on an active toggle is inverted here.
    if (active && isToggle)
    {
        toggleState = !toggleState;
        repaint();
    }
}

//==============================================================================
void StandardButton::paintButton(GraphicsContext& g, bool isMouseOver, bool isButtonDown)
{
    if (flat)
        paintFlat(g, isMouseOver, isButtonDown);
    else
        paintUsual(g, isMouseOver, isButtonDown);

    paintGloss(g);
}

void StandardButton::paintFlat(GraphicsContext& g, bool isMouseOver, bool isButtonDown)
{
    const int w = getWidth();
    const int h = getHeight();

    g.setColour(colour);
    g.fillAll();

    float overlayAlpha;
    Colour overlay;

    // The overlay grows stronger from rest to hover to press. An unhighlighted button at rest gets
    // alpha 0 and shows its plain colour.
    if (isHighlighted())
    {
        overlay = Colours::yellow;
        overlayAlpha = isButtonDown ? 0.9f : (isMouseOver ? 0.6f : 0.4f);
    }
    else
    {
        overlay = Colours::white;
        overlayAlpha = isButtonDown ? 0.4f : (isMouseOver ? 0.2f : 0.0f);
    }

    if (overlayAlpha > 0.0f)
    {
        g.setColour(overlay.withAlpha(overlayAlpha));
        g.fillAll();
    }

    g.setColour(Colour::greyLevel(0.4f));
    g.drawRect(0, 0, w, h, 1);

    g.setColour(textColour);

    if (shape != nullptr)
    {
        // Centres a band of shapeProportion of the height: at h = 40 and 0.4 it starts at 20 * 0.6
        // = 12 and is 16 high, leaving 12 below.
        const float boxY = (float) h * 0.5f * (1.0f - shapeProportion);
        g.fillPath(*shape, shape->makeFitTransform(2.0f, boxY, (float) (w - 4), (float) h * shapeProportion, true,
                                                   Justification::centred));
    }
    else if (image != nullptr)
    {
        g.drawImageAt(image, (w - image->getWidth()) / 2, (h - image->getHeight()) / 2);
    }
    else
    {
        g.setFont(font);
        g.drawText(getName(), 0, 0, w, h, Justification::centred, true);
    }
}

void StandardButton::paintUsual(GraphicsContext& g, bool isMouseOver, bool isButtonDown)
{
    const int w = getWidth();
    const int h = getHeight();
    const float fw = (float) w;
    const float fh = (float) h;

    Colour body = colour;
    Colour content = textColour;

    // Lit, body and text change colours. The body is drawn solid whatever its
    // alpha, so the text takes the body colour as it showed, solid too: a
    // transparent button's lit label would otherwise vanish.
    if (isHighlighted())
    {
        body = textColour;
        content = colour.withAlpha(1.0f);
    }

    Path outline;
    // The 1.5 inset leaves room for the bevel, whose 1.3 stroke reaches 0.65 outwards and is
    // shifted by up to 0.6 more. The corner size is limited by both sides: 100 x 30 gives min(12,
    // 20) = 12, 30 x 30 gives 6.
    outline.addRoundedRectangle(1.5f, 1.5f, fw - 3.0f, fh - 3.0f, std::min(0.4f * fh, 0.2f * fw));

    if (bevelled)
    {
        Path bevel;
        PathStroke(1.3f, PathStroke::mitered, PathStroke::butt)
            .createStrokedPath(bevel, outline, AffineTransform::identity);

        // A dark copy up and to the left and a light one down and to the right make the button
        // look set into its background. They come before the body, which covers their inner
        // halves.
        g.setColour(Colours::black.withAlpha(0.2f));
        g.fillPath(bevel, AffineTransform::identity.translated(-0.6f, -0.6f));
        g.setColour(Colours::white.withAlpha(0.4f));
        g.fillPath(bevel, AffineTransform::identity.translated(0.4f, 0.5f));
    }

    Colour fill = body;

    // Only an active button answers the mouse, and a press takes precedence over hovering.
    if (active && isButtonDown)
        fill = body.brighter(0.7f);
    else if (active && isMouseOver)
        fill = body.darker(0.1f);

    // The body is always solid, whatever the alpha of its colour.
    g.setColour(fill.withAlpha(1.0f));
    g.fillPath(outline, AffineTransform::identity);

    g.setColour(Colours::black.withAlpha(0.8f));
    g.strokePath(outline, PathStroke(0.8f, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);

    // Moves a shape or image one pixel right and down while pressed, so that it seems to give way.
    const int offset = (isButtonDown && active) ? 1 : 0;

    // A shape goes before an image and an image before the text. Both return early, so such a
    // button never gets a ring or triangle and keeps the mouse-down mode chosen by the
    // constructor.
    if (shape != nullptr)
    {
        g.setColour(content);
        const float boxY = fh * 0.5f * (1.0f - shapeProportion) + (float) offset;
        g.fillPath(*shape, shape->makeFitTransform(3.0f + (float) offset, boxY, fw - 6.0f, fh * shapeProportion, true,
                                                   Justification::centred));
        return;
    }

    if (image != nullptr)
    {
        g.setColour(content);
        g.drawImageJustified(image, 3 + offset, 3 + offset, w - 6, h - 6, Justification::centred);
        return;
    }

    g.setColour(active ? content : content.withMultipliedAlpha(0.3f));
    g.setFont(font);

    // At 100 x 30 this is min(12, 15) = 12; at 60 x 30 the width decides and it is 9.
    const int margin = std::min((int) std::lround(0.4 * h), (int) std::lround(0.15 * w));
    const String text = getName();

    if (isToggle)
    {
        // The left h x h square is kept for the ring. At 100 x 30 the text runs from 30 to 88, and
        // the ring has radius 6 around (15, 15).
        g.drawTextFitted(text, h, 0, w - h - margin, h, Justification::centredLeft, 256, 0.7f);

        const float centre = fh * 0.5f;
        const float ring = 0.2f * fh;
        g.drawEllipse(centre - ring, centre - ring, ring * 2.0f, ring * 2.0f, 1.3f);

        if (toggleState)
        {
            const float dot = 0.12f * fh;
            g.setColour(textColour);
            g.fillEllipse(centre - dot, centre - dot, dot * 2.0f, dot * 2.0f);
        }
    }
    else if (text.endsWithIgnoreCase(popupMarker))
    {
        // The name is read at each paint, so the click mode set here follows the current text.
        setTriggeredOnMouseDown(true);
        // The marker is cut from what is drawn, and 6 pixels of width are given up for the
        // triangle. At 100 x 30 the text ends at 82 and the triangle spans 88 to 94.
        g.drawTextFitted(text.replaceAll(popupMarker, "", false), margin, 0, w - 2 * margin - 6, h,
                         Justification::centred, 256, 0.7f);

        Path triangle;
        triangle.addTriangle(fw - 12.0f, 0.4f * fh, fw - 12.0f, 0.6f * fh, fw - 12.0f + 0.2f * fh, 0.5f * fh);
        g.fillPath(triangle, AffineTransform::identity);
    }
    else
    {
        setTriggeredOnMouseDown(false);
        g.drawTextFitted(text, margin, 0, w - 2 * margin, h, Justification::centred, 1, 0.7f);
    }
}

void StandardButton::paintGloss(GraphicsContext& g)
{
    // The sheen is stretched to the button's size. Without the image the button is simply drawn
    // without it; otherwise each fetch is paired with the release below.
    Image* gloss = ImageCache::getFromMemory(standardButtonGlossPng, standardButtonGlossPngSize);

    if (gloss == nullptr)
        return;

    g.setOpacity(0.4f);
    g.drawImage(gloss, 0, 0, getWidth(), getHeight(), 0, 0, gloss->getWidth(), gloss->getHeight());
    ImageCache::release(gloss);
}
