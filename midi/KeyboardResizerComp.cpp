/*
 * Draws an arrow handle that zooms the keyboard it refers to. It keeps only hover, press and drag
 * flags; the zoom state lives in KeyboardComp, which gets each position in its own coordinates.
 * Dragging here always zooms, whatever modifiers are held.
 */
#include "midi/KeyboardResizerComp.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "midi/KeyboardComp.h"

using namespace VOKA;

KeyboardResizerComp::KeyboardResizerComp(KeyboardComp& k, bool top)
    : Component(top ? "keyboard top resizer" : "keyboard bottom resizer"), isTop(top ? 1 : 0), keyboard(k)
{}

KeyboardResizerComp::~KeyboardResizerComp() = default;

String KeyboardResizerComp::getTipText() { return "drag this button up/down to rescale the midi keyboard"; }

MouseCursor KeyboardResizerComp::getMouseCursor() { return MouseCursor(MouseCursor::verticalResizeCursor); }

// Goes through screen positions, as the handle lies outside the keyboard. With the handle at
// screen y 80 and the keyboard at 100, a press at 5 becomes -15. That counts as the upper half, so
// the bottom edge is held.
int KeyboardResizerComp::toKeyboardY(int y) const { return y + getScreenY() - keyboard.getScreenY(); }

void KeyboardResizerComp::paint(GraphicsContext& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour(Colour(0xffffffffu).withAlpha(over || pressed ? 0.5f : 0.2f));
    g.fillAll();

    Path p;
    if (isTop != 0)
        p.addTriangle(0.35f * w, 0.7f * h, 0.65f * w, 0.7f * h, 0.5f * w, 0.2f * h);
    else
        p.addTriangle(0.35f * w, 0.3f * h, 0.65f * w, 0.3f * h, 0.5f * w, 0.8f * h);
    g.setColour(pressed ? Colour(0xffff0000u) : Colour(0xff000000u));
    g.strokePath(p, PathStroke(1.0f, PathStroke::mitered, PathStroke::butt), AffineTransform());
}

void KeyboardResizerComp::mouseEnter(const MouseEvent&)
{
    over = true;
    repaint();
}

void KeyboardResizerComp::mouseExit(const MouseEvent&)
{
    over = false;
    repaint();
}

void KeyboardResizerComp::mouseDown(const MouseEvent& e)
{
    pressed = true;
    dragging = false;
    // a press above or below the keyboard: the opposite edge holds still
    keyboard.beginViewDrag(toKeyboardY(e.y));
    repaint();
}

void KeyboardResizerComp::mouseDrag(const MouseEvent& e)
{
    // Once set, this stays set until the next press, so dragging away and back to the start does
    // not count as a click.
    dragging = dragging || e.getDistanceFromDragStart() > 3;
    keyboard.continueViewDrag(toKeyboardY(e.y), true);
}

void KeyboardResizerComp::mouseUp(const MouseEvent& e)
{
    // Cleared before the menu opens, so the handle is not left marked as pressed while the menu
    // runs.
    pressed = false;
    repaint();
    // the same click as on the keyboard offers the ranges
    if (!dragging && (e.mods.isCtrlDown() || e.mods.isRightButtonDown()))
        keyboard.showRangeMenu();
}
