/*
 * Turns mouse gestures into fader and pan changes and paints the fader line with its pan diamond.
 * The values are not stored here: they are read from the subclass through getVolumePosition and
 * getPan and written back through the setters. The top of the diamond's band, panMarkerTop, is
 * shared state: paint and mouseDown work it out from the volume, and the hover and press tests
 * compare against it. A press goes to the parent first, then pans, opens the floating scale, or
 * both.
 */
#include "ui/VolumeControlComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/graphics/RectangleList.h"
#include "library/gui/Desktop.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "ui/FloatingVolumeControl.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;
using SchemeColours::volPanFilterLine;
using SchemeColours::volPanFilterLineOver;

namespace
{
bool hasKeyModifier(const ModifierKeys& mods)
{
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
}
} // namespace

VolumeControlComponent::VolumeControlComponent(const Colour& background)
    : Component("volume"), backgroundColour(background)
{
    setOpaque(background.isOpaque());
    setRepaintOnMouseMoves(true);
}

VolumeControlComponent::~VolumeControlComponent() = default;

float VolumeControlComponent::computePanMarkerTop()
{
    // The line runs over height - 1 so that volume 0 still lands on the last row. With a height of
    // 101 and a volume of 0.5 it lies at 50, and the 9-high band centred on it starts at 45.5.
    const float lineY = (getHeight() - 1) * (1.0f - getVolumePosition(false));
    return lineY - 0.5f * panMarkerHeight;
}

bool VolumeControlComponent::isOverPanStrip(int y) const
{
    // One extra pixel above and below makes the thin diamond easier to hit: a band starting at
    // 45.5 takes y from 45 to 55.
    return y >= panMarkerTop - 1.0f && y < panMarkerTop + panMarkerHeight + 1.0f;
}

//==============================================================================
void VolumeControlComponent::mouseMove(const MouseEvent& e)
{
    const bool over = isOverPanStrip(e.y);
    if (over != mouseOverPanStrip)
    {
        mouseOverPanStrip = over;
        repaint();
    }
}

void VolumeControlComponent::mouseExit(const MouseEvent&) { mouseOverPanStrip = false; }

MouseCursor VolumeControlComponent::getMouseCursor()
{
    if (!mouseOverPanStrip)
        return MouseCursor(MouseCursor::verticalResizeCursor);

    // A modifier over the diamond shows another cursor because mouseDown then opens the popup as
    // well.
    return MouseCursor(hasKeyModifier(ModifierKeys::getCurrentModifiers()) ? MouseCursor::moveCursor
                                                                           : MouseCursor::horizontalResizeCursor);
}

void VolumeControlComponent::passToParent(const MouseEvent& e)
{
    // A press on the control also selects what its parent shows, but never toggles.
    if (Component* parent = getParentComponent())
    {
        const MouseEvent relative = e.getEventRelativeTo(parent);
        const int flags = relative.mods.getRawFlags() & ~(ModifierKeys::ctrlModifier | ModifierKeys::commandModifier);
        parent->mouseDown(MouseEvent(relative.x, relative.y, ModifierKeys(flags), parent));
    }
}

void VolumeControlComponent::showPopup()
{
    auto* popup = new FloatingVol(*this, getVolumePosition(true));
    popup->showBeside(this, getRootComponent(), -popup->getWidth(), 0);
    popupShown = true;
}

void VolumeControlComponent::mouseDown(const MouseEvent& e)
{
    popupShown = false;
    // The volume may have changed since the last paint, so the band is worked out again before the
    // press is tested against it.
    panMarkerTop = computePanMarkerTop();
    pressOnPanStrip = isOverPanStrip(e.y);

    // The parent's handler may delete this control, for example by rebuilding its contents, so no
    // member is touched afterwards until the handle has been checked.
    const ComponentHandle<> self(this);
    passToParent(e);
    if (!self)
        return;

    // Read after the parent has reacted, so the drag starts from the pan as it stands once the
    // selection is done.
    panAtMouseDown = getPan(true);
    mouseDownX = e.x;

    if (hasKeyModifier(e.mods) || !pressOnPanStrip)
        showPopup();
}

void VolumeControlComponent::mouseDrag(const MouseEvent& e)
{
    if (pressOnPanStrip)
    {
        // Generous on a narrow control, but never more than the screen leaves either side.
        const Rectangle screen = Desktop::getInstance().getAllMonitorDisplayAreas().getBounds();
        const int pressScreenX = getScreenX() + mouseDownX;
        const int room = std::min({ 400, pressScreenX - screen.getX(), screen.getRight() - pressScreenX });
        // Pixels of travel for a pan change of 1. A 20-wide control pressed 300 pixels from the
        // nearer screen edge gets max(15, 148) = 148, so 74 pixels to the right add 0.5. Close to
        // an edge the second term shrinks or goes negative, and three quarters of the width takes
        // over.
        const float range = std::max(static_cast<float>(std::lround(0.75 * getWidth())), (room - 4) / 2.0f);

        if (range > 0.0f)
            setPan(std::clamp(panAtMouseDown + (e.x - mouseDownX) / range, -1.0f, 1.0f));
        repaint();
    }
    else if (!popupShown)
    {
        showPopup();
    }
}

void VolumeControlComponent::mouseWheelMove(const MouseEvent& e, float increment)
{
    if (!handlesMouseWheel())
    {
        Component::mouseWheelMove(e, increment);
        return;
    }

    const ComponentHandle<> self(this);
    passToParent(e);
    if (!self)
        return;

    if (hasKeyModifier(e.mods))
        setPan(std::clamp(getPan(true) + 0.15f * increment, -1.0f, 1.0f));
    else
        setVolumePosition(std::clamp(getVolumePosition(true) + 0.1f * increment, 0.0f, 1.0f));
    repaint();
}

//==============================================================================
void VolumeControlComponent::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    const float lineY = (h - 1) * (1.0f - getVolumePosition(false));
    // Pan -1 maps to x 0, 0 to the middle and 1 to the full width.
    panMarkerX = w * (0.5f * getPan(false) + 0.5f);
    panMarkerTop = lineY - 0.5f * panMarkerHeight;

    const bool hovering = isMouseOverOrDragging() && !mouseOverPanStrip;

    g.fillAll(backgroundColour);
    if (hovering)
        g.fillAll(backgroundColour.blendedOver(volPanFilterLineOver.withAlpha(0.4f)));

    const Colour level = hovering ? backgroundColour.blendedOver(volPanFilterLineOver.withAlpha(0.3f))
                                  : backgroundColour.blendedOver(volPanFilterLine.withAlpha(0.2f));
    g.setColour(level);
    g.fillRect(0.0f, lineY, static_cast<float>(w), h - lineY);

    g.setColour(mouseOverPanStrip ? volPanFilterLineOver : volPanFilterLine);
    g.fillRect(0.0f, lineY, static_cast<float>(w), 2.0f);

    Path diamond;
    diamond.startNewSubPath(panMarkerX, panMarkerTop);
    diamond.lineTo(panMarkerX + panMarkerHalfWidth, lineY);
    diamond.lineTo(panMarkerX, panMarkerTop + panMarkerHeight);
    diamond.lineTo(panMarkerX - panMarkerHalfWidth, lineY);
    diamond.closeSubPath();
    g.fillPath(diamond, AffineTransform::identity);

    g.setColour(backgroundColour.blendedOver(volPanFilterLine.withAlpha(0.1f)));
    g.drawRect(0, 0, w, h, 1);

    yieldForAudioThread();
}
