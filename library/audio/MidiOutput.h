#pragma once

#include "library/audio/MidiMessage.h"
#include "library/core/StringArray.h"

namespace VOKA
{

struct MidiOutputInternal;

/** A handle on one MIDI destination. Used from the application's MIDI
    output thread; it holds no lock. */
class MidiOutput
{
public:
    /** One name per destination in the system's order; unreadable names are
        listed as "<error>" so that indices always match. */
    static StringArray getDevices();

    /** Opens the destination at index; null on failure (logged). Owned by the caller. */
    static MidiOutput* openDevice(int index);

    ~MidiOutput();

    MidiOutput(const MidiOutput&) = delete;
    MidiOutput& operator=(const MidiOutput&) = delete;

    /** Sends at once. File meta events are never sent; a system-exclusive
        message goes out whole, as one packet when it fits in one. */
    void sendMessageNow(const MidiMessage& message);

    /** The port layer has no volume: answers false. */
    bool getVolume(float& left, float& right);
    void setVolume(float left, float right);
    void reset();

private:
    explicit MidiOutput(MidiOutputInternal* internal);
    MidiOutputInternal* internal;
};

} // namespace VOKA
