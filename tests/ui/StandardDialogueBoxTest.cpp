#include "library/gui/Desktop.h"
#include "library/gui/KeyPress.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/MessagePump.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"
#include "ui/StandardDialogueBox.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace VOKA;

namespace
{
/** A box with a text row, a switch, "ok" (key 'o', ends with 1), and a
    "count" button that leaves the box open. */
class TestBox : public StandardDialogueBox
{
public:
    TestBox() : StandardDialogueBox("Test Box", 10, 4)
    {
        addStringProperty("name", "the name$help id", 0, 0, 10, 1, 0, 0);
        addToggleButtonProperty("switch", "a switch", Colour(0xff8899aa), 0, 1, 10, 1);
        addButtonProperty("count", "", Colour(0xff8899aa), 0, 3, 4, 1, 'c', 0);
        addButtonProperty("ok", "", Colour(0xff8899aa), 6, 3, 4, 1, 'o', 0);
    }

    void setPropertyValue(const String& name, const String& value) override
    {
        ++sets[name.toCString()];
        if (name == "name")
            text = value;
        else if (name == "switch")
            on = value.toInt() != 0;
        else if (name == "ok")
            exitModalState(1);
    }

    String getPropertyValue(const String& name) override
    {
        if (name == "name")
            return text;
        if (name == "switch")
            return on ? "1" : "0";
        return name;
    }

    String text { "first" };
    bool on = false;
    std::map<std::string, int> sets;
};

struct DialogueFixture : public ::testing::Test
{
    testsupport::MessagePump pump;
    void TearDown() override { StandardDialogueBox::clearScriptedKeys(); }
};
} // namespace

TEST_F(DialogueFixture, ScriptedButtonFillsRowsThenPresses)
{
    TestBox box;
    StandardDialogueBox::queueScriptedButton("switch");
    StringArray rows;
    for (auto* text : { "name", "second", "no such row", "x" })
        rows.add(text);
    StandardDialogueBox::queueScriptedButton("ok", rows);
    EXPECT_EQ(box.runModal(300, 200), 1);
    EXPECT_EQ(box.text, String("second"));
    EXPECT_TRUE(box.on);
    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);
    EXPECT_FALSE(box.isCurrentlyModal());
}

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
        EXPECT_EQ(box.sets["count"], c.counts);
    }
}

TEST_F(DialogueFixture, SizeIsKeptInsideTheScreen)
{
    const auto area = Desktop::getInstance().getMainMonitorArea();
    TestBox box;
    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
    box.runModal(area.getWidth() + 500, 100);
    EXPECT_EQ(box.getWidth(), area.getWidth() - 16);
    EXPECT_EQ(box.getHeight(), 100);

    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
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
    EXPECT_EQ(box.getSelectableClass()->getPropertyValue(items, "name"), String("first"));

    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
    box.runModal(400, 200);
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
    EXPECT_NE(box.getPanel()->findRow("only"), nullptr);
    EXPECT_EQ(box.getContentPane()->getNumChildComponents(), 1);
}

TEST_F(DialogueFixture, StripShowsTheHelpOfTheRowUnderTheMouse)
{
    testsupport::EventSynthesiser input { pump };
    TestBox box;
    box.createPropertyPanel();
    box.setBounds(100, 100, 400, 200);
    box.setVisible(true);
    auto* pane = box.getContentPane();
    auto* nameRow = box.getPanel()->findRow("name");
    ASSERT_NE(nameRow, nullptr);

    input.moveTo(*nameRow, 20, nameRow->getHeight() / 2);
    input.wait(200);
    EXPECT_EQ(pane->getTipText(), String("the name$help id"));

    // a part of the panel no row covers: the panel's own help, empty here
    input.moveTo(*box.getPanel(), box.getPanel()->getWidth() / 2, box.getPanel()->getHeight() * 5 / 8);
    input.wait(200);
    EXPECT_EQ(pane->getTipText(), String());
}
