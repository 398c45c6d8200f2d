#pragma once

#include "library/core/ListenerHandle.h"
#include "library/core/MessageListener.h"
#include "library/core/StringArray.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "platform/window/WindowSystem.h"

namespace VOKA
{

class Component;
class GraphicsContext;

/** The peer between a component on the desktop and its native window: it
    routes the window's events into the component tree, keeps the component's
    bounds equal to the window's and paints the component into the window. */
class NativeDesktopWindow : public MessageListener, private platform::window::WindowListener
{
public:
    NativeDesktopWindow(Component* component, int styleFlags);
    ~NativeDesktopWindow() override;

    static int getNumWindows();
    static NativeDesktopWindow* getWindow(int index);
    /** The peer of that component, searched from the newest; null if none. */
    static NativeDesktopWindow* getPeerFor(const Component* component);

    Component* getComponent() const noexcept { return component; }
    platform::window::WindowId getNativeWindow() const noexcept { return nativeWindow; }
    int getStyleFlags() const noexcept { return styleFlags; }
    bool isMinimised() const noexcept { return wasMinimised; }

    void setMouseCursor(const MouseCursor& cursor, bool forceUpdate);
    static void showCursorInAllWindows(const MouseCursor& cursor);

    /** Adds the area (content co-ordinates) to the window's pending repaint. */
    void repaint(int x, int y, int w, int h);

    //==============================================================================
    // Event handlers; positions are relative to the window's content.

    void handleMouseMove(int x, int y);
    void handleMouseDown(int x, int y);
    void handleMouseDrag(int x, int y);
    void handleMouseUp(int modifiersBeforeRelease, int x, int y);
    void handleMouseExit(int x, int y);
    void handleMouseWheel(int amount);
    void handleKeyPress(int keyCode);
    void handleKeyUpOrDown();
    void handleModifierKeysChanged();
    void handleBroughtToFront();
    void handleMovedOrResized();
    void handleFocusGain();
    void handleFocusLoss();
    void handleFilesDropped(int x, int y, const StringArray& files);
    void handlePaint(GraphicsContext& g);

    /** After a component was shown, moved or resized under a still mouse. */
    void postSyntheticMouseMoveIfNeeded();

    void handleMessage(const Message& message) override;

    static constexpr int syntheticMouseMoveMessageId = 0x7fff00ff;

    //==============================================================================
    // Window operations

    void setNativeTitle(const String& title);
    void setNativePosition(int x, int y);
    void setNativeSize(int w, int h);
    void setNativeBounds(int x, int y, int w, int h);
    void setNativeVisible(bool shouldBeVisible);
    void setMinimised(bool shouldBeMinimised);
    /** True takes the main monitor's area (and the window manager's
        full-screen state); false leaves that state, the caller then sets the
        bounds. */
    void setFullScreen(bool shouldBeFullScreen);
    bool isFullScreen() const noexcept { return fullScreen; }
    void nativeToFront(bool makeActive);
    void nativeToBehind(NativeDesktopWindow* other);
    void setNativeAlwaysOnTop(bool alwaysOnTop);
    /** The window is the front-most one at that content point. */
    bool nativeContains(int x, int y) const;
    void getNativeBounds(int& x, int& y, int& w, int& h) const;
    void grabNativeFocus();
    /** The component that asked for the keyboard while the window could not
        take it yet (a window manager has still to put it on the screen): it
        gets the focus when the window does. */
    void setFocusOnArrival(Component* c);
    static NativeDesktopWindow* getFocusedNativeWindow();
    NativeDesktopWindow* ownerOfModeless(NativeDesktopWindow* p) const;
    /** Names the desktop component this window belongs to, whatever its type,
        as a bar glued to another window does: a window manager keeps it with
        that window, and bringing that window to the front brings it along.
        Null leaves the owner to the type: dialogues and pop-ups find theirs
        when they appear, normal windows have none. */
    void setOwnerComponent(Component* ownerWindow);
    Component* getOwnerComponent() const noexcept { return namedOwner.get(); }

    //==============================================================================
    // Keyboard and modifier state kept by the native layer

    static bool isKeyCurrentlyDown(int keyCode);
    /** Copies the live flags into what ModifierKeys::getCurrentModifiers() returns. */
    static void updateCurrentModifiers();
    static ModifierKeys getLiveModifiers();

private:
    platform::window::WindowId nativeWindow = 0;
    int styleFlags;
    Component* component;
    // Kept across events and window changes, which rebuild components.
    ListenerHandle<Component> lastFocusedComponent;
    ListenerHandle<Component> namedOwner;
    bool ownerWasNamed = false; // a named owner that has gone owns nothing, not "any window"
    MouseCursor currentCursor;
    bool mouseCheckDone = false;
    bool wasMinimised = false;
    bool fullScreen = false;

    int convertX(const Component* target, int xInWindow) const;
    int convertY(const Component* target, int yInWindow) const;
    Component* keyTarget() const;
    /** The window this one belongs to: the named one, else for a dialogue or
        pop-up the one it was opened from; null for a normal window. */
    NativeDesktopWindow* findOwner() const;

    // platform::window::WindowListener
    void windowMouseEvent(const platform::window::MouseEvent& event) override;
    void windowKeyEvent(const platform::window::KeyEvent& event) override;
    void windowBoundsChanged() override;
    void windowFocusChanged(bool gained) override;
    void windowNeedsDrawing(const platform::window::Bounds& area) override;
    void windowFilesDropped(int x, int y, const std::vector<std::string>& paths) override;
    void windowCloseRequested() override;
    void windowFullScreenLeft() override;
};

} // namespace VOKA
