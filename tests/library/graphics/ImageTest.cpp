/*
 * Checks the pixel image class from its buffer layout up to whole-image operations. Tests write
 * pixels through one method and read them back through another, or straight from the bytes, so
 * that getter and setter can't hide the same mistake. Where a colour method has the same rule, its
 * result is the expected value. The last test registers a pair of buffer callbacks in shared
 * state, uses them, then takes them out again before comparing the counts.
 */
#include "library/graphics/Image.h"

#include <gtest/gtest.h>

#include <memory>

using namespace VOKA;

namespace
{
// Field order follows byte order in memory, blue first, because bytesAt fills the struct by
// position.
struct RGB
{
    int b, g, r;
};

RGB bytesAt(const Image& image, int x, int y)
{
    const uint8* p = image.getPixelPointer(x, y);
    return { p[0], p[1], p[2] };
}
} // namespace

TEST(Image, SizesAndStrides)
{
    // Sizes below 1 are raised to 1, while sizes that are too large give a 0 x 0 image in the next
    // test.
    const Image clamped(0, -5, true);
    EXPECT_EQ(clamped.getWidth(), 1);
    EXPECT_EQ(clamped.getHeight(), 1);
    EXPECT_EQ(clamped.getPixelAt(0, 0), Colour());

    // RGB lines are padded to a multiple of 4 bytes: 5 * 3 = 15 becomes 16, while 4 * 3 = 12 and
    // ARGB's 5 * 4 = 20 already fit.
    EXPECT_EQ(Image(5, 2, false).getLineStride(), 16);
    EXPECT_EQ(Image(4, 2, false).getLineStride(), 12);
    EXPECT_EQ(Image(5, 2, true).getLineStride(), 20);
}

TEST(Image, SizesFromHostileHeadersAreRefused)
{
    // 65535 x 65535 x 4 bytes overflows 32 bits; the image must come out empty, not tiny
    const Image huge(65535, 65535, true);
    EXPECT_FALSE(huge.isValid());
    EXPECT_EQ(huge.getWidth(), 0);
    EXPECT_EQ(huge.getHeight(), 0);
    EXPECT_EQ(huge.getPixelAt(0, 0), Colour());

    Image copyTarget(4, 4, true);
    Image& h = const_cast<Image&>(huge);
    h.setPixelAt(0, 0, Colour(0xffffffffu)); // must do nothing
    h.fillRectangle(0, 0, 1, 1, 1, 2, 3, nullptr, 255);
    // Here the empty image is the source, so the target must keep its transparent pixels.
    h.drawSectionInto(copyTarget, 0, 0, 4, 4, 0, 0, 4, 4, 0, 0, 4, 4, 255, false, nullptr, 0, 0, 0);
    EXPECT_EQ(copyTarget.getPixelAt(1, 1), Colour());

    const Image wide(0x7fffffff, 1, false);
    EXPECT_FALSE(wide.isValid());
}

TEST(Image, SinglePixels)
{
    Image rgb(3, 3, false);
    // The alpha of 128 is dropped, not multiplied in: red is stored as 255.
    rgb.setPixelAt(1, 1, Colour((uint8) 255, (uint8) 0, (uint8) 0, (uint8) 128));
    const RGB stored = bytesAt(rgb, 1, 1);
    EXPECT_EQ(stored.b, 0);
    EXPECT_EQ(stored.g, 0);
    EXPECT_EQ(stored.r, 255);
    EXPECT_EQ(rgb.getPixelAt(1, 1), Colour((uint8) 255, (uint8) 0, (uint8) 0));
    EXPECT_EQ(rgb.getAlphaAt(1, 1), 255);
    EXPECT_EQ(rgb.getAlphaAt(3, 1), 0);
    EXPECT_EQ(rgb.getPixelAt(-1, 0), Colour());

    Image argb(3, 3, true);
    argb.setPixelAt(2, 0, Colour(0x80102030u));
    EXPECT_EQ(argb.getPixelAt(2, 0).getARGB(), 0x80102030u);
    argb.setAlphaAt(2, 0, 7);
    EXPECT_EQ(argb.getPixelAt(2, 0).getARGB(), 0x07102030u);
    argb.setPixelAt(3, 0, Colour(0xffffffffu)); // outside: nothing
    rgb.setAlphaAt(1, 1, 0);                    // RGB: nothing
    EXPECT_EQ(rgb.getAlphaAt(1, 1), 255);
}

