#include "platform/window/X11WindowSystem.h"
#include "tests/support/WaitLimit.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/PeerTools.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h> // a hook before each flush
#undef min
#undef max
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

using namespace platform::window;
using platform::events::Event;

namespace platform::window
{
// so that a failed comparison names the places
inline std::ostream& operator<<(std::ostream& os, const Bounds& b)
{
    return os << b.x << "," << b.y << " " << b.width << "x" << b.height;
}
} // namespace platform::window

namespace
{

struct RecordingListener : WindowListener
{
    std::vector<MouseEvent> mouse;
    std::vector<KeyEvent> keys;
    std::vector<bool> focus;
    std::vector<Bounds> drawn;
    int boundsChanges = 0;
    int closeRequests = 0;
    std::thread::id lastThread;

    void windowMouseEvent(const MouseEvent& e) override
    {
        mouse.push_back(e);
        lastThread = std::this_thread::get_id();
    }
    void windowKeyEvent(const KeyEvent& e) override { keys.push_back(e); }
    void windowBoundsChanged() override { ++boundsChanges; }
    void windowFocusChanged(bool gained) override { focus.push_back(gained); }
    void windowNeedsDrawing(const Bounds& area) override { drawn.push_back(area); }
    void windowFilesDropped(int, int, const std::vector<std::string>&) override {}
    void windowCloseRequested() override { ++closeRequests; }
};

class X11WindowSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& server = testsupport::XvfbServer::shared();
        SKIP_UNLESS_PEER_TOOL(server.isRunning(), "X11 tests need Xvfb: " + server.getFailure());
        system = X11WindowSystem::open(server.getDisplayName().c_str());
        ASSERT_NE(system, nullptr);
        dpy = reinterpret_cast<Display*>(system->getDisplay());
        queue = platform::events::createPollingQueue(system.get());
    }

    void TearDown() override
    {
        queue.reset();
        system.reset();
    }

    /** Serves the connection until the condition holds; false after the limit. */
    bool pumpUntil(const std::function<bool()>& condition, int limitMs = testsupport::waitLimitMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            Event e;
            queue->next(e, 20);
        }
        return true;
    }

    /** Handles every event the server has sent so far: once another
        connection is synced, all that its requests caused. */
    void handlePending()
    {
        XSync(dpy, False);
        while (system->dispatchPending())
        {}
    }

    /** Where the server has the window on the screen, with its size. */
    Bounds serverBounds(WindowId id)
    {
        const ::Window xid = system->getNativeWindow(id);
        XWindowAttributes a {};
        XGetWindowAttributes(dpy, xid, &a);
        Bounds b { 0, 0, a.width, a.height };
        ::Window child = 0;
        XTranslateCoordinates(dpy, xid, DefaultRootWindow(dpy), 0, 0, &b.x, &b.y, &child);
        return b;
    }

    bool isViewable(WindowId id)
    {
        XWindowAttributes a {};
        return XGetWindowAttributes(dpy, system->getNativeWindow(id), &a) && a.map_state == IsViewable;
    }

    WindowId showWindow(RecordingListener& listener, const Bounds& bounds)
    {
        const WindowId id = system->createWindow("test", 0, &listener);
        system->setBounds(id, bounds);
        system->setVisible(id, true);
        EXPECT_TRUE(pumpUntil([&] { return isViewable(id); }));
        return id;
    }

    void fakeKey(KeySym sym, bool down)
    {
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        ASSERT_NE(code, 0) << "no key for keysym " << sym;
        XTestFakeKeyEvent(dpy, code, down, CurrentTime);
        XFlush(dpy);
    }

    void fakeButton(unsigned int button, bool down)
    {
        XTestFakeButtonEvent(dpy, button, down, CurrentTime);
        XFlush(dpy);
    }

    void fakeMotion(int x, int y)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
        XFlush(dpy);
    }

    struct Managed;

    /** Shows the window at the place under the stand-in window manager, with
        what that sends handled, and logs each place it is taken to after. */
    void manage(Managed& w, const Bounds& place, bool framed = true);

    std::unique_ptr<X11WindowSystem> system;
    std::unique_ptr<platform::events::EventQueue> queue;
    Display* dpy = nullptr;
};

std::vector<uint32_t> pattern(int w, int h)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y * w + x)] =
                0xff000000u | uint32_t(x * 3 & 0xff) << 16 | uint32_t(y * 5 & 0xff) << 8 | uint32_t((x * 7 + y) & 0xff);
    return pixels;
}

//==============================================================================
class X11BlitTest : public X11WindowSystemTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(X11BlitTest, BlittedPixelsReadBackEqual)
{
    system->setUseSharedMemory(GetParam());
    RecordingListener listener;
    const WindowId id = showWindow(listener, { 40, 30, 64, 48 });
    const ::Window xid = system->getNativeWindow(id);

    // A whole frame, then a part taken from the middle of a wider buffer.
    const auto frame = pattern(64, 48);
    system->blit(id, 0, 0, frame.data(), 64, 48, 64 * 4);
    std::vector<uint32_t> wide(100 * 30, 0xff123456u);
    for (int y = 5; y < 15; ++y)
        for (int x = 20; x < 40; ++x)
            wide[static_cast<size_t>(y * 100 + x)] = 0xff00ff00u | uint32_t(x);
    system->blit(id, 10, 7, wide.data() + 5 * 100 + 20, 20, 10, 100 * 4);
    XSync(dpy, False);

    XImage* image = XGetImage(dpy, xid, 0, 0, 64, 48, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int mismatches = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
        {
            uint32_t expected = frame[static_cast<size_t>(y * 64 + x)];
            if (x >= 10 && x < 30 && y >= 7 && y < 17)
                expected = 0xff00ff00u | uint32_t(x - 10 + 20);
            const auto got = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffffu;
            if (got != (expected & 0xffffffu) && mismatches++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " != " << expected;
        }
    XDestroyImage(image);
    EXPECT_EQ(mismatches, 0);
    if (GetParam() && !system->canUseSharedMemory())
        std::cout << "[   NOTE   ] the server refused shared memory: the plain path was tested\n";
}

INSTANTIATE_TEST_SUITE_P(SharedMemoryAndPlain, X11BlitTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "XShm" : "XPutImage"; });

//==============================================================================
TEST_F(X11WindowSystemTest, WindowIsUndecoratedTitledAndAsksForCloseRequests)
{
    RecordingListener listener;
    const WindowId id = system->createWindow("Mix \xc3\xa9", 0, &listener);
    const ::Window xid = system->getNativeWindow(id);

    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy, xid, XInternAtom(dpy, "_MOTIF_WM_HINTS", False), 0, 5, False, AnyPropertyType,
                                 &type, &format, &items, &after, &data),
              Success);
    ASSERT_EQ(items, 5u);
    EXPECT_EQ(reinterpret_cast<long*>(data)[0], 2) << "decorations given";
    EXPECT_EQ(reinterpret_cast<long*>(data)[2], 0) << "none of them";
    XFree(data);

    ASSERT_EQ(XGetWindowProperty(dpy, xid, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 64, False, AnyPropertyType,
                                 &type, &format, &items, &after, &data),
              Success);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), items), "Mix \xc3\xa9");
    XFree(data);

    // A window manager's close button, as a client message from another client.
    Display* other = XOpenDisplay(testsupport::XvfbServer::shared().getDisplayName().c_str());
    ASSERT_NE(other, nullptr);
    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = xid;
    close.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
    XSendEvent(other, xid, False, NoEventMask, &close);
    XFlush(other);
    EXPECT_TRUE(pumpUntil([&] { return listener.closeRequests == 1; }));
    XCloseDisplay(other);
    system->destroyWindow(id);
    EXPECT_FALSE(system->isValidWindow(id));
}

