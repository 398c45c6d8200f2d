/*
 * Runs the whole application against a scripted display, input and clock and checks its main
 * window: screens, layout, saving, drops, quitting, bubbles, tasks, commands and playback. A
 * fixture makes a project with edit items, starts the application and hands the test its window;
 * the test then acts through the window, the command table or simulated keys and mouse, and drives
 * queued messages and timers with pump. Settings, the transport and the alert script are shared by
 * the process, so tests reset what they change there. A restart goes stop(),
 * DeviceManager::resetForTesting(), start().
 */
#include "tests/misc/AppTestFixture.h"

#include "filters/VolumeAndPanFilter.h"
#include "filters/VolumeComponent.h"
#include "library/core/Logger.h"
#include "library/core/XmlParser.h"
#include "library/gui/BubbleComponent.h"
#include "library/gui/NativeDesktopWindow.h"
#include "misc/ColourScheme.h"
#include "misc/Task.h"
#include "model/Edit.h"
#include "model/Clip.h"
#include "model/ProjectManager.h"
#include "model/Track.h"
#include "misc/Utilities.h"
#include "playback/DeviceManager.h"
#include "playback/TransportControl.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TestSelectables.h"
#include "tests/support/TestProjects.h"
#include "tests/support/WaveEditFixtures.h"
#include "platform/audio/HeadlessAudioBackend.h"
#include "ui/AcceleratorTable.h"
#include "ui/ClipboardContentsComponentHolder.h"
#include "ui/CommandListComponent.h"
#include "ui/DetailComponentHolder.h"
#include "ui/MediaListComponent.h"
#include "ui/ProjectListComponent.h"
#include "ui/SettingsPanel.h"
#include "ui/TabComponent.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TransportComponent.h"
#include "wave/AudioFileCache.h"
#include "wave/WaveInputDevice.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace VOKA;
using shelltest::AppTest;

namespace
{

StringArray one(const String& text)
{
    // Gives filesDropped() its list for a drop of one file, and serves as the expected value when
    // the project list's dropped files are compared.
    StringArray a;
    a.add(text);
    return a;
}

/** The application started on a 1280 x 1024 display, with a project that
    holds an edit item. */
class MainWindowScreens : public AppTest
{
protected:
    // These pointers outlive the application on purpose: TearDown() clears them after the base
    // fixture has ended it, the items before the project they were added to.
    ProjectPtr project;
    MediaObjectPtr editItem, otherEditItem;

    void SetUp() override
    {
        // The base comes first, as the files below are made under home. Project, files and items
        // are all in place before start() runs.
        AppTest::SetUp();
        project = testsupport::makeTestProject(0x62, "window");
        // an edit item opens only when its file is there
        for (const char* name : { "Song.bvxedit", "Other.bvxedit" })
            ASSERT_TRUE(File(home.file(name).c_str()).create());
        // The two items need different ids, here 4 and 5: one test asks the window to close the
        // edit of the second while the first is open.
        editItem = testsupport::addTestItem(*project, 4, "edit", "Song", String(home.file("Song.bvxedit").c_str()));
        otherEditItem =
            testsupport::addTestItem(*project, 5, "edit", "Other", String(home.file("Other.bvxedit").c_str()));
        start();
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use
        // window() without checking for null first.
        ASSERT_NE(mainWindow, nullptr);
    }

    void TearDown() override
    {
        // Both checks are needed. TearDown() also runs after a failed SetUp(), and the quit tests
        // end with mainWindow already null.
        if (app != nullptr && mainWindow != nullptr)
            mainWindow->closeEdit(true, false);
        // The edit is closed while the application still exists; only after that may the
        // application go.
        AppTest::TearDown();
        editItem = nullptr;
        otherEditItem = nullptr;
        project = nullptr;
    }

    // Looks mainWindow up on each call, so it stays right after a stop() and start() have made a
    // new window. It must not be called once a quit has set mainWindow to null.
    MainWindow& window() { return *mainWindow; }

    // Opens the given item, or "Song" when none is given. The assertion leaves only this helper,
    // not the calling test, so a test that could not go on afterwards must wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    void openEdit(MediaObject* item = nullptr)
    {
        (item != nullptr ? item : editItem.get())->openForEditing();
        ASSERT_TRUE(window().isEditScreenShowing());
    }

    void changeEdit()
    {
        // Renaming a track stands for any change by the user. The pending messages are delivered
        // before the edit is asked whether it has changed. An edit must be open, as the result of
        // getCurrentEdit() is used unchecked.
        window().getCurrentEdit()->getTrack(0)->rename("changed");
        pump.dispatchPending();
        ASSERT_TRUE(window().getCurrentEdit()->hasChangedSinceSaved());
    }

    int screenFlagsSet() const
    {
        // Counts the screens that claim to be showing. 1 is the one right answer: 0 means a blank
        // window, 2 or 3 that a screen was not taken down when another came up.
        return int(mainWindow->isProjectsScreenShowing()) + int(mainWindow->isSettingsScreenShowing())
               + int(mainWindow->isEditScreenShowing());
    }

    /** Starts the transport on the shown edit, once the edit's notices are
        through, and fails the test unless it plays: starting is immediate,
        so there is nothing to wait for. */
    void playTheOpenEdit()
    {
        pump.dispatchPending();
        auto* transport = TransportControl::getInstance();
        // play() acts on the transport's own edit, so the test first makes sure that this is the
        // one the window shows.
        ASSERT_EQ(transport->getEdit(), window().getCurrentEdit());
        transport->play();
        ASSERT_TRUE(transport->isPlaying());
    }

    // A missing child fails a comparison instead of crashing the test. With a tolerance of one
    // pixel an x of -1 would still pass for an expected 0, but the width of -1 cannot pass for any
    // of the expected widths.
    static Rectangle boundsOf(Component* c) { return c != nullptr ? c->getBounds() : Rectangle(-1, -1, -1, -1); }
};

Rectangle relative(float x, float y, float w, float h)
{
    // Position and size are rounded separately, as whole pixels of a 1280 x 1024 window. For
    // example x = 0.203125 gives 260 and a width of 0.79375 gives 1016, so the right edge lies at
    // 1276, four pixels from the window's edge.
    const float W = 1280.0f, H = 1024.0f;
    return Rectangle((int) std::lround(x * W), (int) std::lround(y * H), (int) std::lround(w * W),
                     (int) std::lround(h * H));
}

} // namespace

TEST_F(MainWindowScreens, StartsOnTheProjectsScreenFillingTheDisplay)
{
    // Exactly one screen may be up; together with the next line this rules out a second one left
    // showing behind the projects screen.
    EXPECT_EQ(screenFlagsSet(), 1);
    EXPECT_TRUE(window().isProjectsScreenShowing());
    EXPECT_FALSE(window().isResizeable());
    EXPECT_EQ(window().getBounds(), Rectangle(0, 0, 1280, 1024));
    testsupport::writeComponentToPng(window(), "main_window_projects_screen");

    // a resizeable window at the last quit does not carry over
    stop();
    // Written between the two runs, so that the settings are in place before the second start.
    // Without them the second half would only repeat the first.
    setAppSettingBool("windowResizeable", true);
    setAppSettingInt("windowNonMaxW", 900);
    DeviceManager::resetForTesting();
    start();
    EXPECT_FALSE(window().isResizeable());
    EXPECT_EQ(window().getBounds(), Rectangle(0, 0, 1280, 1024));
}

