// The "plugins" settings inside the running application: the folder list and
// the ignore list are stored as they change, the rescan closes the open edit
// first, and the switches store their settings.

#include "tests/misc/AppTestFixture.h"

#include "filters/FilterManager.h"
#include "filters/rewire/ReWireSystem.h"
#include "filters/vst/VSTPluginManager.h"
#include "library/core/FileSearchPath.h"
#include "library/gui/KeyPress.h"
#include "misc/TempDirectory.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/ui/SettingsPicture.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TestProjects.h"
#include "ui/PluginFilePathEditorComponent.h"
#include "ui/PluginSettingsPanel.h"
#include "ui/SettingsPanel.h"
#include "ui/StandardButton.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using shelltest::AppTest;

namespace
{
// Drives the plugin settings panel with synthetic clicks and key presses inside a started
// application, then compares the stored settings, FilterManager and VSTPluginManager with the
// expected text. The fixture swaps in a scripted file chooser and listens to the plugin manager's
// startup messages, so a scan leaves a snapshot in scans that a test reads afterwards. Menus,
// choosers and alerts get their answers queued before the action that opens them. Tests store the
// values a panel should start with before makePanel(), and dispatch pending messages after a click
// before they read the settings.
const char* const completeText = "clear the ignored plugins list and do a complete rescan";
const char* const quickText = "just look for plugins that are new or have changed";

/** What a scan saw when it started. */
struct ScanStart
{
    // These are copied at the scan's first message because a look after the rescan comes too late:
    // scanFiltersAtStartup is back at the switch's value by then.
    bool cacheExisted = false;
    bool scanAtStartup = false;
    std::string ignored;
};

class PluginPanelTest : public AppTest
{
protected:
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    // Holds the backend that was replaced until TearDown puts it back.
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;
    // A child of mainWindow but owned here, so it has to be deleted while the window still exists.
    std::unique_ptr<PluginSettingsPanel> panel;
    std::vector<ScanStart> scans;

    // The chooser and the manager are replaced before start(), so the application comes up with
    // them. The message handler goes in after start(), so a scan made during start-up leaves no
    // entry in scans.
    void SetUp() override
    {
        AppTest::SetUp();
        previousChooser = filechooser::setBackend(chooser);
        // the manager reads its ignored files when made: from this test's home
        VSTPluginManager::resetForTesting();
        start();
        ASSERT_NE(mainWindow, nullptr);
        VSTPluginManager::setStartupMessageHandler([this](const String& text) {
            // Other messages are passed over, so scans.size() counts scans begun and not messages
            // received.
            if (text != "searching for plug-in filters...")
                return;
            ScanStart s;
            s.cacheExisted = cacheFile().exists();
            // The fallback is false, so a true in the snapshot can come only from a stored value.
            s.scanAtStartup = getAppSettingBool("scanFiltersAtStartup", false);
            s.ignored = getAppSetting("ignoredVSTFiles").toCString();
            scans.push_back(s);
        });
    }

    void TearDown() override
    {
        // The handler captures this fixture, so it is removed before anything else is taken down.
        VSTPluginManager::setStartupMessageHandler(nullptr);
        panel.reset();
        // A failed assertion in SetUp still leads to TearDown, and then there may be no window to
        // close.
        if (mainWindow != nullptr)
            mainWindow->closeEdit(true, false);
        AppTest::TearDown();
        // Reset a second time once the application is down, so the next test does not inherit a
        // manager holding this test's ignored files.
        VSTPluginManager::resetForTesting();
        filechooser::setBackend(previousChooser);
    }

    static File cacheFile() { return TempDirectory::getInstance()->getChildFile("VSTCache"); }
    static VSTPluginManager& plugins() { return *VSTPluginManager::getInstance(); }

    // Deletes the previous panel before making the next, so two of them are not children of the
    // window together. The reference is good until the next call or TearDown.
    PluginSettingsPanel& makePanel()
    {
        panel.reset();
        panel = std::make_unique<PluginSettingsPanel>();
        mainWindow->addVisibleChild(panel.get());
        panel->setBounds(0, 0, 900, 700);
        pump.dispatchPending();
        return *panel;
    }

