#pragma once

#include "library/graphics/Colour.h"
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
#include "model/Selectable.h"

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

namespace VOKA
{
class Component;
class StringArray;
} // namespace VOKA

/** One filter in a chain: the track's volume and pan, its meter, effects and
    instruments. Kinds not built yet keep their FILTER element as read and
    write it back unchanged, so no edit loses its plug-ins or effects.

    Every filter holds its automatable parameters and the time-ordered list of
    value changes through which their curves reach the processing. */
class AudioFilter : public Selectable, public VOKA::ReferenceCountedObject
{
public:
    /** The kept-state form: the whole element is written back as read. */
    explicit AudioFilter(const VOKA::XmlElement& filterElement);
    ~AudioFilter() override;

    int getFilterId() const noexcept { return filterId; }
    VOKA::String getType() const { return type; }
    virtual VOKA::String getName() const { return name; }
    bool isEnabled() const noexcept { return enabled.load(std::memory_order_relaxed); }
    virtual void setEnabled(bool shouldBeEnabled);
    virtual double getLatencySeconds() const { return 0.0; }
    virtual bool hasFailedToLoad() const { return false; }
    virtual bool getNameForMidiNote(int /*note*/, int /*channel*/, VOKA::String& /*nameOut*/) { return false; }
    virtual bool getNameForMidiProgram(int /*program*/, VOKA::String& /*nameOut*/) { return false; }

    //==============================================================================
    // Processing, as the playback graph asks for it. A filter of a kind not
    // built yet passes audio and MIDI through unchanged.

    /** Allocates the processing state for the first playback user. */
    virtual void initialise(double /*sampleRate*/, int /*blockSize*/) {}
    /** Every further user. */
    virtual void reinitialise() {}
    /** Frees the processing state after the last user. */
    virtual void deinitialise() {}
    /** Drops tails and delay lines (playback jumped). */
    virtual void reset() {}
    /** Processing stops for a while (a render is about to start or has ended). */
    virtual void suspendProcessing() {}
    virtual int getNumOutputChannelsGivenInputs(int numInputChannels) { return numInputChannels; }
    /** Adds the names of the audio channels going in and coming out to each
        list given: "Left" and "Right" unless the kind says otherwise. */
    virtual void getChannelNames(VOKA::StringArray* inputNames, VOKA::StringArray* outputNames);
    virtual bool needsProcessingWithoutInput() { return hasAutomation(); }
    virtual bool isSynth() { return false; }
    virtual bool takesAudioInput() { return !isSynth(); }
    virtual bool wantsMidiInput() { return false; }
    virtual bool canBeAddedToClip() { return true; }
    /** A copy that takes over its source's parameter objects answers true. */
    virtual bool shareParametersWith(AudioFilter* /*source*/) { return false; }

    /** A node that runs this filter on what input renders (the node owns
        input). A second use within one graph build runs on a copy made from
        the filter's state; null when no copy could be made, in which case
        input is left to the caller. */
    AudioNode* createAudioNode(AudioNode* input, bool addAntiDenormalNoise);
    /** Called once before each playback or render graph is built. */
    static void beginAudioNodeBuild();

