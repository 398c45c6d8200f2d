#pragma once

#include "filters/AudioFilter.h"
#include "library/audio/MidiMessage.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/RefCountedArray.h"
#include "library/core/UndoManager.h"
#include "library/core/UndoableAction.h"
#include "model/AudioElement.h"
#include "model/Clip.h"
#include "model/TrackOutput.h"
#include "playback/PlaybackTrack.h"

#include <algorithm>

class Edit;
class AudioNode;

//==============================================================================
/** One lane of an edit: its clips in start order, its filter chain, its
    output, and the state the user sees (name, mute, solo, frozen, height,
    latency). */
class Track : public AudioElement, public PlaybackTrack
{
public:
    static constexpr int maxNumClips = 1500;
    static constexpr int maxNameLength = 64;
    static constexpr double frozenHeight = 15.0;

    Track(const VOKA::XmlElement* element, int projectId);
    ~Track() override;

    void restoreFromXml(const VOKA::XmlElement& element, Edit* edit);
    VOKA::XmlElement* createXml() const;
    void addDefaultFilters();
    /** Whether the filters of the track and of its clips may all come back
        into the edit: an undo step brings back no instance of a deleted rack. */
    bool canRejoinEdit() const;
    /** Appends to a TRACK element the FILTER elements (with new ids) of the
        filters a new track starts with. */
    static void addDefaultFilterStates(VOKA::XmlElement& trackState);

    Edit* getEdit() const noexcept { return edit; }

    //==============================================================================
    SelectableClass* getSelectableClass() override;
    VOKA::String getSelectableDescription() override { return "track - \"" + name + "\""; }
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;
    VOKA::String getName() override { return name; }

    // the playback seam
    int getIndex() const override;
    bool isTrackAudibleInEdit(int trackIndex) const override;
    bool isAudible() const override;
    double getLatencySeconds(bool includeDownstream) const override;
    bool isValid() const override;

    //==============================================================================
    void setName(const VOKA::String& newName);
    void rename(const VOKA::String& newName);
    void updateAutomaticName();
    /** The same, for a caller that knows the track's index (finding it walks the edit's tracks). */
    void updateAutomaticName(int index);
    void moveToIndex(int newIndex);

    double getHeight() const noexcept { return frozen ? frozenHeight : height; }
    double getStoredHeight() const noexcept { return height; }
    void setHeight(double newHeight);
    double getYPosition() const noexcept { return yPosition; }
    void setYPosition(double y) noexcept { yPosition = y; }
    void shrink();
    void grow();
    /** 270 high, or the edit's largest height when already 270 or more. */
    void expand();
    /** 50 high; from 180 or more the track area scrolls by half the height removed. */
    void collapse();
    /** Collapses from 180 (or 360 with the setting "trackExpansionMode"), else expands. */
    void toggleExpanded();

    bool isMuted() const noexcept { return mute; }
    bool isSolo() const noexcept { return solo; }
    bool isFrozen() const noexcept { return frozen; }
    void setMute(bool shouldMute);
    void setSolo(bool shouldSolo);
    void setFrozen(bool shouldFreeze);
    /** Clears solo without telling the edit, whose audibility pass uses it
        (when every track is soloed); the track's own listeners still hear. */
    void clearSoloQuietly();
    /** Clears the frozen flag without asking for new freeze files; the edit's
        check of its freeze files uses it. */
    void clearFrozenQuietly() noexcept { frozen = false; }

    bool usesAutoLatency() const noexcept { return useAutoLatency; }
    double getManualLatency() const noexcept { return latency; }
    void setUseAutoLatency(bool useAuto, VOKA::UndoManager* undoManager);
    void setManualLatency(double seconds, VOKA::UndoManager* undoManager);

    FilterList& getFilterList() noexcept { return filters; }

    //==============================================================================
    // Filters and the automation curve shown on the track
    VolumeAndPanFilter* getVolumeAndPanFilter() const;
    bool containsFilter(const AudioFilter* f) const;
    void removeFilter(const AudioFilterPtr& f);
    void getAllFilters(VOKA::Array<AudioFilter*>& result) const;
    /** "mute/unmute all filters": the effects, not volume or meters. */
    void toggleAllFilters();
    void getAllAutomatableParameters(VOKA::Array<AutomatableParameter*>& result) const;
    AutomatableParameter* getShownAutomationParameter() const;
    void setShownAutomationParameter(AutomatableParameter* p);
    void updateShownAutomationParameter(const VOKA::Array<AutomatableParameter*>& parameters);
    AutomatableParameter* getDefaultAutomationParameter() const;