    StandardButton& button(const char* text)
    {
        auto* b = panel->findButton(text);
        EXPECT_NE(b, nullptr) << text;
        return *b;
    }

    void click(Component& c) { input.click(c, c.getWidth() / 2, c.getHeight() / 2); }

    /** The folder list's own button, clicked, with what follows delivered. */
    void clickFolderButton(const char* text)
    {
        auto* b = panel->getFolderList().findButton(text);
        // A failure here returns from this helper but not from the test that called it, which runs
        // on to its own checks.
        ASSERT_NE(b, nullptr) << text;
        click(*b);
        pump.dispatchPending();
    }

    std::string folder(const std::string& name)
    {
        const File f(home.file(name).c_str());
        EXPECT_TRUE(f.createDirectory());
        return f.fullPath.toCString();
    }
};
} // namespace

TEST_F(PluginPanelTest, EachChangeOfTheFolderListStoresTheSearchPathAtOnce)
{
    // The row numbers below count the seeded path as one folder: after both adds b is row 0, the
    // seeded folder row 1 and a row 2.
    const String seeded = getAppSetting("pluginSearchPath");
    makePanel();
    EXPECT_EQ(panel->getFolderList().getPaths().toString(), seeded);
    EXPECT_EQ(getAppSetting("pluginSearchPath"), seeded) << "seeding stores nothing new";

    const std::string a = folder("vst-a"), b = folder("vst-b");
    chooser->queuePath(a);
    clickFolderButton("add path...");
    // The test has selected no row yet, so the new folder goes to the end.
    EXPECT_EQ(getAppSetting("pluginSearchPath"), seeded + ";" + a.c_str());

    chooser->queuePath(b);
    // With a row selected the new folder is inserted in front of it, so b lands before the seeded
    // folder.
    panel->getFolderList().getListBox()->selectRow(0, false, true);
    clickFolderButton("add path...");
    EXPECT_EQ(getAppSetting("pluginSearchPath"), String(b.c_str()) + ";" + seeded + ";" + a.c_str());

    // Row 2 is a, and moving it up swaps it with the seeded folder.
    panel->getFolderList().getListBox()->selectRow(2, false, true);
    clickFolderButton("move up");
    EXPECT_EQ(getAppSetting("pluginSearchPath"), String(b.c_str()) + ";" + a.c_str() + ";" + seeded);

    // The selection has to follow the moved row: a is now row 1 and is the one removed. Had the
    // selection stayed on row 2, the seeded folder would have gone instead.
    clickFolderButton("remove path");
    EXPECT_EQ(getAppSetting("pluginSearchPath"), String(b.c_str()) + ";" + seeded);
    EXPECT_EQ(FilterManager::getPluginSearchPath().toString(), getAppSetting("pluginSearchPath"));

    // the defaults are not stored: the setting goes
    panel->getFolderList().setPaths(FilterManager::getDefaultPluginSearchPath());
    pump.dispatchPending();
    EXPECT_TRUE(getAppSetting("pluginSearchPath").isEmpty());
    // With the setting empty, FilterManager falls back to its defaults, so leaving them unstored
    // loses nothing.
    EXPECT_EQ(FilterManager::getPluginSearchPath().toString(), FilterManager::getDefaultPluginSearchPath().toString());
}

