/*
 * Turns drags on a selected clip's handle bar into edits of all selected clips. The handles and
 * the bar itself share one path: startDrag() records every selected clip, dragTo() works out the
 * change from those records and endDrag() writes it for good. Since a step is measured from the
 * records and not from the step before, errors do not add up. Steps other than stretching are
 * silent until the release, so a drag that is cut short must go through dropDrag(), which puts the
 * records back. An empty dragRecords means that no drag is running.
 */
#include "ui/edit/StripComponentButtons.h"

#include "library/core/UndoManager.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"
#include "model/Track.h"
#include "model/TrackCommands.h"
#include "wave/WaveAudioClip.h"
#include "playback/AudioPreviewPlayer.h"
#include "ui/MainWindow.h"
#include "ui/SelectableComponent.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponentHolder.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace VOKA;

namespace
{
// One past the handle kinds 0 to 5, which serve as drag modes themselves.
const int barMode = 6;
// Starting value for the search of the earliest clip start in startDrag().
const double maxEditTime = 21600.0;

bool commandOrCtrl(const ModifierKeys& m) { return m.isCommandDown() || m.isCtrlDown(); }
bool isPopupClick(const ModifierKeys& m) { return m.isCtrlDown() || m.isRightButtonDown(); }

// Shifts are added in beats and turned back into time, as in T(B(start) + db), so clips keep their
// place in the bar when they cross a tempo change.
double B(const TempoSequence& s, double t) { return s.timeToBeats(t); }
double T(const TempoSequence& s, double b) { return s.beatsToTime(b); }
} // namespace

//==============================================================================
StandardDraggerShapes* StandardDraggerShapes::getInstance()
{
    static StandardDraggerShapes instance;
    return &instance;
}

StandardDraggerShapes::StandardDraggerShapes()
{
    // With even-odd filling, the smaller figure inside shapes 0, 2 and 5 becomes a hole. Those
    // handles show as outlines, while 1, 3 and 4 have one figure and are solid.
    for (auto& p : shapes)
        p.setNonZeroWinding(false);

    shapes[0].addTriangle(0.1f, 0.5f, 0.8f, 0.1f, 0.8f, 0.9f);
    shapes[0].addTriangle(0.2f, 0.5f, 0.7f, 0.2f, 0.7f, 0.8f);
    shapes[1].addTriangle(0.1f, 0.5f, 0.8f, 0.1f, 0.8f, 0.9f);
    shapes[2].addRectangle(0.1f, 0.1f, 0.8f, 0.8f);
    shapes[2].addRectangle(0.2f, 0.2f, 0.6f, 0.6f);
    shapes[3].addRectangle(0.1f, 0.1f, 0.8f, 0.8f);
    shapes[4].addTriangle(0.9f, 0.5f, 0.2f, 0.1f, 0.2f, 0.9f);
    shapes[5].addTriangle(0.9f, 0.5f, 0.2f, 0.1f, 0.2f, 0.9f);
    shapes[5].addTriangle(0.8f, 0.5f, 0.3f, 0.2f, 0.3f, 0.8f);
}

//==============================================================================
StripDraggerButton::StripDraggerButton(StripComponentButtons& b, int k)
    : bar(b), kind(k), shape(&StandardDraggerShapes::getInstance()->getShape(k))
{}

String StripDraggerButton::getTipText()
{
    switch (kind)
    {
        case 0:
            return "moves the start of this clip, but keeps the contents fixed in relation to the other tracks (+ alt "
                   "key "
                   "to stretch the clip)$clipdragbuttonstart";
        case 1:
            return "moves the start of this clip and the clip's contents, but keeps the end position fixed (+ alt key "
                   "to "
                   "stretch the clip)$clipdragbuttonstartandcontents";
        case 2:
            return "moves this clip's start and end, but keeps the contents fixed in relation to the other "
                   "tracks$clipdragmoveends";
        case 3: return "slips the contents of this clip, keeping the start and end points fixed$clipdragslipping";
        case 4:
            return "changes the end time of this clip, also moving the clip's contents (+ alt key to stretch the "
                   "clip)$clipdragbuttonendandcontents";
        default: return "changes the end time of this clip (+ alt key to stretch the clip)$clipdragbuttonend";
    }
}

void StripDraggerButton::resized()
{
    // The shapes are laid out in a unit square, so scaling by the size fits them to the handle.
    shapeTransform = AffineTransform::identity.scaled((float) getWidth(), (float) getHeight());
}

void StripDraggerButton::paint(GraphicsContext& g)
{
    g.setColour(isMouseOverOrDragging() ? Colour(0xffffffffu) : SchemeColours::stripDragButton);
    g.fillPath(*shape, shapeTransform);
}

