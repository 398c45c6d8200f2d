/*
 * Follows the level of one or two channels and turns down what rises above a threshold, with one
 * gain for both channels. The settings live in five automatable parameters, which properties and
 * XML write through setLimited() and applyToBuffer() reads once per block. envelope and level
 * carry the detector's state between blocks until initialise() clears them. The ratio parameter
 * holds the slope above the threshold, while the property of that name holds 1 minus the slope.
 */
#include "filters/CompressorFilter.h"

#include "filters/TimeDomainEffectClasses.h"

#include "misc/Utilities.h"
#include "playback/SampleBuffer.h"

#include <cmath>

using namespace VOKA;

namespace
{
String withText(double number, const String& text) { return String::format("%.9g", number) + "\"" + text + "\""; }

float within(float v, const AutomatableParameter& p) noexcept
{
    // A NaN would pass both comparisons below; the minimum keeps it out of the gain calculation.
    if (std::isnan(v))
        return p.getMinimum();
    return v < p.getMinimum() ? p.getMinimum() : (v > p.getMaximum() ? p.getMaximum() : v);
}
} // namespace

CompressorFilter::CompressorFilter() : AudioFilter(String("compressor"))
{
    // The minimum above 0 matters to applyToBuffer(), which divides by a level only once it has
    // passed the threshold.
    thresholdParam = new AutomatableParameter("threshold", this, 0.01f, 1.0f);
    // A slope of 1 is 1 : 1, where the ratio slider's end stands.
    ratioParam = new AutomatableParameter("ratio", this, 0.0f, 1.0f);
    attackParam = new AutomatableParameter("attack", this, 0.3f, 200.0f);
    releaseParam = new AutomatableParameter("release", this, 10.0f, 300.0f);
    outputGainParam = new AutomatableParameter("output gain", this, -10.0f, 24.0f);
    for (auto* p :
         { thresholdParam.get(), ratioParam.get(), attackParam.get(), releaseParam.get(), outputGainParam.get() })
        addAutomatableParameter(p);
    thresholdParam->setValue(dbToGain(-6.0f), false);
    ratioParam->setValue(0.5f, false);
    attackParam->setValue(100.0f, false);
    releaseParam->setValue(100.0f, false);
    outputGainParam->setValue(0.0f, false);
    // Drops a deferred update if setting the starting values has queued one.
    cancelDeferredUpdate();
}

CompressorFilter::~CompressorFilter() = default;

void CompressorFilter::setLimited(AutomatableParameter& p, double value, bool isUserChange)
{
    // A NaN leaves the parameter as it stands, where within() alone would have moved it to its
    // minimum.
    if (!std::isnan(value))
        p.setValue(within((float) value, p), isUserChange);
}

void CompressorFilter::setThreshold(float value) { setLimited(*thresholdParam, value, true); }

// Every number goes through setLimited() as a user change. A ratio arrives turned round: 0.75 is
// stored as a slope of 0.25, which is 4 : 1. Unknown names are ignored.
void CompressorFilter::setPropertyValue(const String& property, const String& value)
{
    const double v = value.toDouble();
    if (property == "enabled")
        setEnabled(value.toInt() != 0);
    else if (property == "threshold")
        setThreshold((float) v);
    else if (property == "ratio")
        setLimited(*ratioParam, 1.0 - v, true);
    else if (property == "attack")
        setLimited(*attackParam, v, true);
    else if (property == "release")
        setLimited(*releaseParam, v, true);
    else if (property == "output")
        setLimited(*outputGainParam, v, true);
}

String CompressorFilter::getPropertyValue(const String& property)
{
    if (property == "enabled")
        return isEnabled() ? "1" : "0";
    if (property == "threshold")
    {
        const float t = thresholdParam->getCurrentValue();
        return withText(t, gainToDbString(t, -96.0f, 2));
    }
    if (property == "ratio")
    {
        // The reverse of setPropertyValue(): a slope of 0.25 reads as 0.75"4.00 : 1".
        const float r = ratioParam->getCurrentValue();
        // a ratio of 0 (from a file or a curve) limits: its reciprocal is infinite
        return withText(1.0f - r, r > 0.0f ? String::format("%.2f", 1.0 / r) + " : 1" : String("inf : 1"));
    }
    if (property == "attack")
        return withText(attackParam->getCurrentValue(), String::format("%.1f", attackParam->getCurrentValue()) + " ms");
    if (property == "release")
        return withText(releaseParam->getCurrentValue(),
                        String::format("%.1f", releaseParam->getCurrentValue()) + " ms");
    if (property == "output")
    {
        const float db = outputGainParam->getCurrentValue();
        // The parameter is in decibels but gainToDbString() takes a gain, hence the conversion
        // first.
        return withText(db, gainToDbString(dbToGain(db), -96.0f, 2));
    }
    return {};
}

