#pragma once

/*  The mixer side of the ReWire link, as this application calls it.

    The library is a shared object loaded at run time; every entry point below
    is looked up by its name and answers a result code, 1 for success (the
    other codes and their texts belong to the caller). Everything a library
    writes back (counts, names, bits, events) is outside data: the caller
    checks it before use.

    Positions are in 1/15360 of a quarter note, tempos in beats per minute
    x 1000. Channel c of a 256-bit field is bit (c % 32) of word (c / 32).
*/

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    enum
    {
        brwResultOk = 1,
        brwMaxChannels = 256,
        brwChannelWords = brwMaxChannels / 32,
        brwInputEventCapacity = 200,
        brwMinOutputEventCapacity = 32,
        brwNameLength = 64,
        brwTicksPerQuarterNote = 15360
    };

    /** Event types; every event is 24 bytes and starts with its 16-bit type. */
    enum
    {
        brwEventMidi = 10,
        brwEventReposition = 11,
        brwEventSignature = 12,
        brwEventTempo = 13,
        brwEventLoop = 14,
        brwEventPlay = 15,
        brwEventStop = 16
    };

    /** Drive play modes. */
    enum
    {
        brwPlayStopped = 0,
        brwPlayKeepPlaying = 1,
        brwPlayRepositionAndPlay = 2
    };

    typedef struct BrwMidiEvent
    {
        uint16_t type; /* brwEventMidi */
        uint8_t bus, channel;
        uint8_t status; /* channel bits clear */
        uint8_t data1, data2, unused;
        int32_t frame; /* within the block */
        uint8_t spare[12];
    } BrwMidiEvent;

    typedef struct BrwRequestEvent
    {
        uint16_t type; /* brwEventReposition .. brwEventStop */
        uint16_t unused;
        int32_t value1; /* tempo, numerator, or loop on */
        int32_t value2; /* denominator */
        int32_t unused2;
        int64_t position; /* reposition, loop start */
    } BrwRequestEvent;

    typedef struct BrwLoopEvent
    {
        uint16_t type; /* brwEventLoop */
        uint16_t on;
        int32_t unused;
        int64_t start, end;
    } BrwLoopEvent;

    typedef union BrwEvent
    {
        uint16_t type;
        BrwMidiEvent midi;
        BrwRequestEvent request;
        BrwLoopEvent loop;
        uint8_t bytes[24];
    } BrwEvent;

    typedef struct BrwEventBuffer
    {
        BrwEvent* events;
        uint32_t capacity;
        uint32_t count;
    } BrwEventBuffer;

    typedef struct BrwDriveInput
    {
        BrwEventBuffer events; /* capacity brwInputEventCapacity */
        uint32_t requestedChannels[brwChannelWords];
        float* audioBuffers[brwMaxChannels];
        int64_t startPosition;
        uint32_t framesToRender;
        uint32_t playMode;
        uint32_t tempo;
        uint32_t numerator, denominator;
        int64_t loopStart, loopEnd;
        uint32_t loopOn;
    } BrwDriveInput;

    typedef struct BrwDriveOutput
    {
        BrwEventBuffer events; /* capacity at least brwMinOutputEventCapacity */
        uint32_t servedChannels[brwChannelWords];
    } BrwDriveOutput;

    typedef struct BrwDeviceInfo
    {
        char name[brwNameLength];
        int32_t channelCount;
        char channelNames[brwMaxChannels][brwNameLength];
        int32_t maxOutputEvents;
    } BrwDeviceInfo;

    typedef struct BrwEventInfo
    {
        uint32_t usedBuses[brwChannelWords];
    } BrwEventInfo;

    typedef struct BrwBusInfo
    {
        uint32_t usedChannels; /* bits 0..15 */
        char name[brwNameLength];
    } BrwBusInfo;

    typedef struct BrwChannelInfo
    {
        char name[brwNameLength];
    } BrwChannelInfo;

    typedef struct BrwNoteInfo
    {
        int32_t hasName;
        char name[brwNameLength];
    } BrwNoteInfo;

    /* The entry points, by the name the library exports. */
    typedef int32_t (*BrwOpenFn)(int32_t sampleRate, int32_t maxBufferSize);             /* "brwOpen" */
    typedef int32_t (*BrwGetDeviceCountFn)(int32_t* count);                              /* "brwGetDeviceCount" */
    typedef int32_t (*BrwGetDeviceInfoFn)(int32_t index, BrwDeviceInfo* info);           /* "brwGetDeviceInfo" */
    typedef int32_t (*BrwOpenDeviceFn)(int32_t index, int32_t* handle);                  /* "brwOpenDevice" */
    typedef int32_t (*BrwSetAudioInfoFn)(int32_t sampleRate, int32_t maxBufferSize);     /* "brwSetAudioInfo" */
    typedef int32_t (*BrwDriveAudioFn)(int32_t handle, BrwDriveInput*, BrwDriveOutput*); /* "brwDriveAudio" */
    typedef void (*BrwIdleFn)(void);                                                     /* "brwIdle" */
    typedef int32_t (*BrwGetEventInfoFn)(int32_t handle, BrwEventInfo* info);            /* "brwGetEventInfo" */
    typedef int32_t (*BrwGetBusInfoFn)(int32_t handle, int32_t bus, BrwBusInfo* info);   /* "brwGetBusInfo" */
    typedef int32_t (*BrwGetChannelInfoFn)(int32_t handle, int32_t bus, int32_t channel,
                                           BrwChannelInfo* info); /* "brwGetChannelInfo" */
    typedef int32_t (*BrwGetNoteInfoFn)(int32_t handle, int32_t bus, int32_t channel, int32_t note,
                                        BrwNoteInfo* info);                   /* "brwGetNoteInfo" */
    typedef int32_t (*BrwPanelFn)(int32_t handle);                            /* "brwLaunchPanel", "brwQuitPanel" */
    typedef int32_t (*BrwIsPanelRunningFn)(int32_t handle, int32_t* running); /* "brwIsPanelRunning" */
    typedef int32_t (*BrwMayCloseDeviceFn)(int32_t handle, int32_t* allowed); /* "brwMayCloseDevice" */
    typedef int32_t (*BrwCloseDeviceFn)(int32_t handle);                      /* "brwCloseDevice" */
    typedef int32_t (*BrwMayCloseFn)(int32_t* allowed);                       /* "brwMayClose" */
    typedef int32_t (*BrwCloseFn)(void);                                      /* "brwClose" */

#ifdef __cplusplus
}

static_assert(sizeof(BrwEvent) == 24, "events are 24 bytes");
static_assert(sizeof(BrwMidiEvent) == 24 && sizeof(BrwRequestEvent) == 24 && sizeof(BrwLoopEvent) == 24,
              "every event form is 24 bytes");
#endif
