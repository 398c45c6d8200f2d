/*
 * Tests a dialogue box made of named property rows on a grid, with a strip of help text along the
 * bottom of its content pane. TestBox gives it rows that read and write plain members, and some of
 * its buttons end the modal loop with a result of their own. The tests drive a box by answers
 * queued before runModal, by steps posted as messages that run inside the loop, or by mouse moves
 * over a box shown without a loop. Queued answers are shared by all boxes, so the fixtures clear
 * them after a test. The last tests run inside the started application and also check painted
 * pictures.
 */
#include "library/core/MessageListener.h"
#include "library/gui/Desktop.h"
#include "model/AutomationOptionsBox.h"
#include "playback/RenderDialogue.h"
#include "library/graphics/Colours.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "library/gui/KeyPress.h"
#include "tests/misc/AppTestFixture.h"
#include "tests/support/TestSelectables.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/MessagePump.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"
#include "ui/StandardDialogueBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
/** A box with a text row, a switch, "ok" (key 'o', ends with 1), and a
    "count" button that leaves the box open. */
class TestBox : public StandardDialogueBox
{
public:
    // The grid is 10 cells across and 4 down. The four numbers after a tip or colour are a row's
    // column, line, width and height in cells. Nothing covers the third line, and the help strip
    // test relies on that gap.
    TestBox() : StandardDialogueBox("Test Box", 10, 4)
    {
        addStringProperty("name", "the name$help id", 0, 0, 10, 1, 0, 0);
        addToggleButtonProperty("switch", "a switch", Colour(0xff8899aa), 0, 1, 10, 1);
        addButtonProperty("count", "", Colour(0xff8899aa), 0, 3, 4, 1, 'c', 0);
        addButtonProperty("ok", "", Colour(0xff8899aa), 6, 3, 4, 1, 'o', 0);
    }

    // A row sends its value here, and a button press arrives the same way under the button's name.
    // The constructor adds no "finish" row; a test adds one later to end the box with 7, a result
    // "ok" cannot give.
    void setPropertyValue(const String& name, const String& value) override
    {
        // Counted before the name is looked at, so that "count", which changes nothing else, can
        // still be checked.
        ++sets[name.toCString()];
        if (name == "name")
            text = value;
        else if (name == "switch")
            on = value.toInt() != 0;
        else if (name == "ok")
            exitModalState(1);
        else if (name == "finish")
            exitModalState(7);
    }

    String getPropertyValue(const String& name) override
    {
        if (name == "name")
            return text;
        if (name == "switch")
            return on ? "1" : "0";
        // Buttons hold no value, so they get their own name back.
        return name;
    }

    String text { "first" };
    bool on = false;
    std::map<std::string, int> sets;
};

/** Steps run one per message, so that they run inside the box's modal loop. */
class InLoop : public MessageListener
{
public:
    std::vector<std::function<void()>> steps;
    size_t next = 0;

    // Call this before runModal, which does not return until the box ends. The first message then
    // waits in the queue for the loop to deliver it.
    void start() { postMessage(new Message()); }

    // One message runs one step. With two steps, three messages are handled: the third finds next
    // at 2, posts nothing and so ends the chain.
    void handleMessage(const Message&) override
    {
        if (next >= steps.size())
            return;
        // queued before the step runs: a step may end the loop
        postMessage(new Message());
        // The index moves on before the step is called. If a step dispatches messages itself, the
        // one just queued starts the following step and not this one again.
        steps[next++]();
    }
};

/** A row that cannot say what it is for. */
class ThrowingRow : public PropertyComponent
{
public:
    explicit ThrowingRow(const Array<Selectable*>& items) : PropertyComponent("throws", String(), items) {}
    String getTipText() override { throw std::runtime_error("no tip"); }
};

// Gives null for a null panel, for a name with no row and for a row that is not a button, so one
// check by the caller covers all three. Switch rows are found too.
ButtonComp* buttonOf(PropertyPanel* panel, const char* name)
{
    auto* row = dynamic_cast<ButtonPropertyComponent*>(panel != nullptr ? panel->findRow(name) : nullptr);
    return row != nullptr ? row->getButton() : nullptr;
}

struct DialogueFixture : public ::testing::Test
{
    testsupport::MessagePump pump;
    // Answers left over from one test would otherwise drive the first box of the next.
    void TearDown() override { StandardDialogueBox::clearScriptedKeys(); }
};
} // namespace

