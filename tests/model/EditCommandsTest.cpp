// The edit's command buttons and the menus they open: save, export, tracks,
// snapping, click track and options, and what showing and hiding the edit
// records.

#include "external/ExternalControllerManager.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/PopupMenu.h"
#include "library/gui/PopupMenuWindow.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/PreviewVolComp.h"
#include "platform/filechooser/FileChooserService.h"
#include "platform/launch/Launcher.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "ui/AcceleratorTable.h"
#include "ui/CommandListComponent.h"
#include "ui/MainWindow.h"
#include "ui/MenuComp.h"
#include "library/gui/KeyPress.h"
#include "ui/StandardDialogueBox.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace VOKA;
using namespace edittest;

namespace
{
/** Changes a number, undoably. */
struct SetNumber : public UndoableAction
{
    // Keeps a reference, so the number must still exist whenever the action is undone or redone.
    SetNumber(int& target, int value) : target(target), newValue(value) {}
    bool perform() override
    {
        // The old value is read at each perform and not in the constructor, so a redo after other
        // changes still has the right value to go back to.
        oldValue = target;
        target = newValue;
        return true;
    }
    bool undo() override
    {
        target = oldValue;
        return true;
    }
    int& target;
    int newValue, oldValue = 0;
};

struct SelectionCounter : public ChangeListener
{
    int count = 0;
    void changeCallback(void*) override { ++count; }
};

// A global, because recordCommand is a plain function with nowhere else to put its results. SetUp
// empties it, so commands from one test don't show in the next.
std::vector<std::string> invokedCommands;
void recordCommand(const String& description) { invokedCommands.emplace_back(description.toCString()); }

// Opens a three-track edit in a main window and replaces what would need a user or the desktop:
// the file chooser, the launcher, the menus and the alerts. Tests queue the answer first and click
// afterwards, because the menu or dialogue is answered while the click is still being handled.
struct EditCommandsTest : public ::testing::Test
{
    // Comes first because at() needs it while editItem is being initialised further down. The
    // project, its item and the edit build on one another in the same way, so the order of these
    // members matters.
    testsupport::TempHome home;
    String at(const std::string& relative) const { return String(home.file(relative).c_str()); }
    testsupport::MessagePump pump;
    MainWindow window;
    ProjectPtr project = testsupport::makeTestProject(0x3c, "edit-commands");
    MediaObjectPtr editItem = testsupport::addTestItem(*project, 1, "edit", "Song", at("Song.bvxedit"));
    std::unique_ptr<Edit> edit = std::make_unique<Edit>(editItem);
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;
    platform::launch::RecordingBackend launches;
    testsupport::ScriptedPopupMenus menus;

    void SetUp() override
    {
        auto e = parse("<EDIT><TRACK/><TRACK/><TRACK/></EDIT>");
        edit->restoreFromXml(*e);
        // The window passes button clicks on to its current edit, and only while the edit screen
        // shows, so both must be set.
        window.setCurrentEdit(edit.get());
        window.setEditScreenShowing(true);
        // The former chooser is kept here and put back in TearDown, so other tests are not left
        // with the scripted one.
        previousChooser = filechooser::setBackend(chooser);
        platform::launch::setBackend(&launches);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        invokedCommands.clear();
    }

    void TearDown() override
    {
        // launches is a member and goes away with the fixture, so the launcher must stop using it
        // before that.
        platform::launch::setBackend(nullptr);
        filechooser::setBackend(previousChooser);
        window.getCommandList().clearButtons();
        // The edit is declared after the window and so is destroyed before it. Without this the
        // window would be left pointing to a deleted edit.
        window.setCurrentEdit(nullptr);
        AlertWindow::clearScriptedKeys();
    }

    UserSettings& settings() { return *UserSettings::getInstance(); }

    MenuComp* button(const char* name) { return window.getCommandList().findButton(name); }

    /** Clicks the button as the main window passes it on. */
    void click(const char* name) { edit->commandButtonClicked(name); }
};
} // namespace

