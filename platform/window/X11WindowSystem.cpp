#include "platform/window/X11WindowSystem.h"
#include "platform/window/X11Keys.h"
#include "platform/window/X11PropertyData.h"
#include "platform/window/UriList.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace platform::window
{
namespace
{

// Xlib's own error handler ends the process; errors from a window that went
// away under us (a clipboard requestor, a failed shared-memory attach) must
// not. The last error code is kept for the calls that check it.
std::atomic<int> lastXError { 0 };

int recordXError(Display*, XErrorEvent* error)
{
    lastXError = error->error_code;
    return 0;
}

// The server went away or the connection broke. Xlib's own handler calls
// exit(), whose static destructors would talk to the dead connection. Nothing
// can be shown or asked any more, so the process ends here, as a killed one
// would: no destructor runs, and an unsaved edit's temporary copy stays for
// the next start. Never returns, so no exit handler of Xlib's is needed.
int endOnLostConnection(Display*)
{
    static constexpr char line[] = "X connection lost\n";
    std::fflush(nullptr);
    while (::write(STDERR_FILENO, line, sizeof(line) - 1) < 0 && errno == EINTR)
    {}
    if (auto* action = getLostDisplayAction())
        action();
    ::_exit(X11WindowSystem::lostConnectionExitStatus);
}

void initialiseXlibOnce()
{
    static const bool done = [] {
        XInitThreads();
        XSetErrorHandler(recordXError);
        XSetIOErrorHandler(endOnLostConnection);
        return true;
    }();
    (void) done;
}

Display* asDisplay(_XDisplay* d) { return reinterpret_cast<Display*>(d); }

struct MotifHints
{
    unsigned long flags;
    unsigned long functions;
    unsigned long decorations;
    long inputMode;
    unsigned long status;
};

int shiftFor(unsigned long mask)
{
    int shift = 0;
    if (mask == 0)
        return 0;
    while ((mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int bitsIn(unsigned long mask)
{
    int bits = 0;
    for (; mask != 0; mask >>= 1)
        bits += static_cast<int>(mask & 1);
    return bits;
}

// Writes ARGB words into an XImage laid out for the visual.
void copyToImage(XImage* image, int destX, int destY, const uint32_t* pixels, int w, int h, int lineStride)
{
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00
                        && image->blue_mask == 0xff && image->byte_order == LSBFirst;
    const auto* source = reinterpret_cast<const uint8_t*>(pixels);

    if (direct)
    {
        for (int row = 0; row < h; ++row)
        {
            auto* dest = reinterpret_cast<uint8_t*>(image->data) + (destY + row) * image->bytes_per_line + destX * 4;
            std::memcpy(dest, source + row * lineStride, static_cast<size_t>(w) * 4);
        }
        return;
    }

    const unsigned long masks[3] = { image->red_mask, image->green_mask, image->blue_mask };
    int shifts[3], bits[3];
    for (int i = 0; i < 3; ++i)
    {
        shifts[i] = shiftFor(masks[i]);
        bits[i] = bitsIn(masks[i]);
    }

    for (int row = 0; row < h; ++row)
    {
        const auto* line = reinterpret_cast<const uint32_t*>(source + row * lineStride);
        for (int col = 0; col < w; ++col)
        {
            const uint32_t argb = line[col];
            const unsigned long channels[3] = { (argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff };
            unsigned long value = 0;
            for (int i = 0; i < 3; ++i)
                if (bits[i] > 0)
                    value |= ((channels[i] >> (8 - std::min(bits[i], 8))) << shifts[i]) & masks[i];
            XPutPixel(image, destX + col, destY + row, value);
        }
    }
}

} // namespace

struct X11WindowSystem::ShmBuffer
{
    XShmSegmentInfo info {};
    XImage* image = nullptr;
    int width = 0;
    int height = 0;
};

//==============================================================================
std::unique_ptr<X11WindowSystem> X11WindowSystem::open(const char* displayName)
{
    initialiseXlibOnce();
    Display* d = XOpenDisplay(displayName);
    if (d == nullptr)
        return nullptr;
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(reinterpret_cast<_XDisplay*>(d)));
}

X11WindowSystem::X11WindowSystem(_XDisplay* d) : display(d)
{
    Display* dpy = asDisplay(display);
    screen = DefaultScreen(dpy);
    root = RootWindow(dpy, screen);
    visual = DefaultVisual(dpy, screen);
    depth = DefaultDepth(dpy, screen);

    int major = 0, minor = 0;
    Bool pixmaps = False;
    shmAvailable = XShmQueryExtension(dpy) && XShmQueryVersion(dpy, &major, &minor, &pixmaps);

    int eventBase = 0, errorBase = 0;
    xrandrAvailable = XRRQueryExtension(dpy, &eventBase, &errorBase) != 0;

    // Auto-repeat then sends presses without releases in between.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy, True, &supported);

    XSetWindowAttributes attributes {};
    attributes.event_mask = PropertyChangeMask;
    clipboardWindow = XCreateWindow(dpy, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                    CWEventMask, &attributes);
    XFlush(dpy);
}

X11WindowSystem::~X11WindowSystem()
{
    platform::events::clearNativeEventSource(this);
    Display* dpy = asDisplay(display);

    for (auto& [id, w] : windows)
    {
        releaseShm(w);
        XDestroyWindow(dpy, w.xid);
    }
    windows.clear();
    for (auto& [id, cursor] : cursors)
        XFreeCursor(dpy, cursor);
    if (clipboardWindow != 0)
        XDestroyWindow(dpy, clipboardWindow);
    XCloseDisplay(dpy);
}

unsigned long X11WindowSystem::atom(const char* name) const { return XInternAtom(asDisplay(display), name, False); }

X11WindowSystem::Window* X11WindowSystem::find(WindowId window)
{
    auto i = windows.find(window);
    return i == windows.end() ? nullptr : &i->second;
}

const X11WindowSystem::Window* X11WindowSystem::find(WindowId window) const
{
    auto i = windows.find(window);
    return i == windows.end() ? nullptr : &i->second;
}

WindowId X11WindowSystem::findByXid(unsigned long xid) const
{
    for (const auto& [id, w] : windows)
        if (w.xid == xid)
            return id;
    return 0;
}

unsigned long X11WindowSystem::getNativeWindow(WindowId window) const
{
    const auto* w = find(window);
    return w == nullptr ? 0 : w->xid;
}

//==============================================================================
WindowId X11WindowSystem::createWindow(const std::string& title, int styleFlags, WindowListener* listener)
{
    Display* dpy = asDisplay(display);

    XSetWindowAttributes attributes {};
    attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask
                            | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask
                            | FocusChangeMask | PropertyChangeMask;
    attributes.bit_gravity = NorthWestGravity;
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;

    const ::Window xid = XCreateWindow(dpy, root, 0, 0, 1, 1, 0, depth, InputOutput, static_cast<Visual*>(visual),
                                       CWEventMask | CWBitGravity | CWBackPixmap | CWBorderPixel, &attributes);
    if (xid == 0)
        return 0;

    // No decorations: the component draws its own title bar.
    MotifHints hints {};
    hints.flags = 2; // decorations
    const Atom motif = atom("_MOTIF_WM_HINTS");
    XChangeProperty(dpy, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints), 5);

    Atom deleteWindow = atom("WM_DELETE_WINDOW");
    XSetWMProtocols(dpy, xid, &deleteWindow, 1);

    // Files can be dropped on it (drag-and-drop protocol version 5).
    const long dndVersion = 5;
    XChangeProperty(dpy, xid, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dndVersion), 1);

    XWMHints wmHints {};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(dpy, xid, &wmHints);

    XClassHint classHint {};
    char name[] = "brevalune";
    char className[] = "Brevalune";
    classHint.res_name = name;
    classHint.res_class = className;
    XSetClassHint(dpy, xid, &classHint);

    const long pid = static_cast<long>(getpid());
    XChangeProperty(dpy, xid, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);

    // The window manager frames, stacks and focuses a window by its type.
    const WindowType type = windowTypeForStyleFlags(styleFlags);
    const char* typeName = type == WindowType::dialog      ? "_NET_WM_WINDOW_TYPE_DIALOG"
                           : type == WindowType::popupMenu ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
                           : type == WindowType::utility   ? "_NET_WM_WINDOW_TYPE_UTILITY"
                                                           : "_NET_WM_WINDOW_TYPE_NORMAL";
    const Atom typeAtom = atom(typeName);
    XChangeProperty(dpy, xid, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&typeAtom), 1);

    const WindowId id = nextWindowId++;
    auto& w = windows[id];
    w.xid = xid;
    w.listener = listener;
    w.type = type;

    setTitle(id, title);
    if (shownCursor != 0)
        if (auto c = cursors.find(shownCursor); c != cursors.end())
            XDefineCursor(dpy, xid, c->second);
    XFlush(dpy);
    return id;
}

void X11WindowSystem::destroyWindow(WindowId window)
{
    auto* w = find(window);
    if (w == nullptr)
        return;
    if (drag.source != 0 && drag.target == window)
    {
        if (drag.fetching)
            finishDrop(drag.source, w->xid, drag.version, false);
        drag = {};
    }
    passFocusToOwner(*w);
    releaseShm(*w);
    XDestroyWindow(asDisplay(display), w->xid);
    XFlush(asDisplay(display));
    windows.erase(window);
    if (pendingFocus == window)
        pendingFocus = 0;
    for (auto& [id, other] : windows)
        if (other.owner == window)
            other.owner = 0; // the server drops a hint to a window that is gone
}

bool X11WindowSystem::isValidWindow(WindowId window) const { return find(window) != nullptr; }

void X11WindowSystem::setTitle(WindowId window, const std::string& title)
{
    auto* w = find(window);
    if (w == nullptr)
        return;
    Display* dpy = asDisplay(display);
    // Text is passed as the bytes we hold: UTF-8 for the modern property,
    // the same bytes for the old one.
    XStoreName(dpy, w->xid, title.c_str());
    XChangeProperty(dpy, w->xid, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

void X11WindowSystem::setBounds(WindowId window, const Bounds& bounds)
{
    auto* w = find(window);
    if (w == nullptr)
        return;
    const Bounds before = w->bounds;
    w->bounds = bounds;
    w->bounds.width = std::max(0, bounds.width);
    w->bounds.height = std::max(0, bounds.height);
    w->requested = w->bounds;

    Display* dpy = asDisplay(display);
    XSizeHints sizeHints {};
    sizeHints.flags = USPosition | USSize;
    sizeHints.x = bounds.x;
    sizeHints.y = bounds.y;
    sizeHints.width = std::max(1, w->bounds.width);
    sizeHints.height = std::max(1, w->bounds.height);
    XSetWMNormalHints(dpy, w->xid, &sizeHints);
    askForBounds(*w, w->bounds, before);
    XFlush(dpy);
}

void X11WindowSystem::askForBounds(Window& w, const Bounds& bounds, const Bounds& before)
{
    Display* dpy = asDisplay(display);
    w.configureSerial = NextRequest(dpy);
    // X has no empty windows: the smallest is one pixel.
    XMoveResizeWindow(dpy, w.xid, bounds.x, bounds.y, static_cast<unsigned>(std::max(1, bounds.width)),
                      static_cast<unsigned>(std::max(1, bounds.height)));
    // A window manager answers each request when it gets to it, so its
    // reports can trail the program by several moves. A long drag that is
    // never answered keeps only its latest requests.
    const Bounds previous = w.unconfirmed.empty() ? before : w.unconfirmed.back().bounds;
    w.unconfirmed.push_back({ bounds, bounds.width != previous.width || bounds.height != previous.height });
    constexpr size_t mostUnconfirmed = 64;
    if (w.unconfirmed.size() > mostUnconfirmed)
        w.unconfirmed.erase(w.unconfirmed.begin());
}

Bounds X11WindowSystem::getBounds(WindowId window) const
{
    const auto* w = find(window);
    return w == nullptr ? Bounds {} : w->bounds;
}

void X11WindowSystem::setVisible(WindowId window, bool visible)
{
    auto* w = find(window);
    if (w == nullptr || w->visible == visible)
        return;
    Display* dpy = asDisplay(display);
    w->visible = visible;
    if (visible)
    {
        XMapWindow(dpy, w->xid);
    }
    else
    {
        passFocusToOwner(*w);
        XWithdrawWindow(dpy, w->xid, screen);
        w->minimised = false;
        w->reparented = false;
        w->managed = false;
        w->fullScreenShown = false;
        if (pendingFocus == window)
            pendingFocus = 0;
    }
    XFlush(dpy);
}

bool X11WindowSystem::isVisible(WindowId window) const
{
    const auto* w = find(window);
    return w != nullptr && w->visible;
}

void X11WindowSystem::setMinimised(WindowId window, bool minimised)
{
    auto* w = find(window);
    if (w == nullptr || w->minimised == minimised)
        return;
    Display* dpy = asDisplay(display);
    w->minimised = minimised;
    if (minimised)
        XIconifyWindow(dpy, w->xid, screen);
    else if (w->visible)
        XMapRaised(dpy, w->xid);
    XFlush(dpy);
}

void X11WindowSystem::setFullScreenState(WindowId window, bool fullScreen)
{
    auto* w = find(window);
    if (w == nullptr)
        return;
    Display* dpy = asDisplay(display);
    w->fullScreen = fullScreen;
    w->fullScreenShown = false;

    // A window manager reads the property when it takes the window on (it
    // may not have yet, even when the window is mapped); once it has, only
    // the message changes the state. Without one the bounds the caller sets
    // are all there is.
    writeFullScreenState(*w);
    // What the state showed before this request is no answer to it, nor is
    // our own write of it: a manager that took the window on before we heard
    // so may still write its older state over ours before it reads the message.
    w->fullScreenSerial = NextRequest(dpy);
    if (w->visible)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w->xid;
        event.xclient.message_type = atom("_NET_WM_STATE");
        event.xclient.format = 32;
        event.xclient.data.l[0] = fullScreen ? 1 : 0; // add or remove
        event.xclient.data.l[1] = static_cast<long>(atom("_NET_WM_STATE_FULLSCREEN"));
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = 1; // from an application
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    XFlush(dpy);
}

void X11WindowSystem::writeFullScreenState(Window& w)
{
    Display* dpy = asDisplay(display);
    if (w.reparented || w.managed)
        return; // the window manager owns the property now
    const Atom state = atom("_NET_WM_STATE");
    if (w.fullScreen)
    {
        const Atom fullScreenAtom = atom("_NET_WM_STATE_FULLSCREEN");
        XChangeProperty(dpy, w.xid, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&fullScreenAtom), 1);
    }
    else
    {
        XDeleteProperty(dpy, w.xid, state);
    }
}

void X11WindowSystem::setOwner(WindowId window, WindowId owner)
{
    auto* w = find(window);
    const auto* o = find(owner);
    if (w == nullptr || (owner != 0 && o == nullptr) || w->owner == owner)
        return;
    if (owner != 0 && (owner == window || isOwnedBy(owner, window)))
        return;
    Display* dpy = asDisplay(display);
    w->owner = owner;
    if (o != nullptr)
        XSetTransientForHint(dpy, w->xid, o->xid);
    else
        XDeleteProperty(dpy, w->xid, XA_WM_TRANSIENT_FOR);
    XFlush(dpy);
}

WindowId X11WindowSystem::getOwner(WindowId window) const
{
    const auto* w = find(window);
    return w == nullptr ? 0 : w->owner;
}

bool X11WindowSystem::isOwnedBy(WindowId window, WindowId owner) const
{
    int depthLeft = 64; // a chain is never this long; a loop must not hang us
    for (const auto* w = find(window); w != nullptr && w->owner != 0 && depthLeft-- > 0; w = find(w->owner))
        if (w->owner == owner)
            return true;
    return false;
}

bool X11WindowSystem::isMinimised(WindowId window) const
{
    const auto* w = find(window);
    return w != nullptr && w->minimised;
}

bool X11WindowSystem::toFront(WindowId window, bool makeActive)
{
    auto* w = find(window);
    if (w == nullptr || !w->visible)
        return false;
    Display* dpy = asDisplay(display);
    XRaiseWindow(dpy, w->xid);

    // Without a window manager nothing else keeps what it owns above it
    // (with one, these requests go to the manager, which does the same).
    std::vector<std::pair<unsigned long, WindowId>> owned;
    for (const auto& [id, other] : windows)
        if (id != window && other.visible && !other.minimised && isOwnedBy(id, window))
            owned.emplace_back(rootChildOf(other.xid), id);
    if (!owned.empty())
    {
        ::Window rootReturn = 0, parentReturn = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(dpy, root, &rootReturn, &parentReturn, &children, &count))
        {
            // Bottom to top, so they keep their order among themselves.
            for (unsigned int i = 0; i < count; ++i)
                for (const auto& [top, id] : owned)
                    if (top == children[i])
                        XRaiseWindow(dpy, find(id)->xid);
            if (children != nullptr)
                XFree(children);
        }
    }

    if (makeActive)
    {
        // Ask the window manager (if any) first; then take the focus directly.
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w->xid;
        event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // from an application
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        grabFocus(window);
    }
    XFlush(dpy);
    return true;
}

void X11WindowSystem::toBehind(WindowId window, WindowId other)
{
    auto* w = find(window);
    auto* o = find(other);
    if (w == nullptr || o == nullptr || window == other)
        return;
    XWindowChanges changes {};
    changes.sibling = o->xid;
    // A window manager keeps an owned window above its owner, and would take
    // a request to go below it for one to lower the owner and all it owns.
    changes.stack_mode = isOwnedBy(window, other) ? Above : Below;
    // Goes through the window manager when there is one (frames are siblings, not our windows).
    XReconfigureWMWindow(asDisplay(display), w->xid, screen, CWSibling | CWStackMode, &changes);
    XFlush(asDisplay(display));
}

unsigned long X11WindowSystem::rootChildOf(unsigned long xid) const
{
    // Under a window manager our window sits inside a frame that is the root's child.
    Display* dpy = asDisplay(display);
    ::Window top = xid;
    for (;;)
    {
        ::Window r = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, top, &r, &parent, &kids, &n))
            break;
        if (kids != nullptr)
            XFree(kids);
        if (parent == root || parent == 0)
            break;
        top = parent;
    }
    return top;
}

