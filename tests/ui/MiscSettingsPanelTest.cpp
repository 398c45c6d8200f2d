/*
 * Drives the general settings page through its rows and checks what reaches the stored settings,
 * the main window, the current edit and the disk. The fixture starts the application with the page
 * open; a row is found by its label, given a value, and read back either from the page or from the
 * row's own editor. Answers to file choosers and alerts are queued before the action that asks for
 * them. Some values take effect at once and the cache size only when the page closes, and the last
 * test stops and starts the application to see what was saved.
 */
#include "tests/misc/AppTestFixture.h"

#include "library/core/UndoManager.h"
#include "midi/MidiOutputDevice.h"
#include "midi/MidiPopoutToolbar.h"
#include "misc/ColourEditor.h"
#include "misc/ColourScheme.h"
#include "misc/TempDirectory.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TestProjects.h"
#include "ui/MiscSettingsPanel.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"
#include "ui/SettingsPanel.h"
#include "ui/StandardButton.h"
#include "wave/AudioFileCache.h"

#include <cstdlib>
#include <memory>
#include <string>

using namespace VOKA;
using shelltest::AppTest;

namespace
{
// These labels are also the keys by which rows are found, so they must match the text on the page
// exactly.
const char* const renameRow = "renaming a clip in an edit also renames its source item";
const char* const hideUIsRow = "hide big VST interfaces when the mouse isn't over them";
const char* const controllersOffRow = "send all-controllers-off midi message when play stops";

/** The settings screen on its general page, with a file chooser that answers for the user. */
class GeneralSettings : public AppTest
{
protected:
    // Shared with the file chooser service once installed; the tests keep this pointer to queue
    // paths and to read the requests made.
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    void SetUp() override
    {
        AppTest::SetUp();
        // Installed before the application starts, so a request for a file is answered from the
        // queue and opens no dialog.
        previousChooser = filechooser::setBackend(chooser);
        start();
        ASSERT_NE(mainWindow, nullptr);
        openPage();
    }

    void TearDown() override
    {
        // Leaves the page while the window still exists, since closing it can still apply a value.
        // The window is null if the start failed.
        if (mainWindow != nullptr)
            mainWindow->showProjectsScreen();
        AppTest::TearDown();
        filechooser::setBackend(previousChooser);
    }

    void openPage()
    {
        mainWindow->showSettingsScreen();
        mainWindow->getSettingsPanel()->showCategory(SettingsPanel::miscCategory);
        pump.dispatchPending();
    }

    // Showing another screen is what closes the page and applies the values it has held back.
    void closePage() { mainWindow->showProjectsScreen(); }

    // Looks the panel up afresh on each call, so no pointer is kept across a change of screen. The
    // check is an EXPECT because a fatal assertion needs a function that returns void.
    MiscSettingsPanel& page() const
    {
        auto* p =
            dynamic_cast<MiscSettingsPanel*>(mainWindow->getSettingsPanel()->findPanel(SettingsPanel::miscCategory));
        EXPECT_NE(p, nullptr);
        return *p;
    }

    PropertyComponent* row(const char* name) const { return page().getPropertyPanel()->findRow(name); }

    /** What the row shows now, as its editor holds it. */
    String shown(const char* name) const
    {
        // A missing row is null, and a dynamic_cast of null gives null, so it falls through every
        // branch and ends as "(no row)", as does a row of another type.
        auto* r = row(name);
        if (auto* s = dynamic_cast<StringPropertyComponent*>(r))
            return s->getTextBox()->getText();
        if (auto* c = dynamic_cast<ChoicePropertyComponent*>(r))
            return c->getList()->getText();
        if (auto* f = dynamic_cast<FilePropertyComponent*>(r))
            return f->getValue();
        // The number is cut to an int, so 45.0 reads as "45" and compares with plain text.
        if (auto* n = dynamic_cast<NumberPropertyComponent*>(r))
            return String((int) n->getNumberBox()->getValue());
        // Given as "1" or "0", the same form in which the switches are stored.
        if (auto* b = dynamic_cast<ButtonPropertyComponent*>(r))
            return b->getButton()->getToggleState() ? "1" : "0";
        return "(no row)";
    }

