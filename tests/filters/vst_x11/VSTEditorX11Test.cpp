// Plug-in editors in our editor window on the private Xvfb: the "Lab" test
// plug-in's child window, and real plug-ins' own editors drawing into ours.
#include "filters/vst/VSTWindow.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/NativeDesktopWindow.h"
#include "misc/ColourScheme.h"
#include "tests/filters/vst/RealPlugins.h"
#include "tests/filters/vst/VstFilterTestSupport.h"
#include "tests/support/PeerTools.h"
#include "tests/support/WindowManager.h"
#include "tests/support/X11TestSupport.h"
#include "tests/support/ImageWriter.h"
#include "ui/StandardButton.h"

#include <X11/Xatom.h>
#include <dlfcn.h>

#include <functional>

#include <algorithm>
#include <set>

using namespace VOKA;
using namespace vsttest;

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
// Set only for an address-sanitizer build that has the header. The real-editor test brackets its
// body with the leak checker's disable and enable calls under this macro, so other builds never
// refer to those functions.
#define VST_X11_LSAN 1
#endif

// Leaks inside a plug-in's own code and the libraries it pulls in are the plug-in's.
extern "C" const char* __lsan_default_suppressions()
{
    // The adjacent literals join into one string with one pattern per line. The leak checker drops
    // a report when a pattern matches a module, function or source file name in the allocation's
    // stack, so a new entry needs its own "leak:" prefix and a closing newline.
    return "leak:Dragonfly\nleak:lsp\nleak:ProM\nleak:libGL\nleak:libGLX\nleak:libEGL\nleak:libLLVM\nleak:dri\n"
           "leak:libX11\nleak:libfontconfig\nleak:libcairo\nleak:libpango\nleak:libglib\nleak:libgobject\n"
           "leak:libxcb\n";
}

namespace
{
/** The children of an X window, bottom to top. */
std::vector<::Window> childrenOf(Display* dpy, ::Window w)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    std::vector<::Window> out;
    // XQueryTree returns 0 on failure, which leaves the result empty. A window without children
    // gives a null list and n of 0, so the assign copies an empty range and there is nothing to
    // free.
    if (XQueryTree(dpy, w, &root, &parent, &children, &n) != 0)
    {
        out.assign(children, children + n);
        if (children != nullptr)
            XFree(children);
    }
    return out;
}

// Xlib ignores the returned value. What matters is that the handler returns at all, as Xlib's
// default one ends the process on a protocol error.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

bool windowExists(Display* dpy, ::Window w)
{
    // Asking about a window that is gone raises BadWindow, which is the very answer wanted here,
    // so errors are ignored for the length of the query. The handler is one per process, not per
    // display, hence the old one is kept and put back.
    auto* old = XSetErrorHandler(ignoreXErrors);
    XWindowAttributes a {};
    const bool exists = XGetWindowAttributes(dpy, w, &a) != 0;
    // Brings in the errors of requests still under way while the ignoring handler is in place.
    // After the restore they would reach the old handler.
    XSync(dpy, False);
    XSetErrorHandler(old);
    return exists;
}

bool isUndecorated(Display* dpy, ::Window w)
{
    // undecorated windows either bypass the window manager or ask it for no decorations
    XWindowAttributes a {};
    if (XGetWindowAttributes(dpy, w, &a) != 0 && a.override_redirect)
        return true;
    // With True the atom is looked up but not created. None means that no client has ever named it
    // on this server, so no window can carry the property.
    const Atom motif = XInternAtom(dpy, "_MOTIF_WM_HINTS", True);
    if (motif == None)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool none = false;
    if (XGetWindowProperty(dpy, w, motif, 0, 5, False, AnyPropertyType, &type, &format, &count, &after, &data)
            == Success
        && data != nullptr && count >= 3)
    {
        // Xlib hands out 32-bit property items as C longs, also where a long has 64 bits, so the
        // data is read as longs. Item 0 holds flags whose bit 2 says that item 2, the decorations,
        // is valid, and 0 there asks for none. The count of at least 3 above makes item 2
        // readable.
        const auto* hints = reinterpret_cast<const long*>(data);
        none = (hints[0] & 2) != 0 && hints[2] == 0;
    }
    if (data != nullptr)
        XFree(data);
    return none;
}

/** The Lab plug-in as a stereo effect with an editor of that size, which
    makes a child window of its own in ours. */
