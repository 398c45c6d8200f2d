/*
 * Checks the component tree: sibling order, adoption, bounds, hit testing, inherited looks and the
 * notifications that go with them. Components and listeners write to one shared list of strings; a
 * test clears it after set-up and compares the whole list, which proves the order of the calls as
 * well as the absence of others. Several tests delete a component from inside its own callback and
 * check that nothing is sent to it afterwards. The last test runs in a process of its own, because
 * it deletes the message manager.
 */
#include "tests/library/gui/GuiTestFixture.h"

#include "library/core/MessageManager.h"
#include "library/gui/ComponentListener.h"
#include "library/gui/LookAndFeel.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace VOKA;
using guitest::GuiTest;

namespace
{

// Joins the names from index 0, the rearmost child, to the last index, the frontmost. A result of
// "adbc" therefore means that c is in front.
std::string childNames(const Component& parent)
{
    std::string s;
    for (int i = 0; i < parent.getNumChildComponents(); ++i)
        s += parent.getChildComponent(i)->getName().toCString();
    return s;
}

// The children are members declared after the parent, so they are destroyed before it. The parent
// must not delete them, which rules out deleteAllChildren on this tree.
struct Tree
{
    Component parent { "P" };
    Component a { "a" }, b { "b" }, c { "c" }, d { "d" };
};

// The tag tells several listeners apart in one log. The log is held by reference and must outlive
// the listener, as must the listener the component, since a component being destroyed can still
// notify it.
class LoggingListener : public ComponentListener
{
public:
    std::vector<std::string>& log;
    std::string tag;
    LoggingListener(std::vector<std::string>& l, std::string t) : log(l), tag(std::move(t)) {}

    void componentMovedOrResized(Component&, bool moved, bool resized) override
    {
        // The flags print as digits, moved first: "10" is a move only, "01" a resize only and "11"
        // both.
        log.push_back(tag + ":movedOrResized " + std::to_string(moved) + std::to_string(resized));
    }
    void componentVisibilityChanged(Component&) override { log.push_back(tag + ":visibility"); }
    void componentChildrenChanged(Component&) override { log.push_back(tag + ":children"); }
    void componentParentHierarchyChanged(Component&) override { log.push_back(tag + ":hierarchy"); }
};

/** Deletes the component the first time it is told about a move or resize. */
class DeletingListener : public ComponentListener
{
public:
    Component* victim = nullptr;
    void componentMovedOrResized(Component& c, bool, bool) override
    {
        if (&c == victim)
        {
            // Cleared before the delete, so a notification sent during destruction cannot delete
            // the component a second time. The component must have been created with new.
            victim = nullptr;
            delete &c;
        }
    }
};

// Logs each callback under the component's own name. The log pointer is used unchecked, so it must
// be set before the component is given a parent, children or bounds. While the Component
// destructor runs, this class's overrides no longer apply, so a dying component logs nothing
// itself; only its listeners and its parent do.
class NotifiedComponent : public Component
{
public:
    std::vector<std::string>* log = nullptr;
    bool deleteSelfWhenResized = false;

    using Component::Component;
    void moved() override { log->push_back(std::string(getName().toCString()) + ":moved"); }
    void resized() override
    {
        log->push_back(std::string(getName().toCString()) + ":resized");
        // This has to stay the last statement, since no member may be touched after it.
        if (deleteSelfWhenResized)
            delete this;
    }
    void childBoundsChanged(Component* child) override
    {
        log->push_back(std::string(getName().toCString()) + ":childBounds " + child->getName().toCString());
    }
    void parentSizeChanged() override { log->push_back(std::string(getName().toCString()) + ":parentSize"); }
    void childrenChanged() override { log->push_back(std::string(getName().toCString()) + ":childrenChanged"); }
    void ancestorsChanged() override { log->push_back(std::string(getName().toCString()) + ":ancestors"); }
};

class ClickRefuser : public Component
{
public:
    using Component::Component;
    // The x is relative to this component, so a strip 10 pixels wide along its left edge is
    // refused.
    bool hitTest(int x, int) override { return x >= 10; }
};

} // namespace

