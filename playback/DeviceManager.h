#pragma once

#include "library/core/ReferencePtr.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "playback/LevelMeasurer.h"

#include <atomic>
#include <memory>
#include <vector>

class AudioNode;
class BrevaluneAudioDevice;
class Edit;
class InputDevice;
class MidiInputDevice;
class MidiOutputDevice;
class OutputDevice;
class WaveInputDevice;
class WaveOutputDevice;
class VolumeAndPanFilter;

/** Told on the message thread before the wave devices are deleted and after
    they were made again. */
class DeviceManagerListener
{
public:
    virtual void devicesAboutToChange() = 0;
    virtual void devicesChanged() = 0;

protected:
    ~DeviceManagerListener() = default;
};

/** Owns every device the program plays through or records from: the one
    selected hardware audio device (with its wave inputs and outputs) and one
    MIDI input and output device per port. Chooses and reopens the audio
    device, keeps the default outputs, hands playback graphs to outputs,
    starts and stops all devices together and owns the master level measurer.

    Device index orders: wave outputs in channel order, then MIDI outputs;
    wave inputs, then MIDI inputs. Everything runs on the message thread
    except updateMidiDeviceTimes (audio thread). */
class DeviceManager
{
public:
    /** Made on first use; null during its construction and after it was
        deleted (until resetForTesting). */
    static DeviceManager* getInstance();
    /** The instance when it exists; never makes one. */
    static DeviceManager* getInstanceIfExists() noexcept;
    /** Deletes the instance and lets the next getInstance make a fresh one. */
    static void resetForTesting();

    ~DeviceManager();

    /** Once after construction: lists the MIDI ports, opens the audio device. */
    void initialise();

    void addListener(DeviceManagerListener* listener);
    void removeListener(DeviceManagerListener* listener);
    void callDevicesAboutToChange();
    void callDevicesChanged();

    //==============================================================================
    void setWaveDevice(const VOKA::String& deviceName);
    void reopenDevice();
    /** reopenDevice from a one-shot timer 1 ms later. */
    void reopenDeviceLater();
    /** Refreshes the settings panel from a one-shot timer 20 ms later. */
    void refreshSettingsPanelLater();

    BrevaluneAudioDevice* getAudioDevice() const noexcept { return audioDevice.get(); }
    VOKA::String getWaveDeviceName() const;
    static VOKA::StringArray getAudioDeviceNames();

    double getSampleRate() const;
    int getBitDepth() const;
    int getBlockSize() const;
    double getBlockLengthMs() const;
    double getRoundTripLatencyMs() const;
    float getCpuLoad() const;

    void setTempoFromEdit(const Edit& edit);
    VOKA::String setWaveOutputChannelsEnabled(int channelA, int channelB, bool enabled);
    VOKA::String setWaveInputChannelsEnabled(int channelA, int channelB, bool enabled);
    void setWaveOutputStereoPair(int channel, bool stereo);
    void setWaveInputStereoPair(int channel, bool stereo);

    //==============================================================================
    int getNumWaveOutputs() const;
    WaveOutputDevice* getWaveOutput(int index) const;
    int getNumWaveInputs() const;
    WaveInputDevice* getWaveInput(int index) const;
    int getNumMidiOutputs() const noexcept { return (int) midiOutputs.size(); }
    MidiOutputDevice* getMidiOutput(int index) const noexcept;
    int getNumMidiInputs() const noexcept { return (int) midiInputs.size(); }
    MidiInputDevice* getMidiInput(int index) const noexcept;
    int getNumOutputDevices() const;
    OutputDevice* getOutputDevice(int index) const;
    int getNumInputDevices() const;
    InputDevice* getInputDevice(int index) const;
    /** A test's own input device, listed after the MIDI inputs and recorded
        from as they are; the manager owns it. */
    void addInputDeviceForTesting(std::unique_ptr<InputDevice> device);

    OutputDevice* getDefaultWaveOutput() const;
    OutputDevice* getDefaultMidiOutput() const;
    void setDefaultWaveOutput(int index);
    void setDefaultMidiOutput(int index);
    void checkDefaultDevices();

    /** By name; "(default audio output)" and "(default midi output)" name the defaults. */
    OutputDevice* findOutputDevice(const VOKA::String& name) const;
    OutputDevice* findOutputDeviceById(const VOKA::String& id) const;

    LevelMeasurer& getMasterLevelMeasurer() noexcept { return masterLevelMeasurer; }
    /** The preview output's volume, kept in a volume filter that wraps the
        graphs set with wrapWithOutputVolume. */
    void setOutputVolumeDb(double db);
    double getOutputVolumeDb() const noexcept;
    VolumeAndPanFilter* getOutputVolumeFilter() const noexcept { return outputVolume.get(); }

    //==============================================================================
    /** Takes ownership of graph in every case; a null device means the
        default wave output. */
    void setPlaybackGraph(OutputDevice* device, AudioNode* graph, bool wrapWithOutputVolume);
    void stopAndReleasePlaybackGraphs();
    void startPlaying(double streamTime);
    void startRecording(double streamTime);
    void stopPlayingAndRecording();
    bool isPlaying() const;
    bool isRecording() const;
    void prepareOutputsToPlay(double streamTime);

    /** Audio thread, once a block. */
    void updateMidiDeviceTimes(double streamTime);

    /** In the main window's error bubble; without a main window it is logged
        and kept (getShownErrors) for whoever looks. */
    static void showErrorBubble(const VOKA::String& text);
    static VOKA::StringArray getShownErrors();
    static void clearShownErrors();

private:
    DeviceManager();
    class OneShot;

    std::vector<DeviceManagerListener*> listeners;
    bool initialised = false, playing = false, recording = false;
    VOKA::ReferencePtr<VolumeAndPanFilter> outputVolume;
    LevelMeasurer masterLevelMeasurer;
    std::unique_ptr<BrevaluneAudioDevice> audioDevice;
    std::vector<std::unique_ptr<MidiInputDevice>> midiInputs;
    std::vector<std::unique_ptr<MidiOutputDevice>> midiOutputs;
    std::vector<std::unique_ptr<InputDevice>> testInputs;
    int defaultWaveOutputIndex = 0, defaultMidiOutputIndex = 0;
    std::unique_ptr<OneShot> refreshTimer, reopenTimer;
};
