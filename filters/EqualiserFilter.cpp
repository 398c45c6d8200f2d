/*
 * Implements a four-band equaliser: the parameters that hold its settings, the audio processing,
 * the response curve for the editors, saving and loading, and the property panel. Changing a
 * setting designs nothing; it raises atomic flags for the band and for the curve.
 * updateBandFilters later turns flagged bands into coefficients under bandLock, called from the
 * audio path, the curve, initialise and restoreFromXml. The audio path and the curve both leave
 * out bands at exactly 0 dB, so the drawn response follows what is heard. Properties and XML reach
 * the parameters through limited, which keeps values in range.
 */
#include "filters/EqualiserFilter.h"

#include "dsp/FFT.h"
#include "filters/EqualiserComponents.h"
#include "misc/Utilities.h"
#include "playback/SampleBuffer.h"
#include "filters/FilterPanelRows.h"
#include "filters/FilterPresets.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"
#include "misc/ColourScheme.h"

#include <cmath>
#include <mutex>

using namespace VOKA;

namespace
{
/** The value pulled into the parameter's range; NaN keeps the current value. */
float limited(const AutomatableParameter& p, double v) noexcept
{
    // Every comparison with NaN is false, so without this test a NaN would fall through both range
    // checks below and be returned as the new value.
    if (std::isnan(v))
        return p.getCurrentValue();
    // For a gain range of -20 to 20, 35 gives 20, -50 gives -20 and 3.5 passes unchanged.
    return v < p.getMinimum() ? p.getMinimum() : (v > p.getMaximum() ? p.getMaximum() : (float) v);
}

struct BandNames
{
    const char *frequency, *gain, *q;
};

// Indexed by EqualiserFilter::Band, so the rows must stay in the order low, mid 1, mid 2, high.
// These strings are the keys that setPropertyValue and getPropertyValue match; the parameters'
// display names and the XML attributes are separate sets.
const BandNames bandPropertyNames[EqualiserFilter::numBands] = {
    { "low frequency", "low gain", "low Q" },
    { "mid freq 1", "mid gain 1", "mid Q 1" },
    { "mid freq 2", "mid gain 2", "mid Q 2" },
    { "high frequency", "high gain", "high Q" },
};

constexpr int impulseLog2Size = 10;
// 1 << 10 gives 1024 samples, whose real FFT has 512 bins below Nyquist. The loop limit of 511 and
// the step of 1/512 in getResponseDbAt depend on this size and must change with it.
constexpr int impulseSize = 1 << impulseLog2Size;
} // namespace

//==============================================================================
EQAutomatableParameter::EQAutomatableParameter(const String& paramName, EqualiserFilter* owner, float minimum,
                                               float maximum, int bandIndex, Kind kind)
    : AutomatableParameter(paramName, owner, minimum, maximum), band(bandIndex), isGain(kind == gainKind ? 1 : 0),
      isFrequency(kind == frequencyKind ? 1 : 0), isQ(kind == qKind ? 1 : 0)
{}

EQAutomatableParameter::~EQAutomatableParameter() = default;

void EQAutomatableParameter::setValue(float newValue, bool isUserChange)
{
    // An unchanged value marks nothing, so code that needs a redesign or a new curve regardless
    // has to raise the flags itself, as initialise and restoreFromXml do.
    if (newValue == getCurrentValue())
        return;
    // The value is stored before the band is marked. In the other order, another thread could take
    // the mark, design from the old value and leave the new one without a redesign.
    AutomatableParameter::setValue(newValue, isUserChange);
    // the owner is gone (or is another filter) once the equaliser is deleted
    if (auto* eq = dynamic_cast<EqualiserFilter*>(getOwnerFilter()))
        eq->bandChanged(band);
}

String EQAutomatableParameter::getTextForValue(float value)
{
    // Frequencies are shown rounded to whole hertz, so 79.6 reads "80 Hz"; the stored value keeps
    // its fraction.
    if (isFrequency != 0)
        return String((int) std::lround(value)) + " Hz";
    if (isGain != 0)
        return dbToString(value, -96.0f, 2);
    return String::format("%.2f", value);
}

