#include "library/graphics/Image.h"
#include "library/gui/ComboBox.h"
#include "library/gui/Desktop.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/TextEditor.h"
#include "tests/library/gui/GuiTestFixture.h"

#include <functional>
#include <memory>

using namespace VOKA;

namespace
{

class ListFont12 : public LookAndFeel
{
public:
    void getComboBoxFonts(Font& textFont, Font& listFont, ComboBox& box) override
    {
        LookAndFeel::getComboBoxFonts(textFont, listFont, box);
        listFont = Font(12.0f, Font::plain);
    }
};

/** Runs a step from inside a modal loop that is about to start. */
class Later : public Component
{
public:
    Later() : Component("later") {}
    std::function<void()> step;
    void handleCommand(int) override
    {
        if (step)
            step();
    }
};

class Counter : public ActionListener
{
public:
    int count = 0;
    void actionCallback(const String&) override { ++count; }
};

class ComboBoxTest : public guitest::GuiTest
{
protected:
    void SetUp() override
    {
        windows().setMonitorAreas({ platform::window::Bounds { 0, 0, 1024, 768 } });
        NativeWindowLayer::scanScreens();
        box.setLookAndFeel(&look);
        box.addActionListener(&counter);
    }

    void TearDown() override
    {
        box.removeActionListener(&counter);
        box.removeFromDesktop();
        pump.dispatchPending();
    }

    int broadcasts()
    {
        pump.dispatchPending();
        const int n = counter.count;
        counter.count = 0;
        return n;
    }

