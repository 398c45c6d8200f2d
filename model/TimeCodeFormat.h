#pragma once

#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "library/core/Types.h"

class TempoSequence;
class TempoSetting;
class TimeCodeSnapType;

//==============================================================================
/** How times are shown and snapped: 0 minutes, seconds and milliseconds;
    1 bars and beats (960 ticks a beat); 2, 3, 4 minutes, seconds and frames
    at 24, 25 and 30 frames a second.

    The editable time displays split a time into fields: field 0 is the
    smallest unit (ticks, milliseconds or frames), higher fields larger ones.
*/
class TimeCodeFormat
{
public:
    enum Type
    {
        millisecs = 0,
        barsBeats = 1,
        fps24 = 2,
        fps25 = 3,
        fps30 = 4
    };

    TimeCodeFormat() noexcept = default;
    /** A type outside 0..4 becomes bars and beats. */
    explicit TimeCodeFormat(int type) noexcept;

    static VOKA::StringArray getFormatNames();
    /** The name, as shown and stored. */
    VOKA::String getName() const;
    /** Any unknown name gives bars and beats. */
    void setFromName(const VOKA::String& name);

    /** True also for a stored type outside 0..4, which counts as bars and beats. */
    bool isBarsBeats() const noexcept;
    /** Bars and beats for every other format; milliseconds for bars and beats. */
    TimeCodeFormat getAlternativeFormat() const noexcept;
    /** Frames a second, or 0 for the two formats without frames. */
    int getFramesPerSecond() const noexcept;

    //==============================================================================
    VOKA::String getSnapHelpText() const;
    int getNumSnapLevels() const noexcept;
    /** The level is clamped to this format's levels. */
    TimeCodeSnapType getSnapType(int level) const noexcept;
    /** The finest level whose grid lines lie 12 to 128 pixels apart. */
    TimeCodeSnapType chooseSnapTypeForZoom(const TempoSetting& tempo, double secondsPerPixel) const;

    //==============================================================================
    /** Bars and beats as "bar|beat|ticks", counted from 1 for a position or
        from 0 for a length; other formats as minutes and seconds. */
    VOKA::String getFullTimeText(double time, const TempoSequence& sequence, bool asLength) const;

    int getNumFields() const noexcept { return isBarsBeats() ? 3 : 4; }
    /** The text shown before the field. */
    VOKA::String getFieldSeparator(int field) const;
    int getFieldDigits(int field) const noexcept;
    int getFieldMaximum(const TempoSequence& sequence, double time, int field, bool zeroBased) const;
    bool isFieldOneBased(int field, bool zeroBased) const noexcept;

    /** Appends each field's text to fields[0..3]. */
    void getFieldTexts(double time, const TempoSequence& sequence, VOKA::String fields[4], bool zeroBased) const;
    /** The time with one field replaced; bars and beats move through the
        tempo changes. */
    double setFieldValue(double time, const TempoSequence& sequence, int field, int value, bool zeroBased) const;

    VOKA::int32 type = barsBeats;
};

//==============================================================================
/** A time-code format with a snap level: how fine its grid is. */
class TimeCodeSnapType
{
public:
    TimeCodeSnapType() noexcept = default;
    TimeCodeSnapType(int type, int level) noexcept : type(type), level(level) {}

    /** Bars and beats, snapping to the beat. */
    static TimeCodeSnapType getDefault() noexcept { return { TimeCodeFormat::barsBeats, 9 }; }

    TimeCodeFormat getFormat() const noexcept { return TimeCodeFormat(type); }

    /** The level's name; the triplet names when the tempo uses triplets. */
    VOKA::String getDescription(const TempoSetting& tempo) const;
    /** The grid interval of the formats counted in seconds (for bars and
        beats, the interval at 120 bpm in 4/4). */
    double getIntervalSeconds() const noexcept;
    double getApproxIntervalSeconds(const TempoSetting& tempo) const noexcept;

    double roundTimeDown(double time, const TempoSequence& sequence) const;
    /** An exact half-way time goes down. */
    double roundTimeNearest(double time, const TempoSequence& sequence) const;
    double roundTimeUp(double time, const TempoSequence& sequence) const;
    double roundTime(double time, const TempoSequence& sequence, double offset) const;

    /** The coarsest level, from this one up, whose grid has a line at the time. */
    TimeCodeSnapType getCoarsestLevelAt(double time, const TempoSequence& sequence) const;

    /** A label for a ruler or snap feedback; the level sets the precision. */
    VOKA::String getTimeText(double time, const TempoSequence& sequence, bool zeroAsStart) const;

    bool operator==(const TimeCodeSnapType& other) const noexcept { return type == other.type && level == other.level; }
    bool operator!=(const TimeCodeSnapType& other) const noexcept { return !operator==(other); }

    VOKA::int32 type = 0;
    VOKA::int32 level = 0;
};
