/*
 * Turns times in seconds into text, editable fields and grid positions, and back, for five formats
 * whose names and levels come from the tables below. TimeCodeFormat deals with the format alone;
 * TimeCodeSnapType adds a level that indexes those tables. Bars and beats go through
 * TempoSequence, because their length depends on the tempo in force, while the other formats
 * divide seconds by fixed steps. Types and levels are public fields that may hold any number, so
 * they pass through validType and validLevel before they index a table. Snapping in every
 * direction ends in roundTime, which the search for the coarsest level also relies on.
 */
#include "model/TimeCodeFormat.h"

#include "library/core/Duration.h"
#include "misc/Utilities.h"
#include "model/TempoSequence.h"
#include "model/TempoSequencePosition.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace VOKA;

namespace
{
// Indexed by TimeCodeFormat::Type, so the order must follow the enum. setFromName compares these
// strings exactly, so rewording one makes a name stored earlier fall back to bars and beats.
const char* const formatNames[] = { "Minutes/Seconds/Milliseconds", "Bars/Beats", "Minutes/Seconds/Frames (24 fps)",
                                    "Minutes/Seconds/Frames (25 fps)", "Minutes/Seconds/Frames (30 fps)" };

constexpr int ticksPerBeat = 960;

/** Nudges a time just under a tick or millisecond boundary onto it. */
constexpr double textBias = 0.0000005208333333;

/** The levels below a whole beat, in fractions of a beat. */
struct BeatLevel
{
    const char* name;
    double fraction;
    const char* tripletName;
    double tripletFraction;
};

// The index is the snap level, 0 to 8, and beatLevel follows directly after. Both halves of a row
// share one level, so switching a tempo setting between plain and triplet beats changes the grid
// while the stored level stays the same.
const BeatLevel beatLevels[] = {
    { "1 tick", 1.0 / 960, "1 tick", 1.0 / 960 },     { "2 ticks", 2.0 / 960, "2 ticks", 2.0 / 960 },
    { "5 ticks", 5.0 / 960, "5 ticks", 5.0 / 960 },   { "1/64 beat", 1.0 / 64, "10 ticks", 10.0 / 960 },
    { "1/32 beat", 1.0 / 32, "1/48 beat", 1.0 / 48 }, { "1/16 beat", 1.0 / 16, "1/24 beat", 1.0 / 24 },
    { "1/8 beat", 1.0 / 8, "1/12 beat", 1.0 / 12 },   { "1/4 beat", 1.0 / 4, "1/6 beat", 1.0 / 6 },
    { "1/2 beat", 1.0 / 2, "1/3 beat", 1.0 / 3 }
};

constexpr int beatLevel = 9;
constexpr int firstBarLevel = 10;
/** Bars per grid step of the levels from firstBarLevel on. */
const int barCounts[] = { 1, 2, 5, 10, 20, 100, 200, 400, 1200 };

struct SecondsLevel
{
    const char* name;
    double seconds;
};

/** The milliseconds format uses the first 13; the frame formats reach the last. */
const SecondsLevel secondsLevels[] = { { "1 millisec", 0.001 },  { "10 millisecs", 0.01 }, { "100 millisecs", 0.1 },
                                       { "1/2 second", 0.5 },    { "second", 1.0 },        { "2 seconds", 2.0 },
                                       { "5 seconds", 5.0 },     { "10 seconds", 10.0 },   { "30 seconds", 30.0 },
                                       { "minute", 60.0 },       { "5 minutes", 300.0 },   { "15 minutes", 900.0 },
                                       { "30 minutes", 1800.0 }, { "hour", 3600.0 } };

constexpr int numSecondsLevels = (int) (sizeof(secondsLevels) / sizeof(secondsLevels[0]));

// The counts must agree with the tables: bars and beats have 9 fractions, the beat itself and 9
// bar counts, 19 in all; milliseconds leave out the last of the 14 seconds entries.
int numLevelsOf(int type) noexcept
{
    return type == TimeCodeFormat::millisecs ? 13 : (type == TimeCodeFormat::barsBeats ? 19 : 15);
}

int framesPerSecondOf(int type) noexcept
{
    switch (type)
    {
        case TimeCodeFormat::fps24: return 24;
        case TimeCodeFormat::fps25: return 25;
        case TimeCodeFormat::fps30: return 30;
        default: return 0;
    }
}

/** A stored type or level may come from anywhere: keep it inside the tables. */
int validType(int type) noexcept { return (type >= 0 && type <= 4) ? type : (int) TimeCodeFormat::barsBeats; }

// The type is settled first because a level can fit one format and not another: level 18 is valid
// for bars and beats but becomes 12 for milliseconds.
int validLevel(const TimeCodeSnapType& snap) noexcept
{
    return std::min(std::max((int) snap.level, 0), numLevelsOf(validType(snap.type)) - 1);
}

const SecondsLevel& frameLevelEntry(int level) noexcept
{
    // Levels 0 and 1 are the two frame steps, so callers come here from level 2, which gives index
    // 4, "second". Level 11 gives the last entry, and the min keeps the levels above it there too.
    return secondsLevels[std::min(level + 2, numSecondsLevels - 1)];
}

/** The beat fraction of a level below a whole beat. */
double beatFractionOf(int level, bool triplets) noexcept
{
    return triplets ? beatLevels[level].tripletFraction : beatLevels[level].fraction;
}

/** Casts that cannot overflow, for times far outside any edit. */
int toInt(double value) noexcept
{
    // Only NaN differs from itself. It is caught apart from the clamp because converting NaN, like
    // an out-of-range double, to an integer is undefined behaviour.
    if (!(value == value))
        return 0;

    return (int) std::min(std::max(value, (double) INT_MIN), (double) INT_MAX);
}

long long toWholeSeconds(double seconds) noexcept
{
    if (!(seconds == seconds))
        return 0;

    // The cast cuts towards zero instead of flooring, so getFieldTexts and setFieldValue take the
    // absolute value before they come here.
    return (long long) std::min(std::max(seconds, -1.0e15), 1.0e15);
}

String twoDigits(long long value) { return String::format("%02lld", value); }
} // namespace

