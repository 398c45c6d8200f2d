/*
 * Declares the undoable changes to single settings of a MIDI clip. Each command carries the clip's
 * id and the new value, and perform fills in the old one, so undo has meaning only after a perform
 * that succeeded.
 */
#pragma once

#include "library/core/String.h"
#include "model/ClipCommands.h"
#include "model/QuantisationType.h"

/* A forward declaration is enough, as only a pointer to the clip is used here. */
class MidiClip;

/** The base of a MIDI clip's own commands: it finds the clip by id each time
    and fails, changing nothing, when it is gone. */
class MidiClipCommand : public ClipUndoableCommand
{
public:
    using ClipUndoableCommand::ClipUndoableCommand;
    MidiClip* findMidiClip() const;
};

class ChangeChannelCommand : public MidiClipCommand
{
public:
    ChangeChannelCommand(const MediaId& id, int newChannel);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 10; }

    /* The 1 is a placeholder until perform reads the clip's channel. */
    int newChannel, oldChannel = 1;
};

class SetQuantisationTypeCommand : public MidiClipCommand
{
public:
    SetQuantisationTypeCommand(const MediaId& id, const QuantisationType& newType);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 10; }

    /* Whole objects, so the amount travels with the type. */
    QuantisationType newType, oldType;
};

class SetGrooveTemplateCommand : public MidiClipCommand
{
public:
    SetGrooveTemplateCommand(const MediaId& id, const VOKA::String& newName);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 10; }

    VOKA::String newName, oldName;
};

class SetMidiClipVolumeCommand : public MidiClipCommand
{
public:
    SetMidiClipVolumeCommand(const MediaId& id, float newDb);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 10; }

    float newDb, oldDb = 0.0f;
};