TEST_F(MainWindowScreens, ChildrenAreLaidOutAsProportionsOfTheWindow)
{
    // The tab bar is a fixed 26 pixels high; t is that height as a fraction of the window, so that
    // it can be mixed with the proportions below.
    const float t = 26.0f / 1024.0f;
    const float c = MainWindow::commandListWidth;
    struct Case
    {
        const char* name;
        Component* child;
        Rectangle expected;
    };
    // The rows depend on each other. The properties area begins just right of the command list,
    // whose width is c, and c cancels out of its right edge: 0.796875 of the width, pixel 1020.
    // The clipboard begins at 1028, which leaves a gap of eight pixels whatever c is.
    const Case projectsScreen[] = {
        { "tab bar", window().getTabBar(), Rectangle(0, 0, 1280, 26) },
        { "project list", window().getProjectList(), relative(0.003125f, t, 0.196875f, 0.745f - t) },
        { "media list", window().getMediaList(), relative(0.203125f, t, 0.79375f, 0.745f - t) },
        { "clipboard", window().getClipboardHolder(), relative(0.803125f, 0.748125f, 0.19375f, 0.24875f) },
        { "command list", &window().getCommandList(), relative(0.003125f, 0.748125f, c, 0.24875f) },
        { "properties", window().getDetailComponentHolder(),
          relative(c + 0.00625f, 0.748125f, 0.8f - (c + 0.009375f), 0.24875f) },
    };
    for (const auto& k : projectsScreen)
    {
        SCOPED_TRACE(k.name);
        const Rectangle b = boundsOf(k.child);
        // One pixel of tolerance, since the window may round an edge where this table rounds a
        // width, or the other way round.
        EXPECT_NEAR(b.getX(), k.expected.getX(), 1);
        EXPECT_NEAR(b.getY(), k.expected.getY(), 1);
        EXPECT_NEAR(b.getWidth(), k.expected.getWidth(), 1);
        EXPECT_NEAR(b.getHeight(), k.expected.getHeight(), 1);
    }

    window().showSettingsScreen();
    const Rectangle s = boundsOf(window().getSettingsPanel());
    // The settings panel fills the width and ends a small margin above 0.745 of the height: 762.88
    // - 26 - 3.2 gives 734 pixels once rounded.
    const Rectangle se = relative(0.0f, t, 1.0f, 0.745f - (t + 0.003125f));
    EXPECT_NEAR(s.getY(), se.getY(), 1);
    EXPECT_NEAR(s.getHeight(), se.getHeight(), 1);
    EXPECT_EQ(s.getWidth(), 1280);

    openEdit();
    const Rectangle strip = boundsOf(window().getStripWindow());
    // 0.996875 of 1280 is 1276 pixels for the strip window. The transport starts at 1028, the same
    // left edge as the clipboard on the projects screen.
    EXPECT_NEAR(strip.getWidth(), relative(0, 0, 0.996875f, 0).getWidth(), 1);
    EXPECT_NEAR(boundsOf(window().getTransportComponent()).getX(), relative(0.803125f, 0, 0, 0).getX(), 1);
}

TEST_F(MainWindowScreens, TabsAndButtonsFollowTheScreen)
{
    // Joined into one string, so that the names, their number and their order are checked in a
    // single comparison. An open edit adds a third tab named after its item.
    EXPECT_EQ(window().getTabNames().join("|"), String("projects^|settings^"));
    EXPECT_EQ(window().getSelectedTabName(), String("projects^"));
    for (const char* b : { "new project..", "open project..", "clipboard<p>", "help!<p>" })
        EXPECT_NE(window().findCommandButton(b), nullptr) << b;

    window().tabSelected("settings^");
    EXPECT_TRUE(window().isSettingsScreenShowing());
    EXPECT_EQ(window().getSelectedTabName(), String("settings^"));
    EXPECT_NE(window().findCommandButton("help!<p>"), nullptr);
    // The command list is rebuilt for the screen: the general help button stays, while the
    // projects screen's own commands are gone.
    EXPECT_EQ(window().findCommandButton("new project.."), nullptr);
    EXPECT_EQ(window().getMediaList()->isVisible(), false);
    testsupport::writeComponentToPng(window(), "main_window_settings_screen");

    openEdit();
    EXPECT_EQ(window().getTabNames().join("|"), String("projects^|settings^|Song"));
    EXPECT_EQ(window().getSelectedTabName(), String("Song"));
    EXPECT_EQ(screenFlagsSet(), 1);
    testsupport::writeComponentToPng(window(), "main_window_edit_screen");

    // the projects tab on the projects screen changes nothing
    window().tabSelected("projects^");
    // The selected item is the witness here. Choosing the tab that is already showing must not
    // build the screen again, as that would lose the selection.
    window().select(editItem.get(), false);
    window().tabSelected("projects^");
    EXPECT_EQ(window().getNumSelected(), 1);

    // the edit's tab brings its screen back
    window().tabSelected("Song");
    EXPECT_TRUE(window().isEditScreenShowing());
}

TEST_F(MainWindowScreens, ShowingTheOpenEditsItemReusesTheEdit)
{
    openEdit();
    // The address identifies the loaded edit: finding the same pointer after leaving and returning
    // shows that the file was not loaded a second time.
    Edit* first = window().getCurrentEdit();
    window().showProjectsScreen();
    EXPECT_EQ(window().getCurrentEdit(), first); // leaving the screen keeps the edit open
    // Off the edit screen there is no strip window and so no scale; callers get 0 and must not
    // divide by it.
    EXPECT_EQ(window().getSecondsPerPixel(), 0.0);
    EXPECT_EQ(window().getStripWindow(), nullptr);

    openEdit();
    EXPECT_EQ(window().getCurrentEdit(), first);
    EXPECT_GT(window().getSecondsPerPixel(), 0.0);

    window().showProjectsScreen();
    openEdit(otherEditItem.get());
    EXPECT_NE(window().getCurrentEdit(), nullptr);
    // The edit is recognised by its item and not by its address, because a new Edit could be given
    // the memory of the one just deleted.
    EXPECT_EQ(window().getCurrentEdit()->getProjectItem().get(), otherEditItem.get());
}

TEST_F(MainWindowScreens, ClosingAChangedEditAsksFirst)
{
    // The expected outcome of each answer: whether the edit is closed, and whether its file was
    // written. Only "cancel" leaves it open.
    struct Case
    {
        const char* button;
        bool closed;
        bool saved;
    };
    for (const Case k :
         { Case { "save", true, true }, Case { "discard changes", true, false }, Case { "cancel", false, false } })
    {
        SCOPED_TRACE(k.button);
        openEdit();
        changeEdit();
        AlertWindow::clearScriptedAlertsShown();
        // The button has to be queued before the call, as closeEditAsking() asks and returns the
        // answer's result in one go.
        AlertWindow::queueScriptedButton(k.button);

        EXPECT_EQ(window().closeEditAsking(), k.closed);
        ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
        EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Closing Edit"));
        EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message,
                  String("Do you want to save your changes to \"Song\" before closing it?"));
        EXPECT_EQ(window().getCurrentEdit() == nullptr, k.closed);
        // The edit's file is empty at the start of each round, so a size above zero can only come
        // from a save.
        EXPECT_EQ(File(home.file("Song.bvxedit").c_str()).getSize() > 0, k.saved);
        // After "cancel" the changed edit is still open and would be taken over by the next round.
        window().closeEdit(true, false);
        // back to an empty file: an edit item opens only when its file is there
        ASSERT_TRUE(File(home.file("Song.bvxedit").c_str()).replaceWithData("", 0));
    }

    // without asking, a changed edit is saved
    window().setAskBeforeSaving(false);
    openEdit();
    changeEdit();
    AlertWindow::clearScriptedAlertsShown();
    EXPECT_TRUE(window().closeEditAsking());
    // No button is queued for this part, so a question that came up would be counted here.
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
    EXPECT_TRUE(File(home.file("Song.bvxedit").c_str()).existsAsFile());
}

