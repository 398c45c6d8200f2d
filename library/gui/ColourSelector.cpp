/*
 * Lets the user pick a colour with alpha and keeps its controls in step. The selector stores the
 * colour together with its hue, saturation and brightness; the square and the strip hold
 * references to those three floats, so they read new values without being handed them. A view
 * turns a drag into fractions and sends them to a setter of the selector, while a moved slider
 * comes in through changeCallback(). Both paths store the new state first and then call update(),
 * which writes the sliders, places the markers and tells the listeners.
 */
#include "library/gui/ColourSelector.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/graphics/Path.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"

#include <algorithm>
#include <cmath>

namespace VOKA
{

namespace
{
float clamp01(float f) noexcept { return std::min(1.0f, std::max(0.0f, f)); }

// Markers sit on the nearest pixel; halves go to the even one.
int nearestEven(float f) noexcept { return (int) std::nearbyint(f); }
} // namespace

//==============================================================================
ColourComponentSlider::ColourComponentSlider(const String& name) : Slider(name, false) { setRange(0.0, 255.0, 1.0); }

// Reads the text as hex, the form getTextFromValue() writes: typing 80 sets the slider to 128.
void ColourComponentSlider::setValueFromText(const String& text) { setValue((double) text.parseHex64(), true, false); }

String ColourComponentSlider::getTextFromValue() { return String::format("%02X", (unsigned int) (int) getValue()); }

//==============================================================================
ColourSpaceMarker::ColourSpaceMarker() { setReceivesMouseClicks(false); }

void ColourSpaceMarker::paint(GraphicsContext& g)
{
    g.setColour(Colour::greyLevel(0.1f));
    g.drawEllipse(1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 1.0f);
    g.setColour(Colour::greyLevel(0.9f));
    g.drawEllipse(2.0f, 2.0f, (float) getWidth() - 4.0f, (float) getHeight() - 4.0f, 1.0f);
}

HueSelectorMarker::HueSelectorMarker() { setReceivesMouseClicks(false); }

void HueSelectorMarker::paint(GraphicsContext& g)
{
    const float w = (float) getWidth(), hgt = (float) getHeight();
    Path p;
    p.addTriangle(1.0f, 1.0f, w * 0.3f, hgt * 0.5f, 1.0f, hgt - 1.0f);
    p.addTriangle(w - 1.0f, 1.0f, w * 0.7f, hgt * 0.5f, w - 1.0f, hgt - 1.0f);
    g.setColour(Colour::greyLevel(0.2f));
    g.fillPath(p, AffineTransform::identity);
}

//==============================================================================
ColourSpaceView::ColourSpaceView(ColourSelector& o, float& hue, float& sat, float& bri)
    : Component("colour space"), owner(o), h(hue), s(sat), v(bri), lastHue(hue)
{
    marker = new ColourSpaceMarker();
    addChildComponent(marker);
    marker->setVisible(true);
    setMouseCursor(MouseCursor(MouseCursor::crossCursor));
}

ColourSpaceView::~ColourSpaceView()
{
    removeChildComponent(marker);
    delete marker;
}

void ColourSpaceView::paint(GraphicsContext& g)
{
    const int w = getWidth() - edge * 2, ht = getHeight() - edge * 2;
    if (w <= 0 || ht <= 0)
        return;

    // Rounding down to even pixels keeps the 2 by 2 cells on one grid whatever the clip area, so a
    // partial repaint matches a full one. With edge at 7 the first column starts at 6, where the
    // saturation would be slightly below 0; clamp01() makes it 0.
    const int left = std::max(edge, g.getClipLeft()) & ~1;
    const int top = std::max(edge, g.getClipTop()) & ~1;
    const int right = std::min(getWidth() - edge, g.getClipRight());
    const int bottom = std::min(getHeight() - edge, g.getClipBottom());

    for (int y = top; y < bottom; y += 2)
    {
        const float bri = clamp01(1.0f - (float) (y - edge) / (float) ht);
        for (int x = left; x < right; x += 2)
        {
            const float sat = clamp01((float) (x - edge) / (float) w);
            g.setColour(Colour(h, sat, bri, 1.0f));
            g.fillRect(x, y, 2, 2);
        }
    }
}

void ColourSpaceView::mouseDown(const MouseEvent& e) { mouseDrag(e); }

// Positions are not limited here: a drag past the border gives a fraction outside 0..1, which the
// owner's setter clamps. At a width of 214, x = 107 gives (107 - 7) / 200 = 0.5.
void ColourSpaceView::mouseDrag(const MouseEvent& e)
{
    const float w = (float) (getWidth() - edge * 2), ht = (float) (getHeight() - edge * 2);
    if (w <= 0.0f || ht <= 0.0f)
        return;
    owner.setSaturationAndBrightness((float) (e.x - edge) / w, 1.0f - (float) (e.y - edge) / ht);
}

void ColourSpaceView::updateIfNeeded()
{
    // The square's colours depend on the hue alone; a change of saturation or brightness just
    // moves the marker and needs no repaint of the cells.
    if (lastHue != h)
    {
        lastHue = h;
        repaint();
    }
}

void ColourSpaceView::resized()
{
    // The marker is twice edge wide, so leaving edge out of its left position puts its centre on
    // the matching pixel: at width 214 and saturation 0.5 it starts at 100 and is centred on 107,
    // the x that mouseDrag() maps to 0.5.
    marker->setBounds(nearestEven((float) (getWidth() - edge * 2) * s),
                      nearestEven((float) (getHeight() - edge * 2) * (1.0f - v)), edge * 2, edge * 2);
}

//==============================================================================
HueSelectorComp::HueSelectorComp(ColourSelector& o, float& hue, float& sat, float& bri)
    : Component("hue"), owner(o), h(hue), s(sat), v(bri)
{
    marker = new HueSelectorMarker();
    addChildComponent(marker);
    marker->setVisible(true);
}

HueSelectorComp::~HueSelectorComp()
{
    removeChildComponent(marker);
    delete marker;
}

void HueSelectorComp::paint(GraphicsContext& g)
{
    const int ht = getHeight() - edge * 2;
    if (ht <= 0)
        return;

    const int bottom = std::min(getHeight() - edge, g.getClipBottom());
    const int top = std::max(edge, g.getClipTop());

    // Both ends are drawn: at a height of 114 the rows run from 107, hue 1, up to 7, hue 0.
    for (int y = bottom; y >= top; --y)
    {
        g.setColour(Colour((float) (y - edge) / (float) ht, 1.0f, 1.0f, 1.0f));
        g.fillRect(edge, y, getWidth() - edge * 2, 1);
    }
}

void HueSelectorComp::mouseDown(const MouseEvent& e) { mouseDrag(e); }

void HueSelectorComp::mouseDrag(const MouseEvent& e)
{
    const float ht = (float) (getHeight() - edge * 2);
    if (ht > 0.0f)
        owner.setHue((float) (e.y - edge) / ht);
}

void HueSelectorComp::resized()
{
    marker->setBounds(0, nearestEven((float) (getHeight() - edge * 2) * h), getWidth(), edge * 2);
}

//==============================================================================
ColourSelector::ColourSelector() : Component("colour selector"), colour((uint32) 0)
{
    // h, s and v must be set before the views are built, because ColourSpaceView copies the hue
    // into lastHue in its constructor.
    colour.getHSB(h, s, v);

    const char* const names[] = { "red", "green", "blue", "alpha" };
    for (int i = 0; i < 4; ++i)
    {
        sliders[i] = new ColourComponentSlider(names[i]);
        addChildComponent(sliders[i]);
        sliders[i]->setVisible(true);
    }

    for (int i = 3; i >= 0; --i)
        static_cast<ChangeBroadcaster*>(sliders[i])->addListener(this);

    colourSpace = new ColourSpaceView(*this, h, s, v);
    addChildComponent(colourSpace);
    colourSpace->setVisible(true);

    hueSelector = new HueSelectorComp(*this, h, s, v);
    addChildComponent(hueSelector);
    hueSelector->setVisible(true);

    // Uses the sliders and both views without null checks, so it has to come last.
    update();
}

ColourSelector::~ColourSelector()
{
    for (auto* slider : sliders)
        static_cast<ChangeBroadcaster*>(slider)->removeListener(this);

    deleteAllChildren();
}

void ColourSelector::setCurrentColour(const Colour& newColour)
{
    if (newColour != colour)
    {
        colour = newColour;
        colour.getHSB(h, s, v);
        update();
    }
}

void ColourSelector::setHue(float newHue)
{
    newHue = clamp01(newHue);
    if (newHue != h)
    {
        h = newHue;
        // The colour is rebuilt from h, s and v, but h is not read back from it. For black or grey
        // the hue does not show in the colour, so the stored h is what keeps the user's choice and
        // the marker's place.
        colour = Colour(h, s, v, colour.getFloatAlpha());
        update();
    }
}

void ColourSelector::setSaturationAndBrightness(float newSaturation, float newBrightness)
{
    newSaturation = clamp01(newSaturation);
    newBrightness = clamp01(newBrightness);
    if (newSaturation != s || newBrightness != v)
    {
        s = newSaturation;
        v = newBrightness;
        colour = Colour(h, s, v, colour.getFloatAlpha());
        update();
    }
}

String ColourSelector::getColourText() const
{
    // Alpha comes first: opaque red gives #FFFF0000.
    return String::format("#%02X%02X%02X%02X", (unsigned int) colour.getAlpha(), (unsigned int) colour.getRed(),
                          (unsigned int) colour.getGreen(), (unsigned int) colour.getBlue());
}

void ColourSelector::update()
{
    sliders[0]->setValue((double) colour.getRed(), true, false);
    sliders[1]->setValue((double) colour.getGreen(), true, false);
    sliders[2]->setValue((double) colour.getBlue(), true, false);
    sliders[3]->setValue((double) colour.getAlpha(), true, false);

    colourSpace->updateIfNeeded();
    // resized() is called for its marker placement; the views' own bounds stay as they are.
    colourSpace->resized();
    hueSelector->resized();

    repaintArea(0, 0, getWidth(), colourSpace->getY());
    broadcastChange(this);
}

void ColourSelector::changeCallback(void*)
{
    // The source is ignored and all four sliders are read. If they match the stored colour, h, s
    // and v are left alone, which keeps a hue that black or grey cannot carry.
    const Colour newColour((uint8) (int) sliders[0]->getValue(), (uint8) (int) sliders[1]->getValue(),
                           (uint8) (int) sliders[2]->getValue(), (uint8) (int) sliders[3]->getValue());
    if (newColour != colour)
    {
        colour = newColour;
        colour.getHSB(h, s, v);
        update();
    }
}

void ColourSelector::resized()
{
    // At 400 high the square takes rows 50 to 300 and the four sliders, 20 each, rows 310 to 390.
    // The strip is placed from the square's new bounds, so the square has to be set first.
    colourSpace->setBounds(fractionOfWidth(0.025f), 50, fractionOfWidth(0.8f), getHeight() - 150);
    hueSelector->setBounds(colourSpace->getRight() + 4, colourSpace->getY(),
                           fractionOfWidth(0.95f) - colourSpace->getRight() + 4, colourSpace->getHeight());

    int y = getHeight() - 90;
    for (auto* slider : sliders)
    {
        slider->setBounds(fractionOfWidth(0.2f), y, fractionOfWidth(0.72f), 20);
        y += 20;
    }
}

void ColourSelector::paint(GraphicsContext& g)
{
    g.fillAll(Colour((uint32) 0xffffffff));

    g.setColour(colour);
    g.fillRect(fractionOfWidth(0.05f), 6, fractionOfWidth(0.9f), 30);

    g.setColour(Colour((uint32) 0xffffffff).blendedOver(colour).blackOrWhiteContrast());
    g.setFont(14.0f, Font::bold);
    g.drawText(getColourText(), 0, 6, getWidth(), 30, Justification(Justification::centred), false);

    g.setColour(Colour((uint32) 0xff000000));
    g.setFont(11.0f, 0);
    // Each label takes its row from its slider's bounds and ends 8 pixels left of it, so it
    // follows the layout made in resized().
    for (auto* slider : sliders)
        g.drawText(slider->getName() + ":", 0, slider->getY(), slider->getX() - 8, slider->getHeight(),
                   Justification(Justification::centredRight), false);
}

} // namespace VOKA