WindowId X11WindowSystem::topmostShown(const std::function<bool(const Window&)>& isCandidate) const
{
    std::map<::Window, WindowId> topLevels;
    for (const auto& [id, w] : windows)
        if (w.visible && !w.minimised && isCandidate(w))
            topLevels[rootChildOf(w.xid)] = id;
    if (topLevels.empty())
        return 0;

    ::Window rootReturn = 0, parentReturn = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(asDisplay(display), root, &rootReturn, &parentReturn, &children, &count))
        return 0;
    WindowId found = 0;
    // The children come bottom to top.
    for (unsigned int i = count; i-- > 0 && found == 0;)
        if (auto t = topLevels.find(children[i]); t != topLevels.end())
            found = t->second;
    if (children != nullptr)
        XFree(children);
    return found;
}

WindowId X11WindowSystem::windowAt(int screenX, int screenY) const
{
    return topmostShown([screenX, screenY](const Window& w) { return w.bounds.contains(screenX, screenY); });
}

WindowId X11WindowSystem::getFrontWindow() const
{
    return topmostShown([](const Window&) { return true; });
}

void X11WindowSystem::grabFocus(WindowId window)
{
    auto* w = find(window);
    if (w == nullptr || !w->visible)
        return;
    Display* dpy = asDisplay(display);
    XWindowAttributes attributes {};
    // Under a window manager a new window is on the screen only once the
    // manager has framed it: the focus goes to it then (see handleMapped).
    if (XGetWindowAttributes(dpy, w->xid, &attributes) && attributes.map_state == IsViewable)
    {
        XSetInputFocus(dpy, w->xid, RevertToParent, CurrentTime);
        pendingFocus = 0;
    }
    else
    {
        pendingFocus = window;
    }
    XFlush(dpy);
}

