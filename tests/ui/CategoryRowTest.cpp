#include "model/CategoryTreeManager.h"
#include "model/MediaObject.h"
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
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    ProjectPtr project = testsupport::makeTestProject(0x7C0, "categories");
    MediaObjectPtr item = testsupport::addTestItem(*project, 1, "wave", "call");

    static void SetUpTestSuite()
    {
        auto* trees = CategoryTreeManager::getInstance();
        for (const char* definition :
             { "crow7=Birds/Crows", "CROWS7=Big Birds/crows", "owl7=Birds/Owls", "tawny owl7=Birds/Owls/Tawny" })
            trees->addCategoryDefinition(definition);
    }

    std::vector<std::string> shownFor(const char* cats)
    {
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
        std::vector<std::string> shown;
    };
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
}
