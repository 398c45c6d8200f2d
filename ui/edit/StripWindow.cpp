/*
 * Arranges and drives the main view of an edit: the ruler, track rows, inputs panel, scroll bar
 * and rack area, with vertical lines for the cursor, the marks and time zero laid over them.
 * Scroll position, zoom and rack height live in the edit, and the wheel, scroll bar and racks
 * button write their changes there. layOut turns that state and the window size into child bounds,
 * then updateVerticals places the lines from the time bar's bounds, so it has to run after layOut.
 */
#include "ui/edit/StripWindow.h"
#include "midi/MidiPopoutToolbar.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/ScrollBar.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"
#include "ui/edit/CurrentQuantiseLevelComp.h"
#include "ui/edit/CursorComponent.h"
#include "ui/edit/InputsPanel.h"
#include "ui/edit/MarkInOutComponent.h"
#include "ui/edit/NewFilterGenerator.h"
#include "ui/edit/OverallPosClock.h"
#include "filters/RackFilterEditorArea.h"
#include "ui/edit/TimeBar.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"
#include "ui/edit/UprightResizeComponent.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
// one colour for the time-zero line of every strip window
const Colour timeZeroColour = Colour(0xffff0000u).withAlpha(0.1f);
} // namespace

StripWindow::StripWindow(Edit& e) : Component("strip window"), edit(e)
{
    // An opaque window has to cover its whole area itself: what the children leave bare is filled
    // in paint.
    setOpaque(true);
    setMouseDragRepeatInterval(40);

    timeBar = std::make_unique<TimeBar>(edit);
    addChildComponent(timeBar.get());
    timeBar->setVisible(true);

    trackHolder = std::make_unique<TrackComponentHolder>(edit, timeBar.get());
    addChildComponent(trackHolder.get());
    trackHolder->setVisible(true);

    inputsPanel = std::make_unique<InputsPanel>(&edit);
    addChildComponent(inputsPanel.get());
    inputsPanel->setVisible(true);

    uprightResizer = std::make_unique<UprightResizeComponent>();
    addChildComponent(uprightResizer.get());
    uprightResizer->setVisible(true);

    scrollBar = std::make_unique<ScrollBar>(true);
    addChildComponent(scrollBar.get());

    overallPos = std::make_unique<OverallPosClock>();
    addChildComponent(overallPos.get());
    overallPos->setVisible(true);
    overallPos->setEdit(&edit);

    quantiseLevel = std::make_unique<CurrentQuantiseLevelComp>(edit);
    addChildComponent(quantiseLevel.get());

    newFilterGenerator = std::make_unique<NewFilterGenerator>(
        "drag this button onto the outputs of the track where you want to create a new filter$newfiltergenerator");
    addChildComponent(newFilterGenerator.get());
    newFilterGenerator->setVisible(true);

    rackArea = std::make_unique<RackFilterEditorArea>(edit);
    addChildComponent(rackArea.get());

    racksButton =
        std::make_unique<StandardButton>("racks", nullptr, nullptr, Colour(0x00ffffffu), Colour(0xff000000u),
                                         "show/hide rack filters %%show or hide the rack filters%%", 0.4f, false);
    // actionCallback compares incoming messages with this name.
    racksButton->setName("racks");
    addChildComponent(racksButton.get());
    racksButton->setVisible(true);
    racksButton->addActionListener(this);

    scrollBar->addListener(this);
    scrollBar->setSingleStepSize(40);

    // The lines are all made before the first is added, because addVertical runs updateVerticals,
    // which reads the cursor and mark lines and the quantise label whichever line was added.
    cursorLine = std::make_unique<CursorComponent>(&SchemeColours::cursor);
    markInLine = std::make_unique<MarkInOutComponent>(1, *timeBar);
    markOutLine = std::make_unique<MarkInOutComponent>(2, *timeBar);
    timeZeroLine = std::make_unique<CursorComponent>(&timeZeroColour);
    addVertical(timeZeroLine.get());
    addVertical(markInLine.get());
    addVertical(markOutLine.get());
    addVertical(cursorLine.get());

    if (auto* transport = TransportControl::getInstance())
        transport->addListener(this);
}

