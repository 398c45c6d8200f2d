/*
 * Shows a clip as a strip, maps edit time to its pixels and sorts mouse input between selection,
 * the parent row and the lasso. A placement stores the visible span, and the time and pixel
 * conversions work from that span and the current width. Changes of the clip arrive through
 * selectedObjectChanged(), changes of the selection through changeCallback(), which compares with
 * wasSelected and acts on a real flip. mouseDown() sets lassoing and forwardingDeferred, and these
 * decide what the following drag and release do.
 */
#include "ui/edit/StripComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/AudioPreviewPlayer.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripComponentButtons.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/TimeWindow.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponentHolder.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

// Selection is read here directly, so wasSelected starts out right and the next broadcast does not
// count as a change. A strip made for a clip that is already selected gets its handle bar at once.
StripComponent::StripComponent(Clip& c) : clip(&c), trackIndex(c.getTrackIndex())
{
    clipStartTime = c.getStart();
    setVisible(true);
    clip->addListener(this);

    if (mainWindow != nullptr)
    {
        mainWindow->ChangeBroadcaster::addListener(this);
        // Remembered so that the destructor removes the listener only where it was added; a strip
        // made without a main window never registered.
        listeningToSelection = true;
        wasSelected = isSelected();
        if (wasSelected)
            showButtons();
    }

    StripManager::getInstance()->addStrip(this);
}

StripComponent::StripComponent()
{
    setVisible(true);
    StripManager::getInstance()->addStrip(this);
}

StripComponent::~StripComponent()
{
    // Asks for an existing manager only, so that destroying a strip late does not bring a new
    // manager to life.
    if (auto* manager = StripManager::getInstanceWithoutCreating())
        manager->removeStrip(this);

    if (listeningToSelection && mainWindow != nullptr)
        mainWindow->ChangeBroadcaster::removeListener(this);

    if (clip != nullptr)
        clip->removeListener(this);
    // Goes before deleteAllChildren(): the bar is deleted through its own pointer, which is then
    // cleared, and its destructor still uses this strip and its clip.
    hideButtons();
    deleteAllChildren();
}

double StripComponent::getStartTime() const { return clip != nullptr ? clip->getStart() : 0.0; }

double StripComponent::getEndTime() const { return clip != nullptr ? clip->getEnd() : 0.0; }

//==============================================================================
namespace
{
/** A strip that has not been laid out yet has no width: one pixel stands in,
    so the mappings stay finite. */
double widthOf(const Component& c) { return c.getWidth() > 0 ? (double) c.getWidth() : 1.0; }

int toPixel(double x)
{
    // far-off times stay far off without overflowing an int
    return (int) std::clamp(x, -1.0e8, 1.0e8);
}
} // namespace

// Cuts the clip's span down to the view and sizes the strip to what is left. A clip at 2..10 in a
// view of 4..8 covers 4..8; one at 2..3 gives start 4 and end 3, so it gets no size. The stored
// times stay as they were in that case.
void StripComponent::positionInHolder(TimeWindow& holder, double viewStart, double viewEnd, int newTrackIndex)
{
    trackIndex = newTrackIndex;

    const double start = std::max(getStartTime(), viewStart);
    const double end = std::min(getEndTime(), viewEnd);
    const int x1 = holder.timeToX(start);
    const int x2 = holder.timeToX(end);
    // Both edge pixels belong to the strip, hence the extra one: x1 10 and x2 19 make a width of
    // 10.
    const int w = x2 - x1 + 1;

    if (shownByHolder && w > 0 && end > start)
    {
        setBounds(x1, 0, w, holder.getHeight());
        clipStartTime = getStartTime();
        setVisibleTimes(start, end);
    }
    else
    {
        setBounds(x1, 0, 0, 0);
    }
    // which handles show depends on what is clipped, not only on the size
    if (buttons != nullptr)
        buttons->resized();
}

void StripComponent::setVisibleTimes(double startTime, double endTime)
{
    visibleStart = startTime;
    // An empty or reversed span is widened to a microsecond, because timeToX() divides by its
    // length.
    visibleEnd = endTime > startTime ? endTime : startTime + 1.0e-6;
    repaint();
}

int StripComponent::timeToX(double t) const
{
    // With 4..8 visible across 200 pixels, time 5 lands on (5 - 4) * 200 / 4 = 50. Times outside
    // the span give pixels outside the strip, which callers clamp where it matters.
    return toPixel((t - visibleStart) * widthOf(*this) / (visibleEnd - visibleStart));
}

double StripComponent::xToTime(int x) const { return visibleStart + xToDuration(x); }

int StripComponent::timeInClipToX(double t) const { return timeToX(clipStartTime + t); }

double StripComponent::xToTimeInClip(int x) const { return xToTime(x) - clipStartTime; }

