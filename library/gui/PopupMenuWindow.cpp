/*
 * Runs the open levels of a popup menu: rows laid out in columns, scrolling, hover, nested
 * sub-menus and the closing of the tree. A timer and the mouse handlers feed one polling method,
 * which compares the pointer, button and foreground state with what it saw last. Hovering over a
 * row with a sub-menu starts a nested modal loop, and a non-zero result from it closes the levels
 * above as well. Dismissing a window hides it and ends its loop; deletion is left to its owner or
 * to the code that showed the menu.
 */
#include "library/gui/PopupMenuWindow.h"

#include "library/graphics/AffineTransform.h"
#include "library/graphics/Brush.h"
#include "library/graphics/Path.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/RectangleList.h"
#include "library/gui/Desktop.h"
#include "library/gui/KeyPress.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/NativeWindowLayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace VOKA
{

const char* const MenuItemComponent::componentName = "_popupMenuComp_";

// Copies what the row draws and takes its own icon, while the custom component is borrowed and
// made a child for the life of the row.
MenuItemComponent::MenuItemComponent(PopupWindow* window, const PopupMenu::Item& item)
    : Component(componentName), ownerWindow(window), text(item.text), customComponent(item.customComp),
      itemId(item.itemId), isActive(item.isActive), isSeparator(item.isSeparator), isTicked(item.isTicked),
      hasSubMenu(item.hasSubMenu), usesColour(item.usesColour), textColour(item.textColour),
      image(item.image != nullptr ? item.image->createCopy() : nullptr)
{
    if (customComponent != nullptr)
        addVisibleChild(customComponent);
}

// Detaches the custom component only if it still exists and is still this row's child, as it may
// have been deleted or moved to another parent by now.
MenuItemComponent::~MenuItemComponent()
{
    // The custom component belongs to the menu's items, not to us.
    if (customComponent != nullptr && Component::isValidComponent(customComponent)
        && customComponent->getParentComponent() == this)
        removeChildComponent(customComponent);
    delete image;
}

void MenuItemComponent::paint(GraphicsContext& g)
{
    if (customComponent != nullptr)
        return;

    // A row stays highlighted while its sub-menu is open, even when the pointer has moved into
    // that sub-menu.
    const bool highlighted = isActive && (isHighlighted || (subMenuWindow != nullptr && subMenuWindow->isVisible()));
    getLookAndFeel().drawPopupMenuItem(g, getWidth(), getHeight(), isSeparator, isActive, highlighted, isTicked,
                                       hasSubMenu, text, image, usesColour ? &textColour : nullptr);
}

void MenuItemComponent::resized()
{
    if (customComponent != nullptr && customComponent->getParentComponent() == this)
        customComponent->setBounds(0, 0, getWidth(), getHeight());
}

//==============================================================================
PopupWindow::PopupWindow(PopupWindow* ownerWindow, bool openedWithMouseButtonDown)
    : Component("menu"), owner(ownerWindow), openedWithMouseDown(openedWithMouseButtonDown),
      lastTimeInForeground(Time::getMillisecondCounter())
{
    setAcceptsKeyboardFocus(false);
    setOpaque(true);
    addToDesktop(8);
    // The tick polls for changes that bring no mouse event to this window, such as the application
    // leaving the foreground or a pointer resting in a scroll strip.
    startTimer(23);
}

PopupWindow::~PopupWindow()
{
    // Stopped first so that no tick meets a half-destroyed tree.
    stopTimer();

    for (int i = subWindows.size(); --i >= 0;)
        delete subWindows[i];
    subWindows.clear();

    deleteAllChildren();
}

Rectangle PopupWindow::getScreenArea() const
{
    return Desktop::getInstance().getMonitorAreaContaining(getScreenX() + getWidth() / 2,
                                                           getScreenY() + getHeight() / 2);
}

// Places the window beside an anchor area on the monitor that holds the anchor's centre, else on
// the first monitor. It opens to the right in the left half and to the left otherwise, and upwards
// in the lower half. For an anchor of 499 to 501 by 299 to 301 on a 1920 x 1080 monitor at the
// origin, the corner starts at (501, 299). A margin of 10 pixels to the monitor's edges is then
// applied.
void PopupWindow::calculateWindowPos(int minX, int maxX, int minY, int maxY)
{
    const RectangleList monitors = Desktop::getInstance().getAllMonitorDisplayAreas();
    const int cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    Rectangle mon = monitors.getNumRectangles() > 0 ? monitors.getRectangle(0) : Rectangle(0, 0, 1024, 768);

    for (int i = 0; i < monitors.getNumRectangles(); ++i)
        if (monitors.getRectangle(i).contains(cx, cy))
            mon = monitors.getRectangle(i);

    const int w = getWidth(), h = getHeight();
    int x = cx < mon.getX() + mon.getWidth() / 2 ? maxX : minX - w;
    int y = cy > mon.getY() + mon.getHeight() / 2 ? maxY - h : minY;

    if (x < mon.getX() + 10)
        x = mon.getX() + 10;
    else if (x > mon.getRight() - w - 10)
        x = mon.getRight() - w - 10;

    if (y < mon.getY() + 10)
        y = mon.getY() + 10;
    else if (y > mon.getBottom() - h - 10)
        y = mon.getBottom() - h - 10;

    // True when the margins pushed the window over its own anchor row. With a row from 100 to 200,
    // a window 280 wide and a monitor from 0 to 320, x goes from 200 to 30 and the window spans 30
    // to 310. The covered row can't be pointed at, so leaving the window has to close it.
    hideOnExit = (maxX - minX) > 10 && x < minX + 4 && x + w > maxX - 4;
    setTopLeftPosition(x, y);
}

// Works out the size that n columns would need, without moving anything. Rows per column are
// rounded up, so 7 rows in 3 columns split 3, 3, 1. The width cap is looser than the one
// updateLayout applies, so totalWidth can be more than the final width.
void PopupWindow::measureColumns(int n, int maxScreenWidth, int& totalWidth, int& tallest) const
{
    const int count = getNumChildComponents();
    const int perColumn = (count + n - 1) / n;
    const int widthCap = (maxScreenWidth - 50) / std::max(1, n - 2);
    totalWidth = 0;
    tallest = 0;

    for (int col = 0, index = 0; col < n; ++col)
    {
        const int end = col == n - 1 ? count : std::min(count, index + perColumn);
        int widest = 50, height = 0;

        for (; index < end; ++index)
        {
            Component* c = getChildComponent(index);
            widest = std::max(widest, c->getWidth());
            height += c->getHeight();
        }

        totalWidth += std::min(widest + 4, widthCap);
        tallest = std::max(tallest, height);
    }
}

// Adds columns until the rows fit the height, the width passes half of the usable width, or 7
// columns are reached; a count that is too wide goes back by one. On a screen 1080 high, 60 rows
// of 20 pixels need 1200 in one column, more than the 1020 allowed, so two columns of 600 are
// used. Call it again after changing childYOffset, since it clamps the offset and moves the rows.
void PopupWindow::updateLayout()
{
    const Rectangle screen = getScreenArea();
    const int maxW = screen.getWidth() - 60, maxH = screen.getHeight() - 60;

    int n = 1, total = 0, tallest = 0;
    for (;;)
    {
        measureColumns(n, screen.getWidth(), total, tallest);

        if (total > maxW)
        {
            n = std::max(1, n - 1);
            measureColumns(n, screen.getWidth(), total, tallest);
            break;
        }

        if (total > maxW / 2 || tallest < maxH || n == 7)
            break;

        ++n;
    }

    numColumns = n;

    const int contentHeight = std::min({ tallest, maxH, screen.getHeight() - 32 });
    needsToScroll = tallest > maxH;

    if (!needsToScroll)
    {
        childYOffset = 0;
    }
    else if (childYOffset < 0)
    {
        childYOffset = 0;
        updateLayout();
        // The repeated call starts with an offset inside the limits, so it does not recurse
        // further.
        return;
    }
    else if (childYOffset > tallest - contentHeight + 40)
    {
        // The extra 40 leaves room for the scroll strips. With tallest 1500 and contentHeight 1020
        // the limit is 520, and the last row ends at 22 - 520 + 1500 = 1002 in a window 1024 high.
        childYOffset = tallest - contentHeight + 40;
        updateLayout();
        return;
    }

    const int count = getNumChildComponents();
    const int perColumn = (count + n - 1) / n;
    int x = 0;

    for (int col = 0, index = 0; col < n; ++col)
    {
        const int end = col == n - 1 ? count : std::min(count, index + perColumn);
        int widest = 50;
        for (int i = index; i < end; ++i)
            widest = std::max(widest, getChildComponent(i)->getWidth());

        const int colWidth = std::min(widest + 4, maxW / n);
        int y = (needsToScroll ? 22 : 2) - childYOffset;

        for (; index < end; ++index)
        {
            Component* c = getChildComponent(index);
            // Takes off the 4 pixels added to the widest row, so when no cap applies, laying out
            // again gives the same column width.
            c->setBounds(x + 2, y, colWidth - 4, c->getHeight());
            y += c->getHeight();
        }

        x += colWidth;
    }

    setSize(x, contentHeight + 4);
}

void PopupWindow::ensureItemIsVisible(int itemId)
{
    if (itemId == 0)
        return;

    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* item = dynamic_cast<MenuItemComponent*>(getChildComponent(i));
        if (item != nullptr && item->itemId == itemId)
        {
            const int y = item->getY();
            // The row is kept 20 pixels clear of both edges. In a window 1024 high, a row of
            // height 20 at y = 1200 gets target 984, so the offset grows by 216.
            const int target = jlimit(20, std::max(20, getHeight() - item->getHeight() - 20), y);
            childYOffset -= target - y;
            updateLayout();
            return;
        }
    }
}