    //==============================================================================
    // MIDI helpers: names through the filters that play the track's MIDI, the
    // MIDI strip's view, and notes sounded while editing
    VOKA::String getNoteName(int note, int channel);
    VOKA::String getProgramName(int program);
    void setMidiView(double proportion, double offset);
    int getMidiStripMode() const noexcept { return midiStripMode; }
    void setMidiStripMode(int mode) noexcept { midiStripMode = mode; }
    void playPreviewNotes(const VOKA::Array<int>& notes, int channel, const VOKA::Array<VOKA::uint8>& velocities,
                          bool stopOthers);
    void stopPreviewNotes(int channel);
    /** The preview notes sounding now, in the order they started. */
    const VOKA::Array<int>& getSoundingPreviewNotes() const noexcept { return previewNotes; }
    /** False, with the MIDI-loss warning shown, when no play-head node plays the track. */
    bool injectLiveMidiMessage(const VOKA::MidiMessage& message);
    /** Merges a recording (times plus timeOffset are edit seconds) into the
        first MIDI clip it overlaps, stretching the clip to hold it with 0.1 s
        to spare; false, changing nothing, when it overlaps none. */
    bool mergeInMidiRecording(const VOKA::MidiMessageSequence& sequence, double timeOffset);
    TrackOutput& getOutput() noexcept { return output; }
    const TrackOutput& getOutput() const noexcept { return output; }

    //==============================================================================
    // Playback: the track's chain of nodes and what can be heard from it

    /** The track's chain: its clips (only those listed, when given; those of
        the tracks feeding in as well), its live inputs, the tracks that feed
        into it, its filters and its mute. For rendering there is no play-head
        node, no start delay and no live input. Owned by the caller. */
    AudioNode* createAudioNode(bool forRendering, const VOKA::Array<Clip*>* onlyClips, double startDelay);
    /** The live-input nodes of the connected input devices aimed at this track. */
    void addLiveInputNodes(VOKA::Array<AudioNode*>& out);
    bool hasConnectedInputDevice() const;
    /** Whether another track feeds into this one, at any depth. */
    bool hasInputsFromOtherTracks() const;

    bool canPlayAudio() const;
    bool canPlayMidi() const;
    /** Why some of the track's clips may not be heard; empty when they can. */
    VOKA::String getWarningText() const;

    /** Renders the tracks' clips into the file and puts the result on the
        first track (replacing the others) or on a new track before it. */
    static void renderTracks(const VOKA::Array<Track*>& tracks, const VOKA::File& destination, bool replaceTracks);

    double getMidiVProp() const noexcept { return midiVProp; }
    double getMidiVOffset() const noexcept { return midiVOffset; }
    void resetMidiView();

    //==============================================================================
    int getNumClips() const noexcept { return clips.size(); }
    Clip* getClip(int index) const noexcept { return clips[index]; }
    int indexOfClip(Clip* c) const noexcept { return clips.indexOf(c); }
    bool containsClip(Clip* c) const noexcept { return clips.contains(c); }
    Clip* findClipWithId(const MediaId& id) const;
    int getClipIndexAt(double time) const;
    /** The first clip in start order that may end after the time: every clip
        before it ends at or before the time. Clips may overlap, so the search
        reaches back by the longest clip's length. */
    int getFirstClipIndexEndingAfter(double time) const;
    /** Raises the reach of that search when a clip of the track grows. */
    void clipLengthChanged(double newLength) noexcept { longestClipLength = std::max(longestClipLength, newLength); }
    Clip* getClipAtOrAfter(double time) const;
    bool isEmptyBetween(double start, double end) const;

    /** Inserts in start order (before clips with the same start); refused at
        the limit, with a message to the user. True when added. */
    bool addClip(Clip* clip);
    void removeClip(Clip* clip, bool undoable);

