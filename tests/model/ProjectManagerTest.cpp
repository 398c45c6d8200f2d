/*
 * Tests the project manager against settings and project files kept in a temporary home. The
 * fixture borrows one shared manager, so it reloads the list before a test and clears the
 * selection, the stored list and the scripted alerts after it. A typical test makes files on disk,
 * hands them to loadProject, and then checks the manager's two folders, the settings text or the
 * clipboard. Later tests cover what crosses threads or lifetimes: selecting while a task searches,
 * clips whose project is removed, and shut-down with a project still held.
 */
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "model/ProjectManager.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/XmlParser.h"
#include "misc/Task.h"
#include "model/Clipboard.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/WaitLimit.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace VOKA;

namespace
{
struct ProjectManagerTest : public ::testing::Test
{
    // Declared before folder, because members are initialised in this order and folder takes its
    // path from home.
    testsupport::TempHome home;
    File folder { home.file("projects").c_str() };
    // Borrowed, not owned: the manager outlives the fixture, so whatever a test leaves in it
    // reaches the next test in the same process.
    ProjectManager& pm = *ProjectManager::getInstance();

    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(folder.createDirectory());
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        pm.loadProjectList(); // the new home has no list
    }

    void TearDown() override
    {
        pm.deselectProject();
        // The stored list is emptied before the reload, because loadProjectList rebuilds the
        // folders from this setting. The other way round, the projects of this test would come
        // back.
        setAppSetting("projects", String());
        pm.loadProjectList();
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
    }

    File file(const char* name) const { return folder.getChildFile(name); }

    // A project file on disk, with no live object left behind.
    File makeProjectFile(const char* name)
    {
        const File f(file(name));
        // The sole holder, so the project dies on return and a later loadProject has to build its
        // own from the file. Callers use the file without saving first, so making and dropping a
        // project must be enough to write it.
        ProjectPtr p(new Project(f));
        EXPECT_TRUE(p->isValid());
        return f;
    }
};

TEST_F(ProjectManagerTest, AnEmptyListGivesTwoEmptyRoots)
{
    EXPECT_EQ(pm.getActiveProjects().getNumProjects(), 0);
    EXPECT_EQ(pm.getLibraryProjects().getNumProjects(), 0);
    EXPECT_EQ(pm.getActiveProjects().getName(), String("Active Projects"));
    EXPECT_EQ(pm.getLibraryProjects().getName(), String("Library Projects"));
    // An index past the end and an unknown id both give null, so callers can test the result
    // without checking a count first.
    EXPECT_EQ(pm.getActiveProjects().getProject(0), nullptr);
    EXPECT_EQ(pm.findProjectById(0), nullptr);
    // loadProject does not create a file that is not there; createOrLoadProjectFile does.
    EXPECT_EQ(pm.loadProject(file("missing.brevalune"), true, false), nullptr);
}

TEST_F(ProjectManagerTest, TheListSurvivesARestartAndDropsWhatIsGone)
{
    const File a(makeProjectFile("a.brevalune")), b(makeProjectFile("b.brevalune")),
        lib(makeProjectFile("lib.brevalune"));
    // The second argument stores the list in the settings at once, so no saveProjectList is needed
    // before the text is compared. The third allows alerts, and the optional fourth names the
    // folder, which is otherwise the active one.
    ASSERT_NE(pm.loadProject(a, true, false), nullptr);
    ASSERT_NE(pm.loadProject(b, true, false), nullptr);
    ASSERT_NE(pm.loadProject(lib, true, false, &pm.getLibraryProjects()), nullptr);

    // The active folder comes first, entries keep their loading order, and files are stored by
    // full path.
    const String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <projects><FOLDER name=\"Active Projects\">"
                            "<PROJECT file=\""
                            + a.fullPath + "\"/><PROJECT file=\"" + b.fullPath
                            + "\"/></FOLDER><FOLDER name=\"Library Projects\"><PROJECT file=\"" + lib.fullPath
                            + "\"/></FOLDER></projects>";
    EXPECT_EQ(getAppSetting("projects").trim(), expected) << getAppSetting("projects").toCString();

    // a restart reads the same list back; a file gone since is left out
    ASSERT_TRUE(File(a).deleteFile());
    pm.loadProjectList();
    EXPECT_EQ(pm.getActiveProjects().getNumProjects(), 1);
    // With a gone, b moves up from index 1 to index 0; no gap is left for the lost file.
    EXPECT_EQ(pm.getActiveProjects().getProject(0)->getProjectFile(), b);
    EXPECT_EQ(pm.getLibraryProjects().getNumProjects(), 1);
    // Saving after the reload writes the shortened list, so the dead path is not read again next
    // time.
    pm.saveProjectList();
    EXPECT_FALSE(getAppSetting("projects").contains("a.brevalune"));
}

