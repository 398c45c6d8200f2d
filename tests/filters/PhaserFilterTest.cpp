/*
 * Runs the phaser on small buffers and reads its sweep, rate and limits back. A shared helper
 * makes a filter ready to play, from an element or with its defaults. The sweep tests push it on
 * one sample at a time, the menu test takes the rate from the current edit's tempo, and the last
 * test feeds in extreme settings and checks that the sound stays finite.
 */
#include "filters/PhaserFilter.h"
#include "library/core/XmlParser.h"
#include "playback/SampleBuffer.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/MainWindow.h"
#include "tests/filters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VOKA;

namespace
{
ReferencePtr<PhaserFilter> makePhaser(const char* xml = nullptr)
{
    return filtertest::makeReadyFilter<PhaserFilter>(xml);
}

/** Samples until the sweep turns from rising to falling. */
int samplesToTurn(PhaserFilter& f)
{
    // Blocks of one sample make the returned count exact. A step below 1 means falling; -1 means
    // no turn within ten seconds at 44100.
    SampleBuffer b(1, 1);
    for (int n = 1; n < 10 * 44100; ++n)
    {
        b.clear();
        f.applyToBuffer(&b, 0, 1, nullptr, 0.0, 0.0);
        if (f.getSweepStep() < 1.0)
            return n;
    }
    return -1;
}
} // namespace

TEST(PhaserFilterTest, SweepRangeAndRiseTime)
{
    auto f = makePhaser();
    EXPECT_NEAR(f->getSweepMin(), 0.00712, 0.00001);
    // 32 is 2 to the fifth, a sweep of five octaves.
    EXPECT_NEAR(f->getSweepMax() / f->getSweepMin(), 32.0, 1e-9);
    EXPECT_DOUBLE_EQ(f->getSweep(), f->getSweepMin());
    EXPECT_NEAR(samplesToTurn(*f) / 44100.0, 1.25, 0.001);
}

TEST(PhaserFilterTest, SpeedChangeWhileFallingRisesAtOnce)
{
    auto f = makePhaser();
    ASSERT_GT(samplesToTurn(*f), 0);
    ASSERT_LT(f->getSweepStep(), 1.0);
    f->setPropertyValue("speed", "2");
    EXPECT_GT(f->getSweepStep(), 1.0);
    const double before = f->getSweep();
    SampleBuffer b(2, 1);
    b.clear();
    f->applyToBuffer(&b, 0, 1, nullptr, 0.0, 0.0);
    EXPECT_GT(f->getSweep(), before);
}

TEST(PhaserFilterTest, TempoMenuGivesTheRate)
{
    MainWindow window;
    auto edit = edittest::makeEdit();
    window.setCurrentEdit(edit.get());
    edit->getTempoAtCursor()->setBpm(120.0, nullptr);
    testsupport::ScriptedPopupMenus menus;
    auto f = makePhaser();
    // Queued first, because the menu runs inside setPropertyValue. At 120 bpm two beats last one
    // second, hence 1 Hz.
    menus.chooseText("set rate length to 2 beats");
    f->setPropertyValue("tempo<p>", {});
    EXPECT_FLOAT_EQ(f->getRate(), 1.0f);
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(menus.shown(0).texts().size(), 10u);
    // The edit was declared after the window and is destroyed first, so the window must let go of
    // it.
    window.setCurrentEdit(nullptr);
}

TEST(PhaserFilterTest, HostileSettingsStayInRangeAndFinite)
{
    auto f = makePhaser("<FILTER type=\"phaser\" feedback=\"5\" depth=\"1000\" rate=\"-4\"/>");
    EXPECT_FLOAT_EQ(f->getFeedback(), 0.99f);
    EXPECT_FLOAT_EQ(f->getDepth(), 7.0f);
    EXPECT_FLOAT_EQ(f->getRate(), 0.01f);
    f->setPropertyValue("feedback", "nan");
    EXPECT_FLOAT_EQ(f->getFeedback(), 0.99f);
    f->setPropertyValue("depth", "-3");
    EXPECT_EQ(f->getPropertyValue("depth"), "0.100000001\"0.1 octaves\"");
    f->setPropertyValue("depth", "1000");
    f->setPropertyValue("speed", "1e9");
    EXPECT_EQ(f->getPropertyValue("speed"), "10\"10.00 Hz\"");

    SampleBuffer b(2, 512);
    for (int k = 0; k < 400; ++k)
    {
        // A full-scale square wave at the highest feedback, depth and speed, for 204800 samples.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                b.getWritePointer(c)[i] = (i + k) % 50 < 25 ? 1.0f : -1.0f;
        f->applyToBuffer(&b, 0, 512, nullptr, 0.0, 0.0);
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE(std::isfinite(b.getReadPointer(0)[i]) && std::abs(b.getReadPointer(0)[i]) < 1000.0f) << k;
    }
}