void StripDraggerButton::mouseDown(const MouseEvent& e)
{
    // Kinds 2 and 3 move both ends or none, which leaves no single edge to stretch by, so alt does
    // not turn them into a stretch.
    const bool stretch = e.mods.isAltDown() && kind != 2 && kind != 3;
    // Screen coordinates are passed because the handle moves along with the strip during the drag,
    // and a position relative to it would shift under the mouse.
    bar.startDrag(e.getEventScreenX(), e.getEventScreenY(), kind, stretch);
    repaint();
}

void StripDraggerButton::mouseDrag(const MouseEvent& e)
{
    // Empty text means that the step changed nothing or was a stretch; the bubble is left as it
    // is.
    const String text = bar.dragTo(e.getEventScreenX(), e.getEventScreenY(), false);
    if (text.isNotEmpty() && mainWindow != nullptr)
        mainWindow->showBubbleMessageAtCentre(this, text);
}

void StripDraggerButton::mouseUp(const MouseEvent& e)
{
    bar.endDrag(e.getEventScreenX(), e.getEventScreenY());
    if (mainWindow != nullptr)
        mainWindow->hideBubbleMessage();
    repaint();
}

//==============================================================================
StripComponentButtons::StripComponentButtons(Clip& c, StripComponent& s) : clip(&c), strip(&s)
{
    for (int kind = 5; kind >= 0; --kind)
    {
        handles[kind] = new StripDraggerButton(*this, kind);
        addChildComponent(handles[kind]);
        handles[kind]->setVisible(true);
    }
    setVisible(true);
    setMouseDragRepeatInterval(40);
    setOpaque(true);
    setMouseCursor(MouseCursor(MouseCursor::grabbingHandCursor));
}

StripComponentButtons::~StripComponentButtons()
{
    // a deselected clip loses its bar mid-drag, and the release never comes
    dropDrag();
    deleteAllChildren();
    if (auto* player = AudioPreviewPlayer::getInstanceIfExists())
        player->stopPreview(strip);
    dragRecords.clear();
}

String StripComponentButtons::getTipText()
{
    return "click and drag to change this clip's position and track$clipdraggerbar";
}

void StripComponentButtons::resized()
{
    const int w = getWidth(), h = getHeight();
    // Handles are square, at most a tenth of the width. A bar of 200 by 12 gives 12 pixels and
    // positions 0, 12, 88, 100, 176 and 188; a width of 40 gives 4, and all handles are hidden.
    const int s = std::min(h, (int) std::lround(w * 0.1));
    if (s <= 4)
    {
        for (auto* handle : handles)
            handle->setVisible(false);
        return;
    }
    // A handle for an end that is scrolled out of view would sit at the wrong place. The one that
    // moves both ends needs either end in view; the slip handle needs none.
    const bool startShows = !strip->isStartClipped(), endShows = !strip->isEndClipped();
    const int xs[6] = { 0, s, w / 2 - s, w / 2, w - 2 * s, w - s };
    const bool shown[6] = { startShows, startShows, startShows || endShows, true, endShows, endShows };
    for (int kind = 0; kind < 6; ++kind)
    {
        handles[kind]->setBounds(xs[kind], 0, s, h);
        handles[kind]->setVisible(shown[kind]);
    }
}

void StripComponentButtons::paint(GraphicsContext& g) { g.fillAll(SchemeColours::selectedStripOutline); }

// The press starts nothing yet. mouseUp() later tells a click from a drag by whether this flag was
// set in between.
void StripComponentButtons::mouseDown(const MouseEvent&) { barDragging = false; }

void StripComponentButtons::mouseDrag(const MouseEvent& e)
{
    // Unless a drag is already running, barDragging stays false here and the release opens the
    // clipboard menu.
    if (isPopupClick(e.mods))
        return;

    if (barDragging)
    {
        const String text = dragTo(e.getEventScreenX(), e.getEventScreenY(), false);
        if (text.isNotEmpty() && mainWindow != nullptr)
            mainWindow->showBubbleMessageAtCentre(this, text);
    }
    else
    {
        // Starts from where the button went down, not from where the mouse is now, so the distance
        // already covered is made up at the next step.
        startDrag(getScreenX() + e.getMouseDownX(), getScreenY() + e.getMouseDownY(), barMode, false);
        barDragging = true;
    }
    yieldForAudioThread();
}

void StripComponentButtons::mouseUp(const MouseEvent& e)
{
    if (barDragging)
    {
        barDragging = false;
        endDrag(e.getEventScreenX(), e.getEventScreenY());
        if (mainWindow != nullptr)
            mainWindow->hideBubbleMessage();
    }
    else if (!isPopupClick(e.mods))
    {
        SelectableComponent::selectFromClick(clip, e.mods);
        if (auto* edit = clip->getEdit())
            edit->setPasteAfterSelection();
    }
    else if (mainWindow != nullptr)
    {
        mainWindow->showClipboardMenu(true);
    }
}

