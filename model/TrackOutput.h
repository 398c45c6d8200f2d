#pragma once

#include "library/core/String.h"
#include "library/core/UndoableAction.h"
#include "model/MediaId.h"

namespace VOKA
{
class XmlElement;
class StringArray;
class BitSet;
} // namespace VOKA

class OutputDevice;

class Edit;
class Track;

/** Where a track's sound goes: an output device by name, or another track,
    whose chain then mixes it in.

    A destination track is held by id, so the routing follows it when tracks
    move and ends when it is deleted. A routing that would make a loop keeps
    its name but gets no destination. */
class TrackOutput
{
public:
    static constexpr const char* defaultAudioOutputName = "(default audio output)";
    static constexpr const char* defaultMidiOutputName = "(default midi output)";

    explicit TrackOutput(Track& owner) : owner(owner) {}

    /** Applies the name of each DEVICE child in turn (the last one wins); with
        no name and no destination the output is the default audio output. */
    void restoreFromXml(const VOKA::XmlElement* outputDevices);
    VOKA::XmlElement* createXml() const;

    /** Sets the output again from the stored name, directly; once all of an
        edit's tracks are loaded this resolves names of tracks read later. */
    void reapplyOutput();

    void setOutputByName(const VOKA::String& name, bool undoable);
    void setDefaultOutput(bool midi, bool undoable);

    /** "track " and the destination's number when feeding a track, else the
        stored name. */
    VOKA::String getOutputName() const;
    /** The text shown on the track in the edit window. */
    VOKA::String getDescription() const;
    /** Whether this routing uses the output of that name. */
    bool isOutputName(const VOKA::String& name, bool allowDefaultAliases) const;

    /** The track this one feeds into, or null (none, deleted, or the owner). */
    Track* getDestinationTrack() const;
    /** True when this output reaches t, directly or through other tracks. */
    bool feedsInto(const Track* t) const;
    bool feedsIntoAnotherTrack() const { return getDestinationTrack() != nullptr; }

    /** The enabled device of the stored name; else, following tracks, the
        destination's device; else the device of that name even when
        disabled, or null. */
    OutputDevice* getOutputDevice(bool followTracks) const;
    bool outputsToAudio() const;
    bool outputsToMidi() const;

    /** The chooser's rows: the two defaults, the enabled devices (audio
        first), then every other track that does not feed into the owner. */
    void getPossibleOutputs(VOKA::StringArray& names, VOKA::BitSet& isAudio, VOKA::BitSet& isMidi) const;

    /** The number at the end of the part of a "track n (name)" text before
        its first bracket; 0 when there is none. */
    static int getTrackNumberFromName(const VOKA::String& name);

private:
    Track& owner;
    VOKA::String outputName;
    MediaId destinationTrackId;

    void applyName(const VOKA::String& name);
    void unfreezeDestinations();
    bool feedsInto(const Track* t, int depth) const;
    OutputDevice* getOutputDevice(bool followTracks, int depth) const;
};

//==============================================================================
/** Changes a track's output; the track is found again by index. */
class SetTrackOutputCommand : public VOKA::UndoableAction
{
public:
    SetTrackOutputCommand(Edit& e, int index, const VOKA::String& name) : edit(e), trackIndex(index), newName(name) {}
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 10; }

    Edit& edit;
    int trackIndex;
    VOKA::String newName, oldName;
};
