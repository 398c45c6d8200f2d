#include "tests/misc/AppTestFixture.h"

#include "library/graphics/Colours.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/PopupMenu.h"
#include "library/gui/PopupMenuWindow.h"
#include "library/core/XmlElement.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "platform/launch/Launcher.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/AcceleratorTable.h"
#include "ui/ComponentBag.h"
#include "ui/KeyMappingComp.h"
#include "ui/KeyMappingsEditor.h"
#include "ui/KeySettingsPanel.h"
#include "ui/SettingsPanel.h"
#include "ui/StandardButton.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using shelltest::AppTest;

namespace
{
/** The settings screen on its key-mapping page, over the application's own
    command table, with a help folder of the test's own. */
class KeyMappings : public AppTest
{
protected:
    AcceleratorTable* table = nullptr;
    platform::launch::RecordingBackend launches;
    std::string docs = home.file("docs");
    std::string pagePath = home.file("docs/shortcutkeys.html");

    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(File(docs.c_str()).createDirectory());
        setHelpFolderForTesting(File(docs.c_str()));
        // saving the key map rewrites the installed shortcut page
        ASSERT_TRUE(File(pagePath.c_str()).replaceWithText("<html><table>\n</table></html>\n"));
        platform::launch::setBackend(&launches);
        start();
        ASSERT_NE(mainWindow, nullptr);
        table = AcceleratorTable::getInstance();
        UserSettings::getInstance()->setValue("keyMappings", String());
        table->loadKeyMappings();
        openPage();
    }

    void TearDown() override
    {
        // the page saves what changed as it closes, while the help folder is the test's
        if (mainWindow != nullptr)
            mainWindow->showProjectsScreen();
        if (table != nullptr)
            table->loadKeyMappings();
        AppTest::TearDown();
        platform::launch::setBackend(nullptr);
        setHelpFolderForTesting(File());
    }

    void openPage()
    {
        mainWindow->showSettingsScreen();
        mainWindow->getSettingsPanel()->showCategory(SettingsPanel::keyMappingsCategory);
        pump.dispatchPending();
    }

    void closePage() { mainWindow->showProjectsScreen(); }

    KeySettingsPanel* page() const
    {
        auto* screen = mainWindow->getSettingsPanel();
        return screen != nullptr
                   ? dynamic_cast<KeySettingsPanel*>(screen->findPanel(SettingsPanel::keyMappingsCategory))
                   : nullptr;
    }

    KeyMappingComp* row(const char* keyText) const { return page()->getEditor()->findRow(keyText); }

    /** Brings the row into view and clicks it. */
    void clickRow(const char* keyText)
    {
        auto* r = row(keyText);
        ASSERT_NE(r, nullptr) << keyText;
        page()->getEditor()->getView().setViewPosition(0, r->getY());
        pump.dispatchPending();
        input.click(*r, 40, 9);
    }

    void clickButton(StandardButton* button)
    {
        input.click(*button, 10, 10);
        pump.dispatchPending();
    }

    String commandFor(int keyCode, int mods = 0) const
    {
        return table->getCommandForKeyPress(KeyPress(keyCode, ModifierKeys(mods)), false);
    }

    /** The key map as the user settings hold it. */
    static String storedKeyMap()
    {
        const auto* e = UserSettings::getInstance()->findXml("keyMappings");
        return e != nullptr ? e->toDocumentText(String(), true, false, "UTF-8") : String();
    }

    /** The commands in the order they were registered. */
    std::vector<std::string> commandsInRegistrationOrder() const
    {
        const StringArray all(table->getCommandDescriptions());
        std::vector<std::string> result;
        for (int i = all.size(); --i >= 0;)
            result.push_back(all[i].toCString());
        return result;
    }
};
} // namespace

