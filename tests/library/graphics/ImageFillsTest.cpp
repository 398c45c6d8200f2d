/*
 * Checks how lines, rectangles, masks and brushes are blended into RGB and ARGB images, mostly at
 * the points where rounding or a threshold changes the result. Tests on RGB images usually paint
 * them black first, so that the destination is known, then draw and compare single pixels with a
 * literal or with over(), a separate version of the blending formula. The last tests drive the
 * blenders directly and then through a brush painting a path.
 */
#include "library/graphics/Brush.h"
#include "library/graphics/EdgeTable.h"
#include "library/graphics/Image.h"
#include "library/graphics/Path.h"
#include "library/graphics/PixelBlending.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VOKA;

namespace
{
/** The compositing rule over an RGB component, written out independently. */
int over(int s, int d, int sa)
{
    const int product = (d - s) * (255 - sa);
    // Integer division rounds towards zero, but the rule needs rounding down, so negative products
    // are negated, rounded up and negated back. White over black at 127: -255 * 128 = -32640,
    // floored to -128, gives 255 - 128 = 127. At 128 the result is 128.
    const int floored = product >= 0 ? product / 256 : -((-product + 255) / 256);
    return s + floored;
}

void fillBlack(Image& image) { image.fillRectangle(0, 0, image.getWidth(), image.getHeight(), 0, 0, 0, nullptr, 255); }

/** A brush handing out fixed rows, for checking how fills treat them. */
class FixedBrush : public Brush
{
public:
    // The word is read as ARGB. With opaque rows its top byte is ignored.
    FixedBrush(bool alpha, uint32 word) : alphaRows(alpha), colour(word) {}

    bool usesAlpha() const override { return alphaRows; }

    const uint8* generateRow(int, int width, int, int, int) override
    {
        // Sized for four bytes a pixel in both modes; opaque rows use only the first three
        // quarters.
        row.assign((size_t) width * 4, 0);
        for (int i = 0; i < width; ++i)
        {
            if (alphaRows)
                PixelBlending::writeWord(row.data() + i * 4, colour);
            else
                PixelBlending::writeRGB(row.data() + i * 3, (int) ((colour >> 16) & 255), (int) ((colour >> 8) & 255),
                                        (int) (colour & 255));
        }
        // Points into the brush's own buffer, so it holds good only until the next generateRow
        // call or the brush's end.
        return row.data();
    }

private:
    bool alphaRows;
    uint32 colour;
    std::vector<uint8> row;
};
} // namespace

TEST(ImageFills, VerticalAndHorizontalLineCoverage)
{
    struct Case
    {
        bool vertical;
        float a, b;
        int index;
        int expectedSa;
    };
    // Half a pixel is 0.5 * 255 = 127.5. A vertical line lying within one row drops the fraction,
    // giving 127, while the other cases round, giving 128. From 2.5 to 5.25, row 2 is half covered
    // and row 5 a quarter, 63.75, which rounds to 64.
    const Case cases[] = {
        { true, 2.25f, 2.75f, 2, 127 },  // truncated
        { false, 2.25f, 2.75f, 2, 128 }, // rounded to even
        { true, 2.5f, 5.25f, 2, 128 },
        { true, 2.5f, 5.25f, 5, 64 },
    };

    for (const auto& c : cases)
    {
        Image image(8, 8, false);
        fillBlack(image);

        if (c.vertical)
            image.blendVerticalLine(3, c.a, c.b, 255, 255, 255, 1.0f);
        else
            image.blendHorizontalLine(3, c.a, c.b, 255, 255, 255, 1.0f);

        const Colour px = c.vertical ? image.getPixelAt(3, c.index) : image.getPixelAt(c.index, 3);
        EXPECT_EQ(px.getRed(), over(255, 0, c.expectedSa)) << c.a << " " << c.b << " @" << c.index;
    }

    Image image(8, 8, false);
    fillBlack(image);
    image.blendVerticalLine(3, 2.5f, 5.25f, 255, 255, 255, 1.0f);
    EXPECT_EQ(image.getPixelAt(3, 3).getRed(), 255); // middle rows overwritten
    EXPECT_EQ(image.getPixelAt(3, 4).getRed(), 255);
    EXPECT_EQ(image.getPixelAt(3, 1).getRed(), 0);
    EXPECT_EQ(image.getPixelAt(3, 6).getRed(), 0);
    EXPECT_EQ(image.getPixelAt(2, 3).getRed(), 0);
}

