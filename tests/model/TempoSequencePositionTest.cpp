/*
 * Moves a cursor over tempo maps and checks where it lands in seconds, in bars and beats and in
 * quarter notes. Each test builds a map from a short list of changes, puts a cursor on it, sets or
 * steps the position in one unit and reads it in another. A beat is the signature's own unit, an
 * eighth in 6/8, while PPQ positions count quarter notes. Later tests change the map under a
 * living cursor, run through it block by block without allocating, and compare it with a MIDI
 * file.
 */
#include "library/audio/MidiFile.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/MemoryOutputStream.h"
#include "model/TempoSequencePosition.h"
#include "tests/model/TempoTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <chrono>
#include <climits>
#include <cmath>

using namespace VOKA;
using namespace tempotest;

namespace
{
using TempoSequencePositionTest = TempoTest;

// Bars and beats count from zero. At 120 bpm 5 s are 10 beats, which is beat 2 of bar 2, and that
// bar began at beat 8.
TEST_F(TempoSequencePositionTest, BarsBeatsAndQuarterNotesAtOneTwenty)
{
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4 } });
    TempoSequencePosition position(*sequence);

    position.setTime(5.0);
    int bar = 0;
    double beat = 0.0;
    position.getBarsAndBeats(bar, beat);
    EXPECT_EQ(bar, 2);
    EXPECT_DOUBLE_EQ(beat, 2.0);
    EXPECT_DOUBLE_EQ(position.getPPQPosition(), 10.0);
    EXPECT_DOUBLE_EQ(position.getPPQPositionOfLastBarStart(), 8.0);

    position.setPPQPosition(10.0);
    EXPECT_DOUBLE_EQ(position.getTime(), 5.0);

    // Bar 3, beat 1.5 is beat 13.5, and at half a second each that is 6.75 s.
    position.setBarsAndBeats(3, 1.5);
    EXPECT_DOUBLE_EQ(position.getTime(), 6.75);
}

// The tempo counts quarter notes whatever the signature, so 1 s at 120 bpm is two of them although
// four eighth beats have passed. A bar of six eighths is three quarter notes, or 1.5 s.
TEST_F(TempoSequencePositionTest, SixEightCountsQuarterNotes)
{
    auto sequence = sequenceOf({ { 0, 120.0, 6, 8 } });
    TempoSequencePosition position(*sequence);

    position.setTime(1.0);
    EXPECT_DOUBLE_EQ(position.getPPQPosition(), 2.0);
    position.setTime(2.0);
    EXPECT_DOUBLE_EQ(position.getPPQPositionOfLastBarStart(), 3.0); // the bar line at 1.5 s
}

TEST_F(TempoSequencePositionTest, StepsByBeatsAndBarsAcrossChanges)
{
    // The start and the expected end are in seconds. A case moves by beats or by bars, with the
    // other left at zero.
    struct Case
    {
        std::initializer_list<Change> changes;
        double from;
        double beats;
        int bars;
        double expected;
    };

    // Steps have to change pace at a tempo change: six beats from 0 over the change at beat 4 take
    // 4 * 0.5 + 2 * 1.0 = 4 s. Three bars over the change to 3/4 take 2 + 2 + 1.5 = 5.5 s. In the
    // last case the first bar takes 2 s and the other 99999 take 4 s each.
    const Case cases[] = {
        { { { 0, 120.0, 4, 4 } }, 0.0, 0.0, 2, 4.0 },
        { { { 0, 120.0, 4, 4 } }, 0.25, -1.0, 0, -0.25 }, // the first section runs on backwards
        { { { 0, 120.0, 4, 4 }, { 4, 60.0, 4, 4 } }, 0.0, 6.0, 0, 4.0 },
        { { { 0, 120.0, 4, 4 }, { 4, 60.0, 4, 4 } }, 4.0, -6.0, 0, 0.0 },
        { { { 0, 120.0, 4, 4 }, { 8, 120.0, 3, 4 } }, 0.0, 0.0, 3, 5.5 },
        { { { 0, 120.0, 4, 4 }, { 8, 120.0, 3, 4 } }, 5.5, 0.0, -3, 0.0 },
        // Back from the first 3/4 bar line over a whole 4/4 bar, not three beats of it.
        { { { 0, 120.0, 4, 4 }, { 8, 120.0, 3, 4 } }, 4.0, 0.0, -1, 2.0 },
        { { { 0, 120.0, 4, 4 }, { 8, 120.0, 3, 4 } }, 0.0, 0.0, -1000000000, -2.0e9 },
        { { { 0, 120.0, 4, 4 }, { 8, 120.0, 3, 4 } }, 1.0, 0.0, 0, 1.0 },
        { { { 0, 120.0, 4, 4 } }, 0.0, 0.0, 1000000000, 2.0e9 }, // one straight step, no billion loops
        { { { 0, 120.0, 4, 4 }, { 4, 60.0, 4, 4 } }, 0.0, 0.0, 100000, 4.0 * 100000 - 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " + " + std::to_string(c.beats) + " beats, " + std::to_string(c.bars)
                     + " bars");
        auto sequence = sequenceFrom(sequenceXml(c.changes));
        TempoSequencePosition position(*sequence);
        position.setTime(c.from);
        position.addBeats(c.beats);
        position.addBars(c.bars);
        // The tolerance grows with the result, because near 2.0e9 neighbouring doubles are already
        // about 2.4e-7 apart.
        EXPECT_NEAR(position.getTime(), c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected)));
    }
}