// Closes the deeper levels first, each with the same result, then this one. The owner is repainted
// because the row that opened this level loses its highlight.
void PopupWindow::dismissMenu(int result)
{
    for (int i = subWindows.size(); --i >= 0;)
        subWindows[i]->dismissMenu(result);

    if (owner != nullptr && Component::isValidComponent(owner))
        owner->repaint();

    exitModalState(result);
    setVisible(false);
}

// Climbs to the top level and dismisses from there, so the loop that show is waiting on gets the
// result.
void PopupWindow::dismissAllMenus(int result)
{
    PopupWindow* top = this;
    while (top->owner != nullptr)
        top = top->owner;
    top->dismissMenu(result);
}

bool PopupWindow::reallyContainsScreenPoint(int sx, int sy) const
{
    return isVisible() && sx >= getScreenX() && sy >= getScreenY() && sx < getScreenX() + getWidth()
           && sy < getScreenY() + getHeight();
}

bool PopupWindow::isOverAnyMenu() const
{
    if (reallyContainsScreenPoint(getMouseXScreen(), getMouseYScreen()))
        return true;

    for (int i = 0; i < subWindows.size(); ++i)
        if (subWindows[i]->isVisible() && subWindows[i]->isOverAnyMenu())
            return true;

    return false;
}