TEST_F(PluginPanelTest, EveryKeystrokeInTheIgnoreListIsStoredAndReturnBreaksNoLine)
{
    plugins().setIgnoredFilesText("Crashy.so");
    makePanel();
    auto& editor = panel->getIgnoredFilesEditor();
    EXPECT_EQ(editor.getText(), String("Crashy.so"));

    editor.takeKeyboardFocus();
    // Typing goes in at the caret, so it is put behind the existing name first.
    editor.setCaretPosition(editor.getText().length());
    // Pairs a key with the setting expected right after it. The comma and the blank alone add no
    // name, so the setting stays as it was; the x then starts a second name, stored without the
    // blank that was typed.
    const std::vector<std::pair<int, const char*>> keys { { ',', "Crashy.so" },
                                                          { ' ', "Crashy.so" },
                                                          { 'x', "Crashy.so,x" },
                                                          { '.', "Crashy.so,x." },
                                                          { 's', "Crashy.so,x.s" } };
    for (const auto& k : keys)
    {
        input.keyPress(k.first);
        pump.dispatchPending();
        EXPECT_EQ(getAppSetting("ignoredVSTFiles"), String(k.second)) << "after '" << (char) k.first << "'";
    }

    // Return must leave the text on one line and the stored names as they were.
    input.keyPress(KeyPress::returnKey);
    pump.dispatchPending();
    EXPECT_FALSE(editor.getText().containsChar('\n'));
    EXPECT_EQ(getAppSetting("ignoredVSTFiles"), String("Crashy.so,x.s"));

    // the stored form: trimmed, blank and repeated names (any case) dropped
    editor.setText(" a.so ,, B.so, A.SO ,b.so", true);
    pump.dispatchPending();
    // The first spelling wins: A.SO repeats a.so and b.so repeats B.so, so two names are left. The
    // setting joins them with a bare comma, while getIgnoredFilesText() adds a blank after it.
    EXPECT_EQ(getAppSetting("ignoredVSTFiles"), String("a.so,B.so"));
    EXPECT_EQ(plugins().getIgnoredFilesText(), String("a.so, B.so"));
}

TEST_F(PluginPanelTest, TheCompleteRescanForgetsTheIgnoredFilesAndTheCacheTheQuickOneKeepsBoth)
{
    struct Case
    {
        const char* choice;
        // What the snapshot must show when the scan begins, not what is left after it.
        bool cacheKept, ignoredKept;
    };
    for (const Case c : { Case { completeText, false, false }, Case { quickText, true, true } })
    {
        SCOPED_TRACE(c.choice);
        // Stored as off before the panel is made, so a true seen during the scan must have been
        // put there by the rescan.
        setAppSettingBool("scanFiltersAtStartup", false);
        plugins().setIgnoredFilesText("Crashy.so, Hangs.so");
        // The test looks at whether this file exists when the scan starts, not at its content.
        ASSERT_TRUE(cacheFile().replaceWithText("<VSTINFO version=\"2\"/>"));
        makePanel();
        ASSERT_FALSE(button("always check for new plugins at startup").getToggleState());
        // The previous round's snapshot is dropped, as exactly one is expected below.
        scans.clear();

        testsupport::ScriptedPopupMenus menus;
        menus.chooseText(c.choice);
        click(button("rescan plugin directories<p>"));
        pump.dispatchPending();

        ASSERT_EQ(menus.numShown(), 1);
        EXPECT_EQ(menus.last().texts(), (std::vector<std::string> { completeText, quickText }));
        ASSERT_EQ(scans.size(), 1u);
        EXPECT_EQ(scans[0].cacheExisted, c.cacheKept);
        // An empty list at this moment shows that the complete rescan clears the names before it
        // scans, so those files are no longer skipped by it.
        EXPECT_EQ(scans[0].ignored, c.ignoredKept ? "Crashy.so,Hangs.so" : "");
        EXPECT_TRUE(scans[0].scanAtStartup) << "on while scanning";
        // The fallback is the opposite of the expected value, so a missing setting would fail here
        // too.
        EXPECT_FALSE(getAppSettingBool("scanFiltersAtStartup", true)) << "back to the switch";
        EXPECT_EQ(panel->getIgnoredFilesEditor().getText(), plugins().getIgnoredFilesText());
        EXPECT_EQ(mainWindow->getLastErrorBubbleText(), String("finished plug-in scan"));
        // Empties the bubble, so the second round cannot pass on the text left by the first.
        mainWindow->showErrorBubble(String());
    }
}

TEST_F(PluginPanelTest, ADismissedMenuScansNothing)
{
    makePanel();
    testsupport::ScriptedPopupMenus menus;
    menus.dismiss();
    click(button("rescan plugin directories<p>"));
    pump.dispatchPending();
    // One menu shown proves that the click arrived, so the empty scans is due to the dismissal.
    EXPECT_EQ(menus.numShown(), 1);
    EXPECT_TRUE(scans.empty());
}

