/*
 * Checks pixel storage, clipping and shared ownership of images. The tests write known ARGB values
 * and read them back through the image itself, through a copy or through a section, a clipped
 * window onto an image that other sections may share. Section coordinates count from the section's
 * own corner, so expected values are worked out from the raw image. Raw images made with new are
 * handed to sections, whose reference counts decide when the image goes.
 */
#include "library/graphics/RawImage.h"

#include <gtest/gtest.h>

using namespace VOKA;

TEST(RawImage, StridesAndPixels)
{
    // Five pixels take 15 bytes at three each and 20 at four; 16 and 24 are the next multiples of
    // eight.
    EXPECT_EQ(RawImage(5, 1, false).getLineStride(), 16);
    EXPECT_EQ(RawImage(5, 1, true).getLineStride(), 24);

    // A width of 0 comes out as 1, and pixel (0, 0) can be used despite the height of -1.
    RawImage rgb(0, -1, false);
    EXPECT_EQ(rgb.getWidth(), 1);
    // Without an alpha channel the 0x80 is lost and the pixel reads back opaque.
    rgb.setPixelAt(0, 0, Colour(0x80ff0000u));
    EXPECT_EQ(rgb.getPixelAt(0, 0).getARGB(), 0xffff0000u);
    EXPECT_EQ(rgb.getAlphaAt(0, 0), 255);

    RawImage argb(2, 2, true);
    argb.setPixelAt(1, 1, Colour(0x40102030u));
    // Replaces the alpha alone: 0x40 becomes 0x80 while 102030 stays as it was.
    argb.setAlphaAt(1, 1, 0x80);
    EXPECT_EQ(argb.getPixelAt(1, 1).getARGB(), 0x80102030u);

    argb.setPixelAt(0, 0, Colour(0xff000000u));
    argb.blendPixelAt(0, 0, Colour(0xffffffffu));
    EXPECT_EQ(argb.getPixelAt(0, 0).getARGB(), 0xffffffffu);

    int stride = 0;
    uint8* p = argb.lockPixels(1, 1, 1, 1, stride);
    EXPECT_EQ(stride, argb.getLineStride());
    // Pixel (1, 1) lies one line plus one four-byte pixel beyond (0, 0).
    EXPECT_EQ(p, argb.lockPixels(0, 0, 1, 1, stride) + stride + 4);
    argb.unlockPixels(p);
}

TEST(RawImage, CopiesCarryThePixels)
{
    RawImage source(3, 2, true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            source.setPixelAt(x, y, Colour((uint32) (0xff000000u | (uint32) (x * 16 + y))));

    const RawImage copy(source);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(copy.getPixelAt(x, y), source.getPixelAt(x, y));

    RawImage rgb(3, 2, false);
    RawImage::copyRegion(rgb, source, 1, 0, 5, 5, 0, 0, 1.0f); // clipped to both images
    EXPECT_EQ(rgb.getPixelAt(2, 1), source.getPixelAt(1, 1));
}

TEST(RawImageSection, ClippingAndSubSections)
{
    RawImage* raw = new RawImage(10, 10, true);

    // Columns -2 to 2 are asked for; 0 to 2 exist, which leaves a width of 3.
    const RawImageSection corner(raw, -2, -2, 5, 5);
    EXPECT_EQ(corner.getX(), 0);
    EXPECT_EQ(corner.getY(), 0);
    EXPECT_EQ(corner.getWidth(), 3);
    EXPECT_EQ(corner.getHeight(), 3);

    const RawImageSection middle(raw, 4, 4, 10, 10);
    const RawImageSection sub(middle, 2, 2, 100, 100);
    EXPECT_EQ(sub.getX(), 6);
    EXPECT_EQ(sub.getWidth(), 4); // raw pixels 6..9: the image ends there

    const RawImageSection outside(raw, 20, 20, 5, 5);
    EXPECT_EQ(outside.getWidth(), 0);
    EXPECT_EQ(outside.getHeight(), 0);
    EXPECT_FALSE(outside.intersects(0, 0, 5, 5));
    // The area is relative to the section: 4 wide from -3 reaches pixel 0, 3 wide stops at -1.
    EXPECT_TRUE(middle.intersects(-3, -3, 4, 4));
    EXPECT_FALSE(middle.intersects(-3, -3, 3, 3));

    raw->setPixelAt(6, 6, Colour(0x7f010203u));
    EXPECT_EQ(sub.getPixelAt(0, 0).getARGB(), 0x7f010203u);
    EXPECT_EQ(sub.getAlphaAt(0, 0), 0x7f);
    // Reads outside the section give alpha 0 and a default colour instead of reaching the
    // neighbouring raw pixels.
    EXPECT_EQ(sub.getAlphaAt(-1, 0), 0);
    EXPECT_EQ(sub.getPixelAt(4, 0), Colour());

    const RawImageSection rgb(3, 3, false);
    EXPECT_EQ(rgb.getAlphaAt(1, 1), 255);
    EXPECT_EQ(rgb.getAlphaAt(3, 1), 0);
}

TEST(RawImageSection, SectionOfASectionInsideTheParent)
{
    RawImage* raw = new RawImage(20, 20, false);
    const RawImageSection parent(raw, 4, 4, 10, 10);
    // The parent covers raw pixels 4 to 13, so the child stops there although the image goes on to
    // 19.
    const RawImageSection child(parent, 2, 2, 100, 100);
    EXPECT_EQ(child.getX(), 6);
    EXPECT_EQ(child.getY(), 6);
    EXPECT_EQ(child.getWidth(), 8); // raw pixels 6..13
    EXPECT_EQ(child.getHeight(), 8);
}

namespace
{
// Counts its live instances, so a test can see when the last section deletes the image.
struct CountedRaw : RawImage
{
    static inline int alive = 0;
    CountedRaw() : RawImage(2, 2, true) { ++alive; }
    ~CountedRaw() override { --alive; }
};
} // namespace

TEST(RawImageSection, SharingAndLifetime)
{
    {
        RawImageSection first(new CountedRaw(), 0, 0, 2, 2);
        {
            const RawImageSection second(first);
            const RawImageSection part(first, 1, 1, 1, 1);
            // The section of a section holds the image itself, so all three count.
            EXPECT_EQ(first.getImage()->getReferenceCount(), 3);
        }
        EXPECT_EQ(CountedRaw::alive, 1);
    }
    EXPECT_EQ(CountedRaw::alive, 0);
}

TEST(RawImageSection, DrawFromCopiesRealPixels)
{
    RawImageSection source(4, 4, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            source.getImage()->setPixelAt(x, y, Colour((uint32) (0xff000000u | (uint32) (x << 8 | y))));

    RawImageSection dest(4, 4, true);
    // Source (0, 0) lands on (1, 1), so (2, 2) lands on (3, 3).
    dest.drawFrom(source, 1, 1, 3, 3, 0, 0, 1.0f, 3, 3);
    EXPECT_EQ(dest.getPixelAt(1, 1), source.getPixelAt(0, 0));
    EXPECT_EQ(dest.getPixelAt(3, 3), source.getPixelAt(2, 2));

    const RawImageSection copy = source.createCopyScaled(1.0f);
    EXPECT_EQ(copy.getWidth(), 4);
    EXPECT_EQ(copy.getPixelAt(3, 2), source.getPixelAt(3, 2));
    EXPECT_NE(copy.getImage(), source.getImage());
}
