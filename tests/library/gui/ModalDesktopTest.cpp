/*
 * Exercises modal loops, input blocking, file drops and desktop windows through the GuiTest
 * fixture. The tests put components on the desktop, drive them with the fixture's input object or
 * through windows(), then compare logs, counters and window state. ModalBox counts blocked input
 * and acts on posted commands, which lets a test end a loop from inside it. DropTarget writes each
 * offer into a log that several targets can share, so one list shows the order. Modal components
 * stack up: an exit call on one that lies beneath another has no effect.
 */
#include "tests/library/gui/GuiTestFixture.h"

#include <functional>
#include <thread>

using namespace VOKA;
using guitest::GuiTest;
using guitest::Recorder;

namespace
{

// A modal component whose reaction to a command is chosen by each test. It overrides
// modalInputBlocked without calling the base, so the inherited reaction does not run.
class ModalBox : public Recorder
{
public:
    using Recorder::Recorder;
    int blocked = 0;
    std::vector<int> commands;
    bool hideOnCommand = false;
    // Needs a box made with new, since handleCommand then runs delete this.
    bool deleteOnCommand = false;
    // Goes before the two flags: when it is set, handleCommand returns right after the call and
    // looks at neither.
    std::function<void(ModalBox&)> onCommand;

    void modalInputBlocked() override { ++blocked; }
    void handleCommand(int id) override
    {
        // Recorded first, because the steps below may destroy the box and this vector with it.
        commands.push_back(id);
        if (onCommand)
        {
            onCommand(*this); // may delete this
            return;
        }
        if (hideOnCommand)
            setVisible(false);
        if (deleteOnCommand)
            delete this;
    }
};

class DropTarget : public Component
{
public:
    bool accept = false;
    // Not owned. It must point at a list before a drop arrives, because filesDropped writes
    // through it without a check.
    std::vector<std::string>* log = nullptr;
    using Component::Component;
    bool filesDropped(const StringArray& files, int x, int y) override
    {
        log->push_back(std::string(getName().toCString()) + " " + std::to_string(files.size()) + " at "
                       + std::to_string(x) + "," + std::to_string(y));
        return accept;
    }
};

} // namespace

TEST_F(GuiTest, ExitModalStateFromAWorkerEndsTheLoopWithItsValue)
{
    ModalBox box("box");
    putOnDesktop(box, 10, 10, 100, 100);

    // The lambda refers to box, so the thread must be joined before box leaves scope. A
    // std::thread destroyed while still joinable would end the program.
    std::thread worker([&box] { box.exitModalState(5); });
    const int result = box.runModalLoop();
    worker.join();

    EXPECT_EQ(result, 5);
    EXPECT_FALSE(box.isCurrentlyModal());
    EXPECT_EQ(Component::getModalComponent(), nullptr);
}

TEST_F(GuiTest, HidingAModalComponentEndsItsLoopWithTheStoredValue)
{
    ModalBox box("box");
    box.hideOnCommand = true;
    putOnDesktop(box, 10, 10, 100, 100);
    // The command is only queued here; the loop below delivers it. Hiding sets no exit value, so
    // the loop returns 0.
    box.postCommand(3);
    EXPECT_TRUE(box.commands.empty()) << "never inside postCommand";
    EXPECT_EQ(box.runModalLoop(), 0);
    EXPECT_EQ(box.commands, std::vector<int> { 3 });
}

TEST_F(GuiTest, DeletingAModalComponentEndsItsLoop)
{
    // On the heap because it deletes itself in handleCommand; the test must not touch it once the
    // loop has returned.
    auto* box = new ModalBox("box");
    box->deleteOnCommand = true;
    putOnDesktop(*box, 10, 10, 100, 100);
    box->postCommand(1);
    EXPECT_EQ(box->runModalLoop(), 0);
    EXPECT_EQ(Component::getModalComponent(), nullptr);
}

