#include "filters/RackFilter.h"

#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "playback/SampleBuffer.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
/** A value from a file or a property row: no finite number gives the fallback. */
double readFinite(const String& text, double fallback)
{
    if (text.trim().isEmpty())
        return fallback;
    const double v = text.toDouble();
    return std::isfinite(v) ? v : fallback;
}

double readFinite(const XmlElement& e, const char* attribute, double fallback)
{
    return e.hasAttribute(attribute) ? readFinite(e.getAttribute(attribute), fallback) : fallback;
}

float limitLevel(double db) noexcept
{
    return (float) std::clamp(db, (double) RackFilter::minLevelDb, (double) RackFilter::maxLevelDb);
}

/** Pins count from 1; anything below is "not connected", kept as -1. */
int storedPin(int pin) noexcept { return pin >= 1 ? pin : -1; }

Mutex rackClassLock;
RackFilterClass* rackClassInstance = nullptr;
} // namespace

String RackWetDryAutomatableParameter::getTextForValue(float value) { return gainToDbString(value, -96.0f, 1); }

//==============================================================================
RackFilter::RackFilter(const XmlElement* state, Edit* edit) : AudioFilter(String("rack"))
{
    makeParameters();
    if (state != nullptr && state->hasAttribute("rackType"))
    {
        hasStoredRackId = true;
        storedRackId = (int) (uint32) (state->getAttribute("rackType").parseHex64() & 0xffffffff);
        // the first match in the edit's order
        if (edit != nullptr)
            for (int i = edit->getNumRackTypes(); --i >= 0;)
                if (auto r = edit->getRackType(i))
                    if (r->getId() == storedRackId)
                        rackType = r;
    }
    if (rackType != nullptr)
        rackType->addListener(this);
}

RackFilter::RackFilter(const RackFilterTypePtr& rack) : AudioFilter(String("rack")), rackType(rack)
{
    makeParameters();
    if (rackType != nullptr)
        rackType->addListener(this);
}

RackFilter::~RackFilter()
{
    if (rackType != nullptr)
        rackType->removeListener(this);
}

void RackFilter::makeParameters()
{
    dryDelay = std::make_unique<SampleBuffer>(1, 64);
    dryLevel = new RackWetDryAutomatableParameter("dry level", this);
    wetLevel = new RackWetDryAutomatableParameter("wet level", this);
    addAutomatableParameter(dryLevel.get());
    addAutomatableParameter(wetLevel.get());
    dryLevel->setValue(0.0f, false);
    wetLevel->setValue(1.0f, false);
    cancelDeferredUpdate();
}

//==============================================================================
String RackFilter::getName() const { return rackType != nullptr ? rackType->getName() : String("rack type missing!"); }

Colour RackFilter::getColour() const
{
    return rackType != nullptr ? rackType->getColour() : SchemeColours::rackFilterColour;
}

SelectableClass* RackFilter::getSelectableClass() { return RackFilterClass::getInstance(); }

Component* RackFilter::createFilterComponent() { return new RackFilterComponent(*this); }

double RackFilter::getLatencySeconds() const { return rackType != nullptr ? rackType->getLatencySeconds() : 0.0; }

void RackFilter::updateParametersFromAutomation(double editTime)
{
    AudioFilter::updateParametersFromAutomation(editTime);
    if (rackType != nullptr)
        rackType->updateParametersFromAutomation(editTime);
}

//==============================================================================
void RackFilter::initialise(double sampleRate, int blockSize)
{
    if (rackType != nullptr)
        rackType->initialise(this, sampleRate, blockSize);
    reinitialise();
}