TEST_F(EditCommandsTest, TheTwelveButtonsInOrderWithTheirColoursHelpAndCells)
{
    edit->addCommandButtons();
    auto& list = window.getCommandList();
    // A button's column and width are counted in eighths of the list, so 4 eighths of 300 give the
    // 150 pixels checked below.
    list.setBounds(0, 0, 300, 100);

    struct Expected
    {
        const char* name;
        bool yellow;
        const char* help;
        int column, row;
    };
    // Stands in the order of the list's child components, since the loop compares by index. The
    // buttons fill six rows of two, at columns 0 and 4.
    const Expected expected[] = {
        { "undo", false, "undo$undoredo", 0, 0 },
        { "redo", false, "redo$undoredo", 4, 0 },
        { "save<p>", false, "save this edit to disk$saveeditbutton", 0, 1 },
        { "clipboard<p>", false, "standard cut/copy/paste operations", 4, 1 },
        { "import<p>", false, "import a file as a new clip", 0, 2 },
        { "export<p>", false, "renders or exports the edit in various formats$exporteditbutton", 4, 2 },
        { "timecode<p>", true, "change the timecode type being used$timecodemenu", 0, 3 },
        { "click track<p>", true, "change the click-track parameters", 4, 3 },
        { "snapping<p>", true, "options to do with snapping", 0, 4 },
        { "tracks<p>", true, "track-related commands", 4, 4 },
        { "options<p>", true, "miscellaneous options", 0, 5 },
        { "automation<p>", true, "automation options", 4, 5 },
    };

    ASSERT_EQ(list.getNumChildComponents(), 12);
    for (int i = 0; i < 12; ++i)
    {
        auto* b = dynamic_cast<MenuComp*>(list.getChildComponent(i));
        ASSERT_NE(b, nullptr);
        const auto& e = expected[i];
        EXPECT_EQ(b->getName(), e.name);
        EXPECT_EQ(b->getColour(), e.yellow ? SchemeColours::yellowButton : SchemeColours::lightBlueButton) << e.name;
        EXPECT_EQ(b->getTipText(), e.help);
        EXPECT_EQ(b->getColumn(), e.column);
        EXPECT_EQ(b->getRow(), e.row);
        EXPECT_EQ(b->getWidthInEighths(), 4);
        EXPECT_EQ(b->getWidth(), 150);
    }

    // a new edit has nothing to undo or redo
    EXPECT_FALSE(button("undo")->isActive());
    EXPECT_FALSE(button("redo")->isActive());
}

TEST_F(EditCommandsTest, UndoAndRedoButtonsFollowTheShownEditsHistoryOnly)
{
    edit->addCommandButtons();
    int value = 0;

    edit->getUndoManager().perform(new SetNumber(value, 5));
    // The buttons are brought up to date by a message, so they still show the old state until it
    // has been dispatched.
    pump.dispatchPending();
    EXPECT_TRUE(button("undo")->isActive());
    EXPECT_FALSE(button("redo")->isActive());

    click("undo");
    pump.dispatchPending();
    EXPECT_EQ(value, 0);
    // An undo counts as a change to the edit, even though the number is back at its first value.
    EXPECT_TRUE(edit->hasChangedSinceSaved());
    EXPECT_FALSE(button("undo")->isActive());
    EXPECT_TRUE(button("redo")->isActive());

    click("redo");
    pump.dispatchPending();
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(button("undo")->isActive());

    // another open edit that is not shown leaves the buttons alone
    auto other = makeEdit("<EDIT><TRACK/></EDIT>");
    // Leaves the other edit with nothing to undo and something to redo, the reverse of the shown
    // edit. Buttons that followed the wrong edit would therefore both be seen to flip. The number
    // ends at 5 again.
    other->getUndoManager().perform(new SetNumber(value, 7));
    other->getUndoManager().undo();
    pump.dispatchPending();
    EXPECT_TRUE(button("undo")->isActive());
    EXPECT_FALSE(button("redo")->isActive());
}

