/*
 * Tests the property panel for selected automation curves and the box of automation options. The
 * panel takes a list of selected parameters and a property name, and its commands use the edit's
 * marks and cursor, the clipboard, and scripted popup menus. Results show up as curve points,
 * clipboard items or the text of the window's last error bubble. The options box is checked
 * against the record manager and the stored app settings.
 */
#include "filters/VolumeAndPanFilter.h"
#include "misc/AppSettings.h"
#include "model/AutomationOptionsBox.h"
#include "model/AutomationRecordManager.h"
#include "model/Clipboard.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

using namespace VOKA;
using namespace edittest;

namespace
{
// The order of the members matters: home, pump and window are built before the edit and destroyed
// after it, and volume and pan refer to objects inside the edit, so they must follow it.
struct PanelFixture : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    std::unique_ptr<Edit> edit = makeEdit();
    AutomatableParameter& volume = *edit->getTrack(0)->getVolumeAndPanFilter()->getVolumeParameter();
    AutomatableParameter& pan = *edit->getTrack(0)->getVolumeAndPanFilter()->getPanParameter();
    AutomatableParameterSelectableClass& panel = *AutomatableParameterSelectableClass::getInstance();

    // The clipboard is one shared instance, so it is emptied before and after each test; the paste
    // test counts on finding it empty.
    void SetUp() override { Clipboard::getInstance()->clear(); }
    void TearDown() override { Clipboard::getInstance()->clear(); }

    Array<Selectable*> items(std::initializer_list<AutomatableParameter*> ps)
    {
        Array<Selectable*> a;
        for (auto* p : ps)
            a.add(p);
        return a;
    }
};
} // namespace

TEST_F(PanelFixture, RowsForOneAndForSeveralParameters)
{
    auto one = panel.getPropertyList(items({ &volume }));
    EXPECT_EQ(one.getName(), String("automation curves"));
    std::vector<std::string> names;
    for (int i = 0; i < one.getNumProperties(); ++i)
        names.push_back(one.getPropertyName(i).toCString());
    // Comparing the complete list fixes the order of the rows as well as their names.
    EXPECT_EQ(names, (std::vector<std::string> { "curve", "displace curve", "scale curve",
                                                 "only displace/scale the marked region", "simplify<p>",
                                                 "delete points from curve<p>", "copy marked region to clipboard",
                                                 "paste from clipboard<p>" }));
    EXPECT_EQ(panel.getDescriptionOfSelectedItems(items({ &volume })), String("automation curve"));
    EXPECT_EQ(panel.getDescriptionOfSelectedItems(items({ &volume, &pan })), String("2 automation curves"));
    auto both = panel.getPropertyList(items({ &volume, &pan }));
    EXPECT_EQ(both.getNumProperties(), 8);
}

TEST_F(PanelFixture, CopyingTooShortARegionPutsNothingOnTheClipboard)
{
    volume.getCurve().addPoint(0, 0.1f, nullptr);
    volume.getCurve().addPoint(4, 0.9f, nullptr);
    edit->setMarkIn(1.0);
    // A region of 5 ms is refused with a message and leaves the clipboard empty; moving the end to
    // 3.0, which makes 2 s, is enough to copy.
    edit->setMarkOut(1.005);
    panel.setPropertyValue(items({ &volume }), "copy marked region to clipboard", "");
    EXPECT_EQ(window.getLastErrorBubbleText(),
              String("the marked region of this curve was too short to copy to the clipboard"));
    EXPECT_EQ(Clipboard::getInstance()->getNumItems(), 0);

    edit->setMarkOut(3.0);
    panel.setPropertyValue(items({ &volume }), "copy marked region to clipboard", "");
    ASSERT_EQ(Clipboard::getInstance()->getNumItems(), 1);
    EXPECT_TRUE(Clipboard::getInstance()->getItem(0)->matchesTag("CURVESECTION"));
}

TEST_F(PanelFixture, PasteItemsAndFittingIntoAnEmptyRegion)
{
    testsupport::ScriptedPopupMenus menus;
    // The menu is dismissed without a choice, so that its items can be examined: both ways to
    // paste are disabled while the clipboard is empty.
    menus.dismiss();
    panel.setPropertyValue(items({ &pan }), "paste from clipboard<p>", "");
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_FALSE(menus.last().findId(1)->enabled);
    EXPECT_FALSE(menus.last().findId(2)->enabled);

    auto section = parse("<CURVESECTION min=\"0\" max=\"1\"><AUTOMATIONCURVE><POINT t=\"0\" v=\"0.5\"/>"
                         "<POINT t=\"1\" v=\"1\"/></AUTOMATIONCURVE></CURVESECTION>");
    Clipboard::getInstance()->addItem(section.get());
    // Equal marks make an empty region. The menu item is enabled all the same, as a section is now
    // on the clipboard; the length is refused after the choice, and the curve stays empty.
    edit->setMarkIn(2.0);
    edit->setMarkOut(2.0);
    menus.chooseId(2);
    panel.setPropertyValue(items({ &pan }), "paste from clipboard<p>", "");
    EXPECT_TRUE(menus.last().findId(2)->enabled);
    EXPECT_EQ(window.getLastErrorBubbleText(), String("the marked region was too short to paste into"));
    EXPECT_EQ(pan.getCurve().getNumPoints(), 0);

    // at the cursor, undoably
    edit->setCursorPosition(5.0, false);
    edit->getUndoManager().beginNewTransaction("paste");
    // The section lasts 1 s and starts at the cursor, so it covers 5..6. In the pan range 0.5 and
    // 1 become 0 and 1, which gives 0.5 half way, at 5.5.
    EXPECT_TRUE(panel.pasteInto(items({ &pan })));
    EXPECT_NEAR(pan.getCurve().getValueAt(5.5), 0.5f, 1e-3);
    EXPECT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(pan.getCurve().getNumPoints(), 0);
}

TEST(AutomationOptionsBoxTest, GlideAndTheTwoSwitches)
{
    testsupport::TempHome home;
    AutomationOptionsBox box;
    box.setPropertyValue("glide", "50");
    // The box takes milliseconds while the manager and the stored setting hold seconds, so 50
    // becomes 0.05. Reading the property back gives milliseconds again, with a formatted form in
    // quotes.
    EXPECT_DOUBLE_EQ(AutomationRecordManager::getInstance()->getGlideLength(), 0.05);
    EXPECT_EQ(box.getPropertyValue("glide"), String("50\"50 ms\""));
    EXPECT_EQ(getAppSetting("glideLength"), String("0.05"));

    for (auto* name :
         { "simplify newly-recorded automation", "shift automation timing to compensate for plugin delays" })
    {
        // each switch takes the value it is given: setting a value twice
        // leaves it as set rather than flipping it back
        EXPECT_EQ(box.getPropertyValue(name), String("1")) << name;
        for (auto* value : { "0", "0", "1", "1", "0" })
        {
            box.setPropertyValue(name, value);
            EXPECT_EQ(box.getPropertyValue(name), String(value)) << name;
        }
        // The sequence above ends on 0, so the switch is put back to 1, the value it had at the
        // start.
        box.setPropertyValue(name, "1");
    }
    EXPECT_FALSE(box.isClosed());
    box.setPropertyValue("ok", "");
    EXPECT_TRUE(box.isClosed());
    // The manager is a single shared instance, so the glide of 0.05 s would otherwise carry over
    // into later tests.
    AutomationRecordManager::getInstance()->setGlideLength(0.0);
}