//==============================================================================
const ClipDragRecord* StripComponentButtons::referenceRecord() const
{
    // Prefers the clip this bar belongs to, as snapping and limits are worked out on it and the
    // others follow. If that clip was not recorded, the first record stands in; null means no
    // drag.
    for (auto& r : dragRecords)
        if (r.clip == clip)
            return &r;
    return dragRecords.empty() ? nullptr : &dragRecords.front();
}

// Puts the clip back silently. The final step calls it first, so that its undoable change runs
// from the state at the press and not from the last live step.
void StripComponentButtons::restore(const ClipDragRecord& r)
{
    r.clip->setPosition(r.start, r.length, r.offset, false);
    r.clip->setSpeed(r.speed, false);
    r.clip->moveToTrack(r.trackIndex, false);
}

void StripComponentButtons::previewAt(double time)
{
    if (!previewing)
        return;
    if (auto* player = AudioPreviewPlayer::getInstanceIfExists())
        player->previewAtTime(time);
}

double StripComponentButtons::neighbourDistance() const
{
    // Sixteen pixels as seconds, so the pull feels the same at any zoom: at 0.01 seconds a pixel
    // it is 0.16. Without a main window it is 0, and nothing snaps.
    return 16.0 * (mainWindow != nullptr ? mainWindow->getSecondsPerPixel() : 0.0);
}

void StripComponentButtons::startDrag(int x, int, int mode, bool stretch)
{
    // the strip may have moved to another row since the last drag, and that
    // row's holder gone with its track: look it up afresh every time
    holder = dynamic_cast<TrackClipHolder*>(strip->getParentComponent());
    // Cleared before the early returns, so a start that fails leaves no old records for dragTo()
    // or dropDrag() to act on.
    dragRecords.clear();
    Edit* edit = clip->getEdit();
    if (holder == nullptr || edit == nullptr || mainWindow == nullptr)
        return;

    for (int i = mainWindow->getNumSelected(); --i >= 0;)
        if (auto* c = dynamic_cast<Clip*>(mainWindow->getSelected(i)))
        {
            ClipDragRecord r;
            r.clip = c;
            // Kept beside the plain pointer to tell whether the clip still exists; it has to be
            // asked before r.clip is used after other code has run.
            r.handle = c;
            r.start = c->getStart();
            r.length = c->getLength();
            r.offset = c->getOffset();
            r.speed = c->getSpeed();
            r.maximumLength = c->getMaximumLength();
            r.trackIndex = c->getTrackIndex();
            dragRecords.push_back(r);
        }

    // a bar whose clip was deselected meanwhile has nothing to drag
    if (dragRecords.empty())
        return;

    previewing = false;
    // A trim or move of a wave clip can be heard while dragging if the setting allows it; a
    // stretch is never previewed here.
    if (!stretch && UserSettings::getInstance()->getBool("audibleTrim", true)
        && dynamic_cast<WaveAudioClip*>(clip) != nullptr)
    {
        AudioPreviewPlayer::getInstance()->setPreviewStrip(strip);
        previewing = true;
    }

    stretching = stretch;
    dragMode = mode;
    earliestStart = maxEditTime;
    // The clip nearest to zero limits how far the whole group may go left.
    for (auto& r : dragRecords)
        earliestStart = std::min(earliestStart, r.start);

    // Opens a transaction of its own, so that taking back a stretch step in dragTo() does not
    // reach into earlier edits.
    edit->getUndoManager().beginNewTransaction(String());

    dragStartTime = holder->xToTime(x - holder->getScreenX());
    lastDragX = 0;
    if (dynamic_cast<TrackComponentHolder*>(
            holder->getParentComponent() != nullptr ? holder->getParentComponent()->getParentComponent() : nullptr)
        != nullptr)
        startTrackIndex = clip->getTrackIndex();

    const auto mods = ModifierKeys::getCurrentModifiers();
    // Copying belongs to moving whole clips, so the handles do not offer it.
    copying = commandOrCtrl(mods) && mode == barMode;
    // The key that asks for a copy also flips snapping in dragTo(). While it is still held from
    // the press it must not do both, so it counts for snapping only after it has been let go once.
    modifierReleased = !copying;

    // The copies left behind while the originals move are silent: the
    // release makes them again as part of its one step, and a drag stopped
    // before it takes them away, leaving the history as at the press.
    copyIds.clear();
    if (copying)
        for (auto& r : dragRecords)
        {
            std::unique_ptr<XmlElement> state(r.clip->createXml());
            const MediaId id(edit->getMediaId().getProjectId());
            InsertNewClipCommand copy(*edit, r.clip->getName(), r.clip->getClipType(), r.start, r.length, r.offset,
                                      r.trackIndex, id, r.clip->getSourceId(), state.get(), false);
            // Remembers a copy only if it was made, and by id, so that removeLiveCopies() can look
            // it up and pass over one that has gone meanwhile.
            if (copy.perform())
                copyIds.push_back(id);
        }
}

