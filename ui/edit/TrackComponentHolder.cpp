/*
 * Lays out a column of track rows and handles the mouse on the area around them. The edit's tracks
 * are the model: resized() creates or deletes row components until they match, then places each by
 * its track's position. Edit callbacks lead back to that layout, to row updates or to repaints of
 * the clip area. A press left of the filter column starts a lasso, a cursor drag or a zoom drag,
 * and state set in mouseDown steers the drag and release that follow. Conversions between x and
 * time share getTimeWidth(), so rows, bar lines and lasso agree.
 */
#include "ui/edit/TrackComponentHolder.h"

#include "library/core/Logger.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TimeBar.h"
#include "ui/edit/TrackComponent.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>
#include <vector>

using namespace VOKA;

TrackComponentHolder::TrackComponentHolder(Edit& e, TimeBar* bar) : Component("tracks"), edit(e), timeBar(bar)
{
    // Widths from 0 to 1 land on 0.5 to 0.9, the range setClipAreaProportion() clamps to; 0.5
    // gives 0.7.
    clipAreaProportion = 0.5f + 0.4f * edit.getFilterAreaWidth();
    setMouseDragRepeatInterval(40);
    edit.addEditListener(this, true);
}

TrackComponentHolder::~TrackComponentHolder()
{
    // Unregistering comes first, so that no edit callback reaches rows being deleted. The holder
    // owns its rows through plain pointers, and the loop counts down so that a deletion cannot
    // shift the children still to be visited.
    edit.removeEditListener(this);
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* tc = dynamic_cast<TrackComponent*>(getChildComponent(i)))
            delete tc;
}

StripWindow* TrackComponentHolder::getStripWindow() const { return dynamic_cast<StripWindow*>(getParentComponent()); }

void TrackComponentHolder::setClipAreaProportion(float p) { clipAreaProportion = std::clamp(p, 0.5f, 0.9f); }

// The time bar's width wins once it has one, which keeps this view on the bar's scale. The
// fallback is at least 1, so the conversions never divide by or scale to an empty width.
int TrackComponentHolder::getTimeWidth() const
{
    if (timeBar != nullptr && timeBar->getWidth() > 0)
        return timeBar->getWidth();
    return std::max(1, clipRight - clipLeft);
}

int TrackComponentHolder::getTrackTop(int index) const { return (int) edit.trackPositionToY(index); }

// The cast drops the fraction: a position of 2.7 is track 2. The result is not checked against the
// number of tracks.
int TrackComponentHolder::getTrackIndexAt(int y) const { return (int) edit.yToTrackPosition(y); }

double TrackComponentHolder::clipXToTime(int x) const { return edit.xToTime(x - clipLeft, getTimeWidth()); }

int TrackComponentHolder::clipTimeToX(double t) const
{
    return clipLeft + (int) std::lround(edit.timeToX(t, getTimeWidth()));
}

// Keeps the fraction of a pixel that clipTimeToX() rounds away.
float TrackComponentHolder::clipTimeToXExact(double t) const
{
    return (float) clipLeft + edit.timeToX(t, getTimeWidth());
}

// Goes through screen coordinates, as the bar need not share this component's left edge. With this
// component at screen x 100 and the bar at 190, x 120 becomes 30.
int TrackComponentHolder::toTimeBarX(int x) const
{
    if (timeBar == nullptr)
        return x - clipLeft;
    return x + getScreenX() - timeBar->getScreenX();
}

//==============================================================================
int TrackComponentHolder::countTrackComponents() const
{
    int n = 0;
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (dynamic_cast<TrackComponent*>(getChildComponent(i)) != nullptr)
            ++n;
    return n;
}

TrackComponent* TrackComponentHolder::getTrackComponent(const Track* track) const
{
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* tc = dynamic_cast<TrackComponent*>(getChildComponent(i)))
            if (tc->getTrack() == track)
                return tc;
    return nullptr;
}

TrackComponent* TrackComponentHolder::getTrackComponent(int trackIndex) const
{
    return getTrackComponent(edit.getTrack(trackIndex));
}

// Rows are matched by track pointer, not by index, so a track that moved keeps its row. Child
// order therefore need not follow track order; resized() derives each place from the track's
// index.
void TrackComponentHolder::syncTrackComponents()
{
    Array<Component*> met;
    for (int i = 0; i < edit.getNumTracks(); ++i)
    {
        auto* track = edit.getTrack(i);
        if (track == nullptr)
            continue;
        auto* tc = getTrackComponent(track);
        if (tc == nullptr)
        {
            tc = new TrackComponent(*track);
            addChildComponent(tc);
            tc->setVisible(true);
        }
        met.add(tc);
    }

    // Whatever was not met above belongs to a track that the edit no longer lists.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* tc = dynamic_cast<TrackComponent*>(getChildComponent(i)))
            if (!met.contains(tc))
                delete tc;
}

