#pragma once

#include "library/core/Array.h"
#include "library/core/String.h"
#include "library/graphics/Colour.h"
#include "library/gui/Component.h"

#include <functional>

namespace VOKA
{

class Image;
class LookAndFeel;
class PopupWindow;

/** The base of components that a caller places in a menu as an item. Every
    item that refers to one holds a count; the last to let go deletes it. */
class PopupMenuCustomComponent : public Component
{
public:
    PopupMenuCustomComponent() = default;
    ~PopupMenuCustomComponent() override = default;

    /** The size the item should have in the menu. */
    virtual void getIdealSize(int& idealWidth, int& idealHeight) = 0;

    int32 refCount = 0;
};

/** A menu as a value: filled with items, then shown modally; showing returns
    the chosen item's id, or 0. */
class PopupMenu
{
public:
    struct Item
    {
        Item(int itemId, const String& text, bool isActive, bool isTicked, const Image* image, const Colour& textColour,
             bool usesColour, PopupMenuCustomComponent* customComp);
        Item(const Item& other);
        ~Item();
        Item& operator=(const Item&) = delete;

        int32 itemId;
        String text;
        Colour textColour;
        bool isActive;
        bool isSeparator = false;
        bool isTicked;
        bool usesColour;
        bool hasSubMenu = false;
        Image* image = nullptr;
        PopupMenuCustomComponent* customComp;
        PopupMenu* subMenu; // never null; held by value in spirit
    };

    PopupMenu();
    PopupMenu(const PopupMenu& other);
    PopupMenu& operator=(const PopupMenu& other);
    ~PopupMenu();

    void clear();
    void addItem(int itemResultId, const String& text, bool isActive = true, bool isTicked = false,
                 const Image* icon = nullptr);
    void addColouredItem(int itemResultId, const String& text, const Colour& textColour, bool isActive = true,
                         bool isTicked = false, const Image* icon = nullptr);
    /** The menu's items share the component and delete it when the last goes. */
    void addCustomItem(int itemResultId, PopupMenuCustomComponent* component);
    void addSubMenu(const String& text, const PopupMenu& subMenu);
    void addSeparator();

    /** Items that are not separators. */
    int getNumItems() const;
    int getNumItemsIncludingSeparators() const { return items.size(); }
    const Item* getItem(int index) const { return items[index]; }

    /** Not owned; must outlive the showing. */
    void setLookAndFeel(LookAndFeel* newLookAndFeel) { lookAndFeel = newLookAndFeel; }
    LookAndFeel* getLookAndFeel() const noexcept { return lookAndFeel; }

    int show(int itemIdThatMustBeVisible = 0);
    int showAt(int screenX, int screenY, int itemIdThatMustBeVisible = 0);

    /** The window tree for this menu; null when nothing can be shown. */
    PopupWindow* createMenuWindow(bool openedWithMouseButtonDown, PopupWindow* owner = nullptr) const;

    /** Test hook: while one is set, show and showAt hand the menu to it
        instead of opening a window and return its answer (an item id, or 0). */
    using ShowHook = std::function<int(const PopupMenu& menu)>;
    static void setShowHook(ShowHook hook);

    /** Set by a menu window that closed because the application left the foreground. */
    static bool menuWasHiddenBecauseOfAppChange;

private:
    Array<Item*> items;
    LookAndFeel* lookAndFeel = nullptr;
};

} // namespace VOKA