void StripComponentButtons::removeLiveCopies(Edit* edit)
{
    if (edit != nullptr)
        for (auto& id : copyIds)
            if (auto* copy = edit->findClipWithId(id))
                if (auto* track = copy->getTrack())
                    track->removeClip(copy, false);
    copyIds.clear();
}

bool StripComponentButtons::isDragCut()
{
    if (dragRecords.empty())
        return false;
    Edit* edit = clip->getEdit();
    bool cut = !holder.isAlive() || edit == nullptr;
    // One lost clip, or one now in another edit, ends the drag for the whole group. The handle is
    // tested first, so r.clip is not touched once its clip is gone.
    for (auto& r : dragRecords)
        cut = cut || !r.handle.isValid() || r.clip->getEdit() != edit;
    if (!cut)
        return false;
    dropDrag();
    return true;
}

void StripComponentButtons::dropDrag()
{
    if (dragRecords.empty())
        return;

    // The live steps were silent: the clips that are left go back to where
    // the press found them and a copy drag's copies go, so no change is left
    // that no undo step holds.
    Edit* edit = nullptr;
    for (auto& r : dragRecords)
        if (r.handle.isValid() && r.clip->getEdit() != nullptr)
        {
            edit = r.clip->getEdit();
            restore(r);
        }
    // If no recorded clip is left to name the edit, the bar's own clip does, so the copies still
    // go.
    removeLiveCopies(edit != nullptr ? edit : clip->getEdit());
    // Emptied once everything is back, so a second call, for instance from the destructor, does
    // nothing.
    dragRecords.clear();

    if (previewing)
        if (auto* player = AudioPreviewPlayer::getInstanceIfExists())
            player->stopPreview(strip);
    previewing = false;
    if (edit != nullptr)
        edit->getUndoManager().beginNewTransaction(String());
}