TEST_F(ProjectManagerTest, OneProjectIdIsListedOnce)
{
    const File a(makeProjectFile("a.brevalune"));
    const File copy(file("copy.brevalune"));
    // The project id is stored in the file, so a byte copy gives two files that claim the same id.
    std::filesystem::copy_file(a.fullPath.toCString(), copy.fullPath.toCString());

    auto first = pm.loadProject(a, false, false);
    ASSERT_NE(first, nullptr);
    // Both the same file and its copy resolve to the object already loaded. With the third
    // argument false this happens without an alert.
    EXPECT_EQ(pm.loadProject(a, false, false), first);
    EXPECT_EQ(pm.loadProject(copy, false, false), first);
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);

    // The answer has to be queued before the call, since the alert is shown and answered inside
    // loadProject.
    AlertWindow::queueScriptedButton("ok");
    EXPECT_EQ(pm.loadProject(copy, false, true), first);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Opening project"));
    EXPECT_EQ(pm.getActiveProjects().getNumProjects(), 1);
}

TEST_F(ProjectManagerTest, RecentProjectsHoldTheNewestEightThatAreNotLoaded)
{
    const File lib(makeProjectFile("lib.brevalune")), act(makeProjectFile("act.brevalune"));
    // Only the load into the active folder enters the recent list; the one into the library folder
    // leaves no trace there.
    pm.loadProject(lib, false, false, &pm.getLibraryProjects());
    EXPECT_FALSE(getAppSetting("recentProjects").contains("lib.brevalune"));
    pm.loadProject(act, false, false);
    EXPECT_TRUE(getAppSetting("recentProjects").contains("act.brevalune"));
    EXPECT_EQ(pm.getRecentProjects(false).size(), 0) << "loaded projects are hidden";

    StringArray stored;
    for (int i = 0; i < 12; ++i)
    {
        const std::string name = "r" + std::to_string(i) + ".brevalune";
        stored.add(makeProjectFile(name.c_str()).fullPath);
    }
    // Entry 10 now names a file that does not exist, inside the range of the newest eight.
    stored.set(10, file("gone.brevalune").fullPath);
    setAppSetting("recentProjects", stored.join(" ; "));
    // The newest eight of r0 to r11 are r4 to r11, and dropping r10 leaves seven. The gone file is
    // thus dropped after the cut to eight; dropped before it, r3 would have moved in. With true
    // the result holds names without their extension, oldest first.
    const StringArray names(pm.getRecentProjects(true));
    EXPECT_EQ(names.join(","), String("r4,r5,r6,r7,r8,r9,r11"));

    // removing the active project puts it back as recent
    pm.removeProject(act);
    EXPECT_EQ(pm.getActiveProjects().getNumProjects(), 0);
    // The setting was overwritten above without act, so the entry can only come from
    // removeProject.
    EXPECT_TRUE(pm.getRecentProjects(true).contains("act"));
}

