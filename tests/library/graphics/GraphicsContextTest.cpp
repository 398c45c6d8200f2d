/*
 * Checks the drawing context by its results: a test wraps a GraphicsContext around a small,
 * initially transparent Image, draws, and reads the pixels back with getPixelAt, countPainted or
 * paintedBounds. The short constructor clips to the whole image; the long one takes an origin and
 * then a clip box in target pixels, while drawing calls use coordinates relative to the origin.
 * Integer fills follow the brush, whereas float shapes are filled as paths with the current
 * colour, so the two can paint differently from the same state. Boxes are half-open: right and
 * bottom edges are not painted. Drawing accumulates within a test, so the order of calls matters
 * to the later counts.
 */
#include "library/graphics/Brush.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/Path.h"
#include "library/graphics/RectangleList.h"
#include "tests/library/graphics/PaintedPixels.h"

#include <gtest/gtest.h>

#include <memory>

using namespace VOKA;
using namespace paintedpixels;

namespace
{
const Colour red(255, 0, 0);
const Colour blue(0, 0, 255);

uint8 alphaAt(const Image& im, int x, int y) { return im.getPixelAt(x, y).getAlpha(); }
} // namespace

//==============================================================================
TEST(GraphicsContextTest, NewContextAnswersTransparentButPaintsOpaqueBlack)
{
    Image im(20, 20, true);
    GraphicsContext g(im);
    EXPECT_EQ(g.getColour(), Colour(0x00000000u));

    // The integer fill does not use the transparent value getColour reports. Pixel (10, 10) is the
    // first one past the box on both axes.
    g.fillRect(0, 0, 10, 10);
    EXPECT_EQ(im.getPixelAt(5, 5), Colour(0xff000000u));
    EXPECT_EQ(alphaAt(im, 10, 10), 0);

    // shapes through a path take the transparent colour and draw nothing
    g.fillEllipse(12.0f, 12.0f, 6.0f, 6.0f);
    EXPECT_EQ(alphaAt(im, 15, 15), 0);
}

TEST(GraphicsContextTest, OpacityRules)
{
    struct Case
    {
        bool setRed;
        float opacity;
        int expectedAlpha;
        uint8 expectedRed;
    };
    // Alpha is the opacity times 255, rounded: 0.5 gives 127.5 and so 128, 0.25 gives 63.75 and so
    // 64.
    const Case cases[] = {
        { true, 0.5f, 128, 255 },
        { true, 0.0f, 0, 0 },
        { false, 0.25f, 64, 0 }, // a new context: black at the opacity
        { true, 1.0f, 255, 255 },
    };

    for (const auto& c : cases)
    {
        Image im(4, 4, true);
        GraphicsContext g(im);
        if (c.setRed)
            g.setColour(red);
        g.setOpacity(c.opacity);
        g.fillRect(0, 0, 4, 4);

        const Colour p = im.getPixelAt(1, 1);
        EXPECT_NEAR(p.getAlpha(), c.expectedAlpha, 1) << c.opacity;
        // At zero alpha the pixel is untouched, so its red channel says nothing about the colour
        // that was set.
        if (c.expectedAlpha > 0)
        {
            EXPECT_EQ(p.getRed(), c.expectedRed);
        }
        // The painted pixel may be off by one from blending, but the alpha that getColour reports
        // must match exactly.
        EXPECT_EQ(g.getColour().getAlpha(), (uint8) c.expectedAlpha);
    }
}

TEST(GraphicsContextTest, SetColourDropsTheBrushSetOpacityKeepsIt)
{
    Image im(10, 10, true);
    GraphicsContext g(im);

    // The brush is handed over as a raw pointer and not deleted here, so the test relies on the
    // context to take ownership.
    g.setBrush(new GradientBrush(0, 0, red, 10, 0, blue, false));
    g.setOpacity(0.5f);
    EXPECT_NE(g.getBrush(), nullptr);
    g.fillRect(0, 0, 10, 10);
    // The gradient runs from red at x 0 to blue at x 10, so blue has to grow from left to right. A
    // flat colour would fail here.
    EXPECT_GT(im.getPixelAt(9, 5).getBlue(), im.getPixelAt(0, 5).getBlue());

    g.setColour(red);
    EXPECT_EQ(g.getBrush(), nullptr);
}

