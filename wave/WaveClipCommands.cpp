/*
 * Sets a wave clip's fades, loop region, gain, pan or stretch mode as steps that can be undone. A
 * command holds the clip's id and not a pointer, so perform and undo both look the clip up afresh
 * and return false, changing nothing, when it is not found. On success perform first copies the
 * clip's present values into the old fields and then applies the new ones. Undo therefore needs a
 * successful perform before it, and performing again refreshes what it will restore.
 */
#include "wave/WaveClipCommands.h"

#include "model/AudioElement.h"
#include "wave/WaveAudioClip.h"

// The cast gives null both for an id that finds nothing and for one that belongs to another kind
// of element, so callers need a single null test.
WaveAudioClip* WaveClipUndoableCommand::findClip() const
{
    return dynamic_cast<WaveAudioClip*>(AudioElement::findWithId(clipId));
}

//==============================================================================
SetFadeInOutCommand::SetFadeInOutCommand(const MediaId& id, double fadeInToSet, double fadeOutToSet,
                                         int fadeInTypeToSet, int fadeOutTypeToSet)
    : WaveClipUndoableCommand(id), newFadeIn(fadeInToSet), newFadeOut(fadeOutToSet), newFadeInType(fadeInTypeToSet),
      newFadeOutType(fadeOutTypeToSet)
{}

bool SetFadeInOutCommand::perform()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;

    // The four old values must be read before the set call below, or undo would only put the new
    // fades back.
    oldFadeIn = clip->fadeIn;
    oldFadeOut = clip->fadeOut;
    oldFadeInType = clip->fadeInType;
    oldFadeOutType = clip->fadeOutType;
    clip->setFadesDirectly(newFadeIn, newFadeOut, newFadeInType, newFadeOutType);
    return true;
}

bool SetFadeInOutCommand::undo()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;

    clip->setFadesDirectly(oldFadeIn, oldFadeOut, oldFadeInType, oldFadeOutType);
    return true;
}

//==============================================================================
SetLoopinessCommand::SetLoopinessCommand(const MediaId& id, double start, double length)
    : WaveClipUndoableCommand(id), newLoopStart(start), newLoopLength(length)
{}

bool SetLoopinessCommand::perform()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;

    // Saved as a pair because undo sets both in one call. If the old length was 0, undo stops the
    // clip looping again.
    oldLoopStart = clip->getLoopStart();
    oldLoopLength = clip->getLoopLength();
    clip->setLoopRange(newLoopStart, newLoopLength, nullptr);
    return true;
}

bool SetLoopinessCommand::undo()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;

    clip->setLoopRange(oldLoopStart, oldLoopLength, nullptr);
    return true;
}

//==============================================================================
SetGainCommand::SetGainCommand(const MediaId& id, float gainDb) : WaveClipUndoableCommand(id), newGainDb(gainDb) {}

bool SetGainCommand::perform()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;

    // With the clip at -3 dB and a new gain of 2 dB, this keeps -3 for undo.
    oldGainDb = clip->getGainDb();
    clip->setGainDb(newGainDb, false);
    return true;
}

bool SetGainCommand::undo()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;

    clip->setGainDb(oldGainDb, false);
    return true;
}

//==============================================================================
SetPanCommand::SetPanCommand(const MediaId& id, float p) : WaveClipUndoableCommand(id), newPan(p) {}

bool SetPanCommand::perform()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;

    oldPan = clip->getPan();
    clip->setPan(newPan, false);
    return true;
}

bool SetPanCommand::undo()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;

    clip->setPan(oldPan, false);
    return true;
}

//==============================================================================
SetTimeStretchCommand::SetTimeStretchCommand(const MediaId& id, int mode) : WaveClipUndoableCommand(id), newMode(mode)
{}

bool SetTimeStretchCommand::perform()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;

    oldMode = clip->getStretchMode();
    clip->setStretchMode(newMode, false);
    return true;
}

bool SetTimeStretchCommand::undo()
{
    auto* clip = findClip();
    if (clip == nullptr)
        return false;

    // Before the first perform oldMode still holds its initial -1, not a mode read from the clip.
    clip->setStretchMode(oldMode, false);
    return true;
}