WindowId X11WindowSystem::getFocusWindow() const
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(asDisplay(display), &focus, &revert);
    return findByXid(focus);
}

//==============================================================================
void X11WindowSystem::setUseSharedMemory(bool shouldUse)
{
    useShm = shouldUse;
    if (!shouldUse)
        for (auto& [id, w] : windows)
            releaseShm(w);
}

void X11WindowSystem::releaseShm(Window& w)
{
    if (w.shm == nullptr)
        return;
    Display* dpy = asDisplay(display);
    XShmDetach(dpy, &w.shm->info);
    XSync(dpy, False);
    XDestroyImage(w.shm->image);
    shmdt(w.shm->info.shmaddr);
    w.shm.reset();
}

bool X11WindowSystem::blitShared(Window& w, int x, int y, const uint32_t* pixels, int width, int height, int lineStride)
{
    Display* dpy = asDisplay(display);
    const int needW = std::max(x + width, w.bounds.width);
    const int needH = std::max(y + height, w.bounds.height);

    if (w.shm == nullptr || w.shm->width < needW || w.shm->height < needH)
    {
        releaseShm(w);
        auto buffer = std::make_unique<ShmBuffer>();
        buffer->image =
            XShmCreateImage(dpy, static_cast<Visual*>(visual), static_cast<unsigned>(depth), ZPixmap, nullptr,
                            &buffer->info, static_cast<unsigned>(needW), static_cast<unsigned>(needH));
        if (buffer->image == nullptr)
            return false;

        const size_t bytes = static_cast<size_t>(buffer->image->bytes_per_line) * static_cast<size_t>(needH);
        buffer->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (buffer->info.shmid < 0)
        {
            XDestroyImage(buffer->image);
            return false;
        }
        buffer->info.shmaddr = buffer->image->data = static_cast<char*>(shmat(buffer->info.shmid, nullptr, 0));
        // Marked for removal now, so that it goes away with the process.
        shmctl(buffer->info.shmid, IPC_RMID, nullptr);
        if (buffer->info.shmaddr == reinterpret_cast<char*>(-1))
        {
            buffer->image->data = nullptr;
            XDestroyImage(buffer->image);
            return false;
        }
        buffer->info.readOnly = False;

        // A remote server cannot attach: that error comes back asynchronously.
        lastXError = 0;
        const bool attached = XShmAttach(dpy, &buffer->info) != 0;
        XSync(dpy, False);
        if (!attached || lastXError != 0)
        {
            buffer->image->data = nullptr;
            XDestroyImage(buffer->image);
            shmdt(buffer->info.shmaddr);
            shmAvailable = false;
            return false;
        }
        buffer->width = needW;
        buffer->height = needH;
        w.shm = std::move(buffer);
    }

    copyToImage(w.shm->image, x, y, pixels, width, height, lineStride);
    XShmPutImage(dpy, w.xid, DefaultGC(dpy, screen), w.shm->image, x, y, x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), False);
    // The segment is written again by the next blit: wait until the server has read it.
    XSync(dpy, False);
    return true;
}

