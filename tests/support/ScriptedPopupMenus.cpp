/*
 * Stands in for the user when a popup menu is shown. The constructor installs a hook that sends
 * each menu to answer(), which copies the items, takes the next queued choice, runs its callback
 * and returns the resulting id. The copies stay in a list, so a test can inspect the menus after
 * they are gone.
 */
#include "tests/support/ScriptedPopupMenus.h"

#include <utility>

namespace testsupport
{

namespace
{
std::vector<ScriptedPopupMenus::Item> recordItems(const VOKA::PopupMenu& menu, int depth)
{
    std::vector<ScriptedPopupMenus::Item> items;

    for (int i = 0; i < menu.getNumItemsIncludingSeparators(); ++i)
    {
        const VOKA::PopupMenu::Item* source = menu.getItem(i);
        if (source == nullptr)
            continue;

        ScriptedPopupMenus::Item item;
        item.id = source->itemId;
        item.text = source->text.toCString();
        item.enabled = source->isActive;
        item.ticked = source->isTicked;
        item.separator = source->isSeparator;
        item.hasSubMenu = source->hasSubMenu;
        if (source->usesColour)
            item.colour = source->textColour.getARGB();

        // The depth limit ends the recursion; a sub-menu below it keeps hasSubMenu set but has an
        // empty item list.
        if (source->hasSubMenu && source->subMenu != nullptr && depth < 16)
            item.subMenu = recordItems(*source->subMenu, depth + 1);

        items.push_back(std::move(item));
    }

    return items;
}

bool textMatches(const std::string& itemText, const std::string& wanted)
{
    if (itemText == wanted)
        return true;

    // "Copy<end>Ctrl+C" matches "Copy" as well as the whole text, but not "Ctrl+C".
    const auto end = itemText.find("<end>");
    return end != std::string::npos && itemText.substr(0, end) == wanted;
}

const ScriptedPopupMenus::Item* find(const std::vector<ScriptedPopupMenus::Item>& items,
                                     const std::function<bool(const ScriptedPopupMenus::Item&)>& matches)
{
    for (auto& item : items)
    {
        // An item that opens a sub-menu is never a match itself. Its children are searched before
        // the items after it, so the first match is in reading order.
        if (!item.separator && !item.hasSubMenu && matches(item))
            return &item;

        if (auto* inner = find(item.subMenu, matches))
            return inner;
    }

    return nullptr;
}
} // namespace

std::vector<std::string> ScriptedPopupMenus::Menu::texts() const
{
    std::vector<std::string> result;
    for (auto& item : items)
        if (!item.separator)
            result.push_back(item.text);
    return result;
}

const ScriptedPopupMenus::Item* ScriptedPopupMenus::Menu::findText(const std::string& text) const
{
    return find(items, [&](const Item& item) { return textMatches(item.text, text); });
}

const ScriptedPopupMenus::Item* ScriptedPopupMenus::Menu::findId(int id) const
{
    return find(items, [&](const Item& item) { return item.id == id; });
}

ScriptedPopupMenus::ScriptedPopupMenus()
{
    // The hook holds this object's address, so the destructor has to remove it.
    VOKA::PopupMenu::setShowHook([this](const VOKA::PopupMenu& menu) { return answer(menu); });
}

// The hook is cleared, not set back to an earlier one, so the lifetimes of two such objects must
// not overlap.
ScriptedPopupMenus::~ScriptedPopupMenus() { VOKA::PopupMenu::setShowHook(nullptr); }

void ScriptedPopupMenus::chooseId(int itemId, WhileShown whileShown)
{
    Choice c;
    c.id = itemId;
    c.whileShown = std::move(whileShown);
    choices.push_back(std::move(c));
}

void ScriptedPopupMenus::chooseText(const std::string& text, WhileShown whileShown)
{
    Choice c;
    c.text = text;
    c.byText = true;
    c.whileShown = std::move(whileShown);
    choices.push_back(std::move(c));
}

void ScriptedPopupMenus::dismiss(WhileShown whileShown)
{
    // The default id of 0, with byText false, makes answer() return 0.
    Choice c;
    c.whileShown = std::move(whileShown);
    choices.push_back(std::move(c));
}

int ScriptedPopupMenus::answer(const VOKA::PopupMenu& popup)
{
    Menu menu;
    // The popup is not read after this copy, so whileShown may destroy it.
    menu.items = recordItems(popup, 0);

    if (!choices.empty())
    {
        // Taken off the queue first: a menu shown from inside whileShown
        // answers with the choice after this one.
        const Choice choice = choices.front();
        choices.pop_front();

        if (choice.whileShown)
            choice.whileShown();

        if (choice.byText)
        {
            if (auto* item = menu.findText(choice.text))
                menu.result = item->id;
        }
        else
        {
            // The id is returned as queued, without checking that the menu contains it.
            menu.result = choice.id;
        }
    }

    // Recorded after whileShown, so a menu shown from inside it comes earlier in the list.
    menus.push_back(std::move(menu));
    return menus.back().result;
}

} // namespace testsupport