TEST_F(GuiTest, AModalLoopReturnsItsOwnValue)
{
    // The exit value outlives a box that deletes itself on the way out.
    auto* box = new ModalBox("box");
    box->onCommand = [](ModalBox& self) {
        self.exitModalState(7);
        delete &self;
    };
    putOnDesktop(*box, 10, 10, 100, 100);
    box->postCommand(1);
    EXPECT_EQ(box->runModalLoop(), 7);

    // A second box run from the handler that ended the first keeps its own value.
    ModalBox outer("outer"), inner("inner");
    putOnDesktop(outer, 10, 10, 100, 100);
    putOnDesktop(inner, 300, 10, 100, 100);
    inner.onCommand = [](ModalBox& self) { self.exitModalState(9); };
    int innerResult = -1;
    // outer is given 3 while its loop is still running, then inner runs a whole loop and returns
    // 9. Only afterwards does this handler return and outer's loop end, so one exit value shared
    // by both would come back as 9.
    outer.onCommand = [&](ModalBox& self) {
        self.exitModalState(3);
        inner.postCommand(2);
        innerResult = inner.runModalLoop();
    };
    outer.postCommand(1);
    EXPECT_EQ(outer.runModalLoop(), 3);
    EXPECT_EQ(innerResult, 9);
    EXPECT_EQ(Component::getModalComponent(), nullptr);
}

TEST_F(GuiTest, ExitModalStateOnAComponentThatIsNotModalDoesNothing)
{
    ModalBox outer("outer"), inner("inner");
    putOnDesktop(outer, 10, 10, 100, 100);
    putOnDesktop(inner, 300, 10, 100, 100);
    outer.enterModalState();
    inner.enterModalState();
    // outer is modal but covered by inner, so the 9 is dropped and outer stays in the stack. Once
    // inner leaves, outer is current again and its own exit works.
    outer.exitModalState(9);
    EXPECT_EQ(Component::getModalComponent(), &inner);
    inner.exitModalState(1);
    EXPECT_EQ(Component::getModalComponent(), &outer);
    outer.exitModalState(2);
    EXPECT_EQ(Component::getModalComponent(), nullptr);
}

TEST_F(GuiTest, InputOutsideTheModalComponentIsBlocked)
{
    Recorder other("other");
    putOnDesktop(other, 300, 10, 100, 100);
    ModalBox box("box");
    Recorder inside("inside");
    inside.setBounds(10, 10, 20, 20);
    box.addVisibleChild(&inside);
    putOnDesktop(box, 10, 10, 100, 100);
    box.enterModalState();

    input.click(other, 5, 5);
    EXPECT_EQ(box.blocked, 1);
    EXPECT_EQ(other.joined(), "") << "no enter, move, down or up";

    input.click(inside, 5, 5);
    EXPECT_EQ(box.blocked, 1);
    EXPECT_EQ(inside.joined(), "enter(5,5) move(5,5) down(5,5) up(5,5)");

    // A nested modal component takes over the blocking.
    ModalBox second("second");
    putOnDesktop(second, 600, 10, 50, 50);
    second.enterModalState();
    // The point (50,50) misses the child, which covers 10 to 30, so box itself is hit. It now lies
    // beneath second and is blocked like any other component.
    input.click(box, 50, 50);
    EXPECT_EQ(second.blocked, 1);
    EXPECT_EQ(box.blocked, 1);

    // Innermost first: an exit on box while second is current would do nothing.
    second.exitModalState(0);
    box.exitModalState(0);
}

TEST_F(GuiTest, TheDefaultBlockedReactionBeepsAndRaisesTheModalWindow)
{
    Recorder other("other");
    putOnDesktop(other, 300, 10, 100, 100);
    // A Recorder, not a ModalBox, whose override would replace the reaction measured here.
    Recorder box("box");
    putOnDesktop(box, 10, 10, 100, 100);
    box.enterModalState();
    other.toFront(false);
    // Bringing another window forward pushes the modal one back over it.
    EXPECT_EQ(windows().getFrontWindow(), box.getNativeWindowHandle());

    const int beeps = windows().getBeepCount();
    input.click(other, 5, 5);
    EXPECT_EQ(windows().getBeepCount(), beeps + 1);
    EXPECT_EQ(windows().getFrontWindow(), box.getNativeWindowHandle());
    box.exitModalState(0);
}

