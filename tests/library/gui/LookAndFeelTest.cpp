/*
 * Checks the default look and feel, and the shadow and glow effects, by the pixels they leave.
 * Most tests draw into a transparent Canvas and read single pixels back; the others compare
 * colours, measures, path bounds or the type of a created object. The expected pixel positions
 * follow from the sizes passed to the drawing calls, so a changed size needs new positions too.
 */
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/TextLayout.h"
#include "library/gui/DropShadowEffect.h"
#include "library/gui/GlowEffect.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/ScrollBar.h"
#include "library/gui/ShapeButton.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

using namespace VOKA;

namespace
{

// A transparent image with a graphics context that draws into it. Since it starts out clear, any
// alpha above zero was painted by the call under test.
struct Canvas
{
    Canvas(int w, int h) : image(w, h, true) { image.clear(Colour(0x00000000u)); }

    Image image;
    // Built from image, so it has to be declared after it: members are constructed in the order of
    // their declaration.
    GraphicsContext g { image };

    uint32 at(int x, int y) const { return image.getPixelAt(x, y).getARGB(); }
    uint8 alphaAt(int x, int y) const { return image.getAlphaAt(x, y); }

    bool isBlank() const
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getAlphaAt(x, y) != 0)
                    return false;
        return true;
    }
};

TEST(LookAndFeel, ColoursAndMeasures)
{
    LookAndFeel& lf = LookAndFeel::getDefault();
    // The default is one shared object, so a change to it in one test would be seen by the others.
    EXPECT_EQ(&lf, &LookAndFeel::getDefault());

    Colour background, text, outline, buttonDown, listBackground, listText, listHighlight;
    lf.getComboBoxColours(background, text, outline, buttonDown, listBackground, listText, listHighlight);
    EXPECT_EQ(0x80000000u, outline.getARGB());    // opacity 0.5 is alpha 128
    EXPECT_EQ(0xffe6e6e6u, background.getARGB()); // grey level 0.9
    EXPECT_EQ(0xffd3d3d3u, buttonDown.getARGB());

    EXPECT_EQ(0xffbbbbddu, lf.getScrollbarColour().getARGB());
    EXPECT_EQ(18, lf.getMinimumScrollbarThumbSize());
    EXPECT_EQ(0x4c000000u, lf.getTreeLineColour().getARGB());

    ASSERT_NE(nullptr, lf.getScrollbarEffect());
    auto* shadow = dynamic_cast<DropShadowEffect*>(lf.getScrollbarEffect());
    ASSERT_NE(nullptr, shadow);
    EXPECT_EQ(3, shadow->getRadius());
    EXPECT_FLOAT_EQ(0.6f, shadow->getOpacity());

    int w = 0, h = 0;
    lf.measurePopupMenuItem("anything at all", true, w, h);
    EXPECT_EQ(50, w);
    EXPECT_EQ(10, h);

    Colour t, bg, ht, hl;
    lf.getPopupMenuColours(t, bg, ht, hl);
    EXPECT_EQ(0xffeef5f8u, bg.getARGB());
    EXPECT_EQ((uint8) 191, hl.getAlpha());
}

// A shape of height 10 has to stay within 20 by 10, with 0.01 allowed for rounding.
TEST(LookAndFeel, StandardShapesFitTwiceTheirHeight)
{
    for (int shape = 1; shape <= 2; ++shape)
    {
        const Path p(shape == 1 ? LookAndFeel::getDefault().getStandardShape1(10.0f)
                                : LookAndFeel::getDefault().getStandardShape2(10.0f));
        float x, y, w, h;
        p.getBounds(x, y, w, h);
        EXPECT_GE(x, -0.01f);
        EXPECT_GE(y, -0.01f);
        EXPECT_LE(x + w, 20.01f);
        EXPECT_LE(y + h, 10.01f);
        // Keeps a shape that is far too small from passing: it must fill the width or the height.
        EXPECT_TRUE(w > 19.9f || h > 9.9f);
    }
}

