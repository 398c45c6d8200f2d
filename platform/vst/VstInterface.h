/* The VST 2 plug-in interface as this host speaks it: the entry point, the
   effect structure a plug-in hands back, the events, the time information,
   pin properties and the editor rectangle, with the opcode and flag numbers
   the host sends and answers. Written for this host: the fields we never
   touch are only named for their size, found by probing real plug-ins.

   Every field that carries a pointer, and the value and answer of the
   dispatcher and of the host callback, are pointer-sized: a 32-bit answer
   would cut the addresses of the time information and the plug-in folder in
   half on a 64-bit machine.

   Plain C, so that plug-ins written in C build against it too. */
#ifndef BREVALUNE_PLATFORM_VST_VSTINTERFACE_H
#define BREVALUNE_PLATFORM_VST_VSTINTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct AEffect AEffect;

    /** The host callback: (effect, opcode, index, value, ptr, opt) -> answer. */
    typedef intptr_t (*VstHostCallback)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                        float opt);
    typedef intptr_t (*VstDispatcher)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                      float opt);
    typedef void (*VstProcess)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
    typedef void (*VstProcessDouble)(AEffect* effect, double** inputs, double** outputs, int32_t sampleFrames);
    typedef void (*VstSetParameter)(AEffect* effect, int32_t index, float value);
    typedef float (*VstGetParameter)(AEffect* effect, int32_t index);

    /** The exported entry: "VSTPluginMain", or "main" in older plug-ins. */
    typedef AEffect* (*VstEntryPoint)(VstHostCallback host);

/** 'VstP', the first field of every valid effect. */
#define kEffectMagic 0x56737450

    struct AEffect
    {
        int32_t magic;
        VstDispatcher dispatcher;
        /** Accumulating process call: adds to the outputs. */
        VstProcess process;
        VstSetParameter setParameter;
        VstGetParameter getParameter;
        int32_t numPrograms;
        int32_t numParams;
        int32_t numInputs;
        int32_t numOutputs;
        int32_t flags;
        intptr_t resvd1;
        /** The host's own pointer: the filter that owns the instance, null while
        it is created or examined. */
        intptr_t resvd2;
        /** Latency in samples. */
        int32_t initialDelay;
        int32_t unusedQualities[2];
        float unusedRatio;
        /** The plug-in's own pointers. */
        void* object;
        void* user;
        int32_t uniqueID;
        int32_t version;
        /** In-place process call: replaces the outputs. */
        VstProcess processReplacing;
        VstProcessDouble processDoubleReplacing;
        char future[56];
    };

    /* Effect flags. */
    enum
    {
        effFlagsHasEditor = 1,
        effFlagsCanMono = 8,
        effFlagsCanReplacing = 16,
        effFlagsProgramChunks = 32,
        effFlagsIsSynth = 256,
        effFlagsNoSoundInStop = 512
    };

    /* Dispatcher opcodes. */
    enum
    {
        effOpen = 0,
        effClose = 1,
        effSetProgram = 2,
        effGetProgram = 3,
        effSetProgramName = 4,
        effGetProgramName = 5,
        effGetParamLabel = 6,
        effGetParamDisplay = 7,
        effGetParamName = 8,
        effSetSampleRate = 10,
        effSetBlockSize = 11,
        effMainsChanged = 12,
        effEditGetRect = 13,
        effEditOpen = 14,
        effEditClose = 15,
        effEditDraw = 16,
        effEditMouse = 17,
        effEditKey = 18,
        effEditIdle = 19,
        effEditTop = 20,
        effEditSleep = 21,
        effIdentify = 22,
        effGetChunk = 23,
        effSetChunk = 24,
        effProcessEvents = 25,
        effCanBeAutomated = 26,
        effGetProgramNameIndexed = 29,
        effConnectInput = 31,
        effConnectOutput = 32,
        effGetInputProperties = 33,
        effGetOutputProperties = 34,
        effGetPlugCategory = 35,
        effCanDo = 51,
        effIdle = 53,
        effKeysRequired = 57,
        effShellGetNextPlugin = 70,
        effStartProcess = 71,
        effStopProcess = 72
    };

    /* Plug-in categories answered to effGetPlugCategory. */
    enum
    {
        kPlugCategSynth = 2,
        kPlugCategShell = 10
    };

    /* Host callback opcodes. */
    enum
    {
        audioMasterAutomate = 0,
        audioMasterVersion = 1,
        audioMasterCurrentId = 2,
        audioMasterIdle = 3,
        audioMasterWantMidi = 6,
        audioMasterGetTime = 7,
        audioMasterProcessEvents = 8,
        audioMasterTempoAt = 10,
        audioMasterGetNumAutomatableParameters = 11,
        audioMasterNeedIdle = 14,
        audioMasterGetSampleRate = 16,
        audioMasterGetBlockSize = 17,
        audioMasterGetAutomationState = 24,
        audioMasterSetOutputSampleRate = 30,
        audioMasterGetVendorString = 32,
        audioMasterGetProductString = 33,
        audioMasterGetVendorVersion = 34,
        audioMasterCanDo = 37,
        audioMasterGetDirectory = 41,
        audioMasterUpdateDisplay = 42
    };

    /* Events. */
    enum
    {
        kVstMidiType = 1
    };

    /** One event of any type; a MIDI event is a VstMidiEvent. */
    typedef struct VstEvent
    {
        int32_t type;
        int32_t byteSize;
        int32_t deltaFrames;
        int32_t flags;
        char data[16];
    } VstEvent;

    /** The 32-byte MIDI event. */
    typedef struct VstMidiEvent
    {
        int32_t type;
        /** 24: the bytes after this field and the type. */
        int32_t byteSize;
        int32_t deltaFrames;
        int32_t flags;
        int32_t noteLength;
        int32_t noteOffset;
        char midiData[4];
        char detune;
        char noteOffVelocity;
        char reserved1;
        char reserved2;
    } VstMidiEvent;

    /** The event list: a count, a reserved word, then the event pointers (the
    array grows past its declared two). */
    typedef struct VstEvents
    {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent* events[2];
    } VstEvents;

    /* Time information flags. */
    enum
    {
        kVstTransportChanged = 1,
        kVstTransportPlaying = 2,
        kVstTransportCycleActive = 4,
        kVstTransportRecording = 8,
        kVstAutomationWriting = 64,
        kVstAutomationReading = 128,
        kVstNanosValid = 256,
        kVstPpqPosValid = 512,
        kVstTempoValid = 1024,
        kVstBarsValid = 2048,
        kVstCyclePosValid = 4096,
        kVstTimeSigValid = 8192,
        kVstSmpteValid = 16384,
        kVstClockValid = 32768
    };

    /** The transport, shared by every plug-in through audioMasterGetTime. */
    typedef struct VstTimeInfo
    {
        double samplePos;
        double sampleRate;
        double nanoSeconds;
        double ppqPos;
        double tempo;
        double barStartPos;
        double cycleStartPos;
        double cycleEndPos;
        int32_t timeSigNumerator;
        int32_t timeSigDenominator;
        int32_t smpteOffset;
        int32_t smpteFrameRate;
        int32_t samplesToNextClock;
        int32_t flags;
    } VstTimeInfo;

    /* Pin property flags. */
    enum
    {
        kVstPinIsActive = 1,
        kVstPinIsStereo = 2
    };

    /** Answered to effGetInputProperties and effGetOutputProperties. */
    typedef struct VstPinProperties
    {
        char label[64];
        int32_t flags;
        int32_t arrangementType;
        char shortLabel[8];
        char future[48];
    } VstPinProperties;

    /** The editor's size, answered (by address) to effEditGetRect. */
    typedef struct ERect
    {
        int16_t top;
        int16_t left;
        int16_t bottom;
        int16_t right;
    } ERect;