void X11WindowSystem::blitPlain(Window& w, int x, int y, const uint32_t* pixels, int width, int height, int lineStride)
{
    Display* dpy = asDisplay(display);
    XImage* image = XCreateImage(dpy, static_cast<Visual*>(visual), static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr)
        return;
    std::vector<char> data(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height));
    image->data = data.data();
    copyToImage(image, 0, 0, pixels, width, height, lineStride);
    XPutImage(dpy, w.xid, DefaultGC(dpy, screen), image, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    image->data = nullptr;
    XDestroyImage(image);
    XFlush(dpy);
}

void X11WindowSystem::blit(WindowId window, int x, int y, const uint32_t* pixels, int w, int h, int lineStride)
{
    auto* win = find(window);
    if (win == nullptr || pixels == nullptr || w <= 0 || h <= 0 || x < 0 || y < 0)
        return;
    if (useShm && shmAvailable && blitShared(*win, x, y, pixels, w, h, lineStride))
        return;
    blitPlain(*win, x, y, pixels, w, h, lineStride);
}

//==============================================================================
CursorId X11WindowSystem::createStandardCursor(StandardCursor type)
{
    Display* dpy = asDisplay(display);
    Cursor cursor = 0;
    if (type == StandardCursor::hidden)
    {
        static const char blank[1] = { 0 };
        const Pixmap bitmap = XCreateBitmapFromData(dpy, root, blank, 1, 1);
        XColor black {};
        cursor = XCreatePixmapCursor(dpy, bitmap, bitmap, &black, &black, 0, 0);
        XFreePixmap(dpy, bitmap);
    }
    else
    {
        unsigned int shape = XC_left_ptr;
        switch (type)
        {
            case StandardCursor::wait: shape = XC_watch; break;
            case StandardCursor::text: shape = XC_xterm; break;
            case StandardCursor::cross: shape = XC_crosshair; break;
            case StandardCursor::copy: shape = XC_plus; break;
            case StandardCursor::pointingHand: shape = XC_hand2; break;
            default: break;
        }
        cursor = XCreateFontCursor(dpy, shape);
    }
    if (cursor == 0)
        return 0;
    const CursorId id = nextCursorId++;
    cursors[id] = cursor;
    return id;
}

CursorId X11WindowSystem::createImageCursor(const uint32_t* pixels, int w, int h, int hotSpotX, int hotSpotY)
{
    if (pixels == nullptr || w <= 0 || h <= 0 || w > 1024 || h > 1024)
        return 0;
    XcursorImage* image = XcursorImageCreate(w, h);
    if (image == nullptr)
        return 0;
    image->xhot = static_cast<XcursorDim>(std::clamp(hotSpotX, 0, w - 1));
    image->yhot = static_cast<XcursorDim>(std::clamp(hotSpotY, 0, h - 1));
    std::memcpy(image->pixels, pixels, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    const Cursor cursor = XcursorImageLoadCursor(asDisplay(display), image);
    XcursorImageDestroy(image);
    if (cursor == 0)
        return 0;
    const CursorId id = nextCursorId++;
    cursors[id] = cursor;
    return id;
}

void X11WindowSystem::deleteCursor(CursorId cursor)
{
    auto i = cursors.find(cursor);
    if (i == cursors.end())
        return;
    Display* dpy = asDisplay(display);
    if (shownCursor == cursor)
    {
        for (auto& [id, w] : windows)
            XUndefineCursor(dpy, w.xid);
        shownCursor = 0;
    }
    XFreeCursor(dpy, i->second);
    cursors.erase(i);
}

void X11WindowSystem::showCursor(CursorId cursor)
{
    Display* dpy = asDisplay(display);
    auto i = cursors.find(cursor);
    shownCursor = i == cursors.end() ? 0 : cursor;
    for (auto& [id, w] : windows)
    {
        if (shownCursor == 0)
            XUndefineCursor(dpy, w.xid);
        else
            XDefineCursor(dpy, w.xid, i->second);
    }
    XFlush(dpy);
}

//==============================================================================
std::vector<Bounds> X11WindowSystem::getMonitorAreas() const
{
    Display* dpy = asDisplay(display);
    std::vector<Bounds> areas;

    if (xrandrAvailable)
    {
        int count = 0;
        if (XRRMonitorInfo* monitors = XRRGetMonitors(dpy, root, True, &count))
        {
            for (int i = 0; i < count; ++i)
            {
                const Bounds b { monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height };
                if (b.width <= 0 || b.height <= 0)
                    continue;
                if (monitors[i].primary)
                    areas.insert(areas.begin(), b);
                else
                    areas.push_back(b);
            }
            XRRFreeMonitors(monitors);
        }
    }
    if (areas.empty())
        areas.push_back({ 0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen) });

    // The window manager's work area (without panels) of the current desktop.
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long desktop = 0;
    if (XGetWindowProperty(dpy, root, atom("_NET_CURRENT_DESKTOP"), 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data)
            == Success
        && data != nullptr)
    {
        desktop = readCurrentDesktop(format, items, reinterpret_cast<long*>(data));
        XFree(data);
        data = nullptr;
    }
    if (XGetWindowProperty(dpy, root, atom("_NET_WORKAREA"), desktop * 4, 4, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data)
            == Success
        && data != nullptr)
    {
        const Bounds screenArea { 0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen) };
        applyWorkArea(areas, screenArea, format, items, reinterpret_cast<long*>(data));
        XFree(data);
    }
    return areas;
}

void X11WindowSystem::getMousePosition(int& x, int& y) const
{
    ::Window rootReturn = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    x = y = 0;
    XQueryPointer(asDisplay(display), root, &rootReturn, &child, &x, &y, &wx, &wy, &mask);
}

void X11WindowSystem::moveMousePointer(int x, int y)
{
    XWarpPointer(asDisplay(display), None, root, 0, 0, 0, 0, x, y);
    XFlush(asDisplay(display));
}

int X11WindowSystem::translateModifiers(unsigned int state) const
{
    int flags = 0;
    if (state & ShiftMask)
        flags |= modifier::shift;
    if (state & ControlMask)
        flags |= modifier::command;
    if (state & Mod4Mask)
        flags |= modifier::ctrl;
    if (state & Mod1Mask)
        flags |= modifier::alt;
    if (state & Button1Mask)
        flags |= modifier::leftButton;
    if (state & Button2Mask)
        flags |= modifier::middleButton;
    if (state & Button3Mask)
        flags |= modifier::rightButton;
    return flags;
}

int X11WindowSystem::getModifierState() const
{
    ::Window rootReturn = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(asDisplay(display), root, &rootReturn, &child, &x, &y, &wx, &wy, &mask);
    return translateModifiers(mask);
}

bool X11WindowSystem::isForegroundProcess() const { return getFocusWindow() != 0; }

void X11WindowSystem::beep()
{
    XBell(asDisplay(display), 0);
    XFlush(asDisplay(display));
}

//==============================================================================
int X11WindowSystem::getPollDescriptor() { return ConnectionNumber(asDisplay(display)); }

bool X11WindowSystem::dispatchPending()
{
    Display* dpy = asDisplay(display);
    bool handled = false;
    // Bounded, so that a flood of events cannot keep the loop from posted work.
    for (int n = 0; n < 256 && XPending(dpy) > 0; ++n)
    {
        XEvent event;
        XNextEvent(dpy, &event);
        handleEvent(event);
        handled = true;
    }
    return handled;
}

