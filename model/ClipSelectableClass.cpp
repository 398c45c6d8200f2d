/*
 * Gives a selection of clips its property panel, carries out what the user does there, and handles
 * copying, moving the selection to neighbouring clips and scrolling to it. getPropertyList builds
 * rows and buttons whose names come back to setPropertyValue. There, a start, end or offset typed
 * for several clips is applied to the group, command names lead to ClipEditing and the delete
 * menus, and other names go to the base class. Clips are held by reference across steps that may
 * change tracks or selection.
 */
#include "library/core/RefCountedArray.h"
#include "library/core/UndoManager.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/Clip.h"
#include "model/ClipDeleting.h"
#include "model/ClipEditing.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/MainWindow.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace VOKA;

namespace
{
// Keeps the order of the selection, so the first clip here is the one setPropertyValue measures a
// group change from.
Array<Clip*> clipsAmong(const Array<Selectable*>& items)
{
    Array<Clip*> clips;
    for (auto* s : items)
        if (auto* c = dynamic_cast<Clip*>(s))
            clips.add(c);
    return clips;
}

void selectClip(Clip* c, bool addToSelection)
{
    // Returns before the selection is cleared, so a look-up that found no clip leaves the current
    // selection as it was.
    if (mainWindow == nullptr || c == nullptr)
        return;
    if (!addToSelection)
        mainWindow->deselectAll();
    mainWindow->select(c, addToSelection);
}

int numRealTracks(Edit& e)
{
    // Stops at the first null track, so an index below the result can be used without a null
    // check.
    int n = 0;
    while (n < e.getNumTracks() && e.getTrack(n) != nullptr)
        ++n;
    return n;
}
} // namespace

String ClipSelectableClass::getDescriptionOfSelectedItems(const Array<Selectable*>& items)
{
    if (items.size() == 1)
        return items[0]->getSelectableDescription();
    return String(items.size()) + " clips selected";
}

PropertySet ClipSelectableClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set(getDescriptionOfSelectedItems(items), items);
    // The two delete buttons are placed from the bottom up, which is why the number of rows must
    // be known; 7 is used when there is no window.
    const int rows = mainWindow != nullptr ? mainWindow->getNumPropertyRows() : 7;
    const bool single = items.size() == 1;
    auto* singleClip = single ? dynamic_cast<Clip*>(items[0]) : nullptr;
    const bool speedRow = singleClip != nullptr && singleClip->isAudio();
    // The auto tempo button takes row 1 for a single clip, so the next three buttons start at row
    // 2 (2, 3, 4) instead of row 1 (1, 2, 3). With 7 rows the delete buttons follow at 5 and 6.
    const int b = single ? 2 : 1;

    addStringProperty(set, "name", "name of the clip", 0, 0, 8, 1, 0, 0, 0.054);
    addDurationProperty(set, "start", "start time of the clip", 0, 1, 8, 1, 0, 0);
    addDurationProperty(set, "end", "end time of the clip", 0, 2, 8, 1, 0, 0);
    addDurationProperty(set, "offset", "offset of the clip's contents, relative to its start", 0, 3, 8, 1, 1, 1);
    addButtonProperty(set, "delete<p>", "delete all the selected clips", SchemeColours::deleteButton, 26, rows - 1, 6,
                      1, 0, 0);

    if (speedRow)
        addNumberProperty(set, "speed", "playback speed ratio", 0, 4, 8, 1, 0.01, 10.0, 0.001, 1, 0, 0.054, 0,
                          AutomatableParameterPtr(), 0.3f, 1.0);

    // The speed row occupies the place at 0, 4, so the colour strip moves to 8, 3 when that row is
    // shown.
    set.addProperty(PropertyComponentPtr(new HuePropertyComponent("colour", "changes the strip colour", items)),
                    speedRow ? 8 : 0, speedRow ? 3 : 4, 8, 1);

    addButtonProperty(set, "selectOtherClips", "selects other sets of clips related to this one",
                      SchemeColours::yellowButton, 26, 0, 6, 1, 0, 0);
    if (single)
        addButtonProperty(set, "auto tempo<p>", "set the edit's tempo based on this clip's length",
                          SchemeColours::yellowButton, 26, 1, 6, 1, 0, 0);
    addButtonProperty(set, "split clips<p>", "splits the selected clips into two$splitclips",
                      SchemeColours::actionButton, 26, b, 6, 1, 0, 0);
    addButtonProperty(set, "copyWithinMarks",
                      "copies the selected clips between the in and out markers to the clipboard$copymarkedarea",
                      SchemeColours::actionButton, 26, b + 1, 6, 1, 0, 0);
    addButtonProperty(set, "neighbours", "options for moving the clip relative to its neighbours",
                      SchemeColours::actionButton, 26, b + 2, 6, 1, 0, 0);
    addButtonProperty(set, "delete region<p>", "special delete operations", SchemeColours::deleteButton, 26, rows - 2,
                      6, 1, 0, 0);
    return set;
}

