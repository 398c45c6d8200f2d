/*
 * Turns the mouse's angle around a dial into a value within a range, and draws that value as a
 * pointer and a text. resized works out the centre, radius and dial shape that dragging, hit
 * testing and painting rely on, so the control needs a size before it can react. Drags,
 * double-clicks and setValue all end in storeValue, which expects a clamped value and updates the
 * text, the display and the listeners together.
 */
#include "ui/CircularKnob.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseEvent.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
constexpr float pi = 3.14159265358979f;
}

CircularKnob::CircularKnob(const char* name, float minimumValue, float maximumValue, const char* help)
    : Component(name), minimum(minimumValue), maximum(maximumValue), value(minimumValue), helpText(help)
{}

CircularKnob::~CircularKnob() = default;

void CircularKnob::setValue(float newValue) { storeValue(std::clamp(newValue, minimum, maximum)); }

void CircularKnob::storeValue(float v)
{
    // Stops repeated repaints and broadcasts, for instance while the mouse moves on past an end of
    // the range.
    if (v == value)
        return;

    value = v;
    // Value and text are both up to date before the broadcast, so a listener can read either. The
    // virtual getTextFromValue lets a subclass choose the format.
    valueText = getTextFromValue(value);
    repaint();
    broadcastChange(this);
}

String CircularKnob::getTextFromValue(float v) { return String(v, 2); }

String CircularKnob::getTipText() { return helpText; }

void CircularKnob::dragTo(int x, int y)
{
    const float dx = static_cast<float>(x) - centreX;
    const float dy = static_cast<float>(y) - centreY;

    // A pointer this short has no meaningful angle.
    if (std::hypot(dx, dy) <= 4.0f)
        return;

    const float angle = std::atan2(dx, -dy); // 0 at the top, clockwise
    // Maps the angle to 0..1 across the dial without its bottom gap. With gapAngle at 0.3 pi, -0.7
    // pi gives 0, the top gives 0.7 / 1.4 = 0.5 and 0.7 pi gives 1. Angles inside the gap fall
    // outside 0..1, and the clamp sends them to the nearer end.
    const float proportion = (angle - gapAngle + pi) / (2.0f * (pi - gapAngle));
    storeValue(std::clamp(proportion * (maximum - minimum) + minimum, minimum, maximum));
}

void CircularKnob::mouseDrag(const MouseEvent& e) { dragTo(e.x, e.y); }

void CircularKnob::mouseUp(const MouseEvent& e) { dragTo(e.x, e.y); }

// A range without 0 resets to its nearest end: 20 to 100 gives 20.
void CircularKnob::mouseDoubleClick(const MouseEvent&) { storeValue(std::clamp(0.0f, minimum, maximum)); }

void CircularKnob::mouseEnter(const MouseEvent&) { repaint(); }

void CircularKnob::mouseExit(const MouseEvent&) { repaint(); }

// Just the disc takes the mouse; the corners and the label above it don't.
bool CircularKnob::hitTest(int x, int y)
{
    return std::hypot(static_cast<float>(x) - centreX, static_cast<float>(y) - centreY) < radius;
}

void CircularKnob::resized()
{
    centreX = getWidth() / 2.0f;
    centreY = getHeight() / 2.0f;
    radius = std::min(centreX, centreY) - 6.0f;

    auto pointAt = [this](float a) {
        return std::make_pair(centreX + radius * std::sin(a), centreY - radius * std::cos(a));
    };

    sweepShape.clear();
    sweepShape.startNewSubPath(centreX, centreY);

    // Angles run clockwise from the top: 1.3 pi is at the lower left, 2.7 pi at the lower right.
    const float start = pi + gapAngle;
    const float end = 3.0f * pi - gapAngle;
    for (float a = start; a < end; a += 0.05f)
    {
        const auto p = pointAt(a);
        sweepShape.lineTo(p.first, p.second);
    }
    // The steps of 0.05 stop short of the end, so the exact end point is added by itself.
    const auto last = pointAt(end);
    sweepShape.lineTo(last.first, last.second);
    sweepShape.closeSubPath();
}

void CircularKnob::paint(GraphicsContext& g)
{
    const bool active = isMouseOverOrDragging();

    g.setColour(Colour(0xFF98FB98u).withAlpha(active ? 0.7f : 0.3f));
    g.fillPath(sweepShape, AffineTransform::identity);

    const float range = maximum - minimum;
    const float f = range != 0.0f ? (value - minimum) / range : 0.0f;
    // Here angles start at the right, unlike in dragTo. f = 0 gives 0.8 pi, lower left; 0.5 gives
    // 1.5 pi, the top.
    const float theta = gapAngle + pi / 2.0f + 2.0f * f * (pi - gapAngle);

    g.setColour(Colour(0xFF000000u).withAlpha(active ? 1.0f : 0.5f));
    g.drawLine(centreX, centreY, centreX + radius * std::cos(theta), centreY + radius * std::sin(theta),
               pointerThickness);

    Font font(radius * 0.8f, Font::plain);
    font.setHorizontalScale(0.85f);
    g.setFont(font);

    const int valueTop = static_cast<int>(centreY + 0.6f * radius);
    g.drawText(valueText, 0, valueTop, getWidth(), getHeight() - valueTop,
               Justification(Justification::horizontallyCentred | Justification::top), false);

    // The label sits in the room above the dial. A box starting above the
    // component cut the label's top off (the sampler's knobs, 63 pixels
    // high), so it starts inside, and shrinks to the room there is.
    const int labelTop = std::max(0, static_cast<int>(centreY - 2.0f * radius));
    // At 63 pixels high, and at least as wide, the radius is 25.5 and labelTop 0, leaving 6
    // pixels; the 20.4 pixel font shrinks to 6.
    const float roomAboveDial = centreY - radius - static_cast<float>(labelTop);
    if (roomAboveDial < font.getHeight())
    {
        font.setHeight(std::max(1.0f, roomAboveDial));
        g.setFont(font);
    }
    g.drawText(getName(), 0, labelTop, getWidth(), getHeight() - labelTop,
               Justification(Justification::horizontallyCentred | Justification::top), false);
}