TEST_F(PluginPanelTest, KeepingTheOpenEditRunsNoScanAndShowsNoBubbleButRereadsTheIgnoreList)
{
    auto project = testsupport::makeTestProject(0x64, "plugins");
    ASSERT_TRUE(File(home.file("Song.bvxedit").c_str()).create());
    auto item = testsupport::addTestItem(*project, 4, "edit", "Song", String(home.file("Song.bvxedit").c_str()));
    item->openForEditing();
    ASSERT_NE(mainWindow->getCurrentEdit(), nullptr);
    // Gives the edit an unsaved change, so that closing it has to ask.
    mainWindow->getCurrentEdit()->getTrack(0)->rename("changed");
    pump.dispatchPending();
    ASSERT_TRUE(mainWindow->getCurrentEdit()->hasChangedSinceSaved());

    makePanel();
    // Set on the manager directly, so the panel's editor still holds its older text until rescan()
    // reads the list again.
    plugins().setIgnoredFilesText("Found.so"); // behind the panel's back
    const String bubbleBefore = mainWindow->getLastErrorBubbleText();
    AlertWindow::queueScriptedButton("cancel");
    // The complete kind is used because it would empty the ignore list if it went on. Found.so
    // surviving shows that it stopped at the refused close, before touching the list.
    panel->rescan(PluginSettingsPanel::completeRescan);

    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Closing Edit"));
    EXPECT_NE(mainWindow->getCurrentEdit(), nullptr) << "kept open";
    EXPECT_TRUE(scans.empty());
    EXPECT_EQ(mainWindow->getLastErrorBubbleText(), bubbleBefore);
    EXPECT_EQ(getAppSetting("ignoredVSTFiles"), String("Found.so")) << "not emptied";
    EXPECT_EQ(panel->getIgnoredFilesEditor().getText(), String("Found.so")) << "re-read";

    // discarding the changes closes the edit and scans
    AlertWindow::queueScriptedButton("discard changes");
    panel->rescan(PluginSettingsPanel::quickRescan);
    EXPECT_EQ(mainWindow->getCurrentEdit(), nullptr);
    // Counts over both calls: none from the cancelled rescan and one from this.
    EXPECT_EQ(scans.size(), 1u);
    EXPECT_EQ(mainWindow->getLastErrorBubbleText(), String("finished plug-in scan"));
    project = nullptr;
}

TEST_F(PluginPanelTest, TheSwitchesStoreTheirSettingsAndReWireAlwaysAsksForARestart)
{
    setAppSettingBool("ReWireEnabled", false);
    makePanel();
    auto& rewire = button("enable ReWire");
    EXPECT_FALSE(rewire.getToggleState());
    // Starts from off, so the first click must store true and the second false.
    for (bool expected : { true, false })
    {
        AlertWindow::queueScriptedButton("ok");
        click(rewire);
        pump.dispatchPending();
        // Passing the opposite as the fallback makes the check fail if nothing was stored.
        EXPECT_EQ(getAppSettingBool("ReWireEnabled", !expected), expected);
        EXPECT_EQ(isReWireEnabled(false), expected);
    }
    // Asserted before the loop, so both indexes below refer to alerts that were shown.
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 2) << "both ways";
    for (int i = 0; i < 2; ++i)
    {
        const auto alert = AlertWindow::getScriptedAlertShown(i);
        EXPECT_EQ(alert.title, String("Enable/disable ReWire"));
        EXPECT_EQ(alert.message,
                  String("For these changes to take effect, it's necessary to quit and restart Brevalune"));
        EXPECT_EQ(alert.buttonTexts.join("|"), String("ok"));
    }

    struct Case
    {
        const char* button;
        const char* setting;
    };
    for (const Case c : { Case { "always check for new plugins at startup", "scanFiltersAtStartup" },
                          Case { "add low-level noise to avoid denormalisation", "addAntiDenormalNoise" } })
    {
        SCOPED_TRACE(c.button);
        auto& b = button(c.button);
        // The starting state is read from the button and not assumed. Two clicks flip it and bring
        // it back, and both results must be stored.
        const bool was = b.getToggleState();
        click(b);
        pump.dispatchPending();
        EXPECT_EQ(getAppSettingBool(c.setting, was), !was);
        click(b);
        pump.dispatchPending();
        EXPECT_EQ(getAppSettingBool(c.setting, !was), was);
    }
    // The two clicks above left this switch where it began, which is off, so a third turns it on.
    click(button("add low-level noise to avoid denormalisation"));
    pump.dispatchPending();
    EXPECT_TRUE(isAntiDenormalNoiseEnabled());
}

