/*
 * Holds and edits the notes, controller events and sysex events of a MIDI clip as three arrays
 * ordered by beat. An edit method checks or clamps its input, then either hands a command to the
 * undo manager and returns, or with a null manager changes the arrays itself and restores their
 * order. The bulk edits go through those single-event methods, so both paths serve them too.
 * Lookups such as the first beat or the controller in force rely on the order. Ids come from one
 * shared counter and stay with copies, which lets commands name an event after the object itself
 * has been replaced.
 */
#include "midi/MidiList.h"

#include "library/core/UndoManager.h"
#include "midi/MidiListCommands.h"
#include "midi/MidiClip.h"
#include "model/Track.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

// The defaulted copy constructors carry the id along, so an id stands for an event and not for one
// object in memory. Only a constructor that builds an event from its parts or its message draws a
// new one here.
int32 nextMidiEventId = 0;

// The counter only ever goes up: at 5, a highest id of 9 moves it to 10, while a highest id of 3
// leaves it alone. The largest int32 is excluded because adding 1 to it would overflow.
void reserveMidiEventIds(int32 highestIdInUse)
{
    if (nextMidiEventId <= highestIdInUse && highestIdInUse < std::numeric_limits<int32>::max())
        nextMidiEventId = highestIdInUse + 1;
}

namespace
{
int32 takeNextId() { return nextMidiEventId++; }

// Positions that are not finite would poison every sort and time after them.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }
} // namespace

//==============================================================================
MidiNote::MidiNote(int number, double start, double length, int vel)
    : startBeat(finiteOrZero(start)), lengthInBeats(std::max(0.0, finiteOrZero(length))), id(takeNextId()),
      noteNumber((uint8) number), velocity((uint8) vel)
{}

// Writes the two fields as given, with no clamping, no re-sort and no notesChanged(). On a note
// inside a list that would break the order and leave the longest length out of date; moveNote does
// this work for listed notes.
void MidiNote::setStartAndLength(double newStartBeat, double newLengthInBeats)
{
    startBeat = newStartBeat;
    lengthInBeats = newLengthInBeats;
}

// A NaN beat compares false with everything, so resortControllerEvent would leave it where it
// stood and its neighbours could no longer be ordered around it. Replacing it with 0 here keeps
// the array sortable.
MidiControllerEvent::MidiControllerEvent(double b, int t, int v)
    : beat(finiteOrZero(b)), id(takeNextId()), type((int16) t), value((int16) v)
{}

// The time stamp is taken over unchecked here; putBackSysexEvent and setSysexMessage replace one
// that is not finite when the message enters a list.
MidiSysexEvent::MidiSysexEvent(const MidiMessage& m) : id(takeNextId()), message(m) {}

bool MidiSysexEvent::isPlayable() const noexcept { return isPlayableSysEx(message); }

bool isPlayableSysEx(const MidiMessage& message) noexcept
{
    const int size = message.getRawDataSize();
    const uint8* data = message.getRawData();
    // The size test must come first, since an empty message has no data[0] or data[size - 1] to
    // read.
    if (size < 2 || data[0] != 0xF0 || data[size - 1] != 0xF7)
        return false;
    // Data bytes are below 0x80, so F0 7E 00 F7 passes and F0 90 F7 fails. F0 F7 has nothing
    // between its ends and passes as well.
    for (int i = 1; i < size - 1; ++i)
        if (data[i] >= 0x80)
            return false;
    return true;
}

//==============================================================================
namespace
{
// Gives the sign of the comparison and not the difference: beats 1.0 and 1.25 differ by 0.25,
// which as an int would be 0 and make them look equal.
template<typename T>
int comparePositions(T a, T b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}
} // namespace

int MidiNoteComparator::compare(MidiNote* a, MidiNote* b) { return comparePositions(a->startBeat, b->startBeat); }

int MidiControllerComparator::compare(MidiControllerEvent* a, MidiControllerEvent* b)
{
    return comparePositions(a->beat, b->beat);
}

int MidiSysexComparator::compare(MidiSysexEvent* a, MidiSysexEvent* b)
{
    return comparePositions(a->getBeat(), b->getBeat());
}

//==============================================================================
MidiList::MidiList(int channelToUse) : channel(channelToUse) {}