    /** A node using the filter was prepared or released: the first user
        initialises, the last one deinitialises. */
    void initialiseForPlayback(double startTime, double sampleRate, int blockSize);
    void releaseFromPlayback();
    int getNumUsers() const noexcept { return numUsers; }
    int getNumCopies() const noexcept { return numCopies; }
    AudioFilter* getSourceFilter() const noexcept { return sourceFilter; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** An undo or redo brings a filter back into its edit only while this
        holds: false while something the filter uses outside itself (a rack
        filter's rack) is missing from the edit. */
    virtual bool canRejoinEdit() const { return true; }

    /** The owning edit has finished loading, or the filter joined an edit
        that had (setOwner). */
    virtual void editAttached() {}
    /** A project item this filter reads from may point at another file now. */
    virtual void sourceMediaChanged() {}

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
    /** Drops this filter's parameters and holds other's instead (a copy
        sharing its source's parameters). */
    void replaceParameters(const AudioFilter& other);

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

    /** Asks for handleDeferredUpdate about 10 ms later on the message
        thread. From any other thread only a flag is set, which the
        framework's dispatch timer picks up: a render thread must not touch
        the timer list. */
    void triggerDeferredUpdate();
    void handleDeferredUpdate();
    void cancelDeferredUpdate()
    {
        rebuildPending = false;
        updatePending.store(false, std::memory_order_relaxed);
        userChangePending.store(false, std::memory_order_relaxed);
        deferredUpdateTimer.stopTimer();
    }
    /** The user moved one of the parameters: the edit's content has changed,
        so that it is saved and the user asked before it is closed. Off the
        message thread only a flag is set, taken up by the deferred update. */
    void parameterChangedByUser();
    bool isDeferredUpdatePending() const noexcept { return updatePending.load(std::memory_order_relaxed); }
    /** A curve changed: the next deferred update follows the curves again. */
    void markRebuildPending() noexcept { rebuildPending = true; }
    bool isRebuildPending() const noexcept { return rebuildPending; }

    /** Tells listeners of the new parameter values. */
    virtual void parameterValuesChanged();
    void changed() override;

    //==============================================================================
    // Selection. Kinds not built yet share a plain class with the common rows.
    SelectableClass* getSelectableClass() override;
    VOKA::String getSelectableDescription() override { return getName(); }
    /** "enabled" here; the types add their own properties. */
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;

    /** The filter's box in a chain, owned by the caller: a name box unless the type has its own. */
    virtual VOKA::Component* createFilterComponent();
    /** The fill colour of the filter's box. */
    virtual VOKA::Colour getColour() const { return VOKA::Colour(0xffc4d4a8); }
    /** The help text of the filter's box. */
    virtual VOKA::String getTipText() const { return getName() + "$genericfilter"; }
    /** Opens the filter's editor window; a filter without one does nothing. */
    virtual void showEditor() {}

    /** Takes the filter out of the selection and, undoably, out of its edit. */
    void removeFromEdit();
    /** Undoably puts the replacement where this filter sits in its list. */
    void replaceInList(AudioFilter* replacement);
    /** After an undo put it back on a track: shows again the curve it showed. */
    void reshowAutomationCurve();
    /** A new filter of the source's settings with a new id, or null. */
    static VOKA::ReferencePtr<AudioFilter> createCopy(const AudioFilter& source);

    /** The per-block entry on the audio thread: applies the timed changes
        that fall inside the block after processing it. */
    void processNextBlock(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                          double midiTimeOffset, double editTime);
    virtual void applyToBuffer(SampleBuffer*, int /*startSample*/, int /*numSamples*/, MidiMessageArray*,
                               double /*midiTimeOffset*/, double /*editTime*/)
    {}

    /** The live filter with that id, or null. */
    static AudioFilter* findFilterWithId(int filterId);

    /** Gives every FILTER element below the element a new "id". */
    static void giveFiltersNewIds(VOKA::XmlElement& element);

    static int createNewFilterId();

    /** The filter id of a FILTER element: the item part of the id's text
        form ("0/4e", a project-0 id), or the decimal counter that older files
        hold ("78"); the default when there is none. */
    static int readFilterId(const VOKA::XmlElement& element, int defaultId);

    /** Sets "id" to the text form of the filter id. */
    static void writeFilterId(VOKA::XmlElement& element, int filterId);

    /** Whether f is a filter that has not been deleted. */
    static bool findLive(const AudioFilter* f);
    /** How many graph rebuilds changes of filters with copies have asked for so far. */
    static int getNumCopyRebuildsAsked() noexcept;

protected:
    /** A built filter of the type with a new id; its own state comes from restoreFromXml. */
    explicit AudioFilter(const VOKA::String& type);

    VOKA::String type, name;
    std::atomic<bool> enabled { true };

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
    std::atomic<bool> updatePending { false };
    std::atomic<bool> userChangePending { false };

    double sampleRate = 44100.0;
    int numUsers = 0, graphBuildStamp = -1, numCopies = 0;
    AudioFilter* sourceFilter = nullptr;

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
    void markEditChangedByUser();
    friend class FilterUpdateDispatcher;
};

using AudioFilterPtr = VOKA::ReferencePtr<AudioFilter>;

// The list that holds filters and the manager that makes them are used by
// every caller of the filter base.
#include "filters/FilterList.h"
#include "filters/FilterManager.h"
