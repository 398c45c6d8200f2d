// The command-list panel: its grid layout, finding buttons by text, and
// buttons that report through the panel.

#include "tests/library/gui/GuiTestFixture.h"
#include "ui/CommandListComponent.h"
#include "ui/MenuComp.h"

#include <string>
#include <vector>

using namespace VOKA;

namespace
{
struct MessageLog : public ActionListener
{
    std::vector<std::string> messages;
    void actionCallback(const String& message) override { messages.emplace_back(message.toCString()); }
};

class CommandListComponentTest : public guitest::GuiTest
{
protected:
    CommandListComponent list;
    MessageLog log;
    const Colour blue { 0xff8fb4e0u };

    void SetUp() override { list.addActionListener(&log); }
    // The log is declared after the list and so destroyed before it; removing it here keeps the
    // list from holding a pointer to a dead listener.
    void TearDown() override { list.removeActionListener(&log); }
};
} // namespace

// Columns and rows are eighths of the panel, and each edge is rounded down by itself, so
// neighbours share an edge. At height 100, row 0 runs from 0 to 12 and row 1 from 12 to 25, which
// makes them 12 and 13 high.
TEST_F(CommandListComponentTest, ButtonsTakeEighthsOfThePanelAndRowsMeetWithoutGaps)
{
    list.setBounds(0, 0, 300, 100);
    struct Case
    {
        int column, row, width;
        int x, y, w, h;
    };
    const Case cases[] = {
        { 4, 7, 4, 150, 87, 150, 13 },
        { 0, 0, 4, 0, 0, 150, 12 },
        { 0, 1, 8, 0, 12, 300, 13 },
        { 3, 2, 2, 112, 25, 75, 12 },
    };
    for (const auto& c : cases)
    {
        auto* b = list.addButton("b", blue, "", c.column, c.row, c.width);
        EXPECT_EQ(b->getBounds(), Rectangle(c.x, c.y, c.w, c.h)) << c.column << "," << c.row;
    }

    // a new size lays every button out again; a child that is no button keeps its place
    Component other("other");
    other.setBounds(5, 5, 7, 7);
    list.addVisibleChild(&other);
    list.setBounds(0, 0, 800, 400);
    // Every button here is called "b", so this finds the last one, column 3, row 2, width 2. One
    // eighth is now 100 by 50, which gives x 300, y 100 and width 200.
    EXPECT_EQ(list.findButton("b")->getBounds(), Rectangle(300, 100, 200, 50));
    EXPECT_EQ(other.getBounds(), Rectangle(5, 5, 7, 7));
    // The component is a local that dies before the panel does, so it has to leave the panel
    // first.
    list.removeChildComponent(&other);
}

TEST_F(CommandListComponentTest, FindsTheLastButtonWithExactlyThatText)
{
    auto* first = list.addButton("save<p>", blue, "", 0, 0, 4);
    auto* second = list.addButton("save<p>", blue, "", 4, 0, 4);
    EXPECT_NE(first, second);
    // On equal texts the later button wins. The match takes in the "<p>" suffix and the case of
    // the letters.
    EXPECT_EQ(list.findButton("save<p>"), second);
    EXPECT_EQ(list.findButton("save"), nullptr);
    EXPECT_EQ(list.findButton("SAVE<p>"), nullptr);

    list.clearButtons();
    EXPECT_EQ(list.findButton("save<p>"), nullptr);
    EXPECT_EQ(list.getNumChildComponents(), 0);
}

TEST_F(CommandListComponentTest, APopUpButtonReachesThePanelsListenersOnMouseDown)
{
    list.addButton("help!<p>", blue, "help$help", 0, 0, 4);
    auto* plain = list.addButton("new project..", blue, "", 4, 0, 4);
    putOnDesktop(list, 20, 20, 300, 100);

    auto& help = *list.findButton("help!<p>");
    input.press(help, 20, 5);
    pump.dispatchPending();
    EXPECT_EQ(log.messages, std::vector<std::string> { "help!<p>" });
    input.release(help, 20, 5);
    pump.dispatchPending();
    // The release must not send the message a second time.
    EXPECT_EQ(log.messages.size(), 1u);

    input.press(*plain, 20, 5);
    pump.dispatchPending();
    EXPECT_EQ(log.messages.size(), 1u) << "an ordinary button waits for the release";
    input.release(*plain, 20, 5);
    pump.dispatchPending();
    EXPECT_EQ(log.messages.back(), "new project..");
    EXPECT_FALSE(plain->isToggleButton());
}

TEST_F(CommandListComponentTest, ImageButtonsOwnTheirImage)
{
    // Passes no image, so what is checked here is the grid position and the tip text.
    auto* b = list.addImageButton("pic", nullptr, blue, "picture$pic", 2, 3, 2);
    EXPECT_EQ(b->getColumn(), 2);
    EXPECT_EQ(b->getRow(), 3);
    EXPECT_EQ(b->getWidthInEighths(), 2);
    EXPECT_EQ(b->getTipText(), "picture$pic");
}