//==============================================================================
EqualiserFilter::EqualiserFilter() : AudioFilter(String("4bandEq"))
{
    using P = EQAutomatableParameter;
    // The displayed names say low-pass and high-pass, but updateBandFilters designs these two
    // bands as a low shelf and a high shelf. The band index given here decides which band a change
    // marks.
    lowFreq = new P("Low-pass freq", this, 20.0f, 20000.0f, lowBand, P::frequencyKind);
    lowGain = new P("Low-pass gain", this, -20.0f, 20.0f, lowBand, P::gainKind);
    lowQ = new P("Low-pass Q", this, 0.1f, 4.0f, lowBand, P::qKind);
    midFreq1 = new P("Mid freq 1", this, 20.0f, 20000.0f, mid1Band, P::frequencyKind);
    midGain1 = new P("Mid gain 1", this, -20.0f, 20.0f, mid1Band, P::gainKind);
    midQ1 = new P("Mid Q 1", this, 0.1f, 4.0f, mid1Band, P::qKind);
    midFreq2 = new P("Mid freq 2", this, 20.0f, 20000.0f, mid2Band, P::frequencyKind);
    midGain2 = new P("Mid gain 2", this, -20.0f, 20.0f, mid2Band, P::gainKind);
    midQ2 = new P("Mid Q 2", this, 0.1f, 4.0f, mid2Band, P::qKind);
    highFreq = new P("High-pass freq", this, 20.0f, 20000.0f, highBand, P::frequencyKind);
    highGain = new P("High-pass gain", this, -20.0f, 20.0f, highBand, P::gainKind);
    highQ = new P("High-pass Q", this, 0.1f, 4.0f, highBand, P::qKind);

    for (auto* p : { lowFreq.get(), lowGain.get(), lowQ.get(), midFreq1.get(), midGain1.get(), midQ1.get(),
                     midFreq2.get(), midGain2.get(), midQ2.get(), highFreq.get(), highGain.get(), highQ.get() })
        addAutomatableParameter(p);

    // All twelve parameters must exist by now, as the reset writes to each. The band flags start
    // raised, so the next call designs all four bands, at the initial 44100 Hz until initialise
    // supplies the real rate.
    resetToDefaults();
    updateBandFilters();
    // Drops any deferred update still pending, so that building the filter does not itself lead to
    // one.
    cancelDeferredUpdate();
}

EqualiserFilter::~EqualiserFilter()
{
    // The main window may be showing this filter's properties, and it may also not exist at all,
    // hence the null test.
    if (mainWindow != nullptr)
        mainWindow->refreshPropertiesIfShowing(this);
}

EQAutomatableParameter* EqualiserFilter::getFrequencyParameter(int band) const noexcept
{
    // The table holds the addresses of the pointers, so a lookup copies no reference-counted
    // pointer. Its order must follow Band; an index outside 0 to 3 gives null.
    const EQAutomatableParameterPtr* ps[] = { &lowFreq, &midFreq1, &midFreq2, &highFreq };
    return band >= 0 && band < numBands ? ps[band]->get() : nullptr;
}

EQAutomatableParameter* EqualiserFilter::getGainParameter(int band) const noexcept
{
    const EQAutomatableParameterPtr* ps[] = { &lowGain, &midGain1, &midGain2, &highGain };
    return band >= 0 && band < numBands ? ps[band]->get() : nullptr;
}

EQAutomatableParameter* EqualiserFilter::getQParameter(int band) const noexcept
{
    const EQAutomatableParameterPtr* ps[] = { &lowQ, &midQ1, &midQ2, &highQ };
    return band >= 0 && band < numBands ? ps[band]->get() : nullptr;
}

const char* EqualiserFilter::getFrequencyPropertyName(int band) noexcept
{
    return band >= 0 && band < numBands ? bandPropertyNames[band].frequency : "";
}

const char* EqualiserFilter::getGainPropertyName(int band) noexcept
{
    return band >= 0 && band < numBands ? bandPropertyNames[band].gain : "";
}

const char* EqualiserFilter::getQPropertyName(int band) noexcept
{
    return band >= 0 && band < numBands ? bandPropertyNames[band].q : "";
}

// Does no design work and takes no lock, just two atomic stores. The band is marked before the
// curve, so a thread that sees the curve flag raised here also finds the band waiting for its
// redesign.
void EqualiserFilter::bandChanged(int band) noexcept
{
    if (band >= 0 && band < numBands)
        bandNeedsUpdate[band].store(1);
    responseChanged.store(1);
}