TEST(Image, BlendPixelFollowsTheCompositingRule)
{
    Image rgb(1, 1, false);

    rgb.setPixelAt(0, 0, Colour((uint8) 0, (uint8) 0, (uint8) 200));
    rgb.blendPixelAt(0, 0, Colour(0x00000000u));
    // Weights of alpha + 1 for the source and 255 - alpha for the destination, over 256, fit all
    // three RGB results: here 200 * 255 / 256 gives 199, below 255 * 129 / 256 gives 128, and
    // alpha 255 replaces the pixel exactly.
    EXPECT_EQ(bytesAt(rgb, 0, 0).b, 199);

    rgb.setPixelAt(0, 0, Colour((uint8) 0, (uint8) 0, (uint8) 0));
    rgb.blendPixelAt(0, 0, Colour((uint8) 255, (uint8) 0, (uint8) 0, (uint8) 128));
    EXPECT_EQ(bytesAt(rgb, 0, 0).r, 128);
    EXPECT_EQ(bytesAt(rgb, 0, 0).g, 0);

    rgb.blendPixelAt(0, 0, Colour(0xff123456u));
    EXPECT_EQ(rgb.getPixelAt(0, 0).getARGB(), 0xff123456u);

    Image argb(1, 1, true);
    argb.blendPixelAt(0, 0, Colour(0x40abcdefu));
    EXPECT_EQ(argb.getPixelAt(0, 0).getARGB(), 0x40abcdefu); // over transparent: unchanged

    argb.blendPixelAt(0, 0, Colour(0xff010203u));
    EXPECT_EQ(argb.getPixelAt(0, 0).getARGB(), 0xff010203u);

    // the same rule as Colour::blendedOver
    const Colour background(0x80204060u), source(0x60a0c0e0u);
    argb.setPixelAt(0, 0, background);
    argb.blendPixelAt(0, 0, source);
    EXPECT_EQ(argb.getPixelAt(0, 0), background.blendedOver(source));
}

TEST(Image, ClearOnlyWithTransparentBlack)
{
    Image rgb(4, 2, false);
    rgb.setPixelAt(1, 1, Colour(0xff102030u));
    // Opaque black differs from Colour() only in alpha, yet it must leave the pixels alone.
    rgb.clear(Colour(0xff000000u));
    EXPECT_EQ(rgb.getPixelAt(1, 1).getARGB(), 0xff102030u);
    rgb.clear(Colour());
    EXPECT_EQ(rgb.getPixelAt(1, 1).getARGB(), 0xff000000u);
}

TEST(Image, CopiesAndScaledCopies)
{
    Image source(5, 3, true);
    source.setPixelAt(4, 2, Colour(0x11223344u));

    // The copying methods hand back a raw pointer that the caller owns.
    std::unique_ptr<Image> copy(source.createCopy());
    EXPECT_EQ(copy->getPixelAt(4, 2).getARGB(), 0x11223344u);
    EXPECT_TRUE(copy->hasAlphaChannel());

    // Two halves tell the rounding modes apart: rounding half up would give 3 x 2 and truncation 2
    // x 1.
    std::unique_ptr<Image> half(source.createCopyScaled(0.5f));
    EXPECT_EQ(half->getWidth(), 2);  // 2.5 to even
    EXPECT_EQ(half->getHeight(), 2); // 1.5 to even

    Image white(2, 2, false);
    white.fillRectangle(0, 0, 2, 2, 255, 255, 255, nullptr, 255);
    std::unique_ptr<Image> big(white.createCopyResized(4, 4));
    EXPECT_EQ(big->getPixelAt(0, 0).getRed(), 255); // enlarging keeps a flat colour
}

TEST(Image, MultiplyAllAlphas)
{
    Image argb(2, 1, true);
    argb.setPixelAt(0, 0, Colour(0xc8010203u));
    argb.setPixelAt(1, 0, Colour(0x64010203u));
    // 0xc8 is 200, and 400 is capped at 255; 0x64 is 100 and becomes 200. The colour bytes stay as
    // they were.
    argb.multiplyAllAlphas(2.0f);
    EXPECT_EQ(argb.getPixelAt(0, 0).getARGB(), 0xff010203u);
    EXPECT_EQ(argb.getPixelAt(1, 0).getARGB(), 0xc8010203u);

    Image rgb(1, 1, false);
    rgb.setPixelAt(0, 0, Colour(0xff010203u));
    rgb.multiplyAllAlphas(0.0f);
    EXPECT_EQ(rgb.getPixelAt(0, 0).getARGB(), 0xff010203u);
}

