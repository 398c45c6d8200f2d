/*
 * Adds reverberation to a buffer of one or two channels. The input is mixed to mono, scaled down
 * and fed to eight parallel combs per side, whose sum passes through four all-pass lines in series
 * before it is mixed with the dry signal. initialise allocates the lines, reset only clears them,
 * and applyToBuffer runs them without changing their length and does nothing while they are empty.
 * tailActive and samplesUntilHeard carry over between blocks and decide when a quiet block can be
 * skipped.
 */
#include "filters/ReverbFilter.h"

#include "filters/TimeDomainEffectClasses.h"

#include "misc/Utilities.h"
#include "playback/SampleBuffer.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace VOKA;

namespace
{
// Line lengths in samples at 44100 Hz, which prepareBuffers scales to the actual rate. They differ
// so that the echoes of the lines do not pile up at the same moments.
const int combLengths[8] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
const int allPassLengths[4] = { 556, 441, 341, 225 };
// Added to every length of side 1, so that two sides fed the same input still give different
// outputs.
const int stereoSpread = 23;
const float tailThreshold = 3.0517578125e-05f; // 2^-15

/** The largest magnitude; a NaN sample is passed over. */
float peak(const float* samples, int n) noexcept
{
    float m = 0.0f;
    int i = 0;
#if defined(__SSE2__)
    // Masking off the sign bit gives the magnitude of each lane.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 m4 = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
        m4 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + i), magnitude), m4); // a NaN gives the second operand
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, m4);
    m = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