TEST_F(EditCommandsTest, UndoWithNothingToUndoChangesNoFlagButStillShowsTheSelection)
{
    edit->addCommandButtons();
    SelectionCounter counter;
    window.addListener(&counter);
    // Puts up a bubble so that the test can see the click take it down, even when there is nothing
    // to undo.
    window.showBubbleOverComponentUnderMouse("old tip");

    click("undo");
    pump.dispatchPending();
    EXPECT_FALSE(edit->hasChangedSinceSaved());
    EXPECT_FALSE(edit->hasStateChanged());
    // Showing the selection again sends exactly one notice, although the undo itself did nothing.
    EXPECT_EQ(counter.count, 1);
    EXPECT_TRUE(window.getLastBubbleText().isEmpty());

    // names the edit does not know do nothing at all
    click("clipboard<p>");
    click("no such button");
    pump.dispatchPending();
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(menus.numShown(), 0);
    // The counter is local while the window belongs to the fixture, so it must not stay registered
    // after the test.
    window.removeListener(&counter);
}

TEST_F(EditCommandsTest, TheMainWindowPassesClicksOnlyWhileTheEditScreenShows)
{
    edit->addCommandButtons();
    menus.dismiss();
    // Goes through the button and the main window, unlike click(), which calls the edit directly
    // and would pass by the check on the edit screen.
    button("export<p>")->triggerClick();
    pump.dispatchPending();
    EXPECT_EQ(menus.numShown(), 1);

    // The count of menus stays at 1 afterwards: the button is still there, but its click is no
    // longer passed on.
    window.setEditScreenShowing(false);
    button("export<p>")->triggerClick();
    pump.dispatchPending();
    EXPECT_EQ(menus.numShown(), 1);
}

TEST_F(EditCommandsTest, SaveMenuSavesSavesAsRevertsAndOpensTheFolder)
{
    const File editFile(at("Song.bvxedit"));

    menus.chooseText("save edit");
    click("save<p>");
    EXPECT_EQ(menus.last().texts(),
              (std::vector<std::string> { "save edit<end>[CTRL + S]", "save edit as...", "revert to saved state...",
                                          "open the directory containing \"Song.bvxedit\"" }));
    EXPECT_TRUE(editFile.existsAsFile()) << "an unchanged edit is saved too";

    // the extension typed (or none) becomes the edit file's own
    for (const char* typed : { "song", "other.txt" })
    {
        // "song" has no extension and gets the edit file's own, while in "other.txt" the extension
        // is replaced. Each round also makes the new file the edit's current one.
        chooser->queueSave(home.path(), typed);
        menus.chooseText("save edit as...");
        click("save<p>");
    }
    ASSERT_EQ(chooser->getRequests().size(), 2u);
    EXPECT_EQ(chooser->getRequests()[0].title, "Save as...");
    EXPECT_TRUE(File(at("song.bvxedit")).existsAsFile());
    EXPECT_TRUE(File(at("other.bvxedit")).existsAsFile());
    EXPECT_FALSE(File(at("other.txt")).exists());

    // a cancelled chooser changes nothing
    chooser->queueCancel();
    menus.chooseText("save edit as...");
    click("save<p>");
    // The edit still belongs to the file of the last save that went through, not to the
    // Song.bvxedit it began with.
    EXPECT_EQ(edit->getFile(), File(at("other.bvxedit")));

    // revert asks first; "cancel" keeps the change, "revert" reloads
    edit->ensureNumberOfTracks(5, false);
    // Queued before the click, as the alert waits for an answer inside it. With "cancel" the two
    // added tracks must survive.
    AlertWindow::queueScriptedButton("cancel");
    menus.chooseText("revert to saved state...");
    click("save<p>");
    EXPECT_EQ(edit->getNumTracks(), 5);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Revert");

    AlertWindow::queueScriptedButton("revert");
    menus.chooseText("revert to saved state...");
    click("save<p>");
    // The file was last saved with three tracks, so going back to that number shows that the edit
    // was really loaded again.
    EXPECT_EQ(edit->getNumTracks(), 3);

    // Chosen by id because the item's text holds the file name, which has changed since the menu
    // was first checked.
    menus.chooseId(4);
    click("save<p>");
    ASSERT_EQ(launches.starts.size(), 1u);
    // The launcher is given the folder and not the edit file, so the file itself is not opened.
    EXPECT_EQ(launches.starts[0], (std::vector<std::string> { "xdg-open", home.path() }));
}