//==============================================================================
void TrackComponentHolder::resized()
{
    const int w = getWidth();
    // At a width of 1000 and a proportion of 0.7 the clip area runs from 90 to 700. Both edges
    // must be set before getTimeWidth() is called, as it may fall back on them.
    clipLeft = (int) std::lround(w * 0.09);
    clipRight = (int) std::lround(w * clipAreaProportion);
    secondsPerPixel = edit.pixelsToDuration(1, getTimeWidth());

    // The count alone would miss one track being replaced by another, so rows whose track reports
    // a negative index also force a sync.
    bool needsSync = countTrackComponents() != edit.getNumTracks();
    for (int i = 0; i < getNumChildComponents() && !needsSync; ++i)
        if (auto* tc = dynamic_cast<TrackComponent*>(getChildComponent(i)))
            needsSync = tc->getTrack()->getIndex() < 0;

    if (needsSync)
    {
        syncTrackComponents();
        if (auto* sw = getStripWindow())
            sw->layOut();
    }

    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* tc = dynamic_cast<TrackComponent*>(getChildComponent(i)))
        {
            const int index = tc->getTrack()->getIndex();
            const int top = (int) edit.trackPositionToY(index);
            const int next = (int) edit.trackPositionToY(index + 1);
            // Using the difference of the two truncated tops as the height leaves no gaps: tops of
            // 100 and 160 put this row at 102 to 162, and the next one starts at 162.
            tc->setBounds(0, top + 2, w, next - top);
        }
}

void TrackComponentHolder::updateVerticals()
{
    if (auto* sw = getStripWindow())
        sw->updateVerticals();
}

void TrackComponentHolder::updateZoom()
{
    // A bar that exists but has no width yet leaves the previous scale in place.
    if (timeBar == nullptr || timeBar->getWidth() > 0)
        secondsPerPixel = edit.pixelsToDuration(1, getTimeWidth());

    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* tc = dynamic_cast<TrackComponent*>(getChildComponent(i)))
            tc->update(false);
}

void TrackComponentHolder::refreshAutomationEditors()
{
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* tc = dynamic_cast<TrackComponent*>(getChildComponent(i)))
            tc->updateAutomationEditor();
}

void TrackComponentHolder::viewRangeChanged()
{
    updateZoom();
    updateVerticals();
    repaintArea(clipLeft, 0, clipRight - clipLeft, getHeight());
}

void TrackComponentHolder::cursorPositionChanged(double) { updateVerticals(); }

void TrackComponentHolder::refreshTrackComponents()
{
    // Must run before the update loop, so that new tracks have rows and rows of removed tracks are
    // gone.
    resized();
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* tc = dynamic_cast<TrackComponent*>(getChildComponent(i)))
            tc->update(true);
}

void TrackComponentHolder::editChanged()
{
    refreshTrackComponents();
    updateVerticals();

    // barLinesDrawn tells what the last paint did, so lines still on screen are cleared after a
    // switch to another timecode format.
    if (barLinesDrawn || lassoActive || edit.getTimecodeFormat().isBarsBeats())
        repaintArea(clipLeft, 0, clipRight - clipLeft, getHeight());
}

void TrackComponentHolder::trackLayoutChanged()
{
    if (auto* sw = getStripWindow())
        sw->layOut();
    // Called directly so that rows move even when the window's layout leaves this component's size
    // unchanged.
    resized();
}

void TrackComponentHolder::muteOrSoloChanged() { repaintArea(clipRight, 0, getWidth(), getHeight()); }

String TrackComponentHolder::getTipText()
{
    return "drag to move the cursor, <pc>drag with the right button</pc><mac>ctrl-drag</mac> to zoom "
           "in/out$stripwindowbackground";
}

//==============================================================================
void TrackComponentHolder::paint(GraphicsContext& g) { g.fillAll(SchemeColours::mainBackground); }