// Takes the window apart in a fixed order: listeners first, so no news arrives half way, then the
// children it does not hold, then the parts that refer to each other.
StripWindow::~StripWindow()
{
    if (auto* transport = TransportControl::getInstance())
        transport->removeListener(this);
    scrollBar->removeListener(this);

    // The rows own their MIDI toolbars, which sit among this window's children.
    if (trackHolder != nullptr)
        for (int i = trackHolder->getNumChildComponents(); --i >= 0;)
            if (auto* row = dynamic_cast<TrackComponent*>(trackHolder->getChildComponent(i)))
                row->deleteMidiToolbar();

    // Children the window does not hold itself (the snapshot of a fading
    // label, which deletes itself when its fade ends) go with it; a MIDI
    // toolbar belongs to its track row, which deletes it below.
    const Component* held[] = { timeBar.get(),     trackHolder.get(), inputsPanel.get(),   uprightResizer.get(),
                                scrollBar.get(),   overallPos.get(),  quantiseLevel.get(), newFilterGenerator.get(),
                                rackArea.get(),    racksButton.get(), cursorLine.get(),    markInLine.get(),
                                markOutLine.get(), timeZeroLine.get() };
    // Counts down, so that a child leaving the list does not shift the indexes still to be
    // visited.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* c = getChildComponent(i);
        if (std::find(std::begin(held), std::end(held), c) == std::end(held)
            && dynamic_cast<MidiPopoutToolbar*>(c) == nullptr)
            delete c;
    }

    // the holder's rows reach back into the window while they go
    inputsPanel.reset();
    // The array holds plain pointers; the lines themselves belong to their unique_ptr members, so
    // here they are detached and not deleted.
    for (auto* v : verticals)
        removeChildComponent(v);
    verticals.clear();
    // The holder was given the time bar's pointer when it was made, so it goes before the time
    // bar.
    trackHolder.reset();
    timeBar.reset();
}

//==============================================================================
int StripWindow::getTrackAreaWidth() const { return timeBar->getWidth(); }

int StripWindow::getTrackAreaHeight() const { return trackHolder->getHeight(); }

// Here x counts from the left edge of the clip area, which is the time bar's, not from the
// window's. Before the first layout the width is 0 and the result is 0.0.
double StripWindow::getTimeAtX(int x) const
{
    const int width = getTrackAreaWidth();
    return width > 0 ? edit.xToTime(x, width) : 0.0;
}

// Gives 0.0 while the clip area has no width, so a caller that divides by it must check first.
double StripWindow::getSecondsPerPixel() const
{
    return getTrackAreaWidth() > 0 ? trackHolder->getSecondsPerPixel() : 0.0;
}

void StripWindow::relayoutInputsPanel()
{
    layOut();
    inputsPanel->refreshLayout();
}

void StripWindow::refreshTrackComponents()
{
    trackHolder->refreshTrackComponents();
    trackHolder->repaint();
}

//==============================================================================
void StripWindow::addVertical(VerticalComponent* line)
{
    verticals.add(line);
    addChildComponent(line);
    line->setVisible(true);
    updateVerticals();
}

// Copies the cursor and mark times from the edit, then shows or hides each line by whether its
// time is in view. The time-zero line keeps the time it has.
void StripWindow::updateVerticals()
{
    cursorLine->time = edit.getCursorPosition();
    markInLine->time = edit.getMarkIn();
    markOutLine->time = edit.getMarkOut();

    for (int i = verticals.size(); --i >= 0;)
    {
        auto* line = verticals[i];
        const double x = timeBar->timeToXExact(line->time);
        // The left edge counts as in view and the right edge does not: with a bar 800 wide, x = 0
        // is shown and x = 800 is hidden.
        if (x < 0.0 || x >= timeBar->getWidth())
            line->setVisible(false);
        else
        {
            // x is relative to the time bar, so its left edge is added: with the bar at 100, x =
            // 250 puts the line at 350. The line runs from the top of the ruler to the bottom of
            // the tracks.
            line->setLinePosition((float) (timeBar->getX() + x), timeBar->getY(),
                                  trackHolder->getBottom() - timeBar->getY());
            line->setVisible(true);
        }
    }
    // Keeps the label above the lines, which share this window as their parent.
    quantiseLevel->toFront(false);
    quantiseLevel->repaint();
}

void StripWindow::showQuantiseLevel(bool show, int timeoutMs)
{
    // The fade has to start while the label is still visible, before the call below hides it.
    if (!show && quantiseLevel->isVisible())
        quantiseLevel->fadeOutComponent(150, 0, 0, 1.0f);
    quantiseLevel->setVisible(show);
    // A timeout of zero or less still starts the timer, at 1 ms.
    if (show)
        quantiseLevel->startTimer(std::max(1, timeoutMs));
    else
        quantiseLevel->stopTimer();
}

//==============================================================================
bool StripWindow::areRacksShowing() const { return edit.getRackEditorHeight() > 0.0f; }

// The edit keeps size and visibility in one number: 0.35 means shown at 35% of the window height,
// -0.35 means hidden with that size remembered.
double StripWindow::getRackProportion() const { return std::abs(edit.getRackEditorHeight()); }

// Stores a positive value, so a changed proportion also opens the rack area.
void StripWindow::setRackProportion(double p)
{
    p = std::clamp(p, 0.2, 0.7);
    // Compared as floats because the edit is given a float: 0.3 as a double differs from 0.3f, and
    // an unchanged size would otherwise cause a new layout.
    if ((float) p != (float) getRackProportion())
    {
        edit.setRackEditorHeight((float) p);
        rackArea->setVisible(true);
        layOut();
        updateVerticals();
    }
}

