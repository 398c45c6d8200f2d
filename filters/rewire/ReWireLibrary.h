#pragma once

#include "library/core/String.h"
#include "platform/rewire/ReWireInterface.h"

/** The ReWire library's entry points, loaded once from the file beside the
    executable (never by bare name, never from the working folder).

    The library stays loaded until the process ends: a device may still hold
    pointers into it. */
struct ReWireLibrary
{
    BrwOpenFn open = nullptr;
    BrwGetDeviceCountFn getDeviceCount = nullptr;
    BrwGetDeviceInfoFn getDeviceInfo = nullptr;
    BrwOpenDeviceFn openDevice = nullptr;
    BrwSetAudioInfoFn setAudioInfo = nullptr;
    BrwDriveAudioFn driveAudio = nullptr;
    BrwIdleFn idle = nullptr;
    BrwGetEventInfoFn getEventInfo = nullptr;
    BrwGetBusInfoFn getBusInfo = nullptr;
    BrwGetChannelInfoFn getChannelInfo = nullptr;
    BrwGetNoteInfoFn getNoteInfo = nullptr;
    BrwPanelFn launchPanel = nullptr, quitPanel = nullptr;
    BrwIsPanelRunningFn isPanelRunning = nullptr;
    BrwMayCloseDeviceFn mayCloseDevice = nullptr;
    BrwCloseDeviceFn closeDevice = nullptr;
    BrwMayCloseFn mayClose = nullptr;
    BrwCloseFn close = nullptr;

    /** The loaded library, or null with the result code in result: 100 when
        the file is missing, 9 when it cannot be loaded or lacks an entry. */
    static const ReWireLibrary* load(int& result);

    /** The file looked for: "BrevaluneReWire.so" in the executable's folder. */
    static VOKA::String getLibraryPath();

    /** Tests name the built file (or a fake); empty goes back to the default.
        The next load uses the file named then; none is ever unloaded. */
    static void setLibraryPathForTesting(const VOKA::String& absolutePath);

    /** Tests of a fake library hand over their own table. Null goes back to loading. */
    static void setLibraryForTesting(const ReWireLibrary* library);

    /** The handle of the loaded file (for tests that reach its test controls), or 0. */
    static int getCodeHandle();
};
