#pragma once

#include "playback/InputDevice.h"
#include "playback/LevelMeasurer.h"
#include "playback/SampleBuffer.h"

/** One audio input of the open hardware device: a single channel (mono) or a
    pair (stereo). The audio device wrapper hands it every block's input; it
    takes its channels, applies its gain and meters them.

    So far it only monitors: a started take is marked as running but nothing
    is written yet. */
class WaveInputDevice : public InputDevice
{
public:
    WaveInputDevice(const VOKA::String& name, int leftChannel, int rightChannel);
    ~WaveInputDevice() override;

    // the class operations on a whole selection stay callable beside the object's own
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const VOKA::String&, const VOKA::String&) override {}
    VOKA::String getPropertyValue(const VOKA::String& propertyName) override { return propertyName; }
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

    void setEnabled(bool shouldBeEnabled) override;
    /** The creator sets the flag from the audio device's channel bits. */
    void setEnabledFlag(bool shouldBeEnabled) noexcept { enabled.store(shouldBeEnabled ? 1 : 0); }

    LevelMeasurer& getLevelMeasurer() override { return levelMeasurer; }
    VOKA::String prepareToRecord(double, double, int) override { return {}; }
    void discardRecording() override {}
    /** Marks the take as running (the audio side reads the flag); writing the
        take to a file comes with recording. */
    bool startRecording() override
    {
        if (canRecord())
            recording.store(true);
        return true;
    }
    bool isRecording() override { return recording.load(std::memory_order_relaxed); }
    void stopRecording() override { recording.store(false); }
    void applyRecordingToEdit(Track*, double, double, bool, double, double, bool) override {}
    AudioNode* createLiveInputNode() override { return nullptr; }
    VOKA::String openDevice() override { return {}; }
    void closeDevice() override {}

    int getLeftChannel() const noexcept { return leftChannel; }
    int getRightChannel() const noexcept { return rightChannel; }

    float getGainDb() const noexcept { return gainDb.load(std::memory_order_relaxed); }
    void setGainDb(float db) noexcept { gainDb.store(db < -12.0f ? -12.0f : (db > 12.0f ? 12.0f : db)); }

    /** Sizes the block buffer, so the audio thread allocates nothing. */
    void prepareBuffer(int blockSize);

    /** Audio thread: takes this device's channels from the block's input
        table (indexed by hardware channel, null where disabled). */
    void processInputBlock(const float** inputChannelData, int numSamples);

    const SampleBuffer& getInputBuffer() const noexcept { return inputBuffer; }

private:
    const int leftChannel, rightChannel;
    std::atomic<float> gainDb { 0.0f };
    std::atomic<bool> recording { false };
    LevelMeasurer levelMeasurer;
    SampleBuffer inputBuffer { 1, 128 };
};