double StripComponent::xToDuration(double dx) const { return dx * (visibleEnd - visibleStart) / widthOf(*this); }

// Clamping both edges to the strip makes a range that lies wholly outside grey all of it. With the
// clip starting at 2, 4..8 visible over 200 pixels and a range of 0..5, the range ends at edit
// time 7, so pixels 150 to 199 are greyed.
void StripComponent::shadeOutsideRange(GraphicsContext& g, double rangeStart, double rangeEnd)
{
    g.setColour(Colour(0xff808080u).withMultipliedAlpha(0.3f));
    const int x1 = std::clamp(timeInClipToX(rangeStart), 0, getWidth());
    const int x2 = std::clamp(timeInClipToX(rangeEnd), 0, getWidth());

    if (x1 > 0)
        g.fillRect(0, 0, x1, getHeight());
    if (x2 < getWidth())
        g.fillRect(x2, 0, getWidth() - x2, getHeight());
}

//==============================================================================
void StripComponent::setTitleComponent(Component* newTitle)
{
    // Setting the same component again must stop here, or the delete below would destroy the one
    // about to be kept.
    if (newTitle == titleComponent)
        return;
    delete titleComponent;
    titleComponent = newTitle;
    if (titleComponent != nullptr)
        addChildComponent(titleComponent);
    resized();
}

int StripComponent::getTitleHeight() const
{
    return titleComponent != nullptr && titleComponent->isVisible() ? titleComponent->getHeight() : 0;
}

void StripComponent::resized()
{
    // The title takes a third of the height up to 14 pixels: 10 at a height of 30, 14 from 42
    // upwards.
    if (titleComponent != nullptr)
        titleComponent->setBounds(0, 0, getWidth(), std::min(14, getHeight() / 3));
    if (buttons != nullptr)
        buttons->setBounds(0, 0, getWidth(), std::min(12, getHeight()));
}

void StripComponent::showButtons()
{
    // A second call keeps the present bar, and with it a drag that may be running; a strip of no
    // clip gets none.
    if (buttons != nullptr || clip == nullptr)
        return;
    buttons = new StripComponentButtons(*clip, *this);
    addChildComponent(buttons);
    resized();
}

void StripComponent::hideButtons()
{
    // Works without a bar too, since deleting null does nothing. A drag still running is rolled
    // back by the bar's destructor.
    delete buttons;
    buttons = nullptr;
}

void StripComponent::paintAfterChildren(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour(Colour(0xff000000u).withMultipliedAlpha(0.4f));
    g.fillRect(0, 0, w, 1);
    g.fillRect(0, h - 1, w, 1);
    // The side lines mark real clip ends, so a side cut off by the view stays open.
    if (!isStartClipped())
        g.fillRect(0, 1, 1, h - 1);
    if (!isEndClipped())
        g.fillRect(w - 1, 1, 1, h - 1);
}

MouseCursor StripComponent::getMouseCursor()
{
    // The row under the strip chooses the cursor, as it also handles the drags on the strip's
    // body.
    if (auto* p = getParentComponent())
        return p->getMouseCursor();
    return MouseCursor(MouseCursor::normalCursor);
}

//==============================================================================
bool StripComponent::isSelected() const
{
    return clip != nullptr && mainWindow != nullptr && mainWindow->isSelected(clip.get());
}

void StripComponent::selectionStateChanged()
{
    if (isSelected())
    {
        toFront(false);
        showButtons();

        // shorter clips lying inside this one stay in front of it
        if (auto* p = getParentComponent())
            for (int i = p->getNumChildComponents(); --i >= 0;)
            {
                // Counting down matters because toFront() reorders the children: those below i
                // keep their index, so none is missed. The 4 pixel margin must be cleared on both
                // sides: for a strip at 100..300 a child at 110..200 comes forward, one at
                // 103..200 does not.
                auto* c = p->getChildComponent(i);
                if (c != this && c->getX() > getX() + 4 && c->getRight() < getRight() - 4)
                    c->toFront(false);
            }
    }
    else
    {
        hideButtons();
    }
    repaint();
}

void StripComponent::selectedObjectChanged()
{
    if (clip != nullptr)
    {
        if (auto* holder = dynamic_cast<TrackClipHolder*>(getParentComponent()))
        {
            // A clip that has gone from this row's track must not be placed here again, so
            // clipLeftTrack() is told and the placement is skipped.
            if (holder->getTrack() == nullptr || !holder->getTrack()->containsClip(clip.get()))
            {
                clipLeftTrack();
                repaint();
                return;
            }
            auto& edit = holder->getEdit();
            positionInHolder(*holder, edit.getViewStart(), edit.getViewEnd(), clip->getTrackIndex());
        }
        else
        {
            // Outside a clip holder nobody places the strip from here, so just the copied start
            // and track index are refreshed.
            clipStartTime = clip->getStart();
            trackIndex = clip->getTrackIndex();
        }
    }
    repaint();
}

