// The main window's help and clipboard menus, as the menus were shown and
// what their items do.

#include "library/core/UndoManager.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/PopupMenuWindow.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/Clip.h"
#include "model/Clipboard.h"
#include "model/Track.h"
#include "platform/launch/Launcher.h"
#include "model/ProjectManager.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/misc/AppTestFixture.h"
#include "tests/misc/ShellTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/MainWindow.h"
#include "ui/MenuComp.h"
#include "ui/PopupHelp.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using testsupport::ScriptedPopupMenus;

namespace
{

/** Each item as "id text", "(dim)" when inactive and "(ticked)" when ticked,
    the shortcut column left out; separators as "--". */
std::vector<std::string> describe(const ScriptedPopupMenus::Menu& menu)
{
    std::vector<std::string> rows;
    for (const auto& item : menu.items)
    {
        // A separator carries no id or text worth showing, so it is written as a bare mark and the
        // rest of the loop is skipped.
        if (item.separator)
        {
            rows.push_back("--");
            continue;
        }
        // "cut<end>[CTRL + X]" becomes "cut". Without an "<end>" in the text, find() gives npos
        // and substr() keeps all of it.
        std::string text = item.text.substr(0, item.text.find("<end>"));
        // The marks are added in a fixed order, so an inactive item 3 reads "3 paste (dim)", and
        // one that was inactive and ticked would end in "(dim) (ticked)".
        std::string row = std::to_string(item.id) + " " + text;
        if (!item.enabled)
            row += " (dim)";
        if (item.ticked)
            row += " (ticked)";
        rows.push_back(row);
    }
    return rows;
}

using Rows = std::vector<std::string>;

/** A main window with an edit of eight tracks open (edit screen off until a
    test turns it on), an empty clipboard and nothing selected. */
class MainWindowMenus : public shelltest::ShellTest
{
protected:
    // Declared before the edit and therefore destroyed after it. TearDown() takes the edit out of
    // the window first, so the window is not left pointing at a destroyed edit.
    MainWindow window;
    std::unique_ptr<Edit> edit = edittest::makeEdit();
    // One clipboard serves the whole process, so it is emptied both before and after each test.
    Clipboard& clipboard = *Clipboard::getInstance();

    void SetUp() override
    {
        clipboard.clear();
        window.setCurrentEdit(edit.get());
        // Starts a new transaction, so that what a test does next is not joined to the changes
        // made while setting up.
        edit->getUndoManager().beginNewTransaction("setup");
    }

    void TearDown() override
    {
        // The selection goes first, while the clips and tracks in it still exist, and then the
        // window lets go of the edit.
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        clipboard.clear();
        // The help folder, the queued keys and the list of alerts are shared by all tests, and
        // would carry over into the next one if left as they are.
        setHelpFolderForTesting(File());
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        ShellTest::TearDown();
    }

    // The result of getTrack() is used without a test for null, so the index must be that of an
    // existing track.
    Track& track(int i) { return *edit->getTrack(i); }

    void putOnClipboard(const char* xml)
    {
        auto e = edittest::parse(xml);
        ASSERT_NE(e, nullptr);
        clipboard.addItem(e.get());
    }

    /** Opens the clipboard menu, answers it with the id, and gives the rows shown. */
    Rows clipboardMenu(bool forClip, int answer = 0)
    {
        // The script has to exist before the menu is opened, as it answers in place of a user. The
        // default answer 0 is the id of none of the items listed in these tests, so the menu is
        // only looked at.
        ScriptedPopupMenus menus;
        menus.chooseId(answer);
        window.showClipboardMenu(forClip);
        EXPECT_EQ(menus.numShown(), 1);
        // last() is asked for only when exactly one menu was shown. Otherwise the empty result
        // makes the caller's comparison fail too.
        return menus.numShown() == 1 ? describe(menus.last()) : Rows();
    }

    Rows helpMenu(int answer = 0)
    {
        // Works as clipboardMenu() does, but opens the menu through the window's action callback,
        // the way a button press arrives.
        ScriptedPopupMenus menus;
        menus.chooseId(answer);
        window.actionCallback("help!<p>");
        EXPECT_EQ(menus.numShown(), 1);
        return menus.numShown() == 1 ? describe(menus.last()) : Rows();
    }
};

} // namespace

