#pragma once

#include "filters/AudioFilter.h"

/** The built-in compressor and limiter ("compressor"): a peak follower feeds
    a level detector with separate attack and release times; above the
    threshold the output rises only by the ratio of the input's rise. All on
    linear amplitudes. Every setting is automatable. */
class CompressorFilter : public AudioFilter
{
public:
    CompressorFilter();
    ~CompressorFilter() override;

    VOKA::String getName() const override { return "Compressor"; }
    VOKA::String getSelectableDescription() override { return "Compressor/limiter Filter"; }
    SelectableClass* getSelectableClass() override;
    int getNumOutputChannelsGivenInputs(int numInputs) override { return numInputs < 2 ? numInputs : 2; }

    AutomatableParameter* getThresholdParameter() const noexcept { return thresholdParam.get(); }
    AutomatableParameter* getRatioParameter() const noexcept { return ratioParam.get(); }
    AutomatableParameter* getAttackParameter() const noexcept { return attackParam.get(); }
    AutomatableParameter* getReleaseParameter() const noexcept { return releaseParam.get(); }
    AutomatableParameter* getOutputGainParameter() const noexcept { return outputGainParam.get(); }

    /** Kept within 0.01 .. 1. */
    void setThreshold(float value);

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    void initialise(double sampleRate, int blockSize) override;
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

private:
    double level = 0.0;
    float envelope = 0.0f;
    AutomatableParameterPtr thresholdParam, ratioParam, attackParam, releaseParam, outputGainParam;

    /** Sets the parameter to the value kept within its range; NaN changes nothing. */
    static void setLimited(AutomatableParameter& p, double value, bool isUserChange);
};
