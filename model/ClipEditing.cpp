/*
 * Selects, splits, copies and moves groups of clips, and sets an edit's tempo from the length of a
 * clip or of the marked region. The menu functions put what they were given behind handles before
 * the menu runs, then act only on what is still there. Splits, moves and tempo changes sit between
 * two transaction starts, so each undoes as one step. When an operation can't go ahead, a bubble
 * in the main window often says why.
 */
#include "model/ClipEditing.h"

#include "library/core/RefCountedArray.h"
#include "library/core/UndoManager.h"
#include "library/gui/ModifierKeys.h"
#include "misc/StandardPopupMenu.h"
#include "model/Clip.h"
#include "model/ClipCommands.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"
#include "model/Track.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cstdio>

using namespace VOKA;

namespace
{
String toText(double v)
{
    return String(v, 0); // the "%.9g" text, without printf
}

void showBubble(const String& text)
{
    if (mainWindow != nullptr)
        mainWindow->showErrorBubble(text);
}

void addToSelection(Clip* c)
{
    if (mainWindow != nullptr)
        mainWindow->select(c, true);
}

Clip* asClipOnTrack(Selectable* s)
{
    auto* c = dynamic_cast<Clip*>(s);
    return c != nullptr && c->getTrack() != nullptr ? c : nullptr;
}

/** The edit's tracks that exist (the count the edit reports is never 0). */
int numRealTracks(Edit& e)
{
    int n = 0;
    // The count stops at the first missing track, so callers can use getTrack() on any index below
    // it without a null test.
    while (n < e.getNumTracks() && e.getTrack(n) != nullptr)
        ++n;
    return n;
}

Edit* currentEdit() { return mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr; }
} // namespace

