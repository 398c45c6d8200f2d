/*
 * Checks the tempo map from its XML form to its derived tables. Settings are read, clamped and put
 * in order, and from them the map works out sections of constant tempo, with a ramp split into
 * several. Conversions between seconds, beats and bars use those sections. Further tests change,
 * copy and destroy maps, and the last group delays or limits the rebuilding of sections and
 * requires the same values, bit for bit, as immediate rebuilding gives.
 */
#include "library/core/ReferencePtr.h"
#include "library/core/StringArray.h"
#include "model/TempoSequence.h"
#include "tests/model/TempoTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace VOKA;
using namespace tempotest;

namespace
{
using TempoSequenceReadTest = TempoTest;
using TempoSequenceConversionTest = TempoTest;
using TempoRampTest = TempoTest;
using TempoSequenceLifetimeTest = TempoTest;

//==============================================================================
struct AttributeCase
{
    // Spliced into a single TEMPO element. Attributes that are not given keep the defaults of 120
    // bpm and 4/4.
    const char* attributes;
    double bpm;
    int numerator;
    int denominator;
};

TEST_F(TempoSequenceReadTest, AttributesAreClampedAndNonFiniteTemposFallBack)
{
    // The limits are 20 to 300 bpm, 1 to 32 for the numerator and 1 to 64 for the denominator.
    // Finite values go to the nearer limit, while nan and infinity become 120. So 1e999, which
    // overflows to infinity, gives 120 and not 300. Whole numbers too large for an int must end at
    // the upper limit instead of wrapping round.
    const AttributeCase cases[] = {
        { "bpm=\"10\"", 20.0, 4, 4 },
        { "bpm=\"400\"", 300.0, 4, 4 },
        { "bpm=\"nan\"", 120.0, 4, 4 },
        { "bpm=\"-nan\"", 120.0, 4, 4 },
        { "bpm=\"inf\"", 120.0, 4, 4 },
        { "bpm=\"1e999\"", 120.0, 4, 4 },
        { "bpm=\"97.5\"", 97.5, 4, 4 },
        { "bpm=\"fast\"", 20.0, 4, 4 }, // not a number reads as 0, then the floor
        { "numerator=\"0\"", 120.0, 1, 4 },
        { "numerator=\"-3\"", 120.0, 1, 4 },
        { "numerator=\"40\"", 120.0, 32, 4 },
        { "numerator=\"99999999999\"", 120.0, 32, 4 },
        { "denominator=\"100\"", 120.0, 4, 64 },
        { "denominator=\"0\"", 120.0, 4, 1 },
        { "NUMERATOR=\"7\" Denominator=\"8\"", 120.0, 7, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        auto sequence = sequenceFrom(std::string("<TEMPOSEQUENCE><TEMPO ") + c.attributes + "/></TEMPOSEQUENCE>");
        ASSERT_EQ(sequence->getNumTempos(), 1);
        const auto* t = sequence->getTempo(0);
        EXPECT_EQ(t->bpm, c.bpm);
        EXPECT_EQ(t->numerator, c.numerator);
        EXPECT_EQ(t->denominator, c.denominator);
        // A zero or non-finite value that slipped through would show up here as a division by zero
        // or a nan.
        EXPECT_TRUE(std::isfinite(sequence->timeToBeats(10.0)));
    }
}

TEST_F(TempoSequenceReadTest, StartBeatsAreCappedAndStrictlyIncrease)
{
    struct Case
    {
        std::vector<const char*> startBeats;
        std::vector<int> expected;
    };

    // The first setting is put at beat 0 whatever it says, and a later one that does not lie
    // beyond its predecessor moves to the beat after it. In the first case the second 8 is pushed
    // to 9 before the first becomes 0. In the second case 2 and -5 follow the 4 as 5 and 6.
    const Case cases[] = {
        { { "8", "8" }, { 0, 9 } },
        { { "0", "4", "2", "-5" }, { 0, 4, 5, 6 } },
        { { "0", "4000000000" }, { 0, TempoSetting::maxStartBeat } },
        { { "0", "99999999999999999999" }, { 0, TempoSetting::maxStartBeat } },
        // Counting on from the cap never passes it: the ones before make room.
        { { "0", "2147483647", "2147483647" }, { 0, TempoSetting::maxStartBeat - 1, TempoSetting::maxStartBeat } },
        { { "4000000000", "8", "0" }, { 0, TempoSetting::maxStartBeat - 1, TempoSetting::maxStartBeat } },
    };

    for (const auto& c : cases)
    {
        std::string text = "<TEMPOSEQUENCE>";
        for (auto* beat : c.startBeats)
            text += std::string("<TEMPO startBeat=\"") + beat + "\"/>";
        text += "</TEMPOSEQUENCE>";
        SCOPED_TRACE(text);

        auto sequence = sequenceFrom(text);
        ASSERT_EQ(sequence->getNumTempos(), (int) c.expected.size());

        for (int i = 0; i < sequence->getNumTempos(); ++i)
            EXPECT_EQ(sequence->getTempo(i)->startBeat, c.expected[(size_t) i]);

        // What is written reads back unchanged.
        std::unique_ptr<XmlElement> written(sequence->createXml());
        TempoSequence reread;
        reread.restoreFromXml(written.get());
        ASSERT_EQ(reread.getNumTempos(), sequence->getNumTempos());
        for (int i = 0; i < reread.getNumTempos(); ++i)
            EXPECT_EQ(reread.getTempo(i)->startBeat, sequence->getTempo(i)->startBeat);

        // Five seconds into the last setting, which may start at the cap. Times there are very
        // large, so the round trip gets a tolerance of 1e-6.
        const double late = sequence->getTempo(sequence->getNumTempos() - 1)->startTime + 5.0;
        EXPECT_TRUE(std::isfinite(sequence->timeToBeats(late)));
        EXPECT_NEAR(sequence->beatsToTime(sequence->timeToBeats(late)), late, 1e-6);
    }
}

TEST_F(TempoSequenceReadTest, EmptyOrMissingContentGivesTheDefaultTempo)
{
    // No element, no children, text instead of children, and a wrong root. In the last one the 90
    // bpm must be ignored although its child looks valid.
    const char* texts[] = { nullptr, "<TEMPOSEQUENCE/>", "<TEMPOSEQUENCE>just text</TEMPOSEQUENCE>",
                            "<SOMETHINGELSE><TEMPO bpm=\"90\"/></SOMETHINGELSE>" };

    for (auto* text : texts)
    {
        SCOPED_TRACE(text != nullptr ? text : "null");
        TempoSequence sequence;
        auto element = text != nullptr ? parse(text) : nullptr;
        sequence.restoreFromXml(element.get());

        ASSERT_EQ(sequence.getNumTempos(), 1);
        const auto* t = sequence.getTempo(0);
        EXPECT_EQ(t->bpm, 120.0);
        EXPECT_EQ(t->numerator, 4);
        EXPECT_EQ(t->denominator, 4);
        EXPECT_EQ(t->startBeat, 0);
        // The last setting has no successor to end it, so it gets this fixed end time. Conversions
        // do not stop there, as the check at 500000 s below shows.
        EXPECT_EQ(t->getEndTime(), 86400.0);
        EXPECT_EQ(t->sequence, &sequence);
        ASSERT_EQ(sequence.getNumSections(), 1);
        // The only section runs on for a million beats, far past any edit.
        EXPECT_DOUBLE_EQ(sequence.beatsToTime(1000000.0), 500000.0);
    }
}

// The child still takes a place in the map, but its attributes are not read: neither 60 bpm nor
// beat 3 appears. Its default start of 0 collides with the first setting and moves on to 1.
TEST_F(TempoSequenceReadTest, AChildThatIsNotATempoBecomesTheDefaultSetting)
{
    auto sequence =
        sequenceFrom("<TEMPOSEQUENCE><TEMPO bpm=\"90\"/><MARKER bpm=\"60\" startBeat=\"3\"/></TEMPOSEQUENCE>");
    ASSERT_EQ(sequence->getNumTempos(), 2);
    EXPECT_EQ(sequence->getTempo(1)->bpm, 120.0);
    EXPECT_EQ(sequence->getTempo(1)->startBeat, 1);
}

// The input spells the flags in several ways: "yes" and " true" with a leading space count as set,
// "0" and "no" do not. Written out, a set flag becomes "1" and an unset one is left away.
TEST_F(TempoSequenceReadTest, FlagsAreWrittenOnlyWhenSetAndReadBackStably)
{
    auto sequence = sequenceFrom(
        "<TEMPOSEQUENCE>"
        "<TEMPO startBeat=\"0\" bpm=\"97.123456789\" numerator=\"3\" denominator=\"4\" triplets=\"yes\"/>"
        "<TEMPO startBeat=\"6\" bpm=\"140\" numerator=\"7\" denominator=\"8\" ramped=\" true\"/>"
        "<TEMPO startBeat=\"20\" bpm=\"60\" numerator=\"4\" denominator=\"4\" triplets=\"0\" ramped=\"no\"/>"
        "</TEMPOSEQUENCE>");

    std::unique_ptr<XmlElement> written(sequence->createXml());
    ASSERT_EQ(written->countChildren(), 3);

    const auto* first = written->getChild(0);
    EXPECT_EQ(first->getAttribute("triplets"), String("1"));
    EXPECT_FALSE(first->hasAttribute("ramped"));
    // The tempo is written with nine significant digits, so 97.123456789 is rounded.
    EXPECT_EQ(first->getAttribute("bpm"), String("97.1234568"));
    EXPECT_EQ(written->getChild(1)->getAttribute("ramped"), String("1"));
    EXPECT_FALSE(written->getChild(1)->hasAttribute("triplets"));
    EXPECT_FALSE(written->getChild(2)->hasAttribute("triplets"));
    EXPECT_FALSE(written->getChild(2)->hasAttribute("ramped"));

    // Attribute order as stored in edit files.
    StringArray names;
    for (auto* a = first->getFirstAttribute(); a != nullptr; a = a->next)
        names.add(a->name);
    EXPECT_EQ(names.join(","), String("startBeat,bpm,numerator,denominator,triplets"));

    // Goes through real document text, not just the element tree. The rounding of the first
    // writing must not go on, so a second writing has to be identical to the first.
    auto reread = sequenceFrom(written->toDocumentText(String(), false, true, "UTF-8").toCString());
    std::unique_ptr<XmlElement> again(reread->createXml());
    EXPECT_TRUE(again->isSameAs(written.get(), false));
}

//==============================================================================
TEST_F(TempoSequenceConversionTest, FourFourAtOneTwenty)
{
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4 } });

    EXPECT_DOUBLE_EQ(sequence->timeToBeats(1.0), 2.0);
    EXPECT_DOUBLE_EQ(sequence->beatsToTime(8.0), 4.0);
    EXPECT_DOUBLE_EQ(sequence->getBpmAt(100.0), 120.0);

    int bar = 0;
    double beat = 0.0;
    // 5 s are 10 beats, which is two whole bars and two beats, both counted from zero.
    sequence->timeToBarsBeats(5.0, bar, beat);
    EXPECT_EQ(bar, 2);
    EXPECT_DOUBLE_EQ(beat, 2.0);

    int wholeBeat = 0;
    double fraction = 0.0;
    // The second form splits the beat: 5.3 s are 10.6 beats, so bar 2, whole beat 2 and 0.6 of the
    // next.
    sequence->timeToBarsBeats(5.3, bar, wholeBeat, fraction);
    EXPECT_EQ(bar, 2);
    EXPECT_EQ(wholeBeat, 2);
    EXPECT_NEAR(fraction, 0.6, 1e-12);
}

