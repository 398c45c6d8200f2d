/*
 * Feeds synthetic mouse input to a small component tree and checks which component and listener
 * hears what, in which order and co-ordinates. Recorder components turn callbacks into text such
 * as "down(5,5)", so a whole sequence can be compared as one string. MouseTest builds the shared
 * tree and clears its logs before the test body runs. input.wait lets time pass for double clicks,
 * the drag repeater and the checking timer. Several tests delete or rebuild components inside
 * callbacks, after which the dispatch must not go on with the old ones.
 */
#include "tests/library/gui/GuiTestFixture.h"

#include "library/gui/MouseInputState.h"

#include <new>

using namespace VOKA;
using guitest::GuiTest;
using guitest::Recorder;

namespace
{

/** A window at (100, 100) with two children side by side. */
class MouseTest : public GuiTest
{
protected:
    // Declared before its children and therefore destroyed after them.
    Recorder root { "root" };
    Recorder a { "a" };
    Recorder b { "b" };

    void SetUp() override
    {
        a.setBounds(10, 10, 50, 50);
        b.setBounds(100, 10, 50, 50);
        root.addVisibleChild(&a);
        root.addVisibleChild(&b);
        putOnDesktop(root, 100, 100, 200, 200);
        input.moveToScreen(0, 0); // start outside every window
        // Setting up the window and moving the mouse may have logged events already; tests compare
        // whole logs, so they must start empty.
        clearAll();
    }

    void clearAll()
    {
        root.clearLog();
        a.clearLog();
        b.clearLog();
    }
};

// Logs a press with the name of eventComponent, which shows in whose co-ordinates the listener was
// given the event.
class EventListener : public MouseListener
{
public:
    std::vector<std::string> log;
    void mouseDown(const MouseEvent& e) override
    {
        log.push_back(std::string(e.eventComponent->getName().toCString()) + " down(" + std::to_string(e.x) + ","
                      + std::to_string(e.y) + ")");
    }
};

} // namespace

TEST_F(MouseTest, MovingBetweenChildrenSendsExitEnterAndMove)
{
    input.moveTo(a, 5, 6);
    EXPECT_EQ(a.joined(), "enter(5,6) move(5,6)");

    // The exit carries the new mouse position in a's own co-ordinates. b starts 90 pixels to the
    // right of a at the same height, so (7,8) in b is (97,8) in a.
    input.moveTo(b, 7, 8);
    EXPECT_EQ(a.joined(), "enter(5,6) move(5,6) exit(97,8)");
    EXPECT_EQ(b.joined(), "enter(7,8) move(7,8)");
    EXPECT_TRUE(b.isMouseOver());
    EXPECT_FALSE(a.isMouseOver());
    EXPECT_EQ(Component::getComponentUnderMouse(), &b);
}

TEST_F(MouseTest, PressDragAndReleaseElsewhere)
{
    input.press(a, 5, 5);
    input.dragTo(a, 30, 5);
    // a is 50 wide, so x = 70 is outside it, yet the drag stays with the component that was
    // pressed. Only after the release does a get its exit and root its enter, at (70+10, 5+10) =
    // (80,15).
    input.dragTo(a, 70, 5); // over the root now, still a's drag
    EXPECT_TRUE(a.isMouseButtonDown());
    EXPECT_FALSE(a.isMouseOver());
    input.release(a, 70, 5);

    EXPECT_EQ(a.joined(), "enter(5,5) move(5,5) down(5,5) drag(30,5) drag(70,5) up(70,5) exit(70,5)");
    EXPECT_EQ(root.joined(), "enter(80,15)");
    EXPECT_EQ(b.joined(), "");
    EXPECT_FALSE(a.isMouseButtonDown());
}

TEST_F(MouseTest, PressesWithTwoButtonsAreIgnored)
{
    input.press(a, 5, 5, testsupport::EventSynthesiser::left);
    // Neither the second press nor the first release is reported. The up comes with the release of
    // the last button held.
    input.press(a, 5, 5, testsupport::EventSynthesiser::right);   // both held now
    input.release(a, 5, 5, testsupport::EventSynthesiser::right); // two were held before
    EXPECT_EQ(a.joined(), "enter(5,5) move(5,5) down(5,5)");
    input.release(a, 5, 5, testsupport::EventSynthesiser::left);
    EXPECT_EQ(a.joined(), "enter(5,5) move(5,5) down(5,5) up(5,5)");
}

