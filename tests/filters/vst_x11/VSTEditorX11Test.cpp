// Plug-in editors in our editor window on the private Xvfb: the "Lab" test
// plug-in's child window, and real plug-ins' own editors drawing into ours.
#include "filters/vst/VSTWindow.h"
#include "tests/filters/vst/RealPlugins.h"
#include "tests/filters/vst/VstFilterTestSupport.h"
#include "tests/support/X11TestSupport.h"
#include "tests/support/ImageWriter.h"

#include <dlfcn.h>

#include <algorithm>
#include <set>

using namespace VOKA;
using namespace vsttest;

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define VST_X11_LSAN 1
#endif

// Leaks inside a plug-in's own code and the libraries it pulls in are the plug-in's.
extern "C" const char* __lsan_default_suppressions()
{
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
    if (XQueryTree(dpy, w, &root, &parent, &children, &n) != 0)
    {
        out.assign(children, children + n);
        if (children != nullptr)
            XFree(children);
    }
    return out;
}

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

bool windowExists(Display* dpy, ::Window w)
{
    auto* old = XSetErrorHandler(ignoreXErrors);
    XWindowAttributes a {};
    const bool exists = XGetWindowAttributes(dpy, w, &a) != 0;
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
        const auto* hints = reinterpret_cast<const long*>(data);
        none = (hints[0] & 2) != 0 && hints[2] == 0;
    }
    if (data != nullptr)
        XFree(data);
    return none;
}

class VstEditorX11Test : public VstTest
{
protected:
    std::unique_ptr<x11test::Connection> x;
    std::unique_ptr<Component> area;

    void SetUp() override
    {
        VstTest::SetUp();
        const std::string why = x11test::whyX11IsUnavailable();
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
        area.reset();
        x.reset();
        VstTest::TearDown();
    }

    Display* dpy() const { return x->display(); }

    void settle()
    {
        x11test::Connection::syncLibrary();
        pump.dispatchPending();
        XSync(dpy(), False);
    }

    /** Idle ticks of the window through its timer on the virtual clock. */
    void idle(int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += 20)
        {
            pump.advance(20);
            settle();
        }
    }

    void closeSpares()
    {
        for (int i = 0; i < manager().getNumTypes(); ++i)
            manager().getType(i)->closeSpareInstances();
    }
};
} // namespace

TEST_F(VstEditorX11Test, TheLabEditorIsAChildOfOurWindowAndGoesWithIt)
{
    const File labFile = copyTo(testPluginPath("Lab"), File(home.file("plugs/Lab.so").c_str()));
    scan(labFile.getParentDirectory());
    void* handle = dlopen(labFile.fullPath.toCString(), RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    LabState* lab = reinterpret_cast<LabState* (*) ()>(dlsym(handle, "labState"))();
    lab->numParams = 2;
    lab->numPrograms = 1;
    lab->numInputs = lab->numOutputs = 2;
    lab->flags = effFlagsCanReplacing | effFlagsHasEditor;
    lab->editorRect = 1;
    lab->editorWidth = 400;
    lab->editorHeight = 300;
    lab->makesChildWindow = 1;
    lab->childWindow = 0;

    {
        ReferencePtr<VSTPlugin> f(new VSTPlugin(String("Lab")));
        ASSERT_NE(f->getEffect(), nullptr);
        auto* w = new VSTWindow(*f, *area);
        f->setEditorWindow(w);
        w->showEditor();
        settle();

        const ::Window ours = x11test::Connection::windowOf(*w);
        ASSERT_NE(ours, 0u);
        EXPECT_EQ((::Window) lab->parentWindow, ours) << "effEditOpen gets our X window";
        ASSERT_NE(lab->childWindow, 0u);
        const auto children = childrenOf(dpy(), ours);
        EXPECT_NE(std::find(children.begin(), children.end(), (::Window) lab->childWindow), children.end());

        const ::Window title = x11test::Connection::windowOf(*w->getTitleWindow());
        EXPECT_TRUE(x->isViewable(ours));
        EXPECT_TRUE(x->isViewable(title));
        EXPECT_TRUE(isUndecorated(dpy(), ours));
        EXPECT_TRUE(isUndecorated(dpy(), title));
        const auto top = childrenOf(dpy(), DefaultRootWindow(dpy()));
        const auto at = [&](::Window id) { return std::find(top.begin(), top.end(), id) - top.begin(); };
        EXPECT_EQ(at(title) + 1, at(ours)) << "the title window directly behind ours";

        int idleBefore = 0;
        for (int i = 0; i < lab->numCalls; ++i)
            idleBefore += lab->calls[i].opcode == effEditIdle ? 1 : 0;
        idle(200);
        int idleAfter = 0;
        for (int i = 0; i < lab->numCalls; ++i)
            idleAfter += lab->calls[i].opcode == effEditIdle ? 1 : 0;
        EXPECT_GE(idleAfter - idleBefore, 5) << "idle calls keep arriving while shown";
    }
    // the filter is gone: its instance and window are spares, then closed
    const unsigned long child = lab->childWindow;
    closeSpares();
    settle();
    EXPECT_EQ(lab->childWindow, 0u) << "effEditClose reached the plug-in";
    EXPECT_FALSE(windowExists(dpy(), child));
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
    __lsan_disable();
#endif
    const File source(path);
    const File dir = folder("plugs");
    const File target = dir.getChildFile(source.getFileName());
    if (source.isDirectory())
    {
        ASSERT_TRUE(target.createDirectory());
        const File inner = VSTPluginType::findModuleFile(source);
        ASSERT_TRUE(inner.copyFileTo(target.getChildFile(inner.getFileName())));
    }
    else
    {
        ASSERT_TRUE(source.copyFileTo(target));
    }
    scan(dir);
    ASSERT_GT(manager().getNumTypes(), 0);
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
    EXPECT_GT(w->getWidth(), 32);
    EXPECT_GT(w->getHeight(), 32);
    const auto children = childrenOf(dpy(), ours);
    ASSERT_FALSE(children.empty()) << "the plug-in made its window in ours";
    XWindowAttributes a {};
    ASSERT_NE(XGetWindowAttributes(dpy(), children.back(), &a), 0);
    EXPECT_EQ(a.width, w->getWidth());
    EXPECT_EQ(a.height, w->getHeight());

    const auto pixels = x->readPixels(ours, 0, 0, w->getWidth(), w->getHeight());
    ASSERT_FALSE(pixels.empty());
    const std::set<uint32_t> colours(pixels.begin(), pixels.end());
    EXPECT_GT(colours.size(), 1u) << "the plug-in drew";

    // with the title bar, for a person to look at
    const int th = w->getTitleWindow()->getHeight();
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
    f = nullptr;
    closeSpares();
    settle();
    EXPECT_FALSE(windowExists(dpy(), ours));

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
                             return std::string(info.index == 0 ? "DragonflyRoomReverb" : "ProM");
                         });
