/*
 * Designs second-order filters (shelves, peak, low and high pass) and runs them over float
 * samples, alone, as a chain or as a stereo pair of chains. A design passes through store() and
 * setCoefficients(), is divided by a0 and published under designLock. Processing takes no lock:
 * beginBlock() picks up the newest set from a three-slot exchange, the samples are filtered in
 * place, and endBlock() checks the history. The filter history and the front slot belong to the
 * processing side, so one filter must not be processed by two threads at once. With SSE2, up to
 * four sections run together in vector lanes.
 */
#include "dsp/BiquadFilter.h"

#include "library/core/Types.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
const double twoPi = 6.283185307179586476925;
const double pi = 3.141592653589793238462;

// NaN and infinity fail isfinite, so the divisions by the rate in the designs get a finite,
// positive number.
bool validRate(double sampleRate) noexcept { return std::isfinite(sampleRate) && sampleRate > 2.0; }

// Shelves and peak: floored at 2 Hz, kept below the Nyquist frequency.
double shelfFrequency(float frequency, double sampleRate) noexcept
{
    // The cap is applied last and wins over the floor; at 44100 Hz it is 22005.9 Hz. A NaN passes
    // both comparisons, reaches the coefficients and is refused by normalise().
    double f = frequency < 2.0f ? 2.0 : static_cast<double>(frequency);
    return f > 0.499 * sampleRate ? 0.499 * sampleRate : f;
}

// Floor of 1 Hz, then the same cap. It keeps the argument of tan() in the designs above 0 and at
// most 0.499 pi, short of the pole at pi / 2.
double passFrequency(double frequency, double sampleRate) noexcept
{
    if (frequency < 1.0)
        frequency = 1.0;
    return frequency > 0.499 * sampleRate ? 0.499 * sampleRate : frequency;
}

// A NaN compares false and comes back unchanged; normalise() then refuses the coefficients made
// from it.
float clampQ(float q) noexcept { return q < BiquadFilter::minimumQ ? BiquadFilter::minimumQ : q; }

struct ShelfTerms
{
    double A, c, s;
};

ShelfTerms shelfTerms(float frequency, float gainDb, double sampleRate) noexcept
{
    // Dividing by 40 instead of 20 gives the square root of the linear gain: +12 dB makes A =
    // 1.995, and A * A = 3.98 is the full gain.
    const double A = std::pow(10.0, static_cast<double>(gainDb / 40.0f));
    const double w = shelfFrequency(frequency, sampleRate) * twoPi / sampleRate;
    return { A, std::cos(w), std::sin(w) };
}
} // namespace

// Runs the recursion in place over num samples; with num at 0 or below, samples and history stay
// as they are. The history is held in locals because samples could alias the float members, which
// would force a reload after each write.
void BiquadFilterState::process(float* samples, int num) noexcept
{
    float lx1 = x1, lx2 = x2, ly1 = y1, ly2 = y2;
    const float c0 = b0a0, c1 = b1a0, c2 = b2a0, d1 = a1a0, d2 = a2a0;
    for (int i = 0; i < num; ++i)
    {
        const float x = samples[i];
        // The order of the additions matters for rounding. compute() below repeats it, so a change
        // here must be made there too.
        const float y = c1 * lx1 + c0 * x + c2 * lx2 - d1 * ly1 - d2 * ly2;
        // The older value has to move first, or both history entries would end up the same.
        lx2 = lx1;
        lx1 = x;
        ly2 = ly1;
        ly1 = y;
        samples[i] = y;
    }
    x1 = lx1;
    x2 = lx2;
    y1 = ly1;
    y2 = ly2;
}

BiquadFilter::BiquadFilter() noexcept = default;
BiquadFilter::~BiquadFilter() = default;

