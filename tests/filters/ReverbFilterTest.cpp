#include "filters/ReverbFilter.h"
#include "library/core/XmlParser.h"
#include "playback/SampleBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VOKA;

namespace
{
ReferencePtr<ReverbFilter> makeReverb(double rate = 44100.0)
{
    ReferencePtr<ReverbFilter> f = new ReverbFilter();
    f->cancelDeferredUpdate();
    f->initialiseForPlayback(0.0, rate, 512);
    return f;
}

/** Runs blocks of 512; an impulse on every channel at the first sample when asked. Energy per channel. */
std::vector<double> run(ReverbFilter& f, int channels, int blocks, bool impulse, float noise = 0.0f)
{
    std::vector<double> energy((size_t) channels, 0.0);
    SampleBuffer b(channels, 512);
    for (int k = 0; k < blocks; ++k)
    {
        b.clear();
        for (int c = 0; c < channels; ++c)
        {
            if (impulse && k == 0)
                b.getWritePointer(c)[0] = 1.0f;
            if (noise != 0.0f)
                for (int i = 0; i < 512; ++i)
                    b.getWritePointer(c)[i] = noise * (float) std::sin(i * 1.7 + k * 0.3 + c);
        }
        f.applyToBuffer(&b, 0, 512, nullptr, 0.0, 0.0);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                energy[(size_t) c] += (double) b.getReadPointer(c)[i] * b.getReadPointer(c)[i];
    }
    return energy;
}
} // namespace

TEST(ReverbFilterTest, LineLengthsFollowTheRateWithinBounds)
{
    struct Case
    {
        double rate;
        int firstLeftComb;
    } cases[] = { { 22050.0, 1113 }, { 44100.0, 1116 }, { 96000.0, 2429 }, { 192000.0, 4859 }, { 384000.0, 4859 } };
    for (auto& c : cases)
    {
        auto f = makeReverb(c.rate);
        EXPECT_EQ(f->getCombLength(0, 0), c.firstLeftComb) << c.rate;
    }
    auto f = makeReverb();
    EXPECT_EQ(f->getCombLength(1, 7), 1640);
    EXPECT_EQ(f->getAllPassLength(1, 3), 248);
}

TEST(ReverbFilterTest, TailDecaysAndFreezeHoldsIt)
{
    auto f = makeReverb();
    f->setDryLevel(0.0f);
    const double first = run(*f, 2, 40, true)[0];
    const double later = run(*f, 2, 40, false)[0];
    EXPECT_GT(first, 0.0);
    EXPECT_LT(later, first * 0.5);

    // freeze: over 5 s the tail keeps its energy, and loud input does not enter
    run(*f, 2, 3, true);
    f->setMode(1.0f);
    run(*f, 2, 4, false);
    const double stored = f->getStoredEnergy();
    const double held = run(*f, 2, 215, false)[0];
    ASSERT_GT(held, 0.0);
    // what the output carries swings a little with the phases of the eight loops
    EXPECT_NEAR(run(*f, 2, 215, false)[0] / held, 1.0, 0.05);
    EXPECT_NEAR(f->getStoredEnergy() / stored, 1.0, 0.01);
    f->setDryLevel(0.0f);
    EXPECT_NEAR(run(*f, 2, 215, false, 0.5f)[0] / held, 1.0, 0.05);
    EXPECT_NEAR(f->getStoredEnergy() / stored, 1.0, 0.01);

    f->setMode(0.0f);
    run(*f, 2, 86, false);
    EXPECT_LT(run(*f, 2, 86, false)[0], held * 0.1);
}