bool EqualiserFilter::allGainsZero() const noexcept
{
    // An exact comparison, matching the test in applyToBuffer: a band at 0.01 dB counts as active.
    for (int b = 0; b < numBands; ++b)
        if (getGainParameter(b)->getCurrentValue() != 0.0f)
            return false;
    return true;
}

//==============================================================================
void EqualiserFilter::resetToDefaults()
{
    lowGain->setValue(0.0f, true);
    lowFreq->setValue(80.0f, true);
    lowQ->setValue(0.5f, true);
    highGain->setValue(0.0f, true);
    highFreq->setValue(17000.0f, true);
    highQ->setValue(0.5f, true);
    midGain1->setValue(0.0f, true);
    midFreq1->setValue(3000.0f, true);
    midQ1->setValue(0.5f, true);
    midGain2->setValue(0.0f, true);
    midFreq2->setValue(5000.0f, true);
    midQ2->setValue(0.5f, true);
    // Raised here as well because setValue returns early for settings that already hold their
    // default.
    responseChanged.store(1);
}

void EqualiserFilter::updateBandFilters()
{
    // applyToBuffer and initialise already hold bandLock when they call this, so the lock must be
    // one that the same thread can take twice.
    const ScopedLock sl(bandLock);
    for (int b = 0; b < numBands; ++b)
    {
        // The flag is lowered before the settings are read. A change that arrives during the
        // design raises it again and is picked up by the next call; lowering it afterwards would
        // lose that change.
        if (bandNeedsUpdate[b].exchange(0) == 0)
            continue;
        const float frequency = getFrequencyParameter(b)->getCurrentValue();
        const float gain = getGainParameter(b)->getCurrentValue();
        const float q = getQParameter(b)->getCurrentValue();
        // The design is made once, in the first channel's section, and its coefficients are then
        // copied to the second. Each channel keeps its own section because the filter state
        // differs between them.
        auto& section = bandFilters[b][0];
        if (b == lowBand)
            section.makeLowShelf(frequency, gain, q, curveSampleRate);
        else if (b == highBand)
            section.makeHighShelf(frequency, gain, q, curveSampleRate);
        else
            section.makePeakFilter(frequency, gain, q, curveSampleRate);
        // a refused design leaves both channels on the design they had
        bandFilters[b][1].setCoefficients(section.getCoefficients());
        // Counts passes through the design step for this band, including those where the design
        // was refused.
        bandDesigns[b].fetch_add(1);
    }
}

void EqualiserFilter::initialise(double sampleRate, int)
{
    const ScopedLock sl(bandLock);
    // Clears what the sections remember of earlier audio, so that it does not ring on into the new
    // playback.
    for (auto& band : bandFilters)
        for (auto& section : band)
            section.resetState();
    // Compared before the new rate is stored below. The curve is measured with filters designed
    // for one rate, so a different rate makes it stale.
    if (curveSampleRate != sampleRate)
        responseChanged.store(1);
    curveSampleRate = sampleRate;
    // Coefficients depend on the sample rate, so every band is marked although no setting changed.
    // The new rate must be stored before updateBandFilters runs, since the designs read it.
    for (auto& flag : bandNeedsUpdate)
        flag.store(1);
    updateBandFilters();
}

void EqualiserFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray*, double,
                                    double)
{
    if (buffer == nullptr)
        return;
    // Held for the whole block, so that coefficients cannot be redesigned by another thread while
    // the chains are running.
    const ScopedLock sl(bandLock);
    updateBandFilters();

    // There are sections for two channels, so a wider buffer is cut down to two: 6 channels become
    // 2, while 1 stays 1. This agrees with getNumOutputChannelsGivenInputs and happens even when
    // there are no samples to process.
    const int channels = buffer->getNumChannels() < 2 ? buffer->getNumChannels() : 2;
    if (channels != buffer->getNumChannels())
        buffer->setSize(channels, buffer->getNumSamples(), true);
    if (numSamples <= 0)
        return;

    // Bands at 0 dB are skipped; the rest run as one chain per channel, both
    // channels together.
    BiquadFilter* chain[2][numBands];
    int numActive = 0;
    // With gains of 0, 3, 0 and -2 dB the chains hold mid 1 and high, and numActive is 2. Entries
    // from numActive onwards are never set, so the count has to go along with the arrays.
    for (int b = 0; b < numBands; ++b)
        if (getGainParameter(b)->getCurrentValue() != 0.0f)
        {
            chain[0][numActive] = &bandFilters[b][0];
            chain[1][numActive++] = &bandFilters[b][1];
        }

    if (channels == 2)
        BiquadFilter::processChainPair(chain[0], chain[1], numActive, buffer->getWritePointer(0, startSample),
                                       buffer->getWritePointer(1, startSample), numSamples);
    else if (channels == 1)
        BiquadFilter::processChain(chain[0], numActive, buffer->getWritePointer(0, startSample), numSamples);

    // Outside the chain, so the inversion also works with every band at 0 dB.
    if (phaseInvert.load() != 0)
        buffer->applyGain(-1.0f, startSample, numSamples);
}

