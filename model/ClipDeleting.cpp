/*
 * Cuts time ranges out of clips and removes whole clips, on request together with their source
 * files. The menu functions wrap the given items in handles before the menu runs and afterwards
 * ask for those still alive. Clips are then held by reference-counted arrays while the tracks are
 * being changed, since a cut or removal may drop a track's own reference. Cutting the marked
 * region works from the main window's selection and current edit rather than from the items passed
 * to the menu. Source files are dealt with last, when the clips have left their tracks.
 */
#include "model/ClipDeleting.h"

#include "library/gui/AlertWindow.h"
#include "library/gui/PopupMenu.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/MainWindow.h"

#include <vector>

using namespace VOKA;

namespace
{
const int warningIcon = 2;

Array<Clip*> clipsAmong(const Array<Selectable*>& items)
{
    Array<Clip*> clips;
    for (auto* s : items)
        if (auto* c = dynamic_cast<Clip*>(s))
            clips.add(c);
    return clips;
}

/** Cuts the spans of one side out of the clips of the other where they overlap
    on the same track: choice 2 cuts the selected clips' spans out of the
    others, choice 3 the others' spans out of the selected clips. */
void deleteOverlaps(Edit& edit, Array<Clip*> chosen, bool fromOthers)
{
    for (int t = edit.getNumTracks(); --t >= 0;)
    {
        Track* track = edit.getTrack(t);
        if (track == nullptr)
            continue;

        // A cut can change the track's clip list, so the scan starts again from the end after each
        // one instead of going on with an old index. The track is finished when a whole pass makes
        // no cut.
        for (bool again = true; again;)
        {
            again = false;
            for (int i = track->getNumClips(); --i >= 0 && !again;)
            {
                Clip* c = track->getClip(i);
                // Chosen clips are never the outer clip, so two chosen clips that overlap each
                // other are not cut against one another.
                if (chosen.contains(c))
                    continue;

                const double cStart = c->getStart(), cEnd = c->getEnd();
                for (int j = chosen.size(); --j >= 0;)
                {
                    Clip* s = chosen[j];
                    if (s->getTrackIndex() != t || !s->overlaps(cStart, cEnd))
                        continue;

                    // With a selected clip at 4 to 6 and another at 2 to 8, choice 2 cuts 4 to 6
                    // out of the other clip, while choice 3 cuts 2 to 8 out of the selected one.
                    if (fromOthers)
                    {
                        track->deleteRegionOfClip(c, s->getStart(), s->getEnd());
                    }
                    else
                    {
                        // A chosen clip wholly inside the other has nothing left after the cut, so
                        // it leaves the list first and later passes don't look at it. The list is
                        // this function's own copy; the caller's array keeps its entries.
                        if (s->liesWithin(cStart, cEnd))
                            chosen.remove(j);
                        track->deleteRegionOfClip(s, cStart, cEnd);
                    }
                    again = true;
                    break;
                }
            }
        }
    }
}

/** The source items of clips still lying on a track of any open edit. */
Array<MediaId> sourcesInUse()
{
    // Covers each live edit, not just the current one, because a source may be shared between
    // them. Clips about to be deleted must already be off their tracks when this runs, or they
    // would count as users of their own source.
    Array<MediaId> used;
    for (auto* element : AudioElement::getAllLiveElements())
        if (auto* edit = dynamic_cast<Edit*>(element))
            for (int t = 0; t < edit->getNumTracks(); ++t)
                if (Track* track = edit->getTrack(t))
                    for (int i = 0; i < track->getNumClips(); ++i)
                        if (!used.contains(track->getClip(i)->getSourceId()))
                            used.add(track->getClip(i)->getSourceId());
    return used;
}
} // namespace

