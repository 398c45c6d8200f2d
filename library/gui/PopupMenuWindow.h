/*
 * Declares the window of one menu level and the row component it is filled with. Rows are the
 * window's child components, and a row with a sub-menu points to a window that the level's own
 * list keeps alive. Windows refer back to their owner, which is how a choice deep in the tree
 * reaches the top. The getters expose layout and hover state without changing it.
 */
#pragma once

#include "library/core/Array.h"
#include "library/core/Time.h"
#include "library/core/Timer.h"
#include "library/gui/PopupMenu.h"

namespace VOKA
{

/** One item inside a menu window. */
class MenuItemComponent : public Component
{
public:
    /** The name that marks item components inside a menu window. */
    static const char* const componentName;

    MenuItemComponent(PopupWindow* ownerWindow, const PopupMenu::Item& item);
    ~MenuItemComponent() override;

    void paint(GraphicsContext& g) override;
    void resized() override;

    PopupWindow* ownerWindow;
    String text;
    // Borrowed from the owner window's subWindows list; null for a row that opens nothing.
    PopupWindow* subMenuWindow = nullptr;
    // Borrowed from the menu's items, so the menu must outlive the row.
    PopupMenuCustomComponent* customComponent;
    int itemId;
    bool isActive, isSeparator, isTicked, hasSubMenu, usesColour;
    bool isHighlighted = false;
    Colour textColour;
    // The row's own copy, deleted with it.
    Image* image = nullptr;
};

/** The window of one open menu level: lays its items out in columns, follows
    the mouse, opens sub-menus and ends its modal loop with the chosen id. */
class PopupWindow : public Component, public Timer
{
public:
    PopupWindow(PopupWindow* owner, bool openedWithMouseDown);
    ~PopupWindow() override;

    void calculateWindowPos(int minX, int maxX, int minY, int maxY);
    void updateLayout();
    void ensureItemIsVisible(int itemId);
    void dismissMenu(int result);
    void dismissAllMenus(int result);
    bool isOverAnyMenu() const;

    void addSubWindow(PopupWindow* w) { subWindows.add(w); }
    int getNumSubWindows() const { return subWindows.size(); }
    PopupWindow* getSubWindow(int index) const { return subWindows[index]; }
    PopupWindow* getOwner() const noexcept { return owner; }
    MenuItemComponent* getCurrentItem() const noexcept { return currentItem; }
    int getNumColumns() const noexcept { return numColumns; }
    bool needsScrolling() const noexcept { return needsToScroll; }
    int getChildYOffset() const noexcept { return childYOffset; }
    bool willHideOnExit() const noexcept { return hideOnExit; }

    void mouseMove(const MouseEvent& e) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    void mouseWheelMove(const MouseEvent& e, float increment) override;
    void paint(GraphicsContext& g) override;
    void paintAfterChildren(GraphicsContext& g) override;
    void keyPressed(const KeyPress& key) override;
    void modalInputBlocked() override;
    /** Closes every level as a click outside does; the menu owns its windows. */
    void closeRequested() override;
    void timerTick() override;

private:
    // Null for the top level, which is where the climb in dismissAllMenus ends.
    PopupWindow* owner;
    MenuItemComponent* currentItem = nullptr;
    // Owned; the destructor deletes them.
    Array<PopupWindow*> subWindows;
    // Setting lastMouseX to -1 makes the next poll treat the pointer as moved.
    int lastMouseX = -1, lastMouseY = -1;
    // hasBeenOver stays true once set, while isOver follows the pointer.
    bool isOver = false, hasBeenOver = false, isDown = false, needsToScroll = false;
    bool openedWithMouseDown;
    bool hideOnExit = false;
    // The sub-menu of the row last entered, or null if it has none; not owned here.
    PopupWindow* activeSubMenu = nullptr;
    uint32 lastTimeInForeground;
    uint32 lastScrollTime = 0;
    // Pixels the rows are shifted up; updateLayout keeps it at 0 when no scrolling is needed.
    int childYOffset = 0;
    int numColumns = 1;

    bool reallyContainsScreenPoint(int sx, int sy) const;
    bool isOverTree() const;
    void highlightItemUnderMouse(int x, int y, bool mouseInside);
    void measureColumns(int n, int maxScreenWidth, int& totalWidth, int& tallest) const;
    Rectangle getScreenArea() const;
};

} // namespace VOKA