// Starts at the direct owner, so the row that opened this window counts as inside, while a menu
// two levels up does not.
bool PopupWindow::isOverTree() const { return owner != nullptr ? owner->isOverAnyMenu() : isOverAnyMenu(); }

void PopupWindow::highlightItemUnderMouse(int x, int y, bool mouseInside)
{
    Component* under = getComponentAt(x, y);
    MenuItemComponent* c = nullptr;
    if (under != nullptr && under != this && under->getName() == MenuItemComponent::componentName)
        c = dynamic_cast<MenuItemComponent*>(under);

    if (c == currentItem)
        return;

    // The pointer has left this window with a sub-menu open, probably on its way there, so the
    // opening row stays current.
    if (!mouseInside && activeSubMenu != nullptr && activeSubMenu->isVisible())
        return;

    if (mouseInside && activeSubMenu != nullptr && activeSubMenu->isVisible() && c != nullptr)
    {
        // Moving to another row closes the open sub-menu before that row's own may open.
        activeSubMenu->dismissMenu(0);
        takeKeyboardFocus();
    }

    if (currentItem != nullptr)
    {
        currentItem->isHighlighted = false;
        currentItem->repaint();
    }

    currentItem = c;

    if (c != nullptr && mouseInside)
    {
        if (!c->isHighlighted)
        {
            c->isHighlighted = true;
            c->repaint();
        }

        activeSubMenu = c->subMenuWindow;

        if (activeSubMenu != nullptr)
        {
            activeSubMenu->calculateWindowPos(c->getScreenX(), c->getScreenX() + c->getWidth(), c->getScreenY(),
                                              c->getScreenY() + c->getHeight());
            activeSubMenu->toFront(true);
            activeSubMenu->setAlwaysOnTop(true);
            activeSubMenu->takeKeyboardFocus();

            // Blocks until the sub-menu closes. currentItem is set before this, so a tick that
            // comes in meanwhile for the same row returns early and does not open it twice. A
            // result of 0 means that nothing was chosen, and this level stays as it is.
            const int result = activeSubMenu->runModalLoop();
            if (result != 0)
                dismissAllMenus(result);
        }
    }
}