TEST_F(GuiTest, KeysForABlockedComponentAlertTheModalOne)
{
    Component other("other");
    other.setAcceptsKeyboardFocus(true);
    putOnDesktop(other, 300, 10, 100, 100);
    other.takeKeyboardFocus();
    ModalBox box("box");
    putOnDesktop(box, 10, 10, 100, 100);
    box.enterModalState();
    // Taken again after box became modal, so that the key is aimed at a blocked component. Without
    // that focus the count below would prove nothing, hence the ASSERT.
    other.takeKeyboardFocus();
    ASSERT_TRUE(other.hasKeyboardFocus());

    input.keyPress('k');
    EXPECT_EQ(box.blocked, 1);
    box.exitModalState(0);
}

//==============================================================================
TEST_F(GuiTest, DroppedFilesAreOfferedUpTheParentChain)
{
    std::vector<std::string> log;
    DropTarget root("root"), middle("middle"), leaf("leaf");
    root.log = middle.log = leaf.log = &log;
    middle.setBounds(10, 20, 80, 80);
    leaf.setBounds(5, 5, 20, 20);
    root.addVisibleChild(&middle);
    middle.addVisibleChild(&leaf);
    putOnDesktop(root, 100, 100, 200, 200);
    root.accept = true;

    // Each refusal hands the drop to the parent, shifted by the child's origin: (3,4) in leaf is
    // (3+5, 4+5) = (8,9) in middle and (8+10, 9+20) = (18,29) in root.
    input.dropFiles(leaf, 3, 4, { "/tmp/a.wav", "/tmp/b.wav" });
    EXPECT_EQ(log, (std::vector<std::string> { "leaf 2 at 3,4", "middle 2 at 8,9", "root 2 at 18,29" }));

    log.clear();
    middle.accept = true;
    input.dropFiles(leaf, 3, 4, { "/tmp/a.wav" });
    EXPECT_EQ(log, (std::vector<std::string> { "leaf 1 at 3,4", "middle 1 at 8,9" }));
}

TEST_F(GuiTest, DroppedPathsFromOtherProgramsAreChecked)
{
    std::vector<std::string> log;
    DropTarget root("root");
    root.log = &log;
    putOnDesktop(root, 0, 0, 100, 100);

    // One character over the limit: the slash plus maxDroppedPathLength letters.
    const std::string tooLong = "/" + std::string(platform::window::maxDroppedPathLength, 'x');
    // Bad entries are left out singly and the rest still arrive. The path with spaces round it is
    // refused, not trimmed, or the count would be 2.
    input.dropFiles(root, 1, 1, { "", "relative/path", "/bad\nname", tooLong, " /tmp/ok.wav ", "/tmp/fine" });
    EXPECT_EQ(log, (std::vector<std::string> { "root 1 at 1,1" })) << "only /tmp/fine is a usable path";

    log.clear();
    input.dropFiles(root, 1, 1, { "", "nothing/usable" });
    EXPECT_TRUE(log.empty());

    std::vector<std::string> many(platform::window::maxDroppedFiles + 10, "/tmp/f");
    input.dropFiles(root, 1, 1, many);
    EXPECT_EQ(log.back(), "root " + std::to_string(platform::window::maxDroppedFiles) + " at 1,1");
}

TEST_F(GuiTest, ADropOnABlockedWindowAlertsTheModalComponent)
{
    std::vector<std::string> log;
    DropTarget target("target");
    target.log = &log;
    putOnDesktop(target, 300, 10, 100, 100);
    ModalBox box("box");
    putOnDesktop(box, 10, 10, 100, 100);
    box.enterModalState();

    input.dropFiles(target, 5, 5, { "/tmp/x" });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(box.blocked, 1);
    box.exitModalState(0);
}

//==============================================================================
TEST_F(GuiTest, DesktopWindowsAreRemadeOnlyWhenTheirStyleChanges)
{
    Component c("title");
    c.setOpaque(true);
    putOnDesktop(c, 10, 20, 30, 40, 0x10);
    const auto first = c.getNativeWindowHandle();
    EXPECT_EQ(windows().getTitle(first), "title");
    EXPECT_EQ(windows().getStyleFlags(first), 0x10);
    EXPECT_EQ(windows().getBounds(first), (platform::window::Bounds { 10, 20, 30, 40 }));

    c.addToDesktop(0x10);
    EXPECT_EQ(c.getNativeWindowHandle(), first);

    // Losing opacity adds windowIsSemiTransparent to the flags, so the window is replaced: the old
    // handle dies and the new window is already visible.
    c.setOpaque(false);
    const auto second = c.getNativeWindowHandle();
    EXPECT_NE(second, first);
    EXPECT_FALSE(windows().isValidWindow(first));
    EXPECT_EQ(windows().getStyleFlags(second), 0x10 | Component::windowIsSemiTransparent);
    EXPECT_TRUE(windows().isVisible(second));

    c.setOpaque(true);
    EXPECT_EQ(c.getNativeWindowHandle(), second);

    c.setName("renamed");
    EXPECT_EQ(windows().getTitle(second), "renamed");

    c.removeFromDesktop();
    EXPECT_FALSE(windows().isValidWindow(second));
    EXPECT_EQ(c.getPeer(), nullptr);
}