//==============================================================================
TEST_F(MainWindowMenus, TheClipboardMenuFollowsTheSelectionAndTheClipboard)
{
    // nothing selected, empty clipboard, projects screen
    EXPECT_EQ(clipboardMenu(false), (Rows { "1 cut (dim)", "2 copy (dim)", "3 paste (dim)",
                                            "12 paste (inserting at cursor position) (dim)", "4 delete (dim)" }));

    // on the edit screen the inserting paste works and the clipboard can be shown
    window.setEditScreenShowing(true);
    // Compared with the first menu, only item 12 has become active, and item 16 has been added
    // behind a separator.
    EXPECT_EQ(clipboardMenu(false),
              (Rows { "1 cut (dim)", "2 copy (dim)", "3 paste (dim)", "12 paste (inserting at cursor position)",
                      "4 delete (dim)", "--", "16 show clipboard contents" }));

    // a MIDI clip selected, clips on the clipboard, a marked region
    Clip* midi = edittest::addClip(track(1), 10.0, 12.0, "midi");
    // The clip starts at 10 and is 12 long, so the region from 10 to 22 covers it exactly and item
    // 5 is active. With clips on the clipboard, items 10 and 11 take the place of the plain paste,
    // item 3.
    edit->setMarkIn(10.0);
    edit->setMarkOut(22.0);
    putOnClipboard("<CLIPSET><CLIP type=\"midi\" start=\"0\" length=\"2\"/></CLIPSET>");
    window.select(midi, false);
    EXPECT_EQ(clipboardMenu(true),
              (Rows { "1 cut", "2 copy", "5 copy marked section", "10 paste", "11 paste (after selected)",
                      "12 paste (inserting at cursor position)", "4 delete", "--", "14 bring obscured clips to front",
                      "--", "16 show clipboard contents" }));

    // a track set on the clipboard leaves only the inserting paste; no marks: no marked section
    clipboard.clear();
    putOnClipboard("<TRACKSET><TRACK/></TRACKSET>");
    // Mark out now equals mark in, so the region is empty and item 5 goes dim. With the edit
    // screen off as well, item 12 goes dim and item 16 disappears.
    edit->setMarkOut(10.0);
    window.setEditScreenShowing(false);
    EXPECT_EQ(clipboardMenu(false),
              (Rows { "1 cut", "2 copy", "5 copy marked section (dim)", "12 paste (inserting at cursor position) (dim)",
                      "4 delete", "--", "14 bring obscured clips to front" }));

    // something that is not a clip: the plain paste, no clip items
    window.select(&track(0), false);
    EXPECT_EQ(clipboardMenu(false),
              (Rows { "1 cut", "2 copy", "3 paste", "12 paste (inserting at cursor position) (dim)", "4 delete" }));
}

TEST_F(MainWindowMenus, AudioClipsOfferTheirSourcesAndTheConfiguredEditor)
{
    Clip* wave = edittest::addClip(track(0), 0.0, 4.0, "wave");
    Clip* midi = edittest::addClip(track(1), 0.0, 4.0, "midi");
    // The second argument of select() adds to the selection when it is true, so both clips are
    // selected here, the MIDI clip first.
    window.select(midi, false);
    window.select(wave, true); // an audio clip anywhere in the selection counts

    // The file has to exist for the first case. The menu item shows its file name, "wavedit".
    writeFile(home.file("wavedit"), "#!/bin/sh\n");
    struct Case
    {
        const char* editorSetting;
        bool forClip;
        // Comparing the last row is enough, because the editor item comes at the end of the menu.
        // Without it, item 14 is the last.
        const char* lastItem;
    };
    // Kept in a variable so that the character pointers in the table stay valid while the loop
    // runs.
    const std::string editor = home.file("wavedit");
    const Case cases[] = {
        { editor.c_str(), true, "15 edit using wavedit" },
        { editor.c_str(), false, "14 bring obscured clips to front" },
        { "", true, "14 bring obscured clips to front" },
        { "/no/such/editor", true, "14 bring obscured clips to front" },
        { home.path().c_str(), true, "14 bring obscured clips to front" }, // a folder is no editor
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.editorSetting) + (c.forClip ? " from a clip" : " from the button"));
        setAppSetting("audioEditor", c.editorSetting);
        const Rows rows = clipboardMenu(c.forClip);
        // back() must not be called on an empty list, which is what clipboardMenu() returns when
        // no menu was shown.
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows.back(), c.lastItem);
        // Item 6 depends on the audio clip alone, so it is expected in all five cases, whatever
        // the editor setting.
        EXPECT_NE(std::find(rows.begin(), rows.end(), "6 delete (+ delete source files)"), rows.end());
    }
}