namespace
{
/** The box of a track's volume filter somewhere under the component, or null. */
VolumeComponent* findVolumeBox(Component& c, const AudioFilter* filter)
{
    // Searches depth first and compares filters by address. A volume box of another track does not
    // end the search: its children and then the remaining siblings are still looked at.
    if (auto* box = dynamic_cast<VolumeComponent*>(&c))
        if (&box->getFilter() == filter)
            return box;
    for (int i = 0; i < c.getNumChildComponents(); ++i)
        if (auto* found = findVolumeBox(*c.getChildComponent(i), filter))
            return found;
    return nullptr;
}

/** The fader position of the first track's volume filter in an edit file, or -1. */
double savedFirstTrackVolume(const File& file)
{
    // An unreadable file gives no document element; the null is carried through both conditionals,
    // so the loop does not run and -1 is returned. The same happens without a TRACK. With several
    // volume filters the first one counts.
    XmlParser parser(file);
    std::unique_ptr<XmlElement> edit(parser.getDocumentElement());
    auto* track = edit != nullptr ? edit->findChildWithTag("TRACK") : nullptr;
    for (auto* f = track != nullptr ? track->getFirstChild() : nullptr; f != nullptr; f = f->getNextSibling())
        if (f->matchesTag("FILTER") && f->getAttribute("type") == "volume")
            return f->getAttributeDouble("volume", -1.0);
    return -1.0;
}
} // namespace

TEST_F(MainWindowScreens, AFaderMovedAloneIsAutoSavedAskedAboutAndSavedWithCtrlS)
{
    // Three different levels are used, -12, -6 and -3 dB, one for each way of saving. The level
    // read back from the file thus tells which of the saves wrote it.
    window().setAutoSaveIntervalMinutes(1);
    openEdit();
    pump.advance(300); // what opening changed is forgiven
    Edit* edit = window().getCurrentEdit();
    ASSERT_FALSE(edit->hasChangedSinceSaved());
    auto* volume = edit->getTrack(0)->getVolumeAndPanFilter();
    VolumeComponent* box = findVolumeBox(window(), volume);
    ASSERT_NE(box, nullptr) << "track 1's volume box is on the edit screen";
    // Goes through the control on screen, as a drag would, rather than setting the filter, and
    // gives the change 20 ms to reach it. The assertion in here leaves only the lambda.
    auto moveFader = [&](float db) {
        box->getControl()->setVolumePosition(dbToVolumeFaderPosition(db));
        pump.advance(20);
        ASSERT_NEAR(volume->getVolumeDb(), db, 1e-3f);
    };

    // auto-saved once due
    moveFader(-12.0f);
    // The auto-save goes to this temporary copy; the edit's own file is first read after ctrl + S
    // below.
    const File copy = Edit::getTemporaryFileFor(edit->getFile());
    // Moves just the clock, to one second past the interval of one minute. The auto-save itself is
    // then called by hand, so its return value can be checked.
    pump.clock().advance(61000);
    EXPECT_TRUE(window().autoSaveIfDue());
    EXPECT_NEAR(savedFirstTrackVolume(copy), dbToVolumeFaderPosition(-12.0f), 1e-5);

    // ctrl + S writes it into the edit's file
    moveFader(-6.0f);
    // Key presses go to the focused component, so without this ctrl + S might not reach the
    // window's commands.
    window().takeKeyboardFocus();
    input.keyPress('s', ModifierKeys::commandModifier);
    EXPECT_NEAR(savedFirstTrackVolume(edit->getFile()), dbToVolumeFaderPosition(-6.0f), 1e-5);
    // The save must also clear the changed state: the question asked further down is then owed to
    // the last fader move alone.
    EXPECT_FALSE(edit->hasChangedSinceSaved());

    // closing asks
    moveFader(-3.0f);
    AlertWindow::clearScriptedAlertsShown();
    AlertWindow::queueScriptedButton("save");
    EXPECT_TRUE(window().closeEditAsking());
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Closing Edit"));
    EXPECT_NEAR(savedFirstTrackVolume(File(home.file("Song.bvxedit").c_str())), dbToVolumeFaderPosition(-3.0f), 1e-5);
}

namespace
{
// What another thread (a search task) read of the project list while the
// window asked about the open edit; -1 before it was asked.
std::atomic<int> projectsListedWhileAsking { -1 };

bool listProjectsFromAnotherThread(const AlertWindow::ScriptedAlert&)
{
    // The reading is done on a second thread because a lock that its owner may take again would
    // let the asking thread through and hide the problem.
    std::thread reader([] {
        Array<int> ids;
        StringArray names;
        ProjectManager::getInstance()->collectListedProjects(ids, names);
        projectsListedWhileAsking = ids.size();
    });
    reader.join(); // never returns while the question holds the manager's lock
    return true;   // dismissed: the edit stays open
}
} // namespace

TEST_F(MainWindowScreens, RemovingTheOpenEditsProjectAsksWithoutHoldingTheProjectList)
{
    auto* manager = ProjectManager::getInstance();
    // The project has to be among the active ones, or there would be nothing for removeProject()
    // to remove.
    manager->getActiveProjects().insertProject(-1, project);
    const File projectFile(project->getProjectFile());
    openEdit();
    changeEdit();

    // The handler is shared by the whole process, so the previous one is kept and put back as soon
    // as the call under test is over.
    const auto before = AlertWindow::getUnansweredAlertHandler();
    AlertWindow::setUnansweredAlertHandler(listProjectsFromAnotherThread);
    // Set back to -1, so that a removal which never asked cannot be mistaken for one that did.
    projectsListedWhileAsking = -1;
    // No button is queued, so the handler above takes the alert and dismisses it. The removal is
    // then abandoned as a whole: edit and project both stay.
    manager->removeProject(projectFile);
    AlertWindow::setUnansweredAlertHandler(before);

    EXPECT_EQ(projectsListedWhileAsking.load(), 1) << "the list as it was, read while the user was asked";
    EXPECT_NE(window().getCurrentEdit(), nullptr) << "not answered: the edit stays";
    EXPECT_NE(manager->findFolderContainingProject(project->getProjectId()), nullptr);

    // The same call again, now with an answer in the queue. Discarding the changes lets the edit
    // close, and the project can go.
    AlertWindow::queueScriptedButton("discard changes");
    manager->removeProject(projectFile);
    EXPECT_EQ(window().getCurrentEdit(), nullptr);
    EXPECT_EQ(manager->findFolderContainingProject(project->getProjectId()), nullptr);
}

TEST_F(MainWindowScreens, AnUnreadableEditFileIsNamedInAnAlertAndLeftUntouched)
{
    // cut off in the middle of an element, as an interrupted copy leaves it
    const String truncated("<?xml version=\"1.0\"?>\n<EDIT appVersion=\"1.5.0\">\n  <TRACK name=\"drums\"");
    const File songFile(home.file("Song.bvxedit").c_str());
    ASSERT_TRUE(songFile.replaceWithText(truncated));
    // Kept as text, to be compared at the very end after the other edit has been closed too.
    const String before(songFile.readAsString());

    // Another edit is open beforehand, so that the test can see whether a failed load costs the
    // user the edit they already had.
    openEdit(otherEditItem.get());
    window().showProjectsScreen();
    Edit* other = window().getCurrentEdit();

    // Begins recording just before the attempt, so that log lines from the start or from the other
    // edit do not count.
    testsupport::LogRecorder log;
    AlertWindow::clearScriptedAlertsShown();
    AlertWindow::queueScriptedButton("ok");
    // Called directly and not through openEdit(), which would fail the test as no edit screen
    // comes up.
    editItem->openForEditing();
    pump.dispatchPending();

    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    const String message(AlertWindow::getScriptedAlertShown(0).message);
    EXPECT_TRUE(message.contains(songFile.fullPath)) << message;
    EXPECT_TRUE(message.contains("could not be read")) << message;
    EXPECT_FALSE(log.contains("! exception")) << "the refusal is no fault";

    // the window stays where it was, with the other edit still open
    EXPECT_TRUE(window().isProjectsScreenShowing());
    EXPECT_FALSE(window().isEditScreenShowing());
    EXPECT_EQ(window().getCurrentEdit(), other);
    EXPECT_EQ(screenFlagsSet(), 1);

    window().closeEdit(true, false);
    EXPECT_EQ(songFile.readAsString(), before);
    // The refused file must not have gained an auto-save copy either, since one would suggest that
    // there was something to recover.
    EXPECT_FALSE(Edit::getTemporaryFileFor(songFile).exists());
}

