/*
 * Lays one track's clips out over the visible time range, as child strips where they are wide
 * enough and as blocks drawn in paint() where not, and turns presses on the empty space into
 * gestures. updateStrips() is the centre: it takes strips from the strip manager, marks the wanted
 * ones, lets go of the rest and leaves the two counts that paint() and selectionChanged() test.
 * mouseDown() picks the gesture, and the two flags it sets route the drags and the release to the
 * lasso, the cursor drag or the zoom. The lasso itself runs in the TrackComponentHolder found up
 * the parent chain.
 */
#include "ui/edit/TrackClipHolder.h"

#include "library/core/Logger.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "model/Track.h"
#include "playback/DeviceManager.h"
#include "playback/InputDevice.h"
#include "playback/TransportControl.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/SelectableComponent.h"
#include "ui/edit/AutomationCurveEditor.h"
#include "ui/edit/RecordingStripComponent.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"

#include <algorithm>
#include <exception>

using namespace VOKA;

TrackClipHolder::TrackClipHolder(Edit& e, Track& t) : TimeWindow(e), track(&t)
{
    setName("clip area");
    // The editor lives from here to the destructor, so the other methods use it without a null
    // check. The recording strip is different: it is null unless the track records.
    automationEditor = std::make_unique<AutomationCurveEditor>(&t);
    addChildComponent(automationEditor.get());
    automationEditor->setVisible(true);
    if (mainWindow != nullptr)
        mainWindow->ChangeBroadcaster::addListener(this);
    // a row built again (the screens flipped, a deleted track brought back)
    // shows at once the curve its track shows
    updateAutomationEditor();
}

TrackClipHolder::~TrackClipHolder()
{
    if (mainWindow != nullptr)
        mainWindow->ChangeBroadcaster::removeListener(this);
    // These two are owned here and not by the strip manager, so they are deleted before the loop
    // that hands the strips back.
    recordingStrip.reset();
    automationEditor.reset();

    // the strips belong to the strip manager, which deletes them once they have no parent
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* s = dynamic_cast<StripComponent*>(getChildComponent(i)))
        {
            s->setShownByHolder(false);
            removeChildComponent(s);
        }
}

// The height limits in updateStrips() are measured on the whole row, which
// TrackComponent::resized() makes 3 pixels taller than this area. Without a parent the own height
// stands in.
int TrackClipHolder::rowHeight() const
{
    auto* row = getParentComponent();
    return row != nullptr ? row->getHeight() : getHeight();
}

void TrackClipHolder::changeCallback(void* source) { selectionChanged(source); }

// The selection outline of a painted block is drawn by paint(), so any change repaints while there
// are such blocks. The curve is read again only when the source is this track, as when the row
// passes its track in.
void TrackClipHolder::selectionChanged(void* source)
{
    if (clipsWithoutStrip > 0)
        repaint();
    if (source == track)
        updateAutomationEditor();
}

void TrackClipHolder::updateAutomationEditor()
{
    automationEditor->updateParameter();
    // The strips' update gives the editor its time range only while it shows
    // a curve: one just adopted has none yet, and would map nothing.
    if (automationEditor->getParameter() != nullptr)
        automationEditor->setTimeRange(edit.getViewStart(), edit.getViewEnd());
}

void TrackClipHolder::resized()
{
    // The time scale and the test for a wide enough clip both depend on the width, so a new size
    // lays the strips out again.
    updateStrips(false);
    automationEditor->setBounds(0, 0, getWidth(), getHeight());
}

String TrackClipHolder::getTipText()
{
    return "click and drag to move the cursor, <pc>right-button</pc><mac>ctrl</mac>-drag to zoom$track";
}