#endif
    // Takes the last 0 to 3 samples, or the whole block without SSE2. A NaN loses the comparison
    // inside std::max, so m stays as it was.
    for (; i < n; ++i)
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
    // std::clamp would let a NaN through, so a NaN is dropped and the parameter keeps its value;
    // an infinity ends up at 0 or 1.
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
        // Nine significant digits are enough to restore a float exactly. The quoted part is the
        // text for display.
        return String::format("%.9g", number) + "\"" + text + "\"";
    };
    if (property == "enabled")
        return isEnabled() ? "1" : "0";
    if (property == "room size")
        return withText(getRoomSize(), String((int) (getRoomSize() * 10.0f)));
    if (property == "damping")
        return withText(getDamping(), String((int) (getDamping() * 100.0f)) + "% ");
    // The factor 3 here and the 2 for the dry mix are the ones applyToBuffer uses, so the default
    // levels of 1/3 and 0.5 both stand for a gain of 1.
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
    // At 48000 Hz a line of 1116 becomes 1116 * 48000 / 44100 = 1214.7, rounded to 1215. A rate
    // outside the range is treated as the nearer limit.
    const double rate = std::clamp(getSampleRate(), 44000.0, 192000.0);
    const auto lengthFor = [rate](int at44100) { return (int) std::lround(at44100 * rate / 44100.0); };
    for (int side = 0; side < 2; ++side)
    {
        const int spread = side == 0 ? 0 : stereoSpread;
        for (int i = 0; i < 8; ++i)
        {
            auto& c = combs[side][i];
            const size_t length = (size_t) lengthFor(combLengths[i] + spread);
            // Without mayAllocate a line keeps its length and is only zeroed, so the rendering
            // thread claims no memory here. Swapping with a new vector also releases the old
            // storage.
            if (mayAllocate && c.buffer.size() != length)
                std::vector<float>(length, 0.0f).swap(c.buffer);
            std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
            c.index = 0;
            combStores[side][i] = 0.0f;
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
    // Side 1 has the longer lines because of the spread, so its last comb plus its four all-passes
    // is the longest way through: 1640 + 1655 = 3295 samples at 44100 Hz.
    longestPath = (int) (combs[1][7].buffer.size() + allPasses[1][0].buffer.size() + allPasses[1][1].buffer.size()
                         + allPasses[1][2].buffer.size() + allPasses[1][3].buffer.size());
}

// on the rendering thread: the lines keep the lengths initialise gave them
void ReverbFilter::reset() { prepareBuffers(false); }

namespace
{
// Blocks run in pieces of this many samples, through every line in turn.
const int chunkSize = 256;
} // namespace

#if defined(__SSE2__)
// Four combs side by side in the lanes of a vector. A stretch of samples
// that no comb wraps within is read and written in fours straight from the
// rings, turned across lanes by a 4x4 transpose; the operations and their
// order per comb are those of one sample at a time, so the output is the same.
template<int sides>
void ReverbFilter::runCombs(const float* input, float* const* sums, int n, const Coefficients& k) noexcept
{
    // The eight combs of a side form two groups of four. Their damping states are loaded from
    // combStores here and written back at the end, so that they carry over from one piece to the
    // next.
    constexpr int groups = sides * 2;
    const __m128 d1 = _mm_set1_ps(k.damp1), d2 = _mm_set1_ps(k.damp2), fb = _mm_set1_ps(k.feedback);
    __m128 store[groups];
    for (int g = 0; g < groups; ++g)
        store[g] = _mm_loadu_ps(&combStores[g / 2][(g % 2) * 4]);

    int done = 0;
    while (done < n)
    {
        // A stretch ends where the first comb reaches the end of its ring. Each index stays below
        // its ring's size, so a stretch has at least one sample and the loop advances.
        int length = n - done;
        for (int side = 0; side < sides; ++side)
            for (auto& c : combs[side])
                length = std::min(length, (int) c.buffer.size() - c.index);
        float* lines[groups][4];
        for (int g = 0; g < groups; ++g)
            for (int j = 0; j < 4; ++j)
            {
                auto& c = combs[g / 2][(g % 2) * 4 + j];
                lines[g][j] = c.buffer.data() + c.index;
            }

        int i = 0;
        for (; i + 4 <= length; i += 4)
        {
            __m128 in[4];
            for (int t = 0; t < 4; ++t)
                in[t] = _mm_set1_ps(input[done + i + t]);
            __m128 sum[sides];
            for (int g = 0; g < groups; ++g)
            {
                // Each register holds four consecutive samples of one comb, so adding registers
                // sums the combs for four moments at once. The second group of a side goes on from
                // the sum the first one left, so g has to run upwards.
                __m128 r0 = _mm_loadu_ps(lines[g][0] + i), r1 = _mm_loadu_ps(lines[g][1] + i);
                __m128 r2 = _mm_loadu_ps(lines[g][2] + i), r3 = _mm_loadu_ps(lines[g][3] + i);
                // the bank's sum adds its combs in order, as one sample at a time would
                __m128 s = g % 2 == 0 ? _mm_add_ps(r0, r1) : _mm_add_ps(_mm_add_ps(sum[g / 2], r0), r1);
                sum[g / 2] = _mm_add_ps(_mm_add_ps(s, r2), r3);

                // Now r0 holds the first moment of all four combs, r1 the second, and so on. The
                // damping state f depends on the moment before, so the four steps below must run
                // in this order.
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                __m128 f = store[g];
                f = _mm_add_ps(_mm_mul_ps(r0, d2), _mm_mul_ps(f, d1));
                r0 = _mm_add_ps(in[0], _mm_mul_ps(f, fb));
                f = _mm_add_ps(_mm_mul_ps(r1, d2), _mm_mul_ps(f, d1));
                r1 = _mm_add_ps(in[1], _mm_mul_ps(f, fb));
                f = _mm_add_ps(_mm_mul_ps(r2, d2), _mm_mul_ps(f, d1));
                r2 = _mm_add_ps(in[2], _mm_mul_ps(f, fb));
                f = _mm_add_ps(_mm_mul_ps(r3, d2), _mm_mul_ps(f, d1));
                r3 = _mm_add_ps(in[3], _mm_mul_ps(f, fb));
                store[g] = f;
                // Turns the registers back to one comb each, ready to overwrite the samples just
                // read.
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);

                _mm_storeu_ps(lines[g][0] + i, r0);
                _mm_storeu_ps(lines[g][1] + i, r1);
                _mm_storeu_ps(lines[g][2] + i, r2);
                _mm_storeu_ps(lines[g][3] + i, r3);
            }
            for (int side = 0; side < sides; ++side)
                _mm_storeu_ps(sums[side] + done + i, sum[side]);
        }
        // The up to three samples left in the stretch are done one moment at a time.
        for (; i < length; ++i)
        {
            const __m128 in = _mm_set1_ps(input[done + i]);
            for (int g = 0; g < groups; ++g)
            {
                float* const* p = lines[g];
                const __m128 y = _mm_setr_ps(p[0][i], p[1][i], p[2][i], p[3][i]);
                store[g] = _mm_add_ps(_mm_mul_ps(y, d2), _mm_mul_ps(store[g], d1));
                alignas(16) float w[4];
                _mm_store_ps(w, _mm_add_ps(in, _mm_mul_ps(store[g], fb)));
                float& sum = sums[g / 2][done + i];
                if (g % 2 == 0)
                    sum = p[0][i];
                else
                    sum += p[0][i];
                // The old samples must be summed before the next loop overwrites them.
                for (int j = 1; j < 4; ++j)
                    sum += p[j][i];
                for (int j = 0; j < 4; ++j)
                    p[j][i] = w[j];
            }
        }

        // The stretch was cut to the least room left, so an index can reach its ring's size but
        // not pass it, and restarting at 0 skips no sample.
        for (int side = 0; side < sides; ++side)
            for (auto& c : combs[side])
                if ((c.index += length) >= (int) c.buffer.size())
                    c.index = 0;
        done += length;
    }
    for (int g = 0; g < groups; ++g)
        _mm_storeu_ps(&combStores[g / 2][(g % 2) * 4], store[g]);
}

