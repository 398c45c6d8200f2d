/*
 * Mixes each sample with the one stored delaySamples earlier in a circular line, then stores the
 * input plus the scaled echo in its place. The length is kept in milliseconds and reaches the
 * audio loop as delaySamples, which is changed under bufferLock once the line has been grown to
 * hold it. Until initialise has made a line, or after deinitialise has freed it, a block passes
 * without any echo. Property edits, the tempo menu and restored XML all limit the length before it
 * is stored.
 */
#include "filters/DelayFilter.h"

#include "filters/TimeDomainEffectClasses.h"

#include "misc/StandardPopupMenu.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"
#include "playback/SampleBuffer.h"
#include "ui/MainWindow.h"

#include <cmath>

using namespace VOKA;

namespace
{
// The limits are applied before the cast, since a double outside the range of int has no defined
// conversion.
int roundedLength(double ms)
{
    if (!(ms >= 1.0)) // NaN too
        return 1;
    return ms > 1000.0 ? 1000 : (int) std::nearbyint(ms);
}

int limitLength(int ms) { return ms < 1 ? 1 : (ms > 1000 ? 1000 : ms); }

// NaN fails the first comparison and comes out as -30, so callers that want to ignore NaN test for
// it beforehand.
float limitFeedback(double db) { return db > -30.0 ? (db < 0.0 ? (float) db : 0.0f) : -30.0f; }

// Rounds, while getLengthFor adds a millisecond: 150 ms at 44100 Hz is 6615 samples in a line of
// 6659.
int samplesFor(int ms, double sampleRate) { return (int) std::nearbyint(ms * sampleRate * 0.001); }

// The ids are 960ths of a beat and go straight into the length calculation: 240 is a quarter beat.
// The texts are matched by index, so both arrays have to change together.
const int tempoItemIds[] = { 30, 60, 80, 120, 160, 240, 320, 480, 640, 720, 960, 1920 };
const char* const tempoItemTexts[] = { "1/32 beat", "1/16 beat", "1/12 beat", "1/8 beat", "1/6 beat", "1/4 beat",
                                       "1/3 beat",  "1/2 beat",  "2/3 beat",  "3/4 beat", "1 beat",   "2 beats" };
} // namespace

DelayFilter::DelayFilter() : AudioFilter(String("delay"))
{
    feedbackParam = new AutomatableParameter("feedback", this, -100.0f, 6.0f);
    mixParam = new AutomatableParameter("mix proportion", this, 0.0f, 1.0f);
    addAutomatableParameter(feedbackParam.get());
    addAutomatableParameter(mixParam.get());
    feedbackParam->setValue(-6.0f, false);
    mixParam->setValue(0.3f, false);
    cancelDeferredUpdate();
}

DelayFilter::~DelayFilter() = default;

void DelayFilter::setLength(int newLengthMs)
{
    newLengthMs = limitLength(newLengthMs);
    if (newLengthMs == lengthMs)
        return;
    // grown first and outside the lock (the line only ever grows), so the
    // line always covers the delay the audio thread reads
    ensureBufferSize(newLengthMs, getSampleRate());
    {
        const ScopedLock sl(bufferLock);
        lengthMs = newLengthMs;
        delaySamples = samplesFor(lengthMs, getSampleRate());
    }
    changed();
}

void DelayFilter::setPropertyValue(const String& property, const String& value)
{
    if (property == "enabled")
        setEnabled(value.toInt() != 0);
    else if (property == "length")
        setLength(roundedLength(value.toFloat()));
    else if (property == "feedback")
    {
        // A NaN leaves the parameter alone; limitFeedback would have turned it into -30 dB.
        const double db = value.toDouble();
        if (!std::isnan(db))
            feedbackParam->setValue(limitFeedback(db), true);
    }
    else if (property == "amount")
    {
        // held to the parameter's range: a huge value would become an
        // infinite float, which no file could read back
        const double mix = value.toDouble();
        if (!std::isnan(mix))
            mixParam->setValue((float) (mix < 0.0 ? 0.0 : (mix > 1.0 ? 1.0 : mix)), true);
    }
    else if (property == "tempo<p>")
        showTempoMenu();
}

String DelayFilter::getPropertyValue(const String& property)
{
    // Values are returned raw with a quoted display text behind them, such as 150"150 ms". Nine
    // significant digits let a float be read back unchanged.
    if (property == "enabled")
        return isEnabled() ? "1" : "0";
    if (property == "length")
        return String(lengthMs) + "\"" + String(lengthMs) + " ms\"";
    if (property == "feedback")
    {
        const float db = feedbackParam->getCurrentValue();
        // Shown as -INF from -30 dB down, where applyToBuffer uses a feedback gain of zero.
        if (db > -30.0f)
            return String::format("%.9g", db) + "\"" + String::format("%.2f", db) + " dB\"";
        return String::format("%.9g", db) + "\"-INF dB\"";
    }
    if (property == "amount")
    {
        const float mix = mixParam->getCurrentValue();
        return String::format("%.9g", mix) + "\"" + String((int) std::nearbyint(mix * 100.0)) + "% wet\"";
    }
    if (property == "tempo<p>")
        return property;
    return {};
}

