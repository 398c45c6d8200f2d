/*
 * Owns the one connection to the ReWire library and the devices opened through it. getInstance
 * creates it on demand: the constructor loads and opens the library and reads the device names,
 * and openDevice later creates one shared device per name. A timer keeps giving the library idle
 * time while there are devices. shutDown takes it apart in order: panels, then devices, then the
 * library. The pointer to the instance and the device slots are atomic, as they are also read
 * outside the calls that fill them.
 */
#include "filters/rewire/ReWireSystem.h"

#include "filters/rewire/ReWireDevice.h"
#include "filters/rewire/ReWireLibrary.h"
#include "library/core/Logger.h"
#include "misc/AppSettings.h"
#include "ui/MainWindow.h"

#include <cstring>

using namespace VOKA;

namespace
{
// Set only once construction has succeeded and cleared before deletion, so whoever loads a pointer
// from it doesn't get a half-built system.
std::atomic<ReWireSystem*> instance { nullptr };

// A library that claims more devices than this is not believed.
constexpr int maxDevices = 256;

// -1 until the setting is first read, then 0 or 1 for the rest of the run.
std::atomic<int> enabledAtStartup { -1 };

String nameFrom(const char* text, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && text[n] != 0)
        ++n;
    return String(text, (int) n);
}
} // namespace

// Covers the library's own results as well as the 100 and 9 that ReWireLibrary::load produces. A
// code that isn't listed, such as 103, gives "Unknown error".
String getReWireErrorText(int code)
{
    switch (code)
    {
        case 1: return "No Error";
        case 2: return "Not enough memory for ReWire DLL";
        case 3: return "Invalid Parameter";
        case 4: return "Device already open";
        case 5: return "Unable to open device";
        case 6: return "ReWire already open";
        case 7: return "ReWire in use by another application";
        case 8: return "Out of memory";
        case 9: return "Unable to load ReWire DLL";
        case 100: return "ReWire DLL not found";
        case 101: return "ReWire DLL too old";
        case 105: return "Already exists";
        case 106: return "Not found";
        case 107: return "Busy";
        case 108: return "Buffer full";
        case 109: return "Open transport not installed";
        case 110: return "Port not connected";
        case 111: return "Port connected";
        case 112: return "Port stale";
        case 113: return "Read error";
        case 114: return "No more messages";
        case 200: return "ReWire not open";
        case 202: return "Device not open";
        case 204: return "Audio info invalid";
        case 206: return "Invalid Signature";
        case 666: return "Undefined error";
        default: return "Unknown error";
    }
}

// With true it answers what the setting was when first asked, and keeps to that for the whole run;
// with false it reads the setting as it is now. A change in the settings therefore reaches callers
// that pass true only after a restart.
bool isReWireEnabled(bool valueAtStartup)
{
    if (!valueAtStartup)
        return getAppSettingBool("ReWireEnabled", true);
    int v = enabledAtStartup.load();
    if (v < 0)
    {
        v = getAppSettingBool("ReWireEnabled", true) ? 1 : 0;
        int expected = -1;
        // If another thread stored its value first, the exchange fails and puts that value into
        // expected. Taking it over makes all threads give the same answer.
        if (!enabledAtStartup.compare_exchange_strong(expected, v))
            v = expected;
    }
    return v != 0;
}

void setReWireEnabled(bool enabled) { setAppSettingBool("ReWireEnabled", enabled, true); }

void forgetReWireEnabledAtStartupForTesting() { enabledAtStartup.store(-1); }

//==============================================================================
void ReWireSystem::startReWire()
{
    // This call also fixes the startup value before the setting is switched off below. Without it,
    // the temporary "off" could be taken for the user's choice and no device would open in this
    // run.
    if (!isReWireEnabled(true))
        return;

    // If opening the library kills us, the next start finds ReWire off and says why.
    setReWireEnabled(false);
    setDeadMansPedalMessage("The ReWire system failed to start up correctly last time Brevalune ran - it has now "
                            "been disabled (see the settings panel to re-enable it)");
    String error;
    getInstance(error);
    // Reached whether or not the library opened: an ordinary error is no crash, so the message is
    // withdrawn and the setting goes back on.
    setDeadMansPedalMessage(String());
    setReWireEnabled(true);
}