String StripComponentButtons::dragTo(int x, int y, bool finalStep)
{
    if (isDragCut())
        return {};
    const ClipDragRecord* ref = referenceRecord();
    Edit* edit = clip->getEdit();
    auto* row = holder.get();
    if (ref == nullptr || row == nullptr || edit == nullptr)
        return {};
    // The track holder is expected two levels above the row; in any other layout there are no
    // tracks to drag over and the step is dropped.
    auto* grand = row->getParentComponent() != nullptr ? row->getParentComponent()->getParentComponent() : nullptr;
    auto* tracks = dynamic_cast<TrackComponentHolder*>(grand);
    if (tracks == nullptr)
        return {};

    const int relX = x - row->getScreenX();
    const int relY = y - tracks->getScreenY();
    const int trackDelta = tracks->getTrackIndexAt(relY) - startTrackIndex;

    bool scrolled = false;
    const int w = row->getWidth();
    // Within 7 pixels of an edge the view scrolls, and faster the further out the mouse is: relX 7
    // scrolls by one pixel's time, relX -12 by twenty.
    if (relX <= 7)
    {
        edit->scrollViewBy(row->pixelsToDuration(relX - 8));
        scrolled = true;
    }
    else if (relX >= w - 8)
    {
        edit->scrollViewBy(row->pixelsToDuration(relX - w + 8));
        scrolled = true;
    }
    const int trackAtY = (int) std::floor(edit->yToTrackPosition(relY));
    if (relY <= 7)
    {
        // over the first track there is no track above to bring into view
        const int above = std::max(0, trackAtY - 1);
        // Passing the present view times back leaves the time axis alone and asks for a track
        // only.
        edit->showTimeRange(edit->getViewStart(), edit->getViewEnd(), above, above);
        scrolled = true;
    }
    else if (relY >= tracks->getHeight() - 8)
    {
        // Below the last track there is nothing to bring into view, so the index stops there.
        const int below = std::min(edit->getNumTracks() - 1, trackAtY + 1);
        edit->showTimeRange(edit->getViewStart(), edit->getViewEnd(), below, below);
        scrolled = true;
    }

    // Repeated events at the same x need no work, but after a scroll the same pixel means another
    // time, and the final step must run because it writes the undoable result.
    if (x == lastDragX && !scrolled && !finalStep)
        return {};
    lastDragX = x;

    // If the edit does not show bars and beats, a fresh sequence replaces its own, so the edit's
    // tempo changes do not bend a move measured in time.
    TempoSequence plain;
    const bool barsAndBeats = edit->getTimecodeFormat().isBarsBeats();
    const TempoSequence& seq = barsAndBeats ? edit->getTempoSequence() : plain;

    strip->toFront(false);
    // Read after the scrolling above, so it is the time now under the mouse.
    const double mouseTime = row->xToTime(relX);
    const double dt = mouseTime - dragStartTime;
    const double mouseBeats = B(seq, mouseTime) - B(seq, dragStartTime);

    const auto mods = ModifierKeys::getCurrentModifiers();
    if (!commandOrCtrl(mods))
        modifierReleased = true;
    // Holding command or ctrl turns the edit's snap setting round: with snapping on, true != true
    // gives false. A key held since a copying press does not count yet.
    const bool snap = edit->isSnapToTimecode() != (modifierReleased && commandOrCtrl(mods));
    const bool neighbourSnap =
        snap && !mods.isShiftDown() && !mods.isAltDown() && UserSettings::getInstance()->getSnapToNeighbouringClips();
    // Eighteen pixels as time, the shortest length to which the trims may cut a clip.
    const double minimumLength = row->pixelsToDuration(18);

    // Stretch steps are undoable and scale the clip as it stands, so the previous one is taken
    // back first. Otherwise two steps at a factor of 1.5 would make 2.25.
    if (finalStep || stretching)
        edit->getUndoManager().undoLastTransactionOnly();

    const ClipDragRecord reference = *ref;
    double r = 0.0;
    if (stretching)
        r = stretchClips(dt, mouseBeats, dragMode >= 4, snap, seq, reference, finalStep, neighbourSnap);
    else if (dragMode == barMode)
        r = moveClips(dt, mouseBeats, snap, seq, reference, finalStep, trackDelta, neighbourSnap, mods.isShiftDown());
    else if (dragMode == 0 || dragMode == 1)
        r = moveStart(dt, dragMode == 1, snap, seq, reference, finalStep, minimumLength, neighbourSnap);
    else if (dragMode == 4 || dragMode == 5)
        r = moveEnd(dt, dragMode == 4, snap, seq, reference, finalStep, minimumLength, neighbourSnap);
    else if (dragMode == 2)
        r = moveEnds(dt, mouseBeats, snap, seq, reference, finalStep, neighbourSnap);
    else
        r = slipContents(dt, mouseBeats, snap, seq, reference, finalStep);

    if (!scrolled)
        tracks->updateZoom();

    // A stretch returns no distance, so there is nothing to show.
    if (stretching)
        return {};

    // The mode functions return a shift in beats, which is read here as a span from time zero. At
    // a steady 120 beats a minute, -4 beats become -2 seconds, shown as a minus sign and the text
    // for 2.
    const double amount = T(seq, r) - T(seq, 0.0);
    const String text = edit->getTimecodeFormat().getFullTimeText(std::abs(amount), edit->getTempoSequence(), true);
    return (amount < 0.0 ? "-" : "+") + text;
}

void StripComponentButtons::endDrag(int x, int y)
{
    if (auto* player = AudioPreviewPlayer::getInstanceIfExists())
        player->stopPreview(strip);
    // Cleared before the final step, so that dragTo() does not start the sound again.
    previewing = false;

    if (isDragCut() || dragRecords.empty())
        return;

    // The silent copies must go before the undoable ones are inserted below, or each clip would be
    // left behind twice.
    removeLiveCopies(clip->getEdit());
    dragTo(x, y, true);

    Edit* edit = clip->getEdit();
    if (copying && edit != nullptr)
    {
        // The originals have moved, so the copies are put at the recorded start and track, where
        // the clips stood at the press.
        for (auto& r : dragRecords)
            if (auto* track = edit->getTrack(r.trackIndex))
            {
                // the state is the moved clip's; the record's place is written over it
                std::unique_ptr<XmlElement> state(r.clip->createXml());
                track->insertNewClip(r.clip->getName(), r.clip->getClipType(), r.start, r.length, r.offset,
                                     r.clip->getSourceId(), false, false, state.get());
            }
        if (mainWindow != nullptr)
        {
            // The moved clips become the selection, not the copies that stay behind.
            mainWindow->deselectAll();
            for (auto& r : dragRecords)
                mainWindow->select(r.clip, true);
        }
    }

    // From here on the result stands; with the records gone, dropDrag() can no longer roll it
    // back.
    dragRecords.clear();
    if (edit != nullptr)
        edit->getUndoManager().beginNewTransaction(String());
}

