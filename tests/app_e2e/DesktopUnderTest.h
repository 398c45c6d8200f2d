#pragma once

#include "tests/support/WaitLimit.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport
{
class SpareKeys;
}

namespace e2e
{

/** A rectangle in root-window pixels. */
struct Area
{
    int x = 0, y = 0, w = 0, h = 0;
};

/** A top-level window of a client, as the X server reports it (under a
    window manager the client window inside its frame). */
struct ClientWindow
{
    Window id = 0;
    std::string title;
    Area bounds; // on the root
    bool viewable = false;
};

/** The screen as the user sees it: the test's own connection to the X
    server, which reads windows, focus and pixels, and moves the mouse and
    presses keys through XTEST like the user's hands. */
class DesktopUnderTest
{
public:
    explicit DesktopUnderTest(const std::string& displayName);
    ~DesktopUnderTest();

    DesktopUnderTest(const DesktopUnderTest&) = delete;
    DesktopUnderTest& operator=(const DesktopUnderTest&) = delete;

    bool isOpen() const { return dpy != nullptr; }

    /** The viewable top-level client windows, bottom to top in stacking order. */
    std::vector<ClientWindow> getClientWindows();
    /** The topmost viewable client window with this title; id 0 when none. */
    ClientWindow findWindow(const std::string& title);
    /** The window that has the keyboard focus, as the server says. */
    Window getFocus();
    /** The title of the client window that holds the keyboard focus, for messages. */
    std::string describeFocus();
    /** True when w is inside (or is) the window ancestor. */
    bool isInside(Window w, Window ancestor);

    /** Waits, woken by the server's events, until the condition holds; false
        after the limit. The condition is tested at least every 100 ms too, for
        the things that send no event (files, pixels). */
    bool waitUntil(const std::function<bool()>& condition, int limitMs);
    /** Waits for a viewable client window with this title. */
    ClientWindow waitForWindow(const std::string& title, int limitMs);
    /** Waits for a viewable client window that is not one of these (and has
        this title, unless it is empty). */
    ClientWindow waitForNewWindow(const std::vector<ClientWindow>& before, int limitMs, const std::string& title = {});
    /** Waits until no viewable window has this id. */
    bool waitForWindowGone(Window id, int limitMs);
    /** Waits until the area's pixels differ from those given, then for two
        equal captures in a row (so a half-drawn screen is not taken). */
    bool waitForChange(const Area& area, const std::vector<uint32_t>& before, int limitMs);
    /** Waits for two equal captures of the area in a row that show what the
        condition looks for; those pixels, or none after the limit. A busy
        program's screen holds still too, so stillness alone says nothing of
        what it shows. */
    std::vector<uint32_t> waitForSettled(const Area& area,
                                         const std::function<bool(const std::vector<uint32_t>&)>& shows, int limitMs);
    /** Waits until two captures of the area in a row are equal. */
    bool waitForStillness(const Area& area, int limitMs);
    /** Types the text into the empty text field in the area: only once the
        field shows its caret, since keys typed before it has the keyboard are
        lost, and a window with the focus says nothing of the field. Then
        waits until the field shows more than the caret, which flashes, so a
        change of its pixels alone says nothing either. Empty, or why not. */
    std::string typeIntoField(const Area& field, const std::string& text, int limitMs);
    /** The columns of a capture of the area that hold a pixel as dark as
        text: a text field's caret takes 2, a typed word of a few letters 20. */
    static int countDarkColumns(const std::vector<uint32_t>& pixels, const Area& area);

    /** The area's pixels as 0xffRRGGBB words, row by row. */
    std::vector<uint32_t> capture(const Area& area);
    Area getScreenArea();
    /** The whole screen into a PNG under the build folder; its path. */
    std::string writeScreenshot(const std::string& name);

    // Each action of the mouse returns once the server has carried it out
    // (the pointer is there, with those buttons), or after a bound.
    void moveTo(int x, int y);
    /** Buttons 4 and 5 are a notch of the wheel up and down. */
    void click(int x, int y, int button = 1);
    void doubleClick(int x, int y);
    /** Presses at one point, moves in steps and releases at another. */
    void drag(int fromX, int fromY, int toX, int toY);
    /** A key with optional modifier keys held ("ctrl", "shift"). */
    void key(KeySym sym, const std::vector<KeySym>& modifiers = {});
    /** Types plain text: letters, digits and a few punctuation marks, and
        letters beyond ASCII (UTF-8) through spare keys given their syms. */
    void type(const std::string& text);

    /** Asks the window manager, as a pager does, to change a client window:
        the message (an EWMH name) with its data; false when it was not sent. */
    bool askWindowManager(Window window, const char* message, const std::vector<long>& data);
    /** The atom of that name, for a message's data. */
    long atom(const char* name);

private:
    Display* dpy = nullptr;
    std::unique_ptr<testsupport::SpareKeys> spareKeys;
    void pump();

    /** How long the server may take to carry out one action of the mouse. */
    static constexpr int pointerLimitMs = testsupport::waitLimitMs;
    bool waitForPointer(int x, int y, unsigned int buttons);
    static unsigned int buttonMask(int button);
    void moveWith(int x, int y, unsigned int buttons);
    void press(int x, int y, int button, bool down);
};

/** Counts the pixels that differ between two captures of the same area. */
int countDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

/** Where two captures of the area differ, for a failure message. */
std::string describeDifferences(const Area& area, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

} // namespace e2e