ReWireSystem* ReWireSystem::getInstance(String& error)
{
    error = String();
    if (auto* s = instance.load())
        return s;

    // A failed system isn't kept, so each later call tries again from the start and reports its
    // own error.
    auto* s = new ReWireSystem();
    if (s->errorText.isNotEmpty())
    {
        error = s->errorText;
        delete s;
        return nullptr;
    }
    instance.store(s);
    return s;
}

ReWireSystem* ReWireSystem::getInstanceIfOpen() noexcept { return instance.load(); }

ReWireSystem::ReWireSystem()
{
    const String starting("initialising ReWire...");
    if (mainWindow != nullptr)
        mainWindow->setInitialisingMessage(starting);
    Logger::writeToLog(starting);

    int result = 0;
    library = ReWireLibrary::load(result);
    // Opened only if it was loaded. Either way result then holds the code of the step that failed,
    // and one branch below deals with both.
    if (library != nullptr)
        result = library->open(44100, 6400);
    if (result != brwResultOk)
    {
        errorText = getReWireErrorText(result);
        Logger::writeToLog(errorText);
        // With no library, close and timerTick have nothing to call and return at once.
        library = nullptr;
        return;
    }

    int32 count = 0;
    result = library->getDeviceCount(&count);
    // A failed count isn't fatal: the system stays open, with no devices to offer.
    if (result != brwResultOk)
        Logger::writeToLog("ReWire - " + getReWireErrorText(result));
    else
    {
        if (count < 0 || count > maxDevices)
        {
            Logger::writeToLog("ReWire - device count out of range: " + String(count));
            // A negative count becomes 0 and 1000 becomes 256, so the loop below stays bounded
            // whatever the library says.
            count = count < 0 ? 0 : maxDevices;
        }
        auto info = std::make_unique<BrwDeviceInfo>();
        for (int i = 0; i < count; ++i)
        {
            // Cleared for each device, so that nothing of the previous name remains if the library
            // writes only part of the record.
            std::memset(info.get(), 0, sizeof(BrwDeviceInfo));
            const int r = library->getDeviceInfo(i, info.get());
            if (r == brwResultOk)
                deviceNames.add(nameFrom(info->name, sizeof(info->name)));
            else
                Logger::writeToLog("ReWire - " + getReWireErrorText(r));
        }
    }

    numDevices = deviceNames.size();
    // The extra slot means the array is never empty, even without devices. Every slot is set to
    // null, which stands for "not opened yet".
    devices.reset(new std::atomic<ReWireDevice*>[(size_t) numDevices + 1]);
    for (int i = 0; i <= numDevices; ++i)
        devices[(size_t) i].store(nullptr);

    if (numDevices > 0)
        startTimer(100);
    library->idle();
}

ReWireSystem::~ReWireSystem()
{
    // Stopped first, so that no tick calls idle on a library that is being closed.
    stopTimer();
    close();
    for (int i = 0; i < numDevices; ++i)
        delete devices[(size_t) i].exchange(nullptr);
}

bool ReWireSystem::close()
{
    if (errorText.isNotEmpty() || library == nullptr)
        return false;
    // The library is asked first and may refuse. The system then stays open, and the caller can
    // try again later.
    int32 allowed = 0;
    if (library->mayClose(&allowed) != brwResultOk || allowed == 0)
        return false;
    const int r = library->close();
    if (r == brwResultOk)
    {
        // Marks the system as closed. When shutDown deletes it, the destructor calls close again,
        // and this text makes that second call return at once.
        errorText = "not open";
        return true;
    }
    Logger::writeToLog("ReWire - " + getReWireErrorText(r));
    return false;
}