TEST(Image, ConvolutionIsNotRenormalisedAtTheEdge)
{
    Image rgb(4, 4, false);
    rgb.fillRectangle(0, 0, 4, 4, 90, 90, 90, nullptr, 255);

    float column[3] = { 1.0f / 9, 1.0f / 9, 1.0f / 9 };
    float* values[3] = { column, column, column };
    const ConvolutionKernel kernel { values, 3 };

    rgb.applyConvolution(0, 0, 4, 4, kernel);
    EXPECT_EQ(rgb.getPixelAt(0, 0).getRed(), 40); // 4 of 9 pixels inside: 360 / 9
    // Filtering in place would mix in neighbours that were already darkened, and the result would
    // fall below 90.
    EXPECT_EQ(rgb.getPixelAt(1, 1).getRed(), 90); // reads come from the unfiltered copy
    // On the top edge 2 rows of 3 pixels lie inside: 6 * 10 = 60.
    EXPECT_EQ(rgb.getPixelAt(1, 0).getRed(), 60);
}

TEST(Image, HueAndSaturationKeepAlpha)
{
    Image argb(1, 1, true);
    argb.setPixelAt(0, 0, Colour(0x80ff0000u));
    argb.multiplySaturation(0.0f);
    const Colour grey = argb.getPixelAt(0, 0);
    EXPECT_EQ(grey.getAlpha(), 0x80);
    EXPECT_EQ(grey.getRed(), grey.getGreen());
    EXPECT_EQ(grey, Colour(0x80ff0000u).withMultipliedSaturation(0.0f));

    // The pixel is set again because zero saturation has removed the hue that the rotation needs.
    argb.setPixelAt(0, 0, Colour(0x80ff0000u));
    argb.rotateHue(1.0f / 3.0f);
    EXPECT_EQ(argb.getPixelAt(0, 0), Colour(0x80ff0000u).withRotatedHue(1.0f / 3.0f));
}

namespace
{
int nativeCreated = 0, nativeDestroyed = 0;

// Gives the pixel pointer and line stride through the references; the returned record is the
// handle that destroyBuffer later frees. Here both are the same pointer.
void* createBuffer(int w, int h, bool alpha, uint8*& data, int& stride)
{
    stride = alpha ? w * 4 : ((w * 3 + 3) & ~3);
    // This memory is not initialised, so the transparent start expected below has to come from the
    // image class.
    data = new uint8[(size_t) stride * h];
    ++nativeCreated;
    return data;
}

void destroyBuffer(void* record)
{
    delete[] static_cast<uint8*>(record);
    ++nativeDestroyed;
}
} // namespace

TEST(Image, NativeImagesUseTheNativeLayerWhenThereIsOne)
{
    {
        std::unique_ptr<Image> heap(Image::createNativeImage(3, 3, true));
        EXPECT_FALSE(heap->isNative());
        EXPECT_TRUE(heap->isValid());
    }

    // Static because its address is handed over and must stay valid while it is registered.
    static const Image::NativeBufferFunctions functions { createBuffer, destroyBuffer };
    Image::setNativeBufferFunctions(&functions);
    {
        // The inner scope destroys both images before the callbacks are removed and the counts
        // compared.
        std::unique_ptr<Image> native(Image::createNativeImage(3, 3, true));
        EXPECT_TRUE(native->isNative());
        EXPECT_EQ(native->getPixelAt(2, 2), Colour()); // ARGB starts transparent
        native->setPixelAt(1, 1, Colour(0xff00ff00u));

        std::unique_ptr<Image> copy(native->createCopy());
        // The copy takes a second native buffer, hence the count of 2.
        EXPECT_TRUE(copy->isNative());
        EXPECT_EQ(copy->getPixelAt(1, 1).getARGB(), 0xff00ff00u);
    }
    // The setting is shared by all images, so later tests need it cleared.
    Image::setNativeBufferFunctions(nullptr);

    EXPECT_EQ(nativeCreated, 2);
    EXPECT_EQ(nativeDestroyed, 2);
}
