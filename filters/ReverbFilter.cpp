#include "filters/ReverbFilter.h"

#include "filters/TimeDomainEffectClasses.h"

#include "misc/Utilities.h"
#include "playback/SampleBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace VOKA;

namespace
{
const int combLengths[8] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
const int allPassLengths[4] = { 556, 441, 341, 225 };
const int stereoSpread = 23;
const float tailThreshold = 3.0517578125e-05f; // 2^-15

String formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return String(text);
}

float peak(const float* samples, int n) noexcept
{
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
        m = std::max(m, std::abs(samples[i]));
    return m;
}
} // namespace

ReverbFilter::ReverbFilter() : AudioFilter(String("reverb"))
{
    roomSize = new AutomatableParameter("room size", this, 0.0f, 1.0f);
    damping = new AutomatableParameter("damping", this, 0.0f, 1.0f);
    wetLevel = new AutomatableParameter("wet level", this, 0.0f, 1.0f);
    dryLevel = new AutomatableParameter("dry level", this, 0.0f, 1.0f);
    width = new AutomatableParameter("width", this, 0.0f, 1.0f);
    mode = new AutomatableParameter("mode", this, 0.0f, 1.0f);
    for (auto* p : { roomSize.get(), damping.get(), wetLevel.get(), dryLevel.get(), width.get(), mode.get() })
        addAutomatableParameter(p);
    restoreFromXml(nullptr);
    cancelDeferredUpdate();
}

ReverbFilter::~ReverbFilter() = default;

void ReverbFilter::setClamped(AutomatableParameter& p, float value)
{
    if (!std::isnan(value))
        p.setValue(std::clamp(value, 0.0f, 1.0f), true);
}

void ReverbFilter::setPropertyValue(const String& property, const String& value)
{
    const float v = value.toFloat();
    if (property == "enabled")
        setEnabled(value.toInt() != 0);
    else if (property == "room size")
        setRoomSize(v);
    else if (property == "damping")
        setDamping(v);
    else if (property == "wet mix")
        setWetLevel(v);
    else if (property == "dry mix")
        setDryLevel(v);
    else if (property == "width")
        setWidth(v);
    else if (property == "mode")
        setMode(v);
}

String ReverbFilter::getPropertyValue(const String& property)
{
    const auto withText = [](float number, const String& text) {
        return formatted("%.9g", number) + "\"" + text + "\"";
    };
    if (property == "enabled")
        return isEnabled() ? "1" : "0";
    if (property == "room size")
        return withText(getRoomSize(), String((int) (getRoomSize() * 10.0f)));
    if (property == "damping")
        return withText(getDamping(), String((int) (getDamping() * 100.0f)) + "% ");
    if (property == "wet mix")
        return withText(getWetLevel(), gainToDbString(getWetLevel() * 3.0f, -96.0f, 2));
    if (property == "dry mix")
        return withText(getDryLevel(), gainToDbString(getDryLevel() * 2.0f, -96.0f, 2));
    if (property == "width")
        return withText(getWidth(), String((int) (getWidth() * 100.0f)) + " %");
    if (property == "mode")
        return withText(getMode(), getMode() >= 0.5f ? "Freeze" : "Normal");
    return property;
}

void ReverbFilter::prepareBuffers(bool mayAllocate)
{
    const double rate = std::clamp(getSampleRate(), 44000.0, 192000.0);
    const auto lengthFor = [rate](int at44100) { return (int) std::lround(at44100 * rate / 44100.0); };
    for (int side = 0; side < 2; ++side)
    {
        const int spread = side == 0 ? 0 : stereoSpread;
        for (int i = 0; i < 8; ++i)
        {
            auto& c = combs[side][i];
            const size_t length = (size_t) lengthFor(combLengths[i] + spread);
            if (mayAllocate && c.buffer.size() != length)
                std::vector<float>(length, 0.0f).swap(c.buffer);
            std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
            c.index = 0;
            c.filterStore = 0.0f;
        }
        for (int i = 0; i < 4; ++i)
        {
            auto& a = allPasses[side][i];
            const size_t length = (size_t) lengthFor(allPassLengths[i] + spread);
            if (mayAllocate && a.buffer.size() != length)
                std::vector<float>(length, 0.0f).swap(a.buffer);
            std::fill(a.buffer.begin(), a.buffer.end(), 0.0f);
            a.index = 0;
        }
    }
    samplesUntilHeard = 0;
}

void ReverbFilter::initialise(double, int)
{
    tailActive = 0;
    prepareBuffers(true);
    longestPath = (int) (combs[1][7].buffer.size() + allPasses[1][0].buffer.size() + allPasses[1][1].buffer.size()
                         + allPasses[1][2].buffer.size() + allPasses[1][3].buffer.size());
}

// on the rendering thread: the lines keep the lengths initialise gave them
void ReverbFilter::reset() { prepareBuffers(false); }

void ReverbFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray*, double,
                                 double)
{
    if (buffer == nullptr)
        return;
    const int channels = buffer->getNumChannels() < 2 ? buffer->getNumChannels() : 2;
    if (channels != buffer->getNumChannels())
        buffer->setSize(channels, buffer->getNumSamples(), true);
    if (channels == 0 || numSamples <= 0 || combs[0][0].buffer.empty())
        return;

    const float w = std::clamp(getWidth(), 0.0f, 1.0f);
    const float wet = std::clamp(getWetLevel(), 0.0f, 1.0f) * 3.0f;
    const float dry = std::clamp(getDryLevel(), 0.0f, 1.0f) * 2.0f;
    const float wet1 = wet * (w / 2.0f + 0.5f), wet2 = wet * (1.0f - w) / 2.0f;
    const bool frozen = getMode() >= 0.5f;
    const float feedback = frozen ? 1.0f : std::clamp(getRoomSize(), 0.0f, 1.0f) * 0.28f + 0.7f;
    const float damp1 = frozen ? 0.0f : std::clamp(getDamping(), 0.0f, 1.0f) * 0.4f;
    const float inputGain = frozen ? 0.0f : 0.015f;
    for (auto& side : combs)
        for (auto& c : side)
        {
            c.feedback = feedback;
            c.damp1 = damp1;
            c.damp2 = 1.0f - damp1;
        }

    float* left = buffer->getWritePointer(0, startSample);
    float* right = channels > 1 ? buffer->getWritePointer(1, startSample) : nullptr;

    const bool quiet =
        peak(left, numSamples) < tailThreshold && (right == nullptr || peak(right, numSamples) < tailThreshold);
    if (tailActive == 0 && quiet && samplesUntilHeard <= 0)
        return;
    // Sound that entered the lines only comes out after the shortest comb, so
    // a loud block keeps the reverb running until it has passed the longest
    // path: otherwise a short sound's tail would wait in the lines, unheard,
    // for the next loud block.
    if (quiet)
        samplesUntilHeard -= numSamples;
    else
        samplesUntilHeard = longestPath;

    const auto runSide = [this](int side, float input) {
        float out = 0.0f;
        for (auto& c : combs[side])
        {
            const float y = c.buffer[(size_t) c.index];
            c.filterStore = y * c.damp2 + c.filterStore * c.damp1;
            c.buffer[(size_t) c.index] = input + c.filterStore * c.feedback;
            if (++c.index >= (int) c.buffer.size())
                c.index = 0;
            out += y;
        }
        for (auto& a : allPasses[side])
        {
            const float b = a.buffer[(size_t) a.index];
            a.buffer[(size_t) a.index] = out + b * 0.5f;
            out = b - out;
            if (++a.index >= (int) a.buffer.size())
                a.index = 0;
        }
        return out;
    };

    bool active = false;
    for (int i = 0; i < numSamples; ++i)
    {
        if (right != nullptr)
        {
            const float input = (left[i] + right[i]) * inputGain;
            const float outL = runSide(0, input), outR = runSide(1, input);
            left[i] = left[i] * dry + outL * wet1 + outR * wet2;
            right[i] = right[i] * dry + outR * wet1 + outL * wet2;
            active = active || std::abs(outL) > tailThreshold || std::abs(outR) > tailThreshold;
        }
        else
        {
            const float input = std::clamp(left[i] * inputGain, -100.0f, 100.0f);
            const float outL = runSide(0, input);
            // the other side's share is this side's too, so the level does not depend on the width
            left[i] = left[i] * dry + outL * (wet1 + wet2);
            active = active || std::abs(outL) > tailThreshold;
        }
    }
    tailActive = active ? 1 : 0;
}

double ReverbFilter::getStoredEnergy() const noexcept
{
    double sum = 0.0;
    for (auto& side : combs)
        for (auto& c : side)
            for (float v : c.buffer)
                sum += (double) v * v;
    return sum;
}

XmlElement* ReverbFilter::createXml() const
{
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "reverb");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    e->setAttribute("roomSize", formatted("%.9g", getRoomSize()));
    e->setAttribute("damp", formatted("%.9g", getDamping()));
    e->setAttribute("wet", formatted("%.9g", getWetLevel()));
    e->setAttribute("dry", formatted("%.9g", getDryLevel()));
    e->setAttribute("width", formatted("%.9g", getWidth()));
    e->setAttribute("mode", formatted("%.9g", getMode()));
    for (auto* p : { roomSize.get(), damping.get(), wetLevel.get(), dryLevel.get(), width.get(), mode.get() })
        p->saveCurveToXml(*e);
    return e;
}

void ReverbFilter::restoreFromXml(const XmlElement* e)
{
    if (e == nullptr)
    {
        setDamping(0.5f);
        setWetLevel(1.0f / 3.0f);
        setWidth(1.0f);
        setMode(0.0f);
        setRoomSize(0.3f);
        setDryLevel(0.5f);
    }
    else
    {
        setEnabled(e->getAttributeBool("enabled", true));
        for (auto* p : { roomSize.get(), damping.get(), wetLevel.get(), dryLevel.get(), width.get(), mode.get() })
            p->restoreCurveFromXml(e, nullptr);
        setRoomSize((float) e->getAttributeDouble("roomSize", getRoomSize()));
        setDamping((float) e->getAttributeDouble("damp", getDamping()));
        setWetLevel((float) e->getAttributeDouble("wet", getWetLevel()));
        setDryLevel((float) e->getAttributeDouble("dry", getDryLevel()));
        setWidth((float) e->getAttributeDouble("width", getWidth()));
        setMode((float) e->getAttributeDouble("mode", getMode()));
    }
    changed();
}

SelectableClass* ReverbFilter::getSelectableClass() { return ReverbClass::getInstance(); }