TEST_F(TempoSequencePositionTest, AddingBarsOneAtATimeMatchesOneCall)
{
    // The changes fall on bar lines: 16 beats of 4/4, 12 of 3/4 and 28 of 7/8 make four bars each,
    // so forty bars cross both ramps and end 28 bars into the last setting.
    auto sequence =
        sequenceOf({ { 0, 100.0, 4, 4, true }, { 16, 120.0, 3, 4 }, { 28, 90.0, 7, 8, true }, { 56, 140.0, 4, 4 } });
    TempoSequencePosition single(*sequence), stepped(*sequence);

    single.addBars(40);
    for (int i = 0; i < 40; ++i)
        stepped.addBars(1);

    EXPECT_NEAR(single.getTime(), stepped.getTime(), 1e-9);
    // The map's own conversion serves as a third opinion, in case both cursors are wrong in the
    // same way.
    EXPECT_NEAR(single.getTime(), sequence->barsBeatsToTime(40, 0.0), 1e-9);

    single.addBars(-40);
    EXPECT_NEAR(single.getTime(), 0.0, 1e-9);
}

TEST_F(TempoSequencePositionTest, LastBarStartOfABarThatBeganBeforeAChange)
{
    // The 3/4 section starts in the middle of a 4/4 bar: the bar that holds
    // 3.5 s began at beat 4 (2.0 s), four quarter notes in.
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4 }, { 6, 120.0, 3, 4 } });
    TempoSequencePosition position(*sequence);

    struct Case
    {
        double time;
        double lastBarStart;
    };

    // The change lies at 3.0 s. The bar open at that moment still runs to its 4/4 end at 4.0 s,
    // and from there the bar lines come every three beats, at 8 and 11. Before the start the bars
    // go on backwards, so -0.5 s lies in the bar from -4.
    const Case cases[] = { { 3.5, 4.0 }, { 3.0, 4.0 }, { 4.0, 8.0 }, { 5.25, 8.0 }, { 5.5, 11.0 }, { -0.5, -4.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        position.setTime(c.time);
        EXPECT_DOUBLE_EQ(position.getPPQPositionOfLastBarStart(), c.lastBarStart);
    }

    // A change of beat unit in the middle of a bar: 4/4 to 6/8 at beat 2 of bar 0.
    auto mixed = sequenceOf({ { 0, 120.0, 4, 4 }, { 2, 120.0, 6, 8 } });
    TempoSequencePosition inMixed(*mixed);
    // A quarter of a second after the change is one eighth into the 6/8 setting, but the bar that
    // began at 0 has not ended yet.
    inMixed.setTime(1.25);
    EXPECT_DOUBLE_EQ(inMixed.getPPQPositionOfLastBarStart(), 0.0);
    inMixed.setTime(1.5); // the first 6/8 bar line: beat 4, one quarter note after the change
    EXPECT_DOUBLE_EQ(inMixed.getPPQPositionOfLastBarStart(), 3.0);
}