void StripWindow::showRacks(bool show)
{
    if (show == areRacksShowing())
        return;
    const float p = (float) getRackProportion();
    // Only the sign changes, so the area reopens at the size it had.
    edit.setRackEditorHeight(show ? p : -p);
    rackArea->setVisible(show);
    layOut();
    updateVerticals();
    rackArea->resized();
}

void StripWindow::actionCallback(const String& message)
{
    if (message == racksButton->getName())
        showRacks(!areRacksShowing());
}

void StripWindow::changeCallback(void* source)
{
    if (source == scrollBar.get())
    {
        trackHolder->repaint();
        // The reverse of layOut, which sets the bar's start to minus the top of track 0: a start
        // of 120 puts that top at -120.
        edit.setTrackViewTop(0, -(double) scrollBar->getCurrentRangeStart(), false);
        yieldForAudioThread();
    }
    else if (source == TransportControl::getInstance())
    {
        for (int i = trackHolder->getNumChildComponents(); --i >= 0;)
            if (auto* tc = dynamic_cast<TrackComponent*>(trackHolder->getChildComponent(i)))
                tc->updateRecordingStrip();
    }
}

//==============================================================================
void StripWindow::layOut()
{
    // Setting bounds and ranges below can call back into this window; a nested call returns at
    // once, so one pass finishes undisturbed. The flag is cleared at the end, so no return may be
    // added in between.
    if (layingOut)
        return;
    layingOut = true;

    const int W = getWidth(), H = getHeight();
    const int mainHeight = mainWindow != nullptr ? mainWindow->getHeight() : H;
    // 4% of the main window's height but at least 38: a height of 1080 gives 43, while 900 would
    // give 36 and so gets 38.
    rulerHeight = std::max(38, (int) std::lround(mainHeight * 0.04));

    // The racks take their share of the full height and the tracks get the rest: H = 1000, a ruler
    // of 43 and a proportion of 0.3 give R = 300 and A = 657. A very low window gives A = 0, not a
    // negative height.
    const int R = areRacksShowing() ? (int) std::lround(H * getRackProportion()) : 0;
    const int A = std::max(0, H - rulerHeight - R);

    inputsUnit = (int) std::lround(W * 0.04);
    // The panel is wider than the column left free for it, so it overlaps the track holder: W =
    // 1200 gives a unit of 48 and a panel 105 wide, while the holder starts at 48.
    inputsPanel->setBounds(0, rulerHeight, (int) (inputsUnit * 2.2), A);
    inputsPanel->setColumnWidth(inputsUnit);

    const int firstTop = (int) edit.trackPositionToY(0);
    const int lastBottom = (int) edit.trackPositionToY(edit.getNumTracks());
    // The range reaches at least to the bottom of the view, so a position scrolled past the last
    // track stays valid. With A = 600, a first top of -200 and a last bottom of 500, total is 800
    // and the bar covers 200 to 800.
    const int total = std::max(lastBottom, A) - firstTop;
    scrollBar->setBounds(W - 14, rulerHeight, 14, A);
    scrollBar->setRangeLimits(0, total);
    scrollBar->setCurrentRange(-firstTop, A);
    const bool scrollBarVisible = total > A;
    scrollBar->setVisible(scrollBarVisible);

    trackHolder->setBounds(inputsUnit, rulerHeight, W - inputsUnit - (scrollBarVisible ? 14 : 0), A);

    rackArea->setVisible(areRacksShowing());
    rackArea->setBounds(trackHolder->getX(), trackHolder->getBottom(), W - trackHolder->getX(), R);

    // Read after the holder has its new bounds, since its clip area follows from its width. Both
    // values are relative to the holder, hence the added inputsUnit.
    const int clipLeft = trackHolder->getClipLeft(), clipRight = trackHolder->getClipRight();
    timeBar->setBounds(inputsUnit + clipLeft, 0, clipRight - clipLeft, rulerHeight);
    uprightResizer->setBounds(inputsUnit + clipRight, 0, 3, H);

    const int X = inputsUnit + clipRight, F = W - X;
    newFilterGenerator->setBounds(X + 10, rulerHeight / 8, (int) (F * 0.5), rulerHeight - rulerHeight / 4);
    const int bw = (int) (F * 0.18), bh = rulerHeight / 2;
    racksButton->setBounds(newFilterGenerator->getRight() + 10, (rulerHeight - bh) / 2, bw, bh);

    quantiseLevel->setBounds(timeBar->getX() + (int) std::lround(W * 0.05), timeBar->getBottom(), 250, 36);
    overallPos->setBounds(8, 0, timeBar->getX() - 16, rulerHeight - 4);

    // The bar can come or go without a resize: with 700 pixels of tracks, opening the racks may
    // cut A from 900 to 600, and the holder then loses 14 pixels.
    if (scrollBarVisible != scrollBarWasVisible)
    {
        scrollBarWasVisible = scrollBarVisible;
        // the holder's width changed: its rows and the lines follow in this same pass
        timeBar->setBounds(inputsUnit + trackHolder->getClipLeft(), 0,
                           trackHolder->getClipRight() - trackHolder->getClipLeft(), rulerHeight);
        trackHolder->viewRangeChanged();
        updateVerticals();
    }

    racksButton->setLit(areRacksShowing());
    rackArea->toFront(false);

    // the model sizes its zoom steps and snapping by the clip area
    if (mainWindow != nullptr && mainWindow->getCurrentEdit() == &edit)
        mainWindow->setEditAreaSizes(timeBar->getWidth(), timeBar->getWidth(), trackHolder->getHeight());
    layingOut = false;
}

