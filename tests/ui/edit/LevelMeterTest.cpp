/*
 * Feeds blocks of constant level to level measurers and checks what the meters built on them show:
 * bar lengths and colours, clip lights, held peaks, readouts and repainted areas. The usual path
 * is that a block goes into a measurer, an update makes the meter take up the new levels, and only
 * then are its getters or its painted image examined. Whether meters are active is one static
 * switch shared between them, so the fixture turns it on before a test and off afterwards. Further
 * tests use that switch, the reset command and the start of playback to check that these reach
 * meters on different measurers.
 */
#include "filters/LevelMeterFilterComp.h"
#include "filters/LevelMeterFilter.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/ModifierKeys.h"
#include "playback/LevelMeasurer.h"
#include "playback/SampleBuffer.h"
#include "playback/TransportControl.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/MainWindow.h"
#include "ui/edit/HorizontalLevelMeterComp.h"
#include "ui/edit/LevelMeterComponent.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace VOKA;

namespace
{

// Paints a component straight into an image of its own size, with no window involved, so the
// bounds must be set before the call. The ground is opaque white, which cannot be mistaken for the
// black gaps and dark bars the tests look for.
std::unique_ptr<Image> paintOf(Component& c)
{
    auto image = std::make_unique<Image>(c.getWidth(), c.getHeight(), true);
    image->clear(Colour(0xFFFFFFFFu));
    GraphicsContext g(*image);
    c.paint(g);
    return image;
}

class LevelMeterTest : public guitest::GuiTest
{
protected:
    MainWindow window;
    // Two independent sources, so a test of something that acts on all meters can show that a
    // meter on the other source is reached too. The meters live inside the test bodies and are
    // destroyed before these are.
    LevelMeasurer measurer, second;

    // A meter shows nothing while the switch is off, so without this the tests that expect a
    // visible level would fail.
    void SetUp() override { LevelMeterComponent::setAllMetersActive(true); }
    void TearDown() override { LevelMeterComponent::setAllMetersActive(false); }