// The tempo counts quarter notes but a beat is the signature's unit. At 120 bpm an eighth lasts
// 0.25 s, a bar of six lasts 1.5 s, and one second holds four beats.
TEST_F(TempoSequenceConversionTest, SixEightCountsEighths)
{
    auto sequence = sequenceOf({ { 0, 120.0, 6, 8 } });

    EXPECT_DOUBLE_EQ(sequence->getTempo(0)->getSecondsPerBeat(), 0.25);
    EXPECT_DOUBLE_EQ(sequence->barsBeatsToTime(1, 0.0), 1.5);
    EXPECT_EQ(sequence->getTempo(0)->getTimeSignatureText(), String("6/8"));

    EXPECT_DOUBLE_EQ(sequence->timeToBeats(1.0), 4.0);
}

TEST_F(TempoSequenceConversionTest, ChangeInTheMiddleOfABar)
{
    // The change at beat 6 comes at 3.0 s, two beats into bar 1, which began at beat 4.
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4 }, { 6, 120.0, 3, 4 } });

    ASSERT_EQ(sequence->getNumSections(), 2);
    const auto& second = sequence->getSection(1);
    // A section stores its first own bar line, not the bar it starts in. That line is bar 2 at 4.0
    // s, two beats after the section starts.
    EXPECT_EQ(second.startBar, 2);
    EXPECT_DOUBLE_EQ(second.barStartOffset, 2.0);
    EXPECT_DOUBLE_EQ(second.barStartTime, 4.0);
    // The bar still open at the change keeps its old length, so positions before the first own bar
    // line need the previous numerator. At 3.5 s one beat of the section has passed, and 4 - 2 + 1
    // gives beat 3 of bar 1.
    EXPECT_EQ(second.previousNumerator, 4);

    int bar = 0;
    double beat = 0.0;
    sequence->timeToBarsBeats(3.5, bar, beat);
    EXPECT_EQ(bar, 1);
    EXPECT_DOUBLE_EQ(beat, 3.0);
    EXPECT_DOUBLE_EQ(sequence->barsBeatsToTime(1, 3.0), 3.5);

    // After the first 3/4 bar line the bars are three beats long.
    EXPECT_DOUBLE_EQ(sequence->barsBeatsToTime(3, 0.0), 5.5);
}