void X11WindowSystem::handleEvent(_XEvent& e)
{
    XEvent& event = reinterpret_cast<XEvent&>(e);

    if (event.xany.window == clipboardWindow)
    {
        handleClipboardOwnerEvent(e);
        return;
    }
    if (event.type == MappingNotify)
    {
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }

    const WindowId id = findByXid(event.xany.window);
    Window* w = find(id);
    if (w == nullptr)
        return;

    // Drops are answered whether or not anyone listens: the source waits for them.
    if (event.type == ClientMessage && handleDragMessage(id, e))
        return;
    if (drag.fetching && drag.target == id
        && (event.type == SelectionNotify
            || (event.type == PropertyNotify && event.xproperty.atom == atom("BREVALUNE_DROP"))))
    {
        handleDropData(*w, e);
        return;
    }

    if (w->listener == nullptr)
        return;

    switch (event.type)
    {
        case Expose:
            handleMapped(id, *w);
            handleExpose(*w, e);
            break;
        case ConfigureNotify: handleConfigure(*w, e); break;
        case PropertyNotify: handleProperty(*w, e); break;
        case FocusIn:
        case FocusOut: handleFocus(*w, e); break;
        case ClientMessage: handleClientMessage(*w, e); break;
        case ButtonPress:
        case ButtonRelease: handleButton(*w, e); break;
        case MotionNotify: handleMotion(*w, e); break;
        case LeaveNotify: handleLeave(*w, e); break;
        case KeyPress:
        case KeyRelease: handleKey(*w, e); break;
        case MapNotify: handleMapped(id, *w); break;
        case ReparentNotify: handleReparent(*w, e); break;
        default: break;
    }
}

int X11WindowSystem::keyModifiersOf(unsigned int state) const { return translateModifiers(state) & modifier::keyMask; }

void X11WindowSystem::handleClipboardOwnerEvent(_XEvent& e)
{
    XEvent& event = reinterpret_cast<XEvent&>(e);
    if (event.type == SelectionRequest)
        handleSelectionRequest(e);
    else if (event.type == SelectionClear)
    {
        ownsClipboard = false;
        clipboardText.clear();
    }
}

void X11WindowSystem::handleExpose(Window& w, _XEvent& e)
{
    const XExposeEvent& expose = reinterpret_cast<XEvent&>(e).xexpose;
    w.listener->windowNeedsDrawing({ expose.x, expose.y, expose.width, expose.height });
}

void X11WindowSystem::handleConfigure(Window& w, _XEvent& e)
{
    const XConfigureEvent& report = reinterpret_cast<XEvent&>(e).xconfigure;
    // Reports of sizes asked for before our latest request are stale:
    // taking them would bounce the window back through old sizes.
    if (report.serial < w.configureSerial)
        return;

    Bounds reported = w.bounds;
    // A zero-sized window is one pixel on the server: keep the asked size then.
    if (!(w.bounds.width == 0 && report.width == 1))
        reported.width = report.width;
    if (!(w.bounds.height == 0 && report.height == 1))
        reported.height = report.height;

    // A real report from inside a window manager's frame gives the place in
    // the frame, and only the new size tells: it comes when the window is
    // resized, the window manager's own report when it is only moved. So a
    // move and resize (by a pager, a tiling key) is told by this one alone.
    const bool inFrame = !report.send_event && w.reparented;
    if (!inFrame)
    {
        reported.x = report.x;
        reported.y = report.y;
    }
    auto shows = [&](const Bounds& b) {
        return inFrame ? b.width == reported.width && b.height == reported.height : b == reported;
    };
    auto answers = [&](const BoundsRequest& r) { return shows(r.bounds) && (r.resizes || !inFrame); };

    // A second answer to a request answered already (a manager may send its
    // own report as well as the server's, in either order), while later ones
    // still wait; unless the first of those asked for the same, as a drag
    // that comes back does: then it answers that one.
    if (w.lastAnswered && !w.unconfirmed.empty() && shows(*w.lastAnswered) && !answers(w.unconfirmed.front()))
        return;

    // Where the server has the window now, unless a later report waits: that
    // one tells instead, as this place may go with its size. One from inside
    // the frame with this same size cannot: it is passed over as telling
    // nothing. Look before asking, and again after, as asking brings in
    // every report made before the answer.
    auto placeOnServer = [&] {
        return !isConfigureQueued(w, report.width, report.height) && rootPositionOf(w.xid, reported.x, reported.y)
               && !isConfigureQueued(w, report.width, report.height);
    };

    // A window manager answers each request in turn, so its answers can
    // trail the program by several requests: one that shows what was asked
    // for before the latest would move the window back, and a window that
    // follows another (an editor and its title bar) would chase it there.
    // Each answer uses up the requests up to the one it answers.
    auto asked = std::find_if(w.unconfirmed.begin(), w.unconfirmed.end(), answers);
    // A place that answers nothing: the window manager's own move, its
    // refusal of a request, or an earlier report sent again late (as at a
    // restack). Serials cannot tell these apart, since every report made
    // once it has seen all requests carries the latest one's. The server can,
    // and its place may be the answer to a request that waits.
    if (asked == w.unconfirmed.end() && !inFrame && reported != w.bounds)
    {
        if (!placeOnServer())
            return;
        asked = std::find_if(w.unconfirmed.begin(), w.unconfirmed.end(), answers);
    }
    if (asked != w.unconfirmed.end())
    {
        const bool latest = asked + 1 == w.unconfirmed.end();
        reported = asked->bounds; // where it was asked to go, also for a report from the frame
        w.unconfirmed.erase(w.unconfirmed.begin(), asked + 1);
        // Once none waits, a report that shows it again is no longer told
        // apart: the window manager keeps the window there, or refuses a
        // later request and tells where the window still is.
        if (latest)
            w.lastAnswered.reset();
        else
        {
            w.lastAnswered = reported;
            return;
        }
    }
    else
    {
        if (inFrame)
        {
            // The same size tells nothing: the frame being built around a
            // new window, which is not yet where it will be, or redecorated.
            if (reported.width == w.bounds.width && reported.height == w.bounds.height)
                return;
            // A size of the window manager's own: the server says where.
            if (!placeOnServer())
                return;
        }
        // the window manager's own decision
        w.unconfirmed.clear();
        w.lastAnswered.reset();
    }

    if (reported != w.bounds)
    {
        w.bounds = reported;
        w.listener->windowBoundsChanged();
    }
}

bool X11WindowSystem::rootPositionOf(unsigned long xid, int& x, int& y) const
{
    ::Window child = 0;
    return XTranslateCoordinates(asDisplay(display), xid, root, 0, 0, &x, &y, &child) != 0;
}

namespace
{
struct ConfigureSearch
{
    ::Window window;
    bool inFrame;
    int width, height;
    bool found;
};

// Looks at each queued event and takes none of them.
Bool noteConfigureOf(Display*, XEvent* event, XPointer arg)
{
    auto* search = reinterpret_cast<ConfigureSearch*>(arg);
    const XConfigureEvent& report = event->xconfigure;
    if (event->type == ConfigureNotify && report.window == search->window
        && !(search->inFrame && !report.send_event && report.width == search->width && report.height == search->height))
        search->found = true;
    return False;
}
} // namespace

bool X11WindowSystem::isConfigureQueued(const Window& w, int width, int height) const
{
    ConfigureSearch search { w.xid, w.reparented, width, height, false };
    XEvent unused;
    XCheckIfEvent(asDisplay(display), &unused, noteConfigureOf, reinterpret_cast<XPointer>(&search));
    return search.found;
}

