/*
 * Keeps one strip's selection of notes or sysex events and lets the property panel show, edit,
 * delete and copy it. The selection is stored as ids and turned into pointers through the clip's
 * list at each use, so an event that has gone is skipped and not followed. Notes and sysex are
 * never selected together: picking one kind drops the other. MidiEventSelectableClass lays out the
 * property rows, whose names are the keys that getPropertyValue and setPropertyValue compare
 * against. Edits go through the clip's list with the edit's undo manager, and menu commands wrap
 * theirs in a transaction of their own.
 */
#include "midi/MidiEventSelectableObject.h"
#include "library/audio/MidiMessage.h"
#include "library/core/MemoryBlock.h"
#include "library/core/UndoManager.h"
#include "library/core/XmlElement.h"
#include "midi/MidiClip.h"
#include "midi/MidiStrip.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace VOKA;

namespace
{
constexpr const char* tooFewNotesMessage = "at least two midi notes must be selected for this function to work";
constexpr const char* noNotesMessage = "no notes were selected";
constexpr double sameBeatTolerance = 1.0 / 960.0;
constexpr int selectAllDirection = 6;

// Reads the number at the front and ignores the rest, so a pitch text such as 60 followed by a
// quoted note name gives 60. Text without a leading number gives 0.
double toNumber(const String& s) { return std::atof(s.toCString()); }

/** Two or more notes get the operation's menu of two choices (1 or 2; 0 when
    it is dismissed, or when the menu's loop deleted the asking object with
    its strip); fewer get the error bubble and 0. */
int chooseForSeveralNotes(const Selectable* asking, bool haveNotes, const char* first, const char* second)
{
    if (!haveNotes)
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble(tooFewNotesMessage);
        return 0;
    }
    StandardPopupMenu m;
    m.addItem(1, first);
    m.addItem(2, second);
    const SelectableHandle stillThere(asking);
    const int choice = m.show();
    if (!stillThere.isValid())
        return 0;
    return choice == 1 || choice == 2 ? choice : 0;
}
} // namespace

MidiEventSelectableObject::MidiEventSelectableObject(MidiStrip& s) : strip(s) {}

MidiEventSelectableObject::~MidiEventSelectableObject() = default;

SelectableClass* MidiEventSelectableObject::getSelectableClass() { return MidiEventSelectableClass::getInstance(); }

String MidiEventSelectableObject::getSelectableDescription() { return "Midi Events"; }

// Null when the strip's clip is not a MIDI clip; getList and getUndoManager pass that on as null,
// so their callers have to check.
MidiClip* MidiEventSelectableObject::getClip() const { return dynamic_cast<MidiClip*>(&strip.getClip()); }

MidiList* MidiEventSelectableObject::getList() const
{
    auto* clip = getClip();
    return clip != nullptr ? &clip->getMidiList() : nullptr;
}

UndoManager* MidiEventSelectableObject::getUndoManager() const
{
    auto* clip = getClip();
    return clip != nullptr && clip->getEdit() != nullptr ? &clip->getEdit()->getUndoManager() : nullptr;
}

void MidiEventSelectableObject::deselectSelfWhenEmpty()
{
    // An object with nothing in it must not stay selected in the window, or the panel would show
    // rows for no event.
    if (noteIds.isEmpty() && sysexIds.isEmpty() && mainWindow != nullptr)
        mainWindow->deselect(this);
}

void MidiEventSelectableObject::tellSelectionListeners()
{
    if (mainWindow != nullptr)
        mainWindow->sendSelectionChangeMessage();
}

//==============================================================================
void MidiEventSelectableObject::selectNote(const MidiNote* note, bool addToSelection)
{
    // Sysex ids go even when adding. A switch of kind also needs the selection listeners told,
    // because notes and sysex have different property rows and not just different values.
    const bool droppedSysex = !sysexIds.isEmpty();
    sysexIds.clear();
    // A null note without addToSelection therefore empties the selection, and the last step here
    // then deselects the object.
    if (!addToSelection)
        noteIds.clear();
    if (note != nullptr && !noteIds.contains(note->id))
        noteIds.add(note->id);
    averageNeedsRefresh = true;
    changed();
    if (droppedSysex)
        tellSelectionListeners();
    deselectSelfWhenEmpty();
}

