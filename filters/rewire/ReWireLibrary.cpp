/*
 * Finds the ReWire shared library, opens it and fills a table with the address of each function
 * the program calls. A caller gets either a complete table or null with a result code, so it
 * needn't check single entries. The table, its path and the test overrides are shared by the whole
 * process and guarded by one lock. A second load with the same path returns the table already
 * there.
 */
#include "filters/rewire/ReWireLibrary.h"

#include "library/core/CodeLibrary.h"
#include "library/core/File.h"
#include "library/core/Logger.h"

#include <mutex>

using namespace VOKA;

namespace
{
std::mutex libraryLock;
String testPath;
const ReWireLibrary* testLibrary = nullptr;
ReWireLibrary loaded;
bool isLoaded = false;
String loadedPath;
int codeHandle = 0;

template<typename Fn>
bool find(int handle, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(CodeLibrary::findSymbol(handle, name));
    return fn != nullptr;
}
} // namespace

String ReWireLibrary::getLibraryPath()
{
    {
        std::lock_guard<std::mutex> g(libraryLock);
        if (testPath.isNotEmpty())
            return testPath;
    }
    return File::getExecutableFile().getParentDirectory().fullPath + "/BrevaluneReWire.so";
}

void ReWireLibrary::setLibraryPathForTesting(const String& absolutePath)
{
    std::lock_guard<std::mutex> g(libraryLock);
    testPath = absolutePath;
}

void ReWireLibrary::setLibraryForTesting(const ReWireLibrary* library)
{
    std::lock_guard<std::mutex> g(libraryLock);
    testLibrary = library;
}

int ReWireLibrary::getCodeHandle()
{
    std::lock_guard<std::mutex> g(libraryLock);
    return codeHandle;
}

const ReWireLibrary* ReWireLibrary::load(int& result)
{
    // Taken before the lock, because getLibraryPath locks the same mutex and a std::mutex can't be
    // locked twice by one thread.
    const String path = getLibraryPath();
    std::lock_guard<std::mutex> g(libraryLock);
    result = brwResultOk;
    // A table handed over by a test wins over any file, even one that is already loaded.
    if (testLibrary != nullptr)
        return testLibrary;
    // Comparing the path lets a test name another file and have the next load open it.
    if (isLoaded && path == loadedPath)
        return &loaded;

    // only an absolute path: never a search of the library path or the working folder
    if (!path.startsWithChar('/') || !File(path).existsAsFile())
    {
        result = 100;
        return nullptr;
    }

    const int handle = CodeLibrary::open(path);
    if (handle == 0)
    {
        result = 9;
        return nullptr;
    }

    // Filled as a local first, so that a library lacking an entry never leaves a half-filled table
    // in loaded.
    ReWireLibrary lib;
    const bool all =
        find(handle, "brwOpen", lib.open) && find(handle, "brwGetDeviceCount", lib.getDeviceCount)
        && find(handle, "brwGetDeviceInfo", lib.getDeviceInfo) && find(handle, "brwOpenDevice", lib.openDevice)
        && find(handle, "brwSetAudioInfo", lib.setAudioInfo) && find(handle, "brwDriveAudio", lib.driveAudio)
        && find(handle, "brwIdle", lib.idle) && find(handle, "brwGetEventInfo", lib.getEventInfo)
        && find(handle, "brwGetBusInfo", lib.getBusInfo) && find(handle, "brwGetChannelInfo", lib.getChannelInfo)
        && find(handle, "brwGetNoteInfo", lib.getNoteInfo) && find(handle, "brwLaunchPanel", lib.launchPanel)
        && find(handle, "brwQuitPanel", lib.quitPanel) && find(handle, "brwIsPanelRunning", lib.isPanelRunning)
        && find(handle, "brwMayCloseDevice", lib.mayCloseDevice) && find(handle, "brwCloseDevice", lib.closeDevice)
        && find(handle, "brwMayClose", lib.mayClose) && find(handle, "brwClose", lib.close);
    if (!all)
    {
        Logger::writeToLog("ReWire - library lacks an entry point: " + path);
        // Closing is possible here because none of the addresses found has left this function.
        CodeLibrary::close(handle);
        result = 9;
        return nullptr;
    }

    // a library loaded before stays mapped: a device may still point into it
    loaded = lib;
    isLoaded = true;
    loadedPath = path;
    codeHandle = handle;
    return &loaded;
}
