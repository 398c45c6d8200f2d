/*
 * Checks a filter that switches between low-pass and high-pass, by the sound it makes and by the
 * settings it reports. Sines and noise go through applyToBuffer block by block, and the output is
 * measured for gain, silence and clamping. A counter of designs shows that a change of frequency
 * or mode takes effect in the next processed block, and only when something really differs. The
 * remaining tests cover the limits of the frequency, saving and loading as XML, and creation by
 * type name.
 */
#include "filters/FilterManager.h"
#include "filters/LowPassFilter.h"
#include "filters/PitchShiftFilter.h"
#include "library/core/XmlParser.h"
#include "playback/SampleBuffer.h"
#include "tests/dsp/SignalHelpers.h"
#include "ui/PropertySet.h"
#include "tests/filters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
ReferencePtr<LowPassFilter> makeLowPass(const char* xml = nullptr)
{
    return filtertest::makeReadyFilter<LowPassFilter>(xml);
}

/** Runs `input` through both channels in 512-sample blocks; the left channel's output. */
std::vector<float> run(LowPassFilter& f, const std::vector<float>& input)
{
    // One buffer serves all blocks, while the filter keeps its state between them, so the output
    // is that of one unbroken signal.
    SampleBuffer b(2, 512);
    std::vector<float> out;
    const int n = (int) input.size();
    for (int pos = 0; pos < n; pos += 512)
    {
        // The last block may be short: 22050 samples make 43 full blocks and one of 34.
        const int len = std::min(512, n - pos);
        for (int c = 0; c < 2; ++c)
            std::copy(input.begin() + pos, input.begin() + pos + len, b.getWritePointer(c));
        f.applyToBuffer(&b, 0, len, nullptr, 0.0, 0.0);
        // Both channels get the same input, so any difference would mean that one channel's state
        // leaks into the other.
        for (int i = 0; i < len; ++i)
            EXPECT_EQ(b.getReadPointer(0)[i], b.getReadPointer(1)[i]);
        out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + len);
    }
    return out;
}

/** The steady gain in dB of a sine at `frequency` through the filter. */
double gainDb(LowPassFilter& f, double frequency)
{
    const int n = 22050;
    const auto out = run(f, dsptest::sine(frequency, 44100.0, n, 0.5));
    // The first 11025 samples, a quarter of a second, are left out so that the filter's settling
    // does not disturb the fit.
    const int skip = n / 2;
    // Relative to the input amplitude of 0.5: an output of 0.5 gives 0 dB, and one of about 0.354
    // gives -3.01 dB.
    return 20.0 * std::log10(dsptest::fitSine(out.data() + skip, n - skip, frequency, 44100.0).amplitude / 0.5);
}
} // namespace

TEST(LowPassFilterTest, ButterworthResponseAtOneKilohertzInEitherMode)
{
    struct Case
    {
        bool lowPass;
        double frequency, lowestDb, highestDb;
    };
    // A second-order Butterworth filter is 3.01 dB down at its corner and about 40 dB down a
    // decade into the stop band, hence the bounds around -3.01 and at -38. The floor of -200 fails
    // an output of pure silence, whose level is minus infinity.
    for (const Case c : { Case { true, 1000.0, -3.06, -2.96 }, Case { true, 100.0, -0.1, 0.01 },
                          Case { true, 10000.0, -200.0, -38.0 }, Case { false, 1000.0, -3.06, -2.96 },
                          Case { false, 10000.0, -0.1, 0.01 }, Case { false, 100.0, -200.0, -38.0 } })
    {
        SCOPED_TRACE(testing::Message() << (c.lowPass ? "low-pass " : "high-pass ") << c.frequency);
        auto f = makeLowPass(c.lowPass ? "<FILTER type=\"lowpass\" frequency=\"1000\"/>"
                                       : "<FILTER type=\"lowpass\" frequency=\"1000\" mode=\"highpass\"/>");
        ASSERT_EQ(f->isLowPass(), c.lowPass);
        const double db = gainDb(*f, c.frequency);
        EXPECT_GE(db, c.lowestDb);
        EXPECT_LE(db, c.highestDb);
    }
}