// The base is default-constructed, so listeners of the other list are not taken over, and
// ownerClip keeps its null default until setOwnerClip is called. The events keep their ids, unlike
// those that addFrom makes.
MidiList::MidiList(const MidiList& other) : ChangeBroadcaster(), channel(other.channel), name(other.name)
{
    copyEventsFrom(other);
}

MidiList& MidiList::operator=(const MidiList& other)
{
    // Assigning a list to itself would otherwise delete the events before they could be copied.
    if (this != &other)
    {
        // Empties the list outside any undo history. ownerClip is not touched, so the list stays
        // with the clip it had.
        clear(nullptr);
        name = other.name;
        channel = other.channel;
        copyEventsFrom(other);
    }
    return *this;
}

MidiList::~MidiList() { deleteAllEvents(); }

// Expects empty arrays. It appends in the other list's order, which is already sorted, so no sort
// follows.
void MidiList::copyEventsFrom(const MidiList& other)
{
    for (auto* n : other.notes)
        notes.add(new MidiNote(*n));
    notesChanged();
    for (auto* c : other.controllerEvents)
        controllerEvents.add(new MidiControllerEvent(*c));
    for (auto* s : other.sysexEvents)
        sysexEvents.add(new MidiSysexEvent(*s));
}

// Pointers to events obtained earlier from this list must not be used after this call.
void MidiList::deleteAllEvents()
{
    notes.clear(true);
    notesChanged();
    controllerEvents.clear(true);
    sysexEvents.clear(true);
}

// The constructor stores its channel without this clamp, which is how a list can hold
// sysexChannel, 17; passing 17 here would give 16.
void MidiList::setChannel(int newChannel) { channel = std::clamp(newChannel, 1, 16); }

// The manager takes over the command. When the result is false the command is already gone, so a
// caller may not touch it; addSysexEvent depends on this result.
bool MidiList::perform(UndoableAction* command, UndoManager& um) { return um.perform(command); }

//==============================================================================
void MidiList::clear(UndoManager* um)
{
    // The two paths differ in the name: the direct one erases it, the undoable one removes events
    // only and leaves it as it was.
    if (um == nullptr)
    {
        deleteAllEvents();
        name = String();
        return;
    }

    // Walking from the end means a removal shifts only places already visited, so the remaining
    // indexes stay right.
    for (int i = notes.size(); --i >= 0;)
        removeNote(notes[i], um);
    for (int i = controllerEvents.size(); --i >= 0;)
        removeControllerEvent(controllerEvents[i], um);
    for (int i = sysexEvents.size(); --i >= 0;)
        removeSysexEvent(sysexEvents[i], um);
}

void MidiList::addFrom(const MidiList& other, UndoManager* um)
{
    // Adding a list to itself would grow the arrays while they are being read.
    if (&other == this)
        return;

    // The direct addNote puts a note before others with the same start, so going from last to
    // first keeps notes that start together in their original order.
    for (int i = other.notes.size(); --i >= 0;)
    {
        const auto* n = other.notes[i];
        addNote(MidiNote(n->noteNumber, n->startBeat, n->lengthInBeats, n->velocity), um);
    }
    // Copies of the other list's events take new ids: theirs may already be
    // in use here, and the commands find events by id.
    for (int i = other.controllerEvents.size(); --i >= 0;)
    {
        const auto* c = other.controllerEvents[i];
        addControllerEvent(MidiControllerEvent(c->beat, c->type, c->value), um);
    }
    for (int i = other.sysexEvents.size(); --i >= 0;)
        addSysexEvent(other.sysexEvents[i]->message, um);
}