//==============================================================================
TEST_F(GuiTest, OrdinaryChildrenStayBehindAlwaysOnTopSiblings)
{
    Tree t;
    t.b.setAlwaysOnTop(true);
    t.c.setAlwaysOnTop(true);
    t.parent.addChildComponent(&t.a);
    t.parent.addChildComponent(&t.b);
    t.parent.addChildComponent(&t.c);
    EXPECT_EQ(childNames(t.parent), "abc");

    t.parent.addChildComponent(&t.d); // ordinary, zOrder -1: before the two on top
    EXPECT_EQ(childNames(t.parent), "adbc");

    t.a.toFront(false); // stays behind the always-on-top pair
    EXPECT_EQ(childNames(t.parent), "dabc");

    t.b.toFront(false); // always on top: to the very end
    EXPECT_EQ(childNames(t.parent), "dacb");

    t.d.setAlwaysOnTop(true); // comes to the front as it becomes always on top
    EXPECT_EQ(childNames(t.parent), "acbd");

    // Being always on top does not hold a child at the front: toBack moves c to index 0, behind
    // the ordinary a.
    t.c.toBack();
    EXPECT_EQ(childNames(t.parent), "cabd");

    // b leaves index 2 and goes in directly before a, turning "cabd" into "cbad". This too works
    // for an always-on-top child.
    t.b.placeBehind(&t.a);
    EXPECT_EQ(childNames(t.parent), "cbad");
}

TEST_F(GuiTest, AnAlwaysOnTopChildKeepsTheIndexItIsGiven)
{
    Tree t;
    t.parent.addChildComponent(&t.a);
    t.parent.addChildComponent(&t.b);
    t.c.setAlwaysOnTop(true);
    // An explicit index wins over the always-on-top flag, so c lands behind two ordinary siblings.
    t.parent.addChildComponent(&t.c, 0);
    EXPECT_EQ(childNames(t.parent), "cab");
}

TEST_F(GuiTest, ToFrontOnTheLastChildSendsNothing)
{
    class FrontCounter : public Component
    {
    public:
        int count = 0;
        void movedToFront() override { ++count; }
    };
    Component parent;
    Component a;
    FrontCounter b;
    parent.addChildComponent(&a);
    parent.addChildComponent(&b);
    // b is already the last child, so the call changes nothing and movedToFront is not called.
    b.toFront(true);
    EXPECT_EQ(b.count, 0);
    a.toFront(true);
    EXPECT_EQ(parent.getChildComponent(1), &a);
}

TEST_F(GuiTest, MovingAChildToAnotherParentTellsBoth)
{
    std::vector<std::string> log;
    NotifiedComponent p1("p1"), p2("p2"), child("child");
    p1.log = p2.log = child.log = &log;

    p1.addChildComponent(&child);
    log.clear();
    p2.addChildComponent(&child);

    EXPECT_EQ(child.getParentComponent(), &p2);
    EXPECT_EQ(p1.getNumChildComponents(), 0);
    // The move is a removal followed by an adoption. The child hears of each, first as it leaves
    // p1 and again as it joins p2, and each parent is told after the child.
    const std::vector<std::string> expected { "child:ancestors", "p1:childrenChanged", "child:ancestors",
                                              "p2:childrenChanged" };
    EXPECT_EQ(log, expected);
}

TEST_F(GuiTest, AComponentCannotAdoptItselfOrAnAncestor)
{
    Component grandparent, parent, child;
    grandparent.addChildComponent(&parent);
    parent.addChildComponent(&child);

    // Either call would close a loop in the tree, and walking up the parents would then never end.
    // Both are refused and leave the tree as it was.
    child.addChildComponent(&grandparent);
    child.addChildComponent(&child);

    EXPECT_EQ(grandparent.getParentComponent(), nullptr);
    EXPECT_EQ(child.getNumChildComponents(), 0);
    // isParentOf looks through all levels, so a grandparent counts, but a component is not its own
    // parent and null has none.
    EXPECT_TRUE(grandparent.isParentOf(&child));
    EXPECT_FALSE(child.isParentOf(&grandparent));
    EXPECT_FALSE(child.isParentOf(&child));
    EXPECT_FALSE(child.isParentOf(nullptr));
}

TEST_F(GuiTest, DeleteAllChildrenDeletesTheFrontMostFirst)
{
    // Static because a local class cannot use its function's automatic variables. It is cleared at
    // the start, so a repeated run of the test begins empty.
    static std::vector<std::string> deleted;
    deleted.clear();
    class Noted : public Component
    {
    public:
        using Component::Component;
        ~Noted() override { deleted.push_back(getName().toCString()); }
    };
    Component parent;
    // Created with new because deleteAllChildren deletes them. The expected order is the reverse
    // of the order of adding.
    parent.addChildComponent(new Noted("back"));
    parent.addChildComponent(new Noted("middle"));
    parent.addChildComponent(new Noted("front"));
    parent.deleteAllChildren();
    EXPECT_EQ(deleted, (std::vector<std::string> { "front", "middle", "back" }));
    EXPECT_EQ(parent.getNumChildComponents(), 0);
}

