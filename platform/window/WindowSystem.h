#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The window system the library's native window layer stands on: undecorated
// top-level windows, their events, blitting, cursors, monitors and the mouse.
// Plain C++ and POSIX only: nothing here knows the class library.
//
// Events are delivered to each window's listener on the thread that runs the
// message loop. Positions in events are relative to the window's content.
namespace platform::window
{

using WindowId = uint32_t; ///< 0 is never a window
using CursorId = uint32_t; ///< 0 is the system's default arrow

struct Bounds
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(int px, int py) const noexcept { return px >= x && py >= y && px < x + width && py < y + height; }

    bool operator==(const Bounds& o) const noexcept
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const Bounds& o) const noexcept { return !operator==(o); }
};

/** Modifier and button bits, the same values the library uses. */
namespace modifier
{
constexpr int shift = 1;
constexpr int ctrl = 2;
constexpr int alt = 4;
constexpr int command = 8;
constexpr int leftButton = 16;
constexpr int rightButton = 32;
constexpr int middleButton = 64;
constexpr int keyMask = shift | ctrl | alt | command;
constexpr int buttonMask = leftButton | rightButton | middleButton;
} // namespace modifier

/** Key codes for keys that have no character (the library's own codes). */
namespace key
{
constexpr int home = 1;
constexpr int end = 4;
constexpr int backspace = 8;
constexpr int tab = 9;
constexpr int pageUp = 11;
constexpr int pageDown = 12;
constexpr int returnKey = 13;
constexpr int escape = 27;
constexpr int cursorLeft = 28;
constexpr int cursorRight = 29;
constexpr int cursorUp = 30;
constexpr int cursorDown = 31;
constexpr int space = 32;
constexpr int deleteKey = 127;
constexpr int insert = -1;
constexpr int f1 = 0x110; ///< F1 .. F12 are f1 .. f1 + 11
/** A key that types a character beyond ASCII: this plus its code point. */
constexpr int unicodeCharacterBase = 0x01000000;
} // namespace key

enum class MouseEventKind
{
    down,
    up,
    move,
    drag,
    wheel,
    exit ///< the pointer left the window's content (not sent while a button is held)
};

struct MouseEvent
{
    MouseEventKind kind = MouseEventKind::move;
    int x = 0; ///< relative to the window's content
    int y = 0;
    int button = 0;       ///< down and up: the button's bit (leftButton, rightButton, middleButton)
    int keyModifiers = 0; ///< shift, ctrl, alt and command bits at the event
    int wheelDelta = 0;   ///< wheel: notches, positive away from the user
};

enum class KeyEventKind
{
    down,
    repeat,
    up,
    modifiersChanged
};

struct KeyEvent
{
    KeyEventKind kind = KeyEventKind::down;
    int keyCode = 0;      ///< the library's key code (the character, or a code from `key`)
    int keyModifiers = 0; ///< shift, ctrl, alt and command bits after the event
};

/** Longest list of dropped paths, and longest path, a backend passes on;
    drops from other programs beyond these are cut. */
constexpr size_t maxDroppedFiles = 4096;
constexpr size_t maxDroppedPathLength = 4095;

/** Receives the events of one window. */
class WindowListener
{
public:
    virtual ~WindowListener() = default;

    virtual void windowMouseEvent(const MouseEvent& event) = 0;
    virtual void windowKeyEvent(const KeyEvent& event) = 0;
    /** The window was moved, resized, minimised or restored by the system or the user. */
    virtual void windowBoundsChanged() = 0;
    virtual void windowFocusChanged(bool gained) = 0;
    /** An area of the content needs drawing now (content co-ordinates). */
    virtual void windowNeedsDrawing(const Bounds& area) = 0;
    /** Paths of files dropped at (x, y), already checked and bounded. */
    virtual void windowFilesDropped(int x, int y, const std::vector<std::string>& paths) = 0;
    virtual void windowCloseRequested() = 0;
    /** The window manager took the window out of the full-screen state the
        program asked for (its own key, a pager); not sent when the program
        asks to leave it. The window has the bounds the manager gave it. */
    virtual void windowFullScreenLeft() {}
};

/** What a window is, as a window manager needs to know it: it decides the
    frame, the stacking and the focus rules from it. */
enum class WindowType
{
    normal,
    dialog,
    popupMenu,
    utility ///< a small window that goes with the one that owns it, such as a bar glued to its edge
};

/** The type of a window made with these style flags: 9 for dialogue windows,
    8 for pop-ups (menus, drop-down lists, pickers), 0x40 for utility windows,
    anything else normal. The not-opaque bit (0x80000000) does not count. */
WindowType windowTypeForStyleFlags(int styleFlags);

/** Cursor shapes the system provides; other shapes are made from images. */
enum class StandardCursor
{
    hidden = 0,
    arrow = 1,
    wait = 2,
    text = 3,
    cross = 4,
    copy = 5,
    pointingHand = 6
};