void X11WindowSystem::passFocusToOwner(const Window& w)
{
    // Without a window manager the focus would fall to the root, and typing
    // would reach no window at all once a dialogue closes.
    const auto* owner = find(w.owner);
    if (owner == nullptr || !owner->visible)
        return;
    Display* dpy = asDisplay(display);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    XWindowAttributes attributes {};
    if (focus == w.xid && XGetWindowAttributes(dpy, owner->xid, &attributes) && attributes.map_state == IsViewable)
        XSetInputFocus(dpy, owner->xid, RevertToParent, CurrentTime);
}

void X11WindowSystem::handleMapped(WindowId id, Window& w)
{
    if (pendingFocus != id || !w.visible)
        return;
    // Under a window manager the window is mapped inside a frame that may
    // not be on the screen yet: then its first exposure tries again.
    Display* dpy = asDisplay(display);
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(dpy, w.xid, &attributes) || attributes.map_state != IsViewable)
        return;
    pendingFocus = 0;
    XSetInputFocus(dpy, w.xid, RevertToParent, CurrentTime);
    XFlush(dpy);
}

void X11WindowSystem::handleReparent(Window& w, _XEvent& e)
{
    const XReparentEvent& reparent = reinterpret_cast<XEvent&>(e).xreparent;
    if (reparent.parent != root)
    {
        w.reparented = true;
        return;
    }
    if (!w.reparented)
        return;
    w.reparented = false;
    w.managed = false;
    w.fullScreenShown = false;

    // The window manager has gone and handed the window back. A manager
    // puts a full-screen window back at the size it had before it became
    // full-screen, which for a window mapped before it was sized is next to
    // nothing: the window keeps the bounds the program gave it instead.
    if (w.fullScreen && w.requested.width > 0 && w.requested.height > 0)
    {
        Display* dpy = asDisplay(display);
        const Bounds before = w.bounds;
        askForBounds(w, w.requested, before);
        XFlush(dpy);
        w.bounds = w.requested;
        if (w.bounds != before)
            w.listener->windowBoundsChanged();
    }
}

void X11WindowSystem::handleProperty(Window& w, _XEvent& e)
{
    const XPropertyEvent& property = reinterpret_cast<XEvent&>(e).xproperty;
    if (property.atom == atom("_NET_WM_STATE"))
    {
        handleFullScreenState(w, e);
        return;
    }
    // The window manager says whether the window is iconic.
    if (property.atom != atom("WM_STATE") || !w.visible)
        return;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool iconic = w.minimised;
    bool managed = false;
    if (XGetWindowProperty(asDisplay(display), w.xid, property.atom, 0, 2, False, AnyPropertyType, &type, &format,
                           &items, &after, &data)
            == Success
        && data != nullptr)
    {
        iconic = readIconicState(format, items, reinterpret_cast<long*>(data), IconicState, iconic);
        managed = format == 32 && items > 0 && reinterpret_cast<long*>(data)[0] != WithdrawnState;
        XFree(data);
    }
    w.managed = managed;
    if (iconic != w.minimised)
    {
        w.minimised = iconic;
        w.listener->windowBoundsChanged();
    }
}

void X11WindowSystem::handleFullScreenState(Window& w, _XEvent& e)
{
    // A window manager's own key or a pager can end the full-screen state we
    // asked for. Only the manager's state after our latest request tells:
    // before it has shown full screen it may not have taken the request on
    // yet, and older notices (the value is read as it is now) answer older
    // requests.
    const XPropertyEvent& property = reinterpret_cast<XEvent&>(e).xproperty;
    if (!w.fullScreen || !w.visible || !(w.reparented || w.managed) || property.serial < w.fullScreenSerial)
        return;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    constexpr long mostStates = 64;
    if (XGetWindowProperty(asDisplay(display), w.xid, property.atom, 0, mostStates, False, AnyPropertyType, &type,
                           &format, &items, &after, &data)
        != Success)
        return;
    const bool shown = typeListOffers(type == XA_ATOM, format, items, reinterpret_cast<long*>(data),
                                      static_cast<long>(atom("_NET_WM_STATE_FULLSCREEN")));
    // No value at all is a state without full screen; a value of another
    // shape, or one cut short, says nothing.
    const bool readable = type == None || (type == XA_ATOM && format == 32 && after == 0);
    if (data != nullptr)
        XFree(data);
    if (shown)
        w.fullScreenShown = true;
    else if (readable && w.fullScreenShown)
    {
        w.fullScreen = false;
        w.fullScreenShown = false;
        w.listener->windowFullScreenLeft();
    }
}

void X11WindowSystem::handleFocus(Window& w, _XEvent& e)
{
    const XFocusChangeEvent& focus = reinterpret_cast<XEvent&>(e).xfocus;
    if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab || focus.detail == NotifyInferior
        || focus.detail == NotifyPointer)
        return;
    keysDown.clear();
    w.listener->windowFocusChanged(focus.type == FocusIn);
}

void X11WindowSystem::handleClientMessage(Window& w, _XEvent& e)
{
    const XClientMessageEvent& message = reinterpret_cast<XEvent&>(e).xclient;
    if (message.message_type == atom("WM_PROTOCOLS") && message.format == 32
        && static_cast<Atom>(message.data.l[0]) == atom("WM_DELETE_WINDOW"))
        w.listener->windowCloseRequested();
}

void X11WindowSystem::handleButton(Window& w, _XEvent& e)
{
    const XButtonEvent& press = reinterpret_cast<XEvent&>(e).xbutton;
    MouseEvent m;
    contentPosition(w, press.x_root, press.y_root, m.x, m.y);
    m.keyModifiers = keyModifiersOf(press.state);
    const unsigned int button = press.button;
    if (button == Button4 || button == Button5)
    {
        if (press.type == ButtonRelease)
            return;
        m.kind = MouseEventKind::wheel;
        m.wheelDelta = button == Button4 ? 1 : -1;
    }
    else
    {
        if (button == Button1)
            m.button = modifier::leftButton;
        else if (button == Button3)
            m.button = modifier::rightButton;
        else if (button == Button2)
            m.button = modifier::middleButton;
        else
            return;
        m.kind = press.type == ButtonPress ? MouseEventKind::down : MouseEventKind::up;
    }
    w.listener->windowMouseEvent(m);
}

void X11WindowSystem::contentPosition(const Window& w, int rootX, int rootY, int& x, int& y) const
{
    // From where the program has put the window, not where the server had it
    // when the event happened: a window the program moves (one dragged by its
    // own bar) gets there later, through a window manager much later, and
    // positions relative to the old place would drag it by the wrong amount.
    x = rootX - w.bounds.x;
    y = rootY - w.bounds.y;
}

void X11WindowSystem::handleMotion(Window& w, _XEvent& e)
{
    XEvent& event = reinterpret_cast<XEvent&>(e);
    Display* dpy = asDisplay(display);
    // Only the latest position of a burst matters; a press or release
    // in between ends the burst, so the order of events is kept.
    while (XEventsQueued(dpy, QueuedAlready) > 0)
    {
        XEvent following;
        XPeekEvent(dpy, &following);
        if (following.type != MotionNotify || following.xmotion.window != w.xid)
            break;
        XNextEvent(dpy, &event);
    }
    MouseEvent m;
    contentPosition(w, event.xmotion.x_root, event.xmotion.y_root, m.x, m.y);
    m.keyModifiers = keyModifiersOf(event.xmotion.state);
    m.kind = (event.xmotion.state & (Button1Mask | Button2Mask | Button3Mask)) != 0 ? MouseEventKind::drag
                                                                                    : MouseEventKind::move;
    w.listener->windowMouseEvent(m);
}