TEST_F(TempoSequenceConversionTest, BeforeTheStartCountsBackwardsFromBarZero)
{
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4 } });

    struct Case
    {
        double time;
        int bar;
        double beat;
    };

    // -2.0 s lies exactly on the bar line before the start: beat 0 of bar -1,
    // never a beat 4 that would read back a whole bar late.
    const Case cases[] = { { -0.5, -1, 3.0 }, { -2.0, -1, 0.0 }, { -2.25, -2, 3.5 }, { -4.0, -2, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        int bar = 0;
        double beat = 0.0;
        sequence->timeToBarsBeats(c.time, bar, beat);
        EXPECT_EQ(bar, c.bar);
        EXPECT_DOUBLE_EQ(beat, c.beat);
        EXPECT_DOUBLE_EQ(sequence->barsBeatsToTime(bar, beat), c.time);
        EXPECT_DOUBLE_EQ(sequence->beatsToTime(sequence->timeToBeats(c.time)), c.time);
    }
}

TEST_F(TempoSequenceConversionTest, AChangeOnABarLineKeepsItsBar)
{
    // One bar of 3/4 at 150 bpm lasts 1.2 s; counted through seconds the
    // quotient comes out a hair above one bar and the 4/4 bar line would move
    // a bar later.
    auto sequence = sequenceOf({ { 0, 150.0, 3, 4 }, { 3, 120.0, 4, 4 } });

    ASSERT_EQ(sequence->getNumSections(), 2);
    // A quotient taken slightly too high would give bar 2 here and shift the later bars with it.
    EXPECT_EQ(sequence->getSection(1).startBar, 1);
    EXPECT_NEAR(sequence->getSection(1).barStartOffset, 0.0, 1e-12);

    int bar = 0;
    double beat = 0.0;
    // From the change at 1.2 s it is 2.25 s, or 4.5 beats at 120 bpm. That is one whole 4/4 bar
    // after bar 1, plus half a beat.
    sequence->timeToBarsBeats(3.45, bar, beat);
    EXPECT_EQ(bar, 2);
    EXPECT_NEAR(beat, 0.5, 1e-9);
    EXPECT_NEAR(sequence->barsBeatsToTime(1, 0.0), 1.2, 1e-12);
}

TEST_F(TempoSequenceConversionTest, LookUpsOfSettings)
{
    // The settings start at 0, 4.0 and 8.0 s: eight beats at 120 bpm, then four at 60 bpm.
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4 }, { 8, 60.0, 4, 4 }, { 12, 90.0, 3, 4 } });

    EXPECT_DOUBLE_EQ(sequence->getTempo(1)->startTime, 4.0);
    EXPECT_DOUBLE_EQ(sequence->getTempo(0)->getEndTime(), 4.0);
    EXPECT_DOUBLE_EQ(sequence->getTempo(2)->startTime, 8.0);
    EXPECT_EQ(sequence->getTempo(2)->getEndTime(), 86400.0);

    // Times and beats before the start belong to the first setting. A setting owns the instant at
    // which it starts, so 4.0 s already gives the second one and 3.999 s does not.
    EXPECT_EQ(sequence->getTempoAt(-1.0), sequence->getTempo(0));
    EXPECT_EQ(sequence->getTempoAt(3.999), sequence->getTempo(0));
    EXPECT_EQ(sequence->getTempoAt(4.0), sequence->getTempo(1));
    EXPECT_EQ(sequence->indexOfTempoAt(100.0), 2);
    EXPECT_EQ(sequence->getTempoAtBeat(11), sequence->getTempo(1));
    EXPECT_EQ(sequence->getTempoAtBeat(-5), sequence->getTempo(0));
    EXPECT_DOUBLE_EQ(sequence->getBpmAt(5.0), 60.0);

    EXPECT_EQ(sequence->indexOf(sequence->getTempo(2)), 2);
    // An index out of range, on either side, gives null.
    EXPECT_EQ(sequence->getTempo(3), nullptr);
    EXPECT_EQ(sequence->getTempo(-1), nullptr);
    EXPECT_EQ(sequence->getTempo(2)->getPrevious(), sequence->getTempo(1));
    EXPECT_EQ(sequence->getTempo(0)->getPrevious(), nullptr);

    // A setting that belongs to no map has no index and no predecessor, and asking for them must
    // not go through its null sequence pointer.
    ReferencePtr<TempoSetting> loose(new TempoSetting(100.0, 4, 4, false));
    EXPECT_EQ(sequence->indexOf(loose.get()), -1);
    EXPECT_EQ(loose->getPrevious(), nullptr);
}

