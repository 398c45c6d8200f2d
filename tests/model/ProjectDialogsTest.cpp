/*
 * Drives the project manager's dialogues without a user. A test queues its answers first, file
 * choices on the scripted chooser and button names on the alert box, then calls the manager and
 * checks which questions were asked, which alerts or error bubbles came up, what the project lists
 * hold and what is on disk. Chooser backend, alert queues, settings and the manager itself outlive
 * a single test, so the fixture empties or restores them around each one. One separate test covers
 * the order in which files are sorted.
 */
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "model/Clipboard.h"
#include "model/FilenameSorter.h"
#include "model/ProjectManager.h"
#include "library/core/MemoryBlock.h"
#include "model/SimpleFileArchive.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace VOKA;

namespace
{
struct ProjectDialogsTest : public ::testing::Test
{
    // Declaration order matters: home is built before root, which takes its path, and before the
    // window, and is destroyed after them.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    ProjectManager& pm = *ProjectManager::getInstance();
    File root { home.path().c_str() };
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    void SetUp() override
    {
        // The backend replaced here is kept, so that TearDown can put it back for tests that
        // follow in the same process.
        previousChooser = filechooser::setBackend(chooser);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        pm.loadProjectList();
    }

    void TearDown() override
    {
        pm.deselectProject();
        window.deselectAll();
        // The stored list is emptied before it is loaded again; the other way round, the reload
        // would bring this test's projects back into the shared manager.
        setAppSetting("projects", String());
        pm.loadProjectList();
        filechooser::setBackend(previousChooser);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
    }

    File file(const char* relative) const { return root.getChildFile(relative); }
    static std::string path(const File& f) { return f.fullPath.toCString(); }

    // A project file on disk with the given number of items, nothing left open.
    File makeProject(const char* relative, int numItems = 0)
    {
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and so can't
        // be used in a function that returns a File. The local reference to the project ends with
        // the function, so only the saved file is handed on.
        const File f(file(relative));
        EXPECT_TRUE(f.getParentDirectory().createDirectory());
        ProjectPtr p(new Project(f));
        EXPECT_TRUE(p->isValid());
        for (int i = 0; i < numItems; ++i)
            p->createNewEdit();
        EXPECT_TRUE(p->save());
        return f;
    }

    File makeArchive(const char* relative, std::initializer_list<File> members)
    {
        const File a(file(relative));
        // Each member is added relative to its own folder, so no folder names get into the
        // archive: src/media.txt unpacks as out/media.txt, straight into the chosen folder.
        SimpleFileArchive archive(a, SimpleFileArchive::standardTag);
        for (const File& m : members)
            EXPECT_TRUE(archive.addFile(m, m.getParentDirectory(), ArchiveCompression::gzip));
        EXPECT_TRUE(archive.writeIndex());
        return a;
    }

    StringArray libraryOrder()
    {
        StringArray names;
        for (int i = 0; i < pm.getLibraryProjects().getNumProjects(); ++i)
            names.add(pm.getLibraryProjects().getProject(i)->getProjectFile().getFileName());
        return names;
    }