//==============================================================================
void showDeleteRegionMenu(const Array<Selectable*>& items)
{
    PopupMenu m;
    m.addItem(1, "clear marked region of selected clips");
    m.addItem(4, "delete marked region of selected clips and move up any selected clips");
    m.addItem(5, "delete marked region of selected clips and move up all subsequent clips in the same tracks");
    m.addSeparator();
    m.addItem(2, "delete any parts of clips which overlap the selected clips");
    m.addItem(3, "delete parts of the selected clips which overlap other clips");
    const SelectableHandles kept(items);
    const int choice = m.show();
    if (choice == 0)
        return;

    const Array<Clip*> clips(clipsAmong(kept.getLive()));
    if (clips.isEmpty())
        return;

    // Keeps the pointers in the clips array valid until the function ends, even for clips that a
    // cut takes off their track.
    RefCountedArray<Clip> holds;
    for (auto* c : clips)
        holds.add(c);

    Edit* edit = clips[0]->getEdit();
    if (edit == nullptr)
        return;

    auto& um = edit->getUndoManager();
    // A transaction is begun before and after the work, so that all the cuts undo as one step and
    // later changes don't join them.
    um.beginNewTransaction(String());
    // Choice 1 passes (false, false) and leaves the gap, 4 passes (true, false) to move selected
    // clips up, and 5 passes (true, true) to move everything behind the gap on the affected
    // tracks.
    if (choice == 1 || choice == 4 || choice == 5)
        deleteMarkedRegionOfSelectedClips(choice != 1, choice == 5);
    else if (choice == 2 || choice == 3)
        deleteOverlaps(*edit, clips, choice == 2);
    um.beginNewTransaction(String());
}

void deleteMarkedRegionOfSelectedClips(bool closeGap, bool closeGapOnWholeTracks)
{
    if (mainWindow == nullptr)
        return;
    Edit* edit = mainWindow->getCurrentEdit();
    if (edit == nullptr)
        return;

    const double start = edit->getMarkedRegionStart(), end = edit->getMarkedRegionEnd();
    // With the marks on one spot nothing lies between them; cutting there
    // would only split the clips under it.
    const bool regionHasLength = end > start;

    Array<Clip*> clips;
    RefCountedArray<Clip> holds;
    const auto& selected = mainWindow->getSelectedItems();
    for (int i = selected.size(); --i >= 0;)
        if (auto* c = dynamic_cast<Clip*>(selected[i]))
        {
            clips.add(c);
            holds.add(c);
        }
    if (clips.isEmpty())
        return;

    // The tracks are gathered before any cut, because afterwards the clips no longer overlap the
    // region. The same list later limits which tracks have their gap closed. An empty region adds
    // no track, so the function then stops at the message below.
    Array<Track*> tracks;
    // The edit is compared as well as the track index, since a clip of another edit could have the
    // same index as a track here.
    for (auto* c : clips)
        if (regionHasLength && c->overlaps(start, end))
            if (auto* t = edit->getTrack(c->getTrackIndex());
                t != nullptr && c->getEdit() == edit && !tracks.contains(t))
                tracks.add(t);

    if (tracks.isEmpty())
    {
        mainWindow->showErrorBubble("None of the selected clips lay between the in/out marks");
        return;
    }

    // Each clip is looked for on its track just before its cut, so one that is no longer there is
    // passed over.
    for (int i = clips.size(); --i >= 0;)
        if (clips[i]->overlaps(start, end))
            if (auto* t = edit->getTrack(clips[i]->getTrackIndex()); t != nullptr && t->containsClip(clips[i]))
                t->deleteRegionOfClip(clips[i], start, end);

    if (!closeGap)
        return;

    // Clips behind the gap are told by a start beyond the region's middle. With marks at 10 and 14
    // the gap is 4 and the middle 12: a clip at 14 goes to 10 and one at 8 stays. Testing against
    // the middle means that a start slightly off 14 through rounding still counts as behind.
    const double gap = end - start, mid = (start + end) * 0.5;
    Array<Clip*> toMove;
    if (closeGapOnWholeTracks)
    {
        for (auto* t : tracks)
            for (int i = 0; i < t->getNumClips(); ++i)
                if (t->getClip(i)->getStart() > mid)
                    toMove.add(t->getClip(i));
    }
    else
    {
        // The selection is read again instead of reusing the earlier list, so pieces made by the
        // cuts are moved too if they are selected.
        const auto& now = mainWindow->getSelectedItems();
        for (int i = now.size(); --i >= 0;)
            if (auto* c = dynamic_cast<Clip*>(now[i]); c != nullptr && c->getStart() > mid)
                toMove.add(c);
    }

    RefCountedArray<Clip> moveHolds;
    for (auto* c : toMove)
        moveHolds.add(c);
    // Starts change only once the list is complete, as moving a clip during the walk could reorder
    // the track under the loop.
    for (auto* c : toMove)
        c->setStart(c->getStart() - gap, false, true, true);
}