    /** One block at these constant levels, in a new measuring window. */
    void feed(LevelMeasurer& m, std::vector<float> levels)
    {
        // The pumped clock moves on before the block goes in, which keeps this feed apart from the
        // one before. Two feeds in a row therefore act as a loud moment followed by a later,
        // quieter one.
        pump.advance(80);
        SampleBuffer buffer(static_cast<int>(levels.size()), 64);
        // Samples alternate in sign, for example -0.5, 0.5, -0.5. Their magnitude is constant, so
        // the peak and the RMS of the block are both 0.5 and the level fed in is the same by
        // either measure.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < 64; ++i)
                buffer.getWritePointer(c)[i] = (i & 1) != 0 ? levels[(size_t) c] : -levels[(size_t) c];
        m.processBuffer(buffer, 0, 64);
    }
};

TEST_F(LevelMeterTest, VerticalColoursFollowTheScale)
{
    LevelMeterComponent meter(measurer, "master", true);
    meter.setBounds(0, 0, 24, 210);
    // Full scale lights the bar past every level probed below, so each pixel shows the colour of
    // the scale at that height.
    feed(measurer, { 1.0f, 1.0f });
    meter.update();
    auto image = paintOf(meter);

    // levelToPixels measures up from the bottom of the meter while image rows count down from the
    // top, so the height is subtracted to get a row.
    auto yOf = [&](float level) { return meter.getHeight() - meter.levelToPixels(level); };
    const int x = 5; // inside the left bar, clear of the separators
    EXPECT_EQ(image->getPixelAt(x, yOf(0.95f)).getARGB(), 0xFFFF0000u);
    // One row above the 0.92 mark must already be pure red, which pins the lower edge of the red
    // zone more tightly than the 0.95 probe does.
    EXPECT_EQ(image->getPixelAt(x, yOf(0.92f) - 1).getARGB(), 0xFFFF0000u);
    EXPECT_EQ(image->getPixelAt(x, yOf(0.75f)).getARGB(), 0xFFFFFF00u);
    const Colour low = image->getPixelAt(x, yOf(0.02f));
    // The foot of the scale is close to light blue, 0xADD8E6. Blue gets the widest tolerance
    // because it changes most on the way from yellow, from 0 to 0xE6, while red only falls from
    // 0xFF to 0xAD.
    EXPECT_NEAR(low.getRed(), 0xAD, 6);
    EXPECT_NEAR(low.getGreen(), 0xD8, 6);
    EXPECT_NEAR(low.getBlue(), 0xE6, 12);
    const Colour middle = image->getPixelAt(x, yOf(0.4f)); // on the way from yellow to blue
    EXPECT_GT(middle.getBlue(), 0x20);
    EXPECT_LT(middle.getBlue(), 0xE6);
}

TEST_F(LevelMeterTest, LevelsAboveFullScaleStopShortOfTheClipIndicators)
{
    LevelMeterComponent vertical(measurer, "v", true);
    vertical.setBounds(0, 0, 20, 200);
    HorizontalLevelMeterComp horizontal(measurer, "h", true);
    horizontal.setBounds(0, 0, 200, 20);

    feed(measurer, { 1.8f, 3.0f });
    // Updates both meters through the shared call, although they are of different classes.
    LevelMeterComponent::updateAllMeters();

    // Both 1.8 and 3.0 give 200 - 20 - 2 = 178 pixels, so the bar is capped and does not grow with
    // the excess.
    EXPECT_EQ(vertical.getShownLevelPixels(0), 200 - 20 - 2);
    EXPECT_EQ(vertical.getShownLevelPixels(1), 200 - 20 - 2);
    EXPECT_EQ(horizontal.getShownLevelPixels(0), horizontal.getBarLength());
    EXPECT_TRUE(horizontal.isShowingClip(0));

    auto v = paintOf(vertical);
    auto h = paintOf(horizontal);
    // The last two rows tested lie on either side of the lower edge of the clip indicator: one row
    // before clipRows is still red and one row after it is black.
    const int clipRows = vertical.getClipIndicatorSize() - 1;
    EXPECT_EQ(v->getPixelAt(5, clipRows - 1).getARGB(), 0xFFFF0000u); // clip indicator
    EXPECT_EQ(v->getPixelAt(5, clipRows + 1).getARGB(), 0xFF000000u); // gap above the bar
    const int barEnd = horizontal.getBarLength();
    // Three probes across the join, in row 4 of the upper bar: light green at barEnd - 2, black at
    // barEnd - 1 and red at barEnd + 1.
    EXPECT_EQ(h->getPixelAt(barEnd - 2, 4).getARGB(), 0xFF90EE90u); // the bar ends
    EXPECT_EQ(h->getPixelAt(barEnd - 1, 4).getARGB(), 0xFF000000u); // a pixel before
    EXPECT_EQ(h->getPixelAt(barEnd + 1, 4).getARGB(), 0xFFFF0000u); // the clip indicator

    // Nonsense from the audio side shows as nothing, never as a crash or a huge bar.
    EXPECT_EQ(vertical.levelToPixels(std::nanf("")), 0);
    EXPECT_EQ(vertical.levelToPixels(-3.0f), 0);
    // Infinity is treated as nonsense and gives 0, unlike the finite 3.0 above, which fills the
    // bar.
    EXPECT_EQ(horizontal.levelToPixels(INFINITY), 0);
}

TEST_F(LevelMeterTest, OneChannelShowsOneFullWidthBar)
{
    LevelMeterComponent meter(measurer, "mono source", true);
    meter.setBounds(0, 0, 20, 100);
    feed(measurer, { 0.5f });
    meter.update();
    EXPECT_FALSE(meter.isShowingStereo());
    auto image = paintOf(meter);
    // A row at 0.3 lies well inside a bar of level 0.5, so both halves of the meter, at x = 4 and
    // x = 15, must be lit if the single bar spans the width.
    const int y = 100 - meter.levelToPixels(0.3f);
    EXPECT_NE(image->getPixelAt(4, y).getARGB(), 0xFF000000u);
    EXPECT_NE(image->getPixelAt(15, y).getARGB(), 0xFF000000u);

    // A block with two channels turns the same meter to stereo. The right one is silent, so x =
    // 15, lit a moment ago, must now be black in the same row.
    feed(measurer, { 0.5f, 0.0f });
    meter.update();
    EXPECT_TRUE(meter.isShowingStereo());
    image = paintOf(meter);
    EXPECT_EQ(image->getPixelAt(15, y).getARGB(), 0xFF000000u);
}

TEST_F(LevelMeterTest, ClickClearsClipsAndRightClickChoosesTheMode)
{
    LevelMeterComponent meter(measurer, "master", true);
    // Synthesised clicks need a component that is on the desktop; setting the bounds alone is
    // enough only for tests that call update and paint directly.
    putOnDesktop(meter, 100, 100, 20, 150);
    feed(measurer, { 1.5f, 0.5f });
    meter.update();
    EXPECT_TRUE(meter.isShowingClip(0));

    input.click(meter, 5, 50);
    EXPECT_FALSE(meter.isShowingClip(0));
    // The click has to clear the flag in the measurer as well as the light, or the next update
    // would bring the light back.
    EXPECT_FALSE(measurer.isClipped(0));

    testsupport::ScriptedPopupMenus menus;
    measurer.setMode(LevelMeasurer::rmsMode);
    // The choice is scripted before the click, because the menu is opened and answered while the
    // click is being handled.
    menus.chooseText("use sum + difference mode");
    input.click(meter, 5, 50, testsupport::EventSynthesiser::right);
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(menus.last().texts(),
              (std::vector<std::string> { "use peak mode", "use RMS mode", "use sum + difference mode",
                                          "reset all peak indicators" }));
    // The ticks are those of the menu as it was shown, when RMS was still the mode; the choice
    // then changed it, as the next check but one confirms.
    EXPECT_FALSE(menus.last().findId(LevelMeterComponent::peakModeId)->ticked);
    EXPECT_TRUE(menus.last().findId(LevelMeterComponent::rmsModeId)->ticked);
    EXPECT_EQ(measurer.getMode(), LevelMeasurer::averageAndSpreadMode);

    // A right click clears nothing.
    feed(measurer, { 1.5f, 1.5f });
    meter.update();
    // The coming menu is to end without a choice, so that whatever changes could only come from
    // the right click itself.
    menus.dismiss();
    input.click(meter, 5, 50, testsupport::EventSynthesiser::right);
    EXPECT_TRUE(meter.isShowingClip(0));
}

TEST_F(LevelMeterTest, ResetAllPeakIndicatorsClearsEveryMeter)
{
    LevelMeterComponent clicked(measurer, "a", true);
    putOnDesktop(clicked, 100, 100, 20, 150);
    HorizontalLevelMeterComp other(second, "b", true);
    other.setBounds(0, 0, 200, 20);

    feed(measurer, { 1.5f, 1.2f });
    feed(second, { 1.5f, 1.2f });
    // The second round is quieter, which leaves the clip flags and held peaks of the first round
    // standing over lower bars.
    feed(measurer, { 0.2f, 0.2f }); // the peaks stay held above the levels
    feed(second, { 0.2f, 0.2f });
    LevelMeterComponent::updateAllMeters();
    // Guards the test itself: the peak mark must start more than 2 pixels above the bar, or
    // finding the two equal after the reset would prove nothing.
    ASSERT_GT(clicked.getShownPeakPixels(0), clicked.getShownLevelPixels(0) + 2);
    ASSERT_TRUE(other.isShowingClip(1));

    testsupport::ScriptedPopupMenus menus;
    menus.chooseId(LevelMeterComponent::resetAllPeaksId);
    // Only one meter is clicked. The other is of a different class and reads a different measurer,
    // so it can change only if the command goes to all meters.
    input.click(clicked, 5, 50, testsupport::EventSynthesiser::right);

    EXPECT_TRUE(LevelMeterComponent::areMetersActive());
    for (LevelMeterComponent* m :
         { static_cast<LevelMeterComponent*>(&clicked), static_cast<LevelMeterComponent*>(&other) })
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_FALSE(m->isShowingClip(c));
            // With its held peak gone, a meter's peak mark falls back to the end of the bar.
            EXPECT_EQ(m->getShownPeakPixels(c), m->getShownLevelPixels(c));
        }
    EXPECT_FALSE(second.isClipped(0));
    // The hold is dropped in the measurer too, even though no meter of this one was clicked.
    EXPECT_EQ(second.getPeakHold(0), 0.0f);
}