TEST_F(DialogueFixture, ScriptedButtonFillsRowsThenPresses)
{
    TestBox box;
    // Pressing the switch leaves the box open, so a single runModal uses both queued answers: on
    // goes from false to true, then "ok" ends the loop with 1.
    StandardDialogueBox::queueScriptedButton("switch");
    StringArray rows;
    // Read in pairs of row name and value: "name" gets "second", and the pair for a row that does
    // not exist is passed over without stopping the press.
    for (auto* text : { "name", "second", "no such row", "x" })
        rows.add(text);
    StandardDialogueBox::queueScriptedButton("ok", rows);
    EXPECT_EQ(box.runModal(300, 200), 1);
    EXPECT_EQ(box.text, String("second"));
    EXPECT_TRUE(box.on);
    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);
    EXPECT_FALSE(box.isCurrentlyModal());
}

// A key that matches no button ends the box with 0, even with 'o' queued behind it. Running out of
// keys also gives 0, so a script that is too short still returns.
TEST_F(DialogueFixture, ScriptedKeys)
{
    struct Case
    {
        const char* what;
        std::vector<int> keys;
        int result, counts;
    } cases[] = {
        { "shortcut of ok", { 'o' }, 1, 0 },         { "a button that stays open, then ok", { 'c', 'c', 'o' }, 1, 2 },
        { "escape", { KeyPress::escapeKey }, 0, 0 }, { "a key that chooses nothing", { 'z', 'o' }, 0, 0 },
        { "answers run out", { 'c' }, 0, 1 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StandardDialogueBox::clearScriptedKeys();
        TestBox box;
        for (int k : c.keys)
            StandardDialogueBox::queueScriptedKey(k);
        EXPECT_EQ(box.runModal(300, 200), c.result);
        // Looking up a missing name in the map adds it with 0, so cases that never press "count"
        // compare correctly.
        EXPECT_EQ(box.sets["count"], c.counts);
    }
}

TEST_F(DialogueFixture, SizeIsKeptInsideTheScreen)
{
    const auto area = Desktop::getInstance().getMainMonitorArea();
    TestBox box;
    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
    box.runModal(area.getWidth() + 500, 100);
    // Too wide a request is cut to the screen width less 16 pixels, while the height, which fits,
    // is left as asked.
    EXPECT_EQ(box.getWidth(), area.getWidth() - 16);
    EXPECT_EQ(box.getHeight(), 100);

    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
    // The same box runs again with a size that fits, to show that the earlier limit is not
    // remembered.
    box.runModal(300, 200);
    EXPECT_EQ(box.getWidth(), 300);
}

TEST_F(DialogueFixture, PanelShowsTheRowsOnTheGrid)
{
    TestBox box;
    EXPECT_EQ(box.getPanel(), nullptr); // made only when the box runs
    EXPECT_EQ(box.getSelectableDescription(), String("Test Box"));
    EXPECT_EQ(box.getSelectableClass()->getClassName(), String("dialogue box"));
    Array<Selectable*> items;
    items.add(&box);
    EXPECT_EQ(box.getSelectableClass()->getPropertyList(items).getNumProperties(), 4);
    // Asked through the class object and not the box, yet the answer is the one TestBox gives from
    // its text member.
    EXPECT_EQ(box.getSelectableClass()->getPropertyValue(items, "name"), String("first"));

    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
    box.runModal(400, 200);
    // The panel is still there after the loop has ended, so its layout can be measured here.
    auto* panel = box.getPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParentComponent(), box.getContentPane());
    EXPECT_EQ(panel->getHeight(), box.getContentPane()->getHeight() - box.getContentPane()->getTipHeight());
    auto* ok = panel->findRow("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->getParentComponent(), panel);
    // 2 pixels in from its cells across and 1 down: the gaps between rows
    EXPECT_EQ(ok->getX(), (int) (6.0f * ((float) panel->getWidth() / 10.0f)) + 2);
    EXPECT_EQ(ok->getY(), (int) (3.0f * ((float) panel->getHeight() / 4.0f)) + 1);

    // rows added later show once a new panel is made
    box.clearProperties();
    box.addButtonProperty("only", "", Colour(0xff8899aa), 0, 0, 10, 4, 0, 0);
    box.createPropertyPanel();
    // The box is asked for its panel again, because the pointer taken above is to the panel that
    // was replaced.
    EXPECT_NE(box.getPanel()->findRow("only"), nullptr);
    // A single child means that the old panel was taken out and not just covered by the new one.
    EXPECT_EQ(box.getContentPane()->getNumChildComponents(), 1);
}

TEST_F(DialogueFixture, StripShowsTheHelpOfTheRowUnderTheMouse)
{
    testsupport::EventSynthesiser input { pump };
    TestBox box;
    // No modal loop runs here, so the test itself makes the panel, sizes the box and shows it
    // before the mouse moves.
    box.createPropertyPanel();
    box.setBounds(100, 100, 400, 200);
    box.setVisible(true);
    auto* pane = box.getContentPane();
    auto* nameRow = box.getPanel()->findRow("name");
    ASSERT_NE(nameRow, nullptr);

    input.moveTo(*nameRow, 20, nameRow->getHeight() / 2);
    input.wait(150);
    EXPECT_EQ(pane->getTipText(), String("the name$help id"));
    EXPECT_EQ(pane->getShownTipText(), String("the name")) << "the help id after the $ is not shown";

    // a part of the panel no row covers: the panel's own help, empty here
    input.moveTo(*box.getPanel(), box.getPanel()->getWidth() / 2, box.getPanel()->getHeight() * 5 / 8);
    // Five eighths of the height is 2.5 lines of 4, the middle of the empty third line.
    input.wait(150);
    EXPECT_EQ(pane->getTipText(), String());
    EXPECT_EQ(pane->getShownTipText(), String());
}

TEST_F(DialogueFixture, TheStripResolvesPlatformSectionsAndLogsATipThatThrows)
{
    testsupport::EventSynthesiser input { pump };
    testsupport::LogRecorder log;
    TestBox box;
    box.clearProperties();
    box.addStringProperty("keys", "<pc>ctrl-click</pc><mac>cmd-click</mac> to pick$keyhelp", 0, 0, 10, 2, 0, 0);
    Array<Selectable*> items;
    items.add(&box);
    box.addProperty(new ThrowingRow(items), 0, 3, 10, 1);
    box.createPropertyPanel();
    box.setBounds(100, 100, 400, 200);
    box.setVisible(true);
    auto* row = box.getPanel()->findRow("keys");
    ASSERT_NE(row, nullptr);
    input.moveTo(*row, 20, row->getHeight() / 2);
    input.wait(150);
    // The words of the pc section stay, the mac section goes with its tags, and the text from the
    // $ on is cut.
    EXPECT_EQ(box.getContentPane()->getShownTipText(), String("ctrl-click to pick"));

    auto* thrower = box.getPanel()->findRow("throws");
    ASSERT_NE(thrower, nullptr);
    input.moveTo(*thrower, 5, 5);
    input.wait(150);
    // The exception does not leave the strip: the tip becomes empty, replacing the one from the
    // row before, and the log gets an entry.
    EXPECT_EQ(box.getContentPane()->getTipText(), String());
    EXPECT_TRUE(log.contains("! exception: ui/StandardDialogueBox, 97"));
}

TEST_F(DialogueFixture, RowsShowTheValuesAtOpenAndAClickInsideTheLoopEndsIt)
{
    testsupport::EventSynthesiser input { pump };
    TestBox box;
    // Set before runModal, since the rows take their values when the box opens.
    box.text = "preset";
    box.on = true;
    InLoop loop;
    loop.steps = {
        [&] {
            // A failed ASSERT in a step returns from that lambda only; the later steps still run
            // and can end the loop.
            auto* name = dynamic_cast<StringPropertyComponent*>(box.getPanel()->findRow("name"));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->getTextBox()->getText(), String("preset"));
            auto* toggle = buttonOf(box.getPanel(), "switch");
            ASSERT_NE(toggle, nullptr);
            EXPECT_TRUE(toggle->getToggleState());
        },
        [&] { input.click(*buttonOf(box.getPanel(), "count"), 5, 5); },
        [&] {
            EXPECT_TRUE(box.isCurrentlyModal()) << "a button that does not end the box leaves it open";
            input.click(*buttonOf(box.getPanel(), "switch"), 5, 5);
        },
        [&] { input.click(*buttonOf(box.getPanel(), "ok"), 5, 5); },
    };
    loop.start();
    EXPECT_EQ(box.runModal(400, 200), 1);
    EXPECT_EQ(box.sets["count"], 1);
    EXPECT_FALSE(box.on) << "the switch row sent the value it shows";
}