void MidiList::moveAllBeatsBy(double delta, UndoManager* um)
{
    if (delta == 0.0 || !std::isfinite(delta))
        return;

    // Walking away from the direction of travel keeps every event's place in
    // its array, so the walk never meets an event twice.
    const bool backwards = delta > 0.0;
    // With beats 1 and 2 and a delta of 3, moving 2 to 5 first and then 1 to 4 needs no swap.
    // Starting at the front would carry the first event past the second.
    auto walk = [backwards](int size, auto&& visit) {
        if (backwards)
            for (int i = size; --i >= 0;)
                visit(i);
        else
            for (int i = 0; i < size; ++i)
                visit(i);
    };

    // The moves re-sort the live array, so the walk reads its pointers from a copy whose places
    // stay fixed.
    Array<MidiNote*> noteSnapshot(notes);
    walk(noteSnapshot.size(), [&](int i) {
        auto* n = noteSnapshot[i];
        // moveNote clamps the start to 0 and leaves the length alone: a note at beat 1 moved by -2
        // lands on 0 with its full length, so spacing can shrink at the front.
        moveNote(n, n->startBeat + delta, n->lengthInBeats, um);
    });
    Array<MidiControllerEvent*> controllerSnapshot(controllerEvents);
    walk(controllerSnapshot.size(), [&](int i) {
        auto* c = controllerSnapshot[i];
        setControllerEvent(c, c->beat + delta, c->value, um);
    });
    Array<MidiSysexEvent*> sysexSnapshot(sysexEvents);
    walk(sysexSnapshot.size(), [&](int i) {
        auto* s = sysexSnapshot[i];
        moveSysexEvent(s, s->getBeat() + delta, um);
    });
}

void MidiList::scaleAllBeats(double factor, UndoManager* um)
{
    if (factor == 1.0 || !std::isfinite(factor))
        return;

    // Stretching moves later events farther than earlier ones, so the last goes first; shrinking
    // pulls events toward 0, so the first goes first. Either way no event has to pass a neighbour.
    const bool backwards = factor > 1.0;
    auto walk = [backwards](int size, auto&& visit) {
        if (backwards)
            for (int i = size; --i >= 0;)
                visit(i);
        else
            for (int i = 0; i < size; ++i)
                visit(i);
    };

    Array<MidiNote*> noteSnapshot(notes);
    walk(noteSnapshot.size(), [&](int i) {
        auto* n = noteSnapshot[i];
        moveNote(n, n->startBeat * factor, n->lengthInBeats * factor, um);
    });
    Array<MidiControllerEvent*> controllerSnapshot(controllerEvents);
    walk(controllerSnapshot.size(), [&](int i) {
        auto* c = controllerSnapshot[i];
        setControllerEvent(c, c->beat * factor, c->value, um);
    });
    Array<MidiSysexEvent*> sysexSnapshot(sysexEvents);
    walk(sysexSnapshot.size(), [&](int i) {
        auto* s = sysexSnapshot[i];
        moveSysexEvent(s, s->getBeat() * factor, um);
    });
}

void MidiList::trimToRange(double startBeat, double endBeat, UndoManager* um)
{
    // Each step works on a snapshot; events that an earlier step (or its
    // command) took out are skipped.
    Array<MidiNote*> noteSnapshot(notes);
    for (auto* n : noteSnapshot)
    {
        if (!notes.contains(n))
            continue;
        const double start = n->startBeat, end = n->getEndBeat();
        // A note that overlaps the range by no more than 0.001 beat is removed rather than cut to
        // a sliver. For the range 4 to 8, a note from 2 to 4.0005 goes.
        if (start >= endBeat - 0.001 || end <= startBeat + 0.001)
            removeNote(n, um);
        else if (start < startBeat || end > endBeat)
        {
            // The length is measured from the new start, not the old one: for the range 4 to 8, a
            // note from 2 to 5 becomes start 4, length 1, and one from 3 to 9 becomes start 4,
            // length 4.
            const double newStart = std::max(start, startBeat);
            moveNote(n, newStart, std::min(end, endBeat) - newStart, um);
        }
    }

    Array<MidiControllerEvent*> controllerSnapshot(controllerEvents);
    // Point events use a half-open range: one exactly at startBeat stays and one exactly at
    // endBeat goes, so adjoining ranges never both claim it.
    for (auto* c : controllerSnapshot)
        if (controllerEvents.contains(c) && (c->beat < startBeat || c->beat >= endBeat))
            removeControllerEvent(c, um);

    Array<MidiSysexEvent*> sysexSnapshot(sysexEvents);
    for (auto* s : sysexSnapshot)
        if (sysexEvents.contains(s) && (s->getBeat() < startBeat || s->getBeat() >= endBeat))
            removeSysexEvent(s, um);
}