// Takes b0, b1, b2, a0, a1, a2 and divides by a0, keeping a0 itself. out may be written even when
// the answer is false, so callers use it only after true.
bool BiquadFilter::normalise(const float c[6], Normalised& out) noexcept
{
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(c[i]))
            return false;
    if (c[3] == 0.0f)
        return false;
    const float r = 1.0f / c[3];
    out = { c[0] * r, c[1] * r, c[2] * r, c[3], c[4] * r, c[5] * r };
    // Finite input can still overflow: an a0 of 1e-40 is not zero, but its reciprocal is beyond
    // the float range.
    return std::isfinite(r) && std::isfinite(out.b0a0) && std::isfinite(out.b1a0) && std::isfinite(out.b2a0)
           && std::isfinite(out.a1a0) && std::isfinite(out.a2a0);
}

// Narrows a design to float. A NaN survives the cast and is refused in setCoefficients(), whose
// answer the design functions pass on.
bool BiquadFilter::store(const double c[6]) noexcept
{
    float f[6];
    for (int i = 0; i < 6; ++i)
        f[i] = static_cast<float>(c[i]);
    return setCoefficients(f);
}

// Checks before it takes the lock or changes anything, so a refused set leaves the running filter
// and the stored coefficients as they were.
bool BiquadFilter::setCoefficients(const float newCoefficients[6]) noexcept
{
    Normalised n;
    if (!normalise(newCoefficients, n))
        return false;

    // Covers the copy and the publishing together, so the stored set and the published one match,
    // and one writer at a time uses the back slot.
    VOKA::ScopedLock sl(designLock);
    for (int i = 0; i < 6; ++i)
        coefficients[i] = newCoefficients[i];
    publish(n);
    return true;
}

// Publishes the stored coefficients again. If they cannot be normalised, the set published before
// stays in use.
void BiquadFilter::applyCoefficients() noexcept
{
    VOKA::ScopedLock sl(designLock);
    Normalised n;
    if (normalise(coefficients, n))
        publish(n);
}

// The caller must hold designLock, since back is a plain member of the writing side. The three
// slots are one for the writer, one for the reader and one in the middle to swap through, so
// neither side waits for the other.
void BiquadFilter::publish(const Normalised& n) noexcept
{
    slots[back] = n;
    // Hands over the filled slot and takes the middle one as the next back; & 3 drops the fresh
    // mark. With back 0 and middle 1, middle becomes 0 plus the mark and back becomes 1. If the
    // reader has not fetched an earlier set, that slot returns here and is reused, so the newest
    // set wins. The release half makes the slot's contents visible to the reader.
    back = middle.exchange(back | freshBit, std::memory_order_acq_rel) & 3;
    active.store(true, std::memory_order_release);
}

void BiquadFilter::load(BiquadFilterState& s, const Normalised& n) noexcept
{
    s.b0a0 = n.b0a0;
    s.b1a0 = n.b1a0;
    s.b2a0 = n.b2a0;
    s.a0 = n.a0;
    s.a1a0 = n.a1a0;
    s.a2a0 = n.a2a0;
}

// Leaves a request instead of clearing, because the history belongs to the processing side;
// beginBlock() carries it out. Before the first set there is nothing to clear, as beginBlock()
// starts with an empty history anyway.
void BiquadFilter::resetState() noexcept
{
    VOKA::ScopedLock sl(designLock);
    if (active.load(std::memory_order_relaxed))
        resetPending.store(true, std::memory_order_release);
}

// Answers false until a first set of coefficients has arrived; callers then leave the samples
// unchanged.
bool BiquadFilter::beginBlock() noexcept
{
    // The mark must be tested before swapping: without a fresh set the exchange would fetch an old
    // slot and bring back outdated coefficients.
    if ((middle.load(std::memory_order_acquire) & freshBit) != 0)
    {
        // The old front goes back without the mark, so the same set is not fetched twice.
        front = middle.exchange(front, std::memory_order_acq_rel) & 3;
        // Replaces the coefficients and keeps the history, so a filter changed during playback
        // carries on from its last samples.
        load(state, slots[front]);
        if (!stateExists)
        {
            state.clearHistory();
            stateExists = true;
        }
    }

    // The plain load comes first so that blocks without a request avoid the costlier exchange.
    if (resetPending.load(std::memory_order_relaxed) && resetPending.exchange(false, std::memory_order_acq_rel))
        state.clearHistory();

    return stateExists;
}