TEST_F(DialogueFixture, ANewPanelReplacesTheRowsWhileTheBoxStaysOpen)
{
    testsupport::EventSynthesiser input { pump };
    TestBox box;
    InLoop loop;
    loop.steps = {
        [&] {
            box.clearProperties();
            box.addButtonProperty("finish", "", Colour(0xff8899aa), 2, 1, 6, 2, 0, 0);
            // The new panel is built from the property list as it stands now, so the old rows must
            // be cleared and the new one added first.
            box.createPropertyPanel();
            auto* pane = box.getContentPane();
            ASSERT_EQ(pane->getNumChildComponents(), 1);
            EXPECT_EQ(pane->getChildComponent(0), box.getPanel());
            EXPECT_EQ(box.getPanel()->findRow("ok"), nullptr);
            // The new panel gets its full size at once, without the box being resized.
            EXPECT_EQ(box.getPanel()->getHeight(), pane->getHeight() - pane->getTipHeight());
        },
        [&] {
            // Changing the rows has not ended the loop. The button is looked up in the current
            // panel, which is the only one still in the pane.
            EXPECT_TRUE(box.isCurrentlyModal());
            auto* finish = buttonOf(box.getPanel(), "finish");
            ASSERT_NE(finish, nullptr);
            EXPECT_TRUE(finish->isShowing());
            input.click(*finish, 5, 5);
        },
    };
    loop.start();
    EXPECT_EQ(box.runModal(400, 200), 7);
}

