/*
 * Checks the chorus filter through its property texts, its delay line sizes and the sound it
 * makes. Most audio tests build a filter, set properties, initialise it, pin the LFO phase and
 * then feed it clicks, reading the delay from where each echo lands. Others check that the dry
 * path is exact, that channel counts are handled, and that out-of-range or non-numeric values end
 * up within limits whether they come from a property or from XML.
 */
#include "filters/ChorusFilter.h"
#include "library/core/RandomGenerator.h"
#include "library/core/XmlParser.h"
#include "playback/SampleBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace VOKA;

namespace
{
// Returns the filter before initialise, so a test can still set properties that should be in force
// when it starts. Without XML the filter keeps its defaults.
ReferencePtr<ChorusFilter> makeChorus(const char* xml = nullptr)
{
    ReferencePtr<ChorusFilter> f = new ChorusFilter();
    if (xml != nullptr)
    {
        // The braces matter: with round brackets this line would declare a function instead of
        // making a parser.
        XmlParser parser { String(xml) };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        f->restoreFromXml(e.get());
    }
    // Drops any update that restoring has queued, so that it cannot arrive in the middle of a
    // test.
    f->cancelDeferredUpdate();
    return f;
}

constexpr double pi = 3.1415926535897932384626433832795;
} // namespace

TEST(ChorusFilterTest, DefaultsGiveTheDocumentedLine)
{
    auto f = makeChorus();
    f->initialise(44100.0, 512);
    EXPECT_EQ(f->getMaxDelayMs(), 24);
    // 24 ms at 44100 Hz is 1058.4 samples, kept as 1058. The buffer is 44 samples longer, about
    // one more millisecond.
    EXPECT_EQ(f->getDelayLineLength(), 1058);
    EXPECT_EQ(f->bufferLength, 1102);
    // At an amount of one half both gains are about 0.707, so their squares add up to 1.
    EXPECT_NEAR(f->getWetGain(), std::sin(pi / 4), 1e-6);
    EXPECT_NEAR(f->getDryGain(), std::sin(pi / 4), 1e-6);
    // The starting phase has no fixed value, so only its range is checked. Tests that need a known
    // phase set it after initialise.
    EXPECT_GE(f->getLfoPhase(), 0.0);
    EXPECT_LE(f->getLfoPhase(), 1.0);
    // A property text holds the number first and then the text to show, in quotes.
    EXPECT_EQ(f->getPropertyValue("delay"), "20\"20.0 ms\"");
    EXPECT_EQ(f->getPropertyValue("width"), "0.5\"50%\"");
    EXPECT_EQ(f->getPropertyValue("amount"), "0.5\"50% wet\"");
}

TEST(ChorusFilterTest, AmountZeroIsTheIdentity)
{
    auto f = makeChorus();
    f->setPropertyValue("amount", "0");
    f->initialise(44100.0, 512);
    EXPECT_EQ(f->getWetGain(), 0.0f);
    EXPECT_EQ(f->getDryGain(), 1.0f);
    SampleBuffer b(2, 4096);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            b.getWritePointer(c)[i] = std::sin(i * 0.01f + c);
    f->applyToBuffer(&b, 0, 4096, nullptr, 0.0, 0.0);
    // Compares exactly, without a tolerance, because a dry gain of 1 and a wet gain of 0 must
    // leave the samples untouched. Every 97th sample is enough to cover the buffer.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; i += 97)
            ASSERT_EQ(b.getReadPointer(c)[i], std::sin(i * 0.01f + c)) << c << " " << i;
}

