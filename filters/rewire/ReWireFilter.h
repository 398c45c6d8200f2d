#pragma once

#include "filters/AudioFilter.h"
#include "library/core/StringArray.h"
#include "library/core/Timer.h"

class ReWireDevice;

namespace VOKA
{
class Path;
}

/** The filter through which a track plays a ReWire device: it sends the
    track's MIDI to the device on a chosen bus and channel and puts two
    chosen device channels into the track's audio ("ReWire"). */
class ReWireFilter : public AudioFilter, public VOKA::Timer
{
public:
    explicit ReWireFilter(Edit* edit = nullptr);
    ~ReWireFilter() override;

    /** Opens the device of that name (stopping the transport first); answers
        why it could not, or empty. */
    VOKA::String setDevice(const VOKA::String& name);
    /** Reads the device's buses, channels and panel state; true when any changed. */
    bool updateLists();

    ReWireDevice* getDevice() const noexcept { return device; }
    int getBus() const noexcept { return bus; }
    int getChannel() const noexcept { return channel; }
    VOKA::String getDeviceName() const { return deviceName; }
    VOKA::String getErrorText() const { return errorText; }
    const VOKA::StringArray& getBusNames() const noexcept { return busNames; }
    const VOKA::StringArray& getMidiChannelNames() const noexcept { return channelNames; }
    VOKA::StringArray getDeviceChannelNames() const;

    //==============================================================================
    SelectableClass* getSelectableClass() override;
    VOKA::String getSelectableDescription() override { return "ReWire Filter"; }
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;
    void editAttached() override;
    VOKA::String getName() const override;
    VOKA::Component* createFilterComponent() override;
    /** The scheme's colour of the built-in filters' boxes. */
    VOKA::Colour getColour() const override;
    /** The shape drawn in the filter's box; the caller owns it. */
    static VOKA::Path* createIcon();

    void initialise(double sampleRate, int blockSize) override;
    void deinitialise() override;
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;
    int getNumOutputChannelsGivenInputs(int) override { return 2; }
    bool needsProcessingWithoutInput() override { return true; }
    bool takesAudioInput() override { return true; }
    bool wantsMidiInput() override { return true; }
    void getChannelNames(VOKA::StringArray* inputNames, VOKA::StringArray* outputNames) override;
    bool getNameForMidiNote(int note, int channel, VOKA::String& nameOut) override;
    bool getNameForMidiProgram(int, VOKA::String&) override { return false; }
    bool canBeAddedToClip() override { return false; }

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

    void timerTick() override;

    /** Buses offered and sent: 0..254; MIDI channels 0..15. */
    static int clampBus(int b) noexcept { return b < 0 ? 0 : (b > 254 ? 254 : b); }
    static int clampChannel(int c) noexcept { return c < 0 ? 0 : (c > 15 ? 15 : c); }

private:
    void letGoOfDevice();
    void reselectInMainWindow();

    ReWireDevice* device = nullptr;
    VOKA::String errorText, deviceName, leftChannelName, rightChannelName;
    int leftChannel = 0, rightChannel = 0;
    VOKA::StringArray busNames, channelNames;
    int bus = 0, channel = 0;
    int panelRunning = 0;
};