void giveLabAnEditor(LabState& lab, int width, int height)
{
    lab.numParams = 2;
    lab.numPrograms = 1;
    lab.numInputs = lab.numOutputs = 2;
    lab.flags = effFlagsCanReplacing | effFlagsHasEditor;
    lab.editorRect = 1;
    lab.editorWidth = width;
    lab.editorHeight = height;
    lab.makesChildWindow = 1;
    // Starts at 0 so that a later non-zero value shows that the plug-in made its window, and a
    // return to 0 shows that it closed it.
    lab.childWindow = 0;
}

class VstEditorX11Test : public VstTest
{
protected:
    // The test's own connection to the server, apart from the one the library uses. What the tests
    // read through it is what the server really has, not what the library believes.
    std::unique_ptr<x11test::Connection> x;
    std::unique_ptr<Component> area;

    void SetUp() override
    {
        VstTest::SetUp();
        const std::string why = x11test::whyX11IsUnavailable();
        // The skip leaves SetUp here with x and area still null. TearDown runs all the same and
        // only resets them, which does nothing on null.
        if (!why.empty())
            GTEST_SKIP() << why;
        x = std::make_unique<x11test::Connection>();
        ASSERT_TRUE(x->isOpen());
        area = std::make_unique<Component>("area");
        area->setBounds(40, 500, 900, 260);
        area->addToDesktop(0);
        area->setVisible(true);
    }

    void TearDown() override
    {
        // The component has a desktop window, so it goes first, while the connection and the
        // plug-in manager still exist. The base class resets the manager last.
        area.reset();
        x.reset();
        VstTest::TearDown();
    }

    Display* dpy() const { return x->display(); }

    void settle()
    {
        // The order matters: first the library's connection is synchronised, then the messages
        // waiting in the pump are handled, and last the test's connection is synchronised, so that
        // its next query comes after that work.
        x11test::Connection::syncLibrary();
        pump.dispatchPending();
        XSync(dpy(), False);
    }

    /** Idle ticks of the window through its timer on the virtual clock. */
    void idle(int milliseconds)
    {
        // The clock moves in steps of 20 ms with the messages handled after each one, so a
        // repeating timer can fire many times instead of once. 200 gives ten steps, and 50 would
        // be rounded up to three steps, or 60 ms.
        for (int t = 0; t < milliseconds; t += 20)
        {
            pump.advance(20);
            settle();
        }
    }

    void closeSpares()
    {
        // A filter that goes away leaves its instance and editor window behind as spares. The
        // tests drop their filter first and then call this to have both really closed.
        for (int i = 0; i < manager().getNumTypes(); ++i)
            manager().getType(i)->closeSpareInstances();
    }
};
} // namespace

