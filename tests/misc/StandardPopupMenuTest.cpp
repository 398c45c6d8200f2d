/*
 * Checks what popup menus show and which item id they return, with no user at the screen. Item
 * texts draw on key mappings kept in the single AcceleratorTable instance, and the menu colours
 * come from static SchemeColours values that the shared look reads at each call. Nothing here
 * removes a mapping, while the colour test puts the scheme back itself. In the last test the
 * choices are queued first; each show then takes the next one, if there is one, and is recorded.
 */
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/AcceleratorTable.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace VOKA;

namespace
{

TEST(StandardPopupMenuTest, AllMenusShareOneLook)
{
    StandardPopupMenu first, second;
    EXPECT_NE(first.getLookAndFeel(), nullptr);
    EXPECT_EQ(first.getLookAndFeel(), second.getLookAndFeel());
    EXPECT_EQ(first.getLookAndFeel(), &StandardPopupMenu::getSharedLookAndFeel());
}

TEST(StandardPopupMenuTest, ItemsShowTheKeysOfTheirCommand)
{
    auto* table = AcceleratorTable::getInstance();
    table->addKeyMapping(0, 'd', "duplicate the selection", true);
    table->addKeyMapping(0, 'j', "join clips", true);
    // A second mapping for the same command, with another first argument, gives it the two keys
    // that the check after the loop needs.
    table->addKeyMapping(1, 'j', "join clips", true);

    struct Case
    {
        const char* command;
        const char* expected;
    };
    // Key text follows <end> in square brackets. A lone one-character key is quoted, so 'd'
    // becomes [shortcut: 'D']. An unknown command and a null one leave the text bare, without
    // empty brackets.
    const Case cases[] = {
        { "duplicate the selection", "duplicate<end>[shortcut: 'D']" },
        { "not a command", "duplicate" },
        { nullptr, "duplicate" },
    };

    for (auto& k : cases)
    {
        SCOPED_TRACE(k.command != nullptr ? k.command : "null");
        StandardPopupMenu menu;
        addMenuItemWithShortcut(menu, "duplicate", 4, k.command, true, nullptr, false);
        ASSERT_EQ(menu.getNumItems(), 1);
        EXPECT_EQ(menu.getItem(0)->text, String(k.expected));
        EXPECT_EQ(menu.getItem(0)->itemId, 4);
    }

    // Two keys: both descriptions, upper-cased, joined by ", ".
    const String two(getMenuItemTextWithShortcut("join", "join clips"));
    const String keys(table->getKeyTextsForCommand("join clips").toUpperCase());
    EXPECT_EQ(two, "join<end>[" + keys + "]");
    EXPECT_NE(keys.indexOfChar(','), -1);
    EXPECT_EQ(keys, keys.toUpperCase());
    EXPECT_GT(keys.length(), 1);

    StandardPopupMenu coloured;
    addColouredMenuItemWithShortcut(coloured, "join", 2, "join clips", Colour(0xff112233u), false, nullptr, true);
    EXPECT_EQ(coloured.getItem(0)->text, two);
    EXPECT_TRUE(coloured.getItem(0)->usesColour);
    EXPECT_FALSE(coloured.getItem(0)->isActive);
    EXPECT_TRUE(coloured.getItem(0)->isTicked);
}

TEST(StandardPopupMenuTest, HighlightIsASaturatedDarkerMenuBackground)
{
    // The scheme colour is static, so a changed value would reach later tests. The checks before
    // the restoring line are all EXPECT, which carry on after a failure; an ASSERT would return
    // early and skip it.
    const Colour saved = SchemeColours::menuBackground;
    BrevaluneMenuLookAndFeel& look = StandardPopupMenu::getSharedLookAndFeel();
    Colour text, background, highlightedText, highlight;

    // (128, 144, 160): saturation 0.2, times 5 is full; hue 210 degrees at
    // brightness 160 gives (0, 80, 160); darker by 0.2 divides by 1.2.
    SchemeColours::menuBackground = Colour(0xff8090a0u);
    look.getPopupMenuColours(text, background, highlightedText, highlight);
    EXPECT_EQ(background, SchemeColours::menuBackground);
    EXPECT_EQ(text, SchemeColours::menuText);
    EXPECT_EQ(highlightedText, SchemeColours::menuText);
    EXPECT_NEAR(highlight.getRed(), 0, 1);
    EXPECT_NEAR(highlight.getGreen(), 66, 1);
    EXPECT_NEAR(highlight.getBlue(), 133, 1);
    EXPECT_EQ(highlight.getAlpha(), 255);

    // The next menu drawn follows a change of the scheme.
    SchemeColours::menuBackground = Colour(0xff808080u); // grey stays grey
    look.getPopupMenuColours(text, background, highlightedText, highlight);
    EXPECT_EQ(background, Colour(0xff808080u));
    // Grey has saturation 0, and five times 0 is still 0, so only the darkening shows: 128 / 1.2 =
    // 106.67, cut to 106, which is 0x6a.
    EXPECT_EQ(highlight, Colour(0xff6a6a6au));

    SchemeColours::menuBackground = saved;
}

TEST(StandardPopupMenuTest, ScriptedChoicesAndTheRecordOfMenusShown)
{
    testsupport::ScriptedPopupMenus menus;
    AcceleratorTable::getInstance()->addKeyMapping(0, 'd', "duplicate the selection", true);

    StandardPopupMenu sub;
    sub.addItem(11, "light");
    sub.addItem(12, "strong", false);

    StandardPopupMenu menu;
    menu.addItem(1, "delete all points", true, true);
    menu.addSeparator();
    menu.addSubMenu("simplify", sub);
    addMenuItemWithShortcut(menu, "duplicate", 3, "duplicate the selection", true, nullptr, false);

    // Answers are used in the order queued. "light" is found inside the sub menu, "duplicate"
    // matches although the item's text goes on with its key, and an unknown text returns 0, just
    // like a dismissed menu.
    menus.chooseId(1);
    menus.chooseText("light");
    menus.chooseText("duplicate");
    menus.chooseText("no such item");
    EXPECT_EQ(menu.show(), 1);
    EXPECT_EQ(menu.showAt(10, 10), 11);
    EXPECT_EQ(menu.show(), 3);
    EXPECT_EQ(menu.show(), 0);
    EXPECT_EQ(menu.show(), 0); // nothing queued: dismissed

    ASSERT_EQ(menus.numShown(), 5);
    const auto& shown = menus.shown(0);
    ASSERT_EQ(shown.items.size(), 4u);
    EXPECT_EQ(shown.items[0].text, "delete all points");
    EXPECT_TRUE(shown.items[0].ticked);
    EXPECT_TRUE(shown.items[1].separator);
    EXPECT_TRUE(shown.items[2].hasSubMenu);
    ASSERT_EQ(shown.items[2].subMenu.size(), 2u);
    EXPECT_EQ(shown.items[2].subMenu[1].id, 12);
    EXPECT_FALSE(shown.items[2].subMenu[1].enabled);
    // The separator and the sub menu's own items are left out, so four items give three texts.
    EXPECT_EQ(shown.texts(),
              (std::vector<std::string> { "delete all points", "simplify", "duplicate<end>[shortcut: 'D']" }));
    EXPECT_EQ(menus.shown(1).result, 11);
}

} // namespace
