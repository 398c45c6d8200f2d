/*
 * Drives the display-less window system through its inject calls and compares what the listeners
 * hear, and what the getters report, with exact expectations. Input enters in screen co-ordinates
 * and reaches a listener in those of its window, so most event tests use two overlapping windows,
 * each with a log of its own. Other tests work on the system directly and cover stacking and
 * ownership, clipped blits, cleaned drop paths, and cursors and monitors.
 */
#include "platform/window/HeadlessWindowSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::window;

namespace
{

// Turns each callback into a short string, so that one vector comparison checks the events, their
// values and their order together. A callback nobody expected shows up as an extra entry and fails
// the test as well.
class Log : public WindowListener
{
public:
    std::vector<std::string> events;

    void windowMouseEvent(const MouseEvent& e) override
    {
        // Indexed by the value of the event kind, so the order must match the enum's. Button and
        // modifiers are written only when not zero, the wheel delta for every wheel event: "up
        // 70,70 b16 m1" has no wheel part.
        static const char* names[] = { "down", "up", "move", "drag", "wheel", "exit" };
        events.push_back(std::string(names[static_cast<int>(e.kind)]) + " " + std::to_string(e.x) + ","
                         + std::to_string(e.y) + (e.button != 0 ? " b" + std::to_string(e.button) : "")
                         + (e.keyModifiers != 0 ? " m" + std::to_string(e.keyModifiers) : "")
                         + (e.kind == MouseEventKind::wheel ? " w" + std::to_string(e.wheelDelta) : ""));
    }
    void windowKeyEvent(const KeyEvent& e) override
    {
        static const char* names[] = { "keydown", "repeat", "keyup", "mods" };
        events.push_back(std::string(names[static_cast<int>(e.kind)]) + " " + std::to_string(e.keyCode) + " m"
                         + std::to_string(e.keyModifiers));
    }
    void windowBoundsChanged() override { events.push_back("bounds"); }
    void windowFocusChanged(bool gained) override { events.push_back(gained ? "focus" : "unfocus"); }
    void windowNeedsDrawing(const Bounds& a) override
    {
        events.push_back("draw " + std::to_string(a.width) + "x" + std::to_string(a.height));
    }
    void windowFilesDropped(int x, int y, const std::vector<std::string>& paths) override
    {
        events.push_back("drop " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(paths.size()));
    }
    void windowCloseRequested() override { events.push_back("close"); }
};

// Two windows of 100 x 100 that overlap from (50, 50) to (99, 99), with the front one created last
// and so on top. Members are initialised in the order they are declared: the system and both logs
// must come before the windows, whose creation uses them.
struct TwoWindows
{
    HeadlessWindowSystem system;
    Log backLog, frontLog;
    WindowId back = system.createWindow("back", 0, &backLog);
    WindowId front = system.createWindow("front", 0, &frontLog);

    TwoWindows()
    {
        system.setBounds(back, { 0, 0, 100, 100 });
        system.setBounds(front, { 50, 50, 100, 100 });
        system.setVisible(back, true);
        system.setVisible(front, true);
    }
};

} // namespace

TEST(HeadlessWindowSystem, WindowAtPointFollowsTheStackingOrder)
{
    TwoWindows w;
    // (60, 60) lies in both windows and goes to the upper one, (10, 10) only in the back one, and
    // (200, 200) in neither, which gives the id 0.
    EXPECT_EQ(w.system.windowAt(60, 60), w.front);
    EXPECT_EQ(w.system.windowAt(10, 10), w.back);
    EXPECT_EQ(w.system.windowAt(200, 200), 0u);

    EXPECT_TRUE(w.system.toFront(w.back, false));
    // The result tells whether the order changed, not whether the window is in front.
    EXPECT_FALSE(w.system.toFront(w.back, false)) << "already in front";
    EXPECT_EQ(w.system.windowAt(60, 60), w.back);

    w.system.toBehind(w.back, w.front);
    // The stacking order is listed from the bottom to the top.
    EXPECT_EQ(w.system.getStackingOrder(), (std::vector<WindowId> { w.back, w.front }));

    w.system.setMinimised(w.front, true);
    EXPECT_EQ(w.system.windowAt(60, 60), w.back) << "minimised windows are not hit";
    w.system.setVisible(w.back, false);
    // With the front window minimised and the back one hidden, neither can be hit, though both
    // still exist.
    EXPECT_EQ(w.system.windowAt(60, 60), 0u);

    w.system.destroyWindow(w.front);
    EXPECT_FALSE(w.system.isValidWindow(w.front));
    EXPECT_EQ(w.system.getStackingOrder(), std::vector<WindowId> { w.back });
}