TEST_F(MainWindowMenus, ItemsShowTheirCommandsKeys)
{
    // The raw item text is checked here, since describe() cuts off the shortcut column. One script
    // watches both menus, so its count goes from 1 to 2.
    ScriptedPopupMenus menus;
    window.showClipboardMenu(false);
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(menus.last().findId(1)->text, "cut<end>[CTRL + X]");
    EXPECT_EQ(menus.last().findId(12)->text, "paste (inserting at cursor position)<end>[CTRL + I]");
    EXPECT_EQ(menus.last().findId(4)->text, "delete<end>[BACKSPACE, DELETE]");

    window.actionCallback("help!<p>");
    ASSERT_EQ(menus.numShown(), 2);
    EXPECT_EQ(menus.last().findId(1)->text, "show the Brevalune help pages...<end>[F12]");
    // This item has no key, so its text has no "<end>" part at all.
    EXPECT_EQ(menus.last().findId(4)->text, "use longer delay before popup help appears");
}

TEST_F(MainWindowMenus, EachChosenItemIsOneUndoStep)
{
    window.setEditScreenShowing(true);
    Clip* midi = edittest::addClip(track(0), 10.0, 4.0, "midi");
    putOnClipboard("<CLIPSET><CLIP type=\"wave\" name=\"pasted\" start=\"0\" length=\"2\"/></CLIPSET>");
    auto& um = edit->getUndoManager();

    struct Case
    {
        // The id to choose, and the number of clips on the first two tracks afterwards. Starting
        // from one clip, delete leaves 0 and either paste makes 2.
        int id;
        int clipsAfter;
    };
    // delete goes through the command table, the two pastes to the edit
    for (const Case c : { Case { 4, 0 }, Case { 10, 2 }, Case { 11, 2 } })
    {
        SCOPED_TRACE(c.id);
        // The clip is selected afresh on every round, since the chosen item and the undo may have
        // changed the selection.
        window.select(midi, false);
        (void) clipboardMenu(true, c.id);
        // Both tracks are counted, so the test does not depend on which of the two a paste puts
        // its clip on.
        EXPECT_EQ(track(0).getNumClips() + track(1).getNumClips(), c.clipsAfter);

        // A single undo must bring back the one clip. An item that made two steps would leave the
        // count wrong here.
        ASSERT_TRUE(um.undo());
        EXPECT_EQ(track(0).getNumClips() + track(1).getNumClips(), 1);
        ASSERT_EQ(track(0).getNumClips(), 1);
        // After a delete and an undo, the clip on the track need not be the same object as before,
        // so the pointer is fetched again for the next round.
        midi = track(0).getClip(0);
    }

    // the inserting paste moves the later clip along, and one undo puts it back
    edit->setCursorPosition(5.0, false);
    window.deselectAll();
    (void) clipboardMenu(false, 12);
    // Looks at the last clip on the track, which is the one that was moved along if the pasted
    // clip went in ahead of it.
    EXPECT_GT(track(0).getClip(track(0).getNumClips() - 1)->getStart(), 10.0);
    ASSERT_TRUE(um.undo());
    ASSERT_EQ(track(0).getNumClips(), 1);
    EXPECT_DOUBLE_EQ(track(0).getClip(0)->getStart(), 10.0);

    // id 16 selects the clipboard itself
    (void) clipboardMenu(false, 16);
    ASSERT_EQ(window.getSelectedItems().size(), 1);
    // The selection holds Selectable pointers, so the clipboard's address is converted to that
    // type before the two are compared.
    EXPECT_EQ(window.getSelectedItems()[0], static_cast<Selectable*>(&clipboard));
}

TEST_F(MainWindowMenus, CopyingTheMarkedSectionSaysWhenNothingOverlaps)
{
    window.setEditScreenShowing(true);
    // The clip runs from 30 to 34 and the region from 10 to 20, so they do not touch. Item 5 is
    // still active, and the user learns of the empty result from the bubble.
    Clip* midi = edittest::addClip(track(0), 30.0, 4.0, "midi");
    edit->setMarkIn(10.0);
    edit->setMarkOut(20.0);
    window.select(midi, false);
    (void) clipboardMenu(true, 5);
    EXPECT_EQ(window.getLastErrorBubbleText(),
              String("None of the selected clips overlapped the marked region - so nothing was copied to the "
                     "clipboard."));

    // Moved to 15, the clip runs from 15 to 19 and lies within the region, so the same choice now
    // copies it.
    midi->setStart(15.0, false, true, false);
    (void) clipboardMenu(true, 5);
    // The clipboard was empty at the start, so a count of 1 also shows that the first attempt put
    // nothing on it.
    ASSERT_EQ(clipboard.getNumItems(), 1);
    EXPECT_TRUE(clipboard.getItem(0)->matchesTag("CLIPSET"));
}