class WindowSystem
{
public:
    virtual ~WindowSystem() = default;

    /** An undecorated, hidden top-level window at (0, 0, 0, 0). */
    virtual WindowId createWindow(const std::string& title, int styleFlags, WindowListener* listener) = 0;
    virtual void destroyWindow(WindowId window) = 0;
    virtual bool isValidWindow(WindowId window) const = 0;

    virtual void setTitle(WindowId window, const std::string& title) = 0;
    /** Content bounds in screen co-ordinates; sizes below 0 become 0. */
    virtual void setBounds(WindowId window, const Bounds& bounds) = 0;
    virtual Bounds getBounds(WindowId window) const = 0;
    virtual void setVisible(WindowId window, bool visible) = 0;
    virtual bool isVisible(WindowId window) const = 0;
    virtual void setMinimised(WindowId window, bool minimised) = 0;
    /** Asks a window manager to show the window over the whole screen (the
        caller sets the bounds as well); nothing where there is none. */
    virtual void setFullScreenState(WindowId window, bool fullScreen)
    {
        (void) window;
        (void) fullScreen;
    }
    virtual bool isMinimised(WindowId window) const = 0;

    /** Names the window this one belongs to (0: none). A window manager
        keeps it above its owner; without one toFront() of the owner raises
        it again. A window that would end up owning itself is refused. */
    virtual void setOwner(WindowId window, WindowId owner)
    {
        (void) window;
        (void) owner;
    }
    virtual WindowId getOwner(WindowId window) const
    {
        (void) window;
        return 0;
    }

    /** Raises the window, then the shown windows it owns above it (and with
        makeActive gives it the input focus, at once or as soon as the window
        is on the screen); true when it moved to the front or became active. */
    virtual bool toFront(WindowId window, bool makeActive) = 0;
    /** Puts the window directly behind the other one. Behind a window that
        owns it, it goes directly above that one instead: a window manager
        keeps an owned window above its owner. */
    virtual void toBehind(WindowId window, WindowId other) = 0;
    /** The front-most visible window at a screen point, or 0. */
    virtual WindowId windowAt(int screenX, int screenY) const = 0;
    virtual WindowId getFrontWindow() const = 0;
    virtual void grabFocus(WindowId window) = 0;
    virtual WindowId getFocusWindow() const = 0;

    /** Copies w x h pixels (0xAARRGGBB words, lineStride bytes apart) to
        (x, y) of the window's content; the caller keeps the area inside. */
    virtual void blit(WindowId window, int x, int y, const uint32_t* pixels, int w, int h, int lineStride) = 0;

    virtual CursorId createStandardCursor(StandardCursor type) = 0;
    /** From w x h ARGB pixels; 0 when it could not be made. */
    virtual CursorId createImageCursor(const uint32_t* pixels, int w, int h, int hotSpotX, int hotSpotY) = 0;
    virtual void deleteCursor(CursorId cursor) = 0;
    /** Shows the cursor for the whole application. */
    virtual void showCursor(CursorId cursor) = 0;

    /** The usable area of each monitor, the main one first; never empty. */
    virtual std::vector<Bounds> getMonitorAreas() const = 0;
    virtual void getMousePosition(int& x, int& y) const = 0;
    virtual void moveMousePointer(int x, int y) = 0;
    /** Modifier and button bits as the system sees them now. */
    virtual int getModifierState() const = 0;
    virtual bool isForegroundProcess() const = 0;
    virtual void beep() = 0;

    /** Offers text on the system clipboard. Without a system clipboard the
        text stays inside the process. */
    virtual void setClipboardText(const std::string& text) { localClipboard = text; }
    /** The clipboard's text; empty when there is none, it could not be had in
        time, or it is longer than maxClipboardBytes. */
    virtual std::string getClipboardText() { return localClipboard; }

private:
    std::string localClipboard;
};

/** Longest clipboard text taken from other programs. */
constexpr size_t maxClipboardBytes = 1u << 20;

/** The process's window system, made on first use: BREVALUNE_PLATFORM=headless
    forces the headless one, which is also the one used when no display
    backend is available. */
WindowSystem& getWindowSystem();

/** Run once, just before the process ends because its display has gone: it
    may write a line to the program's log, and must not use the window
    system. Null runs nothing. */
void setLostDisplayAction(void (*action)());
void (*getLostDisplayAction())();

/** Replaces the process's window system (tests); returns the previous one.
    Windows of the previous one must have been destroyed. */
std::unique_ptr<WindowSystem> setWindowSystem(std::unique_ptr<WindowSystem> system);

/** Keeps the paths that are usable as dropped files: non-empty, absolute,
    without control characters, at most maxDroppedPathLength bytes, at most
    maxDroppedFiles of them. Backends pass drops through it. */
std::vector<std::string> sanitiseDroppedPaths(const std::vector<std::string>& paths);

} // namespace platform::window