void MidiEventSelectableObject::deselectNote(const MidiNote* note)
{
    if (note != nullptr && noteIds.contains(note->id))
    {
        noteIds.removeValue(note->id);
        averageNeedsRefresh = true;
        changed();
        deselectSelfWhenEmpty();
    }
}

void MidiEventSelectableObject::setSelectedNotes(const Array<MidiNote*>& notes, bool addToSelection)
{
    // Works as selectNote does, but sends one change message for the whole set. Nulls and
    // duplicates in the array are passed over.
    const bool droppedSysex = !sysexIds.isEmpty();
    sysexIds.clear();
    if (!addToSelection)
        noteIds.clear();
    for (auto* n : notes)
        if (n != nullptr && !noteIds.contains(n->id))
            noteIds.add(n->id);
    averageNeedsRefresh = true;
    changed();
    if (droppedSysex)
        tellSelectionListeners();
    deselectSelfWhenEmpty();
}

bool MidiEventSelectableObject::containsNote(const MidiNote* note) const
{
    auto* list = getList();
    // The pointer is compared as well as the id, so a note from another list that happens to have
    // the same id does not count as selected.
    return note != nullptr && list != nullptr && noteIds.contains(note->id) && list->getNoteWithId(note->id) == note;
}

Array<MidiNote*> MidiEventSelectableObject::getSelectedNotes() const
{
    // Follows the order of selection, not that of the list. Ids without a note are left out, so
    // the result can be shorter than noteIds, or empty while noteIds is not.
    Array<MidiNote*> result;
    if (auto* list = getList())
        for (int id : noteIds)
            if (auto* n = list->getNoteWithId(id))
                result.add(n);
    return result;
}

void MidiEventSelectableObject::selectSysexEvent(const MidiSysexEvent* event, bool addToSelection)
{
    // The counterpart of selectNote: here the notes are dropped, and the mean velocity with them.
    const bool droppedNotes = !noteIds.isEmpty();
    noteIds.clear();
    averageNeedsRefresh = true;
    if (!addToSelection)
        sysexIds.clear();
    if (event != nullptr && !sysexIds.contains(event->id))
        sysexIds.add(event->id);
    changed();
    if (droppedNotes)
        tellSelectionListeners();
    deselectSelfWhenEmpty();
}

void MidiEventSelectableObject::deselectSysexEvent(const MidiSysexEvent* event)
{
    if (event != nullptr && sysexIds.contains(event->id))
    {
        sysexIds.removeValue(event->id);
        changed();
        deselectSelfWhenEmpty();
    }
}

bool MidiEventSelectableObject::containsSysexEvent(const MidiSysexEvent* event) const
{
    auto* list = getList();
    return event != nullptr && list != nullptr && sysexIds.contains(event->id)
           && list->getSysexEventWithId(event->id) == event;
}

Array<MidiSysexEvent*> MidiEventSelectableObject::getSelectedSysexEvents() const
{
    Array<MidiSysexEvent*> result;
    if (auto* list = getList())
        for (int id : sysexIds)
            if (auto* e = list->getSysexEventWithId(id))
                result.add(e);
    return result;
}

void MidiEventSelectableObject::clear()
{
    // Leaves the object selected in the window; deselecting it is up to the caller, as deleteItems
    // does.
    noteIds.clear();
    sysexIds.clear();
    averageNeedsRefresh = true;
    changed();
}

bool MidiEventSelectableObject::namesOnlyListedEvents() const
{
    auto* list = getList();
    // An empty selection counts as false, not as trivially true.
    if (list == nullptr || (noteIds.isEmpty() && sysexIds.isEmpty()))
        return false;
    for (int id : noteIds)
        if (list->getNoteWithId(id) == nullptr)
            return false;
    for (int id : sysexIds)
        if (list->getSysexEventWithId(id) == nullptr)
            return false;
    return true;
}

