// gtest first: Xlib's macros (None, Bool ...) must not reach its headers.
#include <gtest/gtest.h>

#include "library/graphics/Colour.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/ImageFileFormat.h"
#include "library/core/File.h"
#include "tests/support/X11TestSupport.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PeerTools.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

using namespace VOKA;
using platform::window::Bounds;

namespace
{

/** Opaque, with edges, curves and text, so that a wrong pixel format,
    offset, clip or blend shows. */
class Picture : public Component
{
public:
    Picture() : Component("picture") { setOpaque(true); }

    int paints = 0;
    int resizes = 0;
    // Kept in call order, so a test can tell an older size coming back late from a single clean
    // sequence of resizes.
    std::vector<int> widthsSeen; // at each resize
    int moves = 0;
    int closeRequests = 0;
    // Colour of the ellipse. Assigning it does not trigger a repaint, so a test can change it and
    // then see which pixels were painted before the change and which after.
    uint32_t accent = 0xffd03020u;

    void resized() override
    {
        ++resizes;
        widthsSeen.push_back(getWidth());
    }
    void moved() override { ++moves; }
    void closeRequested() override { ++closeRequests; } // the default would delete it

    void paint(GraphicsContext& g) override
    {
        // Counts every call, including those made through rendered(). A test that waits for the
        // count to rise must therefore save it after its last rendered() call.
        ++paints;
        g.fillAll(Colour(0xfff4f0e8u));
        g.setColour(Colour(0xff2050c0u));
        g.fillRect(10, 10, 60, 40);
        g.setColour(Colour(accent));
        // The fractional position gives the ellipse soft edges, where blending errors show up.
        g.fillEllipse(80.5f, 12.25f, 55.0f, 45.0f);
        // Covers x 50 to 110 and y 30 to 60, so it blends over the rectangle (which ends at 70,
        // 50), over the ellipse (which starts at x 80.5) and over the plain background between
        // them.
        g.setColour(Colour(0x8000a040u)); // translucent over both shapes
        g.fillRect(50, 30, 60, 30);
        g.setColour(Colour(0xff000000u));
        g.drawLine(5.0f, 95.0f, 150.0f, 70.0f, 2.5f);
        g.setFont(VOKA::Font(15.0f, VOKA::Font::plain));
        g.drawSingleLineText("Brevalune X11", 12, 88);
    }
};

class X11DesktopWindow : public ::testing::Test
{
protected:
    testsupport::MessagePump pump;
    std::unique_ptr<x11test::Connection> x;

    void SetUp() override
    {
        // An empty reason means X11 can be used. Otherwise the reason becomes the skip message,
        // and no connection is opened.
        const std::string why = x11test::whyX11IsUnavailable();
        SKIP_UNLESS_PEER_TOOL(why.empty(), why);
        x = std::make_unique<x11test::Connection>();
        ASSERT_TRUE(x->isOpen());
    }

    /** Puts the component on the desktop and waits until the window shows its first paint. */
    void show(Picture& c, int screenX, int screenY, int w, int h)
    {
        // Returns void because the ASSERT macros below leave a function with a plain return. The
        // window id is looked up after addToDesktop, and a zero id fails the helper before
        // anything waits on it.
        c.setBounds(screenX, screenY, w, h);
        c.setVisible(true);
        c.addToDesktop(0);
        const ::Window xid = x11test::Connection::windowOf(c);
        ASSERT_NE(xid, 0u);
        ASSERT_TRUE(pump.runUntil([&] { return x->isViewable(xid) && c.paints > 0; }))
            << "the window was not mapped and painted";
        settle();
    }

    /** Until the library has handled every event the server has sent it so
        far (the exposure of a new window may come after its first paint). */
    void settle()
    {
        // QueuedAlready looks at the events Xlib has already read and does not read the connection
        // itself, so an empty queue means something only after this sync. The second sync covers
        // requests made while those events were handled, so that pixels read next through the
        // test's own connection include them.
        x11test::Connection::syncLibrary();
        Display* library = x11test::libraryWindowSystem()->getDisplay();
        ASSERT_TRUE(pump.runUntil([library] { return XEventsQueued(library, QueuedAlready) == 0; }));
        x11test::Connection::syncLibrary();
    }

    /** The component painted as a window's paint does it: into an ARGB image
        that starts transparent, through paintEntireComponent. */
    static std::vector<uint32_t> rendered(Component& c)
    {
        Image image(c.getWidth(), c.getHeight(), true);
        image.clear(Colour(0x00000000u));
        {
            // The inner scope destroys the graphics context before the pixels are read.
            GraphicsContext g(image);
            c.paintEntireComponent(g);
        }
        return pixelsOf(image);
    }

