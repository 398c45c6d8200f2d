#pragma once

#include "filters/AudioFilter.h"
#include "filters/vst/VSTPluginHost.h"
#include "filters/vst/VSTPluginType.h"
#include "library/core/File.h"
#include "library/core/MemoryBlock.h"
#include "library/core/Mutex.h"
#include "library/core/StringArray.h"
#include "library/core/Timer.h"
#include "platform/vst/VstInterface.h"
#include "playback/SampleBuffer.h"

#include <atomic>
#include <bitset>
#include <memory>
#include <string>
#include <vector>

class TempoSequencePosition;
class VSTPlugin;
namespace VOKA
{
class Path;
}

/** One of the plug-in's own parameters as an automatable parameter: a
    value set here goes on to the plug-in. */
class VSTAutomatableParameter : public AutomatableParameter
{
public:
    VSTAutomatableParameter(const VOKA::String& name, VSTPlugin* owner, int index);

    void setValue(float value, bool isUserChange) override;
    VOKA::String getTextForValue(float value) override;

    /** Takes the plug-in's own value, sending nothing back. */
    void followPluginValue();
    int getParameterIndex() const noexcept { return parameterIndex; }

private:
    VSTPlugin& plugin;
    int parameterIndex;
};

/** "dry level" and "wet level": mixing levels the processing reads each block. */
class VSTWetDryAutomatableParam : public AutomatableParameter
{
public:
    VSTWetDryAutomatableParam(const VOKA::String& name, VSTPlugin* owner);
    VOKA::String getTextForValue(float value) override;
};

/** The filter that hosts one instance of a VST 2 plug-in.

    Every call into the plug-in outside the block processing goes through
    dispatch(), under pluginLock, and an exception thrown by plug-in code is
    caught there: on the message thread the user chooses between carrying on
    and quitting, elsewhere it is only logged. The block processing never
    waits for pluginLock: what it cannot do at once (a reset, automation
    values) waits for the next block. */
class VSTPlugin : public AudioFilter, public VSTPluginHost, private VOKA::Timer
{
public:
    /** A new filter for the scanned plug-in with that identifier; the instance is made at once. */
    explicit VSTPlugin(const VOKA::String& filename);
    /** A saved filter: the instance waits for editAttached. */
    explicit VSTPlugin(const VOKA::XmlElement& state);
    /** A filter on an instance the caller made and keeps (fuzzing, benchmarks): it is never handed back. */
    VSTPlugin(AEffect* instanceOwnedByCaller, const VOKA::String& displayName);
    ~VSTPlugin() override;

    //==============================================================================
    /** The guarded dispatcher call. */
    std::intptr_t dispatch(int opcode, int index, std::intptr_t value, void* ptr, float opt);

    AEffect* getEffect() const noexcept { return effect; }
    /** Held around every call made through dispatch (the editor window's calls too). */
    const VOKA::Mutex& getPluginLock() const noexcept { return pluginLock; }
    int getUniqueId() const noexcept { return uid; }
    int getPluginVersion() const noexcept { return effect != nullptr ? effect->version : 0; }
    int getNumInputs() const noexcept { return effect != nullptr ? std::max(0, (int) effect->numInputs) : 0; }
    int getNumOutputs() const noexcept { return effect != nullptr ? std::max(0, (int) effect->numOutputs) : 0; }
    int getNumPluginParameters() const noexcept { return effect != nullptr ? std::max(0, (int) effect->numParams) : 0; }
    int getNumPrograms() const noexcept { return effect != nullptr ? std::max(0, (int) effect->numPrograms) : 0; }
    bool hasEditor() const noexcept { return hasFlag(effFlagsHasEditor); }
    bool canMono() const noexcept { return hasFlag(effFlagsCanMono); }
    bool canReplacing() const noexcept { return hasFlag(effFlagsCanReplacing); }
    bool usesChunks() const noexcept { return hasFlag(effFlagsProgramChunks); }
    /** The editor's size from effEditGetRect; false without one. */
    bool getEditorRect(int& width, int& height);
    VOKA::Component* getEditorWindow() const noexcept { return editorWindow; }
    void setEditorWindow(VOKA::Component* w) noexcept { editorWindow = w; }
    int getEditorLocked() const noexcept { return editorLocked; }
    void setEditorLocked(int locked) noexcept { editorLocked = locked; }

