/*
 * Drives and observes an X screen over a connection of its own, for tests that use another program
 * from outside. The waits are built on waitUntil, which drops pending events, tests a condition
 * and sleeps until the server sends something or a short interval ends. Window searches walk the
 * server's tree afresh on each call, and pixel checks compare captures of the root window, so no
 * window or picture is cached. Input goes out as XTEST events; the mouse calls then query the
 * pointer until it matches, while key calls end at an XSync. After construction isOpen must be
 * true before the other calls, since they use the connection without testing it.
 */
#include "tests/app_e2e/DesktopUnderTest.h"

#include "library/core/Utf8.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/SpareKeys.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace e2e
{

namespace
{
using Clock = std::chrono::steady_clock;

// Negative once the deadline has passed. The cast cuts fractions, so with 0.6 ms to go it gives 0
// and waitUntil takes the time as up.
long long millisecondsLeft(Clock::time_point deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// Scales one colour channel of a raw pixel to 0..255. With a 5-bit red mask of 0xf800 the shift is
// 11 and top is 31, so a stored 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
uint32_t channel(unsigned long pixel, unsigned long mask)
{
    // A mask without bits would keep the shift loop below from ever finding its lowest one.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long top = mask >> shift;
    return static_cast<uint32_t>(top == 0xff ? value : value * 255 / top);
}
// Windows come and go while the test looks at them: a request about one that
// has just gone fails, and the caller sees the failed call's result.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }
} // namespace

// A display that does not open leaves dpy null, which isOpen reports; nothing is thrown.
DesktopUnderTest::DesktopUnderTest(const std::string& displayName) : dpy(XOpenDisplay(displayName.c_str()))
{
    // Xlib's default handler ends the process on a protocol error. The handler belongs to the
    // whole process, not to this connection, so it also covers other displays the test opens.
    XSetErrorHandler(ignoreErrors);
    if (dpy != nullptr)
    {
        // Map, unmap and property changes of any top-level window wake the waits.
        XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask | PropertyChangeMask | FocusChangeMask);
        // The round trip makes sure the server has the event selection before the constructor
        // returns, so a window mapped straight afterwards is already reported.
        XSync(dpy, False);
    }
}

DesktopUnderTest::~DesktopUnderTest()
{
    // The spare keys were made with this connection, and members are destroyed only after this
    // body has run. Without the reset they would outlive the display they hold.
    spareKeys.reset();
    if (dpy != nullptr)
        XCloseDisplay(dpy);
}

// Empties the event queue without looking at the events: they serve only to wake the poll in
// waitUntil, and the conditions ask the server for the state itself. XPending also flushes
// requests still waiting to be sent.
void DesktopUnderTest::pump()
{
    while (XPending(dpy) > 0)
    {
        XEvent e;
        XNextEvent(dpy, &e);
    }
}

// Walks the window tree depth first. A viewable window with a name is taken as a client and not
// searched further; one without a name is taken for a frame or wrapper and entered. XQueryTree
// lists children bottom to top, and the result keeps that order, on which findWindow relies.
std::vector<ClientWindow> DesktopUnderTest::getClientWindows()
{
    std::vector<ClientWindow> found;
    const Window root = DefaultRootWindow(dpy);
    // Clients sit on the root without a window manager and one level down
    // (inside their frames) with one; the named window is the client's.
    std::function<void(Window, int)> walk = [&](Window parentWindow, int depth) {
        Window r = 0, p = 0, *children = nullptr;
        unsigned int n = 0;
        // Zero means the window went away between being listed and being asked about; its branch
        // is left out and the walk goes on.
        if (XQueryTree(dpy, parentWindow, &r, &p, &children, &n) == 0)
            return;
        for (unsigned int i = 0; i < n; ++i)
        {
            XWindowAttributes a {};
            // A window that is gone or not viewable is skipped with everything below it, since
            // nothing inside an unmapped window can be viewable.
            if (XGetWindowAttributes(dpy, children[i], &a) == 0 || a.map_state != IsViewable)
                continue;
            char* name = nullptr;
            if (XFetchName(dpy, children[i], &name) != 0 && name != nullptr)
            {
                ClientWindow c;
                c.id = children[i];
                c.title = name;
                XFree(name);
                c.viewable = true;
                Window child = 0;
                // The attributes give a position relative to the parent, which may be a frame.
                // Translating the window's own origin gives root coordinates, which capture and
                // the mouse calls expect.
                XTranslateCoordinates(dpy, children[i], root, 0, 0, &c.bounds.x, &c.bounds.y, &child);
                c.bounds.w = a.width;
                c.bounds.h = a.height;
                found.push_back(c);
            }
            else if (depth < 3)
            {
                // The root's children are depth 1, so the search reaches windows at most three
                // levels below the root.
                walk(children[i], depth + 1);
            }
        }
        if (children != nullptr)
            XFree(children);
    };
    walk(root, 1);
    return found;
}

ClientWindow DesktopUnderTest::findWindow(const std::string& title)
{
    const auto windows = getClientWindows();
    // Going backwards over the bottom-to-top list finds the topmost of several windows with the
    // same title.
    for (auto w = windows.rbegin(); w != windows.rend(); ++w)
        if (w->title == title)
            return *w;
    return {};
}

// The result need not be a window: the server may answer None (0) or PointerRoot, and isInside
// returns false for both.
Window DesktopUnderTest::getFocus()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    return focus;
}