void X11WindowSystem::handleLeave(Window& w, _XEvent& e)
{
    const XCrossingEvent& crossing = reinterpret_cast<XEvent&>(e).xcrossing;
    // While a button is held the window keeps the pointer; it hears
    // of leaving when the grab ends outside it.
    const bool held = (crossing.state & (Button1Mask | Button2Mask | Button3Mask)) != 0;
    if (crossing.detail == NotifyInferior || (held && crossing.mode != NotifyUngrab))
        return;
    MouseEvent m;
    m.kind = MouseEventKind::exit;
    m.x = crossing.x;
    m.y = crossing.y;
    m.keyModifiers = keyModifiersOf(crossing.state);
    w.listener->windowMouseEvent(m);
}

void X11WindowSystem::handleKey(Window& w, _XEvent& e)
{
    XEvent& event = reinterpret_cast<XEvent&>(e);
    Display* dpy = asDisplay(display);
    WindowListener* listener = w.listener;
    char text[16] = {};
    KeySym keySym = 0;
    const int length = XLookupString(&event.xkey, text, sizeof(text), &keySym, nullptr);
    const unsigned int keyCode = event.xkey.keycode;

    KeyEvent k;
    if (IsModifierKey(keySym))
    {
        // The state is from before the event: apply the key's own change.
        unsigned int state = event.xkey.state;
        unsigned int mask = 0;
        switch (keySym)
        {
            case XK_Shift_L:
            case XK_Shift_R: mask = ShiftMask; break;
            case XK_Control_L:
            case XK_Control_R: mask = ControlMask; break;
            case XK_Alt_L:
            case XK_Alt_R:
            case XK_Meta_L:
            case XK_Meta_R: mask = Mod1Mask; break;
            case XK_Super_L:
            case XK_Super_R:
            case XK_Hyper_L:
            case XK_Hyper_R: mask = Mod4Mask; break;
            default: break;
        }
        state = event.type == KeyPress ? (state | mask) : (state & ~mask);
        k.kind = KeyEventKind::modifiersChanged;
        k.keyModifiers = keyModifiersOf(state);
        listener->windowKeyEvent(k);
        return;
    }

    k.keyModifiers = keyModifiersOf(event.xkey.state);
    k.keyCode = x11keys::keyCodeFor(keySym, text, length, (event.xkey.state & ControlMask) != 0);
    if (k.keyCode == 0)
        return;

    if (event.type == KeyPress)
    {
        k.kind = keysDown.count(keyCode) != 0 ? KeyEventKind::repeat : KeyEventKind::down;
        keysDown.insert(keyCode);
    }
    else
    {
        // Servers without detectable auto-repeat send a release and a
        // press with the same time for each repeat: fold them.
        if (XEventsQueued(dpy, QueuedAfterReading) > 0)
        {
            XEvent following;
            XPeekEvent(dpy, &following);
            if (following.type == KeyPress && following.xkey.keycode == keyCode
                && following.xkey.time == event.xkey.time && following.xkey.window == event.xkey.window)
            {
                XNextEvent(dpy, &following);
                k.kind = KeyEventKind::repeat;
                listener->windowKeyEvent(k);
                return;
            }
        }
        keysDown.erase(keyCode);
        k.kind = KeyEventKind::up;
    }
    listener->windowKeyEvent(k);
}

//==============================================================================
// Receiving drops (XDND): the source announces itself, asks at each position
// whether we take its data, and on the drop we convert its selection. The data
// comes later as ordinary events, so the loop never waits for the source.
void X11WindowSystem::sendDragMessage(unsigned long to, const char* type, const long (&data)[5])
{
    Display* dpy = asDisplay(display);
    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.display = dpy;
    message.xclient.window = to;
    message.xclient.message_type = atom(type);
    message.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        message.xclient.data.l[i] = data[i];
    XSendEvent(dpy, to, False, NoEventMask, &message);
    XFlush(dpy);
}

void X11WindowSystem::finishDrop(unsigned long source, unsigned long targetXid, long version, bool accepted)
{
    // Before version 5 the message carries no result.
    const bool result = version >= 5 && accepted;
    sendDragMessage(
        source, "XdndFinished",
        { static_cast<long>(targetXid), result ? 1 : 0, result ? static_cast<long>(atom("XdndActionCopy")) : 0, 0, 0 });
}

bool X11WindowSystem::handleDragMessage(WindowId id, _XEvent& e)
{
    XEvent& event = reinterpret_cast<XEvent&>(e);
    if (event.xclient.format != 32)
        return false;
    Display* dpy = asDisplay(display);
    const Atom type = event.xclient.message_type;
    const long* l = event.xclient.data.l;
    const auto source = static_cast<unsigned long>(l[0]);
    const Window* w = find(id);

    if (type == atom("XdndEnter"))
    {
        // A drop still waiting for its data is given up: its source has moved on.
        if (drag.fetching)
            if (const Window* waiting = find(drag.target))
                finishDrop(drag.source, waiting->xid, drag.version, false);
        drag = {};
        const long version = (l[1] >> 24) & 0xff;
        if (version < 3 || version > 5 || source == 0)
            return true;
        drag.source = source;
        drag.target = id;
        drag.version = version;

        const Atom uriList = atom("text/uri-list");
        if ((l[1] & 1) != 0)
        {
            // More than three types: the whole list is on the source's window.
            Atom actual = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy, source, atom("XdndTypeList"), 0, 1024, False, XA_ATOM, &actual, &format, &items,
                                   &after, &data)
                    == Success
                && data != nullptr)
            {
                drag.offersUriList = typeListOffers(actual == XA_ATOM, format, items, reinterpret_cast<long*>(data),
                                                    static_cast<long>(uriList));
                XFree(data);
            }
        }
        else
        {
            for (int i = 2; i < 5; ++i)
                drag.offersUriList = drag.offersUriList || static_cast<Atom>(l[i]) == uriList;
        }
        return true;
    }

    if (type == atom("XdndPosition"))
    {
        if (source != drag.source || drag.source == 0 || drag.fetching)
            return true;
        drag.target = id;
        drag.rootX = static_cast<int>((static_cast<unsigned long>(l[2]) >> 16) & 0xffff);
        drag.rootY = static_cast<int>(static_cast<unsigned long>(l[2]) & 0xffff);
        drag.accepted = drag.offersUriList;
        // Bit 1: send every position, we keep no rectangle.
        sendDragMessage(source, "XdndStatus",
                        { static_cast<long>(w->xid), (drag.accepted ? 1 : 0) | 2, 0, 0,
                          drag.accepted ? static_cast<long>(atom("XdndActionCopy")) : 0 });
        return true;
    }

    if (type == atom("XdndLeave"))
    {
        if (source == drag.source && !drag.fetching)
            drag = {};
        return true;
    }

    if (type == atom("XdndDrop"))
    {
        if (source == 0)
            return true;
        if (source != drag.source || !drag.accepted || drag.fetching || drag.target != id)
        {
            // Not a drop we agreed to: tell the source at once.
            const bool known = source == drag.source && !drag.fetching;
            finishDrop(source, w->xid, known ? drag.version : 5, false);
            if (known)
                drag = {};
            return true;
        }
        const Atom property = atom("BREVALUNE_DROP");
        XDeleteProperty(dpy, w->xid, property);
        XConvertSelection(dpy, atom("XdndSelection"), atom("text/uri-list"), property, w->xid, static_cast<Time>(l[2]));
        XFlush(dpy);
        drag.fetching = true;
        drag.incremental = false;
        drag.data.clear();
        return true;
    }
    return false;
}

