/*
 * Checks the compressor by feeding it steady levels until its envelope settles and comparing the
 * output with the level worked out by hand. Other tests cover the limits on properties and
 * restored XML. The ratio has two forms that must not be mixed up: the parameter and the XML hold
 * the slope above the threshold, while the property holds one minus that slope.
 */
#include "filters/CompressorFilter.h"
#include "library/core/XmlParser.h"
#include "misc/Utilities.h"
#include "playback/SampleBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VOKA;

namespace
{
// Returns a filter that is ready to run: the XML is restored first, a pending update is dropped,
// and only then is it initialised.
ReferencePtr<CompressorFilter> makeCompressor(const char* xml = nullptr)
{
    ReferencePtr<CompressorFilter> f = new CompressorFilter();
    if (xml != nullptr)
    {
        XmlParser parser { String(xml) };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        f->restoreFromXml(e.get());
    }
    f->cancelDeferredUpdate();
    f->initialise(44100.0, 512);
    return f;
}

/** A constant on every channel for a second, in 512-sample blocks; the last sample of each channel. */
std::vector<float> settle(CompressorFilter& f, int channels, float value, int seconds = 1)
{
    SampleBuffer b(channels, 512);
    // One second is 44100 / 512, so 86 whole blocks. The channel count is read again each time,
    // because the filter may have cut the buffer from three channels to two.
    for (int k = 0; k < seconds * 44100 / 512; ++k)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < 512; ++i)
                b.getWritePointer(c)[i] = value;
        // The filter works in place, which is why the block is filled with the constant again
        // before each call.
        f.applyToBuffer(&b, 0, 512, nullptr, 0.0, 0.0);
    }
    std::vector<float> last;
    for (int c = 0; c < b.getNumChannels(); ++c)
        last.push_back(b.getReadPointer(c)[511]);
    return last;
}
} // namespace

// Above the threshold only the excess is scaled: 0.5 + (0.8 - 0.5) * 0.5 = 0.65. A ratio of 0
// holds 0.9 at 0.5, and an input of 0.4 lies below the threshold and passes unchanged. The output
// gain multiplies the result, below the threshold as well.
TEST(CompressorFilterTest, SettledLevelsAboveAndBelowTheThreshold)
{
    struct Case
    {
        const char* xml;
        float input, expected;
    } cases[] = {
        { "<FILTER type=\"compressor\" threshold=\"0.5\" ratio=\"0.5\"/>", 0.8f, 0.65f },
        { "<FILTER type=\"compressor\" threshold=\"0.5\" ratio=\"0.5\" outputDb=\"6\"/>", 0.8f, 0.65f * dbToGain(6) },
        { "<FILTER type=\"compressor\" threshold=\"0.5\" ratio=\"0\"/>", 0.9f, 0.5f },
        { "<FILTER type=\"compressor\" threshold=\"0.5\" ratio=\"0\"/>", 0.4f, 0.4f },
        { "<FILTER type=\"compressor\" threshold=\"0.5\" ratio=\"0.5\" outputDb=\"-6\"/>", 0.3f, 0.3f * dbToGain(-6) },
    };
    for (auto& c : cases)
    {
        auto mono = makeCompressor(c.xml);
        EXPECT_NEAR(settle(*mono, 1, c.input)[0], c.expected, 0.002f) << c.xml << " " << c.input;
        // an identical stereo pair sees the same envelope, so the same gain
        auto stereo = makeCompressor(c.xml);
        // Asks for three channels and expects two back, so this also covers the cut to stereo.
        const auto pair = settle(*stereo, 3, c.input);
        ASSERT_EQ(pair.size(), 2u);
        EXPECT_NEAR(pair[0], c.expected, 0.002f) << c.xml;
        EXPECT_EQ(pair[0], pair[1]);
    }
}

