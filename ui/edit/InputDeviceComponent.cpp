/*
 * Shows an input device as a tag whose height picks a track and whose horizontal place decides
 * whether it is connected. Both positions pass through setPosition(), which clamps them and has
 * updateOutline() move the component and build a single path for tag and arm; that path then
 * serves painting and hit testing alike. A drag changes the positions held here but not the
 * device's, and mouseUp() compares the two before it writes them back. In the other direction
 * updateFromDevice() reads the device, and holds off while the mouse button is down.
 */
#include "ui/edit/InputDeviceComponent.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/Justification.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/GlowEffect.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "model/Edit.h"
#include "playback/InputDevice.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"
#include "ui/edit/InputDeviceDrawComponent.h"
#include "ui/edit/InputsPanel.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
struct Point
{
    double x, y;
};

Point operator+(Point a, Point b) { return { a.x + b.x, a.y + b.y }; }
Point operator*(Point a, double k) { return { a.x * k, a.y * k }; }

/** Where a ray from inside the convex tag first leaves it. */
struct Exit
{
    bool found = false;
    int edge = 0;
    double along = 0.0, t = 0.0; // along the edge (0..1) and along the ray
    Point at { 0.0, 0.0 };
};

// Solves origin + dir * t = a + e * s for each edge by cross products and keeps the hit with the
// smallest positive t. If no edge is hit, found stays false and the other fields keep their
// defaults.
Exit findExit(const Point* v, int n, Point origin, Point dir)
{
    Exit best;
    for (int i = 0; i < n; ++i)
    {
        const Point a = v[i], b = v[(i + 1) % n];
        const Point e { b.x - a.x, b.y - a.y };
        const double den = dir.x * e.y - dir.y * e.x;
        // The ray runs parallel to this edge, and the divisions below would blow up.
        if (std::abs(den) < 1.0e-12)
            continue;
        const Point ao { a.x - origin.x, a.y - origin.y };
        const double t = (ao.x * e.y - ao.y * e.x) / den;
        const double s = (ao.x * dir.y - ao.y * dir.x) / den;
        // Hits behind the origin or practically on it are dropped, as are those beyond either end
        // of the edge.
        if (t > 1.0e-9 && s >= 0.0 && s <= 1.0 && (!best.found || t < best.t))
        {
            best.found = true;
            best.edge = i;
            best.along = s;
            best.t = t;
            best.at = origin + dir * t;
        }
    }
    return best;
}

void lineTo(Path& p, Point q) { p.lineTo((float) q.x, (float) q.y); }
} // namespace

InputDeviceComponent::InputDeviceComponent(InputDevice* d, Edit* e)
    : Component(d != nullptr ? d->getAlias() : String()), SelectableComponent(d), device(d), edit(e),
      drawComponent(std::make_unique<InputDeviceDrawComponent>())
{
    setVisible(true);
    setMouseCursor(MouseCursor(MouseCursor::grabbingHandCursor));
    // The icon is borrowed from the main window and never deleted here; without a main window it
    // stays null and paintDevice() skips it.
    if (mainWindow != nullptr)
        icon = (device != nullptr && device->isMidi()) ? mainWindow->midiIconA : mainWindow->audioIconA;
    setAcceptsKeyboardFocus(true);
    addVisibleChild(drawComponent.get());
    outline.setNonZeroWinding(true);
}

// The child is detached while it still exists, since its owning pointer deletes it only after this
// body.
InputDeviceComponent::~InputDeviceComponent() { removeChildComponent(drawComponent.get()); }

String InputDeviceComponent::getTipText()
{
    return "input device - drag up/down and left/right to connect or disconnect this input to a particular "
           "track$inputdevice";
}

InputsPanel* InputDeviceComponent::getPanel() const { return dynamic_cast<InputsPanel*>(getParentComponent()); }

// At least 1, so that the range in clampTrackPosition() is not empty even without an edit or
// tracks.
int InputDeviceComponent::getNumTracks() const { return edit != nullptr ? std::max(1, edit->getNumTracks()) : 1; }

double InputDeviceComponent::clampTrackPosition(double p) const
{
    if (!std::isfinite(p))
        p = 0.5;
    // The whole part is thus a valid track index: with 4 tracks the range is 0.5 to 3.9, so (int)
    // gives 0 to 3.
    return std::max(0.5, std::min(p, getNumTracks() - 0.1));
}

double InputDeviceComponent::clampPanelPosition(double p) { return std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0; }

