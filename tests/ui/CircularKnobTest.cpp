/*
 * Drives a circular knob with synthesised mouse input and direct setValue() calls, then checks its
 * value, notifications, text and pictures. The interaction tests get a knob on the desktop from
 * make(), with a subclass counting paints and change messages; those counts are read after the
 * pump has dispatched what is pending. The picture tests use plain knobs off the desktop and
 * compare regions of their images, so their rectangles depend on the dial's geometry: centred,
 * with a radius of half the width minus 6.
 */
#include "library/core/ChangeBroadcaster.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "ui/CircularKnob.h"

#include <memory>

using namespace VOKA;

namespace
{

class CountingKnob final : public CircularKnob, private ChangeListener
{
public:
    CountingKnob(float minimum, float maximum) : CircularKnob("Gain", minimum, maximum, "gain of the thing")
    {
        addListener(this);
    }
    // Unregisters while the knob is still whole, before the base classes are destroyed.
    ~CountingKnob() override { removeListener(this); }

    int paints = 0;
    int changes = 0;

    void paint(GraphicsContext& g) override
    {
        ++paints;
        CircularKnob::paint(g);
    }

private:
    void changeCallback(void*) override { ++changes; }
};

class CircularKnobTest : public guitest::GuiTest
{
protected:
    std::unique_ptr<CountingKnob> knob;

