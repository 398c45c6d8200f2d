#pragma once

#include "library/core/String.h"
#include "library/gui/PopupMenu.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace testsupport
{

/** Answers popup menus for a test instead of a user, and records every menu
    shown. While one of these lives, VOKA::PopupMenu::show and showAt open no
    window: each menu takes the next queued choice (by item id or by item
    text, searched through sub-menus too); with nothing queued, or a text that
    matches no item, the menu is dismissed and answers 0.

    @code
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText ("delete all points from the curve");
        param.setPropertyValue ("delete points from curve<p>", {});
        EXPECT_EQ (menus.shown (0).texts(), (std::vector<std::string> { ... }));
    @endcode
*/
class ScriptedPopupMenus
{
public:
    /** One item as the menu held it. */
    struct Item
    {
        int id = 0;
        std::string text;
        bool enabled = true;
        bool ticked = false;
        bool separator = false;
        std::vector<Item> subMenu; // the items of a sub-menu, else empty
        bool hasSubMenu = false;
        /** The item's own text colour (ARGB), 0 when it draws in the menu's. */
        std::uint32_t colour = 0;
    };

    /** One menu as it was shown, and what it answered. */
    struct Menu
    {
        std::vector<Item> items;
        int result = 0;

        /** The texts of the items that are not separators, top level only. */
        std::vector<std::string> texts() const;
        /** The item with that text at any depth (null when none). */
        const Item* findText(const std::string& text) const;
        const Item* findId(int id) const;
    };

    ScriptedPopupMenus();
    ~ScriptedPopupMenus();

    ScriptedPopupMenus(const ScriptedPopupMenus&) = delete;
    ScriptedPopupMenus& operator=(const ScriptedPopupMenus&) = delete;

    /** The next menu answers this id. */
    void chooseId(int itemId);
    /** The next menu answers the id of the first item with this text; an
        item's text matches with or without the shortcut part after "<end>". */
    void chooseText(const std::string& text);
    /** The next menu is dismissed (answers 0). */
    void dismiss();

    int numShown() const { return (int) menus.size(); }
    const Menu& shown(int index) const { return menus.at((size_t) index); }
    const Menu& last() const { return menus.back(); }
    int numQueued() const { return (int) choices.size(); }

private:
    struct Choice
    {
        int id = 0;
        std::string text;
        bool byText = false;
    };

    std::deque<Choice> choices;
    std::vector<Menu> menus;

    int answer(const VOKA::PopupMenu& menu);
};

} // namespace testsupport
