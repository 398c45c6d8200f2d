#include "model/TempoSequencePosition.h"

#include <algorithm>
#include <cmath>

namespace
{
/** A bar line this close in beats counts as reached (see the section rebuild). */
constexpr double beatTolerance = 1.0e-9;
} // namespace

TempoSequencePosition::TempoSequencePosition(const TempoSequence& s) noexcept : sequence(&s) {}

void TempoSequencePosition::clampStaleIndex() noexcept
{
    const int last = sequence->getNumSections() - 1;

    if (sectionIndex > last)
    {
        sectionIndex = std::max(0, last);
        time = sequence->getSection(sectionIndex).startTime;
    }
    else if (sectionIndex < 0)
    {
        sectionIndex = 0;
    }
}

const TempoSection& TempoSequencePosition::getCurrentSection() const noexcept
{
    return sequence->getSection(std::min(std::max(sectionIndex, 0), sequence->getNumSections() - 1));
}

//==============================================================================
void TempoSequencePosition::setTime(double t) noexcept
{
    clampStaleIndex();

    // Walks from the cached section, so consecutive blocks cost a step at
    // most. Both walks run so that an index left stale by a rebuilt sequence
    // still lands on the section in force.
    while (sectionIndex > 0 && t < sequence->getSection(sectionIndex).startTime)
        --sectionIndex;

    const int last = sequence->getNumSections() - 1;

    while (sectionIndex < last && sequence->getSection(sectionIndex + 1).startTime <= t)
        ++sectionIndex;

    time = t;
}

void TempoSequencePosition::setBarsAndBeats(int bar, double beat) noexcept
{
    setTime(sequence->barsBeatsToTime(bar, beat));
}

void TempoSequencePosition::setPPQPosition(double q) noexcept
{
    sectionIndex = 0;

    for (int i = sequence->getNumSections(); --i > 0;)
    {
        if (sequence->getSection(i).ppqStart <= q)
        {
            sectionIndex = i;
            break;
        }
    }

    const auto& s = sequence->getSection(sectionIndex);
    time = (q - s.ppqStart) * s.denominator * 0.25 / s.beatsPerSecond + s.startTime;
}

//==============================================================================
void TempoSequencePosition::addBeats(double n) noexcept
{
    if (!std::isfinite(n))
        return;

    clampStaleIndex();
    const int last = sequence->getNumSections() - 1;

    if (n <= 0)
    {
        for (;;)
        {
            const auto& s = sequence->getSection(sectionIndex);
            const double dt = s.secondsPerBeat * n;

            if (sectionIndex == 0 || s.startTime <= time + dt)
            {
                time += dt;
                return;
            }

            n += (time - s.startTime) / s.secondsPerBeat; // the beats used up going back to its start
            time = s.startTime;
            --sectionIndex;
        }
    }

    for (;;)
    {
        const auto& s = sequence->getSection(sectionIndex);
        const double dt = s.secondsPerBeat * n;

        if (sectionIndex >= last || time + dt < sequence->getSection(sectionIndex + 1).startTime)
        {
            time += dt;
            return;
        }

        const double nextStart = sequence->getSection(sectionIndex + 1).startTime;
        n -= (nextStart - time) * s.beatsPerSecond;
        time = nextStart;
        ++sectionIndex;
    }
}

void TempoSequencePosition::addBars(int bars) noexcept
{
    if (!std::isfinite(time))
        return;

    clampStaleIndex();
    long long remaining = bars < 0 ? -(long long) bars : (long long) bars;
    const int last = sequence->getNumSections() - 1;

    while (remaining > 0)
    {
        const auto& s = sequence->getSection(sectionIndex);

        if (bars > 0)
        {
            // A step that ended a rounding error short of a change belongs
            // to the bar after it, whose length the new section gives.
            if (sectionIndex < last
                && sequence->getSection(sectionIndex + 1).startTime - time <= beatTolerance * s.secondsPerBeat)
            {
                time = sequence->getSection(++sectionIndex).startTime;
                continue;
            }

            // Whole bars that stay inside the current section are one straight
            // step; only the bars that cross a change go one at a time, so a
            // huge count costs no more than the sections it crosses.
            const double barSeconds = s.numerator * s.secondsPerBeat;
            const double room =
                sectionIndex >= last ? HUGE_VAL : sequence->getSection(sectionIndex + 1).startTime - time;
            const double barsThatFit = std::floor(room / barSeconds) - 1.0;

            if (barsThatFit >= 1.0)
            {
                const auto step = (long long) std::min((double) remaining, barsThatFit);
                time += (double) step * barSeconds;
                remaining -= step;
                continue;
            }

            addBeats(s.numerator);
            --remaining;
            continue;
        }

        // Going back from the section's first bar line (or from before it)
        // crosses the bar before it, which may be longer or shorter than the
        // section's own bars.
        const double beatsIntoSection = (time - s.barStartTime) * s.beatsPerSecond;

        if (sectionIndex > 0 && beatsIntoSection <= beatTolerance)
        {
            addBeats(-(double) s.previousNumerator);
            --remaining;
            continue;
        }

        const double barSeconds = s.numerator * s.secondsPerBeat;
        const double room = sectionIndex == 0 ? HUGE_VAL : time - s.barStartTime;
        const double barsThatFit = std::floor(room / barSeconds) - 1.0;

        if (barsThatFit >= 1.0)
        {
            const auto step = (long long) std::min((double) remaining, barsThatFit);
            time -= (double) step * barSeconds;
            remaining -= step;
            continue;
        }

        addBeats(-(double) s.numerator);
        --remaining;
    }
}

//==============================================================================
void TempoSequencePosition::getBarsAndBeats(int& bar, double& beat) const noexcept
{
    const auto& s = getCurrentSection();
    const double u = (time - s.barStartTime) * s.beatsPerSecond;

    if (u >= 0)
    {
        const double bars = s.startBar + std::floor(u / s.numerator);
        bar = (int) std::min(std::max(bars, -2147483647.0), 2147483647.0);
        beat = std::fmod(u, (double) s.numerator);
    }
    else
    {
        bar = s.startBar - 1;
        beat = s.previousNumerator + u;
    }
}

double TempoSequencePosition::getPPQPosition() const noexcept
{
    const auto& s = getCurrentSection();
    return s.ppqStart + (time - s.startTime) * s.beatsPerSecond * 4.0 / s.denominator;
}

double TempoSequencePosition::getPPQPositionOfLastBarStart() const noexcept
{
    int index = std::min(std::max(sectionIndex, 0), sequence->getNumSections() - 1);

    for (;;)
    {
        const auto& s = sequence->getSection(index);
        const double u = (time - s.barStartTime) * s.beatsPerSecond;

        if (index > 0 && u < -s.barStartOffset)
        {
            --index; // the time lies before this section
            continue;
        }

        if (u >= 0 || index == 0)
            return s.ppqStart + (s.numerator * std::floor(u / s.numerator) + s.barStartOffset) * 4.0 / s.denominator;

        // Between the section's start and its first bar line the bar began
        // before the section, and may have had another length and another
        // beat unit: find it by its beat number in the section that held it.
        const double barBeat = s.startBeat + s.barStartOffset - s.previousNumerator;

        while (index > 0 && sequence->getSection(index).startBeat > barBeat + beatTolerance)
            --index;

        const auto& holder = sequence->getSection(index);
        return holder.ppqStart + (barBeat - holder.startBeat) * 4.0 / holder.denominator;
    }
}