TEST(LowPassFilterTest, TinySamplesBecomeExactZerosAndLargeOnesAreClamped)
{
    for (const char* mode : { "lowpass", "highpass" })
    {
        SCOPED_TRACE(mode);
        auto f =
            makeLowPass((std::string("<FILTER type=\"lowpass\" frequency=\"2000\" mode=\"") + mode + "\"/>").c_str());
        // Zero is compared exactly: output that is merely very small fails.
        const auto out = run(*f, dsptest::noise(4096, 1.0e-6f, 5));
        for (float x : out)
            ASSERT_EQ(x, 0.0f);
        // the section's own output rings past the input: clamped at 3
        const auto loud = run(*f, dsptest::noise(4096, 50.0f, 6));
        float largest = 0.0f;
        for (float x : loud)
            largest = std::max(largest, std::fabs(x));
        // Equality tests two things at once: no sample exceeds 3 in either direction, and at least
        // one reaches it, so the clamp really was at work.
        EXPECT_EQ(largest, 3.0f);
    }
}

TEST(LowPassFilterTest, DesignsOnlyWhenTheFrequencyOrTheModeChanged)
{
    auto f = makeLowPass();
    EXPECT_FLOAT_EQ(f->getFrequency(), 4000.0f);
    // Getting the filter ready costs exactly one design; the later counts are measured from here.
    const int initial = f->getNumDesigns();
    EXPECT_EQ(initial, 1);
    SampleBuffer b(2, 64);
    // The input is silent because only the number of designs matters, and designing happens when a
    // block is processed.
    const auto block = [&] {
        b.clear();
        f->applyToBuffer(&b, 0, 64, nullptr, 0.0, 0.0);
    };

    // automation: the value moves in some blocks only
    for (float v : { 4000.0f, 4000.0f, 2500.0f, 2500.0f, 1800.0f, 1800.0f, 1800.0f })
    {
        f->getFrequencyParameter()->setValue(v, false);
        block();
    }
    // Of the seven blocks only the first at 2500 and the first at 1800 differ from the design in
    // use. The opening 4000 matches the default and the repeats cost nothing.
    EXPECT_EQ(f->getNumDesigns(), initial + 2);
    EXPECT_FLOAT_EQ(f->getDesignedFrequency(), 1800.0f);

    // a mode switch redesigns at the next block with the same frequency
    f->setPropertyValue("high-pass", "1");
    // The mode reads back as changed at once, while the design count stays put until a block runs.
    EXPECT_FALSE(f->isLowPass());
    EXPECT_EQ(f->getNumDesigns(), initial + 2);
    block();
    EXPECT_EQ(f->getNumDesigns(), initial + 3);
    EXPECT_FLOAT_EQ(f->getDesignedFrequency(), 1800.0f);
    EXPECT_EQ(f->getPropertyValue("high-pass"), "1");
    EXPECT_EQ(f->getPropertyValue("low-pass"), "0");
    // pressing the mode it is in changes nothing
    f->setPropertyValue("high-pass", "1");
    block();
    EXPECT_EQ(f->getNumDesigns(), initial + 3);
    f->setPropertyValue("low-pass", "1");
    block();
    EXPECT_EQ(f->getNumDesigns(), initial + 4);
    EXPECT_TRUE(f->isLowPass());
}

