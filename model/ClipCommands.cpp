#include "model/ClipCommands.h"

#include "model/Clip.h"

#include <algorithm>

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
MidiSequenceChangeCommand::MidiSequenceChangeCommand(const MediaId& id, std::unique_ptr<VOKA::XmlElement> sequence)
    : ClipUndoableCommand(id), newSequence(std::move(sequence))
{}

bool MidiSequenceChangeCommand::perform()
{
    auto* clip = dynamic_cast<MidiClip*>(findClip());
    if (clip == nullptr || newSequence == nullptr)
        return false;
    auto* current = clip->getSequenceXml();
    oldSequence = std::make_unique<VOKA::XmlElement>(current != nullptr ? *current : VOKA::XmlElement("MIDISEQUENCE"));
    clip->setSequenceXml(*newSequence);
    return true;
}

bool MidiSequenceChangeCommand::undo()
{
    auto* clip = dynamic_cast<MidiClip*>(findClip());
    if (clip == nullptr || oldSequence == nullptr)
        return false;
    clip->setSequenceXml(*oldSequence);
    return true;
}

int MidiSequenceChangeCommand::getCostUnits()
{
    const int events = newSequence->countChildren() + (oldSequence != nullptr ? oldSequence->countChildren() : 0);
    return std::min(1000, events / 4 + 50);
}

//==============================================================================
int ClipComparator::compare(Clip* a, Clip* b)
{
    const double diff = a->getStart() - b->getStart();
    return diff < 0.0 ? -1 : (diff > 0.0 ? 1 : 0);
}