    void set(const char* name, const String& value)
    {
        auto* r = row(name);
        // This ends only set() when it fails, not the test that called it.
        ASSERT_NE(r, nullptr) << name;
        r->setValue(value);
        pump.dispatchPending();
    }

    static String userSetting(const char* name) { return UserSettings::getInstance()->getValue(name); }
};
} // namespace

// Names lose outer spaces and signs such as "/" and "!", so "  Jo/hn! Smith  " becomes "John
// Smith". The second name has 26 + 14 = 40 letters and is cut to 32, ending at F. Inner spaces,
// digits, "-" and "_" stay.
TEST_F(GeneralSettings, TheUserNameIsCleanedAndEveryRowRefreshed)
{
    struct Case
    {
        const char* typed;
        const char* stored;
    } cases[] = {
        { "  Jo/hn! Smith  ", "John Smith" },
        { "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", "abcdefghijklmnopqrstuvwxyzABCDEF" },
        { "a-b_c 9", "a-b_c 9" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // The interval is 10 for the first name and 2 for the others. The auto-save row can only
        // show it if setting the name refreshes the other rows as well.
        mainWindow->setAutoSaveIntervalMinutes(c.typed[0] == ' ' ? 10 : 2); // changed behind the rows' back
        set("username", c.typed);
        EXPECT_EQ(userSetting("userName"), String(c.stored));
        // The row has to show the cleaned name, not the text as typed.
        EXPECT_EQ(shown("username"), String(c.stored));
        EXPECT_EQ(shown("auto-save edits"),
                  String(c.typed[0] == ' ' ? "auto-save every 10 minutes" : "auto-save every 2 minutes"));
    }
}

// A typed value is brought into range before it is stored: 3 becomes 5 and 900 becomes 500. Zero,
// and text that is no number, give 30 instead of the lower limit.
TEST_F(GeneralSettings, UndoLevelsAreKeptBetween5And500)
{
    auto* number = dynamic_cast<NumberPropertyComponent*>(row("undo levels"));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->getMaximum(), 500.0);
    EXPECT_EQ(number->getInterval(), 5.0);

    ProjectPtr project = testsupport::makeTestProject(0x64, "undo");
    auto edit = std::make_unique<Edit>(testsupport::addTestItem(*project, 1, "edit", "Song"));
    // The edit is made here and not opened on screen, so it has to be made current for a change in
    // the row to reach its undo manager.
    mainWindow->setCurrentEdit(edit.get());
    struct Case
    {
        const char* typed;
        int stored;
    } cases[] = { { "0", 30 }, { "abc", 30 }, { "3", 5 }, { "900", 500 }, { "45", 45 }, { "300", 300 } };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        set("undo levels", c.typed);
        EXPECT_EQ(getAppSettingInt("maxUndoLevels", -1), c.stored);
        // The undo manager gets two limits from the one number: 45 levels give 45000 stored units
        // and at least 45 transactions.
        EXPECT_EQ(edit->getUndoManager().getMaxStoredUnits(), c.stored * 1000);
        EXPECT_EQ(edit->getUndoManager().getMinTransactions(), c.stored);
    }
    // The window holds a plain pointer, so it must let go before the edit is destroyed at the end
    // of the test.
    mainWindow->setCurrentEdit(nullptr);

    // a stored value is shown within the same range
    for (auto& c : { std::make_pair("300", "300"), std::make_pair("900", "500"), std::make_pair("1", "5") })
    {
        // Written straight to the settings, past the limits of the row, so the range has to be
        // applied again on reading. The row shows it only after the refresh.
        setAppSetting("maxUndoLevels", c.first);
        page().getPropertyPanel()->refreshAll();
        EXPECT_EQ(page().getPropertyValue("undo levels"), String(c.second));
        EXPECT_EQ(shown("undo levels"), String(c.second));
    }
}

