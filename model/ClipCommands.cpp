/*
 * Applies and reverses single changes to a clip (its position, name, track or speed) and supplies
 * the ordering used to sort clips by start. Each step looks the clip up again by its stored id and
 * returns false when nothing is found. Position, name and speed read the present value in
 * perform() just before replacing it, so undo() is only meaningful after a perform(); the track
 * move is given both indexes when it is built.
 */
#include "model/ClipCommands.h"

#include "model/Clip.h"

#include <algorithm>

// The cast also gives null when the id belongs to an element that isn't a clip, so callers need
// just one test for both cases.
Clip* ClipUndoableCommand::findClip() const { return dynamic_cast<Clip*>(AudioElement::findWithId(clipId)); }

//==============================================================================
ChangeClipPositionCommand::ChangeClipPositionCommand(const MediaId& id, double s, double l, double o)
    : ClipUndoableCommand(id), newStart(s), newLength(l), newOffset(o)
{}

bool ChangeClipPositionCommand::perform()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;
    // Read on each perform(), so after a redo the values to go back to are those found at the
    // redo, not those of the first run.
    oldStart = clip->getStart();
    oldLength = clip->getLength();
    oldOffset = clip->getOffset();
    clip->setPosition(newStart, newLength, newOffset, false);
    return true;
}

bool ChangeClipPositionCommand::undo()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;
    clip->setPosition(oldStart, oldLength, oldOffset, false);
    return true;
}

//==============================================================================
ChangeClipNameCommand::ChangeClipNameCommand(const MediaId& id, const VOKA::String& name)
    : ClipUndoableCommand(id), newName(name)
{}

bool ChangeClipNameCommand::perform()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;
    oldName = clip->getName();
    clip->setName(newName);
    return true;
}

bool ChangeClipNameCommand::undo()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;
    clip->setName(oldName);
    return true;
}

//==============================================================================
ChangeClipTrack::ChangeClipTrack(const MediaId& id, int oldIndex, int newIndex)
    : ClipUndoableCommand(id), oldTrackIndex(oldIndex), newTrackIndex(newIndex)
{}

// A move onto a track frozen since does nothing but still succeeds: a failed
// step would make the undo manager drop the whole history.
bool ChangeClipTrack::perform()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;
    clip->moveToTrack(newTrackIndex, false);
    return true;
}

bool ChangeClipTrack::undo()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;
    clip->moveToTrack(oldTrackIndex, false);
    return true;
}

//==============================================================================
SpeedChangeCommand::SpeedChangeCommand(const MediaId& id, double s) : ClipUndoableCommand(id), newSpeed(s) {}

bool SpeedChangeCommand::perform()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;
    oldSpeed = clip->getSpeed();
    clip->setSpeed(newSpeed, false);
    return true;
}

bool SpeedChangeCommand::undo()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;
    clip->setSpeed(oldSpeed, false);
    return true;
}

//==============================================================================
int ClipComparator::compare(Clip* a, Clip* b)
{
    // The sign is taken from the double itself. Starts of 1.2 and 1.5 differ by -0.3, which gives
    // -1 here but would truncate to 0, "equal", if cast to int.
    const double diff = a->getStart() - b->getStart();
    return diff < 0.0 ? -1 : (diff > 0.0 ? 1 : 0);
}