std::string DesktopUnderTest::describeFocus()
{
    const Window focus = getFocus();
    // The focus often sits on a child window of the client, so each client is tested as an
    // ancestor and not for equality.
    for (const auto& w : getClientWindows())
        if (isInside(focus, w.id))
            return "\"" + w.title + "\"";
    return focus == PointerRoot ? "the pointer's window" : focus == 0 ? "no window" : "no client window";
}

// Climbs from w towards the root, one XQueryTree for each level. The climb stops at the root
// before comparing, so the root never counts as an ancestor, and a window that vanishes on the way
// gives false.
bool DesktopUnderTest::isInside(Window w, Window ancestor)
{
    const Window root = DefaultRootWindow(dpy);
    while (w != 0 && w != PointerRoot && w != root)
    {
        if (w == ancestor)
            return true;
        Window r = 0, p = 0, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(dpy, w, &r, &p, &children, &n) == 0)
            return false;
        // Only the parent is wanted, but Xlib allocates the list of children all the same and the
        // caller must free it.
        if (children != nullptr)
            XFree(children);
        w = p;
    }
    return false;
}

// The condition runs on this thread and is tested at least once, even with a limit of 0. It may
// run many times, so it must bear repeating; the other waits use this to carry a capture from one
// round to the next.
bool DesktopUnderTest::waitUntil(const std::function<bool()>& condition, int limitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;)
    {
        pump();
        if (condition())
            return true;
        const long long left = millisecondsLeft(deadline);
        if (left <= 0)
            return false;
        pollfd p { ConnectionNumber(dpy), POLLIN, 0 };
        // Xlib may read events into its own queue while the condition waits for a reply, and the
        // socket then shows nothing to poll. The cap of 100 ms bounds that delay too. With 30 ms
        // left the sleep is 30 ms, so the limit is not overrun by a whole interval.
        poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
}

ClientWindow DesktopUnderTest::waitForWindow(const std::string& title, int limitMs)
{
    ClientWindow found;
    waitUntil(
        [&] {
            found = findWindow(title);
            return found.id != 0;
        },
        limitMs);
    return found;
}

// Windows are told apart by id, so the list must be taken before the action that opens the new
// one. If several new windows match in one round, the last and so topmost is returned; id 0 means
// none came in time.
ClientWindow DesktopUnderTest::waitForNewWindow(const std::vector<ClientWindow>& before, int limitMs,
                                                const std::string& title)
{
    ClientWindow found;
    waitUntil(
        [&] {
            for (const auto& w : getClientWindows())
                if (std::none_of(before.begin(), before.end(), [&](const ClientWindow& b) { return b.id == w.id; })
                    && (title.empty() || w.title == title))
                    found = w;
            return found.id != 0;
        },
        limitMs);
    return found;
}

bool DesktopUnderTest::waitForWindowGone(Window id, int limitMs)
{
    return waitUntil(
        [&] {
            const auto windows = getClientWindows();
            return std::none_of(windows.begin(), windows.end(), [&](const ClientWindow& w) { return w.id == id; });
        },
        limitMs);
}