// The limit is exclusive: a gap of 599 ms still makes a double click and 600 ms does not.
TEST_F(MouseTest, DoubleClicksNeedTheSecondReleaseWithin600ms)
{
    struct Case
    {
        int gapMs;
        int expectedDoubleClicks;
    };
    for (const Case k : { Case { 599, 1 }, Case { 600, 0 }, Case { 300, 1 } })
    {
        // Longer than the limit, so the last click of one case cannot pair with the first of the
        // next.
        input.wait(1000);
        a.clearLog();
        input.click(a, 5, 5);
        input.wait(k.gapMs);
        input.click(a, 6, 7); // within 9 pixels of the first press
        int doubles = 0;
        for (const auto& line : a.log)
            doubles += line.rfind("double", 0) == 0 ? 1 : 0;
        EXPECT_EQ(doubles, k.expectedDoubleClicks) << k.gapMs << " ms";
        if (k.expectedDoubleClicks == 1)
        {
            EXPECT_EQ(a.log.back(), "double(6,7)");
        }
    }
}

TEST_F(MouseTest, AThirdQuickClickIsNoSecondDoubleClick)
{
    input.click(a, 5, 5);
    input.wait(100);
    input.click(a, 5, 5);
    input.wait(100);
    // The second click was used up by the double click, so the third has nothing to pair with.
    input.click(a, 5, 5);
    int doubles = 0;
    for (const auto& line : a.log)
        doubles += line.rfind("double", 0) == 0 ? 1 : 0;
    EXPECT_EQ(doubles, 1);
}

TEST_F(MouseTest, ClicksTooFarApartAreNoDoubleClick)
{
    input.click(a, 5, 5);
    input.wait(100);
    // Ten pixels from the first press. A double click would be logged after the up, so an up at
    // the end shows there was none.
    input.click(a, 15, 5);
    EXPECT_EQ(a.log.back(), "up(15,5)");
}

TEST_F(MouseTest, ClickTestsAndDragDistances)
{
    class Checker : public Component
    {
    public:
        bool clicked = false;
        int distance = -1;
        void mouseUp(const MouseEvent& e) override
        {
            clicked = e.mouseWasClicked();
            distance = e.getDistanceFromDragStart();
        }
    } c;
    c.setBounds(10, 100, 50, 50);
    root.addVisibleChild(&c);

    // The movement is 3 across and 4 down: the distance is the root of 9 + 16, which is 5. Four
    // pixels on one axis already rule out a click, while 3 on both, as in the next drag, do not.
    input.drag(c, 10, 10, 13, 14, 1);
    EXPECT_FALSE(c.clicked) << "4 pixels in y";
    EXPECT_EQ(c.distance, 5);

    input.drag(c, 10, 10, 13, 13, 1);
    EXPECT_TRUE(c.clicked);
}

TEST_F(MouseTest, NestedListenersGetTheEventsOfDeepChildren)
{
    Component grandchild("grandchild");
    grandchild.setBounds(2, 3, 20, 20);
    a.addVisibleChild(&grandchild);

    EventListener nested, shallow, second;
    // false asks for events of root alone, true for those of its nested children as well. The
    // press on grandchild therefore reaches nested and second but not shallow.
    root.addMouseListener(&shallow, false);
    root.addMouseListener(&nested, true);
    root.addMouseListener(&second, true);

    input.press(grandchild, 4, 5);
    input.release(grandchild, 4, 5);
    EXPECT_EQ(nested.log, (std::vector<std::string> { "grandchild down(4,5)" }));
    EXPECT_EQ(second.log, nested.log);
    EXPECT_TRUE(shallow.log.empty());

    // Taking out one nested listener must leave the other one registered.
    root.removeMouseListener(&second);
    input.wait(1000);
    input.click(grandchild, 6, 6);
    EXPECT_EQ(nested.log.size(), 2u) << "the remaining nested listener still hears";
    EXPECT_EQ(second.log.size(), 1u);

    input.click(root, 190, 190);
    EXPECT_EQ(shallow.log, (std::vector<std::string> { "root down(190,190)" }));
}

