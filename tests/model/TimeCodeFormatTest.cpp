/*
 * Checks how TimeCodeSnapType and TimeCodeFormat round times, print them, split them into fields
 * and pick snap levels. Most tests walk a table of cases and compare against the fixture's plain
 * 4/4 sequence at 120 bpm. There a beat lasts 0.5 s, a bar 2 s and a beat holds 960 ticks, and the
 * expected numbers follow from that. Tests about triplets or signature changes build a second
 * sequence of their own.
 */
#include "model/TimeCodeFormat.h"
#include "tests/model/TempoTestSupport.h"

#include <cmath>

using namespace VOKA;
using namespace tempotest;

namespace
{
class TimeCodeTest : public TempoTest
{
protected:
    // Built after the base class members, so the private home is in place before the sequence
    // exists. Changing this tempo or signature invalidates the expected values of most bars and
    // beats cases.
    std::unique_ptr<TempoSequence> fourFour = sequenceOf({ { 0, 120.0, 4, 4 } });

    const TempoSetting& firstTempo() const { return *fourFour->getTempo(0); }
};

constexpr int ms = TimeCodeFormat::millisecs;
constexpr int bb = TimeCodeFormat::barsBeats;

//==============================================================================
TEST_F(TimeCodeTest, RoundingToTheGrid)
{
    struct Case
    {
        int type, level;
        double time;
        double down, nearest, up;
    };

    // Level 7 of bars and beats steps by 0.125 s, so 0.3 lies between 0.25 and 0.375 and is nearer
    // the first. A time already on the grid stays put in all three directions. Ties go down in the
    // seconds formats too: 15.0 with 10 s steps gives 10. One frame at 25 fps is 0.04 s, hence
    // 1.01 rounds up to 1.04.
    const Case cases[] = {
        { bb, 7, 0.3, 0.25, 0.25, 0.375 }, // 1/4 beat: beat 0.6 goes to 0.5 or 0.75
        { bb, 7, 0.25, 0.25, 0.25, 0.25 },
        { bb, 7, 0.0625, 0.0, 0.0, 0.125 }, // an exact half goes down
        { bb, 9, 1.75, 1.5, 1.5, 2.0 },
        { bb, 10, 2.9, 2.0, 2.0, 4.0 },
        { bb, 10, 3.1, 2.0, 4.0, 4.0 },
        { bb, 11, 5.0, 4.0, 4.0, 8.0 },    // 2 bars: bar 2.5 to bar 2
        { bb, 18, 5.0, 0.0, 0.0, 2400.0 }, // 1200 bars
        { ms, 7, 10.0, 10.0, 10.0, 10.0 },
        { ms, 7, 10.001, 10.0, 10.0, 20.0 },
        { ms, 7, 15.0, 10.0, 10.0, 20.0 },
        { ms, 0, 1.0004, 1.0, 1.0, 1.001 },
        { TimeCodeFormat::fps25, 1, 1.01, 1.0, 1.0, 1.04 },
        { TimeCodeFormat::fps30, 11, 1000.0, 0.0, 0.0, 3600.0 },
    };

    for (const auto& c : cases)
    {
        // The assertions share the same source lines for all rows, so the trace is what tells
        // which row failed.
        SCOPED_TRACE("type " + std::to_string(c.type) + " level " + std::to_string(c.level) + " at "
                     + std::to_string(c.time));
        const TimeCodeSnapType snap(c.type, c.level);
        EXPECT_NEAR(snap.roundTimeDown(c.time, *fourFour), c.down, 1e-9);
        EXPECT_NEAR(snap.roundTimeNearest(c.time, *fourFour), c.nearest, 1e-9);
        EXPECT_NEAR(snap.roundTimeUp(c.time, *fourFour), c.up, 1e-9);
    }
}

TEST_F(TimeCodeTest, TripletsUseTheTripletGrid)
{
    auto triplets = sequenceOf({ { 0, 120.0, 4, 4, false, true } });
    const TimeCodeSnapType thirdOfBeat(bb, 8);

    // 0.2 s is beat 0.4. With triplets, level 8 steps by a third of a beat and the nearest line is
    // beat 1/3; without them it steps by half a beat and the nearest is beat 0.5, at 0.25 s.
    EXPECT_NEAR(thirdOfBeat.roundTimeNearest(0.2, *triplets), 0.5 / 3.0, 1e-9);
    EXPECT_NEAR(thirdOfBeat.roundTimeNearest(0.2, *fourFour), 0.25, 1e-9);

    struct Case
    {
        int level;
        const char* plain;
        const char* triplet;
    };

    // In the rows for levels 3 to 8 the triplet step is two thirds of the plain one: 1/64 beat is
    // 15 ticks and becomes 10, 1/4 beat becomes 1/6. From the beat upwards the names agree.
    const Case cases[] = {
        { 0, "1 tick", "1 tick" },     { 3, "1/64 beat", "10 ticks" }, { 4, "1/32 beat", "1/48 beat" },
        { 7, "1/4 beat", "1/6 beat" }, { 8, "1/2 beat", "1/3 beat" },  { 9, "beat", "beat" },
        { 10, "bar", "bar" },          { 11, "2 bars", "2 bars" },     { 18, "1200 bars", "1200 bars" }
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(TimeCodeSnapType(bb, c.level).getDescription(firstTempo()), String(c.plain));
        EXPECT_EQ(TimeCodeSnapType(bb, c.level).getDescription(*triplets->getTempo(0)), String(c.triplet));
    }

    EXPECT_NEAR(TimeCodeSnapType(bb, 8).getApproxIntervalSeconds(*triplets->getTempo(0)), 0.5 / 3.0, 1e-12);
}

TEST_F(TimeCodeTest, LevelNamesOfTheSecondsFormats)
{
    struct Case
    {
        int type, level;
        const char* name;
        double seconds;
    };

    // Level 40 is past the end of the millisecond levels and must behave like the last one, 12. At
    // 30 fps, levels 11 and 14 both mean an hour. The finest frame level is a hundredth of a
    // frame, 1/2400 s at 24 fps.
    const Case cases[] = {
        { ms, 0, "1 millisec", 0.001 },
        { ms, 3, "1/2 second", 0.5 },
        { ms, 7, "10 seconds", 10.0 },
        { ms, 12, "30 minutes", 1800.0 },
        { ms, 40, "30 minutes", 1800.0 },
        { TimeCodeFormat::fps24, 0, "1/100 frame", 1.0 / 2400 },
        { TimeCodeFormat::fps24, 1, "frame", 1.0 / 24 },
        { TimeCodeFormat::fps25, 2, "second", 1.0 },
        { TimeCodeFormat::fps30, 3, "2 seconds", 2.0 },
        { TimeCodeFormat::fps30, 11, "hour", 3600.0 },
        { TimeCodeFormat::fps30, 14, "hour", 3600.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TimeCodeSnapType snap(c.type, c.level);
        EXPECT_EQ(snap.getDescription(firstTempo()), String(c.name));
        // These steps have a fixed length, so the exact interval needs no tempo and the
        // approximate one, which takes a tempo, must equal it.
        EXPECT_NEAR(snap.getIntervalSeconds(), c.seconds, 1e-12);
        EXPECT_NEAR(snap.getApproxIntervalSeconds(firstTempo()), c.seconds, 1e-12);
    }
}

TEST_F(TimeCodeTest, TimeTexts)
{
    struct Case
    {
        int type, level;
        double time;
        bool zeroAsStart;
        // Owns a copy of the characters, because the Duration rows take theirs from a temporary
        // that is gone once the table is built.
        std::string text;
    };

    // The level decides how much is printed: ticks below the beat level, bar and beat at level 9,
    // only the bar at level 10. 5.0 s is beat 10, two whole bars and two beats, so counting from
    // one gives 3|3. Coarse levels drop the fraction instead of rounding it: 61.5 s at level 5
    // prints 1:01.
    const Case cases[] = {
        { bb, 9, 5.0, false, "3|3" },
        { bb, 5, 5.0, false, "3|3|000" },
        { bb, 10, 5.0, false, "bar 3" },
        { bb, 10, 0.0, true, "bar 1" },
        { bb, 9, 0.0, false, "1|1" },
        { bb, 0, 1.25, false, "1|3|480" },
        { bb, 0, 0.4999999, false, "1|2|000" }, // just under a beat prints on it
        { ms, 0, 0.0, true, "0" },
        { ms, 2, 61.5, false, "1:01.500" },
        { ms, 5, 61.5, false, "1:01" },
        { ms, 9, 120.0, false, Duration(120.0).getDescription().toCString() },
        { TimeCodeFormat::fps25, 1, 2.2, false, "0:02.05" },
        { TimeCodeFormat::fps25, 4, 2.2, false, "0:02" },
        { TimeCodeFormat::fps25, 7, 600.0, false, Duration(600.0).getDescription().toCString() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeCodeSnapType(c.type, c.level).getTimeText(c.time, *fourFour, c.zeroAsStart),
                  String(c.text.c_str()));
    }
}

TEST_F(TimeCodeTest, FullTexts)
{
    const TimeCodeFormat barsBeats;

    // The last argument selects counting from zero. Negative times then print the size of the time
    // behind a minus sign: -2.5 s is five beats, one bar and one beat, so -1|1|000. The sign stays
    // even when the bar is 0.
    EXPECT_EQ(barsBeats.getFullTimeText(1.25, *fourFour, true), String("0|2|480"));
    EXPECT_EQ(barsBeats.getFullTimeText(-0.25, *fourFour, true), String("-0|0|480"));
    EXPECT_EQ(barsBeats.getFullTimeText(-2.5, *fourFour, true), String("-1|1|000"));
    EXPECT_EQ(barsBeats.getFullTimeText(1.25, *fourFour, false), String("1|3|480"));
    EXPECT_EQ(barsBeats.getFullTimeText(0.0, *fourFour, false), String("1|1|000"));

    EXPECT_EQ(TimeCodeFormat(ms).getFullTimeText(61.5, *fourFour, false), String("1:01.500"));
    EXPECT_EQ(TimeCodeFormat(TimeCodeFormat::fps30).getFullTimeText(1.5, *fourFour, true), String("0:01.15"));
}

TEST_F(TimeCodeTest, Fields)
{
    struct Case
    {
        int type;
        double time;
        bool zeroBased;
        const char* fields[4];
    };

    // Field 0 is the finest part and the highest field the coarsest; bars and beats use three and
    // leave the fourth empty. 3725.5 s is 1 h, 2 min, 5 s and 500 ms, and a negative time carries
    // its sign only in the coarsest field. Counted from one, -0.5 s is the last beat of the bar
    // before the start, hence beat 4 of bar -0.
    const Case cases[] = {
        { ms, 3725.5, false, { "500", "05", "02", "1" } },
        { ms, -3725.5, false, { "500", "05", "02", "-1" } },
        { TimeCodeFormat::fps25, 61.2, false, { "05", "01", "01", "0" } },
        { bb, 1.25, false, { "480", "3", "1", "" } },
        { bb, 1.25, true, { "480", "2", "0", "" } },
        { bb, -0.5, false, { "000", "4", "-0", "" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.time));
        String fields[4];
        TimeCodeFormat(c.type).getFieldTexts(c.time, *fourFour, fields, c.zeroBased);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(fields[i], String(c.fields[i])) << "field " << i;
    }

    struct SetCase
    {
        int type;
        double time;
        int field, value;
        bool zeroBased;
        double expected;
    };

    // Setting one field keeps the others. Tick 240 is a quarter of a beat, so 2.25 s becomes 2.0 +
    // 0.125. Replacing the seconds of 3725.5 with 59 keeps the half second: 3720 + 59.5 = 3779.5.
    // Clearing the hours of a negative time keeps it negative.
    const SetCase sets[] = {
        { bb, 2.0, 2, 5, false, 8.0 }, // bar 2 to bar 5
        { bb, 2.0, 2, 5, true, 10.0 },
        { bb, 2.0, 1, 3, false, 3.0 }, // beat 1 to beat 3
        { bb, 2.25, 0, 240, false, 2.125 },
        { ms, 3725.5, 0, 250, false, 3725.25 },
        { ms, 3725.5, 1, 59, false, 3779.5 },
        { ms, 3725.5, 2, 0, false, 3605.5 },
        { ms, 3725.5, 3, 0, false, 125.5 },
        { ms, -3725.5, 3, 0, false, -125.5 },
        { TimeCodeFormat::fps25, 61.2, 0, 10, false, 61.4 },
    };

    for (const auto& c : sets)
    {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.time) + " field " + std::to_string(c.field));
        EXPECT_NEAR(TimeCodeFormat(c.type).setFieldValue(c.time, *fourFour, c.field, c.value, c.zeroBased), c.expected,
                    1e-9);
    }