void StripWindow::resized()
{
    // The steps depend on each other: the rows and lines need the new bounds, and the snap level
    // needs the clip area sizes that layOut passes on.
    layOut();
    trackHolder->viewRangeChanged();
    // Parks the lines just off the left edge; updateVerticals then places those in view afresh.
    for (auto* v : verticals)
        v->setLinePosition(-1.0f, v->getY(), v->getHeight());
    updateVerticals();
    edit.updateSnapLevel();
}

//==============================================================================
void StripWindow::paint(GraphicsContext& g)
{
    edit.flushPendingUpdates();

    g.setColour(SchemeColours::mainBackground);
    g.fillRect(0, 0, timeBar->getX(), rulerHeight);
    g.fillRect(timeBar->getRight(), 0, getWidth(), rulerHeight);
    g.fillRect(0, rulerHeight, inputsUnit, getHeight());
    // Deliberately larger than needed, as drawing is clipped to the window.
    g.fillRect(scrollBar->getX(), rulerHeight, 8192, 8192);
}

void StripWindow::paintAfterChildren(GraphicsContext& g)
{
    // Drawn after the children, which would otherwise cover this line under the ruler.
    g.setColour(Colour(0xff555555u));
    g.fillRect(0, rulerHeight, getWidth() - 4, 1);
}

// Over the clip area's columns the wheel scrolls or zooms time, elsewhere it scrolls the tracks,
// and with command or ctrl it changes the track heights wherever the mouse is.
void StripWindow::mouseWheelMove(const MouseEvent& e, float increment)
{
    const bool zoomTracks = e.mods.isCommandDown() || e.mods.isCtrlDown();
    const MouseEvent be = e.getEventRelativeTo(timeBar.get());

    if (!zoomTracks && be.x >= 0 && be.x <= timeBar->getWidth())
    {
        const bool needShift = UserSettings::getInstance()->getBool("needShiftMouseWheelToScroll", true);
        // With the setting on, shift scrolls and the plain wheel zooms; with it off, the two are
        // swapped.
        if (needShift == e.mods.isShiftDown())
        {
            // One unit moves the view by 15% of its length: 3 seconds when 20 are visible.
            edit.scrollViewBy((edit.getViewEnd() - edit.getViewStart()) * -0.15 * increment);
        }
        else
        {
            // An increment of 0.5 gives 0.65 and -0.5 gives 1.35. The clamp keeps a fast spin from
            // reaching zero or below: 2 would give -0.4 and becomes 0.2.
            const double factor = std::clamp(1.0 - 0.7 * increment, 0.2, 1.9);
            edit.zoomAround(timeBar->xToTime(be.x), false, factor);
            showQuantiseLevel(true, 500);
        }
        return;
    }

    if (!zoomTracks)
    {
        if (scrollBar->isVisible())
            scrollBar->mouseWheelMove(e.getEventRelativeTo(scrollBar.get()), increment);
        return;
    }

    const int n = edit.getNumTracks();
    const double B = edit.trackPositionToY(n);
    // The track under the mouse and its top are read before the heights change, so that the track
    // can be put back there: p = 2.4 keeps the top of track 2 in place.
    const double p = edit.yToTrackPosition(e.getEventRelativeTo(trackHolder.get()).y);
    const double Y = (int) edit.trackPositionToY((int) p);
    // The power makes opposite steps cancel: a bottom at 600 goes to 1020 for +1, and -1 brings it
    // back to 600.
    edit.setTrackViewTop(n, B * std::pow(1.7, increment), true);

    if (increment < 0 && B - edit.trackPositionToY(0) < getHeight())
        edit.setTrackViewTop(0, 0.0, false);
    else if (p < n)
        edit.setTrackViewTop((int) p, Y, false);
}