TEST_F(GuiTest, AChildPutOnTheDesktopKeepsItsScreenPosition)
{
    Component parent, child;
    parent.setBounds(0, 0, 200, 200);
    child.setBounds(10, 20, 30, 30);
    parent.addVisibleChild(&child);
    putOnDesktop(parent, 100, 50, 200, 200);

    // A child at (10,20) in a parent at screen position (100,50) lands at (110,70), and leaves its
    // parent on the way.
    child.addToDesktop(0);
    EXPECT_EQ(child.getParentComponent(), nullptr);
    EXPECT_EQ(parent.getNumChildComponents(), 0);
    EXPECT_EQ(child.getBounds(), Rectangle(110, 70, 30, 30));

    parent.addChildComponent(&child);
    EXPECT_FALSE(child.isOnDesktop());
}

TEST_F(GuiTest, TheComponentFollowsTheWindowMovedByTheUser)
{
    class Watcher : public Component
    {
    public:
        std::vector<std::string> log;
        void moved() override { log.push_back("moved"); }
        void resized() override { log.push_back("resized"); }
        void minimisedChanged(bool m) override { log.push_back(m ? "minimised" : "restored"); }
    } c;
    putOnDesktop(c, 10, 10, 100, 100);
    const auto w = c.getNativeWindowHandle();
    // Drops whatever putOnDesktop caused, so that only the user's changes are counted.
    c.log.clear();

    windows().injectUserBounds(w, { 50, 60, 100, 100 });
    EXPECT_EQ(c.getBounds(), Rectangle(50, 60, 100, 100));
    // Only the width differs, so this adds "resized" without a second "moved".
    windows().injectUserBounds(w, { 50, 60, 120, 100 });
    EXPECT_EQ(c.log, (std::vector<std::string> { "moved", "resized" }));

    c.log.clear();
    windows().injectUserMinimise(w, true);
    windows().injectUserMinimise(w, true);
    windows().injectUserMinimise(w, false);
    EXPECT_EQ(c.log, (std::vector<std::string> { "minimised", "restored" }));

    c.setBounds(5, 6, 70, 80);
    EXPECT_EQ(windows().getBounds(w), (platform::window::Bounds { 5, 6, 70, 80 }));
}

TEST_F(GuiTest, ClosingAWindowDeletesItsComponentByDefault)
{
    auto* c = new Component("closable");
    putOnDesktop(*c, 10, 10, 50, 50);
    // Taken now, because the close request deletes c and it cannot be asked afterwards.
    const auto w = c->getNativeWindowHandle();
    windows().injectCloseRequest(w);
    EXPECT_FALSE(Component::isValidComponent(c));
    EXPECT_FALSE(windows().isValidWindow(w));
}

TEST_F(GuiTest, ADropTargetThatDeletesItselfEndsTheSearch)
{
    class SelfDeleting : public Component
    {
    public:
        bool filesDropped(const StringArray&, int, int) override
        {
            // A false answer normally passes the drop to the parent, but here the component that
            // would lead there is gone.
            delete this;
            return false;
        }
    };
    std::vector<std::string> log;
    DropTarget root("root");
    root.log = &log;
    auto* leaf = new SelfDeleting();
    leaf->setBounds(0, 0, 20, 20);
    root.addVisibleChild(leaf);
    putOnDesktop(root, 0, 0, 100, 100);

    // The point (5,5) lies in the leaf's 20 by 20 area, so the leaf is offered the drop before
    // root.
    input.dropFiles(root, 5, 5, { "/tmp/a" });
    EXPECT_EQ(root.getNumChildComponents(), 0);
    EXPECT_TRUE(log.empty()) << "the search stops with the component that went";
}