/** Delay read from the wet output of a single click: where the echo of a click lands. */
static std::vector<float> delaysSeenFromClicks(ChorusFilter& f, int channel, int numChannels, double seconds)
{
    // a click every 2000 samples; the echo's centre of mass is the delay
    std::vector<float> delays;
    // The period is longer than the greatest delay measured here, about 1014 samples, so each echo
    // falls within its own click's buffer. Two seconds are 88200 samples, which gives 45 clicks.
    const int period = 2000, total = (int) (seconds * 44100.0);
    SampleBuffer b(numChannels, period);
    for (int start = 0; start < total; start += period)
    {
        b.clear();
        for (int c = 0; c < numChannels; ++c)
            b.getWritePointer(c)[0] = 1.0f;
        f.applyToBuffer(&b, 0, period, nullptr, 0.0, 0.0);
        double sum = 0, weighted = 0;
        // Starts at 1 to leave out the position of the click itself. An echo shared between two
        // samples gives a fraction: 0.25 at 882 and 0.75 at 883 comes to 882.75.
        for (int i = 1; i < period; ++i)
        {
            const float v = b.getReadPointer(channel)[i];
            sum += v;
            weighted += v * i;
        }
        // A buffer without a real echo is skipped, which also avoids dividing by a sum near zero.
        if (sum > 0.1)
            delays.push_back((float) (weighted / sum));
    }
    return delays;
}

TEST(ChorusFilterTest, DelaySwingsBetweenBaseAndDepthOncePerSecond)
{
    auto f = makeChorus();
    f->setPropertyValue("amount", "1");
    f->initialise(44100.0, 512);
    f->setLfoPhaseForTesting(0.0);
    auto delays = delaysSeenFromClicks(*f, 0, 1, 2.0);
    ASSERT_GT(delays.size(), 40u);
    float lo = 1e9f, hi = 0.0f;
    int argmin = 0;
    for (size_t i = 0; i < delays.size(); ++i)
    {
        if (delays[i] < lo)
        {
            lo = delays[i];
            argmin = (int) i;
        }
        hi = std::max(hi, delays[i]);
    }
    // The base of 20 ms is 882 samples, and the depth of 3 ms adds 132.3, which gives 1014.3 at
    // the far end.
    EXPECT_NEAR(lo, 882.0f, 2.0f);
    EXPECT_NEAR(hi, 1014.3f, 2.0f);
    // a click every 2000 samples: the next minimum comes about 22 clicks later
    float nextMin = 1e9f;
    int nextArg = 0;
    // One cycle is 44100 / 2000, about 22 clicks. The search runs from half a cycle to one and a
    // half cycles after the first minimum, so it can find neither that one again nor the one after
    // next.
    for (size_t i = (size_t) argmin + 11; i < delays.size() && i < (size_t) argmin + 33; ++i)
        if (delays[i] < nextMin)
        {
            nextMin = delays[i];
            nextArg = (int) i;
        }
    // The minimum is only known to the nearest click. A distance of 22 clicks gives 44000 and 23
    // gives 46000, and both pass; 21 gives 42000 and fails.
    EXPECT_NEAR((nextArg - argmin) * 2000.0, 44100.0, 2000.0);
}

TEST(ChorusFilterTest, HugePhaseStillSwings)
{
    auto f = makeChorus();
    f->setPropertyValue("amount", "1");
    f->initialise(44100.0, 512);
    f->setLfoPhaseForTesting(1.0e4);
    auto delays = delaysSeenFromClicks(*f, 0, 1, 2.0);
    ASSERT_FALSE(delays.empty());
    const auto [lo, hi] = std::minmax_element(delays.begin(), delays.end());
    // The full swing is 132.3 samples, so more than 120 shows that the LFO still runs through its
    // cycle. The next check shows that the phase of 10000 has been wrapped to below one turn.
    EXPECT_GT(*hi - *lo, 120.0f);
    EXPECT_LT(f->getLfoPhase(), 2.0 * pi);
}