// An infinity or NaN in the history would feed back through the recursion into later blocks.
// Clearing lets the next block start from silence; the samples already written in this one are not
// repaired.
void BiquadFilter::endBlock() noexcept
{
    if (!(std::isfinite(state.y1) && std::isfinite(state.y2) && std::isfinite(state.x1) && std::isfinite(state.x2)))
        state.clearHistory();
}

void BiquadFilter::processSamples(float* samples, int num) noexcept
{
    // beginBlock() stands first in the condition, so an empty block still picks up new
    // coefficients and a pending reset.
    if (!beginBlock() || num <= 0)
        return;

    state.process(samples, num);
    endBlock();
}

//==============================================================================
namespace
{
// Four because a mono chain has one section per lane of a four-float vector. runChain() handles
// counts up to this number.
constexpr int maxLaneSections = 4;

#if defined(__SSE2__)
// A chain in lanes: section k of a channel runs stageLag samples behind
// section k - 1, so its input is what k - 1 produced stageLag steps earlier
// (its y2) and a step waits only on each section's own recursion, not on the
// whole chain. Every lane does the scalar code's operations in its order, so
// the bits are the same. Stereo puts a section's two channels side by side
// (sections 0 and 1 in the first vector, 2 and 3 in the second); mono puts
// the sections side by side.
constexpr int stageLag = 2;
// A start step that is not reached, so the mask in partialStep() leaves the lanes without a
// section alone.
constexpr std::int32_t unusedLane = 1 << 30;

template<int V>
struct ChainLanes
{
    __m128 c0[V], c1[V], c2[V], d1[V], d2[V];
    __m128 x1[V], x2[V], y1[V], y2[V];
    __m128i start[V]; // the step at which each lane's section takes its first sample
};

inline __m128 select(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Each lane's input: the new sample for the first section, else what the
// section before produced two steps ago.
template<int V, bool stereo>
inline void feed(const __m128 (&earlier)[V], __m128 in, __m128 (&x)[V]) noexcept
{
    if constexpr (stereo)
    {
        // The two new samples go to section 0 in the low half, and section 0's earlier outputs to
        // section 1 in the high half.
        x[0] = _mm_movelh_ps(in, earlier[0]);
        if constexpr (V == 2)
            x[1] = _mm_shuffle_ps(earlier[0], earlier[1], _MM_SHUFFLE(1, 0, 3, 2));
    }
    else
    {
        // Shifting by four bytes moves each output up one lane, to the section after it; lane 0 is
        // then replaced by the new sample.
        x[0] = _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(earlier[0]), 4)), in);
    }
}

template<int V>
inline void compute(const ChainLanes<V>& s, const __m128 (&x)[V], __m128 (&y)[V]) noexcept
{
    // c1 * x1 + c0 * x + c2 * x2 - d1 * y1 - d2 * y2, as the scalar code adds it
    for (int v = 0; v < V; ++v)
        y[v] = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(s.c1[v], s.x1[v]), _mm_mul_ps(s.c0[v], x[v])),
                                                _mm_mul_ps(s.c2[v], s.x2[v])),
                                     _mm_mul_ps(s.d1[v], s.y1[v])),
                          _mm_mul_ps(s.d2[v], s.y2[v]));
}

