#pragma once

#include "library/audio/MidiMessageSequence.h"
#include "library/core/UndoableAction.h"
#include "midi/MidiList.h"
#include "model/MediaId.h"

#include <memory>

class Edit;

/** An undoable change of a MIDI list. Clips and events are deleted and made
    again by other commands, so a command finds the list through its clip's
    id and each event through its id, never through pointers. */
class MidiListCommand : public VOKA::UndoableAction
{
public:
    explicit MidiListCommand(const MidiList& list);
    ~MidiListCommand() override = default;

protected:
    /** The list of the clip, or null once the clip has gone. */
    MidiList* findList() const;
    /** Lets the editors repaint, when the clip is still there. */
    void listChanged() const;

    MediaId clipId;
};

//==============================================================================
class AddNoteMidiListCommand : public MidiListCommand
{
public:
    AddNoteMidiListCommand(const MidiList& list, const MidiNote& note);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 5; }

    MidiNote note;
};

class RemoveNoteMidiListCommand : public MidiListCommand
{
public:
    RemoveNoteMidiListCommand(const MidiList& list, const MidiNote& note, int index);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 5; }

    MidiNote note;
    VOKA::int32 noteId;
    int index;
};

class MoveMidiNoteCommand : public MidiListCommand
{
public:
    MoveMidiNoteCommand(const MidiList& list, const MidiNote& note, double newStart, double newLength,
                        int newNoteNumber);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 2; }

    MidiNote oldState;
    VOKA::int32 noteId;
    double newStart, newLength;
    int newNoteNumber;
};

class SetVelocityCommand : public MidiListCommand
{
public:
    SetVelocityCommand(const MidiList& list, const MidiNote& note, int newVelocity);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 2; }

    VOKA::int32 noteId;
    int oldVelocity, newVelocity;
};

//==============================================================================
class AddControllerMidiListCommand : public MidiListCommand
{
public:
    AddControllerMidiListCommand(const MidiList& list, const MidiControllerEvent& event);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 4; }

    MidiControllerEvent event;
};

class RemoveControllerMidiListCommand : public MidiListCommand
{
public:
    RemoveControllerMidiListCommand(const MidiList& list, const MidiControllerEvent& event);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 2; }

    MidiControllerEvent event;
};

class MoveControllerCommand : public MidiListCommand
{
public:
    MoveControllerCommand(const MidiList& list, const MidiControllerEvent& event, double newBeat, int newValue);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 2; }

    MidiControllerEvent oldState;
    double newBeat;
    VOKA::int16 newValue;
};

//==============================================================================
class AddSysexCommand : public MidiListCommand
{
public:
    AddSysexCommand(const MidiList& list, const VOKA::MidiMessage& message);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 10; }

    /** The added event, with the id it keeps through every undo and redo. */
    MidiSysexEvent record;
};

class RemoveSysexCommand : public MidiListCommand
{
public:
    RemoveSysexCommand(const MidiList& list, const MidiSysexEvent& event);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 10; }

    MidiSysexEvent record;
};

class ChangeSysexCommand : public MidiListCommand
{
public:
    ChangeSysexCommand(const MidiList& list, const MidiSysexEvent& event, const VOKA::MidiMessage& newMessage);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 10; }

    MidiSysexEvent record;
    VOKA::MidiMessage newMessage;
};

class MoveSysexCommand : public MidiListCommand
{
public:
    MoveSysexCommand(const MidiList& list, const MidiSysexEvent& event, double newTime);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 2; }

    double oldTime, newTime;
    VOKA::int32 eventId;
};

//==============================================================================
/** Adds a recording (or any sequence) to a list as one step; undo puts the
    whole list back as it was, ids included. */
class MergeFromMidiSequenceCommand : public MidiListCommand
{
public:
    MergeFromMidiSequenceCommand(const MidiList& list, const VOKA::MidiMessageSequence& sequence, Edit* edit,
                                 double originSeconds, bool sendChange);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override;

    VOKA::MidiMessageSequence sequence;
    MidiList savedList { 1 };
    /** The list as the first perform left it. */
    std::unique_ptr<MidiList> mergedList;
    Edit* edit;
    double originSeconds;
    bool sendChange;
};