TEST_F(LevelMeterTest, VerticalMeterRepaintsOnlyTheBandThatMoved)
{
    LevelMeterComponent meter(measurer, "master", true);
    putOnDesktop(meter, 100, 100, 20, 200);
    feed(measurer, { 0.5f, 0.5f });
    meter.update();
    pump.dispatchPending();
    // Discards the areas of the first painting, so that what is collected later comes from the
    // second update alone.
    windows().takeBlittedAreas(windowOf(meter));

    feed(measurer, { 0.6f, 0.6f });
    meter.update();
    pump.dispatchPending();
    const auto areas = windows().takeBlittedAreas(windowOf(meter));
    ASSERT_FALSE(areas.empty());
    // The louder level lies higher and so has the smaller row. Only the strip between the two
    // levels should be painted, give or take 3 pixels at each end.
    const int top = 200 - meter.levelToPixels(0.6f), bottom = 200 - meter.levelToPixels(0.5f);
    for (const auto& a : areas)
    {
        EXPECT_GE(a.y, top - 3);
        EXPECT_LE(a.y + a.height, bottom + 3);
        EXPECT_LT(a.height, 60);
    }

    // Nothing has moved, so not even a small area may be repainted.
    meter.update(); // the same levels again
    pump.dispatchPending();
    EXPECT_TRUE(windows().takeBlittedAreas(windowOf(meter)).empty());
}

