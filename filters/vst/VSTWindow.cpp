/*
 * Puts a plug-in's own editor on the desktop as two windows that move together: the editor window
 * and a title window above it holding the bar. The constructor opens the editor, showEditor starts
 * a timer that idles the plug-in and follows the main window's state, and hideEditor stops it.
 * Calls into the plug-in's editor go through callEditor, which turns an exception into 0. Moving
 * either window moves the other, and coming to the front updates a shared list from which
 * bringAllToFront restores the stacking order. The lock state is copied from the filter at
 * construction and written back when a button changes it.
 */
#include "filters/vst/VSTWindow.h"

#include "filters/vst/VSTPlugin.h"
#include "filters/vst/VSTPluginType.h"
#include "library/core/Array.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/NativeDesktopWindow.h"
#include "misc/ColourScheme.h"
#include "misc/Log.h"
#include "model/Track.h"
#include "platform/window/X11WindowSystem.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"

#include <algorithm>
#include <cstdlib>

using namespace VOKA;

namespace
{
// the windows that came to the front and were not hidden since, the last one frontmost
Array<VSTWindow*>& openWindows()
{
    static Array<VSTWindow*> windows;
    return windows;
}
// Shared by all editor windows, so a tick that arrives while any plug-in is still inside its idle
// call skips its own.
bool idleInProgress = false;

constexpr int editorStyleFlags = 9;
// The bar belongs to its editor window: a window manager stacks it with that
// window, which floats above the full-screen main window, and gives it no
// frame of its own. Unowned, it would stay under the main window.
constexpr int titleStyleFlags = Component::windowIsUtility;

// Worked out on each call rather than stored, so that lookChanged picks up a changed scheme.
Colour buttonColour() { return SchemeColours::vstWindowTitleBar.brighter(0.2f); }

/** The X window behind a desktop component, 0 without one (headless). */
std::intptr_t nativeHandleOf(const Component& c)
{
    auto* peer = c.getPeer();
    auto* x11 = dynamic_cast<platform::window::X11WindowSystem*>(&platform::window::getWindowSystem());
    if (peer == nullptr || x11 == nullptr)
        return 0;
    return (std::intptr_t) x11->getNativeWindow(peer->getNativeWindow());
}

// True for the main window itself or anything inside it; false when nothing has the focus.
bool mainWindowHasFocus()
{
    Component* focused = Component::getFocusedComponent();
    return focused != nullptr && mainWindow != nullptr && (focused == mainWindow || mainWindow->isParentOf(focused));
}
} // namespace

//==============================================================================
VSTTitleBarComponent::VSTTitleBarComponent(const String& name, VSTWindow& w) : Component(name), window(w)
{
    hideButton = new StandardButton("hide", buttonColour(), nullptr);
    lockButton = new StandardButton("lock", buttonColour(), nullptr);
    hideButton->setName("hide");
    lockButton->setName("lock");
    addChildComponent(hideButton);
    addChildComponent(lockButton);
    hideButton->setVisible(true);
    lockButton->setVisible(true);
    setAcceptsKeyboardFocus(false);
}

// The buttons are child components, so this frees them and they need no delete of their own.
VSTTitleBarComponent::~VSTTitleBarComponent() { deleteAllChildren(); }

void VSTTitleBarComponent::lookChanged()
{
    repaint();
    hideButton->setColour(buttonColour());
    lockButton->setColour(buttonColour());
}

void VSTTitleBarComponent::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::vstWindowTitleBar);
    g.setColour(SchemeColours::vstWindowTitleBarText);
    g.setFont(0.6f * (float) getHeight(), 0);
    // The text stops short of the leftmost visible button. With that button at x = 294 the text
    // box is 284 wide from x = 6, ending at 290.
    const int right = lockButton->isVisible() ? lockButton->getX() : hideButton->getX();
    g.drawText(getName(), 6, 0, right - 10, getHeight(), Justification::centredLeft, true);
}