// Looks at the first element of each array only, which is enough because they are sorted. The
// starting value is also a ceiling: events that all lie beyond beat 86400 still give 86400.
double MidiList::getFirstBeat() const
{
    double first = 86400.0;
    if (!notes.isEmpty())
        first = std::min(first, notes.getFirst()->startBeat);
    if (!controllerEvents.isEmpty())
        first = std::min(first, controllerEvents.getFirst()->beat);
    if (!sysexEvents.isEmpty())
        first = std::min(first, sysexEvents.getFirst()->getBeat());
    return first;
}

double MidiList::getLastBeat() const
{
    double last = 0.0;
    if (!notes.isEmpty())
        last = std::max(last, notes.getLast()->getEndBeat());
    if (!controllerEvents.isEmpty())
        last = std::max(last, controllerEvents.getLast()->beat);
    if (!sysexEvents.isEmpty())
        last = std::max(last, sysexEvents.getLast()->getBeat());
    return last;
}

//==============================================================================
void MidiList::resortNote(int index)
{
    // Only the note at index may be out of place; the rest must be in order already. It swaps with
    // its neighbours until it fits: starts 1, 2, 3 with the first changed to 2.5 need one swap.
    // The comparisons are strict, so it stops beside a note with an equal start. If this loop
    // moves the note, the next one finds nothing to do.
    while (index > 0 && notes[index]->startBeat < notes[index - 1]->startBeat)
    {
        std::swap(notes.getReference(index), notes.getReference(index - 1));
        --index;
    }
    while (index < notes.size() - 1 && notes[index]->startBeat > notes[index + 1]->startBeat)
    {
        std::swap(notes.getReference(index), notes.getReference(index + 1));
        ++index;
    }
}

// Works as resortNote does. An event appended at the end stops behind those on the same beat, and
// getControllerEventAt, which searches from the end, then finds the newest of them first.
void MidiList::resortControllerEvent(int index)
{
    auto& c = controllerEvents;
    while (index > 0 && c[index]->beat < c[index - 1]->beat)
    {
        std::swap(c.getReference(index), c.getReference(index - 1));
        --index;
    }
    while (index < c.size() - 1 && c[index]->beat > c[index + 1]->beat)
    {
        std::swap(c.getReference(index), c.getReference(index + 1));
        ++index;
    }
}

void MidiList::sortSysexEvents()
{
    MidiSysexComparator comparator;
    sortElements(comparator, sysexEvents.getRawDataPointer(), 0, sysexEvents.size() - 1);
}

// Reordering changes no length, so the cached longest note length stays valid and notesChanged()
// is not needed.
void MidiList::sortAllStably()
{
    std::stable_sort(notes.begin(), notes.end(),
                     [](const MidiNote* a, const MidiNote* b) { return a->startBeat < b->startBeat; });
    std::stable_sort(controllerEvents.begin(), controllerEvents.end(),
                     [](const MidiControllerEvent* a, const MidiControllerEvent* b) { return a->beat < b->beat; });
    std::stable_sort(sysexEvents.begin(), sysexEvents.end(),
                     [](const MidiSysexEvent* a, const MidiSysexEvent* b) { return a->getBeat() < b->getBeat(); });
}

//==============================================================================
int MidiList::indexOfNote(const MidiNote& note) const
{
    for (int i = 0; i < notes.size(); ++i)
        if (notes[i]->id == note.id)
            return i;
    return -1;
}

int MidiList::indexOfNoteWithId(int id) const
{
    for (int i = notes.size(); --i >= 0;)
        if (notes[i]->id == id)
            return i;
    return -1;
}

double MidiList::getLongestNoteLength() const
{
    // Measured only when asked for after a change, so a run of edits costs one pass and not one
    // each. Code that adds, removes or resizes notes must call notesChanged(), or the old length
    // is returned.
    if (longestNoteLengthStale)
    {
        longestNoteLength = 0.0;
        for (auto* n : notes)
            longestNoteLength = std::max(longestNoteLength, n->lengthInBeats);
        longestNoteLengthStale = false;
    }
    return longestNoteLength;
}

MidiNote* MidiList::getNoteWithId(int id) const { return notes[indexOfNoteWithId(id)]; }