    // Row by row from the top, so pixel (x, y) is at y * width + x. Alpha is forced to 0xff, which
    // leaves just the colours to be compared.
    static std::vector<uint32_t> pixelsOf(const Image& image)
    {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                pixels.push_back(image.getPixelAt(x, y).getARGB() | 0xff000000u);
        return pixels;
    }

    /** Counts (and reports the first few) pixels that differ. */
    static int mismatches(const std::vector<uint32_t>& got, const std::vector<uint32_t>& expected, int w)
    {
        // A failed or short read would otherwise be indexed out of step with the expected picture.
        // The -1 also fails callers that expect 0.
        if (got.size() != expected.size())
        {
            ADD_FAILURE() << "read " << got.size() << " pixels, expected " << expected.size();
            return -1;
        }
        // Counts every difference but reports just the first five. The index is turned back into a
        // position: with w = 160, index 4090 is reported as 90,25.
        int n = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != expected[i] && n++ < 5)
                ADD_FAILURE() << "pixel " << i % static_cast<size_t>(w) << "," << i / static_cast<size_t>(w) << ": "
                              << std::hex << got[i] << " != " << expected[i];
        return n;
    }
};

TEST_F(X11DesktopWindow, AWindowOnTheDesktopShowsExactlyWhatTheComponentPaints)
{
    Picture c;
    show(c, 300, 200, 160, 100);
    const ::Window xid = x11test::Connection::windowOf(c);

    EXPECT_EQ(mismatches(x->readPixels(xid, 0, 0, 160, 100), rendered(c), 160), 0);

    // Where the screen has it: the same pixels at the component's screen position.
    EXPECT_EQ(mismatches(x->readPixels(DefaultRootWindow(x->display()), 300, 200, 160, 100), rendered(c), 160), 0);

    // The snapshot of an opaque component is a three-byte image, whose blending
    // rounds differently at soft edges: close, channel by channel, not equal.
    std::unique_ptr<Image> snapshot(c.createImageOfComponent());
    const auto onScreen = x->readPixels(xid, 0, 0, 160, 100);
    const auto fromSnapshot = pixelsOf(*snapshot);
    ASSERT_EQ(onScreen.size(), fromSnapshot.size());
    // Largest difference in any blue, green or red channel; alpha is not compared. Each channel is
    // cast to int before the subtraction, because unsigned values would wrap: 0x10 against 0x12
    // has to give 2.
    int worst = 0;
    for (size_t i = 0; i < onScreen.size(); ++i)
        for (int shift : { 0, 8, 16 })
            worst = std::max(worst,
                             std::abs(int((onScreen[i] >> shift) & 0xffu) - int((fromSnapshot[i] >> shift) & 0xffu)));
    EXPECT_LE(worst, 2);
}

TEST_F(X11DesktopWindow, ARepaintOfPartOfTheComponentChangesOnlyThatPart)
{
    Picture c;
    show(c, 300, 200, 160, 100);
    const ::Window xid = x11test::Connection::windowOf(c);
    // Has to be rendered before the accent changes, since it stands for what the window already
    // shows.
    const auto before = rendered(c);

    // The ellipse changes colour, but only a band across its middle is repainted.
    c.accent = 0xff20c0d0u;
    const auto after = rendered(c);
    // Saved after rendered(), which raises the count itself; saved earlier, the wait below would
    // end before the window had painted.
    const int paints = c.paints;
    c.repaintArea(90, 25, 40, 12);
    ASSERT_TRUE(pump.runUntil([&] { return c.paints > paints; }));
    settle();

    // The old picture with the new one copied into x 90 to 129 and y 25 to 36, the area passed to
    // repaintArea. A pixel repainted outside the band, or left old inside it, is a mismatch.
    std::vector<uint32_t> expected = before;
    for (int y = 25; y < 37; ++y)
        for (int x = 90; x < 130; ++x)
            expected[static_cast<size_t>(y * 160 + x)] = after[static_cast<size_t>(y * 160 + x)];
    // If both pictures were the same, the comparison below would pass without any repaint.
    ASSERT_NE(expected, before) << "the band must show a change";
    EXPECT_EQ(mismatches(x->readPixels(xid, 0, 0, 160, 100), expected, 160), 0);
}