TEST_F(MainWindowScreens, DroppedFilesGoWhereTheirKindBelongs)
{
    // b.brevalune stays missing: a project file that is there would be
    // opened and selected, and the media drop below needs none selected
    for (const char* name : { "a.wav", "c.bvxarch", "d.bvxedit", "e.txt" })
        writeFile(home.file(name), "x");
    auto path = [this](const char* name) { return String(home.file(name).c_str()); };

    // a project file with a WAV: only the project is opened
    StringArray files;
    // The project file stands first and the WAV second; the list is extended below by an archive,
    // so that all three kinds compete.
    files.add(path("b.brevalune"));
    files.add(path("a.wav"));
    window().showSettingsScreen();
    EXPECT_TRUE(window().filesDropped(files, 0, 0));
    EXPECT_TRUE(window().isProjectsScreenShowing());
    // The project list keeps adding to its dropped files and is not cleared between drops. That is
    // why the archive is looked for at index 1 further down, and why the final count is 2.
    EXPECT_EQ(window().getProjectList()->getDroppedFiles(), one(path("b.brevalune")));
    EXPECT_EQ(window().getMediaList()->getNumItems(), 0);

    // archives win over project files
    files.add(path("c.bvxarch"));
    // The drop now holds a project file, a WAV and an archive. Only the archive is passed on, so
    // it follows directly after the project file of the first drop.
    window().filesDropped(files, 0, 0);
    EXPECT_EQ(window().getProjectList()->getDroppedFiles()[1], path("c.bvxarch"));
    // (it goes on to be unpacked, and this one is no archive)
    EXPECT_EQ(window().getLastErrorBubbleText(), String("this file wasn't a valid brevalune archive file"));

    // WAVs on the settings screen: nothing
    const int bubbles = window().getErrorBubbleTexts().size();
    window().showSettingsScreen();
    EXPECT_TRUE(window().filesDropped(one(path("a.wav")), 0, 0));
    EXPECT_TRUE(window().isSettingsScreenShowing());
    EXPECT_EQ(window().getErrorBubbleTexts().size(), bubbles);

    // WAVs on the projects screen without a shown project: the list says so
    window().showProjectsScreen();
    window().filesDropped(one(path("a.wav")), 0, 0);
    EXPECT_EQ(window().getLastErrorBubbleText(),
              String("Before drag-and-dropping audio files, select a project to which they should be added."));

    // other files are ignored; every drop counts as handled
    EXPECT_TRUE(window().filesDropped(one(path("e.txt")), 0, 0));
    EXPECT_EQ(window().getProjectList()->getDroppedFiles().size(), 2);
}

TEST_F(MainWindowScreens, DropsWhileStartingAreIgnored)
{
    // The fixture has already started the application, so it is ended and started again, this time
    // with a hook in the start-up.
    stop();
    DeviceManager::resetForTesting();
    writeFile(home.file("c.bvxarch"), "x");
    // Starts as false, so the test also fails if start-up never reaches step 6 and the drop is
    // never made.
    bool handled = false;
    env.stepStarting = [&](int step) {
        if (step == 6)
            handled = mainWindow->filesDropped(one(home.file("c.bvxarch").c_str()), 0, 0);
    };
    // Comes after the hook is set and before start(), the same order as in the other tests that
    // step into the start-up.
    useEnvironment();
    start();
    EXPECT_TRUE(handled);
    // The drop counts as handled but leaves no trace; it is not kept for later either.
    EXPECT_EQ(window().getProjectList()->getDroppedFiles().size(), 0);
}

TEST_F(MainWindowScreens, TheResizeableModeKeepsTheWindowReachable)
{
    struct Case
    {
        const char* name;
        Rectangle stored, expected;
    };
    // Stored bounds and what becomes of them. A width of 740 is raised to 750. Far to the left, x
    // becomes 16 - 800 = -784, so that 16 pixels still show at the edge; too low, y becomes 1024 -
    // 16 = 1008. A window larger than the display is cut down to it.
    const Case cases[] = {
        { "inside", Rectangle(100, 80, 900, 700), Rectangle(100, 80, 900, 700) },
        { "beyond the displays", Rectangle(0, 0, 3000, 2000), Rectangle(0, 0, 1280, 1024) },
        { "too narrow", Rectangle(10, 10, 740, 600), Rectangle(10, 10, 750, 600) },
        { "too far left", Rectangle(-2000, 10, 800, 600), Rectangle(16 - 800, 10, 800, 600) },
        { "too low", Rectangle(10, 1100, 800, 600), Rectangle(10, 1024 - 16, 800, 600) },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        // Each case gets an application of its own, with its bounds stored before the start.
        stop();
        DeviceManager::resetForTesting();
        setAppSettingInt("windowNonMaxX", k.stored.getX());
        setAppSettingInt("windowNonMaxY", k.stored.getY());
        setAppSettingInt("windowNonMaxW", k.stored.getWidth());
        setAppSettingInt("windowNonMaxH", k.stored.getHeight());
        start();

        window().setResizeable(true);
        EXPECT_TRUE(window().isResizeable());
        EXPECT_EQ(window().getNonMaximisedBounds(), k.expected);
        EXPECT_EQ(window().getBounds(), k.expected);
        EXPECT_TRUE(getAppSettingBool("windowResizeable", false));

        window().setResizeable(false);
        EXPECT_EQ(window().getBounds(), Rectangle(0, 0, 1280, 1024));
        // Returning to full screen does not overwrite the remembered window with 1280 x 1024. The
        // corrected size is what is stored: 750 for the case that came in with 740.
        EXPECT_EQ(getAppSettingInt("windowNonMaxW", 0), k.expected.getWidth());
    }
}

TEST_F(MainWindowScreens, AWindowManagerEndingFullScreenGivesTheResizeableMode)
{
    auto& windows = input.windows();
    // The native handle is needed because the event is injected below the component, where a real
    // window manager would send it.
    const auto native = window().getPeer()->getNativeWindow();
    // the manager puts the window back at the single pixel it was made as
    windows.injectFullScreenLeft(native, { 0, 0, 1, 1 });
    EXPECT_TRUE(window().isResizeable());
    EXPECT_FALSE(window().getPeer()->isFullScreen());
    // The single pixel reported by the manager is not taken over; the window gets three quarters
    // of the display in each direction instead, 960 x 768.
    const Rectangle resizeable(50, 50, 960, 768);
    EXPECT_EQ(window().getBounds(), resizeable);
    // The native window has to follow the component, or the two would disagree about where the
    // window is.
    EXPECT_EQ(windows.getBounds(native), (platform::window::Bounds { 50, 50, 960, 768 }));
    EXPECT_TRUE(getAppSettingBool("windowResizeable", false));

    // the window's own button goes back to full screen, and the next one to the same window
    input.click(window().getTabBar()->getWindowModeButton(), 5, 5);
    EXPECT_FALSE(window().isResizeable());
    EXPECT_TRUE(window().getPeer()->isFullScreen());
    EXPECT_EQ(window().getBounds(), Rectangle(0, 0, 1280, 1024));
    input.click(window().getTabBar()->getWindowModeButton(), 5, 5);
    // The bounds survive the trip through full screen, so the button switches between the same two
    // states.
    EXPECT_EQ(window().getBounds(), resizeable);
}