TEST_F(VstEditorX11Test, TheLabEditorIsAChildOfOurWindowAndGoesWithIt)
{
    const File labFile = copyTo(testPluginPath("Lab"), File(home.file("plugs/Lab.so").c_str()));
    scan(labFile.getParentDirectory());
    // The path is that of the scanned copy, so this handle and the host's load share one module
    // and one LabState. The handle also keeps the state readable after the host has closed its
    // instances.
    void* handle = dlopen(labFile.fullPath.toCString(), RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    LabState* lab = reinterpret_cast<LabState* (*) ()>(dlsym(handle, "labState"))();
    giveLabAnEditor(*lab, 400, 300);

    {
        // The block exists for this reference: its end drops the filter, so that the checks after
        // it see the instance as a spare.
        ReferencePtr<VSTPlugin> f(new VSTPlugin(String("Lab")));
        ASSERT_NE(f->getEffect(), nullptr);
        auto* w = new VSTWindow(*f, *area);
        // The window is not deleted by the test. It passes to the filter here and is destroyed
        // with the filter's instance.
        f->setEditorWindow(w);
        w->showEditor();
        settle();

        const ::Window ours = x11test::Connection::windowOf(*w);
        ASSERT_NE(ours, 0u);
        EXPECT_EQ((::Window) lab->parentWindow, ours) << "effEditOpen gets our X window";
        ASSERT_NE(lab->childWindow, 0u);
        // The plug-in's own record of its window is not enough. The server must list the same id
        // among the children of ours.
        const auto children = childrenOf(dpy(), ours);
        EXPECT_NE(std::find(children.begin(), children.end(), (::Window) lab->childWindow), children.end());

        const ::Window title = x11test::Connection::windowOf(*w->getTitleWindow());
        EXPECT_TRUE(x->isViewable(ours));
        EXPECT_TRUE(x->isViewable(title));
        EXPECT_TRUE(isUndecorated(dpy(), ours));
        EXPECT_TRUE(isUndecorated(dpy(), title));
        const auto top = childrenOf(dpy(), DefaultRootWindow(dpy()));
        // Gives the position in the root's list, which runs from bottom to top. With ours at 3 the
        // title window must be at 4, so no other window may lie between them.
        const auto at = [&](::Window id) { return std::find(top.begin(), top.end(), id) - top.begin(); };
        EXPECT_EQ(at(title), at(ours) + 1) << "the title window, which ours owns, directly above ours";

        // The record of calls keeps growing from the start of the test, so the idle calls up to
        // here are counted first and taken off later.
        int idleBefore = 0;
        for (int i = 0; i < lab->numCalls; ++i)
            idleBefore += lab->calls[i].opcode == effEditIdle ? 1 : 0;
        // Ten steps of 20 ms, of which at least five must have brought a new effEditIdle.
        idle(200);
        int idleAfter = 0;
        for (int i = 0; i < lab->numCalls; ++i)
            idleAfter += lab->calls[i].opcode == effEditIdle ? 1 : 0;
        EXPECT_GE(idleAfter - idleBefore, 5) << "idle calls keep arriving while shown";
    }
    // the filter is gone: its instance and window are spares, then closed
    const unsigned long child = lab->childWindow;
    // The child's id had to be copied before this call, since the plug-in's record is expected to
    // read 0 afterwards and the server could no longer be asked about the window.
    closeSpares();
    settle();
    EXPECT_EQ(lab->childWindow, 0u) << "effEditClose reached the plug-in";
    EXPECT_FALSE(windowExists(dpy(), child));
    // Comes last because lab points into the module, which may be unmapped once this handle is
    // given back.
    dlclose(handle);
}

class VstRealEditorX11Test : public VstEditorX11Test, public ::testing::WithParamInterface<const char*>
{};

TEST_P(VstRealEditorX11Test, ItsEditorDrawsIntoOurWindow)
{
    const char* path = GetParam();
    if (!File(path).exists())
        GTEST_SKIP() << path << " is not installed";
#ifdef VST_X11_LSAN
    // Allocations made from here to the matching enable call are not reported as leaks. This
    // covers what the suppression patterns can't match by name.
    __lsan_disable();
#endif
    const File source(path);
    const File dir = folder("plugs");
    const File target = dir.getChildFile(source.getFileName());
    if (source.isDirectory())
    {
        ASSERT_TRUE(target.createDirectory());
        // For a plug-in that is a folder, only its module file is copied, directly into a folder
        // of the same name, whatever its depth in the source.
        const File inner = VSTPluginType::findModuleFile(source);
        ASSERT_TRUE(inner.copyFileTo(target.getChildFile(inner.getFileName())));
    }
    else
    {
        ASSERT_TRUE(source.copyFileTo(target));
    }
    scan(dir);
    ASSERT_GT(manager().getNumTypes(), 0);
    // The test knows the file but not the name the plug-in reports, so the filter is made from the
    // id string of the first type the scan found.
    ReferencePtr<VSTPlugin> f(new VSTPlugin(manager().getType(0)->getIdString()));
    ASSERT_NE(f->getEffect(), nullptr);
    ASSERT_TRUE(f->hasEditor());

    auto* w = new VSTWindow(*f, *area);
    f->setEditorWindow(w);
    w->showEditor();
    w->actionCallback("lock"); // no main window here: unlocked, the window would hide
    settle();
    idle(300);

    const ::Window ours = x11test::Connection::windowOf(*w);
    // Each plug-in chooses its own size, so only a lower bound can be asked for. The exact check
    // comes below, where the plug-in's window must be as large as ours.
    EXPECT_GT(w->getWidth(), 32);
    EXPECT_GT(w->getHeight(), 32);
    const auto children = childrenOf(dpy(), ours);
    ASSERT_FALSE(children.empty()) << "the plug-in made its window in ours";
    XWindowAttributes a {};
    // The list runs from bottom to top, so the last entry is the topmost child, the one the user
    // would see.
    ASSERT_NE(XGetWindowAttributes(dpy(), children.back(), &a), 0);
    EXPECT_EQ(a.width, w->getWidth());
    EXPECT_EQ(a.height, w->getHeight());

    const auto pixels = x->readPixels(ours, 0, 0, w->getWidth(), w->getHeight());
    ASSERT_FALSE(pixels.empty());
    // The set keeps each colour once. A window that was only cleared to its background would leave
    // a single entry, so two or more mean that something was drawn.
    const std::set<uint32_t> colours(pixels.begin(), pixels.end());
    EXPECT_GT(colours.size(), 1u) << "the plug-in drew";

    // with the title bar, for a person to look at
    const int th = w->getTitleWindow()->getHeight();
    // The title bar is a window of its own above the editor, so the picture is taken from the root
    // window. With a bar of 20 rows and an editor of 300, it starts 20 rows above the editor and
    // is 320 rows high.
    const auto shot =
        x->readPixels(DefaultRootWindow(dpy()), w->getX(), w->getY() - th, w->getWidth(), w->getHeight() + th);
    const std::string name = std::string("vst_editor_") + source.getFileNameWithoutExtension().toCString();
    EXPECT_FALSE(
        testsupport::writeArgbToPng(shot.data(), w->getWidth(), w->getHeight() + th, w->getWidth() * 4, name).empty());

    // hidden, shown again, closed with its filter, opened again
    w->hideEditor(true);
    idle(60);
    EXPECT_FALSE(x->isViewable(ours));
    w->showEditor();
    idle(60);
    EXPECT_TRUE(x->isViewable(ours)) << "shown again, still locked";
    // From here w must not be used, as closing the spares destroys the window. The X id in ours is
    // a plain number and can still be looked up.
    f = nullptr;
    closeSpares();
    settle();
    EXPECT_FALSE(windowExists(dpy(), ours));

    // The first instance has been closed completely, so this one has to open the plug-in and its
    // editor anew instead of taking over a spare.
    ReferencePtr<VSTPlugin> again(new VSTPlugin(manager().getType(0)->getIdString()));
    ASSERT_NE(again->getEffect(), nullptr);
    auto* w2 = new VSTWindow(*again, *area);
    again->setEditorWindow(w2);
    w2->showEditor();
    idle(100);
    const ::Window second = x11test::Connection::windowOf(*w2);
    EXPECT_FALSE(childrenOf(dpy(), second).empty());
    again = nullptr;
    closeSpares();
    settle();
    EXPECT_FALSE(windowExists(dpy(), second)) << "no window left behind";
#ifdef VST_X11_LSAN
    __lsan_enable();
#endif
}

// the packaged plug-ins whose editors draw on X11
INSTANTIATE_TEST_SUITE_P(Editors, VstRealEditorX11Test,
                         ::testing::Values("/usr/lib/lxvst/DragonflyRoomReverb-vst.so", "/usr/lib/vst/ProM.vst"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ within the suite, so the paths can't be used. Every index
                             // but 0 gives the second name, so a third path would need a name of
                             // its own here.
                             return std::string(info.index == 0 ? "DragonflyRoomReverb" : "ProM");
                         });

//==============================================================================
// The editor's title bar as the user meets it: over the full-screen main
// window, once with nothing else on the display and once under openbox.
namespace
{
enum class Desktop
{
    // No window manager is started and wm stays null. Windows are then direct children of the
    // root, without frames.
    bare,
    openbox
};

/** The main window: full-screen, one colour, holding the panel's editor area. */
class FullScreenWindow : public Component
{
public:
    FullScreenWindow() : Component("main")
    {
        setOpaque(true);
        setAcceptsKeyboardFocus(true);
        area.setBounds(40, 500, 900, 260);
        addVisibleChild(&area);
    }
    // Members are destroyed before the base class, so area would be gone while the Component part
    // still listed it as a child. It is taken out first.
    ~FullScreenWindow() override { removeChildComponent(&area); }

    void paint(GraphicsContext& g) override { g.fillAll(Colour(fill)); }
    void closeRequested() override {} // the default would delete it

    static constexpr uint32_t fill = 0xff30a050u;
    Component area { "area" };
};

class VstTitleBarX11Test : public VstTest, public ::testing::WithParamInterface<Desktop>
{
protected:
    std::unique_ptr<x11test::Connection> x;
    std::unique_ptr<testsupport::WindowManager> wm;
    std::unique_ptr<FullScreenWindow> main;
    LabState* lab = nullptr;
    void* handle = nullptr;

    void SetUp() override
    {
        VstTest::SetUp();
        const std::string why = x11test::whyX11IsUnavailable();
        SKIP_UNLESS_PEER_TOOL(why.empty(), why);
        x = std::make_unique<x11test::Connection>();
        ASSERT_TRUE(x->isOpen());
        if (GetParam() == Desktop::openbox)
        {
            // Started before the main window is created, so that the window manager is already
            // there to handle that window when it is first shown.
            wm = std::make_unique<testsupport::WindowManager>(testsupport::XvfbServer::shared().getDisplayName());
            SKIP_UNLESS_PEER_TOOL(wm->isRunning(), "openbox: " + wm->getFailure());
        }

        const File labFile = copyTo(testPluginPath("Lab"), File(home.file("plugs/Lab.so").c_str()));
        scan(labFile.getParentDirectory());
        handle = dlopen(labFile.fullPath.toCString(), RTLD_NOW);
        ASSERT_NE(handle, nullptr);
        lab = reinterpret_cast<LabState* (*) ()>(dlsym(handle, "labState"))();
        giveLabAnEditor(*lab, 400, 200);

        // as the program starts: full-screen, with the keyboard
        main = std::make_unique<FullScreenWindow>();
        main->addToDesktop(1);
        main->setVisible(true);
        main->getPeer()->setFullScreen(true);
        main->toFront(true);
        // The server carries out these requests in its own time, so the test waits until the
        // window is viewable, has the keyboard and sits at 0,0. The active window is only asked
        // for under a window manager, since nothing else keeps track of it.
        ASSERT_TRUE(waitFor([&] {
            int sx = -1, sy = -1;
            return x->isViewable(xid(*main)) && focusIn(*main) && (wm == nullptr || x->activeWindow() == xid(*main))
                   && x->screenOrigin(xid(*main), sx, sy) && sx == 0 && sy == 0;
        })) << "the main window did not come up full-screen with the keyboard";
    }

    void TearDown() override
    {
        // The editor windows go before the main window, which owns them on the desktop. This also
        // runs when a test stopped early and left its filter's instance as a spare.
        for (int i = 0; i < manager().getNumTypes(); ++i)
            manager().getType(i)->closeSpareInstances();
        main.reset();
        if (x != nullptr)
            drain();
        // The window manager stays until the library has handled the events from the closing
        // windows, and the connection goes after it.
        wm.reset();
        x.reset();
        // Resets the plug-in manager, and only then is the module's handle given back below. The
        // other order could unmap code the manager still refers to.
        VstTest::TearDown();
        if (handle != nullptr)
            dlclose(handle);
    }

    static ::Window xid(const Component& c) { return x11test::Connection::windowOf(c); }

    /** Pumps the message loop without moving the virtual clock (the editor's
        timer would hide an unlocked window: no edit screen shows here). */
    bool waitFor(const std::function<bool()>& condition)
    {
        return x11test::pumpUntilSynced(pump, x->display(), condition);
    }

    /** Until the library has handled every event the server sent it. */
    void drain()
    {
        // QueuedAlready counts only the events Xlib has read in and not yet given out. The
        // dispatch after the wait then runs the messages that handling them may have posted.
        Display* library = x11test::libraryWindowSystem()->getDisplay();
        (void) waitFor([library] { return XEventsQueued(library, QueuedAlready) == 0; });
        pump.dispatchPending();
    }

    bool focusIn(const Component& c) const
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(x->display(), &focus, &revert);
        // Without the test for 0, a display where nothing has the focus would match a component
        // whose own id reads 0.
        return focus != 0 && focus == xid(c);
    }

    /** The root's child that holds the window (its frame under a window manager). */
    ::Window topLevelOf(::Window w) const
    {
        // Climbs from parent to parent until the next step would be the root. For a window inside
        // a frame it returns the frame, and for one directly on the root the window itself. It
        // gives 0 when a query fails.
        Display* dpy = x->display();
        for (;;)
        {
            ::Window r = 0, parent = 0, *kids = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(dpy, w, &r, &parent, &kids, &n))
                return 0;
            // Only the parent is wanted, but XQueryTree allocates the list of children in any
            // case, and it has to be freed on each round.
            if (kids != nullptr)
                XFree(kids);
            if (parent == DefaultRootWindow(dpy) || parent == 0)
                return w;
            w = parent;
        }
    }

    /** Stacking position among the root's children, bottom first; -1 when absent. */
    int stackIndexOf(const Component& c) const
    {
        // The root lists only top-level windows. Under a window manager that is the frame and not
        // our window, so the search is for what topLevelOf gives.
        const auto top = childrenOf(x->display(), DefaultRootWindow(x->display()));
        const auto at = std::find(top.begin(), top.end(), topLevelOf(xid(c)));
        return at == top.end() ? -1 : static_cast<int>(at - top.begin());
    }

    std::string windowType(const Component& c) const { return x11test::windowTypeOf(x->display(), xid(c)); }

    ::Window ownerOf(const Component& c) const
    {
        ::Window owner = 0;
        // The call returns 0 when the window has no such hint, which comes out as owner 0.
        return XGetTransientForHint(x->display(), xid(c), &owner) ? owner : 0;
    }

    /** Where the server has the window's top-left corner, as "x,y". */
    std::string serverPlace(const Component& c) const
    {
        int sx = 0, sy = 0;
        x->screenOrigin(xid(c), sx, sy);
        return std::to_string(sx) + "," + std::to_string(sy);
    }

    bool serverHasAt(const Component& c, int sx, int sy) const
    {
        return serverPlace(c) == std::to_string(sx) + "," + std::to_string(sy);
    }

    uint32_t screenPixel(int sx, int sy) const
    {
        // Read from the root, so this is the pixel of whichever window lies on top at that point.
        // A failed read gives 0, which can't equal the bar's colour, as that has its alpha bits
        // set.
        const auto p = x->readPixels(DefaultRootWindow(x->display()), sx, sy, 1, 1);
        return p.empty() ? 0 : p.front();
    }

    /** Presses at one screen point, moves in steps to another and releases,
        as a hand would, until the server shows the button up there. */
    void drag(int fromX, int fromY, int toX, int toY)
    {
        // The pointer arrives, and its events are handled, before the button goes down, so the
        // press meets a window that already knows the pointer is over it.
        x->motion(fromX, fromY);
        drain();
        x->button(1, true);
        drain();
        for (int step = 1; step <= 4; ++step)
        {
            // Multiplying before dividing makes the last step land exactly on the target. A drag
            // from x 100 to 160 goes through 115, 130, 145 and 160.
            x->motion(fromX + (toX - fromX) * step / 4, fromY + (toY - fromY) * step / 4);
            drain();
        }
        x->button(1, false);
        (void) waitFor([&] {
            ::Window rootReturn = 0, child = 0;
            int rx = -1, ry = -1, wx = 0, wy = 0;
            unsigned int mask = 0;
            // Asks the server for the pointer's place and the buttons held. The drag only counts
            // as done once it reports the target point with button 1 up.
            XQueryPointer(x->display(), DefaultRootWindow(x->display()), &rootReturn, &child, &rx, &ry, &wx, &wy,
                          &mask);
            return rx == toX && ry == toY && (mask & Button1Mask) == 0;
        });
        drain();
    }

    // A drag of no distance: all four moves go to the same point, so press and release fall on the
    // same spot.
    void click(int sx, int sy) { drag(sx, sy, sx, sy); }

    void screenshot(const std::string& name)
    {
        Display* dpy = x->display();
        const int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
        const auto pixels = x->readPixels(DefaultRootWindow(dpy), 0, 0, w, h);
        // A short or failed read writes no picture and doesn't fail the test. The suffix keeps the
        // runs on the two desktops from overwriting each other's files.
        if (pixels.size() == static_cast<size_t>(w * h))
            testsupport::writeArgbToPng(pixels.data(), w, h, w * 4,
                                        name + (GetParam() == Desktop::openbox ? "_openbox" : "_bare"));
    }
};
} // namespace