TEST_F(ProjectManagerTest, OneProjectIsSelectedAndRemovingItDeselects)
{
    const File a(makeProjectFile("a.brevalune")), b(makeProjectFile("b.brevalune"));
    auto pa = pm.loadProject(a, false, false), pb = pm.loadProject(b, false, false);
    pm.setSelectedProject(pa);
    EXPECT_EQ(pm.getSelectedProject(), pa);
    // Selecting also stores the id as text, which restoreLastSelectedProject reads back.
    EXPECT_EQ(getAppSetting("lastSelectedProject"), String(pa->getProjectId()));
    pm.setSelectedProject(pb);
    EXPECT_EQ(pm.getSelectedProject(), pb);

    pm.removeProject(b);
    EXPECT_EQ(pm.getSelectedProject(), nullptr);
    // pb still holds the removed project, so this shows that the folder entry is gone while the
    // object lives.
    EXPECT_EQ(pm.findFolderContainingProject(pb->getProjectId()), nullptr);
    EXPECT_EQ(pm.findFolderContainingProject(pa->getProjectId()), &pm.getActiveProjects());

    // Read before pb is released, because the lookup below needs the id after this last pointer
    // has gone.
    const int removedId = pb->getProjectId();
    pb = nullptr;
    EXPECT_EQ(pm.findProjectById(removedId), nullptr);
    pm.restoreLastSelectedProject();
    EXPECT_EQ(pm.getSelectedProject(), nullptr) << "the removed project is not selected again";
    // Written by hand, so that the restore is also tried with the id of a project that is still
    // listed.
    setAppSetting("lastSelectedProject", String(pa->getProjectId()));
    pm.restoreLastSelectedProject();
    EXPECT_EQ(pm.getSelectedProject(), pa);
}

// A listed project whose id changes can still be removed.
TEST_F(ProjectManagerTest, AnIdChangedAfterListingKeepsTheEntry)
{
    auto p = pm.createOrLoadProjectFile(file("fresh.brevalune"));
    ASSERT_NE(p, nullptr);
    // The entry was made under the old id. Both the lookup by the new id and the removal by file
    // must still reach it, so an entry must not depend on the id it was listed with.
    p->setProjectId(4242);
    EXPECT_EQ(pm.findFolderContainingProject(4242), &pm.getActiveProjects());
    pm.removeProject(p->getProjectFile());
    EXPECT_EQ(pm.getActiveProjects().getNumProjects(), 0);
}