TEST_F(TempoSequencePositionTest, ACursorOnAShrunkSequenceIsClampedFirst)
{
    auto sequence = sequenceOf({ { 0, 100.0, 4, 4, true }, { 16, 120.0, 4, 4 } });
    TempoSequencePosition position(*sequence);
    position.setTime(60.0);
    // The ramp from 100 to 120 bpm takes up sections 0 to 19, so index 20 is the setting after it.
    ASSERT_EQ(&position.getCurrentSection(), &sequence->getSection(20));

    sequence->restoreFromXml(nullptr); // one section left
    // The cursor still remembers index 20, while the default map has a single section. The index
    // has to be brought into range before it is used, or this would read past the end.
    EXPECT_EQ(&position.getCurrentSection(), &sequence->getSection(0));

    position.setTime(5.0);
    int bar = 0;
    double beat = 0.0;
    position.getBarsAndBeats(bar, beat);
    EXPECT_EQ(bar, 2);
    EXPECT_DOUBLE_EQ(beat, 2.0);

    position.addBeats(2.0);
    EXPECT_DOUBLE_EQ(position.getTime(), 6.0);
}

// With an unchanged number of sections the range check cannot notice the rebuild, so the cursor
// has to compare times as well. The change moves from 4.0 s to 1.0 s, which leaves the remembered
// section wrong for 1.5 s.
TEST_F(TempoSequencePositionTest, StaleIndexAfterARebuildStillFindsTheSection)
{
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4 }, { 8, 60.0, 4, 4 } });
    TempoSequencePosition position(*sequence);
    position.setTime(1.0);

    // The same number of sections, but the change now comes first at 1.0 s.
    auto element = parse(sequenceXml({ { 0, 240.0, 4, 4 }, { 4, 60.0, 4, 4 } }));
    sequence->restoreFromXml(element.get());
    position.setTime(0.9);
    EXPECT_EQ(&position.getCurrentSection(), &sequence->getSection(0));
    position.setTime(1.5);
    EXPECT_EQ(&position.getCurrentSection(), &sequence->getSection(1));
}

TEST_F(TempoSequencePositionTest, BlockByBlockThroughTenMinutesAgreesAndAllocatesNothing)
{
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4, true },
                                 { 64, 140.0, 3, 4 },
                                 { 160, 80.0, 6, 8, true },
                                 { 256, 180.0, 7, 8, true },
                                 { 480, 95.0, 4, 4 },
                                 { 700, 110.0, 5, 4, true },
                                 { 900, 60.0, 4, 4 } });
    // The ramps are split into many short sections, so the cursor has to cross a boundary often.
    ASSERT_GT(sequence->getNumSections(), 100);

    TempoSequencePosition position(*sequence), check(*sequence);
    // Blocks of 512 samples at 44.1 kHz last about 11.6 ms, which makes 51679 of them in ten
    // minutes.
    const double blockSeconds = 512.0 / 44100.0;
    const int numBlocks = (int) (600.0 / blockSeconds);

    // Deviations are counted and judged after the loop, so that the test's own reports cannot
    // allocate while the counter is running.
    int mismatchedBars = 0, mismatchedBeats = 0, mismatchedPPQ = 0, barsBackwards = 0, ppqBackwards = 0;
    double lastPPQ = -1.0;
    int lastBar = 0;
    size_t allocations = 0;

    const auto started = std::chrono::steady_clock::now();
    {
        testsupport::AllocationCounter counter;

        for (int i = 0; i < numBlocks; ++i)
        {
            // Worked out from the index instead of summed up, so that rounding does not pile up
            // over the blocks.
            const double t = i * blockSeconds;
            position.setTime(t);

            int bar = 0, expectedBar = 0;
            double beat = 0.0, expectedBeat = 0.0;
            position.getBarsAndBeats(bar, beat);
            sequence->timeToBarsBeats(t, expectedBar, expectedBeat);
            mismatchedBars += bar != expectedBar ? 1 : 0;
            mismatchedBeats += std::fabs(beat - expectedBeat) > 1e-9 ? 1 : 0;
            barsBackwards += bar < lastBar ? 1 : 0;
            lastBar = bar;

            const double ppq = position.getPPQPosition();
            // A second cursor turns the quarter notes back into seconds, which leaves the first
            // one's position untouched.
            check.setPPQPosition(ppq);
            mismatchedPPQ += std::fabs(check.getTime() - t) > 1e-9 ? 1 : 0;
            ppqBackwards += ppq < lastPPQ ? 1 : 0;
            lastPPQ = ppq;

            const double barStart = position.getPPQPositionOfLastBarStart();
            // The bar line may not lie after the position itself, apart from rounding.
            ppqBackwards += barStart > ppq + 1e-9 ? 1 : 0;
        }

        allocations = (size_t) counter.allocations();
    }

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(mismatchedBars, 0);
    EXPECT_EQ(mismatchedBeats, 0);
    EXPECT_EQ(mismatchedPPQ, 0);
    EXPECT_EQ(barsBackwards, 0);
    EXPECT_EQ(ppqBackwards, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Shows that the run got far into the map, so that the zero counts above mean something.
    EXPECT_GT(lastBar, 200);
}