TEST_F(KeyMappings, TheRowsListTheKeysInOrder)
{
    auto* editor = page()->getEditor();
    ASSERT_EQ(editor->getNumRows(), 88);
    const int command = ModifierKeys::commandModifier;
    struct Case
    {
        int index;
        const char* keyText;
        bool mappable;
    } cases[] = {
        { 0, "spacebar", true },
        { 1, "A", true },
        { 26, "Z", true },
        { 27, "ctrl + A", true },
        { 52, "ctrl + Z", true },
        { 53, "ctrl + 1 - 9", false },
        { 54, "1 - 9", false },
        { 55, "escape", true },
        { 56, "cursor left/right", false },
        { 57, "alt + up/down/left/right", false },
        { 58, "cursor up", true },
        { 60, "ctrl + cursor left", true },
        { 63, "ctrl + cursor down", true },
        { 64, "page up", true },
        { 67, "end", true },
        { 68, "ctrl + home", true },
        { 69, "ctrl + end", true },
        { 70, "/", true },
        { 71, "\\", true },
        { 75, "-", true },
        { 76, "F1", true },
        { 87, "F12", true },
    };
    for (auto& c : cases)
    {
        auto* r = editor->getRow(c.index);
        ASSERT_NE(r, nullptr) << c.index;
        EXPECT_EQ(r->getKeyText(), String(c.keyText)) << c.index;
        EXPECT_EQ(r->isMappableRow(), c.mappable) << c.index;
    }
    // a mappable row shows the command bound to its key now
    EXPECT_EQ(editor->getRow(27)->getCommandDescription(), commandFor('a', command));
    EXPECT_EQ(row("1 - 9")->getCommandDescription(), String("jump to a numbered marker"));

    // the rows stack 18 pixels apart across the list's width
    auto* bag = editor->getBag();
    pump.dispatchPending();
    EXPECT_EQ(editor->getRow(5)->getY(), 5 * 18);
    EXPECT_EQ(editor->getRow(5)->getWidth(), editor->getWidth());
    EXPECT_EQ(bag->getHeight(), 88 * 18);
}

TEST_F(KeyMappings, AFixedRowOnlySaysItCannotBeMapped)
{
    testsupport::ScriptedPopupMenus menus;
    clickRow("ctrl + 1 - 9");
    EXPECT_EQ(menus.numShown(), 0);
    EXPECT_EQ(mainWindow->getLastBubbleText(), String(KeyMappingComp::fixedRowMessage));
    EXPECT_EQ(row("ctrl + 1 - 9")->getTipText(), String("click on a row to change its key-mapping"));
}

TEST_F(KeyMappings, TheMenuListsTheCommandsAndAChoiceBindsTheKey)
{
    testsupport::ScriptedPopupMenus menus;
    const String before = commandFor('a');
    ASSERT_TRUE(before.isNotEmpty()) << "the default map binds A";
    const std::vector<std::string> commands = commandsInRegistrationOrder();
    ASSERT_GT(commands.size(), 3u);
    const std::string chosen = commands[2] == before.toCString() ? commands[1] : commands[2];

    menus.chooseText(chosen);
    clickRow("A");
    ASSERT_EQ(menus.numShown(), 1);
    std::vector<std::string> expected { "<none>" };
    expected.insert(expected.end(), commands.begin(), commands.end());
    EXPECT_EQ(menus.last().texts(), expected);
    EXPECT_EQ(menus.last().findText("<none>")->id, 1);
    const auto* current = menus.last().findText(before.toCString());
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->ticked);
    int ticked = 0;
    for (auto& item : menus.last().items)
        ticked += item.ticked ? 1 : 0;
    EXPECT_EQ(ticked, 1);

    EXPECT_EQ(commandFor('a'), String(chosen.c_str()));
    EXPECT_EQ(row("A")->getCommandDescription(), String(chosen.c_str()));
    EXPECT_FALSE(row("A")->isShowingMenu());
    EXPECT_TRUE(page()->haveMappingsChanged());

    // "<none>" takes the binding away
    menus.chooseText("<none>");
    clickRow("A");
    EXPECT_TRUE(menus.last().findText("<none>")->ticked == false);
    EXPECT_EQ(commandFor('a'), String());
    EXPECT_EQ(row("A")->getCommandDescription(), String());

    // the next menu ticks "<none>"
    menus.dismiss();
    clickRow("A");
    EXPECT_TRUE(menus.last().findText("<none>")->ticked);
}

