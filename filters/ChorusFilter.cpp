/*
 * Delays up to two channels through circular lines whose read point swings with a sine, and mixes
 * the result with the input. New settings come in through properties or XML, pass limited() and
 * reach the members through applySettings(), which makes room in the line first and then
 * recomputes the derived values under bufferLock. applyToBuffer() holds the same lock for the
 * whole block and works from those derived values, while writePosition and lfoPhase carry the
 * state from one block to the next.
 */
#include "filters/ChorusFilter.h"

#include "filters/TimeDomainEffectClasses.h"

#include "library/core/RandomGenerator.h"
#include "misc/Utilities.h"
#include "playback/SampleBuffer.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using namespace VOKA;

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double pi = 3.1415926535897932384626433832795;

float within(float v, float lo, float hi, float fallback) noexcept
{
    // NaN fails both comparisons below and would pass through the clamp as it is, so it has to be
    // caught first.
    if (std::isnan(v))
        return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

// In the default rounding mode a half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int roundToInt(double v) noexcept { return (int) std::nearbyint(v); }

/** nearbyint for a float within int's range, in one instruction where the
    library call would cost more than the rest of a chorus step. */
inline int roundFloatToInt(float v) noexcept
{
#if defined(__SSE__)
    return _mm_cvtss_si32(_mm_set_ss(v)); // the current rounding mode, as nearbyint
#else
    return roundToInt(v);
#endif
}

/** The sweep's sine for a phase in [0, 2 pi + 0.1): brought into
    [-pi/2, pi/2] by selects, then a Taylor series to x^11, within 1e-6 of
    std::sin; a table of them vectorises where std::sin is a call per sample. */
inline float lfoSine(float x) noexcept
{
    constexpr float fpi = (float) pi, ftwoPi = (float) twoPi;
    // no branches, so that the table's loop vectorises: wrapped to [-pi, pi],
    // folded to [0, pi/2] (sin a = sin (pi - a)), the sign put back after
    x -= ftwoPi * (float) (x > fpi);
    const float a = std::fabs(x);
    // For x = 4 the wrap leaves -2.283, so a is 2.283 and r is pi - a = 0.858; its sine, 0.757,
    // gets the minus sign back.
    const float r = std::min(a, fpi - a), r2 = r * r;
    const float s =
        r
        * (1.0f
           + r2
                 * (-1.6666667e-1f
                    + r2 * (8.3333333e-3f + r2 * (-1.9841270e-4f + r2 * (2.7557319e-6f + r2 * -2.5052108e-8f)))));
    return std::copysign(s, x);
}
} // namespace

ChorusFilter::ChorusFilter() : AudioFilter(String("chorus")) {}

ChorusFilter::~ChorusFilter() = default;

// Numbers out of range stop at the nearest end, so a depth of 50 becomes 20; only a NaN takes the
// value from f, which callers fill with the settings in force.
ChorusFilter::Settings ChorusFilter::limited(Settings s, const Settings& f) noexcept
{
    // the editor's ranges; the base delay has no control there
    s.baseDelayMs = within(s.baseDelayMs, 0.0f, 100.0f, f.baseDelayMs);
    s.depthMs = within(s.depthMs, 0.1f, 20.0f, f.depthMs);
    s.speedHz = within(s.speedHz, 0.1f, 10.0f, f.speedHz);
    s.width = within(s.width, 0.0f, 1.0f, f.width);
    s.mix = within(s.mix, 0.0f, 1.0f, f.mix);
    return s;
}

// Has to stay the same sum as in updateParameters(), since the line is grown by this one and its
// length in use is set by that one.
int ChorusFilter::maxDelayMsFor(const Settings& s) noexcept { return roundToInt(s.baseDelayMs + s.depthMs) + 1; }

// Must run again after a change of any setting but width, or of the sample rate. With the defaults
// at 44100 Hz the delay swings between 882 and 1014.3 samples.
void ChorusFilter::updateParameters() noexcept
{
    const double sr = getSampleRate();
    const float sum = baseDelayMs + depthMs;
    // Rounding takes off at most half a millisecond, so the extra one keeps the line longer than
    // the longest delay: 20 + 3 gives 24 ms, or 1058 samples at 44100 Hz.
    maxDelayMs = roundToInt(sum) + 1;
    lfoPhaseIncrement = twoPi / (sr / speedHz);
    minDelaySamples = (float) (baseDelayMs * sr / 1000.0);
    maxDelaySamples = (float) (sum * sr / 1000.0);
    delayLineLength = roundToInt(maxDelayMs * sr / 1000.0);
    // Both gains come from the same curve read from opposite ends, so a mix of 0.5 makes them
    // equal.
    wetGain = getFadeCurveGain(mix, 2);
    dryGain = getFadeCurveGain(1.0f - mix, 2);
}

