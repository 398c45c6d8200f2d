#pragma once

#include "library/core/UndoableAction.h"
#include "model/MediaId.h"

class WaveAudioClip;

/** The base of the wave clip commands: like the other clip commands it keeps
    the clip's id and finds the clip afresh at each step, failing when no live
    wave clip has that id. */
class WaveClipUndoableCommand : public VOKA::UndoableAction
{
public:
    explicit WaveClipUndoableCommand(const MediaId& id) : clipId(id) {}
    WaveAudioClip* findClip() const;

    const MediaId clipId;
};

/** Sets both fades and their shapes at once; the old values are taken from
    the clip each time it is performed. */
class SetFadeInOutCommand : public WaveClipUndoableCommand
{
public:
    SetFadeInOutCommand(const MediaId& id, double newFadeIn, double newFadeOut, int newFadeInType, int newFadeOutType);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 5; }

    double oldFadeIn = 0, oldFadeOut = 0, newFadeIn, newFadeOut;
    int oldFadeInType = 1, oldFadeOutType = 1, newFadeInType, newFadeOutType;
};

/** Sets the loop region (a length of 0 stops the clip looping). */
class SetLoopinessCommand : public WaveClipUndoableCommand
{
public:
    SetLoopinessCommand(const MediaId& id, double newLoopStart, double newLoopLength);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 5; }

    double oldLoopStart = 0, oldLoopLength = 0, newLoopStart, newLoopLength;
};

class SetGainCommand : public WaveClipUndoableCommand
{
public:
    SetGainCommand(const MediaId& id, float newGainDb);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 2; }

    float oldGainDb = 0.0f, newGainDb;
};

class SetPanCommand : public WaveClipUndoableCommand
{
public:
    SetPanCommand(const MediaId& id, float newPan);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 2; }

    float oldPan = 0.0f, newPan;
};

class SetTimeStretchCommand : public WaveClipUndoableCommand
{
public:
    SetTimeStretchCommand(const MediaId& id, int newMode);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 2; }

    int newMode, oldMode = -1;
};