TEST_F(X11WindowSystemTest, BoundsMapAndStackingFollowTheServer)
{
    RecordingListener back, front;
    const WindowId a = showWindow(back, { 100, 100, 200, 150 });
    const WindowId b = showWindow(front, { 150, 120, 200, 150 });
    EXPECT_EQ(system->getBounds(a), (Bounds { 100, 100, 200, 150 }));
    EXPECT_EQ(system->windowAt(160, 130), b) << "the later window is on top";
    EXPECT_EQ(system->windowAt(110, 110), a);
    EXPECT_EQ(system->windowAt(5, 5), 0u);
    EXPECT_EQ(system->getFrontWindow(), b);

    system->toBehind(b, a);
    XSync(dpy, False);
    EXPECT_EQ(system->windowAt(160, 130), a);
    EXPECT_TRUE(system->toFront(b, true));
    XSync(dpy, False);
    EXPECT_EQ(system->windowAt(160, 130), b);
    EXPECT_TRUE(pumpUntil([&] { return system->getFocusWindow() == b && !front.focus.empty(); }));

    system->setBounds(a, { 10, 20, 30, 40 });
    XSync(dpy, False);
    XWindowAttributes attributes {};
    XGetWindowAttributes(dpy, system->getNativeWindow(a), &attributes);
    EXPECT_EQ(attributes.x, 10);
    EXPECT_EQ(attributes.width, 30);

    EXPECT_TRUE(pumpUntil([&] { return !back.drawn.empty(); })) << "a mapped window is asked to draw";

    // A window manager iconifies the window, then restores it.
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    for (long state : { long(IconicState), long(NormalState) })
    {
        const int changesBefore = back.boundsChanges;
        const long value[2] = { state, 0 };
        XChangeProperty(dpy, system->getNativeWindow(a), wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value), 2);
        XFlush(dpy);
        EXPECT_TRUE(pumpUntil([&] { return back.boundsChanges > changesBefore; }));
        EXPECT_EQ(system->isMinimised(a), state == IconicState);
    }

    system->setVisible(a, false);
    EXPECT_TRUE(pumpUntil([&] { return !isViewable(a); }));
    EXPECT_FALSE(system->isVisible(a));
}

TEST_F(X11WindowSystemTest, AWindowInsideAFrameIsFoundByItsFrameInTheStackingOrder)
{
    RecordingListener back, front;
    const WindowId a = showWindow(back, { 100, 100, 200, 150 });
    const WindowId b = showWindow(front, { 150, 120, 200, 150 });

    // What a window manager does: b goes into a frame of its own, and the
    // frame is the root's child that is stacked, above a.
    const ::Window root = DefaultRootWindow(dpy);
    const ::Window frame = XCreateSimpleWindow(dpy, root, 140, 100, 220, 180, 0, 0, 0);
    XReparentWindow(dpy, system->getNativeWindow(b), frame, 10, 20);
    XMapRaised(dpy, frame);
    XSync(dpy, False);

    EXPECT_EQ(system->getFrontWindow(), b);
    EXPECT_EQ(system->windowAt(160, 130), b);

    XRaiseWindow(dpy, system->getNativeWindow(a));
    XSync(dpy, False);
    EXPECT_EQ(system->getFrontWindow(), a);
    EXPECT_EQ(system->windowAt(160, 130), a);

    system->destroyWindow(b);
    XDestroyWindow(dpy, frame);
    XSync(dpy, False);
}

/** A window manager on its own connection, as small as these tests need. It
    carries out one window's requests to move and resize itself, so the
    server's reports are what a real one makes. Framed (as openbox does) it
    puts the window in a frame, moves the frame and resizes the window in
    it; unframed (as metacity does with an undecorated window) it moves and
    resizes the window on the root. Its own report, with the place on the
    screen, goes out only when asked for: a window manager sends one after a
    move without a resize, and openbox none for a move and resize. */
class StandInWindowManager
{
public:
    static constexpr int border = 4, titleBar = 20;

    /** How it tells the window that it carried out a request. */
    enum class Reports
    {
        ownForMovesOnly, // its own report only for a move without a resize (openbox)
        ownThenServers,  // its own report for each, before the server's
        serversThenOwn,  // its own report for each, after the server's (metacity for moves)
    };

    StandInWindowManager(::Window client, const Bounds& place, bool framed = true)
        : wm(XOpenDisplay(testsupport::XvfbServer::shared().getDisplayName().c_str())), client(client)
    {
        if (wm == nullptr)
            return;
        if (!framed)
        {
            // each test has a server of its own: nothing else redirects the root
            XSelectInput(wm, DefaultRootWindow(wm), SubstructureRedirectMask);
            XSync(wm, False);
            return;
        }
        frame = XCreateSimpleWindow(wm, DefaultRootWindow(wm), place.x - border, place.y - titleBar,
                                    static_cast<unsigned>(place.width + 2 * border),
                                    static_cast<unsigned>(place.height + titleBar + border), 0, 0, 0);
        // the window's own requests to move and resize come here instead
        XSelectInput(wm, frame, SubstructureRedirectMask);
        XReparentWindow(wm, client, frame, border, titleBar);
        XMapWindow(wm, frame);
        XSync(wm, False);
    }

    ~StandInWindowManager()
    {
        if (wm == nullptr)
            return;
        if (frame != 0)
            XDestroyWindow(wm, frame);
        XCloseDisplay(wm);
    }

    bool isOpen() const { return wm != nullptr; }

    /** The window's requests that reached it since the last call, oldest first. */
    std::vector<Bounds> takeRequests()
    {
        XSync(wm, False);
        std::vector<Bounds> requests;
        while (XPending(wm) > 0)
        {
            XEvent e;
            XNextEvent(wm, &e);
            const XConfigureRequestEvent& r = e.xconfigurerequest;
            if (e.type == ConfigureRequest && r.window == client)
                requests.push_back({ r.x, r.y, r.width, r.height });
        }
        return requests;
    }

    /** Puts the window there on the screen, and tells it so with its own
        report when asked to, after the server's or before it. */
    void place(const Bounds& b, bool report, bool reportFirst = false)
    {
        if (report && reportFirst)
            tell(b);
        if (frame != 0)
        {
            XMoveResizeWindow(wm, frame, b.x - border, b.y - top, static_cast<unsigned>(b.width + 2 * border),
                              static_cast<unsigned>(b.height + top + border));
            XResizeWindow(wm, client, static_cast<unsigned>(b.width), static_cast<unsigned>(b.height));
        }
        else
        {
            XMoveResizeWindow(wm, client, b.x, b.y, static_cast<unsigned>(b.width), static_cast<unsigned>(b.height));
        }
        if (report && !reportFirst)
            tell(b);
        XSync(wm, False);
    }

    /** Gives the frame a taller title bar: the window goes down in the frame
        by that much, which the server reports from inside the frame with
        the window's size unchanged. The frame goes up as much when the
        window is to stay where it is on the screen. */
    void redecorate(const Bounds& current, int taller, bool keepPlace)
    {
        top += taller;
        XMoveWindow(wm, client, border, top);
        const auto width = static_cast<unsigned>(current.width + 2 * border),
                   height = static_cast<unsigned>(current.height + top + border);
        if (keepPlace)
            XMoveResizeWindow(wm, frame, current.x - border, current.y - top, width, height);
        else
            XResizeWindow(wm, frame, width, height);
        XSync(wm, False);
    }

    /** Its own report alone: where the window is, as after a request it refused. */
    void tell(const Bounds& b)
    {
        sendOwnReport(wm, client, b);
        XSync(wm, False);
    }

    /** A window manager's own report of where a window is on the screen. */
    static void sendOwnReport(Display* wm, ::Window client, const Bounds& b)
    {
        XEvent e {};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.event = e.xconfigure.window = client;
        e.xconfigure.x = b.x;
        e.xconfigure.y = b.y;
        e.xconfigure.width = b.width;
        e.xconfigure.height = b.height;
        XSendEvent(wm, client, False, StructureNotifyMask, &e);
    }

    /** Carries out each request as asked, and tells it as a window manager of that kind does. */
    void answer(const std::vector<Bounds>& requests, Bounds& current, Reports reports = Reports::ownForMovesOnly)
    {
        for (const auto& b : requests)
        {
            const bool moveOnly = b.width == current.width && b.height == current.height;
            place(b, moveOnly || reports != Reports::ownForMovesOnly, reports == Reports::ownThenServers);
            current = b;
        }
    }

private:
    Display* wm = nullptr;
    ::Window client = 0;
    ::Window frame = 0;
    int top = titleBar; // the window's place in the frame below its top edge
};

struct BoundsLog : RecordingListener
{
    std::function<void()> changed;
    void windowBoundsChanged() override
    {
        RecordingListener::windowBoundsChanged();
        if (changed)
            changed();
    }
};

struct X11WindowSystemTest::Managed
{
    BoundsLog listener;
    WindowId id {};
    std::optional<StandInWindowManager> wm;
    std::vector<Bounds> seen;
};