TEST_F(PluginPanelTest, PictureOfThePluginSettings)
{
    plugins().setIgnoredFilesText("Crashy.so, Hangs.so, an-old-plugin-that-took-the-host-down-at-every-start.so");
    makePanel();
    // The seeded folder and the two added here make the three rows examined below.
    FileSearchPath path(FilterManager::getPluginSearchPath());
    path.add(File("/usr/lib/lxvst"));
    path.add(File("/home/someone/a/rather/long/folder/of/plug-ins/that/goes/on/and/on/past/the/edge/of/the/list"));
    panel->getFolderList().setPaths(path);
    panel->getFolderList().getListBox()->selectRow(1, false, true);
    pump.dispatchPending();
    settingstest::writeSettingsCategoryToPng(*panel, "plugin_settings");

    // Each folder's row shows its path; only the selected one is shaded.
    auto* list = panel->getFolderList().getListBox();
    std::unique_ptr<Image> rowImages[3];
    for (int row = 0; row < 3; ++row)
    {
        auto* rowComponent = list->getComponentForRowNumber(row);
        ASSERT_NE(rowComponent, nullptr) << row;
        rowImages[row] = testsupport::paintComponent(*rowComponent);
        ASSERT_NE(rowImages[row], nullptr);
        // Looks at the left 200 pixels, where the path begins. Drawn text brings in shades at its
        // edges, so more than four colours tells it from a flat fill.
        const Rectangle text { 0, 0, 200, rowImages[row]->getHeight() };
        EXPECT_GT(testsupport::countDistinctColours(*rowImages[row], text), 4)
            << row << ": " << testsupport::describeRegion(*rowImages[row], text);
    }
    const int w = rowImages[0]->getWidth(), h = rowImages[0]->getHeight();
    // A strip 20 wide ending 10 short of the right edge, without the row's top and bottom lines.
    // The long path in row 2 must not reach into it.
    const Rectangle pastText { w - 30, 1, 20, h - 2 };
    // At least half of the strip has to change with the selection: for a row 22 high it has 20 x
    // 20 = 400 pixels, and more than 200 must differ.
    EXPECT_GT(testsupport::countDifferingPixels(*rowImages[0], *rowImages[1], pastText), 20 * (h - 2) / 2);
    // Neither row 0 nor row 2 is selected, so their backgrounds must match to the pixel.
    EXPECT_EQ(testsupport::countDifferingPixels(*rowImages[0], *rowImages[2], pastText), 0);
}

TEST_F(PluginPanelTest, OnTheSettingsScreenThePluginsCategoryShowsThisPanel)
{
    mainWindow->showSettingsScreen();
    auto* screen = mainWindow->getSettingsPanel();
    ASSERT_NE(screen, nullptr);
    input.click(*screen->findSelector(SettingsPanel::pluginsCategory), 20, 20);
    // This panel belongs to the settings screen; makePanel() is not called here and the fixture's
    // own panel stays null. The cast gives null if the category shows some other kind of panel.
    auto* shown = dynamic_cast<PluginSettingsPanel*>(screen->getCurrentPanel());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getName(), String(SettingsPanel::pluginsCategory));
    EXPECT_EQ(shown->getFolderList().getPaths().toString(), FilterManager::getPluginSearchPath().toString());
    testsupport::writeComponentToPng(*mainWindow, "settings_screen_plugins");
}
