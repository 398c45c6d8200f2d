/*
 * Links a desktop component to its native window in both directions. The window system calls the
 * window... functions, which fold buttons and modifier keys into liveModifierFlags and pass the
 * event to a handle... function; that one publishes the flags and then calls into the component
 * tree. Requests from components go the other way, to the window system, using the stored window
 * id. The peer list, the keyboard and button record and the component under the mouse are shared
 * by all windows. Because a callback may delete the peer, a handler that goes on afterwards has to
 * ask the shared list before it uses its members again.
 */
#include "library/gui/NativeDesktopWindow.h"

#include "library/core/MessageManager.h"
#include "library/gui/Component.h"
#include "library/gui/MouseCheckTimer.h"
#include "library/gui/MouseInputState.h"
#include "library/gui/NativeWindowLayer.h"
#include "library/gui/RepaintCombiner.h"
#include "library/gui/TempBufferReleaser.h"
#include "library/core/GuardedCall.h"

namespace VOKA
{

namespace
{
// Holds every peer from its constructor to its destructor, in order of creation, so searches that
// run backwards meet the newest first. The function-local static is built on the first call,
// whichever file makes it.
Array<NativeDesktopWindow*>& peers()
{
    static Array<NativeDesktopWindow*> list(8);
    return list;
}

// The native layer's own record of the keyboard and buttons; handlers copy
// it into the readable state before each event.
int liveModifierFlags = 0;
// Codes of the keys now held, each at most once. Filled and emptied by windowKeyEvent, and cleared
// whenever a window gains or loses the focus.
Array<int> keysHeldDown(8);

platform::window::WindowSystem& windowSystem() { return platform::window::getWindowSystem(); }

// Compares the address only and never dereferences it, so it may be asked about a peer that has
// already been deleted.
bool isPeerAlive(const NativeDesktopWindow* peer) { return peers().contains(const_cast<NativeDesktopWindow*>(peer)); }

// A callback may close the window, deleting its peer (and another window may
// take its address): handlers keep a handle to the window's component and
// ask this before touching the peer again.
bool stillAlive(const NativeDesktopWindow* peer, const ComponentHandle<>& windowComponent)
{
    // The order matters: the component is dereferenced only after its handle has shown that it
    // still exists. The last test also fails when the component has been given a different peer in
    // the meantime.
    return windowComponent.isAlive() && isPeerAlive(peer) && windowComponent->getPeer() == peer;
}

// True for left, right or middle alone, with or without keyboard modifiers, which the mask
// removes. No button gives 0 and left plus right gives a combined value; neither equals one of the
// three flags, so both are false.
bool exactlyOneButton(int flags)
{
    const int b = flags & ModifierKeys::allMouseButtonModifiers;
    return b == ModifierKeys::leftButtonModifier || b == ModifierKeys::rightButtonModifier
           || b == ModifierKeys::middleButtonModifier;
}

// Returns a reference so that handlers can assign through it. Callbacks may change the pointer, so
// read it again after each one instead of keeping a copy.
Component*& underMouse() { return MouseInputState::componentUnderMouse; }
} // namespace

//==============================================================================
NativeDesktopWindow::NativeDesktopWindow(Component* comp, int flags) : styleFlags(flags), component(comp)
{
    // The members have their initial values before the body runs, so this object can already be
    // handed over as the listener. It joins the list only once nativeWindow holds the id that
    // searches compare.
    nativeWindow = windowSystem().createWindow(comp->getName().toCString(), flags, this);
    peers().add(this);
}

NativeDesktopWindow::~NativeDesktopWindow()
{
    // Leaving the list comes first: anything called during the rest of the teardown then finds
    // this peer gone. The combiner and the timer drop the id while the window still exists.
    peers().removeValue(this);
    if (auto* combiner = RepaintCombiner::getInstanceIfExists())
        combiner->removeWindow(nativeWindow);
    MouseCheckTimer::windowDestroyed(nativeWindow);
    windowSystem().destroyWindow(nativeWindow);
    // This peer is already out of the list, so a size of 0 means it was the last window.
    if (peers().size() == 0)
        TempBufferReleaser::lastWindowGone();
}

int NativeDesktopWindow::getNumWindows() { return peers().size(); }

NativeDesktopWindow* NativeDesktopWindow::getWindow(int index) { return peers()[index]; }

NativeDesktopWindow* NativeDesktopWindow::getPeerFor(const Component* c)
{
    // Starts at the last index and counts down, so an empty list makes no pass at all.
    for (int i = peers().size(); --i >= 0;)
        if (peers().getUnchecked(i)->component == c)
            return peers().getUnchecked(i);
    return nullptr;
}

void NativeDesktopWindow::setMouseCursor(const MouseCursor& cursor, bool forceUpdate)
{
    // forceUpdate is for when the cursor on the screen may differ from currentCursor, as it can
    // after showCursorInAllWindows.
    if (!forceUpdate && cursor == currentCursor)
        return;
    currentCursor = cursor;
    windowSystem().showCursor(cursor.getNativeHandle());
}

// Leaves currentCursor of every peer as it was, so a later setMouseCursor with that same cursor
// does nothing unless it is forced.
void NativeDesktopWindow::showCursorInAllWindows(const MouseCursor& cursor)
{
    windowSystem().showCursor(cursor.getNativeHandle());
}

void NativeDesktopWindow::repaint(int x, int y, int w, int h)
{
    NativeWindowLayer::repaintNativeArea(nativeWindow, x, y, w, h);
}

//==============================================================================
int NativeDesktopWindow::convertX(const Component* target, int xInWindow) const
{
    // Goes by way of the screen: with the window's component at screen x 100 and the target at
    // 130, an event at 50 becomes 50 + 100 - 130 = 20. A negative result means left of the target.
    return xInWindow + component->getScreenX() - target->getScreenX();
}

int NativeDesktopWindow::convertY(const Component* target, int yInWindow) const
{
    return yInWindow + component->getScreenY() - target->getScreenY();
}

// Sends exit to the component the mouse left, enter to the one it reached, then the move itself.
// Each callback may delete components or this window, hence the checks between the steps.
void NativeDesktopWindow::handleMouseMove(int x, int y)
{
    updateCurrentModifiers();
    // A handled move, synthetic ones included, allows postSyntheticMouseMoveIfNeeded to check once
    // more.
    mouseCheckDone = false;
    if (!Component::isValidComponent(component))
        return;
    const ComponentHandle<> windowComponent(component);

    Component* c = component->getComponentAt(x, y);
    if (Component* u = underMouse(); c != u)
    {
        if (u != nullptr)
        {
            // The exit callback may delete the component about to be entered. The handle shows
            // this, and the position is then looked up again.
            const ComponentHandle<> next(c);
            u->internalMouseExit(convertX(u, x), convertY(u, y));
            if (!stillAlive(this, windowComponent))
                return;
            underMouse() = nullptr;
            c = next.isAlive() ? next.get() : component->getComponentAt(x, y);
        }
        // Stored before the enter call, so code run by that callback already sees the new
        // component.
        underMouse() = c;
        if (c != nullptr)
        {
            c->internalMouseEnter(convertX(c, x), convertY(c, y));
            if (!stillAlive(this, windowComponent))
                return;
        }
    }

    // Read afresh because the enter callback may have changed it; null means there is nothing to
    // tell.
    if (Component* u = underMouse())
        u->internalMouseMove(convertX(u, x), convertY(u, y));
}

void NativeDesktopWindow::handleMouseDown(int x, int y)
{
    updateCurrentModifiers();
    // A second button pressed while the first is held is ignored: left is held, right goes down,
    // both flags are set and the test fails.
    if (!exactlyOneButton(ModifierKeys::getCurrentModifiers().getRawFlags()) || !Component::isValidComponent(component))
        return;

    Component* c = component->getComponentAt(x, y);
    // Stored even when null, so that drags following a press on no component do not reach the
    // previous one.
    underMouse() = c;
    if (c == nullptr)
        return;

    // The press is recorded in screen co-ordinates, which do not depend on the component it hit.
    MouseInputState::recordPress(x + component->getScreenX(), y + component->getScreenY());
    c->internalMouseDown(convertX(c, x), convertY(c, y));
}

void NativeDesktopWindow::handleMouseDrag(int x, int y)
{
    updateCurrentModifiers();
    if (!Component::isValidComponent(component))
        return;
    // The position is not looked up again: the component stored at the press keeps receiving the
    // drag, even at positions outside its own area.
    if (Component* u = underMouse())
        u->internalMouseDrag(convertX(u, x), convertY(u, y));
}

// Only the release of the last held button counts. With left and right down, releasing right
// arrives with both flags and is ignored; releasing left then arrives with left alone and is
// delivered.
void NativeDesktopWindow::handleMouseUp(int modifiersBeforeRelease, int x, int y)
{
    updateCurrentModifiers();
    if (!exactlyOneButton(modifiersBeforeRelease) || !Component::isValidComponent(component))
        return;
    const ComponentHandle<> windowComponent(component);

    Component* c = component->getComponentAt(x, y);
    const ComponentHandle<> next(c);
    Component* u = underMouse();
    if (c == u)
    {
        // The flags from before the release are passed because the current ones no longer contain
        // the button.
        if (u != nullptr)
            u->internalMouseUp(ModifierKeys(modifiersBeforeRelease), convertX(u, x), convertY(u, y));
        return;
    }

    // The button was released over another component. The one that was pressed gets its mouse-up
    // first and then the exit that was held back during the drag; the new one is entered last.
    if (u != nullptr)
    {
        u->internalMouseUp(ModifierKeys(modifiersBeforeRelease), convertX(u, x), convertY(u, y));
        if (!stillAlive(this, windowComponent))
            return;
        if (Component* now = underMouse())
        {
            now->internalMouseExit(convertX(now, x), convertY(now, y));
            if (!stillAlive(this, windowComponent))
                return;
        }
    }

    // The callbacks above may have deleted the component found at the start; if so, the position
    // is looked up again.
    c = next.isAlive() ? next.get() : component->getComponentAt(x, y);
    underMouse() = c;
    if (c != nullptr)
        c->internalMouseEnter(convertX(c, x), convertY(c, y));
}

void NativeDesktopWindow::handleMouseExit(int x, int y)
{
    updateCurrentModifiers();
    if (!Component::isValidComponent(component))
        return;
    if (Component* u = underMouse())
    {
        u->internalMouseExit(convertX(u, x), convertY(u, y));
        // Only shared state is touched after the callback, so this line works even if the window
        // has been closed by it.
        underMouse() = nullptr;
    }
}

void NativeDesktopWindow::handleMouseWheel(int amount)
{
    updateCurrentModifiers();
    if (Component* u = underMouse(); Component::isValidComponent(u))
        u->internalMouseWheel(amount);
}

Component* NativeDesktopWindow::keyTarget() const
{
    // Keys typed into this window are for this window: the focus owner when
    // it is inside, else the window's own component. A window that has the
    // system's focus while no component of its own wants the keyboard (a
    // dialogue of buttons) must not pass its keys to another window's
    // component.
    if (!Component::isValidComponent(component))
        return nullptr;
    Component* owner = Component::getFocusedComponent();
    if (Component::isValidComponent(owner) && (owner == component || component->isParentOf(owner)))
        return owner;
    return component;
}

void NativeDesktopWindow::handleKeyPress(int keyCode)
{
    updateCurrentModifiers();
    if (Component* target = keyTarget())
        target->internalKeyPress(keyCode);
}

void NativeDesktopWindow::handleKeyUpOrDown()
{
    updateCurrentModifiers();
    if (Component* target = keyTarget())
        target->internalKeyStateChange();
}

void NativeDesktopWindow::handleModifierKeysChanged()
{
    updateCurrentModifiers();
    if (Component* target = keyTarget())
        target->internalModifiersChange();
}

void NativeDesktopWindow::handleBroughtToFront()
{
    updateCurrentModifiers();
    if (Component::isValidComponent(component))
        component->internalBroughtToFront();
}

// Brings the component into line with its window. Besides window events, setMinimised and
// setFullScreen call it directly; a repeated call finds no difference and sends nothing.
void NativeDesktopWindow::handleMovedOrResized()
{
    updateCurrentModifiers();
    // The bounds of a minimised window are not copied, so the component keeps those it had before.
    const bool minimised = windowSystem().isMinimised(nativeWindow);
    const ComponentHandle<> windowComponent(Component::isValidComponent(component) ? component : nullptr);

    if (windowComponent.isAlive() && !minimised)
    {
        int nx = 0, ny = 0, nw = 0, nh = 0;
        getNativeBounds(nx, ny, nw, nh);
        const bool moved = nx != component->x || ny != component->y;
        const bool resized = nw != component->width || nh != component->height;
        // Going from 10, 10, 200, 100 to 10, 10, 300, 100 gives moved false and resized true, so
        // the component is repainted as well as told.
        if (moved || resized)
        {
            // The fields are written directly because the window already has these bounds. They
            // are set before the messages go out, so callbacks see the new values and a nested
            // call finds nothing to do.
            component->x = nx;
            component->y = ny;
            component->width = nw;
            component->height = nh;
            if (resized)
                component->repaint();
            component->sendMovedResizedMessages(moved, resized);
            if (!stillAlive(this, windowComponent))
                return;
        }
    }

    if (wasMinimised != minimised)
    {
        // Stored before the callback, so that a nested call does not report the same change twice.
        wasMinimised = minimised;
        if (Component::isValidComponent(component))
            component->minimisedChanged(minimised);
    }
}

void NativeDesktopWindow::handleFocusGain()
{
    updateCurrentModifiers();
    // Focus reports arrive late: one for a window that has lost the focus
    // again since must not pull it back.
    if (windowSystem().getFocusWindow() != nativeWindow || !Component::isValidComponent(component))
        return;
    // A window under a modal one hands the keyboard on to the modal window.
    if (component->isBlockedByModalComponent())
    {
        if (Component* modal = Component::getModalComponent())
            modal->getRootComponent()->toFront(true);
        return;
    }
    Component* owner = Component::getFocusedComponent();
    if (Component::isValidComponent(owner) && (owner == component || component->isParentOf(owner)))
        return; // the focus is already in this window

    // The remembered component may have been moved elsewhere since, so it must still be this
    // window's component or inside it.
    if (Component* c = lastFocusedComponent.get(); c != nullptr && (c == component || component->isParentOf(c)))
    {
        // Cleared before the focus is set: the callbacks may remember another component, which
        // must not be wiped, or close this window.
        lastFocusedComponent.reset();
        Component::setFocusOwner(c);
    }
    else if (Component::isValidComponent(component))
    {
        component->takeKeyboardFocus();
    }
}

// Shares its field with handleFocusLoss, so whichever of the two ran last decides who gets the
// focus.
void NativeDesktopWindow::setFocusOnArrival(Component* c) { lastFocusedComponent = c; }

void NativeDesktopWindow::handleFocusLoss()
{
    updateCurrentModifiers();
    Component* owner = Component::getFocusedComponent();
    // When the focus owner is outside this window, the component remembered earlier is kept.
    if (Component::isValidComponent(owner) && Component::isValidComponent(component)
        && (owner == component || component->isParentOf(owner)))
        lastFocusedComponent = owner;
}

void NativeDesktopWindow::handleFilesDropped(int x, int y, const StringArray& files)
{
    updateCurrentModifiers();
    if (Component::isValidComponent(component))
        component->internalFilesDropped(x, y, files);
}

void NativeDesktopWindow::handlePaint(GraphicsContext& g)
{
    auto* manager = MessageManager::getInstanceIfExists();
    // Nothing is painted once quitting has been posted. Without a message manager, painting goes
    // ahead.
    if (!Component::isValidComponent(component) || (manager != nullptr && manager->isQuitPosted()))
        return;
    if (!callGuarded([&] { component->paintEntireComponent(g); }))
        logGuardedFailure(__FILE__, __LINE__);
}

// Lets the component that is now under a resting mouse get its enter and move calls. Runs at most
// once until the next move is handled, and not while a button is down, when the pressed component
// keeps the mouse.
void NativeDesktopWindow::postSyntheticMouseMoveIfNeeded()
{
    if (mouseCheckDone || Component::isMouseButtonDownAnywhere())
        return;

    int nx = 0, ny = 0, nw = 0, nh = 0;
    getNativeBounds(nx, ny, nw, nh);
    // The stored position is brought up to date before the mouse is compared with the component's
    // area.
    component->x = nx;
    component->y = ny;

    // With a width of 200, x from 0 to 199 is inside. nativeContains also rules out a point where
    // another window lies on top.
    const int mx = component->getMouseX(), my = component->getMouseY();
    if (mx >= 0 && my >= 0 && mx < component->width && my < component->height && nativeContains(mx, my))
        postMessage(new Message(syntheticMouseMoveMessageId, mx, my, nullptr));

    // Set even when nothing was posted, so a mouse outside the window is not checked again on
    // every change.
    mouseCheckDone = true;
}

void NativeDesktopWindow::handleMessage(const Message& message)
{
    // The position is the one taken when the message was posted. Messages with another id are
    // ignored.
    if (message.intParameter1 == syntheticMouseMoveMessageId)
        handleMouseMove(message.intParameter2, message.intParameter3);
}

//==============================================================================
void NativeDesktopWindow::setNativeTitle(const String& title)
{
    windowSystem().setTitle(nativeWindow, title.toCString());
}

void NativeDesktopWindow::setNativePosition(int x, int y)
{
    // The window system takes only complete bounds, so the current size is read and handed back
    // unchanged.
    auto b = windowSystem().getBounds(nativeWindow);
    windowSystem().setBounds(nativeWindow, { x, y, b.width, b.height });
}

void NativeDesktopWindow::setNativeSize(int w, int h)
{
    auto b = windowSystem().getBounds(nativeWindow);
    // A negative width or height becomes 0: -5 by 40 is set as 0 by 40.
    windowSystem().setBounds(nativeWindow, { b.x, b.y, w < 0 ? 0 : w, h < 0 ? 0 : h });
}

void NativeDesktopWindow::setNativeBounds(int x, int y, int w, int h)
{
    windowSystem().setBounds(nativeWindow, { x, y, w < 0 ? 0 : w, h < 0 ? 0 : h });
}

void NativeDesktopWindow::setOwnerComponent(Component* ownerWindow)
{
    namedOwner = ownerWindow;
    // Kept apart from the handle, which goes null when the named component is deleted. findOwner
    // can then tell "named but gone" from "never named"; passing null here returns to the choice
    // by type.
    ownerWasNamed = ownerWindow != nullptr;
    // A window on the screen already takes its owner now, not when it next appears.
    if (windowSystem().isVisible(nativeWindow))
    {
        auto* owner = findOwner();
        // An id of 0 means no owner, as in ownerOfModeless.
        windowSystem().setOwner(nativeWindow, owner != nullptr ? owner->nativeWindow : 0);
    }
}

NativeDesktopWindow* NativeDesktopWindow::findOwner() const
{
    if (namedOwner.get() != nullptr || ownerWasNamed)
    {
        // A named owner need not be visible, unlike the candidates further down.
        if (Component* o = namedOwner.get())
            if (auto* p = o->getPeer(); p != nullptr && p != this && isPeerAlive(p))
                return p;
        return nullptr;
    }
    if (platform::window::windowTypeForStyleFlags(styleFlags) == platform::window::WindowType::normal)
        return nullptr;

    // Excluding this window keeps it from becoming its own owner.
    auto usable = [this](NativeDesktopWindow* p) {
        return p != nullptr && p != this && isPeerAlive(p) && windowSystem().isVisible(p->nativeWindow);
    };

    // A dialogue or pop-up belongs to the window it was opened from: the
    // modal window when one runs, else the one with the keyboard focus,
    // else the front-most window.
    if (Component* modal = Component::getModalComponent())
        if (auto* p = modal->getPeer(); usable(p))
            return p;
    // The modal window above is used directly, while the focused or front window is first traced
    // back to the window that it came from.
    if (auto* p = getFocusedNativeWindow(); usable(p))
        return ownerOfModeless(p);
    const auto front = windowSystem().getFrontWindow();
    for (int i = peers().size(); --i >= 0;)
        if (auto* p = peers().getUnchecked(i); p->nativeWindow == front && usable(p))
            return ownerOfModeless(p);
    return nullptr;
}

// Climbs from p to the window at the top of its chain of owners. If editor B is owned by main
// window M, a new window opened from B gets M.
NativeDesktopWindow* NativeDesktopWindow::ownerOfModeless(NativeDesktopWindow* p) const
{
    // Windows that stay open beside each other (plug-in editors) share the
    // window they came from: one owned by another would always be raised
    // with it, and the user could never bring the other to the front.
    for (int depth = 0; depth < 16 && p != nullptr; ++depth)
    {
        // The window system knows owners by id, so the loop below finds the matching peer. The
        // climb ends at p when it has no owner, or when the owner is this window or not in the
        // list.
        const auto ownerId = windowSystem().getOwner(p->nativeWindow);
        if (ownerId == 0)
            return p;
        NativeDesktopWindow* next = nullptr;
        for (int i = peers().size(); --i >= 0;)
            if (auto* q = peers().getUnchecked(i); q->nativeWindow == ownerId && q != this && isPeerAlive(q))
                next = q;
        if (next == nullptr)
            return p;
        p = next;
    }
    return p;
}

void NativeDesktopWindow::setNativeVisible(bool shouldBeVisible)
{
    // The window manager reads the owner when the window appears.
    if (shouldBeVisible && !windowSystem().isVisible(nativeWindow))
        if (auto* owner = findOwner())
            windowSystem().setOwner(nativeWindow, owner->nativeWindow);

    // Comes after the owner has been set, because the owner is read at the moment of appearing.
    windowSystem().setVisible(nativeWindow, shouldBeVisible);
    if (shouldBeVisible)
    {
        // A window that appears needs its content drawn.
        auto b = windowSystem().getBounds(nativeWindow);
        // The area is in content co-ordinates and therefore starts at 0, 0, wherever the window is
        // on the screen.
        repaint(0, 0, b.width, b.height);
    }
}

void NativeDesktopWindow::setMinimised(bool shouldBeMinimised)
{
    if (windowSystem().isMinimised(nativeWindow) == shouldBeMinimised)
        return;
    windowSystem().setMinimised(nativeWindow, shouldBeMinimised);
    // Tells the component at once instead of waiting for the window's own event, which then finds
    // nothing changed.
    handleMovedOrResized();
}

void NativeDesktopWindow::setFullScreen(bool shouldBeFullScreen)
{
    // Leaving full screen only changes this flag and the window system's state; the bounds stay as
    // they are.
    fullScreen = shouldBeFullScreen;
    windowSystem().setFullScreenState(nativeWindow, shouldBeFullScreen);

    if (shouldBeFullScreen)
    {
        const auto areas = windowSystem().getMonitorAreas();
        // Without a reported monitor the bounds are left alone. Otherwise the first area in the
        // list is used.
        if (!areas.empty())
        {
            setNativeBounds(areas[0].x, areas[0].y, areas[0].width, areas[0].height);
            handleMovedOrResized(); // the component follows its window
        }
    }
}

void NativeDesktopWindow::nativeToFront(bool makeActive)
{
    // A modal window takes the keyboard even when no component in it wants
    // the focus: its keys (escape, shortcuts) must not go to the window below.
    const bool active = makeActive && Component::isValidComponent(component)
                        && (component->acceptsKeyboardFocus() || component->isCurrentlyModal());
    auto& system = windowSystem();
    // A window already in front still goes through this when it should be active but lacks the
    // focus. If nothing needs to change, the component gets no brought-to-front call.
    if (system.getFrontWindow() != nativeWindow || (active && system.getFocusWindow() != nativeWindow))
    {
        system.toFront(nativeWindow, active);
        handleBroughtToFront();
    }
}

void NativeDesktopWindow::nativeToBehind(NativeDesktopWindow* other)
{
    if (other != nullptr)
        windowSystem().toBehind(nativeWindow, other->nativeWindow);
}

void NativeDesktopWindow::setNativeAlwaysOnTop(bool)
{
    // Windows keep the order they are given; always-on-top applies to siblings only.
}

bool NativeDesktopWindow::nativeContains(int x, int y) const
{
    auto b = windowSystem().getBounds(nativeWindow);
    // The content point is moved to the screen first: with the window at x 300, content x 20 is
    // looked up at 320. False when another window covers the point.
    return windowSystem().windowAt(b.x + x, b.y + y) == nativeWindow;
}

void NativeDesktopWindow::getNativeBounds(int& x, int& y, int& w, int& h) const
{
    auto b = windowSystem().getBounds(nativeWindow);
    x = b.x;
    y = b.y;
    w = b.width;
    h = b.height;
}

void NativeDesktopWindow::grabNativeFocus() { windowSystem().grabFocus(nativeWindow); }

// Null when the focus is in none of the windows in the list.
NativeDesktopWindow* NativeDesktopWindow::getFocusedNativeWindow()
{
    const auto focus = windowSystem().getFocusWindow();
    for (int i = peers().size(); --i >= 0;)
        if (peers().getUnchecked(i)->nativeWindow == focus)
            return peers().getUnchecked(i);
    return nullptr;
}

//==============================================================================
bool NativeDesktopWindow::isKeyCurrentlyDown(int keyCode) { return keysHeldDown.contains(keyCode); }

// The copy keeps what components read steady between events, while getLiveModifiers shows the
// native record directly.
void NativeDesktopWindow::updateCurrentModifiers() { ModifierKeys::setCurrentModifiers(liveModifierFlags); }

ModifierKeys NativeDesktopWindow::getLiveModifiers() { return ModifierKeys(liveModifierFlags); }

//==============================================================================
// What the window system delivers

void NativeDesktopWindow::windowMouseEvent(const platform::window::MouseEvent& e)
{
    using Kind = platform::window::MouseEventKind;
    MouseCheckTimer::getInstance()->mouseEventArrived(nativeWindow);

    // An event carries the full state of the keyboard modifiers but only the one button that
    // changed. The keyboard part is therefore replaced and the button part kept.
    auto setKeyModifiers = [&e] {
        liveModifierFlags = (liveModifierFlags & ModifierKeys::allMouseButtonModifiers)
                            | (e.keyModifiers & ModifierKeys::allKeyboardModifiers);
    };

    switch (e.kind)
    {
        case Kind::down:
            if (!windowSystem().isForegroundProcess())
            {
                // Coming to the front takes the keyboard back for this window,
                // whether its own component or a child of it has the focus.
                windowSystem().toFront(nativeWindow, true);
                handleBroughtToFront();
                // The brought-to-front callback may have closed this window, and the press must
                // not then be handled.
                if (!isPeerAlive(this))
                    return;
            }
            // Added before the handler runs, so that it counts this button among those held.
            liveModifierFlags |= e.button & ModifierKeys::allMouseButtonModifiers;
            setKeyModifiers();
            handleMouseDown(e.x, e.y);
            break;

        case Kind::up:
        {
            // Taken before the button is removed. Releasing left with shift held gives left and
            // shift here, while the live flags keep shift alone.
            const int before = (liveModifierFlags & ModifierKeys::allMouseButtonModifiers)
                               | (e.keyModifiers & ModifierKeys::allKeyboardModifiers);
            liveModifierFlags &= ~(e.button & ModifierKeys::allMouseButtonModifiers);
            setKeyModifiers();
            handleMouseUp(before, e.x, e.y);
            break;
        }

        case Kind::move:
            setKeyModifiers();
            handleMouseMove(e.x, e.y);
            break;

        case Kind::drag:
            setKeyModifiers();
            handleMouseDrag(e.x, e.y);
            break;

        case Kind::wheel:
            setKeyModifiers();
            // A wheelDelta of 3 reaches the component as 30, and -1 as -10.
            handleMouseWheel(e.wheelDelta * 10);
            break;

        case Kind::exit:
            setKeyModifiers();
            handleMouseExit(e.x, e.y);
            break;
    }
}

void NativeDesktopWindow::windowKeyEvent(const platform::window::KeyEvent& e)
{
    using Kind = platform::window::KeyEventKind;
    // Key events carry no button state, so the buttons recorded by the mouse events are kept.
    liveModifierFlags = (liveModifierFlags & ModifierKeys::allMouseButtonModifiers)
                        | (e.keyModifiers & ModifierKeys::allKeyboardModifiers);

    switch (e.kind)
    {
        case Kind::down:
            // One entry per key means that the single removal on release is enough.
            if (!keysHeldDown.contains(e.keyCode))
                keysHeldDown.add(e.keyCode);
            // The key is already recorded here, so isKeyCurrentlyDown answers true in both
            // callbacks.
            handleKeyUpOrDown();
            // The key-state callback may have closed this window.
            if (isPeerAlive(this))
                handleKeyPress(e.keyCode);
            break;

        // A repeat changes no key state, so only the key press is passed on.
        case Kind::repeat: handleKeyPress(e.keyCode); break;

        case Kind::up:
            keysHeldDown.removeValue(e.keyCode);
            handleKeyUpOrDown();
            break;

        case Kind::modifiersChanged: handleModifierKeysChanged(); break;
    }
}

void NativeDesktopWindow::windowBoundsChanged() { handleMovedOrResized(); }

void NativeDesktopWindow::windowFocusChanged(bool gained)
{
    // A key held while the focus changes may be released in another window, whose event would not
    // arrive here; it would otherwise count as held for good.
    keysHeldDown.clear();
    if (gained)
        handleFocusGain();
    else
        handleFocusLoss();
}

void NativeDesktopWindow::windowNeedsDrawing(const platform::window::Bounds& area)
{
    auto* combiner = RepaintCombiner::getInstance();
    combiner->addArea(nativeWindow, area.x, area.y, area.width, area.height);
    // The combiner's handler is called directly with an empty message, so the area does not have
    // to wait in the message queue.
    combiner->handleMessage(Message());
}

// A drop with no usable path left does not reach the component.
void NativeDesktopWindow::windowFilesDropped(int x, int y, const std::vector<std::string>& paths)
{
    // The backend has checked the paths already; trim and drop empty ones.
    StringArray files;
    for (const auto& p : paths)
        files.add(String(p.c_str()));
    files.trimAll();
    files.removeBlank(false);
    if (files.size() > 0)
        handleFilesDropped(x, y, files);
}

// Only passes the request on; whether the window goes is left to the component.
void NativeDesktopWindow::windowCloseRequested()
{
    if (Component::isValidComponent(component))
        component->closeRequested();
}

void NativeDesktopWindow::windowFullScreenLeft()
{
    // The window has already left full screen, so only the flag changes. It is cleared first, so
    // the component's callback reads isFullScreen() as false.
    fullScreen = false;
    if (Component::isValidComponent(component))
        component->fullScreenLeft();
}

} // namespace VOKA