bool DesktopUnderTest::waitForChange(const Area& area, const std::vector<uint32_t>& before, int limitMs)
{
    const auto changed = [&](const std::vector<uint32_t>& now) { return now != before; };
    // An empty result from waitForSettled stands for a timeout, so a change that is seen but never
    // settles gives false.
    return !waitForSettled(area, changed, limitMs).empty();
}

std::vector<uint32_t> DesktopUnderTest::waitForSettled(const Area& area,
                                                       const std::function<bool(const std::vector<uint32_t>&)>& shows,
                                                       int limitMs)
{
    std::vector<uint32_t> last;
    const bool settled = waitUntil(
        [&] {
            auto now = capture(area);
            // The first round has no earlier capture to compare with, so at least two are needed.
            // A failed capture is empty and never counts as settled, and the caller's test runs
            // only on a picture that has held still.
            const bool same = !now.empty() && now == last && shows(now);
            last = std::move(now);
            return same;
        },
        limitMs);
    return settled ? last : std::vector<uint32_t>();
}

bool DesktopUnderTest::waitForStillness(const Area& area, int limitMs)
{
    std::vector<uint32_t> last;
    return waitUntil(
        [&] {
            auto now = capture(area);
            // Two failed captures are equal as well; the test for emptiness keeps them from
            // passing as stillness.
            const bool still = !last.empty() && now == last;
            last = std::move(now);
            return still;
        },
        limitMs);
}

// Counts dark columns in both steps, so the area must lie inside the field and take in no dark
// border or label: those would satisfy the first wait before any caret is there.
std::string DesktopUnderTest::typeIntoField(const Area& field, const std::string& text, int limitMs)
{
    constexpr int caretColumns = 2;
    if (!waitUntil([&] { return countDarkColumns(capture(field), field) > 0; }, limitMs))
        return "the text field never showed its caret";
    type(text);
    if (!waitUntil([&] { return countDarkColumns(capture(field), field) > caretColumns; }, limitMs))
        return "typing \"" + text + "\" did not reach the text field";
    return {};
}

int DesktopUnderTest::countDarkColumns(const std::vector<uint32_t>& pixels, const Area& area)
{
    // A failed capture has no pixels and counts as 0 dark columns, so a caller that is waiting
    // simply tries again.
    if (area.w <= 0 || area.h <= 0 || pixels.size() != static_cast<size_t>(area.w) * static_cast<size_t>(area.h))
        return 0;
    int n = 0;
    for (int x = 0; x < area.w; ++x)
        for (int y = 0; y < area.h; ++y)
        {
            const uint32_t p = pixels[static_cast<size_t>(y * area.w + x)];
            // All three channels must be below half: dark grey 0x404040 counts, while pure blue
            // 0x0000ff does not.
            if (((p >> 16) & 0xff) < 0x80 && ((p >> 8) & 0xff) < 0x80 && (p & 0xff) < 0x80)
            {
                ++n;
                // One dark pixel is enough for a column, so a tall caret counts by its width and
                // not by its height.
                break;
            }
        }
    return n;
}

Area DesktopUnderTest::getScreenArea()
{
    XWindowAttributes a {};
    XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &a);
    return { 0, 0, a.width, a.height };
}

std::vector<uint32_t> DesktopUnderTest::capture(const Area& area)
{
    std::vector<uint32_t> pixels;
    if (area.w <= 0 || area.h <= 0)
        return pixels;
    // Reading from the root gives what is visible there, with any overlapping windows included. A
    // rectangle reaching beyond the screen is a protocol error, which comes back as a null image
    // and so as an empty result.
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), area.x, area.y, static_cast<unsigned>(area.w),
                              static_cast<unsigned>(area.h), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve(static_cast<size_t>(area.w) * static_cast<size_t>(area.h));
    if (image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00
        && image->blue_mask == 0xff && image->byte_order == LSBFirst)
    {
        // the usual 24-bit TrueColor screen: whole rows at once (the full
        // screen, pixel by pixel, is slow under the sanitisers)
        for (int y = 0; y < area.h; ++y)
        {
            // Rows are found by bytes_per_line, as the server may pad them beyond the width.
            const auto* row =
                reinterpret_cast<const uint32_t*>(image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line);
            // The top byte of a 24-bit pixel has no defined value. Setting it to 0xff lets
            // captures be compared word by word.
            for (int x = 0; x < area.w; ++x)
                pixels.push_back(0xff000000u | row[x]);
        }
        XDestroyImage(image);
        return pixels;
    }
    for (int y = 0; y < area.h; ++y)
        for (int x = 0; x < area.w; ++x)
        {
            const unsigned long p = XGetPixel(image, x, y);
            pixels.push_back(0xff000000u | channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8
                             | channel(p, image->blue_mask));
        }
    XDestroyImage(image);
    return pixels;
}