TEST_F(MainWindowScreens, AutoSaveWaitsForAQuietEditScreen)
{
    // the stored interval is limited on reading
    stop();
    DeviceManager::resetForTesting();
    // Stored as text and outside the allowed range: 90 minutes are read as 60.
    UserSettings::getInstance()->setValue("autoSaveInterval", "90");
    start();
    EXPECT_EQ(window().getAutoSaveIntervalMinutes(), 60);
    // A value below zero turns auto-saving off, which shows in the timer no longer running.
    window().setAutoSaveIntervalMinutes(-1);
    EXPECT_FALSE(window().isAutoSaveTimerRunning());

    window().setAutoSaveIntervalMinutes(1);
    openEdit();
    changeEdit();
    const File copy = Edit::getTemporaryFileFor(window().getCurrentEdit()->getFile());
    // One second past the interval, so the save is due from here on and each refusal below comes
    // from the condition being tested.
    pump.clock().advance(61000);

    // not while playing, nor off the edit screen, nor with a button held
    ASSERT_NO_FATAL_FAILURE(playTheOpenEdit());
    EXPECT_FALSE(window().autoSaveIfDue());
    // Playback is ended first, as it would otherwise explain the refusals that follow.
    TransportControl::getInstance()->stop(false, false);
    window().showProjectsScreen();
    (void) copy.deleteFile();
    EXPECT_FALSE(window().autoSaveIfDue());
    openEdit();
    changeEdit();
    pump.clock().advance(61000); // leaving the screen wrote the copy: a full interval again
    // Holds the mouse button over the window, as in the middle of a drag; the save has to wait
    // until it is released.
    input.press(window(), 600, 500);
    EXPECT_FALSE(window().autoSaveIfDue());
    input.release(window(), 600, 500);

    testsupport::LogRecorder log;
    EXPECT_TRUE(window().autoSaveIfDue());
    // The copy made on leaving the screen was deleted above, so the file found here comes from a
    // later write.
    EXPECT_TRUE(copy.existsAsFile());
    EXPECT_TRUE(log.contains("autosaving..."));
}

TEST_F(MainWindowScreens, MinimisingStopsTheTransport)
{
    openEdit();
    ASSERT_NO_FATAL_FAILURE(playTheOpenEdit());
    window().setMinimised(true);
    // The effects of minimising are checked after the pending messages have gone through, on the
    // way down and on the way back.
    pump.dispatchPending();
    EXPECT_TRUE(window().isMinimised());
    EXPECT_FALSE(TransportControl::getInstance()->isPlaying());
    window().setMinimised(false);
    pump.dispatchPending();
    EXPECT_FALSE(window().isMinimised());
}

TEST_F(MainWindowScreens, QuitClosesDownOnceAfterItsRequest)
{
    window().requestQuit();
    // Asked twice on purpose: the second request must neither quit again nor write its log lines a
    // second time.
    window().requestQuit();
    EXPECT_NE(mainWindow, nullptr); // carried out by the timer, not in the request
    pump.advance(50);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(numWindowQuits, 1);
    const std::string log = logText();
    EXPECT_NE(log.find("closing down.."), std::string::npos);
    EXPECT_NE(log.find("exiting: "), std::string::npos);
    // The first and the last occurrence are at the same place, so the line stands in the log
    // exactly once.
    EXPECT_EQ(log.find("closing down.."), log.rfind("closing down.."));
}

namespace
{
// The test's application and pump, for the alert handler (a plain function).
BrevaluneApp* appForAlert = nullptr;
testsupport::MessagePump* pumpForAlert = nullptr;
// True while showMessageBox() has not returned yet; the quit action reads it to tell whether it
// runs inside the alert's loop.
bool alertRunning = false;

/** Stands for a kill arriving while nobody answers the alert: the request
    and the time for its timer to come due pass inside the alert's loop. */
bool askToQuitFromOutside(const AlertWindow::ScriptedAlert&)
{
    // The request alone would prove little. Only by advancing the time in here does the quit timer
    // come due while the alert is still on the stack.
    appForAlert->quitRequested();
    pumpForAlert->advance(100);
    return true; // still there: dismissed, so that the test ends either way
}
} // namespace

TEST_F(MainWindowScreens, AQuitFromOutsideDismissesAWaitingDialogueAndQuitsOnceItHasReturned)
{
    bool quitInsideTheAlert = false;
    // Replaces the usual quit action, so the counting has to be done here too. It also notes
    // whether the alert was still running at that moment.
    MainWindow::setQuitActionForTesting([&] {
        ++numWindowQuits;
        quitInsideTheAlert = alertRunning;
    });
    // Set before the handler is installed, as the handler uses both pointers unchecked.
    appForAlert = app.get();
    pumpForAlert = &pump;
    const auto before = AlertWindow::getUnansweredAlertHandler();
    AlertWindow::setUnansweredAlertHandler(askToQuitFromOutside);

    // The flag encloses the call exactly; anything that runs while it is set runs within the
    // message box.
    alertRunning = true;
    AlertWindow::showMessageBox(1, "Waiting", "nobody answers this", "ok");
    alertRunning = false;
    AlertWindow::setUnansweredAlertHandler(before);
    // The timer has already come due inside the alert, yet the quit must have been put off:
    // carrying it out there would destroy the window beneath code that is still running.
    EXPECT_EQ(numWindowQuits, 0) << "no quit inside the alert's loop";
    EXPECT_EQ(Component::getModalComponent(), nullptr);

    pump.advance(50);
    EXPECT_EQ(numWindowQuits, 1);
    EXPECT_FALSE(quitInsideTheAlert);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_TRUE(logHoldsInOrder({ "closing down..", "exiting: " }));
}

