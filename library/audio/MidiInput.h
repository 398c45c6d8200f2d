#pragma once

#include "library/audio/MidiMessage.h"
#include "library/core/StringArray.h"

namespace VOKA
{

/** Receives every incoming message of a MidiInput, on the MIDI input thread. */
class MidiInputCallback
{
public:
    virtual void midiMessageReceived(const MidiMessage& message) = 0;

protected:
    virtual ~MidiInputCallback() = default;
};

struct MidiInputInternal;

/** A handle on one MIDI source: opened inactive, start() lets messages
    through to the callback, stop() drops them again. Each message arrives
    on its own, stamped with the millisecond counter in seconds at arrival;
    a system-exclusive message split over several packets arrives whole. */
class MidiInput
{
public:
    /** One name per source in the system's order; unreadable names are
        listed as "<error>" so that indices always match. */
    static StringArray getDevices();

    /** Opens the source at index for the callback; null on failure (logged).
        Owned by the caller. */
    static MidiInput* openDevice(int index, MidiInputCallback* callback);

    /** Once this returns the callback is never called again. */
    ~MidiInput();

    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    void start();
    void stop();

private:
    explicit MidiInput(MidiInputInternal* internal);
    MidiInputInternal* internal;
};

} // namespace VOKA
