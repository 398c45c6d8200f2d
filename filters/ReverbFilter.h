#pragma once

#include "filters/AudioFilter.h"

#include <vector>

/** The built-in stereo reverb ("reverb"): per channel eight damped combs in
    parallel, then four all-passes in series, the right side's lines 23
    samples longer. A freeze mode sustains the tail; once the tail has died
    away, quiet blocks pass untouched. */
class ReverbFilter : public AudioFilter
{
public:
    ReverbFilter();
    ~ReverbFilter() override;

    VOKA::String getName() const override { return "Reverb"; }
    VOKA::String getSelectableDescription() override { return "Reverb Filter"; }
    SelectableClass* getSelectableClass() override;
    int getNumOutputChannelsGivenInputs(int numInputs) override { return numInputs < 2 ? numInputs : 2; }

    void setRoomSize(float value) { setClamped(*roomSize, value); }
    void setDamping(float value) { setClamped(*damping, value); }
    void setWetLevel(float value) { setClamped(*wetLevel, value); }
    void setDryLevel(float value) { setClamped(*dryLevel, value); }
    void setWidth(float value) { setClamped(*width, value); }
    void setMode(float value) { setClamped(*mode, value); }
    float getRoomSize() const noexcept { return roomSize->getCurrentValue(); }
    float getDamping() const noexcept { return damping->getCurrentValue(); }
    float getWetLevel() const noexcept { return wetLevel->getCurrentValue(); }
    float getDryLevel() const noexcept { return dryLevel->getCurrentValue(); }
    float getWidth() const noexcept { return width->getCurrentValue(); }
    float getMode() const noexcept { return mode->getCurrentValue(); }

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    void initialise(double sampleRate, int blockSize) override;
    void reset() override;
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

    int getCombLength(int side, int index) const noexcept { return (int) combs[side][index].buffer.size(); }
    int getAllPassLength(int side, int index) const noexcept { return (int) allPasses[side][index].buffer.size(); }
    bool isTailActive() const noexcept { return tailActive != 0; }
    /** The sum of squares the comb lines hold. */
    double getStoredEnergy() const noexcept;

private:
    /** A delay line: a comb's or an all-pass's ring of samples. */
    struct Line
    {
        std::vector<float> buffer;
        int index = 0;
    };

    int tailActive = 0;
    int samplesUntilHeard = 0, longestPath = 0;
    AutomatableParameterPtr roomSize, damping, wetLevel, dryLevel, width, mode;
    Line combs[2][8];
    Line allPasses[2][4];
    /** Each comb's low-pass state, a side's eight side by side so they run in vector lanes. */
    alignas(16) float combStores[2][8] = {};

    struct Coefficients
    {
        float feedback, damp1, damp2;
    };
    /** Runs the combs of the first `sides` banks over n samples of input, writing each bank's sum. */
    template<int sides>
    void runCombs(const float* input, float* const* sums, int n, const Coefficients& k) noexcept;
    /** Passes n samples through a bank's four all-passes in place. */
    void runAllPasses(int side, float* samples, int n) noexcept;

    static void setClamped(AutomatableParameter& p, float value);
    /** Sizes the lines for the sample rate (allocating only when a length
        changes) and clears them. */
    void prepareBuffers(bool mayAllocate);
};
