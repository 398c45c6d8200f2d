#pragma once

#include "filters/AudioFilter.h"
#include "library/core/Mutex.h"
#include "library/core/ReferenceCountedObject.h"
#include "library/core/ReferencePtr.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "library/core/XmlElement.h"
#include "library/graphics/Colour.h"
#include "model/MediaId.h"
#include "model/Selectable.h"
#include "playback/MidiMessageArray.h"

#include <atomic>
#include <memory>
#include <vector>

class Edit;
class RackFilter;
class RackNode;
class SampleBuffer;

/** One wire of a rack: from a pin of a filter (or of the rack's inputs, the
    null id) to a pin of a filter (or of the rack's outputs, the null id). A
    filter inside a rack is named by the id (item = its filter id, project 0). */
struct FilterConnection
{
    MediaId source, destination;
    int sourcePin = 0, destPin = 0;

    bool operator==(const FilterConnection& o) const noexcept
    {
        return source == o.source && destination == o.destination && sourcePin == o.sourcePin && destPin == o.destPin;
    }
};

/** A filter graph the user wires by hand and uses as one filter: its filters
    with their positions in the rack editor, named input and output channels
    (index 0 of each is the MIDI channel) and the connections between pins.
    Pin 0 is MIDI, pin k is audio channel k - 1, for the filters and the rack
    alike. Each edit keeps a list of racks, saved as RACKFILTER elements.

    The rack sounds where RackFilters in the tracks' chains hand it their
    blocks: its graph runs once per audio block however many rack filters use
    it, pulled from the rack's outputs backwards.

    Threads: every change happens on the message thread. The audio thread
    only reads the render graph, which is built on the message thread (when
    the wiring changes or a user comes or goes) and swapped in under `lock`,
    so nothing allocates on the audio thread and the lock only ever guards a
    swap, a store or one block's render. */
class RackFilterType : public Selectable, public VOKA::ReferenceCountedObject
{
public:
    /** A side holds at most this many channel names when added by hand; a file may hold more. */
    static constexpr int maxChannelNames = 24;
    /** The most channels a side renders, whatever a file names. */
    static constexpr int maxRenderChannels = 256;

    /** From a RACKFILTER element, or an empty rack with the default channels
        when the element is null or not a RACKFILTER. The caller adds the rack
        to its edit. */
    RackFilterType(const VOKA::XmlElement* rackXml, Edit* edit);
    ~RackFilterType() override;

    //==============================================================================
    SelectableClass* getSelectableClass() override;
    VOKA::String getSelectableDescription() override { return "Rack Filter"; }
    /** The rows of the rack's panel: renames, deletes (after asking), manages
        presets and channels through menus and dialogues. */
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    /** The name for "name", else the property's own name (a button's text). */
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;

    Edit* getEdit() const noexcept { return edit; }
    /** The id a rack filter refers to its rack by. */
    int getId() const noexcept { return id; }
    VOKA::String getName() const { return name; }
    /** Does not make the name unique. */
    void setName(const VOKA::String& newName);
    VOKA::Colour getColour() const noexcept { return colour; }
    void setColour(VOKA::Colour newColour);

    /** The RACKFILTER element; the caller owns it. */
    VOKA::XmlElement* createXml() const;

    /** The "id" text as the file holds it: hexadecimal, 4 bits a character,
        only the low 32 bits kept. */
    static int parseId(const VOKA::String& text) noexcept;

    /** Tells the listeners and marks the edit changed; with rebuildRenderOrder
        also asks for a playback rebuild and rebuilds the render graph. */
    void markChanged(bool rebuildRenderOrder);

    //==============================================================================
    // Filters

    /** False for null, rack filters and patch bays. */
    static bool canContainFilter(const AudioFilterPtr& filter);
    void addFilter(const AudioFilterPtr& filter, float x, float y, bool wireIfFirst);
    void removeFilter(const AudioFilterPtr& filter);
    /** As one undoable step through the edit's undo manager when the rack is
        one of its edit's racks; directly otherwise. */
    void addFilter(const AudioFilterPtr& filter, float x, float y, bool wireIfFirst, bool undoable);
    void removeFilter(const AudioFilterPtr& filter, bool undoable);
    /** Puts a filter back where it was taken from: at index (clamped), with
        its position and those of its wires whose pins still exist. */
    void insertFilter(const AudioFilterPtr& filter, int index, float x, float y,
                      const std::vector<FilterConnection>& wires);
    int indexOfFilter(const AudioFilter* filter) const noexcept;
    bool containsFilter(const AudioFilter* filter) const noexcept { return indexOfFilter(filter) >= 0; }
    int getNumFilters() const noexcept { return (int) filters.size(); }
    AudioFilterPtr getFilter(int index) const;
    float getFilterX(int index) const noexcept;
    float getFilterY(int index) const noexcept;
    /** Proportions of the editor, each clamped to 0..1. */
    void setFilterPosition(int index, float x, float y, bool notify);
    /** The rack's filter with the same id (from the last), or null. */
    AudioFilter* findFilterInRack(const MediaId& filterId) const;