    const TimeCodeFormat barsBeats;
    EXPECT_EQ(barsBeats.getNumFields(), 3);
    EXPECT_EQ(barsBeats.getFieldSeparator(1), String("|"));
    EXPECT_EQ(barsBeats.getFieldDigits(2), 4);
    // The beat limit shifts with the counting base, 4 from one and 3 from zero, while ticks count
    // from zero either way.
    EXPECT_EQ(barsBeats.getFieldMaximum(*fourFour, 1.0, 1, false), 4);
    EXPECT_EQ(barsBeats.getFieldMaximum(*fourFour, 1.0, 1, true), 3);
    EXPECT_TRUE(barsBeats.isFieldOneBased(2, false));
    EXPECT_FALSE(barsBeats.isFieldOneBased(0, false));
    EXPECT_FALSE(barsBeats.isFieldOneBased(2, true));

    const TimeCodeFormat frames(TimeCodeFormat::fps24);
    EXPECT_EQ(frames.getNumFields(), 4);
    EXPECT_EQ(frames.getFieldSeparator(0), String("."));
    EXPECT_EQ(frames.getFieldSeparator(2), String(":"));
    EXPECT_EQ(frames.getFieldDigits(0), 2);
    EXPECT_EQ(frames.getFieldMaximum(*fourFour, 1.0, 0, false), 23);
    EXPECT_EQ(TimeCodeFormat(ms).getFieldMaximum(*fourFour, 1.0, 3, false), 5);
}