void VSTTitleBarComponent::resized()
{
    // Both buttons are two bar heights wide, laid out from the right edge with gaps of 5. For a
    // bar of 400 x 24, "hide" goes to x = 347 and "lock" to x = 294, each 48 x 20 at y = 2.
    const int h = getHeight(), w = getWidth();
    const int bh = (int) (0.85 * h);
    const int hideX = w - 2 * h - 5;
    hideButton->setBounds(hideX, (h - bh) / 2, 2 * h, bh);
    lockButton->setBounds(hideX - 2 * h - 5, (h - bh) / 2, 2 * h, bh);
}

void VSTTitleBarComponent::mouseDown(const MouseEvent& e)
{
    dragStartX = e.x;
    dragStartY = e.y;
    window.toFront(true);
    if (auto* title = window.getTitleWindow())
        title->placeBehind(&window);
}

void VSTTitleBarComponent::mouseDrag(const MouseEvent& e)
{
    // A drag counts only when the press was at positive coordinates inside the bar; 0 is also the
    // value before any press.
    if (dragStartX <= 0 || dragStartY <= 0)
        return;
    auto* title = window.getTitleWindow();
    if (title == nullptr)
        return;

    // the bounding box of every monitor
    const auto monitors = platform::window::getWindowSystem().getMonitorAreas();
    int left = 0, top = 0, right = 0, bottom = 0;
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        const auto& m = monitors[i];
        left = i == 0 ? m.x : std::min(left, m.x);
        top = i == 0 ? m.y : std::min(top, m.y);
        right = i == 0 ? m.x + m.width : std::max(right, m.x + m.width);
        bottom = i == 0 ? m.y + m.height : std::max(bottom, m.y + m.height);
    }
    const int w = getWidth(), h = getHeight();
    // The bar sits at 0, 0 in the title window, so its screen position plus the distance from the
    // grabbed point is the title window's new position.
    int x = getScreenX() + e.x - dragStartX;
    int y = getScreenY() + e.y - dragStartY;
    if (!monitors.empty())
    {
        // Half the bar's width may leave the desktop at either side, and 20 of its 24 pixels at
        // the bottom, but nothing at the top. On one 1920 x 1080 monitor a 400 wide bar stays
        // within x -200 to 1720 and y 0 to 1060. The inner max keeps the upper limit from falling
        // below the lower one, which std::clamp requires.
        x = std::clamp(x, left - w / 2, std::max(left - w / 2, right - w / 2));
        y = std::clamp(y, top, std::max(top, bottom - h + 4));
    }
    // Only the title window is moved here; its moved() brings the editor window along.
    title->setTopLeftPosition(x, y);
}

//==============================================================================
VSTTitleWindow::VSTTitleWindow(VSTWindow& w) : Component(w.getName()), window(w)
{
    setSize(50, VSTWindow::titleHeight);
    setAcceptsKeyboardFocus(true);
    setOpaque(true);
    addToDesktop(titleStyleFlags);
    if (auto* peer = getPeer())
        peer->setOwnerComponent(&w);
}

VSTTitleWindow::~VSTTitleWindow() = default;

void VSTTitleWindow::keyPressed(const KeyPress& key)
{
    if (auto* table = AcceleratorTable::getInstance())
        table->keyPressed(key, this);
}

void VSTTitleWindow::keyStateChanged()
{
    if (auto* table = AcceleratorTable::getInstance())
        table->keyStateChanged(this);
}

void VSTTitleWindow::moved()
{
    // the editor window follows the dragged title bar
    if (window.getX() != getX() || window.getY() != getBottom())
        window.setTopLeftPosition(getX(), getBottom());
}

// Raising the editor window leads to VSTWindow::movedToFront, which puts this window back next to
// it.
void VSTTitleWindow::movedToFront() { window.toFront(true); }

void VSTTitleWindow::closeRequested() { window.closeRequested(); }

