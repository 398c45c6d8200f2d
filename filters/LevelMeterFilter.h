#pragma once

#include "filters/AudioFilter.h"
#include "playback/LevelMeasurer.h"

/** Measures the levels of the audio and MIDI passing through it ("level");
    the signal leaves it unchanged. It cannot be switched off. */
class LevelMeterFilter : public AudioFilter
{
public:
    LevelMeterFilter();

    VOKA::String getName() const override { return "level meter filter"; }
    void setEnabled(bool) override {}

    void initialise() { measurer.reset(); }
    void deinitialise() { measurer.reset(); }
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement*) override {}

    LevelMeasurer& getMeasurer() noexcept { return measurer; }

private:
    LevelMeasurer measurer;
};