TEST(LookAndFeel, TreeExpanderBoxIsOddAndCentred)
{
    Canvas c(12, 12);
    LookAndFeel::getDefault().drawTreeExpander(c.g, 0, 0, 12, 12, true);

    // 12-pixel row: box of 9 from (1, 1) to (9, 9)
    EXPECT_EQ(0, c.alphaAt(0, 5));
    // The box ends at pixel 9, so 10 is the first one outside. An odd size of 9 gives it a middle
    // pixel, (1 + 9) / 2 = 5, for the strokes to run through.
    EXPECT_EQ(0, c.alphaAt(10, 5));
    EXPECT_EQ(0, c.alphaAt(5, 0));
    EXPECT_EQ(0, c.alphaAt(5, 10));
    EXPECT_NE(0, c.alphaAt(1, 5));
    EXPECT_NE(0, c.alphaAt(9, 5));
    EXPECT_NE(0, c.alphaAt(5, 1));
    EXPECT_NE(0, c.alphaAt(5, 9));

    // plus against minus: only the plus has the upright stroke
    Canvas minus(12, 12);
    LookAndFeel::getDefault().drawTreeExpander(minus.g, 0, 0, 12, 12, false);
    // In the middle column but above the middle row, so the level stroke that both signs have
    // doesn't touch it.
    EXPECT_NE(c.at(5, 3), minus.at(5, 3));
}

TEST(LookAndFeel, ScrollBarAndProgressBarEdgeCases)
{
    testsupport::MessagePump pump; // components are only known while messages run
    ScrollBar bar(true);
    LookAndFeel& lf = LookAndFeel::getDefault();

    Canvas none(20, 100);
    // A thumb of size 0 must leave the canvas untouched; the second call differs just in its size
    // of 30.
    lf.drawScrollbar(none.g, bar, 0, 0, 20, 100, true, 10, 0, true, false);
    EXPECT_TRUE(none.isBlank());

    Canvas some(20, 100);
    lf.drawScrollbar(some.g, bar, 0, 0, 20, 100, true, 10, 30, true, false);
    EXPECT_FALSE(some.isBlank());

    struct Case
    {
        float progress;
        int lastGreen;
    };
    // Inside a border of one pixel there are 98 columns, 1 to 98. Progress is held between 0 and
    // 1: 0.5 fills 98 * 0.5 = 49 of them, 2.0 fills up to 98, and for a negative value the -1
    // matches no column.
    const Case cases[] = { { -0.5f, -1 }, { 0.5f, 49 }, { 2.0f, 98 } };
    for (const auto& k : cases)
    {
        Canvas p(100, 10);
        lf.drawProgressBar(p.g, 0, 0, 100, 10, k.progress);
        // Taken from outside the bar's inner columns, so the test needn't know the background
        // colour.
        const uint32 ground = p.at(0, 5);
        for (int x = 1; x < 99; ++x)
            EXPECT_EQ(x <= k.lastGreen, p.at(x, 5) != ground) << "progress " << k.progress << " x " << x;
    }
}

TEST(LookAndFeel, BubblePathHangsItsPointerBelowTheBox)
{
    const Path p(LookAndFeel::getDefault().getBubblePath(100.0f, 40.0f, 10.0f));
    float x, y, w, h;
    p.getBounds(x, y, w, h);
    EXPECT_NEAR(1.7f, x, 0.01f);
    EXPECT_NEAR(10.0f, y, 0.01f);
    EXPECT_NEAR(100.0f, x + w, 0.01f);
    EXPECT_NEAR(40.0f + 17.0f, y + h, 0.01f); // the pointer tip
    // Below the box, whose lower edge is at 40, and above the tip at 57, so just the pointer can
    // contain this point.
    EXPECT_TRUE(p.contains(80.0f, 55.0f));
}

TEST(LookAndFeel, DialogCloseButtonIsAShadowedShape)
{
    // The caller owns the new button; the unique_ptr deletes it.
    std::unique_ptr<Button> b(LookAndFeel::getDefault().createDialogCloseButton());
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(String("close"), b->getName());
    auto* shape = dynamic_cast<ShapeButton*>(b.get());
    ASSERT_NE(nullptr, shape);
    ASSERT_NE(nullptr, shape->getShape());
    EXPECT_NE(nullptr, shape->getComponentEffect());
}