//==============================================================================
float EqualiserFilter::getResponseDbAt(float frequencyHz)
{
    // The curve is measured again on the first call after a change; further calls just interpolate
    // in it.
    if (responseChanged.load() != 0)
    {
        updateBandFilters();
        yieldForAudioThread();
        responseCurve.clear();
        // The curve flag is left raised here, so while the equaliser is flat each call returns to
        // this test and the emptied curve is not read.
        if (allGainsZero())
            return 0.0f;

        // lowered before measuring, so a change made meanwhile is measured next time
        responseChanged.store(0);
        // A single 1 followed by zeros is passed through each active section in turn. What comes
        // out is the impulse response of the whole cascade, and its FFT gives the combined
        // frequency response.
        float impulse[impulseSize] = {};
        impulse[0] = 1.0f;
        for (int b = 0; b < numBands; ++b)
        {
            if (getGainParameter(b)->getCurrentValue() == 0.0f)
                continue;
            bandFilters[b][0].processImpulseOf(impulse, impulseLog2Size);
            if (b == mid1Band)
                yieldForAudioThread();
        }

        forwardRealFFT(impulse, impulseLog2Size);
        // The spacing widens with frequency: every bin up to 128, every third up to 257, then
        // every sixth, ending at 509. That keeps detail at the low end with far fewer points than
        // 512.
        for (int i = 0; i <= 511;)
        {
            // Bins are stored as real and imaginary pairs, but bin 0 is purely real and its
            // partner slot does not belong to it, so it is handled apart.
            const float magnitude =
                i == 0 ? std::abs(impulse[0])
                       : std::sqrt(impulse[2 * i] * impulse[2 * i] + impulse[2 * i + 1] * impulse[2 * i + 1]);
            // Limits the curve to between -40 and +20 dB and keeps a zero magnitude away from the
            // logarithm. Two overlapping bands at +20 dB each would therefore still be drawn at
            // +20.
            const float limitedMagnitude = magnitude < 0.01f ? 0.01f : (magnitude > 10.0f ? 10.0f : magnitude);
            // The factor is 1/512, which places bin i as a fraction of Nyquist: bin 256 lands at
            // 0.5, or 11025 Hz at a rate of 44100.
            responseCurve.setPoint((float) i * 0.001953125f, gainToDb(limitedMagnitude));
            i += i <= 127 ? 1 : (i <= 255 ? 3 : 6);
        }
        yieldForAudioThread();
    }
    // The frequency is converted to the same fraction of Nyquist; 1000 Hz at 44100 is looked up at
    // about 0.045.
    return responseCurve.getValueAt((float) (frequencyHz / (curveSampleRate * 0.5)));
}

//==============================================================================
bool EqualiserFilter::setBandProperty(EQAutomatableParameter& p, const String& value)
{
    const float before = p.getCurrentValue();
    p.setValue(limited(p, value.toDouble()), true);
    // Compares what was stored, not what was asked for: with the gain at 20, a request for 35 is
    // limited to 20 and reports no change, so the caller sends no notification.
    return p.getCurrentValue() != before;
}