TEST(HeadlessWindowSystem, OwnedWindowsStayAboveTheirOwnerAndOwnershipNeverLoops)
{
    HeadlessWindowSystem system;
    Log log;
    const WindowId main = system.createWindow("main", 1, &log);
    const WindowId dialogue = system.createWindow("dialogue", 9, &log);
    const WindowId list = system.createWindow("list", 8, &log);
    const WindowId other = system.createWindow("other", 0, &log);
    // Builds a chain: main owns dialogue, and dialogue owns list. The window called other stays
    // outside it and, created last, starts on top.
    system.setOwner(dialogue, main);
    system.setOwner(list, dialogue);

    // Raising the owner brings what it owns (and what that owns) back over it.
    system.toFront(main, true);
    EXPECT_EQ(system.getStackingOrder(), (std::vector<WindowId> { other, main, dialogue, list }));

    // Put behind its owner, an owned window goes directly above it instead,
    // as a window manager keeps it.
    system.toBehind(list, dialogue);
    EXPECT_EQ(system.getStackingOrder(), (std::vector<WindowId> { other, main, dialogue, list }));
    system.toBehind(list, main);
    // main owns list only through dialogue, yet the same rule holds: list lands directly above
    // main, which here puts it below dialogue.
    EXPECT_EQ(system.getStackingOrder(), (std::vector<WindowId> { other, main, list, dialogue }));
    system.toFront(dialogue, false);

    // Refused: a window owning itself, directly or around a loop.
    system.setOwner(main, list);
    system.setOwner(main, main);
    EXPECT_EQ(system.getOwner(main), 0u);

    system.destroyWindow(dialogue);
    EXPECT_EQ(system.getOwner(list), 0u) << "an owner that is gone owns nothing";
}

TEST(WindowTypes, StyleFlagsChooseTheTypeTheWindowManagerSees)
{
    // 8 and 9 differ only in the lowest bit yet give different types, while that bit alone gives a
    // normal window. The values 8, 9 and 0x40 come again with the top bit set, which must not
    // change the type.
    const struct
    {
        int flags;
        WindowType type;
    } cases[] = {
        { 0, WindowType::normal },     { 1, WindowType::normal },
        { 9, WindowType::dialog },     { 9 | static_cast<int>(0x80000000u), WindowType::dialog },
        { 8, WindowType::popupMenu },  { 8 | static_cast<int>(0x80000000u), WindowType::popupMenu },
        { 0x40, WindowType::utility }, { 0x40 | static_cast<int>(0x80000000u), WindowType::utility },
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowTypeForStyleFlags(c.flags), c.type) << c.flags;
}

TEST(HeadlessWindowSystem, AHeldButtonGrabsTheMouseForTheWindowItWentDownIn)
{
    TwoWindows w;
    w.system.injectKeyModifiers(modifier::shift);
    w.system.injectMouseMove(10, 10);
    w.system.injectMouseDown(10, 10, modifier::leftButton);
    w.system.injectMouseMove(70, 70); // over the front window, still the back's drag
    // The release also belongs to the window the button went down in, even though the pointer is
    // over the front one. Only after it does the back window hear the exit.
    w.system.injectMouseUp(70, 70, modifier::leftButton);
    w.system.injectMouseMove(70, 70);
    // Carries no position of its own and goes to the window under the pointer, at the last place
    // the mouse was moved to.
    w.system.injectMouseWheel(2);

    EXPECT_EQ(w.backLog.events, (std::vector<std::string> { "move 10,10 m1", "down 10,10 b16 m1", "drag 70,70 m1",
                                                            "up 70,70 b16 m1", "exit 70,70 m1" }));
    // The front window starts at (50, 50), so the screen point (70, 70) arrives as (20, 20). It
    // hears nothing of the drag.
    EXPECT_EQ(w.frontLog.events, (std::vector<std::string> { "move 20,20 m1", "wheel 20,20 m1 w2" }));
    // The left button is gone from the state after its release, while shift stays until it is
    // changed by another call.
    EXPECT_EQ(w.system.getModifierState(), modifier::shift);
}

TEST(HeadlessWindowSystem, KeysGoToTheFocusWindow)
{
    TwoWindows w;
    w.system.injectKeyDown('a'); // nobody has the focus
    w.system.grabFocus(w.back);
    w.system.injectKeyModifiers(modifier::command);
    w.system.injectKeyDown('a');
    w.system.injectKeyRepeat('a');
    w.system.injectKeyUp('a');
    w.system.injectFocusChange(w.back, false);
    w.system.injectKeyDown('b');

    // The first 'a' (code 97) is missing because no window had the focus, and 'b' because the
    // focus was lost before it. A change of modifiers arrives as an event with key code 0.
    EXPECT_EQ(w.backLog.events,
              (std::vector<std::string> { "mods 0 m8", "keydown 97 m8", "repeat 97 m8", "keyup 97 m8", "unfocus" }));
    EXPECT_TRUE(w.frontLog.events.empty());
    EXPECT_EQ(w.system.getFocusWindow(), 0u);
}

