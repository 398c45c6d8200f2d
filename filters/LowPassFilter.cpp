/*
 * Filters up to two channels with a low-pass or high-pass section each, and exposes mode and
 * cut-off to the property panel and to XML. Edits only store the wanted state, and a changed mode
 * also sets lastFrequency to 0. The next updateCoefficients(), called from initialise() or at the
 * start of a block, compares the current frequency with lastFrequency and designs anew when they
 * differ. The lock keeps mode, coefficients and filter state consistent between those edits and
 * applyToBuffer(). Both sections share one design but keep separate state, so each must stay with
 * its channel.
 */
#include "filters/LowPassFilter.h"

#include "filters/FilterPanelRows.h"
#include "misc/ColourScheme.h"

#include "playback/SampleBuffer.h"
#include "ui/PropertySet.h"

#include <cmath>

using namespace VOKA;

namespace
{
constexpr float lowestFrequency = 10.0f, highestFrequency = 22000.0f;
// samples smaller than this come out as exact zeros: no denormal tails
constexpr double gateLevel = 3.814697265625e-06;

/** Within the panel's range; a value that is no number keeps the fallback. */
float limitFrequency(double v, float fallback) noexcept
{
    // NaN fails both comparisons below and would otherwise come through the range check unchanged.
    if (std::isnan(v))
        return fallback;
    return v < lowestFrequency ? lowestFrequency : (v > highestFrequency ? highestFrequency : (float) v);
}
} // namespace

LowPassFilter::LowPassFilter() : AudioFilter(String("lowpass"))
{
    frequency = new AutomatableParameter("frequency", this, lowestFrequency, highestFrequency);
    addAutomatableParameter(frequency.get());
    frequency->setValue(4000.0f, false);
    cancelDeferredUpdate();
}

LowPassFilter::~LowPassFilter() = default;

SelectableClass* LowPassFilter::getSelectableClass() { return LowPassClass::getInstance(); }

void LowPassFilter::setMode(bool shouldBeLowPass)
{
    if (lowPass != shouldBeLowPass)
    {
        // Mode and lastFrequency change together under the lock, so no block sees the new mode
        // while the old design still counts as current.
        const ScopedLock sl(lock);
        lowPass = shouldBeLowPass;
        lastFrequency = 0.0f;
    }
    changed();
}

void LowPassFilter::setPropertyValue(const String& property, const String& value)
{
    if (property == "enabled")
        setEnabled(value.toInt() != 0);
    else if (property == "frequency")
    {
        const double v = value.toDouble();
        if (std::isnan(v))
            return;
        // Numbers out of range are pulled to its ends: 5 becomes 10 and 30000 becomes 22000.
        const float f = limitFrequency(v, getFrequency());
        if (f != getFrequency())
        {
            frequency->setValue(f, true);
            changed();
        }
    }
    else if (property == "low-pass")
        setMode(true);
    else if (property == "high-pass")
        setMode(false);
}

String LowPassFilter::getPropertyValue(const String& property)
{
    if (property == "enabled")
        return isEnabled() ? "1" : "0";
    // The exact value comes first and a rounded label follows in quotes: 1234.5 gives 1234.5"1234
    // Hz", as nearbyint by default rounds a half to the even neighbour.
    if (property == "frequency")
        return String::format("%.9g", getFrequency()) + "\"" + String((int) std::nearbyint(getFrequency())) + " Hz\"";
    if (property == "low-pass")
        return lowPass ? "1" : "0";
    if (property == "high-pass")
        return lowPass ? "0" : "1";
    return {};
}

// Takes no lock itself and relies on both callers holding it. The frequency is read once per call,
// so an automated cut-off moves in steps of one block.
void LowPassFilter::updateCoefficients() noexcept
{
    // a curve from a file may hold anything: the design stays within range
    const float f = limitFrequency(getFrequency(), lastFrequency > 0.0f ? lastFrequency : 4000.0f);
    // An unchanged cut-off costs one comparison. A lastFrequency of 0 can't match, since f is at
    // least 10.
    if (f == lastFrequency)
        return;
    // Recorded before the design is tried, so a frequency the section refuses is not tried again
    // with every block.
    lastFrequency = f;
    ++numDesigns;
    const bool designed =
        lowPass ? sections[0].makeLowPass(f, getSampleRate()) : sections[0].makeHighPass(f, getSampleRate());
    if (designed)
        sections[1].setCoefficients(sections[0].getCoefficients());
}