TEST_F(GeneralSettings, TheTemporaryFolderIsCheckedBeforeItIsUsed)
{
    // Kept so that the end of the test can put the shared temporary directory back.
    const File before(TempDirectory::getInstance()->getDirectory());
    const std::string file = home.file("a-file.txt");
    const std::string full = home.file("full");
    const std::string empty = home.file("empty");
    ASSERT_TRUE(File(file.c_str()).replaceWithText("x"));
    ASSERT_TRUE(File(full.c_str()).createDirectory());
    ASSERT_TRUE(File((full + "/keep.txt").c_str()).replaceWithText("x"));
    ASSERT_TRUE(File(empty.c_str()).createDirectory());

    struct Case
    {
        std::string chosen;
        const char* answer; // to a question, or null
        const char* alert;  // the message shown, or null
        // Whether the folder is in use afterwards. The cases build on each other: the full folder
        // is refused first and accepted last, with the empty one in between, so that the last
        // acceptance is a real change.
        bool changes;
    } cases[] = {
        { file, nullptr, "This isn't a valid directory", false },
        { "/", nullptr, "You can't use a root directory as a temp directory!", false },
        { full, "cancel", "This folder isn't empty", false },
        { empty, nullptr, nullptr, true },
        { full, "ok", "This folder isn't empty", true },
    };
    String current = before.fullPath;
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        // Forgets the alerts of earlier cases, so the count below belongs to this one.
        AlertWindow::clearScriptedAlertsShown();
        // Queued first, because giving the row the value "$browse" asks the chooser for a path.
        chooser->queuePath(c.chosen);
        // A button is queued for every case, so an alert that was not expected is answered too and
        // shows up in the count instead of waiting for a user.
        AlertWindow::queueScriptedButton(c.answer != nullptr ? c.answer : "ok");
        set("temp directory", "$browse");
        if (c.alert != nullptr)
        {
            // Fatal, because the lines below read alert 0 and need it to exist.
            ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
            EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Temporary Directory"));
            EXPECT_TRUE(AlertWindow::getScriptedAlertShown(0).message.startsWith(c.alert));
        }
        else
        {
            EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
            // No alert used up the queued "ok". Left in place, it would be there for the next case
            // and could answer its question.
            AlertWindow::clearScriptedKeys();
        }
        if (c.changes)
            current = String(c.chosen.c_str());
        // After a refusal both the directory in use and the row must still hold the folder of the
        // last accepted case.
        EXPECT_EQ(TempDirectory::getInstance()->getDirectory().fullPath, current);
        EXPECT_EQ(shown("temp directory"), current);
    }
    ASSERT_FALSE(chooser->getRequests().empty());
    EXPECT_EQ(String(chooser->getRequests()[0].title.c_str()), String("Select the temporary directory to use.."));

    // any other value is not a choice
    set("temp directory", "/somewhere/else");
    EXPECT_EQ(TempDirectory::getInstance()->getDirectory().fullPath, current);
    TempDirectory::getInstance()->setDirectory(before);
}

TEST_F(GeneralSettings, TheCacheSizeChangesOnlyWhenThePageCloses)
{
    auto* cache = AudioFileCache::getInstance();
    ASSERT_NE(cache, nullptr);
    const int before = cache->getCacheSize();
    // Always differs from the present size: 20 gives 30, anything else gives 20. With an equal
    // value the last check would pass without any change.
    const int chosen = before == 20 ? 30 : 20;
    set("cache size", String(chosen));
    // The page gives the number followed by its label in quotes, for example 20"20 Megabytes".
    EXPECT_EQ(page().getPropertyValue("cache size"), String(chosen) + "\"" + String(chosen) + " Megabytes\"");
    // The choice is only held by the page so far; the cache keeps its size until closePage().
    EXPECT_EQ(cache->getCacheSize(), before);
    closePage();
    EXPECT_EQ(cache->getCacheSize(), chosen);
}