//==============================================================================
void ClipEditing::selectRelatedClips(const Array<Selectable*>& items)
{
    // Read before the menu opens, so the keys held at the click decide whether the selection is
    // replaced, not those held when an item is picked.
    const auto mods = ModifierKeys::getCurrentModifiers();
    const bool replace = mods.isShiftDown() || mods.isCommandDown();
    Edit* current = currentEdit();
    // Marks on the same spot or in reverse order leave the marked region choice disabled.
    const bool regionNotEmpty = current != nullptr && current->getMarkedRegionStart() < current->getMarkedRegionEnd();
    auto* single = items.size() == 1 ? dynamic_cast<Clip*>(items[0]) : nullptr;

    StandardPopupMenu menu;
    addMenuItemWithShortcut(menu, "select all clips in the edit", 10, "select all", true, nullptr, false);
    addMenuItemWithShortcut(menu, "select all clips in the same track", 1, "select all", true, nullptr, false);
    menu.addSeparator();
    menu.addItem(2, "select all later clips in the same track");
    menu.addItem(3, "select all earlier clips in the same track");
    menu.addSeparator();
    menu.addItem(11, "select all clips later than the cursor position in the same track");
    menu.addItem(12, "select all clips later than the cursor position in all tracks");
    menu.addItem(13, "select all clips before the cursor position in the same track");
    menu.addItem(14, "select all clips before the cursor position in all tracks");
    menu.addSeparator();
    menu.addItem(4, "select all clips which overlap the selected ones");
    menu.addItem(5, "select all clips within the marked region", regionNotEmpty);
    menu.addItem(6, "select all clips with the same source file", single != nullptr && single->isAudio());

    const SelectableHandles kept(items);
    // The single clip has a handle of its own, so choice 6 still refers to the clip the menu was
    // opened for, or to nothing if that has gone.
    const SelectableHandle keptSingle(single);
    const int choice = menu.show();
    if (choice == 0 || mainWindow == nullptr)
        return;

    // the menu's selection change must not leave us holding dead items
    single = dynamic_cast<Clip*>(keptSingle.get());
    RefCountedArray<Clip> held;
    for (auto* s : kept.getLive())
        if (auto* c = dynamic_cast<Clip*>(s))
            held.add(c);

    // Cleared only after the clips are held, because they remain the reference for the tests
    // below. A lone starting clip therefore ends up unselected after choice 2 with shift or
    // command down, as it doesn't start later than itself.
    if (replace)
        mainWindow->deselectAll();

    if (choice == 6)
    {
        if (single == nullptr || single->getEdit() == nullptr)
            return;
        auto& e = *single->getEdit();
        const MediaId source = single->getSourceId();
        // Searches the single clip's own edit, which need not be the current one, and applies no
        // test of selectable class.
        for (int t = numRealTracks(e); --t >= 0;)
            for (int i = e.getTrack(t)->getNumClips(); --i >= 0;)
                if (auto* x = e.getTrack(t)->getClip(i); x->getSourceId() == source)
                    addToSelection(x);
        return;
    }

    // Each held clip serves in turn as the reference, and the matches add up. With two clips on
    // different tracks, choice 1 selects everything on both. Clips that have left their track or
    // edit meanwhile are skipped.
    for (int n = held.size(); --n >= 0;)
    {
        Clip* c = held[n];
        Track* t = c->getTrack();
        Edit* e = c->getEdit();
        if (t == nullptr || e == nullptr)
            continue;

        const double cursor = e->getCursorPosition();
        const double rs = e->getMarkedRegionStart(), re = e->getMarkedRegionEnd();
        const bool allTracks = choice == 4 || choice == 5 || choice == 10 || choice == 12 || choice == 14;

        auto consider = [&](Clip* x) {
            // Choices below 10 take only clips whose class can share a selection with the
            // reference clip; those from 10 up skip that test. A new menu item's number therefore
            // decides whether it is filtered.
            const bool compatible =
                choice >= 10 || x->getSelectableClass()->canShareSelectionWith(c->getSelectableClass());
            if (!compatible)
                return;
            bool wanted = false;
            switch (choice)
            {
                case 1: wanted = true; break;
                // The comparison is strict, so the reference clip and others starting at the same
                // moment are left out; choice 3 does the same for earlier clips.
                case 2: wanted = x->getStart() > c->getStart(); break;
                case 3: wanted = x->getStart() < c->getStart(); break;
                // A clip ending exactly where the reference starts counts, but one starting
                // exactly at its end doesn't. For a reference at 4 to 8, a clip at 2 to 4 is taken
                // and one at 8 to 10 is not.
                case 4: wanted = x->getEnd() >= c->getStart() && x->getStart() < c->getEnd(); break;
                case 5: wanted = x->getEnd() >= rs && x->getStart() < re; break;
                case 10: wanted = true; break;
                case 11:
                // A clip starting right on the cursor counts as later, and one ending right on it
                // counts as before. A clip with the cursor inside it matches neither pair of
                // choices.
                case 12: wanted = x->getStart() >= cursor; break;
                case 13:
                case 14: wanted = x->getEnd() <= cursor; break;
                default: break;
            }
            if (wanted)
                addToSelection(x);
        };

        if (allTracks)
        {
            for (int ti = numRealTracks(*e); --ti >= 0;)
                for (int i = e->getTrack(ti)->getNumClips(); --i >= 0;)
                    consider(e->getTrack(ti)->getClip(i));
        }
        else
        {
            for (int i = t->getNumClips(); --i >= 0;)
                consider(t->getClip(i));
        }
    }
}

//==============================================================================
void ClipEditing::splitClipsAt(double time, const Array<Selectable*>& items)
{
    RefCountedArray<Clip> clips;
    bool anyAround = false;
    for (auto* s : items)
        if (auto* c = dynamic_cast<Clip*>(s))
        {
            clips.add(c);
            // Both comparisons are strict: for a clip at 4 to 8, a time of 4 or 8 isn't inside, as
            // a split there would leave one side empty. One clip around the time is enough to go
            // on.
            anyAround = anyAround || (c->getStart() < time && time < c->getEnd());
        }

    if (clips.isEmpty())
    {
        showBubble("Couldn't split clips - no clips were selected");
        return;
    }
    if (!anyAround)
    {
        showBubble("None of the selected clips overlapped this position");
        return;
    }

    // The main window starts the transaction when it has an edit; otherwise the first clip's edit
    // does. Reading clips[0] relies on the empty case having returned above.
    auto beginTransaction = [&] {
        if (mainWindow != nullptr && mainWindow->getCurrentEdit() != nullptr)
            mainWindow->startUndoTransaction();
        else if (auto* e = clips[0]->getEdit())
            e->getUndoManager().beginNewTransaction(String());
    };

    beginTransaction();
    // Every held clip on a track is offered to splitClip, including those the time doesn't fall
    // in; where no new clip comes back, nothing is added to the selection.
    for (int i = clips.size(); --i >= 0;)
        if (auto* t = clips[i]->getTrack())
            if (auto* right = t->splitClip(clips[i], time))
                addToSelection(right);
    beginTransaction();
}

