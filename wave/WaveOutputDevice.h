#pragma once

#include "dsp/Dither.h"
#include "playback/MidiMessageArray.h"
#include "playback/OutputDevice.h"
#include "playback/SampleBuffer.h"

/** One audio output of the open hardware device: a single channel (mono) or
    a pair (stereo). Renders its playback graph into a stereo work buffer and
    copies it into its hardware channels, mixed to mono, swapped or dithered
    as set, feeding the master level measurer on the way.

    Its own settings live in "waveout_" + name: a SETTINGS element with
    "dithering" and "reversed". */
class WaveOutputDevice : public OutputDevice
{
public:
    WaveOutputDevice(const VOKA::String& name, int leftChannel, int rightChannel);
    ~WaveOutputDevice() override;

    // the class operations on a whole selection stay callable beside the object's own
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const VOKA::String& propertyName, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override;
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

    void setEnabled(bool shouldBeEnabled) override;
    VOKA::String openDevice() override { return {}; }
    void closeDevice() override {}

    /** The creator sets the flag from the audio device's channel bits. */
    void setEnabledFlag(bool shouldBeEnabled) noexcept { enabled.store(shouldBeEnabled ? 1 : 0); }

    int getLeftChannel() const noexcept { return leftChannel; }
    int getRightChannel() const noexcept { return rightChannel; }
    bool isDitheringEnabled() const noexcept { return ditheringEnabled.load() != 0; }
    bool isLeftRightReversed() const noexcept { return leftRightReversed.load() != 0; }

    void loadSettings();
    void saveSettings();

    /** Sizes the work buffer for blocks of blockSize, so the audio thread
        allocates nothing, and sets the dithers to the hardware's depth. */
    void prepareToPlay(double sampleRate, int blockSize);

    /** Audio thread: renders the graph into this device's channels of the
        block (tables indexed by hardware channel, null where disabled). */
    void renderBlock(float** outputChannelData, double editStartTime, double editEndTime, int numSamples);

    /** Fixes both dithers' noise (tests and benchmarks). */
    void setDitherSeeds(VOKA::uint64 seed) noexcept;

private:
    float* channelPointer(float** table, int channel) const noexcept;

    const int leftChannel, rightChannel;
    std::atomic<int> ditheringEnabled { 0 }, leftRightReversed { 0 };
    Dither dithers[2];
    MidiMessageArray renderMidi;
    SampleBuffer renderBuffer { 1, 128 };
};