// Writes the last section's output. In stereo with n = 3 it sits in the low half of the second
// vector, with n = 4 in the high half, which is moved down first. In mono it is lane n - 1, and
// right, which is null, is not touched.
template<int n, bool stereo, int V>
inline void emit(const __m128 (&y)[V], float* left, float* right) noexcept
{
    if constexpr (stereo)
    {
        constexpr int v = (n - 1) / 2;
        const __m128 pair = ((n - 1) & 1) != 0 ? _mm_movehl_ps(y[v], y[v]) : y[v];
        _mm_store_ss(left, pair);
        _mm_store_ss(right, _mm_shuffle_ps(pair, pair, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    else
    {
        _mm_store_ss(left, _mm_shuffle_ps(y[0], y[0], _MM_SHUFFLE(n - 1, n - 1, n - 1, n - 1)));
    }
}

// Filters num samples in place through n sections. The output for sample t - delay is written at
// step t, after sample t has been read, so writing does not destroy input that is still needed.
// With n = 4 the delay is 6 steps.
template<int n, bool stereo>
void runLanes(BiquadFilterState* const* leftStates, BiquadFilterState* const* rightStates, float* left, float* right,
              int num) noexcept
{
    constexpr int V = stereo ? (n + 1) / 2 : 1;
    constexpr int delay = stageLag * (n - 1);
    constexpr int numChannels = stereo ? 2 : 1;

    // Rows 0 to 4 are coefficients and 5 to 8 history, in the order of laneValues; the loads and
    // stores below rely on these numbers. Lanes without a section stay zero.
    alignas(16) float values[9][V][4] = {};
    alignas(16) std::int32_t starts[V][4];
    for (auto& vector : starts)
        for (auto& lane : vector)
            lane = unusedLane;
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < numChannels; ++c)
        {
            const BiquadFilterState& st = c == 0 ? *leftStates[k] : *rightStates[k];
            const int v = stereo ? k / 2 : 0;
            // In stereo, section 3 of the right channel lands in vector 1, lane 3. The write-back
            // at the end must use the same mapping.
            const int lane = stereo ? (k & 1) * 2 + c : k;
            const float laneValues[9] = { st.b0a0, st.b1a0, st.b2a0, st.a1a0, st.a2a0, st.x1, st.x2, st.y1, st.y2 };
            for (int i = 0; i < 9; ++i)
                values[i][v][lane] = laneValues[i];
            starts[v][lane] = stageLag * k;
        }

    ChainLanes<V> s;
    for (int v = 0; v < V; ++v)
    {
        s.c0[v] = _mm_load_ps(values[0][v]);
        s.c1[v] = _mm_load_ps(values[1][v]);
        s.c2[v] = _mm_load_ps(values[2][v]);
        s.d1[v] = _mm_load_ps(values[3][v]);
        s.d2[v] = _mm_load_ps(values[4][v]);
        s.x1[v] = _mm_load_ps(values[5][v]);
        s.x2[v] = _mm_load_ps(values[6][v]);
        s.y1[v] = _mm_load_ps(values[7][v]);
        s.y2[v] = _mm_load_ps(values[8][v]);
        s.start[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(starts[v]));
    }

    const auto input = [&](int t) noexcept {
        if constexpr (stereo)
            return _mm_unpacklo_ps(_mm_load_ss(left + t), _mm_load_ss(right + t));
        else
            return _mm_load_ss(left + t);
    };

    // The outputs of the last two steps, kept by the first and last steps of
    // a block, where some sections have no sample to take: those lanes keep
    // their state, so their y2 is not what the next section is waiting for.
    __m128 last[V], beforeLast[V];
    // Starting values that no section takes in: section 1 reads from step 2 on, and by then both
    // entries hold real outputs.
    for (int v = 0; v < V; ++v)
        last[v] = beforeLast[v] = s.y2[v];

    const auto partialStep = [&](int t) noexcept {
        __m128 x[V], y[V];
        feed<V, stereo>(beforeLast, t < num ? input(t) : _mm_setzero_ps(), x);
        compute<V>(s, x, y);
        for (int v = 0; v < V; ++v)
        {
            beforeLast[v] = last[v];
            last[v] = y[v];
        }
        // A lane is active while start <= t < start + num, so each section takes exactly num
        // samples. With num = 100, section 2 starts at step 4 and runs through step 103. Inactive
        // lanes are computed too, but the mask keeps the result out of their history.
        const __m128i after = _mm_set1_epi32(t + 1), before = _mm_set1_epi32(t - num);
        for (int v = 0; v < V; ++v)
        {
            const __m128 active = _mm_castsi128_ps(
                _mm_and_si128(_mm_cmpgt_epi32(after, s.start[v]), _mm_cmpgt_epi32(s.start[v], before)));
            s.x2[v] = select(active, s.x1[v], s.x2[v]);
            s.x1[v] = select(active, x[v], s.x1[v]);
            s.y2[v] = select(active, s.y1[v], s.y2[v]);
            s.y1[v] = select(active, y[v], s.y1[v]);
        }
        // The last section starts at step delay, so from here on its output belongs to sample t -
        // delay.
        if (t >= delay)
            emit<n, stereo, V>(y, left + (t - delay), stereo ? right + (t - delay) : nullptr);
    };

    const int total = num + delay;
    int t = 0;
    // If num is smaller than delay, the full steps below do not run at all and the masks sort out
    // both ends: 3 samples through 4 sections take 9 partial steps.
    for (; t < delay; ++t)
        partialStep(t);
    // Every section takes a sample at each of these steps, so y2 holds what
    // the next section is waiting for.
    const int firstFullStep = t;
    for (; t < num; ++t)
    {
        __m128 x[V], y[V];
        feed<V, stereo>(s.y2, input(t), x);
        compute<V>(s, x, y);
        for (int v = 0; v < V; ++v)
        {
            s.x2[v] = s.x1[v];
            s.x1[v] = x[v];
            s.y2[v] = s.y1[v];
            s.y1[v] = y[v];
        }
        emit<n, stereo, V>(y, left + (t - delay), stereo ? right + (t - delay) : nullptr);
    }
    if (t - firstFullStep > 0)
        for (int v = 0; v < V; ++v)
        {
            // The full steps did not update these two, and the closing steps need them. After a
            // single full step the output before it came from a partial step and is still in last,
            // so it must be read before last is overwritten.
            beforeLast[v] = t - firstFullStep > 1 ? s.y2[v] : last[v];
            last[v] = s.y1[v];
        }
    for (; t < total; ++t)
        partialStep(t);

    for (int v = 0; v < V; ++v)
    {
        _mm_store_ps(values[5][v], s.x1[v]);
        _mm_store_ps(values[6][v], s.x2[v]);
        _mm_store_ps(values[7][v], s.y1[v]);
        _mm_store_ps(values[8][v], s.y2[v]);
    }
    // Hands the history back to the filters, so the next block can continue with another block
    // length or another grouping of sections.
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < numChannels; ++c)
        {
            BiquadFilterState& st = c == 0 ? *leftStates[k] : *rightStates[k];
            const int v = stereo ? k / 2 : 0;
            const int lane = stereo ? (k & 1) * 2 + c : k;
            st.x1 = values[5][v][lane];
            st.x2 = values[6][v][lane];
            st.y1 = values[7][v][lane];
            st.y2 = values[8][v][lane];
        }
}

// Turns the count into a template argument, so the lane layout is fixed at compile time. For mono,
// rightStates and right are null.
template<bool stereo>
void runChain(BiquadFilterState* const* leftStates, BiquadFilterState* const* rightStates, int n, float* left,
              float* right, int num) noexcept
{
    switch (n)
    {
        case 1: runLanes<1, stereo>(leftStates, rightStates, left, right, num); break;
        case 2: runLanes<2, stereo>(leftStates, rightStates, left, right, num); break;
        case 3: runLanes<3, stereo>(leftStates, rightStates, left, right, num); break;
        case 4: runLanes<4, stereo>(leftStates, rightStates, left, right, num); break;
        default: break;
    }
}
#else
// Without SSE2 the sections run one after another over the whole block. The order is equivalent,
// as a section depends on nothing but its own input and past.
template<bool stereo>
void runChain(BiquadFilterState* const* leftStates, BiquadFilterState* const* rightStates, int n, float* left,
              float* right, int num) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        leftStates[k]->process(left, num);
        if constexpr (stereo)
            rightStates[k]->process(right, num);
    }
}
#endif
} // namespace