TEST(ReverbFilterTest, WidthRoutesEachSideAndMonoIgnoresIt)
{
    // a reverb fed only on the left still feeds both banks: compare the sides' wet sums
    auto wide = makeReverb();
    wide->setDryLevel(0.0f);
    auto narrow = makeReverb();
    narrow->setDryLevel(0.0f);
    narrow->setWidth(0.0f);
    SampleBuffer a(2, 4096), b(2, 4096);
    a.clear();
    b.clear();
    a.getWritePointer(0)[0] = b.getWritePointer(0)[0] = 1.0f;
    wide->applyToBuffer(&a, 0, 4096, nullptr, 0.0, 0.0);
    narrow->applyToBuffer(&b, 0, 4096, nullptr, 0.0, 0.0);
    // width 0: both channels carry the same mix of the two reverbs
    for (int i = 0; i < 4096; i += 13)
        ASSERT_FLOAT_EQ(b.getReadPointer(0)[i], b.getReadPointer(1)[i]) << i;
    // width 1: the left is outL times wet alone, so it differs from the right
    double diff = 0;
    for (int i = 0; i < 4096; ++i)
        diff += std::abs(a.getReadPointer(0)[i] - a.getReadPointer(1)[i]);
    EXPECT_GT(diff, 0.01);
    // and the narrow left is the average of the wide left and right
    for (int i = 0; i < 4096; i += 13)
        ASSERT_NEAR(b.getReadPointer(0)[i], 0.5f * (a.getReadPointer(0)[i] + a.getReadPointer(1)[i]), 1e-6f) << i;

    auto monoWide = makeReverb(), monoNarrow = makeReverb();
    monoNarrow->setWidth(0.0f);
    EXPECT_DOUBLE_EQ(run(*monoWide, 1, 20, true)[0], run(*monoNarrow, 1, 20, true)[0]);
}

TEST(ReverbFilterTest, QuietBlocksPassUntouchedOnceTheTailIsGone)
{
    auto f = makeReverb();
    f->setDryLevel(0.1f);
    run(*f, 2, 5, true);
    EXPECT_TRUE(f->isTailActive());
    for (int k = 0; k < 2000 && f->isTailActive(); ++k)
        run(*f, 2, 1, false);
    ASSERT_FALSE(f->isTailActive());
    SampleBuffer b(2, 512);
    for (int i = 0; i < 512; ++i)
        b.getWritePointer(0)[i] = b.getWritePointer(1)[i] = 1.0e-5f;
    f->applyToBuffer(&b, 0, 512, nullptr, 0.0, 0.0);
    EXPECT_EQ(b.getReadPointer(0)[100], 1.0e-5f);
}

TEST(ReverbFilterTest, PropertiesAndXml)
{
    auto f = makeReverb();
    EXPECT_EQ(f->getPropertyValue("room size"), "0.300000012\"3\"");
    EXPECT_EQ(f->getPropertyValue("mode"), "0\"Normal\"");
    // the texts are the gains alone: wet x 3, dry x 2
    f->setPropertyValue("wet mix", "0.33333334");
    f->setPropertyValue("dry mix", "0.25");
    EXPECT_EQ(f->getPropertyValue("wet mix"), "0.333333343\"+0.00 dB\"");
    EXPECT_EQ(f->getPropertyValue("dry mix"), "0.25\"-6.02 dB\"");
    f->setPropertyValue("wet mix", "0");
    EXPECT_EQ(f->getPropertyValue("wet mix"), "0\"-INF dB\"");
    f->setPropertyValue("width", "5");
    EXPECT_EQ(f->getWidth(), 1.0f);

    XmlParser parser { String("<FILTER type=\"reverb\" roomSize=\"7\" damp=\"-1\" wet=\"nan\" mode=\"1\"/>") };
    std::unique_ptr<XmlElement> e(parser.getDocumentElement());
    ReferencePtr<ReverbFilter> r = new ReverbFilter();
    r->restoreFromXml(e.get());
    r->cancelDeferredUpdate();
    EXPECT_EQ(r->getRoomSize(), 1.0f);
    EXPECT_EQ(r->getDamping(), 0.0f);
    EXPECT_FLOAT_EQ(r->getWetLevel(), 1.0f / 3.0f);
    EXPECT_EQ(r->getPropertyValue("mode"), "1\"Freeze\"");
    std::unique_ptr<XmlElement> xml(r->createXml());
    EXPECT_EQ(xml->getAttribute("roomSize"), "1");
}
