#pragma once

#include "filters/AudioFilter.h"
#include "filters/DelayBufferBase.h"

/** The built-in stereo chorus ("chorus"): each channel is mixed with a copy
    read from a delay line whose delay swings sinusoidally between the base
    delay and the base delay plus the depth; the right channel's oscillator
    runs ahead of the left by width × half a cycle. Its settings are plain
    members, changed through properties and stored as attributes. */
class ChorusFilter : public AudioFilter, public DelayBufferBase
{
public:
    ChorusFilter();
    ~ChorusFilter() override;

    VOKA::String getName() const override { return "Chorus Filter"; }
    VOKA::String getSelectableDescription() override { return "Chorus Filter"; }
    SelectableClass* getSelectableClass() override;
    int getNumOutputChannelsGivenInputs(int numInputs) override { return numInputs < 2 ? numInputs : 2; }

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    void initialise(double sampleRate, int blockSize) override;
    void deinitialise() override;
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

    struct Settings
    {
        float baseDelayMs, depthMs, width, mix, speedHz;
    };
    Settings getSettings() const noexcept { return { baseDelayMs, depthMs, width, mix, speedHz }; }
    int getMaxDelayMs() const noexcept { return maxDelayMs; }
    int getDelayLineLength() const noexcept { return delayLineLength; }
    float getWetGain() const noexcept { return wetGain; }
    float getDryGain() const noexcept { return dryGain; }
    double getLfoPhase() const noexcept { return lfoPhase; }
    /** Lets a test start the oscillator anywhere. */
    void setLfoPhaseForTesting(double phase) noexcept { lfoPhase = phase; }

    /** The ranges every setting is kept within, whatever gives it. */
    static Settings limited(Settings s, const Settings& fallback) noexcept;

private:
    float baseDelayMs = 20.0f, depthMs = 3.0f, width = 0.5f, mix = 0.5f, speedHz = 1.0f;
    int maxDelayMs = 0, delayLineLength = 0;
    // kept modulo 2π in double: a float phase stops advancing once it is large
    double lfoPhase = 0.0, lfoPhaseIncrement = 0.0;
    float maxDelaySamples = 0.0f, minDelaySamples = 0.0f, wetGain = 0.0f, dryGain = 0.0f;

    static int maxDelayMsFor(const Settings& s) noexcept;
    /** Grows the line for the settings outside the lock, then takes them under it. */
    void applySettings(const Settings& s);
    /** The derived values, from the settings; allocates nothing. */
    void updateParameters() noexcept;
};