TEST_F(LevelMeterTest, EveryTwentyFirstUpdateClearsAnIdleMeasurer)
{
    LevelMeterComponent meter(measurer, "master", true);
    meter.setBounds(0, 0, 20, 200);
    meter.update(); // the first update clears; the next is the 22nd
    feed(measurer, { 0.5f, 0.5f });
    pump.advance(500); // idle since
    // These are updates 2 to 21, none of which may clear, even though the source has been idle
    // throughout.
    for (int i = 0; i < 20; ++i)
        meter.update();
    EXPECT_GT(measurer.getLevel(0), 0.0f);
    meter.update(); // reads, then clears
    EXPECT_EQ(measurer.getLevel(0), 0.0f);
    // The clearing update had already read the old level, so the bar only falls to 0 on this one,
    // the 23rd.
    meter.update();
    EXPECT_EQ(meter.getShownLevelPixels(0), 0);
}

TEST_F(LevelMeterTest, DbReadout)
{
    struct Case
    {
        float level;
        const char* text;
    };
    // 20 * log10(0.5) is -6.02, and full scale is 0 with an explicit plus sign. A level of 0.01 is
    // -40 dB and already leaves the readout blank.
    for (const Case c :
         { Case { 0.01f, "" }, Case { 0.005f, "" }, Case { 1.0f, "+0.00 dB" }, Case { 0.5f, "-6.02 dB" } })
    {
        // A fresh measurer for each case keeps the peak held from 1.0 out of the 0.5 case that
        // follows.
        LevelMeasurer m;
        HorizontalLevelMeterComp meter(m, "in", false, Colour(0xFF000000u), true);
        meter.setBounds(0, 0, 300, 30);
        feed(m, { c.level });
        meter.update();
        // The image is not needed; the text is read as it stands after a paint.
        paintOf(meter);
        EXPECT_STREQ(meter.getReadoutText(0), c.text) << c.level;
    }
}

TEST_F(LevelMeterTest, BigMeterScaleAndLabels)
{
    // The raw pointer is handed to the holder and the test never deletes it.
    auto* meter = new HorizontalLevelMeterComp(measurer, "levels", true, Colour(0xFF000000u), true);
    BigHorizontalLevelMeterHolder holder(meter);
    holder.setBounds(0, 0, 550, 60);
    ASSERT_EQ(meter->getX(), 50);
    const double bar = meter->getBarLength();
    // The meter starts 50 pixels in, so 50 is taken off each mark. Full scale sits at 0.98 of the
    // bar, and -20 dB is a level of 0.1, giving 0.1 * 0.98 = 0.098: the scale is linear in level,
    // not in decibels.
    EXPECT_NEAR((holder.getScaleMarkX(0.0f) - 50) / bar, 0.98, 0.003);
    EXPECT_NEAR((holder.getScaleMarkX(-20.0f) - 50) / bar, 0.098, 0.003);

    struct Case
    {
        int mode;
        const char *first, *second;
    };
    for (const Case c : { Case { 0, "L", "R" }, Case { 1, "L RMS", "R RMS" }, Case { 2, "Sum", "Diff" } })
    {
        String a, b;
        BigHorizontalLevelMeterHolder::getChannelLabels(c.mode, a, b);
        EXPECT_STREQ(a, c.first);
        EXPECT_STREQ(b, c.second);
    }
}

