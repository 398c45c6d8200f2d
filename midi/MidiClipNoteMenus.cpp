// The two menus that rewrite chosen notes of a MIDI clip: destructive
// quantising, and moving them by a groove template.

#include "library/core/UndoManager.h"
#include "midi/MidiClip.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "model/GrooveTemplateManager.h"
#include "ui/GrooveTemplateEditor.h"

#include <algorithm>

using namespace VOKA;

namespace
{
enum
{
    // Each value is the first id of a block of 100, and a menu item's id is the block plus the
    // index of the type name. This holds only while there are fewer than 100 names.
    quantiseStarts = 100,
    quantiseLengths = 200,
    quantiseStartsKeepingEnds = 300,
    quantiseEndsKeepingStarts = 400,
    editGrooveTemplates = 999
};

// A menu runs the message loop: the notes may be deleted or undone before
// the choice comes back, so they are kept by id and found again after it.
Array<int> idsOf(const Array<MidiNote*>& notes)
{
    Array<int> ids;
    for (auto* n : notes)
        if (n != nullptr)
            ids.add(n->id);
    return ids;
}

// Notes that are gone are left out without notice, so the result may be shorter than the ids, or
// empty.
Array<MidiNote*> notesStillIn(const MidiList& list, const Array<int>& ids)
{
    Array<MidiNote*> notes;
    for (int id : ids)
        if (auto* n = list.getNoteWithId(id))
            notes.add(n);
    return notes;
}
} // namespace

void MidiClip::showQuantiseNotesMenu(const Array<MidiNote*>& chosen)
{
    const Array<int> ids = idsOf(chosen);
    // Kept in this local across the menu, so the index in the choice still points at the name that
    // was shown.
    const auto names = QuantisationType::getAllTypeNames();
    StandardPopupMenu menu;
    for (const auto& [title, base] : { std::pair<const char*, int> { "quantise note start times", quantiseStarts },
                                       { "quantise note lengths", quantiseLengths },
                                       { "quantise note starts leaving ends intact", quantiseStartsKeepingEnds },
                                       { "quantise note ends leaving starts intact", quantiseEndsKeepingStarts } })
    {
        PopupMenu sub;
        for (int i = names.size(); --i >= 0;)
            sub.addItem(base + i, "to nearest " + names[i]);
        menu.addSubMenu(title, sub);
    }

    const SelectableHandle self(this);
    const int choice = menu.show();
    if (!self.isValid() || choice <= 0)
        return;

    // Splits the id again: 302 is block 300, starts leaving ends intact, with the type name at
    // index 2.
    const int base = choice - choice % 100;
    QuantisationType grid;
    grid.setTypeFromName(names[choice % 100]);
    const auto notes = notesStillIn(list, ids);

    auto* um = getUndoManager();
    if (um != nullptr)
        um->beginNewTransaction({});

    // the grid lies in the edit's beats: the content origin is added first
    const double cs = getContentStartBeat();
    for (int i = notes.size(); --i >= 0;)
    {
        auto* note = notes[i];
        // With the origin at beat 3.5, a note at content beat 1.2 lies at edit beat 4.7. A grid of
        // whole beats takes it to 5, which is stored as 1.5.
        double s = note->startBeat + cs, l = note->lengthInBeats;
        switch (base)
        {
            case quantiseStarts: s = grid.roundBeat(s); break;
            // The non-zero rounding keeps a note shorter than half a grid step from losing its
            // whole length.
            case quantiseLengths: l = grid.roundBeatToNonZero(l); break;
            case quantiseStartsKeepingEnds:
            {
                const double n = grid.roundBeat(s);
                // The length gives up what the start gains: from 4.7 to 5 with length 1 leaves
                // 0.7, so the end stays at 5.7.
                l -= n - s;
                s = n;
                break;
            }
            // Rounds the end and measures back to the untouched start: 4.7 + 1 = 5.7 goes to 6,
            // giving a length of 1.3.
            case quantiseEndsKeepingStarts: l = grid.roundBeat(s + l) - s; break;
            default: break;
        }
        // Rounding down can put a start before the content origin, and a start rounded past its
        // own end gives a negative length; both are held at 0.
        list.moveNote(note, std::max(0.0, s - cs), std::max(0.0, l), um);
    }

    if (um != nullptr)
        um->beginNewTransaction({});
}

void MidiClip::showGrooveNotesMenu(const Array<MidiNote*>& chosen)
{
    const Array<int> ids = idsOf(chosen);
    auto* manager = GrooveTemplateManager::getInstance();
    StandardPopupMenu menu;
    const int numTemplates = manager != nullptr ? manager->getNumTemplates() : 0;
    for (int i = 0; i < numTemplates; ++i)
        menu.addItem(i + 1, manager->getTemplateName(i));
    menu.addSeparator();
    menu.addItem(editGrooveTemplates, "edit groove templates...");

    const SelectableHandle self(this);
    const int choice = menu.show();
    if (!self.isValid())
        return;
    // Dealt with before the range check below, which would turn this id away as larger than the
    // number of templates.
    if (choice == editGrooveTemplates)
    {
        showGrooveTemplateEditor();
        return;
    }
    // the list of templates is read again: it may have changed meanwhile
    manager = GrooveTemplateManager::getInstance();
    // Checked against both counts: the one the menu was built from and the present one, in case
    // templates were removed while it was up.
    if (manager == nullptr || choice <= 0 || choice > numTemplates || choice > manager->getNumTemplates())
        return;
    const auto* groove = manager->getTemplate(choice - 1);
    if (groove == nullptr)
        return;
    const auto notes = notesStillIn(list, ids);

    auto* um = getUndoManager();
    if (um != nullptr)
        um->beginNewTransaction({});

    const auto* edit = getEdit();
    for (int i = notes.size(); --i >= 0;)
    {
        auto* note = notes[i];
        const double st = note->getStartTime(this);
        const double ls = note->getLengthInSeconds(this);
        // Start and end go through the groove separately, in edit seconds, and are then turned
        // back into content beats. The groove can therefore change a note's length as well as its
        // place.
        const double b = timeToContentBeat(groove->applyToTime(st, edit));
        const double e = timeToContentBeat(groove->applyToTime(st + ls, edit));
        list.moveNote(note, std::max(0.0, b), std::max(0.0, e - b), um);
    }

    if (um != nullptr)
        um->beginNewTransaction({});
}