    void setSampleRate(double rate);
    void setBlockSize(int size);
    void setMainsOn(bool on);
    bool isMainsOn() const noexcept { return mainsOn.load(); }

    VSTPluginType* getPluginType();
    VOKA::File getPluginFile();
    void repaintEditor();

    //==============================================================================
    // AudioFilter
    SelectableClass* getSelectableClass() override;
    VOKA::String getSelectableDescription() override { return name + " (VST plug-in)"; }
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;
    void editAttached() override;
    VOKA::String getName() const override { return name; }
    VOKA::String getTipText() const override { return name + "$vstfilter"; }
    VOKA::Component* createFilterComponent() override;
    /** The box's colour: the scheme's synthesiser or plug-in background. */
    VOKA::Colour getColour() const override;
    /** The box's icon (the caller owns it). */
    static VOKA::Path* createIcon();
    void initialise(double sampleRate, int blockSize) override;
    void reinitialise() override;
    void deinitialise() override;
    void reset() override;
    void suspendProcessing() override { setMainsOn(false); }
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;
    int getNumOutputChannelsGivenInputs(int numInputChannels) override;
    bool needsProcessingWithoutInput() override;
    void getChannelNames(VOKA::StringArray* inputNames, VOKA::StringArray* outputNames) override;
    bool takesAudioInput() override;
    bool wantsMidiInput() override;
    bool isSynth() override;
    double getLatencySeconds() const override;
    bool getNameForMidiProgram(int program, VOKA::String& nameOut) override;
    bool hasFailedToLoad() const override { return effect == nullptr; }
    void setEnabled(bool shouldBeEnabled) override;
    void parameterValuesChanged() override;
    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

    /** The instance's own calls into the host. */
    std::intptr_t handleHostCallback(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                     float opt) override;

    //==============================================================================
    // Parameters
    int getNumParametersOfPlugin() const noexcept { return getNumPluginParameters(); }
    float getPluginParameter(int index);
    void setPluginParameter(int index, float value);
    /** Through the parameter object when there is one (recording sees it). */
    void setParameterValue(int index, float value);
    VOKA::String getParameterName(int index);
    bool canParameterBeAutomated(int index);
    /** The objects by plug-in index (null where a parameter has none). */
    const std::vector<VSTAutomatableParameter*>& getParametersByIndex() const noexcept { return parametersByIndex; }
    AutomatableParameter* getDryLevel() const noexcept { return dryLevel.get(); }
    AutomatableParameter* getWetLevel() const noexcept { return wetLevel.get(); }
    static constexpr int maxParameterObjects = 1024;

    //==============================================================================
    // State: banks, programs and chunks
    bool loadFromFxbData(const VOKA::MemoryBlock& data);
    /** False (with a log line and a bubble) when a chunk is over the limit: the data then holds an empty chunk. */
    bool saveToFxbData(VOKA::MemoryBlock& dest, bool asBank, int maxChunkMegabytes);
    bool loadFxbFile(const VOKA::File& file);
    bool saveFxbFile(const VOKA::File& file);
    /** False when the plug-in's chunk is over the limit (dest unchanged). */
    bool getChunk(VOKA::MemoryBlock& dest, bool isPreset, int maxMegabytes);
    void setChunk(const void* data, int size, bool isPreset);
    int getCurrentProgram();
    void setCurrentProgram(int index, bool notify);
    VOKA::String getProgramName(int index);
    VOKA::String getCurrentProgramName();
    void setCurrentProgramName(const VOKA::String& newName);
    void cacheProgramNames();
    VOKA::MemoryBlock captureProgramState();
    void restoreProgramState(const VOKA::MemoryBlock& state);
    const VOKA::StringArray& getProgramNameCache() const noexcept { return programNameCache; }

    static constexpr int editChunkLimitMegabytes = 12;
    static constexpr int fileChunkLimitMegabytes = 512;

    //==============================================================================
    /** Refreshes the time information plug-ins read for the next block. */
    static void updateTimeInfo(TempoSequencePosition& position, double editTime, int numSamples) noexcept;
    static VstTimeInfo& getSharedTimeInfo() noexcept;

    /** Messages dropped because a block held more than the lists have room for. */
    int getNumDroppedEvents() const noexcept { return droppedEvents.load(); }
    static constexpr int maxEventsPerBlock = 4096;