TEST_F(X11DesktopWindow, ScreenshotOfAWindowIsWrittenAsAPng)
{
    Picture c;
    show(c, 100, 120, 160, 100);

    // The screen round the window, as a person would see it.
    constexpr int margin = 10, w = 160 + 2 * margin, h = 100 + 2 * margin;
    const auto screen = x->readPixels(DefaultRootWindow(x->display()), 100 - margin, 120 - margin, w, h);
    ASSERT_EQ(screen.size(), static_cast<size_t>(w * h));

    // The fourth argument is the length of a row in bytes: 180 pixels of 4 bytes, 720.
    const std::string path = testsupport::writeArgbToPng(screen.data(), w, h, w * 4, "x11-window-screenshot");
    ASSERT_FALSE(path.empty());
    struct stat info
    {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;

    // Read back from the file: not just the backdrop, the shapes and the text are there.
    std::unique_ptr<Image> png(ImageFileFormat::loadFrom(File(path.c_str())));
    ASSERT_NE(png, nullptr) << path;
    ASSERT_EQ(png->getWidth(), w);
    ASSERT_EQ(png->getHeight(), h);
    std::set<uint32_t> colours;
    // Counted inside the margin, so the screen around the window cannot add to it.
    int notBackdrop = 0;
    for (int y = margin; y < margin + 100; ++y)
        for (int x = margin; x < margin + 160; ++x)
        {
            const uint32_t p = png->getPixelAt(x, y).getARGB() | 0xff000000u;
            colours.insert(p);
            notBackdrop += p != 0xfff4f0e8u ? 1 : 0;
        }
    // The limit is 3200 of 16000 pixels. The two rectangles alone cover 2400 + 1800 - 400 = 3800,
    // so a window showing just its background fails while small changes to the text do not matter.
    EXPECT_GT(notBackdrop, 160 * 100 / 5);
    EXPECT_GT(colours.size(), 20u) << "anti-aliased edges and text give many shades";
}

} // namespace

namespace
{

Bounds serverBounds(Display* dpy, ::Window w)
{
    XWindowAttributes a {};
    XGetWindowAttributes(dpy, w, &a);
    int x = 0, y = 0;
    ::Window child = 0;
    // The x and y in the window attributes are relative to the parent window, so the origin is
    // translated to root coordinates instead. Width and height can be taken as they are.
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return { x, y, a.width, a.height };
}

TEST_F(X11DesktopWindow, BoundsFollowTheComponentAndTheComponentFollowsTheWindow)
{
    Picture c;
    show(c, 300, 200, 160, 100);
    const ::Window xid = x11test::Connection::windowOf(c);

    c.setBounds(310, 220, 150, 90);
    x11test::Connection::syncLibrary();
    EXPECT_EQ(serverBounds(x->display(), xid), (Bounds { 310, 220, 150, 90 }));
    // The server's reports of this change must be handled before the counters are saved, or they
    // could be counted with the change made from outside below.
    settle();

    // Moved and resized from outside, as a window manager or the user would.
    const int resizes = c.resizes, moves = c.moves, paints = c.paints;
    // Sent over the test's connection, so the library learns of the change from the server's
    // events and not from a call on the component.
    XMoveResizeWindow(x->display(), xid, 280, 190, 200, 120);
    XSync(x->display(), False);
    ASSERT_TRUE(pump.runUntil([&] { return c.getWidth() == 200 && c.getScreenX() == 280 && c.paints > paints; }))
        << "the component did not follow the window";
    settle();
    EXPECT_EQ(c.getScreenY(), 190);
    EXPECT_EQ(c.getHeight(), 120);
    // One change from outside must give exactly one resize and one move, even if the server
    // reports it in several events.
    EXPECT_EQ(c.resizes, resizes + 1);
    EXPECT_EQ(c.moves, moves + 1);
    EXPECT_EQ(mismatches(x->readPixels(xid, 0, 0, 200, 120), rendered(c), 200), 0) << "repainted at the new size";
}

TEST_F(X11DesktopWindow, QuickResizesEndAtTheLastWithoutGoingBack)
{
    Picture c;
    show(c, 300, 200, 160, 100);
    const ::Window xid = x11test::Connection::windowOf(c);

    // The server reports each size later: older reports must not size the component back.
    c.widthsSeen.clear();
    // Asks for 170x110, 180x120 and 190x130 without handling events in between, so the reports of
    // the first two sizes are already out of date when settle() gets to them.
    for (int w : { 170, 180, 190 })
        c.setSize(w, w - 60);
    settle();
    EXPECT_EQ(c.getWidth(), 190);
    EXPECT_EQ(c.getHeight(), 130);
    EXPECT_EQ(c.widthsSeen, (std::vector<int> { 170, 180, 190 }))
        << "one resize for each size asked for, none for the server's reports of the older ones";
    EXPECT_EQ(serverBounds(x->display(), xid), (Bounds { 300, 200, 190, 130 }));
}

bool isTopLevel(Display* dpy, ::Window w)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count) != 0)
    {
        // Searches the root's direct children, so a window placed inside another one is not found.
        // If the query fails, the result stays false.
        found = std::find(children, children + count, w) != children + count;
        XFree(children);
    }
    return found;
}

