#pragma once

#include "filters/AudioFilter.h"
#include "playback/LevelMeasurer.h"

#include <algorithm>

/** Measures the levels of the audio and MIDI passing through it ("level");
    the signal leaves it unchanged. It cannot be switched off. */
class LevelMeterFilter : public AudioFilter
{
public:
    LevelMeterFilter();

    VOKA::String getName() const override { return "level meter filter"; }
    void setEnabled(bool) override {}
    SelectableClass* getSelectableClass() override;

    void initialise(double, int) override { measurer.reset(); }
    void deinitialise() override { measurer.reset(); }
    int getNumOutputChannelsGivenInputs(int numInputChannels) override { return std::min(numInputChannels, 2); }
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement*) override {}

    LevelMeasurer& getMeasurer() noexcept { return measurer; }

private:
    LevelMeasurer measurer;
};