void ClipSelectableClass::setPropertyValue(const Array<Selectable*>& items, const String& name, const String& value)
{
    // A single clip goes on to the base class below; a group needs one shared difference so that
    // its clips keep their spacing.
    if (items.size() > 1 && (name == "start" || name == "end" || name == "offset"))
    {
        const auto clips = clipsAmong(items);
        // Checked before the undo below, so an unusable value leaves the previous step in place.
        // An infinite or NaN value would otherwise spread to the whole group through the
        // difference.
        if (clips.isEmpty() || !std::isfinite(value.toDouble()))
            return;

        // The references keep the clips alive even if the undo or an edit below takes one off its
        // track.
        RefCountedArray<Clip> held;
        for (auto* c : clips)
            held.add(c);

        // Undo the previous value of this run once, for the whole group: each
        // clip undoing for itself would take back the others' new values.
        if (auto* e = clips[0]->getEdit())
            e->getUndoManager().undoLastTransactionOnly();

        // Must come after the undo, so that it is measured from the position before this run. With
        // clips starting at 2 and 5, typing 3 gives a difference of 1 and starts of 3 and 6;
        // typing 4 next first restores 2 and 5, then gives 4 and 7.
        const double delta = value.toDouble() - clips[0]->getPropertyValue(name).toDouble();

        // The track is checked because the undo may have left a clip without one. A start is held
        // at 0 or later: a clip at 1 moved by -3 ends up at 0, closer to the others than before.
        auto apply = [&](Clip* c, double v) {
            if (c->getTrack() == nullptr)
                return;
            if (name == "start")
                c->setStart(std::max(v, 0.0), false, true, true);
            else if (name == "end")
                c->setEnd(v, true, true);
            else
                c->setOffset(v, true);
        };

        // Leaves out index 0, which gets the typed value itself below, free of the rounding that
        // adding a difference can bring.
        for (int i = held.size(); --i >= 1;)
            apply(held[i], held[i]->getPropertyValue(name).toDouble() + delta);
        apply(held[0], value.toDouble());
        return;
    }

    if (name == "selectOtherClips")
        ClipEditing::selectRelatedClips(items);
    else if (name == "split clips<p>")
    {
        StandardPopupMenu menu;
        addMenuItemWithShortcut(menu, "split clips at cursor position", 1, "split selected clips at cursor", true,
                                nullptr, false);
        menu.addItem(2, "split clips at mark-in point");
        menu.addItem(3, "split clips at mark-out point");
        // The menu waits for the user, and a clip may be deleted meanwhile, so the split gets the
        // clips that are still live. The current edit is likewise looked up after the menu closes.
        const SelectableHandles kept(items);
        const int choice = menu.show();
        Edit* e = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr;
        if (choice == 0 || e == nullptr)
            return;
        // Read once the menu has closed, so a cursor that moved on during playback counts where it
        // is now.
        const double time = choice == 1   ? e->getCursorPosition()
                            : choice == 2 ? e->getMarkedRegionStart()
                                          : e->getMarkedRegionEnd();
        ClipEditing::splitClipsAt(time, kept.getLive());
    }
    else if (name == "copyWithinMarks")
        ClipEditing::copyMarkedSectionToClipboard(items);
    else if (name == "neighbours")
        ClipEditing::showNeighboursMenu(items);
    else if (name == "delete region<p>")
        showDeleteRegionMenu(items);
    else if (name == "delete<p>")
        showDeleteMenu(items);
    else
        SelectableClass::setPropertyValue(items, name, value);
}

void ClipSelectableClass::copyToClipboard(const Array<Selectable*>& items, Array<XmlElement*>& out)
{
    // Parts of clips beyond 28800 fall outside the range and are not copied.
    ClipEditing::createClipSetXml(items, out, 0.0, 28800.0);
    // the next paste lands after the copied clips rather than at the cursor
    if (auto* c = items.isEmpty() ? nullptr : dynamic_cast<Clip*>(items[0]))
        if (auto* e = c->getEdit())
            e->setPasteAfterSelection();
}

void ClipSelectableClass::deleteItems(const Array<Selectable*>& items, bool)
{
    setPropertyValue(items, "delete", "delete");
}