// Works in groups of up to four, so six sections run as four and then two, the second group
// filtering what the first wrote. Sections without coefficients are left out and pass the signal
// through. A filter must not appear twice in a group, because its history is loaded and written
// back per lane.
void BiquadFilter::processChain(BiquadFilter* const* sections, int numSections, float* samples, int num) noexcept
{
    for (int first = 0; first < numSections; first += maxLaneSections)
    {
        const int count = numSections - first < maxLaneSections ? numSections - first : maxLaneSections;
        BiquadFilter* running[maxLaneSections];
        BiquadFilterState* states[maxLaneSections];
        int n = 0;
        for (int i = 0; i < count; ++i)
        {
            BiquadFilter* f = sections[first + i];
            if (f->beginBlock())
            {
                running[n] = f;
                states[n++] = &f->state;
            }
        }
        // Goes on to the next group instead of returning, so that beginBlock() is called for the
        // later sections too.
        if (num <= 0 || n == 0)
            continue;
        runChain<false>(states, nullptr, n, samples, nullptr, num);
        for (int i = 0; i < n; ++i)
            running[i]->endBlock();
    }
}

// Same grouping as processChain(), with both channels of a section side by side in the lanes
// whenever both have the same sections running.
void BiquadFilter::processChainPair(BiquadFilter* const* left, BiquadFilter* const* right, int numSections,
                                    float* leftSamples, float* rightSamples, int num) noexcept
{
    for (int first = 0; first < numSections; first += maxLaneSections)
    {
        const int count = numSections - first < maxLaneSections ? numSections - first : maxLaneSections;
        BiquadFilter* running[2][maxLaneSections];
        BiquadFilterState* states[2][maxLaneSections];
        int n[2] = { 0, 0 };
        bool paired = true;
        for (int i = 0; i < count; ++i)
        {
            BiquadFilter* f[2] = { left[first + i], right[first + i] };
            bool runs[2];
            // Calls beginBlock() on both filters whatever the first one answers, so neither
            // channel misses an update.
            for (int c = 0; c < 2; ++c)
                if ((runs[c] = f[c]->beginBlock()))
                {
                    running[c][n[c]] = f[c];
                    states[c][n[c]++] = &f[c]->state;
                }
            // Stays true only while both channels agree section by section, so n[0] == n[1] when
            // the pair is run together.
            paired = paired && runs[0] == runs[1];
        }
        if (num <= 0)
            continue;
        if (paired)
        {
            if (n[0] > 0)
                runChain<true>(states[0], states[1], n[0], leftSamples, rightSamples, num);
        }
        else
        {
            // one channel has a section the other has not designed yet
            if (n[0] > 0)
                runChain<false>(states[0], nullptr, n[0], leftSamples, nullptr, num);
            if (n[1] > 0)
                runChain<false>(states[1], nullptr, n[1], rightSamples, nullptr, num);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n[c]; ++i)
                running[c][i]->endBlock();
    }
}