//==============================================================================
VSTWindow::VSTWindow(VSTPlugin& filter, Component& area) : Component(filter.getName())
{
    locked = filter.getEditorLocked();
    effect = filter.getEffect();
    pluginType = filter.getPluginType();

    setOpaque(true);
    addToDesktop(editorStyleFlags);

    titleBar = new VSTTitleBarComponent(getName(), *this);
    titleBar->getHideButton()->addActionListener(this);
    titleBar->getLockButton()->addActionListener(this);

    titleWindow = new VSTTitleWindow(*this);
    titleWindow->addChildComponent(titleBar);
    titleBar->setVisible(true);

    // Needs the desktop window, whose handle the plug-in receives, and the title window, which is
    // placed when the editor's size is set.
    openEditor(area);
    // An answer of 0 means the editor takes keys; any other answer sends them to the command table
    // instead.
    wantsKeys = filter.dispatch(effKeysRequired, 0, 0, nullptr, 0.0f) == 0 ? 1 : 0;
    toFront(true);
}

VSTWindow::~VSTWindow()
{
    if (isVisible())
        hideEditor(true);
    // Repeated from hideEditor, which is skipped for a hidden window and returns early while a
    // mouse button is held outside the main window's focus. Without it the list could keep a
    // pointer to a deleted window.
    stopTimer();
    openWindows().removeValue(this);
    delete titleBar;
    delete titleWindow;
}