//==============================================================================
void TrackClipHolder::updateStrips(bool full)
{
    // With full set, the strips are told that their object changed; otherwise they are just
    // positioned for the current view.
    const int h = rowHeight();
    const double viewLeft = edit.getViewStart(), viewRight = edit.getViewEnd();

    // A row under 13 pixels shows no clips: the strips go, and clipsInView at 0 makes paint()
    // return at once. The recording strip is passed over, since updateRecordingStrip() decides
    // when it ends.
    if (h < 13)
    {
        clipsInView = clipsWithoutStrip = 0;
        for (int i = getNumChildComponents(); --i >= 0;)
            if (auto* s = dynamic_cast<StripComponent*>(getChildComponent(i));
                s != nullptr && s != recordingStrip.get())
            {
                s->setShownByHolder(false);
                removeChildComponent(s);
            }
        automationEditor->setVisible(false);
        return;
    }

    // Mark and sweep: the strips start as unwanted, the pass over the clips marks those in view,
    // and the last loop clears away the unmarked. This also catches a strip whose clip has left
    // the track.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* s = dynamic_cast<StripComponent*>(getChildComponent(i)))
            s->setShownByHolder(false);

    // No clip of the track stands for the recording strip, so it is marked by hand or the sweep
    // would take it out.
    if (recordingStrip != nullptr)
    {
        recordingStrip->setShownByHolder(true);
        recordingStrip->positionInHolder(*this, viewLeft, viewRight, track->getIndex());
    }

    int inView = 0, withoutStrip = 0;
    const int numClips = track->getNumClips();
    // The break below relies on clips in order of start, but their ends need not follow that
    // order. With the view starting at 10 s, a clip from 0 to 60 s may be followed by one from 5
    // to 8 s, which must be skipped without ending the loop.
    for (int i = track->getFirstClipIndexEndingAfter(viewLeft); i < numClips; ++i)
    {
        auto* clip = track->getClip(i);
        if (clip->getEnd() <= viewLeft)
            continue;
        if (clip->getStart() >= viewRight)
            break;

        ++inView;
        // A strip needs a row over 15 pixels and a clip over 16 pixels wide: one from x 100 to 117
        // gets a strip, one from 100 to 116 stays a painted block.
        if (h > 15 && timeToX(clip->getEnd()) > timeToX(clip->getStart()) + 16)
        {
            auto* strip = StripManager::getInstance()->getStripFor(clip);
            if (strip == nullptr)
            {
                ++withoutStrip;
                continue;
            }
            if (strip->getParentComponent() != this)
                addChildComponent(strip);
            strip->setShownByHolder(true);
            if (full)
                strip->selectedObjectChanged();
            else
                strip->positionInHolder(*this, viewLeft, viewRight, track->getIndex());
        }
        else
        {
            ++withoutStrip;
        }
    }

    // Runs backwards because a removal shifts the children behind it. A selected strip is kept as
    // a child with no size, since one without a parent would be deleted by the manager.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* s = dynamic_cast<StripComponent*>(getChildComponent(i)); s != nullptr && !s->isShownByHolder())
        {
            if (s->isSelected() || s->isMouseButtonDown())
                s->setBounds(s->getX(), s->getY(), 0, 0); // a drag in progress keeps its strip
            else
                removeChildComponent(s);
        }

    // Equal counts do not prove that nothing moved: painted blocks shift with the view, so having
    // any of them is reason enough to repaint.
    if (withoutStrip > 0 || inView != clipsInView || withoutStrip != clipsWithoutStrip)
    {
        clipsInView = inView;
        clipsWithoutStrip = withoutStrip;
        repaint();
    }
    else
    {
        clipsInView = inView;
    }

    if (automationEditor->getParameter() != nullptr)
    {
        automationEditor->setTimeRange(viewLeft, viewRight);
        clipsInView += inView;
        repaint();
    }

    // Strips adopted in this pass may have come in on top, so the order is set again: strips, then
    // the curve, then the recording strip in front.
    automationEditor->setVisible(h > 18 && !track->isFrozen());
    automationEditor->toFront(false);
    if (recordingStrip != nullptr)
        recordingStrip->toFront(false);
}

//==============================================================================
void TrackClipHolder::updateRecordingStrip()
{
    // One connected input that can record and whose target is this track's index is enough, and
    // the loop stops there. Without a device manager the answer is no, and an existing strip is
    // removed.
    bool records = false;
    auto* transport = TransportControl::getInstance();
    if (transport != nullptr && transport->isRecording())
        if (auto* dm = DeviceManager::getInstanceIfExists())
            for (int i = 0; i < dm->getNumInputDevices() && !records; ++i)
                if (auto* in = dm->getInputDevice(i))
                    records = in->isConnectedToTrack() && in->canRecord()
                              && (int) in->getTargetTrackPosition(&edit) == track->getIndex();

    if (records && recordingStrip == nullptr)
    {
        recordingStrip = std::make_unique<RecordingStripComponent>(*this);
        addChildComponent(recordingStrip.get());
        recordingStrip->setVisible(true);
        recordingStrip->timerTick();
    }
    else if (!records && recordingStrip != nullptr)
    {
        recordingStrip.reset();
    }
}

//==============================================================================
void TrackClipHolder::paint(GraphicsContext& g)
{
    if (clipsInView <= 0)
        return;

    // An exception while a clip draws itself is logged and ends this paint, so the clips after it
    // are left out until the next one.
    try
    {
        const double from = xToTime(g.getClipLeft()), to = xToTime(g.getClipRight());
        const int h = getHeight();
        for (int i = track->getFirstClipIndexEndingAfter(from); i < track->getNumClips(); ++i)
        {
            auto* clip = track->getClip(i);
            if (clip->getEnd() <= from)
                continue;
            if (clip->getStart() >= to)
                break;

            const int x0 = timeToX(clip->getStart()), x1 = timeToX(clip->getEnd());
            if (x1 <= x0)
                continue;
            // The block stops a pixel short, so neighbours stay apart: from x 100 to 120 it is 19
            // pixels wide. The minimum is 2, and a clip whose ends round to the same pixel was
            // skipped above.
            clip->paintBackground(g, x0, 0, std::max(2, x1 - x0 - 1), h);
            if (mainWindow != nullptr && mainWindow->isSelected(clip))
            {
                g.setColour(SchemeColours::selectedStripOutline);
                g.drawRect(x0, 0, std::max(1, x1 - x0), h, 2);
            }
        }
    }
    catch (const std::exception& ex)
    {
        Logger::writeToLog(String("ui/edit/TrackComponent: ") + ex.what());
    }
}