namespace
{
/** A task that runs until told to stop. */
class Endless : public Task
{
public:
    // The unnamed namespace matters here: MainWindowQuitTest.cpp has a different class of the same
    // name, and giving both external linkage would break the one-definition rule.
    Endless() : Task("search") {}
    void run() override
    {
        started = true;
        // Ends only when told to, so a quit that waited for the task to finish by itself would
        // never get through. The pause of 1 ms keeps the loop from using up a processor.
        while (!shouldStop())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool> started { false };
};
} // namespace

TEST_F(MainWindowScreens, ABackgroundTaskDoesNotKeepTheUserFromQuitting)
{
    // Made with new and not deleted here, as it has to live on after runTask() returns.
    auto* search = new Endless();
    window().runTask(search, false);
    EXPECT_TRUE(window().isLastTaskInBackground());
    window().requestQuit();
    pump.advance(50);
    // The window is gone although the task never finished its work, and no alert had to be
    // answered for it.
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(numWindowQuits, 1);
}

TEST_F(MainWindowScreens, ACancelledQuitKeepsTheEditAndItsAutoSave)
{
    window().setAutoSaveIntervalMinutes(1);
    openEdit();
    changeEdit();
    // Queued ahead, because the question comes up while the pump runs the quit timer and not
    // within requestQuit().
    AlertWindow::queueScriptedButton("cancel");
    window().requestQuit();
    pump.advance(50);

    ASSERT_NE(mainWindow, nullptr);
    EXPECT_EQ(numWindowQuits, 0);
    EXPECT_NE(window().getCurrentEdit(), nullptr);
    // A quit that stops the auto-save timer before asking would leave the user without auto-saving
    // after "cancel".
    EXPECT_TRUE(window().isAutoSaveTimerRunning());
}

TEST_F(MainWindowScreens, BubblesShowOneAtATime)
{
    auto* target = window().getMediaList();
    // A text of spaces counts as empty, so no bubble is made.
    window().showBubbleMessage(target, 10, 10, "   ", false, false);
    EXPECT_EQ(window().getBubble(), nullptr);

    const String hundred(std::string(100, 'x').c_str());
    window().showBubbleMessage(target, 10, 10, hundred, false, false);
    ASSERT_NE(window().getBubble(), nullptr);
    EXPECT_EQ(window().getLastBubbleDurationMs(), 8200);
    // Here the blank text meets a bubble that is showing, and takes it away.
    window().showBubbleMessageAtCentre(target, "   ");
    EXPECT_EQ(window().getBubble(), nullptr);

    // error bubbles from two threads end in one bubble with the second text
    std::thread other([] { mainWindow->showErrorBubble("first"); });
    // Joining fixes the order, "first" before "second". Neither message has been dispatched when
    // the second bubble is asked for.
    other.join();
    EXPECT_TRUE(showErrorBubbleInMainWindow("second"));
    pump.dispatchPending();
    EXPECT_NE(window().getBubble(), nullptr);
    EXPECT_EQ(window().getLastBubbleText(), String("second"));
}

TEST_F(MainWindowScreens, ServicesAnswerSafelyOffTheEditScreen)
{
    window().setAutoSaveIntervalMinutes(-5);
    // The limited value is what gets stored: -5 becomes 0, which means off, and 75 becomes 60.
    EXPECT_EQ(UserSettings::getInstance()->getValue("autoSaveInterval"), String("0"));
    window().setAutoSaveIntervalMinutes(75);
    EXPECT_EQ(UserSettings::getInstance()->getValue("autoSaveInterval"), String("60"));

    openEdit();
    // True does not mean that something was closed: the id belongs to another item, so there was
    // nothing to do and the open edit stays.
    EXPECT_TRUE(window().closeEditIfItem(otherEditItem->getMediaId(), true));
    EXPECT_NE(window().getCurrentEdit(), nullptr);
    window().showProjectsScreen();
    EXPECT_EQ(window().getSecondsPerPixel(), 0.0);
    EXPECT_EQ(window().getTrackAreaHeight(), 0);

    // MIDI-loss warnings 5 s apart: only the first
    const int before = window().getMidiLossWarningCount();
    for (int i = 0; i < 4; ++i)
    {
        window().showMidiLossWarning(nullptr, nullptr);
        // The calls come at 0, 5, 10 and 15 seconds of the test's clock. Only the first may raise
        // the count, so even the last one still falls within the quiet time.
        pump.clock().advance(5000);
    }
    EXPECT_EQ(window().getMidiLossWarningCount(), before + 1);
}

TEST_F(MainWindowScreens, TheSplashShowsTheVersionWhileStarting)
{
    stop();
    DeviceManager::resetForTesting();
    // Declared outside the hook, which fills them by reference during start(), and compared after
    // the start is over.
    std::unique_ptr<Image> splash;
    String message;
    env.stepStarting = [&](int step) {
        if (step == 7)
        {
            testsupport::writeComponentToPng(*mainWindow, "main_window_splash");
            // Painted within the step, since by the time start() returns the projects screen has
            // replaced the splash.
            splash = testsupport::paintComponent(*mainWindow);
            message = mainWindow->getInitialisingMessage();
        }
    };
    useEnvironment();
    start();
    EXPECT_TRUE(window().isProjectsScreenShowing());

    // The name over the version over what start-up is doing, each centred at
    // its place under the logo.
    ASSERT_NE(splash, nullptr);
    ASSERT_FALSE(message.isEmpty());
    const float w = (float) splash->getWidth(), h = (float) splash->getHeight();
    // The base line that the texts are placed from. For a height of 1024 it is 757, as the
    // fraction is cut off.
    const int line = (int) (h * 0.74f);
    // The expected place of each text. In a window of 1280 x 1024 the name's box begins at y = 727
    // and is 51 high, the version's begins at 808, and the message's at 880, 256 pixels in from
    // the left and 768 wide. The font sizes follow the height but have lower limits for small
    // windows.
    const struct
    {
        String text;
        Font font;
        Colour colour;
        Rectangle box;
        int justification;
    } lines[] = {
        { "Brevalune", Font(std::max(20.0f, h * 0.04f), Font::bold), SchemeColours::menuText,
          Rectangle(0, line - 30, (int) w, (int) (h * 0.05f)), Justification::centred },
        { "Version " + BrevaluneApp::getVersionText(), Font(std::max(9.0f, h * 0.014f), Font::bold),
          Colour(0xff000000u), Rectangle(0, line + (int) (h * 0.05f), (int) w, (int) (h * 0.03f)),
          Justification::horizontallyCentred | Justification::top },
        { message, Font(std::max(10.0f, h * 0.017f), Font::plain), Colour(0xff000000u),
          Rectangle((int) (w * 0.2f), (int) (h * 0.86f), (int) (w * 0.6f), (int) (h * 0.04f)),
          Justification::horizontallyCentred | Justification::top },
    };
    for (const auto& l : lines)
        EXPECT_GT(testsupport::textMatch(*splash, l.text.toCString(), l.font, l.colour, l.box,
                                         Justification(l.justification)),
                  0.9)
            << l.text;

    // The logo stands in the middle above the name, in the menu's text colour.
    const float size = std::min(w * 0.3f, h * 0.4f);
    // Continues the example: the side is the smaller of 384 and 409.6, so 384. The square begins
    // at x = 448 and y = 341 and ends at 725, just above the name's box.
    const Rectangle logo((int) ((w - size) * 0.5f), (int) (h * 0.74f - 32.0f - size), (int) size, (int) size);
    const Colour under = SchemeColours::mainBackground, over = SchemeColours::menuText;
    // Goes three quarters of the way from one colour value to the other, as the logo is drawn
    // partly transparent. From 40 to 200 gives 160, from 200 to 40 gives 80; the sum is done in
    // int, so the falling case works as well.
    auto blend = [](uint8 from, uint8 to) { return (uint8) (from + (to - from) * 3 / 4); };
    const Colour logoColour(blend(under.getRed(), over.getRed()), blend(under.getGreen(), over.getGreen()),
                            blend(under.getBlue(), over.getBlue()));
    // The logo does not fill its square, so a twentieth of the area is enough: 7372 pixels for a
    // side of 384.
    EXPECT_GT(testsupport::countPixelsNear(*splash, logo, logoColour, 6), (int) (size * size / 20))
        << testsupport::describeRegion(*splash, logo);
}

TEST_F(MainWindowScreens, SpacePlaysTheOpenEditAndStopsIt)
{
    openEdit();
    window().takeKeyboardFocus();
    input.keyPress(KeyPress::spaceKey);
    // Checked without pumping first, as starting takes effect within the key press.
    EXPECT_TRUE(TransportControl::getInstance()->isPlaying());
    input.keyPress(KeyPress::spaceKey);
    EXPECT_FALSE(TransportControl::getInstance()->isPlaying());
}

TEST_F(MainWindowScreens, AModalTaskStopsTheTransportButABackgroundOneDoesNot)
{
    struct Probe : public Task
    {
        Probe() : Task("probe") {}
        void run() override { playingWhileRunning = TransportControl::getInstance()->isPlaying(); }
        // Atomic because the task may run on another thread than the one reading the result.
        std::atomic<bool> playingWhileRunning { false };
    };

    openEdit();
    window().takeKeyboardFocus();
    input.keyPress(KeyPress::spaceKey);
    ASSERT_TRUE(TransportControl::getInstance()->isPlaying());

    // Made with new, as it runs on after the call; the test does not touch it again and waits for
    // the window to be idle instead.
    auto* background = new Probe();
    window().runTask(background, false);
    pump.runUntil([&] { return !window().isBusy(); });
    EXPECT_TRUE(TransportControl::getInstance()->isPlaying());

    Probe modal;
    // This one lives on the stack and is read straight after the call, so runTask() must be done
    // with it by the time it returns.
    window().runTask(&modal, true);
    EXPECT_FALSE(modal.playingWhileRunning.load());
    EXPECT_FALSE(TransportControl::getInstance()->isPlaying());
}

namespace
{
/** The open edit with one MIDI clip from 10 s to 22 s on the first of three
    tracks, selected. */
class EditCommands : public MainWindowScreens
{
protected:
    // Both belong to the open edit, so neither may be used once a test has closed it.
    Edit* edit = nullptr;
    Clip* clip = nullptr;

    void SetUp() override
    {
        MainWindowScreens::SetUp();
        openEdit();
        edit = window().getCurrentEdit();
        // Three tracks give the nudge commands somewhere to go, and other tests put a second clip
        // on track 1.
        edit->ensureNumberOfTracks(3, false);
        edit->setMarkIn(10.0);
        edit->setMarkOut(22.0);
        clip = edit->getTrack(0)->insertNewClip("c", "midi", 10.0, 12.0, 0.0, MediaId(), false, false, nullptr);
        ASSERT_NE(clip, nullptr);
        // Brings the edit's length up to date with the new clip; the marker test needs a length
        // above zero.
        edit->updateLength();
        // The commands act on the selection, so the clip is selected before each test begins.
        window().select(clip, false);
        pump.dispatchPending();
    }

