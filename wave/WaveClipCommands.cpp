#include "wave/WaveClipCommands.h"

#include "model/AudioElement.h"
#include "wave/WaveAudioClip.h"

WaveAudioClip* WaveClipUndoableCommand::findClip() const
{
    return dynamic_cast<WaveAudioClip*>(AudioElement::findWithId(clipId));
}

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