// One polling step: hover, edge scrolling, leaving, foreground check and button release, in that
// order. The steps that dismiss the window return at once, since the rest would work on a closed
// menu.
void PopupWindow::timerTick()
{
    if (!isVisible())
        return;

    const int mx = getMouseXScreen(), my = getMouseYScreen();
    const uint32 now = Time::getMillisecondCounter();

    if (mx != lastMouseX || my != lastMouseY)
    {
        lastMouseX = mx;
        lastMouseY = my;
        isOver = reallyContainsScreenPoint(mx, my);
        highlightItemUnderMouse(mx - getScreenX(), my - getScreenY(), isOver);

        // The highlight call may have run a whole sub-menu, so this window may be closed or no
        // longer the modal one.
        if (!isVisible() || !isCurrentlyModal())
            return;
    }

    bool scrolled = false;

    // Within 20 pixels of the top or bottom edge the rows move 20 pixels per step, with more than
    // 20 ms between steps.
    if (needsToScroll && isOver && now - lastScrollTime > 20)
    {
        const int localY = my - getScreenY();
        const int before = childYOffset;

        if (localY < 20)
            childYOffset -= 20;
        else if (localY > getHeight() - 20)
            childYOffset += 20;

        if (childYOffset != before)
        {
            updateLayout();
            // Makes the next tick see a moved pointer, so the highlight follows the rows that slid
            // under a resting mouse.
            lastMouseX = -1;
            scrolled = true;
        }

        lastScrollTime = now;
    }

    const bool wasDown = isDown;

    if (!hasBeenOver)
        hasBeenOver = reallyContainsScreenPoint(mx, my);

    if (hideOnExit && hasBeenOver && !isOverTree())
    {
        // Closes just this level and its sub-menus, leaving the owner open.
        dismissMenu(0);
        return;
    }

    // A press counts once the pointer has been over the window, so letting go of the button that
    // opened the menu elsewhere chooses nothing.
    isDown = hasBeenOver && ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown();

    if (!NativeWindowLayer::isForegroundProcess())
    {
        // lastTimeInForeground stands still while another application is in front, so the menu
        // goes once more than 10 ms have passed.
        if (now - lastTimeInForeground > 10)
        {
            PopupMenu::menuWasHiddenBecauseOfAppChange = true;
            dismissAllMenus(0);
            return;
        }
    }
    else if (wasDown && !isDown && !scrolled)
    {
        // The button went up since the last poll. Releasing on an inactive row, a separator or a
        // row with a sub-menu leaves the menu open.
        isOver = reallyContainsScreenPoint(mx, my);

        if (isOver)
        {
            if (currentItem != nullptr && currentItem->subMenuWindow == nullptr && currentItem->isActive
                && !currentItem->isSeparator)
                dismissAllMenus(currentItem->itemId);
        }
        else if ((hasBeenOver || !openedWithMouseDown) && !isOverTree())
        {
            dismissAllMenus(0);
        }
    }
    else
    {
        lastTimeInForeground = now;
    }
}