    String lastAlert() const
    {
        // With no alert the text is empty, so a comparison fails plainly instead of asking for
        // alert -1.
        const int n = AlertWindow::getNumScriptedAlertsShown();
        return n == 0 ? String() : AlertWindow::getScriptedAlertShown(n - 1).message;
    }
};

//==============================================================================
TEST(FilenameSorterTest, PlainFilesFirstThenNamesIgnoringCase)
{
    testsupport::TempHome home;
    const File root(home.path().c_str());
    // The entries have to exist on disk, since nothing in a path such as Zdir tells that it is a
    // folder.
    ASSERT_TRUE(root.getChildFile("Zdir").createDirectory());
    ASSERT_TRUE(root.getChildFile("adir").createDirectory());
    for (const char* name : { "b.x", "C.x", "a.x" })
        ASSERT_TRUE(root.getChildFile(name).replaceWithText("x"));

    // sign is the expected sign of comparing a with b. Plain byte order would put C (67) before b
    // (98) and Z (90) before a (97), but here b.x must come before C.x and adir before Zdir.
    struct Case
    {
        const char *a, *b;
        int sign;
    } cases[] = {
        { "a.x", "b.x", -1 },  { "b.x", "C.x", -1 },   { "C.x", "a.x", 1 }, { "Zdir", "a.x", 1 },
        { "b.x", "adir", -1 }, { "adir", "Zdir", -1 }, { "a.x", "a.x", 0 },
    };
    FilenameSorter sorter;
    for (auto& c : cases)
    {
        File a(root.getChildFile(c.a)), b(root.getChildFile(c.b));
        const int r = sorter.compare(&a, &b);
        // Reduces any result to -1, 0 or 1, since only the sign counts: 7 gives 1 - 0 = 1 and -7
        // gives 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

//==============================================================================
TEST_F(ProjectDialogsTest, ANewProjectGetsItsExtensionADefaultEditAndIsSelected)
{
    ASSERT_TRUE(file("songs").createDirectory());
    // Answered without an extension, which the manager has to add to reach songs/tune.brevalune.
    chooser->queueSave(path(file("songs")), "tune");
    ProjectPtr project = pm.createNewProject(file("songs"));

    ASSERT_NE(project, nullptr);
    const File expected(file("songs/tune.brevalune"));
    EXPECT_EQ(project->getProjectFile(), expected);
    EXPECT_TRUE(expected.existsAsFile());
    EXPECT_EQ(pm.getSelectedProject(), project);
    ASSERT_EQ(project->getNumItems(), 1);
    EXPECT_EQ(project->getItem(0)->getType(), String("edit"));
    EXPECT_EQ(project->getItem(0)->getDescription(), String("(created as the default edit for this project)"));
    EXPECT_EQ(getLastPath("projectfile"), expected);

    ASSERT_EQ(chooser->getRequests().size(), 1u);
    EXPECT_EQ(chooser->getRequests()[0].title, "Create new project");
    EXPECT_EQ(chooser->getRequests()[0].mode, filechooser::Mode::saveFile);
    EXPECT_EQ(chooser->getRequests()[0].startLocation, path(file("songs")));

    // saved with its edit, and listed so that it survives a restart
    pm.deselectProject();
    // Rebuilds the list from the stored setting, as a new start would, so the project must have
    // been stored there when it was made.
    pm.loadProjectList();
    ASSERT_EQ(pm.getActiveProjects().getNumProjects(), 1);
    ProjectPtr again = pm.getActiveProjects().getProject(0);
    EXPECT_EQ(again->getProjectFile(), expected);
    again->open();
    EXPECT_EQ(again->getNumItems(), 1);

    // a start folder that is no folder: the last path's place
    chooser->queueCancel();
    EXPECT_EQ(pm.createNewProject(file("nowhere")), nullptr);
    // The folder given doesn't exist, so the chooser starts from the path remembered under
    // projectfile, which is the project made above.
    EXPECT_EQ(chooser->getRequests().back().startLocation, path(expected));
}

TEST_F(ProjectDialogsTest, AnExistingProjectOpensWithoutANewEdit)
{
    const File existing(makeProject("old/old.brevalune", 2));

    // declined: nothing changes
    chooser->queueSave(path(file("old")), "old.brevalune");
    AlertWindow::queueScriptedButton("cancel");
    EXPECT_EQ(pm.createNewProject(File()), nullptr);
    EXPECT_EQ(lastAlert(), String("This file already exists - do you want to open it?"));
    EXPECT_EQ(pm.getActiveProjects().getNumProjects(), 0);

    // The same file as before, this time named without its extension: both spellings must lead to
    // the existing project.
    chooser->queueSave(path(file("old")), "old");
    AlertWindow::queueScriptedButton("open");
    ProjectPtr project = pm.createNewProject(File());
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->getProjectFile(), existing);
    EXPECT_EQ(pm.getSelectedProject(), project);
    // A default edit, as a new project gets, would make this 3.
    EXPECT_EQ(project->getNumItems(), 2);
}

TEST_F(ProjectDialogsTest, RefusedNewProjectsChangeNothing)
{
    // Clashes only once the extension is added: the name chosen below is just taken.
    ASSERT_TRUE(file("taken.brevalune").createDirectory());
    // Nothing can be created below a plain file, so this refusal doesn't depend on the permissions
    // the tests run with.
    ASSERT_TRUE(file("plain").replaceWithText("a file, not a folder"));

    // answer is run just before its case is tried, so that each call finds its own choice in the
    // queue.
    struct Case
    {
        const char* name;
        std::function<void()> answer;
        const char* message; // null: no box at all
    } cases[] = {
        { "cancelled", [&] { chooser->queueCancel(); }, nullptr },
        { "a folder", [&] { chooser->queueSave(path(root), "taken"); },
          "The filename you chose was actually a directory" },
        { "unwritable", [&] { chooser->queueSave(path(file("plain")), "x"); }, "Couldn't write to the file:\n\n" },
    };

    for (auto& c : cases)
    {
        AlertWindow::clearScriptedAlertsShown();
        c.answer();
        if (c.message != nullptr)
            AlertWindow::queueScriptedButton("ok");
        EXPECT_EQ(pm.createNewProject(root), nullptr) << c.name;
        EXPECT_EQ(pm.getActiveProjects().getNumProjects(), 0) << c.name;
        EXPECT_EQ(pm.getSelectedProject(), nullptr) << c.name;
        if (c.message == nullptr)
            EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0) << c.name;
        else
            EXPECT_TRUE(lastAlert().startsWith(c.message)) << c.name << ": " << lastAlert().toCString();
    }
    EXPECT_FALSE(file("plain/x.brevalune").exists());
}

//==============================================================================
TEST_F(ProjectDialogsTest, TheLoadDialogueLoadsProjectsUnpacksArchivesAndIgnoresTheRest)
{
    const File good(makeProject("in/good.brevalune", 1));
    const File broken(file("in/gone.brevalune")); // deleted since it was chosen
    const File text(file("in/notes.txt"));
    ASSERT_TRUE(text.replaceWithText("x"));

    chooser->queuePath(path(good));
    pm.showLoadProjectDialog();
    ASSERT_EQ(chooser->getRequests().size(), 1u);
    EXPECT_EQ(chooser->getRequests()[0].title, "Select a project or archive file to load");
    EXPECT_EQ(chooser->getRequests()[0].patterns, (std::vector<std::string> { "*.brevalune", "*.bvxarch" }));
    ASSERT_NE(pm.getSelectedProject(), nullptr);
    EXPECT_EQ(pm.getSelectedProject()->getProjectFile(), good);
    EXPECT_EQ(getLastPath("projectfile"), good);

    chooser->queuePath(path(broken));
    pm.showLoadProjectDialog();
    EXPECT_EQ(window.getLastErrorBubbleText(), "Couldn't load the project file\n" + broken.fullPath);

    // Counted after the missing project's bubble; the text file and the cancelled dialogue must
    // add none.
    const int bubbles = window.getErrorBubbleTexts().size();
    chooser->queuePath(path(text));
    pm.showLoadProjectDialog();
    chooser->queueCancel();
    pm.showLoadProjectDialog();
    EXPECT_EQ(window.getErrorBubbleTexts().size(), bubbles);
    EXPECT_EQ(pm.getActiveProjects().getNumProjects(), 1);

    // an archive goes on to be unpacked: the next chooser asks for its folder
    const File archive(makeArchive("in/pack.bvxarch", { text }));
    // Two answers for one call: the archive, then a cancel for the folder chooser that unpacking
    // opens.
    chooser->queuePath(path(archive));
    chooser->queueCancel();
    pm.showLoadProjectDialog();
    ASSERT_EQ(chooser->getRequests().size(), 6u);
    EXPECT_EQ(chooser->getRequests()[5].title,
              "Choose a directory into which the archive \"pack.bvxarch\" should be unpacked...");
    EXPECT_EQ(chooser->getRequests()[5].mode, filechooser::Mode::chooseFolder);
}

TEST_F(ProjectDialogsTest, AnUnreadableProjectFileIsNamedInAnAlertAndNeverWritten)
{
    const File damaged(makeProject("in/cut.brevalune", 2));
    std::string bytes;
    {
        MemoryBlock whole;
        ASSERT_TRUE(damaged.readAsData(whole));
        // The first half of the saved bytes, kept to compare the file with at the end.
        bytes.assign((const char*) whole.getData(), (size_t) whole.getSize() / 2); // an interrupted copy
    }
    ASSERT_TRUE(damaged.replaceWithData(bytes.data(), (int) bytes.size()));

    chooser->queuePath(path(damaged));
    AlertWindow::queueScriptedButton("ok");
    pm.showLoadProjectDialog();

    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_TRUE(lastAlert().contains(damaged.fullPath)) << lastAlert().toCString();
    EXPECT_TRUE(lastAlert().contains("could not be read")) << lastAlert().toCString();
    auto project = pm.getSelectedProject();
    // An unreadable project is still selected, but it is read-only and has no items.
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(project->isReadOnly());
    EXPECT_EQ(project->getNumItems(), 0);

    // every road that saves leaves the file as it was
    project->createNewEdit();
    pm.saveAllProjects();
    // Our reference goes before the removal, so that it can't keep the project alive until after
    // the file is read back.
    project = nullptr;
    pm.removeProject(damaged);
    MemoryBlock after;
    ASSERT_TRUE(damaged.readAsData(after));
    EXPECT_EQ(std::string((const char*) after.getData(), (size_t) after.getSize()), bytes);
}

//==============================================================================
TEST_F(ProjectDialogsTest, LibraryFoldersLoadInOneNameOrderAcrossSubFolders)
{
    // Taken folder by folder, b would come before A; sorted as one list, A from the subfolder
    // comes first. The text file must be left out.
    makeProject("lib/b.brevalune");
    makeProject("lib/sub/A.brevalune");
    makeProject("lib/sub/c.brevalune");
    ASSERT_TRUE(file("lib/readme.txt").replaceWithText("x"));

    struct Case
    {
        const char* name;
        const char* answer; // to the recursion question
        const char* order;
    } cases[] = {
        { "recursive", "recursive", "A.brevalune,b.brevalune,c.brevalune" },
        { "this folder only", "just this directory", "b.brevalune" },
        { "cancelled", "cancel", "" },
    };
    for (auto& c : cases)
    {
        // Each case starts from an empty list, or the projects of the case before would still be
        // there.
        setAppSetting("projects", String());
        pm.loadProjectList();
        AlertWindow::clearScriptedAlertsShown();
        // Answers are queued in the order the questions come: how to load, which folder, whether
        // to go into subfolders.
        AlertWindow::queueScriptedButton("search");
        chooser->queuePath(path(file("lib")));
        AlertWindow::queueScriptedButton(c.answer);
        pm.loadLibraryProjects();

        ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 2) << c.name;
        EXPECT_EQ(lastAlert(), String("Do you also want to search all subdirectories recursively?"));
        EXPECT_EQ(libraryOrder().join(","), String(c.order)) << c.name;
        EXPECT_EQ(pm.getActiveProjects().getNumProjects(), 0) << c.name;
        if (libraryOrder().size() > 0)
        {
            // The last project in the list ends up selected. A cancelled search loads none, so
            // there is nothing to compare.
            ASSERT_NE(pm.getSelectedProject(), nullptr) << c.name;
            EXPECT_EQ(pm.getSelectedProject()->getProjectFile().getFileName(),
                      libraryOrder()[libraryOrder().size() - 1]);
        }
    }
    EXPECT_EQ(chooser->getRequests().back().title, "Select a directory to search in");
    EXPECT_TRUE(pm.getRecentProjects(false).isEmpty()) << "library projects are never recent";
}