TEST_F(LevelMeterTest, UnchangedUpdatesAllocateNothing)
{
    std::vector<std::unique_ptr<LevelMeterComponent>> meters;
    // The meters alternate between a source that has been fed and one that stays silent, so both
    // kinds are covered.
    for (int i = 0; i < 128; ++i)
    {
        meters.push_back(std::make_unique<LevelMeterComponent>(i % 2 == 0 ? measurer : second, "m", true));
        meters.back()->setBounds(0, 0, 20, 100);
    }
    feed(measurer, { 0.4f, 0.3f });
    // Takes up the new levels before counting starts, since only updates that change nothing are
    // held to zero allocations.
    LevelMeterComponent::updateAllMeters();

    testsupport::AllocationCounter counter;
    // Thirty rounds are more than the 21 updates between clears, so that less frequent step falls
    // inside the count as well.
    for (int i = 0; i < 30; ++i)
        LevelMeterComponent::updateAllMeters();
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST_F(LevelMeterTest, SwitchingOffEmptiesEveryMeter)
{
    LevelMeterComponent meter(measurer, "master", true);
    meter.setBounds(0, 0, 20, 200);
    feed(measurer, { 0.5f, 0.5f });
    meter.update();
    ASSERT_GT(meter.getShownLevelPixels(0), 0);

    LevelMeterComponent::setAllMetersActive(false);
    // No update has run since the switch, so switching off must itself empty the bar.
    EXPECT_EQ(meter.getShownLevelPixels(0), 0);
    feed(measurer, { 0.5f, 0.5f });
    meter.update();
    EXPECT_EQ(meter.getShownLevelPixels(0), 0); // inactive meters show nothing

    LevelMeterComponent late(measurer, "built while off", true); // takes the state at construction
    // Switching on has to reach a meter that was built while the switch was off.
    LevelMeterComponent::setAllMetersActive(true);
    late.setBounds(0, 0, 20, 200);
    feed(measurer, { 0.5f, 0.5f });
    late.update();
    EXPECT_GT(late.getShownLevelPixels(0), 0);
}

//==============================================================================
TEST_F(LevelMeterTest, Pictures)
{
    // Vertical meters at three levels, the loudest clipped, side by side on a strip.
    Component strip;
    strip.setBounds(0, 0, 110, 220);
    // Declared before the meters, so the meters are destroyed first. Each measurer has its own
    // allocation and keeps its address as the vector grows.
    std::vector<std::unique_ptr<LevelMeasurer>> sources;
    std::vector<std::unique_ptr<LevelMeterComponent>> meters;
    const float levels[] = { 0.5f, 0.8f, 0.95f };
    for (int i = 0; i < 3; ++i)
    {
        sources.push_back(std::make_unique<LevelMeasurer>());
        meters.push_back(std::make_unique<LevelMeterComponent>(*sources.back(), "master", true, Colour(0xFF202020u)));
        strip.addVisibleChild(meters.back().get());
        // The meters start at x = 10, 44 and 78; the last ends at 102, inside the strip's 110.
        meters.back()->setBounds(10 + i * 34, 10, 24, 200);
        // The left channels get 0.54, 0.84 and 1.3, so only the third goes over full scale.
        feed(*sources.back(), { i == 2 ? 1.3f : levels[i] + 0.04f, levels[i] });
        feed(*sources.back(), { levels[i] - 0.1f, levels[i] - 0.15f }); // peak marks above the bars
        meters.back()->update();
    }
    EXPECT_FALSE(testsupport::writeComponentToPng(strip, "meters_vertical").empty());

    // Louder meters light more of their column; only the clipped one shows
    // red at its top.
    auto image = testsupport::paintComponent(strip);
    ASSERT_NE(image, nullptr);
    int lit[3];
    for (int i = 0; i < 3; ++i)
    {
        const auto r = meters[i]->getBounds();
        // Counts as lit whatever is not close to the background colour, out of 24 * 200 = 4800
        // pixels.
        lit[i] = r.getWidth() * r.getHeight() - testsupport::countPixelsNear(*image, r, Colour(0xFF202020u), 6);
        const Rectangle top { r.getX(), r.getY(), r.getWidth(), 12 };
        // The comparison with i == 2 checks both ways: the third meter must have more than 20 red
        // pixels in its top 12 rows and the others must not.
        EXPECT_EQ(testsupport::countPixelsNear(*image, top, Colour(0xFFFF0000u), 40) > 20, i == 2)
            << i << ": " << testsupport::describeRegion(*image, top);
    }
    // At least 960 of the 4800 pixels must be lit, so the order checked next cannot be met by
    // meters that are almost empty.
    EXPECT_GT(lit[0], 24 * 40);
    EXPECT_LT(lit[0], lit[1]);
    EXPECT_LT(lit[1], lit[2]);

    // Horizontal and big meters with readouts, one picture per mode.
    for (int mode = 0; mode < 3; ++mode)
    {
        LevelMeasurer m;
        auto* meter = new HorizontalLevelMeterComp(m, "levels", true, Colour(0xFF000000u), true);
        BigHorizontalLevelMeterHolder holder(meter);
        holder.setBounds(0, 0, 420, 64);
        // The mode is set before the blocks go in, so both are measured in it.
        m.setMode(mode);
        feed(m, { 0.7f, 0.35f });
        feed(m, { 0.5f, 0.3f });
        meter->update();
        EXPECT_FALSE(testsupport::writeComponentToPng(holder, "meters_big_mode" + std::to_string(mode)).empty());
    }

    LevelMeasurer small;
    HorizontalLevelMeterComp row(small, "input", false, Colour(0xFF000000u), false);
    row.setBounds(0, 0, 160, 12);
    // The first block clips and the second is quieter, so the picture has a clip light over a bar
    // of ordinary length.
    feed(small, { 1.2f });
    feed(small, { 0.6f });
    row.update();
    EXPECT_FALSE(testsupport::writeComponentToPng(row, "meters_small_input_row").empty());
}

} // namespace