void DelayFilter::setLengthFromBeatFraction(int itemId)
{
    Edit* edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr;
    TempoSetting* tempo = edit != nullptr ? edit->getTempoAtCursor() : nullptr;
    if (tempo == nullptr)
        return; // no tempo to measure by: the length is kept
    // At 0.5 seconds per beat, item 240 gives 500 * 240 / 960 = 125 ms. Two beats at 0.6 seconds
    // would be 1200 ms and are held to 1000.
    const double ms = tempo->getSecondsPerBeat() * 1000.0 * itemId / 960.0;
    setLength(roundedLength(ms));
}

void DelayFilter::showTempoMenu()
{
    StandardPopupMenu menu;
    for (size_t i = 0; i < sizeof(tempoItemIds) / sizeof(tempoItemIds[0]); ++i)
        menu.addItem(tempoItemIds[i], String("set delay length to ") + tempoItemTexts[i], true, false);
    // The filter may be gone by the time the menu returns, so the handle is checked before any
    // member is used.
    const SelectableHandle self(this);
    const int chosen = menu.show();
    if (self.isValid() && chosen > 0)
        setLengthFromBeatFraction(chosen);
}

void DelayFilter::initialise(double sampleRate, int)
{
    allocateBuffer(lengthMs, std::nearbyint(sampleRate));
    const ScopedLock sl(bufferLock);
    delaySamples = (int) (lengthMs * sampleRate / 1000.0);
}

void DelayFilter::deinitialise() { freeBuffer(); }

void DelayFilter::reset() { clearBuffer(); }

void DelayFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray*, double,
                                double)
{
    if (buffer == nullptr)
        return;

    const float feedbackDb = feedbackParam->getCurrentValue();
    // automation may reach +6 dB; above unity the echoes would grow without bound
    const float fb = feedbackDb > -30.0f ? (feedbackDb < 0.0f ? dbToGain(feedbackDb) : 1.0f) : 0.0f;
    const float mix = mixParam->getCurrentValue();
    const float wet = getFadeCurveGain(mix, 2), dry = getFadeCurveGain(1.0f - mix, 2);

    const ScopedLock sl(bufferLock);
    const int channels = buffer->getNumChannels() < 2 ? buffer->getNumChannels() : 2;
    // Channels past the second are dropped, in line with getNumOutputChannelsGivenInputs.
    if (channels != buffer->getNumChannels())
        buffer->setSize(channels, buffer->getNumSamples(), true);
    // Bounding the delay by the line keeps every index inside the memory, even if the two were set
    // for different sample rates.
    const int length = delaySamples < bufferLength ? delaySamples : bufferLength;
    if (length <= 0 || numSamples <= 0)
        return;

    // The delay may have become shorter since the last block: position 7000 with a length of 6615
    // continues at 385.
    const int p = writePosition % length;
    for (int c = channels; --c >= 0;)
    {
        float* line = getChannel(c);
        float* samples = buffer->getWritePointer(c, startSample);
        // Both channels start from the same position, which is why writePosition moves on only
        // after the loop over them.
        int k = p;
        for (int i = 0; i < numSamples; ++i)
        {
            // The old sample is read before its place is overwritten, so d is exactly length
            // samples old. With fb = 0.5 a single 1 comes back as 1, 0.5, 0.25 and so on, each
            // times wet.
            const float x = samples[i], d = line[k];
            samples[i] = dry * x + wet * d;
            line[k] = d * fb + x;
            if (++k >= length)
                k = 0;
        }
    }
    // Added as long long so the sum can't overflow: 6000 + 1024 with a length of 6615 leaves 409.
    writePosition = (int) (((long long) p + numSamples) % length);
}

XmlElement* DelayFilter::createXml() const
{
    // Returned as a raw pointer that the filter doesn't keep, so the caller has to take it over.
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "delay");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    e->setAttribute("length", lengthMs);
    // written as it reads back: a curve may have moved it beyond what a file may hold
    e->setAttribute("feedback", String::format("%.9g", limitFeedback(feedbackParam->getCurrentValue())));
    feedbackParam->saveCurveToXml(*e);
    e->setAttribute("mix", String::format("%.9g", mixParam->getCurrentValue()));
    mixParam->saveCurveToXml(*e);
    return e;
}

void DelayFilter::restoreFromXml(const XmlElement* e)
{
    if (e != nullptr)
    {
        setEnabled(e->getAttributeBool("enabled", true));
        // A missing attribute falls back to the current length.
        const int length = limitLength(e->getAttributeInt("length", lengthMs));
        // Grown before lengthMs changes, the same order as in setLength.
        ensureBufferSize(length, getSampleRate());
        {
            const ScopedLock sl(bufferLock);
            lengthMs = length;
        }
        feedbackParam->restoreCurveFromXml(e, nullptr);
        const double db = e->getAttributeDouble("feedback", feedbackParam->getCurrentValue());
        if (!std::isnan(db))
            feedbackParam->setValue(limitFeedback(db), false);
        mixParam->restoreCurveFromXml(e, nullptr);
        const double mix = e->getAttributeDouble("mix", mixParam->getCurrentValue());
        if (!std::isnan(mix))
            mixParam->setValue((float) (mix < 0.0 ? 0.0 : (mix > 1.0 ? 1.0 : mix)), false);
    }
    // Reached for a null state too: the settings stay, but the delay in samples is worked out
    // again for the current sample rate.
    ensureBufferSize(lengthMs, getSampleRate());
    {
        const ScopedLock sl(bufferLock);
        delaySamples = samplesFor(lengthMs, getSampleRate());
    }
    changed();
}

SelectableClass* DelayFilter::getSelectableClass() { return DelayClass::getInstance(); }
