#pragma once

#include "dsp/BiquadFilter.h"
#include "filters/AudioFilter.h"
#include "filters/FilterSelectableClass.h"

/** The built-in low-pass or high-pass filter ("lowpass"): a second-order
    Butterworth section per channel with an automatable cut-off frequency. */
class LowPassFilter : public AudioFilter
{
public:
    LowPassFilter();
    ~LowPassFilter() override;

    VOKA::String getName() const override { return "Low/High-Pass Filter"; }
    VOKA::String getSelectableDescription() override { return "Low/High-Pass Filter"; }
    SelectableClass* getSelectableClass() override;
    int getNumOutputChannelsGivenInputs(int numInputs) override { return numInputs < 2 ? numInputs : 2; }

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    void initialise(double sampleRate, int blockSize) override;
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

    AutomatableParameter* getFrequencyParameter() const noexcept { return frequency.get(); }
    float getFrequency() const noexcept { return frequency->getCurrentValue(); }
    bool isLowPass() const noexcept { return lowPass; }
    /** How many times the sections have been designed (each design is a change of frequency or mode). */
    int getNumDesigns() const noexcept { return numDesigns; }
    float getDesignedFrequency() const noexcept { return lastFrequency; }

private:
    VOKA::ReferencePtr<AutomatableParameter> frequency;
    bool lowPass = true;
    BiquadFilter sections[2];
    float lastFrequency = 0.0f; // 0 asks for a new design
    int numDesigns = 0;
    VOKA::Mutex lock;

    void setMode(bool shouldBeLowPass);
    void updateCoefficients() noexcept;
};

/** Low/high-pass filters: the cut-off and the two mode switches, no presets. */
class LowPassClass : public AudioFilterBaseSelectableClass
{
public:
    static LowPassClass* getInstance();
    ~LowPassClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

private:
    LowPassClass() : AudioFilterBaseSelectableClass("Brevalune Low/High-Pass Filter") {}
};