// An interval between two choices shows the next larger one, so 3 reads as 5 minutes. 25 finds no
// choice that covers it and reads as disabled, just as 0 does.
TEST_F(GeneralSettings, AutoSaveShowsTheFirstChoiceThatCoversTheInterval)
{
    struct Case
    {
        int minutes;
        const char* shownText;
    } cases[] = { { 0, "auto-saving disabled" },
                  { 1, "auto-save every 1 minute" },
                  { 3, "auto-save every 5 minutes" },
                  { 20, "auto-save every 20 minutes" },
                  { 25, "auto-saving disabled" } };
    for (auto& c : cases)
    {
        mainWindow->setAutoSaveIntervalMinutes(c.minutes);
        // Asked without a refresh of the rows, so the page has to work the text out from the
        // window's present interval.
        EXPECT_EQ(page().getPropertyValue("auto-save edits"), String(c.shownText)) << c.minutes;
    }
    set("auto-save edits", "auto-save every 10 minutes");
    // The way back: the text of a choice becomes minutes again, and the disabled choice becomes 0.
    EXPECT_EQ(mainWindow->getAutoSaveIntervalMinutes(), 10);
    set("auto-save edits", "auto-saving disabled");
    EXPECT_EQ(mainWindow->getAutoSaveIntervalMinutes(), 0);
}

TEST_F(GeneralSettings, ChoicesAndSwitchesStoreTheirSettings)
{
    set("saving edits", "when an edit is about to be closed, always save it without asking");
    // Each choice is set both ways, so a row that does nothing cannot pass on its starting value.
    EXPECT_FALSE(mainWindow->isAskBeforeSaving());
    set("saving edits", "when an edit is about to be closed, always ask the user whether to save it");
    EXPECT_TRUE(mainWindow->isAskBeforeSaving());

    set("middle-C", "use \"C5\" to represent middle C");
    EXPECT_EQ(getMiddleCOctave(), 5);
    EXPECT_EQ(userSetting("middleC_Octave"), String("5"));
    set("middle-C", "use \"C3\" to represent middle C");
    EXPECT_EQ(getMiddleCOctave(), 3);

    // Must come before the first change to this row, as it checks the value used when nothing is
    // stored.
    EXPECT_TRUE(MidiPopoutToolbar::isMidiPopupOnLeft()) << "on unless set";
    set("midi popup", "show midi toolbar at the left of the clip");
    // The function is false for the left of the clip and true for the left of the track, so "left"
    // in its name means the track.
    EXPECT_FALSE(MidiPopoutToolbar::isMidiPopupOnLeft());
    EXPECT_EQ(userSetting("midiPopupOnLeft"), String("0"));
    set("midi popup", "show midi toolbar at the left of the track");
    EXPECT_TRUE(MidiPopoutToolbar::isMidiPopupOnLeft());

    set("track resizing", "double-clicking a track toggles between small, medium and large heights");
    // Small, medium and large is stored as mode 2; the import test below shows mode 1 as small and
    // large only.
    EXPECT_EQ(userSetting("trackExpansionMode"), String("2"));
    EXPECT_EQ(page().getPropertyValue("track resizing"),
              String("double-clicking a track toggles between small, medium and large heights"));

    // the switches take the value given, whatever they showed
    struct Case
    {
        const char* rowName;
        const char* setting;
    } toggles[] = { { renameRow, "renameClipRenamesSource" },
                    { hideUIsRow, "hideVSTUIs" },
                    { controllersOffRow, "sendControllerOffMessages" } };
    for (auto& t : toggles)
    {
        SCOPED_TRACE(t.rowName);
        // Each value is given twice in a row. A switch that flipped instead of taking the value
        // would turn the second "1" into "0".
        for (auto* value : { "1", "1", "0", "0" })
        {
            set(t.rowName, value);
            EXPECT_EQ(userSetting(t.setting), String(value));
            EXPECT_EQ(page().getPropertyValue(t.rowName), String(value));
        }
    }
    set(controllersOffRow, "1");
    // The loop left this switch at "0", so a true here shows that the output device follows the
    // change and not just the stored text.
    EXPECT_TRUE(MidiOutputDevice::getSendControllerOffMessages());
}