TEST_F(EditCommandsTest, ExportTracksAndSnappingMenus)
{
    // the two render dialogues open modally: each takes its scripted escape
    for (const char* text : { "create an audio file...", "create a midi file..." })
    {
        // A modal dialogue would wait for input, so the key has to be queued beforehand. That none
        // is left afterwards shows that the dialogue opened and took it.
        StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
        menus.chooseText(text);
        click("export<p>");
        EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0) << text;
    }
    // the archive item opens the export dialogue for the edit's item
    StandardDialogueBox::queueScriptedButton("cancel");
    menus.chooseText("create an archive of this edit...");
    click("export<p>");
    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);

    auto* table = AcceleratorTable::getInstance();
    // The order matters: the items with ids 1 to 3 are chosen in turn, and the descriptions
    // recorded must come out in this same order.
    const char* const commands[] = { "insert a new track into the edit", "rescale all tracks to fit on-screen",
                                     "set all tracks to the default track height" };
    for (const char* c : commands)
        table->addCommand(c, recordCommand, 0);
    for (int id = 1; id <= 3; ++id)
    {
        menus.chooseId(id);
        click("tracks<p>");
    }
    EXPECT_EQ(invokedCommands, (std::vector<std::string>(std::begin(commands), std::end(commands))));

    // with snapping off, its two sub-items are dimmed and refuse to act
    edit->setSnapToTimecode(false);
    settings().setBool("snapCursor", false);
    // Chooses the item although it is dimmed. The setting must stay false, so the refusal does not
    // depend on the menu alone keeping the user away.
    menus.chooseId(3);
    click("snapping<p>");
    EXPECT_FALSE(menus.last().findId(2)->enabled);
    EXPECT_FALSE(menus.last().findId(3)->enabled);
    EXPECT_FALSE(menus.last().findId(1)->ticked);
    EXPECT_FALSE(settings().getSnapCursor());

    menus.chooseText("enable snapping");
    click("snapping<p>");
    EXPECT_TRUE(edit->isSnapToTimecode());

    // The same choice as before now works, because snapping has been turned on, and the setting is
    // stored as "1".
    menus.chooseId(3);
    click("snapping<p>");
    EXPECT_TRUE(menus.last().findId(3)->enabled);
    EXPECT_TRUE(settings().getSnapCursor());
    EXPECT_EQ(settings().getValue("snapCursor"), "1");

    menus.chooseId(2);
    click("snapping<p>");
    // The setting's value before the toggle is not known here, so the test asks only that what was
    // stored agrees with what the getter reports.
    EXPECT_EQ(settings().getValue("snapToNeighbouringClips"), settings().getSnapToNeighbouringClips() ? "1" : "0");

    // the real dialogue runs; escape closes it
    menus.chooseText("edit groove templates...");
    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
    click("snapping<p>");
    EXPECT_EQ(window.getOpenedDialogues().join("|"), "GrooveTemplateEditor");
    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);
}

