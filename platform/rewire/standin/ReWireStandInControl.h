#pragma once

/*  The stand-in library's test controls, reached by loading the same file.
    The stand-in lists no device of its own; a test adds the test device. */

#include "platform/rewire/ReWireInterface.h"

#ifdef __cplusplus
extern "C"
{
#endif

    enum
    {
        brwFaultCrashInOpen = 1,
        brwFaultOpenInUse = 2,         /* open answers 7 */
        brwFaultRefuseClose = 4,       /* the device may not be closed */
        brwFault300Channels = 8,       /* the device claims 300 channels and serves them all */
        brwFaultOverfullOutput = 16,   /* output counts beyond the buffer */
        brwFaultSetAudioInfoFails = 32 /* set audio information answers 204 */
    };

    typedef struct BrwTestCounters
    {
        int32_t drives;
        int32_t lastPlayMode;
        int32_t lastInputEventCount;
        int32_t lastFrames;
        int64_t lastStartPosition;
        int32_t lastTempo, lastNumerator, lastDenominator;
        int64_t lastLoopStart, lastLoopEnd;
        int32_t lastLoopOn;
        int32_t isOpen;
        int32_t openDevices;
        int32_t idles;
        int32_t panelLaunches, panelQuits;
        BrwMidiEvent lastInputEvents[brwInputEventCapacity];
    } BrwTestCounters;

    typedef void (*BrwTestResetFn)(void);                         /* "brwTestReset": no device, no faults */
    typedef void (*BrwTestAddDeviceFn)(void);                     /* "brwTestAddDevice" */
    typedef void (*BrwTestSetFaultsFn)(int32_t faults);           /* "brwTestSetFaults" */
    typedef void (*BrwTestQueueRequestFn)(const BrwEvent* event); /* "brwTestQueueRequest": sent at the next drive */
    typedef void (*BrwTestSetPanelRunningFn)(int32_t running);    /* "brwTestSetPanelRunning" */
    typedef void (*BrwTestSetPanelLaunchFailsFn)(int32_t fails);  /* "brwTestSetPanelLaunchFails" */
    typedef void (*BrwTestGetCountersFn)(BrwTestCounters* out);   /* "brwTestGetCounters" */

#ifdef __cplusplus
}
#endif