void X11WindowSystemTest::manage(Managed& w, const Bounds& place, bool framed)
{
    w.id = showWindow(w.listener, place);
    w.wm.emplace(system->getNativeWindow(w.id), place, framed);
    ASSERT_TRUE(w.wm->isOpen());
    handlePending();
    ASSERT_EQ(system->getBounds(w.id), place);
    w.listener.changed = [this, &w] { w.seen.push_back(system->getBounds(w.id)); };
}

// The program drags its window by its own bar faster than the window manager
// answers; each answer comes after the program has asked for the last place.
// None of them may move the window back, also when the drag comes back to a
// place it passed (A, B, A), and a move of the window manager's own is taken.
// Some window managers tell each request twice, with their own report and the
// server's, in either order.
TEST_F(X11WindowSystemTest, AWindowManagersAnswersThatTrailBehindTheProgramDoNotMoveTheWindowBack)
{
    using Reports = StandInWindowManager::Reports;
    const Bounds a { 310, 210, 200, 150 }, b { 320, 220, 200, 150 }, c { 330, 230, 200, 150 };
    // the same places, each with a size of its own
    const Bounds aSized { 310, 210, 240, 170 }, bSized { 320, 220, 280, 190 };
    struct Case
    {
        const char* what;
        bool framed;
        Reports reports;
        std::vector<Bounds> steps;
    };
    const Case cases[] = {
        { "A, B, C", true, Reports::ownForMovesOnly, { a, b, c } },
        { "A, B, A", true, Reports::ownForMovesOnly, { a, b, a } },
        { "A, B, A unframed, its own report then the server's", false, Reports::ownThenServers, { a, b, a } },
        { "A, B, A unframed, the server's report then its own", false, Reports::serversThenOwn, { a, b, a } },
        { "A, B, A resized, its own report then the server's",
          true,
          Reports::ownThenServers,
          { aSized, bSized, aSized } },
        { "A, B, A resized, the server's report then its own",
          true,
          Reports::serversThenOwn,
          { aSized, bSized, aSized } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        const Bounds placed { 300, 200, 200, 150 };
        Managed w;
        ASSERT_NO_FATAL_FAILURE(manage(w, placed, k.framed));

        for (const auto& step : k.steps)
            system->setBounds(w.id, step);
        XSync(dpy, False);
        const auto requests = w.wm->takeRequests();
        ASSERT_EQ(requests, k.steps);
        Bounds current = placed;
        w.wm->answer(requests, current, k.reports);
        handlePending();
        EXPECT_EQ(w.seen, std::vector<Bounds> {}) << "a late answer moved the window back";
        EXPECT_EQ(system->getBounds(w.id), k.steps.back());

        // then moves it itself
        const Bounds moved { 50, 60, current.width, current.height };
        w.wm->place(moved, true);
        handlePending();
        EXPECT_EQ(w.seen, std::vector<Bounds> { moved });

        system->destroyWindow(w.id);
        XSync(dpy, False);
    }
}

// A window manager refuses a move (the window is maximised, or kept on the
// screen) and tells the window where it still is. That place is taken, also
// when the program had asked for it just before.
TEST_F(X11WindowSystemTest, ARequestTheWindowManagerRefusesLeavesTheWindowWhereItIs)
{
    for (const bool framed : { true, false })
    {
        SCOPED_TRACE(framed ? "framed" : "unframed");
        BoundsLog listener;
        const Bounds first { 100, 100, 200, 150 };
        const WindowId id = showWindow(listener, first);
        StandInWindowManager wm(system->getNativeWindow(id), first, framed);
        ASSERT_TRUE(wm.isOpen());

        // the window manager maximises it, and the program asks for that place
        const Bounds maximised { 0, 0, 500, 400 };
        wm.place(maximised, true);
        handlePending();
        ASSERT_EQ(system->getBounds(id), maximised);
        system->setBounds(id, maximised);
        XSync(dpy, False);
        Bounds current = maximised;
        wm.answer(wm.takeRequests(), current);
        handlePending();
        ASSERT_EQ(system->getBounds(id), maximised);

        const Bounds moved { 130, 130, 500, 400 };
        system->setBounds(id, moved);
        XSync(dpy, False);
        ASSERT_EQ(wm.takeRequests(), std::vector<Bounds> { moved });
        wm.tell(maximised);
        handlePending();
        EXPECT_EQ(system->getBounds(id), maximised) << "the refused place was kept";

        system->destroyWindow(id);
        XSync(dpy, False);
    }
}

// A pager or a tiling key moves and resizes the window in one step, and the
// window manager tells it only by the server's report from inside its frame.
// The window is where the window manager put it, and a click on the screen
// lands at the place in the window under the pointer.
TEST_F(X11WindowSystemTest, AMoveAndResizeToldOnlyFromInsideTheFrameMovesTheWindowAndWhereItsClicksLand)
{
    BoundsLog listener;
    const Bounds first { 40, 40, 600, 400 };
    const WindowId id = showWindow(listener, first);
    StandInWindowManager wm(system->getNativeWindow(id), first);
    ASSERT_TRUE(wm.isOpen());
    Bounds current = first;

    // the program's own move, as by its bar, answered with the window manager's report
    const Bounds dragged { 140, 140, 600, 400 };
    system->setBounds(id, dragged);
    XSync(dpy, False);
    wm.answer(wm.takeRequests(), current);
    handlePending();
    ASSERT_EQ(system->getBounds(id), dragged);

    const Bounds snapped { 290, 190, 500, 300 };
    wm.place(snapped, false);
    EXPECT_TRUE(pumpUntil([&] { return system->getBounds(id) == snapped; }))
        << "the window is still taken to be at " << ::testing::PrintToString(system->getBounds(id));

    listener.mouse.clear();
    fakeMotion(snapped.x + 210, snapped.y + 9);
    fakeButton(1, true);
    fakeButton(1, false);
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(listener.mouse.begin(), listener.mouse.end(),
                           [](const MouseEvent& m) { return m.kind == MouseEventKind::down; });
    }));
    for (const auto& m : listener.mouse)
        if (m.kind == MouseEventKind::down)
        {
            EXPECT_EQ(m.x, 210);
            EXPECT_EQ(m.y, 9);
        }

    system->destroyWindow(id);
    XSync(dpy, False);
}

// The program asks for one size, then another at the same place; the window
// manager then gives the window the first size again of its own accord. That
// size is taken, whether the window manager answered each request at once or
// both late.
TEST_F(X11WindowSystemTest, AResizeByTheWindowManagerBackToASizeAskedForEarlierIsTaken)
{
    for (const bool late : { false, true })
    {
        SCOPED_TRACE(late ? "answered late" : "answered at once");
        BoundsLog listener;
        const Bounds first { 100, 100, 200, 200 };
        const WindowId id = showWindow(listener, first);
        StandInWindowManager wm(system->getNativeWindow(id), first);
        ASSERT_TRUE(wm.isOpen());
        Bounds current = first;

        const Bounds narrow { 100, 100, 300, 200 }, wide { 100, 100, 400, 200 };
        for (const auto& b : { narrow, wide })
        {
            system->setBounds(id, b);
            XSync(dpy, False);
            if (!late)
            {
                wm.answer(wm.takeRequests(), current);
                handlePending();
                ASSERT_EQ(system->getBounds(id), b);
            }
        }
        if (late)
            wm.answer(wm.takeRequests(), current);
        ASSERT_EQ(current, wide);

        wm.place(narrow, false);
        EXPECT_TRUE(pumpUntil([&] { return system->getBounds(id) == narrow; }))
            << "the window is still taken to be " << ::testing::PrintToString(system->getBounds(id));

        system->destroyWindow(id);
        XSync(dpy, False);
    }
}

// The program's resize is answered. It asks for another size, which the
// window manager carries out, and for a move before that report comes in, so
// the report trails behind. Before the window manager gets to the move, it
// moves and resizes the window itself, to the size it had answered first,
// and tells that only from inside its frame. The window is where the window
// manager put it.
TEST_F(X11WindowSystemTest, AWindowManagersOwnMoveAndResizeToTheLastAnsweredSizeIsTakenWhileARequestWaits)
{
    const Bounds first { 100, 100, 200, 200 };
    Managed w;
    ASSERT_NO_FATAL_FAILURE(manage(w, first));
    Bounds current = first;

    const Bounds narrow { 100, 100, 300, 200 };
    system->setBounds(w.id, narrow);
    XSync(dpy, False);
    w.wm->answer(w.wm->takeRequests(), current);
    handlePending();
    ASSERT_EQ(system->getBounds(w.id), narrow);

    const Bounds wide { 100, 100, 400, 200 }, dragged { 120, 120, 400, 200 };
    system->setBounds(w.id, wide);
    XSync(dpy, False);
    w.wm->answer(w.wm->takeRequests(), current);
    system->setBounds(w.id, dragged);
    XSync(dpy, False);
    ASSERT_EQ(w.wm->takeRequests(), std::vector<Bounds> { dragged });
    const Bounds tiled { 250, 150, 300, 200 };
    w.wm->place(tiled, false);
    handlePending();
    EXPECT_EQ(system->getBounds(w.id), tiled);

    system->destroyWindow(w.id);
    XSync(dpy, False);
}