    /** A new clip through the undo manager; null when none was made (past the
        six-hour limit, or refused at the clip limit). */
    Clip* insertNewClip(const VOKA::String& name, const VOKA::String& type, double start, double length, double offset,
                        const MediaId& source, bool replaceExisting, bool alignToMark,
                        const VOKA::XmlElement* savedState);
    /** A new empty clip over the marked region (2 s or more), else at the
        cursor for 60 % of the view; selected when made. */
    Clip* insertNewEmptyClip(bool midi);

    /** Splits the clip more than 1 ms inside both its ends, undoably; the
        right-hand part, or null. */
    Clip* splitClip(Clip* clip, double time);
    /** Takes the range out of every clip it touches, undoably: clips inside
        it go, clips it lies inside are split around it, others trimmed. */
    void deleteRegion(double start, double end);
    void deleteRegionOfClip(Clip* clip, double start, double end);
    /** Splits every clip that holds the time (start <= time < end). */
    void splitClipsAt(double time);
    /** Moves the clips whose middles lie at or after the time by delta,
        content and length with them, undoably. */
    void shiftClipsAfter(double time, double delta);
    /** Takes the marked region out of the selected tracks (or every track of
        the current edit), closing the gap when asked. */
    static void deleteMarkedRegion(bool selectedTracksOnly, bool closeGaps);
    /** Inserts the clipboard's clip sets at the cursor, first moving later
        material on the selected tracks (or all) right by their span. */
    static void pasteInserting();
    void insertNewTrackAfter();

    double getEndOfLastClip() const;
    double getEndIncludingFeedingTracks() const;
    void getSnapTimes(VOKA::Array<double>& out) const;
    double getNextSnapTime(double t) const;
    double getPreviousSnapTime(double t) const;

    void clipMoved(Clip* clip);
    void sortClips();

private:
    AutomatableParameterPtr shownParameter;
    VOKA::Array<int> previewNotes;
    VOKA::RefCountedArray<Clip> clips;
    // At least the length of every clip: how far back a clip starting before
    // a time may reach past it. Measured again when a clip goes.
    mutable double longestClipLength = 0.0;
    mutable bool longestClipLengthStale = false;
    FilterList filters;
    TrackOutput output;
    Edit* edit = nullptr;
    VOKA::String name;
    double height = 50.0, yPosition = 0.0;
    bool frozen = false, mute = false, solo = false;
    bool useAutoLatency = true;
    double latency = 0.0;
    double midiVProp = 1.0, midiVOffset = 0.0;
    [[maybe_unused]] int midiStripMode = -1;

    void afterClipListChange();
    AudioNode* createAudioNode(bool forRendering, const VOKA::Array<Clip*>* onlyClips, double startDelay, int depth);
};

using TrackPtr = VOKA::ReferencePtr<Track>;

/** Orders a track's snap times, ascending. */
class DoubleSorter : public VOKA::ElementComparator<double>
{
public:
    int compare(double a, double b) override { return a < b ? -1 : (b < a ? 1 : 0); }
};

//==============================================================================
/** Undo commands of tracks; tracks are found again by index. */
class RenameTrackCommand : public VOKA::UndoableAction
{
public:
    RenameTrackCommand(Edit& e, int index, const VOKA::String& newName);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 10; }

    Edit& edit;
    int trackIndex;
    VOKA::String newName, oldName;
};

class MoveTrackCommand : public VOKA::UndoableAction
{
public:
    MoveTrackCommand(Edit& e, int oldIndex, int newIndex) : edit(e), oldIndex(oldIndex), newIndex(newIndex) {}
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 2; }

    Edit& edit;
    int oldIndex, newIndex;
};

class TrackLatencyChangeCommand : public VOKA::UndoableAction
{
public:
    TrackLatencyChangeCommand(Edit& e, int index, bool newUseAuto, double newLatency);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 2; }

    Edit& edit;
    int trackIndex;
    bool newUseAuto, oldUseAuto = true;
    double newLatency, oldLatency = 0.0;
};

class DeleteClipCommand : public VOKA::UndoableAction
{
public:
    DeleteClipCommand(Edit& e, const MediaId& clipId, int trackIndex);
    bool perform() override;
    bool undo() override;

    Edit& edit;
    MediaId clipId;
    int trackIndex;
    ClipPtr removedClip;
    bool couldRejoin = true;
};