void MidiEventSelectableObject::forgetEventsTheListLost()
{
    auto* list = getList();
    if (list == nullptr || (noteIds.isEmpty() && sysexIds.isEmpty()))
        return;
    bool lost = false;
    // Backwards, so that removing an entry does not shift the ones still to be checked.
    for (int i = noteIds.size(); --i >= 0;)
        if (list->getNoteWithId(noteIds[i]) == nullptr)
            noteIds.remove(i), lost = true;
    for (int i = sysexIds.size(); --i >= 0;)
        if (list->getSysexEventWithId(sysexIds[i]) == nullptr)
            sysexIds.remove(i), lost = true;
    // Nothing was lost, so no change message goes out and the panel is not refreshed for nothing.
    if (!lost)
        return;
    averageNeedsRefresh = true;
    changed();
    deselectSelfWhenEmpty();
}

void MidiEventSelectableObject::selectionStatusChanged(bool isNowSelected)
{
    averageNeedsRefresh = true;
    if (!isNowSelected)
    {
        // The ids live no longer than the selection in the window: selecting the object again
        // starts from nothing. The strip is repainted to take the highlights off.
        noteIds.clear();
        sysexIds.clear();
        strip.repaint();
    }
    else if (noteIds.isEmpty() && sysexIds.isEmpty() && mainWindow != nullptr)
    {
        // Being selected with no events in it is refused straight away.
        mainWindow->deselect(this);
    }
}

//==============================================================================
void MidiEventSelectableObject::moveSelectedEvents(double deltaSeconds, double endDeltaSeconds, int deltaNoteNumber)
{
    auto* clip = getClip();
    if (clip == nullptr)
        return;
    auto& list = clip->getMidiList();
    auto* um = getUndoManager();
    // The end moves by both deltas and the start by the first alone. With deltaSeconds 1 and
    // endDeltaSeconds 0.5, a note from 2 s to 3 s becomes 3 s to 4.5 s.
    const bool timeChanges = deltaSeconds != 0.0 || endDeltaSeconds != 0.0;

    // The loop runs over an array gathered beforehand, so a move that re-sorts the clip's list
    // cannot make it skip or repeat a note.
    for (auto* note : getSelectedNotes())
    {
        if (deltaNoteNumber != 0)
            list.setNoteNumber(note, note->noteNumber + deltaNoteNumber, um);

        // the stored (unquantised) times move; what the quantisation makes of
        // them stays its own business
        if (timeChanges)
        {
            // Notes are stored in beats but the deltas are in seconds, so each end is turned into
            // time, shifted and turned back on its own. The length in beats is then taken from the
            // two results.
            const double s = clip->contentBeatToTime(note->startBeat);
            const double e = clip->contentBeatToTime(note->getEndBeat());
            const double start = clip->timeToContentBeat(s + deltaSeconds);
            const double end = clip->timeToContentBeat(e + deltaSeconds + endDeltaSeconds);
            list.moveNote(note, start, end - start, um);
        }
    }

    // A sysex event has a position but no length, so the end delta and the pitch delta do not
    // touch it.
    if (deltaSeconds != 0.0)
        for (auto* event : getSelectedSysexEvents())
            list.moveSysexEvent(event,
                                clip->timeToContentBeat(clip->contentBeatToTime(event->getBeat()) + deltaSeconds), um);
}

void MidiEventSelectableObject::selectAllNotes()
{
    // Adds to what is held, and each selectNote call drops any sysex. In a clip without notes the
    // loop does not run and the selection stays as it was.
    if (auto* list = getList())
        for (int i = list->getNumNotes(); --i >= 0;)
            selectNote(list->getNote(i), true);
    strip.repaint();
}

void MidiEventSelectableObject::selectNotesLikeTheHeldOnes(int rule)
{
    auto* list = getList();
    // Turns away values outside the rule range, such as the result of a menu that was dismissed.
    if (list == nullptr || rule < samePitch || rule > allNotes)
        return;

    // Taken once before the loop, so notes added on the way do not become models themselves. With
    // no note held there is no model and nothing is added, even for allNotes.
    const auto held = getSelectedNotes();
    for (int h = held.size(); --h >= 0;)
    {
        const MidiNote model = *held[h];
        for (int i = list->getNumNotes(); --i >= 0;)
        {
            auto* n = list->getNote(i);
            bool matches = false;
            switch (rule)
            {
                case samePitch: matches = n->noteNumber == model.noteNumber; break;
                // Measured from the held note and not from other matches, so the tolerance does
                // not creep: with 2.0 held, 2.0005 matches, but 2.0015 does not although it is
                // close to 2.0005.
                case sameStart: matches = std::abs(n->startBeat - model.startBeat) < sameBeatTolerance; break;
                case sameLength: matches = std::abs(n->lengthInBeats - model.lengthInBeats) < sameBeatTolerance; break;
                case sameVelocity: matches = n->velocity == model.velocity; break;
                default: matches = true; break;
            }
            if (matches)
                selectNote(n, true);
        }
    }
    if (mainWindow != nullptr)
        mainWindow->repaint();
    strip.repaint();
}