//==============================================================================
TimeCodeFormat::TimeCodeFormat(int t) noexcept : type(validType(t)) {}

StringArray TimeCodeFormat::getFormatNames()
{
    StringArray names;

    for (auto* name : formatNames)
        names.add(name);

    return names;
}

String TimeCodeFormat::getName() const { return formatNames[validType(type)]; }

void TimeCodeFormat::setFromName(const String& name)
{
    type = barsBeats;

    for (int i = 0; i < 5; ++i)
        if (name == formatNames[i])
            type = i;
}

bool TimeCodeFormat::isBarsBeats() const noexcept { return validType(type) == barsBeats; }

TimeCodeFormat TimeCodeFormat::getAlternativeFormat() const noexcept
{
    return TimeCodeFormat(isBarsBeats() ? millisecs : barsBeats);
}

int TimeCodeFormat::getFramesPerSecond() const noexcept { return framesPerSecondOf(validType(type)); }

String TimeCodeFormat::getSnapHelpText() const
{
    switch (validType(type))
    {
        case millisecs: return "snap to nearest round number";
        case barsBeats: return "snap to nearest beat or subdivision";
        default: return "snap to nearest frame";
    }
}

int TimeCodeFormat::getNumSnapLevels() const noexcept { return numLevelsOf(validType(type)); }

TimeCodeSnapType TimeCodeFormat::getSnapType(int level) const noexcept
{
    const int t = validType(type);
    return { t, std::min(std::max(level, 0), numLevelsOf(t) - 1) };
}

TimeCodeSnapType TimeCodeFormat::chooseSnapTypeForZoom(const TempoSetting& tempo, double secondsPerPixel) const
{
    const int t = validType(type);

    // A frame wider than 2 pixels wins before the general search, which asks for more than 12: at
    // 25 fps and 0.01 seconds a pixel, a frame spans 4 pixels and level 1 is chosen.
    if (const int fps = framesPerSecondOf(t); fps > 0 && (1.0 / fps) / secondsPerPixel > 2.0)
        return { t, 1 };

    for (int level = 0; level < numLevelsOf(t); ++level)
    {
        // Levels run from fine to coarse, so the first fit is the finest. In milliseconds at 0.01
        // seconds a pixel, the 0.1 second level gives 10 pixels and fails; 0.5 seconds gives 50,
        // so level 3 is returned.
        const double pixels = TimeCodeSnapType(t, level).getApproxIntervalSeconds(tempo) / secondsPerPixel;

        if (pixels > 12.0 && pixels < 128.0)
            return { t, level };
    }

    return { t, 0 };
}