TEST_F(KeyMappings, ADismissedMenuOrADragChangesNothing)
{
    testsupport::ScriptedPopupMenus menus;
    const String before = commandFor('b');
    menus.dismiss();
    clickRow("B");
    EXPECT_EQ(menus.numShown(), 1);
    EXPECT_EQ(commandFor('b'), before);
    EXPECT_EQ(row("B")->getCommandDescription(), before);
    EXPECT_FALSE(page()->haveMappingsChanged());

    // 3 pixels is still a click; 4 is a drag
    auto* r = row("B");
    menus.dismiss();
    input.drag(*r, 40, 8, 43, 11);
    EXPECT_EQ(menus.numShown(), 2);
    menus.chooseText("<none>");
    input.drag(*r, 40, 8, 44, 8);
    input.drag(*r, 40, 8, 40, 4);
    EXPECT_EQ(menus.numShown(), 2);
    EXPECT_EQ(menus.numQueued(), 1);
    EXPECT_EQ(commandFor('b'), before);
}

TEST_F(KeyMappings, ResetAsksThenRestoresTheDefaultsAndIsSavedOnClose)
{
    testsupport::ScriptedPopupMenus menus;
    menus.chooseText("<none>");
    clickRow("A");
    ASSERT_EQ(commandFor('a'), String());
    closePage();
    const String stored = storedKeyMap();
    ASSERT_TRUE(stored.contains("<SHORTCUT ")) << stored;

    openPage();
    AlertWindow::queueScriptedButton("cancel");
    clickButton(page()->getResetButton());
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Reset Key Mappings"));
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
              String("Are you sure you want to reset all key-mappings to their default state?"));
    EXPECT_EQ(commandFor('a'), String());
    EXPECT_EQ(row("A")->getCommandDescription(), String());

    AlertWindow::queueScriptedButton("reset");
    clickButton(page()->getResetButton());
    EXPECT_TRUE(commandFor('a').isNotEmpty());
    // every row shows the default binding
    for (int i = 0; i < page()->getEditor()->getNumRows(); ++i)
    {
        auto* r = page()->getEditor()->getRow(i);
        if (r->isMappableRow())
        {
            EXPECT_EQ(r->getCommandDescription(), table->getCommandForKeyPress(r->getKey(), false)) << i;
        }
    }

    // a reset alone reaches the user settings, so the defaults hold at the next start
    closePage();
    EXPECT_NE(storedKeyMap(), stored);
    EXPECT_FALSE(storedKeyMap().contains("<SHORTCUT ")) << "nothing differs from the defaults: " << storedKeyMap();
    table->loadKeyMappings();
    EXPECT_TRUE(commandFor('a').isNotEmpty());
}

TEST_F(KeyMappings, TheKeyMapIsSavedOnCloseOnlyWhenSomethingChanged)
{
    UserSettings::getInstance()->setValue("keyMappings", "untouched");
    closePage();
    EXPECT_EQ(UserSettings::getInstance()->getValue("keyMappings"), String("untouched"));

    openPage();
    testsupport::ScriptedPopupMenus menus;
    menus.chooseText("<none>");
    clickRow("F12");
    closePage();
    EXPECT_NE(UserSettings::getInstance()->getValue("keyMappings"), String("untouched"));
}

TEST_F(KeyMappings, AMissingPageIsOnlyLoggedWhenTheApplicationQuits)
{
    testsupport::ScriptedPopupMenus menus;
    menus.chooseText("<none>");
    clickRow("F12");
    ASSERT_TRUE(File(pagePath.c_str()).deleteFile());

    mainWindow->quit(); // the window goes, and the page saves what changed as it closes
    ASSERT_EQ(mainWindow, nullptr);
    EXPECT_EQ(numWindowQuits, 1);
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
    EXPECT_TRUE(logHoldsInOrder({ "exiting: ", "! Key shortcut table missing: " + pagePath }));
    EXPECT_NE(storedKeyMap(), String());
}

TEST_F(KeyMappings, ViewAsHtmlOpensThePageOrSaysItIsMissing)
{
    ASSERT_TRUE(File(pagePath.c_str()).deleteFile());
    AlertWindow::queueScriptedButton("ok");
    clickButton(page()->getHtmlButton());
    EXPECT_TRUE(launches.starts.empty());
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Key shortcut table"));

    ASSERT_TRUE(File(pagePath.c_str()).replaceWithText("<html><table>\n</table></html>\n"));
    clickButton(page()->getHtmlButton());
    ASSERT_EQ(launches.starts.size(), 1u);
    EXPECT_EQ(launches.starts[0], (std::vector<std::string> { "xdg-open", pagePath }));
}