// A pager moves and resizes the window twice before the program reads the
// first report: each is told only from inside the frame, and where the
// window is now goes with the second size. The window never takes the first
// size at the second place.
TEST_F(X11WindowSystemTest, TwoMoveAndResizesToldTogetherFromInsideTheFrameDoNotMixPlaceAndSize)
{
    const Bounds first { 100, 100, 200, 200 };
    Managed w;
    ASSERT_NO_FATAL_FAILURE(manage(w, first));

    const Bounds left { 0, 0, 320, 480 }, right { 320, 0, 300, 480 };
    w.wm->place(left, false);
    w.wm->place(right, false);
    handlePending();
    EXPECT_EQ(w.seen, std::vector<Bounds> { right });

    system->destroyWindow(w.id);
    XSync(dpy, False);
}

// The program moves its window, then resizes it and back to its first size
// faster than it reads the window manager's answers, so only the last one's
// answer counts. That answer, from inside the frame, shows a size the move
// also had; but a move is never told from there, so it answers the last
// request, and none is left waiting to swallow a resize of the window
// manager's own to the size in between.
TEST_F(X11WindowSystemTest, ASizeToldFromInsideTheFrameAnswersAResizeNotAMoveOfThatSize)
{
    const Bounds first { 100, 100, 200, 200 };
    Managed w;
    ASSERT_NO_FATAL_FAILURE(manage(w, first));
    Bounds current = first;

    const Bounds moved { 150, 150, 200, 200 }, wide { 150, 150, 300, 200 }, narrow { 160, 160, 200, 200 };
    for (const auto& b : { moved, wide })
        system->setBounds(w.id, b);
    XSync(dpy, False);
    w.wm->answer(w.wm->takeRequests(), current);
    system->setBounds(w.id, narrow);
    XSync(dpy, False);
    w.wm->answer(w.wm->takeRequests(), current);
    handlePending();
    ASSERT_EQ(system->getBounds(w.id), narrow);

    const Bounds tiled { 300, 250, 300, 200 };
    w.wm->place(tiled, false);
    handlePending();
    EXPECT_EQ(system->getBounds(w.id), tiled);

    system->destroyWindow(w.id);
    XSync(dpy, False);
}

// A window manager puts a new window in a frame at a first place of its own,
// then places the frame. The window is never taken to be at the first place
// (a click there would land off): the server's report from inside the frame
// with the same size tells nothing, and the window manager's own report does.
TEST_F(X11WindowSystemTest, AWindowManagerFramingAWindowDoesNotTakeItToTheFramesFirstPlace)
{
    BoundsLog listener;
    const Bounds placed { 200, 150, 240, 160 };
    const WindowId id = showWindow(listener, placed);
    handlePending();
    std::vector<Bounds> seen;
    listener.changed = [&] { seen.push_back(system->getBounds(id)); };

    const int border = StandInWindowManager::border, titleBar = StandInWindowManager::titleBar;
    Display* wm = XOpenDisplay(testsupport::XvfbServer::shared().getDisplayName().c_str());
    ASSERT_NE(wm, nullptr);
    const ::Window xid = system->getNativeWindow(id);
    const ::Window frame = XCreateSimpleWindow(wm, DefaultRootWindow(wm), 0, 0, placed.width + 2 * border,
                                               placed.height + titleBar + border, 0, 0, 0);
    XReparentWindow(wm, xid, frame, 0, 0);
    XMapWindow(wm, frame);
    XMoveWindow(wm, xid, border, titleBar); // the decoration is made
    XSync(wm, False);
    handlePending();
    EXPECT_EQ(seen, std::vector<Bounds> {}) << "taken to be at the frame's first place";

    XMoveWindow(wm, frame, placed.x - border, placed.y - titleBar);
    StandInWindowManager::sendOwnReport(wm, xid, placed);
    XSync(wm, False);
    handlePending();
    EXPECT_EQ(system->getBounds(id), placed);

    system->destroyWindow(id);
    XSync(dpy, False);
    XDestroyWindow(wm, frame);
    XCloseDisplay(wm);
}

/** Runs an action once, just before the connection next sends the server a
    request of that kind: while the program waits for the answer, which the
    server gives only after what the action did. */
class BeforeRequest
{
public:
    BeforeRequest(Display* dpy, int opcode, std::function<void()> action)
    {
        kind = opcode;
        pending = std::move(action);
        // a hook can be set but never taken off again: it stays and does nothing
        if (XExtCodes* codes = XAddExtension(dpy))
            XESetBeforeFlush(dpy, codes->extension, sending);
    }
    ~BeforeRequest() { pending = nullptr; }

private:
    static void sending(Display*, XExtCodes*, const char* data, long size)
    {
        if (pending && size > 0 && static_cast<unsigned char>(data[0]) == kind)
        {
            const auto action = std::move(pending);
            pending = nullptr;
            action();
        }
    }
    static inline int kind = 0;
    static inline std::function<void()> pending;
};

// A window manager tells a place again after the program has taken a later
// one: a second report of an earlier step of a drag, or the report of the
// present place that openbox sends at a restack (at the mouse-down that
// starts the drag), read after the drag's requests. Each carries the latest
// request's serial, as a refusal does. The window is where the server has
// it, and no late report moves it back on the way.
TEST_F(X11WindowSystemTest, AWindowManagersLateReportOfAnEarlierPlaceLeavesTheWindowWhereTheServerHasIt)
{
    const Bounds placed { 300, 200, 200, 150 };
    const std::vector<Bounds> steps {
        { 310, 210, 200, 150 }, { 320, 220, 200, 150 }, { 330, 230, 200, 150 }, { 340, 240, 200, 150 }
    };
    struct Case
    {
        const char* what;
        std::function<void(StandInWindowManager&)> act;
    };
    const Case cases[] = {
        { "step 3's report again after the last is answered",
          [&](StandInWindowManager& wm) {
              Bounds current = placed;
              wm.answer(steps, current);
              handlePending();
              wm.tell(steps[2]);
          } },
        { "a restack report after the answers",
          [&](StandInWindowManager& wm) {
              Bounds current = placed;
              wm.answer(steps, current);
              wm.tell(placed);
          } },
        { "a restack report before the answers",
          [&](StandInWindowManager& wm) {
              wm.tell(placed);
              Bounds current = placed;
              wm.answer(steps, current);
          } },
        { "a restack report read once the first step is carried out but before it is told",
          [&](StandInWindowManager& wm) {
              wm.tell(placed);
              wm.place(steps[0], false);
              handlePending();
              Bounds current = placed;
              wm.answer(steps, current);
          } },
    };
    for (const bool framed : { true, false })
        for (const auto& k : cases)
        {
            SCOPED_TRACE(std::string(framed ? "framed: " : "unframed: ") + k.what);
            Managed w;
            ASSERT_NO_FATAL_FAILURE(manage(w, placed, framed));

            for (const auto& step : steps)
                system->setBounds(w.id, step);
            XSync(dpy, False);
            ASSERT_EQ(w.wm->takeRequests(), steps);
            k.act(*w.wm);
            handlePending();
            EXPECT_EQ(serverBounds(w.id), steps.back());
            EXPECT_EQ(system->getBounds(w.id), steps.back());
            EXPECT_EQ(w.seen, std::vector<Bounds> {}) << "a late report moved the window back";

            system->destroyWindow(w.id);
            XSync(dpy, False);
        }
}