TEST_F(EditCommandsTest, ClickTrackMenu)
{
    edit->setClickTrackActive(true);
    // An output that matches no device must not leave the menu without a tick: the default audio
    // output is ticked in its place.
    edit->setClickTrackOutput("a card that was unplugged");
    // Lies between the menu's volumes on purpose. 0.4 is ticked as medium, and choosing medium
    // then sets exactly 0.6.
    edit->setClickTrackLevel(0.4f);
    settings().setValue("countInMode", String());

    menus.chooseText("medium volume");
    click("click track<p>");
    // Refers to the menu as it was shown, before the choice took effect, so its ticks reflect the
    // level 0.4. It is read before another menu opens.
    const auto& shown = menus.last();
    EXPECT_NE(shown.findText("turn off click track"), nullptr);
    EXPECT_EQ(shown.findText("turn on click track"), nullptr);
    EXPECT_TRUE(shown.findText("medium volume")->ticked);
    EXPECT_FALSE(shown.findText("low volume")->ticked);
    EXPECT_TRUE(shown.findText("(default audio output)")->ticked);
    EXPECT_FALSE(shown.findText("(default midi output)")->ticked);
    EXPECT_TRUE(shown.findText("no count-in")->ticked);
    EXPECT_FLOAT_EQ(edit->getClickTrackLevel(), 0.6f);
    // The level is also stored as an application setting, apart from the edit.
    EXPECT_FLOAT_EQ(getAppSetting("lastClickTrackLevel").toFloat(), 0.6f);

    menus.chooseText("use a 2-beat count-in");
    click("click track<p>");
    // The stored number is a mode and not the number of beats: the 2-beat count-in is mode 3.
    EXPECT_EQ(settings().getValue("countInMode"), "3");

    // Drops notices from the earlier steps, so that exactly one is expected for turning the click
    // off.
    ExternalControllerManager::getInstance()->clearReceivedNotifications();
    menus.chooseText("turn off click track");
    click("click track<p>");
    EXPECT_FALSE(edit->isClickTrackActive());
    auto notes = ExternalControllerManager::getInstance()->getReceivedNotifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].operation, "clickChanged");
    EXPECT_FALSE(notes[0].value);

    menus.chooseText("(default midi output)");
    click("click track<p>");
    // The item's text follows the state, so with the click now off the same menu offers to turn it
    // on.
    EXPECT_NE(menus.last().findText("turn on click track"), nullptr);
    EXPECT_EQ(edit->getClickTrackOutput(), "(default midi output)");

    // The values before are kept, so the test checks that each one flips without relying on its
    // default.
    const bool emphasis = edit->isClickEmphasisingBars(), onlyRecording = edit->isClickOnlyWhenRecording();
    menus.chooseId(121);
    click("click track<p>");
    menus.chooseId(122);
    click("click track<p>");
    EXPECT_NE(edit->isClickEmphasisingBars(), emphasis);
    EXPECT_NE(edit->isClickOnlyWhenRecording(), onlyRecording);

    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
    menus.chooseText("change click settings...");
    click("click track<p>");
    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);
    StandardDialogueBox::clearScriptedKeys();

    // ids of outputs that do not exist do nothing
    menus.chooseId(1005);
    click("click track<p>");
    EXPECT_EQ(edit->getClickTrackOutput(), "(default midi output)");
}

TEST_F(EditCommandsTest, OptionsMenuOctavesWheelAndToggles)
{
    struct Case
    {
        const char* octaves;
        const char* ticked;
    };
    // Stored numbers need not equal one of the choices: 3 is shown as 2 octaves and 12 as full
    // scale, and exactly one of the four items is ticked each time.
    for (const auto& c : { Case { "3", "2 octaves" }, Case { "4", "4 octaves" }, Case { "6", "6 octaves" },
                           Case { "12", "full scale" } })
    {
        settings().setValue("midiEditorOctaves", c.octaves);
        // Closes the menu without a choice, as only its ticks are of interest and the setting must
        // stay as it is.
        menus.dismiss();
        click("options<p>");
        for (const char* t : { "2 octaves", "4 octaves", "6 octaves", "full scale" })
            EXPECT_EQ(menus.last().findText(t)->ticked, std::string(t) == c.ticked) << c.octaves << " " << t;
    }

    // full scale resets only the tracks lower than 180 pixels
    settings().setValue("midiEditorOctaves", "2");
    auto* low = edit->getTrack(0);
    auto* tall = edit->getTrack(1);
    low->setHeight(100.0);
    tall->setHeight(200.0);
    // Both tracks take up the 2-octave view first, so that a later change to their proportions can
    // only come from choosing full scale.
    low->resetMidiView();
    tall->resetMidiView();
    const double tallProportion = tall->getMidiVProp();
    menus.chooseText("full scale");
    click("options<p>");
    // Choosing full scale stores 20, although smaller numbers such as 12 are shown as full scale
    // too.
    EXPECT_EQ(settings().getValue("midiEditorOctaves"), "20");
    EXPECT_DOUBLE_EQ(low->getMidiVProp(), 1.0);
    EXPECT_DOUBLE_EQ(tall->getMidiVProp(), tallProportion);

    // the wheel item already ticked changes nothing; the other one switches
    settings().setValue("needShiftMouseWheelToScroll", String());
    menus.chooseText("use wheel for zooming, hold down shift to scroll");
    click("options<p>");
    // Reads with a default of true, so it holds whether the setting was left unset or stored as
    // on.
    EXPECT_TRUE(settings().getBool("needShiftMouseWheelToScroll", true));
    menus.chooseText("use wheel for scrolling, hold down shift to zoom");
    click("options<p>");
    EXPECT_EQ(settings().getValue("needShiftMouseWheelToScroll"), "0");

    // settings with a default of on are stored off by the first toggle
    menus.chooseText("audible trimming");
    click("options<p>");
    EXPECT_EQ(settings().getValue("audibleTrim"), "0");
    menus.chooseText("return cursor to start position when play stops");
    click("options<p>");
    // This setting counts as off while unset, so its first toggle stores "1", the reverse of the
    // one above.
    EXPECT_EQ(settings().getValue("resetCursorOnStop"), "1");
}