TEST_F(KeyMappings, APictureWithARowsMenuOpen)
{
    // the menu is laid out by the library as it would open, at the mouse,
    // and drawn over the screen while the row is marked
    EXPECT_FALSE(testsupport::writeComponentToPng(*mainWindow, "settings_key_mappings").empty());
    {
        // every row in sight writes its key and its command in black
        auto picture = testsupport::paintComponent(*mainWindow);
        ASSERT_NE(picture, nullptr);
        auto* editor = page()->getEditor();
        const auto view = testsupport::boundsWithin(editor->getView(), *mainWindow);
        int checked = 0;
        for (int i = 0; i < editor->getNumRows(); ++i)
        {
            auto* shown = editor->getRow(i);
            const auto at = testsupport::boundsWithin(*shown, *mainWindow);
            if (!shown->isShowing() || at.getY() < view.getY() || at.getBottom() > view.getBottom())
                continue;
            const int keyWidth = (int) (0.25f * (float) at.getWidth());
            const Rectangle keyBox(at.getX() + 12, at.getY(), keyWidth, at.getHeight());
            const Rectangle commandBox(at.getX() + keyWidth + 4, at.getY(), (int) (0.7f * (float) at.getWidth()),
                                       at.getHeight());
            const bool hasCommand = shown->getCommandDescription().isNotEmpty();
            EXPECT_GT(testsupport::countPixelsNear(*picture, keyBox, Colours::black, 60), 10)
                << "row " << i << " key " << (const char*) shown->getKeyText();
            EXPECT_EQ(testsupport::countPixelsNear(*picture, commandBox, Colours::black, 60) > 10, hasCommand)
                << "row " << i << " command " << (const char*) shown->getCommandDescription();
            // the words, matched in a copy of the row (matching over the
            // whole window is slow)
            const auto strip = testsupport::copyOfRegion(*picture, at);
            const Justification left(Justification::centredLeft);
            EXPECT_GT(testsupport::textMatch(*strip, (const char*) shown->getKeyText(), Font(15.0f, Font::plain),
                                             Colours::black, Rectangle(12, 0, keyWidth, at.getHeight()), left),
                      0.8)
                << "row " << i << " key " << (const char*) shown->getKeyText();
            if (hasCommand)
            {
                EXPECT_GT(testsupport::textMatch(
                              *strip, (const char*) shown->getCommandDescription(), Font(13.0f, Font::plain),
                              Colours::black, Rectangle(keyWidth + 4, 0, commandBox.getWidth(), at.getHeight()), left),
                          0.8)
                    << "row " << i << " command " << (const char*) shown->getCommandDescription();
            }
            ++checked;
        }
        EXPECT_GT(checked, 10);
    }
    auto* r = row("D");
    ASSERT_NE(r, nullptr);
    bool markedWhileOpen = false;
    std::string shot, menuFaults = "not shown";
    PopupMenu::setShowHook([&](const PopupMenu& menu) {
        markedWhileOpen = r->isShowingMenu();
        std::unique_ptr<PopupWindow> window(menu.createMenuWindow(false));
        if (window == nullptr)
            return 0;
        window->calculateWindowPos(Component::getMouseXScreen(), Component::getMouseXScreen() + 1,
                                   Component::getMouseYScreen(), Component::getMouseYScreen() + 1);
        auto screen = mainWindow->createImageOfComponent();
        auto menuImage = window->createImageOfComponent();
        {
            GraphicsContext g(*screen);
            g.drawImageAt(menuImage.get(), window->getX() - mainWindow->getScreenX(),
                          window->getY() - mainWindow->getScreenY());
        }
        shot = testsupport::writeImageToPng(*screen, "settings_key_mappings_menu");
        menuFaults = menuImage == nullptr ? "not painted" : testsupport::checkMenuPicture(*menuImage, *window, *window);
        return 0;
    });
    clickRow("D");
    PopupMenu::setShowHook(nullptr);
    EXPECT_TRUE(markedWhileOpen);
    EXPECT_FALSE(r->isShowingMenu());
    EXPECT_FALSE(shot.empty());
    EXPECT_EQ(menuFaults, "") << "the menu writes its items";
}