//==============================================================================
/** Every change on a bar line of the one before; some ramped. */
std::unique_ptr<TempoSequence> barLineSequence()
{
    // The gaps of 8, 12, 12, 14, 8, 9, 14 and 12 beats are whole multiples of the numerators 4, 3,
    // 6, 7, 4, 3, 7 and 6. Whoever changes a number has to keep that, or the check for beat 0 at
    // each change fails.
    return sequenceOf({ { 0, 120.0, 4, 4 },
                        { 8, 90.0, 3, 4, true },
                        { 20, 140.0, 6, 8 },
                        { 32, 100.0, 7, 8, true },
                        { 46, 160.0, 4, 4 },
                        { 54, 73.0, 3, 4, true },
                        { 63, 210.0, 7, 8 },
                        { 77, 95.5, 6, 8, true },
                        { 89, 120.0, 4, 4 } });
}

// Converts a dense row of times to beats and to bars and back. Besides the round trips, neither
// beats nor bars may step backwards, which a wrong value at a section boundary would cause.
TEST_F(TempoSequenceConversionTest, SweepRoundTripsAndBarsNeverGoBack)
{
    auto sequence = barLineSequence();
    int lastBar = 0;
    double lastBeats = -1.0;

    for (int i = 0; i <= 60000; ++i)
    {
        // Steps of 1.234 ms reach 74.04 s. Even if the ramps stayed at their slower end, the last
        // change would come before 35 s, so the sweep crosses each setting.
        const double t = i * 0.001234;
        const double beats = sequence->timeToBeats(t);
        // The checks in this loop end the test at the first failure, since one wrong boundary
        // could otherwise report thousands of times.
        ASSERT_NEAR(sequence->beatsToTime(beats), t, 1e-9) << "at " << t;
        ASSERT_GE(beats, lastBeats) << "at " << t;
        lastBeats = beats;

        int bar = 0;
        double beat = 0.0;
        sequence->timeToBarsBeats(t, bar, beat);
        ASSERT_NEAR(sequence->barsBeatsToTime(bar, beat), t, 1e-9) << "at " << t;
        ASSERT_GE(bar, lastBar) << "at " << t;
        ASSERT_GE(beat, -1e-9) << "at " << t;
        lastBar = bar;
    }

    // Each change starts a bar of its own, at beat 0.
    for (int i = 1; i < sequence->getNumTempos(); ++i)
    {
        int bar = 0;
        double beat = 0.0;
        // A nanosecond past the start, so that rounding cannot put the time into the end of the
        // bar before.
        sequence->timeToBarsBeats(sequence->getTempo(i)->startTime + 1e-9, bar, beat);
        EXPECT_NEAR(beat, 0.0, 1e-6) << "change " << i;
        EXPECT_NEAR(sequence->barsBeatsToTime(bar, 0.0), sequence->getTempo(i)->startTime, 1e-9) << "change " << i;
    }
}

//==============================================================================
struct Step
{
    double startBeat;
    double bpm;
};

// Gives the stairs that the first setting's ramp was split into. The map needs at least two
// settings, since the start of the second marks the end.
std::vector<Step> stepsOfFirstSetting(const TempoSequence& sequence)
{
    std::vector<Step> steps;
    const double end = sequence.getTempo(1)->startTime;

    // The small margin keeps the next setting's own section out of the list if its start differs
    // by rounding.
    for (int i = 0; i < sequence.getNumSections() && sequence.getSection(i).startTime < end - 1e-12; ++i)
        steps.push_back({ sequence.getSection(i).startBeat, sequence.getSection(i).bpm });

    return steps;
}

TEST_F(TempoRampTest, ChangesRebuildOnlyTheSectionsAfterThemAsAWholeRebuildWould)
{
    // Inserts, changes (ramps among them) and removals; after each, the
    // sections kept and rebuilt must be what a fresh copy's whole rebuild gives.
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4 }, { 9, 90.0, 3, 4, true }, { 21, 140.0, 7, 8 } });
    const auto sameAsWholeRebuild = [&](const char* step) {
        // The copy works out its sections from the settings from scratch, which makes it the
        // reference for the map that has been changed piece by piece.
        const TempoSequence whole(*sequence);
        ASSERT_EQ(sequence->getNumSections(), whole.getNumSections()) << step;
        for (int i = 0; i < whole.getNumSections(); ++i)
        {
            const TempoSection &a = sequence->getSection(i), &b = whole.getSection(i);
            // Exact comparison is intended: the rebuilt sections must come from the same
            // arithmetic, started from the same kept values, and a tolerance would hide a drift
            // that grows with each change.
            EXPECT_TRUE(a.bpm == b.bpm && a.startTime == b.startTime && a.startBeat == b.startBeat
                        && a.secondsPerBeat == b.secondsPerBeat && a.ppqStart == b.ppqStart
                        && a.barStartTime == b.barStartTime && a.barStartOffset == b.barStartOffset
                        && a.startBar == b.startBar && a.numerator == b.numerator
                        && a.previousNumerator == b.previousNumerator && a.denominator == b.denominator)
                << step << ", section " << i;
        }
        for (int i = 0; i < whole.getNumTempos(); ++i)
            EXPECT_EQ(sequence->getTempo(i)->getEndTime(), whole.getTempo(i)->getEndTime()) << step << " " << i;
    };

    // The times jump about, so that some inserts land behind what is there and others in front of
    // it. With them the share of sections that are kept changes from nearly all to few.
    for (double time : { 30.0, 3.0, 7.7, 12.0, 1.0 })
    {
        auto setting = sequence->insertTempoAtTime(time, nullptr);
        ASSERT_NE(setting, nullptr);
        sameAsWholeRebuild("insert");
        // Gives between 67 bpm for 1.0 s and 270 bpm for 30.0 s, inside the allowed range, so that
        // clamping does not make different steps alike.
        setting->setBpm(60.0 + time * 7.0, nullptr);
        sameAsWholeRebuild("bpm");
        // Settings inserted after 5 s also become ramps, which changes the number of sections as
        // well as their values.
        setting->set(setting->startBeat, setting->bpm, 5, 8, false, time > 5.0, nullptr, false);
        sameAsWholeRebuild("signature and ramp");
    }
    sequence->moveTempoStart(2, 1, nullptr);
    sameAsWholeRebuild("move");
    // A change to the first setting leaves no section in front of it that could be kept.
    sequence->getTempo(0)->setBpm(200.0, nullptr);
    sameAsWholeRebuild("first");
    for (int index : { 3, 1, sequence->getNumTempos() - 1 })
    {
        sequence->removeTempo(index, nullptr, false);
        sameAsWholeRebuild("remove");
    }
}

