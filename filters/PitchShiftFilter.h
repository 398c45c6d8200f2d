#pragma once

#include "dsp/PitchShifter.h"
#include "filters/AudioFilter.h"
#include "filters/FilterSelectableClass.h"

#include <cstdint>

/** The built-in pitch shifter ("pitchShifter"): moves the pitch of each of up
    to two channels by up to three octaves without changing the length, and
    transposes the notes passing through by the shift rounded to semitones. */
class PitchShiftFilter : public AudioFilter
{
public:
    PitchShiftFilter();
    ~PitchShiftFilter() override;

    VOKA::String getName() const override { return "Pitch Shifter"; }
    VOKA::String getSelectableDescription() override { return "Pitch Shift Filter"; }
    SelectableClass* getSelectableClass() override;
    int getNumOutputChannelsGivenInputs(int numInputs) override { return numInputs < 2 ? numInputs : 2; }

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    void initialise(double sampleRate, int blockSize) override;
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

    AutomatableParameter* getSemitonesParameter() const noexcept { return semitones.get(); }
    float getSemitones() const noexcept { return semitones->getCurrentValue(); }
    /** 0 low, 1 medium, 2 high. */
    int getQuality() const noexcept { return quality; }
    const PitchShifter& getShifter(int channel) const noexcept { return shifters[channel == 0 ? 0 : 1]; }

    /** The item id of the pitch menu for a shift of s semitones (an octave is 12). */
    static int menuIdForSemitones(int s) noexcept { return s * 256 + 65536; }

private:
    VOKA::ReferencePtr<AutomatableParameter> semitones;
    int quality = 1;
    PitchShifter shifters[2];
    VOKA::Mutex lock;

    // The output note each sounding (channel, input note) went to at its
    // note-on, so the note-off goes there too whatever the shift is by then.
    static constexpr std::uint8_t noNote = 0xff;
    std::uint8_t soundingNotes[16][128];

    void setQuality(int newQuality);
    void showPitchMenu();
    void transposeNotes(MidiMessageArray& midi, int shift) noexcept;
};

/** Pitch shifters: the shift, its musical menu and the quality, no presets. */
class PitchShiftClass : public AudioFilterBaseSelectableClass
{
public:
    static PitchShiftClass* getInstance();
    ~PitchShiftClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

private:
    PitchShiftClass() : AudioFilterBaseSelectableClass("Brevalune Pitch Shifter") {}
};