void MidiList::addNote(const MidiNote& note, UndoManager* um)
{
    if (um != nullptr)
    {
        perform(new AddNoteMidiListCommand(*this, note), *um);
        return;
    }

    // before the first note that starts at the same time or later
    const auto place = std::lower_bound(notes.begin(), notes.end(), note.startBeat,
                                        [](const MidiNote* n, double start) { return n->startBeat < start; });
    // The stored copy keeps the id of the note passed in, which lets a removed note come back
    // under the id it had.
    notes.insert((int) (place - notes.begin()), new MidiNote(note));
    notesChanged();
}

void MidiList::removeNote(MidiNote* note, UndoManager* um)
{
    // Found by address, so a copy with the same id is ignored here; use getNoteWithId to reach the
    // list's own object first.
    const int index = notes.indexOf(note);
    if (note == nullptr || index < 0)
        return;

    if (um != nullptr)
    {
        perform(new RemoveNoteMidiListCommand(*this, *note, index), *um);
        return;
    }

    notes.remove(index, true);
    notesChanged();
}

void MidiList::moveNote(MidiNote* note, double newStartBeat, double newLengthInBeats, UndoManager* um)
{
    if (note == nullptr || !std::isfinite(newStartBeat) || !std::isfinite(newLengthInBeats))
        return;

    newStartBeat = std::max(0.0, newStartBeat);
    // Leaving before the manager is reached keeps a move that changes nothing out of the undo
    // history. The start is clamped first, so moving a note at 0 to -1 counts as no change.
    if (note->startBeat == newStartBeat && note->lengthInBeats == newLengthInBeats)
        return;
    // A request for zero or negative length gives 1/960 beat, so a resized note keeps a length
    // above zero.
    if (newLengthInBeats <= 0.0)
        newLengthInBeats = minimumNoteLength;

    if (um != nullptr)
    {
        perform(new MoveMidiNoteCommand(*this, *note, newStartBeat, newLengthInBeats, note->noteNumber), *um);
        return;
    }

    // A note that is not in this list gives -1; it still takes the new values and only the re-sort
    // is left out.
    const int index = notes.indexOf(note);
    note->startBeat = newStartBeat;
    note->lengthInBeats = newLengthInBeats;
    notesChanged();
    if (index >= 0)
        resortNote(index);
}

void MidiList::setNoteNumber(MidiNote* note, int newNoteNumber, UndoManager* um)
{
    if (note == nullptr)
        return;

    // Clamped before the comparison, so asking for 130 on a note at 127 is no change and makes no
    // command.
    newNoteNumber = std::clamp(newNoteNumber, 0, 127);
    if (note->noteNumber == newNoteNumber)
        return;

    if (um != nullptr)
    {
        // The move command also carries the pitch, so start and length are passed as they are.
        perform(new MoveMidiNoteCommand(*this, *note, note->startBeat, note->lengthInBeats, newNoteNumber), *um);
        return;
    }

    // Neither the order nor the longest length depends on the pitch, so no re-sort or
    // notesChanged() follows.
    note->noteNumber = (uint8) newNoteNumber;
}

void MidiList::setNoteVelocity(MidiNote* note, int newVelocity, UndoManager* um)
{
    if (note == nullptr)
        return;

    newVelocity = std::clamp(newVelocity, 0, 127);
    if (note->velocity == newVelocity)
        return;

    if (um != nullptr)
    {
        perform(new SetVelocityCommand(*this, *note, newVelocity), *um);
        return;
    }

    note->velocity = (uint8) newVelocity;
}

//==============================================================================
MidiControllerEvent* MidiList::getControllerEventWithId(int id) const
{
    for (int i = controllerEvents.size(); --i >= 0;)
        if (controllerEvents[i]->id == id)
            return controllerEvents[i];
    return nullptr;
}

bool MidiList::containsControllerType(int type) const
{
    for (auto* c : controllerEvents)
        if (c->type == type)
            return true;
    return false;
}

// The array is sorted, so the first match from the end is the latest event at or before the beat.
// With events of the type at 0, 4 and 8, beat 5 gives the one at 4 and beat 8 the one at 8.
MidiControllerEvent* MidiList::getControllerEventAt(double beat, int type) const
{
    for (int i = controllerEvents.size(); --i >= 0;)
    {
        auto* c = controllerEvents[i];
        if (c->type == type && c->beat <= beat)
            return c;
    }
    return nullptr;
}