void LowPassFilter::initialise(double, int)
{
    const ScopedLock sl(lock);
    for (auto& s : sections)
        s.resetState();
    // Forces a design even at the same cut-off, because the coefficients depend on the sample rate
    // as well.
    lastFrequency = 0.0f;
    updateCoefficients();
}

void LowPassFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray*, double,
                                  double)
{
    if (buffer == nullptr)
        return;
    // Channels beyond the second are dropped before filtering, in line with
    // getNumOutputChannelsGivenInputs(): 6 become 2, while 1 and 0 stay as they are.
    const int channels = buffer->getNumChannels() < 2 ? buffer->getNumChannels() : 2;
    if (channels != buffer->getNumChannels())
        buffer->setSize(channels, buffer->getNumSamples(), true);

    {
        const ScopedLock sl(lock);
        updateCoefficients();
        if (channels == 2)
        {
            // both channels side by side: the same bits as one after the other, in half the time
            BiquadFilter* left[1] = { &sections[0] };
            BiquadFilter* right[1] = { &sections[1] };
            BiquadFilter::processChainPair(left, right, 1, buffer->getWritePointer(0, startSample),
                                           buffer->getWritePointer(1, startSample), numSamples);
        }
        else
            for (int c = channels; --c >= 0;)
                sections[c].processSamples(buffer->getWritePointer(c, startSample), numSamples);
    }

    // Works on the buffer alone, so it needs no lock.
    buffer->clipAndGate(startSample, numSamples, 3.0, gateLevel);
}

XmlElement* LowPassFilter::createXml() const
{
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "lowpass");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    // a curve beyond the range may have moved the value there: written as played
    e->setAttribute("frequency", String::format("%.9g", limitFrequency(getFrequency(), 4000.0f)));
    e->setAttribute("mode", lowPass ? "lowpass" : "highpass");
    frequency->saveCurveToXml(*e);
    return e;
}

void LowPassFilter::restoreFromXml(const XmlElement* e)
{
    // Without an element the settings stay as they are, yet changed() is still called.
    if (e != nullptr)
    {
        setEnabled(e->getAttributeBool("enabled", true));
        frequency->restoreCurveFromXml(e, nullptr);
        // Read after the curve is restored: a file with no frequency attribute, or with NaN in it,
        // keeps the value the parameter has at this point.
        const float current = getFrequency();
        frequency->setValue(limitFrequency(e->getAttributeDouble("frequency", current), current), false);
        // only the exact text selects low-pass, as files have always been read
        const bool shouldBeLowPass = e->getAttribute("mode", "lowpass") == "lowpass";
        if (shouldBeLowPass != lowPass)
        {
            const ScopedLock sl(lock);
            lowPass = shouldBeLowPass;
            lastFrequency = 0.0f;
        }
    }
    changed();
}

//==============================================================================
namespace
{
Mutex lowPassClassLock;
LowPassClass* lowPassClassInstance = nullptr;
} // namespace

// Creates the single instance on first use; the lock stops two threads from each making one.
LowPassClass* LowPassClass::getInstance()
{
    const ScopedLock sl(lowPassClassLock);
    if (lowPassClassInstance == nullptr)
        lowPassClassInstance = new LowPassClass();
    return lowPassClassInstance;
}

LowPassClass::~LowPassClass()
{
    const ScopedLock sl(lowPassClassLock);
    // Clearing the pointer lets a later getInstance() build a new object instead of returning a
    // deleted one.
    if (lowPassClassInstance == this)
        lowPassClassInstance = nullptr;
}

PropertySet LowPassClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set = AudioFilterBaseSelectableClass::getPropertyList(items);
    // With nothing selected, or with objects of different types, only the base class's properties
    // are offered.
    if (items.isEmpty() || !allItemsOfSameType(items))
        return set;

    addNumberProperty(set, "frequency", "cut-off frequency", 0, 0, 20, 1, 10.0, 22000.0, 1.0, 1, 0, 0.054, 0,
                      FilterPanelRows::parameterOfSingle<LowPassFilter>(items, "frequency"), 0.25f, 0.5);
    addToggleButtonProperty(set, "low-pass", "use low-pass mode", SchemeColours::yellowButton, 0, 1, 4, 1, 0, nullptr,
                            Colour(0xff000000), 0.4);
    addToggleButtonProperty(set, "high-pass", "use high-pass mode", SchemeColours::yellowButton, 4, 1, 4, 1, 0, nullptr,
                            Colour(0xff000000), 0.4);
    return set;
}
