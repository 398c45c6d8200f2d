/*
 * Sweeps a phaser across a sample buffer and reads, writes and stores its settings. Depth and rate
 * are turned into the sweep's two ends and a per-sample multiplier, with which applyToBuffer()
 * moves one position up and down while each channel keeps its own all-pass state. Those values
 * change under the lock that a block also holds, whereas feedback is atomic and can be set without
 * it. Changes to depth, rate and feedback are announced by changed() outside the lock.
 */
#include "filters/PhaserFilter.h"

#include "filters/TimeDomainEffectClasses.h"

#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"
#include "playback/SampleBuffer.h"
#include "ui/MainWindow.h"

#include <cmath>

using namespace VOKA;

namespace
{
constexpr double pi = 3.1415926535897932384626433832795;

// the panel's ranges: beyond them the loop is unstable or 2^depth overflows
float within(double v, float lo, float hi, float fallback) noexcept
{
    // NaN has to be caught first: it fails both comparisons below and would be returned as it is.
    // Infinities need no test of their own, as they end up at lo or hi.
    if (std::isnan(v))
        return fallback;
    return v < lo ? lo : (v > hi ? hi : (float) v);
}

float limitSpeed(double v, float current) noexcept { return within(v, 0.01f, 10.0f, current); }
float limitDepth(double v, float current) noexcept { return within(v, 0.1f, 7.0f, current); }
float limitFeedback(double v, float current) noexcept { return within(v, 0.0f, 0.99f, current); }

// Each id is the sweep period in 32nds of a beat, so 32 is one beat. The two arrays pair up by
// index and the menu loop counts beatItems alone, so an entry added to one needs its partner in
// the other.
const int beatItems[] = { 4, 8, 16, 32, 64, 96, 128, 192, 256, 512 };
const char* const beatTexts[] = { "1/8 beat", "1/4 beat", "1/2 beat", "1 beat",  "2 beats",
                                  "3 beats",  "4 beats",  "6 beats",  "8 beats", "16 beats" };
} // namespace

PhaserFilter::PhaserFilter() : AudioFilter(String("phaser")) {}

PhaserFilter::~PhaserFilter() = default;

// One leg of the sweep covers depth octaves in half a period, hence the inner 2. With depth 5 and
// rate 0.4 at 44100 Hz the exponent is 4 / 44100, so a leg takes 55125 samples and a full cycle
// 110250, which is 2.5 s or 1 / 0.4.
double PhaserFilter::stepFactor() const noexcept { return std::pow(2.0, 2.0 * depth * rate / getSampleRate()); }

// The ends are kept as pi * f / sampleRate, the form applyToBuffer() needs for its coefficient. At
// 44100 Hz and depth 5 they are about 0.00712 and 0.228, for 100 Hz and 3200 Hz. Callers hold the
// lock, since a running block compares against both.
void PhaserFilter::updateSweepRange() noexcept
{
    sweepMin = pi * minFrequency / getSampleRate();
    sweepMax = pi * minFrequency * std::pow(2.0, (double) depth) / getSampleRate();
}

void PhaserFilter::setPropertyValue(const String& property, const String& value)
{
    const double v = value.toDouble();
    if (property == "enabled")
        setEnabled(value.toInt() != 0);
    else if (property == "speed")
    {
        {
            const ScopedLock sl(lock);
            const float newRate = limitSpeed(v, rate);
            // An unchanged value stops here, so it neither redirects the sweep nor announces a
            // change.
            if (newRate == rate)
                return;
            rate = newRate;
            // The factor is above 1, so the sweep heads upwards from where it stands, even if it
            // was falling.
            sweepStep = stepFactor();
        }
        changed();
    }
    else if (property == "depth")
    {
        {
            const ScopedLock sl(lock);
            const float newDepth = limitDepth(v, depth);
            if (newDepth == depth)
                return;
            depth = newDepth;
            // The position itself is not moved. If the new top lies below it, applyToBuffer()
            // turns the step downwards after one sample and the sweep glides back into range.
            updateSweepRange();
            sweepStep = stepFactor();
        }
        changed();
    }
    else if (property == "feedback")
    {
        const float newFeedback = limitFeedback(v, feedback.load());
        if (newFeedback != feedback.load())
        {
            feedback.store(newFeedback);
            changed();
        }
    }
    else if (property == "tempo<p>")
        showTempoMenu();
}

String PhaserFilter::getPropertyValue(const String& property)
{
    if (property == "enabled")
        return isEnabled() ? "1" : "0";
    // The number comes first, then the display text in quotes: 0.4 gives 0.400000006"0.40 Hz".
    // Nine significant digits are enough to read the same float back.
    if (property == "speed")
        return String::format("%.9g", rate) + "\"" + String::format("%.2f", rate) + " Hz\"";
    if (property == "depth")
        return String::format("%.9g", depth) + "\"" + String::format("%.1f", depth) + " octaves\"";
    if (property == "feedback")
        return String::format("%.9g", feedback.load()) + "\"" + String((int) std::nearbyint(feedback.load() * 100.0))
               + " %\"";
    if (property == "tempo<p>")
        return property;
    return {};
}