//==============================================================================
void TrackClipHolder::toLasso(const MouseEvent& e)
{
    // The lasso spans several rows, so its points are passed on in the holder's coordinates.
    // Without a holder nothing happens.
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* holder = dynamic_cast<TrackComponentHolder*>(p))
        {
            const MouseEvent he = e.getEventRelativeTo(holder);
            holder->dragLasso(he.x, he.y, e.mods);
            return;
        }
}

void TrackClipHolder::mouseDown(const MouseEvent& e)
{
    // The right button leaves the paste point where it was; the other presses, alt included, move
    // it here.
    if (!e.mods.isRightButtonDown())
        edit.setPasteLocation(xToTime(e.x), track->getIndex());

    isLassoPress = e.mods.isAltDown();
    if (isLassoPress)
    {
        isCursorDrag = false;
        toLasso(e);
        return;
    }

    // A cursor outside the view is replaced by the nearer edge as zoom anchor: with 10 to 20 s in
    // view and the cursor at 35 s, the zoom holds 20 s at the right edge.
    const double cursor = std::clamp(edit.getCursorPosition(), edit.getViewStart(), edit.getViewEnd());
    beginZoomDrag(e.x, cursor);
    isCursorDrag = !e.mods.isPopupMenu() && !e.mods.isAltDown();
    if (isCursorDrag)
    {
        // Stores its own start over the one from beginZoomDrag(). Shift moves the view under the
        // cursor instead of the cursor.
        beginCursorDrag(e.x, e.mods.isShiftDown());
        // The first step runs from the press itself, so a click without movement already places
        // the cursor.
        dragCursorTo(e.x, e.mods.isCommandDown() || e.mods.isCtrlDown());
    }
}

void TrackClipHolder::mouseDrag(const MouseEvent& e)
{
    if (isLassoPress)
        toLasso(e);
    else if (isCursorDrag)
        dragCursorTo(e.x, e.mods.isCommandDown() || e.mods.isCtrlDown());
    else
    {
        zoomDrag(e.x);
        for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
            if (auto* sw = dynamic_cast<StripWindow*>(p))
            {
                sw->showQuantiseLevel(true, 500);
                break;
            }
    }
}

void TrackClipHolder::mouseUp(const MouseEvent& e)
{
    TrackComponentHolder* holder = nullptr;
    for (auto* p = getParentComponent(); p != nullptr && holder == nullptr; p = p->getParentComponent())
        holder = dynamic_cast<TrackComponentHolder*>(p);

    if (isLassoPress)
    {
        if (holder != nullptr)
            holder->endLasso();
    }
    else if (isCursorDrag)
    {
        endCursorDrag(e.x, e.mods.isCommandDown() || e.mods.isCtrlDown());
        if (holder != nullptr)
        {
            const MouseEvent he = e.getEventRelativeTo(holder);
            // The release may be over another row, so the track under the mouse gets the paste
            // point. Outside the holder the one from the press stays.
            if (he.y >= 0 && he.y < holder->getHeight())
                edit.setPasteLocation(xToTime(e.x), holder->getTrackIndexAt(he.y));
        }
    }

    if (e.mouseWasClicked() && mainWindow != nullptr)
    {
        const double t = xToTime(e.x);
        const int i = track->getClipIndexAt(t);
        // The index may lie past the last clip, and the clip found need not cover the time, so
        // both are tested before selecting.
        auto* clip = i < track->getNumClips() ? track->getClip(i) : nullptr;
        if (clip != nullptr && clip->getStart() <= t && clip->containsTime(t))
            SelectableComponent::selectFromClick(clip, e.mods);
    }
    isLassoPress = false;
}

void TrackClipHolder::mouseDoubleClick(const MouseEvent&)
{
    if (auto* table = AcceleratorTable::getInstance())
        table->invokeCommand("start/stop playing");
}

MouseCursor TrackClipHolder::getMouseCursor()
{
    if (auto* p = getParentComponent())
        return p->getMouseCursor();
    return MouseCursor(MouseCursor::normalCursor);
}

bool TrackClipHolder::filesDropped(const StringArray& files, int x, int)
{
    if (mainWindow != nullptr)
        mainWindow->toFront(true);

    // The whole list is checked before anything is imported: one archive or project file among
    // five sounds turns the entire drop down.
    for (int i = 0; i < files.size(); ++i)
    {
        const File f(files[i]);
        if (isArchiveFile(f) || isProjectFile(f))
            return false;
    }

    edit.setPasteLocation(xToTime(x), track->getIndex());
    edit.importFiles(files);
    return true;
}