// Compares addresses and never looks inside d, so it may be asked about a pointer whose device has
// already been deleted. This is how a filter finds out that the system went before it did.
bool ReWireSystem::isLiveDevice(const ReWireDevice* d) noexcept
{
    auto* s = instance.load();
    if (s == nullptr || d == nullptr)
        return false;
    for (int i = 0; i < s->numDevices; ++i)
        if (s->devices[(size_t) i].load() == d)
            return true;
    return false;
}

// Null for an index out of range as well as for a device that nobody has opened yet.
ReWireDevice* ReWireSystem::getDevice(int index) const noexcept
{
    return index >= 0 && index < numDevices ? devices[(size_t) index].load() : nullptr;
}

void ReWireSystem::timerTick()
{
    if (library != nullptr)
        library->idle();
}

ReWireDevice* ReWireSystem::openDevice(const String& name, String& error)
{
    const int index = deviceNames.indexOf(name);
    if (index < 0 || index >= numDevices)
    {
        error = "Unknown device";
        return nullptr;
    }

    // A device is opened once and then shared: the second filter to ask gets the same object, with
    // useCount going from 1 to 2. Each successful call has to be matched by one decrement, as in
    // ReWireFilter::letGoOfDevice.
    if (auto* d = devices[(size_t) index].load())
    {
        ++d->useCount;
        return d;
    }

    int32 handle = 0;
    const int r = library->openDevice(index, &handle);
    if (r != brwResultOk)
    {
        error = getReWireErrorText(r);
        return nullptr;
    }

    auto* d = new ReWireDevice(*library, handle, index);
    ++d->useCount;
    // Put in its slot only when built and counted, since from this moment isLiveDevice and
    // updateTempo can find it.
    devices[(size_t) index].store(d);
    return d;
}

void ReWireSystem::updateTempo(const TempoSequencePosition& position) noexcept
{
    auto* s = instance.load();
    if (s == nullptr)
        return;
    for (int i = s->numDevices; --i >= 0;)
        if (auto* d = s->devices[(size_t) i].load())
            if (d->getHandle() != 0)
                d->setTempo(position);
}

// True when nothing is left open, also if the system never was. On false the instance stays, and a
// later call skips the devices already closed because their handles are 0.
bool ReWireSystem::shutDown()
{
    auto* s = instance.load();
    if (s == nullptr)
        return true;

    bool allClosed = true;
    for (int i = s->numDevices; --i >= 0;)
    {
        auto* d = s->devices[(size_t) i].load();
        if (d == nullptr)
            continue;
        d->stopTimer();

        if (d->getHandle() != 0)
        {
            int32 running = 0;
            // Panels are told to quit before any attempt to close their device.
            if (s->library->isPanelRunning(d->getHandle(), &running) == brwResultOk && running != 0)
                s->library->quitPanel(d->getHandle());
        }

        // After one refusal no further device is closed, though the loop goes on. If slot 2 of
        // three refuses, slots 1 and 0 still have their timers stopped and their panels quit, but
        // keep their handles.
        if (allClosed && d->getHandle() != 0)
        {
            int32 allowed = 0;
            if (s->library->mayCloseDevice(d->getHandle(), &allowed) == brwResultOk && allowed != 0
                && s->library->closeDevice(d->getHandle()) == brwResultOk)
                d->clearHandle();
            else
                allClosed = false;
        }
    }

    Logger::writeToLog("ReWire - closing system");
    // The library is closed only after all its devices are.
    if (allClosed && s->close())
    {
        // Cleared before the delete, so that isLiveDevice answers false from now on instead of
        // searching slots that are being destroyed.
        instance.store(nullptr);
        delete s;
        return true;
    }

    Logger::writeToLog("ReWire - done");
    return false;
}