//==============================================================================
String TimeCodeFormat::getFullTimeText(double time, const TempoSequence& sequence, bool asLength) const
{
    if (!isBarsBeats())
        return secondsToTimeString(time, type == millisecs ? 1000 : getFramesPerSecond(), false);

    int bar = 0, beat = 0;
    double fraction = 0.0;

    if (!asLength)
    {
        // Positions count bars and beats from 1: with four beats of 0.5 seconds to the bar, 1.25
        // seconds is bar 0, beat 2, fraction 0.5 and reads 1|3|480. The same time as a length
        // reads 0|2|480.
        sequence.timeToBarsBeats(time + textBias, bar, beat, fraction);
        return String::format("%lld|%lld|%03d", (long long) bar + 1, (long long) beat + 1,
                              toInt(fraction * ticksPerBeat));
    }

    if (time >= 0)
    {
        sequence.timeToBarsBeats(time + textBias, bar, beat, fraction);
        return String::format("%d|%d|%03d", bar, beat, toInt(fraction * ticksPerBeat));
    }

    // A negative length counts back from the start, in the first setting's bars.
    sequence.timeToBarsBeats(time - textBias, bar, beat, fraction);
    // The sums expect a negative time as a bar below zero plus a beat and fraction counted forward
    // from it. Bar -1, beat 2 and a fraction just under 1, in a four-beat bar, read -0|1|000: one
    // beat back. The min stops a fraction of 0 from showing 960 ticks.
    const auto* first = sequence.getTempo(0);
    const int numerator = first != nullptr ? (int) first->numerator : 4;
    const int ticks = std::min(ticksPerBeat - 1, toInt((1.0 - fraction) * ticksPerBeat));

    return String::format("-%lld|%lld|%03d", -(long long) bar - 1, (long long) numerator - beat - 1, ticks);
}

String TimeCodeFormat::getFieldSeparator(int field) const
{
    if (isBarsBeats())
        return "|";

    return field == 0 ? "." : ":";
}

int TimeCodeFormat::getFieldDigits(int field) const noexcept
{
    if (isBarsBeats())
    {
        const int digits[] = { 3, 2, 4 };
        return (field >= 0 && field < 3) ? digits[field] : 0;
    }

    if (field == 0)
        return type == millisecs ? 3 : 2;

    return (field > 0 && field < 4) ? 2 : 0;
}

int TimeCodeFormat::getFieldMaximum(const TempoSequence& sequence, double time, int field, bool zeroBased) const
{
    if (isBarsBeats())
    {
        switch (field)
        {
            case 0: return ticksPerBeat - 1;
            case 1:
            {
                // The highest beat follows the bar length at that time: a numerator of 3 gives 3
                // when counting from 1 and 2 when counting from 0. Four beats stand in when there
                // is no setting.
                const auto* tempo = sequence.getTempoAt(time);
                const int numerator = tempo != nullptr ? (int) tempo->numerator : 4;
                return zeroBased ? numerator - 1 : numerator;
            }
            case 2: return 999;
            default: return 0;
        }
    }

    switch (field)
    {
        case 0: return type == millisecs ? 999 : getFramesPerSecond() - 1;
        case 1:
        case 2: return 59;
        case 3: return 5;
        default: return 0;
    }
}

bool TimeCodeFormat::isFieldOneBased(int field, bool zeroBased) const noexcept
{
    return isBarsBeats() && !zeroBased && (field == 1 || field == 2);
}

// The texts are appended, not assigned, so anything already in the caller's strings stays in front
// of them.
void TimeCodeFormat::getFieldTexts(double time, const TempoSequence& sequence, String fields[4], bool zeroBased) const
{
    if (isBarsBeats())
    {
        if (time < 0)
            fields[2] << "-";

        int bar = 0, beat = 0;
        double fraction = 0.0;
        sequence.timeToBarsBeats(time, bar, beat, fraction);

        const long long first = zeroBased ? 0 : 1;
        fields[0] << String::format("%03d", toInt(fraction * ticksPerBeat));
        fields[1] << String::format("%lld", (long long) beat + first);
        fields[2] << String::format("%lld", (long long) bar + first);
        return;
    }

    // The parts come from the absolute value, and the sign goes in front of the hours alone. 61.25
    // seconds gives 250, 01, 01 and 0 from field 0 up; at 25 fps field 0 is 1531 whole frames
    // modulo 25, shown as 06.
    const double t = std::fabs(time) + textBias;
    const long long seconds = toWholeSeconds(t);

    if (type == millisecs)
        fields[0] << String::format("%03lld", toWholeSeconds(t * 1000.0) % 1000);
    else
        fields[0] << twoDigits(toWholeSeconds(t * getFramesPerSecond()) % getFramesPerSecond());

    if (time < 0)
        fields[3] << "-";

    fields[3] << String::format("%lld", toWholeSeconds(t / 3600.0));
    fields[2] << twoDigits((seconds / 60) % 60);
    fields[1] << twoDigits(seconds % 60);
}