//==============================================================================
void ClipEditing::createClipSetXml(const Array<Selectable*>& items, Array<XmlElement*>& out, double rangeStart,
                                   double rangeEnd)
{
    // Both begin at very large values so that the counted clips bring them down. They become the
    // set's origin: the earliest trimmed start and the lowest track index.
    double earliest = 1e10;
    int top = 2147483647;
    Array<Clip*> counted;

    // Clips that only touch an end of the range are left out, so each counted clip has some length
    // inside it.
    for (auto* s : items)
        if (auto* c = dynamic_cast<Clip*>(s); c != nullptr && c->getEnd() > rangeStart && c->getStart() < rangeEnd)
        {
            counted.add(c);
            earliest = std::min(earliest, std::max(c->getStart(), rangeStart));
            top = std::min(top, c->getTrackIndex());
        }

    if (counted.isEmpty())
        return;

    auto* set = new XmlElement("CLIPSET");
    for (auto* c : counted)
    {
        // For a range of 10 to 20, a clip at 8 to 14 with offset 1 is trimmed to 10 to 14. It is
        // written with start 0, length 4 and offset 3, the offset growing by the 2 cut from its
        // front. A second clip at 12 to 25 gets start 2, length 8 and its own offset unchanged.
        const double from = std::max(c->getStart(), rangeStart);
        const double to = std::min(c->getEnd(), rangeEnd);
        auto* e = new XmlElement("CLIP");
        e->setAttribute("name", c->getName());
        e->setAttribute("type", c->getClipType());
        // Counted from the topmost track in the set: clips on tracks 3 and 5 get 0 and 2, so the
        // set doesn't depend on where it was copied from.
        e->setAttribute("trackOffset", c->getTrackIndex() - top);
        e->setAttribute("start", toText(from - earliest));
        e->setAttribute("length", toText(to - from));
        e->setAttribute("offset", toText(c->getOffset() + (from - c->getStart())));
        e->setAttribute("source", c->getSourceId().toString());
        // The nested element describes the clip as it is, without the range; the trimmed values
        // are only in the attributes above.
        e->appendChild(c->createXml());
        set->appendChild(e);
    }
    // Ownership of the element passes to the caller, who must delete it.
    out.add(set);
}

void ClipEditing::copyMarkedSectionToClipboard(const Array<Selectable*>& items)
{
    auto* clipboard = Clipboard::getInstance();
    // Cleared before anything is checked, so a copy that finds nothing leaves the clipboard empty.
    clipboard->clear();

    Edit* e = currentEdit();
    // Without a current edit, the marks come from the edit of the first clip that has one. The
    // assignment inside the condition leaves e null if none does.
    if (e == nullptr)
        for (auto* s : items)
            if (auto* c = dynamic_cast<Clip*>(s); c != nullptr && (e = c->getEdit()) != nullptr)
                break;

    Array<XmlElement*> list;
    if (e != nullptr)
        createClipSetXml(items, list, e->getMarkedRegionStart(), e->getMarkedRegionEnd());

    if (list.isEmpty())
    {
        showBubble("None of the selected clips overlapped the marked region - so nothing was copied to the clipboard.");
        return;
    }

    for (auto* x : list)
    {
        // The elements belong to this function and are deleted right after being handed over, so
        // addItem must not hold on to the pointer.
        clipboard->addItem(x);
        delete x;
    }
}