double InputDeviceComponent::yToTrackPosition(int y) const
{
    if (auto* panel = getPanel())
        return panel->yToTrackPosition(y);
    return edit != nullptr ? edit->yToTrackPosition(y) : 0.0;
}

void InputDeviceComponent::setPosition(double newPanelPosition, double newTrackPosition)
{
    panelPosition = clampPanelPosition(newPanelPosition);
    trackPosition = clampTrackPosition(newTrackPosition);
    updateOutline();
}

void InputDeviceComponent::updateFromDevice(Edit* e)
{
    // While the button is down the position belongs to the drag, and reading the device here would
    // pull the box from under the mouse.
    if (device == nullptr || isMouseButtonDown())
        return;
    if (e != nullptr)
        edit = e;

    if (!device->isConnectedToTrack() && !needsPlacement)
    {
        // The box stays where it is on screen; what moved is the tracks.
        setPosition(device->getPanelPosition(), yToTrackPosition(getY() + getHeight() / 2));
        // The clamped value is stored, so the device agrees with what the box shows.
        device->setTargetTrackPosition(edit, trackPosition);
    }
    else
    {
        setPosition(device->getPanelPosition(), device->getTargetTrackPosition(edit));
        needsPlacement = false;
    }
}

void InputDeviceComponent::forceUpdateFromDevice(Edit* e)
{
    // If the update returns early because the button is down, the flag stays set and the next
    // update still places the box from the device.
    needsPlacement = true;
    updateFromDevice(e);
}

void InputDeviceComponent::selectedObjectChanged()
{
    if (device == nullptr)
        return;
    setPosition(device->getPanelPosition(), device->getTargetTrackPosition(edit));
}

void InputDeviceComponent::selectionStateChanged() { repaint(); }

// Half a pixel is added to test the pixel's centre rather than its top left corner.
bool InputDeviceComponent::hitTest(int x, int y) { return outline.contains((float) x + 0.5f, (float) y + 0.5f); }

void InputDeviceComponent::keyStateChanged()
{
    // A MIDI input plays notes from the computer keys while its box has the focus.
    if (device == nullptr || !device->pollKeyboardInput())
        Component::keyStateChanged();
}

void InputDeviceComponent::resized() { drawComponent->setBounds(0, 0, getWidth(), getHeight()); }