TEST_F(TimeCodeTest, SettingTheBarFieldCrossesSignatureChanges)
{
    // The second change starts at beat 8, which is 4 s; from there a bar lasts 1.5 s instead of 2
    // s.
    auto changing = sequenceOf({ { 0, 120.0, 4, 4 }, { 8, 120.0, 3, 4 } });
    const TimeCodeFormat barsBeats;

    // 1-based bar 4 beat 1 is 5.5 s (two 4/4 bars, then a 3/4 one).
    EXPECT_NEAR(barsBeats.setFieldValue(0.0, *changing, 2, 4, false), 5.5, 1e-9);
    EXPECT_NEAR(barsBeats.setFieldValue(5.5, *changing, 2, 2, false), 2.0, 1e-9);
}

//==============================================================================
TEST_F(TimeCodeTest, FormatsAndTheirNames)
{
    const auto names = TimeCodeFormat::getFormatNames();
    ASSERT_EQ(names.size(), 5);

    // A name's position in the list must equal its type number, and setting a format by that name
    // must lead back to the same type.
    for (int type = 0; type < 5; ++type)
    {
        TimeCodeFormat f;
        f.setFromName(names[type]);
        EXPECT_EQ((int) f.type, type);
        EXPECT_EQ(f.getName(), names[type]);
    }

    // Starts as milliseconds so that falling back to bars and beats can be told apart from
    // ignoring the unknown name.
    TimeCodeFormat unknown(ms);
    unknown.setFromName("Furlongs/Fortnights");
    EXPECT_TRUE(unknown.isBarsBeats());
    EXPECT_TRUE(TimeCodeFormat().isBarsBeats());
    EXPECT_TRUE(TimeCodeFormat(17).isBarsBeats());

    EXPECT_EQ(TimeCodeFormat().getAlternativeFormat().getName(), String("Minutes/Seconds/Milliseconds"));
    EXPECT_EQ(TimeCodeFormat(TimeCodeFormat::fps25).getAlternativeFormat().getName(), String("Bars/Beats"));

    EXPECT_EQ(TimeCodeFormat(ms).getSnapHelpText(), String("snap to nearest round number"));
    EXPECT_EQ(TimeCodeFormat(bb).getSnapHelpText(), String("snap to nearest beat or subdivision"));
    EXPECT_EQ(TimeCodeFormat(TimeCodeFormat::fps30).getSnapHelpText(), String("snap to nearest frame"));

    EXPECT_EQ(TimeCodeFormat(ms).getNumSnapLevels(), 13);
    EXPECT_EQ(TimeCodeFormat(bb).getNumSnapLevels(), 19);
    EXPECT_EQ(TimeCodeFormat(TimeCodeFormat::fps24).getNumSnapLevels(), 15);

    // Levels outside the range are clamped to the nearest end: 25 gives 18 and -3 gives 0.
    EXPECT_EQ(TimeCodeFormat().getSnapType(25), TimeCodeSnapType(bb, 18));
    EXPECT_EQ(TimeCodeFormat(ms).getSnapType(-3), TimeCodeSnapType(ms, 0));
    EXPECT_EQ(TimeCodeSnapType::getDefault(), TimeCodeSnapType(bb, 9));
    // A default-constructed snap type is one millisecond, not the one-beat snap that getDefault()
    // returns.
    EXPECT_EQ(TimeCodeSnapType(), TimeCodeSnapType(ms, 0));
}

