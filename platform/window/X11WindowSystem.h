#pragma once

#include "platform/events/EventQueue.h"
#include "platform/window/WindowSystem.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace platform::window
{

/** The window system on an X server (Xlib, XShm, XRandR, Xcursor).

    All calls and all listener callbacks happen on the thread that serves the
    connection (the message thread, through a polling event queue that has
    this object as its native source). */
class X11WindowSystem final : public WindowSystem, public platform::events::NativeEventSource
{
public:
    /** Connects to the display (nullptr: DISPLAY); null when it cannot. */
    static std::unique_ptr<X11WindowSystem> open(const char* displayName = nullptr);
    ~X11WindowSystem() override;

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
    void setFullScreenState(WindowId window, bool fullScreen) override;
    void setOwner(WindowId window, WindowId owner) override;
    WindowId getOwner(WindowId window) const override;
    bool isMinimised(WindowId window) const override;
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
    void setClipboardText(const std::string& text) override;
    std::string getClipboardText() override;

    // NativeEventSource
    int getPollDescriptor() override;
    bool dispatchPending() override;

    //==============================================================================
    _XDisplay* getDisplay() const { return display; }
    /** The X window behind one of ours, 0 for none. */
    unsigned long getNativeWindow(WindowId window) const;

    /** Blits through shared memory when the server offers it (the default). */
    void setUseSharedMemory(bool shouldUse);
    bool canUseSharedMemory() const { return shmAvailable; }

    /** How long a clipboard read waits for the owner. */
    void setClipboardTimeoutMs(int milliseconds) { clipboardTimeoutMs = milliseconds; }

    /** Largest uri-list taken from a drop; a larger one is refused. */
    static constexpr size_t maxDropBytes = 1u << 20;

    /** The process's status when the connection to the server is lost: it
        then ends at once, without destructors. Xlib's own for a lost display
        (and the toolkits'), so a session or a script sees a deliberate end,
        not a crash; not 0, since the user asked for no quit and an unsaved
        edit may wait in its temporary copy. */
    static constexpr int lostConnectionExitStatus = 1;

private:
    struct ShmBuffer;
    struct BoundsRequest
    {
        Bounds bounds;
        // It changes the size the window has when it comes to be carried
        // out: the server then reports it from inside a window manager's
        // frame; a move alone only the window manager reports.
        bool resizes = false;
    };
    struct Window
    {
        unsigned long xid = 0;
        WindowListener* listener = nullptr;
        Bounds bounds;
        bool visible = false;
        bool minimised = false;
        bool fullScreen = false; // as last asked for
        // The window manager's state has held full screen since our latest
        // request (the request's serial on) while it managed the window.
        bool fullScreenShown = false;
        unsigned long fullScreenSerial = 0;
        // A window manager has taken it on (it set WM_STATE); some leave an
        // undecorated window unframed.
        bool managed = false;
        bool reparented = false; // a window manager put it in a frame
        WindowType type = WindowType::normal;
        WindowId owner = 0;
        Bounds requested; // the bounds the program last set
        std::unique_ptr<ShmBuffer> shm;
        unsigned long configureSerial = 0; // request number of our last move or resize
        // Bounds asked for that no report has yet answered, oldest first.
        std::vector<BoundsRequest> unconfirmed;
        // The bounds of the request answered last, while later ones wait.
        std::optional<Bounds> lastAnswered;
    };

    // The drag (XDND) over one of our windows, from its enter to its finish.
    struct Drag
    {
        unsigned long source = 0; // the source's window; 0 while nothing is dragged over us
        WindowId target = 0;
        long version = 0;
        bool offersUriList = false;
        bool accepted = false; // what our last status told the source
        int rootX = 0;
        int rootY = 0;
        bool fetching = false; // dropped: the data was asked for
        bool incremental = false;
        std::string data;
    };

    explicit X11WindowSystem(_XDisplay* display);

    Window* find(WindowId window);
    const Window* find(WindowId window) const;
    WindowId findByXid(unsigned long xid) const;
    unsigned long rootChildOf(unsigned long xid) const;
    /** Of our shown windows that pass the test, the one highest in the stacking order. */
    WindowId topmostShown(const std::function<bool(const Window&)>& isCandidate) const;
    // One handler per kind of event; handleEvent() routes to them.
    void handleEvent(_XEvent& event);
    void handleClipboardOwnerEvent(_XEvent& event);
    void handleSelectionRequest(_XEvent& event);
    void handleExpose(Window& w, _XEvent& event);
    void handleConfigure(Window& w, _XEvent& event);
    /** Where the server has the window on the root now; false when it cannot say. */
    bool rootPositionOf(unsigned long xid, int& x, int& y) const;
    /** A report of the window's bounds waits in the queue, other than a real
        one from inside its frame with that size, which tells no more. */
    bool isConfigureQueued(const Window& w, int width, int height) const;
    void handleProperty(Window& w, _XEvent& event);
    void handleFullScreenState(Window& w, _XEvent& event);
    void handleFocus(Window& w, _XEvent& event);
    void handleClientMessage(Window& w, _XEvent& event);
    void handleButton(Window& w, _XEvent& event);
    void handleMotion(Window& w, _XEvent& event);
    /** A pointer position on the root in the window's content co-ordinates. */
    void contentPosition(const Window& w, int rootX, int rootY, int& x, int& y) const;
    void handleLeave(Window& w, _XEvent& event);
    void handleKey(Window& w, _XEvent& event);
    void handleMapped(WindowId id, Window& w);
    void passFocusToOwner(const Window& w);
    void handleReparent(Window& w, _XEvent& event);
    bool isOwnedBy(WindowId window, WindowId owner) const;
    void writeFullScreenState(Window& w);
    /** Asks the server for the bounds; the window had those before them. */
    void askForBounds(Window& w, const Bounds& bounds, const Bounds& before);
    int translateModifiers(unsigned int state) const;
    /** The key modifiers (no buttons) of an event's state. */
    int keyModifiersOf(unsigned int state) const;
    unsigned long atom(const char* name) const;
    bool blitShared(Window& w, int x, int y, const uint32_t* pixels, int width, int height, int lineStride);
    void blitPlain(Window& w, int x, int y, const uint32_t* pixels, int width, int height, int lineStride);
    void releaseShm(Window& w);
    bool readClipboard(unsigned long target, std::string& text, bool& timedOut);
    bool takeTextProperty(unsigned long window, unsigned long property, size_t cap, std::string& into,
                          unsigned long& type);
    bool handleDragMessage(WindowId id, _XEvent& event);
    void handleDropData(Window& w, _XEvent& event);
    void sendDragMessage(unsigned long to, const char* type, const long (&data)[5]);
    void finishDrop(unsigned long source, unsigned long targetXid, long version, bool accepted);

    _XDisplay* display = nullptr;
    int screen = 0;
    unsigned long root = 0;
    void* visual = nullptr;
    int depth = 0;
    bool shmAvailable = false;
    bool useShm = true;
    bool xrandrAvailable = false;

    std::map<WindowId, Window> windows;
    WindowId nextWindowId = 1;
    std::set<unsigned int> keysDown; // X key codes, to tell repeats from presses
    WindowId pendingFocus = 0;       // asked for the focus before it was on the screen

    std::map<CursorId, unsigned long> cursors;
    CursorId nextCursorId = 1;
    CursorId shownCursor = 0;

    unsigned long clipboardWindow = 0;
    std::string clipboardText;
    bool ownsClipboard = false;
    int clipboardTimeoutMs = 500;

    Drag drag;
};

} // namespace platform::window