//==============================================================================
double MidiEventSelectableObject::getEarliestTime() const
{
    auto* clip = getClip();
    // With nothing selected this huge value is returned, so a caller must check for events first,
    // as the "start time" property does.
    double t = 1.0e300;
    for (auto* n : getSelectedNotes())
        t = std::min(t, n->getStartTime(clip));
    for (auto* e : getSelectedSysexEvents())
        t = std::min(t, e->getTime(clip));
    return t;
}

double MidiEventSelectableObject::getLatestTime() const
{
    auto* clip = getClip();
    // Starts from 0, which is also the answer for an empty selection. A sysex event counts with
    // its own time, having no end.
    double t = 0.0;
    for (auto* n : getSelectedNotes())
        t = std::max(t, n->getEndTime(clip));
    for (auto* e : getSelectedSysexEvents())
        t = std::max(t, e->getTime(clip));
    return t;
}

String MidiEventSelectableObject::getPropertyValue(const String& name)
{
    const auto notes = getSelectedNotes();
    const auto sysex = getSelectedSysexEvents();

    if (name == "start time")
        return notes.isEmpty() && sysex.isEmpty() ? String() : String(getEarliestTime(), 0);

    if (name == "end time")
        return String(getLatestTime(), 0);

    if (name == "pitch")
    {
        if (notes.isEmpty())
            return {};
        // The first selected note stands for all of them. Note 116 gives the number 116 and then,
        // in quotes, its name and number; the number in front is what toNumber reads when such a
        // text comes back.
        const int n = notes[0]->noteNumber;
        return String(n) + "\"" + MidiMessage::getMidiNoteName(n, true, true, 6 - getMiddleCOctave()) + " (#"
               + String(n) + ")\"";
    }

    if (name == "velocity")
    {
        if (notes.size() > 1)
        {
            // Several notes show their mean, so 60, 80 and 100 show 80. setVelocity works out the
            // same mean when a new value is typed.
            double sum = 0.0;
            for (auto* n : notes)
                sum += n->velocity;
            const double mean = sum / notes.size();
            if (averageNeedsRefresh)
            {
                averageNeedsRefresh = false;
                averageVelocity = (float) mean;
            }
            return String(mean, 0);
        }
        return notes.size() == 1 ? String(notes[0]->velocity) : String();
    }

    if (name == "delete")
        return "delete midi notes";

    // a push button shows its value as its text: the menu buttons show their
    // own names, which also give them the menu arrow
    if (name.endsWith("<p>"))
        return name;

    if (name == "sysex data")
    {
        if (sysex.isEmpty())
            return {};
        // Shows the first event's bytes as hex. setSysexData takes this form back, as it skips
        // whatever is not a hex digit.
        const auto& m = sysex[0]->message;
        return String::hexDump(m.getSysExData(), m.getSysExDataSize(), 1).toLowerCase();
    }

    return {};
}

