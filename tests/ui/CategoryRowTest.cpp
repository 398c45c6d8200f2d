/*
 * Checks which category names a row shows for an item's "cats" metadata, and what it paints for
 * them. The fixture's suite set-up registers id-to-path definitions once; a test then stores ids
 * on the item, builds a row over it and calls refresh() before reading names or painting. One test
 * compares name lists, the other compares pixels of the painted row.
 */
#include "library/graphics/Colours.h"
#include "misc/ColourScheme.h"
#include "model/CategoryTreeManager.h"
#include "model/MediaObject.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "ui/SFXCategoryComponent.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VOKA;

namespace
{
/** The category trees know "crow7=Birds/Crows", "CROWS7=Big Birds/crows",
    "owl7=Birds/Owls" and "tawny owl7=Birds/Owls/Tawny". */
struct CategoryRowFixture : public ::testing::Test
{
    // Members are built in this order and destroyed in reverse: item is added to *project, so
    // project has to stay declared before it.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    ProjectPtr project = testsupport::makeTestProject(0x7C0, "categories");
    MediaObjectPtr item = testsupport::addTestItem(*project, 1, "wave", "call");

    static void SetUpTestSuite()
    {
        // The trees are a singleton, so one registration serves both tests. This runs before the
        // first fixture object exists, so the members can't be used here.
        auto* trees = CategoryTreeManager::getInstance();
        for (const char* definition :
             { "crow7=Birds/Crows", "CROWS7=Big Birds/crows", "owl7=Birds/Owls", "tawny owl7=Birds/Owls/Tawny" })
            trees->addCategoryDefinition(definition);
    }

    std::vector<std::string> shownFor(const char* cats)
    {
        // Null leaves the metadata as it is and doesn't clear a value from an earlier call on the
        // same item.
        if (cats != nullptr)
            item->setMetadataValue("cats", cats);
        Array<Selectable*> items;
        items.add(item.get());
        SFXCategoryComponent row(items);
        row.refresh();
        std::vector<std::string> names;
        for (int i = 0; i < row.getCategoryNames().size(); ++i)
            names.push_back(row.getCategoryNames()[i].toCString());
        return names;
    }
};
} // namespace

TEST_F(CategoryRowFixture, ShowsTheKnownCategoriesOnceEachInStoredOrder)
{
    struct Case
    {
        const char* cats; // null: no "cats" value at all
        // The last part of each known id's path: "owl7=Birds/Owls" shows as "Owls".
        std::vector<std::string> shown;
    };
    // The null case has to stay first, since later cases store a value on the shared item.
    const Case cases[] = {
        { nullptr, {} },
        { "nosuch7 other7", {} },
        { "owl7 crow7", { "Owls", "Crows" } },
        { "crow7 nosuch7 CROWS7", { "Crows" } }, // "crows" differs only in case: the first stays
        { "\"tawny owl7\" owl7", { "Tawny", "Owls" } },
        { "tawny owl7", { "Owls" } }, // unquoted: "tawny" and "owl7"
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownFor(c.cats), c.shown) << (c.cats != nullptr ? c.cats : "(none)");
}

TEST_F(CategoryRowFixture, TheRowIsNamedAndDrawsItsNamesOrNothing)
{
    item->setMetadataValue("cats", "owl7 crow7");
    Array<Selectable*> items;
    items.add(item.get());
    SFXCategoryComponent row(items);
    EXPECT_EQ(row.getName(), "categories");
    row.setSize(400, 20);
    row.refresh();
    EXPECT_FALSE(testsupport::writeComponentToPng(row, "category-row").empty());

    // The names, joined, in italics on the row's background.
    auto picture = testsupport::paintComponent(row);
    ASSERT_NE(picture, nullptr);
    auto written = [&](const char* text) {
        return testsupport::fittedTextMatch(*picture, text, Font(12.0f, Font::italic), Colours::black,
                                            Rectangle(4, 0, 392, 20), Justification(Justification::centredLeft), 256,
                                            0.7f);
    };
    // The reversed order must score clearly lower, which shows that the match depends on the order
    // of the names.
    EXPECT_GT(written("Owls; Crows"), 0.9);
    EXPECT_LT(written("Crows; Owls"), 0.7);
    // The area right of the text has 100 x 20 = 2000 pixels, of which over 1900 must be
    // background.
    EXPECT_GT(testsupport::countPixelsNear(*picture, Rectangle(300, 0, 100, 20),
                                           SchemeColours::labelledPropertyBackground, 2),
              1900);

    // Ids no tree knows leave the row unpainted.
    item->setMetadataValue("cats", "nosuch7");
    row.refresh();
    picture = testsupport::paintComponent(row);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(testsupport::countPixelsWhere(*picture, testsupport::wholeImage(*picture),
                                            [](Colour c) { return c.getAlpha() != 0; }),
              0);
}