TEST_F(TempoRampTest, RampsBecomeStaircases)
{
    struct Case
    {
        double fromBpm, toBpm;
        int beats;
        size_t steps;
        double stepBeats;
        double bpmStep;
    };

    // Steps times step length gives the ramp's length: 20 * 0.8 and 64 * 0.25 are both 16 beats. A
    // rise of 20 bpm and a fall of 20 bpm over the same beats are not split alike, so both are
    // listed.
    const Case cases[] = {
        { 100.0, 120.0, 16, 20, 0.8, 1.0 },
        { 120.0, 100.0, 16, 64, 0.25, -0.3125 },
        { 50.0, 250.0, 100, 100, 1.0, 2.0 },
        { 60.0, 61.0, 16, 1, 16.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.fromBpm) + " -> " + std::to_string(c.toBpm));
        auto sequence = sequenceOf({ { 0, c.fromBpm, 4, 4, true }, { c.beats, c.toBpm, 4, 4 } });

        const auto steps = stepsOfFirstSetting(*sequence);
        ASSERT_EQ(steps.size(), c.steps);

        // Each step holds its tempo from its start, so the target is not reached inside the ramp.
        // From 100 to 120 bpm the last step starts at beat 15.2 with 119 bpm, and 120 begins with
        // the next setting.
        for (size_t j = 0; j < steps.size(); ++j)
        {
            EXPECT_NEAR(steps[j].startBeat, (double) j * c.stepBeats, 1e-9);
            EXPECT_NEAR(steps[j].bpm, c.fromBpm + (double) j * c.bpmStep, 1e-9);
        }

        // The next setting starts exactly on its beat, at its own tempo.
        const auto& last = sequence->getSection(sequence->getNumSections() - 1);
        EXPECT_NEAR(last.startBeat, c.beats, 1e-9);
        EXPECT_EQ(last.bpm, c.toBpm);
        // The start time is a sum over many short steps, and converting it back shows that they
        // add up to the whole number of beats.
        EXPECT_NEAR(sequence->timeToBeats(sequence->getTempo(1)->startTime), c.beats, 1e-9);
    }
}

// A ramp of just half a bpm produces no section at all. Its setting shrinks to no length, and the
// next one starts at 0 s although its start beat is 16.
TEST_F(TempoRampTest, AlmostFlatRampGivesWayToTheNextTempo)
{
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4, true }, { 16, 120.5, 4, 4 } });

    ASSERT_EQ(sequence->getNumSections(), 1);
    EXPECT_EQ(sequence->getSection(0).bpm, 120.5);
    EXPECT_EQ(sequence->getTempo(1)->startTime, 0.0);
    EXPECT_EQ(sequence->getTempo(0)->getEndTime(), 0.0);
    // Both settings start at 0.0 s, and the later one wins, because the first has already ended
    // there.
    EXPECT_EQ(sequence->getTempoAt(0.0), sequence->getTempo(1));
    // One minute at 120.5 bpm, counted from beat 0: the vanished ramp takes no beats with it
    // either.
    EXPECT_DOUBLE_EQ(sequence->timeToBeats(60.0), 120.5);
}

TEST_F(TempoRampTest, RampInsideTheSequenceKeepsItsBars)
{
    auto sequence = sequenceOf({ { 0, 100.0, 4, 4, true }, { 16, 120.0, 4, 4 } });

    int bar = 0;
    double beat = 0.0;
    // Beat 6 lies in the step of 107 bpm.
    sequence->timeToBarsBeats(sequence->beatsToTime(6.0), bar, beat);
    // Steps are 0.8 beats long, so beat 6 falls into step 7, at 107 bpm. The bar count ignores the
    // steps, since the signature is the same in each: 6 beats are bar 1, beat 2.
    EXPECT_EQ(bar, 1);
    EXPECT_NEAR(beat, 2.0, 1e-9);
    // Bar 4 begins at beat 16, exactly where the ramp ends, so both ways have to give the same
    // time.
    EXPECT_NEAR(sequence->barsBeatsToTime(4, 0.0), sequence->beatsToTime(16.0), 1e-9);
}

//==============================================================================
TEST_F(TempoSequenceLifetimeTest, SettingsOutlivingTheSequenceAreDetached)
{
    ReferencePtr<TempoSetting> kept;
    {
        auto sequence = sequenceOf({ { 0, 120.0, 4, 4 }, { 8, 90.0, 3, 4 } });
        // The counted reference keeps the setting alive when the map goes at the end of this
        // block.
        kept = sequence->getTempo(1);
        EXPECT_EQ(kept->sequence, sequence.get());
    }

    // The map has to clear this pointer when it is destroyed. Otherwise a setting still held by an
    // undo step or a panel row would point at freed memory.
    EXPECT_EQ(kept->sequence, nullptr);
    EXPECT_EQ(kept->getPrevious(), nullptr);
    EXPECT_EQ(kept->bpm, 90.0);
}