TEST(GraphicsContextTest, IntersectClip)
{
    Image im(100, 100, true);
    // Origin (10, 10), clip from 10 to 60 on both axes of the target.
    GraphicsContext g(im, 10, 10, 10, 10, 50, 50);
    GraphicsContext sub(g);

    // touching the right edge only: local x 50 is target 60 = clip right
    EXPECT_FALSE(g.intersectClip(sub, 50, 0, 10, 10));

    // The box covers target x 5 to 25 and y 50 to 70. Cut to the parent's clip this leaves x 10 to
    // 25 and y 50 to 60, which is 15 by 10. The sub-context's origin stays at the uncut corner (5,
    // 50), so its clip left is 10 - 5 = 5.
    ASSERT_TRUE(g.intersectClip(sub, -5, 40, 20, 20));
    EXPECT_EQ(sub.getOriginX(), 5);
    EXPECT_EQ(sub.getOriginY(), 50);
    EXPECT_EQ(sub.getClipLeft(), 5); // the clip starts inside the box
    EXPECT_EQ(sub.getClipTop(), 0);
    EXPECT_EQ(sub.getClipWidth(), 15);
    EXPECT_EQ(sub.getClipHeight(), 10);

    sub.fillAll(red);
    EXPECT_EQ(paintedBounds(im), Rectangle(10, 50, 15, 10));

    EXPECT_TRUE(g.clipRegionIntersects(0, 0, 1, 1));
    EXPECT_FALSE(g.clipRegionIntersects(50, 0, 5, 5));
    // This box ends at local 0, which is target 10, the clip's left edge. Touching is not
    // intersecting on this side either.
    EXPECT_FALSE(g.clipRegionIntersects(-5, -5, 5, 5));
}

TEST(GraphicsContextTest, FillRectCutsToTheClip)
{
    Image im(20, 20, true);
    GraphicsContext g(im, 0, 0, 0, 0, 10, 10);

    // A zero width or a negative height must paint nothing, not wrap round or swap its edges.
    g.fillRect(0, 0, 0, 5);
    g.fillRect(0, 0, 5, -1);
    EXPECT_EQ(countPainted(im), 0);

    g.fillRect(5, 5, 10, 10);
    EXPECT_EQ(paintedBounds(im), Rectangle(5, 5, 5, 5));

    Image im2(8, 8, true);
    GraphicsContext g2(im2);
    // White with zero alpha: the colour channels must not leak into the image.
    g2.fillAll(Colour(0x00ffffffu));
    EXPECT_EQ(countPainted(im2), 0);
    g2.setOpacity(0.0f);
    g2.fillAll();
    EXPECT_EQ(countPainted(im2), 0);
    // The overload with a colour paints with that colour alone, so it fills all 8 x 8 pixels even
    // though the context's own opacity is still zero.
    g2.fillAll(blue);
    EXPECT_EQ(countPainted(im2), 64);
    EXPECT_EQ(g2.getColour().getAlpha(), 0); // state untouched
}

TEST(GraphicsContextTest, SetPixelInsideTheClipOnly)
{
    Image im(10, 10, true);
    GraphicsContext g(im, 2, 2, 2, 2, 4, 4);
    g.setColour(red);
    g.setPixel(0, 0);
    // Local 4 is target 6, the first column past the clip; local -1 is target 1, just before it.
    // Of the three calls only the first one lands.
    g.setPixel(4, 0);
    g.setPixel(-1, 0);
    EXPECT_EQ(im.getPixelAt(2, 2), red);
    EXPECT_EQ(countPainted(im), 1);
}

TEST(GraphicsContextTest, DrawRectOnePixel)
{
    Image im(12, 12, true);
    GraphicsContext g(im);
    g.drawRect(0, 0, 10, 10, 1);

    for (int i = 0; i < 10; ++i)
    {
        // The horizontal edges may fall a little short of full alpha, but the vertical ones must
        // be exactly 255.
        EXPECT_GT(alphaAt(im, i, 0), 250) << i;
        EXPECT_GT(alphaAt(im, i, 9), 250) << i;
        EXPECT_EQ(alphaAt(im, 0, i), 255) << i;
        EXPECT_EQ(alphaAt(im, 9, i), 255) << i;
    }

    EXPECT_EQ(alphaAt(im, 10, 0), 0);
    EXPECT_EQ(alphaAt(im, 0, 10), 0);
    EXPECT_EQ(alphaAt(im, 5, 5), 0);
    // Four edges of 10 pixels share 4 corners: 40 - 4 = 36.
    EXPECT_EQ(countPainted(im), 36);
}