//==============================================================================
TEST_F(MainWindowMenus, TheHelpMenuSwitchesPopupHelpAndItsDelay)
{
    // The help object is shared by the whole process, so both switches are put into a known state
    // before the first menu is opened.
    auto* help = PopupHelp::getInstance();
    help->setEnabled(true);
    help->setLongDelay(false);

    // The rows are those shown before the answer takes effect. Choosing item 2 therefore still
    // lists "turn off", and the change appears in the next menu, where item 3 offers to turn it
    // on.
    EXPECT_EQ(helpMenu(2), (Rows { "1 show the Brevalune help pages...", "2 turn off pop-up help",
                                   "4 use longer delay before popup help appears" }));
    // The fallback passed here is the opposite of the expected value, so the check fails if the
    // setting was never written. The setting checks below do the same.
    EXPECT_FALSE(UserSettings::getInstance()->getBool("popupHelpEnabled", true));
    EXPECT_FALSE(help->isEnabled());

    EXPECT_EQ(helpMenu(4), (Rows { "1 show the Brevalune help pages...", "3 turn on pop-up help",
                                   "4 use longer delay before popup help appears" }));
    // Item 4 was chosen while the help was off, so the delay can be switched on its own.
    EXPECT_TRUE(getAppSettingBool("longPopupDelay", false));

    EXPECT_EQ(helpMenu(3), (Rows { "1 show the Brevalune help pages...", "3 turn on pop-up help",
                                   "4 use longer delay before popup help appears (ticked)" }));
    EXPECT_TRUE(UserSettings::getInstance()->getBool("popupHelpEnabled", false));

    (void) helpMenu(4);
    EXPECT_FALSE(getAppSettingBool("longPopupDelay", true));
    // Choosing item 4 a second time has cleared its tick, so the item acts as a switch.
    EXPECT_EQ(helpMenu().back(), "4 use longer delay before popup help appears");
}

TEST_F(MainWindowMenus, TheHelpPagesOpenInTheBrowserOrTheirAbsenceIsSaid)
{
    // Records what would be started, so no browser opens. It is a local object handed over by
    // address, and must be taken out again before the test ends.
    platform::launch::RecordingBackend launches;
    platform::launch::setBackend(&launches);
    const std::string docs = home.file("docs");
    ASSERT_TRUE(File(docs.c_str()).createDirectory());
    setHelpFolderForTesting(File(docs.c_str()));

    // no index: the user is told, nothing is started
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    (void) helpMenu(1);
    // The count is an ASSERT because the next line reads alert 0, which must exist.
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, String("Can't find any help documentation!"));
    EXPECT_TRUE(launches.starts.empty());

    writeFile(home.file("docs/index.html"), "<html></html>");
    (void) helpMenu(1);
    // Taken out before the asserts that follow, as a failing one would leave the function and
    // destroy the recorder while it was still in place.
    platform::launch::setBackend(nullptr);
    ASSERT_EQ(launches.starts.size(), 1u);
    const auto& args = launches.starts[0];
    ASSERT_GE(args.size(), 2u);
    // The page is the last argument of the command, and the size check above makes sure that
    // something stands before it.
    EXPECT_EQ(args.back(), home.file("docs/index.html"));
    // The count runs over the whole test, so a 1 here means that the second attempt showed no
    // further alert.
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
}

//==============================================================================
/** Paints the menu the code opens instead of answering it, and checks that
    every item with a name shows writing where it stands in the picture. */
