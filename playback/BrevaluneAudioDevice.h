#pragma once

#include "library/audio/AudioIODevice.h"
#include "library/core/BitSet.h"
#include "library/core/Mutex.h"
#include "library/core/Timer.h"
#include "model/Selectable.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Edit;
class TempoSequence;
class TempoSequencePosition;
class WaveInputDevice;
class WaveOutputDevice;

/** The application's side of one hardware audio device: it owns the wave
    inputs and outputs made from the hardware's channels, keeps the device's
    settings (rate, block length, enabled channels, stereo pairing), opens,
    starts, stops and closes the hardware, and receives the real-time
    callback. A message-thread timer watches that the hardware keeps calling.

    Lock order on the audio thread: deviceLock, then a wave output's graph
    lock. The wave device lists change only in restartDevice, while the
    hardware is stopped (its stop returns after the block in flight). */
class BrevaluneAudioDevice : public Selectable,
                             public SelectableClass,
                             public VOKA::AudioIODeviceCallback,
                             public VOKA::Timer
{
public:
    explicit BrevaluneAudioDevice(const VOKA::String& deviceName);
    ~BrevaluneAudioDevice() override;

    // Selectable
    SelectableClass* getSelectableClass() override { return this; }
    VOKA::String getSelectableDescription() override { return "Audio I/O device - " + deviceName; }
    // the class operations on a whole selection stay callable beside the object's own
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

    //==============================================================================
    VOKA::String openDevice();
    void closeDevice();
    VOKA::String restartDevice();
    VOKA::String startDevice(double startStreamTime);
    void stopDevice();

    bool isPlaying() const;
    bool isRunning() const;
    bool hasHardware() const noexcept { return ioDevice != nullptr; }
    bool isInitialised() const noexcept { return initialised; }
    VOKA::String getName() const { return deviceName; }
    VOKA::AudioIODevice* getHardware() const noexcept { return ioDevice.get(); }

    /** Copies the edit's tempo sequence for the callback's tempo cursor. The
        copy is built outside deviceLock; only the pointer swap is locked. */
    void updateTempo(const Edit& edit);

    double getSampleRate() const noexcept { return sampleRate; }
    int getBitDepth() const;
    int getBufferSize() const;
    int getOutputLatencySamples() const;
    int getInputLatencySamples() const;

    int getNumWaveOutputs() const noexcept { return (int) outputs.size(); }
    WaveOutputDevice* getWaveOutput(int index) const noexcept;
    int getNumWaveInputs() const noexcept { return (int) inputs.size(); }
    WaveInputDevice* getWaveInput(int index) const noexcept;

    double getCpuLoad() const noexcept { return cpuLoad.load(std::memory_order_relaxed); }
    VOKA::uint32 getLastCallbackMs() const noexcept { return lastCallbackMs.load(std::memory_order_relaxed); }
    double getStreamTime() const noexcept { return streamTime.load(std::memory_order_relaxed); }

    static VOKA::String makeStereoPairName(const VOKA::String& first, const VOKA::String& second);

    //==============================================================================
    // Settings, stored under "audiosettings_" + device name
    void loadSettings();
    void saveSettings();

    VOKA::StringArray getOutputChannelNames() const;
    VOKA::StringArray getInputChannelNames() const;
    VOKA::String setOutputChannelsEnabled(int channelA, int channelB, bool enabled);
    VOKA::String setInputChannelsEnabled(int channelA, int channelB, bool enabled);
    bool isOutputStereoPair(int channel) const { return !monoOutputPairs[channel / 2]; }
    bool isInputStereoPair(int channel) const { return !monoInputPairs[channel / 2]; }
    void setOutputStereoPair(int channel, bool stereo);
    void setInputStereoPair(int channel, bool stereo);
    const VOKA::BitSet& getOutputChannelsEnabled() const noexcept { return outputChannelsEnabled; }
    const VOKA::BitSet& getInputChannelsEnabled() const noexcept { return inputChannelsEnabled; }
    const VOKA::BitSet& getMonoOutputPairs() const noexcept { return monoOutputPairs; }
    const VOKA::BitSet& getMonoInputPairs() const noexcept { return monoInputPairs; }

    std::vector<double> getAvailableSampleRates() const;
    VOKA::String setSampleRate(double rate);
    VOKA::StringArray getSampleRateTexts() const;

    double getLatencyMs() const noexcept { return latencyMs; }
    std::vector<double> getAvailableLatencies() const;
    VOKA::String setLatencyMs(double ms);
    VOKA::String getLatencyText(int bufferSize) const;
    VOKA::StringArray getLatencyTexts() const;
    int getNearestBufferSizeIndex(double ms) const;

    //==============================================================================
    // AudioIODeviceCallback
    void processAudioBlock(const float** inputChannelData, int numInputChannels, float** outputChannelData,
                           int numOutputChannels, int numSamples) override;

    // Timer: the watchdog
    void timerTick() override;

    //==============================================================================
    // Test hooks
    void setClosingForTesting(bool isClosing) noexcept { closing.store(isClosing); }
    void setCpuLoadForTesting(double load) noexcept { cpuLoad.store(load); }
    VOKA::Mutex& getDeviceLockForTesting() noexcept { return deviceLock; }
    /** When set, makes the hardware device object in place of the library's
        own (tests give devices with channel names of their choosing). */
    static std::function<std::unique_ptr<VOKA::AudioIODevice>(const VOKA::String&)>& hardwareFactoryForTesting();
    /** Called by updateTempo once the new copy is built, before the swap. */
    static std::function<void()>& tempoCopyMadeHook();
    /** Called on the audio thread as every callback begins (with no outputs
        and no time) and as it ends, with the channel table as written and the
        seconds the whole callback took. Set it only while the device is
        stopped. */
    static std::function<void(float* const* outputs, int numSamples, double seconds)>& blockObserverForTesting();

private:
    class SecondLook;
    friend class SecondLook;

    int chooseBufferSize() const;
    void renderCallback(const float** inputChannelData, float** outputChannelData, int numSamples);
    void evenOutStereoPairs(VOKA::BitSet& enabled, const VOKA::BitSet& monoPairs);
    void buildInputs();
    void buildOutputs();
    void secondLookAtCallbacks();
    void declareStopped();
    void updateLoadPerTick();
    VOKA::String applyLatencyMs(double ms, bool evenIfUnchanged);

    /** What the callback reads of the settings: copied from them only under
        deviceLock (at a start), so a setting changed on the message thread
        while a block runs never reaches that block half-way. */
    struct CallbackState
    {
        double sampleRate = 44100.0;
        double outputLatencySeconds = 0.0;
        double loadPerTick = 0.0;
        bool activeOutputChannels[96] = {};
    };

    std::unique_ptr<VOKA::AudioIODevice> ioDevice;
    bool initialised = false;
    VOKA::String deviceName;
    std::vector<std::unique_ptr<WaveOutputDevice>> outputs;
    std::vector<std::unique_ptr<WaveInputDevice>> inputs;
    std::atomic<bool> running { false }, closing { false }, clearOutputsOnce { true };
    VOKA::String lastError;
    double sampleRate = 44100.0, latencyMs = 20.0;
    bool latencyAsNumber = false;
    VOKA::BitSet outputChannelsEnabled, inputChannelsEnabled, monoOutputPairs, monoInputPairs;
    std::atomic<VOKA::uint32> lastCallbackMs { 0 };
    std::atomic<double> streamTime { 0.0 };
    double outputLatencySeconds = 0.0;
    VOKA::Mutex deviceLock;
    CallbackState live; // under deviceLock
    std::unique_ptr<TempoSequence> tempoSequence;
    std::unique_ptr<TempoSequencePosition> tempoPosition;
    std::atomic<double> cpuLoad { 0.0 };
    double loadPerTick = 0.0;
    std::unique_ptr<SecondLook> secondLook;
};