TEST_F(MouseTest, ListenersMayRemoveThemselvesOrDeleteTheComponent)
{
    class SelfRemover : public MouseListener
    {
    public:
        Component* owner = nullptr;
        int calls = 0;
        void mouseDown(const MouseEvent&) override
        {
            ++calls;
            // Shrinks the listener list while it is being walked. Both listeners must still be
            // called exactly once, neither skipped nor repeated.
            owner->removeMouseListener(this);
        }
    };
    class Killer : public MouseListener
    {
    public:
        Component* victim = nullptr;
        void mouseDown(const MouseEvent&) override { delete victim; }
    };

    SelfRemover r1, r2;
    r1.owner = r2.owner = &a;
    a.addMouseListener(&r1, false);
    a.addMouseListener(&r2, false);
    input.click(a, 5, 5);
    EXPECT_EQ(r1.calls, 1);
    EXPECT_EQ(r2.calls, 1);

    auto* doomed = new Recorder("doomed");
    doomed->setBounds(0, 100, 40, 40);
    root.addVisibleChild(doomed);
    Killer killer;
    EventListener after, nested;
    killer.victim = doomed;
    doomed->addMouseListener(&after, false); // called after the killer
    // Listeners are called with the latest added first, so killer deletes the component before
    // after has its turn. Neither after nor root's nested listener may then hear of the press.
    doomed->addMouseListener(&killer, false);
    root.addMouseListener(&nested, true);
    // (10,110) in root is (10,10) in doomed. The press goes through root because doomed will not
    // survive it.
    input.press(root, 10, 110);
    EXPECT_TRUE(after.log.empty());
    EXPECT_TRUE(nested.log.empty());
    input.release(root, 10, 110);
    EXPECT_EQ(root.getNumChildComponents(), 2);
}

TEST_F(MouseTest, OneWheelNotchClimbsToTheParentAsAnIncrement)
{
    class WheelTaker : public Recorder
    {
    public:
        using Recorder::Recorder;
        float increment = 0.0f;
        int x = -1;
        void mouseWheelMove(const MouseEvent& e, float inc) override
        {
            increment = inc;
            x = e.x;
        }
    } parent("parent");
    Component child;
    child.setBounds(5, 0, 10, 10);
    parent.setBounds(0, 100, 40, 40);
    parent.addVisibleChild(&child);
    root.addVisibleChild(&parent);

    input.moveTo(child, 2, 2);
    // child does not handle the wheel, so its parent gets it. One notch is 10/256 = 0.0390625, and
    // x = 2 in child becomes 2 + 5 = 7 in parent.
    input.wheel(1);
    EXPECT_FLOAT_EQ(parent.increment, 0.0390625f);
    EXPECT_EQ(parent.x, 7) << "in the parent's co-ordinates";

    input.wheel(-3);
    EXPECT_FLOAT_EQ(parent.increment, -30.0f / 256.0f);

    input.moveTo(root, 190, 190);
    input.wheel(1); // nobody takes it: dropped at the root
}

TEST_F(MouseTest, LeavingTheWindowGivesOneExit)
{
    input.moveTo(a, 5, 5);
    // a starts at screen position (110,110), so the screen point (10,10) is (-100,-100) for it.
    input.moveToScreen(10, 10); // outside every window: the window system says so
    EXPECT_EQ(a.joined(), "enter(5,5) move(5,5) exit(-100,-100)");
    EXPECT_EQ(Component::getComponentUnderMouse(), nullptr);
    input.wait(500); // the checking timer finds nothing more to say
    EXPECT_EQ(a.joined(), "enter(5,5) move(5,5) exit(-100,-100)");
}

