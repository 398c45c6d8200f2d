#include "filters/FilterManager.h"
#include "filters/FilterPopup.h"
#include "filters/FilterTree.h"
#include "filters/FilterTreeComponent.h"
#include "filters/FilterTypes.h"
#include "filters/ReverbFilter.h"
#include "library/graphics/Image.h"
#include "library/gui/KeyPress.h"
#include "library/gui/NativeWindowLayer.h"
#include "model/Edit.h"
#include "tests/filters/FilterChooserDriver.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"

#include <memory>

using namespace VOKA;
using filtertest::FilterChooserDriver;
using filtertest::findChooserRow;

namespace
{
/** A main window on a 1600 x 1000 monitor whose usable area starts at
    (0, 30), with the filter manager's tree as the application has it plus
    whatever a test adds; the tree goes back to its usual form afterwards. */
class FilterChooserTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit = edittest::makeEdit("<EDIT><RACKFILTERS><RACKFILTER id=\"a1\" name=\"drum bus\"/>"
                                                    "</RACKFILTERS><TRACK/></EDIT>");
    FilterManager& manager = *FilterManager::getInstance();

    std::vector<platform::window::Bounds> monitorsBefore = windows().getMonitorAreas();

    void setMonitors(const std::vector<platform::window::Bounds>& areas)
    {
        windows().setMonitorAreas(areas);
        NativeWindowLayer::scanScreens();
    }

    void SetUp() override
    {
        setMonitors({ { 0, 30, 1600, 1000 } });
        putOnDesktop(window, 100, 100, 1200, 800);
        window.setCurrentEdit(edit.get());
        startFresh(true);
    }

    void TearDown() override
    {
        window.setCurrentEdit(nullptr);
        manager.rebuildTypeList();
        startFresh(true);
        setMonitors(monitorsBefore);
    }

    /** Forgets the shared tree, so that the next chooser makes it again. */
    static void startFresh(bool rebuild)
    {
        delete FilterPopup::getTree();
        if (rebuild)
            FilterManager::getInstance()->rebuildTypeList();
    }

    /** A folder of plug-ins: n effects, and a synth when asked. */
    void addPluginFolder(int numEffects, bool withSynth)
    {
        auto folder = std::make_unique<FilterSubset>("VST Plug-ins");
        for (int i = 0; i < numEffects; ++i)
            folder->types.push_back(
                std::make_unique<FilterType>("plug" + String(i), "Effect " + String(i + 1), "vst", false, true));
        if (withSynth)
            folder->types.push_back(std::make_unique<FilterType>("synth0", "String Machine", "vst", true, true));
        manager.getRoot().folders.push_back(std::move(folder));
    }

    /** Runs the chooser with the action inside its modal loop. */
    AudioFilterPtr choose(std::function<void(FilterPopup&)> action)
    {
        FilterChooserDriver driver(input, std::move(action));
        auto filter = manager.chooseFilterType(edit.get());
        EXPECT_TRUE(driver.ranInsideTheChooser);
        EXPECT_EQ(FilterPopup::getInstanceIfExists(), nullptr);
        return filter;
    }

    void escape() { input.keyPress(KeyPress::escapeKey); }

    static bool folderOpen(const char* name)
    {
        auto* row = findChooserRow(name);
        EXPECT_NE(row, nullptr) << name;
        return row != nullptr && row->getParentComponent() != nullptr
               && dynamic_cast<TreeListComponent*>(row->getParentComponent())->getNode()->isOpen();
    }
};

TEST_F(FilterChooserTest, UpTo59TypesEveryBranchStartsOpenFrom60Closed)
{
    // 13 built-ins and 1 rack: 45 plug-ins make 59
    for (int plugins : { 45, 46 })
    {
        manager.rebuildTypeList();
        startFresh(false);
        addPluginFolder(plugins, false);
        manager.refreshRackTypes(edit.get());
        ASSERT_EQ(manager.getRoot().getTotalNumTypes(), 14 + plugins);
        choose([&](FilterPopup&) {
            EXPECT_EQ(FilterPopup::areBranchesOpenByDefault(), plugins == 45);
            EXPECT_EQ(folderOpen("Rack Filters"), plugins == 45);
            EXPECT_EQ(folderOpen("VST Plug-ins"), plugins == 45);
            escape();
        });
    }
}

TEST_F(FilterChooserTest, TheBranchButtonOpensOrClosesAllAndTheStateOutlivesThePopup)
{
    choose([&](FilterPopup& popup) {
        ASSERT_TRUE(folderOpen("Rack Filters"));
        auto* button = popup.getBranchButton();
        input.click(*button, 20, 10);
        EXPECT_FALSE(folderOpen("Rack Filters"));
        EXPECT_EQ(findChooserRow("RACK__0"), nullptr);
        escape();
    });
    FilterTree* tree = FilterPopup::getTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->getParentComponent(), nullptr); // taken out before the popup went

    choose([&](FilterPopup& popup) {
        EXPECT_EQ(FilterPopup::getTree(), tree);
        EXPECT_FALSE(folderOpen("Rack Filters"));
        input.click(*popup.getBranchButton(), 20, 10);
        EXPECT_TRUE(folderOpen("Rack Filters"));
        EXPECT_NE(findChooserRow("RACK__0"), nullptr);
        escape();
    });
    EXPECT_TRUE(FilterPopup::areBranchesOpenByDefault());
}