double TimeCodeFormat::setFieldValue(double time, const TempoSequence& sequence, int field, int value,
                                     bool zeroBased) const
{
    if (isBarsBeats())
    {
        TempoSequencePosition position(sequence);
        position.setTime(time);

        int bar = 0, beat = 0;
        double fraction = 0.0;
        sequence.timeToBarsBeats(time, bar, beat, fraction);
        const long long first = zeroBased ? 0 : 1;

        // Each case moves by the difference between the wanted value and the present one instead
        // of rebuilding the time. With beat 2 shown as 3, setting it to 1 moves by 1 - 2 - 1 = -2
        // beats.
        switch (field)
        {
            case 0: position.addBeats(value / (double) ticksPerBeat - fraction); break;
            case 1: position.addBeats((double) value - beat - first); break;
            case 2: position.addBars(toInt((double) value - bar - first)); break;
            default: break;
        }

        return position.getTime();
    }

    // The sign is set aside while a part is replaced and put back at the end. Setting field 2 of
    // 61.25 to 3 gives 180 + 1 + 0.25 = 181.25. Values are not limited here: 75 seconds simply
    // carries into the minutes through the sum.
    const double t = std::fabs(time);
    const long long whole = toWholeSeconds(t);
    double hours = (double) (whole / 3600);
    double minutes = (double) ((whole / 60) % 60);
    double seconds = (double) (whole % 60);
    double fraction = t - (double) whole;

    switch (field)
    {
        case 0: fraction = value / (double) (type == millisecs ? 1000 : getFramesPerSecond()); break;
        case 1: seconds = value; break;
        case 2: minutes = value; break;
        case 3: hours = value; break;
        default: break;
    }

    const double result = hours * 3600.0 + minutes * 60.0 + seconds + fraction;
    return time < 0 ? -result : result;
}

//==============================================================================
String TimeCodeSnapType::getDescription(const TempoSetting& tempo) const
{
    const int t = validType(type);
    const int l = validLevel(*this);

    if (t == TimeCodeFormat::barsBeats)
    {
        if (l < beatLevel)
            return tempo.triplets != 0 ? beatLevels[l].tripletName : beatLevels[l].name;

        if (l == beatLevel)
            return "beat";

        if (l == firstBarLevel)
            return "bar";

        return String(barCounts[l - firstBarLevel]) + " bars";
    }

    if (t == TimeCodeFormat::millisecs)
        return secondsLevels[l].name;

    if (l == 0)
        return "1/100 frame";

    if (l == 1)
        return "frame";

    return frameLevelEntry(l).name;
}

double TimeCodeSnapType::getIntervalSeconds() const noexcept
{
    const int t = validType(type);
    const int l = validLevel(*this);

    switch (t)
    {
        case TimeCodeFormat::millisecs: return secondsLevels[l].seconds;

        case TimeCodeFormat::barsBeats:
        {
            // No tempo setting is at hand, so the plain fractions are used and triplets play no
            // part; getApproxIntervalSeconds is the variant that follows a setting.
            const double secondsPerBeat = 0.5;

            if (l < beatLevel)
                return secondsPerBeat * beatLevels[l].fraction;

            return l == beatLevel ? secondsPerBeat : 4 * secondsPerBeat * barCounts[l - firstBarLevel];
        }

        default:
        {
            const double fps = framesPerSecondOf(t);

            if (l == 0)
                return 0.01 / fps;

            return l == 1 ? 1.0 / fps : frameLevelEntry(l).seconds;
        }
    }
}

// For bars and beats the result holds only while the given setting lasts; exact rounding goes
// through the sequence instead. With 3 beats of 0.5 seconds to the bar, the 2-bar level gives 3 *
// 0.5 * 2 = 3 seconds.
double TimeCodeSnapType::getApproxIntervalSeconds(const TempoSetting& tempo) const noexcept
{
    if (validType(type) != TimeCodeFormat::barsBeats)
        return getIntervalSeconds();

    const int l = validLevel(*this);
    const double b = tempo.getSecondsPerBeat();

    if (l < beatLevel)
        return b * beatFractionOf(l, tempo.triplets != 0);

    if (l == beatLevel)
        return b;

    return tempo.numerator * b * barCounts[l - firstBarLevel];
}

