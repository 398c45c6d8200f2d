/*
 * Checks how MouseCursor values map to native cursors: sharing, release, built-in shapes, image
 * reduction and the wait cursor. The fixture swaps in a RecordingWindows for each test and puts
 * the previous window system back afterwards. RecordingWindows copies the pixels and hot spot of
 * each image cursor as it is made, and imageOf finds them again by the cursor's native handle.
 * Other tests read the headless system's cursor count or the type it shows.
 */
#include "library/core/MessageManager.h"
#include "library/graphics/Colours.h"
#include "library/graphics/Image.h"
#include "library/gui/MouseCursor.h"
#include "platform/window/HeadlessWindowSystem.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using VOKA::MouseCursor;

namespace
{
/** Keeps the pixels of every image cursor made. */
class RecordingWindows : public platform::window::HeadlessWindowSystem
{
public:
    struct Made
    {
        std::vector<uint32_t> pixels;
        int w, h, hx, hy;
    };
    // Entries are not erased when a cursor goes; a handle used again would overwrite its old
    // entry.
    std::map<platform::window::CursorId, Made> images;

    platform::window::CursorId createImageCursor(const uint32_t* p, int w, int h, int hx, int hy) override
    {
        auto id = HeadlessWindowSystem::createImageCursor(p, w, h, hx, hy);
        // The pixels are copied, w * h of them row by row, so the pixel at (x, y) is pixels[y * w
        // + x].
        images[id] = Made { std::vector<uint32_t>(p, p + w * h), w, h, hx, hy };
        return id;
    }
};

class MouseCursorTest : public ::testing::Test
{
protected:
    // Not owned: the pointer is taken before ownership moves to setWindowSystem, and is good only
    // until TearDown.
    RecordingWindows* windows = nullptr;
    std::unique_ptr<platform::window::WindowSystem> previous;

    void SetUp() override
    {
        auto own = std::make_unique<RecordingWindows>();
        windows = own.get();
        previous = platform::window::setWindowSystem(std::move(own));
    }
    void TearDown() override { platform::window::setWindowSystem(std::move(previous)); }

    // Returns a reference into the map, which stays valid when further cursors are added. An
    // unknown handle fails the test but still gives an empty, static entry, so the caller can read
    // w and h as 0.
    const RecordingWindows::Made& imageOf(const MouseCursor& c)
    {
        auto it = windows->images.find(c.getNativeHandle());
        EXPECT_NE(it, windows->images.end());
        static RecordingWindows::Made none {};
        return it == windows->images.end() ? none : it->second;
    }
};
} // namespace

TEST_F(MouseCursorTest, StandardTypesShareOneNativeCursorUntilTheLastValueGoes)
{
    const int before = windows->getNumCursors();
    {
        MouseCursor a(MouseCursor::textCursor), b(MouseCursor::textCursor);
        MouseCursor c(a);
        EXPECT_FALSE(a != b);
        EXPECT_EQ(windows->getNumCursors(), before + 1);
        MouseCursor d(MouseCursor::crossCursor);
        EXPECT_TRUE(a != d);
        // Three values hold the text cursor and d alone holds the cross. The assignment lets go of
        // the cross, so the count falls from before + 2 to before + 1.
        d = c;
        EXPECT_EQ(windows->getNumCursors(), before + 1);
    }
    EXPECT_EQ(windows->getNumCursors(), before);
}

TEST_F(MouseCursorTest, UnknownTypeGivesTheArrow)
{
    MouseCursor c(99);
    windows->showCursor(c.getNativeHandle());
    EXPECT_EQ(windows->getShownCursorType(), static_cast<int>(platform::window::StandardCursor::arrow));
}

TEST_F(MouseCursorTest, BuiltInShapesAreTwoToneImagesWithTheirHotSpots)
{
    // The hot spot has the same x and y, half the size rounded down: 16 gives 8 and 15 gives 7. A
    // sameAs of -1 means that no other type has to match.
    struct Case
    {
        int type;
        int size;
        int hotSpot;
        int sameAs;
    };
    const Case cases[] = {
        { MouseCursor::grabbingHandCursor, 16, 8, -1 },
        { MouseCursor::horizontalResizeCursor, 16, 8, -1 },
        { MouseCursor::verticalResizeCursor, 16, 8, -1 },
        { MouseCursor::moveCursor, 15, 7, -1 },
        { MouseCursor::topEdgeCursor, 16, 8, MouseCursor::verticalResizeCursor },
        { MouseCursor::leftEdgeCursor, 16, 8, MouseCursor::horizontalResizeCursor },
        { MouseCursor::topLeftCornerCursor, 16, 8, -1 },
        { MouseCursor::topRightCornerCursor, 16, 8, -1 },
        { MouseCursor::bottomLeftCornerCursor, 16, 8, MouseCursor::topRightCornerCursor },
        { MouseCursor::bottomRightCornerCursor, 16, 8, MouseCursor::topLeftCornerCursor },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.type);
        MouseCursor c(k.type);
        EXPECT_EQ(c.getStandardType(), k.type);
        const auto& made = imageOf(c);
        ASSERT_EQ(made.w, k.size);
        ASSERT_EQ(made.h, k.size);
        EXPECT_EQ(made.hx, k.hotSpot);
        EXPECT_EQ(made.hy, k.hotSpot);
        int black = 0, white = 0;
        for (auto p : made.pixels)
        {
            // Only clear, opaque black and opaque white may occur; half-transparent pixels would
            // fail here.
            EXPECT_TRUE(p == 0 || p == 0xff000000u || p == 0xffffffffu);
            black += p == 0xff000000u;
            white += p == 0xffffffffu;
        }
        EXPECT_GT(black, 10);
        EXPECT_GT(white, black / 2); // outlined, so it shows on dark and light backgrounds
        if (k.sameAs >= 0)
        {
            MouseCursor other(k.sameAs);
            EXPECT_EQ(imageOf(other).pixels, made.pixels);
        }
    }
    MouseCursor h(MouseCursor::horizontalResizeCursor), v(MouseCursor::verticalResizeCursor);
    EXPECT_NE(imageOf(h).pixels, imageOf(v).pixels);
}

