#pragma once

#include "platform/window/WindowSystem.h"

#include <deque>
#include <map>

namespace platform::window
{

/** A window system without a display: windows are records with bounds,
    flags and an ARGB frame buffer, kept in a stacking order. Tests drive it
    through the inject calls, which call the same listener functions a real
    backend calls, on the calling thread.

    Mouse events follow the usual pointer grab: while a button is held, moves
    and the release go to the window the press went to.

    Not thread-safe: use it from the message thread only. */
class HeadlessWindowSystem : public WindowSystem
{
public:
    HeadlessWindowSystem();
    ~HeadlessWindowSystem() override;

    // WindowSystem
    WindowId createWindow(const std::string& title, int styleFlags, WindowListener* listener) override;
    void destroyWindow(WindowId window) override;
    bool isValidWindow(WindowId window) const override;
    void setTitle(WindowId window, const std::string& title) override;
    void setBounds(WindowId window, const Bounds& bounds) override;
    Bounds getBounds(WindowId window) const override;
    void setVisible(WindowId window, bool visible) override;
    bool isVisible(WindowId window) const override;
    void setMinimised(WindowId window, bool minimised) override;
    bool isMinimised(WindowId window) const override;
    void setOwner(WindowId window, WindowId owner) override;
    WindowId getOwner(WindowId window) const override;
    bool toFront(WindowId window, bool makeActive) override;
    void toBehind(WindowId window, WindowId other) override;
    WindowId windowAt(int screenX, int screenY) const override;
    WindowId getFrontWindow() const override;
    void grabFocus(WindowId window) override;
    WindowId getFocusWindow() const override;
    void blit(WindowId window, int x, int y, const uint32_t* pixels, int w, int h, int lineStride) override;
    CursorId createStandardCursor(StandardCursor type) override;
    CursorId createImageCursor(const uint32_t* pixels, int w, int h, int hotSpotX, int hotSpotY) override;
    void deleteCursor(CursorId cursor) override;
    void showCursor(CursorId cursor) override;
    std::vector<Bounds> getMonitorAreas() const override;
    void getMousePosition(int& x, int& y) const override;
    void moveMousePointer(int x, int y) override;
    int getModifierState() const override;
    bool isForegroundProcess() const override;
    void beep() override;

    //==============================================================================
    // Set-up and inspection

    /** The monitors' usable areas, main one first (empty lists are ignored). */
    void setMonitorAreas(const std::vector<Bounds>& areas);
    void setForegroundProcess(bool isForeground);
    /** How many times the program has moved the mouse pointer itself. */
    int getNumPointerWarps() const { return pointerWarps; }

    std::string getTitle(WindowId window) const;
    int getStyleFlags(WindowId window) const;
    /** Windows from the back to the front. */
    std::vector<WindowId> getStackingOrder() const;
    int getNumWindows() const { return static_cast<int>(windows.size()); }

    /** The window's pixels as last blitted (0 outside or before any blit). */
    uint32_t getPixel(WindowId window, int x, int y) const;
    /** The frame buffer, width x height words, row by row; empty for no window. */
    const std::vector<uint32_t>& getFrameBuffer(WindowId window) const;
    /** The areas blitted since the last call, oldest first: the latest
        maxRecordedBlits of them, so a process that never asks keeps no more. */
    std::vector<Bounds> takeBlittedAreas(WindowId window);
    static constexpr size_t maxRecordedBlits = 4096;

    /** The cursor shown last: its standard type, or -1 for an image cursor. */
    int getShownCursorType() const;
    bool isCursorHidden() const { return getShownCursorType() == static_cast<int>(StandardCursor::hidden); }
    int getNumCursors() const { return static_cast<int>(cursors.size()); }
    int getBeepCount() const { return beeps; }

    //==============================================================================
    // Injection, in screen co-ordinates

    /** Moves the mouse: a drag to the grabbing window while a button is held,
        else a move to the window under the point (if any). */
    void injectMouseMove(int screenX, int screenY);
    void injectMouseDown(int screenX, int screenY, int button);
    void injectMouseUp(int screenX, int screenY, int button);
    void injectMouseWheel(int notches);

    /** Sets the held modifier keys, telling the focus window when they change. */
    void injectKeyModifiers(int keyModifiers);
    void injectKeyDown(int keyCode);
    void injectKeyRepeat(int keyCode);
    void injectKeyUp(int keyCode);

    /** Paths go through sanitiseDroppedPaths first, as from a real drop. */
    void injectFilesDropped(int screenX, int screenY, const std::vector<std::string>& paths);
    /** Moves or resizes the window as the user would, and tells it. */
    void injectUserBounds(WindowId window, const Bounds& bounds);
    void injectUserMinimise(WindowId window, bool minimised);
    /** Ends full screen as a window manager's own key does: the window goes
        back to the bounds it had before and hears of both. */
    void injectFullScreenLeft(WindowId window, const Bounds& restored);
    void injectFocusChange(WindowId window, bool gained);
    void injectExpose(WindowId window, const Bounds& area);
    void injectCloseRequest(WindowId window);

private:
    struct Window
    {
        std::string title;
        int styleFlags = 0;
        WindowListener* listener = nullptr;
        Bounds bounds;
        bool visible = false;
        bool minimised = false;
        WindowId owner = 0;
        std::vector<uint32_t> pixels;
        int pixelsWidth = 0;
        int pixelsHeight = 0;
        std::deque<Bounds> blitted;
    };

    std::map<WindowId, Window> windows;
    std::vector<WindowId> stacking; // back to front
    WindowId nextWindowId = 1;
    WindowId focusWindow = 0;
    WindowId grabWindow = 0;
    WindowId pointerWindow = 0; // the window the pointer was last over

    std::map<CursorId, int> cursors; // id -> standard type, -1 for images
    CursorId nextCursorId = 1;
    CursorId shownCursor = 0;

    std::vector<Bounds> monitors;
    bool foreground = true;
    int mouseX = 0;
    int mouseY = 0;
    int pointerWarps = 0;
    int keyModifiers = 0;
    int buttons = 0;
    int beeps = 0;

    Window* find(WindowId window);
    const Window* find(WindowId window) const;
    void resizeFrameBuffer(Window& w);
    bool isOwnedBy(WindowId window, WindowId owner) const;
    void deliverMouse(WindowId target, MouseEvent event, int screenX, int screenY);
    void deliverKey(KeyEventKind kind, int keyCode);
};

} // namespace platform::window