//==============================================================================
void ClipEditing::showNeighboursMenu(const Array<Selectable*>& items)
{
    // The first item alone decides whether the menu opens: it must be a clip on a track, within an
    // edit.
    auto* first = items.isEmpty() ? nullptr : asClipOnTrack(items[0]);
    if (first == nullptr || first->getEdit() == nullptr)
        return;

    StandardPopupMenu menu;
    menu.addItem(1, "move the selected clips earlier to the meet the end of the previous clip");
    menu.addItem(2, "move selected clips later to meet the start of the next clip");
    addMenuItemWithShortcut(menu, "move the start of the selected clips to the cursor position", 3,
                            "move start of selected clips to the cursor position", true, nullptr, false);
    addMenuItemWithShortcut(menu, "move the end of the selected clips to the cursor position", 4,
                            "move end of selected clips to the cursor position", true, nullptr, false);

    const SelectableHandles kept(items);
    if (const int choice = menu.show(); choice != 0)
        moveSelectedClips(kept.getLive(), choice);
}

void ClipEditing::moveSelectedClips(const Array<Selectable*>& items, int mode)
{
    auto* first = items.isEmpty() ? nullptr : asClipOnTrack(items[0]);
    Edit* e = first != nullptr ? first->getEdit() : nullptr;
    if (e == nullptr)
        return;

    RefCountedArray<Clip> clips;
    for (auto* s : items)
        if (auto* c = dynamic_cast<Clip*>(s))
            clips.add(c);

    // All clips of a group shift by the same amount, which keeps the spacing between them. A zero
    // shift makes no calls at all.
    auto moveBy = [](Array<Clip*>& group, double delta) {
        if (delta != 0.0)
            for (int i = group.size(); --i >= 0;)
                group[i]->setStart(group[i]->getStart() + delta, false, true, true);
    };

    auto& um = e->getUndoManager();
    um.beginNewTransaction(String());

    if (mode == 3 || mode == 4)
    {
        double earliest = 86400.0, latest = 0.0;
        Array<Clip*> group;
        for (auto& c : clips)
        {
            group.add(c);
            earliest = std::min(earliest, c->getStart());
            latest = std::max(latest, c->getEnd());
        }
        // All the clips move as one block across tracks. With clips at 4 to 6 and 9 to 12 and the
        // cursor at 20, mode 3 adds 16, so the first starts at 20; mode 4 adds 8, so the last ends
        // at 20.
        moveBy(group, e->getCursorPosition() - (mode == 3 ? earliest : latest));
    }
    else if (mode == 1 || mode == 2)
    {
        // Here each track works out its own shift, because its neighbouring clips differ from
        // those of other tracks.
        for (int ti = numRealTracks(*e); --ti >= 0;)
        {
            Track* t = e->getTrack(ti);
            Array<Clip*> group;
            for (auto& c : clips)
                if (c->getTrack() == t)
                    group.add(c);
            if (group.isEmpty())
                continue;

            ClipComparator comparator;
            // The clips arrive in selection order. Sorting makes group[0] the first to start and
            // the last element the last to start, which both branches below rely on. The upper
            // bound is inclusive, hence the size less one.
            sortElements(comparator, group.getRawDataPointer(), 0, group.size() - 1);

            double delta = 0.0;
            if (mode == 1)
            {
                // the nearest unselected clip starting before the group
                const int index = t->indexOfClip(group[0]);
                // Selected clips in between are passed over, since they move along with the group.
                // If the neighbour ends at 5 and the group starts at 8, the shift is -3; if it
                // overlaps and ends at 9, the shift is +1. With no such neighbour the shift stays
                // 0 and the group doesn't move.
                for (int i = index; --i >= 0;)
                    if (!group.contains(t->getClip(i)))
                    {
                        delta = t->getClip(i)->getEnd() - group[0]->getStart();
                        break;
                    }
            }
            else
            {
                Clip* last = group[group.size() - 1];
                const int index = t->indexOfClip(last);
                // The mirror case, measured from the end of the clip that starts last: an end at
                // 12 and a next start at 15 shift the group by +3.
                for (int i = index + 1; i < t->getNumClips(); ++i)
                    if (!group.contains(t->getClip(i)))
                    {
                        delta = t->getClip(i)->getStart() - last->getEnd();
                        break;
                    }
            }
            moveBy(group, delta);
        }
    }

    um.beginNewTransaction(String());
}