void EqualiserFilter::setPropertyValue(const String& property, const String& value)
{
    if (property == "enabled")
    {
        setEnabled(value.toInt() != 0);
        return;
    }
    if (property == "reset")
    {
        resetToDefaults();
        responseChanged.store(1);
        changed();
        return;
    }
    if (property == "phase invert")
    {
        const int newState = value.toInt() != 0 ? 1 : 0;
        // The exchange stores the new state and yields the old one in a single step, so setting
        // the same state again notifies nobody.
        if (phaseInvert.exchange(newState) != newState)
        {
            responseChanged.store(1);
            changed();
        }
        return;
    }
    for (int b = 0; b < numBands; ++b)
    {
        EQAutomatableParameter* p = nullptr;
        if (property == bandPropertyNames[b].frequency)
            p = getFrequencyParameter(b);
        else if (property == bandPropertyNames[b].gain)
            p = getGainParameter(b);
        else if (property == bandPropertyNames[b].q)
            p = getQParameter(b);
        if (p == nullptr)
            continue;
        if (setBandProperty(*p, value))
        {
            responseChanged.store(1);
            changed();
        }
        // A name belongs to one setting, so the search ends even if the value did not change. A
        // name that matches nothing falls out of the loop and is ignored.
        return;
    }
}

String EqualiserFilter::getPropertyValue(const String& property)
{
    if (property == "enabled")
        return isEnabled() ? "1" : "0";
    if (property == "phase invert")
        return phaseInvert.load() != 0 ? "1" : "0";
    for (int b = 0; b < numBands; ++b)
    {
        // Nine significant digits are enough to bring any float back exactly when the text is read
        // again.
        if (property == bandPropertyNames[b].frequency)
            return String::format("%.9g", getFrequencyParameter(b)->getCurrentValue());
        if (property == bandPropertyNames[b].gain)
            return String::format("%.9g", getGainParameter(b)->getCurrentValue());
        if (property == bandPropertyNames[b].q)
            return String::format("%.9g", getQParameter(b)->getCurrentValue());
    }
    // An unknown property gives back its own name rather than an empty string.
    return property;
}

//==============================================================================
namespace
{
// Ties an XML attribute to a setting through a member function pointer and a band, so that saving
// and loading walk the same table and cannot drift apart.
struct XmlBand
{
    const char* attribute;
    EQAutomatableParameter* (EqualiserFilter::*parameter)(int) const noexcept;
    int band;
};

const XmlBand xmlOrder[] = {
    { "loGain", &EqualiserFilter::getGainParameter, EqualiserFilter::lowBand },
    { "loFreq", &EqualiserFilter::getFrequencyParameter, EqualiserFilter::lowBand },
    { "loQ", &EqualiserFilter::getQParameter, EqualiserFilter::lowBand },
    { "hiGain", &EqualiserFilter::getGainParameter, EqualiserFilter::highBand },
    { "hiFreq", &EqualiserFilter::getFrequencyParameter, EqualiserFilter::highBand },
    { "hiQ", &EqualiserFilter::getQParameter, EqualiserFilter::highBand },
    { "midGain1", &EqualiserFilter::getGainParameter, EqualiserFilter::mid1Band },
    { "midFreq1", &EqualiserFilter::getFrequencyParameter, EqualiserFilter::mid1Band },
    { "midQ1", &EqualiserFilter::getQParameter, EqualiserFilter::mid1Band },
    { "midGain2", &EqualiserFilter::getGainParameter, EqualiserFilter::mid2Band },
    { "midFreq2", &EqualiserFilter::getFrequencyParameter, EqualiserFilter::mid2Band },
    { "midQ2", &EqualiserFilter::getQParameter, EqualiserFilter::mid2Band },
};
} // namespace

XmlElement* EqualiserFilter::createXml() const
{
    // Handed back as a raw pointer that nothing here keeps, so deleting it falls to the caller.
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "4bandEq");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    e->setAttribute("phaseInvert", phaseInvert.load() != 0 ? 1 : 0);
    for (auto& x : xmlOrder)
    {
        auto* p = (this->*x.parameter)(x.band);
        // a curve may have moved it beyond what a file may hold
        e->setAttribute(x.attribute, String::format("%.9g", limited(*p, p->getCurrentValue())));
        // The automation curve goes into the same element as the plain values, and restoreFromXml
        // reads both from there.
        p->saveCurveToXml(*e);
    }
    return e;
}

