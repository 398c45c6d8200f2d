#pragma once

#include "library/core/Array.h"
#include "library/core/ListenerHandle.h"
#include "library/core/MessageListener.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "library/graphics/Rectangle.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/MouseListener.h"

#include <memory>

namespace VOKA
{

class ComponentEffect;
class ComponentListener;
class GraphicsContext;
class Image;
class KeyListener;
class LookAndFeel;
class NativeDesktopWindow;
class RectangleList;

/** The base of every visible element: a node of the component tree with its
    bounds, painting, mouse and keyboard input, focus and modal state.

    Everything here runs on the message thread. Callbacks may delete the
    component that makes them: whoever calls several callbacks in a row asks
    a ComponentHandle between them and stops once the component is gone. */
class Component;

/** A component pointer that knows when its component has been deleted, even
    after a new one has taken its address (see ListenerHandle). */
template<typename ComponentType = Component>
using ComponentHandle = ListenerHandle<ComponentType>;

class Component : public MouseListener, public MessageListener
{
public:
    Component();
    explicit Component(const String& componentName);
    ~Component() override;

    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    /** False for null and for a component that has been deleted; by address
        only, so a new component at a deleted one's address passes. Anything
        kept across a call that can rebuild is held in a ComponentHandle. */
    static bool isValidComponent(const Component* component);

    //==============================================================================
    // Name and visibility

    const String& getName() const noexcept { return name; }
    virtual void setName(const String& newName);

    virtual void setVisible(bool shouldBeVisible);
    bool isVisible() const noexcept { return (flags & visibleFlag) != 0; }
    /** Visible here and up to a root that has a native window. */
    bool isShowing() const;

    //==============================================================================
    // The tree

    Component* getParentComponent() const noexcept { return parent; }
    void addChildComponent(Component* child, int zOrder = -1);
    void addVisibleChild(Component* child, int zOrder = -1);
    void removeChildComponent(Component* child);
    Component* removeChildComponentAt(int index);
    void detachAllChildren();
    /** Deletes the children, the front-most first. */
    void deleteAllChildren();
    int getNumChildComponents() const noexcept { return children.size(); }
    Component* getChildComponent(int index) const noexcept { return children[index]; }
    int getIndexOfChildComponent(const Component* child) const noexcept;
    Component* getRootComponent() noexcept;
    bool isParentOf(const Component* possibleChild) const;

    //==============================================================================
    // Z-order

    void toFront(bool setAsForeground);
    void placeBehind(Component* other);
    void toBack();
    void setAlwaysOnTop(bool shouldStayOnTop);
    bool isAlwaysOnTop() const noexcept { return (flags & alwaysOnTopFlag) != 0; }

    //==============================================================================
    // Bounds

