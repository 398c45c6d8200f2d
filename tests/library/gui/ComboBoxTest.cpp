#include "library/gui/ComboBox.h"
#include "library/gui/Desktop.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/TextEditor.h"
#include "tests/library/gui/GuiTestFixture.h"

#include <memory>

using namespace VOKA;

namespace
{

class ListFont12 : public LookAndFeel
{
public:
    void getComboBoxFonts (Font& textFont, Font& listFont, ComboBox& box) override
    {
        LookAndFeel::getComboBoxFonts (textFont, listFont, box);
        listFont = Font (12.0f, Font::plain);
    }
};

class Counter : public ActionListener
{
public:
    int count = 0;
    void actionCallback (const String&) override { ++count; }
};

class ComboBoxTest : public guitest::GuiTest
{
protected:
    void SetUp() override
    {
        windows().setMonitorAreas ({ platform::window::Bounds { 0, 0, 1024, 768 } });
        NativeWindowLayer::scanScreens();
        box.setLookAndFeel (&look);
        box.addActionListener (&counter);
    }

    void TearDown() override
    {
        box.removeActionListener (&counter);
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

TEST_F (ComboBoxTest, ItemsAndIdsFollowTheText)
{
    box.addItem ("A", 5);
    box.addItem ("B", 7);
    box.addItem ("A", 9);

    box.setText ("A");
    EXPECT_EQ (2, box.getSelectedItemIndex());
    EXPECT_EQ (9, box.getSelectedId());

    box.setSelectedId (5);
    EXPECT_EQ (0, box.getSelectedItemIndex());
    EXPECT_EQ (5, box.getSelectedId());

    box.setSelectedId (42);   // unknown id: nothing changes
    EXPECT_EQ (0, box.getSelectedItemIndex());

    box.setEditableText (true);
    box.getTextEditor()->setText ("C", true);
    EXPECT_EQ (-1, box.getSelectedItemIndex());
    EXPECT_EQ (-1, box.getSelectedId());

    box.setSelectedItemIndex (1);
    box.removeItem (0);       // the index now points at the second "A"
    EXPECT_EQ (-1, box.getSelectedItemIndex());
    EXPECT_EQ ("B", box.getText());

    box.addItem ("first", 1, -3);
    box.addItem ("last", 2, 99);
    EXPECT_EQ ("B", box.getItemText (0));
    EXPECT_EQ ("last", box.getItemText (3));
    box.removeItem (17);
    EXPECT_EQ (4, box.getNumItems());
}

TEST_F (ComboBoxTest, BroadcastsOnlyWhenTheShownTextChanges)
{
    box.addItem ("A", 1);
    box.addItem ("B", 2);
    broadcasts();

    box.setSelectedItemIndex (1);
    EXPECT_EQ (1, broadcasts());
    box.setSelectedItemIndex (1);
    EXPECT_EQ (0, broadcasts());

    box.setText ("free");
    EXPECT_EQ (1, broadcasts());
    box.setText ("free");
    EXPECT_EQ (1, broadcasts());
    EXPECT_EQ (-1, box.getSelectedItemIndex());

    box.setSelectedItemIndex (7);
    EXPECT_EQ ("", box.getText());
    EXPECT_EQ (1, broadcasts());
}

TEST_F (ComboBoxTest, ArrowKeysStepThroughTheItems)
{
    putOnDesktop (box, 100, 100, 150, 20);
    box.takeKeyboardFocus();

    input.keyPress (0x1E);   // no items: nothing to choose
    EXPECT_EQ (-1, box.getSelectedItemIndex());
    EXPECT_EQ ("", box.getText());

    box.addItem ("A", 1);
    box.addItem ("B", 2);
    input.keyPress (0x1F);
    EXPECT_EQ (0, box.getSelectedItemIndex());
    input.keyPress (0x1F);
    EXPECT_EQ (1, box.getSelectedItemIndex());
    input.keyPress (0x1D);
    EXPECT_EQ (1, box.getSelectedItemIndex());
    input.keyPress (0x1C);
    EXPECT_EQ (0, box.getSelectedItemIndex());
}

TEST_F (ComboBoxTest, RowHeightAndListHeight)
{
    for (int i = 0; i < 100; ++i)
        box.addItem (String ("item ") + String (i), i);

    putOnDesktop (box, 100, 100, 150, 20);
    input.press (box, 5, 5);
    DDPopupComponent* popup = box.getPopup();
    ASSERT_NE (nullptr, popup);
    EXPECT_EQ (13, popup->getList()->getRowHeight());
    EXPECT_EQ (768, Desktop::getInstance().getMonitorAreaContaining (150, 110).getHeight());
    EXPECT_EQ (256, popup->getList()->getHeight());
    EXPECT_EQ (box.getScreenY() + 20, popup->getScreenY());   // upper half: below the box

    input.keyPress (0x1B);
    input.wait (5);
    EXPECT_EQ (nullptr, box.getPopup());
    input.release (box, 500, 5);
    input.wait (5);
}

TEST_F (ComboBoxTest, EmptyBoxInTheLowerHalfOpensAbove)
{
    putOnDesktop (box, 100, 600, 150, 20);
    input.press (box, 5, 5);
    DDPopupComponent* popup = box.getPopup();
    ASSERT_NE (nullptr, popup);
    EXPECT_EQ (154, popup->getWidth());
    EXPECT_EQ (12 + 8, popup->getHeight());
    EXPECT_EQ (box.getScreenY() - popup->getHeight(), popup->getScreenY());

    box.setSelectedItemIndex (-1);   // a choice not from the list closes it at once
    EXPECT_EQ (nullptr, box.getPopup());
    input.release (box, 500, 5);
}

TEST_F (ComboBoxTest, DraggingOntoARowChoosesItWithoutAModalLoop)
{
    box.addItem ("one", 1);
    box.addItem ("two", 2);
    box.addItem ("three", 3);
    putOnDesktop (box, 100, 100, 150, 20);

    input.press (box, 5, 5);
    DDPopupComponent* popup = box.getPopup();
    ASSERT_NE (nullptr, popup);
    SimpleListBox* list = popup->getList();
    const int rowY = 2 * list->getRowHeight() + 3;

    input.dragTo (*list, 10, rowY);
    EXPECT_TRUE (list->isRowSelected (2));
    input.release (*list, 10, rowY);

    EXPECT_EQ (2, box.getSelectedItemIndex());
    EXPECT_EQ ("three", box.getText());
    EXPECT_EQ (3, box.getSelectedId());

    input.wait (5);
    EXPECT_EQ (nullptr, box.getPopup());
    EXPECT_FALSE (Component::isValidComponent (popup));
}

// Choosing from the list runs inside the list's own handlers; the popup and
// its list must outlive them and go on the popup's next timer tick.
TEST_F (ComboBoxTest, ChoosingFromTheListDefersThePopupsDeletion)
{
    box.addItem ("one", 1);
    box.addItem ("two", 2);
    putOnDesktop (box, 100, 100, 150, 20);

    input.press (box, 5, 5);
    DDPopupComponent* popup = box.getPopup();
    ASSERT_NE (nullptr, popup);
    SimpleListBox* list = popup->getList();

    popup->returnKeyPressed (1);
    EXPECT_TRUE (Component::isValidComponent (popup));
    EXPECT_TRUE (Component::isValidComponent (list));
    EXPECT_EQ (popup, box.getPopup());
    EXPECT_EQ ("two", box.getText());

    input.wait (5);
    EXPECT_FALSE (Component::isValidComponent (popup));
    EXPECT_EQ (nullptr, box.getPopup());

    // And through a real click on a row of the list
    input.release (box, 500, 5);
    input.wait (5);
    input.press (box, 5, 5);
    popup = box.getPopup();
    ASSERT_NE (nullptr, popup);
    list = popup->getList();
    input.release (*list, 10, 3);
    input.wait (5);
    EXPECT_EQ ("one", box.getText());
    EXPECT_EQ (nullptr, box.getPopup());
}

} // namespace
