#pragma once

#include "library/core/RefCountedArray.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/core/Mutex.h"
#include "library/core/String.h"
#include "library/core/Timer.h"
#include "library/core/UndoableAction.h"
#include "library/core/XmlElement.h"
#include "model/AutomatableParameter.h"
#include "model/MediaId.h"

#include <atomic>
#include <memory>
#include <vector>

class Edit;
class Track;
class Clip;
class FilterList;
class SampleBuffer;
class MidiMessageArray;
class AudioNode;

/** One filter in a chain: the track's volume and pan, its meter, effects and
    instruments. Kinds not built yet keep their FILTER element as read and
    write it back unchanged, so no edit loses its plug-ins or effects.

    Every filter holds its automatable parameters and the time-ordered list of
    value changes through which their curves reach the processing. */
class AudioFilter : public VOKA::ReferenceCountedObject
{
public:
    /** The kept-state form: the whole element is written back as read. */
    explicit AudioFilter(const VOKA::XmlElement& filterElement);
    ~AudioFilter() override;

    int getFilterId() const noexcept { return filterId; }
    VOKA::String getType() const { return type; }
    virtual VOKA::String getName() const { return name; }
    bool isEnabled() const noexcept { return enabled; }
    virtual void setEnabled(bool shouldBeEnabled);
    virtual double getLatencySeconds() const { return 0.0; }
    virtual bool hasFailedToLoad() const { return false; }
    virtual bool getNameForMidiNote(int /*note*/, int /*channel*/, VOKA::String& /*nameOut*/) { return false; }
    virtual bool getNameForMidiProgram(int /*program*/, VOKA::String& /*nameOut*/) { return false; }

    /** The owning edit has finished loading. */
    virtual void editAttached() {}

    Edit* getEdit() const noexcept { return edit; }
    Track* getTrack() const noexcept { return track; }
    /** The clip whose chain holds the filter, or null. */
    Clip* getOwnerOfList() const noexcept { return clip; }
    FilterList* getOwningList() const noexcept { return owningList; }
    void setOwner(Edit* newEdit, Track* newTrack, Clip* newClip);
    void setOwningList(FilterList* list) noexcept { owningList = list; }
    /** The edit's master volume or one of its master filters. */
    bool isMasterFilter() const noexcept { return edit != nullptr && track == nullptr && clip == nullptr; }

    /** A new unique id, as pasting a copy of a filter needs. */
    void giveNewId();

    /** The filter's own element, without the id. */
    virtual VOKA::XmlElement* createXml() const;
    /** Null leaves the settings as they are. */
    virtual void restoreFromXml(const VOKA::XmlElement* state);
    /** The element with the "id" last (kept-state filters keep theirs where it was). */
    VOKA::XmlElement* createXmlWithId() const;
    void restoreParameters(const VOKA::XmlElement* state, bool readId);

    //==============================================================================
    // Automation
    void addAutomatableParameter(AutomatableParameter* p);
    int getNumParameters() const noexcept { return parameters.size(); }
    AutomatableParameter* getParameter(int index) const noexcept { return parameters[index]; }
    AutomatableParameter* getParameterByName(const VOKA::String& parameterName) const;
    void takeOwnershipOfParameters();

    bool hasAutomation() const noexcept { return automationFlag.load() != 0; }
    /** Processed within the last 150 ms. */
    bool isActive() const noexcept;
    void setAutomationTime(double editTime);
    virtual void updateParametersFromAutomation(double editTime);

    /** Samples every parameter's curve into the list of timed changes. The new
        list is made outside the lock and only swapped in under it. */
    void rebuildTimedChanges();
    int getNumTimedChanges() const;
    TimedParameterChange getTimedChange(int index) const;

    /** The latency between this filter and the output. */
    double getLatencyToOutput() const;

    void triggerDeferredUpdate();
    void handleDeferredUpdate();
    void cancelDeferredUpdate()
    {
        rebuildPending = false;
        deferredUpdateTimer.stopTimer();
    }
    /** A curve changed: the next deferred update follows the curves again. */
    void markRebuildPending() noexcept { rebuildPending = true; }
    bool isRebuildPending() const noexcept { return rebuildPending; }

    /** Tells listeners of the new parameter values. */
    virtual void parameterValuesChanged();
    virtual void changed();

    /** The per-block entry on the audio thread: applies the timed changes
        that fall inside the block after processing it. */
    void processNextBlock(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                          double midiTimeOffset, double editTime, double sampleRate);
    virtual void applyToBuffer(SampleBuffer*, int /*startSample*/, int /*numSamples*/, MidiMessageArray*,
                               double /*midiTimeOffset*/, double /*editTime*/)
    {}

    /** The live filter with that id, or null. */
    static AudioFilter* findFilterWithId(int filterId);

    /** Gives every FILTER element below the element a new "id". */
    static void giveFiltersNewIds(VOKA::XmlElement& element);

