#pragma once

#include "filters/AudioFilter.h"
#include "library/core/AsyncUpdater.h"
#include "filters/RackFilterType.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/core/File.h"
#include "library/core/Time.h"
#include "library/core/Timer.h"
#include "library/core/OwningArray.h"
#include "library/core/UndoManager.h"
#include "model/AudioElement.h"
#include "model/Exportable.h"
#include "model/Project.h"
#include "model/TempoSequence.h"
#include "model/TimeCodeFormat.h"
#include "model/Track.h"

#include <atomic>
#include <memory>

class EditChangeResetterTimer;
class AudioNode;
class OutputDevice;
namespace VOKA
{
class BitSet;
} // namespace VOKA

/** Told of changes to an edit, on the message thread. Changes made within one
    turn of the message loop arrive as one call each. */
class EditListener
{
public:
    virtual void viewRangeChanged() {}
    virtual void cursorPositionChanged(double /*cursorPosition*/) {}
    virtual void editChanged() {}
    virtual void trackLayoutChanged() {}
    virtual void muteOrSoloChanged() {}

protected:
    virtual ~EditListener() = default;
};

//==============================================================================
/** One arrangement: its tracks, master filters, tempo, marks, click settings,
    view state and undo history, stored in one edit file of a project item. */
class Edit : public AudioElement,
             public SelectableClass,
             public VOKA::ChangeListener,
             public SelectableListener,
             private VOKA::Timer
{
public:
    static constexpr int maxNumTracks = 256;
    static constexpr double minimumViewLength = 100.0 / 44100.0;
    static constexpr int numMarkers = 10;

    /** Loads the item's file; without an item the edit stays in its loading
        state until restoreFromXml. Throws EditFileError for an edit file that
        exists but cannot be read or is not an edit. */
    explicit Edit(MediaObjectPtr item);
    ~Edit() override;

    MediaObjectPtr getProjectItem() const;
    ProjectPtr getProject() const;
    VOKA::File getFile() const;
    bool isLoading() const noexcept { return loading; }
    VOKA::UndoManager& getUndoManager() noexcept { return undoManager; }

    //==============================================================================
    SelectableClass* getSelectableClass() override { return this; }
    VOKA::String getSelectableDescription() override { return "edit - \"" + getName() + "\""; }
    // the class operations on a whole selection stay callable beside the object's own
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;
    VOKA::String getName() override;
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    void selectableObjectChanged(Selectable* s) override;
    void selectableObjectAboutToBeDeleted(Selectable*) override {}
    void changeCallback(void* source) override;

    //==============================================================================
    void setChanged(bool contentChangedToo);
    void markAsChanged(bool checkSelection, bool rebuildPlayback);
    bool hasChangedSinceSaved() const noexcept { return contentChanged; }
    bool hasStateChanged() const noexcept { return stateChanged; }
    void triggerPlaybackRebuild();

    /** Whether the object is part of this edit now: the edit, its tracks and
        their clips, the filters of every chain and rack with their
        parameters, its rack types, its tempo settings, and the MIDI events
        picked in a clip it holds while the clip's list has them all. Only
        addresses are compared until an object is known to be alive, so a
        dead or removed object may be asked about. */
    bool holdsSelectable(const Selectable* object) const;

    void addEditListener(EditListener* l, bool sendCurrentState);
    void removeEditListener(EditListener* l);
    void flushPendingUpdates();
    void notifyMuteSoloChanged();

    void showErrorBubble(const VOKA::String& text);

    //==============================================================================
    int getNumTracks() const noexcept { return std::max(1, tracks.size()); }
    Track* getTrack(int index) const noexcept { return tracks[index]; }
    int indexOfTrack(const Track* t) const noexcept { return tracks.indexOf(const_cast<Track*>(t)); }
    Track* findTrackWithId(const MediaId& id) const;
    Clip* findClipWithId(const MediaId& id) const;
    bool containsClip(const Clip* c) const;

    TrackPtr createTrack(const VOKA::XmlElement* state, int index);
    Track* insertNewTrack(int index, const VOKA::XmlElement* state);
    Track* insertTrack(int index, TrackPtr track);
    void moveTrack(int fromIndex, int toIndex);
    /** Takes the track out, directly or as an undoable step; refused for the
        edit's only track. True when the track was taken out directly. */
    bool deleteTrack(Track* track, bool undoable);
    void ensureNumberOfTracks(int count, bool undoable);
    /** One undoable track per TRACK child, from the first until one is not a TRACK. */
    void insertTracksFromXml(const VOKA::XmlElement& trackSet, int index);

    /** While one lives, tracks inserted or deleted leave the passes over all
        tracks (layout, numbering, audibility, showing the selection) to its
        end, which runs each once: adding n tracks then costs n steps, not n
        passes over a list that grows. Batches nest. */
    class TrackBatch
    {
    public:
        explicit TrackBatch(Edit& e) noexcept : edit(e) { ++edit.trackBatchDepth; }
        ~TrackBatch() { edit.endTrackBatch(); }
        TrackBatch(const TrackBatch&) = delete;
        TrackBatch& operator=(const TrackBatch&) = delete;

    private:
        Edit& edit;
    };
    bool isInTrackBatch() const noexcept { return trackBatchDepth > 0; }
    /** Asks for the selection to be scrolled into view, at once or at the batch's end. */
    void showSelectionAfterTrackChange();

    //==============================================================================
    // Pasting: where the next paste goes, and the clipboard's clip sets and track sets
    void setPasteLocation(double time, int trackIndex);
    void setPasteAfterSelection() noexcept { pasteAfterSelection = true; }
    bool isPasteAfterSelection() const noexcept { return pasteAfterSelection; }
    /** A press that selects a clip uses up the paste point that the last press
        on the time line left: the next paste goes after the selection. */
    void consumePendingClick() noexcept { pasteAfterSelection = true; }
    void getPasteTarget(int& trackIndex, double& time, bool afterSelectedClips) const;
    void pasteFromClipboard(bool afterSelectedClips);
    /** The latest end of the pasted clips; the time itself when none was pasted. */
    double pasteClipSet(const VOKA::XmlElement& clipSet, int trackIndex, double time, bool selectPasted);
    Clip* pasteClip(const VOKA::String& name, const VOKA::String& type, int trackIndex, double start, double length,
                    double offset, const MediaId& source, const VOKA::XmlElement* state, bool selectPasted,
                    bool alignToMark);
    /** The most tempo changes one pasted MIDI file brings into the edit. */
    static constexpr int maxTempoChangesPerPaste = 256;

    /** Project items pasted as clips, through a clip set on the clipboard. */
    void pasteMediaObjects(const VOKA::RefCountedArray<MediaObject>& items);
    /** Dropped files: imported into the edit's project, then pasted. */
    void importFiles(const VOKA::StringArray& paths);
    /** The project's import menu without its folder choice, the new items
        pasted; with skipMenu the file chooser opens at once. */
    void showImportMenu(bool skipMenu);

    void updateTrackAudibility();
    bool isTrackAudible(int index) const noexcept;
    /** Called by a track whose mute or solo flag changed. */
    void trackMuteOrSoloChanged(Track& track, bool muteWasSet);

    void removeZeroLengthClips(bool undoable);

    //==============================================================================
    double getLength() const noexcept { return length; }
    void updateLength();
    double getStartOfFirstClip() const;
    double getMaximumPlayTime() const noexcept { return length > 0.0 ? length + 300.0 : 86400.0; }

    //==============================================================================
    double getCursorPosition() const noexcept { return cursorPosition; }
    void setCursorPosition(double time, bool followingPlayback);
    double getViewStart() const noexcept { return viewStart; }
    double getViewEnd() const noexcept { return viewEnd; }
    double getViewLength() const noexcept { return viewLength; }
    void setViewRange(double start, double end, bool keepCursorInView);
    /** Applies the current range again so the views refresh. */
    void refreshViewRange();

    /** Whether a recording is running; the transport sets it. */
    void setRecording(bool isRecording) noexcept { recording = isRecording; }

    double getTrackAreaTop() const noexcept { return trackAreaTop; }
    double getTrackHeight(int index) const;
    void setTrackHeight(int index, double height);
    void setTrackHeight(Track* track, double height);
    void layoutTracks();
    double trackPositionToY(double position) const;
    double yToTrackPosition(int y) const;
    void setTrackViewTop(int trackIndex, double y, bool zoomHeights);
    void scrollTracksBy(double pixels, double areaHeight);

    //==============================================================================
    double getMarkIn() const noexcept { return markIn; }
    double getMarkOut() const noexcept { return markOut; }
    double getMarkedRegionStart() const noexcept { return std::min(markIn, markOut); }
    double getMarkedRegionEnd() const noexcept { return std::max(markIn, markOut); }
    void setMarkIn(double t);
    void setMarkOut(double t);
    void setMarkedRegionStart(double t);
    void setMarkedRegionEnd(double t);
    double getMarker(int index, bool& isSet) const;
    void setMarker(int index, double time);
    void removeMarker(int index);

    bool isLoopPlayback() const noexcept { return loopPlayback; }
    /** Stops a recording in progress when the value changes; sets no change flag. */
    void setLoopPlayback(bool b);
    bool isRecordPunchInOut() const noexcept { return recordPunchInOut; }
    void setRecordPunchInOut(bool b) noexcept { recordPunchInOut = b; }
    bool isSnapToTimecode() const noexcept { return snapToTimecode; }
    void setSnapToTimecode(bool b);

    TempoSequence& getTempoSequence() noexcept { return tempoSequence; }
    const TempoSequence& getTempoSequence() const noexcept { return tempoSequence; }
    const TimeCodeFormat& getTimecodeFormat() const noexcept { return timecodeFormat; }

    float getFilterAreaWidth() const noexcept { return filterAreaWidth; }
    float getRackEditorHeight() const noexcept { return rackEditorHeight; }

    bool isClickTrackActive() const noexcept { return clickTrackActive; }
    float getClickTrackLevel() const noexcept { return clickTrackLevel; }
    bool isClickEmphasisingBars() const noexcept { return clickEmphasiseBars; }
    bool isClickOnlyWhenRecording() const noexcept { return clickOnlyWhenRecording; }
    VOKA::String getClickTrackOutput() const { return clickTrackOutput; }
    double getFadeIn() const noexcept { return fadeIn; }
    double getFadeOut() const noexcept { return fadeOut; }

    FilterList& getMasterFilters() noexcept { return masterFilters; }

    //==============================================================================
    // Playback graphs, the click track and count-in, the master fades

    /** Builds a graph for every enabled output device (last first) and hands
        each to the device manager, null graphs too; the old graphs are gone
        when it returns, and with them the last use of deleted tracks. */
    void rebuildPlaybackGraphs(bool forRecording);
    /** What plays into the device: its tracks (or its freeze file), the
        master chain, and the click; null when nothing plays there. Owned by
        the caller. */
    AudioNode* createPlaybackGraph(OutputDevice* device, bool forRecording);
    /** The chosen tracks (all without a set) for off-line rendering; tracks
        that reach a chosen track through others are heard through it. Null
        when no track qualifies. */
    AudioNode* createRenderGraph(const VOKA::BitSet* chosenTracks, const VOKA::Array<Clip*>* onlyClips,
                                 bool includeMasterChain);
    /** Bit i for each track i in the main window's selection. */
    VOKA::BitSet& getSelectedTracks(VOKA::BitSet& result) const;

    double getMasterFadeIn() const noexcept { return fadeIn; }
    double getMasterFadeOut() const noexcept { return fadeOut; }
    int getMasterFadeInType() const noexcept { return fadeInType; }
    int getMasterFadeOutType() const noexcept { return fadeOutType; }
    void setMasterFadeIn(double seconds);
    void setMasterFadeOut(double seconds);
    void setMasterFadeInType(int type);
    void setMasterFadeOutType(int type);

    void setClickTrackActive(bool active);
    void setClickTrackOutput(const VOKA::String& name);
    /** The stored name, or the default audio output when it names a device
        that is not there. */
    VOKA::String getClickTrackOutputName() const;
    void setClickTrackLevel(float level);
    /** From the user setting "countInMode": 1 one bar, 2 two bars, 3 two beats. */
    int getNumCountInBeats() const;

    /** The output device a freeze file of that name plays on: the part after
        the second "_" up to the next "." must be a device id (hexadecimal);
        null when it is not or names no device. */
    static OutputDevice* findOutputDeviceOfFreezeFile(const VOKA::String& fileName);

    //==============================================================================
    // Input devices: which track each records into, stored as DEVICES

    /** Gives every input device its target track and panel place from the
        stored DEVICES (a random track for those not named), then spreads them. */
    void restoreInputAssignments();
    void storeInputAssignments();
    /** Moves unconnected inputs aimed at nearly the same track apart. */
    void spreadUnconnectedInputs();
    /** Each connected input turns its finished recording into clips. */
    void applyRecordingsToEdit(double recordStart, double recordEnd, bool aborted);
    const VOKA::XmlElement* getStoredDevices() const noexcept { return storedDevices.get(); }
    //==============================================================================
    // The command buttons while the edit is shown, and their menus

    /** Puts the edit's buttons into the main window's command list. */
    void addCommandButtons();
    /** The main window leaves the edit: input assignments and the length are recorded. */
    void editHidden();
    void commandButtonClicked(const char* buttonName);
    void showSaveMenu();
    void showExportMenu();
    void showTracksMenu();
    void showSnappingMenu();
    void showClickTrackMenu();
    void showOptionsMenu();

    //==============================================================================
    // The project material the edit's clips and filters use

    /** Clips (each followed by its filters) and track filters, the last track
        first; master and rack filters are not included. */
    void getAllExportables(VOKA::Array<Exportable*>& result) const;
    bool usesMediaObject(const MediaId& id) const;
    /** Copies items of other projects into the edit's own; returns how many
        different external items the edit refers to. */
    int importExternalClips(bool repointClips);
    /** Copies slow or compressed files to the temporary folder first; false
        when that was cancelled or failed, and the edit should not be shown. */
    bool cacheSlowFiles();
    /** Tells every clip and filter that its source may have changed (a file
        found again, renamed, or its project loaded or removed) and, on the
        edit screen, caches slow files. */
    void sourceMediaChanged();

    //==============================================================================
    // Filters and automation over the whole edit
    /** Each track's filters from the last track, the master chain, then the
        master volume when asked for. */
    void getAllFilters(VOKA::RefCountedArray<AudioFilter>& result, bool includeMasterVolume) const;
    void removeFilter(const AudioFilterPtr& filter);
    int getTrackIndexOfFilter(const AudioFilter* filter) const;
    bool hasFilterThatFailedToLoad() const;
    /** Tells every filter the edit is ready; not counted as a change. */
    void attachFilters();
    bool areFiltersAttached() const noexcept { return filtersAttached; }
    /** Idle automated filters follow the cursor. */
    void updateIdleAutomation();
    void resetParameterOwners();
    void getAllAutomatableParameters(VOKA::Array<AutomatableParameter*>& result) const;
    /** Gives each track the parameters shown on it. */
    void updateShownAutomationCurves();
    void hideAllAutomationCurves();
    void showDefaultAutomationCurves();
    void setMasterVolume(float faderPosition);
    void setMasterPan(float pan);

    /** The master volume and pan; made with the edit, replaced by each load. */
    VolumeAndPanFilter* getMasterVolume() const noexcept { return masterVolumeFilter.get(); }

    int getNumRackTypes() const noexcept { return rackTypes.size(); }
    /** Null out of range. */
    RackFilterTypePtr getRackType(int index) const { return RackFilterTypePtr(rackTypes[index]); }
    /** Appends the rack, holding a reference, and marks the edit changed. */
    void addRackType(const RackFilterTypePtr& rack);
    /** Drops the edit's reference and marks the edit changed, when it holds
        the rack; nothing otherwise. */
    void removeRackType(const RackFilterTypePtr& rack);

    //==============================================================================
    // The view, snapping and tempo editing at the cursor

    void scrollViewBy(double seconds);
    /** A factor below 1 zooms in. */
    void zoomAround(double centreTime, bool keepCursorVisible, double factor);
    /** Scrolls to a range lying wholly out of view, and to the tracks
        firstTrack..lastTrack (negative: leave the tracks). */
    void showTimeRange(double start, double end, int firstTrack, int lastTrack);
    void makeTimeVisible(double time);

    double xToTime(int x, int width) const noexcept { return viewStart + x * viewLength / width; }
    double pixelsToDuration(int pixels, int width) const noexcept { return pixels * viewLength / width; }
    float timeToX(double time, int width) const noexcept { return (float) ((time - viewStart) * width / viewLength); }
    float durationToPixels(double seconds, int width) const noexcept { return (float) (seconds * width / viewLength); }

    bool isScrollWhenPlaying() const noexcept { return scrollWhenPlaying; }
    void setScrollWhenPlaying(bool b) noexcept { scrollWhenPlaying = b; }
    /** Whether a MIDI track's row may show the MIDI editor's pop-up toolbar. */
    bool isMidiPopupToolbarShown() const noexcept { return midiPopupToolbarShown; }
    void setMidiPopupToolbarShown(bool b) noexcept { midiPopupToolbarShown = b; }
    void setFilterAreaWidth(float width);
    void setRackEditorHeight(float height);

    /** The ranges the two sizes are held to, whether set or read from a file. */
    static float limitFilterAreaWidth(double width) noexcept;
    static float limitRackEditorHeight(double height) noexcept;

    /** The span of the selected clips and tracks of this edit; without any,
        from the first clip (or 0) to the end. */
    void getSelectedTimeRange(double& start, double& end) const;
    double getNextClipSnapTime(double time) const;
    double getPreviousClipSnapTime(double time) const;
    /** The clips overlapping the times on the tracks overlapping the y range,
        the last track's first. */
    void findClipsInRegion(VOKA::Array<Clip*>& result, double startTime, double endTime, double topY,
                           double bottomY) const;

    /** Chooses the grid for the current zoom of the edit window's time area. */
    void updateSnapLevel();
    const TimeCodeSnapType& getSnapType() const noexcept { return snapType; }
    double snapTime(double t) const;
    double snapTimeDown(double t) const;
    double snapTimeUp(double t) const;
    VOKA::String getSnapTypeDescription();
    /** A clip edge within 50 pixels, else the grid (when snapping). */
    double snapToClipsOrGrid(double t) const;

    void setTimecodeFormat(const VOKA::String& name);
    TempoSetting* getTempoAtCursor() const;
    void insertTempoChangeAtCursor();
    void showTimecodeMenu(bool withZoomItems);

    //==============================================================================
    // Frozen tracks: each wave output with frozen tracks plays one freeze file

    /** Makes the freeze files again on the message thread; several requests
        before it runs give one update. */
    class FrozenTrackManager : public VOKA::AsyncUpdater
    {
    public:
        FrozenTrackManager() = default;
        ~FrozenTrackManager() override = default;
        void asyncUpdateCallback() override;

        Edit* owner = nullptr;
    };

    /** Asks for the freeze files to be made again, unless loading. */
    void triggerFrozenTrackUpdate();
    /** Deletes the edit's freeze files and renders them again. */
    void updateFrozenTracks();
    /** Unfreezes every track when the freeze files are missing or belong to no
        output device, and deletes freeze files that no frozen track needs. */
    void checkFrozenTrackFiles();
    /** Appends the edit's freeze files in the temporary folder. */
    void getFreezeFiles(VOKA::OwningArray<VOKA::File>& result) const;
    /** "freeze_", the edit's id with "-" for "/", "_", the device id and ".freeze". */
    VOKA::File getFreezeFile(const VOKA::String& outputDeviceId) const;
    bool isFrozenTrackUpdatePending() const noexcept { return frozenTrackManager.isUpdatePending(); }
    /** At start-up: deletes the "freeze_*.wav" files of edits no loaded
        project holds (".freeze" files age out with the temporary folder). */
    static void deleteStaleFreezeFiles();

    //==============================================================================
    // The edit file
    void loadFrom(const VOKA::File& file);
    void restoreFromXml(const VOKA::XmlElement& editElement);
    VOKA::XmlElement* createXml() const;
    bool writeToFile(const VOKA::File& file, bool askAboutOldVersion);
    int save(bool showErrors, bool storeInputAssignmentsFirst, bool evenIfUnchanged);
    /** Saves into another file as a new item of the edit's project, which the
        edit then belongs to; the old file and item stay as they were. */
    bool saveAs(const VOKA::File& newFile);
    bool saveToTemporaryFile();
    void reload();
    VOKA::Time getLastWriteTime() const noexcept { return lastWriteTime; }
    VOKA::String getAppVersion() const { return appVersion; }

    /** ".tmp_" and the file's name without its extension, beside it. */
    static VOKA::File getTemporaryFileFor(const VOKA::File& editFile);

    /** The version text written into edit files. */
    static const char* const applicationVersion;

    /** Clears both change flags when no undoable action was recorded since
        loading; started by the end of a load. */
    void resetChangesAfterLoading();

private:
    void tellPropertiesAreaOfChange();

    bool loading = true, filtersAttached = false;
    VOKA::String appVersion;
    MediaId projectItemId;
    VOKA::RefCountedArray<Track> tracks;
    // Deleted tracks that the playing graphs may still read, kept until the
    // next rebuild has swapped those graphs out.
    VOKA::RefCountedArray<Track> tracksLeavingPlayback;
    FilterList masterFilters;
    VOKA::ReferencePtr<VolumeAndPanFilter> masterVolumeFilter;
    VOKA::RefCountedArray<RackFilterType> rackTypes;
    /** Every undo and redo runs as one track batch: taking out or putting
        back the n tracks of a transaction then costs what performing it did. */
    class History : public VOKA::UndoManager
    {
    public:
        History(Edit& e, int maxUnits, int minTransactions) : UndoManager(maxUnits, minTransactions), edit(e) {}

    protected:
        void undoOrRedoStarting() override { ++edit.trackBatchDepth; }
        void undoOrRedoFinished() override { edit.endTrackBatch(); }

    private:
        Edit& edit;
    };
    History undoManager { *this, 30000, 30 };
    double cursorPosition = 0.0, viewStart = -2.0, viewEnd = 35.0, viewLength = 37.0, trackAreaTop = 0.0;
    float filterAreaWidth = 0.75f, rackEditorHeight = -0.4f;
    TempoSequence tempoSequence;
    TimeCodeFormat timecodeFormat;
    TimeCodeSnapType snapType = TimeCodeSnapType::getDefault();
    double length = 0.0;
    bool snapToTimecode = true;
    double markIn = 0.0, markOut = 0.0;
    VOKA::Array<double> markers;
    double fadeIn = 0.0, fadeOut = 0.0;
    int fadeInType = 3, fadeOutType = 3;
    bool midiPopupToolbarShown = true; // toolbars show until the user hides them
    bool scrollWhenPlaying = true, scrollSmoothly = false, loopPlayback = false, recordPunchInOut = false;
    /** A MIDI item without a stored sequence: a clip per track and channel of
        its file, from the track given down, with the file's tempo map; the
        last clip made, or null. */
    Clip* unfoldMidiFile(const VOKA::String& type, int trackIndex, double start, double offset, const MediaId& source,
                         const VOKA::XmlElement* state);

    int pasteTrackIndex = 0;
    double pasteTime = 0.0;
    bool pasteAfterSelection = false;
    bool stateChanged = false, contentChanged = false;
    VOKA::Time lastWriteTime;
    std::unique_ptr<VOKA::XmlElement> storedDevices;
    VOKA::Array<EditListener*> editListeners;
    bool viewChangePending = false, cursorMovePending = false, trackLayoutChangePending = false,
         playbackRebuildPending = false;
    bool clickTrackActive = false, clickEmphasiseBars = true, clickOnlyWhenRecording = false;
    float clickTrackLevel = 0.6f;
    VOKA::String clickTrackOutput;
    bool recording = false;
    FrozenTrackManager frozenTrackManager;
    int undoActionsAtLoad = 0;
    std::atomic<bool> trackAudible[maxNumTracks];
    struct ChangeResetterDeleter
    {
        void operator()(EditChangeResetterTimer*) const;
    };
    std::unique_ptr<EditChangeResetterTimer, ChangeResetterDeleter> changeResetter;

    void timerTick() override;
    void updateUndoButtons();
    void startNotificationTimer();
    template<typename Fn>
    void callListeners(Fn&& fn);
    void refreshTrackNumbering();
    int trackBatchDepth = 0;
    bool trackPassesPending = false, selectionToShowPending = false;
    /** The passes after tracks came or went, now or at the batch's end. */
    void tracksChanged();
    void endTrackBatch();
    void startChangeResetter();
    bool isTransportPlaying() const;
    bool isTransportRecording() const;
    void restoreMasterVolume(const VOKA::XmlElement* masterVolume);
    AudioNode* createClickNode(bool isMidi, double endTime);
};

/** An edit file that exists but could not be read as an edit; opening it
    would have replaced the user's edit by an empty one at the next save. */
struct EditFileError
{
    VOKA::String message;
};
