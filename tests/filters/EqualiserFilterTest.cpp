/*
 * Tests the cubic curve and the equaliser filter: the sound it makes, its properties, its XML
 * form, its response curve and the way it redesigns bands. Most tests get a prepared filter from
 * makeEq(), change it through properties or parameters, then push blocks through applyToBuffer()
 * or ask getResponseDbAt(). A parameter change only marks its band as pending; the band is
 * designed at the next block, and the response is measured when it is asked for, so the order of
 * those calls decides what a test sees. The last two run blocks under automation, one of them on a
 * second thread.
 */
#include "filters/CubicPointCurve.h"
#include "filters/EqualiserFilter.h"
#include "filters/FilterList.h"
#include "library/core/XmlParser.h"
#include "misc/Utilities.h"
#include "model/AutomationRecordManager.h"
#include "model/Edit.h"
#include "playback/PlayHead.h"
#include "playback/SampleBuffer.h"
#include "playback/TransportControl.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace VOKA;

namespace
{
constexpr double pi = 3.1415926535897932384626433832795;

/** Counts what the filter tells its listeners. */
class CountingEqualiser : public EqualiserFilter
{
public:
    int changes = 0;
    void changed() override
    {
        ++changes;
        EqualiserFilter::changed();
    }
};

std::unique_ptr<XmlElement> parse(const char* xml)
{
    XmlParser parser { String(xml) };
    return std::unique_ptr<XmlElement>(parser.getDocumentElement());
}

// Without xml the filter gets its defaults. The count is cleared last, so the restoring and
// preparing above it do not show up in a test's number of changes.
ReferencePtr<CountingEqualiser> makeEq(const char* xml = nullptr, double rate = 44100.0)
{
    ReferencePtr<CountingEqualiser> eq = new CountingEqualiser();
    auto e = xml != nullptr ? parse(xml) : nullptr;
    eq->restoreFromXml(e.get());
    eq->cancelDeferredUpdate();
    eq->initialiseForPlayback(0.0, rate, 512);
    eq->changes = 0;
    return eq;
}

/** A sine through the filter in 512-sample blocks for a second: the gain of
    its last half second in dB. */
double sineGainDb(AudioFilter& f, double hz, double rate = 44100.0)
{
    // Blocks start at 0, 512 and so on up to 44032 at 44100 Hz. Only those starting at or after
    // 22050 are measured, the first being 22528, so the filter's start-up has died away.
    const int total = (int) rate, block = 512;
    double in = 0.0, out = 0.0;
    SampleBuffer b(2, block);
    for (int start = 0; start < total; start += block)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* s = b.getWritePointer(c);
            for (int i = 0; i < block; ++i)
                s[i] = (float) (0.5 * std::sin(2.0 * pi * hz * (start + i) / rate));
        }
        // The filter works in place, so the input has to be summed before the call and the output
        // after it.
        if (start >= total / 2)
            for (int i = 0; i < block; ++i)
                in += b.getReadPointer(0)[i] * (double) b.getReadPointer(0)[i];
        f.applyToBuffer(&b, 0, block, nullptr, 0.0, 0.0);
        if (start >= total / 2)
            for (int i = 0; i < block; ++i)
                out += b.getReadPointer(0)[i] * (double) b.getReadPointer(0)[i];
    }
    // A ratio of energies takes 10 * log10: doubling the amplitude makes it 4, or about 6.02 dB.
    return 10.0 * std::log10(out / in);
}

void fillNoise(SampleBuffer& b, std::uint32_t seed)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        float* s = b.getWritePointer(c);
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            // The product wraps at 32 bits by unsigned arithmetic. Dropping the low 8 bits leaves
            // 24, which scale to the range from -0.5 up to but not including 0.5.
            seed = seed * 1664525u + 1013904223u;
            s[i] = (float) ((seed >> 8) / 16777216.0 - 0.5);
        }
    }
}
} // namespace