// Rebuilds bounds, box place and outline from the two positions. Each way out calls resized(), so
// the drawing child covers the component even when no arm is drawn.
void InputDeviceComponent::updateOutline()
{
    const int parentWidth = getParentComponent() != nullptr ? getParentComponent()->getWidth() : getWidth();
    const double centreY = edit != nullptr ? edit->trackPositionToY(trackPosition) : 40.0;
    // floor, not round: a box placed from a y and read back lands where it was
    setBounds(0, (int) std::floor(centreY - 40.0), parentWidth, 80);

    const double w = getWidth(), h = getHeight();
    // At a width of 200 the whole run is 40 pixels: panel position 0 puts the box at x 2, 0.5 at
    // 22 and 1 at 42.
    boxLeft = (int) (panelPosition * w * horizontalRange + 2.0);
    const double s = std::min(0.45 * w, 0.95 * h);
    const double x0 = boxLeft, y0 = (h - s) / 2.0;
    // The corners run clockwise on screen from the top left. Corner 2 is the tip on the right and
    // corner 5 the notch in the left side; the joining code below relies on this order.
    const Point tag[6] = {
        { x0, y0 },     { x0 + 0.85 * s, y0 },          { x0 + s, y0 + s / 2.0 }, { x0 + 0.85 * s, y0 + s },
        { x0, y0 + s }, { x0 + 0.15 * s, y0 + s / 2.0 }
    };

    outline.clear();
    // Where the arm is added as a subpath of its own it overlaps the tag, and an even-odd rule
    // would leave that overlap hollow.
    outline.setNonZeroWinding(true);
    auto addTag = [&] {
        outline.startNewSubPath((float) tag[0].x, (float) tag[0].y);
        for (int i = 1; i < 6; ++i)
            lineTo(outline, tag[i]);
        outline.closeSubPath();
    };

    if (w <= 0.0 || h <= 0.0 || s <= 0.0)
    {
        resized();
        return;
    }

    // The same limit with the same comparison as in mouseUp(), so the arm shows exactly when a
    // release would connect; 0.7 itself is not connected.
    if (panelPosition <= connectedFrom || edit == nullptr)
    {
        addTag();
        resized();
        return;
    }

    // The connection arm, from the box's centre to the middle of its track.
    const double trackCentre = std::round(edit->trackPositionToY((int) trackPosition + 0.5)) - getY();
    // The track may lie partly outside the component, so the arm's end is kept between 10 and 65
    // for the usual height of 80.
    const double ty = std::clamp(trackCentre, 10.0, std::max(10.0, h - 15.0));
    const Point from { x0 + s / 2.0, h / 2.0 };
    const Point to { 0.95 * w, ty };
    const double len = std::hypot(to.x - from.x, to.y - from.y);
    // The arrow head alone is s / 2 long, so there is no room for an arm.
    if (len <= s / 2.0)
    {
        addTag();
        resized();
        return;
    }
    // u points along the arm and n across it. The shaft reaches 0.1 * s to each side, the head 0.3
    // * s, and the head begins at distance d from the centre.
    const Point u { (to.x - from.x) / len, (to.y - from.y) / len };
    const Point n { -u.y, u.x };
    const double d = len - s / 2.0;

    Exit exits[2];
    const double sides[2] = { -1.0, 1.0 };
    // Each side of the shaft is followed from inside the tag to the edge where it comes out, which
    // is where the two outlines are joined.
    for (int i = 0; i < 2; ++i)
        exits[i] = findExit(tag, 6, from + n * (0.1 * s * sides[i]), u);

    // Edge plus fraction is a place on the way round the tag. With a width of 200, panel position
    // 1 and a level arm, the upper side leaves at 1.8 and the lower at 2.2, so the upper is met
    // first and the tip between them is left out.
    const double pos0 = exits[0].edge + exits[0].along, pos1 = exits[1].edge + exits[1].along;
    const int first = pos0 <= pos1 ? 0 : 1, second = 1 - first;

    if (!exits[0].found || !exits[1].found || exits[first].edge > exits[second].edge)
    {
        // Not expected for an arm pointing right; the union still hits and fills right.
        addTag();
        const double base = d;
        outline.startNewSubPath((float) (from + n * (0.1 * s * sides[first])).x,
                                (float) (from + n * (0.1 * s * sides[first])).y);
        lineTo(outline, from + u * base + n * (0.1 * s * sides[first]));
        lineTo(outline, from + u * base + n * (0.3 * s * sides[first]));
        lineTo(outline, to);
        lineTo(outline, from + u * base + n * (0.3 * s * sides[second]));
        lineTo(outline, from + u * base + n * (0.1 * s * sides[second]));
        lineTo(outline, from + n * (0.1 * s * sides[second]));
        outline.closeSubPath();
        resized();
        return;
    }

    const Exit& a = exits[first];
    const Exit& b = exits[second];
    // If the head begins before the shaft has left the tag, the shaft ends at its exit instead of
    // running back into the tag.
    const double baseA = std::max(d, a.t), baseB = std::max(d, b.t);

    outline.startNewSubPath((float) tag[0].x, (float) tag[0].y);
    // One closed walk: tag corners up to the first exit, out along the shaft, round the head, back
    // to the second exit, then the remaining corners. In the level example these are corners 0 and
    // 1 before the arm and 3, 4 and 5 after it.
    for (int i = 1; i <= a.edge; ++i)
        lineTo(outline, tag[i]);
    lineTo(outline, a.at);
    lineTo(outline, from + n * (0.1 * s * sides[first]) + u * baseA);
    lineTo(outline, from + u * d + n * (0.3 * s * sides[first]));
    lineTo(outline, to);
    lineTo(outline, from + u * d + n * (0.3 * s * sides[second]));
    lineTo(outline, from + n * (0.1 * s * sides[second]) + u * baseB);
    lineTo(outline, b.at);
    for (int i = b.edge + 1; i < 6; ++i)
        lineTo(outline, tag[i]);
    outline.closeSubPath();
    resized();
}

//==============================================================================
void InputDeviceComponent::mouseDown(const MouseEvent& e)
{
    toFront(false);
    mouseDownX = e.x;
    dragStartPanelPosition = panelPosition;
    // Distance from the pressed point to the box's centre, so the box does not jump to the mouse:
    // a press at y 30 of 80 keeps 10.
    mouseDownOffsetY = getHeight() / 2 - e.y;
    selectFromClick(e.mods);
}