void CompressorFilter::initialise(double, int)
{
    // Starting from silence keeps the level left by an earlier run from turning down the first
    // samples of a new one.
    envelope = 0.0f;
    level = 0.0;
}

void CompressorFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray*, double,
                                     double)
{
    if (buffer == nullptr)
        return;
    const int channels = buffer->getNumChannels() < 2 ? buffer->getNumChannels() : 2;
    if (channels != buffer->getNumChannels())
        buffer->setSize(channels, buffer->getNumSamples(), true);
    if (channels == 0 || numSamples <= 0)
        return;

    // read once per block, and kept in range whatever a curve holds
    const double sr = getSampleRate();
    const double c = -2.0; // log10 (0.01): 99 % of the way in the attack or release time
    // The factor by which the distance to the target shrinks per sample. An attack of 100 ms at
    // 44100 Hz is 4410 samples, giving 10^(-2 / 4410) = 0.99896; after 4410 samples 0.01 of the
    // distance is left.
    const double attack = std::pow(10.0, c / (within(attackParam->getCurrentValue(), *attackParam) * sr / 1000.0));
    const double release = std::pow(10.0, c / (within(releaseParam->getCurrentValue(), *releaseParam) * sr / 1000.0));
    const float out = dbToGain(within(outputGainParam->getCurrentValue(), *outputGainParam));
    const float thr = within(thresholdParam->getCurrentValue(), *thresholdParam);
    const float ratio = within(ratioParam->getCurrentValue(), *ratioParam);

    const auto gainFor = [&](float env) {
        // Moves level towards env, more slowly the nearer the factor is to 1. The attack time
        // applies as long as env is above the threshold, even while it is falling, and the release
        // time below it.
        level = (level - env) * (env > thr ? attack : release) + env;
        if (level > thr)
            return out * (float) ((thr + (level - thr) * ratio) / level);
        return out;
    };

    float* left = buffer->getWritePointer(0, startSample);
    if (channels == 1)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // A short smoothing ahead of the attack and release; the weights add up to 1, so a
            // steady magnitude settles at its own value.
            envelope = 0.9f * envelope + 0.100000024f * std::abs(left[i]);
            left[i] *= gainFor(envelope);
        }
        return;
    }

    float* right = buffer->getWritePointer(1, startSample);
    for (int i = 0; i < numSamples; ++i)
    {
        // rounds to a multiple of 2^-23, flushing what would be denormal
        const float l = left[i] + 1.0f, r = right[i] + 1.0f;
        // Has to stay a separate step from the addition: float arithmetic reordered to cancel the
        // two would lose the rounding. An input of 1e-10 comes out as 0.
        const float lv = l - 1.0f, rv = r - 1.0f;
        // Half the mono weight, because two channels are added: 0.4 in both gives 0.05 * 0.8 =
        // 0.04 per sample and settles at 0.4, as in mono.
        envelope = 0.9f * envelope + 0.050000012f * std::abs(lv + rv);
        const float g = gainFor(envelope);
        left[i] = lv * g;
        right[i] = rv * g;
    }
}

// Writes each parameter's value and its curve into the same element. The ratio is stored as the
// slope itself, not in the property's form, and the attribute names must match those in
// restoreFromXml().
XmlElement* CompressorFilter::createXml() const
{
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "compressor");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    const struct
    {
        const char* attribute;
        AutomatableParameter* p;
    } items[] = { { "threshold", thresholdParam.get() },
                  { "ratio", ratioParam.get() },
                  { "attack", attackParam.get() },
                  { "release", releaseParam.get() },
                  { "outputDb", outputGainParam.get() } };
    for (auto& item : items)
    {
        e->setAttribute(item.attribute, String::format("%.9g", item.p->getCurrentValue()));
        item.p->saveCurveToXml(*e);
    }
    return e;
}

void CompressorFilter::restoreFromXml(const XmlElement* e)
{
    if (e != nullptr)
    {
        setEnabled(e->getAttributeBool("enabled", true));
        const struct
        {
            const char* attribute;
            AutomatableParameter* p;
        } items[] = { { "threshold", thresholdParam.get() },
                      { "ratio", ratioParam.get() },
                      { "attack", attackParam.get() },
                      { "release", releaseParam.get() },
                      { "outputDb", outputGainParam.get() } };
        for (auto& item : items)
        {
            // The curve comes first, so that a missing attribute falls back to the value the
            // parameter has once its curve is back.
            item.p->restoreCurveFromXml(e, nullptr);
            // A stored value out of range is limited, a NaN is skipped, and neither counts as a
            // user change.
            setLimited(*item.p, e->getAttributeDouble(item.attribute, item.p->getCurrentValue()), false);
        }
    }
    // Announced even when there was no element to read.
    changed();
}

SelectableClass* CompressorFilter::getSelectableClass() { return CompressorClass::getInstance(); }