//==============================================================================
double TimeCodeSnapType::roundTimeDown(double time, const TempoSequence& sequence) const
{
    return roundTime(time, sequence, 0.0);
}

double TimeCodeSnapType::roundTimeNearest(double time, const TempoSequence& sequence) const
{
    return roundTime(time, sequence, 0.4999999999);
}

double TimeCodeSnapType::roundTimeUp(double time, const TempoSequence& sequence) const
{
    return roundTime(time, sequence, 0.9999999999);
}

double TimeCodeSnapType::roundTime(double time, const TempoSequence& sequence, double offset) const
{
    const int l = validLevel(*this);

    if (validType(type) != TimeCodeFormat::barsBeats)
    {
        const double interval = getIntervalSeconds();
        return interval * std::floor(time / interval + offset);
    }

    int bar = 0;
    double beat = 0.0;
    sequence.timeToBarsBeats(time, bar, beat);

    const auto* tempo = sequence.getTempoAt(time);
    const bool triplets = tempo != nullptr && tempo->triplets != 0;
    const int numerator = tempo != nullptr ? (int) tempo->numerator : 4;

    if (l < beatLevel)
    {
        const double f = beatFractionOf(l, triplets);
        // Only the beat within its bar is rounded, so the grid starts afresh at each bar line.
        // Rounding up late in a bar can give a beat equal to the numerator, and barsBeatsToTime
        // receives it in that form.
        beat = f * std::floor(beat / f + offset);
    }
    else if (l == beatLevel)
    {
        beat = std::floor(beat + offset);
    }
    else
    {
        const double n = barCounts[l - firstBarLevel];
        // The beat counts as a fraction of its bar: with four beats, bar 3 and beat 2 at the 2-bar
        // level make 3.5 / 2 = 1.75, which rounds to nearest as 2 and lands on bar 4, counted from
        // 0.
        bar = toInt(n * std::floor((bar + beat / numerator) / n + offset));
        beat = 0.0;
    }

    return sequence.barsBeatsToTime(bar, beat);
}

TimeCodeSnapType TimeCodeSnapType::getCoarsestLevelAt(double time, const TempoSequence& sequence) const
{
    const int t = validType(type);
    const int numLevels = numLevelsOf(t);
    int l = validLevel(*this);

    for (; l < numLevels; ++l)
    {
        // Climbs while a line lies within a microsecond of the time, and at the first level that
        // misses steps back to the one before. A time on every grid, such as 0 in the milliseconds
        // format, runs off the end, and the clamp then gives the last level.
        if (std::fabs(TimeCodeSnapType(t, l).roundTimeNearest(time, sequence) - time) > 0.000001)
        {
            --l;
            break;
        }
    }

    return { t, std::min(std::max(l, 0), numLevels - 1) };
}

//==============================================================================
String TimeCodeSnapType::getTimeText(double time, const TempoSequence& sequence, bool zeroAsStart) const
{
    const int t = validType(type);
    const int l = validLevel(*this);

    if (t == TimeCodeFormat::barsBeats)
    {
        if (time == 0 && zeroAsStart)
            return "bar 1";

        int bar = 0, beat = 0;
        double fraction = 0.0;
        // Without the bias, a time that belongs on a line but is stored a hair below it would be
        // labelled with the previous bar or beat.
        sequence.timeToBarsBeats(time + textBias, bar, beat, fraction);
        const long long barText = (long long) bar + 1, beatText = (long long) beat + 1;

        if (l < beatLevel)
            return String::format("%lld|%lld|%03d", barText, beatText, toInt(fraction * ticksPerBeat));

        if (l == beatLevel)
            return String::format("%lld|%lld", barText, beatText);

        return String::format("bar %lld", barText);
    }

    if (time == 0 && zeroAsStart)
        return "0";

    const int fps = framesPerSecondOf(t);
    // Both pairs of limits mark the same entries of secondsLevels, "minute" and "second"; the
    // frame formats reach them two levels earlier because of the shift in frameLevelEntry. A
    // change to that table has to be matched here.
    const int wordedAbove = t == TimeCodeFormat::millisecs ? 8 : 6;
    const int wholeSecondsFrom = t == TimeCodeFormat::millisecs ? 4 : 2;

    if (l > wordedAbove)
        return Duration(time).getDescription();

    if (l >= wholeSecondsFrom)
        return secondsToTimeString(time, 0, false);

    return secondsToTimeString(time, fps > 0 ? fps : 1000, false);
}
