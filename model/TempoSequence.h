#pragma once

#include "library/core/OwningArray.h"
#include "library/core/RefCountedArray.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/core/String.h"
#include "library/core/Types.h"
#include "library/core/XmlElement.h"
#include "model/Selectable.h"

#include <climits>
#include <vector>

class Edit;
class TempoSequence;

namespace VOKA
{
class UndoManager;
}

//==============================================================================
/** One tempo and time-signature change of an edit.

    The bpm always counts quarter notes per minute; a beat is one note of the
    denominator, so a beat lasts 240 / (bpm x denominator) seconds. The start
    and end times are worked out by the sequence that holds the setting.

    Shared by counted reference: the sequence holds one, undo commands and
    panels may hold more, so a setting can outlive its place in a sequence;
    `sequence` is null from then on.
*/
class TempoSetting : public VOKA::ReferenceCountedObject, public Selectable
{
public:
    /** The bpm is kept as given; reading from a file is what clamps it. */
    TempoSetting(double bpm, short numerator, short denominator, int triplets);
    /** Copies the stored values; the copy is in no sequence. */
    TempoSetting(const TempoSetting& other);
    explicit TempoSetting(const VOKA::XmlElement* element);
    ~TempoSetting() override;

    TempoSetting& operator=(const TempoSetting&) = delete;

    //==============================================================================
    /** A missing element, or one that is not a TEMPO, gives 120 bpm in 4/4 at beat 0. */
    void restoreFromXml(const VOKA::XmlElement* element);
    /** A new TEMPO element; the caller owns it. */
    VOKA::XmlElement* createXml() const;

    double getSecondsPerBeat() const noexcept { return 240.0 / (bpm * denominator); }
    double getEndTime() const noexcept { return endTime; }
    /** The setting before this one in its sequence; null for the first or outside one. */
    TempoSetting* getPrevious() const;
    /** "6/8" */
    VOKA::String getTimeSignatureText() const;

    //==============================================================================
    /** Changes the setting, directly (null undo manager) or as one undoable
        step; with remap, clips, marks, cursor and markers keep their beats.
        The bpm is limited to 20..300, the numerator to 1..32 and the
        denominator to 1..64; the same values again change nothing. */
    void set(int newStartBeat, double newBpm, int newNumerator, int newDenominator, bool newTriplets, bool newRamped,
             VOKA::UndoManager* um, bool remap);
    void setBpm(double newBpm, VOKA::UndoManager* um);
    /** "n/d" for every setting that starts in this one's bar; a text without
        '/' or whose numbers are not both positive is ignored. */
    void setTimeSignatureText(const VOKA::String& text, VOKA::UndoManager* um);
    /** Through the edit's undo manager; nothing once the edit is gone. */
    void removeFromSequence();
    /** The edit of the sequence holding this setting, while both are alive. */
    Edit* getLiveEdit() const;

    //==============================================================================
    SelectableClass* getSelectableClass() override;
    VOKA::String getSelectableDescription() override;
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;

    //==============================================================================
    /** Start beats read from a file are kept below this, so that counting
        on from the last one can never overflow. */
    static constexpr VOKA::int32 maxStartBeat = 134217727;

    VOKA::int32 startBeat = 0;
    double bpm = 120.0;
    VOKA::int32 numerator = 4;
    VOKA::int32 denominator = 4;
    VOKA::int32 triplets = 0;
    VOKA::int32 ramped = 0;
    double startTime = 0.0;
    double endTime = 86400.0;
    TempoSequence* sequence = nullptr;
};

//==============================================================================
using TempoSettingPtr = VOKA::ReferencePtr<TempoSetting>;

//==============================================================================
/** A stretch of constant tempo, derived from the settings; a ramp becomes a
    staircase of these. Bars are numbered from 0 and beats count from the
    start of the edit, each in the unit of the setting in force. */
struct TempoSection
{
    double bpm = 120.0;
    double startTime = 0.0;
    double startBeat = 0.0;
    double secondsPerBeat = 0.5;
    double beatsPerSecond = 2.0;
    /** Quarter notes from the start of the edit to startTime. */
    double ppqStart = 0.0;
    /** The first bar line at or after the section's start. */
    double barStartTime = 0.0;
    /** Beats from startBeat to that bar line. */
    double barStartOffset = 0.0;
    VOKA::int32 startBar = 0;
    VOKA::int32 numerator = 4;
    /** Length in beats of the bar before startBar. */
    VOKA::int32 previousNumerator = 4;
    VOKA::int32 denominator = 4;
    VOKA::int32 triplets = 0;
};

//==============================================================================
/** The tempo and time-signature changes of an edit (stored as TEMPOSEQUENCE),
    with the sections derived from them that turn seconds into beats, bars
    and quarter notes and back.

    Changed only on the message thread. The audio thread reads a copy of its
    own (a copy has no edit), replaced by assignment under the device lock.
*/
class TempoSequence
{
public:
    /** Starts with the single default setting; the owner then restores its
        own content. */
    TempoSequence();
    TempoSequence(const TempoSequence& other);
    /** Keeps this sequence's edit. */
    TempoSequence& operator=(const TempoSequence& other);
    ~TempoSequence();

    Edit* getEdit() const noexcept { return edit; }
    void setEdit(Edit* newEdit);

    //==============================================================================
    /** Replaces every setting with the TEMPO children of a TEMPOSEQUENCE
        element; null (or anything else) gives 120 bpm in 4/4. */
    void restoreFromXml(const VOKA::XmlElement* element);
    /** A new TEMPOSEQUENCE element; the caller owns it. */
    VOKA::XmlElement* createXml() const;

