#pragma once

#include "library/core/Types.h"

#include <atomic>

class SampleBuffer;
class MidiMessageArray;

/** The levels a meter shows for one source: up to 8 audio channels and 2 MIDI
    channels, with clip flags and held peaks. Fed from one producer thread
    (costing nothing while no meter is a client) and read unlocked by the
    message thread, which may see the previous block's values. */
class LevelMeasurer
{
public:
    static constexpr int maxChannels = 8;
    static constexpr VOKA::uint32 windowMs = 71;
    static constexpr int peakHoldWindows = 29;
    static constexpr float midiFallPerWindow = 0.2f;
    static constexpr VOKA::uint32 idleClearMs = 400;

    enum Mode
    {
        peakMode = 0,
        rmsMode = 1,
        averageAndSpreadMode = 2
    };

    LevelMeasurer();
    ~LevelMeasurer();

    void processBuffer(const SampleBuffer& buffer, int startSample, int numSamples);
    /** gains, when given, are {left, right}. */
    void processMidi(const MidiMessageArray& messages, const float* gains);
    void processMidiLevel(double level);

    void clearIfIdle();
    void reset();

    float getLevel(int channel) const noexcept;
    float getPeakHold(int channel) const noexcept;
    bool isClipped(int channel) const noexcept;
    int getNumChannels() const noexcept { return numChannelsShown.load(relaxed); }
    void resetClipFlags() noexcept;

    void setMode(int newMode);
    int getMode() const noexcept { return mode.load(relaxed); }

    void addClient() noexcept { numClients.fetch_add(1, relaxed); }
    void removeClient() noexcept { numClients.fetch_sub(1, relaxed); }

private:
    static constexpr auto relaxed = std::memory_order_relaxed;

    std::atomic<float> level[maxChannels];
    std::atomic<float> midiLevel[maxChannels];
    std::atomic<int> clipped[maxChannels];
    std::atomic<float> peakHold[maxChannels];
    std::atomic<int> peakHoldCounter[maxChannels];
    std::atomic<int> mode { 0 };
    std::atomic<VOKA::uint32> lastAudioUpdateMs { 0 };
    std::atomic<VOKA::uint32> lastMidiUpdateMs { 0 };
    std::atomic<int> numClients { 0 };
    std::atomic<int> numChannelsShown { 1 };

    void updateMidi(float left, float right);
    /** Raises the held peak, or renews it once it has been held for the hold time. */
    void holdPeakInNewWindow(int channel, float value);
    void holdPeakInSameWindow(int channel, float value);
    static bool isValidChannel(int channel) noexcept { return (unsigned int) channel < (unsigned int) maxChannels; }
};