#ifdef __cplusplus
}
#define VST_INTERFACE_ASSERT(condition, text) static_assert(condition, text)
#else
#define VST_INTERFACE_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* The layout every real plug-in was built against. */
VST_INTERFACE_ASSERT(offsetof(AEffect, dispatcher) == sizeof(void*), "dispatcher follows the magic");
VST_INTERFACE_ASSERT(offsetof(AEffect, numPrograms) == 5 * sizeof(void*), "four function pointers");
VST_INTERFACE_ASSERT(offsetof(AEffect, resvd1) == 5 * sizeof(void*) + 5 * 4 + (sizeof(void*) == 8 ? 4 : 0),
                     "five counts and flags, then the pointer-sized reserved fields");
VST_INTERFACE_ASSERT(offsetof(AEffect, initialDelay) == offsetof(AEffect, resvd1) + 2 * sizeof(void*),
                     "two reserved pointers");
VST_INTERFACE_ASSERT(offsetof(AEffect, object) == offsetof(AEffect, initialDelay) + 16, "latency, qualities, ratio");
VST_INTERFACE_ASSERT(offsetof(AEffect, uniqueID) == offsetof(AEffect, object) + 2 * sizeof(void*),
                     "two plug-in pointers");
VST_INTERFACE_ASSERT(offsetof(AEffect, processReplacing) == offsetof(AEffect, uniqueID) + 8, "uid and version");
VST_INTERFACE_ASSERT(sizeof(void*) != 8 || sizeof(AEffect) == 192, "the whole effect on a 64-bit machine");
VST_INTERFACE_ASSERT(sizeof(VstMidiEvent) == 32, "the 32-byte MIDI event");
VST_INTERFACE_ASSERT(offsetof(VstMidiEvent, midiData) == 24, "MIDI bytes after six words");
VST_INTERFACE_ASSERT(sizeof(VstEvent) == sizeof(VstMidiEvent), "every event is 32 bytes long");
VST_INTERFACE_ASSERT(offsetof(VstEvents, events) == 2 * sizeof(void*), "count and reserved word, pointer-aligned");
VST_INTERFACE_ASSERT(sizeof(VstTimeInfo) == 8 * 8 + 6 * 4, "eight doubles and six words");
VST_INTERFACE_ASSERT(offsetof(VstTimeInfo, flags) == 84, "the flags last");
VST_INTERFACE_ASSERT(sizeof(VstPinProperties) == 128, "pin properties");
VST_INTERFACE_ASSERT(offsetof(VstPinProperties, flags) == 64, "a 64-character label first");
VST_INTERFACE_ASSERT(sizeof(ERect) == 8, "four 16-bit sides");
VST_INTERFACE_ASSERT(sizeof(intptr_t) == sizeof(void*), "pointer-sized answers");

#endif