//==============================================================================
TEST(CubicPointCurveTest, PointsEndsAndInterpolation)
{
    CubicPointCurve curve;
    EXPECT_EQ(curve.getValueAt(0.3f), 0.0f);

    // Points go in out of order and are kept sorted by x. Setting x = 0.5 a second time replaces
    // its y, which leaves three.
    curve.setPoint(0.5f, 2.0f);
    curve.setPoint(0.1f, 1.0f);
    curve.setPoint(0.9f, 4.0f);
    curve.setPoint(0.5f, 3.0f); // replaces
    ASSERT_EQ(curve.getNumPoints(), 3);
    EXPECT_EQ(curve.getX(0), 0.1f);
    EXPECT_EQ(curve.getX(1), 0.5f);
    EXPECT_EQ(curve.getY(1), 3.0f);

    EXPECT_EQ(curve.getValueAt(0.0f), 1.0f); // held flat before the first point
    EXPECT_EQ(curve.getValueAt(0.9f), 4.0f);
    EXPECT_EQ(curve.getValueAt(5.0f), 4.0f);
    EXPECT_FLOAT_EQ(curve.getValueAt(0.1f), 1.0f); // through the points
    // Between points the curve is a cubic over four neighbouring y values: the check at 0.3
    // expects 1.875, where a straight line from 1 to 3 would give 2. With no point before the
    // first, that point stands in for its own neighbour, hence y0 = y1.
    EXPECT_FLOAT_EQ(curve.getValueAt(0.5f), 3.0f);
    // between 0.1 and 0.5 at t = 0.5: y0 = y1 = 1, y2 = 3, y3 = 4
    // a0 = 4 - 3 - 1 + 1 = 1, a1 = 1 - 1 - 1 = -1, a2 = 3 - 1 = 2
    EXPECT_NEAR(curve.getValueAt(0.3f), 0.125f - 0.25f + 1.0f + 1.0f, 1e-5f);

    curve.removePoint(1);
    EXPECT_EQ(curve.getNumPoints(), 2);
    curve.clear();
    EXPECT_EQ(curve.getNumPoints(), 0);
    EXPECT_EQ(curve.getValueAt(0.5f), 0.0f);
}

//==============================================================================
TEST(EqualiserFilterTest, ANewOneFromTheManagerPassesAudioBitForBit)
{
    auto f = FilterManager::createNewFilter("4bandEq");
    auto* eq = dynamic_cast<EqualiserFilter*>(f.get());
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->getName(), "4-Band Equaliser");
    EXPECT_EQ(eq->getNumParameters(), 12);
    EXPECT_EQ(eq->getParameter(0)->getName(), "Low-pass freq");
    EXPECT_EQ(eq->getParameter(11)->getName(), "High-pass Q");
    EXPECT_EQ(eq->getSelectableClass()->getClassName(), "4-Band Equaliser");
    eq->initialiseForPlayback(0.0, 44100.0, 512);

    SampleBuffer in(2, 512);
    fillNoise(in, 7);
    SampleBuffer out(in);
    // The buffer is run through again and again, so even a tiny error per pass would add up and
    // show.
    for (int k = 0; k < 4; ++k)
        eq->applyToBuffer(&out, 0, 512, nullptr, 0.0, 0.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(out.getReadPointer(c)[i], in.getReadPointer(c)[i]);
    eq->releaseFromPlayback();
}

TEST(EqualiserFilterTest, AMidBandRaisesItsFrequencyAsTheCurveSays)
{
    auto eq = makeEq();
    eq->setPropertyValue("mid gain 1", "6");
    EXPECT_EQ(eq->changes, 1);
    EXPECT_NEAR(sineGainDb(*eq, 3000.0), 6.0, 0.1);
    EXPECT_NEAR(eq->getResponseDbAt(3000.0f), 6.0f, 0.1f);
    // Asking for the response measured the curve, which clears the flag.
    EXPECT_FALSE(eq->hasResponseChanged());
    EXPECT_NEAR(eq->getResponseDbAt(100.0f), 0.0f, 0.2f);
    // far away the band leaves the level alone
    EXPECT_NEAR(sineGainDb(*eq, 100.0), 0.0, 0.1);
}

TEST(EqualiserFilterTest, EachBandShapesItsOwnRegionAndTheCurveAgrees)
{
    struct Case
    {
        const char* property;
        double atHz, elsewhereHz;
    } cases[] = {
        { "low gain", 40.0, 5000.0 },    // shelf below 80 Hz
        { "high gain", 20000.0, 200.0 }, // shelf above 17 kHz
        { "mid gain 2", 5000.0, 60.0 },  // peak
    };
    for (auto& c : cases)
    {
        auto eq = makeEq();
        eq->setPropertyValue(c.property, "6");
        const double measured = sineGainDb(*eq, c.atHz);
        // Only a lower bound is set here, as the test frequency need not be where the band has its
        // full 6 dB; the next check ties the curve to the measured figure within 0.25 dB.
        EXPECT_GT(measured, 4.0) << c.property;
        EXPECT_NEAR(eq->getResponseDbAt((float) c.atHz), measured, 0.25) << c.property;
        EXPECT_NEAR(sineGainDb(*eq, c.elsewhereHz), 0.0, 0.3) << c.property;
        EXPECT_NEAR(eq->getResponseDbAt((float) c.elsewhereHz), 0.0, 0.3) << c.property;
    }
}

