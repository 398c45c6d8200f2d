#pragma once

#include "library/core/Array.h"
#include "library/core/String.h"
#include "library/core/UndoableAction.h"
#include "library/core/XmlElement.h"
#include "model/MediaId.h"

#include <memory>

class Clip;

/** The base of the clip commands: it keeps the clip's id, not a pointer, since
    the clip may be deleted and made again with the same id by another
    command; each step looks it up afresh and fails when it is gone. */
class ClipUndoableCommand : public VOKA::UndoableAction
{
public:
    explicit ClipUndoableCommand(const MediaId& id) : clipId(id) {}
    Clip* findClip() const;

    const MediaId clipId;
};

class ChangeClipPositionCommand : public ClipUndoableCommand
{
public:
    ChangeClipPositionCommand(const MediaId& id, double newStart, double newLength, double newOffset);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 5; }

    double newStart, newLength, newOffset;
    double oldStart = 0, oldLength = 0, oldOffset = 0;
};

class ChangeClipNameCommand : public ClipUndoableCommand
{
public:
    ChangeClipNameCommand(const MediaId& id, const VOKA::String& newName);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 10; }

    VOKA::String newName, oldName;
};

class ChangeClipTrack : public ClipUndoableCommand
{
public:
    ChangeClipTrack(const MediaId& id, int oldTrackIndex, int newTrackIndex);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 2; }

    int oldTrackIndex, newTrackIndex;
};

class SpeedChangeCommand : public ClipUndoableCommand
{
public:
    SpeedChangeCommand(const MediaId& id, double newSpeed);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 10; }

    double newSpeed, oldSpeed = 1.0;
};

/** Orders clips by start, for sorting arrays of clips. */
class ClipComparator : public VOKA::ElementComparator<Clip*>
{
public:
    int compare(Clip* a, Clip* b) override;
};
