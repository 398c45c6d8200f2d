/*
 * Undoable steps that insert a track, delete one, or insert a clip. perform also serves as redo,
 * so each command carries state from one call to the next: perform notes the index, id or track
 * count that undo needs, and undo keeps the automation point ids or the removed track for the next
 * perform. Most of them return false when the edit no longer matches what they recorded.
 */
#include "model/TrackCommands.h"

#include "filters/AudioFilter.h"
#include "model/Edit.h"
#include "ui/MainWindow.h"

#include <algorithm>

using namespace VOKA;

// Takes its own copy of the state, so the caller's element need not outlive the call and each redo
// can build from it again. A null state stays null.
InsertTrackCommand::InsertTrackCommand(Edit& e, const XmlElement* state, int i, bool select)
    : edit(e), trackState(state != nullptr ? new XmlElement(*state) : nullptr), index(i), selectAfterwards(select)
{}

bool InsertTrackCommand::perform()
{
    // a redo brings back no instance of a rack deleted meanwhile
    auto made = edit.createTrack(trackState.get(), index);
    // The first run accepts a track that cannot rejoin. A redo is refused when the track could
    // rejoin last time and no longer can.
    if (made == nullptr || (performedBefore && couldRejoin && !made->canRejoinEdit()))
        return false;
    couldRejoin = made->canRejoinEdit();
    // Returns the ids that undo saved, before the rebuilt track enters the edit.
    pointIds.giveBackTo(*made);
    auto* track = edit.insertTrack(index, made);
    if (track == nullptr)
        return false;
    performedBefore = true;

    // where the edit put it: at the index asked for, or appended
    index = edit.getTrack(index) == track ? index : edit.getNumTracks() - 1;
    // Noted with the corrected index, because undo finds the track by one and checks it against
    // the other.
    insertedId = track->getMediaId();
    if (mainWindow != nullptr && selectAfterwards)
        mainWindow->select(track, true);
    edit.showSelectionAfterTrackChange();
    return true;
}

bool InsertTrackCommand::undo()
{
    auto* track = edit.getTrack(index);
    // Another track may sit at this index by now; the id check keeps undo from deleting it.
    if (track == nullptr || track->getMediaId() != insertedId)
        return false;
    // Has to be read while the track is still there; the next perform builds a new track and needs
    // these ids.
    pointIds = AutomationPointIds(*track);
    edit.deleteTrack(track, false);
    return true;
}

//==============================================================================
bool DeleteTrackCommand::perform()
{
    auto* track = edit.getTrack(index);
    if (track == nullptr)
        return false;

    // Kept before the deletion so that undo can put back this same track object instead of
    // rebuilding it from XML.
    deletedTrack = track;
    couldRejoin = track->canRejoinEdit();
    edit.deleteTrack(track, false);

    // Looks in the edit itself to learn whether the deletion went through.
    if (edit.indexOfTrack(track) >= 0)
    {
        // refused: holding it would let undo insert a track that is still there
        deletedTrack = nullptr;
        return false;
    }
    return true;
}

bool DeleteTrackCommand::undo()
{
    // a rack deleted meanwhile took its instances out of the edit, not out of this track
    if (deletedTrack == nullptr || (couldRejoin && !deletedTrack->canRejoinEdit()))
        return false;
    edit.insertTrack(index, deletedTrack);
    return true;
}

//==============================================================================
bool InsertNewTrackCommand::perform()
{
    // The first run creates a track; a redo puts back the object that undo kept, so it returns
    // with its contents and id.
    auto* track = removedTrack != nullptr ? edit.insertTrack(index, removedTrack) : edit.insertNewTrack(index, nullptr);
    if (track == nullptr)
        return false;
    // Let go after a successful insert; if the insert fails, the track stays held.
    removedTrack = nullptr;
    index = edit.indexOfTrack(track);
    insertedId = track->getMediaId();

    if (mainWindow != nullptr)
        mainWindow->select(track, false);
    edit.showSelectionAfterTrackChange();
    return true;
}

bool InsertNewTrackCommand::undo()
{
    auto* track = edit.getTrack(index);
    if (track == nullptr || track->getMediaId() != insertedId)
        return false;
    // Keeps the track alive through deleteTrack. It moves to removedTrack once the deletion has
    // succeeded, so a refused one leaves nothing to insert twice.
    const TrackPtr hold(track);
    if (!edit.deleteTrack(track, false))
        return false;
    removedTrack = hold;
    return true;
}

//==============================================================================
InsertNewClipCommand::InsertNewClipCommand(Edit& e, const String& n, const String& t, double s, double l, double o,
                                           int ti, const MediaId& id, const MediaId& src, const XmlElement* state,
                                           bool align)
    : edit(e), name(n), type(t), start(s), length(l), offset(o), trackIndex(ti), clipId(id), source(src),
      savedState(state != nullptr ? new XmlElement(*state) : nullptr), alignToMark(align)
{
    // a copy sharing its filters' ids with the clip it came from would take
    // the steps that recorded the original's points
    if (savedState != nullptr)
        AudioFilter::giveFiltersNewIds(*savedState);
}

bool InsertNewClipCommand::perform()
{
    // Taken before the clip goes in, so undo can tell which tracks were added at the end since.
    numTracksWhenPerformed = edit.getNumTracks();

    auto* track = edit.getTrack(trackIndex);
    if (track == nullptr)
        return false;

    // Works on a copy, so savedState stays unchanged for a redo while the attributes below
    // override what it holds.
    XmlElement e(savedState != nullptr ? *savedState : XmlElement("CLIP"));
    e.setAttribute("name", name);
    e.setAttribute("type", type);
    e.setAttribute("start", start);
    e.setAttribute("length", length);
    e.setAttribute("offset", offset);
    if (source.isValid())
        e.setAttribute("source", source.toString());
    // Each perform builds a new clip under the same id, which is how undo finds it.
    clipId.writeToXml(e);

    auto clip = Clip::createFromXml(e, track, clipId.getProjectId());
    if (clip == nullptr || (performedBefore && couldRejoin && !clip->canRejoinEdit()))
        return false;
    couldRejoin = clip->canRejoinEdit();
    performedBefore = true;
    pointIds.giveBackTo(*clip);

    if (alignToMark)
        clip->setStart(std::max(0.0, start - clip->getSyncPointOffset()), false, true, false);

    track->addClip(clip.get());

    // a clip the track refused would leave a dead step in the history
    return track->containsClip(clip.get());
}

bool InsertNewClipCommand::undo()
{
    // Searched by id across the edit, so a clip moved to another track is still found. One that
    // has gone is no failure; the rest of the undo still runs.
    if (auto* clip = edit.findClipWithId(clipId))
    {
        pointIds = AutomationPointIds(*clip);
        clip->getTrack()->removeClip(clip, false);
    }

    if (mainWindow != nullptr)
        mainWindow->deselectAll();

    const Edit::TrackBatch batch(edit);
    // Deletes at a fixed index as later tracks move down: with 4 tracks before and 6 now, index 4
    // is deleted twice. The break ends the loop when a deletion is refused, as the count would not
    // fall.
    while (edit.getNumTracks() > numTracksWhenPerformed)
    {
        auto* track = edit.getTrack(numTracksWhenPerformed);
        if (track == nullptr || !edit.deleteTrack(track, false))
            break;
    }
    return true;
}