// The window manager answers some requests, then refuses the next one and
// tells where the window still is. The answers used up every request they
// answered, so none is left waiting that the refusal could be taken to
// answer, or to answer a second time.
TEST_F(X11WindowSystemTest, ARefusalAfterAnsweredRequestsLeavesTheWindowWhereItIs)
{
    const Bounds first { 100, 100, 200, 150 };
    struct Case
    {
        const char* what;
        std::vector<Bounds> answered;
    };
    const Case cases[] = {
        // each answered by the window manager's own report
        { "a drag that pauses asks twice for one place", { { 120, 120, 200, 150 }, { 120, 120, 200, 150 } } },
        // the resize told only from inside the frame, with the moved window's
        // size: it answers the resize, not the move
        { "a move, then a resize", { { 120, 120, 200, 150 }, { 120, 120, 300, 150 } } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        Managed w;
        ASSERT_NO_FATAL_FAILURE(manage(w, first));
        Bounds current = first;

        for (const auto& b : k.answered)
            system->setBounds(w.id, b);
        XSync(dpy, False);
        const auto requests = w.wm->takeRequests();
        ASSERT_EQ(requests, k.answered);
        w.wm->answer(requests, current);
        handlePending();
        ASSERT_EQ(system->getBounds(w.id), current);

        const Bounds refused { 200, 200, current.width, current.height };
        system->setBounds(w.id, refused);
        XSync(dpy, False);
        ASSERT_EQ(w.wm->takeRequests(), std::vector<Bounds> { refused });
        w.wm->tell(current);
        handlePending();
        EXPECT_EQ(system->getBounds(w.id), current) << "the refused place was kept";

        system->destroyWindow(w.id);
        XSync(dpy, False);
    }
}

// The window manager moves the window itself, and the program asks for
// another place before it has read that report. The report is older than the
// request: the window does not go back there while the request waits.
TEST_F(X11WindowSystemTest, AWindowManagersMoveFromBeforeTheProgramsRequestDoesNotMoveTheWindowBack)
{
    for (const bool framed : { true, false })
    {
        SCOPED_TRACE(framed ? "framed" : "unframed");
        const Bounds first { 100, 100, 200, 150 };
        Managed w;
        ASSERT_NO_FATAL_FAILURE(manage(w, first, framed));

        w.wm->place({ 400, 300, 200, 150 }, true);
        const Bounds asked { 150, 120, 200, 150 };
        system->setBounds(w.id, asked);
        handlePending();
        EXPECT_EQ(system->getBounds(w.id), asked);

        Bounds current = { 400, 300, 200, 150 };
        w.wm->answer(w.wm->takeRequests(), current);
        handlePending();
        EXPECT_EQ(system->getBounds(w.id), asked);
        EXPECT_EQ(w.seen, std::vector<Bounds> {}) << "the older report moved the window back";

        system->destroyWindow(w.id);
        XSync(dpy, False);
    }
}

// The program asks for two places, which the window manager does not carry
// out: it moves the window elsewhere itself. The requests wait no longer, so
// when it later moves the window to the first of them, that is taken too.
TEST_F(X11WindowSystemTest, AWindowManagersOwnMoveEndsTheWaitForTheRequestsItPassedOver)
{
    for (const bool framed : { true, false })
    {
        SCOPED_TRACE(framed ? "framed" : "unframed");
        const Bounds first { 100, 100, 200, 150 };
        Managed w;
        ASSERT_NO_FATAL_FAILURE(manage(w, first, framed));

        const Bounds r1 { 110, 110, 200, 150 }, r2 { 120, 120, 200, 150 };
        system->setBounds(w.id, r1);
        system->setBounds(w.id, r2);
        XSync(dpy, False);
        ASSERT_EQ(w.wm->takeRequests(), (std::vector<Bounds> { r1, r2 }));
        const Bounds own { 300, 300, 200, 150 };
        w.wm->place(own, true);
        handlePending();
        ASSERT_EQ(system->getBounds(w.id), own);

        w.wm->place(r1, true);
        handlePending();
        EXPECT_EQ(system->getBounds(w.id), r1);

        system->destroyWindow(w.id);
        XSync(dpy, False);
    }
}

// The window manager moves the window itself and tells it so, then gives its
// frame a taller title bar before the program reads that report. The later
// report, the server's from inside the frame, keeps the window's size and so
// tells no place: the move cannot be left to it. The window ends where the
// server has it, where it was told to be or lower by the taller bar.
TEST_F(X11WindowSystemTest, AWindowManagersMoveFollowedByARedecorationOfTheSameSizeIsTaken)
{
    const Bounds first { 100, 100, 200, 150 }, moved { 300, 250, 200, 150 };
    for (const bool keepPlace : { true, false })
    {
        SCOPED_TRACE(keepPlace ? "the window stays on the screen" : "the window goes down with the bar");
        Managed w;
        ASSERT_NO_FATAL_FAILURE(manage(w, first));

        w.wm->place(moved, true);
        w.wm->redecorate(moved, 6, keepPlace);
        handlePending();
        const Bounds expected = keepPlace ? moved : Bounds { moved.x, moved.y + 6, moved.width, moved.height };
        EXPECT_EQ(serverBounds(w.id), expected);
        EXPECT_EQ(system->getBounds(w.id), expected);

        system->destroyWindow(w.id);
        XSync(dpy, False);
    }
}

// A pager moves and resizes the window three times before the program reads
// the reports. Only the last is checked with the server: the others have a
// later one behind them, and a round trip for each would slow a program that
// has fallen behind further still. A report of the place the window has
// already taken (as openbox sends at each restack) asks nothing.
TEST_F(X11WindowSystemTest, AWindowManagersMovesReadTogetherAskTheServerOnlyAboutTheLast)
{
    for (const bool framed : { true, false })
    {
        SCOPED_TRACE(framed ? "framed, told from inside the frame" : "unframed, told twice");
        const Bounds first { 100, 100, 200, 200 };
        Managed w;
        ASSERT_NO_FATAL_FAILURE(manage(w, first, framed));

        const Bounds steps[] = { { 0, 0, 320, 480 }, { 320, 0, 300, 480 }, { 40, 40, 360, 240 } };
        for (const auto& b : steps)
            w.wm->place(b, !framed);
        XSync(dpy, False);
        const unsigned long before = NextRequest(dpy);
        while (system->dispatchPending())
        {}
        EXPECT_EQ(NextRequest(dpy) - before, 1u) << "requests sent to the server";
        EXPECT_EQ(w.seen, std::vector<Bounds> { steps[2] });

        w.wm->tell(steps[2]);
        XSync(dpy, False);
        const unsigned long beforeRepeat = NextRequest(dpy);
        while (system->dispatchPending())
        {}
        EXPECT_EQ(NextRequest(dpy) - beforeRepeat, 0u) << "requests sent for the present place";
        EXPECT_EQ(system->getBounds(w.id), steps[2]);

        system->destroyWindow(w.id);
        XSync(dpy, False);
    }
}

// The window manager moves and resizes the window, and again while the
// program asks the server where the window is after the first report. The
// server's answer gives the second place, which goes with the second size:
// the program waits for that report and never takes the first size there.
TEST_F(X11WindowSystemTest, AMoveAndResizeWhileTheProgramAsksWhereTheWindowIsDoesNotMixPlaceAndSize)
{
    for (const bool framed : { true, false })
    {
        SCOPED_TRACE(framed ? "framed, told from inside the frame" : "unframed, told twice");
        const Bounds first { 100, 100, 200, 200 };
        Managed w;
        ASSERT_NO_FATAL_FAILURE(manage(w, first, framed));

        const Bounds left { 0, 0, 320, 480 }, right { 320, 0, 300, 480 };
        w.wm->place(left, !framed);
        XSync(dpy, False);
        bool placedWhileAsked = false;
        BeforeRequest whileAsked(dpy, X_TranslateCoords, [&] {
            w.wm->place(right, !framed);
            placedWhileAsked = true;
        });
        handlePending();
        ASSERT_TRUE(placedWhileAsked) << "the program never asked the server";
        EXPECT_EQ(w.seen, std::vector<Bounds> { right });

        system->destroyWindow(w.id);
        XSync(dpy, False);
    }
}

//==============================================================================
struct KeyCase
{
    const char* name;
    std::vector<KeySym> modifiers;
    KeySym key;
    int code;
    int keyModifiers;
};

TEST_F(X11WindowSystemTest, KeysArriveWithLibraryCodesAndModifiers)
{
    const KeyCase cases[] = {
        { "a", {}, XK_a, 'a', 0 },
        { "Control+A", { XK_Control_L }, XK_a, 'A', modifier::command },
        { "Shift+a", { XK_Shift_L }, XK_a, 'A', modifier::shift },
        { "Alt+b", { XK_Alt_L }, XK_b, 'b', modifier::alt },
        { "Super+c", { XK_Super_L }, XK_c, 'c', modifier::ctrl },
        { "F5", {}, XK_F5, key::f1 + 4, 0 },
        { "Control+F12", { XK_Control_L }, XK_F12, key::f1 + 11, modifier::command },
        { "Left", {}, XK_Left, key::cursorLeft, 0 },
        { "Down", {}, XK_Down, key::cursorDown, 0 },
        { "Home", {}, XK_Home, key::home, 0 },
        { "End", {}, XK_End, key::end, 0 },
        { "Page Up", {}, XK_Prior, key::pageUp, 0 },
        { "Page Down", {}, XK_Next, key::pageDown, 0 },
        { "Return", {}, XK_Return, key::returnKey, 0 },
        { "BackSpace", {}, XK_BackSpace, key::backspace, 0 },
        { "Delete", {}, XK_Delete, key::deleteKey, 0 },
        { "Escape", {}, XK_Escape, key::escape, 0 },
    };

    RecordingListener listener;
    const WindowId id = showWindow(listener, { 0, 0, 100, 100 });
    system->grabFocus(id);
    ASSERT_TRUE(pumpUntil([&] { return system->getFocusWindow() == id; }));

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        listener.keys.clear();
        for (auto m : c.modifiers)
            fakeKey(m, true);
        fakeKey(c.key, true);
        fakeKey(c.key, false);
        for (auto m : c.modifiers)
            fakeKey(m, false);

        auto find = [&](KeyEventKind kind) -> const KeyEvent* {
            for (const auto& k : listener.keys)
                if (k.kind == kind)
                    return &k;
            return nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] {
            return find(KeyEventKind::up) != nullptr
                   && (c.modifiers.empty() || listener.keys.back().kind == KeyEventKind::modifiersChanged);
        }));
        const KeyEvent* down = find(KeyEventKind::down);
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(down->keyCode, c.code);
        EXPECT_EQ(down->keyModifiers, c.keyModifiers);
        EXPECT_EQ(find(KeyEventKind::up)->keyCode, c.code);
        if (!c.modifiers.empty())
        {
            EXPECT_EQ(listener.keys.front().kind, KeyEventKind::modifiersChanged);
            EXPECT_EQ(listener.keys.front().keyModifiers, c.keyModifiers) << "modifiers after the press";
            EXPECT_EQ(listener.keys.back().keyModifiers, 0) << "modifiers after the release";
        }
    }
}