void RackFilter::reinitialise()
{
    const double latency = getLatencySeconds();
    const double samples = latency * getSampleRate();
    int length = 0;
    std::unique_ptr<SampleBuffer> line;
    if (std::isfinite(samples) && samples >= 0.5)
    {
        // a line the buffer refuses to allocate leaves the dry path undelayed
        length = (int) std::min(std::round(samples), (double) (SampleBuffer::maxAllocationBytes / 8));
        line = std::make_unique<SampleBuffer>(2, length);
        if (line->getNumChannels() != 2 || line->getNumSamples() != length)
            length = 0;
        line->clear();
    }
    if (length == 0)
        line = std::make_unique<SampleBuffer>(1, 64);

    {
        const ScopedLock sl(lock);
        dryDelay.swap(line);
        delaySamples = length;
        delayPosition = 0;
    }
}

void RackFilter::deinitialise()
{
    if (rackType != nullptr)
        rackType->release(this);
}

int RackFilter::getDryDelayChannels() const
{
    const ScopedLock sl(lock);
    return dryDelay->getNumChannels();
}

int RackFilter::getDryDelayLength() const
{
    const ScopedLock sl(lock);
    return dryDelay->getNumSamples();
}

void RackFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                               double midiTimeOffset, double editTime)
{
    const float wet = wetLevel->getCurrentValue();
    if (rackType == nullptr)
        return;

    const ScopedLock sl(lock);
    const float inLeft = dbToGain(getLeftInDb()), inRight = dbToGain(getRightInDb());
    const float outLeft = wet * dbToGain(getLeftOutDb()), outRight = wet * dbToGain(getRightOutDb());
    const float dry = dryLevel->getCurrentValue();
    rackType->processBlock(editTime, buffer, startSample, numSamples, getLeftTo(), inLeft, getRightTo(), inRight,
                           getLeftFrom(), outLeft, getRightFrom(), outRight, midi, midiTimeOffset, dry,
                           delaySamples > 0 ? dryDelay.get() : nullptr, &delayPosition);
}

//==============================================================================
XmlElement* RackFilter::createXml() const
{
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "rack");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    if (rackType != nullptr)
        e->setAttribute("rackType", String::toHex(rackType->getId()));
    else if (hasStoredRackId)
        e->setAttribute("rackType", String::toHex(storedRackId));
    e->setAttribute("dry", String::format("%.9g", (double) dryLevel->getCurrentValue()));
    dryLevel->saveCurveToXml(*e);
    e->setAttribute("wet", String::format("%.9g", (double) wetLevel->getCurrentValue()));
    wetLevel->saveCurveToXml(*e);
    e->setAttribute("leftTo", getLeftTo());
    e->setAttribute("leftInDb", String::format("%.9g", (double) getLeftInDb()));
    e->setAttribute("rightTo", getRightTo());
    e->setAttribute("rightInDb", String::format("%.9g", (double) getRightInDb()));
    e->setAttribute("leftFrom", getLeftFrom());
    e->setAttribute("leftOutDb", String::format("%.9g", (double) getLeftOutDb()));
    e->setAttribute("rightFrom", getRightFrom());
    e->setAttribute("rightOutDb", String::format("%.9g", (double) getRightOutDb()));
    return e;
}

void RackFilter::restoreFromXml(const XmlElement* e)
{
    if (e != nullptr)
    {
        setEnabled(e->getAttributeBool("enabled", true));
        wetLevel->restoreCurveFromXml(e, nullptr);
        wetLevel->setValue((float) std::clamp(readFinite(*e, "wet", 1.0), 0.0, 1.0), false);
        dryLevel->restoreCurveFromXml(e, nullptr);
        dryLevel->setValue((float) std::clamp(readFinite(*e, "dry", 0.0), 0.0, 1.0), false);
        leftTo.store(e->getAttributeInt("leftTo", 1));
        rightTo.store(e->getAttributeInt("rightTo", 2));
        leftFrom.store(e->getAttributeInt("leftFrom", 1));
        rightFrom.store(e->getAttributeInt("rightFrom", 2));
        leftInDb.store(limitLevel(readFinite(*e, "leftInDb", 0.0)));
        rightInDb.store(limitLevel(readFinite(*e, "rightInDb", 0.0)));
        leftOutDb.store(limitLevel(readFinite(*e, "leftOutDb", 0.0)));
        rightOutDb.store(limitLevel(readFinite(*e, "rightOutDb", 0.0)));
    }
    changed();
}