TEST_F(MouseTest, NoExitWhileAButtonIsHeld)
{
    input.press(a, 5, 5);
    input.moveToScreen(10, 10); // a drag out of the window
    input.wait(500);
    EXPECT_EQ(a.log.back(), "drag(-100,-100)");
    input.releaseAtScreen(10, 10);
}

TEST_F(MouseTest, DragRepeatsWhileTheMouseStandsStillOutside)
{
    // Intervals are kept within 1 to 32767: 0 becomes 1 and 100000 becomes 32767.
    a.setMouseDragRepeatInterval(0);
    EXPECT_EQ(a.getMouseDragRepeatInterval(), 1);
    a.setMouseDragRepeatInterval(100000);
    EXPECT_EQ(a.getMouseDragRepeatInterval(), 32767);
    a.setMouseDragRepeatInterval(50);

    input.press(a, 5, 5);
    input.dragTo(a, 20, 5); // inside: no repeater
    input.wait(200);
    EXPECT_EQ(a.log.back(), "drag(20,5)");

    input.dragTo(a, 80, 5); // outside
    a.clearLog();
    // At 50 ms, four repeats fit into 200 ms; asking for three leaves room for timer jitter.
    input.wait(200);
    EXPECT_GE(a.log.size(), 3u);
    for (const auto& line : a.log)
        EXPECT_EQ(line, "drag(80,5)");

    input.release(a, 80, 5);
    a.clearLog();
    input.wait(200);
    EXPECT_TRUE(a.log.empty());
}

TEST_F(MouseTest, TheDragRepeaterDoesNothingOnceTheComponentIsGone)
{
    auto* c = new Recorder("c");
    c->setBounds(0, 100, 40, 40);
    c->setMouseDragRepeatInterval(20);
    root.addVisibleChild(c);
    input.press(*c, 5, 5);
    input.dragTo(*c, 60, 5);
    // Deleted while the button is held and the repeater is running, since x = 60 is outside its 40
    // pixels. A timer tick that still used c would touch freed memory.
    delete c;
    input.wait(100);
    // The same screen point as the last drag: (100 + 0 + 60, 100 + 100 + 5).
    input.releaseAtScreen(160, 205);
    EXPECT_EQ(root.getNumChildComponents(), 2);
}

TEST_F(MouseTest, AComponentShownUnderAStillMouseGetsEnterAndMove)
{
    input.moveTo(root, 20, 150);
    root.clearLog();

    Recorder late("late");
    late.setBounds(10, 140, 30, 30);
    root.addChildComponent(&late);
    late.setVisible(true);
    // The mouse does not move; the enter and move come from handling pending messages after the
    // component is shown.
    pump.dispatchPending();
    EXPECT_EQ(late.joined(), "enter(10,10) move(10,10)");
    EXPECT_EQ(root.log.front(), "exit(20,150)");
}

TEST_F(MouseTest, AClickBringsTheWindowToTheFrontUnlessToldNotTo)
{
    Recorder other("other");
    putOnDesktop(other, 400, 400, 50, 50);
    const auto rootWindow = root.getNativeWindowHandle();
    EXPECT_NE(windows().getFrontWindow(), rootWindow);

    // The click lands on the child a, but the setting of root, which owns the window, decides.
    root.setClickBringsToFront(false);
    input.click(a, 5, 5);
    EXPECT_NE(windows().getFrontWindow(), rootWindow);

    root.setClickBringsToFront(true);
    input.click(a, 5, 5);
    EXPECT_EQ(windows().getFrontWindow(), rootWindow);
}

