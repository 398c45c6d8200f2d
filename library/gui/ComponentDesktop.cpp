/*
 * Gives a component a native window of its own or takes it away, offers dropped files to
 * components, and runs modal components. Entering the modal state pushes the component on
 * ModalComponentStack and sets its modal flag; a modal loop then dispatches messages until the
 * component is deleted, hidden or no longer flagged. The result travels from exitModalState
 * through storeModalReturnValue into the record of the running loop. Callbacks can delete
 * components, so handles guard the steps that follow them.
 */
#include "library/gui/Component.h"

#include "library/core/MessageManager.h"
#include "library/gui/ComponentIteration.h"
#include "library/gui/ComponentListener.h"
#include "library/gui/ModalComponentStack.h"
#include "library/gui/NativeDesktopWindow.h"
#include "library/gui/NativeWindowLayer.h"

#include <algorithm>
#include <vector>

namespace VOKA
{

void Component::addToDesktop(int windowStyleFlags)
{
    int newFlags = windowStyleFlags;
    // Opacity is part of the compared style, so a component that has stopped being opaque gets a
    // new window even when the caller passes the same flags.
    if (!isOpaque())
        newFlags |= windowIsSemiTransparent;

    auto* existing = isOnDesktop() ? NativeDesktopWindow::getPeerFor(this) : nullptr;
    if (existing != nullptr && existing->getStyleFlags() == newFlags)
        return;

    // Once the component has left its parent, its position no longer says where it was on screen,
    // so this is read first.
    const int screenX = getScreenX(), screenY = getScreenY();
    // a window made again for new flags keeps the owner it was given
    const ComponentHandle<> owner(existing != nullptr ? existing->getOwnerComponent() : nullptr);
    const ComponentHandle<> self(this);

    if (isOnDesktop())
        removeFromDesktop();
    else if (parent != nullptr)
        parent->removeChildComponent(this);

    if (!self)
        return;

    // The pointer is not kept here: getPeerFor finds the window by its component, and
    // removeFromDesktop deletes it.
    new NativeDesktopWindow(this, newFlags);

    x = screenX;
    y = screenY;
    flags |= onDesktopFlag;

    if (auto* peer = NativeDesktopWindow::getPeerFor(this))
    {
        if (owner != nullptr)
            peer->setOwnerComponent(owner);
        peer->setNativeBounds(x, y, width, height);
        peer->setNativeVisible(isVisible());
    }
}

void Component::removeFromDesktop()
{
    if (!isOnDesktop())
        return;
    // Cleared first, so whatever the window's destruction calls finds the component already off
    // the desktop.
    setFlag(onDesktopFlag, false);
    delete NativeDesktopWindow::getPeerFor(this);
}

// Climbs to the nearest component on the desktop, this one included, so a nested child gets the
// window it is drawn in. Null when there is none up to the top.
NativeDesktopWindow* Component::getPeer() const
{
    for (const Component* c = this; c != nullptr; c = c->parent)
        if (c->isOnDesktop())
            return NativeDesktopWindow::getPeerFor(c);
    return nullptr;
}

unsigned int Component::getNativeWindowHandle() const
{
    auto* peer = getPeer();
    return peer != nullptr ? peer->getNativeWindow() : 0;
}

void Component::movedToFront()
{
    Component* modal = getModalComponent();
    if (modal != nullptr && modal->getRootComponent() != getRootComponent())
        modal->getRootComponent()->toFront(true);
}

void Component::internalBroughtToFront()
{
    movedToFront();
    callListenersBackwards(this, componentListeners,
                           [this](ComponentListener* l) { l->componentBroughtToFront(*this); });
}

void Component::internalFilesDropped(int dropX, int dropY, const StringArray& files)
{
    if (isBlockedByModalComponent())
    {
        alertModalComponent();
        return;
    }

    // The drop point is relative to this component, so each candidate gets it less its own offset
    // from here: with this at screen x 100, a child at 130 and dropX 50, the child sees 50 - 30 =
    // 20. An unhandled drop goes on to the parent, even above this component.
    const int rootScreenX = getScreenX(), rootScreenY = getScreenY();
    for (Component* c = getComponentAt(dropX, dropY); c != nullptr; c = c->parent)
    {
        const ComponentHandle<> offeredTo(c);
        if (c->filesDropped(files, dropX - (c->getScreenX() - rootScreenX), dropY - (c->getScreenY() - rootScreenY)))
            return;
        // The callback may have deleted the component it was offered to.
        if (!offeredTo)
            return;
    }
}

//==============================================================================
namespace
{
int modalReturnValue = 0;

// Each running modal loop keeps its own result outside the component, so a
// component that deletes itself, or a modal box run from the handler that
// just ended an outer loop, cannot change what the outer loop returns.
struct ModalLoopResult
{
    ComponentHandle<> component; // a newcomer at its address is not the one running
    int value;
};
std::vector<ModalLoopResult*> runningModalLoops;

void storeModalReturnValue(const Component* c, int value)
{
    modalReturnValue = value;
    // Searched newest first and stopped at the first match, so when a component runs nested loops
    // just the innermost gets the value.
    for (auto i = runningModalLoops.rbegin(); i != runningModalLoops.rend(); ++i)
        if ((*i)->component.get() == c)
        {
            (*i)->value = value;
            break;
        }
}

void* runModalLoopCallback(void* userData)
{
    auto* c = static_cast<Component*>(userData);
    static_assert(sizeof(void*) >= sizeof(int), "results travel as pointers");
    const int result = Component::isValidComponent(c) ? c->runModalLoopInternal() : 0;
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}
} // namespace

void Component::enterModalState()
{
    if (isCurrentlyModal())
        return;
    modalReturnValue = 0;
    // Pushed and flagged before it is shown, so callbacks from setVisible already see it as modal.
    ModalComponentStack::push(this);
    flags |= modalFlag;
    const ComponentHandle<> self(this);
    setVisible(true);
    if (self)
        toFront(true);
}

int Component::runModalLoop()
{
    auto* manager = MessageManager::getInstance();
    if (manager == nullptr)
        return 0;
    return static_cast<int>(reinterpret_cast<intptr_t>(manager->runOnMessageThread(runModalLoopCallback, this)));
}

int Component::runModalLoopInternal()
{
    // The loop runs the whole user interface, which deletes and rebuilds
    // components (this one too): everything kept across it is a handle.
    const ComponentHandle<> previousFocus(getFocusedComponent());
    const ComponentHandle<> self(this);

    enterModalState();

    ModalLoopResult result { self, 0 };
    // The list holds the address of a local, so the record must be erased below before this
    // function returns.
    runningModalLoops.push_back(&result);

    auto* manager = MessageManager::getInstance();
    // The liveness test comes before the flags because they belong to the component. Hiding it
    // ends the loop just as exitModalState does, but with the result left at 0.
    while (manager != nullptr && self.isAlive() && (flags & (visibleFlag | modalFlag)) == (visibleFlag | modalFlag))
    {
        if (!manager->dispatchNextMessage())
            break;
    }

    if (self.isAlive())
    {
        // When the loop ended by hiding or because dispatching stopped, the modal state is still
        // set and is undone here.
        flags = static_cast<uint16>(flags & ~modalFlag);
        ModalComponentStack::remove(this);
    }

    runningModalLoops.erase(std::find(runningModalLoops.begin(), runningModalLoops.end(), &result));

    if (previousFocus.isAlive())
        previousFocus->takeKeyboardFocus();

    return result.value;
}

void Component::exitModalState(int returnValue)
{
    auto* manager = MessageManager::getInstanceIfExists();
    if (manager != nullptr && !manager->onMessageThread())
    {
        // The modal test happens on the message thread when the message arrives.
        postMessage(new Message(exitModalStateMessageId, returnValue, 0, nullptr));
        return;
    }

    // A modal component covered by a later one is not the current one, so its call is ignored.
    if (!isCurrentlyModal())
        return;
    storeModalReturnValue(this, returnValue);
    flags = static_cast<uint16>(flags & ~modalFlag);
    ModalComponentStack::remove(this);
}

// The loops are counted here, where they run.
int ModalComponentStack::getNumRunningLoops() { return static_cast<int>(runningModalLoops.size()); }

bool Component::isCurrentlyModal() const { return (flags & modalFlag) != 0 && getModalComponent() == this; }

bool Component::isBlockedByModalComponent() const
{
    Component* modal = getModalComponent();
    return modal != nullptr && modal != this && !modal->isParentOf(this);
}

Component* Component::getModalComponent()
{
    Component* top = ModalComponentStack::getTop();
    return isValidComponent(top) ? top : nullptr;
}

void Component::modalInputBlocked()
{
    getRootComponent()->toFront(true);
    NativeWindowLayer::playBeep();
}

void Component::alertModalComponent()
{
    if (Component* modal = getModalComponent())
        modal->modalInputBlocked();
}

void Component::postCommand(int commandId) { postMessage(new Message(commandMessageId, commandId, 0, nullptr)); }

void Component::handleMessage(const Message& message)
{
    if (message.intParameter1 == exitModalStateMessageId)
    {
        if (isCurrentlyModal())
        {
            storeModalReturnValue(this, message.intParameter2);
            flags = static_cast<uint16>(flags & ~modalFlag);
            ModalComponentStack::remove(this);
        }
    }
    else if (message.intParameter1 == commandMessageId)
    {
        handleCommand(message.intParameter2);
    }
}

} // namespace VOKA