    /** Tests: the process calls while the next reset is due; the idle timer's period. */
    bool isResetPending() const noexcept { return resetPending.load(); }
    bool isIdleTimerRunning() const noexcept { return isTimerRunning(); }
    int getIdleTimerPeriodMs() const noexcept { return idleTimerPeriodMs; }
    void idleTimerTickForTesting() { timerTick(); }

    /** Sorts events by delta frames, equal ones kept in order, without allocating. */
    static void sortEvents(VstEvent** events, int numEvents) noexcept;

private:
    VOKA::Mutex pluginLock;
    VOKA::String filename;
    std::string pluginFolder;
    VSTPluginType::Ptr pluginType;
    int uid = 0;
    AEffect* effect = nullptr;
    VOKA::Component* editorWindow = nullptr;
    bool instanceCreated = false, callerOwnsEffect = false;
    std::atomic<bool> mainsOn { false };
    bool needsNoteReset = false;
    bool pluginFileMissing = false;
    std::bitset<128> notesOn;
    std::bitset<17> channelsUsed;
    VOKA::StringArray programNameCache;
    int editorLocked = 0;
    bool synthColour = false;
    bool midiCanDoAsked = false;
    std::atomic<bool> wantsMidi { false };

    // the event list handed to the plug-in: header and pointers, and the events
    std::vector<std::intptr_t> eventListMemory;
    std::vector<VstMidiEvent> eventStructs;
    int numEventSlots = 0;

    // what the plug-in sent, waiting for the next block: fixed room, no allocation
    struct OutEvent
    {
        VOKA::uint8 data[3];
        int size;
        int deltaFrames;
    };
    std::vector<OutEvent> midiOut;
    int numMidiOut = 0;
    VOKA::Mutex midiOutLock;
    std::atomic<int> droppedEvents { 0 };
    int droppedLogged = 0;

    int blockSize = 0;
    std::unique_ptr<VOKA::XmlElement> pendingState;
    double sampleRate = 44100.0;
    SampleBuffer scratch { 16, 1 };
    std::vector<VSTAutomatableParameter*> parametersByIndex;
    AutomatableParameterPtr dryLevel, wetLevel;

    // held by the block processing; a chunk is read under it (try-entered by the audio thread)
    VOKA::Mutex processLock;
    std::atomic<bool> resetPending { false };
    // automation values that found pluginLock taken, for the next block
    std::unique_ptr<std::atomic<float>[]> pendingValues;
    std::atomic<bool> anyPendingValue { false };
    std::atomic<bool> idleTimerAsked { false }, automateAsked { false }, displayAsked { false };
    int idleTimerPeriodMs = 0;

    static std::atomic<bool> reportingPluginError;

    // The edit's tempo changes as they stood at the last graph build: plug-ins
    // ask for the tempo from the audio thread or their own threads, which must
    // never walk the edit's live sequence nor wait for the message thread.
    struct TempoPoint
    {
        double startTime, bpm;
    };
    std::vector<TempoPoint> tempoSnapshot;
    std::atomic<bool> tempoSnapshotBusy { false };
    std::atomic<std::intptr_t> lastTempoAnswer { 0 };
    void refreshTempoSnapshot();
    std::intptr_t tempoAt(double seconds) noexcept;

    bool hasFlag(int flag) const noexcept { return effect != nullptr && (effect->flags & flag) != 0; }
    void makeLevelParameters();
    void createPluginInstance();
    void buildParameterObjects();
    void reportPluginError(const VOKA::String& context);
    void toggleFirstParameter();
    void resetMains();
    bool applyPendingValues();
    void startIdleTimer();
    void refreshDisplay();
    void timerTick() override;

    void ensureEventCapacity(int n);
    void freeEventList();
    VstEvents* eventList() noexcept { return reinterpret_cast<VstEvents*>(eventListMemory.data()); }
    void sendMidiToPlugin(MidiMessageArray& midi, int numSamples);
    void queuePluginMidiOutput(const VstEvents* events);
    void appendEvent(int& count, int delta, const VOKA::uint8* bytes, int size);

    bool loadBankOrProgram(const VOKA::uint8* data, VOKA::int64 size);
    bool applyProgramRecord(const VOKA::uint8* data, VOKA::int64 size, VOKA::int64 offset, bool magicReversed);
    void writeProgramRecord(VOKA::uint8* dest, int numParams);

    VSTPlugin(const VSTPlugin&) = delete;
    VSTPlugin& operator=(const VSTPlugin&) = delete;
};