//==============================================================================
void StripComponentButtons::applyMove(const ClipDragRecord& r, const TempoSequence& seq, double db, bool undoable)
{
    // Start and end are shifted separately in beats, so the length in seconds may change at
    // another tempo.
    const double newStart = T(seq, B(seq, r.start) + db);
    // The end may not pass the end of the source: with a new start of 5, an offset of 2 and a
    // maximum length of 10 it stops at 13.
    const double newEnd = std::min(T(seq, B(seq, r.start + r.length) + db), newStart - r.offset + r.maximumLength);
    double offset = r.clip->getOffset();
    // MIDI keeps its offset in beats, other clips in seconds. An offset of 1 second at 120 beats a
    // minute is 2 beats, which becomes 2 seconds where the tempo is 60.
    if (r.clip->isMidi())
        offset = newStart - T(seq, B(seq, newStart) - (B(seq, r.start) - B(seq, r.start - r.offset)));
    r.clip->setPosition(newStart, newEnd - newStart, offset, undoable);
}

double StripComponentButtons::moveClips(double dt, double mouseBeats, bool snap, const TempoSequence& seq,
                                        const ClipDragRecord& ref, bool undoable, int trackDelta, bool neighbourSnap,
                                        bool shiftHeld)
{
    Edit* edit = clip->getEdit();
    double db = 0.0;
    // With shift held db stays 0, so the clips return to their recorded times and change tracks
    // only.
    if (!shiftHeld)
    {
        const double newStart = std::max(0.0, ref.start + dt);
        // A single clip snaps its start to the grid; a group snaps the distance moved, so clips
        // off the grid keep their spacing. On a grid of one second, a clip at 1.3 dragged by 0.9
        // goes to 2.0, while in a group it moves by 1 to 2.3.
        if (!snap)
            db = B(seq, newStart) - B(seq, ref.start);
        else if (dragRecords.size() == 1)
            db = B(seq, edit->getSnapType().roundTimeNearest(newStart, seq)) - B(seq, ref.start);
        else
            db = B(seq, edit->getSnapType().roundTimeNearest(T(seq, mouseBeats), seq));
        if (neighbourSnap)
            snapMoveToNeighbours(db, seq, true, true, neighbourDistance(), trackDelta);
        // Comes after the neighbour snap, which could also push left. If the earliest clip starts
        // at beat 4, the group moves back by 4 beats at most.
        db = std::max(db, -B(seq, earliestStart));
    }

    const int numTracks = edit->getNumTracks();
    for (auto& r : dragRecords)
    {
        if (undoable)
            restore(r);
        applyMove(r, seq, db, undoable);
        // The limit works clip by clip: with clips on tracks 0 and 2 and a delta of -1, the first
        // stays on 0 and the second goes to 1.
        const int target = std::clamp(r.trackIndex + trackDelta, 0, numTracks - 1);
        if (target != r.clip->getTrackIndex())
            r.clip->moveToTrack(target, undoable);
    }
    previewAt(edit->getCursorPosition());
    return db;
}

double StripComponentButtons::moveStart(double dt, bool withContents, bool snap, const TempoSequence& seq,
                                        const ClipDragRecord& ref, bool undoable, double minimumLength,
                                        bool neighbourSnap)
{
    Edit* edit = clip->getEdit();
    const double s = ref.start, l = ref.length, o = ref.offset, m = ref.maximumLength, e = s + l;
    double newStart = std::max(0.0, s + dt);
    if (snap)
        newStart = edit->getSnapType().roundTimeNearest(newStart, seq);
    // Taking the smaller of the two lets a clip already shorter than the minimum keep its length
    // instead of being forced longer.
    newStart = std::min(newStart, e - std::min(l, minimumLength));
    // The source limits how early the start can go. With start 10, length 4, offset 1 and maximum
    // length 8, fixed contents begin at 9. If the contents move with the start, the 7 seconds
    // after the offset can all be used before the end at 14, so the limit is 7.
    newStart = std::max(newStart, withContents ? e - (m - o) : s - o);

    double db = B(seq, newStart) - B(seq, s);
    double tdelta = newStart - s;
    if (neighbourSnap)
        snapEdgeToNeighbours(ref, db, tdelta, seq, true, false, neighbourDistance(), 0);

    for (auto& r : dragRecords)
    {
        if (undoable)
            restore(r);
        // The reference clip is trimmed; recorded clips that start no later than it move along
        // whole, which keeps their distance to the moving edge. Later ones stay.
        if (r.clip == ref.clip)
            r.clip->setStart(T(seq, B(seq, s) + db), !withContents, false, undoable);
        else if (r.start <= s)
            applyMove(r, seq, db, undoable);
    }
    previewAt(withContents ? edit->getCursorPosition() : ref.clip->getStart());
    return db;
}

