#pragma once

#include "library/core/StringArray.h"
#include "library/core/Timer.h"

#include <atomic>
#include <memory>

struct ReWireLibrary;
class ReWireDevice;
class TempoSequencePosition;

/** The text of a ReWire library result code ("Unknown error" for codes it does not know). */
VOKA::String getReWireErrorText(int code);

/** The machine-wide "ReWireEnabled" setting. With valueAtStartup the first
    such call's answer stands for the rest of the run, so a change in the
    settings takes effect at the next start. */
bool isReWireEnabled(bool valueAtStartup);
/** Stores the setting and saves it at once. */
void setReWireEnabled(bool enabled);
/** Tests: the next isReWireEnabled (true) reads the setting again. */
void forgetReWireEnabledAtStartupForTesting();

/** The open connection to the ReWire library as mixer (one at most), with
    the devices it lists; each is opened on first use and shared by every
    ReWire filter that plays it. */
class ReWireSystem : public VOKA::Timer
{
public:
    ~ReWireSystem() override;

    /** Start-up: opens the system when ReWire is enabled, with the crash
        guard: while the library opens, the setting is off and the warning
        for the next start is stored. */
    static void startReWire();

    /** The open system, opening it when none is; null with the reason in
        error (a later call tries again). */
    static ReWireSystem* getInstance(VOKA::String& error);
    /** The open system or null; never opens it. */
    static ReWireSystem* getInstanceIfOpen() noexcept;

    /** Closes every device and the connection; false (and the system kept)
        when a device refused, so the caller may try again. */
    static bool shutDown();

    /** Once per audio block before the graph renders (audio or render
        thread): the tempo, signature and position every open device is
        driven with. */
    static void updateTempo(const TempoSequencePosition& position) noexcept;

    /** The device of that name, opened on first use, with one more use
        counted; null with the reason in error. */
    ReWireDevice* openDevice(const VOKA::String& name, VOKA::String& error);

    const VOKA::StringArray& getDeviceNames() const noexcept { return deviceNames; }
    int getNumDevices() const noexcept { return deviceNames.size(); }
    /** Whether d is a device of the open system (filters may outlive a shut-down). */
    static bool isLiveDevice(const ReWireDevice* d) noexcept;
    /** Null until that device was opened. */
    ReWireDevice* getDevice(int index) const noexcept;
    const ReWireLibrary& getLibrary() const noexcept { return *library; }
    VOKA::String getErrorText() const { return errorText; }

    void timerTick() override;

    /** Closes the mixer connection; false when the library does not allow it. */
    bool close();

private:
    ReWireSystem();

    const ReWireLibrary* library = nullptr;
    VOKA::String errorText;
    VOKA::StringArray deviceNames;
    int numDevices = 0;
    std::unique_ptr<std::atomic<ReWireDevice*>[]> devices;
};