TEST(EqualiserFilterTest, PhaseInvertAloneNegates)
{
    // With the bands flat the inversion is the sole change, so the output must be the exact
    // negative.
    auto eq = makeEq("<FILTER type=\"4bandEq\" phaseInvert=\"1\"/>");
    EXPECT_TRUE(eq->isPhaseInverted());
    SampleBuffer in(2, 256);
    fillNoise(in, 3);
    SampleBuffer out(in);
    eq->applyToBuffer(&out, 0, 256, nullptr, 0.0, 0.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out.getReadPointer(c)[i], -in.getReadPointer(c)[i]);

    eq->setPropertyValue("phase invert", "0");
    EXPECT_EQ(eq->changes, 1);
    eq->setPropertyValue("phase invert", "0");
    EXPECT_EQ(eq->changes, 1);
    EXPECT_EQ(eq->getPropertyValue("phase invert"), "0");
}

TEST(EqualiserFilterTest, ValuesAreLimitedToTheirRanges)
{
    struct Case
    {
        const char* property;
        const char* value;
        const char* readBack;
    } cases[] = {
        { "low gain", "30", "20" },   { "mid Q 1", "0", "0.100000001" }, { "high frequency", "99999", "20000" },
        { "mid freq 2", "-5", "20" }, { "high Q", "2.5", "2.5" },        { "mid gain 2", "nan", "0" },
    };
    // A gain of 30 becomes 20, a frequency of -5 becomes 20, and NaN ends as 0. The read-back
    // 0.100000001 is the float nearest 0.1 written with nine digits.
    for (auto& c : cases)
    {
        auto eq = makeEq();
        eq->setPropertyValue(c.property, c.value);
        EXPECT_EQ(eq->getPropertyValue(c.property), c.readBack) << c.property;
    }

    // Values from XML pass the same limits: 10 Hz is raised to 20, -50 dB to -20, and a Q of 9 is
    // cut to 4.
    auto restored = makeEq("<FILTER type=\"4bandEq\" hiFreq=\"10\" loGain=\"-50\" midQ2=\"9\"/>");
    EXPECT_EQ(restored->getFrequencyParameter(EqualiserFilter::highBand)->getCurrentValue(), 20.0f);
    EXPECT_EQ(restored->getGainParameter(EqualiserFilter::lowBand)->getCurrentValue(), -20.0f);
    EXPECT_EQ(restored->getQParameter(EqualiserFilter::mid2Band)->getCurrentValue(), 4.0f);
}

TEST(EqualiserFilterTest, PropertiesTellListenersOnlyOfRealChanges)
{
    auto eq = makeEq();
    eq->setPropertyValue("mid freq 1", "3000"); // its default
    EXPECT_EQ(eq->changes, 0);
    eq->setPropertyValue("mid freq 1", "2000");
    EXPECT_EQ(eq->changes, 1);
    eq->setPropertyValue("reset", {});
    EXPECT_EQ(eq->changes, 2);
    EXPECT_EQ(eq->getPropertyValue("mid freq 1"), "3000");
    eq->setPropertyValue("reset", {});
    EXPECT_EQ(eq->changes, 3); // always, even when already flat
    // A name that holds no value, known or not, is answered with itself.
    EXPECT_EQ(eq->getPropertyValue("reset"), "reset");
    EXPECT_EQ(eq->getPropertyValue("no such thing"), "no such thing");
    eq->setPropertyValue("enabled", "0");
    EXPECT_EQ(eq->getPropertyValue("enabled"), "0");
}