TEST(GraphicsContextTest, DrawRectThickIsFourBars)
{
    Image im(12, 12, true);
    GraphicsContext g(im);
    g.drawRect(0, 0, 10, 10, 3);
    // The hole is 10 - 2 * 3 = 4 pixels wide and high, hence 16 unpainted pixels within the 100.
    EXPECT_EQ(countPainted(im), 100 - 16);
    EXPECT_EQ(alphaAt(im, 4, 4), 0);
    EXPECT_EQ(alphaAt(im, 2, 5), 255);

    Image flat(12, 12, true);
    GraphicsContext g2(flat);
    // The top bar takes rows 0 to 2 and the bottom bar rows 1 to 3, so they overlap and cover the
    // whole box. The side bars come to 4 - 6 = -2 high and must add nothing.
    g2.drawRect(0, 0, 10, 4, 3); // side bars have a negative height
    EXPECT_EQ(countPainted(flat), 10 * 4);
}

TEST(GraphicsContextTest, DrawBevel)
{
    Image im(10, 10, true);
    GraphicsContext g(im);

    g.drawBevel(0, 0, 10, 10, 0, red, blue);
    EXPECT_EQ(countPainted(im), 0);

    g.setColour(Colour(0xff000000u));
    g.drawBevel(0, 0, 10, 10, 2, red, blue);

    EXPECT_EQ(im.getPixelAt(5, 0), red);    // outer ring, top edge
    EXPECT_NEAR(alphaAt(im, 5, 1), 128, 1); // inner ring, top edge
    EXPECT_EQ(im.getPixelAt(5, 1).getRed(), 255);
    // 255 / 1.3 is about 196, so the left edge is weaker than the top edge of the same ring.
    EXPECT_NEAR(alphaAt(im, 0, 5), 196, 1);        // left edge at 1/1.3
    EXPECT_EQ(im.getPixelAt(5, 9).getBlue(), 255); // bottom edge
    EXPECT_EQ(alphaAt(im, 5, 9), 255);
    EXPECT_EQ(alphaAt(im, 5, 5), 0);
    // drawBevel leaves its second colour set in the context, so a caller that goes on drawing has
    // to set its own colour again.
    EXPECT_EQ(g.getColour(), blue);
}

//==============================================================================
TEST(GraphicsContextPathTest, SquareFillsExactlyItsPixels)
{
    Image im(20, 20, true);
    GraphicsContext g(im);
    g.setColour(red);

    Path square;
    square.addRectangle(2.0f, 3.0f, 10.0f, 10.0f);
    g.fillPath(square, AffineTransform());

    // Edges on whole coordinates must not spill partial coverage into neighbouring pixels.
    EXPECT_EQ(countPainted(im), 100);
    EXPECT_EQ(paintedBounds(im), Rectangle(2, 3, 10, 10));
    // every pixel at the writer's full-run strength
    const Colour full = im.getPixelAt(2, 3);
    EXPECT_GE(full.getAlpha(), 254);
    EXPECT_EQ(full.getRed(), 255);
    for (int y = 3; y < 13; ++y)
        for (int x = 2; x < 12; ++x)
            ASSERT_EQ(im.getPixelAt(x, y), full);

    Image shifted(20, 20, true);
    GraphicsContext g2(shifted);
    g2.setColour(red);
    // Moved by half a pixel, the square touches 11 columns and 11 rows, so 121 pixels. An edge
    // pixel is half covered (about 128), a corner pixel a quarter covered (about 64).
    g2.fillRect(0.5f, 0.5f, 10.0f, 10.0f);
    EXPECT_EQ(countPainted(shifted), 121);
    EXPECT_NEAR(alphaAt(shifted, 5, 0), 128, 2);
    EXPECT_NEAR(alphaAt(shifted, 0, 0), 64, 2);
    EXPECT_GE(alphaAt(shifted, 5, 5), 254);
}

TEST(GraphicsContextPathTest, PathFillsIgnoreTheBrushAndRespectTheOrigin)
{
    Image im(20, 20, true);
    GraphicsContext g(im, 5, 5, 0, 0, 20, 20);
    g.setColour(red);
    // Both ends of the gradient are blue, so any pixel shows at once whether the brush or the red
    // colour painted it.
    g.setBrush(new GradientBrush(0, 0, blue, 10, 0, blue, false));
    g.fillRect(0.0f, 0.0f, 4.0f, 4.0f);
    EXPECT_EQ(paintedBounds(im), Rectangle(5, 5, 4, 4));
    EXPECT_EQ(im.getPixelAt(6, 6).getRed(), 255);
    EXPECT_EQ(im.getPixelAt(6, 6).getBlue(), 0);

    // the integer form follows the brush
    g.fillRect(10, 10, 2, 2);
    EXPECT_EQ(im.getPixelAt(15, 15), blue);
}