    //==============================================================================
    int getNumTempos() const noexcept { return settings.size(); }
    /** Null when out of range. */
    TempoSetting* getTempo(int index) const noexcept { return settings[index]; }

    /** The last setting that has started by the time (the first one before
        that); null only when there are none. */
    TempoSetting* getTempoAt(double time) const;
    int indexOfTempoAt(double time) const;
    TempoSetting* getTempoAtBeat(int beat) const;
    int indexOf(const TempoSetting* setting) const;

    /** The tempo of the step in force inside a ramp. */
    double getBpmAt(double time) const;

    double timeToBeats(double time) const;
    double beatsToTime(double beats) const;

    /** Bars count from 0; the beat is 0-based and fractional. */
    void timeToBarsBeats(double time, int& bar, double& beat) const;
    void timeToBarsBeats(double time, int& bar, int& beat, double& fraction) const;
    double barsBeatsToTime(int bar, double beat) const;

    //==============================================================================
    // Editing; a null undo manager changes the sequence directly.

    /** A setting starting on the beat nearest the time: the one already
        there, or a new copy of the one in force. */
    TempoSettingPtr insertTempoAtTime(double time, VOKA::UndoManager* um);
    /** The setting now at the index (an index past the end appends). */
    TempoSettingPtr insertTempo(TempoSettingPtr setting, int index, VOKA::UndoManager* um, bool remap);
    /** The only setting is never removed. */
    void removeTempo(int index, VOKA::UndoManager* um, bool remap);
    /** Every setting but the first that starts in start..end (end excluded),
        with clips and marks kept at their beats. */
    void removeTemposBetween(double start, double end, VOKA::UndoManager* um);
    /** Slides a setting by whole beats, staying between its neighbours. */
    void moveTempoStart(int index, int deltaBeats, VOKA::UndoManager* um);

    /** The edit, while it is alive. */
    Edit* getLiveEdit() const;

    //==============================================================================
    int getNumSections() const noexcept { return (int) sections.size(); }
    /** Valid for 0 <= index < getNumSections() only. */
    const TempoSection& getSection(int index) const noexcept { return sections[(size_t) index]; }

    /** Works out every setting's times and all the sections again; whatever
        changes the settings ends with this. */
    void rebuildSections();
    /** The same, when no setting before fromSetting has changed since the
        last rebuild (a setting's sections depend on the one after it, so a
        change at index k rebuilds from k - 1): the sections before it are
        kept as they were, and the rest come out as a whole rebuild makes them. */
    void rebuildSectionsFrom(int fromSetting);

    /** Holds every rebuild of the sequence back while it lives, then rebuilds
        once from the earliest setting any of them asked for: loading many
        changes one by one would otherwise rebuild the tail each time. Until
        it ends, the settings' times and the sections are those of before it,
        so conversions made inside one answer for the old map. Nests. */
    class ScopedRebuildBatch
    {
    public:
        explicit ScopedRebuildBatch(TempoSequence& sequenceToHold) noexcept;
        ~ScopedRebuildBatch();
        ScopedRebuildBatch(const ScopedRebuildBatch&) = delete;
        ScopedRebuildBatch& operator=(const ScopedRebuildBatch&) = delete;

    private:
        TempoSequence& sequence;
    };

    /** While it lives, a rebuild stops a little past the beat last given to
        setLimit() and leaves the settings after that for the next one: up to
        that beat, conversions between beats, times and bars answer as a whole
        rebuild makes them, but the times of the settings beyond (and so the
        look-ups of a setting by time) are stale. For filling a map change by
        change in order of beat, where each change looks at the map only up to
        the next one; without it every change in the middle of a long map
        would work out the whole tail again. It ends with the whole rebuild. */
    class ScopedBuildLimit
    {
    public:
        explicit ScopedBuildLimit(TempoSequence& sequenceToLimit) noexcept;
        ~ScopedBuildLimit();
        ScopedBuildLimit(const ScopedBuildLimit&) = delete;
        ScopedBuildLimit& operator=(const ScopedBuildLimit&) = delete;

        /** Builds on at once when the map does not yet reach the beat. */
        void setLimit(double beat);
        /** Builds every setting now (for a step that reads the times of all
            of them), keeping the limit for the rebuilds after. */
        void buildAll();

    private:
        TempoSequence& sequence;
    };

    /** How many rebuilds have actually run, for checking that batching works. */
    int getNumRebuildsDone() const noexcept { return numRebuildsDone; }

    //==============================================================================
    /** Whether editing a tempo keeps clips at their bars (a machine-wide setting). */
    static bool isRemapOnTempo() noexcept;
    static void setRemapOnTempo(bool shouldRemap);

private:
    Edit* edit = nullptr;
    VOKA::RefCountedArray<TempoSetting> settings { 8 };
    // Held by value and rebuilt in place: a rebuild reuses the room the last
    // one left instead of allocating every section anew.
    std::vector<TempoSection> sections;
    // As the last rebuild left them, per setting: the index of its first
    // section, and the running time, beat and quarter-note count at its start.
    std::vector<int> firstSectionOf;
    std::vector<double> timeAt, beatAt, ppqAt;
    int batchDepth = 0;
    // The earliest setting a held-back rebuild asked for; INT_MAX for none.
    int heldRebuildFrom = INT_MAX;
    int numRebuildsDone = 0;
    // While a build limit lives: the beat a rebuild must reach, and the first
    // setting the last rebuild left unbuilt (INT_MAX when none is).
    bool buildLimited = false;
    double buildLimitBeat = 0.0;
    int unbuiltFrom = INT_MAX;

    void copySettingsFrom(const TempoSequence& other);
    void releaseSettings();
    static void leaveSelection(TempoSetting* setting);
    int indexOfSectionAt(double time) const noexcept;
};
