#include "library/core/File.h"
#include "library/graphics/Image.h"
#include "library/graphics/ImageCache.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VOKA;

namespace
{
/** A minimal GIF (2 x 1) whose first pixel has the given palette index. */
std::vector<uint8> tinyGif(uint8 firstIndex)
{
    std::vector<uint8> gif = { 'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 10, 20, 30, 40, 50,
                               60,  ',', 0,   0,   0,   0,   2, 0, 1, 0, 0,    2, 2, 0,  0,  0,  ';' };
    // clear (4), firstIndex, 1, end (5) in 3-bit codes
    const uint32 bits = 4u | (uint32) firstIndex << 3 | 1u << 6 | 5u << 9;
    gif[31] = (uint8) bits;
    gif[32] = (uint8) (bits >> 8);
    return gif;
}

struct CacheFixture : ::testing::Test
{
    testsupport::MessagePump pump;
    const int otherTimers = InternalTimerThread::getNumTimers();

    ~CacheFixture() override { delete ImageCache::getInstanceWithoutCreating(); }
};

using ImageCacheTest = CacheFixture;
} // namespace

TEST_F(ImageCacheTest, SharesByKeyAndReleasesAfterTheDelay)
{
    const std::vector<uint8> data = tinyGif(0);

    Image* first = ImageCache::getFromMemory(data.data(), (int) data.size());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getPixelAt(0, 0).getARGB(), 0xff0a141eu);

    Image* second = ImageCache::getFromMemory(data.data(), (int) data.size());
    EXPECT_EQ(second, first);

    ImageCache::release(first);
    ImageCache::release(second);

    // kept for 5000 ms after the last release
    pump.advance(4000);
    EXPECT_EQ(ImageCache::getFromMemory(data.data(), (int) data.size()), first); // in use again

    pump.advance(20000); // ticks leave an image in use alone
    EXPECT_EQ(ImageCache::getFromMemory(data.data(), (int) data.size()), first);
    ImageCache::release(first);
    ImageCache::release(first);

    EXPECT_EQ(InternalTimerThread::getNumTimers(), otherTimers + 1);

    // deleted by the first tick more than 5000 ms later; with nothing waiting the timer stops
    pump.advance(6010);
    EXPECT_EQ(InternalTimerThread::getNumTimers(), otherTimers);
}

TEST_F(ImageCacheTest, ExpiryTimingAndTimerStop)
{
    Image* image = new Image(1, 1, false);
    ImageCache::addImageToCache(image, 42);
    ImageCache::release(image);
    EXPECT_EQ(InternalTimerThread::getNumTimers(), otherTimers + 1);

    pump.advance(5000);
    ASSERT_EQ(ImageCache::getFromHashCode(42), image); // not yet: only 5000 ms
    ImageCache::release(image);                        // the clock starts again

    // a tick comes every 999 ms: the first one more than 5000 ms after the release deletes it
    pump.advance(6010);
    EXPECT_EQ(ImageCache::getFromHashCode(42), nullptr);
    EXPECT_EQ(InternalTimerThread::getNumTimers(), otherTimers); // nothing waits: the timer stopped
}

TEST_F(ImageCacheTest, ItemsExpireTogetherAndInUseOnesStay)
{
    Image* a = new Image(1, 1, false);
    Image* b = new Image(1, 1, false);
    Image* c = new Image(1, 1, false);
    ImageCache::addImageToCache(a, 1);
    ImageCache::addImageToCache(b, 2);
    ImageCache::addImageToCache(c, 3);

    ImageCache::release(a);
    ImageCache::release(b); // c stays in use
    pump.advance(7000);

    EXPECT_EQ(ImageCache::getFromHashCode(1), nullptr);
    EXPECT_EQ(ImageCache::getFromHashCode(2), nullptr);
    EXPECT_EQ(ImageCache::getFromHashCode(3), c); // deleted only at shut-down

    ImageCache::release(nullptr);
    Image stranger(1, 1, false);
    ImageCache::release(&stranger); // not in the cache: nothing
}

TEST_F(ImageCacheTest, NewerEntryWinsForTheSameHashCode)
{
    Image* older = new Image(1, 1, false);
    Image* newer = new Image(1, 1, false);
    ImageCache::addImageToCache(older, 7);
    ImageCache::addImageToCache(newer, 7);
    EXPECT_EQ(ImageCache::getFromHashCode(7), newer);
    ImageCache::addImageToCache(nullptr, 8);
    EXPECT_EQ(ImageCache::getFromHashCode(8), nullptr);
}

TEST_F(ImageCacheTest, FilesAreMatchedByTheirWholePath)
{
    testsupport::TempHome home;
    const std::vector<uint8> black = tinyGif(0), grey = tinyGif(1);

    // "Aa" and "BB" hash alike, so these two paths have the same hash code
    const File fileA(String(home.file("picAa.gif").c_str()));
    const File fileB(String(home.file("picBB.gif").c_str()));
    ASSERT_EQ(fileA.fullPath.hashCode(), fileB.fullPath.hashCode());
    ASSERT_TRUE(fileA.replaceWithData(black.data(), (int64) black.size()));
    ASSERT_TRUE(fileB.replaceWithData(grey.data(), (int64) grey.size()));

    Image* a = ImageCache::getFromFile(fileA);
    Image* b = ImageCache::getFromFile(fileB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->getPixelAt(0, 0).getARGB(), 0xff28323cu);
    EXPECT_EQ(ImageCache::getFromFile(fileA), a);

    EXPECT_EQ(ImageCache::getFromFile(File(String(home.file("none.gif").c_str()))), nullptr);
}

TEST_F(ImageCacheTest, UndecodableDataIsNotEntered)
{
    const char junk[] = "definitely not an image";
    EXPECT_EQ(ImageCache::getFromMemory(junk, (int) sizeof(junk)), nullptr);
    EXPECT_EQ(ImageCache::getInstanceWithoutCreating(), nullptr);
}