TEST(LowPassFilterTest, FrequencyPropertyAndElement)
{
    auto f = makeLowPass();
    struct Case
    {
        const char* value;
        float frequency;
        const char* text;
    };
    // The reported text is the number followed by a quoted label rounded to whole hertz. Values
    // are held to 10 to 22000, so "5" becomes 10. The "nan" row relies on the one before it: bad
    // input keeps the current 22000. 440.6 shows its nearest float, 440.600006, and the label 441
    // Hz.
    for (const Case c :
         { Case { "1000", 1000.0f, "1000\"1000 Hz\"" }, Case { "5", 10.0f, "10\"10 Hz\"" },
           Case { "30000", 22000.0f, "22000\"22000 Hz\"" }, Case { "nan", 22000.0f, "22000\"22000 Hz\"" },
           Case { "440.6", 440.6f, "440.600006\"441 Hz\"" } })
    {
        f->setPropertyValue("frequency", c.value);
        EXPECT_FLOAT_EQ(f->getFrequency(), c.frequency) << c.value;
        EXPECT_EQ(std::string(f->getPropertyValue("frequency").toCString()), c.text) << c.value;
    }

    struct Mode
    {
        const char* xml;
        bool lowPass;
    };
    // Only a missing mode or the exact word "lowpass" gives a low-pass. The comparison is
    // case-sensitive, so "LowPass" ends up as high-pass.
    for (const Mode m :
         { Mode { "<FILTER type=\"lowpass\"/>", true }, Mode { "<FILTER type=\"lowpass\" mode=\"lowpass\"/>", true },
           Mode { "<FILTER type=\"lowpass\" mode=\"LowPass\"/>", false },
           Mode { "<FILTER type=\"lowpass\" mode=\"highpass\"/>", false } })
        EXPECT_EQ(makeLowPass(m.xml)->isLowPass(), m.lowPass) << m.xml;

    // All three settings differ from the defaults, and 250.5 is exact as a float, so it can be
    // compared as text after saving.
    auto g = makeLowPass("<FILTER type=\"lowpass\" enabled=\"0\" frequency=\"250.5\" mode=\"highpass\"/>");
    std::unique_ptr<XmlElement> e(g->createXml());
    EXPECT_EQ(e->getAttribute("type"), "lowpass");
    // The fallback of -1 tells a missing attribute from a stored 0.
    EXPECT_EQ(e->getAttributeInt("enabled", -1), 0);
    EXPECT_EQ(e->getAttribute("frequency"), "250.5");
    EXPECT_EQ(e->getAttribute("mode"), "highpass");
    // Starts from the defaults, so the high-pass mode and 250.5 Hz can only have come from the
    // element.
    auto again = makeLowPass();
    again->restoreFromXml(e.get());
    EXPECT_FALSE(again->isLowPass());
    EXPECT_FLOAT_EQ(again->getFrequency(), 250.5f);

    // Loading applies the same lower limit as the property, and an unusable number leaves a new
    // filter at its default of 4000.
    EXPECT_FLOAT_EQ(makeLowPass("<FILTER type=\"lowpass\" frequency=\"-1e9\"/>")->getFrequency(), 10.0f);
    EXPECT_FLOAT_EQ(makeLowPass("<FILTER type=\"lowpass\" frequency=\"nan\"/>")->getFrequency(), 4000.0f);
}

TEST(LowPassFilterTest, BothNewTypesAreMadeByTheManagerWithTheirClasses)
{
    struct Case
    {
        const char *type, *className, *description;
    };
    // Type names are matched without regard to case, unlike the mode attribute: "LOWPASS" makes
    // the same filter as "lowpass".
    for (const Case c : { Case { "lowpass", "Brevalune Low/High-Pass Filter", "Low/High-Pass Filter" },
                          Case { "LOWPASS", "Brevalune Low/High-Pass Filter", "Low/High-Pass Filter" },
                          Case { "pitchShifter", "Brevalune Pitch Shifter", "Pitch Shift Filter" } })
    {
        auto f = FilterManager::createNewFilter(c.type);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->getSelectableClass()->getClassName(), String(c.className)) << c.type;
        EXPECT_EQ(f->getSelectableDescription(), String(c.description));
        Array<Selectable*> one;
        one.add(f.get());
        const PropertySet set = f->getSelectableClass()->getPropertyList(one);
        // the panel's own rows follow the common ones
        ASSERT_GE(set.getNumProperties(), 2) << c.type;
        EXPECT_EQ(set.getProperty(0)->getName(), String("delete"));
        EXPECT_EQ(set.getProperty(1)->getName(), String("enabled"));
    }
    // The cast proves the actual C++ type, which matching names alone would not.
    EXPECT_NE(dynamic_cast<LowPassFilter*>(FilterManager::createNewFilter("lowpass").get()), nullptr);
    // Filters of this type share one class object, so comparing the pointers is enough.
    EXPECT_EQ(LowPassClass::getInstance(), FilterManager::createNewFilter("lowpass")->getSelectableClass());
}