TEST(HeadlessWindowSystem, BlitsAreClippedToTheFrameBuffer)
{
    HeadlessWindowSystem system;
    WindowId win = system.createWindow("w", 0, nullptr);
    system.setBounds(win, { 0, 0, 4, 3 });

    const uint32_t pixels[] = { 1, 2, 3, 4, 5, 6 };
    // The source is 3 x 2 pixels with rows of 12 bytes. Placed at (-1, 2) in a 4 x 3 window, it
    // loses its first column on the left and its second row below, so only the pixels 2 and 3
    // land, at x = 0 and 1.
    system.blit(win, -1, 2, pixels, 3, 2, 3 * 4);
    EXPECT_EQ(system.getPixel(win, 0, 2), 2u);
    EXPECT_EQ(system.getPixel(win, 1, 2), 3u);
    EXPECT_EQ(system.getPixel(win, 2, 2), 0u);
    // The recorded area is the clipped one, not the rectangle that was asked for.
    EXPECT_EQ(system.takeBlittedAreas(win), (std::vector<Bounds> { { 0, 2, 2, 1 } }));

    // Nobody asks in a run without a display: the record keeps only the latest.
    for (size_t i = 0; i <= HeadlessWindowSystem::maxRecordedBlits; ++i)
        system.blit(win, static_cast<int>(i % 3), 0, pixels, 1, 1, 4);
    const auto kept = system.takeBlittedAreas(win);
    ASSERT_EQ(kept.size(), HeadlessWindowSystem::maxRecordedBlits);
    EXPECT_EQ(kept.front(), (Bounds { 1, 0, 1, 1 })) << "the oldest one went";
    EXPECT_EQ(kept.back(), (Bounds { static_cast<int>(HeadlessWindowSystem::maxRecordedBlits % 3), 0, 1, 1 }));
    // Taking the areas also empties the record.
    EXPECT_TRUE(system.takeBlittedAreas(win).empty());

    system.blit(win, 3, 0, pixels, 3, 2, 3 * 4);
    // Only the source's first column fits at x = 3: pixel 1 from its first row and pixel 4 from
    // its second.
    EXPECT_EQ(system.getPixel(win, 3, 0), 1u);
    EXPECT_EQ(system.getPixel(win, 3, 1), 4u);

    system.setBounds(win, { 0, 0, 2, 2 }); // shrinking keeps what still fits
    EXPECT_EQ(system.getFrameBuffer(win).size(), 4u);
    // Sizes are clamped and not refused: a negative width becomes 0 and a height of 100000 becomes
    // 16384.
    system.setBounds(win, { 0, 0, -5, 100000 });
    EXPECT_EQ(system.getBounds(win).width, 0);
    EXPECT_EQ(system.getBounds(win).height, 16384);
}

TEST(HeadlessWindowSystem, DroppedPathsAreSanitised)
{
    // The slash counts towards the limit, so this path has exactly maxDroppedPathLength characters
    // and is kept. One more character and it is dropped whole, not shortened.
    const std::string longest = "/" + std::string(maxDroppedPathLength - 1, 'a');
    const auto kept = sanitiseDroppedPaths(
        { "/ok/file.wav", "", "relative", "/tab\there", "/del\x7f", longest, longest + "a", "/s p a c e s" });
    EXPECT_EQ(kept, (std::vector<std::string> { "/ok/file.wav", longest, "/s p a c e s" }));

    TwoWindows w;
    w.system.injectFilesDropped(60, 70, { "relative" });
    w.system.injectFilesDropped(60, 70, { "/a", "/b" });
    // The first drop had no usable path, so the listener is not called at all. The second one is
    // moved by the window's origin, from (60, 70) to (10, 20).
    EXPECT_EQ(w.frontLog.events, (std::vector<std::string> { "drop 10,20 2" }));
}

TEST(HeadlessWindowSystem, CursorsMonitorsAndForeground)
{
    HeadlessWindowSystem system;
    EXPECT_EQ(system.getMonitorAreas().size(), 1u);
    system.setMonitorAreas({});
    EXPECT_EQ(system.getMonitorAreas().size(), 1u) << "never without a monitor";
    system.setMonitorAreas({ { 0, 0, 10, 10 }, { 10, 0, 10, 10 } });
    EXPECT_EQ(system.getMonitorAreas().size(), 2u);

    const CursorId text = system.createStandardCursor(StandardCursor::text);
    const uint32_t argb[] = { 0xff000000u };
    const CursorId image = system.createImageCursor(argb, 1, 1, 0, 0);
    EXPECT_EQ(system.createImageCursor(nullptr, 1, 1, 0, 0), 0u);
    system.showCursor(text);
    EXPECT_EQ(system.getShownCursorType(), static_cast<int>(StandardCursor::text));
    system.showCursor(image);
    // An image cursor has no standard type, which is reported as -1.
    EXPECT_EQ(system.getShownCursorType(), -1);
    // Deleting the cursor that is being shown falls back to the arrow.
    system.deleteCursor(image);
    EXPECT_EQ(system.getShownCursorType(), static_cast<int>(StandardCursor::arrow));

    EXPECT_TRUE(system.isForegroundProcess());
    system.setForegroundProcess(false);
    EXPECT_FALSE(system.isForegroundProcess());
    system.beep();
    EXPECT_EQ(system.getBeepCount(), 1);
}