    ListFont12 look;
    Counter counter;
    ComboBox box { "box" };
};

TEST_F(ComboBoxTest, ItemsAndIdsFollowTheText)
{
    box.addItem("A", 5);
    box.addItem("B", 7);
    box.addItem("A", 9);

    box.setText("A");
    EXPECT_EQ(2, box.getSelectedItemIndex());
    EXPECT_EQ(9, box.getSelectedId());

    box.setSelectedId(5);
    EXPECT_EQ(0, box.getSelectedItemIndex());
    EXPECT_EQ(5, box.getSelectedId());

    box.setSelectedId(42); // unknown id: nothing changes
    EXPECT_EQ(0, box.getSelectedItemIndex());

    box.setEditableText(true);
    box.getTextEditor()->setText("C", true);
    EXPECT_EQ(-1, box.getSelectedItemIndex());
    EXPECT_EQ(-1, box.getSelectedId());

    box.setSelectedItemIndex(1);
    box.removeItem(0); // the index now points at the second "A"
    EXPECT_EQ(-1, box.getSelectedItemIndex());
    EXPECT_EQ("B", box.getText());

    box.addItem("first", 1, -3);
    box.addItem("last", 2, 99);
    EXPECT_EQ("B", box.getItemText(0));
    EXPECT_EQ("last", box.getItemText(3));
    box.removeItem(17);
    EXPECT_EQ(4, box.getNumItems());
}

TEST_F(ComboBoxTest, BroadcastsOnlyWhenTheShownTextChanges)
{
    box.addItem("A", 1);
    box.addItem("B", 2);
    broadcasts();

    box.setSelectedItemIndex(1);
    EXPECT_EQ(1, broadcasts());
    box.setSelectedItemIndex(1);
    EXPECT_EQ(0, broadcasts());

    box.setText("free");
    EXPECT_EQ(1, broadcasts());
    box.setText("free");
    EXPECT_EQ(1, broadcasts());
    EXPECT_EQ(-1, box.getSelectedItemIndex());

    box.setSelectedItemIndex(7);
    EXPECT_EQ("", box.getText());
    EXPECT_EQ(1, broadcasts());
}

TEST_F(ComboBoxTest, ArrowKeysStepThroughTheItems)
{
    putOnDesktop(box, 100, 100, 150, 20);
    box.takeKeyboardFocus();

    input.keyPress(0x1E); // no items: nothing to choose
    EXPECT_EQ(-1, box.getSelectedItemIndex());
    EXPECT_EQ("", box.getText());

    box.addItem("A", 1);
    box.addItem("B", 2);
    input.keyPress(0x1F);
    EXPECT_EQ(0, box.getSelectedItemIndex());
    input.keyPress(0x1F);
    EXPECT_EQ(1, box.getSelectedItemIndex());
    input.keyPress(0x1D);
    EXPECT_EQ(1, box.getSelectedItemIndex());
    input.keyPress(0x1C);
    EXPECT_EQ(0, box.getSelectedItemIndex());
}

TEST_F(ComboBoxTest, RowHeightAndListHeight)
{
    for (int i = 0; i < 100; ++i)
        box.addItem(String("item ") + String(i), i);

    putOnDesktop(box, 100, 100, 150, 20);
    input.press(box, 5, 5);
    DDPopupComponent* popup = box.getPopup();
    ASSERT_NE(nullptr, popup);
    EXPECT_EQ(13, popup->getList()->getRowHeight());
    EXPECT_EQ(768, Desktop::getInstance().getMonitorAreaContaining(150, 110).getHeight());
    EXPECT_EQ(256, popup->getList()->getHeight());
    // the rows span the list as soon as it opens, before any mouse move
    ASSERT_NE(nullptr, popup->getList()->getComponentForRowNumber(0));
    EXPECT_EQ(popup->getList()->getWidth(), popup->getList()->getComponentForRowNumber(0)->getWidth());
    EXPECT_EQ(box.getScreenY() + 20, popup->getScreenY()); // upper half: below the box

    input.keyPress(0x1B);
    input.wait(5);
    EXPECT_EQ(nullptr, box.getPopup());
    input.release(box, 500, 5);
    input.wait(5);
}

TEST_F(ComboBoxTest, EmptyBoxInTheLowerHalfOpensAbove)
{
    putOnDesktop(box, 100, 600, 150, 20);
    input.press(box, 5, 5);
    DDPopupComponent* popup = box.getPopup();
    ASSERT_NE(nullptr, popup);
    EXPECT_EQ(154, popup->getWidth());
    EXPECT_EQ(12 + 8, popup->getHeight());
    EXPECT_EQ(box.getScreenY() - popup->getHeight(), popup->getScreenY());

    // "(no choices)" is drawn faded across the middle of the empty list
    std::unique_ptr<Image> image(popup->createImageOfComponent());
    const int mid = image->getHeight() / 2;
    const uint32 first = image->getPixelAt(4, mid).getARGB();
    bool drawn = false;
    for (int x = 4; x < image->getWidth() - 4; ++x)
        drawn = drawn || image->getPixelAt(x, mid).getARGB() != first;
    EXPECT_TRUE(drawn);

    box.setSelectedItemIndex(-1); // a choice not from the list closes it at once
    EXPECT_EQ(nullptr, box.getPopup());
    input.release(box, 500, 5);

    // the down key on an empty box clears a typed text and says so
    box.setText("free");
    broadcasts();
    box.takeKeyboardFocus();
    input.keyPress(0x1F);
    EXPECT_EQ("", box.getText());
    EXPECT_EQ(-1, box.getSelectedItemIndex());
    EXPECT_EQ(1, broadcasts());
    input.keyPress(0x1F);
    EXPECT_EQ(0, broadcasts());
}

TEST_F(ComboBoxTest, DraggingOntoARowChoosesItWithoutAModalLoop)
{
    box.addItem("one", 1);
    box.addItem("two", 2);
    box.addItem("three", 3);
    putOnDesktop(box, 100, 100, 150, 20);

    input.press(box, 5, 5);
    DDPopupComponent* popup = box.getPopup();
    ASSERT_NE(nullptr, popup);
    SimpleListBox* list = popup->getList();
    const int rowY = 2 * list->getRowHeight() + 3;

    input.dragTo(*list, 10, rowY);
    EXPECT_TRUE(list->isRowSelected(2));
    input.release(*list, 10, rowY);

    EXPECT_EQ(2, box.getSelectedItemIndex());
    EXPECT_EQ("three", box.getText());
    EXPECT_EQ(3, box.getSelectedId());

    input.wait(5);
    EXPECT_EQ(nullptr, box.getPopup());
    EXPECT_FALSE(Component::isValidComponent(popup));
    EXPECT_TRUE(box.hasKeyboardFocus()); // given back when the list went
}

// Choosing from the list runs inside the list's own handlers; the popup and
// its list must outlive them and go on the popup's next timer tick.
TEST_F(ComboBoxTest, ChoosingFromTheListDefersThePopupsDeletion)
{
    box.addItem("one", 1);
    box.addItem("two", 2);
    putOnDesktop(box, 100, 100, 150, 20);

    input.press(box, 5, 5);
    DDPopupComponent* popup = box.getPopup();
    ASSERT_NE(nullptr, popup);
    SimpleListBox* list = popup->getList();

    popup->returnKeyPressed(1);
    EXPECT_TRUE(Component::isValidComponent(popup));
    EXPECT_TRUE(Component::isValidComponent(list));
    EXPECT_EQ(popup, box.getPopup());
    EXPECT_EQ("two", box.getText());

    input.wait(5);
    EXPECT_FALSE(Component::isValidComponent(popup));
    EXPECT_EQ(nullptr, box.getPopup());

    // And through a real click on a row of the list
    input.release(box, 500, 5);
    input.wait(5);
    input.press(box, 5, 5);
    popup = box.getPopup();
    ASSERT_NE(nullptr, popup);
    list = popup->getList();
    input.release(*list, 10, 3);
    input.wait(5);
    EXPECT_EQ("one", box.getText());
    EXPECT_EQ(nullptr, box.getPopup());
}

} // namespace