void InputDeviceComponent::mouseDrag(const MouseEvent& e)
{
    const double run = horizontalRange * getWidth();
    // The component stays at x 0, so e.x can be compared with the press directly. At a width of
    // 200, 20 pixels to the right add 0.5.
    const double x = run > 0.0 ? dragStartPanelPosition + (e.x - mouseDownX) / run : panelPosition;
    // The component itself moves vertically during the drag, so its current top is added to get
    // the centre in the panel.
    setPosition(x, yToTrackPosition(getY() + e.y + mouseDownOffsetY));
    repaint();

    // Near the top or bottom of the panel the tracks scroll under the box.
    auto* parent = getParentComponent();
    if (edit == nullptr || parent == nullptr)
        return;
    const int parentHeight = parent->getHeight();
    // The step is the distance past the 10 pixel margin, so it grows the further the box goes: a
    // top at y 4 scrolls by 6.
    if (getY() < 10)
        edit->scrollTracksBy(10 - getY(), parentHeight);
    else if (getBottom() > parentHeight - 10)
        edit->scrollTracksBy(-(getBottom() - (parentHeight - 10)), parentHeight);
}

void InputDeviceComponent::mouseUp(const MouseEvent&)
{
    if (device == nullptr)
        return;

    const bool wasConnected = device->isConnectedToTrack();
    const bool nowConnected = panelPosition > connectedFrom;
    // Must be worked out before the device is written, as it compares with the old values. Only
    // the whole track counts: going from 1.2 to 1.8 stays on track 1 and changes nothing.
    const bool assignmentChanged =
        (int) trackPosition != (int) device->getTargetTrackPosition(edit) || wasConnected != nowConnected;

    bool stoppedRecording = false;
    if (assignmentChanged)
        if (auto* transport = TransportControl::getInstance(); transport != nullptr && transport->isRecording())
        {
            // Recording ends before the device gets its new target, so no take changes its track
            // midway.
            transport->stop(false, false);
            stoppedRecording = true;
        }

    device->setTargetTrackPosition(edit, trackPosition);
    device->setPanelPosition(panelPosition);

    if (assignmentChanged)
    {
        if (edit != nullptr)
            edit->markAsChanged(false, true);
        device->sendProgramChange();
    }

    if (!stoppedRecording)
        updateOutline();
}

//==============================================================================
InputDeviceComponent::NameLayout InputDeviceComponent::getNameLayout() const
{
    const int w = getWidth(), h = getHeight();
    NameLayout l;
    l.x = boxLeft;
    // The name begins at the height where the icon's bottom edge lies, 36 pixels down for a height
    // of 80.
    l.y = (int) (0.45 * h);
    l.h = (int) (0.6 * h);
    l.centred = device == nullptr || device->getAlias().length() < 9;
    l.w = (int) ((l.centred ? 0.45 : 0.6) * w);
    return l;
}

void InputDeviceComponent::paintDevice(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    g.setColour(SchemeColours::inputDeviceBackground);
    g.fillPath(outline, AffineTransform::identity);

    if (device != nullptr && mainWindow != nullptr && mainWindow->isSelected(device))
    {
        g.setColour(SchemeColours::selectedFilterOutline);
        g.strokePath(outline, PathStroke(2.0f, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);
    }
    else
    {
        g.setColour(SchemeColours::filterNameText.withAlpha(0.25f));
        g.strokePath(outline, PathStroke(0.7f, PathStroke::mitered, PathStroke::butt), AffineTransform::identity);
    }

    if (icon != nullptr)
    {
        const int ix = boxLeft + ((int) (0.4 * w) - icon->getWidth()) / 2;
        const int iy = (int) (0.45 * h) - icon->getHeight();
        g.setOpacity(1.0f);
        g.drawImageAt(icon, ix, iy);
    }

    if (device == nullptr)
        return;

    const NameLayout l = getNameLayout();
    // The name goes into a transparent image first, so that the glow follows the letters and not
    // the box behind them. The inner block ends its drawing context before the effect uses the
    // image.
    Image text(w, h, true);
    {
        GraphicsContext tg(text);
        Font f(10.0f, Font::bold);
        f.setHorizontalScale(0.85f);
        tg.setFont(f);
        tg.setColour(SchemeColours::filterNameText.withAlpha(0.8f));
        const int flags = l.centred ? (Justification::horizontallyCentred | Justification::top)
                                    : (Justification::left | Justification::top);
        tg.drawTextFitted(device->getAlias(), l.x, l.y, l.w, l.h, Justification(flags), 256, 0.7f);
    }
    GlowEffect glow;
    glow.setGlowProperties(2.0f, 0.8f, SchemeColours::inputDeviceBackground.brighter(0.09f));
    glow.applyEffect(text, g);
}
