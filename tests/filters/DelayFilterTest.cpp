/*
 * Checks the delay filter by sending an impulse through it and looking for echoes at multiples of
 * the delay, 6615 samples by default. The tests also look into the delay line itself, to see what
 * reset and a change of length do to the stored sound. The rest cover limits on properties and
 * restored XML, and the menu that works out the length from an edit's tempo, which needs a window
 * with a current edit.
 */
#include "filters/DelayFilter.h"
#include "library/core/XmlParser.h"
#include "playback/SampleBuffer.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
// Leaves out initialise, so a test can change properties first or look at the filter as it is
// before it is started.
ReferencePtr<DelayFilter> makeDelay(const char* xml = "<FILTER type=\"delay\"/>")
{
    ReferencePtr<DelayFilter> f = new DelayFilter();
    XmlParser parser { String(xml) };
    std::unique_ptr<XmlElement> e(parser.getDocumentElement());
    f->restoreFromXml(e.get());
    f->cancelDeferredUpdate();
    return f;
}

/** An impulse on every channel at sample 0, run through in 512-sample blocks. */
SampleBuffer render(DelayFilter& f, int channels, int length)
{
    SampleBuffer b(channels, length);
    b.clear();
    for (int c = 0; c < channels; ++c)
        b.getWritePointer(c)[0] = 1.0f;
    // The filter keeps its state between blocks, so echoes carry over from one to the next. The
    // last block may be short: a length of 20000 leaves 32 samples after 39 full blocks.
    for (int start = 0; start < length; start += 512)
        f.applyToBuffer(&b, start, std::min(512, length - start), nullptr, 0.0, 0.0);
    return b;
}
} // namespace

TEST(DelayFilterTest, EchoesComeAtTheLengthScaledByFeedbackAndMix)
{
    auto f = makeDelay();
    f->initialise(44100.0, 512);
    // The default 150 ms at 44100 Hz is exactly 6615 samples.
    EXPECT_EQ(f->getDelaySamples(), 6615);
    auto b = render(*f, 2, 20000);
    const float* out = b.getReadPointer(0);
    EXPECT_NEAR(out[0], 0.891f, 0.0005f);
    EXPECT_NEAR(out[6615], 0.454f, 0.0005f);
    // The neighbouring samples are exactly zero, so the echo falls on one whole sample and is not
    // spread.
    EXPECT_EQ(out[6614], 0.0f);
    EXPECT_EQ(out[6616], 0.0f);
    // The second echo comes at 2 * 6615 = 13230. Its ratio to the first is the feedback alone,
    // about 0.501 or -6 dB, because the mix scales both alike.
    EXPECT_NEAR(out[13230] / out[6615], 0.501f, 0.0005f);
    EXPECT_EQ(b.getReadPointer(1)[6615], out[6615]);
}

// The lowest setting is a switch, not just a small gain. At -29.9 dB the second echo is still
// 0.032 times the first, but at -30 it is gone instead of 0.0316, and -100 is limited to -30 and
// so is off as well.
TEST(DelayFilterTest, FeedbackAtMinusThirtyIsOff)
{
    struct Case
    {
        const char* feedback;
        float ratio;
    } cases[] = { { "-30", 0.0f }, { "-29.9", 0.032f }, { "-100", 0.0f } };
    for (auto& c : cases)
    {
        auto f = makeDelay();
        f->setPropertyValue("feedback", c.feedback);
        f->initialise(44100.0, 512);
        // 14000 samples are just enough to take in the second echo at 13230.
        auto b = render(*f, 1, 14000);
        EXPECT_NEAR(b.getReadPointer(0)[13230] / b.getReadPointer(0)[6615], c.ratio, 0.0005f) << c.feedback;
    }
}

