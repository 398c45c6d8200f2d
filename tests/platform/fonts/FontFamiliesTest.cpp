/*
 * Checks the family lists of two font backends and the switch between backends. listFamilies
 * appends to the vector it is given. setBackend returns the earlier backend as a plain pointer,
 * which the last test hands back before its local backend goes out of scope.
 */
#include "platform/fonts/FontFamilies.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform::fonts;

TEST(FontFamiliesTest, HeadlessListIsFixedAndAppended)
{
    HeadlessBackend headless;
    std::vector<std::string> names { "Already There" };
    ASSERT_TRUE(headless.listFamilies(names));
    ASSERT_EQ(names.size(), HeadlessBackend::fixedFamilies().size() + 1);
    EXPECT_EQ(names[0], "Already There");
    EXPECT_NE(std::find(names.begin(), names.end(), "Verdana"), names.end());
}

TEST(FontFamiliesTest, FontconfigFindsTheInstalledDejaVuOnce)
{
    FontconfigBackend fc;
    std::vector<std::string> names;
    ASSERT_TRUE(fc.listFamilies(names));

    // fonts-dejavu-core is a build dependency
    EXPECT_EQ(std::count(names.begin(), names.end(), "DejaVu Sans"), 1);
    // adjacent_find compares neighbours only, so a copy is sorted first to bring equal names
    // together.
    auto sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(FontFamiliesTest, InstalledBackendReplacesTheDefault)
{
    HeadlessBackend headless;
    Backend* previous = setBackend(&headless);
    EXPECT_EQ(&getBackend(), &headless);
    setBackend(previous);
    EXPECT_NE(&getBackend(), &headless);
}
