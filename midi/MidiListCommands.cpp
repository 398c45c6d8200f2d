/*
 * Carries out, reverses and repeats edits of a clip's notes, controller events and sysex events,
 * one command object to an edit. A command keeps copies or ids of what it touches; perform and
 * undo look up the live list, change it and, save for a merge asked to be quiet, broadcast the
 * change. If the lookup that guards a step fails, the step returns false and leaves the list
 * alone. perform has to run before undo, because several commands take the state that undo
 * restores from the live event at that moment.
 */
#include "midi/MidiListCommands.h"

#include "model/AudioElement.h"
#include "midi/MidiClip.h"

#include <algorithm>

using namespace VOKA;

namespace
{
// A list without an owner clip gives a default MediaId. findList takes that value to mean no clip,
// so a command built on such a list returns false from both perform and undo.
MediaId idOfOwner(const MidiList& list)
{
    auto* clip = list.getOwnerClip();
    return clip != nullptr ? clip->getMediaId() : MediaId();
}
} // namespace

MidiListCommand::MidiListCommand(const MidiList& list) : clipId(idOfOwner(list)) {}

// Looks the clip up on each call, so the pointer is meant for use within one perform or undo and
// isn't kept in a member.
MidiList* MidiListCommand::findList() const
{
    // a free-standing list has no clip; an edit outside any project still
    // gives its clips ids of their own (with project 0)
    if (clipId == MediaId())
        return nullptr;
    // The cast also gives null when the id belongs to an element that isn't a MidiClip, so callers
    // need only one null test.
    auto* clip = dynamic_cast<MidiClip*>(AudioElement::findWithId(clipId));
    return clip != nullptr ? &clip->getMidiList() : nullptr;
}

// Finds the list again instead of taking a pointer from the caller, and does nothing if there is
// none. Commands run it after their last change, so that listeners read the finished state.
void MidiListCommand::listChanged() const
{
    if (auto* list = findList())
        list->broadcastChange(list);
}

//==============================================================================
AddNoteMidiListCommand::AddNoteMidiListCommand(const MidiList& list, const MidiNote& n) : MidiListCommand(list), note(n)
{}

// Puts in the stored note. undo later searches for note.id, so the pair works only if addNote
// keeps the id it is given.
bool AddNoteMidiListCommand::perform()
{
    auto* list = findList();
    if (list == nullptr)
        return false;
    list->addNote(note, nullptr);
    listChanged();
    return true;
}

bool AddNoteMidiListCommand::undo()
{
    auto* list = findList();
    if (list == nullptr)
        return false;
    list->removeNote(list->getNoteWithId(note.id), nullptr);
    listChanged();
    return true;
}

//==============================================================================
RemoveNoteMidiListCommand::RemoveNoteMidiListCommand(const MidiList& list, const MidiNote& n, int i)
    : MidiListCommand(list), note(n), noteId(n.id), index(i)
{}

// Works on the note as it is now, not as it was at construction. If the note stood at index 3 then
// and two notes before it have since gone, the search by id gives 1, and that replaces the stored
// index.
bool RemoveNoteMidiListCommand::perform()
{
    auto* list = findList();
    if (list == nullptr)
        return false;

    // Only the note itself: whatever stands at its old place now is another one.
    const int current = list->indexOfNoteWithId(noteId);
    if (current < 0)
        return false;

    index = current;
    // The copy must be made before the removal: it is what undo adds back, and it takes in changes
    // made to the note since the command was built.
    note = *list->getNote(current);
    list->removeNote(list->getNote(current), nullptr);
    listChanged();
    return true;
}

// Adds the copy with its old id, through which a redo looks for it. The stored index isn't passed
// on, so the note's place is left to addNote.
bool RemoveNoteMidiListCommand::undo()
{
    auto* list = findList();
    if (list == nullptr)
        return false;
    list->addNote(note, nullptr);
    listChanged();
    return true;
}

//==============================================================================
MoveMidiNoteCommand::MoveMidiNoteCommand(const MidiList& list, const MidiNote& note, double start, double length,
                                         int number)
    : MidiListCommand(list), oldState(note), noteId(note.id), newStart(start), newLength(length), newNoteNumber(number)
{}

// Sets time and note number in two calls on the same pointer, so moveNote has to leave that
// pointer valid.
bool MoveMidiNoteCommand::perform()
{
    auto* list = findList();
    auto* note = list != nullptr ? list->getNoteWithId(noteId) : nullptr;
    if (note == nullptr)
        return false;
    // Has to come before the first change, or undo would restore the new values.
    oldState = *note;
    list->moveNote(note, newStart, newLength, nullptr);
    list->setNoteNumber(note, newNoteNumber, nullptr);
    listChanged();
    return true;
}