    /** The id a filter has inside a rack. */
    static MediaId getMediaIdOf(const AudioFilter& filter) noexcept { return MediaId(filter.getFilterId(), 0); }

    //==============================================================================
    // Connections; a null filter stands for the rack's inputs (as source) or outputs (as destination).

    bool isConnectionAllowed(const AudioFilterPtr& source, int sourcePin, const AudioFilterPtr& dest,
                             int destPin) const;
    /** Appends the connection when allowed and not there yet. */
    void addConnection(const AudioFilterPtr& source, int sourcePin, const AudioFilterPtr& dest, int destPin);
    /** Removes the newest identical connection, if any. */
    void removeConnection(const AudioFilterPtr& source, int sourcePin, const AudioFilterPtr& dest, int destPin);
    /** As one undoable step when the rack is one of its edit's racks; directly otherwise. */
    void addConnection(const AudioFilterPtr& source, int sourcePin, const AudioFilterPtr& dest, int destPin,
                       bool undoable);
    void removeConnection(const AudioFilterPtr& source, int sourcePin, const AudioFilterPtr& dest, int destPin,
                          bool undoable);
    /** By ids, for the undo commands: false when a filter it names is not in
        the rack, or nothing changed. */
    bool addConnection(const FilterConnection& connection);
    bool removeConnection(const FilterConnection& connection);
    bool containsConnection(const FilterConnection& connection) const;
    /** The wires that start or end at the filter, oldest first. */
    std::vector<FilterConnection> getConnectionsOf(const AudioFilter& filter) const;
    static FilterConnection makeConnection(const AudioFilter* source, int sourcePin, const AudioFilter* dest,
                                           int destPin) noexcept;

    /** The edit's first rack with the id, or null. */
    static VOKA::ReferencePtr<RackFilterType> findRackWithId(Edit* edit, int rackId);
    /** Whether undo steps can find the rack again in its edit's list. */
    bool isInEdit() const;
    int getNumConnections() const noexcept { return (int) connections.size(); }
    FilterConnection getConnection(int index) const;
    /** The distinct filters the filter's connections lead to. */
    VOKA::RefCountedArray<AudioFilter> getFiltersFedBy(const AudioFilterPtr& filter) const;
    /** Whether from reaches to through the connections, looking at most 100 levels deep. */
    bool feedsInto(const AudioFilterPtr& from, const AudioFilterPtr& to, int depth) const;
    /** Drops the wires from or to rack channels that do not exist. */
    void removeInvalidConnections();

    //==============================================================================
    // Channels

    const VOKA::StringArray& getInputNames() const noexcept { return inputNames; }
    const VOKA::StringArray& getOutputNames() const noexcept { return outputNames; }
    bool getInputMidiFlag(int index) const noexcept;
    bool getOutputMidiFlag(int index) const noexcept;
    /** A negative index appends; nothing at maxChannelNames names. */
    void addInputChannel(int index, const VOKA::String& channelName);
    void addOutputChannel(int index, const VOKA::String& channelName);
    void removeInputChannel(int index);
    void removeOutputChannel(int index);
    /** A channel's identity for as long as the rack lives: it stays with the
        channel when channels before it come or go, and no other channel of
        any rack gets it. Not saved. 0 for a pin that names no channel. */
    int getChannelId(bool inputs, int pin) const noexcept;
    /** The pin of the channel with that identity now; -1 once it has gone. */
    int findChannelPin(bool inputs, int channelId) const noexcept;
    /** A name of blanks is stored as "unnamed". */
    void renameInputChannel(int index, const VOKA::String& channelName);
    void renameOutputChannel(int index, const VOKA::String& channelName);

    /** A new rack in the edit's list holding just the filter, its channels
        named after the filter's and wired straight through. */
    static VOKA::ReferencePtr<RackFilterType> createWrapperRack(const AudioFilterPtr& filter, Edit* edit);

    /** Counts the edit's rack filters that use this rack. */
    void countInstances();
    int getInstanceCount() const noexcept { return instanceCount.load(std::memory_order_relaxed); }

    //==============================================================================
    // Processing

    /** A rack filter is prepared for playback: the first user prepares the rack's filters. */
    void initialise(RackFilter* user, double sampleRate, int blockSize);
    /** A rack filter is released; after the last the rack's filters are released. */
    void release(RackFilter* user);
    int getNumUsers() const;

    /** One rack filter's block (audio thread). With one user the block's
        input is heard in the same block; with several, the graph runs on what
        they all sent during the previous block. A block longer than the
        prepared size is processed in pieces. */
    void processBlock(double editTime, SampleBuffer* buffer, int startSample, int numSamples, int leftInPin,
                      float leftInGain, int rightInPin, float rightInGain, int leftOutPin, float leftOutGain,
                      int rightOutPin, float rightOutGain, MidiMessageArray* midi, double unusedTime, float dryGain,
                      SampleBuffer* dryDelay, int* dryDelayPosition);