namespace
{
class DialogueInTheApp : public shelltest::AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // mainWindow without checking it.
        ASSERT_NE(mainWindow, nullptr);
    }
    void TearDown() override
    {
        StandardDialogueBox::clearScriptedKeys();
        AppTest::TearDown();
    }
};
} // namespace

TEST_F(DialogueInTheApp, ClosingGivesTheFocusBackToTheMainWindow)
{
    // Held by pointer so that the test can destroy the box while the window is still there to be
    // checked.
    auto box = std::make_unique<TestBox>();
    StandardDialogueBox::queueScriptedKey('o');
    EXPECT_EQ(box->runModal(300, 200), 1);
    // Focus is dropped first, so the window can only have it afterwards because destroying the box
    // handed it back.
    Component::clearKeyboardFocus();
    box.reset();
    EXPECT_TRUE(mainWindow->hasKeyboardFocus());
}

TEST_F(DialogueInTheApp, TheSizeIsKeptInsideTheWindowThatHoldsIt)
{
    struct Case
    {
        // In a window 1280 wide the limit is 1264. A width of 1264 is kept, 1265 is the first to
        // be cut, and 5000 ends at the same limit.
        int width, expected;
    } cases[] = { { 5000, 1280 - 16 }, { 1264, 1264 }, { 1265, 1264 }, { 300, 300 } };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        TestBox box;
        mainWindow->addChildComponent(&box);
        StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
        box.runModal(c.width, 100);
        EXPECT_EQ(box.getWidth(), c.expected);
        // The box is centred: 8 pixels from the left at width 1264, 490 at width 300.
        EXPECT_EQ(box.getX(), (mainWindow->getWidth() - c.expected) / 2);
        // The box is a local of this loop and the window outlives it, so it is taken out before it
        // goes.
        mainWindow->removeChildComponent(&box);
    }
}

TEST_F(DialogueInTheApp, PicturesOfTwoBoxesWithTheHelpOfTheRowUnderTheMouse)
{
    struct Case
    {
        // A function and not a finished box, so that each box is made in its own turn of the loop.
        std::function<std::unique_ptr<StandardDialogueBox>()> make;
        int width, height;
        const char* rowName;
        const char* png;
    } cases[] = {
        { [] { return std::make_unique<RenderDialogue>(false); }, 600, 260, "normalise", "dialogue_render_help_strip" },
        { [] { return std::make_unique<AutomationOptionsBox>(); }, 500, 220, "simplify newly-recorded automation",
          "dialogue_automation_options_help_strip" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.png);
        auto box = c.make();
        box->createPropertyPanel();
        box->setBounds(100, 100, c.width, c.height);
        box->setVisible(true);
        auto* row = box->getPanel()->findRow(c.rowName);
        ASSERT_NE(row, nullptr);
        input.moveTo(*row, row->getWidth() / 2, row->getHeight() / 2);
        input.wait(150);
        const String shown(box->getContentPane()->getShownTipText());
        EXPECT_TRUE(shown.isNotEmpty());
        EXPECT_FALSE(shown.containsChar('$'));
        // every drop-down keeps room to show its choice beside its label
        for (int i = 0; i < box->getProperties().getNumProperties(); ++i)
            if (auto* choice = dynamic_cast<ChoicePropertyComponent*>(box->getProperties().getProperty(i).get()))
            {
                EXPECT_GE(choice->getList()->getWidth(), 60) << choice->getName();
            }
        EXPECT_FALSE(testsupport::writeComponentToPng(*box, c.png).empty());

        // the strip writes the row's help; every row writes its label
        auto image = testsupport::paintComponent(*box);
        ASSERT_NE(image, nullptr);
        auto& pane = *box->getContentPane();
        // The picture covers the whole box, so the pane's bounds are needed in the box's
        // coordinates. The strip is the lowest tip pixels of them.
        const auto p = testsupport::boundsWithin(pane, *box);
        const int tip = pane.getTipHeight();
        EXPECT_GT(testsupport::fittedTextMatch(*image, shown.toCString(), Font(tip * 0.7f, 0), Colours::white,
                                               Rectangle(p.getX(), p.getBottom() - tip, p.getWidth(), tip),
                                               Justification(Justification::centred), 1, 1.0f),
                  0.9)
            << shown.toCString();
        int rows = 0;
        // An empty string means the labels passed; the row count then makes sure that at least one
        // was looked at.
        EXPECT_EQ(testsupport::checkPropertyLabels(*image, *box->getPanel(), *box, &rows), "");
        EXPECT_GE(rows, 1);
    }
}