TEST_F(GuiTest, AWindowClosedFromAMouseCallbackStopsTheDispatch)
{
    class Closer : public Component
    {
    public:
        Component* windowToDelete = nullptr;
        bool removeInstead = false;
        void mouseExit(const MouseEvent&) override
        {
            if (removeInstead)
                windowToDelete->removeFromDesktop();
            else
                delete windowToDelete;
        }
    };
    // First the window is deleted, then only taken off the desktop. In both cases the dispatch has
    // lost its window between the exit and the enter.
    for (bool removeInstead : { false, true })
    {
        auto* window = new Component("window");
        auto* closer = new Closer();
        auto* other = new Component();
        closer->windowToDelete = window;
        closer->removeInstead = removeInstead;
        closer->setBounds(0, 0, 20, 20);
        other->setBounds(50, 0, 20, 20);
        window->addVisibleChild(closer);
        window->addVisibleChild(other);
        putOnDesktop(*window, 0, 0, 100, 100);

        input.moveTo(*closer, 5, 5);
        input.moveTo(*other, 5, 5); // the exit closes the window
        EXPECT_EQ(Component::isValidComponent(window), removeInstead);
        if (removeInstead)
        {
            EXPECT_FALSE(window->isOnDesktop());
            delete window;
        }
        // Neither child is owned by the window, so the test frees them itself, after the window
        // has gone.
        delete closer;
        delete other;
    }
}

TEST_F(MouseTest, AComponentThatDeletesItselfInMouseDownGetsNothingMore)
{
    class OneShot : public Component
    {
    public:
        void mouseDown(const MouseEvent&) override { delete this; }
    };
    EventListener listener, nested;
    auto* c = new OneShot();
    c->setBounds(0, 100, 30, 30);
    c->addMouseListener(&listener, false);
    root.addMouseListener(&nested, true);
    root.addVisibleChild(c);

    input.click(root, 10, 110);
    EXPECT_TRUE(listener.log.empty());
    EXPECT_TRUE(nested.log.empty());
    EXPECT_EQ(root.getNumChildComponents(), 2);
}

// A row that rebuilds itself from its own click: the new row, at the same
// address, has its own listeners and must hear nothing of the old row's event.
namespace
{
struct RebuildingSlot;

// Ends its own lifetime in mouseDown and has the slot build a successor in the same storage, so a
// check by address alone cannot tell the two apart.
class RebuildingRow : public Component
{
public:
    explicit RebuildingRow(RebuildingSlot& s) : slot(s) {}
    void mouseDown(const MouseEvent&) override;
    RebuildingSlot& slot;
};

// Holds raw storage for one row at a time. make must run only when no row lives there, and since
// the row comes from placement new it is ended by a direct destructor call, never by delete.
struct RebuildingSlot
{
    alignas(RebuildingRow) unsigned char storage[sizeof(RebuildingRow)];
    RebuildingRow* row = nullptr;
    Component* parent = nullptr;
    EventListener listenerOfTheNewRow;

    void make()
    {
        row = new (storage) RebuildingRow(*this);
        row->setBounds(0, 100, 30, 30);
        parent->addVisibleChild(row);
    }
    ~RebuildingSlot()
    {
        if (row != nullptr)
            row->~RebuildingRow();
    }
};

void RebuildingRow::mouseDown(const MouseEvent&)
{
    // The reference is copied to a local first, because the slot member ends with the row; the
    // slot itself lives on.
    auto& s = slot;
    this->~RebuildingRow();
    s.make();
    // Registered while the old row's press is still being dispatched, so a dispatcher that went on
    // by address would call this listener.
    s.row->addMouseListener(&s.listenerOfTheNewRow, false);
}
} // namespace

TEST_F(MouseTest, ARowRebuiltAtItsOwnAddressInMouseDownGetsNothingOfThatEvent)
{
    RebuildingSlot slot;
    slot.parent = &root;
    slot.make();
    auto* const oldAddress = slot.row;
    EventListener listenerOfTheOldRow, nested;
    slot.row->addMouseListener(&listenerOfTheOldRow, false);
    root.addMouseListener(&nested, true);

    input.press(root, 10, 110);
    // If the address differed, the checks below would pass without testing the case, so the test
    // stops here.
    ASSERT_EQ(slot.row, oldAddress) << "the fixture must reuse the address";
    EXPECT_TRUE(listenerOfTheOldRow.log.empty()) << "its row went in the callback before it";
    EXPECT_TRUE(slot.listenerOfTheNewRow.log.empty()) << "the new row heard its predecessor's press";
    EXPECT_TRUE(nested.log.empty());
    input.release(root, 10, 110);
}