TEST_F(MouseCursorTest, ImageCursorsAreReducedToTwoTonesAndSixteenPixels)
{
    VOKA::Image small(4, 2, true);
    small.clear(VOKA::Colours::transparentBlack);
    // Alpha decides only between clear and solid, and brightness picks the tone: this nearly clear
    // white becomes solid white, the dark grey black and the half-transparent light grey white.
    small.setPixelAt(0, 0, VOKA::Colour(0x01ffffffu)); // any alpha counts
    small.setPixelAt(1, 0, VOKA::Colour(0xff202020u)); // dark
    small.setPixelAt(2, 0, VOKA::Colour(0x80e0e0e0u)); // light
    // The hot spot (9,-3) lies outside the 4 by 2 image and is moved to the nearest pixel, (3,0).
    MouseCursor a(small, 9, -3);
    MouseCursor b(small, 9, -3);
    EXPECT_TRUE(a != b); // image cursors are never shared
    const auto& m = imageOf(a);
    ASSERT_EQ(m.w, 4);
    ASSERT_EQ(m.h, 2);
    EXPECT_EQ(m.pixels, (std::vector<uint32_t> { 0xffffffffu, 0xff000000u, 0xffffffffu, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(m.hx, 3); // kept inside the image
    EXPECT_EQ(m.hy, 0);

    VOKA::Image big(32, 32, true);
    big.clear(VOKA::Colours::transparentBlack);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            big.setPixelAt(x, y, VOKA::Colours::black);
    // Halved to 16 by 16, so the black columns 0 to 15 become 0 to 7: in row 8, column 2 is black
    // and column 13 clear. The hot spot (30,2) is halved too, to (15,1).
    MouseCursor c(big, 30, 2);
    const auto& s = imageOf(c);
    ASSERT_EQ(s.w, 16);
    ASSERT_EQ(s.h, 16);
    EXPECT_EQ(s.pixels[8 * 16 + 2], 0xff000000u);
    EXPECT_EQ(s.pixels[8 * 16 + 13], 0u);
    EXPECT_EQ(s.hx, 15);
    EXPECT_EQ(s.hy, 1);
}

TEST_F(MouseCursorTest, WaitCursorIsHookedIntoTheBusyDetector)
{
    const auto hooks = VOKA::MessageManager::getBusyCursorHooks();
    // ASSERT rather than EXPECT, because the hooks are called below and a null one would crash the
    // test.
    ASSERT_NE(hooks.showWaitCursor, nullptr);
    ASSERT_NE(hooks.hideWaitCursor, nullptr);
    ASSERT_NE(hooks.isMouseButtonDown, nullptr);

    const int before = windows->getNumCursors();
    hooks.showWaitCursor();
    hooks.showWaitCursor(); // the detector may ask twice
    EXPECT_EQ(windows->getShownCursorType(), static_cast<int>(platform::window::StandardCursor::wait));
    // One hide undoes both shows, so the calls are not counted.
    hooks.hideWaitCursor();
    EXPECT_NE(windows->getShownCursorType(), static_cast<int>(platform::window::StandardCursor::wait));
    EXPECT_FALSE(hooks.isMouseButtonDown());
    EXPECT_EQ(windows->getNumCursors(), before); // the wait cursor was let go
}

TEST_F(MouseCursorTest, WaitCursorChangesNothingWhileAnotherApplicationIsInFront)
{
    MouseCursor cross(MouseCursor::crossCursor);
    windows->showCursor(cross.getNativeHandle());
    // With another process in front, the request must leave the cross on show; the same call takes
    // effect once the foreground is back.
    windows->setForegroundProcess(false);
    MouseCursor::showWaitCursor();
    EXPECT_EQ(windows->getShownCursorType(), static_cast<int>(platform::window::StandardCursor::cross));
    MouseCursor::hideWaitCursor();

    windows->setForegroundProcess(true);
    MouseCursor::showWaitCursor();
    EXPECT_EQ(windows->getShownCursorType(), static_cast<int>(platform::window::StandardCursor::wait));
    MouseCursor::hideWaitCursor();
}

TEST_F(MouseCursorTest, HiddenCursorHidesAndNormalShowsAgain)
{
    MouseCursor hidden(MouseCursor::hiddenCursor), normal;
    windows->showCursor(hidden.getNativeHandle());
    EXPECT_TRUE(windows->isCursorHidden());
    windows->showCursor(normal.getNativeHandle());
    EXPECT_FALSE(windows->isCursorHidden());
}
