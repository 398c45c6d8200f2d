#pragma once

#include "library/core/String.h"
#include "library/gui/PopupMenu.h"

#include <cstdint>
#include <deque>
#include <functional>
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

    /** What happens while a menu is up, before it answers: the timers and
        messages its loop would run (a page turn deleting the menu's owner). */
    using WhileShown = std::function<void()>;

    /** The next menu answers this id, after running whileShown if given. */
    void chooseId(int itemId, WhileShown whileShown = {});
    /** The next menu answers the id of the first item with this text; an
        item's text matches with or without the shortcut part after "<end>".
        The items are read before whileShown runs, as a user would see them. */
    void chooseText(const std::string& text, WhileShown whileShown = {});
    /** The next menu is dismissed (answers 0), after running whileShown. */
    void dismiss(WhileShown whileShown = {});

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
        WhileShown whileShown;
    };

    std::deque<Choice> choices;
    std::vector<Menu> menus;

    int answer(const VOKA::PopupMenu& menu);
};

} // namespace testsupport
