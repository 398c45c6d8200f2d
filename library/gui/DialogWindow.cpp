/*
 * A window that draws its own frame and title bar, and moves or resizes itself from mouse events.
 * Hovering or pressing picks one of nine zones, the press records the starting mouse position and
 * bounds, and each drag computes new bounds from that record. Closing by button, shortcut or
 * Escape goes through the button's action message to closeButtonPressed(), which by default
 * deletes the window. The window owns its children, so replacing the content deletes the old one.
 */
#include "library/gui/DialogWindow.h"

#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/graphics/RectangleList.h"
#include "library/gui/Button.h"
#include "library/gui/Desktop.h"
#include "library/gui/KeyPress.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"

#include <algorithm>

namespace VOKA
{

DialogWindow::DialogWindow(const String& title, const Colour& bg, bool escapeCloses)
    : Component(title), backgroundColour(bg), escapeKeyTriggersCloseButton(escapeCloses)
{
    // The main monitor's size is the upper limit for resizing until setResizeLimits() replaces it.
    const auto monitor = Desktop::getInstance().getMainMonitorArea();
    maximumWidth = monitor.getWidth();
    maximumHeight = monitor.getHeight();

    closeButton = getLookAndFeel().createDialogCloseButton();
    addVisibleChild(closeButton);
    closeButton->addActionListener(this);
    // F1Key + 3 is F4, so this is Alt+F4.
    closeButton->addShortcut(KeyPress(KeyPress::F1Key + 3, ModifierKeys(ModifierKeys::altModifier)));

    // A placeholder, because paint() uses contentComponent without a null test.
    contentComponent = new Component("content pane");
    addVisibleChild(contentComponent);

    // Done before addToDesktop, since changing opacity on a window already on the desktop would
    // add it a second time.
    setOpaque(true);
    addToDesktop(9);
}

DialogWindow::~DialogWindow()
{
    // Deletes every child, not just the two made here, so a child that someone else owns must be
    // removed before the window goes. Index 0 is always the next one, as each is detached before
    // its deletion.
    while (getNumChildComponents() > 0)
    {
        auto* c = getChildComponent(0);
        removeChildComponent(c);
        delete c;
    }
}

// Takes ownership of newContent. Null and the present content are ignored; the latter would
// otherwise be deleted and then used.
void DialogWindow::setContentComponent(Component* newContent)
{
    if (newContent == nullptr || newContent == contentComponent)
        return;

    if (contentComponent != nullptr)
    {
        removeChildComponent(contentComponent);
        delete contentComponent;
    }

    contentComponent = newContent;
    addVisibleChild(contentComponent);
    contentComponent->setVisible(true);
    // The window's size has not changed, so the new content must be laid out explicitly.
    resized();
}

// Only later resize drags read these limits; the present size stays as it is. Each minimum must
// not exceed its maximum, or the ranges in mouseDrag turn inside out.
void DialogWindow::setResizeLimits(int minW, int minH, int maxW, int maxH)
{
    minimumWidth = minW;
    minimumHeight = minH;
    maximumWidth = maxW;
    maximumHeight = maxH;
}

void DialogWindow::setName(const String& newName)
{
    Component::setName(newName);
    repaint();
}

// The window must have been created with new, and a caller must not touch it after this returns.
// The callers here return straight away.
void DialogWindow::closeButtonPressed() { delete this; }

void DialogWindow::closeRequested()
{
    if (!isBlockedByModalComponent())
        closeButtonPressed();
}

void DialogWindow::actionCallback(const String& message)
{
    if (message == "close")
        closeButtonPressed();
}

void DialogWindow::keyPressed(const KeyPress& key)
{
    if (escapeKeyTriggersCloseButton && key.getKeyCode() == KeyPress::escapeKey)
        closeButton->triggerClick();
    else
        Component::keyPressed(key);
}

void DialogWindow::resized()
{
    // At 400 by 300 the button sits at (368, 4) and the content at (3, 31) with size 394 by 266.
    // That leaves 3 pixels free at the sides and bottom, where the resize edges can be reached.
    const int w = getWidth(), h = getHeight();

    if (closeButton != nullptr)
        closeButton->setBounds(w - 32, 4, 24, 24);

    if (contentComponent != nullptr)
        contentComponent->setBounds(3, 31, w - 6, h - 34);
}

void DialogWindow::paint(GraphicsContext& g)
{
    const int w = getWidth(), h = getHeight();
    // Forcing full alpha keeps the promise made by setOpaque(true), even for a translucent
    // background colour.
    g.fillAll(backgroundColour.withAlpha(1.0f));

    g.setColour(Colour::greyLevel(0.4f));
    g.drawRect(0, 0, w, h, 1);

    g.setColour(Colour(0xff000000));
    g.setFont(Font(16.8f, Font::bold));
    // At width 400 the title gets 400 - 24 - 20 = 356 pixels from x = 10, ending at 366, just
    // short of the button at 368.
    g.drawTextFitted(getName(), 10, 3, w - closeButton->getWidth() - 20, 26, Justification(Justification::centredLeft),
                     2, 0.7f);

    g.setColour(Colour(0xff000000).withAlpha(0.4f));
    g.fillRect(contentComponent->getX(), 29, contentComponent->getWidth(), 1);
}

// Zones count along rows: 0 to 2 on top, 3 to 5 in the middle, 6 to 8 at the bottom. Corners reach
// a tenth of the way along each edge. In a 400 by 300 window, (2, 20) gives 0, (2, 150) gives 3
// and (200, 299) gives 7. When not resizable the zone stays 4, so any point moves the window.
void DialogWindow::updateMouseZone(int x, int y)
{
    int zone = 4;

    if (resizable)
    {
        const int w = getWidth(), h = getHeight();
        const bool leftBand = x <= 3, rightBand = x >= w - 4;

        if (y <= 3)
            zone = x < w * 0.1 ? 0 : (x < w * 0.9 ? 1 : 2);
        else if (y < h * 0.1)
            zone = leftBand ? 0 : (rightBand ? 2 : 4);
        else if (y < h * 0.9)
            zone = leftBand ? 3 : (rightBand ? 5 : 4);
        else if (y < h - 4)
            zone = leftBand ? 6 : (rightBand ? 8 : 4);
        else
            zone = x < w * 0.1 ? 6 : (x < w * 0.9 ? 7 : 8);
    }

    if (zone != mouseZone)
    {
        static const int cursors[] = { 15, 11, 16, 13, 1, 14, 17, 12, 18 };
        mouseZone = zone;
        setMouseCursor(MouseCursor(cursors[zone]));
    }
}

void DialogWindow::mouseMove(const MouseEvent& e) { updateMouseZone(e.x, e.y); }
void DialogWindow::mouseEnter(const MouseEvent& e) { updateMouseZone(e.x, e.y); }

void DialogWindow::mouseDown(const MouseEvent& e)
{
    updateMouseZone(e.x, e.y);
    // Screen coordinates are used because the window moves under the mouse during the drag, which
    // would shift relative ones.
    dragStartMouseX = getMouseXScreen();
    dragStartMouseY = getMouseYScreen();
    dragStartX = getX();
    dragStartY = getY();
    dragStartW = getWidth();
    dragStartH = getHeight();
}

void DialogWindow::mouseDrag(const MouseEvent&)
{
    // Offsets are measured from the press, not from the last event, so the edge meets the mouse
    // again after being held at a limit. The zone is not updated here and stays fixed for the
    // whole drag.
    const int dx = getMouseXScreen() - dragStartMouseX;
    const int dy = getMouseYScreen() - dragStartMouseY;
    const auto area = Desktop::getInstance().getAllMonitorDisplayAreas().getBounds();
    int x = getX(), y = getY(), w = getWidth(), h = getHeight();

    if (mouseZone == 4)
    {
        x = dragStartX + dx;
        y = dragStartY + dy;

        // Keeps part of the window within reach: 10 pixels at the sides, 28 at the bottom, and the
        // top edge never above the area. With the area starting at 0 and a width of 400, x = -395
        // becomes -390.
        if (x + w < area.getX() + 10)
            x = area.getX() - w + 10;
        if (y < area.getY())
            y = area.getY();
        if (x > area.getRight() - 10)
            x = area.getRight() - 10;
        if (y > area.getBottom() - 28)
            y = area.getBottom() - 28;
    }
    else
    {
        const int startRight = dragStartX + dragStartW, startBottom = dragStartY + dragStartH;

        if (mouseZone == 0 || mouseZone == 3 || mouseZone == 6)
        {
            // The right edge stays put while the left one moves. With startRight 500 and a minimum
            // width of 200, nx cannot pass 300, so dragging to 350 gives x = 300 and w = 200.
            int nx = jlimit(startRight - maximumWidth, startRight - minimumWidth, dragStartX + dx);
            nx = std::min(nx, area.getRight() - 8);
            w = startRight - nx;
            x = nx;
        }

        if (mouseZone <= 2)
        {
            int ny = jlimit(startBottom - maximumHeight, startBottom - minimumHeight, dragStartY + dy);
            ny = std::min(ny, area.getBottom() - 8);
            h = startBottom - ny;
            y = ny;
        }

        if (mouseZone == 2 || mouseZone == 5 || mouseZone == 8)
        {
            const int right =
                jlimit(dragStartX + minimumWidth, dragStartX + maximumWidth, dragStartX + dx + dragStartW);
            // The second value keeps the right edge at 8 or beyond: with x at -250 the width is at
            // least 258.
            w = std::max(right - dragStartX, 8 - x);
        }

        if (mouseZone >= 6)
        {
            const int bottom =
                jlimit(dragStartY + minimumHeight, dragStartY + maximumHeight, dragStartY + dy + dragStartH);
            h = std::max(bottom - dragStartY, 8 - y);
        }
    }

    setBounds(x, y, w, h);
}

} // namespace VOKA
