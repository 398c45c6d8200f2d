/*
 * Checks how a QuantisationType reads its name, rounds beats and times, and passes through XML and
 * copying. A type is an index into a list of 13 names, with 0 for "(none)", plus an amount from 0
 * to 1 that says how far a position moves towards the grid. Rounding a time also needs an edit,
 * whose tempo turns seconds into beats and back.
 */
#include "library/core/XmlElement.h"
#include "model/QuantisationType.h"
#include "tests/model/EditTestSupport.h"

#include <cmath>

using namespace VOKA;
using namespace edittest;

namespace
{
QuantisationType typeOf(const char* name, double amount = 1.0)
{
    QuantisationType q;
    q.setTypeFromName(name);
    q.setAmount(amount);
    return q;
}
} // namespace

TEST(QuantisationType, RoundsBeatsToTheGridWithTheAmount)
{
    struct Case
    {
        const char* type;
        double amount, beat, expected;
    };
    // The amount scales the move, not the grid: at 0.5, beat 0.04 has its nearest line at 0.0625,
    // 0.0225 away, and moves half of that to 0.05125. Beat 0.5 on the 1/3 grid is another half-way
    // case and goes earlier too.
    const Case cases[] = {
        { "1/16 beat", 1.0, 0.03, 0.0 },     { "1/16 beat", 1.0, 0.03125, 0.0 }, // half-way goes earlier
        { "1/16 beat", 1.0, 0.04, 0.0625 },  { "1/16 beat", 1.0, -0.04, -0.0625 }, { "1/16 beat", 0.5, 0.04, 0.05125 },
        { "1/4 beat", 1.0, 0.9, 1.0 },       { "(none)", 1.0, 0.123, 0.123 },      { "1 beat", 0.0, 0.4, 0.4 },
        { "1/3 beat", 1.0, 0.5, 1.0 / 3.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(typeOf(c.type, c.amount).roundBeat(c.beat), c.expected, 1e-12) << c.type << " " << c.beat;

    // Beat 0.02 would round to 0, so the first grid line is taken instead; 0.1 rounds to 0.125 in
    // the ordinary way.
    EXPECT_DOUBLE_EQ(typeOf("1/16 beat").roundBeatToNonZero(0.02), 0.0625);
    EXPECT_DOUBLE_EQ(typeOf("1/16 beat").roundBeatToNonZero(0.1), 0.125);
}

TEST(QuantisationType, IsActiveOnlyWithATypeAndSomeAmount)
{
    EXPECT_FALSE(typeOf("(none)").isActive());
    EXPECT_FALSE(typeOf("1/8 beat", 0.0).isActive());
    EXPECT_TRUE(typeOf("1/8 beat", 0.1).isActive());
}

TEST(QuantisationType, NamesMatchIgnoringCaseAndNoteForBeat)
{
    struct Case
    {
        const char* name;
        int index;
    };
    // The whole name has to match, so a plural, a trailing space or a missing unit gives index 0
    // rather than the closest type.
    const Case cases[] = { { "1/8 BEAT", 7 },  { "1/8 note", 7 },  { "1 Note", 12 },   { "1/5 beat", 0 },
                           { "", 0 },          { "(none)", 0 },    { "1/64 beat", 1 }, { "1/8 bote", 0 },
                           { "1/8 neat", 0 },  { "1/8 beats", 0 }, { "1/8", 0 },       { "(NONE)", 0 },
                           { "1/3 bEaT", 10 }, { "1/3 note ", 0 }, { "1@4 beat", 0 },  { "1/6 beat", 8 } };
    for (const auto& c : cases)
        EXPECT_EQ(typeOf(c.name).getTypeIndex(), c.index) << c.name;

    EXPECT_DOUBLE_EQ(typeOf("1/24 beat").getBeatFraction(), 1.0 / 24.0);
    EXPECT_EQ(QuantisationType::getAllTypeNames().size(), 13);
    EXPECT_EQ(QuantisationType::getAllTypeNames()[0], String("(none)"));
    // An accepted variant is not kept as typed: the name comes back in the list's own spelling.
    EXPECT_EQ(typeOf("1/9 NOTE").getTypeName(), String("1/9 beat"));
}

TEST(QuantisationType, RoundsTimesThroughTheEditTempo)
{
    auto edit = makeEdit(); // 120 bpm: a beat is 0.5 s
    const auto q = typeOf("1/4 beat");

    // 0.07 s is beat 0.14, nearest to 0.25, which is 0.125 s.
    EXPECT_DOUBLE_EQ(q.roundTimeToNearest(0.07, edit.get()), 0.125);
    EXPECT_DOUBLE_EQ(q.roundTimeUp(0.125, edit.get()), 0.125); // on the grid it stays
    EXPECT_DOUBLE_EQ(q.roundTimeUp(0.125 + 0.0005, edit.get()), 0.25);
    // Without an edit there is no tempo to convert with, so the time comes back unchanged.
    EXPECT_DOUBLE_EQ(q.roundTimeToNearest(0.07, nullptr), 0.07);
    EXPECT_DOUBLE_EQ(q.roundTimeToNearestNonZero(0.01, edit.get()), 0.125);
    // Half of the 0.025 s from 0.1 to 0.125.
    EXPECT_DOUBLE_EQ(typeOf("1/4 beat", 0.5).roundTimeToNearest(0.1, edit.get()), 0.1125);
}

TEST(QuantisationType, ElementWritesAndReadsWithTheAmountClamped)
{
    const auto q = typeOf("1/16 beat", 0.25);
    std::unique_ptr<XmlElement> e(q.createXml());
    EXPECT_EQ(toText(*e), String("<QUANTISATION type=\"1/16 beat\" amount=\"0.25\"/>"));

    struct Case
    {
        const char* text;
        int index;
        float amount;
    };
    const Case cases[] = {
        { "<QUANTISATION type=\"1/8 beat\" amount=\"1.7\"/>", 7, 1.0f },
        { "<QUANTISATION type=\"1/8 beat\" amount=\"-3\"/>", 7, 0.0f },
        { "<QUANTISATION type=\"1/8 beat\" amount=\"nan\"/>", 7, 0.0f },
        { "<QUANTISATION/>", 0, 1.0f },
        { "<quantisation type=\"1 beat\"/>", 12, 1.0f },
        { "<QUANTISATION type=\"1/16 NoTe\" amount=\"0.5\"/>", 4, 0.5f },
        { "<QUANTISATION type=\"1/16 notes\"/>", 0, 1.0f },
    };
    for (const auto& c : cases)
    {
        // Starts away from the defaults, so the cases with missing attributes show that they are
        // reset to "(none)" and 1.0 rather than left alone.
        QuantisationType read = typeOf("1/2 beat", 0.5);
        auto x = parse(c.text);
        read.restoreFromXml(x.get());
        EXPECT_EQ(read.getTypeIndex(), c.index) << c.text;
        EXPECT_EQ(read.getAmount(), c.amount) << c.text;
    }

    // Another tag or a null element is no quantisation at all, and here the old values stay.
    QuantisationType kept = typeOf("1/2 beat", 0.5);
    auto other = parse("<OTHER type=\"1 beat\"/>");
    kept.restoreFromXml(other.get());
    kept.restoreFromXml(nullptr);
    EXPECT_EQ(kept.getTypeIndex(), 11);
    EXPECT_EQ(kept.getAmount(), 0.5f);
}

TEST(QuantisationType, CopiesKeepTypeAndAmount)
{
    const auto q = typeOf("1/6 beat", 0.3);
    QuantisationType copy(q);
    QuantisationType assigned;
    assigned = q;
    for (const auto* c : { &copy, &assigned })
    {
        EXPECT_EQ(c->getTypeIndex(), 8);
        EXPECT_DOUBLE_EQ(c->getBeatFraction(), 1.0 / 6.0);
        EXPECT_EQ(c->getAmount(), 0.3f);
    }
}