    // Finds a command by its description, which must match the table's text exactly. The tests do
    // not look at the result but at the state afterwards.
    bool run(const char* description) { return AcceleratorTable::getInstance()->invokeCommand(description); }
    double cursor() const { return edit->getCursorPosition(); }
};
} // namespace

TEST_F(EditCommands, NumberedMarkersJumpAndToggle)
{
    const double length = edit->getLength();
    ASSERT_GT(length, 0.0);

    run("jump to marker (5)");
    // A marker that was never set stands at a fixed share of the length: number n from 1 to 9 at
    // (n - 1) / 9, and 0 at the end. Marker 5 is at 4/9, which for a length of 22.5 s would be 10
    // s.
    EXPECT_NEAR(cursor(), 4.0 / 9.0 * length, 1e-9);
    run("jump to marker (0)");
    EXPECT_NEAR(cursor(), length, 1e-9);
    run("jump to marker (1)");
    EXPECT_NEAR(cursor(), 0.0, 1e-9);

    TransportControl::getInstance()->setCursorPosition(3.0, false, false);
    bool isSet = false;
    // The command is a switch. With the cursor at 3 s it sets the marker there; given again with
    // the cursor still on the marker, it clears it.
    run("set marker (4)");
    EXPECT_NEAR(edit->getMarker(4, isSet), 3.0, 1e-9);
    EXPECT_TRUE(isSet);
    run("set marker (4)"); // at the cursor: cleared
    edit->getMarker(4, isSet);
    EXPECT_FALSE(isSet);
    run("set marker (4)");
    edit->getMarker(4, isSet);
    EXPECT_TRUE(isSet);

    // The cursor is moved away first, or the jump would have nothing to show.
    TransportControl::getInstance()->setCursorPosition(0.0, false, false);
    run("jump to marker (4)");
    EXPECT_NEAR(cursor(), 3.0, 1e-9);
}

TEST_F(EditCommands, NudgingMovesByGridLinesAndTracks)
{
    // The nudges go by grid lines in both modes, and each round brings the clip back to its start,
    // so the second round begins where the first did.
    for (bool snapping : { false, true })
    {
        SCOPED_TRACE(snapping);
        edit->setSnapToTimecode(snapping);
        const double start = clip->getStart();
        const auto& snap = edit->getSnapType();
        // The small addition matters: rounding up a time that is already on a grid line could give
        // that same line again, and the expected step would be zero.
        const double first = snap.roundTimeUp(start + 0.00001, edit->getTempoSequence());
        const double second = snap.roundTimeUp(first + 0.00001, edit->getTempoSequence());
        run("nudge selected clips right");
        EXPECT_NEAR(clip->getStart(), first, 1e-6);
        run("nudge selected clips right");
        EXPECT_NEAR(clip->getStart(), second, 1e-6);
        EXPECT_GT(second, first);
        run("nudge selected clips left");
        run("nudge selected clips left");
        EXPECT_NEAR(clip->getStart(), start, 1e-6);
    }

    // up from the first track: nothing; down and up again
    run("nudge selected clips up");
    EXPECT_EQ(clip->getTrackIndex(), 0);
    run("nudge selected clips down");
    EXPECT_EQ(clip->getTrackIndex(), 1);
    run("nudge selected clips up");
    EXPECT_EQ(clip->getTrackIndex(), 0);
}

TEST_F(EditCommands, AHeldMomentaryViewGoesBackATapStays)
{
    edit->setViewRange(40.0, 50.0, false);
    TransportControl::getInstance()->setCursorPosition(45.0, false, false);
    // Read back and not taken as 40 and 50, so that the later comparison holds for whatever range
    // the edit really took.
    const double start = edit->getViewStart(), end = edit->getViewEnd();
    auto* command = AcceleratorTable::getInstance()->findCommand("zoom in to show a few seconds around the cursor");
    ASSERT_NE(command, nullptr);
    ASSERT_NE(command->keyStateFunction, nullptr);

    // Calls the key function as the keyboard handling would: once for the key going down, then for
    // its release with the time it was held in milliseconds.
    command->keyStateFunction(command->description, true, 0);
    EXPECT_NEAR(edit->getViewStart(), 40.0, 0.5);
    command->keyStateFunction(command->description, false, 1000); // held: back
    EXPECT_NEAR(edit->getViewStart(), start, 1e-6);
    EXPECT_NEAR(edit->getViewEnd(), end, 1e-6);

    run("zoom out to fit the entire edit on-screen"); // a tap: the view stays
    // The view was at 40 to 50 s, beyond the clip. Showing the whole edit means that it now
    // includes both ends of the clip, 10 and 22 s.
    EXPECT_LT(edit->getViewStart(), 10.0);
    EXPECT_GT(edit->getViewEnd(), 22.0);
}

TEST_F(EditCommands, CommandsThatNeedSomethingSaySo)
{
    // deleting while a mouse button is held does nothing
    input.press(window(), 600, 900);
    run("delete");
    EXPECT_TRUE(edit->containsClip(clip));
    input.release(window(), 600, 900);

    // Emptied first, so that the text read next cannot be an older one.
    window().clearErrorBubbleTexts();
    // One clip is selected, but it is a MIDI clip, so the command finds no audio clip to work on.
    run("launch an external wave editor for the selected clip");
    EXPECT_EQ(window().getLastErrorBubbleText(), String("no audio clips were selected"));
    auto* second = edit->getTrack(1)->insertNewClip("d", "midi", 30.0, 2.0, 0.0, MediaId(), false, false, nullptr);
    ASSERT_NE(second, nullptr);
    // With true the clip joins the selection instead of replacing it, which gives the two items
    // needed for the other message.
    window().select(second, true);
    ASSERT_EQ(window().getNumSelected(), 2);
    run("launch an external wave editor for the selected clip");
    EXPECT_EQ(window().getLastErrorBubbleText(), String("this function won't work if more than one item is selected"));

    // copying project items needs items
    run("copy and paste selected clips directly into current edit");
    EXPECT_EQ(window().getLastErrorBubbleText(),
              String("This function only works if you first select one or more items from a project"));
    // From here on edit, clip and second point to nothing; the rest of the test uses the window
    // alone.
    window().closeEdit(true, false);
    run("copy and paste selected clips directly into current edit");
    EXPECT_EQ(window().getLastErrorBubbleText(), String("This function only works if there's an edit currently open"));

    window().deselectAll();
    run("insert a new midi clip into the selected track");
    EXPECT_EQ(window().getLastErrorBubbleText(),
              String("to add a midi clip, first select the track it should go into."));
}

// What the edit screen selected and shows in the properties area goes with
// the edit when it closes; a new selection afterwards is shown as usual.
TEST_F(EditCommands, ClosingTheEditClearsItsSelectionAndProperties)
{
    // The holder belongs to the window and not to the edit, so the pointer stays good after the
    // edit has closed.
    auto* details = window().getDetailComponentHolder();
    ASSERT_NE(details, nullptr);
    ASSERT_FALSE(details->isShowingNothing());
    ASSERT_TRUE(window().isSelected(clip));

    window().closeEdit(true, false);
    // Checked before any message is dispatched: the panel must not go on referring to a deleted
    // clip until the next turn of the loop.
    EXPECT_TRUE(details->isShowingNothing());
    EXPECT_EQ(window().getNumSelected(), 0);

    window().select(editItem.get(), false);
    pump.dispatchPending();
    EXPECT_FALSE(details->isShowingNothing());
    EXPECT_TRUE(window().isSelected(editItem.get()));
}

// A deleted clip lives on for a while in its strip (and the undo history);
// news of it reaching the strip after the edit, and the clip's old track,
// are gone must not lead back to that track.
TEST_F(EditCommands, ADeletedClipsLingeringStripOutlivesTheEditSafely)
{
    auto* gone = edit->getTrack(1)->insertNewClip("g", "midi", 2.0, 4.0, 0.0, MediaId(), false, false, nullptr);
    ASSERT_NE(gone, nullptr);
    pump.dispatchPending();
    const auto& strips = StripManager::getInstance()->getStrips();
    // Makes sure that the clip really has a strip, as the rest of the test depends on one being
    // left behind.
    ASSERT_TRUE(std::any_of(strips.begin(), strips.end(), [&](StripComponent* s) { return &s->getClip() == gone; }));

    window().select(gone, false);
    run("delete");
    pump.dispatchPending();
    ASSERT_FALSE(edit->getTrack(1)->containsClip(gone));
    // The object still exists after its deletion, which is why it can be asked. Taken off its
    // track, it reports no track and index -1.
    EXPECT_EQ(gone->getTrack(), nullptr);
    EXPECT_EQ(gone->getTrackIndex(), -1);

    gone->setName("renamed"); // its strip hears of it on the next turn of the loop
    // The order is the point: the messages are not dispatched between the renaming and the
    // closing, so the news is still under way when the track disappears.
    window().closeEdit(true, false);
    pump.dispatchPending();
    pump.advance(5000); // the manager deletes strips no holder shows
    pump.dispatchPending();
    EXPECT_EQ(window().getCurrentEdit(), nullptr);
}

namespace
{
/** The application over a headless audio device that this test pumps, with
    a project whose edit item holds one wave clip. */
class PlayingTest : public AppTest
{
protected:
    // Sound moves only when the test calls pump() on this object, so nothing depends on real time
    // or real hardware.
    platform::audio::HeadlessBackend audio;
    platform::audio::Backend* previous = nullptr;
    platform::audio::DeviceId device = 0;
    ProjectPtr project;
    MediaObjectPtr editItem, waveItem;