//==============================================================================
void ClipEditing::showAutoTempoMenu(Clip& clip)
{
    Edit* e = clip.getEdit();
    if (e == nullptr)
        return;

    const ClipPtr hold(&clip);
    auto& tempo = e->getTempoSequence();
    TempoSetting* ts = tempo.getTempoAt(clip.getStart());
    // The tempo settings are compared as objects: the same one at both ends of the clip is taken
    // to mean that no change lies between them.
    if (ts == nullptr || ts != tempo.getTempoAt(clip.getEnd()))
    {
        showBubble("Auto-tempo can only work if there no tempo-changes occur within the length of the clip");
        return;
    }

    // At least 1, because beatLengthFor divides by it.
    const int bpb = std::max(1, (int) ts->numerator);
    const double regionLength = e->getMarkedRegionEnd() - e->getMarkedRegionStart();

    // Item numbers carry both choices: above 100 means the marked region, and the rest is a number
    // of bars, except 5, which stands for a single beat. With a clip of 8 seconds and 4 beats to
    // the bar, item 2 gives 8 / 2 / 4 = 1 second per beat, or 60 bpm. Item 102 does the same with
    // the region's length. Five bars can't be offered under this numbering.
    auto beatLengthFor = [&](int item) {
        const bool region = item > 100;
        const int n = region ? item - 100 : item;
        const double length = region ? regionLength : clip.getLength();
        return n == 5 ? length : length / n / bpb;
    };

    auto makeMenu = [&](bool region) {
        PopupMenu sub;
        for (int n : { 5, 1, 2, 4, 8, 12 })
        {
            const int item = region ? n + 100 : n;
            String text = region ? "assume region length = " : "assume clip length = ";
            text += n == 5 ? String("1 beat") : n == 1 ? String("1 bar") : String(n) + " bars";
            const double beat = beatLengthFor(item);
            // A length of zero or less gives 0 bpm instead of a division by zero, and the range
            // test below then disables the item.
            const double bpm = beat > 0.0 ? 60.0 / beat : 0.0;
            bool active = bpm >= 10.0 && bpm <= 300.0;
            if (active)
            {
                char buffer[32];
                std::snprintf(buffer, sizeof(buffer), " (%.1f bpm)", bpm);
                text += buffer;
            }
            if (region && regionLength <= 0.01)
                active = false;
            sub.addItem(item, text, active);
        }
        return sub;
    };

    StandardPopupMenu menu;
    menu.addSubMenu("set the edit's tempo based on this clip's length", makeMenu(false));
    menu.addSubMenu("set the edit's tempo based on the marked region", makeMenu(true));

    const SelectableHandle keptEdit(e);
    const TempoSettingPtr holdTempo(ts);
    const int choice = menu.show();
    if (choice == 0)
        return;

    // While the menu was up an undo may have taken the clip or the tempo out
    // of the edit, or closed it.
    if (!keptEdit.isValid() || clip.getEdit() != e || ts->getLiveEdit() != e)
        return;

    // Worked out again from the chosen item: the clip's length is read afresh, while the region's
    // length is still the one taken before the menu opened.
    const double beat = beatLengthFor(choice);
    const double bpm = beat > 0.0 ? 60.0 / beat : 0.0;
    if (!(bpm >= 20.0 && bpm <= 300.0))
    {
        showBubble("this tempo would be beyond the allowable limits");
        return;
    }

    auto& um = e->getUndoManager();
    um.beginNewTransaction(String());
    ts->setBpm(bpm, &um);
    // Only the choices based on the clip move it, and only after setBpm, so that the snapping is
    // done with the new tempo in place. The edit is checked again because the tempo change has run
    // in between.
    if (choice < 100 && clip.getEdit() == e)
        clip.setStart(e->snapTimeDown(clip.getStart()), false, true, true);
    um.beginNewTransaction(String());
}
