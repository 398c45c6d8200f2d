#pragma once

#include "library/core/String.h"
#include "library/core/UndoableAction.h"
#include "library/core/XmlElement.h"
#include "model/AutomationCurve.h"
#include "model/MediaId.h"
#include "model/Track.h"

#include <memory>

class Edit;

/** Inserts a track built from a TRACK element; the index becomes the one the
    track really got. Fails when the edit refused the track (at its limit). */
class InsertTrackCommand : public VOKA::UndoableAction
{
public:
    InsertTrackCommand(Edit& e, const VOKA::XmlElement* state, int index, bool selectAfterwards);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 500; }

    Edit& edit;
    std::unique_ptr<VOKA::XmlElement> trackState;
    int index;
    bool selectAfterwards;
    // undo takes out only the track this step put in
    MediaId insertedId;
    bool performedBefore = false, couldRejoin = true;
    // the points of the track undo took out, for the redo that rebuilds it
    AutomationPointIds pointIds;
};

/** Takes a track out, holding it so that undo puts the same object back.
    Fails when the track stayed in the edit (an edit's only track). */
class DeleteTrackCommand : public VOKA::UndoableAction
{
public:
    DeleteTrackCommand(Edit& e, int index) : edit(e), index(index) {}
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 500; }

    Edit& edit;
    int index;
    TrackPtr deletedTrack;
    bool couldRejoin = true;
};

/** A new empty track at the index; fails when none was inserted, so that its
    undo can never take away a track of the user's. Undo holds the track, and
    redo puts the same object back: later steps name its filters by id. */
class InsertNewTrackCommand : public VOKA::UndoableAction
{
public:
    InsertNewTrackCommand(Edit& e, int index) : edit(e), index(index) {}
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 2; }

    Edit& edit;
    int index;
    MediaId insertedId;
    TrackPtr removedTrack;
};

/** Makes a clip from its element on the track at the index; undo removes it
    and the tracks made after it. Fails when the track refused the clip. The
    clip is a new one: its filters get ids of their own, once, so that every
    redo brings back the same ones. */
class InsertNewClipCommand : public VOKA::UndoableAction
{
public:
    InsertNewClipCommand(Edit& e, const VOKA::String& name, const VOKA::String& type, double start, double length,
                         double offset, int trackIndex, const MediaId& clipId, const MediaId& source,
                         const VOKA::XmlElement* savedState, bool alignToMark);
    bool perform() override;
    bool undo() override;

    Edit& edit;
    VOKA::String name, type;
    double start, length, offset;
    int trackIndex;
    MediaId clipId, source;
    std::unique_ptr<VOKA::XmlElement> savedState;
    bool alignToMark;
    int numTracksWhenPerformed = 0;
    bool performedBefore = false, couldRejoin = true;
    // the points of the clip undo took out, for the redo that rebuilds it
    AutomationPointIds pointIds;
};