TEST_F(ProjectDialogsTest, ALibraryFolderWithoutSubFoldersOrASingleFile)
{
    // Made in reverse order of name, so a list in order of creation would fail the check for y
    // before z.
    makeProject("flat/z.brevalune");
    makeProject("flat/y.brevalune");

    AlertWindow::queueScriptedButton("search");
    chooser->queuePath(path(file("flat")));
    pm.loadLibraryProjects();
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1) << "no recursion question";
    EXPECT_EQ(libraryOrder().join(","), String("y.brevalune,z.brevalune"));

    const File single(makeProject("single/s.brevalune"));
    const File broken(file("single/gone.brevalune"));
    AlertWindow::queueScriptedButton("load single file");
    chooser->queuePath(path(single));
    pm.loadLibraryProjects();
    EXPECT_EQ(chooser->getRequests().back().title, "Select a project to load");
    // A single file goes to the end: the list isn't sorted again, or s would come first.
    EXPECT_EQ(libraryOrder().join(","), String("y.brevalune,z.brevalune,s.brevalune"));
    EXPECT_EQ(pm.getSelectedProject()->getProjectFile(), single);

    AlertWindow::queueScriptedButton("load single file");
    chooser->queuePath(path(broken));
    pm.loadLibraryProjects();
    EXPECT_EQ(window.getLastErrorBubbleText(), "Couldn't load the project file\n" + broken.fullPath);

    // cancelled at the first question: no chooser
    const size_t requests = chooser->getRequests().size();
    AlertWindow::queueScriptedButton("cancel");
    pm.loadLibraryProjects();
    EXPECT_EQ(chooser->getRequests().size(), requests);
    // Neither the failed load nor the cancel changes the three projects already listed.
    EXPECT_EQ(libraryOrder().size(), 3);
}