// Filters what the caller has put into the buffer, 1 << log2Size floats (log2Size 3 means 8). With
// a size out of range or no coefficients the buffer stays unchanged. A temporary state is used, so
// the playing filter's history is not disturbed. The lock is held throughout, which makes a design
// wait but not the processing.
void BiquadFilter::processImpulseOf(float* buffer, int log2Size) const noexcept
{
    if (log2Size < 0 || log2Size > 24)
        return;
    VOKA::ScopedLock sl(designLock);
    if (!active.load(std::memory_order_relaxed))
        return;
    Normalised n;
    if (!normalise(coefficients, n))
        return;
    BiquadFilterState temp;
    load(temp, n);
    temp.process(buffer, 1 << log2Size);
}

bool BiquadFilter::makeLowShelf(float frequency, float gainDb, float q, double sampleRate) noexcept
{
    if (!validRate(sampleRate))
        return false;
    const ShelfTerms t = shelfTerms(frequency, gainDb, sampleRate);
    const double A = t.A, c = t.c;
    const double beta = t.s * std::sqrt(A) / clampQ(q);
    // In the order b0, b1, b2, a0, a1, a2 that normalise() expects. At 0 Hz the sums reduce to a
    // gain of A * A, at the Nyquist frequency to 1; +6 dB gives A = 1.41 and doubles the low end.
    const double k[6] = { A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c),
                          A * ((A + 1) - (A - 1) * c - beta), (A + 1) + (A - 1) * c + beta,
                          -2 * ((A - 1) + (A + 1) * c),       (A + 1) + (A - 1) * c - beta };
    return store(k);
}