TEST(ImageFills, ArgbLineMiddlesKeepOrForceAlpha)
{
    // 0.995 * 255 = 253.7 rounds to 254, or 0xfe. In fully covered pixels the horizontal line
    // stores that alpha, whereas the vertical one stores 0xff.
    Image h(8, 1, true), v(1, 8, true);
    h.blendHorizontalLine(0, 0.5f, 6.5f, 10, 20, 30, 0.995f);
    v.blendVerticalLine(0, 0.5f, 6.5f, 10, 20, 30, 0.995f);
    EXPECT_EQ(h.getPixelAt(3, 0).getARGB(), 0xfe0a141eu);
    EXPECT_EQ(v.getPixelAt(0, 3).getARGB(), 0xff0a141eu);
}

TEST(ImageFills, LinesAtTheImageEdgeStayInside)
{
    Image image(4, 4, false);
    fillBlack(image);
    image.blendVerticalLine(1, 2.0f, 4.0f, 255, 0, 0, 1.0f); // end row 4 is past the image
    image.blendHorizontalLine(3, 1.0f, 4.0f, 255, 0, 0, 1.0f);
    // This pixel is the vertical line's last row and also lies on the horizontal line.
    EXPECT_EQ(image.getPixelAt(1, 3).getRed(), 255);
}

TEST(ImageFills, RectangleThresholds)
{
    Image image(3, 2, false);
    fillBlack(image);
    image.fillRectangle(0, 0, 3, 2, 0, 0, 255, nullptr, 252);
    EXPECT_EQ(image.getPixelAt(2, 1).getBlue(), 255);

    fillBlack(image);
    // One step below the level that overwrites: 255 + floor(-255 * 4 / 256) = 255 - 4 = 251.
    image.fillRectangle(0, 0, 3, 2, 0, 0, 255, nullptr, 251);
    EXPECT_EQ(image.getPixelAt(2, 1).getBlue(), 251);

    Image grey(3, 2, false);
    fillBlack(grey);
    grey.fillRectangle(1, 0, 2, 2, 77, 77, 77, nullptr, 255);
    EXPECT_EQ(grey.getPixelAt(1, 1).getARGB(), 0xff4d4d4du);
    EXPECT_EQ(grey.getPixelAt(0, 1).getARGB(), 0xff000000u);

    Image argb(2, 1, true);
    argb.fillRectangle(0, 0, 2, 1, 1, 2, 3, nullptr, 100);
    EXPECT_EQ(argb.getPixelAt(1, 0).getARGB(), 0x64010203u); // transparent pixel takes the colour
    // The pixel already has alpha 100, and 253 is expected to leave it fully opaque, not at 0xfd.
    argb.fillRectangle(0, 0, 1, 1, 1, 2, 3, nullptr, 253);
    EXPECT_EQ(argb.getPixelAt(0, 0).getARGB(), 0xff010203u);
}

TEST(ImageFills, RectangleWithBrushRows)
{
    FixedBrush opaque(false, 0xff102030u);
    Image rgb(4, 2, false);
    fillBlack(rgb);
    rgb.fillRectangle(1, 0, 2, 2, 0, 0, 0, &opaque, 100); // alpha is not applied to opaque rows
    EXPECT_EQ(rgb.getPixelAt(1, 1).getARGB(), 0xff102030u);
    EXPECT_EQ(rgb.getPixelAt(3, 1).getARGB(), 0xff000000u);

    Image argb(2, 1, true);
    argb.fillRectangle(0, 0, 2, 1, 0, 0, 0, &opaque, 10);
    EXPECT_EQ(argb.getPixelAt(0, 0).getARGB(), 0xff102030u);

    FixedBrush translucent(true, 0x80ff0000u);
    fillBlack(rgb);
    rgb.fillRectangle(0, 0, 1, 1, 0, 0, 0, &translucent, 255);
    // Rows with alpha are scaled by the fill's alpha: (128 * 255) >> 8 = 127.
    EXPECT_EQ(rgb.getPixelAt(0, 0).getRed(), over(255, 0, (0x80 * 255) >> 8));
}