namespace
{
TEST_F(LevelMeterTest, StartingPlaybackResetsEveryMeter)
{
    auto edit = edittest::makeEdit();
    edit->updateLength();
    auto& transport = *TransportControl::getInstance();
    transport.setEdit(edit.get());

    LevelMeterComponent a(measurer, "a", true), b(second, "b", true);
    a.setBounds(0, 0, 20, 100);
    b.setBounds(0, 0, 20, 100);
    feed(measurer, { 1.5f, 0.5f });
    feed(second, { 1.5f, 0.5f });
    LevelMeterComponent::updateAllMeters();
    // Without a clip shown beforehand, its absence after play would say nothing.
    ASSERT_TRUE(a.isShowingClip(0));

    transport.play();
    EXPECT_TRUE(LevelMeterComponent::areMetersActive());
    for (auto* m : { &measurer, &second })
    {
        EXPECT_FALSE(m->isClipped(0));
        EXPECT_EQ(m->getLevel(0), 0.0f);
    }
    // No update is called after play, so starting playback must clear what the meter shows as well
    // as its measurer.
    EXPECT_FALSE(b.isShowingClip(0));
    transport.stop(false, false);
    // The transport is a singleton that outlives this test, so it must let go of the edit before
    // the local pointer frees it.
    transport.setEdit(nullptr);
}
} // namespace

namespace
{
TEST_F(LevelMeterTest, AClickInAFilterBoxSelectsTheFilter)
{
    AudioFilterPtr filter(new LevelMeterFilter());
    LevelMeterFilterComp box(static_cast<LevelMeterFilter&>(*filter));
    LevelMeterComponent meter(measurer, "levels", true);
    // The meter is given no filter of its own; the one it selects can only come from the box
    // around it.
    box.addVisibleChild(&meter);
    meter.setBounds(5, 5, 20, 80);
    putOnDesktop(box, 100, 100, 60, 100);

    input.click(meter, 5, 40);
    EXPECT_TRUE(window.isSelected(filter.get()));
    input.setModifiers(ModifierKeys::commandModifier);
    input.click(meter, 5, 40); // command toggles it out again
    input.setModifiers(0);
    EXPECT_FALSE(window.isSelected(filter.get()));
    // Detaches the meter while both components still exist; as the later local, it is destroyed
    // before the box.
    box.removeChildComponent(&meter);
}
} // namespace