    int getX() const noexcept { return x; }
    int getY() const noexcept { return y; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    int getRight() const noexcept { return x + width; }
    int getBottom() const noexcept { return y + height; }
    Rectangle getBounds() const noexcept { return Rectangle(x, y, width, height); }

    void setBounds(int newX, int newY, int newWidth, int newHeight);
    void setBounds(const Rectangle& r);
    void setSize(int newWidth, int newHeight);
    void setTopLeftPosition(int newX, int newY);
    void setTopRight(int right, int top);
    void centreAt(int cx, int cy);
    void centreAtFraction(float fx, float fy);
    void centreAtSize(int w, int h);
    void setBoundsRelative(float fx, float fy, float fw, float fh);
    void setBoundsInsideParent(int left, int top, int right, int bottom);

    int fractionOfWidth(float proportion) const;
    int fractionOfHeight(float proportion) const;

    int getScreenX() const;
    int getScreenY() const;
    int getParentWidth() const;
    int getParentHeight() const;
    /** The monitor area that holds this component's centre. */
    Rectangle getEnclosingScreenArea() const;

    //==============================================================================
    // Hit testing

    void setReceivesMouseClicks(bool shouldReceiveClicks);
    virtual bool hitTest(int x, int y);
    virtual bool contains(int x, int y);
    bool containsUnobscured(int x, int y, bool orInChild);
    Component* getComponentAt(int x, int y);

    //==============================================================================
    // Look-and-feel

    LookAndFeel& getLookAndFeel() const;
    void setLookAndFeel(LookAndFeel* newLookAndFeel);
    void broadcastLookChange();
    virtual void lookChanged();

    //==============================================================================
    // Listeners and notifications

    /** A listener stays registered until the component is deleted. */
    void addComponentListener(ComponentListener* listener);

    virtual void ancestorsChanged();
    virtual void childrenChanged();
    virtual void resized();
    virtual void moved();
    virtual void childBoundsChanged(Component* child);
    virtual void parentSizeChanged();

    /** moved, resized, the children's parentSizeChanged, the parent's
        childBoundsChanged and the component listeners, in that order. */
    void sendMovedResizedMessages(bool wasMoved, bool wasResized);

    //==============================================================================
    // Painting

    virtual void paint(GraphicsContext& g);
    virtual void paintAfterChildren(GraphicsContext& g);

    void setOpaque(bool shouldBeOpaque);
    bool isOpaque() const noexcept { return (flags & opaqueFlag) != 0; }
    void setCachedToImage(bool shouldBeCached);
    void setComponentEffect(ComponentEffect* newEffect);
    ComponentEffect* getComponentEffect() const noexcept { return effect; }

    void repaint();
    void repaintArea(int x, int y, int w, int h);
    void paintEntireComponent(GraphicsContext& g);
    /** A new image of the component as painted. */
    std::unique_ptr<Image> createImageOfComponent();
    void getUnobscuredArea(RectangleList& result);
    static void subtractCoveredAreas(Component* comp, RectangleList& result, int dx, int dy, Component* avoid);
    /** Hides the component, leaving a snapshot that fades, moves and scales away. */
    void fadeOutComponent(int lengthMs, int deltaX, int deltaY, float endScale);

    //==============================================================================
    // Mouse

    void mouseWheelMove(const MouseEvent& e, float increment) override;

    void addMouseListener(MouseListener* listener, bool wantsEventsForAllNestedChildComponents);
    void removeMouseListener(MouseListener* listener);
    void setRepaintOnMouseMoves(bool shouldRepaint);
    void setClickBringsToFront(bool shouldBringToFront);
    void setMouseDragRepeatInterval(int milliseconds);
    int getMouseDragRepeatInterval() const noexcept { return dragRepeatInterval; }

    bool isMouseOver() const noexcept { return (flags & mouseOverFlag) != 0; }
    bool isMouseButtonDown() const noexcept { return (flags & mouseHeldFlag) != 0; }
    bool isMouseOverOrDragging() const noexcept { return (flags & (mouseOverFlag | mouseHeldFlag)) != 0; }

    int getMouseX() const;
    int getMouseY() const;
    static int getMouseXScreen();
    static int getMouseYScreen();
    static bool isMouseButtonDownAnywhere();
    static Component* getComponentUnderMouse();

    void setUnboundedMouse(bool enable, bool keepCursorVisibleUntilOffscreen);
    void setMouseCursor(const MouseCursor& cursor);
    virtual MouseCursor getMouseCursor();
    void updateMouseCursor(bool forcedUpdate);
    /** Asks the native window for a synthetic move at the mouse position. */
    void queueFakeMouseMove();

    //==============================================================================
    // Keyboard and focus

    void addKeyListener(KeyListener* listener);
    void removeKeyListener(KeyListener* listener);
    virtual void keyPressed(const KeyPress& key);
    virtual void keyStateChanged();
    virtual void modifierKeysChanged(const ModifierKeys& modifiers);

    void setAcceptsKeyboardFocus(bool shouldAccept);
    bool acceptsKeyboardFocus() const noexcept { return (flags & wantsFocusFlag) != 0; }
    void setExplicitFocusOrder(int order);
    int getExplicitFocusOrder() const noexcept { return focusOrder; }
    unsigned int getFocusOrderKey() const;
    void takeKeyboardFocus();
    bool hasKeyboardFocus() const noexcept;
    static Component* getFocusedComponent() noexcept;
    static void clearKeyboardFocus();
    virtual void focusGained();
    virtual void focusLost();

    //==============================================================================
    // Desktop windows

    /** Gives this root component a native window of its own. Bit 0x80000000
        is added to the flags of a component that is not opaque. */
    void addToDesktop(int windowStyleFlags);
    void removeFromDesktop();
    bool isOnDesktop() const noexcept { return (flags & onDesktopFlag) != 0; }
    /** The native window of this component or its nearest ancestor on the desktop. */
    NativeDesktopWindow* getPeer() const;
    unsigned int getNativeWindowHandle() const;

    virtual void closeRequested();
    virtual void minimisedChanged(bool isMinimised);
    /** The window manager took this full-screen desktop window out of full
        screen by itself (its own key, a pager): the window has whatever
        bounds the manager gave it. */
    virtual void fullScreenLeft();
    virtual void movedToFront();
    virtual bool filesDropped(const StringArray& files, int x, int y);

    //==============================================================================
    // Modal state and commands

    void enterModalState();
    /** Runs the modal loop on the message thread; from another thread waits for it. */
    int runModalLoop();
    int runModalLoopInternal();
    /** May be called from any thread. */
    void exitModalState(int returnValue);
    bool isCurrentlyModal() const;
    bool isBlockedByModalComponent() const;
    static Component* getModalComponent();
    virtual void modalInputBlocked();
    static void alertModalComponent();

    /** Posts the command; handleCommand runs later on the message thread. */
    void postCommand(int commandId);
    virtual void handleCommand(int commandId);
    void handleMessage(const Message& message) override;

    //==============================================================================
    enum FlagBits : uint16
    {
        onDesktopFlag = 0x0001,
        visibleFlag = 0x0002,
        opaqueFlag = 0x0004,
        ignoresMouseClicksFlag = 0x0008,
        wantsFocusFlag = 0x0010,
        alwaysOnTopFlag = 0x0020,
        cachedToImageFlag = 0x0040,
        noBringToFrontOnClickFlag = 0x0080,
        repaintOnMouseMovesFlag = 0x0100,
        mouseHeldFlag = 0x0200,
        mouseOverFlag = 0x0400,
        mouseEnteredFlag = 0x0800,
        modalFlag = 0x1000
    };

    /** Window style bit added for components that are not opaque. */
    static constexpr int windowIsSemiTransparent = static_cast<int>(0x80000000u);
    /** Window style bit of a small window that goes with the window that owns
        it (NativeDesktopWindow::setOwnerComponent), such as a bar glued to its edge. */
    static constexpr int windowIsUtility = 0x40;

    static constexpr int commandMessageId = 0x7FFF0001;
    static constexpr int exitModalStateMessageId = 0x7FFF0002;

private:
    String name;
    Component* parent = nullptr;
    int32 x = 0, y = 0, width = 0, height = 0;
    uint16 flags = 0;
    int16 focusOrder = -1;
    uint16 dragRepeatInterval = 0;
    uint16 numDeepMouseListeners = 0;
    Array<Component*> children;
    LookAndFeel* lookAndFeel = nullptr;
    MouseCursor mouseCursor;
    ComponentEffect* effect = nullptr;
    std::unique_ptr<Image> cachedImage;
    Array<MouseListener*>* mouseListeners = nullptr;
    Array<KeyListener*>* keyListeners = nullptr;
    Array<ComponentListener*>* componentListeners = nullptr;

    // The native window (and the drag repeater it starts) drive the
    // component through these entry points, in the component's co-ordinates.
    friend class NativeDesktopWindow;
    friend class InternalDragRepeater;

    void internalMouseEnter(int x, int y);
    void internalMouseExit(int x, int y);
    void internalMouseDown(int x, int y);
    void internalMouseUp(const ModifierKeys& modsBeforeRelease, int x, int y);
    void internalMouseDrag(int x, int y);
    void internalMouseMove(int x, int y);
    void internalMouseWheel(int amount);
    void internalKeyPress(int keyCode);
    void internalKeyStateChange();
    void internalModifiersChange();
    static void internalFocusGain(Component* c);
    static void internalFocusLoss(Component* c);
    void internalBroughtToFront();
    void internalFilesDropped(int x, int y, const StringArray& files);
    /** Passes an area up the tree to the native window, clipped on the way. */
    void internalRepaint(int x, int y, int w, int h);

    void setFlag(uint16 bit, bool on) noexcept { flags = on ? (flags | bit) : (flags & ~bit); }
    void notifyHierarchyChanged();
    void notifyChildrenChanged();
    int insertionIndexFor(const Component* child, int zOrder) const;
    bool focusIsInside() const;
    static void setFocusOwner(Component* c);
    void paintComponentItself(GraphicsContext& g);
    void keepMouseInsideScreen();

    enum class MouseCallback
    {
        move,
        enter,
        exit,
        down,
        drag,
        up,
        doubleClick,
        wheel
    };
    /** The component, its listeners, then its ancestors' nested listeners;
        false when delivery stopped because something died. */
    bool deliverMouseCallback(MouseCallback which, const MouseEvent& e, float increment = 0.0f);
};

} // namespace VOKA
