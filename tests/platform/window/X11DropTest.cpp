/*
 * Tests file drops on two levels: first the parser that turns a text/uri-list into local paths,
 * then the whole XDND exchange with a real X server. For the second, DragSource plays the other
 * program on a display connection of its own, while the fixture runs the window system on another.
 * Both live in one thread, so every wait goes through pumpUntil, which gives each side its turn. A
 * drag runs as offer, enter, position, status, drop, request for the data, finished, and the tests
 * check both what the listener received and what the source was told.
 */
#include "platform/window/UriList.h"
#include "platform/window/X11WindowSystem.h"
#include "tests/support/WaitLimit.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/PeerTools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <functional>

using namespace platform::window;

namespace
{

//==============================================================================
struct UriListCase
{
    const char* name;
    std::string text;
    std::vector<std::string> paths;
};

TEST(UriListTest, KeepsOnlyLocalFileUrisDecoded)
{
    // An entry that breaks a rule is dropped whole, and the others stay. Spaces are trimmed before
    // the escapes are decoded, so the one written as %20 survives, and the fragment is cut off
    // before decoding too, so %23 gives a real '#'. Control characters are refused in raw and in
    // escaped form. The text with a zero inside is built with its length, 21, because a plain
    // literal would end at the zero; the parser does stop there.
    const UriListCase cases[] = {
        { "CRLF and escapes",
          "file:///tmp/a.wav\r\nfile:///tmp/b%20c%2fd.wav\r\n",
          { "/tmp/a.wav", "/tmp/b c/d.wav" } },
        { "LF, no final newline", "file:///a\nfile:///b", { "/a", "/b" } },
        { "comments and blank lines", "# from a file manager\r\n\r\nfile:///a\r\n#file:///b\r\n", { "/a" } },
        { "other schemes", "http://example.com/x\nsmb://host/share/f\nfilex:///no\nfile:///ok\n", { "/ok" } },
        { "upper-case scheme and host", "FILE:///up\nfile://LOCALHOST/host\n", { "/up", "/host" } },
        { "remote hosts",
          "file://localhost/a\nfile://otherhost/c\nfile://localhost.example/d\nfile://@/e\n",
          { "/a" } },
        { "no path or a relative one", "file://localhost\nfile:relative\nfile:\nfile:/abs\n", { "/abs" } },
        { "bad escapes", "file:///a%2\nfile:///b%zz\nfile:///c%\nfile:///d%4g\nfile:///e%41%62\n", { "/eAb" } },
        { "control characters",
          "file:///a%00b\nfile:///a%0Ab\nfile:///t%09\nfile:///d%7F\nfile:///raw\x01x\n"
          "file:///fine%C3%A9\n",
          { "/fine\xc3\xa9" } },
        { "fragments are not part of a path", "file:///x%23y\nfile:///frag#x\n", { "/x#y" } },
        { "spaces around a line", "  file:///sp%20 \t\r\n", { "/sp " } },
        { "terminating zero", std::string("file:///a\r\n\0file:///b", 21), { "/a" } },
        { "empty", "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseUriList(c.text), c.paths);
    }
}

TEST(UriListTest, ThisMachinesOwnHostNameIsLocal)
{
    char name[256] = {};
    // The buffer is zeroed and its last byte held back, so the name is terminated even if it had
    // to be cut.
    ASSERT_EQ(gethostname(name, sizeof(name) - 1), 0);
    ASSERT_STRNE(name, "");
    EXPECT_EQ(parseUriList(std::string("file://") + name + "/tmp/x.wav\n"),
              (std::vector<std::string> { "/tmp/x.wav" }));
}

TEST(UriListTest, LongPathsAndLongListsAreCut)
{
    // The limit counts the decoded path, slash included: this one is exactly at the limit and
    // tooLong is one character over.
    const std::string longest = "/" + std::string(maxDroppedPathLength - 1, 'p');
    const std::string tooLong = longest + "q";
    // Encoded, the longest path is three times as long and still fits.
    std::string encoded = "file:///";
    for (size_t i = 1; i < longest.size(); ++i)
        encoded += "%70";
    // %70 is 'p', so the encoded entry decodes to the longest path again. With tooLong left out,
    // that path comes twice, which also shows that duplicates are kept.
    EXPECT_EQ(parseUriList("file://" + longest + "\nfile://" + tooLong + "\n" + encoded),
              (std::vector<std::string> { longest, longest }));

    std::string many;
    for (size_t i = 0; i < maxDroppedFiles + 5; ++i)
        many += "file:///f" + std::to_string(i) + "\r\n";
    const auto paths = parseUriList(many);
    // Five entries too many are offered. The first ones in the list are kept and the rest is cut
    // off.
    ASSERT_EQ(paths.size(), maxDroppedFiles);
    EXPECT_EQ(paths.front(), "/f0");
    EXPECT_EQ(paths.back(), "/f" + std::to_string(maxDroppedFiles - 1));
}

//==============================================================================
struct DropListener : WindowListener
{
    struct Drop
    {
        int x, y;
        std::vector<std::string> paths;
    };
    // Each call adds an entry, so a drop delivered twice shows up as two.
    std::vector<Drop> drops;

    void windowMouseEvent(const MouseEvent&) override {}
    void windowKeyEvent(const KeyEvent&) override {}
    void windowBoundsChanged() override {}
    void windowFocusChanged(bool) override {}
    void windowNeedsDrawing(const Bounds&) override {}
    void windowFilesDropped(int x, int y, const std::vector<std::string>& paths) override
    {
        drops.push_back({ x, y, paths });
    }
    void windowCloseRequested() override {}
};

/** Another program on the display that drags data over our window: it owns
    the drag selection, sends the protocol's messages and answers the request
    for the data, in one piece or (chunk > 0) incrementally. */
class DragSource
{
public:
    explicit DragSource(const std::string& displayName)
    {
        // A connection of its own makes this a separate client for the server, so messages and
        // selection requests travel as they would between two programs.
        dpy = XOpenDisplay(displayName.c_str());
        window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
        // Needed by offer(), which waits for a property event on this window and would block
        // without it.
        XSelectInput(dpy, window, PropertyChangeMask);
        selection = atom("XdndSelection");
    }

    ~DragSource()
    {
        XDestroyWindow(dpy, window);
        XCloseDisplay(dpy);
    }

    Atom atom(const char* name) { return XInternAtom(dpy, name, False); }

    // Comes before position() and drop(), which send the time taken here, and makes this window
    // the owner of the drag selection. A chunk of 0 means that the data goes out in one piece.
    void offer(const std::string& data, size_t chunk)
    {
        this->data = data;
        this->chunk = chunk;
        // A real timestamp, as a source takes it from the event that began the drag.
        XChangeProperty(dpy, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent e;
        // Appending nothing leaves the text as it was, but the server still reports the property
        // together with its own time.
        XWindowEvent(dpy, window, PropertyChangeMask, &e);
        time = e.xproperty.time;
        XSetSelectionOwner(dpy, selection, window, time);
    }

    void enter(::Window target, const std::vector<std::string>& types)
    {
        // The first value names the source window. The top byte of the second is the protocol
        // version, 5, and its lowest bit says that there are more types than the message can hold.
        long l[5] = { static_cast<long>(window), 5L << 24, 0, 0, 0 };
        // Xlib takes 32-bit property data as an array of long, even where a long has 64 bits.
        std::vector<long> list;
        for (const auto& t : types)
            list.push_back(static_cast<long>(atom(t.c_str())));
        if (list.size() > 3)
        {
            // The message has room for three types. With more, as in the case with five, the slots
            // stay empty and the target has to read the list from the property on the source's
            // window.
            l[1] |= 1;
            XChangeProperty(dpy, window, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        }
        else
            for (size_t i = 0; i < list.size(); ++i)
                l[2 + i] = list[i];
        send(target, "XdndEnter", l);
    }

    void position(::Window target, int rootX, int rootY)
    {
        // The screen position is packed into one value, x in the upper 16 bits and y in the lower:
        // (150, 130) gives 150 * 65536 + 130 = 9830530.
        const long l[5] = { static_cast<long>(window), 0, long(rootX) << 16 | rootY, static_cast<long>(time),
                            static_cast<long>(atom("XdndActionCopy")) };
        send(target, "XdndPosition", l);
    }

    void leave(::Window target)
    {
        const long l[5] = { static_cast<long>(window), 0, 0, 0, 0 };
        send(target, "XdndLeave", l);
    }

    void drop(::Window target)
    {
        const long l[5] = { static_cast<long>(window), 0, static_cast<long>(time), 0, 0 };
        send(target, "XdndDrop", l);
    }

    /** Answers what has come in; call while waiting. */
    void serve()
    {
        // Takes only events that are already there, so it never waits and can be called in turn
        // with the window system's queue.
        while (XPending(dpy) > 0)
        {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus"))
                statuses.push_back(e.xclient);
            else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished"))
                finishes.push_back(e.xclient);
            else if (e.type == SelectionRequest)
                answer(e.xselectionrequest);
            else if (e.type == PropertyNotify && e.xproperty.window == requestor && e.xproperty.atom == requestProperty
                     && e.xproperty.state == PropertyDelete && !allSent)
            {
                // The requestor took the last piece: the next one, or an empty end.
                const size_t n = std::min(chunk, data.size() - sent);
                // The requestor deletes the property once it has read a piece, and that deletion
                // calls for the next write. The 70 bytes of the test's list in pieces of 7 make
                // ten writes with data and an eleventh, empty one.
                XChangeProperty(dpy, requestor, requestProperty, atom("text/uri-list"), 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data() + sent), static_cast<int>(n));
                sent += n;
                // The empty write marks the end. Its own deletion must not be answered again,
                // which this flag prevents.
                allSent = n == 0;
            }
        }
        XFlush(dpy);
    }

    Display* dpy = nullptr;
    ::Window window = 0;
    Atom selection = 0;
    Time time = CurrentTime;
    std::vector<XClientMessageEvent> statuses, finishes;
    std::vector<XSelectionRequestEvent> requests;

private:
    // The array reference lets only arrays of exactly five values through, the number a client
    // message of format 32 carries. With an empty event mask, the server hands the event to the
    // client that created the target window.
    void send(::Window target, const char* type, const long (&l)[5])
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        for (int i = 0; i < 5; ++i)
            e.xclient.data.l[i] = l[i];
        XSendEvent(dpy, target, False, NoEventMask, &e);
        XFlush(dpy);
    }

    void answer(const XSelectionRequestEvent& r)
    {
        // Recorded before anything is checked, so that requests which end in a refusal count as
        // well.
        requests.push_back(r);
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // None tells the requestor that it gets nothing. It is replaced only when the selection
        // and the type are the ones on offer.
        reply.xselection.property = None;
        if (r.selection == selection && r.target == atom("text/uri-list"))
        {
            if (chunk > 0)
            {
                requestor = r.requestor;
                requestProperty = r.property;
                // The deletions that drive serve() happen on the requestor's window, so they must
                // be selected there before the reply below lets it start reading.
                XSelectInput(dpy, requestor, PropertyChangeMask);
                const long size = static_cast<long>(data.size());
                // The type INCR announces a transfer in pieces, and the value is the size to
                // expect. The data itself follows from serve(), one piece per deletion.
                XChangeProperty(dpy, r.requestor, r.property, atom("INCR"), 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
            }
            else
            {
                XChangeProperty(dpy, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
            }
            reply.xselection.property = r.property;
        }
        XSendEvent(dpy, r.requestor, False, NoEventMask, &reply);
    }

    std::string data;
    size_t chunk = 0;
    ::Window requestor = 0;
    Atom requestProperty = 0;
    // Neither this nor allSent is set back by offer(), so one source can make one incremental
    // transfer. The test with several cases builds a new source for each.
    size_t sent = 0;
    bool allSent = false;
};

// Opens one window at (100, 100) on the shared server, with a drag source beside it. Without a
// running server the tests are not run against a display but go through the skip macro.
class X11DropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& server = testsupport::XvfbServer::shared();
        SKIP_UNLESS_PEER_TOOL(server.isRunning(), "X11 tests need Xvfb: " + server.getFailure());
        system = X11WindowSystem::open(server.getDisplayName().c_str());
        ASSERT_NE(system, nullptr);
        queue = platform::events::createPollingQueue(system.get());
        source = std::make_unique<DragSource>(server.getDisplayName());

        window = system->createWindow("drop here", 0, &listener);
        system->setBounds(window, { 100, 100, 200, 150 });
        system->setVisible(window, true);
        xid = system->getNativeWindow(window);
        // Mapping a window takes effect in the server some time after the call, so the state is
        // asked for over the source's connection until the window can be seen there.
        ASSERT_TRUE(pumpUntil([&] {
            XWindowAttributes a {};
            return XGetWindowAttributes(source->dpy, xid, &a) && a.map_state == IsViewable;
        }));
    }

    void TearDown() override
    {
        // The queue was made from the system's raw pointer, so it goes first and the system last.
        source.reset();
        queue.reset();
        system.reset();
    }

    /** Serves both connections until the condition holds; false after the limit. */
    bool pumpUntil(const std::function<bool()>& condition, int limitMs = testsupport::waitLimitMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;)
        {
            source->serve();
            // Checked before the deadline, so a condition that has just become true counts even
            // when the time is up.
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            platform::events::Event e;
            // The event itself is not looked at; the call is there to give the window system its
            // turn.
            queue->next(e, 10);
        }
    }

    /** A whole drag: enter, one position at (150, 130) on the screen, drop;
        true once the source has heard that the drop finished. */
    bool dragAndDrop(const std::vector<std::string>& types)
    {
        source->enter(xid, types);
        source->position(xid, 150, 130);
        // Waits for exactly one answer, so statuses and finishes must be empty when a drag begins.
        // The drop is sent only after the target has answered the position, as a real source does.
        if (!pumpUntil([&] { return source->statuses.size() == 1; }))
            return false;
        source->drop(xid);
        return pumpUntil([&] { return source->finishes.size() == 1; });
    }

    Atom copyAction() { return source->atom("XdndActionCopy"); }

    DropListener listener;
    std::unique_ptr<X11WindowSystem> system;
    std::unique_ptr<platform::events::EventQueue> queue;
    std::unique_ptr<DragSource> source;
    WindowId window = 0;
    ::Window xid = 0;
};

TEST_F(X11DropTest, WindowsSayTheyTakeDrops)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(source->dpy, xid, source->atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format,
                                 &items, &after, &data),
              Success);
    ASSERT_EQ(items, 1u);
    // XdndAware holds the highest protocol version the window supports. Xlib returns 32-bit items
    // as longs, hence the cast.
    EXPECT_EQ(reinterpret_cast<long*>(data)[0], 5);
    XFree(data);
}