TEST(EqualiserFilterTest, XmlRoundTripKeepsEveryBandAndItsCurve)
{
    auto eq = makeEq();
    const char* values[][2] = { { "low gain", "3.5" },  { "low frequency", "120" },    { "low Q", "0.7" },
                                { "mid gain 1", "-4" }, { "mid freq 1", "900" },       { "mid Q 1", "1.5" },
                                { "mid gain 2", "2" },  { "mid freq 2", "7000" },      { "mid Q 2", "3" },
                                { "high gain", "-6" },  { "high frequency", "12000" }, { "high Q", "0.3" },
                                { "phase invert", "1" } };
    for (auto& v : values)
        eq->setPropertyValue(v[0], v[1]);
    // A point on the curve shows that the automation is stored as well as the current value.
    eq->getGainParameter(EqualiserFilter::mid2Band)->getCurve().addPoint(1.0, 5.0f, nullptr);

    std::unique_ptr<XmlElement> xml(eq->createXml());
    EXPECT_EQ(xml->getAttribute("type"), "4bandEq");
    EXPECT_EQ(xml->getAttribute("hiFreq"), "12000");
    EXPECT_EQ(xml->getAttribute("phaseInvert"), "1");

    auto copy = makeEq();
    copy->restoreFromXml(xml.get());
    for (auto& v : values)
        EXPECT_EQ(copy->getPropertyValue(v[0]), eq->getPropertyValue(v[0])) << v[0];
    EXPECT_EQ(copy->getGainParameter(EqualiserFilter::mid2Band)->getCurve().getNumPoints(), 1);
    EXPECT_TRUE(copy->hasResponseChanged());

    // restoring without an element flattens
    copy->restoreFromXml(nullptr);
    EXPECT_EQ(copy->getPropertyValue("low gain"), "0");
    EXPECT_EQ(copy->getPropertyValue("phase invert"), "0");
}

TEST(EqualiserFilterTest, ParameterTexts)
{
    auto eq = makeEq();
    EXPECT_EQ(eq->getFrequencyParameter(0)->getTextForValue(80.4f), "80 Hz");
    EXPECT_EQ(eq->getGainParameter(1)->getTextForValue(-3.25f), dbToString(-3.25f, -96.0f, 2));
    EXPECT_EQ(eq->getQParameter(3)->getTextForValue(0.5f), "0.50");
}

TEST(EqualiserFilterTest, AMonoBufferUsesTheFirstChannelsSections)
{
    auto eq = makeEq();
    eq->setPropertyValue("mid gain 1", "6");
    eq->setPropertyValue("low gain", "-3");
    SampleBuffer mono(1, 256);
    fillNoise(mono, 11);
    eq->applyToBuffer(&mono, 0, 256, nullptr, 0.0, 0.0);
    EXPECT_EQ(mono.getNumChannels(), 1);
    // Only the bands with a gain run. In mono they use channel 0's section, and channel 1's must
    // stay without history.
    for (int b : { EqualiserFilter::lowBand, EqualiserFilter::mid1Band })
    {
        EXPECT_TRUE(eq->getBandFilter(b, 0).hasState());
        EXPECT_NE(eq->getBandFilter(b, 0).getState().y1, 0.0f);
        EXPECT_FALSE(eq->getBandFilter(b, 1).hasState());
    }
    // bands at 0 dB neither filter nor advance
    EXPECT_FALSE(eq->getBandFilter(EqualiserFilter::mid2Band, 0).hasState());

    // applyToBuffer() cuts a wider buffer down to the two channels that the sections serve, so a
    // caller loses the third.
    SampleBuffer wide(3, 64);
    eq->applyToBuffer(&wide, 0, 64, nullptr, 0.0, 0.0);
    EXPECT_EQ(wide.getNumChannels(), 2);
}

TEST(EqualiserFilterTest, ANewRateRedesignsAndAHighBandStaysStable)
{
    // Half of 22050 Hz is 11025 Hz, so both active bands are set above the highest frequency the
    // signal can hold; the output must still stay finite and bounded.
    auto eq =
        makeEq("<FILTER type=\"4bandEq\" midFreq1=\"20000\" midGain1=\"12\" hiFreq=\"20000\" hiGain=\"20\"/>", 22050.0);
    EXPECT_EQ(eq->getCurveSampleRate(), 22050.0);
    SampleBuffer b(2, 512);
    double energy = 0.0;
    for (int k = 0; k < 200; ++k)
    {
        fillNoise(b, (std::uint32_t) k + 1);
        eq->applyToBuffer(&b, 0, 512, nullptr, 0.0, 0.0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE(std::isfinite(b.getReadPointer(c)[i])) << k;
                energy += b.getReadPointer(c)[i] * (double) b.getReadPointer(c)[i];
            }
    }
    // 200 blocks of 512 samples in two channels. The noise has a mean square of about 1/12, so 100
    // allows a rise of about 31 dB.
    EXPECT_LT(energy / (200.0 * 1024.0), 100.0); // bounded: not running away
    EXPECT_TRUE(std::isfinite(eq->getResponseDbAt(10000.0f)));
    EXPECT_LE(eq->getResponseDbAt(10000.0f), 20.0f);
}

