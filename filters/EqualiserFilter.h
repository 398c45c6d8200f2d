#pragma once

#include "dsp/BiquadFilter.h"
#include "filters/AudioFilter.h"
#include "filters/CubicPointCurve.h"
#include "filters/TimeDomainEffectClasses.h"

#include <atomic>

class EqualiserFilter;

/** One of the equaliser's twelve settings. A changed value marks its band
    for redesign, which happens where the band is next used. */
class EQAutomatableParameter : public AutomatableParameter
{
public:
    enum Kind
    {
        gainKind,
        frequencyKind,
        qKind
    };

    EQAutomatableParameter(const VOKA::String& name, EqualiserFilter* owner, float minimum, float maximum, int band,
                           Kind kind);
    ~EQAutomatableParameter() override;

    void setValue(float newValue, bool isUserChange) override;
    VOKA::String getTextForValue(float value) override;

    const int band;
    const int isGain, isFrequency, isQ;
};

using EQAutomatableParameterPtr = VOKA::ReferencePtr<EQAutomatableParameter>;

/** The built-in four-band equaliser ("4bandEq"): a low shelf, two peaks and
    a high shelf, one biquad section per band and channel, and an optional
    phase inversion. A band at exactly 0 dB is skipped. */
class EqualiserFilter : public AudioFilter
{
public:
    enum Band
    {
        lowBand = 0,
        mid1Band = 1,
        mid2Band = 2,
        highBand = 3,
        numBands = 4
    };

    EqualiserFilter();
    ~EqualiserFilter() override;

    VOKA::String getName() const override { return "4-Band Equaliser"; }
    VOKA::String getSelectableDescription() override { return getName(); }
    VOKA::String getTipText() const override { return getName() + "$equaliserfilter"; }
    SelectableClass* getSelectableClass() override;
    VOKA::Component* createFilterComponent() override;
    int getNumOutputChannelsGivenInputs(int numInputs) override { return numInputs < 2 ? numInputs : 2; }

    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    /** Flat: every gain 0 dB, the default frequencies and Qs. */
    void resetToDefaults();
    /** Designs the bands whose settings changed since their last design. */
    void updateBandFilters();

    void initialise(double sampleRate, int blockSize) override;
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                       double midiTimeOffset, double editTime) override;

    VOKA::XmlElement* createXml() const override;
    void restoreFromXml(const VOKA::XmlElement* state) override;

    /** The magnitude response in dB at a frequency, measured once per change
        from the bands' impulse response and interpolated in between. For the
        editors, on the message thread. */
    virtual float getResponseDbAt(float frequencyHz);

    //==============================================================================
    EQAutomatableParameter* getFrequencyParameter(int band) const noexcept;
    EQAutomatableParameter* getGainParameter(int band) const noexcept;
    EQAutomatableParameter* getQParameter(int band) const noexcept;
    bool isPhaseInverted() const noexcept { return phaseInvert.load() != 0; }

    bool hasResponseChanged() const noexcept { return responseChanged.load() != 0; }
    bool isBandUpdatePending(int band) const noexcept { return bandNeedsUpdate[band].load() != 0; }
    int getNumBandDesigns(int band) const noexcept { return bandDesigns[band].load(); }
    double getCurveSampleRate() const noexcept { return curveSampleRate; }
    const CubicPointCurve& getResponseCurve() const noexcept { return responseCurve; }
    const BiquadFilter& getBandFilter(int band, int channel) const noexcept { return bandFilters[band][channel]; }

    /** The property names of a band's frequency, gain and Q. */
    static const char* getFrequencyPropertyName(int band) noexcept;
    static const char* getGainPropertyName(int band) noexcept;
    static const char* getQPropertyName(int band) noexcept;

private:
    friend class EQAutomatableParameter;

    CubicPointCurve responseCurve;
    double curveSampleRate = 44100.0;
    std::atomic<int> responseChanged { 1 };
    EQAutomatableParameterPtr lowFreq, lowGain, lowQ, highFreq, highGain, highQ;
    EQAutomatableParameterPtr midFreq1, midGain1, midQ1, midFreq2, midGain2, midQ2;
    std::atomic<int> phaseInvert { 0 };
    BiquadFilter bandFilters[numBands][2];
    std::atomic<int> bandNeedsUpdate[numBands] = { { 1 }, { 1 }, { 1 }, { 1 } };
    std::atomic<int> bandDesigns[numBands] = { { 0 }, { 0 }, { 0 }, { 0 } };
    VOKA::Mutex bandLock;

    /** Marks the band for redesign and the curve for a rebuild. */
    void bandChanged(int band) noexcept;
    bool setBandProperty(EQAutomatableParameter& p, const VOKA::String& value);
    bool allGainsZero() const noexcept;
};

/** The equaliser's panel: the common filter rows, "reset", "phase invert",
    the graph editor and the presets row. */
class EqualiserClass : public BuiltInEffectClass
{
public:
    static EqualiserClass* getInstance();
    ~EqualiserClass() override;

    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;

private:
    EqualiserClass();
};