//==============================================================================
/** The tempo map written as a standard MIDI file and read back by the file's
    own code must put every change at the same second as the cursor. */
TEST_F(TempoSequencePositionTest, TempoMapAgreesWithAMidiFileOfIt)
{
    // Tempos whose quarter note is a whole number of microseconds.
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4 },
                                 { 8, 100.0, 3, 4 },
                                 { 17, 150.0, 6, 8 },
                                 { 41, 80.0, 7, 8 },
                                 { 55, 96.0, 4, 4 },
                                 { 63, 75.0, 5, 4 },
                                 { 73, 60.0, 6, 8 } });
    // Without ramps each setting has one section, and the loop below pairs them by index.
    ASSERT_EQ(sequence->getNumSections(), sequence->getNumTempos());

    constexpr int ticksPerQuarter = 960;
    MidiMessageSequence track;

    for (int i = 0; i < sequence->getNumTempos(); ++i)
    {
        const auto* setting = sequence->getTempo(i);
        // Start beats are in signature units but MIDI ticks count quarter notes. The setting at
        // beat 41 follows 24 eighths from beat 17, so it lies at 17 + 12 = 29 quarter notes, or
        // tick 27840.
        const double tick = std::round(sequence->getSection(i).ppqStart * ticksPerQuarter);
        track.addEvent(MidiMessage(MidiMessage::tempoMetaEvent((int) std::lround(60.0e6 / setting->bpm)), tick));
        track.addEvent(
            MidiMessage(MidiMessage::timeSignatureMetaEvent(setting->numerator, setting->denominator), tick));
    }

    MidiFile written;
    written.setTimeFormat(ticksPerQuarter);
    written.addTrack(track);
    MemoryOutputStream out;
    ASSERT_TRUE(written.writeTo(out));

    MemoryInputStream in(out.getData(), out.getDataSize(), false);
    MidiFile read;
    ASSERT_TRUE(read.readFrom(in));
    ASSERT_EQ(read.getTimeFormat(), ticksPerQuarter);

    MidiMessageSequence tempoTicks;
    read.collectTempoEvents(tempoTicks);
    ASSERT_EQ(tempoTicks.getNumEvents(), sequence->getNumTempos());
    // Turns the file's event times from ticks into seconds in place, so the ticks had to be
    // collected before this.
    read.convertTicksToSeconds();
    MidiMessageSequence tempoSeconds;
    read.collectTempoEvents(tempoSeconds);
    ASSERT_EQ(tempoSeconds.getNumEvents(), sequence->getNumTempos());

    TempoSequencePosition position(*sequence);

    for (int i = 0; i < tempoTicks.getNumEvents(); ++i)
    {
        const double quarterNotes = tempoTicks.getEventTime(i) / ticksPerQuarter;
        position.setPPQPosition(quarterNotes);
        // The file's seconds get the wider tolerance, while the cursor and the setting come from
        // the same map and must agree to 1e-9.
        EXPECT_NEAR(tempoSeconds.getEventTime(i), position.getTime(), 1e-6) << "change " << i;
        EXPECT_NEAR(position.getTime(), sequence->getTempo(i)->startTime, 1e-9) << "change " << i;
    }
}
} // namespace