TEST(GraphicsContextPathTest, NothingForEmptyPathsZeroAlphaOrOutsideTheClip)
{
    Image im(20, 20, true);
    GraphicsContext g(im, 0, 0, 0, 0, 10, 10);
    g.setColour(red);
    g.fillPath(Path(), AffineTransform());
    g.fillEllipse(12.0f, 12.0f, 5.0f, 5.0f);
    // The last argument is the line thickness; a zero-width outline paints nothing.
    g.drawEllipse(2.0f, 2.0f, 5.0f, 5.0f, 0.0f);
    g.setOpacity(0.0f);
    g.fillEllipse(2.0f, 2.0f, 5.0f, 5.0f);
    EXPECT_EQ(countPainted(im), 0);

    // Setting the colour again restores full alpha after the zero opacity; without it the
    // following ellipses would not show.
    g.setColour(red);
    g.fillEllipse(5.0f, 5.0f, 10.0f, 10.0f);
    EXPECT_EQ(paintedBounds(im).getRight(), 10);
    g.drawEllipse(0.0f, 0.0f, 8.0f, 8.0f, 1.0f);
    EXPECT_GT(alphaAt(im, 4, 0), 0);
    // The centre of the outlined circle stays empty, and the filled ellipse before it starts only
    // at x 5.
    EXPECT_EQ(alphaAt(im, 4, 4), 0);
}

//==============================================================================
TEST(GraphicsContextLineTest, OnePixelLines)
{
    {
        Image im(20, 20, true);
        GraphicsContext g(im);
        g.drawLine(0.0f, 0.0f, 10.0f, 5.0f);
        const Rectangle b = paintedBounds(im);
        EXPECT_EQ(b.getX(), 0);
        EXPECT_EQ(b.getRight(), 10);     // columns 0 .. 9; the last column is left out
        EXPECT_GT(alphaAt(im, 4, 2), 0); // column 4 spans y 2 .. 3
        EXPECT_EQ(alphaAt(im, 4, 4), 0);
    }
    {
        Image im(20, 20, true);
        GraphicsContext g(im);
        g.drawLine(0.0f, 0.0f, 5.0f, 10.0f);
        const Rectangle b = paintedBounds(im);
        EXPECT_EQ(b.getY(), 0);
        EXPECT_EQ(b.getBottom(), 10); // rows 0 .. 9
    }
    {
        Image im(20, 20, true);
        GraphicsContext g(im);
        g.drawLine(3.0f, 3.0f, 3.0f, 3.0f);
        EXPECT_EQ(countPainted(im), 0);
        g.drawLine(2.0f, 8.0f, 2.0f, 1.0f); // vertical, either direction
        // Rows 1 to 7: the end with the larger coordinate is left out whichever way the line is
        // drawn. The horizontal line below does the same, painting column 4 but not column 12.
        EXPECT_EQ(paintedBounds(im), Rectangle(2, 1, 1, 7));
        g.drawLine(12.0f, 15.0f, 4.0f, 15.0f);
        EXPECT_EQ(alphaAt(im, 4, 15), 255);
        EXPECT_EQ(alphaAt(im, 12, 15), 0);
    }
    {
        // a slope of exactly one goes row by row and stays inside the clip
        Image im(20, 20, true);
        GraphicsContext g(im, 0, 0, 0, 0, 6, 20);
        // The far end lies hugely outside the image, so the line has to be cut to the clip and not
        // written where it would run.
        g.drawLine(0.0f, 0.0f, 1.0e9f, 1.0e9f);
        EXPECT_EQ(paintedBounds(im).getRight(), 6);
    }
}

