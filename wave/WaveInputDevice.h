#pragma once

#include "library/core/Mutex.h"
#include "library/core/StringArray.h"
#include "library/core/Timer.h"
#include "playback/InputDevice.h"
#include "playback/LevelMeasurer.h"
#include "playback/SampleBuffer.h"
#include "ui/edit/HorizontalLevelMeterComp.h"
#include "wave/WaveInputRecordingThread.h"

#include <array>
#include <atomic>
#include <memory>

class AudioFile;
class WaveInputAudioNode;
namespace VOKA
{
class AudioFileFormat;
}

/** One audio input of the open hardware device: a single channel (mono) or a
    pair (stereo). The audio device wrapper hands it every block's input; it
    takes its channels, applies its gain, meters them, feeds its live-input
    nodes and, while recording, queues the blocks for the recording thread.

    Its recording settings are stored machine-wide under "wavein_" + its name.
    The recording side lives in WaveInputRecording.cpp. */
class WaveInputDevice : public InputDevice, public VOKA::Timer
{
public:
    WaveInputDevice(const VOKA::String& name, int leftChannel, int rightChannel);
    ~WaveInputDevice() override;

    // the class operations on a whole selection stay callable beside the object's own
    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

    void setEnabled(bool shouldBeEnabled) override;
    /** The creator sets the flag from the audio device's channel bits. */
    void setEnabledFlag(bool shouldBeEnabled) noexcept { enabled.store(shouldBeEnabled ? 1 : 0); }

    bool canRecord() override { return recordMode.load(std::memory_order_relaxed) != 2; }
    LevelMeasurer& getLevelMeasurer() override { return levelMeasurer; }
    VOKA::String prepareToRecord(double startTime, double sampleRate, int blockSize) override;
    void discardRecording() override;
    bool startRecording() override;
    bool isRecording() override { return recording.load(std::memory_order_relaxed); }
    void stopRecording() override;
    void applyRecordingToEdit(Track* track, double startTime, double endTime, bool looping, double markIn,
                              double markOut, bool discard) override;
    AudioNode* createLiveInputNode() override;
    VOKA::String openDevice() override { return {}; }
    void closeDevice() override;

    //==============================================================================
    bool isStereo() const noexcept { return leftChannel >= 0 && rightChannel >= 0; }
    int getLeftChannel() const noexcept { return leftChannel; }
    int getRightChannel() const noexcept { return rightChannel; }

    VOKA::AudioFileFormat* getFormat() const;
    void loadSettings();
    void saveSettings();
    void updateBitDepthChoices();
    /** Clamped to -500..500 ms. */
    void setAdjustMs(double ms);
    /** The pattern's tokens replaced; the edit and track names each add
        exactly one file-name component. */
    VOKA::String expandFilenamePattern(const VOKA::String& pattern, int trackIndex) const;
    static VOKA::String getDefaultFilenamePattern();

    VOKA::String getFilenamePattern() const { return filenamePattern; }
    float getGainDb() const noexcept { return gainDb.load(std::memory_order_relaxed); }
    void setGainDb(float db) noexcept { gainDb.store(db < -12.0f ? -12.0f : (db > 12.0f ? 12.0f : db)); }
    bool isEndToEnd() const noexcept { return endToEnd != 0; }
    VOKA::String getFormatName() const { return formatName; }
    int getBitsPerSample() const noexcept { return bitsPerSample; }
    int getRecordMode() const noexcept { return recordMode.load(); }
    float getTriggerDb() const noexcept { return triggerDb.load(); }
    double getAdjustMs() const noexcept { return adjustMs; }
    const VOKA::StringArray& getFormatNames() const { return formatNames; }
    const VOKA::StringArray& getRecordModeNames() const { return recordModeNames; }
    const VOKA::StringArray& getBitDepthNames() const { return bitDepthNames; }

    /** The synchronisation test's capture buffer: input goes into its
        channel 1 instead of a file. */
    void setSyncTestBuffer(SampleBuffer* buffer);

    //==============================================================================
    /** Sizes the block buffer, so the audio thread allocates nothing. */
    void prepareBuffer(int blockSize);

    /** Audio thread: takes this device's channels from the block's input
        table (indexed by hardware channel, null where disabled), meters them,
        feeds the live nodes and queues what a take keeps. */
    void processInputBlock(const float** inputChannelData, int numSamples);

    const SampleBuffer& getInputBuffer() const noexcept { return inputBuffer; }

    //==============================================================================
    // Live-input nodes (message thread)
    void addLiveNode(WaveInputAudioNode* node);
    void removeLiveNode(WaveInputAudioNode* node);
    int getNumLiveNodes() const;

    /** Disk watch: stops the transport when the recording's volume is almost full. */
    void checkDiskSpace();
    static constexpr VOKA::int64 lowDiskSpaceBytes = 3145728;

    /** The file of the take in progress (empty when none). */
    VOKA::File getRecordingFile() const;

private:
    void timerTick() override { checkDiskSpace(); }
    void writeToLiveNodes(int numSamples);
    void queueRecordedBlock(int numSamples);
    VOKA::String prepareFile(double startTime);
    void setTakeTimes(double startTime);
    void reportDroppedBlocks();
    void releasePoolReservation();

    const int leftChannel, rightChannel;
    VOKA::String filenamePattern;
    std::atomic<float> gainDb { 0.0f };
    int endToEnd = 0;
    VOKA::String formatName;
    int bitsPerSample = 16;
    std::atomic<int> recordMode { 0 };
    std::atomic<float> triggerDb { -50.0f };
    double adjustMs = 0.0;

    std::unique_ptr<AudioFile> recordingFile;
    std::unique_ptr<RecordingTarget> recordingTarget;
    int poolBlocksReserved = 0; // the writer's pool blocks this input's take holds
    double recordStartTime = 0.0, firstBlockTime = 0.0, punchOutTime = 0.0, punchInTime = 0.0;
    long long samplesSinceStart = 0;
    double sampleRate = 44100.0;
    LevelMeasurer levelMeasurer;
    std::atomic<bool> recording { false };
    bool triggered = false, firstBlockPending = false;
    SampleBuffer inputBuffer { 1, 128 };
    std::atomic<SampleBuffer*> syncTestBuffer { nullptr };

    static constexpr int maxLiveNodes = 32;
    std::array<WaveInputAudioNode*, maxLiveNodes> liveNodes {};
    int numLiveNodes = 0;
    VOKA::Mutex liveNodeLock;

    VOKA::StringArray formatNames, recordModeNames, bitDepthNames;
};

//==============================================================================
/** The large input meter under a wave input's property rows. */
class BigInputLevelComp : public HorizontalLevelMeterComp
{
public:
    BigInputLevelComp(WaveInputDevice& device, const VOKA::String& helpText)
        : HorizontalLevelMeterComp(device.getLevelMeasurer(), helpText, true, VOKA::Colour(0xFF000000u), true),
          device(&device)
    {}

    WaveInputDevice* getDevice() const noexcept { return device; }

private:
    WaveInputDevice* device;
};