void X11WindowSystem::handleDropData(Window& w, _XEvent& e)
{
    XEvent& event = reinterpret_cast<XEvent&>(e);
    const Atom property = atom("BREVALUNE_DROP");
    bool complete = false, failed = false;

    if (event.type == SelectionNotify)
    {
        if (event.xselection.selection != atom("XdndSelection") || drag.incremental)
            return;
        Atom type = 0;
        if (event.xselection.property == None || !takeTextProperty(w.xid, property, maxDropBytes, drag.data, type))
            failed = true;
        else if (type == atom("INCR"))
            drag.incremental = true; // the pieces follow as new values of the property
        else
            complete = true;
    }
    else if (drag.incremental && event.xproperty.state == PropertyNewValue)
    {
        const size_t before = drag.data.size();
        Atom type = 0;
        const bool taken = takeTextProperty(w.xid, property, maxDropBytes, drag.data, type);
        const auto step = incrementalStep(taken, type == atom("INCR"), before, drag.data.size());
        failed = step == TransferStep::failed;
        complete = step == TransferStep::complete;
    }
    if (!complete && !failed)
        return;

    if (failed)
        XDeleteProperty(asDisplay(display), w.xid, property);
    const Drag done = std::move(drag);
    drag = {};
    const auto paths = failed ? std::vector<std::string> {} : parseUriList(done.data);

    // The source hears first: a listener may run a modal loop.
    finishDrop(done.source, w.xid, done.version, !paths.empty());

    if (paths.empty() || w.listener == nullptr)
        return;
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(asDisplay(display), root, w.xid, done.rootX, done.rootY, &x, &y, &child);
    w.listener->windowFilesDropped(x, y, paths);
}

//==============================================================================
void X11WindowSystem::setClipboardText(const std::string& text)
{
    Display* dpy = asDisplay(display);
    clipboardText = text;
    XSetSelectionOwner(dpy, atom("CLIPBOARD"), clipboardWindow, CurrentTime);
    ownsClipboard = XGetSelectionOwner(dpy, atom("CLIPBOARD")) == clipboardWindow;
    XFlush(dpy);
}

void X11WindowSystem::handleSelectionRequest(_XEvent& e)
{
    XEvent& event = reinterpret_cast<XEvent&>(e);
    Display* dpy = asDisplay(display);
    const XSelectionRequestEvent& request = event.xselectionrequest;

    XEvent reply {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = dpy;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;

    // Old clients name no property: the target is used then.
    const Atom property = request.property != None ? request.property : request.target;
    const Atom targets = atom("TARGETS");
    const Atom utf8 = atom("UTF8_STRING");
    const Atom text = atom("TEXT");

    // Without the big-requests extension a property is limited to one request;
    // larger text is refused rather than sent in increments.
    const size_t maxBytes =
        static_cast<size_t>(XExtendedMaxRequestSize(dpy) > 0 ? XExtendedMaxRequestSize(dpy) : XMaxRequestSize(dpy)) * 4
        - 1024;

    if (ownsClipboard && request.selection == atom("CLIPBOARD") && request.requestor != 0)
    {
        if (request.target == targets)
        {
            const Atom offered[] = { targets, utf8, XA_STRING, text };
            XChangeProperty(dpy, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 4);
            reply.xselection.property = property;
        }
        else if ((request.target == utf8 || request.target == XA_STRING || request.target == text)
                 && clipboardText.size() <= maxBytes)
        {
            const Atom type = request.target == text ? utf8 : request.target;
            XChangeProperty(dpy, request.requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(clipboardText.data()),
                            static_cast<int>(clipboardText.size()));
            reply.xselection.property = property;
        }
    }

    XSendEvent(dpy, request.requestor, False, NoEventMask, &reply);
    XFlush(dpy);
}

// Appends the property's bytes (deleting it); false when it is not text or
// would pass the cap, which is checked before the bytes are fetched. An INCR
// property is deleted, which starts an incremental transfer.
bool X11WindowSystem::takeTextProperty(unsigned long window, unsigned long property, size_t cap, std::string& into,
                                       unsigned long& type)
{
    Display* dpy = asDisplay(display);
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Atom actualType = 0;
    if (XGetWindowProperty(dpy, window, property, 0, 0, False, AnyPropertyType, &actualType, &format, &items, &after,
                           &data)
        != Success)
        return false;
    type = actualType;
    if (data != nullptr)
        XFree(data);
    data = nullptr;
    if (actualType == atom("INCR"))
    {
        XDeleteProperty(dpy, window, property);
        return true;
    }
    if (!textValueFits(format, after, into.size(), cap))
        return false;
    bool ok = false;
    if (XGetWindowProperty(dpy, window, property, 0, static_cast<long>((after + 3) / 4), True, AnyPropertyType,
                           &actualType, &format, &items, &after, &data)
        == Success)
        ok = appendTextValue(into, cap, format, after, data, items);
    if (data != nullptr)
        XFree(data);
    return ok;
}

bool X11WindowSystem::readClipboard(unsigned long target, std::string& text, bool& timedOut)
{
    timedOut = false;
    Display* dpy = asDisplay(display);
    const Atom property = atom("BREVALUNE_CLIPBOARD");
    XDeleteProperty(dpy, clipboardWindow, property);
    XConvertSelection(dpy, atom("CLIPBOARD"), target, property, clipboardWindow, CurrentTime);
    XFlush(dpy);

    // The whole transfer must finish within the time-out. Only the events of
    // the transfer are taken; the others stay queued for the loop.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(clipboardTimeoutMs);
    auto waitFor = [&](int type, XEvent& event, auto&& wanted) {
        for (;;)
        {
            while (XCheckTypedWindowEvent(dpy, clipboardWindow, type, &event))
                if (wanted(event))
                    return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
            {
                timedOut = true;
                return false;
            }
            pollfd fd { ConnectionNumber(dpy), POLLIN, 0 };
            ::poll(&fd, 1, static_cast<int>(left));
            XEventsQueued(dpy, QueuedAfterReading);
        }
    };

    auto takeProperty = [&](std::string& into, Atom& type) {
        return takeTextProperty(clipboardWindow, property, maxClipboardBytes, into, type);
    };

    XEvent event {};
    if (!waitFor(SelectionNotify, event, [](XEvent&) { return true; }) || event.xselection.property == None)
        return false;

    // The owner's write of the property was announced before its answer:
    // that notice must not count as the first piece of a transfer.
    XEvent stale;
    while (XCheckTypedWindowEvent(dpy, clipboardWindow, PropertyNotify, &stale))
    {}

    std::string received;
    Atom type = 0;
    bool ok = takeProperty(received, type);
    if (ok && type == atom("INCR"))
    {
        // Larger text comes in pieces, each announced by a new property value;
        // an empty piece ends it.
        auto newValue = [&](XEvent& e) {
            return e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
        };
        for (;;)
        {
            const size_t before = received.size();
            const bool taken = waitFor(PropertyNotify, event, newValue) && takeProperty(received, type);
            // a piece that announces another INCR is no text: the transfer failed
            const auto step = incrementalStep(taken, taken && type == atom("INCR"), before, received.size());
            if (step == TransferStep::failed)
                ok = false;
            if (step != TransferStep::more)
                break;
        }
    }
    XDeleteProperty(dpy, clipboardWindow, property);
    XFlush(dpy);
    if (ok)
        text = std::move(received);
    return ok;
}

std::string X11WindowSystem::getClipboardText()
{
    Display* dpy = asDisplay(display);
    const ::Window owner = XGetSelectionOwner(dpy, atom("CLIPBOARD"));
    if (owner == clipboardWindow && ownsClipboard)
        return clipboardText;
    if (owner == None)
        return {};

    std::string text;
    // Plain STRING only when the owner refused UTF-8; a silent owner costs one time-out.
    bool timedOut = false;
    if (readClipboard(atom("UTF8_STRING"), text, timedOut))
        return text;
    if (!timedOut && readClipboard(XA_STRING, text, timedOut))
        return text;
    return {};
}

} // namespace platform::window