TEST_F(X11WindowSystemTest, HeldKeyRepeatsWithoutReleasesAndFocusLossForgetsIt)
{
    RecordingListener listener;
    const WindowId id = showWindow(listener, { 0, 0, 100, 100 });
    system->grabFocus(id);
    ASSERT_TRUE(pumpUntil([&] { return system->getFocusWindow() == id; }));

    // The server repeats a held key itself; a short delay keeps the test quick.
    XkbSetAutoRepeatRate(dpy, XkbUseCoreKbd, 30, 30);
    fakeKey(XK_x, true);
    ASSERT_TRUE(pumpUntil([&] { return listener.keys.size() >= 2; }));
    EXPECT_EQ(listener.keys[0].kind, KeyEventKind::down);
    EXPECT_EQ(listener.keys[1].kind, KeyEventKind::repeat);
    EXPECT_EQ(listener.keys[1].keyCode, 'x');

    // Focus goes elsewhere while the key is held: the next press is new.
    XSetInputFocus(dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return !listener.focus.empty() && !listener.focus.back(); }));
    fakeKey(XK_x, false);
    system->grabFocus(id);
    ASSERT_TRUE(pumpUntil([&] { return listener.focus.back(); }));
    listener.keys.clear();
    fakeKey(XK_x, true);
    fakeKey(XK_x, false);
    ASSERT_TRUE(pumpUntil([&] { return listener.keys.size() >= 2; }));
    EXPECT_EQ(listener.keys[0].kind, KeyEventKind::down);
}

TEST_F(X11WindowSystemTest, ClicksDragsAndWheelArriveInContentCoordinates)
{
    RecordingListener listener;
    const WindowId id = showWindow(listener, { 100, 100, 200, 150 });
    (void) id;
    auto last = [&] { return listener.mouse.empty() ? MouseEvent {} : listener.mouse.back(); };

    fakeMotion(130, 140);
    ASSERT_TRUE(pumpUntil([&] { return last().kind == MouseEventKind::move && last().x == 30 && last().y == 40; }));

    // Everything is queued before it is served: moves must not be merged
    // across the press.
    listener.mouse.clear();
    fakeMotion(131, 140);
    fakeMotion(130, 140);
    fakeButton(1, true);
    fakeMotion(134, 142);
    fakeMotion(135, 142);
    fakeButton(1, false);
    XSync(dpy, False);
    ASSERT_TRUE(pumpUntil([&] { return listener.mouse.size() >= 4; }));
    EXPECT_EQ(listener.mouse[0].kind, MouseEventKind::move);
    listener.mouse.erase(listener.mouse.begin());
    EXPECT_EQ(listener.mouse[0].kind, MouseEventKind::down);
    EXPECT_EQ(listener.mouse[0].button, modifier::leftButton);
    EXPECT_EQ(listener.mouse[0].x, 30);
    EXPECT_EQ(listener.mouse[1].kind, MouseEventKind::drag);
    EXPECT_EQ(listener.mouse[1].x, 35);
    EXPECT_EQ(listener.mouse[1].y, 42);
    EXPECT_EQ(listener.mouse[2].kind, MouseEventKind::up);

    // Control-right-click: the pop-up button with the command flag.
    listener.mouse.clear();
    fakeKey(XK_Control_L, true);
    fakeButton(3, true);
    fakeButton(3, false);
    fakeKey(XK_Control_L, false);
    ASSERT_TRUE(pumpUntil([&] { return listener.mouse.size() >= 2; }));
    EXPECT_EQ(listener.mouse[0].button, modifier::rightButton);
    EXPECT_EQ(listener.mouse[0].keyModifiers, modifier::command);

    listener.mouse.clear();
    fakeButton(4, true);
    fakeButton(4, false);
    fakeButton(5, true);
    fakeButton(5, false);
    ASSERT_TRUE(pumpUntil([&] { return listener.mouse.size() >= 2; }));
    EXPECT_EQ(listener.mouse[0].kind, MouseEventKind::wheel);
    EXPECT_EQ(listener.mouse[0].wheelDelta, 1) << "one notch away from the user";
    EXPECT_EQ(listener.mouse[1].wheelDelta, -1);
}

TEST_F(X11WindowSystemTest, LeavingGivesOneExitAndADragOutGivesItAtTheRelease)
{
    RecordingListener listener;
    showWindow(listener, { 100, 100, 200, 150 });
    auto exits = [&] {
        return std::count_if(listener.mouse.begin(), listener.mouse.end(),
                             [](const MouseEvent& m) { return m.kind == MouseEventKind::exit; });
    };
    auto seen = [&](MouseEventKind kind, int x) {
        return std::any_of(listener.mouse.begin(), listener.mouse.end(),
                           [&](const MouseEvent& m) { return m.kind == kind && m.x == x; });
    };

    fakeMotion(150, 150);
    ASSERT_TRUE(pumpUntil([&] { return seen(MouseEventKind::move, 50); }));
    fakeMotion(20, 20);
    ASSERT_TRUE(pumpUntil([&] { return exits() > 0; }));
    // Coming back in and moving about inside gives no further exit.
    fakeMotion(151, 150);
    ASSERT_TRUE(pumpUntil([&] { return seen(MouseEventKind::move, 51); }));
    EXPECT_EQ(exits(), 1);

    // The window keeps the pointer while the button is held: drags outside
    // still reach it (after the crossing), and the exit comes with the release.
    listener.mouse.clear();
    fakeButton(1, true);
    fakeMotion(20, 20);
    ASSERT_TRUE(pumpUntil([&] { return seen(MouseEventKind::drag, -80); }));
    EXPECT_EQ(exits(), 0);
    fakeButton(1, false);
    ASSERT_TRUE(pumpUntil([&] { return seen(MouseEventKind::up, -80) && exits() > 0; }));
    // Whatever the server sends for a later move is in once the round trip is done.
    fakeMotion(10, 10);
    XSync(dpy, False);
    while (system->dispatchPending())
    {}
    EXPECT_EQ(exits(), 1);
    EXPECT_EQ(listener.mouse.back().kind, MouseEventKind::exit) << "after the release";
}