TEST(DelayFilterTest, LengthAndFeedbackStayInRange)
{
    struct Case
    {
        const char* text;
        int ms;
    } lengths[] = { { "0", 1 }, { "-3", 1 }, { "5000", 1000 }, { "150.4", 150 }, { "150.6", 151 }, { "nan", 1 } };
    // Lengths are rounded to whole milliseconds, so 150.4 gives 150 and 150.6 gives 151, and are
    // kept within 1 to 1000. Text that is not a number ends at 1. The buffer must hold the delay
    // even though initialise has not been called.
    for (auto& c : lengths)
    {
        auto f = makeDelay();
        f->setPropertyValue("length", c.text);
        EXPECT_EQ(f->getLengthMs(), c.ms) << c.text;
        EXPECT_LE(f->getDelaySamples(), f->bufferLength) << c.text;
    }

    auto restored = makeDelay("<FILTER type=\"delay\" length=\"5000\" feedback=\"3\" mix=\"0.5\"/>");
    EXPECT_EQ(restored->getLengthMs(), 1000);
    // The XML asks for 3 dB, but feedback stops at 0 dB, where each echo is as loud as the one
    // before.
    EXPECT_EQ(restored->getFeedbackParameter()->getCurrentValue(), 0.0f);
    EXPECT_EQ(restored->getPropertyValue("feedback"), "0\"0.00 dB\"");
    EXPECT_EQ(makeDelay("<FILTER type=\"delay\" length=\"-3\"/>")->getLengthMs(), 1);

    restored->setPropertyValue("feedback", "-40");
    EXPECT_EQ(restored->getPropertyValue("feedback"), "-30\"-INF dB\"");
    EXPECT_EQ(restored->getPropertyValue("amount"), "0.5\"50% wet\"");
    EXPECT_EQ(restored->getPropertyValue("length"), "1000\"1000 ms\"");

    // The limited values are written out, not the ones that were asked for, so -40 is saved as
    // -30.
    std::unique_ptr<XmlElement> xml(restored->createXml());
    EXPECT_EQ(xml->getAttribute("length"), "1000");
    EXPECT_EQ(xml->getAttribute("feedback"), "-30");
}

TEST(DelayFilterTest, MixStaysWithinZeroAndOneAndReadsBackAsWritten)
{
    struct Case
    {
        const char* text;
        float mix;
    };
    // The same text goes in twice, as the XML attribute "mix" and as the property "amount", and
    // both must give the same value. 1e130 is too large for a float and must still end at 1.
    for (const Case c : { Case { "1e130", 1.0f }, Case { "-5", 0.0f }, Case { "0.25", 0.25f } })
    {
        auto f = makeDelay((std::string("<FILTER type=\"delay\" mix=\"") + c.text + "\"/>").c_str());
        EXPECT_FLOAT_EQ(f->getMixParameter()->getCurrentValue(), c.mix) << c.text;
        std::unique_ptr<XmlElement> e(f->createXml());
        auto again = makeDelay();
        // Restores what was just written into a fresh filter, so the value has to survive a save
        // and a load.
        again->restoreFromXml(e.get());
        EXPECT_FLOAT_EQ(again->getMixParameter()->getCurrentValue(), c.mix) << c.text;
        f->setPropertyValue("amount", c.text);
        EXPECT_FLOAT_EQ(f->getMixParameter()->getCurrentValue(), c.mix) << c.text;
    }
}

TEST(DelayFilterTest, AutomatedFeedbackAboveUnityDoesNotGrow)
{
    auto f = makeDelay();
    // Setting the parameter directly gets past the limit that the property applies. 6 dB would be
    // a gain of about 2, doubling each echo if the filter used it as it stands.
    f->getFeedbackParameter()->setValue(6.0f, false); // as a curve may move it
    f->cancelDeferredUpdate();
    f->initialise(44100.0, 512);
    // The extra sample makes the sixth echo, at index 39690, the last one in the buffer.
    auto b = render(*f, 1, 6615 * 6 + 1);
    const float first = b.getReadPointer(0)[6615];
    for (int k = 2; k <= 6; ++k)
        EXPECT_LE(std::abs(b.getReadPointer(0)[6615 * k]), first * 1.0001f) << k;
}