TEST_F(TempoSequenceLifetimeTest, CopiesAndAssignmentsOwnNewSettings)
{
    auto source = sequenceOf({ { 0, 120.0, 4, 4 }, { 8, 90.0, 3, 4, true, true }, { 20, 150.0, 6, 8 } });
    ReferencePtr<TempoSetting> replaced;

    TempoSequence copy(*source);
    // A copy belongs to no edit, even if its source does.
    EXPECT_EQ(copy.getEdit(), nullptr);
    ASSERT_EQ(copy.getNumTempos(), 3);

    TempoSequence assigned;
    replaced = assigned.getTempo(0);
    assigned = *source;
    // Assigning replaces the default setting that the map was built with, and the old one is
    // detached just as when a map is destroyed.
    EXPECT_EQ(replaced->sequence, nullptr);

    for (auto* s : { &copy, &assigned })
    {
        for (int i = 0; i < 3; ++i)
        {
            const auto* mine = s->getTempo(i);
            const auto* theirs = source->getTempo(i);
            // The settings must be new objects. Shared ones could point back to one map only, and
            // a change in one map would show in the other.
            EXPECT_NE(mine, theirs);
            EXPECT_EQ(mine->sequence, s);
            EXPECT_EQ(mine->startBeat, theirs->startBeat);
            EXPECT_EQ(mine->bpm, theirs->bpm);
            EXPECT_EQ(mine->triplets, theirs->triplets);
            EXPECT_EQ(mine->ramped, theirs->ramped);
            EXPECT_DOUBLE_EQ(mine->startTime, theirs->startTime);
        }

        EXPECT_EQ(s->getNumSections(), source->getNumSections());
        EXPECT_DOUBLE_EQ(s->timeToBeats(30.0), source->timeToBeats(30.0));
    }

    // With the source gone, both copies still have to answer, which they could not if they leaned
    // on its settings or sections.
    source.reset();
    EXPECT_DOUBLE_EQ(copy.barsBeatsToTime(7, 1.0), assigned.barsBeatsToTime(7, 1.0));
}

TEST_F(TempoSequenceLifetimeTest, SettingIsASelectableTempo)
{
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4 } });
    auto* setting = sequence->getTempo(0);

    EXPECT_TRUE(Selectable::isValid(setting));
    ASSERT_NE(setting->getSelectableClass(), nullptr);
    EXPECT_EQ(setting->getSelectableClass()->getClassName(), String("Tempo"));
    EXPECT_EQ(setting->getSelectableDescription(), String("Tempo"));
}

// The flag is held in memory for all maps together. Setting it through the class also writes the
// stored value, but a change to the stored value alone is not noticed until the next map is built.
TEST_F(TempoSequenceLifetimeTest, RemapFlagIsAMachineWideSetting)
{
    TempoSequence first;
    EXPECT_TRUE(TempoSequence::isRemapOnTempo());

    TempoSequence::setRemapOnTempo(false);
    // The fallback passed here is true, so false can only come from a value that was really
    // stored.
    EXPECT_FALSE(getAppSettingBool("remapOnTempo", true));

    setAppSetting("remapOnTempo", "1");
    EXPECT_FALSE(TempoSequence::isRemapOnTempo());
    TempoSequence second; // a new sequence reloads it
    EXPECT_TRUE(TempoSequence::isRemapOnTempo());
}

//==============================================================================
using TempoBatchTest = TempoTest;

// One scripted change to a map. For a removal just the beat matters, and the tempo and signature
// are ignored.
struct BatchStep
{
    int beat;
    double bpm;
    int numerator = 4;
    int denominator = 4;
    bool ramped = false;
    bool remove = false;
};

/** Changes the setting starting on the beat, or puts a new one there, or
    removes it, each through the sequence's usual direct paths. */
void applyStep(TempoSequence& sequence, const BatchStep& step)
{
    // This is the setting in force at the beat, which may have started earlier. Comparing its
    // start beat with the step's tells whether there is one to change or remove, or whether a new
    // one is needed.
    auto* current = sequence.getTempoAtBeat(step.beat);
    const int index = sequence.indexOf(current);

    if (step.remove)
    {
        // Without a setting of its own on that beat a removal does nothing, so the tempo in force
        // there is not taken away by mistake.
        if (current->startBeat == step.beat)
            sequence.removeTempo(index, nullptr, false);
    }
    else if (current->startBeat == step.beat)
    {
        current->set(step.beat, step.bpm, step.numerator, step.denominator, false, step.ramped, nullptr, false);
    }
    else
    {
        // The start beat and the ramp flag are set before the setting joins the map, so the
        // insertion is the one change the map sees. Placing it right after the setting in force
        // keeps the start beats rising.
        TempoSettingPtr setting(new TempoSetting(step.bpm, (short) step.numerator, (short) step.denominator, 0));
        setting->startBeat = step.beat;
        setting->ramped = step.ramped ? 1 : 0;
        sequence.insertTempo(setting, index + 1, nullptr, false);
    }
}

// Makes count steps at even distances whose values differ but can be repeated: 60 to 259 bpm,
// numerators 3 to 7, and eighths for each third step. Step 3, for example, has 60 + 111 = 171 bpm
// in 6/8. If ramps are asked for, the steps with an even index get one.
std::vector<BatchStep> rising(int count, int firstBeat, int gap, bool ramped)
{
    std::vector<BatchStep> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back(
            { firstBeat + i * gap, 60.0 + (i * 37) % 200, 3 + i % 5, i % 3 == 0 ? 8 : 4, ramped && i % 2 == 0 });
    return steps;
}