void removeMarkedRegionFromClips(bool closeGap, bool allOnTrack)
{
    deleteMarkedRegionOfSelectedClips(closeGap, allOnTrack);
}

void removeMarkedRegionFromTracks(bool selectedTracksOnly, bool closeGap)
{
    Track::deleteMarkedRegion(selectedTracksOnly, closeGap);
}

void showDeleteMenu(const Array<Selectable*>& items)
{
    bool anyAudio = false;
    // One audio clip among the items is enough to enable the choice that deletes source files.
    for (auto* c : clipsAmong(items))
        anyAudio = anyAudio || c->isAudio();

    PopupMenu m;
    m.addItem(1, "just remove the clip from the edit");
    m.addItem(2, "remove the clip and also delete its source audio file", anyAudio);
    const SelectableHandles kept(items);
    const int choice = m.show();

    if (choice == 1)
    {
        const Array<Clip*> clips(clipsAmong(kept.getLive()));
        RefCountedArray<Clip> holds;
        for (auto* c : clips)
            holds.add(c);
        for (int i = holds.size(); --i >= 0;)
            if (auto* t = holds[i]->getTrack())
                t->removeClip(holds[i], true);
    }
    else if (choice == 2)
    {
        deleteClipsAndSourceFiles(kept.getLive());
    }
}

void deleteClipsAndSourceFiles(const Array<Selectable*>& items)
{
    const SelectableHandles handles(items);
    int numClips = 0, numAudio = 0;
    for (auto* s : items)
        if (auto* c = dynamic_cast<Clip*>(s))
        {
            ++numClips;
            if (c->isAudio())
                ++numAudio;
        }
    if (numClips == 0)
        return;

    // Without audio clips there is no source file to ask about, and the clips are removed straight
    // away.
    if (numAudio > 0
        && !AlertWindow::showOkCancelBox(warningIcon, "Delete source material",
                                         "Are you sure you want to delete the source files as well?", "delete",
                                         "cancel"))
        return;

    // Every clip goes first; only then is it known which sources no clip of
    // any open edit uses any more, and each of those is removed once.
    // The project is held rather than the edit: each error box below runs
    // the message loop again.
    struct Source
    {
        MediaId id;
        ProjectPtr project;
    };
    std::vector<Source> sources;

    RefCountedArray<Clip> clips;
    // Items may have gone while the question was on screen, so the clips come from the handles
    // again; the counts above only decide whether to ask.
    for (auto* c : clipsAmong(handles.getLive()))
        clips.add(c);

    for (int i = clips.size(); --i >= 0;)
    {
        Clip* c = clips[i];
        if (c->isAudio())
        {
            bool known = false;
            for (auto& s : sources)
                known = known || s.id == c->getSourceId();
            // Noted before removeClip below, while the clip can still lead to its edit and
            // project. When several clips share a source, the project kept is that of the first
            // one met which has an edit.
            if (!known && c->getEdit() != nullptr)
                sources.push_back({ c->getSourceId(), c->getEdit()->getProject() });
        }

        if (auto* t = c->getTrack())
            t->removeClip(c, true);
    }

    const Array<MediaId> inUse(sourcesInUse());
    StringArray kept;
    for (auto& s : sources)
    {
        const ProjectPtr& project = s.project;
        if (project == nullptr)
            continue;

        if (inUse.contains(s.id))
        {
            // The name can only be listed if the project still has the item; otherwise the source
            // is kept without a mention.
            if (auto item = project->getItemForId(s.id))
                kept.add(item->getFile().getFileName());
            continue;
        }

        // A source the project doesn't list is passed over quietly. The box appears only when
        // removeItem reports failure, and the loop then goes on with the remaining sources.
        if (project->indexOfItem(s.id) >= 0 && !project->removeItem(s.id, true))
            AlertWindow::showMessageBox(warningIcon, "Error while deleting",
                                        "Couldn't delete this file.\n\n"
                                        "It may be read-only or in use by another application.",
                                        "ok");
    }

    if (!kept.isEmpty())
        AlertWindow::showMessageBox(
            warningIcon, "Source files kept",
            "These files are still used by other clips, so they were not deleted:\n\n" + kept.join("\n"), "ok");
}