TEST(DelayFilterTest, MonoLeavesTheSecondLineAndResetKeepsThePosition)
{
    auto f = makeDelay();
    f->initialise(44100.0, 512);
    auto b = render(*f, 1, 1000);
    EXPECT_EQ(b.getNumChannels(), 1);
    // Writing starts at index 0 and 1000 samples do not fill the line, so the impulse is still
    // where it was first stored. The second line must be all zeros, because a mono buffer has
    // nothing to put there.
    EXPECT_EQ(f->getChannel(0)[0], 1.0f);
    for (int i = 0; i < f->bufferLength; ++i)
        ASSERT_EQ(f->getChannel(1)[i], 0.0f) << i;

    const int position = f->writePosition;
    f->reset();
    EXPECT_EQ(f->writePosition, position);
    SampleBuffer silence(2, 7000);
    silence.clear();
    // 7000 samples are more than the delay of 6615, so an impulse left behind by reset would be
    // heard within this run.
    f->applyToBuffer(&silence, 0, 7000, nullptr, 0.0, 0.0);
    for (int i = 0; i < 7000; ++i)
        ASSERT_EQ(silence.getReadPointer(0)[i], 0.0f) << i;

    SampleBuffer three(3, 16);
    three.clear();
    f->applyToBuffer(&three, 0, 16, nullptr, 0.0, 0.0);
    EXPECT_EQ(three.getNumChannels(), 2);
}

TEST(DelayFilterTest, LongerLengthWhilePlayingKeepsTheEchoes)
{
    // The length goes from 10 ms to 20 ms, 441 to 882 samples. The impulse must still be at index
    // 0 of the line afterwards, so making the delay longer may not clear or shift what is stored.
    auto f = makeDelay("<FILTER type=\"delay\" length=\"10\" mix=\"1\"/>");
    f->initialise(44100.0, 512);
    SampleBuffer b(1, 100);
    b.clear();
    b.getWritePointer(0)[0] = 1.0f;
    f->applyToBuffer(&b, 0, 100, nullptr, 0.0, 0.0);
    f->setPropertyValue("length", "20");
    EXPECT_EQ(f->getDelaySamples(), 882);
    EXPECT_GE(f->bufferLength, 882);
    EXPECT_EQ(f->getChannel(0)[0], 1.0f);
}

TEST(DelayFilterTest, TempoMenuSetsTheLengthFromTheBeat)
{
    // Declared before the edit, so it is destroyed after it. That is why the last line takes the
    // edit out of the window before either goes.
    MainWindow window;
    auto edit = edittest::makeEdit();
    testsupport::ScriptedPopupMenus menus;
    auto f = makeDelay();

    // no edit shown: nothing to measure by, the length is kept
    menus.chooseText("set delay length to 1/4 beat");
    // Setting this property opens the tempo menu, and the scripted menu picks the entry. The value
    // passed in carries nothing, so the length can only come from the choice.
    f->setPropertyValue("tempo<p>", {});
    EXPECT_EQ(f->getLengthMs(), 150);

    window.setCurrentEdit(edit.get());
    ASSERT_NE(edit->getTempoAtCursor(), nullptr);
    edit->getTempoAtCursor()->setBpm(120.0, nullptr);
    menus.chooseText("set delay length to 1/4 beat");
    f->setPropertyValue("tempo<p>", {});
    // At 120 beats a minute a beat lasts 500 ms, so a quarter of it is 125 ms.
    EXPECT_EQ(f->getLengthMs(), 125);
    ASSERT_GE(menus.numShown(), 1);
    EXPECT_EQ(menus.shown(menus.numShown() - 1).texts().size(), 12u);

    edit->getTempoAtCursor()->setBpm(60.0, nullptr);
    menus.chooseText("set delay length to 2 beats");
    f->setPropertyValue("tempo<p>", {});
    // At 60 beats a minute two beats are 2000 ms, which the length limit brings down to 1000.
    EXPECT_EQ(f->getLengthMs(), 1000);
    window.setCurrentEdit(nullptr);
}