void EqualiserFilter::restoreFromXml(const XmlElement* e)
{
    if (e == nullptr)
    {
        // Without saved state the filter becomes enabled, not inverted and flat.
        setEnabled(true);
        phaseInvert.store(0);
        resetToDefaults();
    }
    else
    {
        setEnabled(e->getAttributeBool("enabled", true));
        for (auto& x : xmlOrder)
            (this->*x.parameter)(x.band)->restoreCurveFromXml(e, nullptr);
        for (auto& x : xmlOrder)
        {
            auto* p = (this->*x.parameter)(x.band);
            // A missing attribute leaves the parameter at the value it has after its curve was
            // restored, not at its default. Values out of range are pulled in and NaN is ignored.
            // Unlike a reset, this is not passed on as a user change.
            p->setValue(limited(*p, e->getAttributeDouble(x.attribute, p->getCurrentValue())), false);
        }
        phaseInvert.store(e->getAttributeBool("phaseInvert", false) ? 1 : 0);
    }
    // Needed even when every loaded value equals the current one, since setValue then marks
    // nothing.
    responseChanged.store(1);
    changed();
    updateBandFilters();
}

//==============================================================================
SelectableClass* EqualiserFilter::getSelectableClass() { return EqualiserClass::getInstance(); }

Component* EqualiserFilter::createFilterComponent() { return new EqComponent(*this); }

//==============================================================================
namespace
{
// Guards the pointer below. A std::mutex cannot be taken twice by one thread, so nothing run by
// the EqualiserClass constructor may call getInstance.
std::mutex equaliserClassLock;
EqualiserClass* theEqualiserClass = nullptr;
} // namespace

EqualiserClass::EqualiserClass() : BuiltInEffectClass("4-Band Equaliser", "Brevalune EQ Filter") {}

EqualiserClass::~EqualiserClass()
{
    const std::lock_guard<std::mutex> sl(equaliserClassLock);
    // Clears the pointer if it refers to this object, so a later getInstance creates a new
    // instance instead of returning a deleted one.
    if (theEqualiserClass == this)
        theEqualiserClass = nullptr;
}

EqualiserClass* EqualiserClass::getInstance()
{
    const std::lock_guard<std::mutex> sl(equaliserClassLock);
    // Created on first use; the lock keeps two threads from each creating one.
    if (theEqualiserClass == nullptr)
        theEqualiserClass = new EqualiserClass();
    return theEqualiserClass;
}

PropertySet EqualiserClass::getPropertyList(const Array<Selectable*>& items)
{
    // Several items, equalisers or not, share only the common rows.
    PropertySet set = AudioFilterBaseSelectableClass::getPropertyList(items);
    if (items.size() != 1)
        return set;
    auto* eq = dynamic_cast<EqualiserFilter*>(items[0]);
    if (eq == nullptr)
        return set;

    const int numRows = FilterPanelRows::getNumRows();
    // The graph comes first: its cells reach down over the "enabled" button's
    // row, and a later row lies in front, so the button keeps its clicks.
    PropertySet panel(set.getName(), items);
    // The graph covers all rows but the last. With 5 rows it takes rows 0 to 3, "enabled" lies
    // over its right end in row 3, and row 4 is left for the buttons.
    panel.addProperty(new EqEditorComponent(*eq, items), 0, 0, 32, numRows - 1);
    // The graph takes the whole width, so the common rows narrow to its right.
    for (int i = 0; i < set.getNumProperties(); ++i)
    {
        const auto row = set.getProperty(i);
        if (row->getName() == "enabled")
            panel.addProperty(row, 25, numRows - 2, 7, 1);
        else if (row->getName() == "delete")
            panel.addProperty(row, 25, numRows - 1, 7, 1);
        else
            panel.addProperty(row, row->getGridX(), row->getGridY(), row->getGridWidth(), row->getGridHeight());
    }
    // The bottom row is shared across 32 columns: "reset" from 0, "phase invert" from 8, the
    // presets from 16 to 23 and "delete" from 25 to 31. Widening one of them means moving its
    // neighbours.
    addToggleButtonProperty(panel, "phase invert", "inverts the phase of the output signal",
                            SchemeColours::yellowButton, 8, numRows - 1, 8, 1, 0, nullptr, Colour(0xff000000), 0.4);
    addButtonProperty(panel, "reset", "resets the equaliser to a flat response", SchemeColours::actionButton, 0,
                      numRows - 1, 8, 1, 0, 0);
    panel.addProperty(new FilterPresetComponent(items, presetSetName, false), 16, numRows - 1, 8, 1);
    return panel;
}