String StripComponent::getTipText()
{
    return "click to select this clip; hold down shift/<pc>ctrl</pc><mac>command</mac>/alt to select multiple "
           "clips$clip";
}

void StripComponent::selectableObjectChanged(Selectable*) { selectedObjectChanged(); }

void StripComponent::changeCallback(void*)
{
    // The broadcast tells of any selection change, so the comparison filters out those that leave
    // this clip as it was. It also lets the mouse code call this directly: the broadcast that
    // follows finds nothing new.
    const bool nowSelected = isSelected();
    if (nowSelected != wasSelected)
    {
        wasSelected = nowSelected;
        selectionStateChanged();
    }
}

//==============================================================================
void StripComponent::passToParent(const MouseEvent& e, int which)
{
    auto* p = getParentComponent();
    if (p == nullptr)
        return;
    // The parent expects positions in its own coordinates, so the event is converted before it is
    // handed on.
    const MouseEvent pe = e.getEventRelativeTo(p);
    if (which == 0)
        p->mouseDown(pe);
    else if (which == 1)
        p->mouseDrag(pe);
    else
        p->mouseUp(pe);
}

void StripComponent::lassoStep(const MouseEvent& e)
{
    // Climbs to the nearest track holder, since the lasso spans several rows; without one the step
    // does nothing.
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* holder = dynamic_cast<TrackComponentHolder*>(p))
        {
            const MouseEvent he = e.getEventRelativeTo(holder);
            holder->dragLasso(he.x, he.y, e.mods);
            return;
        }
}

void StripComponent::mouseDown(const MouseEvent& e)
{
    if (auto* player = AudioPreviewPlayer::getInstanceIfExists())
        player->setPreviewStrip(nullptr);

    mouseDownX = e.x;
    mouseDownY = e.y;

    if (clip == nullptr || mainWindow == nullptr)
        return;

    // Deferred means that this press settles the selection itself and the row hears nothing of it
    // until the mouse has moved more than 10 pixels. A plain press on a selected clip goes to the
    // row straight away.
    forwardingDeferred = e.mods.isShiftDown() || e.mods.isCommandDown() || !isSelected();
    lassoing = e.mods.isAltDown();

    if (!lassoing)
    {
        if (!forwardingDeferred || e.mods.isPopupMenu())
            passToParent(e, 0);
        else
        {
            mainWindow->selectWithModifiers(clip.get(), e.mods.getRawFlags());
            // the strip answers at once, not when the broadcast arrives
            changeCallback(nullptr);
        }
    }
    else
    {
        lassoStep(e);
    }

    if (isSelected())
        if (auto* edit = clip->getTrack() != nullptr ? clip->getTrack()->getEdit() : nullptr)
            edit->setPasteAfterSelection();
}

void StripComponent::mouseDrag(const MouseEvent& e)
{
    if (clip == nullptr)
        return;

    if (lassoing)
        lassoStep(e);
    else if (!forwardingDeferred)
        passToParent(e, 1);
    else if (e.getDistanceFromDragStart() > 10)
    {
        setMouseDragRepeatInterval(40);
        // The row now gets the press it was not told of, so its mouseDown() comes before its first
        // mouseDrag(). Clearing the flag sends later drags, and the release, there as well.
        passToParent(e, 0);
        forwardingDeferred = false;
    }
}

void StripComponent::mouseUp(const MouseEvent& e)
{
    if (clip != nullptr)
    {
        if (lassoing)
        {
            for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
                if (auto* holder = dynamic_cast<TrackComponentHolder*>(p))
                {
                    holder->endLasso();
                    break;
                }
        }
        else if (mainWindow != nullptr)
        {
            // Still deferred at a click: the press itself chose the selection
            // (shift or command, or a clip not yet selected), and it stands.
            const bool pressWentToHolder = !forwardingDeferred;
            if (pressWentToHolder)
                passToParent(e, 2);

            const bool wasClick = e.mouseWasClicked();
            // A plain press on one of several selected clips had to leave them selected in case a
            // drag followed. Now that it proved to be a click, this clip alone stays selected.
            if (wasClick && pressWentToHolder && mainWindow->getNumSelected() > 1 && !e.mods.isPopupMenu())
            {
                mainWindow->deselectAll();
                mainWindow->select(clip.get(), false);
                changeCallback(nullptr);
            }

            if (wasClick && e.mods.isPopupMenu())
            {
                // The menu's loop runs timers and messages, which may
                // delete this strip (a clip's removal rebuilds its row).
                const ComponentHandle<StripComponent> self(this);
                mainWindow->showClipboardMenu(true);
                // If the strip is gone, even the resets below would write to freed memory.
                if (!self)
                    return;
            }
        }
    }
    lassoing = false;
    setMouseDragRepeatInterval(0);
}
