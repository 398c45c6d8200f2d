#pragma once

#include "library/audio/MidiInput.h"
#include "playback/InputDevice.h"
#include "playback/LevelMeasurer.h"

#include <memory>

/** One MIDI source as an input device. This is its least form: the port
    opened and closed with the enabled flag (kept in "midiin_" + name), its
    level measurer and the stream time the device manager hands it; recording
    from it comes with MIDI sequencing. */
class MidiInputDevice : public InputDevice, private VOKA::MidiInputCallback
{
public:
    MidiInputDevice(const VOKA::String& name, int portIndex);
    ~MidiInputDevice() override;

    // the class operations on a whole selection stay callable beside the object's own
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const VOKA::String&, const VOKA::String&) override {}
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override { return propertyName; }
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

    void setEnabled(bool shouldBeEnabled) override;
    bool isMidi() const override { return true; }
    LevelMeasurer& getLevelMeasurer() override { return levelMeasurer; }
    VOKA::String prepareToRecord(double, double, int) override { return {}; }
    void discardRecording() override {}
    bool startRecording() override { return false; }
    bool isRecording() override { return false; }
    void stopRecording() override {}
    void applyRecordingToEdit(Track*, double, double, bool, double, double, bool) override {}
    AudioNode* createLiveInputNode() override { return nullptr; }
    VOKA::String openDevice() override;
    void closeDevice() override;
    bool isOpen() const noexcept { return port != nullptr; }

    /** Audio thread, once a block. */
    void setStreamTime(double streamTime) noexcept { lastStreamTime.store(streamTime); }
    double getStreamTime() const noexcept { return lastStreamTime.load(); }

private:
    void midiMessageReceived(const VOKA::MidiMessage&) override {}

    const int portIndex;
    LevelMeasurer levelMeasurer;
    std::unique_ptr<VOKA::MidiInput> port;
    std::atomic<double> lastStreamTime { 0.0 };
};