    static int createNewFilterId();

protected:
    /** A built filter of the type with a new id; its own state comes from restoreFromXml. */
    explicit AudioFilter(const VOKA::String& type);

    VOKA::String type, name;
    bool enabled = true;

private:
    std::unique_ptr<VOKA::XmlElement> state;
    int filterId = 0;
    Edit* edit = nullptr;
    Track* track = nullptr;
    Clip* clip = nullptr;
    FilterList* owningList = nullptr;

    VOKA::RefCountedArray<AutomatableParameter> parameters;
    VOKA::Mutex lock;
    std::unique_ptr<std::vector<TimedParameterChange>> timedChanges, spareTimedChanges;
    std::vector<TimedParameterChange> rebuildStaging;
    int timedChangeIndex = 0;
    std::atomic<int> automationFlag { 0 };
    double automationTime = 0.0;
    bool rebuildPending = false;
    std::atomic<VOKA::uint32> lastProcessedMs { 0 };

    struct DeferredUpdateTimer : public VOKA::Timer
    {
        explicit DeferredUpdateTimer(AudioFilter& f) : owner(f) {}
        void timerTick() override
        {
            stopTimer();
            owner.handleDeferredUpdate();
        }
        AudioFilter& owner;
    };
    DeferredUpdateTimer deferredUpdateTimer { *this };

    void setId(int newId);
};

using AudioFilterPtr = VOKA::ReferencePtr<AudioFilter>;

//==============================================================================
/** A chain of filters owned by a track, a clip or the edit's master section.
    A clip's chain holds at most 5 filters, a track's 16, the master list 4. */
class FilterList
{
public:
    FilterList() = default;
    ~FilterList();

    void setOwner(Edit* edit, Track* track, Clip* clip);
    Edit* getEdit() const noexcept { return edit; }
    Track* getTrack() const noexcept { return track; }
    Clip* getClip() const noexcept { return clip; }

    int size() const noexcept { return filters.size(); }
    AudioFilter* getFilter(int index) const noexcept { return filters[index]; }
    int indexOf(const AudioFilter* f) const noexcept { return filters.indexOf(const_cast<AudioFilter*>(f)); }
    int getMaximumSize() const noexcept { return clip != nullptr ? 5 : (track != nullptr ? 16 : 4); }

    /** Appends a filter made from each FILTER child of the element. */
    void restoreFromXml(const VOKA::XmlElement& parent);
    /** Appends the FILTER element of each filter, in chain order. */
    void addToXml(VOKA::XmlElement& parent) const;

    /** Direct insertion; ignored for a null filter or a full list. */
    void insertFilter(AudioFilter* filter, int index);
    /** Direct, or as an undoable step through the edit's undo manager. */
    void insertFilter(const AudioFilterPtr& filter, int index, bool undoable);
    void removeFilter(AudioFilter* filter);
    void removeFilter(int index, bool undoable);
    void removeFilter(AudioFilter* filter, bool undoable);
    void clear();
    void clear(bool undoable);

    double getTotalLatencySeconds() const;

    /** The chain's nodes after input, in list order; the result is owned by
        the caller. The first filter's node adds anti-denormal noise when asked. */
    AudioNode* createAudioNodes(AudioNode* input, bool addAntiDenormalNoise);

private:
    VOKA::RefCountedArray<AudioFilter> filters;
    Edit* edit = nullptr;
    Track* track = nullptr;
    Clip* clip = nullptr;

    void notifyOwners();

    FilterList(const FilterList&) = delete;
    FilterList& operator=(const FilterList&) = delete;
};

//==============================================================================
/** Inserts a filter into a list found again by its owner each time. */
class InsertFilterCommand : public VOKA::UndoableAction
{
public:
    InsertFilterCommand(FilterList& list, const AudioFilterPtr& filter, int index);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 500; }

    Edit* edit;
    int trackIndex, index, insertedIndex;
    MediaId clipId;
    AudioFilterPtr filter;
    std::unique_ptr<VOKA::XmlElement> state;
};

class RemoveFilterCommand : public VOKA::UndoableAction
{
public:
    RemoveFilterCommand(FilterList& list, int index);
    bool perform() override;
    bool undo() override;
    int getCostUnits() override { return 500; }

    Edit* edit;
    int trackIndex, index, insertedIndex;
    MediaId clipId;
    std::unique_ptr<VOKA::XmlElement> state;
};

//==============================================================================
namespace FilterManager
{
/** The filter for a FILTER element, chosen by its "type"; null for an element
    that is not a FILTER. The filter keeps the element's id. */
AudioFilterPtr createFilterFromXml(const VOKA::XmlElement& filterElement);

/** A new FILTER element of the type, for the default filters of a track. */
AudioFilterPtr createNewFilter(const VOKA::String& type);
} // namespace FilterManager
