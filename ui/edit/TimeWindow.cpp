#include "ui/edit/TimeWindow.h"

#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "playback/TransportControl.h"

#include <climits>
#include <cmath>

using namespace VOKA;

TimeWindow::TimeWindow(Edit& e) : edit(e)
{
    // The current state is sent once the subclass is built: called from here,
    // the handlers would be this class's empty ones.
    edit.addEditListener(this, false);
    postUpdate();
    setMouseDragRepeatInterval(40);
}

void TimeWindow::asyncUpdateCallback()
{
    cursorPositionChanged(edit.getCursorPosition());
    trackLayoutChanged();
    viewRangeChanged();
}

TimeWindow::~TimeWindow()
{
    // leaving the screen, or a rebuild, takes the window away mid-drag
    stopCursorDrag();
    edit.removeEditListener(this);
}

//==============================================================================
int TimeWindow::timeToX(double t) const
{
    // Halves go to the even pixel, so that neighbours agree on shared edges.
    return static_cast<int>(std::nearbyint(edit.timeToX(t, getWidth())));
}

double TimeWindow::timeToXExact(double t) const { return edit.timeToX(t, getWidth()); }

double TimeWindow::xToTime(int x) const { return getWidth() > 0 ? edit.xToTime(x, getWidth()) : edit.getViewStart(); }

double TimeWindow::pixelsToDuration(int pixels) const
{
    return getWidth() > 0 ? edit.pixelsToDuration(pixels, getWidth()) : 0.0;
}

double TimeWindow::getCursorTime() const { return edit.getCursorPosition(); }

void TimeWindow::storeViewRange()
{
    viewStartAtDragStart = edit.getViewStart();
    viewLengthAtDragStart = edit.getViewEnd() - edit.getViewStart();
}

//==============================================================================
void TimeWindow::beginZoomDrag(int x, double anchor)
{
    isDragging = true;
    dragStartX = x;
    lastDragX = INT_MAX;
    dragStartTime = xToTime(x);
    anchorTime = anchor;
    anchorX = timeToX(anchor);
    storeViewRange();
}

void TimeWindow::zoomDrag(int x)
{
    if (!isDragging || x == lastDragX)
        return;

    // Near the anchor, or across it, the scale is meaningless: wait until the
    // mouse is back on the starting side, well clear of it.
    const bool bothRight = x > anchorX + 10 && dragStartX > anchorX + 10;
    const bool bothLeft = x < anchorX - 10 && dragStartX < anchorX - 10;
    if (!bothRight && !bothLeft)
        return;

    lastDragX = x;
    const double secondsPerPixel = (dragStartTime - anchorTime) / (x - anchorX);
    const double start = dragStartTime - x * secondsPerPixel;
    const double end = anchorTime + (getWidth() - anchorX) * secondsPerPixel;

    edit.setViewRange(start, end, true);
    yieldForAudioThread();
}

void TimeWindow::panDrag(int x)
{
    if (!isDragging || x == lastDragX)
        return;

    lastDragX = x;
    // From the range at the start, so that returning to the start restores it exactly.
    const double d = pixelsToDuration(dragStartX - x);
    edit.setViewRange(viewStartAtDragStart + d, viewStartAtDragStart + d + viewLengthAtDragStart, true);
}

//==============================================================================
void TimeWindow::beginCursorDrag(int x, bool shouldPanView)
{
    isDragging = true;
    dragStartX = x;
    lastDragX = INT_MAX;
    dragStartTime = xToTime(x);
    storeViewRange();
    anchorX = timeToX(getCursorTime());
    panView = shouldPanView;

    cursorDragging = true;
    if (auto* transport = TransportControl::getInstance())
        transport->setUserDragging(true);
}

void TimeWindow::stopCursorDrag()
{
    if (!cursorDragging)
        return;
    cursorDragging = false;
    isDragging = false;
    if (auto* transport = TransportControl::getInstanceIfExists())
        transport->setUserDragging(false);
}

void TimeWindow::moveCursor(double t, bool snap)
{
    // Through the transport, which scrubs and ends automation passes, when it
    // plays this edit; an edit it does not play just moves its cursor.
    auto* transport = TransportControl::getInstance();
    if (transport != nullptr && transport->getEdit() == &edit)
        transport->setCursorPosition(t, snap, false);
    else
        edit.setCursorPosition(snap ? edit.snapTime(t) : t, false);
}

void TimeWindow::dragCursorTo(int x, bool snap)
{
    if (!isDragging)
        return;

    if (!panView)
    {
        double t = xToTime(x);
        if (snap)
            t = edit.snapToClipsOrGrid(t);

        const bool snapToGrid = UserSettings::getInstance() != nullptr && UserSettings::getInstance()->getSnapCursor();
        moveCursor(t, snapToGrid);
    }
    else
    {
        const double start = viewStartAtDragStart - pixelsToDuration(x - dragStartX);
        const bool follow = edit.isScrollWhenPlaying();
        edit.setViewRange(start, start + viewLengthAtDragStart, follow);

        // The cursor keeps its pixel while the view moves under it.
        if (follow)
            moveCursor(xToTime(anchorX), false);
    }

    yieldForAudioThread();
}

void TimeWindow::endCursorDrag(int x, bool snap)
{
    if (!isDragging)
        return;

    cursorDragging = false;
    if (auto* transport = TransportControl::getInstance())
        transport->setUserDragging(false);

    dragCursorTo(x, snap);
    isDragging = false;
}