//==============================================================================
TEST_F(ProjectDialogsTest, UnpackingLoadsTheProjectsFromTheLastToTheFirst)
{
    const File first(makeProject("src/first.brevalune", 1));
    const File second(makeProject("src/second.brevalune", 1));
    const File media(file("src/media.txt"));
    ASSERT_TRUE(media.replaceWithText("m"));
    // The text file sits between the projects, to show that it is unpacked but not taken for a
    // project.
    const File archive(makeArchive("pack.bvxarch", { first, media, second }));

    chooser->queuePath(path(file("out")));
    EXPECT_TRUE(pm.unpackArchive(archive));
    EXPECT_EQ(chooser->getRequests()[0].startLocation, path(archive));
    EXPECT_TRUE(file("out/media.txt").existsAsFile());
    ASSERT_EQ(pm.getActiveProjects().getNumProjects(), 2);
    // Loading runs from the end of the archive: second enters the list before first, and first,
    // being loaded last, is the one selected.
    EXPECT_EQ(pm.getActiveProjects().getProject(0)->getProjectFile(), file("out/second.brevalune"));
    EXPECT_EQ(pm.getSelectedProject()->getProjectFile(), file("out/first.brevalune"));
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);

    // the same folder again holds files now: asked first, and declining stops
    ASSERT_TRUE(file("out/media.txt").replaceWithText("edited"));
    chooser->queuePath(path(file("out")));
    AlertWindow::queueScriptedButton("cancel");
    EXPECT_FALSE(pm.unpackArchive(archive));
    EXPECT_EQ(lastAlert(), String("The target directory isn't empty - is it ok to overwrite the files already there?"));
    // Still the edited text; an overwrite would have brought back m.
    EXPECT_EQ(file("out/media.txt").readAsString(), String("edited"));
}