// The mouse handlers poll at once, so a click that starts and ends between two ticks is still
// noticed.
void PopupWindow::mouseMove(const MouseEvent&) { timerTick(); }
void PopupWindow::mouseDown(const MouseEvent&) { timerTick(); }
void PopupWindow::mouseDrag(const MouseEvent&) { timerTick(); }
void PopupWindow::mouseUp(const MouseEvent&) { timerTick(); }

void PopupWindow::mouseWheelMove(const MouseEvent&, float increment)
{
    // An increment of 0.5 moves the rows down by 100 pixels; updateLayout clamps the offset, or
    // sets it to 0 when there is nothing to scroll.
    childYOffset -= (int) std::lround(increment * 10.0f * 20.0f);
    updateLayout();
    lastMouseX = -1;
}

// The window is declared opaque, so the whole area has to be filled.
void PopupWindow::paint(GraphicsContext& g)
{
    Colour text, background, highlightedText, highlight;
    getLookAndFeel().getPopupMenuColours(text, background, highlightedText, highlight);
    g.fillAll(background);
}

// Drawn over the rows because they slide beneath the edge strips: a fade from the background
// colour at 12 pixels to clear at 25, and an arrow at each end.
void PopupWindow::paintAfterChildren(GraphicsContext& g)
{
    LookAndFeel& lf = getLookAndFeel();

    if (needsToScroll)
    {
        Colour text, background, highlightedText, highlight;
        lf.getPopupMenuColours(text, background, highlightedText, highlight);
        const float w = (float) getWidth(), h = (float) getHeight();

        const int ih = getHeight();
        g.setBrush(new GradientBrush(0, 12, background, 0, 25, background.withAlpha((uint8) 0), false));
        g.fillRect(0.0f, 0.0f, w, 25.0f);
        g.setBrush(new GradientBrush(0, ih - 12, background, 0, ih - 25, background.withAlpha((uint8) 0), false));
        g.fillRect(0.0f, h - 25.0f, w, 25.0f);
        g.setBrush(nullptr);

        const float cx = w / 2, b = h - 20;
        Path arrows;
        arrows.addTriangle(cx - 6, 12, cx + 6, 12, cx, 6);
        arrows.addTriangle(cx - 6, b + 6, cx + 6, b + 6, cx, b + 12);
        g.setColour(text.withAlpha(0.5f));
        g.fillPath(arrows, AffineTransform::identity);
    }

    lf.drawPopupMenuBorder(g, getWidth(), getHeight());
}

void PopupWindow::keyPressed(const KeyPress& key)
{
    if (key.getKeyCode() == KeyPress::escapeKey)
        dismissAllMenus(0);
}

void PopupWindow::closeRequested() { dismissAllMenus(0); }

void PopupWindow::modalInputBlocked()
{
    // Brings the state up to date first, and that poll may already dismiss the menu, hence the
    // visibility test below.
    timerTick();

    if (isVisible() && !isOverTree())
        dismissAllMenus(0);
}

} // namespace VOKA