// Applies the same steps to two equal maps, one change by change and one inside a batch. The batch
// has to end in exactly the same map after a single rebuild.
TEST_F(TempoBatchTest, ABatchRebuildsOnceAndEndsAsChangeByChangeWould)
{
    struct Case
    {
        const char* name;
        std::vector<BatchStep> steps;
    };
    std::vector<Case> cases;
    cases.push_back({ "sorted", rising(40, 3, 5, false) });
    auto reversed = rising(40, 3, 5, false);
    std::reverse(reversed.begin(), reversed.end());
    cases.push_back({ "reversed", reversed });
    std::vector<BatchStep> interleaved;
    // Takes steps from both ends in turn, at beats 3, 198, 8, 193 and so on, so that new settings
    // keep landing between ones already there.
    for (int i = 0; i < 20; ++i)
    {
        interleaved.push_back(rising(40, 3, 5, true)[(size_t) i]);
        interleaved.push_back(rising(40, 3, 5, true)[(size_t) (39 - i)]);
    }
    cases.push_back({ "interleaved, ramps", interleaved });
    auto ramps = rising(30, 2, 17, true);
    ramps.push_back({ 0, 45.0, 7, 8, true });              // the first setting itself
    ramps.push_back({ 2 + 17 * 4, 0, 4, 4, false, true }); // removals among the changes
    ramps.push_back({ 2 + 17 * 29, 0, 4, 4, false, true });
    ramps.push_back({ 2 + 17 * 4, 250.0, 5, 4, true }); // back again
    cases.push_back({ "ramps, removals, first setting", ramps });

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The start setting is a ramp up to beat 1000, beyond the last step, so each inserted
        // setting cuts a ramp short and changes the stairs in front of it.
        auto oneByOne = sequenceOf({ { 0, 120.0, 4, 4, true }, { 1000, 90.0, 3, 4 } });
        auto batched = std::make_unique<TempoSequence>(*oneByOne);
        // Both counts are taken now, so that building and copying the maps are left out.
        const int batchedBefore = batched->getNumRebuildsDone();
        const int oneByOneBefore = oneByOne->getNumRebuildsDone();
        const int sectionsBefore = batched->getNumSections();

        for (const auto& step : c.steps)
            applyStep(*oneByOne, step);
        {
            const TempoSequence::ScopedRebuildBatch batch(*batched);
            {
                const TempoSequence::ScopedRebuildBatch nested(*batched);
                for (const auto& step : c.steps)
                    applyStep(*batched, step);
            }
            // The inner batch is over at this point. Had its end triggered the rebuild, the
            // section count would have changed already.
            EXPECT_EQ(batched->getNumSections(), sectionsBefore) << "held until the outer batch ends";
        }

        EXPECT_EQ(batched->getNumRebuildsDone() - batchedBefore, 1);
        // Makes sure that the direct path does rebuild about once per step. Without that, the
        // single rebuild of the batch would prove nothing.
        EXPECT_GE(oneByOne->getNumRebuildsDone() - oneByOneBefore, (int) c.steps.size() - 1);

        ASSERT_EQ(batched->getNumTempos(), oneByOne->getNumTempos());
        for (int i = 0; i < oneByOne->getNumTempos(); ++i)
        {
            const auto &a = *batched->getTempo(i), &b = *oneByOne->getTempo(i);
            // Settings carry derived times too, so a batch that rebuilt the sections but left the
            // settings' start or end times behind fails here.
            EXPECT_TRUE(a.startBeat == b.startBeat && a.bpm == b.bpm && a.numerator == b.numerator
                        && a.denominator == b.denominator && a.startTime == b.startTime
                        && a.getEndTime() == b.getEndTime() && a.sequence == batched.get())
                << "setting " << i;
        }
        ASSERT_EQ(batched->getNumSections(), oneByOne->getNumSections());
        for (int i = 0; i < oneByOne->getNumSections(); ++i)
        {
            const TempoSection &a = batched->getSection(i), &b = oneByOne->getSection(i);
            EXPECT_TRUE(a.bpm == b.bpm && a.startTime == b.startTime && a.startBeat == b.startBeat
                        && a.ppqStart == b.ppqStart && a.barStartTime == b.barStartTime
                        && a.barStartOffset == b.barStartOffset && a.startBar == b.startBar
                        && a.numerator == b.numerator && a.previousNumerator == b.previousNumerator
                        && a.denominator == b.denominator && a.triplets == b.triplets)
                << "section " << i;
        }
        for (double time : { 0.0, 3.3, 41.0, 250.0 })
            EXPECT_EQ(batched->timeToBeats(time), oneByOne->timeToBeats(time)) << time;
    }
}

// Opening and closing a batch must cost nothing by itself, and it must not leave the map in its
// waiting state, which the change afterwards would show.
TEST_F(TempoBatchTest, ABatchWithNothingToRebuildRebuildsNothing)
{
    auto sequence = sequenceOf({ { 0, 120.0, 4, 4 }, { 8, 90.0, 3, 4 } });
    const int before = sequence->getNumRebuildsDone();
    {
        const TempoSequence::ScopedRebuildBatch batch(*sequence);
    }
    EXPECT_EQ(sequence->getNumRebuildsDone(), before);
    sequence->getTempo(1)->setBpm(100.0, nullptr);
    EXPECT_EQ(sequence->getNumRebuildsDone(), before + 1) << "rebuilds run again once the batch is over";
}

/** Every stored and derived value of two maps is the same, bit for bit. */
void expectSameMap(const TempoSequence& a, const TempoSequence& b)
{
    // A failure here leaves this function at once, so the loops below do not index past the
    // shorter map. The calling test goes on.
    ASSERT_EQ(a.getNumTempos(), b.getNumTempos());
    for (int i = 0; i < a.getNumTempos(); ++i)
    {
        const auto &x = *a.getTempo(i), &y = *b.getTempo(i);
        EXPECT_TRUE(x.startBeat == y.startBeat && x.bpm == y.bpm && x.numerator == y.numerator
                    && x.denominator == y.denominator && x.ramped == y.ramped && x.startTime == y.startTime
                    && x.getEndTime() == y.getEndTime())
            << "setting " << i;
    }
    ASSERT_EQ(a.getNumSections(), b.getNumSections());
    for (int i = 0; i < a.getNumSections(); ++i)
    {
        const TempoSection &x = a.getSection(i), &y = b.getSection(i);
        EXPECT_TRUE(x.bpm == y.bpm && x.startTime == y.startTime && x.startBeat == y.startBeat
                    && x.ppqStart == y.ppqStart && x.barStartTime == y.barStartTime
                    && x.barStartOffset == y.barStartOffset && x.startBar == y.startBar && x.numerator == y.numerator
                    && x.previousNumerator == y.previousNumerator && x.denominator == y.denominator)
            << "section " << i;
    }
}