// Within a stretch that does not wrap, each sample of an all-pass reads what
// was written a whole line ago and nothing written since, so four run at once.
void ReverbFilter::runAllPasses(int side, float* x, int n) noexcept
{
    const __m128 half = _mm_set1_ps(0.5f);
    for (auto& a : allPasses[side])
    {
        int done = 0;
        while (done < n)
        {
            const int length = std::min(n - done, (int) a.buffer.size() - a.index);
            float* line = a.buffer.data() + a.index;
            float* v = x + done;
            int i = 0;
            for (; i + 4 <= length; i += 4)
            {
                // Both old values are loaded before either store, because the output replaces the
                // input in x.
                const __m128 b = _mm_loadu_ps(line + i), in = _mm_loadu_ps(v + i);
                _mm_storeu_ps(line + i, _mm_add_ps(in, _mm_mul_ps(b, half)));
                _mm_storeu_ps(v + i, _mm_sub_ps(b, in));
            }
            for (; i < length; ++i)
            {
                const float b = line[i];
                line[i] = v[i] + b * 0.5f;
                v[i] = b - v[i];
            }
            if ((a.index += length) >= (int) a.buffer.size())
                a.index = 0;
            done += length;
        }
    }
}
#else
template<int sides>
void ReverbFilter::runCombs(const float* input, float* const* sums, int n, const Coefficients& k) noexcept
{
    for (int i = 0; i < n; ++i)
        for (int side = 0; side < sides; ++side)
        {
            float out = 0.0f;
            for (int j = 0; j < 8; ++j)
            {
                auto& c = combs[side][j];
                float& store = combStores[side][j];
                // The oldest sample is read first, smoothed into store and then fed back with the
                // new input into the slot it came from; what is added to the output is the
                // unsmoothed sample.
                const float y = c.buffer[(size_t) c.index];
                store = y * k.damp2 + store * k.damp1;
                c.buffer[(size_t) c.index] = input[i] + store * k.feedback;
                if (++c.index >= (int) c.buffer.size())
                    c.index = 0;
                out += y;
            }
            sums[side][i] = out;
        }
}

void ReverbFilter::runAllPasses(int side, float* x, int n) noexcept
{
    for (auto& a : allPasses[side])
        for (int i = 0; i < n; ++i)
        {
            // The old sample is kept in b because its slot is overwritten before the output is
            // worked out.
            const float b = a.buffer[(size_t) a.index];
            a.buffer[(size_t) a.index] = x[i] + b * 0.5f;
            x[i] = b - x[i];
            if (++a.index >= (int) a.buffer.size())
                a.index = 0;
        }
}
#endif

void ReverbFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray*, double,
                                 double)
{
    if (buffer == nullptr)
        return;
    // Further channels are cut off here; RackNode::startRendering gives its buffer the full count
    // again for the next block. This has to come before the write pointers are taken, as resizing
    // may move the samples.
    const int channels = buffer->getNumChannels() < 2 ? buffer->getNumChannels() : 2;
    if (channels != buffer->getNumChannels())
        buffer->setSize(channels, buffer->getNumSamples(), true);
    if (channels == 0 || numSamples <= 0 || combs[0][0].buffer.empty())
        return;

    const float w = std::clamp(getWidth(), 0.0f, 1.0f);
    const float wet = std::clamp(getWetLevel(), 0.0f, 1.0f) * 3.0f;
    const float dry = std::clamp(getDryLevel(), 0.0f, 1.0f) * 2.0f;
    // Width 1 gives wet1 = wet and wet2 = 0, so each channel hears only its own side; width 0
    // gives both half of wet, so the two channels get the same reverb.
    const float wet1 = wet * (w / 2.0f + 0.5f), wet2 = wet * (1.0f - w) / 2.0f;
    const bool frozen = getMode() >= 0.5f;
    Coefficients k;
    // A room size of 0.3 gives 0.084 + 0.7 = 0.784, and the largest gives 0.98, so the tail dies
    // away. When frozen, feedback 1 without damping or new input makes each comb repeat what it
    // holds.
    k.feedback = frozen ? 1.0f : std::clamp(getRoomSize(), 0.0f, 1.0f) * 0.28f + 0.7f;
    k.damp1 = frozen ? 0.0f : std::clamp(getDamping(), 0.0f, 1.0f) * 0.4f;
    k.damp2 = 1.0f - k.damp1;
    const float inputGain = frozen ? 0.0f : 0.015f;

    float* left = buffer->getWritePointer(0, startSample);
    float* right = channels > 1 ? buffer->getWritePointer(1, startSample) : nullptr;

    const bool quiet =
        peak(left, numSamples) < tailThreshold && (right == nullptr || peak(right, numSamples) < tailThreshold);
    // A skipped block leaves the buffer and the lines as they are. With 3295 samples pending and
    // quiet blocks of 512, the count is 223 after six blocks and -289 after seven, so at least
    // seven run before one is skipped.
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

    // Fixed arrays on the stack avoid allocating while rendering. A block of 600 samples runs as
    // pieces of 256, 256 and 88.
    alignas(16) float input[chunkSize], outL[chunkSize], outR[chunkSize];
    float* const sums[2] = { outL, outR };
    bool active = false;
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min(chunkSize, numSamples - start);
        float* l = left + start;
        if (right != nullptr)
        {
            float* r = right + start;
            // Both sides get the same mono sum; the stereo image comes from their different line
            // lengths and the width mix below.
            for (int i = 0; i < n; ++i)
                input[i] = (l[i] + r[i]) * inputGain;
            runCombs<2>(input, sums, n, k);
            runAllPasses(0, outL, n);
            runAllPasses(1, outR, n);
            for (int i = 0; i < n; ++i)
            {
                const float a = l[i], b = r[i];
                l[i] = a * dry + outL[i] * wet1 + outR[i] * wet2;
                r[i] = b * dry + outR[i] * wet1 + outL[i] * wet2;
            }
            // Measured before the wet gains, so the lines keep running down even while the wet
            // level is 0.
            active = active || peak(outL, n) > tailThreshold || peak(outR, n) > tailThreshold;
        }
        else
        {
            for (int i = 0; i < n; ++i)
                input[i] = std::clamp(l[i] * inputGain, -100.0f, 100.0f);
            // A single channel uses side 0 only, and the lines of side 1 stay untouched.
            runCombs<1>(input, sums, n, k);
            runAllPasses(0, outL, n);
            // the other side's share is this side's too, so the level does not depend on the width
            const float wetMono = wet1 + wet2;
            for (int i = 0; i < n; ++i)
                l[i] = l[i] * dry + outL[i] * wetMono;
            active = active || peak(outL, n) > tailThreshold;
        }
    }
    // A tail still above the threshold makes the next block run even if its input is quiet.
    tailActive = active ? 1 : 0;
}

double ReverbFilter::getStoredEnergy() const noexcept
{
    // Covers the combs of both sides, not the all-pass lines or the damping states.
    double sum = 0.0;
    for (auto& side : combs)
        for (auto& c : side)
            for (float v : c.buffer)
                sum += (double) v * v;
    return sum;
}

XmlElement* ReverbFilter::createXml() const
{
    // The attribute names must match those restoreFromXml reads, and they differ from the property
    // names: "wet" here is "wet mix" in setPropertyValue. The curves go into the same element.
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "reverb");
    e->setAttribute("enabled", isEnabled() ? 1 : 0);
    e->setAttribute("roomSize", String::format("%.9g", getRoomSize()));
    e->setAttribute("damp", String::format("%.9g", getDamping()));
    e->setAttribute("wet", String::format("%.9g", getWetLevel()));
    e->setAttribute("dry", String::format("%.9g", getDryLevel()));
    e->setAttribute("width", String::format("%.9g", getWidth()));
    e->setAttribute("mode", String::format("%.9g", getMode()));
    for (auto* p : { roomSize.get(), damping.get(), wetLevel.get(), dryLevel.get(), width.get(), mode.get() })
        p->saveCurveToXml(*e);
    return e;
}

void ReverbFilter::restoreFromXml(const XmlElement* e)
{
    // Null, as the constructor passes, sets the default values and leaves the curves and the
    // enabled state alone.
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
        // The current value serves as the fallback, so a missing attribute leaves its setting as
        // it stands once the curves are restored, whereas a missing "enabled" turns the filter on.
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