std::string DesktopUnderTest::writeScreenshot(const std::string& name)
{
    const Area screen = getScreenArea();
    const auto pixels = capture(screen);
    if (pixels.empty())
        return {};
    return testsupport::writeArgbToPng(pixels.data(), screen.w, screen.h, screen.w * 4, name);
}

// A window manager that acts on presses itself (focus and raise on a click)
// holds the pointer frozen from each press until it hands the press on. The
// server queues what comes meanwhile, merges the moves and gives them the
// pointer's latest place; and keys, which it does not hold, overtake the
// click. So each action of the mouse waits until the server has carried it
// out: the pointer is where it was sent, with the buttons it was given.
bool DesktopUnderTest::waitForPointer(int x, int y, unsigned int buttons)
{
    // The pointer's state also carries modifiers such as Shift and Caps Lock. Masking to the
    // buttons keeps a held key from failing the comparison.
    constexpr unsigned int anyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
    return waitUntil(
        [&] {
            Window rootReturn = 0, child = 0;
            int rx = -1, ry = -1, wx = 0, wy = 0;
            unsigned int mask = 0;
            XQueryPointer(dpy, DefaultRootWindow(dpy), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
            return rx == x && ry == y && (mask & anyButton) == buttons;
        },
        pointerLimitMs);
}

unsigned int DesktopUnderTest::buttonMask(int button)
{
    static const unsigned int masks[] = { 0, Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask };
    return button >= 1 && button <= 5 ? masks[button] : 0;
}

void DesktopUnderTest::moveTo(int x, int y) { moveWith(x, y, 0); }

// The buttons are those expected to be down already; nothing is pressed here. A wait that runs out
// is not reported, so a test notices it by what the program then fails to show.
void DesktopUnderTest::moveWith(int x, int y, unsigned int buttons)
{
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
    XSync(dpy, False);
    waitForPointer(x, y, buttons);
}

// The event carries no position: the pointer must already be at x, y, which serve only for the
// check afterwards. A release expects no button at all to be left down.
void DesktopUnderTest::press(int x, int y, int button, bool down)
{
    XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XSync(dpy, False);
    waitForPointer(x, y, down ? buttonMask(button) : 0);
}

void DesktopUnderTest::click(int x, int y, int button)
{
    moveTo(x, y);
    press(x, y, button, true);
    press(x, y, button, false);
}

void DesktopUnderTest::doubleClick(int x, int y)
{
    // the second click follows the first at once, as a user's does; the
    // server keeps the order of what it holds
    moveTo(x, y);
    // There is no wait between the four events, because a slow round trip could stretch the gap
    // past the program's double-click time.
    for (int i = 0; i < 2; ++i)
    {
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    }
    XSync(dpy, False);
    waitForPointer(x, y, 0);
}

void DesktopUnderTest::drag(int fromX, int fromY, int toX, int toY)
{
    moveTo(fromX, fromY);
    press(fromX, fromY, 1, true);
    constexpr int steps = 12;
    // Multiplying before dividing keeps the steps even and ends exactly on the target: from 10 to
    // 40 the first step is 10 + 30 / 12 = 12 and the twelfth is 40. Waiting at each step with
    // button 1 down keeps the moves from being merged into one jump.
    for (int i = 1; i <= steps; ++i)
        moveWith(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, Button1Mask);
    press(toX, toY, 1, false);
}

// True says only that the event was sent, not that the window manager acted on it, so the effect
// has to be waited for separately.
bool DesktopUnderTest::askWindowManager(Window window, const char* message, const std::vector<long>& data)
{
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, message, False);
    e.xclient.format = 32;
    // A client message of format 32 holds five longs; data beyond the fifth is ignored.
    for (size_t i = 0; i < data.size() && i < 5; ++i)
        e.xclient.data.l[i] = data[i];
    // The event goes to the root with the redirect mask because the window manager is the client
    // that selects it there.
    const Status sent =
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
    return sent != 0;
}