TEST_F(ProjectDialogsTest, UnpackingRefusals)
{
    const File media(file("src/media.txt"));
    ASSERT_TRUE(file("src").createDirectory());
    ASSERT_TRUE(media.replaceWithText("m"));
    const File noProjects(makeArchive("media.bvxarch", { media }));
    const File invalid(file("bad.bvxarch"));
    ASSERT_TRUE(invalid.replaceWithText("BVXA and nothing sensible"));
    // A plain file, so that plain/sub can't be made a folder.
    ASSERT_TRUE(file("plain").replaceWithText("x"));

    // The first case queues no choice, as a bad file is expected to be turned down before a folder
    // is asked for.
    struct Case
    {
        const char* name;
        File archive;
        std::function<void()> answer;
        const char* bubble; // null: none
    } cases[] = {
        { "not an archive", invalid, [] {}, "this file wasn't a valid brevalune archive file" },
        { "chooser cancelled", noProjects, [&] { chooser->queueCancel(); }, nullptr },
        { "folder not made", noProjects, [&] { chooser->queuePath(path(file("plain/sub"))); },
          "Couldn't create this target directory" },
        { "no project files", noProjects, [&] { chooser->queuePath(path(file("media"))); },
          "This archive unpacked ok, but it didn't contain any project files!" },
    };
    for (auto& c : cases)
    {
        // Error bubbles add up over the cases, so a silent case is checked by the count not having
        // changed.
        const int before = window.getErrorBubbleTexts().size();
        c.answer();
        // False even in the last case, where the files are unpacked: success needs at least one
        // project file.
        EXPECT_FALSE(pm.unpackArchive(c.archive)) << c.name;
        if (c.bubble == nullptr)
            EXPECT_EQ(window.getErrorBubbleTexts().size(), before) << c.name;
        else
            EXPECT_EQ(window.getLastErrorBubbleText(), String(c.bubble)) << c.name;
        EXPECT_EQ(pm.getActiveProjects().getNumProjects(), 0) << c.name;
    }
    // the files of an archive without projects stay where they were unpacked
    EXPECT_EQ(file("media/media.txt").readAsString(), String("m"));
}
} // namespace
