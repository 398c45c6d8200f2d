/*
 * Draws and drags one of an edit's two mark lines, chosen by type: 1 works on the mark in, another
 * value on the mark out. setLinePosition places the line and stores which side of the marked
 * region it bounds; painting, the tip and the drag offset read that stored side. A drag writes to
 * the edit, not to the component's own bounds.
 */
#include "ui/edit/MarkInOutComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"
#include "ui/edit/TimeBar.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

MarkInOutComponent::MarkInOutComponent(int t, TimeBar& bar) : type(t), timeBar(bar)
{
    setName(t == 1 ? "mark in line" : "mark out line");
    setAlwaysOnTop(true);
    setMouseDragRepeatInterval(150);
}

// When both marks are equal the mark in counts as the start and the mark out does not, so the two
// lines never claim the same side.
bool MarkInOutComponent::computeRegionStart() const
{
    const auto& edit = timeBar.getEdit();
    return type == 1 ? edit.getMarkIn() <= edit.getMarkOut() : edit.getMarkOut() < edit.getMarkIn();
}

void MarkInOutComponent::setLinePosition(float x, int y, int height)
{
    const bool start = computeRegionStart();
    if (start != regionStart || std::abs(x - lastX) > 0.1f)
        repaint();
    regionStart = start;
    lastX = x;
    const int X = (int) std::lround(x);
    // Both cases put the solid pixel at X: with X = 100 the start line covers 93 to 100 and paints
    // its last column, the other covers 100 to 107 and paints its first.
    setBounds(regionStart ? X - 7 : X, y, 8, height);
}

String MarkInOutComponent::getTipText()
{
    return regionStart ? "mark in position$markinout" : "mark out position$markinout";
}

MouseCursor MarkInOutComponent::getMouseCursor() { return MouseCursor(MouseCursor::horizontalResizeCursor); }

void MarkInOutComponent::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::inOutMarker.withMultipliedAlpha(0.1f));
    g.setColour(SchemeColours::inOutMarker);
    g.fillRect(regionStart ? getWidth() - 1 : 0, 0, 1, 8192);
}

void MarkInOutComponent::mouseDown(const MouseEvent& e)
{
    // Remembers how far from the line it was grabbed, so that mouseDrag can subtract it and move
    // the mark relative to the pointer.
    dragOffset = timeBar.pixelsToDuration(regionStart ? e.x - getWidth() : e.x);
}

void MarkInOutComponent::mouseDrag(const MouseEvent& e)
{
    auto& edit = timeBar.getEdit();
    double t = timeBar.xToTime(e.getEventRelativeTo(&timeBar).x) - dragOffset;
    if (!(e.mods.isCtrlDown() || e.mods.isCommandDown()))
        t = edit.snapTime(t);

    if (type == 1)
        edit.setMarkIn(t);
    else
        edit.setMarkOut(t);

    const double v = type == 1 ? edit.getMarkIn() : edit.getMarkOut();
    edit.makeTimeVisible(v);
    if (mainWindow != nullptr)
        mainWindow->showBubbleMessage(this, getWidth() / 2, std::clamp(e.y, 0, getHeight()),
                                      edit.getTimecodeFormat().getFullTimeText(v, edit.getTempoSequence(), false),
                                      false, false);
}

void MarkInOutComponent::mouseUp(const MouseEvent&)
{
    if (mainWindow != nullptr)
        mainWindow->hideBubbleMessage();
}