// Searches onward from the event in force and so needs one: with events of the type at 4 and 8,
// beat 5 gives the one at 8, while beat 2 gives null.
MidiControllerEvent* MidiList::getNextControllerEvent(double beat, int type) const
{
    auto* current = getControllerEventAt(beat, type);
    if (current == nullptr)
        return nullptr;

    for (int i = controllerEvents.indexOf(current) + 1; i < controllerEvents.size(); ++i)
        if (controllerEvents[i]->type == type)
            return controllerEvents[i];
    return nullptr;
}

void MidiList::addControllerEvent(const MidiControllerEvent& event, UndoManager* um)
{
    if (um != nullptr)
    {
        perform(new AddControllerMidiListCommand(*this, event), *um);
        return;
    }

    controllerEvents.add(new MidiControllerEvent(event));
    resortControllerEvent(controllerEvents.size() - 1);
}

void MidiList::removeControllerEvent(MidiControllerEvent* event, UndoManager* um)
{
    const int index = controllerEvents.indexOf(event);
    if (event == nullptr || index < 0)
        return;

    if (um != nullptr)
    {
        perform(new RemoveControllerMidiListCommand(*this, *event), *um);
        return;
    }

    controllerEvents.remove(index, true);
}

void MidiList::setControllerEvent(MidiControllerEvent* event, double newBeat, int newValue, UndoManager* um)
{
    if (event == nullptr || !std::isfinite(newBeat))
        return;

    // 16383 is the largest 14-bit value, so the cast to int16 below loses nothing.
    newValue = std::clamp(newValue, 0, 16383);
    newBeat = std::max(0.0, newBeat);

    if (um != nullptr)
    {
        perform(new MoveControllerCommand(*this, *event, newBeat, newValue), *um);
        return;
    }

    event->beat = newBeat;
    event->value = (int16) newValue;
    const int index = controllerEvents.indexOf(event);
    if (index >= 0)
        resortControllerEvent(index);
}

void MidiList::setControllerValueAt(int type, double beat, int value, UndoManager* um)
{
    beat = std::max(0.0, beat);
    // Changes the event in force where it stands, even if it lies before the beat: with one at 4,
    // a call for beat 6 alters the event at 4. With none in force, a new event goes to beat 0 so
    // that the value holds from the start.
    if (auto* current = getControllerEventAt(beat, type))
        setControllerEvent(current, current->beat, value, um);
    else
        insertControllerEvent(type, 0.0, value, um);
}

void MidiList::removeControllerEventsInRange(int type, double fromBeat, double toBeat, UndoManager* um)
{
    // Runs backwards because removals shift the places behind them. The range is half-open: 4 to 8
    // removes an event at 4 and keeps one at 8.
    for (int i = controllerEvents.size(); --i >= 0;)
    {
        auto* c = controllerEvents[i];
        if (c != nullptr && c->type == type && fromBeat <= c->beat && c->beat < toBeat)
            removeControllerEvent(c, um);
    }
}

void MidiList::insertControllerEvent(int type, double beat, int value, UndoManager* um)
{
    addControllerEvent(MidiControllerEvent(beat, type, value), um);
}

//==============================================================================
MidiSysexEvent* MidiList::getSysexEventWithId(int id) const
{
    for (int i = sysexEvents.size(); --i >= 0;)
        if (sysexEvents[i]->id == id)
            return sysexEvents[i];
    return nullptr;
}

MidiSysexEvent* MidiList::addSysexEvent(const MidiMessage& message, UndoManager* um)
{
    if (um != nullptr)
    {
        auto* command = new AddSysexCommand(*this, message);
        // Taken before perform(), since the command may be gone afterwards. The record lives
        // inside the command and not in sysexEvents, so removeSysexEvent, which searches by
        // address, would ignore it.
        auto* record = &command->record;
        // a command the manager refuses is deleted, and its record with it
        return perform(command, *um) ? record : nullptr;
    }

    return putBackSysexEvent(MidiSysexEvent(message));
}

