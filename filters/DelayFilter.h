#pragma once

#include "filters/AudioFilter.h"
#include "filters/DelayBufferBase.h"

/** The built-in echo ("delay"): a fixed delay of 1 to 1000 ms with
    automatable feedback and wet/dry mix, on up to two channels. */
class DelayFilter : public AudioFilter, public DelayBufferBase
{
public:
    DelayFilter();
    ~DelayFilter() override;

    VOKA::String getName() const override { return "Delay"; }
    VOKA::String getSelectableDescription() override { return "Delay Filter"; }
    SelectableClass* getSelectableClass() override;
    int getNumOutputChannelsGivenInputs(int numInputs) override { return numInputs < 2 ? numInputs : 2; }

    int getLengthMs() const noexcept { return lengthMs; }
    int getDelaySamples() const noexcept { return delaySamples; }
    AutomatableParameter* getFeedbackParameter() const noexcept { return feedbackParam.get(); }
    AutomatableParameter* getMixParameter() const noexcept { return mixParam.get(); }

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    /** The length for a tempo menu item (960ths of a beat) at the tempo in
        force at the current edit's cursor; with no edit or no tempo there the
        length stays as it is. */
    void setLengthFromBeatFraction(int itemId);
    /** Shows the tempo menu and applies the choice. */
    void showTempoMenu();

    void initialise(double sampleRate, int blockSize) override;
    void deinitialise() override;
    void reset() override;
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

private:
    int lengthMs = 150;
    int delaySamples = 0;
    AutomatableParameterPtr feedbackParam, mixParam;

    void setLength(int newLengthMs);
};
