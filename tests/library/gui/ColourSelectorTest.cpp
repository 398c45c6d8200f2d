/*
 * Tests a colour selector whose square, hue strip and four sliders all show one colour. Each test
 * changes it through one of these and, after pending messages have run, checks that the others
 * agree and that listeners were told. Two byte orders are in play: colours are compared as
 * AARRGGBB, the sliders as RRGGBBAA. The last test renders the selector to an image and examines
 * pixels of the text area and the square.
 */
#include "library/gui/ColourSelector.h"
#include "library/graphics/Image.h"
#include "tests/library/gui/GuiTestFixture.h"

#include <memory>

using namespace VOKA;

namespace
{

struct ChangeCounter : public ChangeListener
{
    int count = 0;
    void* lastSource = nullptr;
    void changeCallback(void* source) override
    {
        ++count;
        lastSource = source;
    }
};

class ColourSelectorTest : public guitest::GuiTest
{
protected:
    ColourSelector selector;
    ChangeCounter counter;

    void SetUp() override
    {
        putOnDesktop(selector, 100, 100, 300, 400);
        // Runs start-up messages before the listener is added, so that none of them is counted.
        pump.dispatchPending();
        static_cast<ChangeBroadcaster&>(selector).addListener(&counter);
        counter.count = 0;
    }

    // The counter is declared after the selector and destroyed first, so without this the selector
    // would keep a pointer to a dead listener.
    void TearDown() override { static_cast<ChangeBroadcaster&>(selector).removeListener(&counter); }

    // Packs sliders 0 to 3, red first and alpha last, each shifted in from the right. The colour
    // 0x80ff0000 therefore reads 0xff000080 here.
    uint32 sliderBytes()
    {
        uint32 r = 0;
        for (int i = 0; i < 4; ++i)
            r = (r << 8) | (uint32) (int) selector.getSlider(i)->getValue();
        return r; // RRGGBBAA
    }
};

TEST_F(ColourSelectorTest, StartsTransparentBlack)
{
    EXPECT_EQ(selector.getCurrentColour().getARGB(), 0u);
    EXPECT_EQ(std::string(selector.getColourText().toCString()), "#00000000");
    EXPECT_EQ(sliderBytes(), 0u);
    EXPECT_EQ(std::string(selector.getSlider(0)->getTextFromValue().toCString()), "00");
    EXPECT_EQ(std::string(selector.getSlider(0)->getName().toCString()), "red");
    EXPECT_EQ(std::string(selector.getSlider(3)->getName().toCString()), "alpha");
}

TEST_F(ColourSelectorTest, SquareAndStripDriveTheSliders)
{
    // Black at half alpha; the hue, saturation and brightness calls that follow must leave the
    // 0x80 alone.
    selector.setCurrentColour(Colour((uint32) 0x80000000));
    selector.setHue(0.0f);
    selector.setSaturationAndBrightness(1.0f, 1.0f);
    pump.dispatchPending();
    EXPECT_EQ(selector.getCurrentColour().getARGB(), 0x80ff0000u);
    EXPECT_EQ(sliderBytes(), 0xff000080u);
    EXPECT_EQ(std::string(selector.getColourText().toCString()), "#80FF0000");

    // Drag in the square to its bottom-left: black, alpha kept.
    auto& space = *selector.getColourSpaceView();
    // The drag ends 20 pixels below the square, so the position must be held to its edge: left
    // means saturation 0, bottom means brightness 0.
    input.drag(space, space.getWidth() / 2, space.getHeight() / 2, 0, space.getHeight() + 20);
    pump.dispatchPending();
    EXPECT_FLOAT_EQ(selector.getSaturation(), 0.0f);
    EXPECT_FLOAT_EQ(selector.getBrightness(), 0.0f);
    EXPECT_EQ(selector.getCurrentColour().getARGB(), 0x80000000u);
    EXPECT_EQ(sliderBytes(), 0x00000080u);

    // Dragging above the top of the hue strip gives hue 0.
    selector.setSaturationAndBrightness(1.0f, 1.0f);
    auto& strip = *selector.getHueSelector();
    input.drag(strip, strip.getWidth() / 2, strip.getHeight() / 2, strip.getWidth() / 2, -30);
    pump.dispatchPending();
    EXPECT_FLOAT_EQ(selector.getHue(), 0.0f);
    // Red shows up only because saturation and brightness went back to 1 before the drag; in
    // black, every hue gives the same slider bytes.
    EXPECT_EQ(sliderBytes(), 0xff000080u);
}

TEST_F(ColourSelectorTest, SlidersDriveHueSaturationAndBrightness)
{
    selector.getSlider(1)->setValue(255.0, true, false); // green
    selector.getSlider(3)->setValue(255.0, true, false); // alpha
    pump.dispatchPending();
    EXPECT_EQ(selector.getCurrentColour().getARGB(), 0xff00ff00u);
    // Green at 255 with red and blue at 0 is pure green, a third of the way round the hue circle.
    EXPECT_NEAR(selector.getHue(), 1.0f / 3.0f, 0.01f);
    EXPECT_FLOAT_EQ(selector.getSaturation(), 1.0f);
    EXPECT_FLOAT_EQ(selector.getBrightness(), 1.0f);
    EXPECT_GE(counter.count, 1);
    EXPECT_EQ(counter.lastSource, &selector);

    // The marker follows: full saturation and brightness is the top-right corner.
    auto& space = *selector.getColourSpaceView();
    auto* marker = space.getChildComponent(0);
    EXPECT_EQ(marker->getX(), space.getWidth() - 14);
    EXPECT_EQ(marker->getY(), 0);

    // Messages caused by update itself settle without changing anything.
    counter.count = 0;
    pump.dispatchPending();
    // A second round catches messages that were posted while the first was being handled.
    pump.dispatchPending();
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(selector.getCurrentColour().getARGB(), 0xff00ff00u);
}

TEST_F(ColourSelectorTest, TypedHexIsReadAndClamped)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // 1FF is 511, above the slider's range, and ends at 255; 80 is 8 * 16 = 128; lower-case digits
    // are accepted.
    const Case cases[] = { { "FF", 255 }, { "1FF", 255 }, { "80", 128 }, { "0a", 10 } };
    for (const auto& c : cases)
    {
        selector.getSlider(0)->setValueFromText(c.text);
        pump.dispatchPending();
        EXPECT_EQ((int) selector.getSlider(0)->getValue(), c.expected) << c.text;
        EXPECT_EQ((int) selector.getCurrentColour().getRed(), c.expected) << c.text;
    }
    // The last row typed 0a; it is shown in upper case and keeps its leading zero.
    EXPECT_EQ(std::string(selector.getSlider(0)->getTextFromValue().toCString()), "0A");
}