//==============================================================================
TEST_F(GuiTest, SetBoundsNotifiesOnlyOnChange)
{
    std::vector<std::string> log;
    LoggingListener listener(log, "L"); // outlives the component it listens to
    NotifiedComponent parent("P"), child("c"), grandchild("g");
    parent.log = child.log = grandchild.log = &log;
    parent.addChildComponent(&child);
    child.addChildComponent(&grandchild);
    child.addComponentListener(&listener);
    // Adding the children has already logged callbacks; from here on only those from setBounds
    // count.
    log.clear();

    child.setBounds(1, 2, 30, 40);
    // The component hears first, then its children, then its parent and last its listeners. The
    // children are told only about a new size: the plain move below sends no parentSize.
    EXPECT_EQ(log, (std::vector<std::string> { "c:moved", "c:resized", "g:parentSize", "P:childBounds c",
                                               "L:movedOrResized 11" }));

    log.clear();
    child.setBounds(1, 2, 30, 40);
    EXPECT_TRUE(log.empty());

    child.setTopLeftPosition(5, 2);
    EXPECT_EQ(log, (std::vector<std::string> { "c:moved", "P:childBounds c", "L:movedOrResized 10" }));

    log.clear();
    // The position is unchanged and the negative width becomes 0. Going from 30 by 40 to 0 by 10
    // is a resize without a move, hence "01".
    child.setBounds(5, 2, -5, 10);
    EXPECT_EQ(child.getWidth(), 0);
    EXPECT_EQ(log.back(), "L:movedOrResized 01");
}

TEST_F(GuiTest, AListenerThatDeletesTheComponentStopsTheRest)
{
    std::vector<std::string> log;
    LoggingListener first(log, "first");
    DeletingListener deleter;

    auto* c = new Component();
    // Listeners are called from the last one added to the first, so the deleting one has to be
    // added second to run before the other.
    c->addComponentListener(&first);   // called last
    c->addComponentListener(&deleter); // called first
    deleter.victim = c;

    c->setSize(10, 10);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(Component::isValidComponent(c));
}

TEST_F(GuiTest, AComponentDeletedInResizedGetsNoFurtherCalls)
{
    std::vector<std::string> log;
    LoggingListener listener(log, "L");
    NotifiedComponent parent("P");
    parent.log = &log;
    auto* child = new NotifiedComponent("c");
    child->log = &log;
    child->deleteSelfWhenResized = true;
    parent.addChildComponent(child);
    child->addComponentListener(&listener);
    log.clear();

    child->setSize(10, 10);
    // The parent is told the child went, but never about bounds of a dead child.
    EXPECT_EQ(log, (std::vector<std::string> { "c:resized", "L:hierarchy", "P:childrenChanged" }));
    EXPECT_EQ(parent.getNumChildComponents(), 0);
}

TEST_F(GuiTest, AComponentDeletedWhenItsAncestorsChangeIsNotTouchedAgain)
{
    // Deletes itself as soon as it finds it has a parent, which is while addChildComponent is
    // still running. The check for a parent keeps it alive when it is told of a change that leaves
    // it without one.
    class LeavesWhenAdopted : public Component
    {
    public:
        void ancestorsChanged() override
        {
            if (getParentComponent() != nullptr)
                delete this;
        }
    };

    std::vector<std::string> log;
    LoggingListener listener(log, "L");
    NotifiedComponent parent("P");
    parent.log = &log;
    auto* child = new LeavesWhenAdopted();
    child->addComponentListener(&listener);

    // Leaving the parent on the way out is the one change its listener hears
    // of; the component is not looked at again once the adoption returns.
    parent.addChildComponent(child);
    EXPECT_FALSE(Component::isValidComponent(child));
    EXPECT_EQ(parent.getNumChildComponents(), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "L:hierarchy"), 1);
}