// The page stays open during the import, and the rows are read from their editors, so the import
// has to refresh them itself.
TEST_F(GeneralSettings, ImportShowsTheImportedValuesAndExportWritesAWellFormedFile)
{
    const std::string fixture = home.file("imported.bvxsettings");
    ASSERT_TRUE(File(fixture.c_str())
                    .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<USERSETTINGS>\n"
                                     "  <SETTING name=\"userName\"><STRING value=\"Imported User\"/></SETTING>\n"
                                     "  <SETTING name=\"middleC_Octave\"><STRING value=\"5\"/></SETTING>\n"
                                     "  <SETTING name=\"midiPopupOnLeft\"><STRING value=\"0\"/></SETTING>\n"
                                     "  <SETTING name=\"trackExpansionMode\"><STRING value=\"1\"/></SETTING>\n"
                                     "  <SETTING name=\"renameClipRenamesSource\"><STRING value=\"1\"/></SETTING>\n"
                                     "  <SETTING name=\"hideVSTUIs\"><STRING value=\"1\"/></SETTING>\n"
                                     "  <SETTING name=\"sendControllerOffMessages\"><STRING value=\"0\"/></SETTING>\n"
                                     "</USERSETTINGS>\n"));
    set("username", "Before");
    chooser->queuePath(fixture);
    set("import user settings..", "import user settings..");

    EXPECT_EQ(shown("username"), String("Imported User"));
    EXPECT_EQ(shown("middle-C"), String("use \"C5\" to represent middle C"));
    EXPECT_EQ(shown("midi popup"), String("show midi toolbar at the left of the clip"));
    EXPECT_EQ(shown("track resizing"), String("double-clicking a track toggles between small and large height"));
    EXPECT_EQ(shown(renameRow), String("1"));
    EXPECT_EQ(shown(hideUIsRow), String("1"));
    EXPECT_EQ(shown(controllersOffRow), String("0"));

    // The export goes into a new folder, so the file found there afterwards was written by this
    // export.
    const std::string exported = home.file("out");
    ASSERT_TRUE(File(exported.c_str()).createDirectory());
    chooser->queueSave(exported, "mine.bvxsettings");
    set("export user settings..", "export user settings..");
    const std::string written = exported + "/mine.bvxsettings";
    ASSERT_TRUE(File(written.c_str()).existsAsFile());
    // xmllint exits with 0 only for well-formed XML, and --noout keeps it from printing the
    // document. It must be installed, since a command that is not found also gives a result other
    // than 0. The quotes keep a path with spaces in one piece.
    EXPECT_EQ(std::system(("xmllint --noout '" + written + "' 2>/dev/null").c_str()), 0);
    // The name came in by the import above, so this also shows that imported values are written
    // out again.
    EXPECT_TRUE(File(written.c_str()).readAsString().contains("Imported User"));
}

TEST_F(GeneralSettings, APictureOfThePage)
{
    for (auto* name : { "import user settings..", "export user settings.." })
        EXPECT_EQ(dynamic_cast<ButtonPropertyComponent*>(row(name))->getButton()->getName(), String(name));
    // An empty result means that no picture was written; for the label check below, an empty text
    // means that nothing is wrong.
    EXPECT_FALSE(testsupport::writeComponentToPng(*mainWindow, "settings_general").empty());

    // every row of the page writes its label
    auto image = testsupport::paintComponent(*mainWindow);
    ASSERT_NE(image, nullptr);
    // The rows share a parent, and one known row is enough to reach it.
    auto* page = row("middle-C")->getParentComponent();
    ASSERT_NE(page, nullptr);
    int rows = 0;
    EXPECT_EQ(testsupport::checkPropertyLabels(*image, *page, *mainWindow, &rows), "");
    // A check that found no rows would have nothing to complain about, so a minimum number is
    // asked for.
    EXPECT_GE(rows, 5);
}