bool MoveMidiNoteCommand::undo()
{
    auto* list = findList();
    auto* note = list != nullptr ? list->getNoteWithId(noteId) : nullptr;
    if (note == nullptr)
        return false;
    list->moveNote(note, oldState.startBeat, oldState.lengthInBeats, nullptr);
    list->setNoteNumber(note, oldState.noteNumber, nullptr);
    listChanged();
    return true;
}

//==============================================================================
SetVelocityCommand::SetVelocityCommand(const MidiList& list, const MidiNote& note, int velocity)
    : MidiListCommand(list), noteId(note.id), oldVelocity(note.velocity), newVelocity(velocity)
{}

// Reads the old velocity again on each run. With 64 in the note and 100 asked for, it stores 64
// and writes 100, and undo writes 64 back.
bool SetVelocityCommand::perform()
{
    auto* list = findList();
    auto* note = list != nullptr ? list->getNoteWithId(noteId) : nullptr;
    if (note == nullptr)
        return false;
    oldVelocity = note->velocity;
    list->setNoteVelocity(note, newVelocity, nullptr);
    listChanged();
    return true;
}

bool SetVelocityCommand::undo()
{
    auto* list = findList();
    auto* note = list != nullptr ? list->getNoteWithId(noteId) : nullptr;
    if (note == nullptr)
        return false;
    list->setNoteVelocity(note, oldVelocity, nullptr);
    listChanged();
    return true;
}

//==============================================================================
AddControllerMidiListCommand::AddControllerMidiListCommand(const MidiList& list, const MidiControllerEvent& e)
    : MidiListCommand(list), event(e)
{}

// Adds the stored copy on the first run and on each redo. undo searches by event.id, so
// addControllerEvent must keep that id.
bool AddControllerMidiListCommand::perform()
{
    auto* list = findList();
    if (list == nullptr)
        return false;
    list->addControllerEvent(event, nullptr);
    listChanged();
    return true;
}

bool AddControllerMidiListCommand::undo()
{
    auto* list = findList();
    if (list == nullptr)
        return false;
    list->removeControllerEvent(list->getControllerEventWithId(event.id), nullptr);
    listChanged();
    return true;
}

//==============================================================================
RemoveControllerMidiListCommand::RemoveControllerMidiListCommand(const MidiList& list, const MidiControllerEvent& e)
    : MidiListCommand(list), event(e)
{}

// The one test of current covers both a missing list and a missing event, as the event isn't
// looked up without a list.
bool RemoveControllerMidiListCommand::perform()
{
    auto* list = findList();
    auto* current = list != nullptr ? list->getControllerEventWithId(event.id) : nullptr;
    if (current == nullptr)
        return false;
    // Copied while the pointer is still good; undo adds back the values the event had at removal
    // rather than at construction.
    event = *current;
    list->removeControllerEvent(current, nullptr);
    listChanged();
    return true;
}

bool RemoveControllerMidiListCommand::undo()
{
    auto* list = findList();
    if (list == nullptr)
        return false;
    list->addControllerEvent(event, nullptr);
    listChanged();
    return true;
}

//==============================================================================
MoveControllerCommand::MoveControllerCommand(const MidiList& list, const MidiControllerEvent& event, double beat,
                                             int value)
    : MidiListCommand(list), oldState(event), newBeat(beat), newValue((int16) value)
{}

// Unlike the note move, this leaves oldState as the constructor set it. undo writes back the beat
// and value of the event passed in there, so the command must be built from the event before it is
// changed.
bool MoveControllerCommand::perform()
{
    auto* list = findList();
    auto* current = list != nullptr ? list->getControllerEventWithId(oldState.id) : nullptr;
    if (current == nullptr)
        return false;
    list->setControllerEvent(current, newBeat, newValue, nullptr);
    listChanged();
    return true;
}

bool MoveControllerCommand::undo()
{
    auto* list = findList();
    auto* current = list != nullptr ? list->getControllerEventWithId(oldState.id) : nullptr;
    if (current == nullptr)
        return false;
    list->setControllerEvent(current, oldState.beat, oldState.value, nullptr);
    listChanged();
    return true;
}

//==============================================================================
AddSysexCommand::AddSysexCommand(const MidiList& list, const MidiMessage& message)
    : MidiListCommand(list), record(message)
{}

bool AddSysexCommand::perform()
{
    auto* list = findList();
    if (list == nullptr)
        return false;
    // Takes over the event the list returns, so that record.id is the id undo will search for. The
    // result is dereferenced at once, so putBackSysexEvent must return an event.
    record = *list->putBackSysexEvent(record);
    listChanged();
    return true;
}