TEST_F(GuiTest, BoundsHelpersRoundHalvesToEven)
{
    Component parent, c;
    parent.setBounds(0, 0, 10, 30);
    parent.addChildComponent(&c);

    // Each case applies one helper to c inside the 10 by 30 parent; the text names the case when
    // it fails.
    struct Case
    {
        const char* what;
        std::function<void()> apply;
        Rectangle expected;
    };
    // Halves go to the even neighbour: 0.25 of 10 is 2.5 and gives 2, while 0.35 of 10 is 3.5 and
    // gives 4. setBoundsInsideParent takes the margins left, top, right and bottom, so the width
    // is 10 - 1 - 3 = 6 and the height 30 - 2 - 4 = 24. Centring subtracts half the size: a 5 by 5
    // component at (10, 10) starts at 8.
    const Case cases[] = {
        { "relative 0.25 of 10 is 2.5 -> 2", [&] { c.setBoundsRelative(0.25f, 0.5f, 0.35f, 0.1f); }, { 2, 15, 4, 3 } },
        { "inside parent", [&] { c.setBoundsInsideParent(1, 2, 3, 4); }, { 1, 2, 6, 24 } },
        { "centre at",
          [&] {
              c.setBounds(0, 0, 5, 5);
              c.centreAt(10, 10);
          },
          { 8, 8, 5, 5 } },
        { "centre at fraction",
          [&] {
              c.setBounds(0, 0, 4, 4);
              c.centreAtFraction(0.5f, 0.5f);
          },
          { 3, 13, 4, 4 } },
        { "centre at size", [&] { c.centreAtSize(3, 7); }, { 3, 11, 3, 7 } },
        { "top right",
          [&] {
              c.setBounds(0, 0, 4, 4);
              c.setTopRight(10, 1);
          },
          { 6, 1, 4, 4 } },
    };
    for (const auto& k : cases)
    {
        k.apply();
        EXPECT_EQ(c.getBounds(), k.expected) << k.what;
    }
    // c is still 4 wide from the last case, so this line depends on the order of the table.
    EXPECT_EQ(c.fractionOfWidth(0.5f), 2);
    EXPECT_EQ(parent.fractionOfWidth(0.25f), 2);
    EXPECT_EQ(parent.fractionOfWidth(0.35f), 4);
}

TEST_F(GuiTest, ARootUsesItsMonitorAsParentArea)
{
    windows().setMonitorAreas({ { 0, 0, 800, 600 }, { 800, 0, 1024, 768 } });
    // Makes the library read the monitor areas again after they were changed.
    NativeWindowLayer::scanScreens();
    Component c;
    // x 900 lies on the second monitor, which starts at 800, so its width of 1024 is the answer.
    // At x 10 the first monitor is used.
    c.setBounds(900, 10, 100, 100);
    EXPECT_EQ(c.getParentWidth(), 1024);
    c.setBounds(10, 10, 100, 100);
    EXPECT_EQ(c.getParentHeight(), 600);
}

//==============================================================================
TEST_F(GuiTest, GetComponentAtFollowsVisibilityBoundsAndHitTests)
{
    Component root;
    ClickRefuser child;
    Component grandchild;
    root.setBounds(0, 0, 100, 100);
    child.setBounds(10, 10, 50, 50);
    grandchild.setBounds(0, 0, 50, 50);
    root.addVisibleChild(&child);
    child.addVisibleChild(&grandchild);

    EXPECT_EQ(root.getComponentAt(50, 50), nullptr) << "invisible";
    root.setVisible(true);

    // The right edge is exclusive: x 99 still belongs to the root and x 100 does not.
    EXPECT_EQ(root.getComponentAt(-1, 5), nullptr);
    EXPECT_EQ(root.getComponentAt(100, 5), nullptr);
    EXPECT_EQ(root.getComponentAt(99, 99), &root);
    EXPECT_EQ(root.getComponentAt(30, 30), &grandchild);
    // x 15 in the root is x 5 in the child, inside the strip it refuses. The grandchild covers
    // that point but is not asked, so the click falls through to the root.
    EXPECT_EQ(root.getComponentAt(15, 30), &root) << "the child refuses x < 10 for its whole subtree";

    grandchild.setVisible(false);
    EXPECT_EQ(root.getComponentAt(30, 30), &child);

    // Switching clicks off at the root also cuts off its children: the point that found the child
    // a moment ago now finds nothing.
    root.setReceivesMouseClicks(false);
    EXPECT_EQ(root.getComponentAt(30, 30), nullptr);
}