std::intptr_t VSTWindow::callEditor(int opcode, int index, std::intptr_t value, void* ptr, float opt)
{
    if (effect == nullptr)
        return 0;
    try
    {
        // Lives until the dispatcher has returned or thrown, so it spans the whole plug-in call.
        const VSTPluginType::PluginCallScope inside;
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    catch (...)
    {
        logException("filters/vst/VSTWindow", 330);
    }
    // Callers can't tell this 0 from a plug-in's own answer of 0.
    return 0;
}

VSTPlugin* VSTWindow::getOwnerFilter() const
{
    if (effect == nullptr || effect->resvd2 == 0)
        return nullptr;
    // The host pointer is read from the effect on each call, so a change of owner is seen without
    // telling the window.
    auto* host = reinterpret_cast<VSTPluginHost*>(effect->resvd2);
    auto* filter = dynamic_cast<VSTPlugin*>(host);
    return filter != nullptr && Selectable::isValid(filter) ? filter : nullptr;
}

void VSTWindow::sizeForRect(const ERect* rect, int& width, int& height)
{
    width = rect != nullptr ? rect->right - rect->left : 0;
    height = rect != nullptr ? rect->bottom - rect->top : 0;
    // One bad dimension discards both: 0 x 200 becomes 300 x 100, while 20 x 200 only grows to 32
    // x 200.
    if (width <= 0 || height <= 0)
    {
        width = 300;
        height = 100;
    }
    if (width < 32 || height < 32)
    {
        width = std::max(width, 32);
        height = std::max(height, 32);
    }
}

Rectangle VSTWindow::placeEditor(int w, int h, int areaX, int areaY, int areaHeight)
{
    // Starts at the top of the area and slides up if the editor would pass its bottom edge less 4,
    // but not above 10. For an area at y = 700 with height 200, an editor 400 high goes to 496 and
    // one 1000 high to 10.
    const int y = std::max(10, std::min(areaY + areaHeight - 4 - h, areaY));
    return Rectangle(areaX, y, w, h);
}

void VSTWindow::openEditor(Component& area)
{
    ERect* rect = nullptr;
    callEditor(effEditGetRect, 0, 0, &rect, 0.0f);
    callEditor(effEditOpen, 0, 0, reinterpret_cast<void*>(nativeHandleOf(*this)), 0.0f);
    // The size is asked again once the editor is open, and that answer is the one used. Clearing
    // the pointer first makes a failed second call fall back to the default size instead of using
    // the earlier rectangle.
    rect = nullptr;
    callEditor(effEditGetRect, 0, 0, &rect, 0.0f);
    callEditor(effGetProgram, 0, 0, nullptr, 0.0f);

    int w = 0, h = 0;
    sizeForRect(rect, w, h);
    setBounds(placeEditor(w, h, area.getScreenX(), area.getScreenY(), area.getHeight()));
}

void VSTWindow::updateTitle()
{
    // The bar glued to the editor numbers the track; the window's own title,
    // which the window system lists, names it. Both follow a rename or a move
    // the next time the window comes to the front.
    String barTitle = titleBar != nullptr ? titleBar->getName() : getName();
    String windowTitle = getName();
    try
    {
        if (auto* filter = getOwnerFilter())
        {
            barTitle = windowTitle = filter->getName();
            if (auto* track = filter->getTrack())
            {
                barTitle << " (track " << String(track->getIndex() + 1) << ")";
                windowTitle << " (" << track->getName() << ")";
            }
        }
    }
    catch (...)
    {
        // Neither title has been set yet, so a failure leaves both old ones in place.
        logException("filters/vst/VSTWindow", 585);
        return;
    }
    setName(windowTitle);
    if (titleBar != nullptr)
    {
        titleBar->setName(barTitle);
        titleBar->repaint();
    }
}

void VSTWindow::showEditor()
{
    if (!isVisible())
    {
        titleBar->getLockButton()->setVisible(locked == 0);
        updateTitle();
        setVisible(true);
        toFront(true);
        // A period of 18 to 22 ms, drawn anew each time the window is shown.
        timerPeriodMs = 18 + std::rand() % 5;
        startTimer(timerPeriodMs);
    }
    repaint();
    titleWindow->setVisible(true);
    titleWindow->placeBehind(this);
    updateTitle();
}

void VSTWindow::hideEditor(bool force)
{
    // A locked editor stays open unless the hide is forced.
    if (!force && locked != 0)
        return;
    // This holds for a forced hide too: nothing changes while a button is down and the focus is
    // outside the main window.
    if (Component::isMouseButtonDownAnywhere() && !mainWindowHasFocus())
        return;
    if (effect != nullptr)
        callEditor(effEditSleep, 0, 0, nullptr, 0.0f);
    titleWindow->setVisible(false);
    setVisible(false);
    stopTimer();
    openWindows().removeValue(this);
    if (mainWindow != nullptr && Component::isValidComponent(mainWindow))
        mainWindow->takeKeyboardFocus();
}

void VSTWindow::timerTick()
{
    if (effect != nullptr && !idleInProgress)
    {
        idleInProgress = true;
        callEditor(effEditIdle, 0, 0, nullptr, 0.0f);
        idleInProgress = false;
    }

    // The plug-in idles on each tick, but visibility is checked on the first tick and then on
    // every tenth, roughly every 200 ms.
    if (--idleCountdown > 0)
        return;
    idleCountdown = 10;

    // A locked window stays up whatever the main window shows. An unlocked one is hidden here
    // without stopping the timer, so a later check can show it again.
    bool visible =
        locked != 0 || (mainWindow != nullptr && mainWindow->isEditScreenShowing() && !mainWindow->isMinimised());
    // A window in use by the mouse isn't pulled away in the middle of a drag.
    if (isVisible() && !visible && Component::isMouseButtonDownAnywhere() && !mainWindowHasFocus())
        visible = true;
    setVisible(visible);
    titleWindow->setVisible(visible);
}

void VSTWindow::movedToFront()
{
    // Removing before adding moves the window to the end, the frontmost place, and keeps it in the
    // list once.
    openWindows().removeValue(this);
    openWindows().add(this);
    callEditor(effEditTop, 0, 0, nullptr, 0.0f);
    titleWindow->placeBehind(this);
    updateTitle();
}

void VSTWindow::bringAllToFront()
{
    if (mainWindow != nullptr && mainWindow->isBlockedByModalComponent())
        return;
    auto& list = openWindows();
    // Counts down so that a removal doesn't shift entries still to be checked.
    for (int i = list.size(); --i >= 0;)
        if (!Component::isValidComponent(list[i]))
            list.remove(i);
    // Raising a window can run movedToFront, which reorders the shared list, so the loop walks a
    // copy, back to front, and the list is set from it afterwards.
    const Array<VSTWindow*> order(list);
    for (int i = 0; i < order.size(); ++i)
        order[i]->toFront(false);
    list = order;
}

int VSTWindow::getNumOpenWindows() { return openWindows().size(); }
VSTWindow* VSTWindow::getOpenWindow(int index) { return openWindows()[index]; }

void VSTWindow::paint(GraphicsContext&)
{
    // the plug-in draws its own child window; it is only told to
    postCommand(0);
}

// Runs from the command posted by paint, so the plug-in draws after the paint call and not within
// it.
void VSTWindow::handleCommand(int) { callEditor(effEditDraw, 0, 0, nullptr, 0.0f); }

void VSTWindow::moved()
{
    // Sets the title window directly above the editor. VSTTitleWindow::moved then finds the
    // positions already matching, which ends the exchange between the two. The pointer is null
    // early in construction.
    if (titleWindow != nullptr)
        titleWindow->setBounds(getX(), getY() - titleWindow->getHeight(), getWidth(), titleWindow->getHeight());
}

void VSTWindow::resized()
{
    // A new width must reach the title window even if the position is unchanged.
    moved();
    if (titleBar != nullptr && titleWindow != nullptr)
        titleBar->setBounds(0, 0, getWidth(), titleWindow->getHeight());
}

void VSTWindow::sendMouseDown(int x, int y)
{
    // Set for the whole call, raising the window included, so that a click delivered from inside
    // it is queued by mouseDown instead of entering the plug-in again.
    inMouseCall = 1;
    toFront(true);
    callEditor(effEditMouse, x, y, nullptr, 0.0f);
    inMouseCall = 0;
}

void VSTWindow::mouseDown(const MouseEvent& e)
{
    if (inMouseCall == 0)
    {
        sendMouseDown(e.x, e.y);
        // clicks that arrived meanwhile follow in order
        while (pendingMouseDowns > 0)
        {
            --pendingMouseDowns;
            sendMouseDown(pendingMouseX, pendingMouseY);
        }
    }
    else
    {
        // a click while the plug-in is still in the previous one reaches it afterwards
        ++pendingMouseDowns;
        pendingMouseX = e.x;
        pendingMouseY = e.y;
    }
}

void VSTWindow::passKeyToCommands(bool isKeyDown, const KeyPress* key)
{
    if (auto* table = AcceleratorTable::getInstance())
    {
        if (isKeyDown && key != nullptr)
            table->keyPressed(*key, this);
        else
            table->keyStateChanged(this);
    }
}

void VSTWindow::keyPressed(const KeyPress& key)
{
    if (wantsKeys == 0)
    {
        passKeyToCommands(true, &key);
        return;
    }
    // the editor takes the key's character byte
    const int code = key.getKeyCode();
    // Codes outside 1 to 255 are dropped. The byte is passed as signed, so code 200 arrives as
    // -56.
    if (Component::isValidComponent(this) && code > 0 && code < 256)
        callEditor(effEditKey, 0, (std::intptr_t)(signed char) code, nullptr, 0.0f);
}

void VSTWindow::keyStateChanged()
{
    if (wantsKeys == 0)
        passKeyToCommands(false, nullptr);
}

void VSTWindow::closeRequested()
{
    // Takes the same path as the button, so the lock is cleared and the filter told; the window is
    // hidden, not deleted.
    if (isVisible())
        actionCallback("hide");
}

void VSTWindow::actionCallback(const String& message)
{
    if (message == "hide")
    {
        locked = 0;
        titleBar->getLockButton()->setVisible(true);
        hideEditor(true);
    }
    else if (message == "lock")
    {
        locked = 1;
        titleBar->getLockButton()->setVisible(false);
        repaint();
    }
    else
        return;
    // The filter keeps the state, and the next window built for it starts from there.
    if (auto* filter = getOwnerFilter())
        filter->setEditorLocked(locked);
}