// Bar lines and the lasso are drawn here rather than in paint(), so that they lie over the rows.
void TrackComponentHolder::paintAfterChildren(GraphicsContext& g)
{
    try
    {
        barLinesDrawn = false;
        if (edit.getTimecodeFormat().isBarsBeats())
        {
            barLinesDrawn = true;
            const auto& tempo = edit.getTempoSequence();
            const double from = std::max(edit.getViewStart(), 0.0);
            const double to = edit.getViewEnd();
            int bar = 0;
            double beat = 0.0;
            // Starts at the bar containing the left edge, whose own line is usually out of view.
            // With bars of 2 seconds and a view from 3 to 9, the line at 2 is skipped, those at 4,
            // 6 and 8 are drawn, and 10 ends the loop.
            tempo.timeToBarsBeats(from, bar, beat);
            g.setColour(SchemeColours::barLine);

            // a guard against a degenerate tempo map: no more bars than pixels
            for (int n = 0; n < std::max(1, getWidth()); ++n, ++bar)
            {
                const double t = tempo.barsBeatsToTime(bar, 0.0);
                if (t >= to)
                    break;
                if (t > from)
                    g.fillRect(clipTimeToX(t), 0, 1, getHeight());
            }
        }

        if (lassoActive)
        {
            int x1, x2, y1, y2;
            getLassoPixels(x1, x2, y1, y2);
            g.setColour(SchemeColours::marquisSelection);
            g.fillRect(x1, y1, x2 - x1, y2 - y1);
        }
    }
    catch (const std::exception& ex)
    {
        Logger::writeToLog(String("ui/edit/StripWindow: ") + ex.what());
    }
}

//==============================================================================
void TrackComponentHolder::getLassoPixels(int& x1, int& x2, int& y1, int& y2) const
{
    const int lo = clipLeft, hi = clipLeft + getTimeWidth();
    const int a = std::clamp(clipTimeToX(lassoStartTime), lo, hi);
    const int b = std::clamp(clipTimeToX(lassoEndTime), lo, hi);
    const int c = std::clamp((int) edit.trackPositionToY(lassoStartTrack), 0, getHeight());
    const int d = std::clamp((int) edit.trackPositionToY(lassoEndTrack), 0, getHeight());
    x1 = std::min(a, b);
    x2 = std::max(a, b);
    y1 = std::min(c, d);
    y2 = std::max(c, d);
}