    void SetUp() override
    {
        AppTest::SetUp();
        platform::audio::DeviceScript script;
        script.name = "Headless Audio";
        script.outputStreams = { 2 };
        script.inputStreams = { 2 };
        script.bufferSize = 512;
        device = audio.addDevice(script);
        // Has to happen before start(), so that the application finds this device. The previous
        // backend is kept for TearDown().
        previous = platform::audio::setBackend(&audio);

        const auto files = testsupport::writeQuietWavFiles(home.path(), 1, 2.0);
        ASSERT_EQ(files.paths.size(), 1u);
        project = testsupport::makeTestProject(0x10, "playing");
        waveItem = testsupport::addTestItem(*project, 1, "wave", "quiet", String(files.paths[0].c_str()));
        // The edit text repeats the values 0x10 and 1 that the project and the wave item were made
        // with; they have to agree for the clip to find its file.
        writeFile(home.file("Song.bvxedit"), testsupport::makeWaveEditText(1, 2.0, 0x10, 1));
        editItem = testsupport::addTestItem(*project, 4, "edit", "Song", String(home.file("Song.bvxedit").c_str()));
        start();
    }

    void TearDown() override
    {
        if (mainWindow != nullptr)
            mainWindow->closeEdit(true, false);
        AppTest::TearDown();
        // The backend is put back only after the application has gone, as until then it may still
        // be using this fixture's device.
        platform::audio::setBackend(previous);
        editItem = nullptr;
        waveItem = nullptr;
        project = nullptr;
    }

    float peakOfCapture()
    {
        // The largest absolute sample over both channels, as a linear value. Silence and an empty
        // capture both give 0.
        float peak = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (float s : audio.getCapturedOutput(device, channel))
                peak = std::max(peak, std::abs(s));
        return peak;
    }
};
} // namespace

TEST_F(PlayingTest, SpaceThroughTheWindowPlaysTheClip)
{
    editItem->openForEditing();
    ASSERT_TRUE(mainWindow->isEditScreenShowing());
    pump.advance(300); // the load's own change and the first graphs settle
    EXPECT_EQ(mainWindow->getTabNames().join("|"), String("projects^|settings^|Song"));
    ASSERT_EQ(mainWindow->getCurrentEdit()->getTrack(0)->getNumClips(), 1);

    audio.captureOutput(device, 44100);
    audio.pump(8);
    EXPECT_EQ(peakOfCapture(), 0.0f); // stopped: silence

    mainWindow->takeKeyboardFocus();
    input.keyPress(KeyPress::spaceKey);
    ASSERT_TRUE(TransportControl::getInstance()->isPlaying());
    // The capture begins anew, so that the silence recorded above is left out.
    audio.captureOutput(device, 44100);
    pump.advance(300); // the transport's ticks build the graph and start the device
    auto* cache = AudioFileCache::getInstance();
    for (int i = 0; i < 80; ++i)
    {
        audio.pump(1);
        // Empties the cache's queue by hand before the next audio is pumped, so the clip's data
        // does not depend on how fast another thread reads the file.
        while (cache->getNumQueuedClientsForTesting() > 0)
            cache->runOnePass();
        pump.dispatchPending();
    }
    const float peak = peakOfCapture();
    // Dividing by 32768 turns a 16-bit sample value into a share of full scale; a peak of 3277
    // would be about 0.1 and allow 0.02 to 0.25. The range leaves room for fader and pan but not
    // for silence or a doubled gain or more.
    EXPECT_GT(peak, 0.2f * testsupport::quietPeakValue / 32768.0f);
    EXPECT_LT(peak, 2.5f * testsupport::quietPeakValue / 32768.0f);

    input.keyPress(KeyPress::spaceKey);
    EXPECT_FALSE(TransportControl::getInstance()->isPlaying());
}

TEST_F(PlayingTest, RecordWhileRecordingOnlyStops)
{
    editItem->openForEditing();
    ASSERT_TRUE(mainWindow->isEditScreenShowing());
    Edit* edit = mainWindow->getCurrentEdit();
    auto* devices = DeviceManager::getInstance();
    // Guards the next line, which uses the first input without a check for null.
    ASSERT_GT(devices->getNumWaveInputs(), 0);
    auto& in = *devices->getWaveInput(0);
    in.setPanelPosition(1.0);
    in.setTargetTrackPosition(edit, 0.5);
    // Sends the recording into the test's own folder, so that no take is left elsewhere.
    in.setPropertyValue("filename", String(home.file("take").c_str()));
    pump.advance(300); // the connection and the graphs it rebuilds settle

    auto* transport = TransportControl::getInstance();
    auto run = [](const char* description) { return AcceleratorTable::getInstance()->invokeCommand(description); };
    run("abort current recording, discard anything recorded, and restart");
    // The command's last word is "restart", but with no recording to abort it must not start one.
    EXPECT_FALSE(transport->isRecording()); // not recording: nothing
    run("record");
    ASSERT_TRUE(transport->isRecording());
    // Lets some audio in, so that the second press ends a recording that is really under way.
    audio.pump(4);
    run("record");
    EXPECT_FALSE(transport->isRecording());
    // The second press ends playback along with the recording and does not begin a new take.
    EXPECT_FALSE(transport->isPlaying());
}

TEST_F(EditCommands, AHeldKeyDrivesItsKeyStateCommandThroughTheWindow)
{
    // The range of 20 s differs from the 10 s that the command shows. As both begin at 40, it is
    // the end, 60 against 50, that tells them apart.
    edit->setViewRange(40.0, 60.0, false);
    TransportControl::getInstance()->setCursorPosition(45.0, false, false);
    window().takeKeyboardFocus();

    // F6 held for a second: ten seconds around the cursor, then back
    input.keyDown(KeyPress::F1Key + 5);
    EXPECT_NEAR(edit->getViewStart(), 40.0, 0.5);
    EXPECT_NEAR(edit->getViewEnd(), 50.0, 0.5);
    // The held time comes from the simulated clock. A second counts as holding, the 100 ms further
    // down as a tap.
    input.wait(1000);
    input.keyUp(KeyPress::F1Key + 5);
    EXPECT_NEAR(edit->getViewStart(), 40.0, 1e-6);
    EXPECT_NEAR(edit->getViewEnd(), 60.0, 1e-6);

    // tapped: the view stays
    input.keyDown(KeyPress::F1Key + 5);
    input.wait(100);
    input.keyUp(KeyPress::F1Key + 5);
    EXPECT_NEAR(edit->getViewEnd(), 50.0, 0.5);
}