TEST_F(X11WindowSystemTest, PointerWarpAndModifierStateComeFromTheServer)
{
    system->moveMousePointer(321, 234);
    int x = 0, y = 0;
    system->getMousePosition(x, y);
    EXPECT_EQ(x, 321);
    EXPECT_EQ(y, 234);

    fakeKey(XK_Shift_L, true);
    XSync(dpy, False);
    EXPECT_EQ(system->getModifierState() & modifier::keyMask, modifier::shift);
    fakeKey(XK_Shift_L, false);
    XSync(dpy, False);
    EXPECT_EQ(system->getModifierState(), 0);
}

TEST_F(X11WindowSystemTest, CursorsAreMadeShownAndDeleted)
{
    RecordingListener listener;
    showWindow(listener, { 0, 0, 50, 50 });
    const CursorId hidden = system->createStandardCursor(StandardCursor::hidden);
    const CursorId text = system->createStandardCursor(StandardCursor::text);
    std::vector<uint32_t> arrow(16 * 16, 0xff000000u);
    const CursorId image = system->createImageCursor(arrow.data(), 16, 16, 3, 40);
    EXPECT_NE(hidden, 0u);
    EXPECT_NE(text, 0u);
    EXPECT_NE(image, 0u);
    EXPECT_EQ(system->createImageCursor(arrow.data(), 0, 16, 0, 0), 0u);

    for (CursorId c : { hidden, text, image, CursorId(0) })
        system->showCursor(c);
    system->deleteCursor(hidden);
    system->deleteCursor(text);
    system->deleteCursor(image);
    XSync(dpy, False);
    system->beep();
}

//==============================================================================
TEST_F(X11WindowSystemTest, MonitorsComeFromXRandRAndTheWorkArea)
{
    auto areas = system->getMonitorAreas();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], (Bounds { 0, 0, 1280, 1024 }));

    // A panel at the top, as a window manager would announce it.
    const long workArea[4] = { 0, 30, 1280, 994 };
    const Atom property = XInternAtom(dpy, "_NET_WORKAREA", False);
    XChangeProperty(dpy, DefaultRootWindow(dpy), property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(workArea), 4);
    XSync(dpy, False);
    areas = system->getMonitorAreas();
    XDeleteProperty(dpy, DefaultRootWindow(dpy), property);
    XSync(dpy, False);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], (Bounds { 0, 30, 1280, 994 }));
}

//==============================================================================
// Another program on the same display that owns or asks for the clipboard.
class OtherClient
{
public:
    OtherClient()
    {
        dpy = XOpenDisplay(testsupport::XvfbServer::shared().getDisplayName().c_str());
        window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
        clipboard = XInternAtom(dpy, "CLIPBOARD", False);
        utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    }
    ~OtherClient()
    {
        XDestroyWindow(dpy, window);
        XCloseDisplay(dpy);
    }

    /** Owns the clipboard and answers requests on a thread until stop();
        with incrementalChunk > 0 the text goes in pieces of that size. */
    void serve(const std::string& text, bool answer, size_t incrementalChunk = 0)
    {
        const Atom incr = XInternAtom(dpy, "INCR", False);
        XSetSelectionOwner(dpy, clipboard, window, CurrentTime);
        XSync(dpy, False);
        server = std::thread([this, text, answer, incrementalChunk, incr] {
            ::Window target = 0;
            Atom targetProperty = 0;
            size_t sent = 0;
            bool finished = false;
            while (!stopping)
            {
                pollfd p { ConnectionNumber(dpy), POLLIN, 0 };
                poll(&p, 1, 10);
                while (XPending(dpy) > 0)
                {
                    XEvent e;
                    XNextEvent(dpy, &e);
                    if (e.type == PropertyNotify && e.xproperty.window == target && e.xproperty.atom == targetProperty
                        && e.xproperty.state == PropertyDelete && !finished)
                    {
                        // The requestor took the last piece: the next one, or an empty end.
                        const size_t n = std::min(incrementalChunk, text.size() - sent);
                        XChangeProperty(dpy, target, targetProperty, utf8, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(text.data() + sent),
                                        static_cast<int>(n));
                        sent += n;
                        finished = n == 0;
                        ++piecesSent;
                        XFlush(dpy);
                        continue;
                    }
                    if (e.type != SelectionRequest)
                        continue;
                    ++requests;
                    if (!answer)
                        continue;
                    const auto& r = e.xselectionrequest;
                    XEvent reply {};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = r.requestor;
                    reply.xselection.selection = r.selection;
                    reply.xselection.target = r.target;
                    reply.xselection.time = r.time;
                    reply.xselection.property = None;
                    if (r.target == utf8 && incrementalChunk > 0)
                    {
                        target = r.requestor;
                        targetProperty = r.property;
                        XSelectInput(dpy, target, PropertyChangeMask);
                        const long size = static_cast<long>(text.size());
                        XChangeProperty(dpy, r.requestor, r.property, incr, 32, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(&size), 1);
                        reply.xselection.property = r.property;
                    }
                    else if (r.target == utf8)
                    {
                        XChangeProperty(dpy, r.requestor, r.property, utf8, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
                        reply.xselection.property = r.property;
                    }
                    XSendEvent(dpy, r.requestor, False, NoEventMask, &reply);
                    XFlush(dpy);
                }
            }
        });
    }

    void stop()
    {
        stopping = true;
        if (server.joinable())
            server.join();
    }

    /** Waits (on the real clock, within the wait limit) until the owner has
        seen at least n conversion requests. */
    bool waitForRequests(int n) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::waitLimitMs);
        while (requests.load() < n)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    Display* dpy = nullptr;
    ::Window window = 0;
    Atom clipboard = 0, utf8 = 0;
    std::thread server;
    std::atomic<bool> stopping { false };
    std::atomic<int> requests { 0 };   // conversion requests received
    std::atomic<int> piecesSent { 0 }; // pieces of an incremental transfer
};

TEST_F(X11WindowSystemTest, ClipboardTextGoesToAnotherClient)
{
    system->setClipboardText("copied \xc3\xa9 text");
    OtherClient other;
    const Atom property = XInternAtom(other.dpy, "PASTE", False);
    XConvertSelection(other.dpy, other.clipboard, other.utf8, property, other.window, CurrentTime);
    XFlush(other.dpy);

    XEvent answer {};
    ASSERT_TRUE(
        pumpUntil([&] { return XCheckTypedWindowEvent(other.dpy, other.window, SelectionNotify, &answer) != 0; }));
    ASSERT_EQ(answer.xselection.property, property);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(other.dpy, other.window, property, 0, 1024, True, AnyPropertyType, &type, &format, &items,
                       &after, &data);
    EXPECT_EQ(type, other.utf8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), items), "copied \xc3\xa9 text");
    XFree(data);
    EXPECT_EQ(system->getClipboardText(), "copied \xc3\xa9 text") << "our own text without a round trip";

    // Once another program takes the clipboard, ours is given up.
    other.serve("theirs", true);
    EXPECT_EQ(system->getClipboardText(), "theirs");
    other.stop();
}

TEST_F(X11WindowSystemTest, ClipboardReadsAreBoundedInSizeAndTime)
{
    // What is bounded is the work: one request to a silent owner, not one per
    // format, and no more pieces than the cap holds. The clock only decides
    // when a silent owner is given up on.
    system->setClipboardTimeoutMs(100);
    {
        OtherClient silent;
        silent.serve("never sent", false);
        EXPECT_EQ(system->getClipboardText(), "");
        EXPECT_TRUE(silent.waitForRequests(1));
        silent.stop();
        EXPECT_EQ(silent.requests.load(), 1) << "one time-out, not one per format";
    }

    // Owners that answer are never timed out, however loaded the machine.
    system->setClipboardTimeoutMs(60000);
    {
        OtherClient huge;
        huge.serve(std::string(maxClipboardBytes + 1, 'x'), true);
        EXPECT_EQ(system->getClipboardText(), "") << "too large: refused";
        huge.stop();
    }
    {
        OtherClient fits;
        fits.serve(std::string(maxClipboardBytes, 'y'), true);
        EXPECT_EQ(system->getClipboardText().size(), maxClipboardBytes);
        fits.stop();
    }
    {
        const size_t piece = 256 * 1024;
        OtherClient hugeInPieces;
        hugeInPieces.serve(std::string(4 * maxClipboardBytes, 'z'), true, piece);
        EXPECT_EQ(system->getClipboardText(), "") << "the cap holds for pieces too";
        hugeInPieces.stop();
        // The pieces that fill the cap, the one that passes it, and at most
        // two more the owner sends as the reader lets the property go: far
        // fewer than the sixteen of the whole text.
        EXPECT_LE(hugeInPieces.piecesSent.load(), (int) (maxClipboardBytes / piece) + 3)
            << "the reader went on taking pieces past the cap";
    }
}

