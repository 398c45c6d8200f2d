/*
 * Checks that a component standing for a selectable object follows the main window's selection,
 * turns clicks into selection changes and lets go of an object that has died. The window holds the
 * selection and tells components about it through messages, so tests dispatch the pump before they
 * look at a component's callbacks. Objects are owned by the tests and must leave the selection
 * before they are destroyed, except where their death is the subject.
 */
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/support/TestSelectables.h"
#include "ui/MainWindow.h"
#include "ui/SelectableComponent.h"

#include <memory>
#include <new>
#include <vector>

using namespace VOKA;
using testsupport::TestKind;
using testsupport::TestSelectable;

namespace
{

// Counts the callbacks it receives and passes each press, with its modifiers, to selectFromClick.
// It does not own its object.
class Box final : public Component, public SelectableComponent
{
public:
    explicit Box(Selectable* s) : SelectableComponent(s) {}
    int stateChanges = 0;
    int objectChanges = 0;
    void selectionStateChanged() override { ++stateChanges; }
    void selectedObjectChanged() override { ++objectChanges; }
    void mouseDown(const MouseEvent& e) override { selectFromClick(e.mods); }
};

class SelectableComponentTest : public guitest::GuiTest
{
protected:
    MainWindow window;
    TestKind kind { "test" };
    // Declared ahead of the boxes, so the objects outlive the boxes that point at them.
    std::vector<std::unique_ptr<TestSelectable>> objects;
    Component holder;
    std::vector<std::unique_ptr<Box>> boxes;

    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
        {
            objects.push_back(std::make_unique<TestSelectable>(kind, "item " + String(i)));
            boxes.push_back(std::make_unique<Box>(objects.back().get()));
            holder.addChildComponent(boxes.back().get());
            boxes.back()->setBounds(i * 50, 0, 40, 40);
            boxes.back()->setVisible(true);
        }
        putOnDesktop(holder, 100, 100, 200, 40);
    }

    void TearDown() override
    {
        // Runs while the objects still exist, so the window is not left with a selection of
        // destroyed ones.
        window.deselectAll();
        boxes.clear();
    }

    std::vector<int> selectedIndexes()
    {
        std::vector<int> out;
        for (int i = 0; i < 4; ++i)
            if (window.isSelected(objects[i].get()))
                out.push_back(i);
        return out;
    }
};

TEST_F(SelectableComponentTest, ClicksFollowTheModifierRules)
{
    struct Case
    {
        int modifiers;
        int clicked;
        std::vector<int> expected;
        const char* what;
    };
    // Each case starts with objects 1, 2 and 3 selected and 0 not. Command on box 1 therefore
    // leaves { 2, 3 }, while a plain click on box 0 clears all three and leaves { 0 }.
    const Case cases[] = {
        { 0, 0, { 0 }, "a plain click selects its object alone" },
        { ModifierKeys::shiftModifier, 0, { 0, 1, 2, 3 }, "shift adds" },
        { ModifierKeys::commandModifier, 0, { 0, 1, 2, 3 }, "command adds an unselected one" },
        { ModifierKeys::commandModifier, 1, { 2, 3 }, "command removes a selected one" },
        { ModifierKeys::ctrlModifier, 0, { 0 }, "ctrl is a plain click" },
        { ModifierKeys::altModifier, 2, { 2 }, "alt is a plain click" },
    };
    for (const auto& c : cases)
    {
        window.deselectAll();
        for (int i = 1; i < 4; ++i)
            window.select(objects[i].get(), true);
        pump.dispatchPending();

        input.setModifiers(c.modifiers);
        input.click(*boxes[c.clicked], 10, 10);
        // Modifiers stay set in the simulated input until changed, and would otherwise reach the
        // next case.
        input.setModifiers(0);
        pump.dispatchPending();
        EXPECT_EQ(selectedIndexes(), c.expected) << c.what;
        // The box's own idea of its state must agree with the window's.
        EXPECT_EQ(boxes[c.clicked]->isSelected(), window.isSelected(objects[c.clicked].get())) << c.what;
    }
}

TEST_F(SelectableComponentTest, BroadcastsReachANewComponentUntilItAsks)
{
    TestSelectable selected(kind, "selected"), unselected(kind, "unselected");
    window.select(&selected, true);
    pump.dispatchPending();

    Box forSelected(&selected), forUnselected(&unselected); // the cache happens to match the second
    window.sendSelectionChangeMessage();
    pump.dispatchPending();
    // Both get the first broadcast, although the unselected box's initial state was already right:
    // until it has asked once, a match counts for nothing.
    EXPECT_EQ(forSelected.stateChanges, 1);
    EXPECT_EQ(forUnselected.stateChanges, 1);
    EXPECT_TRUE(forSelected.isSelected());
    EXPECT_FALSE(forUnselected.isSelected());

    window.sendSelectionChangeMessage();
    pump.dispatchPending();
    EXPECT_EQ(forSelected.stateChanges, 1); // trusted now: nothing changed
    EXPECT_EQ(forUnselected.stateChanges, 1);

    // Adds to the selection, so only this box's state changes and its count goes from 1 to 2.
    window.select(&unselected, true);
    pump.dispatchPending();
    EXPECT_EQ(forUnselected.stateChanges, 2);

    unselected.changed();
    pump.dispatchPending();
    EXPECT_EQ(forUnselected.objectChanges, 1);
    // Both objects are locals and must be out of the selection before the test returns.
    window.deselectAll();
    pump.dispatchPending();
}

TEST_F(SelectableComponentTest, ADeadObjectIsForgottenAndNeverTouched)
{
    auto object = std::make_unique<TestSelectable>(kind, "doomed");
    auto box = std::make_unique<Box>(object.get());
    window.select(object.get(), false);
    // Dies while it is selected and a box still refers to it.
    object.reset();
    EXPECT_EQ(box->getSelectable(), nullptr);
    box->selectFromClick(ModifierKeys());
    EXPECT_FALSE(box->isSelected());
    box.reset(); // AddressSanitizer catches a touch of the dead object
}

TEST_F(SelectableComponentTest, ANewObjectAtTheOldAddressIsNotItsOwn)
{
    // Placement into one buffer forces both objects to the same address, which the heap would give
    // only by chance.
    alignas(TestSelectable) unsigned char arena[sizeof(TestSelectable)];
    auto* first = new (arena) TestSelectable(kind, "first");
    Box box(first);
    first->~TestSelectable();

    auto* second = new (arena) TestSelectable(kind, "second");
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    // The address matches, yet the box must not take the second object for its own.
    EXPECT_EQ(box.getSelectable(), nullptr);

    window.select(second, false);
    pump.dispatchPending();
    second->changed();
    pump.dispatchPending();
    EXPECT_EQ(box.objectChanges, 0);
    // The second object is selected, so a command click taken for it would remove it from the
    // selection.
    box.selectFromClick(ModifierKeys(ModifierKeys::commandModifier));
    EXPECT_TRUE(window.isSelected(second)); // the click was not taken for the new object
    window.deselectAll();
    // The buffer knows nothing of the object in it, so the destructor is called by hand, after the
    // deselection.
    second->~TestSelectable();
}

} // namespace