void MidiEventSelectableObject::setPropertyValue(const String& name, const String& value)
{
    // The first four properties run inside a setting's apply. Their lambdas read the current value
    // at the moment they run, not before, because an earlier value of the same run may just have
    // been taken back.
    auto* um = getUndoManager();
    const bool hasNotes = !getSelectedNotes().isEmpty();
    const bool hasEvents = hasNotes || !getSelectedSysexEvents().isEmpty();

    if (name == "start time")
    {
        startTimeSetting.apply(um, [&] {
            // The earliest event goes to the typed time and the rest shift with it: with events at
            // 2 s and 3 s, typing 5 moves them to 5 s and 6 s.
            if (hasEvents)
                moveSelectedEvents(toNumber(value) - toNumber(getPropertyValue("start time")), 0.0, 0);
        });
        changed();
    }
    else if (name == "end time")
    {
        endTimeSetting.apply(um, [&] {
            // Starts stay and each note's end shifts by the same amount: with ends at 4 s and 6 s,
            // typing 7 makes them 5 s and 7 s.
            if (hasEvents)
                moveSelectedEvents(0.0, toNumber(value) - toNumber(getPropertyValue("end time")), 0);
        });
        changed();
    }
    else if (name == "pitch")
    {
        pitchSetting.apply(um, [&] {
            // The first note takes the typed pitch and the intervals are kept: typing 62 for notes
            // 60 and 64 gives 62 and 66.
            if (hasNotes)
                moveSelectedEvents(0.0, 0.0, (int) std::lround(toNumber(value)) - getSelectedNotes()[0]->noteNumber);
        });
        changed();
    }
    else if (name == "velocity")
    {
        velocitySetting.apply(um, [&] { setVelocity(value); });
        changed();
    }
    else if (name == "transpose<p>")
    {
        if (hasNotes)
            transpose();
    }
    else if (name == "quantise<p>" || name == "apply groove<p>")
    {
        auto* clip = getClip();
        if (!hasNotes || clip == nullptr)
        {
            // Choosing these with no notes gets a message, whereas transpose does nothing in that
            // case.
            if (mainWindow != nullptr)
                mainWindow->showErrorBubble(noNotesMessage);
        }
        else if (name == "quantise<p>")
            clip->showQuantiseNotesMenu(getSelectedNotes());
        else
            clip->showGrooveNotesMenu(getSelectedNotes());
    }
    else if (name == "delete")
    {
        if (auto* list = getList())
        {
            // The pointers must be fetched before the ids are cleared, since they are found
            // through them. The ids then go before the events do, so nothing called during the
            // removal sees a selection naming events that are being deleted.
            const auto notes = getSelectedNotes();
            const auto sysex = getSelectedSysexEvents();
            noteIds.clear();
            sysexIds.clear();
            for (auto* n : notes)
                list->removeNote(n, um);
            for (auto* e : sysex)
                list->removeSysexEvent(e, um);
        }
        // Done even when there was no list, so the command always ends with the object deselected.
        if (mainWindow != nullptr)
            mainWindow->deselect(this);
    }
    else if (name == "select notes<p>")
    {
        StandardPopupMenu m;
        m.addItem(allNotes, "select all notes in the clip");
        m.addItem(samePitch, "select all notes with the same pitch");
        m.addItem(sameStart, "select all notes with the same start time");
        m.addItem(sameLength, "select all notes with the same length");
        m.addItem(sameVelocity, "select all notes with the same velocity");
        // the strip that owns this object may be deleted while the menu runs
        const SelectableHandle self(this);
        const int rule = m.show();
        if (self.isValid())
            selectNotesLikeTheHeldOnes(rule);
    }
    else if (name == "sysex data")
    {
        setSysexData(value);
    }
    else if (name == "equalise<p>")
    {
        equalise();
    }
    else if (name == "mirror<p>")
    {
        mirror();
    }
}

void MidiEventSelectableObject::setVelocity(const String& value)
{
    auto* list = getList();
    const auto notes = getSelectedNotes();
    if (list == nullptr || notes.isEmpty())
        return;
    auto* um = getUndoManager();
    const double v = toNumber(value);

    // Several notes keep their spread: the typed value moves their mean. The
    // mean is taken now, after a restated value was taken back, so a run of
    // values always starts from the velocities the run began with, and a
    // value typed later starts from the ones it sees.
    double sum = 0.0;
    for (auto* n : notes)
        sum += n->velocity;
    const double mean = sum / notes.size();
    // With velocities 60, 80 and 100 the mean is 80, so typing 90 adds 10 to each. With a single
    // note, or a mean of 1 or less, the typed value is set on each note directly.
    if (notes.size() > 1 && mean > 1.0)
    {
        for (int i = notes.size(); --i >= 0;)
            list->setNoteVelocity(notes[i], (int) std::lround(notes[i]->velocity + (v - mean)), um);
    }
    else
    {
        for (int i = notes.size(); --i >= 0;)
            list->setNoteVelocity(notes[i], (int) std::lround(v), um);
    }
}