TEST_F(X11WindowSystemTest, LargeClipboardTextArrivesInPieces)
{
    std::string text(300000, ' ');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    OtherClient owner;
    owner.serve(text, true, 65536);
    EXPECT_EQ(system->getClipboardText(), text);
    owner.stop();
}

//==============================================================================
TEST_F(X11WindowSystemTest, PostedEventsAndXEventsAreServedByTheWaitingThread)
{
    RecordingListener listener;
    showWindow(listener, { 100, 100, 200, 150 });

    constexpr int posts = 200;
    std::thread poster([&] {
        for (int i = 0; i < posts; ++i)
            queue->post(1, reinterpret_cast<void*>(uintptr_t(i)));
    });
    for (int i = 0; i < 20; ++i)
        fakeMotion(110 + i, 120);

    int received = 0;
    bool inOrder = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::waitLimitMs);
    while ((received < posts || listener.mouse.empty() || listener.mouse.back().x != 29)
           && std::chrono::steady_clock::now() < deadline)
    {
        Event e;
        if (queue->next(e, 50))
            inOrder = inOrder && reinterpret_cast<uintptr_t>(e.payload) == uintptr_t(received++);
    }
    poster.join();
    EXPECT_EQ(received, posts);
    EXPECT_TRUE(inOrder);
    ASSERT_FALSE(listener.mouse.empty());
    EXPECT_EQ(listener.mouse.back().x, 29);
    EXPECT_EQ(listener.lastThread, std::this_thread::get_id());
}

TEST_F(X11WindowSystemTest, AnXEventEndsAnUnboundedWait)
{
    RecordingListener listener;
    showWindow(listener, { 0, 0, 100, 100 });
    fakeMotion(50, 60);
    // The wait returns once the motion has been handled, so that a modal
    // loop can look at its state again.
    Event e;
    while (listener.mouse.empty())
        EXPECT_FALSE(queue->next(e, -1));
    EXPECT_EQ(listener.mouse.back().y, 60);
}

//==============================================================================
struct FullScreenLog : RecordingListener
{
    int left = 0;
    void windowFullScreenLeft() override { ++left; }
};

/** A window manager's write of the window's state, on its own connection, on the server when this returns. */
void writeWindowManagerState(Display* wm, ::Window window, const std::vector<Atom>& atoms)
{
    XChangeProperty(wm, window, XInternAtom(wm, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    XSync(wm, False);
}

// Whether the window manager frames the window (openbox) or, as some do with
// an undecorated window (metacity), only sets its WM_STATE.
class X11FullScreenLeftTest : public X11WindowSystemTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(X11FullScreenLeftTest, AWindowManagerEndingFullScreenIsHeardOnceButItsAnswersToOurRequestsAreNot)
{
    FullScreenLog listener;
    const WindowId id = showWindow(listener, { 0, 0, 320, 240 });
    const ::Window xid = system->getNativeWindow(id);
    system->setFullScreenState(id, true);

    // A window manager on its own connection: it takes the window on and
    // writes the window's state, as its answers to requests and its own key do.
    Display* wm = XOpenDisplay(testsupport::XvfbServer::shared().getDisplayName().c_str());
    ASSERT_NE(wm, nullptr);
    const Atom fullScreen = XInternAtom(wm, "_NET_WM_STATE_FULLSCREEN", False);
    const Atom above = XInternAtom(wm, "_NET_WM_STATE_ABOVE", False);
    auto writeState = [&](const std::vector<Atom>& atoms) { writeWindowManagerState(wm, xid, atoms); };
    // Once our connection is synced it holds every event of the manager's
    // requests so far; then all of them are handled.
    auto handleAll = [&] {
        XSync(wm, False);
        handlePending();
    };
    ::Window frame = 0;
    if (GetParam())
    {
        frame = XCreateSimpleWindow(wm, DefaultRootWindow(wm), 0, 0, 320, 240, 0, 0, 0);
        XReparentWindow(wm, xid, frame, 0, 0);
        XMapWindow(wm, frame);
    }
    else
    {
        const Atom wmState = XInternAtom(wm, "WM_STATE", False);
        const long normal[2] = { NormalState, 0 };
        XChangeProperty(wm, xid, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(normal),
                        2);
    }
    handleAll();

    struct Step
    {
        const char* what;
        std::function<void()> act;
        int left; // how often it has been heard after the step
    };
    const Step steps[] = {
        { "the manager takes the window on without full screen first", [&] { writeState({ above }); }, 0 },
        { "then shows it full-screen",
          [&] {
              writeState({ fullScreen, above });
          },
          0 },
        { "its own key ends full screen", [&] { writeState({ above }); }, 1 },
        { "a later change of its state", [&] { writeState({}); }, 1 },
        { "the program asks again and the manager shows it",
          [&] {
              system->setFullScreenState(id, true);
              writeState({ fullScreen });
          },
          1 },
        { "the program leaves full screen and the manager answers",
          [&] {
              system->setFullScreenState(id, false);
              writeState({});
          },
          1 },
        { "asked once more and shown",
          [&] {
              system->setFullScreenState(id, true);
              writeState({ fullScreen });
          },
          1 },
        // A notice from before the program's latest request is read while the
        // value still shows full screen: it must not count as the manager
        // showing that request, whose answer to the leave before it follows.
        { "a stale notice, then the manager answers a leave and a new request",
          [&] {
              writeState({ fullScreen, above });
              system->setFullScreenState(id, false);
              system->setFullScreenState(id, true);
              handleAll();
              writeState({ above });
          },
          1 },
        { "the manager shows the new request",
          [&] {
              writeState({ fullScreen, above });
          },
          1 },
        { "the manager's key ends it again", [&] { writeState({}); }, 2 },
    };
    for (const auto& step : steps)
    {
        step.act();
        handleAll();
        EXPECT_EQ(listener.left, step.left) << step.what;
    }

    system->destroyWindow(id);
    XSync(dpy, False);
    if (frame != 0)
        XDestroyWindow(wm, frame);
    XCloseDisplay(wm);
}

// The program asks for full screen after a window manager has framed the
// window but before it has heard so, and writes the state itself. The manager
// then writes the state it had when it took the window on, without full
// screen, and only then answers the request: the program's own write was no
// answer, so nothing has ended.
TEST_F(X11WindowSystemTest, OurOwnWriteOfTheStateIsNoAnswerOfTheWindowManager)
{
    FullScreenLog listener;
    const WindowId id = showWindow(listener, { 0, 0, 320, 240 });
    const ::Window xid = system->getNativeWindow(id);
    Display* wm = XOpenDisplay(testsupport::XvfbServer::shared().getDisplayName().c_str());
    ASSERT_NE(wm, nullptr);
    const Atom fullScreen = XInternAtom(wm, "_NET_WM_STATE_FULLSCREEN", False);
    const Atom above = XInternAtom(wm, "_NET_WM_STATE_ABOVE", False);
    auto writeState = [&](const std::vector<Atom>& atoms) { writeWindowManagerState(wm, xid, atoms); };
    const ::Window frame = XCreateSimpleWindow(wm, DefaultRootWindow(wm), 0, 0, 320, 240, 0, 0, 0);
    XReparentWindow(wm, xid, frame, 0, 0);
    XMapWindow(wm, frame);
    XSync(wm, False);

    system->setFullScreenState(id, true);
    handlePending(); // our own write is read while it still shows full screen
    writeState({ above });
    handlePending();
    EXPECT_EQ(listener.left, 0) << "the manager's older state taken for the end of full screen";

    writeState({ fullScreen, above });
    handlePending();
    writeState({ above }); // its own key
    handlePending();
    EXPECT_EQ(listener.left, 1);

    system->destroyWindow(id);
    XSync(dpy, False);
    XDestroyWindow(wm, frame);
    XCloseDisplay(wm);
}

INSTANTIATE_TEST_SUITE_P(FramedAndUnframed, X11FullScreenLeftTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Framed" : "Unframed"; });

} // namespace