void ChorusFilter::applySettings(const Settings& s)
{
    // Growing comes before the new delays are stored: once applyToBuffer() can see a longer delay,
    // the line has been asked to hold it.
    ensureBufferSize(maxDelayMsFor(s), getSampleRate());
    const ScopedLock sl(bufferLock);
    baseDelayMs = s.baseDelayMs;
    depthMs = s.depthMs;
    width = s.width;
    mix = s.mix;
    speedHz = s.speedHz;
    updateParameters();
}

// Changes one field in a copy of the settings, so that every numeric property shares one path of
// limiting, comparing and applying. An unknown name leaves everything as it was.
void ChorusFilter::setPropertyValue(const String& property, const String& value)
{
    if (property == "enabled")
    {
        setEnabled(value.toInt() != 0);
        return;
    }

    const Settings old = getSettings();
    Settings s = old;
    const float v = value.toFloat();
    if (property == "delay")
        s.baseDelayMs = v;
    else if (property == "depth")
        s.depthMs = v;
    else if (property == "speed")
        s.speedHz = v;
    else if (property == "width")
        s.width = v;
    else if (property == "amount")
        s.mix = v;
    else
        return;

    s = limited(s, old);
    // Compared after limiting: asking for a depth of 50 when it is already 20, or for a NaN, ends
    // here without a change being announced.
    if (s.baseDelayMs == old.baseDelayMs && s.depthMs == old.depthMs && s.speedHz == old.speedHz && s.width == old.width
        && s.mix == old.mix)
        return;
    applySettings(s);
    changed();
}

String ChorusFilter::getPropertyValue(const String& property)
{
    // Gives the number and then its readable form in quotes, as in 3"3.0 ms". Nine significant
    // digits are enough to get the same float back.
    const auto withText = [](double number, const String& text) {
        return String::format("%.9g", number) + "\"" + text + "\"";
    };
    if (property == "enabled")
        return isEnabled() ? "1" : "0";
    if (property == "delay")
        return withText(baseDelayMs, String::format("%.1f", baseDelayMs) + " ms");
    if (property == "depth")
        return withText(depthMs, String::format("%.1f", depthMs) + " ms");
    if (property == "speed")
        return withText(speedHz, String::format("%.1f", speedHz) + " Hz");
    if (property == "width")
        return withText(width, String(roundToInt(width * 100.0)) + "%");
    if (property == "amount")
        return withText(mix, String(roundToInt(mix * 100.0)) + "% wet");
    return {};
}

void ChorusFilter::initialise(double sampleRate, int)
{
    const ScopedLock sl(bufferLock);
    // Comes before the allocation, which needs the maxDelayMs worked out here.
    updateParameters();
    allocateBuffer(maxDelayMs, (double) (int) sampleRate);
    // The sweep starts at a random phase; a test that needs a repeatable one has to set the phase
    // after this call.
    lfoPhase = RandomGenerator::getSystemRandom().nextDouble();
}

void ChorusFilter::deinitialise()
{
    // Keeps the line from being freed while applyToBuffer() is still reading it.
    const ScopedLock sl(bufferLock);
    freeBuffer();
}

void ChorusFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray*, double,
                                 double)
{
    if (buffer == nullptr)
        return;

    const ScopedLock sl(bufferLock);
    // The sine runs from -1 to 1, so centre ± half covers exactly the minimum to the maximum
    // delay.
    const float half = (maxDelaySamples - minDelaySamples) * 0.5f;
    const float centre = minDelaySamples + half;

    const int channels = buffer->getNumChannels() < 2 ? buffer->getNumChannels() : 2;
    if (channels != buffer->getNumChannels())
        buffer->setSize(channels, buffer->getNumSamples(), true);
    if (channels == 0)
    {
        writePosition = 0;
        lfoPhase = 0.0;
        return;
    }

    // The length in use comes from getSampleRate() and the allocation from the rate given to
    // initialise(), so the smaller of the two bounds every index.
    const int L = delayLineLength < bufferLength ? delayLineLength : bufferLength;
    if (L <= 0 || numSamples <= 0)
        return;

    // New settings may have shortened the line since the last block, leaving writePosition beyond
    // its end.
    int w = writePosition % L;
    double p = lfoPhase;
    // Both channels start from the same stored position and phase. The left one must come last,
    // because its w and p are what is stored after the loop; the right one's phase includes the
    // width offset, which would otherwise add up block after block.
    for (int c = channels; --c >= 0;)
    {
        float* line = getChannel(c);
        float* samples = buffer->getWritePointer(c, startSample);
        w = writePosition % L;
        // A width of 1 puts the right channel half a cycle ahead, so one delay grows while the
        // other shrinks.
        p = lfoPhase + (c == 1 ? width * pi : 0.0);
        // the sweep a stretch at a time, into a small table the compiler vectorises
        constexpr int stretch = 64;
        float sweep[stretch];
        for (int first = 0; first < numSamples; first += stretch)
        {
            const int count = numSamples - first < stretch ? numSamples - first : stretch;
            // the stretch's start in [0, 2 pi) in double, its steps in float
            const float start = (float) (p - twoPi * std::floor(p * (1.0 / twoPi)));
            // At 10 Hz and 44100 Hz a step is 0.001425, and 63 of them add 0.09, within the 0.1
            // that lfoSine() allows beyond a full turn.
            const float step = (float) lfoPhaseIncrement;
            for (int k = 0; k < count; ++k)
                sweep[k] = lfoSine(start + (float) k * step);
            // Advancing in double by whole stretches keeps the float steps' rounding errors from
            // building up over the block.
            p += count * lfoPhaseIncrement;

            for (int k = 0; k < count; ++k)
            {
                const int i = first + k;
                const float d = half * sweep[k] + centre;
                const int n = roundFloatToInt(d);
                // The part of the delay left after rounding, negative where d was rounded up. For
                // d = 948.15 the output is 85 % of the sample 948 back and 15 % of the one 949
                // back.
                const float f = d - (float) n;
                // the delay is shorter than the line, so one wrap is enough
                int ia = w - n;
                if (ia < 0)
                    ia += L;
                // Reached when the allocation is shorter than the delay. With L = 100, w = 10 and
                // n = 250, one wrap leaves -140; the remainder of -240 is -40, and adding L gives
                // 60.
                if (ia < 0 || ia >= L)
                {
                    ia = (w - n) % L;
                    if (ia < 0)
                        ia += L;
                }
                // The sample one step older than ia; before index 0 comes the end of the line.
                const int ib = ia == 0 ? L - 1 : ia - 1;
                const float y = line[ib] * f + line[ia] * (1.0f - f);

                const float x = samples[i];
                // The line takes the input and not the mix, so nothing is fed back.
                line[w] = x;
                samples[i] = y * wetGain + x * dryGain;
                if (++w >= L)
                    w = 0;
            }
        }
    }
    writePosition = w;
    lfoPhase = std::fmod(p, twoPi);
}

// The base delay is not written, so a restored filter keeps the one it has. The caller receives
// the new element.
XmlElement* ChorusFilter::createXml() const
{
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "chorus");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    e->setAttribute("depthMs", String::format("%.9g", depthMs));
    e->setAttribute("speedHz", String::format("%.9g", speedHz));
    e->setAttribute("width", String::format("%.9g", width));
    e->setAttribute("mix", String::format("%.9g", mix));
    return e;
}

void ChorusFilter::restoreFromXml(const XmlElement* e)
{
    if (e != nullptr)
    {
        setEnabled(e->getAttributeBool("enabled", true));
        const Settings old = getSettings();
        Settings s = old;
        // The defaults are the present values, so a missing attribute leaves its setting alone.
        s.depthMs = (float) e->getAttributeDouble("depthMs", depthMs);
        s.speedHz = (float) e->getAttributeDouble("speedHz", speedHz);
        s.width = (float) e->getAttributeDouble("width", width);
        s.mix = (float) e->getAttributeDouble("mix", mix);
        applySettings(limited(s, old));
    }
    changed();
}

SelectableClass* ChorusFilter::getSelectableClass() { return ChorusClass::getInstance(); }