std::string pictureOfMenu(const std::function<void()>& open, const std::string& name)
{
    std::string written;
    // -1 stands for a hook that never ran or got no picture, and 0 for a menu without named items.
    // The final check for more than one fails in both cases.
    int namedItems = -1, itemsWithWriting = 0;
    // The hook is called in place of showing the menu. It builds the menu window itself and owns
    // it, so the window is gone when the hook returns.
    PopupMenu::setShowHook([&](const PopupMenu& menu) {
        std::unique_ptr<PopupWindow> w(menu.createMenuWindow(false));
        if (w != nullptr)
        {
            written = testsupport::writeComponentToPng(*w, name);
            auto image = testsupport::paintComponent(*w);
            if (image == nullptr)
            {
                ADD_FAILURE() << name << ": no picture";
                return 0;
            }
            namedItems = 0;
            // Goes through the children first and then the component itself, so items are found at
            // any depth. Separators and items without text are not counted.
            std::function<void(Component&)> visit = [&](Component& c) {
                for (int i = 0; i < c.getNumChildComponents(); ++i)
                    visit(*c.getChildComponent(i));
                auto* item = dynamic_cast<MenuItemComponent*>(&c);
                if (item == nullptr || item->isSeparator || item->text.isEmpty())
                    return;
                ++namedItems;
                const auto r = testsupport::boundsWithin(*item, *w);
                // Writing brings more colours into an item's area than a plain background has. An
                // area with 3 colours fails and one with 4 passes.
                if (testsupport::countDistinctColours(*image, r) > 3)
                    ++itemsWithWriting;
                else
                    ADD_FAILURE() << (const char*) item->text << ": " << testsupport::describeRegion(*image, r);
            };
            visit(*w);
        }
        // The hook's result is the menu's answer. 0 chooses nothing, so taking the picture sets
        // off none of the items.
        return 0;
    });
    open();
    // The hook refers to local variables of this function, so it must be removed before the
    // function returns.
    PopupMenu::setShowHook(nullptr);
    EXPECT_GT(namedItems, 1) << name;
    EXPECT_EQ(itemsWithWriting, namedItems) << name;
    return written;
}

TEST_F(MainWindowMenus, PicturesOfTheClipboardAndHelpMenus)
{
    window.setEditScreenShowing(true);
    Clip* wave = edittest::addClip(track(0), 10.0, 4.0, "wave");
    // The region from 10 to 12 lies within the clip, which runs from 10 to 14, so the marked
    // section can be copied. Together with the clip on the clipboard, this makes the picture show
    // active items.
    edit->setMarkIn(10.0);
    edit->setMarkOut(12.0);
    putOnClipboard("<CLIPSET><CLIP type=\"wave\" start=\"0\" length=\"2\"/></CLIPSET>");
    window.select(wave, false);

    EXPECT_FALSE(pictureOfMenu([&] { window.showClipboardMenu(true); }, "main_window_clipboard_menu").empty());
    // Switched on so that the help menu's picture includes a ticked item.
    PopupHelp::getInstance()->setLongDelay(true);
    EXPECT_FALSE(pictureOfMenu([&] { window.actionCallback("help!<p>"); }, "main_window_help_menu").empty());
}

//==============================================================================
namespace
{
class ProjectButtons : public shelltest::AppTest
{
protected:
    // Answers file choosers without a window and records each request. It is shared with the
    // chooser service, so it lives as long as either side holds it.
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    void SetUp() override
    {
        AppTest::SetUp();
        // Put in place before start(), so that no real chooser can open once the application is
        // running.
        previousChooser = filechooser::setBackend(chooser);
        start();
        ASSERT_NE(mainWindow, nullptr);
    }

    void TearDown() override
    {
        // The earlier backend is put back first, so it is in place again even while the
        // application shuts down.
        filechooser::setBackend(previousChooser);
        AppTest::TearDown();
    }
};
} // namespace

TEST_F(ProjectButtons, TheTwoProjectButtonsOpenTheirChoosers)
{
    // The two buttons are looked up on the projects screen, so that screen has to be the one
    // showing.
    ASSERT_TRUE(mainWindow->isProjectsScreenShowing());
    auto* newProject = mainWindow->findCommandButton("new project..");
    auto* openProject = mainWindow->findCommandButton("open project..");
    ASSERT_NE(newProject, nullptr);
    ASSERT_NE(openProject, nullptr);

    // both choosers cancelled: nothing is created or loaded
    input.click(*newProject, 5, 5);
    input.click(*openProject, 5, 5);

    // Requests are recorded in the order they were made, so the first belongs to the new project
    // button and the second to the open project button.
    const auto& requests = chooser->getRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, "Create new project");
    EXPECT_EQ(requests[0].startLocation, File::getCurrentWorkingDirectory().fullPath.toCString())
        << "no project selected: the working folder";
    EXPECT_EQ(requests[1].title, "Select a project or archive file to load");
    // With both choosers cancelled, there must still be no selected project.
    EXPECT_EQ(ProjectManager::getInstance()->getSelectedProject(), nullptr);
}