double StripComponentButtons::moveEnd(double dt, bool withContents, bool snap, const TempoSequence& seq,
                                      const ClipDragRecord& ref, bool undoable, double minimumLength,
                                      bool neighbourSnap)
{
    Edit* edit = clip->getEdit();
    const double s = ref.start, l = ref.length, o = ref.offset, m = ref.maximumLength, e = s + l;
    double newEnd = std::max(0.0, e + dt);
    if (snap)
        newEnd = edit->getSnapType().roundTimeNearest(newEnd, seq);
    // Contents that move with the end use up the offset, so the length may grow by that much and
    // no more. With start 10, length 4, offset 1 and maximum length 8 the end stops at 15; with
    // fixed contents the source lasts until 17.
    newEnd = std::min(newEnd, withContents ? s + std::min(l + o, m) : s + m - o);
    newEnd = std::max(newEnd, s + std::min(l, minimumLength));

    double db = B(seq, newEnd) - B(seq, e);
    double tdelta = newEnd - e;
    if (neighbourSnap)
        snapEdgeToNeighbours(ref, db, tdelta, seq, false, true, neighbourDistance(), 0);

    for (auto& r : dragRecords)
    {
        if (undoable)
            restore(r);
        // Mirror of moveStart(): here the clips that begin at or after the reference's old end are
        // the ones that follow.
        if (r.clip == ref.clip)
            r.clip->setEnd(T(seq, B(seq, e) + db), !withContents, undoable);
        else if (r.start >= e)
            applyMove(r, seq, db, undoable);
    }
    previewAt(withContents ? edit->getCursorPosition() : ref.clip->getEnd());
    return db;
}

double StripComponentButtons::moveEnds(double dt, double mouseBeats, bool snap, const TempoSequence& seq,
                                       const ClipDragRecord& ref, bool undoable, bool neighbourSnap)
{
    Edit* edit = clip->getEdit();
    const double newStart = std::max(0.0, ref.start + dt);
    double db;
    // Same choice as in moveClips(): one clip snaps its start, a group snaps the distance.
    if (!snap)
        db = B(seq, newStart) - B(seq, ref.start);
    else if (dragRecords.size() == 1)
        db = B(seq, edit->getSnapType().roundTimeNearest(newStart, seq)) - B(seq, ref.start);
    else
        db = B(seq, edit->getSnapType().roundTimeNearest(T(seq, mouseBeats), seq));
    if (neighbourSnap)
        snapMoveToNeighbours(db, seq, true, true, neighbourDistance(), 0);
    db = std::max(db, -B(seq, earliestStart));

    for (auto& r : dragRecords)
    {
        if (undoable)
            restore(r);
        const double sourceStart = r.start - r.offset;
        // The contents stay put, so the clip is a window sliding over them. With start 10, offset
        // 2, length 4 and maximum length 10 the source lies at 8..18, and the start can go from 8
        // to 14. The outer max keeps the range valid for clamp if the length exceeds the source.
        const double maxStart = std::max(sourceStart, sourceStart + r.maximumLength - r.length);
        const double wanted = T(seq, B(seq, r.start) + db);
        const double start = std::clamp(wanted, sourceStart, maxStart);
        r.clip->setStart(start, true, true, undoable);
        double end = std::min(T(seq, B(seq, r.start + r.length) + db), sourceStart + r.maximumLength);
        // held at the source's start, the clip keeps its length rather than
        // shrinking to nothing as the end went on moving
        if (start > wanted)
            end = std::max(end, std::min(start + r.length, sourceStart + r.maximumLength));
        if (std::abs(end - (r.start + r.length)) > 0.001)
            r.clip->setEnd(end, true, undoable);
    }
    previewAt(ref.clip->getStart());
    return db;
}

double StripComponentButtons::slipContents(double dt, double mouseBeats, bool snap, const TempoSequence& seq,
                                           const ClipDragRecord& ref, bool undoable)
{
    Edit* edit = clip->getEdit();
    // Without snapping, the distance is turned into beats at the middle of the clip, so the tempo
    // found there decides.
    const double mid = ref.start + 0.5 * ref.length;
    const double db =
        snap ? B(seq, edit->getSnapType().roundTimeNearest(T(seq, mouseBeats), seq)) : B(seq, mid + dt) - B(seq, mid);

    for (auto& r : dragRecords)
    {
        if (undoable)
            restore(r);
        const double maxOffset = std::max(0.0, r.maximumLength - r.length);
        // Moves the place where the contents begin, then reads the offset back from the fixed
        // start. With start 10, offset 2, length 4 and maximum length 10, a slip of 1 second later
        // moves it from 8 to 9 and gives offset 1. A slip of 3 would give -1 and is held at 0; the
        // other limit is 6.
        const double offset = std::clamp(r.start - T(seq, B(seq, r.start - r.offset) + db), 0.0, maxOffset);
        const double length = std::min(r.length, r.maximumLength - offset);
        r.clip->setLength(length, false, undoable);
        r.clip->setOffset(offset, undoable);
    }
    previewAt(edit->getCursorPosition());
    return db;
}