TEST(ChorusFilterTest, WidthOnePutsTheRightSideHalfACycleAhead)
{
    auto f = makeChorus();
    f->setPropertyValue("amount", "1");
    f->setPropertyValue("width", "1");
    f->initialise(44100.0, 512);
    f->setLfoPhaseForTesting(0.0);
    auto left = delaysSeenFromClicks(*f, 0, 2, 1.0);
    // Starts the filter afresh and sets the same phase again, so that click i of the right run
    // meets the same LFO position as click i of the left run.
    f->deinitialise();
    f->initialise(44100.0, 512);
    f->setLfoPhaseForTesting(0.0);
    auto right = delaysSeenFromClicks(*f, 1, 2, 1.0);
    // The lists are compared pair by pair, so they must be equally long. The centre is 882 + 66.15
    // = 948.15 samples, and with opposite phases each pair should add up to about 1896.3.
    ASSERT_EQ(left.size(), right.size());
    // opposite phases: the two delays sum to twice the centre
    for (size_t i = 0; i < left.size(); ++i)
        EXPECT_NEAR(left[i] + right[i], 2.0f * (882.0f + 66.15f), 3.0f) << i;
}

TEST(ChorusFilterTest, ChannelCounts)
{
    auto f = makeChorus();
    f->initialise(44100.0, 512);
    SampleBuffer mono(1, 64);
    mono.clear();
    f->applyToBuffer(&mono, 0, 64, nullptr, 0.0, 0.0);
    EXPECT_EQ(mono.getNumChannels(), 1);
    SampleBuffer three(3, 64);
    three.clear();
    f->applyToBuffer(&three, 0, 64, nullptr, 0.0, 0.0);
    // The filter cuts a buffer of three channels down to two, while the mono buffer above keeps
    // its one.
    EXPECT_EQ(three.getNumChannels(), 2);
}

TEST(ChorusFilterTest, UnchangedValueSendsNoChangeAndHostileValuesStayInRange)
{
    // Counts the change notifications and passes each one on, so the filter still reacts as usual.
    struct CountingChorus : public ChorusFilter
    {
        int changes = 0;
        void changed() override
        {
            ++changes;
            ChorusFilter::changed();
        }
    };
    ReferencePtr<CountingChorus> f = new CountingChorus();
    f->initialise(44100.0, 512);
    // 3 is the default depth, so setting it again must not notify; 4 is a real change.
    f->setPropertyValue("depth", "3");
    EXPECT_EQ(f->changes, 0);
    f->setPropertyValue("depth", "4");
    EXPECT_EQ(f->changes, 1);

    struct Case
    {
        const char* property;
        const char* value;
        const char* shown;
    } cases[] = {
        { "depth", "-100", "0.100000001\"0.1 ms\"" },
        { "depth", "1e30", "20\"20.0 ms\"" },
        { "speed", "0", "0.100000001\"0.1 Hz\"" },
        { "speed", "nan", "0.100000001\"0.1 Hz\"" },
        { "delay", "-50", "0\"0.0 ms\"" },
        { "width", "7", "1\"100%\"" },
        { "amount", "-1", "0\"0% wet\"" },
    };
    // The cases run one after another on the same filter, so earlier settings stay in force. After
    // each one the delay line must still fit its buffer, even when the depth jumps from 0.1 to 20
    // ms without a new initialise.
    for (auto& c : cases)
    {
        f->setPropertyValue(c.property, c.value);
        EXPECT_EQ(f->getPropertyValue(c.property), c.shown) << c.property << " " << c.value;
        EXPECT_GT(f->getDelayLineLength(), 0);
        EXPECT_LE(f->getDelayLineLength(), f->bufferLength);
    }

    auto hostile = makeChorus("<FILTER type=\"chorus\" depthMs=\"-1e9\" speedHz=\"1e40\" width=\"nan\" mix=\"3\"/>");
    // Restoring treats a value that is not a number differently from one out of range: the width
    // goes back to its default of 0.5, while the others stop at their nearest limit.
    const auto s = hostile->getSettings();
    EXPECT_FLOAT_EQ(s.depthMs, 0.1f);
    EXPECT_FLOAT_EQ(s.speedHz, 10.0f);
    EXPECT_FLOAT_EQ(s.width, 0.5f);
    EXPECT_FLOAT_EQ(s.mix, 1.0f);
    std::unique_ptr<XmlElement> xml(hostile->createXml());
    // The limited value is what gets written, so the bad number does not survive a save. The
    // digits are 0.1 as a float prints it.
    EXPECT_EQ(xml->getAttribute("depthMs"), "0.100000001");
}