TEST_F(EditCommandsTest, ThePreviewSliderStartsAtTheStoredVolumeAndSetsItWithinItsLimits)
{
    // The slider is not linear in decibels: a position v gives 20 * ln(v) + 6, with the natural
    // logarithm. The stored -3 dB must therefore appear as exp((-3 - 6) / 20), about 0.638.
    setAppSetting("previewDb", "-3");
    PreviewVolComp* row = nullptr;
    double startValue = -1.0;
    // The slider is tested inside the hook because the row belongs to the menu and may be gone
    // once the click returns. After that the pointer is only compared with null and not followed.
    PopupMenu::setShowHook([&](const PopupMenu& m) {
        for (int i = 0; i < m.getNumItemsIncludingSeparators(); ++i)
            if (m.getItem(i)->customComp != nullptr)
            {
                row = dynamic_cast<PreviewVolComp*>(m.getItem(i)->customComp);
                EXPECT_EQ(m.getItem(i)->itemId, 3);
            }
        if (row == nullptr)
            return 0;

        startValue = row->getSlider().getValue();
        EXPECT_FLOAT_EQ(row->labelProportion, 0.5f);
        int w = 0, h = 0;
        row->getIdealSize(w, h);
        EXPECT_EQ(w, 230);
        EXPECT_EQ(h, 24);
        row->setBounds(0, 0, w, h);
        // The label takes half of the 230 pixels, so the slider starts at 115 and is 115 wide.
        EXPECT_EQ(row->getSlider().getBounds(), Rectangle(115, 0, 115, 24));
        testsupport::writeComponentToPng(*row, "options-menu-preview-volume");

        row->getSlider().setValue(0.5, true, true);
        // Position 0.5 gives 20 * ln(0.5) + 6, about -7.86 dB. Position 1 would give +6 dB, which
        // the limit brings down to +3.
        EXPECT_NEAR(getPreviewVolumeDb(), 20.0 * std::log(0.5) + 6.0, 0.01);
        row->getSlider().setValue(1.0, true, true);
        EXPECT_FLOAT_EQ(getPreviewVolumeDb(), 3.0f) << "limited to +3 dB";
        return 0;
    });
    click("options<p>");
    // The hook refers to local variables, so it must be removed before the test ends.
    PopupMenu::setShowHook(nullptr);

    ASSERT_NE(row, nullptr);
    EXPECT_NEAR(startValue, std::exp((-3.0 - 6.0) / 20.0), 1e-4);
}

TEST_F(EditCommandsTest, HidingTheEditRecordsItsLengthOnItsItem)
{
    addClip(*edit->getTrack(0), 0.0, 12.5);
    // Takes the new clip's end into the edit's length first, since hiding the edit copies that
    // length to its item.
    edit->updateLength();
    edit->addCommandButtons();
    edit->editHidden();
    EXPECT_NEAR(editItem->getLength(), 12.5, 1e-9);
}