TEST_F(ProjectManagerTest, ExamplesAreFoundOnceAfterAFirstRun)
{
    const File examples(home.file("Library/Brevalune/examples/sub").c_str());
    ASSERT_TRUE(examples.createDirectory());
    {
        // Placed one folder below examples, so the search has to go into subfolders. The inner
        // block destroys the object before the manager looks for the file.
        ProjectPtr e(new Project(examples.getChildFile("ex.brevalune")));
    }
    // This flag starts the search. loadAllProjects lists and selects what it finds, then clears
    // the flag, so the second call below, with an emptied list, does not bring the example back.
    setAppSettingBool("findExamples", true);
    pm.loadAllProjects();
    EXPECT_EQ(pm.getActiveProjects().getNumProjects(), 1);
    EXPECT_NE(pm.getSelectedProject(), nullptr);
    EXPECT_FALSE(getAppSettingBool("findExamples", false));

    pm.deselectProject();
    setAppSetting("projects", String());
    pm.loadAllProjects();
    EXPECT_EQ(pm.getActiveProjects().getNumProjects(), 0);
}
// The window's search looks projects up under the manager's lock while it
// runs on its own thread: selecting must stop it without holding that lock.
TEST_F(ProjectManagerTest, ASelectionDuringABackgroundSearchReturnsAtOnce)
{
    // Made before the window, so it is destroyed after it.
    testsupport::MessagePump pump;
    MainWindow window;
    const File a(makeProjectFile("a.brevalune")), b(makeProjectFile("b.brevalune"));
    auto pa = pm.loadProject(a, false, false);
    ASSERT_NE(pm.loadProject(b, false, false), nullptr);
    pm.setSelectedProject(pa);

    struct Searching : public Task
    {
        ProjectManager& pm;
        int id;
        // Shared by the search thread and the test, hence atomic. It refers to a local of the test
        // and must outlive the task.
        std::atomic<int>& lookups;
        Searching(ProjectManager& m, int i, std::atomic<int>& n) : Task("searching"), pm(m), id(i), lookups(n) {}
        void run() override
        {
            while (!shouldStop())
            {
                (void) pm.findProjectById(id);
                ++lookups;
            }
        }
    };
    std::atomic<int> lookups { 0 };
    window.runTask(new Searching(pm, pa->getProjectId(), lookups), false);
    const auto started = std::chrono::steady_clock::now();
    // Wait until one lookup has been made, so that the selection really meets a running search.
    // The time limit turns a task that never starts into a failure instead of a hang.
    while (lookups.load() == 0
           && std::chrono::steady_clock::now() - started < std::chrono::milliseconds(testsupport::waitLimitMs))
        std::this_thread::yield();
    ASSERT_GT(lookups.load(), 0);

    const auto before = std::chrono::steady_clock::now();
    // If the selection kept the manager's lock while waiting, the task would block in
    // findProjectById and never get back to shouldStop.
    pm.selectProjectFile(b);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    EXPECT_LT(took.count(), 5000);
    ASSERT_NE(pm.getSelectedProject(), nullptr);
    EXPECT_EQ(pm.getSelectedProject()->getProjectFile(), b);
    EXPECT_EQ(window.getCurrentTask(), nullptr) << "the search was stopped";
}
// Clips copied from a project's items lose their source with the project.
TEST_F(ProjectManagerTest, RemovingTheSelectedProjectEmptiesItsClipsOnTheClipboard)
{
    const File a(makeProjectFile("a.brevalune")), b(makeProjectFile("b.brevalune"));
    MediaId fromA, fromB;
    {
        // The pointers live in this inner block, so the test itself keeps neither project alive
        // when they are removed later; just the two ids leave it.
        auto pa = pm.loadProject(a, true, false), pb = pm.loadProject(b, true, false);
        pm.setSelectedProject(pb);
        pm.setSelectedProject(pa);
        pa = pm.getSelectedProject();
        fromA = pa->addItemWithFilePath("x.wav", "wave", "x", "", pa->createNewItemId())->getMediaId();
        ASSERT_TRUE(pa->save());
        // pb lost the selection to pa, so it is opened explicitly before it gets an item.
        pb->open();
        fromB = pb->addItemWithFilePath("y.wav", "wave", "y", "", pb->createNewItemId())->getMediaId();
        ASSERT_TRUE(pb->save());
    }
    auto* clipboard = Clipboard::getInstance();
    clipboard->clear();
    // The clipboard counts a whole CLIPSET as one item and the CLIPs in it as entries: here one
    // item with two entries.
    XmlParser parser("<CLIPSET><CLIP source=\"" + fromA.toString() + "\"/><CLIP source=\"" + fromB.toString()
                     + "\"/></CLIPSET>");
    std::unique_ptr<XmlElement> set(parser.getDocumentElement());
    clipboard->addItem(set.get());
    // A control run: while both projects are listed nothing may go, even though b is not the
    // selected one.
    clipboard->removeClipsWithMissingSources();
    ASSERT_EQ(clipboard->getNumEntries(), 2) << "both sources are listed";

    pm.removeProject(a);
    EXPECT_EQ(pm.getSelectedProject(), nullptr);
    ASSERT_EQ(clipboard->getNumItems(), 1);
    ASSERT_EQ(clipboard->getNumEntries(), 1);
    EXPECT_EQ(clipboard->getItem(0)->getFirstChild()->getAttribute("source"), fromB.toString());

    pm.removeProject(b);
    // Losing its last clip removes the whole set, so no empty item stays behind.
    EXPECT_EQ(clipboard->getNumItems(), 0);
}
} // namespace

// At shut-down the manager goes first; projects still held then must not
// build a second one (which nobody would delete), and the list is kept.
TEST_F(ProjectManagerTest, ShutDownSavesTheListAndBuildsNoSecondManager)
{
    // a fresh process: a fork would inherit locks held by other threads
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child process runs this test from its start, so it makes its own
    // file here.
    const File a(makeProjectFile("a.brevalune"));
    // The exit code tells which step failed: 2 for the load or a list stored too early, 3 for a
    // list not saved by the shut-down, 4 for a second manager or a new entry in the deletion list.
    // _exit skips static destructors and exit handlers, so deleteAll is the one shut-down that is
    // measured.
    EXPECT_EXIT(
        {
            ProjectPtr held = pm.loadProject(a, false, false); // listed, the list not yet stored
            if (held == nullptr || getAppSetting("projects").contains(a.fullPath))
                _exit(2);
            DeletedAtShutdown::deleteAll();
            if (!getAppSetting("projects").contains(a.fullPath))
                _exit(3);
            const int listed = DeletedAtShutdown::getNumListed();
            held = nullptr; // the project goes after its manager
            if (ProjectManager::getInstance() != nullptr || DeletedAtShutdown::getNumListed() != listed)
                _exit(4);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