TEST(GraphicsContextLineTest, DashedLine)
{
    const float dashes[] = { 4.0f, 2.0f };
    Image im(20, 20, true);
    GraphicsContext g(im);
    g.drawDashedLine(0.0f, 2.0f, 10.0f, 2.0f, dashes, 2, 1.0f);

    for (int x = 0; x < 12; ++x)
    {
        // Four on and two off over a length of 10 gives dashes at 0 to 3 and 6 to 9, and nothing
        // from 10 onwards.
        const bool drawn = (x < 4) || (x >= 6 && x < 10);
        EXPECT_EQ(alphaAt(im, x, 2) > 0, drawn) << x;
    }

    // thick dashes go through paths
    g.setColour(red);
    // The colour must be set before this call, because path fills use it and a new context's
    // colour is transparent. The thin dashes above needed no colour.
    g.drawDashedLine(0.0f, 10.0f, 10.0f, 10.0f, dashes, 2, 2.0f);
    EXPECT_EQ(im.getPixelAt(2, 10).getRed(), 255);
    EXPECT_GE(alphaAt(im, 2, 10), 254);
    EXPECT_EQ(alphaAt(im, 5, 10), 0);
}

TEST(GraphicsContextLineTest, DashedLineDegenerateCasesEnd)
{
    const float single[] = { 3.0f };
    const float zeros[] = { 0.0f, 0.0f };
    const float negative[] = { -4.0f, 1.0f };

    Image im(20, 20, true);
    GraphicsContext g(im);
    // A pattern of one entry paints nothing, even though its length is positive.
    g.drawDashedLine(0.0f, 2.0f, 10.0f, 2.0f, single, 1, 1.0f); // index never odd
    g.drawDashedLine(0.0f, 2.0f, 0.3f, 2.0f, single, 1, 1.0f);  // shorter than 0.5
    g.drawDashedLine(0.0f, 2.0f, 10.0f, 2.0f, single, 0, 1.0f); // no pattern
    g.drawDashedLine(0.0f, 2.0f, 10.0f, 2.0f, nullptr, 2, 1.0f);
    EXPECT_EQ(countPainted(im), 0);

    // entries of zero or less become short steps: the call ends
    g.drawDashedLine(0.0f, 5.0f, 10.0f, 5.0f, zeros, 2, 1.0f);
    g.drawDashedLine(0.0f, 8.0f, 10.0f, 8.0f, negative, 2, 1.0f);
    EXPECT_GT(countPainted(im), 0);

    // a line so long that a step no longer moves along it still ends
    const float tiny[] = { 0.1f, 0.1f };
    // Near 3.0e7 neighbouring floats are 2 apart, so adding 0.1 gives the same value again.
    // Nothing is asserted afterwards: the check is that the call returns.
    g.drawDashedLine(0.0f, 12.0f, 3.0e7f, 12.0f, tiny, 2, 1.0f);
}

TEST(GraphicsContextLineTest, LongDashedLineKeepsItsPhaseInsideTheClip)
{
    const float dashes[] = { 4.0f, 2.0f };
    Image im(20, 20, true);
    GraphicsContext g(im);
    g.drawDashedLine(-1000.0f, 2.0f, 1.0e6f, 2.0f, dashes, 2, 1.0f);

    for (int x = 1; x < 19; ++x)
    {
        // The pattern starts at x -1000 and repeats every 6 pixels, so skipping the part left of
        // the clip must not restart it at 0. For x 3 the phase is 1003 % 6 = 1, drawn; for x 7 it
        // is 5, a gap.
        const int phase = (x + 1000) % 6;
        if (phase == 0 || phase == 4)
            continue; // dash ends share a pixel with the gap
        EXPECT_EQ(alphaAt(im, x, 2) > 0, phase < 4) << x;
    }
}

TEST(GraphicsContextLineTest, RectangleListFillAll)
{
    RectangleList list;
    list.add(0, 0, 2, 2);
    list.add(5, 5, 3, 1);

    Image im(10, 10, true);
    GraphicsContext g(im);
    list.fillAll(g);
    // 2 x 2 plus 3 x 1, with no overlap.
    EXPECT_EQ(countPainted(im), 7);
}