TEST(CompressorFilterTest, PropertiesAndRestoredValuesStayInRange)
{
    auto f = makeCompressor();
    EXPECT_EQ(f->getPropertyValue("threshold"), "0.501187205\"-6.00 dB\"");
    f->setPropertyValue("ratio", "0.75");
    // The property 0.75 becomes a slope of 1 - 0.75 = 0.25, shown as 1 / 0.25 = 4 to 1.
    EXPECT_FLOAT_EQ(f->getRatioParameter()->getCurrentValue(), 0.25f);
    EXPECT_EQ(f->getPropertyValue("ratio"), "0.75\"4.00 : 1\"");
    f->setPropertyValue("threshold", "2");
    EXPECT_EQ(f->getThresholdParameter()->getCurrentValue(), 1.0f);
    f->setPropertyValue("threshold", "0");
    // The threshold stops at 0.01 and does not reach zero.
    EXPECT_FLOAT_EQ(f->getThresholdParameter()->getCurrentValue(), 0.01f);

    // Each attribute is out of range or not a number. The first four stop at their nearest limit;
    // the threshold has no nearest limit and falls back to its default of -6 dB.
    auto restored = makeCompressor("<FILTER type=\"compressor\" ratio=\"2\" attack=\"0\" release=\"-5\" "
                                   "outputDb=\"1e9\" threshold=\"nan\"/>");
    EXPECT_FLOAT_EQ(restored->getRatioParameter()->getCurrentValue(), 1.0f);
    EXPECT_FLOAT_EQ(restored->getAttackParameter()->getCurrentValue(), 0.3f);
    EXPECT_FLOAT_EQ(restored->getReleaseParameter()->getCurrentValue(), 10.0f);
    EXPECT_FLOAT_EQ(restored->getOutputGainParameter()->getCurrentValue(), 24.0f);
    EXPECT_FLOAT_EQ(restored->getThresholdParameter()->getCurrentValue(), dbToGain(-6.0f));

    auto limiter = makeCompressor("<FILTER type=\"compressor\" ratio=\"0\"/>");
    // A slope of 0 would mean dividing by zero for the display, so it is shown as infinity.
    EXPECT_EQ(limiter->getPropertyValue("ratio"), "1\"inf : 1\"");
}

TEST(CompressorFilterTest, TheRatioReachesOneToOneWhichLeavesTheLevelAlone)
{
    // the ratio slider's end: the property number 0 is a slope of 1
    auto f = makeCompressor("<FILTER type=\"compressor\" threshold=\"0.5\"/>");
    f->setPropertyValue("ratio", "0");
    EXPECT_FLOAT_EQ(f->getRatioParameter()->getCurrentValue(), 1.0f);
    EXPECT_EQ(f->getPropertyValue("ratio"), "0\"1.00 : 1\"");
    f->initialise(44100.0, 512);
    // With a slope of 1 the excess is kept whole: 0.5 + 0.3 * 1 = 0.8, so the level is unchanged
    // although it is over the threshold.
    EXPECT_NEAR(settle(*f, 1, 0.8f)[0], 0.8f, 0.002f);

    // and a file that stored it reads it back
    auto restored = makeCompressor("<FILTER type=\"compressor\" threshold=\"0.5\" ratio=\"1\"/>");
    // The XML stores the slope, so the "1" here is the same setting as the property "0" above.
    EXPECT_FLOAT_EQ(restored->getRatioParameter()->getCurrentValue(), 1.0f);
    EXPECT_NEAR(settle(*restored, 1, 0.9f)[0], 0.9f, 0.002f);
}

TEST(CompressorFilterTest, NegativeTimesKeepTheOutputBounded)
{
    auto f = makeCompressor("<FILTER type=\"compressor\" attack=\"-100\" release=\"-100\" outputDb=\"24\"/>");
    f->setPropertyValue("attack", "-3");
    f->setPropertyValue("release", "-3");
    SampleBuffer b(2, 512);
    for (int k = 0; k < 200; ++k)
    {
        // One sample in three is a full-level peak and the rest are at -0.2, so the envelope keeps
        // switching between attack and release. Adding k shifts the pattern from block to block.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                b.getWritePointer(c)[i] = (k + i) % 3 == 0 ? 1.0f : -0.2f;
        f->applyToBuffer(&b, 0, 512, nullptr, 0.0, 0.0);
        // The input never exceeds 1 and compression must not add level, so the 24 dB output gain,
        // a factor of about 15.8, is the ceiling. The extra 0.1 percent is for rounding.
        for (int i = 0; i < 512; ++i)
            ASSERT_LE(std::abs(b.getReadPointer(0)[i]), dbToGain(24.0f) * 1.001f) << k << " " << i;
    }
}