TEST_F(GuiTest, ContainsStopsAtTheParentsEdgeAndAtOtherWindows)
{
    Component root;
    Component child;
    child.setBounds(40, 40, 70, 50); // sticks out 10 pixels on the right
    root.addVisibleChild(&child);
    root.setBounds(100, 100, 100, 100);
    root.setVisible(true);

    EXPECT_FALSE(child.contains(5, 5)) << "a root that is not on the desktop contains nothing";

    root.addToDesktop(0);
    EXPECT_TRUE(child.contains(5, 5));
    // x 65 is within the child's width of 70, but it is x 105 in the root, which is only 100 wide.
    EXPECT_FALSE(child.contains(65, 5)) << "outside the parent";

    Component cover;
    putOnDesktop(cover, 175, 175, 100, 100);
    EXPECT_TRUE(root.contains(10, 10));
    // The root's (80, 80) is (180, 180) on the screen, inside the other window, which starts at
    // 175. The child's (45, 45) below is hidden in the same way, at (185, 185).
    EXPECT_FALSE(root.contains(80, 80)) << "covered by the other window";
    EXPECT_TRUE(child.containsUnobscured(5, 5, false));
    EXPECT_FALSE(child.containsUnobscured(45, 45, false));

    Component grandchild;
    grandchild.setBounds(0, 0, 10, 10);
    child.addVisibleChild(&grandchild);
    // The grandchild now lies over the child's top left corner. With false a descendant at the
    // point counts as covering it, with true it counts as part of the child.
    EXPECT_FALSE(child.containsUnobscured(5, 5, false));
    EXPECT_TRUE(child.containsUnobscured(5, 5, true));
}

TEST_F(GuiTest, LookAndFeelIsInheritedAndChangesAreBroadcast)
{
    class LookWatcher : public Component
    {
    public:
        int changes = 0;
        void lookChanged() override { ++changes; }
    };
    // Declared before the components that refer to it, so it is destroyed after them.
    LookAndFeel custom;
    LookWatcher parent, child, grandchild;
    parent.addChildComponent(&child);
    child.addChildComponent(&grandchild);

    EXPECT_EQ(&grandchild.getLookAndFeel(), &LookAndFeel::getDefault());
    parent.setLookAndFeel(&custom);
    EXPECT_EQ(&grandchild.getLookAndFeel(), &custom);
    // One call for each of the three levels: the change goes down to the descendants that inherit
    // the look.
    EXPECT_EQ(parent.changes + child.changes + grandchild.changes, 3);

    parent.setLookAndFeel(&custom); // unchanged: nothing
    EXPECT_EQ(grandchild.changes, 1);
    // Without a parent to inherit from, the grandchild falls back to the default look.
    child.removeChildComponent(&grandchild);
    EXPECT_EQ(&grandchild.getLookAndFeel(), &LookAndFeel::getDefault());
}

//==============================================================================
namespace
{
// Counts the CountedChild objects that exist, so the test can tell deleted children from merely
// detached ones.
int countedAlive = 0;

struct CountedChild : public Component
{
    CountedChild() { ++countedAlive; }
    ~CountedChild() override { --countedAlive; }
};
} // namespace

// At shut-down the message manager goes before the last windows: deleting a
// window's children then must still delete every one of them.
TEST(ComponentShutdownDeathTest, AllChildrenAreDeletedAfterTheMessageManagerIsGone)
{
    // A process of its own, since the manager is never made twice.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The block runs in the child process and reports through its exit code: 0 for success, 1 when
    // children were not deleted or detached as expected, 2 when the set-up was already wrong.
    // _Exit leaves without running static destructors.
    EXPECT_EXIT(
        {
            MessageManager::getInstance();
            auto* parent = new Component("P");
            auto* detached = new Component("D");
            for (int i = 0; i < 3; ++i)
            {
                // Three children go to each parent, six in all. deleteAllChildren must destroy the
                // first three, while detachAllChildren must only let go of the others, so exactly
                // three are still alive at the end.
                parent->addChildComponent(new CountedChild());
                detached->addChildComponent(new CountedChild());
            }
            if (countedAlive != 6 || parent->getNumChildComponents() != 3)
                std::_Exit(2);
            std::vector<Component*> children;
            for (int i = 0; i < detached->getNumChildComponents(); ++i)
                children.push_back(detached->getChildComponent(i));

            delete MessageManager::getInstance();

            parent->deleteAllChildren();
            detached->detachAllChildren();
            const bool allDeleted = countedAlive == 3 && parent->getNumChildComponents() == 0;
            const bool allDetached = detached->getNumChildComponents() == 0;
            // Exits at once: what shut-down would delete next is no concern here.
            std::_Exit(allDeleted && allDetached ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