//==============================================================================
String RackFilter::routingText(int pin, bool inputs) const
{
    if (rackType != nullptr && pin >= 0)
    {
        const auto& names = inputs ? rackType->getInputNames() : rackType->getOutputNames();
        if (pin < names.size() && names[pin].isNotEmpty())
            return String(pin) + ". " + names[pin];
    }
    return "<none>";
}

void RackFilter::setRouting(std::atomic<int>& pin, const String& value)
{
    const int n = storedPin(value.toInt());
    if (n == pin.load())
        return;
    pin.store(n);
    changed();
}

void RackFilter::setLevel(std::atomic<float>& level, std::atomic<float>& other, bool linked, const String& value)
{
    const double v = readFinite(value, level.load());
    const float db = limitLevel(v);
    if (db == level.load())
        return;
    level.store(db);
    if (linked)
        other.store(db);
    changed();
}

void RackFilter::setPropertyValue(const String& property, const String& value)
{
    if (property == "enabled")
        setEnabled(value.toInt() != 0);
    else if (property == "show rack contents...")
        showEditor();
    else if (property == "left input goes to:")
        setRouting(leftTo, value);
    else if (property == "right input goes to:")
        setRouting(rightTo, value);
    else if (property == "left output comes from:")
        setRouting(leftFrom, value);
    else if (property == "right output comes from:")
        setRouting(rightFrom, value);
    else if (property == "left input level")
        setLevel(leftInDb, rightInDb, linkInputs.load(), value);
    else if (property == "right input level")
        setLevel(rightInDb, leftInDb, linkInputs.load(), value);
    else if (property == "left output level")
        setLevel(leftOutDb, rightOutDb, linkOutputs.load(), value);
    else if (property == "right output level")
        setLevel(rightOutDb, leftOutDb, linkOutputs.load(), value);
    else if (property == "link inputs" || property == "link outputs")
    {
        (property == "link inputs" ? linkInputs : linkOutputs).store(value.toInt() != 0);
        changed();
    }
}

String RackFilter::getPropertyValue(const String& property)
{
    auto levelText = [](float db) {
        return String::format("%.9g", (double) db) + "\"" + dbToString(db, -96.0f, 2) + "\"";
    };
    if (property == "enabled")
        return isEnabled() ? "1" : "0";
    if (property == "rack")
        return getName();
    if (property == "left input goes to:")
        return routingText(getLeftTo(), true);
    if (property == "right input goes to:")
        return routingText(getRightTo(), true);
    if (property == "left output comes from:")
        return routingText(getLeftFrom(), false);
    if (property == "right output comes from:")
        return routingText(getRightFrom(), false);
    if (property == "left input level")
        return levelText(getLeftInDb());
    if (property == "right input level")
        return levelText(getRightInDb());
    if (property == "left output level")
        return levelText(getLeftOutDb());
    if (property == "right output level")
        return levelText(getRightOutDb());
    if (property == "link inputs")
        return linkInputs.load() ? "1" : "0";
    if (property == "link outputs")
        return linkOutputs.load() ? "1" : "0";
    return property;
}

//==============================================================================
RackFilterComponent::~RackFilterComponent() = default;

RackFilterClass* RackFilterClass::getInstance()
{
    const ScopedLock sl(rackClassLock);
    if (rackClassInstance == nullptr)
        rackClassInstance = new RackFilterClass();
    return rackClassInstance;
}

RackFilterClass::~RackFilterClass()
{
    const ScopedLock sl(rackClassLock);
    if (rackClassInstance == this)
        rackClassInstance = nullptr;
}