//==============================================================================
TEST(GraphicsContextImageTest, DrawImageWithinPlacesAndScales)
{
    std::unique_ptr<Image> picture(new Image(100, 50, false));
    {
        // The inner block ends this context before the picture is used as a source.
        GraphicsContext pg(*picture);
        pg.fillAll(red);
    }

    struct Case
    {
        int boxW, boxH;
        bool onlyReduce;
        bool place;
        Rectangle expected;
    };
    // With proportions kept, the scale is the smaller of the two ratios: for the 40 box min(40 /
    // 100, 40 / 50) = 0.4, giving 40 x 20, centred at y (40 - 20) / 2 = 10. In the 400 box it
    // would be 4, but onlyReduce holds it at 1, so the 100 x 50 picture sits at (150, 175).
    const Case cases[] = {
        { 40, 40, false, true, Rectangle(0, 10, 40, 20) },
        { 400, 400, true, true, Rectangle(150, 175, 100, 50) },
        { 400, 400, false, true, Rectangle(0, 100, 400, 200) },
        { 40, 40, false, false, Rectangle(0, 0, 40, 40) }, // stretched, proportions ignored
    };

    for (const auto& c : cases)
    {
        Image target(c.boxW, c.boxH, true);
        GraphicsContext g(target);
        g.drawImageWithin(picture.get(), 0, 0, c.boxW, c.boxH, c.place, false, Justification(Justification::centred),
                          c.onlyReduce);
        EXPECT_EQ(paintedBounds(target), c.expected) << c.boxW << " " << c.onlyReduce;
        // One pixel in from the corner, with a small tolerance on red to allow for scaling.
        const Colour inside = target.getPixelAt(c.expected.getX() + 1, c.expected.getY() + 1);
        EXPECT_GE(inside.getRed(), 250);
        EXPECT_EQ(inside.getAlpha(), 255);
    }

    Image target(10, 10, true);
    GraphicsContext g(target);
    g.drawImageWithin(nullptr, 0, 0, 10, 10, true, false, Justification(Justification::centred), false);
    // An empty box has no scale to compute and must be skipped, like the null image above.
    g.drawImageWithin(picture.get(), 0, 0, 0, 10, true, false, Justification(Justification::centred), false);
    EXPECT_EQ(countPainted(target), 0);
}

TEST(GraphicsContextImageTest, DrawImageAtFollowsClipAndOpacity)
{
    Image picture(6, 6, false);
    {
        GraphicsContext pg(picture);
        pg.fillAll(blue);
    }

    Image target(20, 20, true);
    GraphicsContext g(target, 0, 0, 0, 0, 10, 10);
    g.drawImageAt(&picture, 10, 0); // starts at the clip's right edge
    EXPECT_EQ(countPainted(target), 0);

    g.drawImageAt(&picture, -3, -3);
    EXPECT_EQ(paintedBounds(target), Rectangle(0, 0, 3, 3));

    // A destination width of zero adds nothing, so the count stays at the 3 x 3 patch from the
    // call before.
    g.drawImage(&picture, 5, 5, 0, 4, 0, 0, 6, 6);
    EXPECT_EQ(countPainted(target), 9);

    g.setOpacity(0.5f);
    g.drawImageAt(&picture, 4, 4);
    // Pixel (5, 5) lies outside the earlier patch, so its alpha comes from the half-opacity draw
    // alone.
    EXPECT_NEAR(alphaAt(target, 5, 5), 128, 2);
}

TEST(GraphicsContextImageTest, StencilPaintsTheDrawingColourWhereTheImageHasAlpha)
{
    Image stencil(4, 4, true);
    // Green on purpose: only the alpha of the stencil may count, so the result must be the
    // context's red. Stencil pixel (1, 1) drawn at (2, 2) lands on (3, 3).
    stencil.setPixelAt(1, 1, Colour(0xff00ff00u));

    Image target(8, 8, true);
    GraphicsContext g(target);
    g.setColour(red);
    g.fillImageAlphaAt(&stencil, 2, 2);
    EXPECT_EQ(countPainted(target), 1);
    EXPECT_EQ(target.getPixelAt(3, 3), red);
}

TEST(GraphicsContextImageTest, FillAlphaMapClipsTheMask)
{
    uint8 mask[16];
    for (int i = 0; i < 16; ++i)
        mask[i] = 255;

    Image target(10, 10, true);
    GraphicsContext g(target, 0, 0, 2, 2, 6, 6);
    g.fillAlphaMap(mask, 4, 1, -4, 0, 4, 4); // wholly left of the clip
    g.fillAlphaMap(mask, 4, 1, 0, -4, 4, 4); // wholly above
    EXPECT_EQ(countPainted(target), 0);

    // The mask covers 0 to 3 and the clip starts at 2, so only its lower right 2 x 2 part is
    // painted.
    g.fillAlphaMap(mask, 4, 1, 0, 0, 4, 4);
    EXPECT_EQ(paintedBounds(target), Rectangle(2, 2, 2, 2));
}