TEST_F(FilterChooserTest, ThePopupTakesItsSizeFromTheMainWindowsMonitorAndKeepsOffItsEdges)
{
    struct Case
    {
        int mouseX, mouseY;
        std::vector<platform::window::Bounds> monitors;
        int windowX;
        int x, y, w, h;
    } cases[] = {
        // near the top-left corner: 8 pixels in from the usable area
        { 3, 33, { { 0, 30, 1600, 1000 } }, 100, 8, 38, 480, 800 },
        // three quarters of the width left of the pointer and a quarter of the height above it, kept 8 pixels
        // above the bottom
        { 800, 500, { { 0, 30, 1600, 1000 } }, 100, 800 - 360, 1030 - 800 - 8, 480, 800 },
        { 800, 300, { { 0, 30, 1600, 1000 } }, 100, 800 - 360, 300 - 200, 480, 800 },
        // near the bottom-right corner
        { 1599, 1029, { { 0, 30, 1600, 1000 } }, 100, 1600 - 480 - 8, 1030 - 800 - 8, 480, 800 },
        // the main window's centre on the second monitor gives that monitor's size
        { 1700, 120, { { 0, 0, 1600, 1000 }, { 1600, 0, 1000, 700 } }, 1500, 1608, 8, 300, 560 },
    };
    for (auto& c : cases)
    {
        setMonitors(c.monitors);
        window.setBounds(c.windowX, 100, 1200, 800);
        input.moveToScreen(c.mouseX, c.mouseY);
        choose([&](FilterPopup& popup) {
            EXPECT_EQ(popup.getBounds(), Rectangle(c.x, c.y, c.w, c.h)) << c.mouseX << "," << c.mouseY;
            EXPECT_TRUE(popup.isOnDesktop());
            escape();
        });
    }
}

TEST_F(FilterChooserTest, AnyKeyOrAClickOutsideClosesItWithoutAFilter)
{
    input.moveToScreen(200, 200); // the popup at the left, clear of the click below
    const int before = edit->getTrack(0)->getFilterList().size();
    for (int key : { (int) KeyPress::escapeKey, (int) 'a', (int) KeyPress::returnKey })
        EXPECT_EQ(choose([&](FilterPopup&) { input.keyPress(key); }), nullptr) << key;

    EXPECT_EQ(choose([&](FilterPopup& popup) {
                  EXPECT_TRUE(popup.isCurrentlyModal());
                  input.click(window, 1100, 700); // the main window, beside the popup
              }),
              nullptr);
    EXPECT_EQ(edit->getTrack(0)->getFilterList().size(), before);
}

TEST_F(FilterChooserTest, OnlyAClickReleasedOnATypeRowChoosesAndAFolderRowOnlyOpensOrCloses)
{
    auto filter = choose([&](FilterPopup& popup) {
        // pressed on "Delay", released beside it: nothing
        auto* delay = findChooserRow("5_bvxbuiltin");
        ASSERT_NE(delay, nullptr);
        input.press(*delay, 10, 8);
        input.dragTo(*delay, 10, 40);
        input.release(*delay, 10, 40);
        EXPECT_TRUE(popup.isCurrentlyModal());
        EXPECT_TRUE(popup.getChosenTypeId().isEmpty());

        // the folder's box closes and opens it; the popup stays
        auto* folder = findChooserRow("Rack Filters");
        ASSERT_NE(folder, nullptr);
        auto* line = folder->getParentComponent();
        input.click(*line, line->getHeight() / 2, line->getHeight() / 2);
        EXPECT_FALSE(folderOpen("Rack Filters"));
        EXPECT_TRUE(popup.isCurrentlyModal());
        input.wait(300); // past the double-click guard of the box
        folder = findChooserRow("Rack Filters");
        line = folder->getParentComponent();
        input.click(*line, line->getHeight() / 2, line->getHeight() / 2);
        EXPECT_TRUE(folderOpen("Rack Filters"));
        // a click on the folder's name chooses nothing either
        input.click(*findChooserRow("Rack Filters"), 10, 8);
        EXPECT_TRUE(popup.isCurrentlyModal());

        input.click(*findChooserRow("4_bvxbuiltin"), 10, 8); // "Reverb"
        EXPECT_FALSE(popup.isVisible());
    });
    EXPECT_NE(dynamic_cast<ReverbFilter*>(filter.get()), nullptr);
}

TEST_F(FilterChooserTest, RowsShowTheirPicturesNamesAndTheSynthMarker)
{
    addPluginFolder(2, true);
    input.moveToScreen(700, 200);
    choose([&](FilterPopup& popup) {
        struct Expected
        {
            const char* id;
            const char* text;
            int iconWidth, iconHeight;
        } rows[] = {
            { "13_bvxbuiltin", " Device", 59, 13 }, { "4_bvxbuiltin", "Reverb", 15, 17 },
            { "synth0", "String Machine", 20, 16 }, { "plug0", "Effect 1", 20, 16 },
            { "RACK__0", "drum bus", 15, 17 },      { "VST Plug-ins", "VST Plug-ins", 20, 20 },
        };
        for (auto& r : rows)
        {
            auto* row = findChooserRow(r.id);
            ASSERT_NE(row, nullptr) << r.id;
            EXPECT_EQ(row->getText(), String(r.text)) << r.id;
            ASSERT_NE(row->getIcon(), nullptr) << r.id;
            EXPECT_EQ(row->getIcon()->getWidth(), r.iconWidth) << r.id;
            EXPECT_EQ(row->getIcon()->getHeight(), r.iconHeight) << r.id;
        }
        ASSERT_NE(window.synthMarker, nullptr);

        // the synth's marker is drawn after its name: the row is wider in ink than the effect's
        input.moveTo(*findChooserRow("synth0"), 5, 5);
        EXPECT_FALSE(testsupport::writeComponentToPng(popup, "filter_chooser_open").empty());
        input.click(*popup.getBranchButton(), 20, 10);
        EXPECT_FALSE(testsupport::writeComponentToPng(popup, "filter_chooser_closed").empty());
        input.click(*popup.getBranchButton(), 20, 10);
        escape();
    });
}
} // namespace