TEST(ImageFills, MaskThresholds)
{
    const uint8 full[4] = { 255, 255, 0, 128 };

    Image image(4, 1, false);
    fillBlack(image);
    // A colour other than black, so that an untouched pixel can be told from one painted black.
    image.setPixelAt(2, 0, Colour(0xff0a0b0cu));
    image.fillThroughMask(0, 0, 0, 0, 4, 1, full, 4, 1, 255, 255, 255, nullptr, 255);
    EXPECT_EQ(image.getPixelAt(0, 0).getARGB(), 0xffffffffu); // 65025 > 64000: overwritten
    EXPECT_EQ(image.getPixelAt(2, 0).getARGB(), 0xff0a0b0cu); // mask 0: untouched
    EXPECT_EQ(image.getPixelAt(3, 0).getRed(), over(255, 0, (128 * 255) >> 8));

    fillBlack(image);
    image.fillThroughMask(0, 0, 0, 0, 2, 1, full, 4, 1, 255, 255, 255, nullptr, 250);
    // 255 * 250 = 63750 does not pass 64000, so the pixel is blended, at 63750 >> 8 = 249.
    EXPECT_EQ(image.getPixelAt(0, 0).getRed(), over(255, 0, 249));

    // mask pixel stride and offsets
    const uint8 strided[6] = { 0, 0, 0, 0, 255, 0 };
    fillBlack(image);
    // The mask offset counts mask pixels, not bytes: offset 1 with a pixel stride of 2 starts at
    // mask[2].
    image.fillThroughMask(1, 0, 1, 0, 2, 1, strided, 6, 2, 0, 255, 0, nullptr, 255);
    EXPECT_EQ(image.getPixelAt(1, 0).getGreen(), 0);   // mask[2] = 0
    EXPECT_EQ(image.getPixelAt(2, 0).getGreen(), 255); // mask[4] = 255

    FixedBrush opaque(false, 0xff00ff00u);
    Image argb(2, 1, true);
    argb.fillThroughMask(0, 0, 0, 0, 2, 1, full, 4, 1, 0, 0, 0, &opaque, 255);
    EXPECT_EQ(argb.getPixelAt(0, 0).getARGB(), 0xff00ff00u);
}

TEST(ImageFills, SolidBlendersAtFullLevel)
{
    Image argb(2, 1, true);
    // Level 255 through a full run gives (255 * 255) >> 8 = 254, hence alpha 0xfe below. The RGB
    // blender further down is given 256, and (256 * 255) >> 8 = 255 reaches the exact colour.
    ARGBSolidBlender a { argb.getPixelPointer(0, 0), argb.getLineStride(), 10, 20, 30, 255 };
    a.startRow(0);
    a.blendRun(0, 2, 255);
    EXPECT_EQ(argb.getPixelAt(1, 0).getARGB(), 0xfe0a141eu);

    Image rgb(2, 1, false);
    fillBlack(rgb);
    RGBSolidBlender r { rgb.getPixelPointer(0, 0), rgb.getLineStride(), 10, 20, 30, 256 };
    r.startRow(0);
    r.blendRun(0, 2, 255);
    EXPECT_EQ(rgb.getPixelAt(1, 0).getARGB(), 0xff0a141eu);

    r.blendRun(0, 1, 128); // k = 127
    // The pixel already holds this colour, so a partial blend must leave it at 10 without
    // drifting.
    EXPECT_EQ(rgb.getPixelAt(0, 0).getRed(), 10);

    uint8 mask[8] = {};
    AlphaMaskWriter m { mask, 4 };
    // Row 1 with a stride of 4 begins at mask[4]; row 0 must stay zero.
    m.startRow(1);
    m.blendRun(0, 3, 200);
    m.blendRun(1, 1, 7);
    EXPECT_EQ(mask[4], 200);
    EXPECT_EQ(mask[5], 7); // overwrites, does not accumulate
    EXPECT_EQ(mask[0], 0);
}

TEST(ImageFills, SolidBrushPaintsAPathAtTheOrigin)
{
    Path square;
    square.addRectangle(0.0f, 0.0f, 2.0f, 2.0f);
    EdgeTable table(0, 4, 2, 8);
    table.addPath(square, AffineTransform());

    Image rgb(6, 6, false);
    fillBlack(rgb);
    SolidColourBrush brush(Colour(0xffff0000u));
    brush.paintPath(rgb, table, 0, 0, 4, 4, 3, 2); // local (0, 0) is pixel (3, 2)
    EXPECT_EQ(rgb.getPixelAt(3, 2).getARGB(), 0xffff0000u);
    EXPECT_EQ(rgb.getPixelAt(4, 3).getARGB(), 0xffff0000u);
    EXPECT_EQ(rgb.getPixelAt(2, 2).getARGB(), 0xff000000u);
    // The square covers x 3 to 4 and y 2 to 3, so this is the first pixel beyond its far corner.
    EXPECT_EQ(rgb.getPixelAt(5, 4).getARGB(), 0xff000000u);

    // an origin near the edge cannot push the writer out of the image
    Image argb(3, 3, true);
    brush.paintPath(argb, table, -10, -10, 10, 10, 2, 2);
    // Only one of the square's four pixels falls inside the 3 x 3 image. Its alpha is 0xfe, as
    // with the ARGB blender at full level above.
    EXPECT_EQ(argb.getPixelAt(2, 2).getARGB(), 0xfeff0000u);
}