TEST_F(TimeCodeTest, SnapLevelForAZoom)
{
    struct Case
    {
        int type;
        double secondsPerPixel;
        int level;
    };

    // The choice is the finest level whose lines are far enough apart on screen. Steps of 10
    // pixels are passed over and 12.5 is accepted, yet single frames are accepted at 4 pixels.
    const Case cases[] = {
        { bb, 0.01, 7 },                    // 1/4 beat is 12.5 pixels
        { bb, 0.1, 10 },                    // a bar is 20 pixels
        { bb, 1.0e-9, 0 },                  // nothing fits: the finest
        { ms, 0.01, 3 },                    // 100 ms is 10 pixels, too close; half a second 50
        { TimeCodeFormat::fps25, 0.01, 1 }, // a frame is 4 pixels: frames
        { TimeCodeFormat::fps25, 0.1, 3 },  // 2 seconds, 20 pixels
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.secondsPerPixel));
        EXPECT_EQ(TimeCodeFormat(c.type).chooseSnapTypeForZoom(firstTempo(), c.secondsPerPixel),
                  TimeCodeSnapType(c.type, c.level));
    }
}

TEST_F(TimeCodeTest, CoarsestLevelAtATime)
{
    struct Case
    {
        int type, level;
        double time;
        int coarsest;
    };

    // Times convert to bars counted from zero: 4.0 s is bar 2, which lies on the two-bar grid,
    // while 2.0 s is bar 1 and does not. The result may be finer than the starting level, as for
    // 0.25 s, half a beat, when starting from whole beats.
    const Case cases[] = {
        { bb, 0, 2.0, 10 },  // bar 1: a bar line, not a 2-bar one
        { bb, 0, 4.0, 11 },  // bar 2
        { bb, 0, 20.0, 13 }, // bar 10
        { bb, 0, 0.0, 18 },  // the start lies on every grid
        { bb, 0, 1.5, 9 },   // a beat
        { bb, 0, 0.25, 8 },  // half a beat
        { bb, 9, 0.25, 8 },  // off the starting level's own grid: the level below it
        { ms, 0, 30.0, 8 },  { ms, 0, 0.5, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.level) + " at " + std::to_string(c.time));
        EXPECT_EQ(TimeCodeSnapType(c.type, c.level).getCoarsestLevelAt(c.time, *fourFour),
                  TimeCodeSnapType(c.type, c.coarsest));
    }
}
} // namespace