TEST_F(ColourSelectorTest, UnchangedValuesDoNotBroadcast)
{
    selector.setHue(1.5f);
    EXPECT_FLOAT_EQ(selector.getHue(), 1.0f);
    pump.dispatchPending();
    // Exactly one: the hue moved from 0 to the clamped 1.0.
    EXPECT_EQ(counter.count, 1);

    counter.count = 0;
    // 1.0 is what the earlier 1.5 was cut to, so nothing changes. Setting the current colour again
    // must be just as quiet.
    selector.setHue(1.0f);
    selector.setCurrentColour(selector.getCurrentColour());
    pump.dispatchPending();
    EXPECT_EQ(counter.count, 0);
}

} // namespace

namespace
{

TEST_F(ColourSelectorTest, NewSelectorShowsBlackTextOnWhiteAndPaintsTheSquare)
{
    std::unique_ptr<Image> image(selector.createImageOfComponent());
    int black = 0, other = 0;
    // Scans only a band of rows near the top, where the colour text is drawn.
    for (int y = 6; y < 36; ++y)
        for (int x = 0; x < selector.getWidth(); ++x)
        {
            // Alpha is forced to full because only the colour channels matter. Unequal channels
            // count as coloured, dark greys as text, and lighter greys, such as smoothed glyph
            // edges, as neither.
            const uint32 p = image->getPixelAt(x, y).getARGB() | 0xff000000u;
            const uint8 r = (uint8) (p >> 16), g = (uint8) (p >> 8), b = (uint8) p;
            if (r != g || g != b)
                ++other;
            else if (r < 0x40)
                ++black;
        }
    EXPECT_GT(black, 20); // the text
    EXPECT_EQ(other, 0);  // no visible swatch

    // Square at hue 0: its top-right inside corner is full red, bottom black.
    selector.setCurrentColour(Colour((uint32) 0xffff0000));
    image = selector.createImageOfComponent();
    auto* space = selector.getColourSpaceView();
    // getRight() and getBottom() lie one past the last pixel, so taking off 9 gives the same
    // 8-pixel inset as adding 8 at the top.
    const int right = space->getRight() - 9, top = space->getY() + 8, bottom = space->getBottom() - 9;
    // Blocks are 2 pixels wide, so the corner is only nearly saturated.
    const Colour corner = image->getPixelAt(right, top), foot = image->getPixelAt(right, bottom);
    EXPECT_GE(corner.getRed(), 0xf0);
    EXPECT_LE(corner.getGreen(), 0x10);
    EXPECT_LE(corner.getBlue(), 0x10);
    EXPECT_LE(foot.getRed(), 0x10);
    EXPECT_LE(foot.getGreen(), 0x10);
}

} // namespace