namespace
{

// Press and release on the box open the list in a modal loop; a click on a
// row inside that loop chooses the item, the popup deletes itself on its
// next timer tick (which ends the loop) and the focus goes back.
TEST_F(ComboBoxTest, ClickThenClickChoosesInAModalLoop)
{
    box.addItem("one", 1);
    box.addItem("two", 2);
    box.addItem("three", 3);
    putOnDesktop(box, 100, 100, 150, 20);
    broadcasts();

    DDPopupComponent* seenPopup = nullptr;
    SimpleListBox* seenList = nullptr;
    bool wasModal = false, listAliveAfterClick = false, textChosenBeforeTick = false;

    Later inside;
    inside.step = [&] {
        seenPopup = box.getPopup();
        ASSERT_NE(nullptr, seenPopup);
        wasModal = seenPopup->isCurrentlyModal();
        seenList = seenPopup->getList();
        input.click(*seenList, 10, 2 * seenList->getRowHeight() + 3);
        // chosen, but the popup and its list live until the timer tick
        listAliveAfterClick = Component::isValidComponent(seenPopup) && Component::isValidComponent(seenList);
        textChosenBeforeTick = box.getText() == String("three");
        input.wait(5);
    };
    input.press(box, 5, 5);
    inside.postCommand(1);    // runs inside the loop that the release starts
    input.release(box, 5, 5); // returns when the modal loop has ended

    EXPECT_TRUE(wasModal);
    EXPECT_TRUE(listAliveAfterClick);
    EXPECT_TRUE(textChosenBeforeTick);
    EXPECT_FALSE(Component::isValidComponent(seenPopup));
    EXPECT_EQ(nullptr, box.getPopup());
    EXPECT_EQ(nullptr, Component::getModalComponent());
    EXPECT_EQ(2, box.getSelectedItemIndex());
    EXPECT_EQ(3, box.getSelectedId());
    EXPECT_EQ(1, broadcasts());

    // the box has the focus back, so its keys go on from the chosen item
    EXPECT_TRUE(box.hasKeyboardFocus());
    input.keyPress(0x1E);
    EXPECT_EQ("two", box.getText());

    // the box opens again afterwards, and escape inside the loop closes it
    // without a choice
    inside.step = [&] {
        ASSERT_NE(nullptr, box.getPopup());
        input.keyPress(0x1B);
        input.wait(5);
    };
    input.press(box, 5, 5);
    inside.postCommand(1);
    input.release(box, 5, 5);
    EXPECT_EQ(nullptr, box.getPopup());
    EXPECT_EQ(1, box.getSelectedItemIndex());
    EXPECT_EQ(1, broadcasts()); // the key's choice; escape chose nothing
    EXPECT_TRUE(box.hasKeyboardFocus());
}

// A click somewhere else while the list runs modally closes it.
TEST_F(ComboBoxTest, AClickOutsideTheModalListClosesIt)
{
    box.addItem("one", 1);
    putOnDesktop(box, 100, 100, 150, 20);
    Component elsewhere("elsewhere");
    putOnDesktop(elsewhere, 400, 400, 50, 50);

    Later inside;
    inside.step = [&] {
        input.click(elsewhere, 5, 5);
        input.wait(5);
    };
    input.press(box, 5, 5);
    inside.postCommand(1);
    input.release(box, 5, 5);

    EXPECT_EQ(nullptr, box.getPopup());
    EXPECT_EQ(0, box.getText().length()); // nothing chosen
    elsewhere.removeFromDesktop();
}

} // namespace