struct DropCase
{
    const char* name;
    std::vector<std::string> types;
    std::string data;
    size_t chunk; // > 0: the source sends incrementally, in pieces of this size
    // Empty means that the drop must end as a failure and the listener must hear nothing.
    std::vector<std::string> delivered;
};

TEST_F(X11DropTest, FilesDroppedByAnotherProgramArriveOnceAndTheSourceHearsTheResult)
{
    const std::string list = "# two files\r\nfile:///home/u/a%20b.wav\r\nfile:///tmp/c.mid\r\nhttp://x/y\r\n";
    const std::vector<std::string> both = { "/home/u/a b.wav", "/tmp/c.mid" };
    std::string tooBig = list;
    // Begins with the valid list and is padded with a comment to one byte over the bound. Without
    // the bound both paths would be delivered, so an empty result can only come from the size
    // check.
    tooBig.resize(X11WindowSystem::maxDropBytes + 1, '#');

    const DropCase cases[] = {
        { "one piece", { "text/plain", "text/uri-list" }, list, 0, both },
        { "types from the type list", { "a/a", "b/b", "c/c", "text/uri-list", "d/d" }, list, 0, both },
        { "incremental", { "text/uri-list" }, list, 7, both },
        { "over the bound", { "text/uri-list" }, tooBig, 0, {} },
        { "over the bound, incremental", { "text/uri-list" }, tooBig, 256 * 1024, {} },
        { "no local files", { "text/uri-list" }, "http://x/y\r\nfile://elsewhere/z\r\n", 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new source starts with empty records and with its transfer state unused.
        source = std::make_unique<DragSource>(testsupport::XvfbServer::shared().getDisplayName());
        listener.drops.clear();
        source->offer(c.data, c.chunk);
        ASSERT_TRUE(dragAndDrop(c.types));

        // The status is sent while the data is still unknown and goes by the offered types alone.
        // That is why the cases that fail later, over the bound or without local files, are
        // accepted here too.
        const XClientMessageEvent& status = source->statuses[0];
        EXPECT_EQ(static_cast<::Window>(status.data.l[0]), xid);
        EXPECT_EQ(status.data.l[1] & 1, 1) << "accepted";
        EXPECT_EQ(static_cast<Atom>(status.data.l[4]), copyAction());

        ASSERT_EQ(source->requests.size(), 1u);
        EXPECT_EQ(source->requests[0].time, source->time) << "asked with the drop's time";

        const XClientMessageEvent& finished = source->finishes[0];
        EXPECT_EQ(static_cast<::Window>(finished.data.l[0]), xid);
        // Bit 0 tells the source whether the drop succeeded, and the next value which action was
        // carried out, None after a failure.
        EXPECT_EQ(finished.data.l[1] & 1, c.delivered.empty() ? 0 : 1);
        EXPECT_EQ(static_cast<Atom>(finished.data.l[2]), c.delivered.empty() ? None : copyAction());

        if (c.delivered.empty())
        {
            EXPECT_TRUE(listener.drops.empty());
            continue;
        }
        ASSERT_EQ(listener.drops.size(), 1u);
        // The drag ends at (150, 130) on the screen and the window starts at (100, 100), which
        // leaves (50, 30).
        EXPECT_EQ(listener.drops[0].x, 50) << "in window co-ordinates";
        EXPECT_EQ(listener.drops[0].y, 30);
        EXPECT_EQ(listener.drops[0].paths, c.delivered);
    }
}

TEST_F(X11DropTest, DragsWithoutFilesOrAfterLeavingAreRefusedAtOnce)
{
    source->offer("file:///a\r\n", 0);

    // Only text offered: refused at each position and at the drop.
    ASSERT_TRUE(dragAndDrop({ "text/plain", "UTF8_STRING" }));
    EXPECT_EQ(source->statuses[0].data.l[1] & 1, 0);
    EXPECT_EQ(static_cast<Atom>(source->statuses[0].data.l[4]), None);
    // Even a refused drop is answered, so that the source is not left waiting for the end.
    EXPECT_EQ(source->finishes[0].data.l[1] & 1, 0);

    // A drag that left before the drop.
    source->statuses.clear();
    // The waits below look for a count of one, so the answers of the first drag have to go.
    source->finishes.clear();
    source->enter(xid, { "text/uri-list" });
    source->position(xid, 150, 130);
    ASSERT_TRUE(pumpUntil([&] { return source->statuses.size() == 1; }));
    EXPECT_EQ(source->statuses[0].data.l[1] & 1, 1);
    source->leave(xid);
    // Leaving ends the drag although its position had been accepted. A drop that still comes is
    // answered as failed and does not use the types from before.
    source->drop(xid);
    ASSERT_TRUE(pumpUntil([&] { return source->finishes.size() == 1; }));
    EXPECT_EQ(source->finishes[0].data.l[1] & 1, 0);

    // Covers both drags: a refusal is decided without a request for the selection, so no data is
    // transferred.
    EXPECT_TRUE(source->requests.empty()) << "the data was never asked for";
    EXPECT_TRUE(listener.drops.empty());
}

} // namespace