void MidiEventSelectableObject::setSysexData(const String& value)
{
    auto* list = getList();
    const auto sysex = getSelectedSysexEvents();
    if (list == nullptr || sysex.isEmpty())
        return;

    // only hex digits count: the block's reader would take letters past f
    // as digits and turn a typo into a byte
    String digits;
    for (const char* c = value.toCString(); *c != 0; ++c)
        if ((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F'))
            digits << *c;
    MemoryBlock bytes;
    bytes.loadFromHex(digits);
    // Text without a usable byte leaves the event as it was, so clearing the box does not wipe the
    // data.
    if (bytes.getSize() <= 0)
        return;
    auto message = MidiMessage::sysExMessage((const uint8*) bytes.getData(), bytes.getSize());
    // The new message is built from bytes alone and has no position yet; without the old beat the
    // event would lose its place.
    message.setTimeStamp(sysex[0]->getBeat());
    list->setSysexMessage(sysex[0], message, getUndoManager());
}

void MidiEventSelectableObject::transpose()
{
    // Each item's id is the number of semitones itself, down to -12, so the choice goes straight
    // to moveSelectedEvents. That leaves 0 free to mean a dismissed menu.
    StandardPopupMenu m;
    m.addItem(12, "+ 1 octave");
    m.addSeparator();
    m.addItem(7, "+ 7 semitones");
    m.addItem(5, "+ 5 semitones");
    m.addItem(2, "+ 2 semitones");
    m.addItem(1, "+ 1 semitone");
    m.addSeparator();
    m.addItem(-1, "- 1 semitone");
    m.addItem(-2, "- 2 semitones");
    m.addItem(-5, "- 5 semitones");
    m.addItem(-7, "- 7 semitones");
    m.addSeparator();
    m.addItem(-12, "- 1 octave");

    // the strip that owns this object may be deleted while the menu runs
    const SelectableHandle self(this);
    const int choice = m.show();
    if (!self.isValid() || choice == 0)
        return;
    // The first new transaction keeps the shift apart from earlier edits, and the one after it
    // keeps later edits out, so a single undo takes back the whole transposition.
    if (auto* um = getUndoManager())
        um->beginNewTransaction({});
    moveSelectedEvents(0.0, 0.0, choice);
    if (auto* um = getUndoManager())
        um->beginNewTransaction({});
    changed();
}

void MidiEventSelectableObject::equalise()
{
    // The test on the number of notes is made before the menu opens. It does not hold afterwards,
    // which is why the notes are fetched and checked again below.
    const int choice = chooseForSeveralNotes(this, getList() != nullptr && getNumSelectedNotes() >= 2,
                                             "make all lengths equal", "make all velocities equal");
    if (choice == 0)
        return;
    // the menu ran the message loop: the notes are found again after it
    auto* list = getList();
    const auto notes = getSelectedNotes();
    if (list == nullptr || notes.isEmpty())
        return;

    auto* um = getUndoManager();
    if (um != nullptr)
        um->beginNewTransaction({});
    if (choice == 1)
    {
        // Starts stay where they are and each note gets the mean length: lengths of 1, 2 and 3
        // beats all become 2.
        double sum = 0.0;
        for (auto* n : notes)
            sum += n->lengthInBeats;
        const double mean = sum / notes.size();
        for (auto* n : notes)
            list->moveNote(n, n->startBeat, mean, um);
    }
    else
    {
        int sum = 0;
        for (auto* n : notes)
            sum += n->velocity;
        // Whole-number division drops the fraction: velocities 60 and 61 add up to 121 and both
        // become 60.
        const int mean = sum / notes.size();
        for (auto* n : notes)
            list->setNoteVelocity(n, mean, um);
    }
    if (um != nullptr)
        um->beginNewTransaction({});
    // The velocities may have changed without the selection changing, so the stored mean has to be
    // marked as out of date here.
    averageNeedsRefresh = true;
    changed();
}

void MidiEventSelectableObject::mirror()
{
    const int choice = chooseForSeveralNotes(this, getList() != nullptr && getNumSelectedNotes() >= 2,
                                             "mirror selected notes vertically", "mirror selected notes horizontally");
    if (choice == 0)
        return;
    // the menu ran the message loop: the notes are found again after it
    auto* list = getList();
    const auto notes = getSelectedNotes();
    if (list == nullptr || notes.isEmpty())
        return;

    auto* um = getUndoManager();
    if (um != nullptr)
        um->beginNewTransaction({});

    double lowStart = 86400.0, highEnd = 0.0;
    // The seeds lie at or beyond the ends of the 0 to 127 pitch range, so the first note replaces
    // them.
    int lowNote = 128, highNote = 0;
    for (auto* n : notes)
    {
        lowStart = std::min(lowStart, n->startBeat);
        highEnd = std::max(highEnd, n->getEndBeat());
        lowNote = std::min(lowNote, (int) n->noteNumber);
        highNote = std::max(highNote, (int) n->noteNumber);
    }

    // positions first, then apply: a move may re-sort the list under us
    struct Target
    {
        MidiNote* note;
        int number;
        double start, length;
    };
    Array<Target> targets;
    // Pitch is reflected about the middle of the range used: with 60 and 67 as extremes, 60 and 67
    // swap and 64 becomes 63. Time is reflected over the whole span, using each note's end as its
    // new start: in a span of 0 to 4, a note from 0 to 1 goes to 3 to 4. Lengths are kept, so the
    // group still fills the same span.
    for (auto* n : notes)
        targets.add({ n, lowNote + highNote - n->noteNumber, lowStart + highEnd - n->getEndBeat(), n->lengthInBeats });
    for (const auto& t : targets)
    {
        // Both targets are worked out for each note, but one choice applies just one of them:
        // vertical changes pitches, horizontal changes starts.
        if (choice == 1)
            list->setNoteNumber(t.note, t.number, um);
        else
            list->moveNote(t.note, t.start, t.length, um);
    }

    if (um != nullptr)
        um->beginNewTransaction({});
    changed();
}

//==============================================================================
MidiEventSelectableClass::MidiEventSelectableClass() : SelectableClass("Midi Event") {}

MidiEventSelectableClass* MidiEventSelectableClass::getInstance()
{
    // Constructed at the first call and shared from then on, so the objects of every strip report
    // the same class.
    static MidiEventSelectableClass instance;
    return &instance;
}

PropertySet MidiEventSelectableClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set("Midi Events", items);
    // The first item alone decides the rows. An empty array or another kind of object gives a set
    // without properties.
    auto* object = items.size() > 0 ? dynamic_cast<MidiEventSelectableObject*>(items[0]) : nullptr;
    if (object == nullptr)
        return set;

    // Used to put the delete button in the panel's bottom row; without a window seven rows are
    // assumed, which makes that row 6.
    const int rows = mainWindow != nullptr ? mainWindow->getNumPropertyRows() : 7;

    // One test is enough to choose the rows because notes and sysex are never held together. The
    // names given here must match the strings in getPropertyValue and setPropertyValue exactly, or
    // a row would show nothing and do nothing.
    if (object->getNumSelectedNotes() > 0)
    {
        // the box shows the note's name and number ("G#8 (#116)"), not just a number
        addNumberProperty(set, "pitch", "the note's midi pitch number", 0, 0, 10, 1, 0.0, 127.0, 1.0, 1, 1, 0.054, 1,
                          AutomatableParameterPtr(), 0.5f, 1.0);
        addDurationProperty(set, "start time", "time of the first selected note", 0, 1, 10, 1, 0, 0);
        addDurationProperty(set, "end time", "time of the end of the last selected note", 0, 2, 10, 1, 0, 0);
        addNumberProperty(set, "velocity", "the note's velocity", 0, 3, 10, 1, 0.0, 127.0, 1.0, 1, 1, 0.054, 1,
                          AutomatableParameterPtr(), 0.3f, 1.0);
        addButtonProperty(set, "delete", "delete these events", SchemeColours::deleteButton, 0, rows - 1, 10, 1, 0, 0);
        addButtonProperty(set, "transpose<p>", "change the pitch of the selected notes$pitchchangeselectednotes",
                          SchemeColours::actionButton, 10, 0, 6, 1, 0, 0);
        addButtonProperty(set, "quantise<p>", "quantise the times of the selected notes$quantiseselectednotes",
                          SchemeColours::actionButton, 10, 1, 6, 1, 0, 0);
        addButtonProperty(set, "apply groove<p>", "apply a groove template to the selected notes",
                          SchemeColours::actionButton, 10, 2, 6, 1, 0, 0);
        addButtonProperty(set, "equalise<p>", "sets all the selected notes to the same length",
                          SchemeColours::actionButton, 10, 3, 6, 1, 0, 0);
        addButtonProperty(set, "mirror<p>", "mirrors the selected notes vertically or horizontally",
                          SchemeColours::actionButton, 10, 4, 6, 1, 0, 0);
        addButtonProperty(set, "select notes<p>", "select sets of notes based on the current selection",
                          SchemeColours::actionButton, 26, 0, 6, 1, 0, 0);
    }
    else
    {
        // Start time and delete use the same names as for notes, so the same code serves them.
        // There is no end time row, as a sysex event has no length.
        addStringProperty(set, "sysex data", "the sysex event's data", 0, 0, 32, 1, 0, 0, 0.054);
        addDurationProperty(set, "start time", "sysex event time", 0, 1, 10, 1, 0, 0);
        addButtonProperty(set, "delete", "delete these events", SchemeColours::deleteButton, 0, rows - 1, 10, 1, 0, 0);
    }
    return set;
}

void MidiEventSelectableClass::deleteItems(const Array<Selectable*>& items, bool)
{
    for (auto* item : items)
        if (auto* object = dynamic_cast<MidiEventSelectableObject*>(item))
        {
            auto* clip = object->getClip();
            // An object without a clip or an edit is passed over, and the loop goes on with the
            // next.
            if (clip == nullptr || clip->getEdit() == nullptr)
                continue;
            auto& um = clip->getEdit()->getUndoManager();
            // Each object's removal is a transaction of its own, so deleting from two strips takes
            // two undo steps if they share an edit.
            um.beginNewTransaction({});
            // Fetched before clear for the same reason as in the "delete" property: the pointers
            // are found through the ids.
            const auto notes = object->getSelectedNotes();
            const auto sysex = object->getSelectedSysexEvents();
            object->clear();
            for (auto* n : notes)
                clip->getMidiList().removeNote(n, &um);
            for (auto* e : sysex)
                clip->getMidiList().removeSysexEvent(e, &um);
            um.beginNewTransaction({});
        }
    if (mainWindow != nullptr)
        mainWindow->deselectAll();
}

void MidiEventSelectableClass::copyToClipboard(const Array<Selectable*>& items, Array<XmlElement*>& out)
{
    for (auto* item : items)
        if (auto* object = dynamic_cast<MidiEventSelectableObject*>(item))
        {
            // Each object gives one element holding its notes; selected sysex events are not
            // written. The element is handed over through the array as a raw pointer and is not
            // deleted here.
            auto* e = new XmlElement("MIDINOTES");
            e->setAttribute("name", "midi notes");
            for (auto* n : object->getSelectedNotes())
                e->appendChild(n->createXml());
            out.add(e);
        }
}

bool MidiEventSelectableClass::pasteInto(const Array<Selectable*>&)
{
    // only into a strip the user has pressed: never into one just scrolled past
    auto* strip = MidiStrip::getMostRecentStrip(nullptr);
    return strip != nullptr && strip->getLastPressTime() > Time() && strip->pasteMidiNotes();
}

bool MidiEventSelectableClass::canShareSelectionWith(SelectableClass*)
{
    // each strip's events are one object: picking in another strip replaces them
    return false;
}

void MidiEventSelectableClass::selectAdjacent(const Array<Selectable*>& items, int direction, bool)
{
    // Of the directions, just select-all means something here, and for a single object; the rest
    // leave the selection alone.
    if (direction != selectAllDirection || items.size() != 1)
        return;
    if (auto* object = dynamic_cast<MidiEventSelectableObject*>(items[0]))
        object->selectAllNotes();
}