void TrackComponentHolder::repaintLasso()
{
    int x1, x2, y1, y2;
    getLassoPixels(x1, x2, y1, y2);
    // The extra pixel each way keeps the area from being empty when the lasso has no width or
    // height.
    repaintArea(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

// The first call sets the anchor and remembers the selected clips; later calls move the other
// corner and work out the selection afresh from that memory, so clips the rectangle leaves again
// return to their earlier state.
void TrackComponentHolder::dragLasso(int x, int y, const ModifierKeys& mods)
{
    const double t = clipXToTime(x);
    const double p = edit.yToTrackPosition(y);

    // With the corner unmoved nothing is recomputed, so a modifier pressed or released meanwhile
    // counts only from the next movement.
    if (lassoActive && t == lassoEndTime && p == lassoEndTrack)
        return;

    if (!lassoActive)
    {
        selectionBeforeLasso.clear();
        if (mainWindow != nullptr)
            for (auto* s : mainWindow->getSelectedItems())
                if (dynamic_cast<Clip*>(s) != nullptr)
                    selectionBeforeLasso.add(s);
        lassoStartTime = lassoEndTime = t;
        lassoStartTrack = lassoEndTrack = p;
        lassoActive = true;
    }
    else
    {
        // Invalidates the old rectangle before the corner moves; the call at the end covers the
        // new one.
        repaintLasso();
        lassoEndTime = t;
        lassoEndTrack = p;
    }

    const int px1 = clipTimeToX(lassoStartTime), px2 = clipTimeToX(lassoEndTime);
    const int py1 = (int) edit.trackPositionToY(lassoStartTrack), py2 = (int) edit.trackPositionToY(lassoEndTrack);

    // Below 5 pixels in either direction the selection is left as it is, so a slight slip during a
    // click does not clear it.
    if (std::abs(px2 - px1) >= 5 && std::abs(py2 - py1) >= 5 && mainWindow != nullptr)
    {
        Array<Clip*> inside;
        edit.findClipsInRegion(inside, std::min(lassoStartTime, lassoEndTime), std::max(lassoStartTime, lassoEndTime),
                               std::min(py1, py2), std::max(py1, py2));

        // thousands of clips can be in the rectangle: membership is looked up in sets
        std::vector<Selectable*> result;
        std::unordered_set<Selectable*> inResult;
        auto add = [&](Selectable* s) {
            if (inResult.insert(s).second)
                result.push_back(s);
        };
        // With A and B selected before and B and C inside, shift gives B, C, A; command or ctrl
        // gives A; no modifier gives B, C.
        if (mods.isShiftDown())
        {
            for (auto* c : inside)
                add(c);
            for (auto* s : selectionBeforeLasso)
                add(s);
        }
        else if (mods.isCommandDown() || mods.isCtrlDown())
        {
            const std::unordered_set<Selectable*> insideSet(inside.begin(), inside.end());
            for (auto* s : selectionBeforeLasso)
                if (insideSet.count(s) == 0)
                    add(s);
        }
        else
        {
            for (auto* c : inside)
                add(c);
        }

        // A copy, because the loop below changes the selection while walking it. Only differences
        // are applied, so clips that stay selected are not touched. Selected items other than
        // clips never enter the result and are deselected.
        const Array<Selectable*> current = mainWindow->getSelectedItems();
        const std::unordered_set<Selectable*> selectedNow(current.begin(), current.end());
        for (auto* s : current)
            if (inResult.count(s) == 0)
                mainWindow->deselect(s);
        // Walked backwards, so the first item of the result is selected last.
        for (auto i = result.rbegin(); i != result.rend(); ++i)
            if (selectedNow.count(*i) == 0)
                mainWindow->select(*i, true);
    }

    repaintLasso();
}

void TrackComponentHolder::endLasso()
{
    // mouseUp() calls this after cursor and zoom drags too, when there is no lasso to end.
    if (!lassoActive)
        return;
    repaintLasso();
    lassoActive = false;
    selectionBeforeLasso.clear();
    edit.setPasteAfterSelection();
}

//==============================================================================
void TrackComponentHolder::mouseDown(const MouseEvent& e)
{
    // Decided once per press: a drag that strays into the filter column carries on, and one begun
    // there stays ignored until release.
    pressLeftOfFilterColumn = e.x < clipRight;
    if (!pressLeftOfFilterColumn)
        return;

    if (e.mods.isAltDown())
    {
        dragLasso(e.x, e.y, e.mods);
        return;
    }

    if (timeBar == nullptr)
        return;
    const int bx = toTimeBarX(e.x);
    // The zoom drag is begun for either kind of press, but mouseDrag() feeds it only when
    // isCursorDrag is false.
    timeBar->beginZoomDrag(bx, edit.getCursorPosition());
    isCursorDrag = !e.mods.isPopupMenu();
    if (isCursorDrag)
        timeBar->beginCursorDrag(bx, e.mods.isShiftDown());
}

void TrackComponentHolder::mouseDrag(const MouseEvent& e)
{
    if (!pressLeftOfFilterColumn)
        return;

    if (lassoActive)
    {
        dragLasso(e.x, e.y, e.mods);
        return;
    }
    if (timeBar == nullptr)
        return;

    const int bx = toTimeBarX(e.x);
    if (isCursorDrag)
        timeBar->dragCursorTo(bx, e.mods.isCtrlDown() || e.mods.isCommandDown());
    else
    {
        timeBar->zoomDrag(bx);
        if (auto* sw = getStripWindow())
            sw->showQuantiseLevel(true, 500);
    }
}

void TrackComponentHolder::mouseUp(const MouseEvent& e)
{
    if (!pressLeftOfFilterColumn)
        return;

    if (!lassoActive && timeBar != nullptr)
    {
        const int bx = toTimeBarX(e.x);
        if (isCursorDrag)
            timeBar->endCursorDrag(bx, e.mods.isCtrlDown() || e.mods.isCommandDown());
        // A release above or below the rows leaves the paste location alone. After a lasso this
        // block is skipped and endLasso() sets the paste position from the selection instead.
        if (e.y >= 0 && e.y < getHeight())
            edit.setPasteLocation(timeBar->xToTime(bx), getTrackIndexAt(e.y));
    }
    endLasso();
}

MouseCursor TrackComponentHolder::getMouseCursor()
{
    const int x = getMouseX();
    if (x >= clipLeft && x < clipRight)
    {
        const auto mods = ModifierKeys::getCurrentModifiers();
        // Alt is tested first, as in mouseDown(), where it starts a lasso whatever other modifiers
        // are held.
        if (mods.isAltDown())
            return MouseCursor(MouseCursor::crossCursor);
        if ((mods.isShiftDown() || mods.isCtrlDown() || mods.isRightButtonDown()) && !isCursorDrag)
            return MouseCursor(MouseCursor::grabbingHandCursor);
    }
    return MouseCursor(MouseCursor::normalCursor);
}