TEST_P(VstTitleBarX11Test, TheTitleBarBelongsToItsEditorAndItsButtonsAndDragWork)
{
    ReferencePtr<VSTPlugin> f(new VSTPlugin(String("Lab")));
    ASSERT_NE(f->getEffect(), nullptr);
    auto* w = new VSTWindow(*f, main->area);
    f->setEditorWindow(w);
    w->showEditor();
    VSTTitleWindow& title = *w->getTitleWindow();
    // The alpha bits are forced on so that the scheme's colour can be compared with a pixel read
    // from the screen.
    const uint32_t barColour = 0xff000000u | SchemeColours::vstWindowTitleBar.getARGB();
    // a place on the bar left of its buttons, and the buttons' centres, on the screen
    auto barPoint = [&] { return std::pair<int, int>(title.getScreenX() + 8, title.getScreenY() + 6); };
    // Worked out anew at each call from where the component is now, so it still points at the
    // button after the bar has been dragged.
    auto centreOf = [&](Component* b) {
        return std::pair<int, int>(b->getScreenX() + b->getWidth() / 2, b->getScreenY() + b->getHeight() / 2);
    };

    // It belongs to the editor window, which belongs to the main window, and
    // shows above both with its own colour where it stands.
    ASSERT_TRUE(waitFor([&] {
        const auto [bx, by] = barPoint();
        return x->isViewable(xid(title)) && x->isViewable(xid(*w)) && serverHasAt(title, title.getX(), title.getY())
               && serverHasAt(*w, w->getX(), w->getY()) && screenPixel(bx, by) == barColour;
    })) << "the bar never showed at "
        << title.getX() << "," << title.getY() << " (the server has it at " << serverPlace(title) << ", viewable "
        << x->isViewable(xid(title)) << "); the screen shows " << std::hex
        << screenPixel(barPoint().first, barPoint().second) << " there";
    EXPECT_EQ(ownerOf(title), xid(*w));
    EXPECT_EQ(ownerOf(*w), xid(*main));
    EXPECT_EQ(windowType(title), "_NET_WM_WINDOW_TYPE_UTILITY");
    EXPECT_EQ(windowType(*w), "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_TRUE(isUndecorated(x->display(), xid(title)));
    // Unlike the Lab test, this asks only that the bar is above the main window, not directly
    // above a given one. The comparison goes by top-level windows and so holds with frames as
    // well.
    EXPECT_GT(stackIndexOf(title), stackIndexOf(*main));
    EXPECT_GT(stackIndexOf(*w), stackIndexOf(*main));
    EXPECT_EQ(title.getBottom(), w->getY());
    screenshot("vst_title_bar_over_main");

    // "lock": the editor stays when the timer finds no edit screen showing
    click(centreOf(w->getTitleBar()->getLockButton()).first, centreOf(w->getTitleBar()->getLockButton()).second);
    ASSERT_TRUE(waitFor([&] { return w->isLocked(); })) << "the click on \"lock\" did not reach the button";
    // The waits elsewhere leave the virtual clock alone, so this is the step that lets the
    // editor's timer run. Before the lock was set, it would have hidden the window.
    pump.advance(300);
    drain();
    EXPECT_TRUE(x->isViewable(xid(*w)));
    EXPECT_TRUE(x->isViewable(xid(title)));

    // Dragged by its bar, both windows move; the bar stays on the editor's top edge.
    const int titleX = title.getX(), titleY = title.getY(), editorX = w->getX(), editorY = w->getY();
    const auto [fromX, fromY] = barPoint();
    // The drag moves by 60 and 40, so both windows must end up exactly that far from the positions
    // noted before it.
    drag(fromX, fromY, fromX + 60, fromY + 40);
    ASSERT_TRUE(waitFor([&] {
        return serverHasAt(title, titleX + 60, titleY + 40) && serverHasAt(*w, editorX + 60, editorY + 40);
    })) << "after the drag the server has the bar at "
        << serverPlace(title) << " and the editor at " << serverPlace(*w) << ", not " << titleX + 60 << ","
        << titleY + 40 << " and " << editorX + 60 << "," << editorY + 40;
    // Compares the whole rectangle, so a drag that changed the bar's size would fail as well.
    EXPECT_EQ(title.getBounds(), Rectangle(titleX + 60, titleY + 40, title.getWidth(), title.getHeight()));
    EXPECT_EQ(w->getX(), editorX + 60);
    EXPECT_EQ(w->getY(), editorY + 40);

    // The editor moved by the program: the bar follows.
    w->setTopLeftPosition(editorX - 20, editorY - 30);
    // The program sets only the editor's place. The bar's is derived from it: the same left edge,
    // and titleHeight above the editor's top.
    ASSERT_TRUE(waitFor([&] {
        return serverHasAt(title, editorX - 20, editorY - 30 - VSTWindow::titleHeight)
               && serverHasAt(*w, editorX - 20, editorY - 30);
    })) << "the bar did not follow the editor: it is at "
        << serverPlace(title);
    ASSERT_TRUE(waitFor([&] { return screenPixel(barPoint().first, barPoint().second) == barColour; }));
    // where the bar was, clear of the editor now, the main window shows again
    const int leftX = titleX + 60 + title.getWidth() - 8, leftY = titleY + 40 + 6;
    // The reference is read from the screen near the main window's lower right corner. The editor
    // has moved 80 to the left, so with a bar as wide as the editor the point being checked lies
    // 72 pixels to the right of both.
    const uint32_t mainColour = screenPixel(main->getWidth() - 4, main->getHeight() - 4);
    ASSERT_TRUE(waitFor([&] { return screenPixel(leftX, leftY) == mainColour; }))
        << "the place the bar left still shows " << std::hex << screenPixel(leftX, leftY) << ", not the main window's "
        << mainColour;
    screenshot("vst_title_bar_moved");

    // "hide" hides even a locked editor, and unlocks it.
    click(centreOf(w->getTitleBar()->getHideButton()).first, centreOf(w->getTitleBar()->getHideButton()).second);
    ASSERT_TRUE(waitFor([&] { return !x->isViewable(xid(*w)) && !x->isViewable(xid(title)); }))
        << "the click on \"hide\" left the editor on the screen";
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isLocked());
}