long DesktopUnderTest::atom(const char* name) { return static_cast<long>(XInternAtom(dpy, name, False)); }

// Modifiers go down in the order given and come up in reverse, as fingers would. The XSync shows
// that the server took the events, not that the program has handled them.
void DesktopUnderTest::key(KeySym sym, const std::vector<KeySym>& modifiers)
{
    for (KeySym m : modifiers)
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, m), True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, *m), False, CurrentTime);
    XSync(dpy, False);
}

// Sends one key at a time to whatever holds the keyboard focus, so the focus must be settled
// first.
void DesktopUnderTest::type(const std::string& text)
{
    const int length = static_cast<int>(text.size());
    for (int i = 0; i < length;)
    {
        VOKA::uint32 character = 0;
        // decode returns how many bytes the character took, which is why the loop has no step of
        // its own.
        i += VOKA::utf8::decode(text.data(), length, i, character);
        const char c = static_cast<char>(character);
        KeySym sym = 0;
        bool shifted = false;
        if (character >= 0x80)
        {
            // a letter beyond ASCII on a key of its own, as xdotool types it
            if (spareKeys == nullptr)
                spareKeys = std::make_unique<testsupport::SpareKeys>(dpy);
            // X gives Latin-1 characters a keysym equal to their code, and other Unicode
            // characters their code with 0x01000000 added: U+00E9 becomes 0xe9 and U+0151 becomes
            // 0x01000151.
            spareKeys->type(character <= 0xff ? character : 0x01000000 | character);
            continue;
        }
        // key sends only a keycode, which is the same for both levels of a key. Capitals and the
        // underscore therefore name the unshifted sym and ask for Shift separately. ASCII
        // characters outside these branches are skipped.
        if (c >= 'a' && c <= 'z')
            sym = XK_a + (c - 'a');
        else if (c >= 'A' && c <= 'Z')
            sym = XK_a + (c - 'A'), shifted = true;
        else if (c >= '0' && c <= '9')
            sym = XK_0 + (c - '0');
        else if (c == ' ')
            sym = XK_space;
        else if (c == '.')
            sym = XK_period;
        else if (c == '/')
            sym = XK_slash;
        else if (c == '-')
            sym = XK_minus;
        else if (c == '_')
            sym = XK_minus, shifted = true;
        else
            continue;
        if (shifted)
            key(sym, { XK_Shift_L });
        else
            key(sym);
    }
}

} // namespace e2e

namespace e2e
{

int countDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // Captures of different sizes cannot be matched pixel by pixel and count as wholly different:
    // 100 pixels against a failed, empty capture give 100.
    if (a.size() != b.size())
        return static_cast<int>(std::max(a.size(), b.size()));
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

std::string describeDifferences(const Area& area, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.size() != static_cast<size_t>(area.w) * static_cast<size_t>(area.h))
        return "captures of different sizes";
    // The box starts inside out, so the first differing pixel sets all four edges.
    int n = 0, left = area.w, top = area.h, right = -1, bottom = -1;
    for (int y = 0; y < area.h; ++y)
        for (int x = 0; x < area.w; ++x)
            if (a[static_cast<size_t>(y * area.w + x)] != b[static_cast<size_t>(y * area.w + x)])
            {
                ++n;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (n == 0)
        return "no pixel differs";
    // Written like an X geometry, with the area's origin added: for an area at 100, 50 with
    // differences in columns 3 to 7 and rows 2 to 4 it reads 5x3+103+52.
    return std::to_string(n) + " pixels differ, within " + std::to_string(right - left + 1) + "x"
           + std::to_string(bottom - top + 1) + "+" + std::to_string(area.x + left) + "+" + std::to_string(area.y + top)
           + " on the screen";
}

} // namespace e2e