// Types 1 to 3 have an icon. For 0 and 7 the pixel inside the icon's area must keep the plain
// background, while the border is drawn for every type tried.
TEST(LookAndFeel, AlertIconOnlyForKnownTypes)
{
    for (int icon : { 0, 1, 2, 3, 7 })
    {
        Canvas c(200, 120);
        TextLayout message;
        LookAndFeel::getDefault().drawAlertBoxContents(c.g, 200, 120, String(), icon, false, 1,
                                                       Rectangle(10, 10, 180, 100), message);
        const bool tinted = c.at(30, 30) != 0xffe6e6e6u;
        EXPECT_EQ(icon >= 1 && icon <= 3, tinted) << icon;
        EXPECT_EQ(0xff666666u, c.at(0, 60)) << icon; // the border
    }
}

//==============================================================================
TEST(ComponentEffects, ShadowTrailsDownAndRight)
{
    DropShadowEffect shadow;
    shadow.setShadowProperties(0, 0.7f, 0, 0);
    // A radius of 0 is raised to 2, so the effect always has some blur to work with.
    EXPECT_EQ(2, shadow.getRadius());
    shadow.setShadowProperties(6, 0.7f, 0, 0);

    // A single opaque pixel on a clear ground: whatever else shows up in the result is shadow.
    Image source(20, 20, true);
    source.clear(Colour(0x00000000u));
    source.setPixelAt(5, 5, Colour(0xffff0000u));

    Canvas c(20, 20);
    shadow.applyEffect(source, c.g);

    // The image is drawn over its shadow, so its own pixel keeps its exact colour.
    EXPECT_EQ(0xffff0000u, c.at(5, 5));
    EXPECT_NE(0, c.alphaAt(5, 7));
    EXPECT_NE(0, c.alphaAt(7, 5));
    EXPECT_NE(0, c.alphaAt(7, 7));
    EXPECT_GT(c.alphaAt(5, 6), c.alphaAt(5, 9)); // fades out
    EXPECT_EQ(0, c.alphaAt(5, 3));
    EXPECT_EQ(0, c.alphaAt(3, 5));

    // offsets move the shadow, not the image
    shadow.setShadowProperties(6, 0.7f, 3, 3);
    Canvas moved(20, 20);
    shadow.applyEffect(source, moved.g);
    EXPECT_EQ(0xffff0000u, moved.at(5, 5));
    // The offset of (3, 3) takes the shadow at (7, 7) to (10, 10) with its strength unchanged.
    EXPECT_EQ(c.alphaAt(7, 7), moved.alphaAt(10, 10));

    Image empty(10, 10, true);
    empty.clear(Colour(0x00000000u));
    Canvas blank(10, 10);
    shadow.applyEffect(empty, blank.g);
    EXPECT_TRUE(blank.isBlank());
}

TEST(ComponentEffects, GlowSurroundsOnAllSides)
{
    Image source(21, 21, true);
    source.clear(Colour(0x00000000u));
    for (int y = 9; y <= 11; ++y)
        for (int x = 9; x <= 11; ++x)
            source.setPixelAt(x, y, Colour(0xff0000ffu));

    GlowEffect glow;
    glow.setGlowProperties(3.0f, 1.0f, Colour(0x80ffff00u));
    Canvas c(21, 21);
    glow.applyEffect(source, c.g);

    EXPECT_EQ(0xff0000ffu, c.at(10, 10));
    // The block covers 9 to 11, so these points lie two pixels outside it, one on each side.
    for (auto [x, y] : { std::pair { 10, 7 }, { 10, 13 }, { 7, 10 }, { 13, 10 } })
    {
        EXPECT_NE(0, c.alphaAt(x, y)) << x << "," << y;
        // Picks out the red channel. The source is pure blue with no red, so full red can come
        // just from the glow.
        EXPECT_EQ(0xffu, (c.at(x, y) >> 16) & 0xffu); // the glow colour, made opaque
    }
    EXPECT_EQ(0, c.alphaAt(0, 0));

    // radius below 1.01 works as 1.01
    GlowEffect small, floor;
    small.setGlowProperties(0.5f, 1.0f, Colour(0xffffffffu));
    floor.setGlowProperties(1.01f, 1.0f, Colour(0xffffffffu));
    Canvas a(21, 21), b(21, 21);
    small.applyEffect(source, a.g);
    floor.applyEffect(source, b.g);
    // The row runs through the middle of the block, so it takes in the glow on both sides as well
    // as the image.
    for (int x = 0; x < 21; ++x)
        EXPECT_EQ(b.at(x, 10), a.at(x, 10));
}

} // namespace
