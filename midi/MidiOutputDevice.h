#pragma once

#include "playback/OutputDevice.h"

#include <memory>

namespace VOKA
{
class MidiOutput;
}

/** One MIDI destination as an output device. This is its least form: the
    port opened and closed with the enabled flag (kept in "midiout_" + name),
    and the timing calls the device manager makes; the sending thread that
    renders its graph comes with MIDI sequencing. */
class MidiOutputDevice : public OutputDevice
{
public:
    MidiOutputDevice(const VOKA::String& name, int portIndex);
    ~MidiOutputDevice() override;

    // the class operations on a whole selection stay callable beside the object's own
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const VOKA::String&, const VOKA::String&) override {}
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override { return propertyName; }
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

    void setEnabled(bool shouldBeEnabled) override;
    bool isMidi() const override { return true; }
    VOKA::String openDevice() override;
    void closeDevice() override;
    bool isOpen() const noexcept { return port != nullptr; }

    VOKA::String prepareToPlay(double editTime);
    bool startPlaying();
    void stopPlaying();
    bool isPlaying() const noexcept { return playing; }
    /** Audio thread, once a block. */
    void setStreamTime(double streamTime) noexcept { lastStreamTime.store(streamTime); }
    double getStreamTime() const noexcept { return lastStreamTime.load(); }

private:
    const int portIndex;
    std::unique_ptr<VOKA::MidiOutput> port;
    bool playing = false;
    std::atomic<double> lastStreamTime { 0.0 };
};