TEST_F(X11DesktopWindow, BecomingTransparentRecreatesTheWindowInPlace)
{
    Picture c;
    show(c, 300, 200, 160, 100);
    const ::Window before = x11test::Connection::windowOf(c);

    const int paints = c.paints;
    c.setOpaque(false);
    // Read straight after setOpaque without pumping, so the replacement window has to exist by the
    // time that call returns.
    const ::Window after = x11test::Connection::windowOf(c);
    ASSERT_NE(after, 0u);
    ASSERT_NE(after, before) << "a new window for the new style";
    ASSERT_TRUE(pump.runUntil([&] { return x->isViewable(after) && c.paints > paints; }));
    settle();
    // The old id is looked up in the root's list, because a request naming a destroyed window
    // would raise an X error.
    EXPECT_FALSE(isTopLevel(x->display(), before)) << "the old window is gone";
    EXPECT_EQ(serverBounds(x->display(), after), (Bounds { 300, 200, 160, 100 }));
    EXPECT_EQ(mismatches(x->readPixels(after, 0, 0, 160, 100), rendered(c), 160), 0);
}

TEST_F(X11DesktopWindow, HidingUnmapsTheWindowAndShowingPaintsItAgain)
{
    Picture c;
    show(c, 300, 200, 160, 100);
    const ::Window xid = x11test::Connection::windowOf(c);

    c.setVisible(false);
    EXPECT_TRUE(pump.runUntil([&] { return !x->isViewable(xid); }));
    settle();

    // Makes a picture kept from before the window was hidden differ from the expected one.
    c.accent = 0xff8040c0u; // changed while hidden
    const int paints = c.paints;
    c.setVisible(true);
    ASSERT_TRUE(pump.runUntil([&] { return x->isViewable(xid) && c.paints > paints; }));
    settle();
    EXPECT_EQ(mismatches(x->readPixels(xid, 0, 0, 160, 100), rendered(c), 160), 0);
}

TEST_F(X11DesktopWindow, AnAreaUncoveredByAnotherWindowIsPaintedAgain)
{
    Picture c;
    show(c, 300, 200, 160, 100);
    const ::Window xid = x11test::Connection::windowOf(c);
    Display* dpy = x->display();

    // Another program's window over part of ours; the server keeps no copy of what it hides.
    const ::Window cover = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 320, 215, 70, 45, 0, 0, 0x00ffffffu);
    XMapWindow(dpy, cover);
    XSync(dpy, False);
    // The point (340, 230) lies inside the cover, which spans x 320 to 389 and y 215 to 259. White
    // there proves that the window really was hidden before the cover is removed.
    ASSERT_EQ(x->readPixels(DefaultRootWindow(dpy), 340, 230, 1, 1), std::vector<uint32_t> { 0xffffffffu });

    const int paints = c.paints;
    XDestroyWindow(dpy, cover);
    XSync(dpy, False);
    ASSERT_TRUE(pump.runUntil([&] { return c.paints > paints; })) << "no paint for the exposed area";
    settle();
    EXPECT_EQ(mismatches(x->readPixels(xid, 0, 0, 160, 100), rendered(c), 160), 0);
}

TEST_F(X11DesktopWindow, TheWindowManagerSeesTheNameAndCanAskToClose)
{
    Picture c;
    show(c, 300, 200, 160, 100);
    const ::Window xid = x11test::Connection::windowOf(c);
    Display* dpy = x->display();

    c.setName("Mix \xc3\xa9 1");
    x11test::Connection::syncLibrary();
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length 64 is in units of 32 bits, so up to 256 bytes are read; the name takes 8, with
    // two for the accented letter. Any property type is accepted, and the test checks the bytes
    // alone.
    ASSERT_EQ(XGetWindowProperty(dpy, xid, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 64, False, AnyPropertyType,
                                 &type, &format, &items, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), items), "Mix \xc3\xa9 1") << "bytes passed through";
    XFree(data);

    // The close button of a window manager.
    x->askToClose(xid);
    EXPECT_TRUE(pump.runUntil([&] { return c.closeRequests == 1; }));
}

} // namespace