// Every choice of the page reads whole in its box: the long "saving edits"
// texts were cut off mid-word.
TEST_F(GeneralSettings, EveryChoiceFitsItsBox)
{
    for (auto* name : { "auto-save edits", "saving edits", "middle-C", "midi popup", "track resizing" })
    {
        auto* choice = dynamic_cast<ChoicePropertyComponent*>(row(name));
        ASSERT_NE(choice, nullptr) << name;
        const TextEditor& box = *choice->getList()->getTextEditor();
        // Goes through all the choices, not just the selected one, and measures with the font of
        // the box itself. The 8 is room beside the text: a box 300 wide takes texts up to 292.
        for (int i = 0; i < choice->getChoices().size(); ++i)
            EXPECT_LE(box.getFont().getStringWidth(choice->getChoices()[i]) + 8, box.getWidth())
                << name << ": " << choice->getChoices()[i].toCString();
    }
}

// The colour editor opens from this page beside the main window, and a
// colour changed in it is there again after the program is started anew,
// even when the user quits with the editor still open.
TEST_F(GeneralSettings, TheColourEditorOpensHereAndItsChangesOutliveARestart)
{
    // The scheme colours are global. A destructor puts the defaults back even when a failed
    // assertion leaves the test early, so later tests do not see the changed colour.
    struct DefaultColoursAfterwards
    {
        ~DefaultColoursAfterwards() { restoreDefaultColours(); }
    } defaultsAfterwards;

    mainWindow->setResizeable(true);
    // A fixed place gives the editor's position below a known starting point.
    mainWindow->setBounds(120, 80, 1100, 900);
    pump.dispatchPending();

    auto* button = dynamic_cast<ButtonPropertyComponent*>(row("show colour editor"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getButton()->getName(), String("show colour editor"));
    // A real click at a point inside the button, not a value given to the row, so the mouse path
    // is tested as well.
    input.click(*button->getButton(), 10, 10);
    pump.dispatchPending();

    ColourEditor* editor = ColourEditor::getOpenEditor();
    ASSERT_NE(editor, nullptr);
    Component* window = editor->getParentComponent();
    ASSERT_NE(window, nullptr);
    // The editor opens 150 to the right of and below the main window: from 120, 80 that gives 270,
    // 230.
    EXPECT_EQ(window->getScreenX(), mainWindow->getScreenX() + 150);
    EXPECT_EQ(window->getScreenY(), mainWindow->getScreenY() + 150);
    EXPECT_FALSE(testsupport::writeComponentToPng(*window, "colour_editor_from_settings").empty());

    // row 0 is the main background
    ASSERT_EQ(editor->getCurrentIndex(), 0);
    editor->getSelector().setCurrentColour(Colour(0xff336699u));
    // The selector's change need not reach the scheme at once, so 400 ms pass on the pump before
    // the colour is read.
    pump.advance(400);
    ASSERT_EQ(SchemeColours::mainBackground.getARGB(), 0xff336699u);

    // Quits with the editor still open: the new colour has to be saved and the editor closed along
    // the way.
    mainWindow->quit();
    pump.dispatchPending();
    EXPECT_EQ(numWindowQuits, 1);
    EXPECT_EQ(ColourEditor::getOpenEditor(), nullptr);

    // the next start reads only what reached the settings file
    stop();
    dropSettings();
    restoreDefaultColours();
    // Proves that the reset took effect. Otherwise the last check could pass on a colour left over
    // in memory.
    ASSERT_EQ(SchemeColours::mainBackground.getARGB(), 0xff88889fu);
    start();
    ASSERT_NE(mainWindow, nullptr);
    // The colour is back although memory held the default, so it was read from the settings file.
    EXPECT_EQ(SchemeColours::mainBackground.getARGB(), 0xff336699u);
}
