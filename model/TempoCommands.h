#pragma once

#include "library/core/Array.h"
#include "library/core/OwningArray.h"
#include "library/core/Types.h"
#include "library/core/UndoableAction.h"
#include "library/core/XmlElement.h"
#include "model/TempoSequence.h"

#include <memory>

class Clip;
class Edit;

//==============================================================================
/** Keeps an edit's clips, marks, cursor and markers at their beats across a
    tempo change: capture before the change, apply after it. The clip moves
    are undoable steps of the same transaction as the tempo change. */
class TempoRemapper
{
public:
    TempoRemapper() = default;
    ~TempoRemapper() { clipPositions.clear(true); }

    void capture(Edit& edit);
    void apply(Edit& edit);

    struct ClipPosition
    {
        Clip* clip = nullptr;
        double startBeats = 0.0, endBeats = 0.0, contentStartBeats = 0.0;
    };

    double markInBeats = 0.0, markOutBeats = 0.0, cursorBeats = 0.0;
    VOKA::Array<double> markerBeats { 8 };
    VOKA::Array<VOKA::int32> markerSet { 8 };
    VOKA::OwningArray<ClipPosition> clipPositions { 8 };
};

//==============================================================================
// The tempo commands find their setting again by index, never by pointer:
// their own steps replace the setting objects.

class TempoChangeCommand : public VOKA::UndoableAction
{
public:
    TempoChangeCommand(Edit* edit, int index, double newBpm, int newStartBeat, int newNumerator, int newDenominator,
                       bool newTriplets, bool newRamped, double oldBpm, int oldStartBeat, int oldNumerator,
                       int oldDenominator, bool oldTriplets, bool oldRamped);

    bool perform() override;
    bool undo() override;

    Edit* edit;
    VOKA::int32 index;
    double oldBpm, newBpm;
    VOKA::int32 oldStartBeat, newStartBeat;
    VOKA::int32 oldNumerator, oldDenominator, newNumerator, newDenominator;
    VOKA::int32 newTriplets, oldTriplets, newRamped, oldRamped;

private:
    bool apply(double bpm, int startBeat, int numerator, int denominator, int triplets, int ramped);
};

class InsertTempoCommand : public VOKA::UndoableAction
{
public:
    /** Takes the element. */
    InsertTempoCommand(Edit* edit, VOKA::XmlElement* tempoXml, int index);

    bool perform() override;
    bool undo() override;

    Edit* edit;
    std::unique_ptr<VOKA::XmlElement> tempoXml;
    VOKA::int32 index;
};

class DeleteTempoCommand : public VOKA::UndoableAction
{
public:
    DeleteTempoCommand(Edit* edit, int index);

    bool perform() override;
    bool undo() override;

    Edit* edit;
    std::unique_ptr<VOKA::XmlElement> savedXml;
    VOKA::int32 index;
};

/** Replaces every setting of the edit's tempo sequence at once, as one step:
    a map worked out apart (on a copy) lands with a single rebuild, where
    one command per change would rebuild the sections each time. */
class ReplaceTempoSequenceCommand : public VOKA::UndoableAction
{
public:
    ReplaceTempoSequenceCommand(Edit* edit, const TempoSequence& before, const TempoSequence& after);

    bool perform() override;
    bool undo() override;

    Edit* edit;
    TempoSequence before, after;

private:
    bool apply(const TempoSequence& settings);
};
