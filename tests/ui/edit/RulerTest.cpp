/*
 * Tests the time bar and the tempo bar inside it with synthesized mouse input, painted images and
 * window pixels. Both fixtures build on TimeLineTest and turn times into pixels through the bar
 * itself, so a position has to be worked out again after the view changes, and settle() has to run
 * before a result is read. One test counts how often the bar draws itself, to tell a reused image
 * from a new one. The tests that run commands put recorders into the shared accelerator table and
 * read the calls back in order.
 */
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/ui/edit/TimeLineFixture.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "misc/ColourScheme.h"
#include "ui/AcceleratorTable.h"
#include "ui/edit/TempoBar.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace VOKA;
using timeline::TimeLineTest;

namespace
{
// Shared storage, since recordCommand() is a free function and has no object to write to. It lasts
// for the whole program, so each recorder empties it at the start.
std::vector<std::string>& commandsRun()
{
    static std::vector<std::string> calls;
    return calls;
}

void recordCommand(const String& d) { commandsRun().push_back(d.toCString()); }

/** Puts a recording function in place of commands for the test's life. */
class RecordedCommands
{
public:
    explicit RecordedCommands(std::vector<const char*> names) : names(std::move(names))
    {
        auto& table = *AcceleratorTable::getInstance();
        // The parameter of the same name was moved from just above, so the loop has to go through
        // the member.
        for (auto* n : this->names)
        {
            auto* c = table.findCommand(n);
            // Saved before addCommand() replaces it. A null is stored for an unknown command,
            // which keeps this list in step with `names`.
            previous.push_back(c != nullptr ? c->function : nullptr);
            table.addCommand(n, recordCommand, 0);
        }
        commandsRun().clear();
    }
    ~RecordedCommands()
    {
        auto& table = *AcceleratorTable::getInstance();
        // Puts back the commands that had a function before, matched by index.
        for (size_t i = 0; i < names.size(); ++i)
            if (previous[i] != nullptr)
                table.addCommand(names[i], previous[i], 0);
    }

private:
    std::vector<const char*> names;
    std::vector<AcceleratorTable::CommandFunction> previous;
};

// Goes by the size of `a`, so `b` must be at least as large; the callers compare pictures of one
// bar at one size.
bool sameImages(const Image& a, const Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

class TimeBarTest : public TimeLineTest
{
protected:
    void SetUp() override
    {
        makeTimeLine("<EDIT><TRACK/></EDIT>", 1280, 800, 60.0);
        edit->setCursorPosition(20.0, false);
        settle();
    }
    // Worked out on each call, because panning and zooming move the pixel that 20 s falls on. It
    // is the place where the cursor was put, not where a drag has taken it.
    int cursorX() { return timeBar().timeToX(20.0); }
    int rulerY() { return timeBar().getHeight() - 5; }
    double viewWidth() const { return edit->getViewEnd() - edit->getViewStart(); }
};

TEST_F(TimeBarTest, APressNearTheCursorDragsItAndElsewherePans)
{
    // A press at `offset` pixels from the cursor, with the modifiers held, and whether it must
    // take hold of the cursor instead of the view.
    struct Case
    {
        const char* name;
        int offset, mods;
        bool cursorMode;
    };
    // Without a modifier the distance decides: 15 pixels is near enough and 25 is not. Shift or
    // alt takes hold of the cursor from 200 pixels away.
    const Case cases[] {
        { "25 pixels away", 25, 0, false },
        { "15 pixels away", 15, 0, true },
        { "far away with shift", 200, ModifierKeys::shiftModifier, true },
        { "far away with alt", 200, ModifierKeys::altModifier, true },
    };
    for (const auto& k : cases)
    {
        // The case before has moved either the view or the cursor, so both are put back before the
        // pixel is worked out.
        edit->setViewRange(0.0, 60.0, false);
        edit->setCursorPosition(20.0, false);
        settle();
        const int x = cursorX() + k.offset;
        input.setModifiers(k.mods);
        input.press(timeBar(), x, rulerY());
        // The mode is settled by the press, before the mouse has moved.
        EXPECT_EQ(timeBar().isInCursorMode(), k.cursorMode) << k.name;
        input.dragTo(timeBar(), x + 30, rulerY());
        input.release(timeBar(), x + 30, rulerY());
        input.setModifiers(0);
        settle();
        if (k.cursorMode)
        {
            // The cursor follows the mouse and the view stays put; in the other branch it is the
            // reverse.
            EXPECT_NEAR(edit->getCursorPosition(), timeBar().xToTime(x + 30), 0.2) << k.name;
            EXPECT_NEAR(edit->getViewStart(), 0.0, 1e-9) << k.name;
        }
        else
        {
            EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 20.0) << k.name;
            // Dragging 30 pixels to the right pulls earlier time into view. On a bar 1200 pixels
            // wide showing 60 s that is 1.5 s, so the view starts at -1.5.
            EXPECT_NEAR(edit->getViewStart(), -30 * 60.0 / timeBar().getWidth(), 0.01) << k.name;
        }
    }
}

TEST_F(TimeBarTest, LeavingTheBarUpwardsInCursorModeZoomsOutAroundTheCursor)
{
    edit->setViewRange(100.0, 160.0, false);
    edit->setCursorPosition(120.0, false);
    settle();
    const int x = timeBar().timeToX(120.0);
    input.press(timeBar(), x, rulerY());
    ASSERT_TRUE(timeBar().isInCursorMode());
    // A negative y is above the bar's top edge; x does not change, so the cursor's time should not
    // either.
    input.dragTo(timeBar(), x, -50);
    // One such move widens the view by the square root of two, from 60 s to about 84.85 s.
    EXPECT_NEAR(viewWidth(), 60.0 * std::sqrt(2.0), 1e-6);
    // the cursor keeps its place on screen
    EXPECT_NEAR(timeBar().timeToXExact(edit->getCursorPosition()), x, 1.0);
    input.release(timeBar(), x, -50);
}

TEST_F(TimeBarTest, MarkersJustLeftOfTheBarStillShowTheirTriangle)
{
    edit->setViewRange(10.0, 70.0, false);
    settle();
    // The picture without the marker, to which both marker positions are compared.
    auto plain = timeBar().createImageOfComponent();
    const double pixel = timeBar().pixelsToDuration(1);

    // Five pixels left of the view's start, the marker's own position is out of sight but part of
    // its triangle still reaches into the bar.
    edit->setMarker(3, 10.0 - 5 * pixel);
    settle();
    auto near = timeBar().createImageOfComponent();
    EXPECT_FALSE(sameImages(*plain, *near));

    // The same marker is moved, not a second one added. At 15 pixels the triangle is wholly
    // outside, so the picture must match the first one exactly.
    edit->setMarker(3, 10.0 - 15 * pixel);
    settle();
    auto far = timeBar().createImageOfComponent();
    EXPECT_TRUE(sameImages(*plain, *far));
}

namespace
{
/** A time bar that counts the times it really draws itself. */
class CountingTimeBar : public TimeBar
{
public:
    using TimeBar::TimeBar;
    // Goes up when paint() runs; showing the stored image again does not count.
    int draws = 0;
    void paint(GraphicsContext& g) override
    {
        ++draws;
        TimeBar::paint(g);
    }
};

/** A thin line drawn over the bar, as the edit cursor's is. */
class Line : public Component
{
public:
    // Opaque, which holds because paint() fills the whole line.
    Line() : Component("line") { setOpaque(true); }
    void paint(GraphicsContext& g) override { g.fillAll(Colour(0xffff0000u)); }
};
} // namespace

TEST_F(TimeBarTest, TheBarIsDrawnAgainOnlyWhenWhatItShowsChanges)
{
    // a bar of its own on the desktop, with a line that passes over it as the
    // edit cursor's does
    Component root("root");
    // Declared after `root`, as the line is, so both children are destroyed before their parent.
    CountingTimeBar bar(*edit);
    Line line;
    root.addVisibleChild(&bar);
    root.addVisibleChild(&line);
    bar.setBounds(0, 0, 640, 40);
    line.setBounds(100, 0, 2, 40);
    putOnDesktop(root, 0, 0, 640, 40);
    settle();
    ASSERT_GE(bar.draws, 1);
    const auto window = windowOf(root);
    // Reads one row from the window itself and not from a fresh image of the bar, which would be
    // drawn anew and hide a stale picture.
    auto rulerPixels = [&] {
        std::vector<uint32> row;
        for (int x = 0; x < 640; ++x)
            row.push_back(windows().getPixel(window, x, 37));
        return row;
    };

    // repaints of the window, of the tempo bar and a moving line: the image is reused
    int draws = bar.draws;
    const auto shown = rulerPixels();
    for (int i = 0; i < 5; ++i)
    {
        root.repaint();
        bar.getTempoBar()->repaint();
        // The line goes to 200, 240 and on to 360, each time uncovering a strip of the bar that
        // has to be filled again.
        line.setTopLeftPosition(200 + 40 * i, 0);
        pump.dispatchPending();
    }
    // Back to where it was when `shown` was read: the line's red pixels are part of that row, and
    // the comparison would fail with it elsewhere.
    line.setTopLeftPosition(100, 0);
    pump.dispatchPending();
    EXPECT_EQ(bar.draws, draws);
    EXPECT_EQ(rulerPixels(), shown) << "the image shows what the bar drew";

    // each change of what it shows draws it once, and the window shows the new picture
    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    // The scheme's colours are shared by the whole program, so the old one is kept and put back
    // after the loop.
    const Colour background = SchemeColours::mainBackground;
    const Case cases[] = {
        { "the view zoomed", [&] { edit->setViewRange(5.0, 35.0, false); } },
        { "a marker set", [&] { edit->setMarker(2, 12.0); } },
        { "the time code changed",
          [&] {
              // Switches to whichever of the two formats is not in use, so that the change is a
              // real one.
              const bool bars = edit->getTimecodeFormat().getName() == "Bars/Beats";
              edit->setTimecodeFormat(bars ? "Minutes/Seconds/Milliseconds" : "Bars/Beats");
          } },
        { "a new size", [&] { bar.setSize(600, 40); } },
        { "the scheme's colours changed",
          [&] {
              SchemeColours::mainBackground = Colour(0xff406080u);
              root.broadcastLookChange();
          } },
        { "a repaint asked for later",
          [&] {
              // The drawing comes later by itself, so time has to pass before it is counted.
              bar.repaintSoon();
              pump.advance(600);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        draws = bar.draws;
        c.change();
        settle();
        // An extra repaint of the window after the change: the count must still be exactly one
        // higher, so the new image is reused as the old one was.
        root.repaint();
        pump.dispatchPending();
        EXPECT_EQ(bar.draws, draws + 1);
    }
    SchemeColours::mainBackground = background;
    EXPECT_NE(rulerPixels(), shown);
    // The bar is 600 wide since the size case. More than a third of its 24000 pixels, that is over
    // 8000, must have the new background.
    int newBackground = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 600; ++x)
            newBackground += windows().getPixel(window, x, y) == 0xff406080u ? 1 : 0;
    EXPECT_GT(newBackground, 600 * 40 / 3) << "the new background, not the old image";

    // Taken off the desktop while the bar and the line still exist.
    root.removeFromDesktop();
}

//==============================================================================
class TempoBarTest : public TimeLineTest
{
protected:
    // Gives three sections: up to 30 s, from 30 s to 40 s, and from 40 s on. The changes that
    // start them have the indexes 0, 1 and 2. The undo history is cleared so that a test's own
    // steps are the first in it.
    void SetUp() override
    {
        makeTimeLine("<EDIT><TRACK/></EDIT>", 1280, 800, 60.0);
        auto& seq = edit->getTempoSequence();
        seq.insertTempoAtTime(30.0, nullptr); // beat 60 at 120 bpm
        seq.insertTempoAtTime(40.0, nullptr);
        edit->getUndoManager().clearUndoHistory();
        settle();
    }
    TempoBar& bar() { return *timeBar().getTempoBar(); }
    TempoSequence& seq() { return edit->getTempoSequence(); }
    int xOf(double t) { return timeBar().timeToX(t); }
};

TEST_F(TempoBarTest, APressSelectsTheSectionUnderTheMouse)
{
    // 35 s lies inside the second section, so the change at its start, index 1, becomes the
    // selected one.
    input.click(bar(), xOf(35.0), 3);
    EXPECT_EQ(window.getNumSelected(), 1);
    EXPECT_TRUE(window.isSelected(seq().getTempo(1)));
}

TEST_F(TempoBarTest, ADraggedChangeStaysOnTheGridBetweenItsNeighbours)
{
    input.press(bar(), xOf(30.0), 3);
    ASSERT_EQ(bar().getHoveredChange(), 1);
    // Aims well past the next change at 40 s, so the limit and not the mouse decides where the
    // drag ends.
    input.dragTo(bar(), xOf(55.0), 3);
    // stops one grid step (a beat, 0.5 s) before the next change
    EXPECT_DOUBLE_EQ(bar().getDragTime(), 39.5);
    input.release(bar(), xOf(55.0), 3);
    EXPECT_DOUBLE_EQ(seq().getTempo(1)->startTime, 39.5);
    EXPECT_DOUBLE_EQ(seq().getTempo(2)->startTime, 40.0);
    EXPECT_TRUE(edit->getUndoManager().undo());
    EXPECT_DOUBLE_EQ(seq().getTempo(1)->startTime, 30.0);

    // released where it was, it moves by 0 beats and leaves nothing to undo
    edit->getUndoManager().clearUndoHistory();
    input.press(bar(), xOf(30.0), 3);
    // One pixel is far less than half a beat at this scale, so the drag snaps back to 30 s.
    input.dragTo(bar(), xOf(30.0) + 1, 3);
    input.release(bar(), xOf(30.0) + 1, 3);
    EXPECT_DOUBLE_EQ(seq().getTempo(1)->startTime, 30.0);
    EXPECT_FALSE(edit->getUndoManager().canUndo());
}

TEST_F(TempoBarTest, ADragReleasedWithCtrlOrTheRightButtonHeldStillMoves)
{
    // The recorder and the scripted menus catch anything else that the odd releases might set off;
    // both must stay empty to the end.
    RecordedCommands commands({ "delete", "insert a tempo change at the current cursor position" });
    testsupport::ScriptedPopupMenus menus;
    struct Case
    {
        const char* what;
        int keys, releasedButton;
    };
    const Case cases[] = {
        { "ctrl held at the release", platform::window::modifier::ctrl, testsupport::EventSynthesiser::left },
        { "the right button released", 0, testsupport::EventSynthesiser::right },
    };
    for (const auto& c : cases)
    {
        edit->getUndoManager().clearUndoHistory();
        input.press(bar(), xOf(30.0), 3);
        ASSERT_EQ(bar().getHoveredChange(), 1) << c.what;
        input.dragTo(bar(), xOf(33.0), 3);
        // Set after the drag has begun, so the press was an ordinary one and only the release
        // differs.
        input.setModifiers(c.keys);
        input.release(bar(), xOf(33.0), 3, c.releasedButton);
        input.setModifiers(0);
        if (c.releasedButton != testsupport::EventSynthesiser::left)
            input.release(bar(), xOf(33.0), 3); // the left one too, as the hand lets go
        // 33 s is on the half-second grid, so the change lands exactly where the mouse let go.
        EXPECT_DOUBLE_EQ(seq().getTempo(1)->startTime, 33.0) << c.what;
        // Besides testing the undo, this brings the change back to 30 s for the next case.
        EXPECT_TRUE(edit->getUndoManager().undo()) << c.what;
        EXPECT_DOUBLE_EQ(seq().getTempo(1)->startTime, 30.0) << c.what;
    }
    EXPECT_EQ(menus.numShown(), 0);
    EXPECT_TRUE(commandsRun().empty());
}

TEST_F(TempoBarTest, NeighboursCloserThanAGridStepKeepTheChangeWhereItIs)
{
    struct Case
    {
        double wanted, lower, upper, start, expected;
    };
    // Between the limits the wanted time is kept (35), beyond them it is cut to the nearer one (45
    // gives 39.5, 10 gives 30.5). With neighbours at 30.5 and 31 and a step of 0.5 the limits
    // cross, 31 over 30.5, and the start time wins; a limit that is not a number is treated the
    // same way.
    const Case cases[] {
        { 35.0, 30.5, 39.5, 32.0, 35.0 },           { 45.0, 30.5, 39.5, 32.0, 39.5 },
        { 10.0, 30.5, 39.5, 32.0, 30.5 },           { 31.0, 31.0, 30.5, 30.75, 30.75 }, // the limits crossed: it stays
        { 31.0, std::nan(""), 30.5, 30.75, 30.75 },
    };
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(TempoBar::limitDragTime(k.wanted, k.lower, k.upper, k.start), k.expected) << k.wanted;
}

TEST_F(TempoBarTest, ASectionShowsItsTempoFromSixtyOnePixelsWide)
{
    // the section from 30 s to 40 s, 60 or 61 pixels wide
    const int w = timeBar().getWidth();
    auto markedPixelsInSection = [&](double pixels) {
        // Chooses the view so that ten seconds take up `pixels` pixels. For 60 that is 6 pixels a
        // second: the view starts at 30 - 16.67 = 13.33 s, which puts 30 s on pixel 100.
        const double start = 30.0 - 100.0 * 10.0 / pixels; // 30 s lands on pixel 100
        edit->setViewRange(start, start + 10.0 * w / pixels, false);
        settle();
        auto image = bar().createImageOfComponent();
        const int left = timeBar().timeToX(30.0), right = timeBar().timeToX(40.0);
        EXPECT_EQ(right - left, (int) pixels);
        // Sampled near the top left corner, inside the section's edge, as the plain background.
        // Any other colour further in counts as part of the text.
        const Colour fill = image->getPixelAt(left + 2, 1);
        int marked = 0;
        for (int y = 0; y < image->getHeight(); ++y)
            for (int x = left + 2; x < right - 2; ++x)
                marked += image->getPixelAt(x, y) != fill ? 1 : 0;
        return marked;
    };
    // At 60 pixels the section must be entirely plain; one pixel more and the text appears.
    EXPECT_EQ(markedPixelsInSection(60.0), 0);
    EXPECT_GT(markedPixelsInSection(61.0), 20);
}

TEST_F(TempoBarTest, ThePopupMenuRunsTheTempoCommands)
{
    RecordedCommands commands({ "delete", "insert a tempo change at the current cursor position" });
    testsupport::ScriptedPopupMenus menus;
    for (const char* item : { "delete this tempo change", "insert a tempo change at the cursor position" })
    {
        // The choice is scripted before the right click that opens the menu.
        menus.chooseText(item);
        input.click(bar(), xOf(35.0), 3, testsupport::EventSynthesiser::right);
    }
    ASSERT_EQ(menus.numShown(), 2);
    EXPECT_EQ(menus.last().texts().size(), 2u);
    // The menu's wording differs from the commands' names, so this checks that each item is tied
    // to the right command, in the order chosen.
    EXPECT_EQ(commandsRun(),
              (std::vector<std::string> { "delete", "insert a tempo change at the current cursor position" }));
}