// One map rebuilds fully after each change, the other just as far as the next change needs. Before
// each step both must give identical answers up to that step's beat, and when the limit ends the
// maps must be the same.
TEST_F(TempoBatchTest, ALimitedBuildAnswersUpToItsBeatAndEndsAsAWholeOne)
{
    // A long map whose tail the changes fall in front of: each change would
    // otherwise work the whole tail out again.
    struct Case
    {
        const char* name;
        std::vector<BatchStep> steps;
    };
    std::vector<Case> cases;
    cases.push_back({ "into the middle", rising(40, 3, 5, false) });
    cases.push_back({ "ramps", rising(40, 2, 3, true) });
    // The map's own settings stand on each fourth beat up to 596, so these steps change existing
    // settings instead of inserting new ones. Beats 200, 260 and 400 are such places as well, 202
    // is not.
    auto onExisting = rising(40, 4, 4, false); // falls on the beats of the map's own settings
    onExisting.push_back({ 200, 0, 4, 4, false, true });
    onExisting.push_back({ 202, 0, 4, 4, false, true }); // nothing there: no rebuild
    onExisting.push_back({ 260, 77.0, 5, 4, true });
    onExisting.push_back({ 260, 77.0, 5, 4, true }); // the same again: no rebuild either
    onExisting.push_back({ 400, 33.0, 4, 4 });
    cases.push_back({ "on existing settings, a removal", onExisting });
    auto backwards = rising(20, 3, 5, true);
    std::reverse(backwards.begin(), backwards.end());
    cases.push_back({ "out of order", backwards });

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 150 settings, each one bar or less apart in many signatures, with a ramp at each fifth,
        // give a long tail behind the changes.
        std::vector<Change> map { { 0, 120.0, 4, 4, true } };
        for (int i = 1; i < 150; ++i)
            map.push_back({ i * 4, 50.0 + (i * 53) % 240, 2 + i % 6, i % 4 == 0 ? 8 : 4, i % 5 == 0 });
        auto whole = sequenceFrom(sequenceXml(map));
        auto limited = std::make_unique<TempoSequence>(*whole);
        bool heldBack = false;
        {
            TempoSequence::ScopedBuildLimit limit(*limited);
            for (size_t i = 0; i < c.steps.size(); ++i)
            {
                const double beat = c.steps[i].beat;
                // Asks at the start, halfway, just before, on and just after the coming step's
                // beat. The last two matter most, since the limit was set to exactly this beat.
                for (double b : { 0.0, beat * 0.5, beat - 0.25, beat, beat + 0.5 })
                {
                    const double time = whole->beatsToTime(b);
                    // Answers have to match exactly. If the time is already wrong the test stops,
                    // because the checks below use that same time.
                    ASSERT_EQ(limited->beatsToTime(b), time) << "step " << i << ", beat " << b;
                    EXPECT_EQ(limited->timeToBeats(time), whole->timeToBeats(time)) << "step " << i;
                    EXPECT_EQ(limited->getBpmAt(time), whole->getBpmAt(time)) << "step " << i;
                    int barA = 0, barB = 0;
                    double beatA = 0.0, beatB = 0.0;
                    limited->timeToBarsBeats(time, barA, beatA);
                    whole->timeToBarsBeats(time, barB, beatB);
                    EXPECT_TRUE(barA == barB && beatA == beatB) << "step " << i << ", beat " << b;
                }

                // Set before the change, because the change is what starts the rebuild. The limit
                // is the next step's beat, as the next round asks there. The last step has no
                // successor, so an infinite limit lets it build everything.
                limit.setLimit(i + 1 < c.steps.size() ? (double) c.steps[i + 1].beat : HUGE_VAL);
                applyStep(*whole, c.steps[i]);
                applyStep(*limited, c.steps[i]);
                // Fewer sections than in the full map show that a tail was really left out at
                // least once. Without this the test would also pass if the limit had no effect.
                heldBack = heldBack || limited->getNumSections() < whole->getNumSections();
            }
        }
        EXPECT_TRUE(heldBack) << "the tail was never left for later";
        // The limit object is gone by now, so nothing may be left unbuilt.
        expectSameMap(*limited, *whole);
    }

    // building everything on the way keeps the limit for what follows
    auto whole = sequenceOf({ { 0, 120.0, 4, 4 }, { 40, 90.0, 3, 4 }, { 80, 150.0, 4, 4 } });
    auto limited = std::make_unique<TempoSequence>(*whole);
    {
        TempoSequence::ScopedBuildLimit limit(*limited);
        limit.setLimit(10.0);
        for (auto* s : { whole.get(), limited.get() })
            s->getTempo(0)->setBpm(100.0, nullptr);
        // At 100 bpm the full map moves beat 80 from 46.67 s to 50.67 s. The limited map stopped
        // near beat 10 and has not worked this out, and the difference is expected.
        EXPECT_NE(limited->getTempo(2)->startTime, whole->getTempo(2)->startTime) << "left unbuilt";
        limit.buildAll();
        expectSameMap(*limited, *whole);
        for (auto* s : { whole.get(), limited.get() })
            s->getTempo(0)->setBpm(110.0, nullptr);
        // After building everything the limit of 10 beats still holds, so the next change leaves
        // the tail out again.
        EXPECT_LT(limited->getNumSections(), whole->getNumSections());
    }
    // Nothing asked for the tail since the last change, so it is the end of the limit's scope that
    // has to complete it.
    expectSameMap(*limited, *whole);
}
} // namespace