    /** The single latency of every path from the inputs to the outputs (0
        when there is none or they differ), plus one block when several rack
        filters use the rack. */
    double getLatencySeconds() const;
    double getPathLatency() const;

    void updateParametersFromAutomation(double editTime);

    /** Called once before each audio block (device callback or renderer):
        a rack runs once per counter value. */
    static void advanceBlockCounter() noexcept;
    static VOKA::int64 getRenderBlockNumber() noexcept;

    /** Exchanges channels 0 and 1 of the range with the delay line at
        *position, which advances and wraps: the dry signal comes out the
        line's length late. */
    static void delayDryPath(SampleBuffer& buffer, int startSample, int numSamples, SampleBuffer* delayLine,
                             int* position) noexcept;

    /** The number of render channels of each side. */
    int getNumRackInputBufferChannels() const;
    int getNumRackOutputBufferChannels() const;
    /** How many times the render graph was built (tests). */
    int getNumGraphBuilds() const noexcept { return graphBuilds; }

    //==============================================================================
    // Presets, kept in the user settings under "RackPresets"

    static int getNumPresets();
    static VOKA::String getPresetName(int index);
    /** A new rack for the edit with a fresh id, or null; the caller adds it to the edit. */
    static VOKA::ReferencePtr<RackFilterType> createFromPreset(int index, Edit* edit);
    static void addPreset(const VOKA::ReferencePtr<RackFilterType>& rack);
    static void removePreset(int index);

private:
    struct RenderGraph;
    struct EditWatcher;

    Edit* const edit;
    VOKA::String name;
    int id = 0;
    std::vector<AudioFilterPtr> filters;
    std::vector<float> filterX, filterY;
    std::vector<FilterConnection> connections;
    std::vector<RackFilter*> users;
    std::atomic<int> instanceCount { 0 };
    VOKA::StringArray inputNames, outputNames;
    std::vector<bool> inputMidiFlags, outputMidiFlags;
    // one per channel name; read and changed on the message thread only
    std::vector<int> inputChannelIds, outputChannelIds;
    // the filters this rack has prepared for playback (it is one user of each)
    std::vector<AudioFilterPtr> preparedFilters;

    std::unique_ptr<RenderGraph> graph;
    MidiMessageArray midiOut, midiIn;
    VOKA::int64 lastBlock = -1;
    double sampleRate = 0.0;
    int blockSize = 0;
    VOKA::Mutex lock;
    std::atomic<int> needsRebuild { 1 };
    int graphBuilds = 0;
    bool loggedChannelLimit = false;
    VOKA::Colour colour;
    std::unique_ptr<EditWatcher> editWatcher;

    void readFrom(const VOKA::XmlElement& rackXml);
    void deleteAfterAsking();
    void managePresets();
    void askForNewChannel(bool inputs);
    /** The menu of a side's audio channels; the chosen index, or 0 for none. */
    int chooseAudioChannel(bool inputs) const;
    /** Every rack filter of the edit that runs this rack leaves its chain. */
    void removeInstancesFromEdit();
    void makeNameUnique(const VOKA::String& storedName);
    void appendFilter(const AudioFilterPtr& filter, float x, float y);
    void setConnections(std::vector<FilterConnection> newConnections);
    void setChannels(bool inputs, VOKA::StringArray names, std::vector<bool> flags);
    /** Gives each channel without an identity a new one. */
    void identifyNewChannels();
    bool pinExistsOnSource(const AudioFilter* source, int pin) const;
    bool pinExistsOnDest(const AudioFilter* dest, int pin) const;

    /** Builds the render graph for the current wiring outside the lock and swaps it in. */
    void rebuildGraph();
    std::unique_ptr<RenderGraph> buildGraph() const;
    void prepareNewFilters();
    void processPiece(bool runGraph, double editTime, SampleBuffer* buffer, int startSample, int numSamples,
                      int leftInPin, float leftInGain, int rightInPin, float rightInGain, int leftOutPin,
                      float leftOutGain, int rightOutPin, float rightOutGain, MidiMessageArray* midi, float dryGain,
                      SampleBuffer* dryDelay, int* dryDelayPosition);
    void takeInputs(SampleBuffer& buffer, int startSample, int numSamples, int leftInPin, float leftInGain,
                    int rightInPin, float rightInGain, bool add) noexcept;
    void pullOutputs(double editTime);
    void trackSide(SampleBuffer& buffer, int startSample, int numSamples, int leftOutPin, float leftOutGain,
                   int rightOutPin, float rightOutGain, float dryGain, SampleBuffer* dryDelay,
                   int* dryDelayPosition) noexcept;
    void handBackMidi(MidiMessageArray& midi);

    RackFilterType(const RackFilterType&) = delete;
    RackFilterType& operator=(const RackFilterType&) = delete;
};

using RackFilterTypePtr = VOKA::ReferencePtr<RackFilterType>;