bool AddSysexCommand::undo()
{
    auto* list = findList();
    if (list == nullptr)
        return false;
    list->removeSysexEvent(list->getSysexEventWithId(record.id), nullptr);
    listChanged();
    return true;
}

//==============================================================================
RemoveSysexCommand::RemoveSysexCommand(const MidiList& list, const MidiSysexEvent& event)
    : MidiListCommand(list), record(event)
{}

bool RemoveSysexCommand::perform()
{
    auto* list = findList();
    auto* current = list != nullptr ? list->getSysexEventWithId(record.id) : nullptr;
    if (current == nullptr)
        return false;
    // Taken before the removal, since undo has only this record to put back.
    record = *current;
    list->removeSysexEvent(current, nullptr);
    listChanged();
    return true;
}

bool RemoveSysexCommand::undo()
{
    auto* list = findList();
    if (list == nullptr)
        return false;
    // Stored again because the next perform looks for the event by record.id.
    record = *list->putBackSysexEvent(record);
    listChanged();
    return true;
}

//==============================================================================
ChangeSysexCommand::ChangeSysexCommand(const MidiList& list, const MidiSysexEvent& event, const MidiMessage& message)
    : MidiListCommand(list), record(event), newMessage(message)
{}

// record stays as constructed and serves twice: its id finds the event here and in undo, and its
// message is the one undo restores.
bool ChangeSysexCommand::perform()
{
    auto* list = findList();
    auto* current = list != nullptr ? list->getSysexEventWithId(record.id) : nullptr;
    if (current == nullptr)
        return false;
    list->setSysexMessage(current, newMessage, nullptr);
    listChanged();
    return true;
}

bool ChangeSysexCommand::undo()
{
    auto* list = findList();
    auto* current = list != nullptr ? list->getSysexEventWithId(record.id) : nullptr;
    if (current == nullptr)
        return false;
    list->setSysexMessage(current, record.message, nullptr);
    listChanged();
    return true;
}

//==============================================================================
MoveSysexCommand::MoveSysexCommand(const MidiList& list, const MidiSysexEvent& event, double time)
    : MidiListCommand(list), oldTime(event.getBeat()), newTime(time), eventId(event.id)
{}

// Keeps the id and two times, not the event. Moving from beat 4 to 6.5 stores 4 in oldTime, and
// undo passes that 4 back to the list.
bool MoveSysexCommand::perform()
{
    auto* list = findList();
    auto* current = list != nullptr ? list->getSysexEventWithId(eventId) : nullptr;
    if (current == nullptr)
        return false;
    oldTime = current->getBeat();
    list->moveSysexEvent(current, newTime, nullptr);
    listChanged();
    return true;
}

bool MoveSysexCommand::undo()
{
    auto* list = findList();
    auto* current = list != nullptr ? list->getSysexEventWithId(eventId) : nullptr;
    if (current == nullptr)
        return false;
    list->moveSysexEvent(current, oldTime, nullptr);
    listChanged();
    return true;
}

//==============================================================================
MergeFromMidiSequenceCommand::MergeFromMidiSequenceCommand(const MidiList& list, const MidiMessageSequence& events,
                                                           Edit* editToUse, double origin, bool sendChangeMessage)
    : MidiListCommand(list), sequence(events), edit(editToUse), originSeconds(origin), sendChange(sendChangeMessage)
{
    // Joins note-ons to their note-offs in the command's own copy, once, before perform passes it
    // to addSequence.
    sequence.pairNoteOffs();
}

bool MergeFromMidiSequenceCommand::perform()
{
    auto* list = findList();
    if (list == nullptr)
        return false;
    // Must precede the merge. undo assigns this copy over the whole list, so whatever else was put
    // in after the merge goes too.
    savedList = *list;
    // A redo gives back the very events of the first merge: commands later
    // in the history name them by id.
    if (mergedList == nullptr)
    {
        list->addSequence(sequence, edit, originSeconds, nullptr, false);
        mergedList = std::make_unique<MidiList>(*list);
    }
    else
    {
        *list = *mergedList;
    }
    // sendChange silences this direction only; undo broadcasts whatever its value.
    if (sendChange)
        listChanged();
    return true;
}

bool MergeFromMidiSequenceCommand::undo()
{
    auto* list = findList();
    if (list == nullptr)
        return false;
    *list = savedList;
    listChanged();
    return true;
}

// Counts a quarter unit for each saved note and each sequence event, plus 50, capped at 1000. With
// 200 notes and 400 events it is 50 + 100 + 50 = 200. Each division drops its remainder, so 3
// notes add nothing.
int MergeFromMidiSequenceCommand::getCostUnits()
{
    return std::min(1000, savedList.getNumNotes() / 4 + sequence.getNumEvents() / 4 + 50);
}