MidiSysexEvent* MidiList::putBackSysexEvent(const MidiSysexEvent& e)
{
    auto* event = new MidiSysexEvent(e);
    // The time stamp is the sort key, so it must be finite before the sort below.
    event->message.setTimeStamp(finiteOrZero(e.message.getTimeStamp()));
    sysexEvents.add(event);
    sortSysexEvents();
    // Sorting moves pointers, not events, so this one is still right.
    return event;
}

void MidiList::removeSysexEvent(MidiSysexEvent* event, UndoManager* um)
{
    const int index = sysexEvents.indexOf(event);
    if (event == nullptr || index < 0)
        return;

    if (um != nullptr)
    {
        perform(new RemoveSysexCommand(*this, *event), *um);
        return;
    }

    sysexEvents.remove(index, true);
}

void MidiList::setSysexMessage(MidiSysexEvent* event, const MidiMessage& newMessage, UndoManager* um)
{
    if (event == nullptr)
        return;

    if (um != nullptr)
    {
        perform(new ChangeSysexCommand(*this, *event, newMessage), *um);
        return;
    }

    // The new message brings its own time stamp, so the event may change its beat as well as its
    // bytes, hence the sort. Its id stays the same.
    event->message = newMessage;
    event->message.setTimeStamp(finiteOrZero(newMessage.getTimeStamp()));
    sortSysexEvents();
}

void MidiList::moveSysexEvent(MidiSysexEvent* event, double newTime, UndoManager* um)
{
    if (event == nullptr || !std::isfinite(newTime))
        return;

    newTime = std::max(0.0, newTime);

    if (um != nullptr)
    {
        perform(new MoveSysexCommand(*this, *event, newTime), *um);
        return;
    }

    event->message.setTimeStamp(newTime);
    sortSysexEvents();
}

//==============================================================================
namespace
{
/** The library's name of a controller number; empty when it has none (it
    answers "None" for unnamed numbers). */
String controllerName(int number)
{
    // The list's own types, such as 0x1001, lie above 127 and are not controller numbers, so they
    // are not looked up.
    if (number < 0 || number > 127)
        return String();
    const String name = MidiMessage::getControllerName(number);
    return name == "None" ? String() : name;
}
} // namespace

String MidiList::getControllerTypeName(int type)
{
    switch (type)
    {
        case MidiControllerEvent::programChangeType: return "Program change";
        case MidiControllerEvent::pitchWheelType: return "Pitch wheel";
        case MidiControllerEvent::aftertouchType: return "Aftertouch";
        case MidiControllerEvent::noteVelocitiesType: return "Note Velocities";
        default: break;
    }
    // Types without a case above end here; sysexLaneType, being above 127, gives an empty name.
    return controllerName(type);
}

String MidiList::getControllerEventDescription(const MidiControllerEvent& event, const MidiClip* clip)
{
    const int value = event.value;
    const int type = event.type;

    if (type == MidiControllerEvent::programChangeType)
    {
        // The program sits in the upper seven bits: a stored 1280 is program 10, shown as 11
        // because the text counts from 1.
        const int program = (value >> 7) & 0x7f;
        Track* track = clip != nullptr ? clip->getTrack() : nullptr;
        const String programName =
            track != nullptr ? track->getProgramName(program) : MidiMessage::getInstrumentName(program);
        return String(program + 1) + " - " + programName;
    }

    if (type == MidiControllerEvent::pitchWheelType)
    {
        // The factor is 100.5 / 8192. The extra half lets the top value reach the full figure
        // after truncation: 16383 gives 100.49, so +100%, where 100 / 8192 would stop at 99. The
        // centre, 8192, gives 0%, and 0 gives -100%.
        const int percent = std::clamp((int) ((value - 8192) * 0.01226806640625), -100, 100);
        return String("pitch wheel: ") + (percent > 0 ? "+" : "") + String(percent) + "%";
    }

    if (type == MidiControllerEvent::aftertouchType)
        return "aftertouch - " + String(value >> 7);

    // Remaining types above 127, such as noteVelocitiesType, show the bare seven-bit value: 12800
    // reads as 100.
    if (type > 127)
        return String(value >> 7);

    // An empty result means the number has no name, and the text falls back to the number itself,
    // as in "Controller number 3 - 64".
    String text = controllerName(type).replaceAll("(coarse)", "", false).trim();
    if (text.isEmpty())
        text = "Controller number " + String(type);
    return text + " - " + String(value >> 7);
}