    // Replaces the previous knob, so a reference returned by an earlier call dangles after the
    // next one.
    CountingKnob& make(float minimum, float maximum)
    {
        knob = std::make_unique<CountingKnob>(minimum, maximum);
        putOnDesktop(*knob, 100, 100, 100, 100); // centre (50, 50), radius 44
        return *knob;
    }
};

TEST_F(CircularKnobTest, DragAngleSetsTheValue)
{
    struct Case
    {
        int fromX, fromY, toX, toY;
        float expected;
        const char* what;
    };
    // Straight up is the middle of the range. A quarter turn adds 0.357, which on a linear scale
    // means a sweep of about 252 degrees, 126 to either side. The last two drags end almost 180
    // degrees from the top, beyond the sweep, and so give the nearer end of the range.
    const Case cases[] = {
        { 50, 30, 50, 10, 0.5f, "straight up" },
        { 70, 50, 90, 50, 0.857f, "90 degrees right" },
        { 60, 80, 51, 95, 1.0f, "just right of the bottom" },
        { 40, 80, 49, 95, 0.0f, "just left of the bottom" },
    };
    for (const auto& c : cases)
    {
        auto& k = make(0.0f, 1.0f);
        // Differs from every expected value, so a drag that did nothing would fail.
        k.setValue(0.25f);
        input.drag(k, c.fromX, c.fromY, c.toX, c.toY);
        EXPECT_NEAR(k.getValue(), c.expected, 0.001f) << c.what;
    }
}

TEST_F(CircularKnobTest, NearTheCentreNothingChanges)
{
    auto& k = make(0.0f, 1.0f);
    k.setValue(0.3f);
    // All four points lie within 4 pixels of the centre (50, 50), where the angle would jump about
    // with tiny movements.
    input.press(k, 53, 50);
    input.dragTo(k, 50, 46);
    input.dragTo(k, 47, 52);
    input.release(k, 52, 53);
    EXPECT_FLOAT_EQ(k.getValue(), 0.3f);
}

TEST_F(CircularKnobTest, DoubleClickGivesZeroWithinTheRange)
{
    // Zero lies outside the first range, so 0.5 is expected there; in the second it is reachable
    // and expected as it is.
    for (auto range : { std::make_pair(0.5f, 2.0f), std::make_pair(-1.0f, 1.0f) })
    {
        auto& k = make(range.first, range.second);
        k.setValue(range.second);
        // Clicks at the centre: a release there sets nothing, so only the double-click counts.
        input.click(k, 50, 50);
        input.click(k, 50, 50);
        EXPECT_FLOAT_EQ(k.getValue(), std::max(0.0f, range.first)) << range.first;
    }
}

TEST_F(CircularKnobTest, EqualValueNeitherRepaintsNorSends)
{
    auto& k = make(0.0f, 1.0f);
    k.setValue(0.4f);
    pump.dispatchPending();
    // Taken once the first change has been delivered, so the later counts cover only the calls
    // below.
    const int paints = k.paints, changes = k.changes;
    EXPECT_EQ(changes, 1);
    k.setValue(0.4f);
    k.setValue(7.0f);
    k.setValue(12.0f); // clamped to the 1.0 it already has
    pump.dispatchPending();
    // Three calls, one message: 0.4 is the current value, 7.0 becomes 1.0, and 12.0 becomes 1.0
    // again.
    EXPECT_EQ(k.changes, changes + 1);
    EXPECT_GT(k.paints, paints);
    const int paintsAfter = k.paints;
    k.setValue(1.0f);
    pump.dispatchPending();
    EXPECT_EQ(k.paints, paintsAfter);
    EXPECT_EQ(k.changes, changes + 1);
}

TEST_F(CircularKnobTest, ValueText)
{
    auto& k = make(0.0f, 1.0f);
    EXPECT_TRUE(k.getValueText().isEmpty()); // a fresh knob shows no value
    k.setValue(0.7f);
    EXPECT_STREQ(k.getValueText(), "0.70");
    // As floats, 0.7 and 0.29 are slightly below their decimal values, so cutting off digits
    // instead of rounding would give "0.69" and "0.28".
    k.setValue(0.29f);
    EXPECT_STREQ(k.getValueText(), "0.29");
    EXPECT_STREQ(k.getTipText(), "gain of the thing");
}

TEST_F(CircularKnobTest, PicturesAtThreeValues)
{
    std::vector<std::unique_ptr<Image>> images;
    for (float v : { 0.0f, 0.35f, 1.0f })
    {
        CircularKnob k("Mix", 0.0f, 1.0f, "");
        k.setBounds(0, 0, 80, 140); // well taller than wide: the label sits above the dial
        // Setting an equal value does nothing, so 0.0 is approached from 0.01 to make the next
        // call a real change. For the other values that call is a repeat without effect.
        k.setValue(v == 0.0f ? 0.01f : v);
        k.setValue(v);
        EXPECT_FALSE(testsupport::writeComponentToPng(k, "knob_" + std::to_string(static_cast<int>(v * 100))).empty());
        images.push_back(testsupport::paintComponent(k));
        ASSERT_NE(images.back(), nullptr);
    }

    // The dial (centred, radius 34, the value written over its lower part)
    // turns with the value: each pair of pictures differs above the value
    // text, while the label above the dial stays the same.
    const Rectangle dial { 0, 70 - 34, 80, 52 }, label { 0, 0, 80, 70 - 36 };
    // With the centre at y 70 and radius 34 the dial starts at y 36. Its region covers rows 36 to
    // 87, the label's rows 0 to 33, so the two never overlap.
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
        {
            EXPECT_GT(testsupport::countDifferingPixels(*images[a], *images[b], dial), 20) << a << " vs " << b;
            EXPECT_EQ(testsupport::countDifferingPixels(*images[a], *images[b], label), 0) << a << " vs " << b;
        }
    // Guards the equality above: two empty label areas would also be identical, but drawn text
    // brings in several colours.
    EXPECT_GT(testsupport::countDistinctColours(*images[0], label), 3)
        << testsupport::describeRegion(*images[0], label);
}

// The sampler's knobs are 49 by 63 pixels: the label above the dial must
// show whole, not start above the knob with its top cut off.
TEST_F(CircularKnobTest, ALabelAboveASmallDialShowsWhole)
{
    CircularKnob k("vol", -24.0f, 24.0f, "");
    k.setBounds(0, 0, 49, 63);
    k.setValue(3.0f);
    EXPECT_FALSE(testsupport::writeComponentToPng(k, "knob_sampler_size").empty());

    std::unique_ptr<Image> image(k.createImageOfComponent());
    ASSERT_NE(image, nullptr);
    // In whole numbers: 31 - (24 - 6) = 13.
    const int dialTop = 63 / 2 - (49 / 2 - 6); // centre minus radius
    // Counts the pixels of one row that are clearly opaque, leaving out faint edge smoothing.
    const auto inked = [&image](int y) {
        int n = 0;
        for (int x = 0; x < 49; ++x)
            n += image->getPixelAt(x, y).getAlpha() > 60 ? 1 : 0;
        return n;
    };
    int labelInk = 0;
    // Rows 1 to 11: row 0 is checked on its own below, and row 12 is left out so that the dial's
    // edge doesn't count as label.
    for (int y = 1; y < dialTop - 1; ++y)
        labelInk += inked(y);
    EXPECT_GT(labelInk, 20) << "the label is drawn above the dial";
    EXPECT_EQ(inked(0), 0) << "the label's top is not cut by the knob's edge";
}

} // namespace