// 0 and 1 look through the tracks above and below, 2 and 3 take the previous and next clip on the
// track, 4 and 5 reach to the track's first and last clip. 6 widens the selection in stages: first
// to whole tracks, then to the whole edit. It adds to the selection whatever addToSelection says.
void ClipSelectableClass::selectAdjacent(const Array<Selectable*>& items, int direction, bool addToSelection)
{
    if (direction == 6)
    {
        // Stays true if no item is a clip on a track; the edit is then still null, and the test
        // below does not take that for a full selection.
        bool allSelected = true;
        Edit* edit = nullptr;
        for (int n = items.size(); --n >= 0;)
            if (auto* c = dynamic_cast<Clip*>(items[n]); c != nullptr && c->getTrack() != nullptr)
            {
                if (edit == nullptr)
                    edit = c->getEdit();
                for (int i = 0; i < c->getTrack()->getNumClips(); ++i)
                    if (!items.contains(c->getTrack()->getClip(i)))
                        allSelected = false;
            }

        if (allSelected && edit != nullptr)
        {
            for (int t = numRealTracks(*edit); --t >= 0;)
                for (int i = edit->getTrack(t)->getNumClips(); --i >= 0;)
                    selectClip(edit->getTrack(t)->getClip(i), true);
        }
        else
        {
            // A list of its own, so the selection calls below cannot disturb the clips being
            // walked.
            RefCountedArray<Clip> held;
            for (auto* c : clipsAmong(items))
                held.add(c);
            for (int n = held.size(); --n >= 0;)
                if (auto* t = held[n]->getTrack())
                    for (int i = t->getNumClips(); --i >= 0;)
                        selectClip(t->getClip(i), true);
        }
        return;
    }

    // The clip with the earliest start, the one with the latest end, and those on the highest and
    // lowest tracks. The comparisons are strict and the loop runs backwards, so among equals the
    // one later in the selection wins.
    Clip *e = nullptr, *l = nullptr, *top = nullptr, *bottom = nullptr;
    for (int n = items.size(); --n >= 0;)
        if (auto* c = dynamic_cast<Clip*>(items[n]); c != nullptr && c->getTrack() != nullptr)
        {
            if (e == nullptr || c->getStart() < e->getStart())
                e = c;
            if (l == nullptr || c->getEnd() > l->getEnd())
                l = c;
            if (top == nullptr || c->getTrackIndex() < top->getTrackIndex())
                top = c;
            if (bottom == nullptr || c->getTrackIndex() > bottom->getTrackIndex())
                bottom = c;
        }

    // The first clip found sets all four pointers, so this one test covers them all.
    if (e == nullptr)
        return;

    // Clearing the selection inside selectClip must not release a clip that is still being used
    // below.
    const ClipPtr holdE(e), holdL(l), holdT(top), holdB(bottom);

    if (direction == 0 || direction == 1)
    {
        Clip* ref = direction == 0 ? top : bottom;
        Edit* edit = ref->getEdit();
        if (edit == nullptr)
            return;
        const int numTracks = numRealTracks(*edit);
        const int step = direction == 0 ? -1 : 1;
        // Goes past tracks with nothing beside the reference clip. If that spans 4 to 8 and the
        // clip found starts at 9, the overlap test fails and the search moves on one track.
        for (int t = ref->getTrackIndex() + step; t >= 0 && t < numTracks; t += step)
            if (auto* x = edit->getTrack(t)->getClipAtOrAfter(ref->getStart() + 0.001);
                x != nullptr && x->overlaps(ref->getStart(), ref->getEnd()))
            {
                selectClip(x, addToSelection);
                return;
            }
    }
    else if (direction == 2 || direction == 3)
    {
        Clip* ref = direction == 2 ? e : l;
        Track* t = ref->getTrack();
        // Steps to -1 before the first clip or to the clip count after the last; the range test
        // then leaves the selection unchanged.
        const int index = t->indexOfClip(ref) + (direction == 2 ? -1 : 1);
        if (index >= 0 && index < t->getNumClips())
            selectClip(t->getClip(index), addToSelection);
    }
    else if (direction == 4)
    {
        Track* t = e->getTrack();
        // Without adding, the selection jumps to the track's first clip; with adding, the clips
        // before the earliest selected one join it.
        if (!addToSelection)
            selectClip(t->getClip(0), false);
        else
            for (int i = t->indexOfClip(e); --i >= 0;)
                selectClip(t->getClip(i), true);
    }
    else if (direction == 5)
    {
        Track* t = l->getTrack();
        if (!addToSelection)
            selectClip(t->getClip(t->getNumClips() - 1), false);
        else
            for (int i = t->indexOfClip(l); i < t->getNumClips(); ++i)
                selectClip(t->getClip(i), true);
    }
}

void ClipSelectableClass::scrollToShow(const Array<Selectable*>& items)
{
    double start = 999999.0, end = 0.0;
    int firstTrack = 1000, lastTrack = 0;
    Edit* edit = nullptr;
    for (auto* c : clipsAmong(items))
    {
        start = std::min(start, c->getStart());
        end = std::max(end, c->getEnd());
        firstTrack = std::min(firstTrack, c->getTrackIndex());
        lastTrack = std::max(lastTrack, c->getTrackIndex());
        if (edit == nullptr)
            edit = c->getEdit();
    }

    // With no clips the starting values 999999 and 1000 remain and fail these tests. Nothing
    // scrolls either when the clips belong to an edit other than the current one.
    if (start < 99999.0 && firstTrack <= 999 && edit != nullptr && mainWindow != nullptr
        && mainWindow->getCurrentEdit() == edit)
        edit->showTimeRange(start, end, firstTrack, lastTrack);
}