TEST(EqualiserFilterTest, AFlatEqualiserAnswersZeroAndKeepsItsFlag)
{
    auto eq = makeEq();
    for (float hz : { 20.0f, 1000.0f, 3000.0f, 15000.0f, 22000.0f })
        EXPECT_EQ(eq->getResponseDbAt(hz), 0.0f);
    // With no band active the answer is 0 without a measurement, so the flag stays set and the
    // curve stays empty.
    EXPECT_TRUE(eq->hasResponseChanged());
    EXPECT_EQ(eq->getResponseCurve().getNumPoints(), 0);

    eq->setPropertyValue("mid gain 1", "6");
    eq->getResponseDbAt(1000.0f);
    EXPECT_FALSE(eq->hasResponseChanged());
    EXPECT_EQ(eq->getResponseCurve().getNumPoints(), 214);
    EXPECT_FLOAT_EQ(eq->getResponseCurve().getX(213), 509.0f / 512.0f);
    // the limits keep the curve between -40 and +20 dB
    eq->setPropertyValue("mid gain 1", "20");
    eq->setPropertyValue("mid gain 2", "20");
    eq->setPropertyValue("mid freq 2", "3000");
    // Two bands of +20 dB at 3000 Hz, the first one's default, would add up to 40; the answer is
    // held at 20.
    EXPECT_NEAR(eq->getResponseDbAt(3000.0f), 20.0f, 0.01f);
}

TEST(EqualiserFilterTest, AParameterChangeRedesignsOnlyItsBandAtTheNextBlock)
{
    auto eq = makeEq("<FILTER type=\"4bandEq\" loGain=\"2\" midGain1=\"3\" midGain2=\"-2\" hiGain=\"-2\"/>");
    // makeEq() may already have designed bands, so the test compares with these counts instead of
    // fixed numbers.
    int before[4];
    for (int b = 0; b < 4; ++b)
        before[b] = eq->getNumBandDesigns(b);

    // what the automation does between blocks
    eq->getFrequencyParameter(EqualiserFilter::mid2Band)->setValue(6000.0f, false);
    // Setting the value only marks the band; the design waits for applyToBuffer(), which then
    // clears the mark.
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(eq->isBandUpdatePending(b), b == EqualiserFilter::mid2Band) << b;
    EXPECT_TRUE(eq->hasResponseChanged());

    SampleBuffer buffer(2, 512);
    fillNoise(buffer, 5);
    eq->applyToBuffer(&buffer, 0, 512, nullptr, 0.0, 0.0);
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_EQ(eq->getNumBandDesigns(b), before[b] + (b == EqualiserFilter::mid2Band ? 1 : 0)) << b;
        EXPECT_FALSE(eq->isBandUpdatePending(b));
    }
}

namespace
{
/** An equaliser on a list over a constant source, played with automation read. */
struct EqAutomationFixture : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    PlayHead& playHead = *PlayHead::getInstance();
    std::unique_ptr<Edit> edit = std::make_unique<Edit>(MediaObjectPtr());
    FilterList list;
    ReferencePtr<EqualiserFilter> eq { new EqualiserFilter() };
    std::unique_ptr<AudioNode> node;

    void SetUp() override
    {
        // The fixture owns the edit and lends it to the transport, so TearDown() must take it away
        // again before the edit is destroyed.
        TransportControl::getInstance()->setEdit(edit.get());
        AutomationRecordManager::getInstance()->setReadEnabled(true);
        eq->restoreFromXml(parse("<FILTER type=\"4bandEq\" loGain=\"2\" midGain1=\"3\" hiGain=\"-2\"/>").get());
        list.insertFilter(eq.get(), -1);
        // Two points at 0.5 s make a step: the frequency holds at 3000 Hz and then drops at once
        // to 1000 Hz.
        auto& curve = eq->getFrequencyParameter(EqualiserFilter::mid1Band)->getCurve();
        curve.addPoint(0.0, 3000.0f, nullptr);
        curve.addPoint(0.5, 3000.0f, nullptr);
        curve.addPoint(0.5, 1000.0f, nullptr);
        eq->cancelDeferredUpdate();
        playHead.play(0.0, 1000.0, false);
    }

