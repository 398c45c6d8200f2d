#pragma once

#include "library/gui/Component.h"
#include "platform/window/X11WindowSystem.h"
#include "tests/support/MessagePump.h"
#include "tests/support/XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace x11test
{

/** The window system the library uses, when it is the X11 one on our Xvfb. */
inline platform::window::X11WindowSystem* libraryWindowSystem()
{
    return dynamic_cast<platform::window::X11WindowSystem*>(&platform::window::getWindowSystem());
}

/** Empty when the X11 tests can run, else why not (for a visible skip). */
inline std::string whyX11IsUnavailable()
{
    auto& server = testsupport::XvfbServer::shared();
    if (!server.isRunning())
        return "X11 tests need Xvfb: " + server.getFailure();
    if (libraryWindowSystem() == nullptr)
        return "the library did not choose the X11 window system on " + server.getDisplayName();
    return {};
}

/** The test's own connection to the Xvfb, as another client (or the user's
    hands) would have: it injects input through XTEST and reads pixels. */
class Connection
{
public:
    Connection()
    {
        // Never the display of whoever runs the tests.
        auto& server = testsupport::XvfbServer::shared();
        if (server.isRunning())
            dpy = XOpenDisplay(server.getDisplayName().c_str());
    }
    ~Connection()
    {
        if (dpy != nullptr)
            XCloseDisplay(dpy);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return dpy != nullptr; }
    Display* display() const { return dpy; }

    /** The X window behind a component on the desktop. */
    static ::Window windowOf(const VOKA::Component& c)
    {
        auto* system = libraryWindowSystem();
        return system != nullptr ? system->getNativeWindow(c.getNativeWindowHandle()) : 0;
    }

    bool isViewable(::Window w) const
    {
        XWindowAttributes a {};
        return w != 0 && XGetWindowAttributes(dpy, w, &a) != 0 && a.map_state == IsViewable;
    }

    /** The client window a window manager calls active (_NET_ACTIVE_WINDOW), or 0. */
    ::Window activeWindow() const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ::Window active = 0;
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                               AnyPropertyType, &type, &format, &count, &after, &data)
                == Success
            && data != nullptr && count == 1 && format == 32)
            active = static_cast<::Window>(reinterpret_cast<unsigned long*>(data)[0]);
        if (data != nullptr)
            XFree(data);
        return active;
    }

    /** Asks the client to close the window, as a window manager does for
        its close key or its frame's close button: WM_DELETE_WINDOW in a
        WM_PROTOCOLS client message, on the server when this returns. */
    void askToClose(::Window w) const
    {
        XEvent close {};
        close.xclient.type = ClientMessage;
        close.xclient.window = w;
        close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, w, False, NoEventMask, &close);
        XSync(dpy, False);
    }

    /** True while the window is a viewable child of the root; safe for a
        window the client has destroyed meanwhile. */
    bool isShownTopLevel(::Window w) const
    {
        ::Window r = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        bool found = false;
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &r, &parent, &kids, &n))
            for (unsigned int i = 0; i < n; ++i)
                found = found || kids[i] == w;
        if (kids != nullptr)
            XFree(kids);
        return found && isViewable(w);
    }

    /** Where the server has the window's top-left corner on the screen. */
    bool screenOrigin(::Window w, int& screenX, int& screenY) const
    {
        ::Window child = 0;
        return w != 0 && XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &screenX, &screenY, &child) != 0;
    }

    /** Makes sure the server has done everything the library asked of it. */
    static void syncLibrary()
    {
        if (auto* system = libraryWindowSystem())
            XSync(system->getDisplay(), False);
    }

    /** w x h pixels of a window (or the root) as 0xffRRGGBB words; empty on failure. */
    std::vector<uint32_t> readPixels(::Window w, int x, int y, int width, int height) const
    {
        std::vector<uint32_t> pixels;
        XImage* image =
            XGetImage(dpy, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
            {
                const unsigned long p = XGetPixel(image, col, row);
                pixels.push_back(0xff000000u | channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8
                                 | channel(p, image->blue_mask));
            }
        XDestroyImage(image);
        return pixels;
    }

    // Each injected event is on the server when the call returns: only then
    // does a round trip of the library's own connection bring its events
    // (the server may serve the library's connection first).
    void motion(int screenX, int screenY)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), screenX, screenY, CurrentTime);
        XSync(dpy, False);
        lastX = screenX;
        lastY = screenY;
    }

    /** Where the last injected motion put the pointer. */
    int lastMotionX() const { return lastX; }
    int lastMotionY() const { return lastY; }

    void button(unsigned int xButton, bool down)
    {
        XTestFakeButtonEvent(dpy, xButton, down ? True : False, CurrentTime);
        XSync(dpy, False);
    }

    /** False when the keyboard map has no key for the sym. */
    bool key(KeySym sym, bool down)
    {
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        if (code == 0)
            return false;
        XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
        XSync(dpy, False);
        return true;
    }

private:
    Display* dpy = nullptr;
    int lastX = -1, lastY = -1;

    static uint32_t channel(unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        unsigned long value = (pixel & mask) >> shift;
        unsigned long top = mask >> shift;
        // Scale narrower channels up to eight bits.
        return static_cast<uint32_t>(top == 0xff ? value : value * 255 / top);
    }
};

/** Pumps the application's message loop until every event the server has
    sent the library is handled (a bounded wait, never a fixed sleep); false
    when they do not drain within the wait limit. */
inline bool drainLibraryEvents(testsupport::MessagePump& pump)
{
    pump.advance(20);
    Connection::syncLibrary();
    Display* library = libraryWindowSystem()->getDisplay();
    if (!pump.runUntil([library] { return XEventsQueued(library, QueuedAlready) == 0; }))
        return false;
    pump.dispatchPending();
    Connection::syncLibrary();
    return true;
}

/** Pumps the application's message loop, without moving the virtual clock,
    until the condition holds once the server has answered the test's
    connection and the library has read what it was sent; false after the
    wait limit. */
inline bool pumpUntilSynced(testsupport::MessagePump& pump, Display* test, const std::function<bool()>& condition)
{
    return pump.runUntil([&] {
        XSync(test, False);
        Connection::syncLibrary();
        return condition();
    });
}

/** The first type the window tells a window manager it has
    ("_NET_WM_WINDOW_TYPE_DIALOG" ...); empty when it names none. */
inline std::string windowTypeOf(Display* dpy, ::Window w)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), 0, 8, False, XA_ATOM, &type, &format,
                           &count, &after, &data)
            == Success
        && data != nullptr && count > 0 && format == 32)
        if (char* text = XGetAtomName(dpy, static_cast<Atom>(reinterpret_cast<unsigned long*>(data)[0])))
        {
            name = text;
            XFree(text);
        }
    if (data != nullptr)
        XFree(data);
    return name;
}

} // namespace x11test
