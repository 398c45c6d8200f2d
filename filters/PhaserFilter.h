#pragma once

#include "filters/AudioFilter.h"

/** The built-in phaser ("phaser"): four first-order all-passes per channel
    whose break frequency sweeps exponentially between 100 Hz and
    100 Hz × 2^depth, the last stage fed back and added to the dry signal. */
class PhaserFilter : public AudioFilter
{
public:
    PhaserFilter();
    ~PhaserFilter() override;

    VOKA::String getName() const override { return "Phaser"; }
    VOKA::String getSelectableDescription() override { return "Phaser Filter"; }
    SelectableClass* getSelectableClass() override;
    int getNumOutputChannelsGivenInputs(int numInputs) override { return numInputs < 2 ? numInputs : 2; }

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    /** The rate for a tempo menu item (32nds of a beat per sweep period) at
        the tempo at the current edit's cursor; with none the rate is kept. */
    void setRateFromBeats(int itemId);

    void initialise(double sampleRate, int blockSize) override;
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

    float getDepth() const noexcept { return depth; }
    float getRate() const noexcept { return rate; }
    float getFeedback() const noexcept { return feedback; }
    double getSweep() const noexcept { return sweep; }
    double getSweepStep() const noexcept { return sweepStep; }
    double getSweepMin() const noexcept { return sweepMin; }
    double getSweepMax() const noexcept { return sweepMax; }

private:
    double stageState[2][8] = {};
    float depth = 5.0f;
    const float minFrequency = 100.0f;
    float rate = 0.4f;
    std::atomic<float> feedback { 0.7f };
    double sweep = 0.0, sweepStep = 1.0, sweepMin = 0.0, sweepMax = 0.0;
    VOKA::Mutex lock;

    double stepFactor() const noexcept;
    void updateSweepRange() noexcept;
    void showTempoMenu();
};
