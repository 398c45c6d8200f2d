/*
 * Drives a dialog window through the fixture's simulated mouse and keyboard to check its layout,
 * resize zones, drag limits and ways of closing. Most tests share a visible 400 x 300 dialog that
 * is not resizable and ignores escape, and switch on what they need. Closing by key goes through
 * the message queue, so those tests pump messages before they count closes.
 */
#include "library/graphics/RectangleList.h"
#include "library/gui/Button.h"
#include "library/gui/Desktop.h"
#include "library/gui/DialogWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseCursor.h"
#include "tests/library/gui/GuiTestFixture.h"

using namespace VOKA;

namespace
{
struct TestDialog : public DialogWindow
{
    TestDialog(bool escapeCloses) : DialogWindow("Title", Colour(0xffeeeeee), escapeCloses) {}
    int closes = 0;
    // Counts instead of calling the base, whose default deletes the window; the fixture's dialog
    // is a plain member and must not be deleted.
    void closeButtonPressed() override { ++closes; }
};

class DialogWindowTest : public guitest::GuiTest
{
protected:
    TestDialog dialog { false };

    void SetUp() override
    {
        dialog.setBounds(100, 100, 400, 300);
        dialog.setVisible(true);
        pump.dispatchPending();
    }
};
} // namespace

TEST_F(DialogWindowTest, LayoutAndContent)
{
    auto* content = dialog.getContentComponent();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(String(content->getName()), String("content pane"));
    EXPECT_EQ(content->getX(), 3);
    // A 3 pixel border at the sides and bottom leaves 400 - 6 = 394 across and 300 - 31 - 3 = 266
    // down.
    EXPECT_EQ(content->getY(), 31);
    EXPECT_EQ(content->getWidth(), 394);
    EXPECT_EQ(content->getHeight(), 266);
    EXPECT_EQ(dialog.getCloseButton()->getX(), 368);

    // Neither passing null nor passing the same component again may delete it, as it is used
    // afterwards.
    dialog.setContentComponent(nullptr);
    dialog.setContentComponent(content);
    EXPECT_EQ(dialog.getContentComponent(), content);

    // The dialog takes ownership of the replacement and sizes it to the content area.
    auto* replacement = new Component("new");
    dialog.setContentComponent(replacement); // the old one is deleted (ASan would catch a leak)
    EXPECT_EQ(dialog.getContentComponent(), replacement);
    EXPECT_EQ(replacement->getWidth(), 394);
    EXPECT_EQ(dialog.getNumChildComponents(), 2);
}

TEST_F(DialogWindowTest, MouseZones)
{
    struct Case
    {
        int x, y, zone;
    };
    // Zones count row by row from the top left, three to a row: 0 to 2 along the top edge, 4 in
    // the middle, 8 at the bottom right corner.
    const Case cases[] = { { 2, 2, 0 },    { 200, 2, 1 }, { 399, 150, 5 }, { 398, 298, 8 },
                           { 200, 15, 4 }, // the title bar; the content pane takes its own mouse

                           { 2, 150, 3 },  { 395, 2, 2 }, { 2, 298, 6 },   { 200, 298, 7 } };

    for (auto& c : cases)
    {
        input.moveTo(dialog, c.x, c.y);
        EXPECT_EQ(dialog.getMouseZone(), 4) << "not resizable";
    }

    dialog.setResizable(true);

    for (auto& c : cases)
    {
        input.moveTo(dialog, c.x, c.y);
        EXPECT_EQ(dialog.getMouseZone(), c.zone) << c.x << "," << c.y;
    }
}

TEST_F(DialogWindowTest, DraggingMovesWithinTheScreen)
{
    const auto area = Desktop::getInstance().getAllMonitorDisplayAreas().getBounds();
    input.drag(dialog, 200, 15, 200 - 5000, 15 - 5000); // by the title bar
    // Ten pixels stay on screen at the left: the right edge ends at the area's left edge plus 10.
    // The top stops at the area's top, which keeps the title bar in view.
    EXPECT_EQ(dialog.getX(), area.getX() - 400 + 10);
    EXPECT_EQ(dialog.getY(), area.getY());
    EXPECT_EQ(dialog.getWidth(), 400);
}

TEST_F(DialogWindowTest, ResizingStopsAtTheLimits)
{
    dialog.setResizable(true);
    dialog.setBounds(100, 100, 400, 300);
    input.wait(1000);
    // Pulling the bottom right corner to (0, 0) asks for almost no size and stops at 200 x 200;
    // the left edge stays where it was.
    input.drag(dialog, 398, 298, 0, 0);
    EXPECT_EQ(dialog.getWidth(), 200);
    EXPECT_EQ(dialog.getHeight(), 200);
    EXPECT_EQ(dialog.getX(), 100);

    const auto monitor = Desktop::getInstance().getMainMonitorArea();
    dialog.setBounds(0, 0, 400, 300);
    input.wait(1000);
    input.drag(dialog, 398, 298, 398 + 10000, 298 + 10000);
    // The upper limit is the main monitor's size, far below the 10400 or so asked for.
    EXPECT_EQ(dialog.getWidth(), monitor.getWidth());
    EXPECT_EQ(dialog.getHeight(), monitor.getHeight());
}

TEST_F(DialogWindowTest, EscapeClosesOnlyWhenAsked)
{
    dialog.keyPressed(KeyPress(KeyPress::escapeKey, ModifierKeys()));
    pump.dispatchPending();
    EXPECT_EQ(dialog.closes, 0);

    TestDialog closing(true);
    closing.setBounds(0, 0, 300, 200);
    closing.setVisible(true);
    closing.keyPressed(KeyPress(KeyPress::escapeKey, ModifierKeys()));
    EXPECT_EQ(closing.closes, 0) << "the click is posted";
    input.wait(500);
    EXPECT_EQ(closing.closes, 1);
}

TEST_F(DialogWindowTest, DefaultCloseDeletesTheWindow)
{
    // On the heap because the default close deletes the window itself.
    auto* d = new DialogWindow("Temp", Colour(0xffffffff), true);
    d->setBounds(0, 0, 300, 200);
    d->setVisible(true);
    // An unknown action name must leave the window alive, since the next line still uses it.
    d->actionCallback("other");
    d->actionCallback("close"); // deletes it; ASan reports a leak otherwise
    pump.dispatchPending();
}