// A window manager's close (its close key, a frame's close button) on the
// editor or on its bar, twice as an impatient user would: both hide as
// "hide" does, and the filter's instance, which owns them, deletes them once.
TEST_P(VstTitleBarX11Test, AWindowManagersCloseOnTheEditorOrItsBarHidesBothAsHideDoes)
{
    ReferencePtr<VSTPlugin> f(new VSTPlugin(String("Lab")));
    ASSERT_NE(f->getEffect(), nullptr);
    auto* w = new VSTWindow(*f, main->area);
    f->setEditorWindow(w);
    // Counts over the whole record since the start, so each row below compares the value before
    // its close with the value after it.
    const auto sleeps = [&] {
        int n = 0;
        for (int i = 0; i < lab->numCalls; ++i)
            n += lab->calls[i].opcode == effEditSleep ? 1 : 0;
        return n;
    };
    // True while either window is still visible, so its negation means that both are gone from the
    // screen.
    const auto shown = [&] { return x->isViewable(xid(*w)) || x->isViewable(xid(*w->getTitleWindow())); };

    struct Row
    {
        const char* name;
        bool bar;
    };
    for (const Row row : { Row { "editor", false }, Row { "title bar", true } })
    {
        SCOPED_TRACE(row.name);
        w->showEditor();
        // Locked first, so that the checks after the close can show that it also undoes the lock.
        w->actionCallback("lock");
        ASSERT_TRUE(waitFor([&] { return x->isViewable(xid(*w)) && x->isViewable(xid(*w->getTitleWindow())); }));
        const int sleepsBefore = sleeps();
        const ::Window target = row.bar ? xid(*w->getTitleWindow()) : xid(*w);
        // Both requests are sent before the library handles either, so the second meets an editor
        // that the first has already hidden.
        x->askToClose(target);
        x->askToClose(target);
        // Validity is tested first, as shown() uses w. If the close deleted the window, the wait
        // ends at once and the assertion below reports it.
        ASSERT_TRUE(waitFor([&] { return !Component::isValidComponent(w) || !shown(); }))
            << "the close left the editor on the screen";
        // The wait can end after the first request alone. This lets the second one be handled too,
        // before the sleep calls are counted.
        drain();
        ASSERT_TRUE(Component::isValidComponent(w)) << "the close deleted the filter's editor window";
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->isLocked());
        EXPECT_EQ(f->getEditorLocked(), 0);
        EXPECT_EQ(sleeps() - sleepsBefore, 1) << "the plug-in is told once, as by \"hide\"";
    }

    // shown again, then closed with its filter: its owner deletes it
    w->showEditor();
    ASSERT_TRUE(waitFor([&] { return x->isViewable(xid(*w)); }));
    // Taken while w still exists, because the last check asks the server about the window after
    // its component has been deleted.
    const ::Window editorWindow = xid(*w);
    f = nullptr;
    for (int i = 0; i < manager().getNumTypes(); ++i)
        manager().getType(i)->closeSpareInstances();
    drain();
    EXPECT_FALSE(Component::isValidComponent(w));
    EXPECT_FALSE(x->isShownTopLevel(editorWindow));
}

INSTANTIATE_TEST_SUITE_P(Desktops, VstTitleBarX11Test, ::testing::Values(Desktop::bare, Desktop::openbox),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             // Gives each desktop its own name in the test's output. Any value
                             // other than openbox gets the second name, so another desktop would
                             // need its own case.
                             return std::string(info.param == Desktop::openbox ? "UnderOpenbox"
                                                                               : "WithoutWindowManager");
                         });