    void TearDown() override
    {
        // The node is released and deleted while the list and the filter it was built from still
        // exist. Pending messages are sent last, before the members go.
        if (node != nullptr)
            node->releaseResources();
        node.reset();
        playHead.stop();
        TransportControl::getInstance()->setEdit(nullptr);
        pump.dispatchPending();
    }
};
} // namespace

TEST_F(EqAutomationFixture, AnAutomatedFrequencyRedesignsOnlyItsBand)
{
    AudioFilter::beginAudioNodeBuild();
    node.reset(list.createAudioNodes(new filtertest::ConstantNode(), false));
    node->prepareToPlay(0.0, 44100.0, 512);
    const double blockSeconds = 512 / 44100.0;
    SampleBuffer buffer(2, 512);
    auto render = [&](int k) {
        node->renderBlock(k * blockSeconds, (k + 1) * blockSeconds, &buffer, 0, 512, nullptr, 0.0, false);
    };
    // A block lasts 512 / 44100 = 0.01161 s, so k = 43: that block runs from 0.499 s to 0.511 s
    // and contains the step.
    const int k = (int) (0.5 / blockSeconds);
    for (int i = 0; i <= k; ++i)
        render(i);
    int before[4];
    for (int b = 0; b < 4; ++b)
        before[b] = eq->getNumBandDesigns(b);
    EXPECT_EQ(eq->getFrequencyParameter(EqualiserFilter::mid1Band)->getCurrentValue(), 1000.0f);
    // Block k took on the new value but left its band pending. Block k + 1 designs it once, and k
    // + 2 must not do so again, as the value no longer moves.
    EXPECT_TRUE(eq->isBandUpdatePending(EqualiserFilter::mid1Band));
    render(k + 1);
    render(k + 2);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(eq->getNumBandDesigns(b), before[b] + (b == EqualiserFilter::mid1Band ? 1 : 0)) << b;
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(std::isfinite(buffer.getReadPointer(0)[i]));
}

TEST(EqualiserRealtimeTest, AutomatedBlocksAllocateNothingWhileTheEditorMeasures)
{
    auto eq = makeEq("<FILTER type=\"4bandEq\" loGain=\"2\" midGain1=\"3\" midGain2=\"-2\" hiGain=\"-2\"/>");
    // stop is shared while both threads run, so it is atomic. allocations and finite are plain
    // because the main thread reads them only after join().
    std::atomic<bool> stop { false };
    std::uint64_t allocations = 0;
    bool finite = true;
    std::thread renderer([&] {
        SampleBuffer buffer(2, 512);
        std::uint32_t seed = 9;
        auto block = [&](int k) {
            // what automation does between blocks: every band moves
            eq->getFrequencyParameter(k % 4)->setValue(100.0f + (float) ((k * 37) % 15000), false);
            // Frequency, gain and Q go to three different bands in each block, and after four
            // blocks every band has had all three. The gain is 0 whenever k % 7 is 3, so bands
            // also switch off and on.
            eq->getGainParameter((k + 1) % 4)->setValue((float) ((k % 7) - 3), false);
            eq->getQParameter((k + 2) % 4)->setValue(0.3f + (float) (k % 5) * 0.5f, false);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    buffer.getWritePointer(c)[i] = (float) ((seed >> 8) / 16777216.0 - 0.5);
                }
            eq->applyToBuffer(&buffer, 0, 512, nullptr, 0.0, 0.0);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    finite = finite && std::isfinite(buffer.getReadPointer(c)[i]);
        };
        // Allocations made on first use are let through here; the counter starts after these eight
        // blocks.
        for (int k = 0; k < 8; ++k)
            block(k); // warm-up
        testsupport::AllocationCounter counter;
        for (int k = 8; k < 2008; ++k)
            block(k);
        allocations = counter.allocations();
        stop.store(true);
    });
    // the editor measures the curve over and over meanwhile
    int measured = 0;
    // The renderer's changes keep marking the response as changed, so the calls here measure again
    // while blocks are being processed.
    while (!stop.load())
    {
        EXPECT_TRUE(std::isfinite(eq->getResponseDbAt(1000.0f + (float) (measured % 50) * 300.0f)));
        ++measured;
    }
    renderer.join();
    eq->cancelDeferredUpdate();
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(finite);
    EXPECT_GT(measured, 0);
}