bool BiquadFilter::makeHighShelf(float frequency, float gainDb, float q, double sampleRate) noexcept
{
    if (!validRate(sampleRate))
        return false;
    const ShelfTerms t = shelfTerms(frequency, gainDb, sampleRate);
    const double A = t.A, c = t.c;
    const double beta = t.s * std::sqrt(A) / clampQ(q);
    // The low shelf mirrored: the signs of the cosine terms change, so the gain of A * A moves to
    // the Nyquist frequency and 0 Hz keeps a gain of 1.
    const double k[6] = { A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c),
                          A * ((A + 1) + (A - 1) * c - beta), (A + 1) - (A - 1) * c + beta,
                          2 * ((A - 1) - (A + 1) * c),        (A + 1) - (A - 1) * c - beta };
    return store(k);
}

bool BiquadFilter::makePeakFilter(float frequency, float gainDb, float q, double sampleRate) noexcept
{
    if (!validRate(sampleRate))
        return false;
    const ShelfTerms t = shelfTerms(frequency, gainDb, sampleRate);
    const double A = t.A, c = t.c;
    const double alpha = t.s / static_cast<double>(clampQ(q) * 2.0f);
    // At the centre frequency the gain is alpha * A over alpha / A, which is A * A, while 0 Hz and
    // the Nyquist frequency keep 1. At 0 dB A is 1, both halves are equal and the signal passes
    // unchanged.
    const double k[6] = { 1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A };
    return store(k);
}

bool BiquadFilter::makeLowPass(double frequency, double sampleRate) noexcept
{
    if (!validRate(sampleRate) || std::isnan(frequency))
        return false;
    const double k = 1.0 / std::tan(pi * passFrequency(frequency, sampleRate) / sampleRate);
    // n is rounded to float first, so the feedback terms are derived from the same value the
    // filter will run with. At a quarter of the sample rate k is 1 and n is 0.2929; the feedback
    // terms become 0 and 0.1716, and the gain at 0 Hz is 4n / 1.1716 = 1.
    const double n = static_cast<float>(1.0 / (1.0 + std::sqrt(2.0) * k + k * k));
    const double c[6] = { n, 2 * n, n, 1.0, n * 2 * (1 - k * k), n * (1 - std::sqrt(2.0) * k + k * k) };
    return store(c);
}

bool BiquadFilter::makeHighPass(double frequency, double sampleRate) noexcept
{
    if (!validRate(sampleRate) || std::isnan(frequency))
        return false;
    // The tangent itself, where the low pass uses its reciprocal; this is why the sign of the a1
    // term is swapped as well.
    const double k = std::tan(pi * passFrequency(frequency, sampleRate) / sampleRate);
    const double n = static_cast<float>(1.0 / (1.0 + std::sqrt(2.0) * k + k * k));
    // The first three add up to n - 2n + n = 0, which blocks a constant offset. a0 is already 1,
    // so normalise() leaves the values as they are.
    const double c[6] = { n, -2 * n, n, 1.0, n * 2 * (k * k - 1), n * (1 - std::sqrt(2.0) * k + k * k) };
    return store(c);
}