double StripComponentButtons::stretchClips(double dt, double, bool atEnd, bool snap, const TempoSequence& seq,
                                           const ClipDragRecord& ref, bool, bool neighbourSnap)
{
    Edit* edit = clip->getEdit();
    const double s = ref.start, l = ref.length, e = s + l;
    const double edge = atEnd ? e : s;
    double newEdge = std::max(0.0, edge + dt);
    if (snap)
        newEdge = edit->getSnapType().roundTimeNearest(newEdge, seq);
    if (neighbourSnap)
    {
        double db = B(seq, newEdge) - B(seq, edge);
        double tdelta = newEdge - edge;
        // Neighbour snapping works in beats and seconds alike; the seconds are what counts here,
        // and they are held at zero or later.
        if (snapEdgeToNeighbours(ref, db, tdelta, seq, !atEnd, atEnd, neighbourDistance(), 0))
            newEdge = std::max(0.0, edge + tdelta);
    }

    // The end opposite the dragged one stays where it is.
    const double anchor = atEnd ? s : e;
    // a clip of no length gives no factor to stretch by
    if (newEdge == anchor || !(l > 0.0))
        return 0.0;

    // Ratio of the new length to the old: a clip at 10..14 with its end dragged to 16 gives 6 / 4
    // = 1.5. The absolute value keeps it positive if the edge is dragged past the anchor.
    const double factor = std::clamp(std::abs(newEdge - anchor) / l, 0.01, 10.0);
    // All clips get the same anchor and factor. The steps are undoable even while dragging, as
    // dragTo() relies on undoing the previous one.
    for (auto& r : dragRecords)
        r.clip->scaleSpeedAround(anchor, factor, true);
    return 0.0;
}

//==============================================================================
bool StripComponentButtons::snapEdgeToNeighbours(const ClipDragRecord& r, double& db, double& tdelta,
                                                 const TempoSequence& seq, bool snapStart, bool snapEnd,
                                                 double distance, int trackDelta)
{
    Edit* edit = clip->getEdit();
    if (edit == nullptr || mainWindow == nullptr)
        return false;
    // Looks at the track the clip would land on, limited to real tracks as in moveClips().
    Track* track = edit->getTrack(std::clamp(r.trackIndex + trackDelta, 0, edit->getNumTracks() - 1));
    if (track == nullptr)
        return false;

    const double newStart = T(seq, B(seq, r.start) + db);
    const double newEnd = T(seq, B(seq, r.start + r.length) + db);
    // Starts beyond the limit, so finding no neighbour fails the test after the loop.
    double best = 2.0 * distance, bestC = 0.0, bestBeats = 0.0;
    for (int i = track->getNumClips(); --i >= 0;)
    {
        Clip* other = track->getClip(i);
        // Selected clips are part of the drag and would be moving targets.
        if (other == r.clip || mainWindow->isSelected(other))
            continue;
        if (snapEnd)
        {
            // Edges meet end to start, so clips come to lie side by side. A new end of 9.9 and a
            // neighbour starting at 10 give a gap of 0.1, and its sign tells which way to go.
            const double c = other->getStart() - newEnd;
            if (std::abs(c) < best)
            {
                best = std::abs(c);
                bestC = c;
                bestBeats = B(seq, other->getStart()) - B(seq, newEnd);
            }
        }
        if (snapStart)
        {
            const double c = other->getEnd() - newStart;
            if (std::abs(c) < best)
            {
                best = std::abs(c);
                bestC = c;
                bestBeats = B(seq, other->getEnd()) - B(seq, newStart);
            }
        }
    }
    // On failure db and tdelta are left untouched, so callers can go on with the unsnapped values.
    if (best >= distance)
        return false;
    tdelta += bestC;
    db += bestBeats;
    return true;
}

bool StripComponentButtons::snapMoveToNeighbours(double& db, const TempoSequence& seq, bool snapStart, bool snapEnd,
                                                 double distance, int trackDelta)
{
    double bestDb = 1000000.0;
    bool snapped = false;
    for (auto it = dragRecords.rbegin(); it != dragRecords.rend(); ++it)
    {
        // Each clip is tried from the same unsnapped shift, so the candidates can be compared. The
        // one with the smallest total move wins, not the smallest correction: from a shift of 2
        // beats, 1.8 is taken over 2.1.
        double d = db, t = 0.0;
        if (snapEdgeToNeighbours(*it, d, t, seq, snapStart, snapEnd, distance, trackDelta)
            && std::abs(d) < std::abs(bestDb))
        {
            bestDb = d;
            snapped = true;
        }
    }
    if (snapped)
        db = bestDb;
    return snapped;
}
