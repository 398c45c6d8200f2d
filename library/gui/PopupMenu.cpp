/*
 * Holds a menu as a list of owned items and turns it into a tree of windows when it is shown.
 * Copying a menu copies its items, icons and nested menus, while custom components are shared
 * through their reference count. Showing builds a window for this menu and its sub-menus, places
 * it, runs its modal loop, deletes the tree and then gives the focus back. A show hook, when set,
 * answers in place of that whole sequence.
 */
#include "library/gui/PopupMenu.h"

#include "library/graphics/Image.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/PopupMenuWindow.h"

#include <algorithm>
#include <mutex>

namespace VOKA
{

bool PopupMenu::menuWasHiddenBecauseOfAppChange = false;

// Gives the item its own copy of the icon and an empty sub-menu, so code that reads subMenu needs
// no null check. The custom component is not copied; the item just adds a count to it.
PopupMenu::Item::Item(int id, const String& t, bool active, bool ticked, const Image* icon, const Colour& colour,
                      bool useColour, PopupMenuCustomComponent* custom)
    : itemId(id), text(t), textColour(colour), isActive(active), isTicked(ticked), usesColour(useColour),
      image(icon != nullptr ? icon->createCopy() : nullptr), customComp(custom), subMenu(new PopupMenu())
{
    if (customComp != nullptr)
        ++customComp->refCount;
}

// The sub-menu copy runs this constructor again for each nested item, so the copy shares nothing
// with the source but custom components.
PopupMenu::Item::Item(const Item& other)
    : itemId(other.itemId), text(other.text), textColour(other.textColour), isActive(other.isActive),
      isSeparator(other.isSeparator), isTicked(other.isTicked), usesColour(other.usesColour),
      hasSubMenu(other.hasSubMenu), image(other.image != nullptr ? other.image->createCopy() : nullptr),
      customComp(other.customComp), subMenu(new PopupMenu(*other.subMenu))
{
    if (customComp != nullptr)
        ++customComp->refCount;
}

PopupMenu::Item::~Item()
{
    delete image;

    // A component with two counts, say from a menu and its copy, survives the first item's end and
    // is deleted with the second.
    if (customComp != nullptr && --customComp->refCount == 0)
        delete customComp;

    delete subMenu;
}

//==============================================================================
PopupMenu::PopupMenu() = default;

PopupMenu::PopupMenu(const PopupMenu& other) : lookAndFeel(other.lookAndFeel)
{
    for (int i = 0; i < other.items.size(); ++i)
        items.add(new Item(*other.items[i]));
}

PopupMenu& PopupMenu::operator=(const PopupMenu& other)
{
    // Without this test, clear would delete the very items about to be copied.
    if (this != &other)
    {
        lookAndFeel = other.lookAndFeel;
        clear();
        for (int i = 0; i < other.items.size(); ++i)
            items.add(new Item(*other.items[i]));
    }
    return *this;
}

PopupMenu::~PopupMenu() { clear(); }

void PopupMenu::clear()
{
    for (int i = items.size(); --i >= 0;)
        delete items[i];
    items.clear();
}

void PopupMenu::addItem(int id, const String& text, bool isActive, bool isTicked, const Image* icon)
{
    items.add(new Item(id, text, isActive, isTicked, icon, Colour(), false, nullptr));
}

void PopupMenu::addColouredItem(int id, const String& text, const Colour& colour, bool isActive, bool isTicked,
                                const Image* icon)
{
    items.add(new Item(id, text, isActive, isTicked, icon, colour, true, nullptr));
}

void PopupMenu::addCustomItem(int id, PopupMenuCustomComponent* component)
{
    items.add(new Item(id, String(), true, false, nullptr, Colour(), false, component));
}

// Takes a copy, so later changes to sub do not reach this menu. The row is inactive when sub holds
// nothing but separators, and its id of 0 can't be confused with a choice.
void PopupMenu::addSubMenu(const String& text, const PopupMenu& sub)
{
    auto* item = new Item(0, text, sub.getNumItems() > 0, false, nullptr, Colour(), false, nullptr);
    item->hasSubMenu = true;
    *item->subMenu = sub;
    items.add(item);
}

void PopupMenu::addSeparator()
{
    auto* item = new Item(0, String(), true, false, nullptr, Colour(), false, nullptr);
    item->isSeparator = true;
    items.add(item);
}

int PopupMenu::getNumItems() const
{
    int n = 0;
    for (int i = 0; i < items.size(); ++i)
        if (!items[i]->isSeparator)
            ++n;
    return n;
}

PopupWindow* PopupMenu::createMenuWindow(bool openedWithMouseButtonDown, PopupWindow* owner) const
{
    if (items.isEmpty())
        return nullptr;

    auto* window = new PopupWindow(owner, openedWithMouseButtonDown);
    window->setLookAndFeel(lookAndFeel);

    // Builds one row and adds it to the window. The row's height is held between 8 and 256, so an
    // ideal height of 300 becomes 256; the width is left for the layout to cap.
    auto makeItemComponent = [window](const Item& item) {
        auto* comp = new MenuItemComponent(window, item);
        int w = 60, h = 15;

        if (item.customComp != nullptr)
            item.customComp->getIdealSize(w, h);
        else
            window->getLookAndFeel().measurePopupMenuItem(item.text, item.isSeparator, w, h);

        comp->setSize(w, jlimit(8, 256, h));
        comp->addMouseListener(window, false);
        window->addVisibleChild(comp);
        return comp;
    };

    int numShown = 0;
    // Starting as true drops leading separators, and the look-ahead drops trailing ones.
    // Separator, A, separator, separator, B, separator comes out as A, separator, B.
    bool lastWasSeparator = true;

    for (int i = 0; i < items.size(); ++i)
    {
        const Item& item = *items[i];

        if (item.isSeparator)
        {
            bool laterItem = false;
            for (int j = i + 1; j < items.size() && !laterItem; ++j)
                laterItem = !items[j]->isSeparator;

            if (!lastWasSeparator && laterItem)
            {
                makeItemComponent(item);
                lastWasSeparator = true;
            }
        }
        else if (item.subMenu->getNumItems() != 0)
        {
            // The nested windows are built now, with this window as owner, so hovering over the
            // row later just has to place and run them.
            if (PopupWindow* sub = item.subMenu->createMenuWindow(openedWithMouseButtonDown, window))
            {
                MenuItemComponent* comp = makeItemComponent(item);
                comp->subMenuWindow = sub;
                window->addSubWindow(sub);
            }
            ++numShown;
            lastWasSeparator = false;
        }
        else
        {
            makeItemComponent(item);
            ++numShown;
            lastWasSeparator = false;
        }
    }

    // A menu of separators alone ends here, since those don't count as shown.
    if (numShown == 0)
    {
        delete window;
        return nullptr;
    }

    // The layout measures the rows, so it has to wait until they have been added.
    window->updateLayout();
    return window;
}

int PopupMenu::show(int itemIdThatMustBeVisible)
{
    return showAt(Component::getMouseXScreen(), Component::getMouseYScreen(), itemIdThatMustBeVisible);
}

namespace
{
std::mutex showHookLock;
PopupMenu::ShowHook showHook;
} // namespace

void PopupMenu::setShowHook(ShowHook hook)
{
    const std::lock_guard<std::mutex> sl(showHookLock);
    showHook = std::move(hook);
}

int PopupMenu::showAt(int screenX, int screenY, int itemIdThatMustBeVisible)
{
    {
        ShowHook hook;
        {
            const std::lock_guard<std::mutex> sl(showHookLock);
            // The hook is copied under the lock and called after its release, so a hook may itself
            // call setShowHook without a deadlock.
            hook = showHook;
        }

        if (hook)
            return hook(*this);
    }

    // The menu's modal loop runs the whole user interface: both may be
    // rebuilt before it returns.
    const ComponentHandle<> previousFocus(Component::getFocusedComponent());
    // Kept apart from the focused component, because the window may still exist when that
    // component has gone.
    const ComponentHandle<> previousTop(previousFocus ? previousFocus->getRootComponent() : nullptr);

    const bool mouseDown = ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown();

    // Menu windows set this flag to true but don't reset it, so a value left by an earlier menu
    // must be cleared here.
    menuWasHiddenBecauseOfAppChange = false;
    PopupWindow* window = createMenuWindow(mouseDown);
    if (window == nullptr)
        return 0;

    // The anchor is 2 pixels wide, below the 10 that calculateWindowPos asks for before it makes a
    // window hide on exit.
    window->calculateWindowPos(screenX - 1, screenX + 1, screenY - 1, screenY + 1);
    window->toFront(true);
    window->setAlwaysOnTop(true);
    window->takeKeyboardFocus();
    // Runs after the placing, because the new layout depends on the monitor the window is on.
    window->ensureItemIsVisible(itemIdThatMustBeVisible);

    const int result = window->runModalLoop();
    // Deleting the top window deletes its sub-windows too.
    delete window;

    // After a switch to another application, raising our window again would pull it in front of
    // the one the user went to.
    if (!menuWasHiddenBecauseOfAppChange)
    {
        if (previousTop)
            previousTop->toFront(true);
        if (previousFocus)
            previousFocus->takeKeyboardFocus();
    }

    return result;
}

} // namespace VOKA
