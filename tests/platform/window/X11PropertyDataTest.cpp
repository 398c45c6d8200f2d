/*
 * Feeds hand-made property data straight to the functions that interpret it, with no display
 * opened. The data has the shape XGetWindowProperty delivers: a format, an item count and the
 * items. The tests pin down what happens when that shape or the values are not as expected: the
 * caller's earlier value stays, or a plain default or a refusal comes back.
 */
#include "platform/window/X11PropertyData.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace platform::window;

TEST(X11PropertyData, WorkAreaIsTakenOnlyWhenInsideTheScreen)
{
    const Bounds screen { 0, 0, 1920, 1080 };
    struct Case
    {
        const char* name;
        // Long, not int, because Xlib hands over 32-bit items as longs, also where a long has 64
        // bits.
        std::vector<long> values;
        int format;
        Bounds expected;
    };
    const Case cases[] = {
        { "a panel at the top", { 0, 30, 1920, 1050 }, 32, { 0, 30, 1920, 1050 } },
        { "sums that overflow 32 bits", { INT_MAX, 0, INT_MAX, 1080 }, 32, { 0, 0, 1920, 1080 } },
        { "sums that overflow a long", { LONG_MAX, LONG_MAX, LONG_MAX, LONG_MAX }, 32, { 0, 0, 1920, 1080 } },
        { "negative size", { 100, 100, -50, 500 }, 32, { 0, 0, 1920, 1080 } },
        { "beyond the screen", { 0, 0, 4000, 1080 }, 32, { 0, 0, 1920, 1080 } },
        { "starting before the screen", { -10, 0, 1000, 1000 }, 32, { 0, 0, 1920, 1080 } },
        { "empty", { 0, 0, 0, 0 }, 32, { 0, 0, 1920, 1080 } },
        { "not 32-bit items", { 0, 30, 1920, 1050 }, 8, { 0, 0, 1920, 1080 } },
    };
    for (const auto& c : cases)
    {
        std::vector<Bounds> areas { screen };
        // A bad work area is dropped whole, not clipped. INT_MAX + INT_MAX would wrap to -2 in 32
        // bits and seem to end inside the screen, so the bounds check must not rely on such a sum.
        applyWorkArea(areas, screen, c.format, 4, c.values.data());
        EXPECT_EQ(areas[0], c.expected) << c.name;
    }

    // too few or too many items change nothing
    const long three[] = { 0, 30, 1920 };
    std::vector<Bounds> areas { screen };
    applyWorkArea(areas, screen, 32, 3, three);
    EXPECT_EQ(areas[0], screen);

    // a second monitor the work area does not reach stays whole
    const long left[] = { 0, 0, 1000, 1080 };
    // The work area ends at x = 1000, just where the second monitor begins, so their overlap is
    // empty. An empty overlap must not become that monitor's area.
    std::vector<Bounds> two { { 0, 0, 1000, 1080 }, { 1000, 0, 920, 1080 } };
    applyWorkArea(two, screen, 32, 4, left);
    EXPECT_EQ(two[1], (Bounds { 1000, 0, 920, 1080 }));
}

TEST(X11PropertyData, TextValuesAndIncrementalSteps)
{
    const unsigned char bytes[] = { 'a', 'b', 'c' };
    std::string text = "xy";
    // The cap itself is allowed: 2 bytes held and 3 new ones make 5.
    EXPECT_TRUE(textValueFits(8, 3, text.size(), 5));
    EXPECT_FALSE(textValueFits(8, 4, text.size(), 5)) << "past the cap";
    EXPECT_FALSE(textValueFits(32, 1, text.size(), 5)) << "not text";
    // With 6 held and a cap of 5, the room left as an unsigned 5 - 6 would wrap to a huge number.
    EXPECT_FALSE(textValueFits(8, 0, 6, 5)) << "already past the cap";

    EXPECT_FALSE(appendTextValue(text, 5, 8, 1, bytes, 3)) << "more bytes were still to come";
    EXPECT_FALSE(appendTextValue(text, 4, 8, 0, bytes, 3));
    // Both refusals leave the text as it was, with no part of the bytes added.
    EXPECT_EQ(text, "xy");
    EXPECT_TRUE(appendTextValue(text, 5, 8, 0, bytes, 3));
    EXPECT_EQ(text, "xyabc");

    EXPECT_EQ(incrementalStep(true, false, 2, 5), TransferStep::more);
    // Equal sizes mean that the last piece added nothing, which is how an INCR transfer ends.
    EXPECT_EQ(incrementalStep(true, false, 5, 5), TransferStep::complete);
    EXPECT_EQ(incrementalStep(true, true, 5, 5), TransferStep::failed) << "another INCR is no end";
    EXPECT_EQ(incrementalStep(false, false, 5, 5), TransferStep::failed);
}

TEST(X11PropertyData, SmallValuesOfOtherShapesAreIgnored)
{
    const long one[] = { 3 };
    const long big[] = { 5000 };
    EXPECT_EQ(readCurrentDesktop(32, 1, one), 3);
    // A number out of range falls back to desktop 0 and is not clamped.
    EXPECT_EQ(readCurrentDesktop(32, 1, big), 0);
    EXPECT_EQ(readCurrentDesktop(16, 1, one), 0);
    EXPECT_TRUE(readIconicState(32, 1, one, 3, false));
    EXPECT_TRUE(readIconicState(32, 0, one, 3, true)) << "no items: as it was";

    const long atoms[] = { 7, 9, 11 };
    EXPECT_TRUE(typeListOffers(true, 32, 3, atoms, 11));
    // The match, 11, is the third atom, so a count of 2 must stop the search before it.
    EXPECT_FALSE(typeListOffers(true, 32, 2, atoms, 11));
    EXPECT_FALSE(typeListOffers(false, 32, 3, atoms, 11));
}