TEST_F(EditCommandsTest, PicturesOfTheCommandListAndTheOpenMenus)
{
    edit->addCommandButtons();
    int value = 0;
    // One performed action makes "undo" active and leaves "redo" without anything to do, so the
    // picture has buttons in both states.
    edit->getUndoManager().perform(new SetNumber(value, 1));
    pump.dispatchPending();
    auto& list = window.getCommandList();
    list.setBounds(0, 0, 320, 240);
    EXPECT_FALSE(testsupport::writeComponentToPng(list, "edit-command-list").empty());
    {
        // each button in its place and colour writes its label, faded on
        // "redo" as there is nothing to redo
        auto picture = testsupport::paintComponent(list);
        ASSERT_NE(picture, nullptr);
        const struct
        {
            const char* name;
            bool yellow, active;
        } buttons[] = { { "undo", false, true },       { "redo", false, false },
                        { "save<p>", false, true },    { "clipboard<p>", false, true },
                        { "import<p>", false, true },  { "export<p>", false, true },
                        { "timecode<p>", true, true }, { "click track<p>", true, true },
                        { "snapping<p>", true, true }, { "tracks<p>", true, true },
                        { "options<p>", true, true },  { "automation<p>", true, true } };
        for (const auto& b : buttons)
        {
            SCOPED_TRACE(b.name);
            auto* button = list.findButton(b.name);
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isVisible());
            const auto at = testsupport::boundsWithin(*button, list);
            // Taken 6 pixels in from the left edge at half height, beside the label, as the
            // background against which the label's pixels are measured.
            const Colour fill = picture->getPixelAt(at.getX() + 6, at.getY() + at.getHeight() / 2);
            const Colour body = b.yellow ? SchemeColours::yellowButton : SchemeColours::lightBlueButton;
            // Looks down a column one pixel wide and is content with the button's colour anywhere
            // in it, within a tolerance of 16, so shading over the height does no harm.
            EXPECT_TRUE(testsupport::regionContainsColour(
                *picture, Rectangle(at.getX() + 6, at.getY() + 4, 1, at.getHeight() - 8), body, 16))
                << std::hex << fill.getARGB();
            // Keeps the measured area clear of the button's ends, so that their outline is not
            // counted as lettering. The smaller of the two margins is used, which leaves room for
            // the label on flat and on narrow buttons.
            const int margin = std::min(at.getHeight() * 2 / 5, at.getWidth() * 3 / 20);
            const Rectangle label(at.getX() + margin, at.getY() + 3, at.getWidth() - 2 * margin - 8,
                                  at.getHeight() - 6);
            // Counts pixels that stand out clearly and, with the lower threshold, those that stand
            // out at all. An active label must have more than 15 clear ones. A faded label must
            // have more than 15 faint ones but fewer than 3 clear ones, so a missing label does
            // not pass for a faded one.
            const int strongInk = testsupport::countPixelsStandingOut(*picture, label, fill, 0.4f);
            const int anyInk = testsupport::countPixelsStandingOut(*picture, label, fill, 0.1f);
            EXPECT_GT(anyInk, 15) << testsupport::describeRegion(*picture, label);
            if (b.active)
            {
                EXPECT_GT(strongInk, 15) << testsupport::describeRegion(*picture, label);
            }
            else
            {
                EXPECT_LT(strongInk, 3) << testsupport::describeRegion(*picture, label);
            }
        }
    }

    std::vector<std::string> written;
    std::string menuFaults; // each menu writes its items, with the ticks they have
    // The hook reads this by reference, so setting it before each click gives that menu's picture
    // its file name.
    const char* name = "";
    PopupMenu::setShowHook([&](const PopupMenu& m) {
        std::unique_ptr<PopupWindow> w(m.createMenuWindow(false));
        EXPECT_NE(w, nullptr);
        if (w != nullptr)
        {
            written.push_back(testsupport::writeComponentToPng(*w, name));
            auto image = testsupport::paintComponent(*w);
            // Faults are gathered as text and compared with the empty string at the end, so a
            // failure shows what was wrong in both menus.
            menuFaults += image == nullptr ? "not painted" : testsupport::checkMenuPicture(*image, *w, *w);
        }
        // Returning 0 chooses nothing, so the edit and its settings stay as they are.
        return 0;
    });
    edit->setClickTrackActive(true);
    name = "click-track-menu";
    click("click track<p>");
    name = "options-menu";
    click("options<p>");
    PopupMenu::setShowHook(nullptr);

    // One picture for each menu. Fewer would mean that a click did not reach the hook.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(menuFaults, "");
    for (const auto& path : written)
        EXPECT_TRUE(File(String(path.c_str())).existsAsFile()) << path;
}

TEST_F(EditCommandsTest, TheImportAndTimecodeButtonsOpenTheirMenus)
{
    for (const char* name : { "import<p>", "timecode<p>" })
    {
        // Counts from the number shown so far, as the menus of both rounds add up.
        const int before = menus.numShown();
        menus.dismiss();
        click(name);
        EXPECT_EQ(menus.numShown(), before + 1) << name;
    }
}