void PhaserFilter::showTempoMenu()
{
    StandardPopupMenu menu;
    for (size_t i = 0; i < sizeof(beatItems) / sizeof(beatItems[0]); ++i)
        menu.addItem(beatItems[i], String("set rate length to ") + beatTexts[i], true, false);
    // The filter may be gone by the time the menu returns, so the handle is asked before any
    // member is touched.
    const SelectableHandle self(this);
    const int chosen = menu.show();
    if (self.isValid() && chosen > 0)
        setRateFromBeats(chosen);
}

void PhaserFilter::setRateFromBeats(int itemId)
{
    Edit* edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr;
    TempoSetting* tempo = edit != nullptr ? edit->getTempoAtCursor() : nullptr;
    if (tempo == nullptr || itemId <= 0)
        return; // nothing to measure by: the rate is kept
    // With 0.5 s per beat, item 32 gives 1 / 0.5 = 2 Hz and item 64 gives 1 Hz.
    const double newRate = 1.0 / (tempo->getSecondsPerBeat() * itemId / 32.0);
    if (!std::isfinite(newRate))
        return;
    {
        const ScopedLock sl(lock);
        if ((float) newRate == rate)
            return;
        rate = (float) newRate; // the sweep takes it up at its next turn
    }
    changed();
}

void PhaserFilter::initialise(double, int)
{
    for (auto& channel : stageState)
        for (auto& v : channel)
            v = 0.0;
    const ScopedLock sl(lock);
    updateSweepRange();
    sweep = sweepMin;
    sweepStep = stepFactor();
}

void PhaserFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray*, double,
                                 double)
{
    if (buffer == nullptr)
        return;
    // stageState has rows for two channels only.
    const int channels = buffer->getNumChannels() < 2 ? buffer->getNumChannels() : 2;
    if (channels != buffer->getNumChannels())
        buffer->setSize(channels, buffer->getNumSamples(), true);

    const ScopedLock sl(lock);
    const double turnFactor = stepFactor();
    const double fb = feedback.load();
    // Both channels start from the same position and step, so they sweep together; the members are
    // written back only after the loop. With no channels the sweep stays where it was.
    double endSweep = sweep, endStep = sweepStep;
    for (int c = channels; --c >= 0;)
    {
        double s = sweep, step = sweepStep;
        double* st = stageState[c];
        float* samples = buffer->getWritePointer(c, startSample);
        for (int i = 0; i < numSamples; ++i)
        {
            // All-pass coefficient, with s used for tan(pi * f / sampleRate), which it
            // approximates well at low frequencies.
            const double alpha = (1.0 - s) / (1.0 + s);
            s *= step;
            const double x = samples[i];
            // st[7] still holds the last stage's output from the previous sample; that one-sample
            // delay is what makes the feedback loop computable.
            double u = x + fb * st[7];
            for (int k = 0; k < 4; ++k)
            {
                // Each stage owns a pair, its previous input at 2k and previous output at 2k + 1.
                // Both must be read before they are overwritten.
                const double y = alpha * (u + st[2 * k + 1]) - st[2 * k];
                st[2 * k] = u;
                st[2 * k + 1] = y;
                u = y;
            }
            samples[i] = (float) (x + u);
            // The step is replaced only beyond an end, which is where a rate from
            // setRateFromBeats() comes in.
            if (s > sweepMax)
                step = 1.0 / turnFactor;
            else if (s < sweepMin)
                step = turnFactor;
        }
        endSweep = s;
        endStep = step;
    }
    sweep = endSweep;
    sweepStep = endStep;
}

XmlElement* PhaserFilter::createXml() const
{
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "phaser");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    e->setAttribute("depth", String::format("%.9g", depth));
    e->setAttribute("rate", String::format("%.9g", rate));
    e->setAttribute("feedback", String::format("%.9g", feedback.load()));
    return e;
}

void PhaserFilter::restoreFromXml(const XmlElement* e)
{
    if (e != nullptr)
    {
        setEnabled(e->getAttributeBool("enabled", true));
        const ScopedLock sl(lock);
        // A missing or NaN attribute keeps the current setting. Depth and rate must both be in
        // place before the derived values below are worked out.
        depth = limitDepth(e->getAttributeDouble("depth", depth), depth);
        rate = limitSpeed(e->getAttributeDouble("rate", rate), rate);
        feedback.store(limitFeedback(e->getAttributeDouble("feedback", feedback.load()), feedback.load()));
        updateSweepRange();
        sweepStep = stepFactor();
    }
    changed();
}

SelectableClass* PhaserFilter::getSelectableClass() { return PhaserClass::getInstance(); }
