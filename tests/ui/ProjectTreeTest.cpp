/*
 * Tests the tree of projects: what its rows show, what clicks, menus, drags and file drops do to
 * the two top folders, and how the selection reaches the media list and the properties panel. One
 * fixture builds a bare main window and fills the project manager's folders by hand; the other
 * starts the whole application and loads saved projects from disk. A test finds a row by name,
 * acts on it by synthesised mouse input or a direct call, dispatches pending messages and then
 * reads the folders, the rows or the painted pixels. Menus, alerts and file choosers take scripted
 * answers, which must be queued before the action that asks for them. The project manager, the
 * clipboard, the alert script and the chooser backend outlive a single test, so whatever a test or
 * fixture changes in them is put back.
 */
#include "tests/misc/AppTestFixture.h"

#include "library/core/File.h"
#include "library/graphics/Font.h"
#include "library/gui/AlertWindow.h"
#include "library/core/XmlParser.h"
#include "model/Clipboard.h"
#include "model/Project.h"
#include "model/ProjectFolder.h"
#include "model/ProjectManager.h"
#include "model/ExportDialogue.h"
#include "model/SimpleFileArchive.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/support/EventSynthesiser.h"
#include "library/graphics/Colours.h"
#include "misc/ColourScheme.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "tests/support/WaveEditFixtures.h"
#include "ui/ClipboardContentsComponentHolder.h"
#include "ui/DetailComponentHolder.h"
#include "ui/MainWindow.h"
#include "ui/MediaListComponent.h"
#include "ui/MenuComp.h"
#include "ui/ProjectListComponent.h"
#include "ui/ProjectListNode.h"
#include "ui/ProjectListTreeComponent.h"
#include "ui/ProjectTreeView.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"
#include "ui/PropertySet.h"
#include "ui/SearchComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace VOKA;

namespace
{
/** Three saved projects "alpha", "beta" and "gamma" in "Active Projects",
    "lib" in "Library Projects", each with one item; the main window shows
    the projects screen. */
struct ProjectTreeFixture : public ::testing::Test
{
    // The order of these members matters: `input` is built on `pump`, so the pump has to come
    // first. Destruction runs backwards, so the project references go first, then the window,
    // while the pump and the temporary home still exist.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    testsupport::EventSynthesiser input { pump };
    MainWindow window;
    std::vector<ProjectPtr> projects;

    void SetUp() override
    {
        // The scripted answers and the record of alerts are static. Leftovers from an earlier test
        // would answer this test's first alert, or shift counts and indices such as
        // getScriptedAlertShown(0).
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        window.setBounds(0, 0, 1280, 800);
        window.setVisible(true);
        window.addToDesktop(0);
        window.showProjectsScreen();
        auto* pm = ProjectManager::getInstance();
        const char* names[] = { "alpha", "beta", "gamma", "lib" };
        // The position in `names` decides both the id and the folder: "alpha" gets 0x700 and goes
        // to the active folder, while "lib", at p = 3, gets 0x703 and goes to the library. The
        // tests rely on the same order in `projects`, where [0] is "alpha", [1] "beta" and [2]
        // "gamma".
        for (int p = 0; p < 4; ++p)
        {
            ProjectPtr project(makeSavedProject(0x700 + p, names[p]));
            (p < 3 ? pm->getActiveProjects() : pm->getLibraryProjects()).insertProject(-1, project);
            projects.push_back(project);
        }
        // The rebuild makes the tree take up the folders filled above, and the dispatch handles
        // what that posts, so that the rows can be looked up when the test body begins.
        list().rebuild();
        pump.dispatchPending();
    }

    void TearDown() override
    {
        // The selection is dropped before the folders are emptied, so nothing selected refers to a
        // project that is leaving. `projects` still holds its references at this point and lets
        // them go with the fixture.
        window.deselectAll();
        ProjectManager::getInstance()->deselectProject();
        ProjectManager::getInstance()->getActiveProjects().clear();
        ProjectManager::getInstance()->getLibraryProjects().clear();
        list().rebuild();
        AlertWindow::clearScriptedKeys();
        pump.dispatchPending();
    }

    // Builds a project with one item and writes it to <home>/<name>/<name>.brevalune, which gives
    // each project a directory of its own. No kick.wav is written: the item just names the path.
    // The project is put in no folder and not added to `projects`, so the caller decides whether
    // it counts as open. A failed save marks the test as failed, but the project is still
    // returned.
    ProjectPtr makeSavedProject(int id, const String& name)
    {
        const std::string n(name.toCString());
        ProjectPtr project(new Project(File(home.file(n + "/" + n + ".brevalune").c_str())));
        project->setProjectId(id);
        project->setName(name);
        project->addItemWithFilePath("kick.wav", "wave", "kick of " + name, String(), MediaId(1, id));
        EXPECT_TRUE(project->save());
        return project;
    }

    // Brings both folders back to the contents and order that SetUp gave them, using the
    // references kept in `projects`. Projects a test has opened on its own are dropped from the
    // folders by this.
    void resetFolders()
    {
        active().clear();
        library().clear();
        for (size_t p = 0; p < projects.size(); ++p)
            (p < 3 ? active() : library()).insertProject(-1, projects[p]);
        list().rebuild();
        pump.dispatchPending();
    }

    ProjectListComponent& list() { return *window.getProjectList(); }
    ProjectTreeView& tree() { return *list().getTree(); }

    // Lists the rows from top to bottom. A closed folder contributes its own row but none for its
    // projects, so "lib" is absent until the library is opened. Rows whose node is of another type
    // are skipped, in which case an index into the result would no longer be the row number.
    std::vector<std::string> rowNames()
    {
        std::vector<std::string> names;
        for (int r = 0; r < tree().getNumRows(); ++r)
            if (auto* node = dynamic_cast<ProjectListNode*>(tree().getNodeForRow(r)))
                names.push_back(node->getName().toCString());
        return names;
    }

    // Finds the first row component with this name. A project inside a closed folder has no row,
    // so the result is null and the test is marked as failed, but the caller keeps running and
    // must check the pointer before using it. Look rows up again after a rebuild instead of
    // keeping the pointer.
    ProjectListTreeComponent* row(const String& name)
    {
        for (int r = 0; r < tree().getNumRows(); ++r)
            if (auto* c = dynamic_cast<ProjectListTreeComponent*>(tree().getItemComponentForRow(r)))
                if (c->getName() == name)
                    return c;
        ADD_FAILURE() << "no row " << name;
        return nullptr;
    }

    // Reads the order from the folder itself and not from the tree, so a check of where a project
    // went does not depend on the tree having been rebuilt.
    static std::vector<std::string> namesIn(const ProjectFolder& folder)
    {
        std::vector<std::string> names;
        for (int i = 0; i < folder.getNumProjects(); ++i)
            names.push_back(folder.getProject(i)->getName().toCString());
        return names;
    }

    ProjectFolder& active() { return ProjectManager::getInstance()->getActiveProjects(); }
    ProjectFolder& library() { return ProjectManager::getInstance()->getLibraryProjects(); }

    // Clicks at (30, 10) within the row and then dispatches what the click posted. The ASSERT
    // leaves this helper alone, not the calling test. For a right click, a ScriptedPopupMenus must
    // already be in scope with its choice queued, since the menu is answered during the click.
    void clickRow(const String& name, int button = testsupport::EventSynthesiser::left)
    {
        auto* r = row(name);
        ASSERT_NE(r, nullptr);
        input.click(*r, 30, 10, button);
        pump.dispatchPending();
    }
};
} // namespace

TEST_F(ProjectTreeFixture, TwoTopFoldersUnderAHiddenRootWithTheLibraryClosedAtFirst)
{
    EXPECT_FALSE(tree().isRootShown());
    EXPECT_EQ(rowNames(),
              (std::vector<std::string> { "Active Projects", "alpha", "beta", "gamma", "Library Projects" }));

    // Sub-node 0 is the active folder and sub-node 1 the library; other tests use the same indices
    // to open the library. The library's node exists while it is closed, which is why "lib" has no
    // row above although the root has both sub-nodes.
    auto* root = list().getRootNode();
    EXPECT_EQ(root->getNumSubItems(), 2);
    EXPECT_TRUE(root->getSubNode(0)->isOpen());
    EXPECT_FALSE(root->getSubNode(1)->isOpen());

    // opened by the user, the library stays open across a rebuild
    root->getSubNode(1)->setOpen(true, true);
    list().rebuild();
    EXPECT_EQ(rowNames().back(), "lib");

    EXPECT_EQ(row("alpha")->getTipText(), "click to view the items in this project$projecttreeitem");
    EXPECT_EQ(row("Active Projects")->getTipText(), "click to open or create projects$activeprojectsnode");
    EXPECT_EQ(row("Library Projects")->getTipText(), "click to open or create projects$libraryprojectsnode");
}

TEST_F(ProjectTreeFixture, AClickOrARightClickSelectsTheProjectAndShowsItsItemsBeforeAnyMenu)
{
    // The right-click case shows one menu and dismisses it, yet expects the same selection as the
    // left click. The selection therefore can't depend on a menu entry being chosen.
    struct Case
    {
        const char* project;
        int button;
        int menusShown;
    };
    const Case cases[] = { { "beta", testsupport::EventSynthesiser::left, 0 },
                           { "gamma", testsupport::EventSynthesiser::right, 1 } };
    for (const auto& c : cases)
    {
        testsupport::ScriptedPopupMenus menus; // nothing queued: the menu is dismissed
        clickRow(c.project, c.button);
        // For a project row the window's selection holds the project itself, compared here by
        // pointer. For a folder row it holds the tree node, which is why the part after the loop
        // casts to ProjectListNode.
        auto selected = ProjectManager::getInstance()->getSelectedProject();
        ASSERT_NE(selected, nullptr) << c.project;
        EXPECT_EQ(selected->getName(), c.project);
        EXPECT_EQ(window.getNumSelected(), 1);
        EXPECT_EQ(window.getSelected(0), selected.get());
        EXPECT_TRUE(window.isMediaListShowingProject(selected.get())) << c.project;
        EXPECT_EQ(menus.numShown(), c.menusShown) << c.project;
    }

    // a folder row selects its node, whose buttons load and create projects
    clickRow("Active Projects");
    auto* node = dynamic_cast<ProjectListNode*>(window.getSelected(0));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isFolder());
    EXPECT_EQ(node->getSelectableDescription(), "list of open projects");
    const PropertySet set(node->getPropertyList(window.getSelectedItems()));
    ASSERT_EQ(set.getNumProperties(), 2);
    EXPECT_EQ(set.getPropertyName(0), "addproj");
    EXPECT_EQ(set.getPropertyName(1), "newproj");
    // The node gives a text for more names than its property list holds: "closeproj" and
    // "addlibraryproj" have one although the folder lists just "addproj" and "newproj". An unknown
    // name such as "other" gives an empty string.
    const std::pair<const char*, const char*> texts[] = { { "addproj", "load a project or archive.." },
                                                          { "newproj", "create a new project.." },
                                                          { "closeproj", "remove this project from the list" },
                                                          { "addlibraryproj", "load a library project.." },
                                                          { "other", "" } };
    for (const auto& t : texts)
        EXPECT_EQ(node->getPropertyValue(t.first), t.second) << t.first;
}

TEST_F(ProjectTreeFixture, EachRowKindHasItsOwnMenu)
{
    // a project closed earlier is offered again from the active folder's menu
    ProjectPtr old(makeSavedProject(0x7A0, "old song"));
    // The file is copied out before the project is released, because it is needed later to find
    // the reopened project. With `old` set to null the project lives on as a file on disk and an
    // entry among the recent projects, and is in neither folder.
    const File oldFile(old->getProjectFile());
    auto* pm = ProjectManager::getInstance();
    pm->addToRecentProjects(oldFile);
    old = nullptr;
    // "lib" needs a visible row to be clicked, so the library is opened before the cases run.
    list().getRootNode()->getSubNode(1)->setOpen(true, true);

    // `texts` holds the entries of the menu itself, in order. "load recent project" stands there
    // without what lies under it: "old song" is not in the expected list, although findText finds
    // it further down.
    struct Case
    {
        const char* row;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        { "Active Projects",
          { "load a project or archive...", "load recent project", "create a new project...",
            "close all projects in this folder" } },
        { "Library Projects", { "add some projects to this folder...", "close all projects in this folder" } },
        { "alpha", { "unpack an archive into this project...", "close this project", "close all active projects" } },
        { "lib", { "unpack an archive into this project...", "close this project", "close all active projects" } },
    };
    for (const auto& c : cases)
    {
        testsupport::ScriptedPopupMenus menus;
        clickRow(c.row, testsupport::EventSynthesiser::right);
        ASSERT_EQ(menus.numShown(), 1) << c.row;
        EXPECT_EQ(menus.last().texts(), c.texts) << c.row;
    }

    {
        // Choosing the recent entry loads the project from its file and appends it to the active
        // folder, so it comes after "gamma".
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("old song");
        clickRow("Active Projects", testsupport::EventSynthesiser::right);
        ASSERT_NE(menus.last().findText("old song"), nullptr);
        EXPECT_EQ(menus.last().findText("old song")->id, 100);
        EXPECT_NE(pm->findProjectByFile(oldFile), nullptr) << "the recent project is open again";
        EXPECT_EQ(namesIn(active()).back(), "old song");
    }
    {
        // This step builds on the one before: "old song" is open by now, so closing "beta" leaves
        // three active projects. "lib" appears among the rows because the library was opened
        // above.
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("close this project");
        clickRow("beta", testsupport::EventSynthesiser::right);
        EXPECT_EQ(namesIn(active()), (std::vector<std::string> { "alpha", "gamma", "old song" }));
        EXPECT_EQ(rowNames(), (std::vector<std::string> { "Active Projects", "alpha", "gamma", "old song",
                                                          "Library Projects", "lib" }));
    }
}

TEST_F(ProjectTreeFixture, ClosingAllProjectsAsksFirstAndAProjectRowClosesItsOwnFolder)
{
    // cancelled: nothing closes
    {
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("close all projects in this folder");
        // The answer is queued before the click because the question comes up while the menu
        // choice is being handled. SetUp cleared the record of alerts, so a count of 1 means that
        // this click asked exactly once.
        AlertWindow::queueScriptedButton("cancel");
        clickRow("Active Projects", testsupport::EventSynthesiser::right);
        ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
        const auto alert = AlertWindow::getScriptedAlertShown(0);
        EXPECT_EQ(alert.title, "Close Projects");
        EXPECT_EQ(alert.message, "Are you sure you want to close all these projects?");
        EXPECT_EQ(alert.buttonTexts.size(), 2);
        EXPECT_EQ(alert.buttonTexts[0], "close");
        EXPECT_EQ(namesIn(active()).size(), 3u);
    }

    // on a project of the library, "close all active projects" closes the
    // projects of the library folder, which holds it, and no other
    list().getRootNode()->getSubNode(1)->setOpen(true, true);
    {
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("close all active projects");
        AlertWindow::queueScriptedButton("close");
        clickRow("lib", testsupport::EventSynthesiser::right);
        EXPECT_EQ(library().getNumProjects(), 0);
        EXPECT_EQ(namesIn(active()), (std::vector<std::string> { "alpha", "beta", "gamma" }));
    }
    {
        // The same menu text now acts on the active folder, since that is the one holding "beta".
        // The library was emptied by the step before, so just the two folder rows remain.
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("close all active projects");
        AlertWindow::queueScriptedButton("close");
        clickRow("beta", testsupport::EventSynthesiser::right);
        EXPECT_EQ(active().getNumProjects(), 0);
        EXPECT_EQ(rowNames(), (std::vector<std::string> { "Active Projects", "Library Projects" }));
    }
}

TEST_F(ProjectTreeFixture, DraggedProjectsMoveAsTheDropPointSays)
{
    // `upperHalf` says which half of the target row the pointer is in: the upper half means before
    // the target, the lower half after it. The two expected lists are the folders' complete
    // contents after the drop.
    struct Case
    {
        const char* dragged;
        const char* target;
        bool upperHalf;
        std::vector<std::string> activeAfter;
        std::vector<std::string> libraryAfter;
    };
    const std::vector<std::string> unchanged { "alpha", "beta", "gamma" };
    // Drops that lead back to the same place must change nothing: "beta" below "alpha" is where it
    // already stands. Dropping "alpha" below "gamma" shows the shift caused by the move: once
    // "alpha" has left slot 0, the place after "gamma" is slot 2 of the remaining list, giving
    // beta, gamma, alpha. A drop on a folder row puts the project first in that folder, so "beta"
    // lands ahead of "lib".
    const Case cases[] = {
        { "beta", "alpha", false, unchanged, { "lib" } },
        { "beta", "beta", false, unchanged, { "lib" } },
        { "beta", "beta", true, unchanged, { "lib" } },
        { "beta", "alpha", true, { "beta", "alpha", "gamma" }, { "lib" } },
        { "alpha", "gamma", false, { "beta", "gamma", "alpha" }, { "lib" } },
        { "gamma", "Active Projects", true, { "gamma", "alpha", "beta" }, { "lib" } },
        { "beta", "Library Projects", false, { "alpha", "gamma" }, { "beta", "lib" } },
    };
    for (const auto& c : cases)
    {
        resetFolders(); // every case starts from the same order
        auto* source = row(c.dragged);
        auto* target = row(c.target);
        ASSERT_TRUE(source != nullptr && target != nullptr);
        // Two pixels from the top or bottom edge lies clearly within the wanted half, whatever the
        // row's height.
        const int y = c.upperHalf ? 2 : target->getHeight() - 2;
        // The drag has to enter the row before the drop, because entering sets the mark that the
        // drop acts on; a drop on an unmarked row moves nothing. The check that follows covers the
        // lower-half cases and passes trivially for the others.
        target->itemDragEnter("project", source, 10, y);
        EXPECT_TRUE(c.upperHalf || target->isDropBelow());
        target->itemDropped("project", source, 10, y);
        pump.dispatchPending();
        EXPECT_EQ(namesIn(active()), c.activeAfter) << c.dragged << " on " << c.target;
        EXPECT_EQ(namesIn(library()), c.libraryAfter) << c.dragged << " on " << c.target;
    }
}

TEST_F(ProjectTreeFixture, AFolderRowMarksTheWholeRowAndOtherDragsAreRefused)
{
    // A folder row can't take a project above or below itself, so a project dragged over it sets
    // both marks at once, and leaving the row must clear both.
    auto* folder = row("Active Projects");
    auto* project = row("alpha");
    folder->itemDragMove("project", project, 10, 15);
    EXPECT_TRUE(folder->isDropAbove() && folder->isDropBelow());
    folder->itemDragExit("project", project);
    EXPECT_FALSE(folder->isDropAbove() || folder->isDropBelow());

    // The row judges a drag by its description: "media clip" sets no mark, although y = 2 would
    // mark the upper edge for a "project" drag.
    project->itemDragMove("media clip", folder, 10, 2);
    EXPECT_FALSE(project->isDropAbove() || project->isDropBelow());
    // a drop with no mark moves nothing
    project->itemDropped("media clip", row("gamma"), 10, 2);
    EXPECT_EQ(namesIn(active()), (std::vector<std::string> { "alpha", "beta", "gamma" }));
}

TEST_F(ProjectTreeFixture, AMouseDragOfAProjectRowStartsAProjectDrag)
{
    auto* r = row("beta");
    ASSERT_NE(r, nullptr);
    // From the press at (20, 10), the point (23, 12) is about 3.6 pixels away, which still counts
    // as a click. The point (20, 30) is 20 pixels away and starts the drag.
    input.press(*r, 20, 10);
    input.dragTo(*r, 23, 12);
    EXPECT_FALSE(window.isDragAndDropActive()) << "within 5 pixels";
    input.dragTo(*r, 20, 30);
    EXPECT_TRUE(window.isDragAndDropActive());
    EXPECT_EQ(window.getCurrentDragDescription(), "project");
    // The button is released and time is allowed to pass, so that the drag is finished before
    // TearDown empties the folders.
    input.releaseAtScreen(input.screenX(*r, 20), input.screenY(*r, 30));
    input.wait(100);
}

TEST_F(ProjectTreeFixture, DroppedFilesAreImportedOnlyIntoAProjectRow)
{
    ASSERT_TRUE(File(home.file("drop").c_str()).createDirectory());
    const std::string wav = home.file("drop/snare.wav");
    ASSERT_TRUE(testsupport::writeWav16(wav, std::vector<std::int16_t>(200, 0), 44100.0));
    const std::string text = home.file("drop/notes.txt");
    ASSERT_TRUE(File(text.c_str()).replaceWithText("hello"));
    // `both` pairs a wave file with a text file, and the drop further down adds exactly one item:
    // the text file is passed over without spoiling the import. A list with nothing importable in
    // it makes filesDropped return false.
    StringArray both;
    both.add(wav.c_str());
    StringArray textOnly;
    textOnly.add(text.c_str());

    auto& beta = *projects[1];
    const int before = beta.getNumItems();
    // The refused drops run first, so `before` still holds when the accepted drop is counted.
    EXPECT_FALSE(row("Active Projects")->filesDropped(both, 10, 5));
    EXPECT_FALSE(row("beta")->filesDropped(textOnly, 10, 5));
    EXPECT_EQ(beta.getNumItems(), before);

    EXPECT_TRUE(row("beta")->filesDropped(both, 10, 5));
    pump.dispatchPending();
    EXPECT_EQ(beta.getNumItems(), before + 1);
    EXPECT_EQ(ProjectManager::getInstance()->getSelectedProject().get(), &beta);
    EXPECT_TRUE(window.isMediaListShowingProject(&beta));
}

TEST_F(ProjectTreeFixture, TheListUnpacksAHandedArchiveAndLoadsItsProject)
{
    // an archive holding one saved project, made from a copy elsewhere
    ProjectPtr packed(makeSavedProject(0x7C0, "packed"));
    // The path is kept because the project object is released next; from then on the test works
    // with the file alone.
    const File packedFile(packed->getProjectFile());
    packed = nullptr;
    const File archiveFile(home.file("packed.bvxarch").c_str());
    {
        // The inner block ends the archive object's life before the list opens the same file. The
        // index is written after the file has been added. Names are stored relative to the
        // project's own directory, so the file unpacks straight into the chosen folder, as the
        // check on unpacked/packed.brevalune expects.
        SimpleFileArchive archive(archiveFile, SimpleFileArchive::standardTag);
        ASSERT_TRUE(archive.addFile(packedFile, packedFile.getParentDirectory(), ArchiveCompression::gzip));
        ASSERT_TRUE(archive.writeIndex());
    }
    // With the original deleted, the project that appears in the list can only have come out of
    // the archive.
    ASSERT_TRUE(packedFile.deleteFile());

    auto chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    // setBackend hands back the backend it replaces. That one is put back below, or later tests
    // would be served by this test's script.
    auto previous = filechooser::setBackend(chooser);
    // This path answers the question of where to unpack the archive.
    chooser->queuePath(home.file("unpacked"));
    StringArray files;
    files.add(archiveFile.fullPath);
    EXPECT_TRUE(list().openDroppedFiles(files));
    filechooser::setBackend(previous);

    EXPECT_TRUE(File(home.file("unpacked/packed.brevalune").c_str()).existsAsFile());
    EXPECT_EQ(namesIn(active()), (std::vector<std::string> { "alpha", "beta", "gamma", "packed" }));
    // Row 0 is the "Active Projects" folder and rows 1 to 3 its first three projects, so the
    // appended one is at index 4.
    EXPECT_EQ(rowNames()[4], "packed");
}

TEST_F(ProjectTreeFixture, TheListOpensHandedProjectFilesAndIgnoresOtherFiles)
{
    ProjectPtr other(makeSavedProject(0x7B0, "handed"));
    const File file(other->getProjectFile());
    other = nullptr;
    const std::string text = home.file("notes.txt");
    ASSERT_TRUE(File(text.c_str()).replaceWithText("hello"));

    StringArray files;
    // The text file comes first, so opening must carry on past a file it ignores. The list of
    // dropped files still reports both, as the last check shows.
    files.add(text.c_str());
    files.add(file.fullPath);
    EXPECT_TRUE(list().openDroppedFiles(files));
    EXPECT_EQ(namesIn(active()), (std::vector<std::string> { "alpha", "beta", "gamma", "handed" }));
    EXPECT_EQ(list().getDroppedFiles().size(), 2);
}

TEST_F(ProjectTreeFixture, ALongPathLosesItsLeadingPartsOneAtATime)
{
    const String name("first part/second part/third part");
    std::vector<std::string> seen;
    // Walks from wide to narrow in steps of 2 and records a text when it differs from the one
    // before. If a longer text came back at a smaller width it would be recorded again, so the
    // comparison at the end also proves that the text just gets shorter.
    for (int width = 400; width >= 20; width -= 2)
    {
        ProjectListTreeComponent c(projects[0], name, String(), nullptr, width, 20);
        const std::string shown = c.getText().toCString();
        if (seen.empty() || seen.back() != shown)
            seen.push_back(shown);

        // The 20 is the row height given to the component above, so the font is 13 high and
        // squeezed to 92% of its width. The measurement below means something only while it
        // matches the font the row uses for its name.
        Font bold(0.65f * 20, Font::bold);
        bold.setHorizontalScale(0.92f);
        // "third part" is exempt from the fit: there is no leading part left to drop, so at the
        // smallest widths it may be wider than the room.
        if (shown != "third part")
        {
            EXPECT_LE(bold.getStringWidth(c.getText()), c.getTextExtent() - 20 - 10) << width;
        }
        // The row is 16 narrower than the width given, 384 for 400, unless its text needs more;
        // then the text's extent wins.
        EXPECT_EQ(c.getWidth(), std::max(c.getTextExtent(), width - 16));
    }
    EXPECT_EQ(seen, (std::vector<std::string> { "first part/second part/third part", ".../second part/third part",
                                                ".../third part", "third part" }));
}

TEST_F(ProjectTreeFixture, TheProjectsScreenPicture)
{
    list().getRootNode()->getSubNode(1)->setOpen(true, true);
    clickRow("beta");
    XmlParser parser { String("<CLIPSET><CLIP name=\"kick of beta\" type=\"wave\" length=\"1\"/>"
                              "<CLIP name=\"snare\" type=\"wave\" length=\"1\"/></CLIPSET>") };
    std::unique_ptr<XmlElement> clips(parser.getDocumentElement());
    Clipboard::getInstance()->clear();
    // The clipboard is a singleton, so it is emptied before these clips go in and again once the
    // pictures are written. Otherwise the picture could show another test's clips, or later tests
    // could find these.
    Clipboard::getInstance()->addItem(clips.get());
    window.repaint();
    pump.advance(300);
    EXPECT_FALSE(testsupport::writeComponentToPng(window, "projects-screen-tree-and-clipboard").empty());
    EXPECT_FALSE(testsupport::writeComponentToPng(list(), "project-list").empty());
    Clipboard::getInstance()->clear();

    // The clicked project's row alone is shaded behind its name; every row
    // writes its name.
    auto image = testsupport::paintComponent(list());
    ASSERT_NE(image, nullptr);
    // Half-saturated red is the shade expected behind the selected project's name. Pixels are
    // counted within a small tolerance of it.
    const Colour shade = Colours::red.withSaturation(0.5f);
    for (const char* name : { "alpha", "beta", "gamma", "lib" })
    {
        auto* r = row(name);
        ASSERT_NE(r, nullptr);
        const auto at = testsupport::boundsWithin(*r, list());
        // Leaves out a square as wide as the row is high, plus 6 pixels, at the left of the name,
        // and keeps the right edge at the text's extent. For a row 20 high with an extent of 120,
        // the area starts 26 in and is 94 wide.
        const Rectangle nameArea { at.getX() + at.getHeight() + 6, at.getY(), r->getTextExtent() - at.getHeight() - 6,
                                   at.getHeight() };
        const int shaded = testsupport::countPixelsNear(*image, nameArea, shade, 6);
        if (std::string(name) == "beta")
        {
            // More than half of the area is enough, since the letters of the name cover part of
            // the shade.
            EXPECT_GT(shaded, nameArea.getWidth() * nameArea.getHeight() / 2) << name;
        }
        else
        {
            EXPECT_EQ(shaded, 0) << name;
        }
        // The wide tolerance of 60 also accepts the blended pixels at the edges of letters. A
        // handful of matches is enough to show that the name was drawn.
        EXPECT_GT(testsupport::countPixelsNear(*image, nameArea, SchemeColours::projectListText, 60), 5)
            << name << ": " << testsupport::describeRegion(*image, nameArea);
    }
}

TEST_F(ProjectTreeFixture, MovingTheTreesSelectedRowSelectsItsProject)
{
    const auto names = rowNames();
    // The row number is looked up by name so that it doesn't depend on the layout; here it is 3,
    // after the folder row, "alpha" and "beta". The row is then selected through the tree itself,
    // without a mouse click, and the project selection must follow.
    const int gammaRow = (int) (std::find(names.begin(), names.end(), "gamma") - names.begin());
    tree().selectRow(gammaRow, false, true);
    pump.dispatchPending();
    ASSERT_NE(ProjectManager::getInstance()->getSelectedProject(), nullptr);
    EXPECT_EQ(ProjectManager::getInstance()->getSelectedProject()->getName(), "gamma");
    EXPECT_TRUE(window.isMediaListShowingProject(projects[2].get()));
}

TEST_F(ProjectTreeFixture, TheNodesButtonsLoadAndCreateProjects)
{
    ProjectPtr other(makeSavedProject(0x7D0, "loaded"));
    const File otherFile(other->getProjectFile());
    other = nullptr;
    ASSERT_TRUE(File(home.file("made").c_str()).createDirectory());

    auto chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    auto previous = filechooser::setBackend(chooser);
    // Two kinds of answer are queued: an existing file for loading, and a folder with a name for
    // creating. Each button below uses up one, which the count of pending answers confirms at the
    // end.
    chooser->queuePath(otherFile.fullPath.toCString());
    chooser->queueSave(home.file("made"), "fresh");

    clickRow("Active Projects");
    auto* node = dynamic_cast<ProjectListNode*>(window.getSelected(0));
    ASSERT_NE(node, nullptr);
    // Setting the property stands for pressing its button: the value passed is empty, and the call
    // itself starts the action.
    node->setPropertyValue("addproj", String());
    pump.dispatchPending();
    // Loading a project changes the tree, so the folder's node is fetched again from the root
    // instead of reusing the pointer from before the load.
    node = dynamic_cast<ProjectListNode*>(list().getRootNode()->getSubNode(0));
    ASSERT_NE(node, nullptr);
    node->setPropertyValue("newproj", String());
    pump.dispatchPending();
    filechooser::setBackend(previous);

    EXPECT_EQ(namesIn(active()), (std::vector<std::string> { "alpha", "beta", "gamma", "loaded", "fresh" }));
    EXPECT_EQ(chooser->getNumPendingAnswers(), 0u);
}

// "beta" exported as an archive by the export dialogue's code, then unpacked
// from a project row's menu: into "alpha", and into "beta" itself, whose
// folder holds files of the archive's names already.
TEST_F(ProjectTreeFixture, UnpackingAnArchiveIntoAProjectAddsItsItems)
{
    // makeSavedProject only names kick.wav, so the audio is written here, before the export packs
    // it. 4410 samples at 44100 Hz last 0.1 s, the length checked on the unpacked item.
    const File betaFolder(projects[1]->getProjectDirectory());
    const auto wav = testsupport::quietFileSamples(0, 4410, 44100.0);
    ASSERT_TRUE(testsupport::writeWav16(betaFolder.getChildFile("kick.wav").fullPath.toCString(), wav, 44100.0));
    const File archiveFile(home.file("out/beta.bvxarch").c_str());
    ASSERT_TRUE(archiveFile.getParentDirectory().createDirectory());
    exportItems(MediaObjectPtr(), projects[1], true, true, archiveFile, false, 1.0, 0, true);
    ASSERT_TRUE(archiveFile.existsAsFile());

    // `project` is the index into `projects` that belongs to the row. `answer` is null where no
    // question is expected: "alpha" has no kick.wav on disk, while "beta" has the one written
    // above.
    struct Case
    {
        const char* row;
        int project;
        const char* answer; // to the question about a file already there
    };
    for (const Case c : { Case { "alpha", 0, nullptr }, Case { "beta", 1, "leave existing" } })
    {
        SCOPED_TRACE(c.row);
        const ProjectPtr target(projects[(size_t) c.project]);
        const int ownId = target->getProjectId();
        const int before = target->getNumItems();
        const File folder(target->getProjectDirectory());
        const int filesBefore = folder.countChildFiles(false, "*");

        AlertWindow::clearScriptedAlertsShown();
        window.clearErrorBubbleTexts();
        if (c.answer != nullptr)
            AlertWindow::queueScriptedButton(c.answer);
        auto chooser = std::make_shared<filechooser::ScriptedFileChooser>();
        const auto previous = filechooser::setBackend(chooser);
        chooser->queuePath(archiveFile.fullPath.toCString());
        {
            testsupport::ScriptedPopupMenus menus;
            menus.chooseText("unpack an archive into this project...");
            clickRow(c.row, testsupport::EventSynthesiser::right);
            pump.dispatchPending();
        }
        filechooser::setBackend(previous);
        EXPECT_EQ(chooser->getNumPendingAnswers(), 0u);
        // No answer may be left over: for "beta" this proves that the question about the existing
        // file was really asked, as its answer was queued for that alone.
        EXPECT_EQ(AlertWindow::getNumScriptedKeys(), 0);
        EXPECT_TRUE(window.getErrorBubbleTexts().isEmpty()) << window.getLastErrorBubbleText().toCString();

        ASSERT_EQ(target->getNumItems(), before + 1) << "the archive's item joins the project";
        auto added = target->getItem(before); // merged items are appended
        EXPECT_EQ(added->getName(), String("kick of beta"));
        EXPECT_EQ(added->getMediaId().getProjectId(), ownId);
        // The archived item carries the id of "beta", 0x701, so it has to be renumbered on the way
        // in. In "alpha" it must take that project's 0x700, and in "beta" it must not repeat the
        // id of the item it was copied from.
        EXPECT_NE(added->getMediaId(), target->getItem(0)->getMediaId());
        EXPECT_TRUE(added->getFile().isAChildOf(folder)) << added->getFile().fullPath.toCString();
        EXPECT_NEAR(added->getLength(), 0.1, 1e-3) << "its audio was unpacked beside the project";
        EXPECT_TRUE(window.isMediaListShowingProject(target.get()));

        // the project file stays the project's own, and no merged copy is left
        ProjectPtr reread(new Project(target->getProjectFile()));
        // The project is read afresh from disk, so this checks what was saved and not the object
        // in memory.
        EXPECT_EQ(reread->getProjectId(), ownId);
        // "alpha" gains one file, the unpacked kick.wav. "beta" gains none, because the answer
        // left its existing file in place. A merged project file left behind would raise either
        // count.
        EXPECT_EQ(folder.countChildFiles(false, "*"), filesBefore + (c.answer == nullptr ? 1 : 0))
            << "only the audio file is new";
    }
    // Checked once both cases are done: "alpha" has its own item and the one unpacked into it, and
    // unpacking into "beta" added nothing here.
    EXPECT_EQ(projects[0]->getNumItems(), 2);
}

namespace
{
/** The application started with the saved projects "alpha", "beta" and
    "gamma" in "Active Projects" and "lib" in "Library Projects", each with
    one item; the file choosers answer from a script. */
class ProjectSelection : public shelltest::AppTest
{
protected:
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    void SetUp() override
    {
        AppTest::SetUp();
        // The scripted chooser is installed before the application starts, and the backend it
        // replaces is kept so that TearDown can restore it.
        previousChooser = filechooser::setBackend(chooser);
        start();
        ASSERT_NE(mainWindow, nullptr);
        auto* pm = ProjectManager::getInstance();
        const char* names[] = { "alpha", "beta", "gamma", "lib" };
        for (int p = 0; p < 4; ++p)
        {
            const File file(savedProjectFile(0x900 + p, names[p]));
            // A null folder argument puts the project among the active ones, while "lib" names the
            // library folder explicitly. Only files are handed over, so the manager holds the
            // objects it loaded itself.
            ASSERT_NE(pm->loadProject(file, true, false, p < 3 ? nullptr : &pm->getLibraryProjects()), nullptr);
        }
        pump.dispatchPending();
    }

    void TearDown() override
    {
        filechooser::setBackend(previousChooser);
        AppTest::TearDown();
        // The folders are emptied after the application has been torn down, in case the project
        // manager still exists then. The next test would otherwise start with these projects in
        // its list.
        if (auto* pm = ProjectManager::getInstance())
        {
            pm->getActiveProjects().clear();
            pm->getLibraryProjects().clear();
        }
    }

    // Writes a project with one item to its own directory under "projects" and returns just the
    // file. The object that wrote it is released on return, so what the tests see is what loading
    // brings back.
    File savedProjectFile(int id, const String& name)
    {
        const std::string n(name.toCString());
        const File file(home.file("projects/" + n + "/" + n + ".brevalune").c_str());
        ProjectPtr project(new Project(file));
        project->setProjectId(id);
        project->setName(name);
        project->addItemWithFilePath("kick.wav", "wave", "kick of " + name, String(), MediaId(1, id));
        EXPECT_TRUE(project->save());
        return file;
    }

    /** Restarts as the program would after a quit: a fresh project manager
        state read from the saved settings. */
    void restart()
    {
        // The deselection follows the stop, so a project found selected after the next start must
        // have come from the saved settings and not from memory. Fetch nodes and rows again after
        // this call; list() and tree() go through the main window each time.
        stop();
        ProjectManager::getInstance()->deselectProject();
        DeviceManager::resetForTesting();
        start();
        pump.dispatchPending();
    }

    ProjectListComponent& list() { return *mainWindow->getProjectList(); }
    ProjectTreeView& tree() { return *list().getTree(); }

    // Unlike the other fixture's lookup, this one returns null without marking the test as failed;
    // clickRow does the reporting.
    ProjectListTreeComponent* row(const String& name)
    {
        for (int r = 0; r < tree().getNumRows(); ++r)
            if (auto* c = dynamic_cast<ProjectListTreeComponent*>(tree().getItemComponentForRow(r)))
                if (c->getName() == name)
                    return c;
        return nullptr;
    }

    void clickRow(const String& name)
    {
        auto* r = row(name);
        ASSERT_NE(r, nullptr) << name;
        input.click(*r, 30, 10);
        pump.dispatchPending();
    }

    PropertyPanel* panel() const { return mainWindow->getDetailComponentHolder()->getPanel(); }

    /** The selected project, the media list, the tree's marked and shaded
        row and the properties area all name the project. */
    void expectEverythingShows(const String& name)
    {
        // The checks go from the manager's selection to the window, the panel, the tree and the
        // painted list, comparing objects by pointer where they can. An ASSERT that fails leaves
        // this helper and not the calling test; the trace adds the project's name to each message.
        SCOPED_TRACE(name.toCString());
        const ProjectPtr selected(ProjectManager::getInstance()->getSelectedProject());
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->getName(), name);
        EXPECT_TRUE(mainWindow->isMediaListShowingProject(selected.get()));

        ASSERT_EQ(mainWindow->getNumSelected(), 1);
        EXPECT_EQ(mainWindow->getSelected(0), selected.get());
        ASSERT_NE(panel(), nullptr);
        ASSERT_EQ(panel()->getProperties().getItems().size(), 1);
        EXPECT_EQ(panel()->getProperties().getItems()[0], selected.get()) << "the panel's import and export act on it";
        ASSERT_NE(panel()->findRow("name"), nullptr);
        EXPECT_EQ(panel()->findRow("name")->getValue(), name);
        EXPECT_EQ(panel()->findRow("file")->getValue(), selected->getProjectFile().fullPath);

        // Asks for the first selected row. A negative number means that none is selected, so it is
        // ruled out before the row is turned into a node.
        const int marked = tree().getSelectedRow(0);
        ASSERT_GE(marked, 0) << "no row of the tree is marked";
        auto* node = dynamic_cast<ProjectListNode*>(tree().getNodeForRow(marked));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getName(), name);
        EXPECT_EQ(tree().getNumSelectedRows(), 1);

        // the red shade lies behind this project's name alone
        auto image = testsupport::paintComponent(list());
        ASSERT_NE(image, nullptr);
        const Colour shade = Colours::red.withSaturation(0.5f);
        // Goes through the folder rows as well as the projects, so a shade behind a wrong row is
        // caught wherever it is. Each row must have a component, which means the whole tree has to
        // fit on screen.
        for (int r = 0; r < tree().getNumRows(); ++r)
        {
            auto* c = dynamic_cast<ProjectListTreeComponent*>(tree().getItemComponentForRow(r));
            ASSERT_NE(c, nullptr) << "row " << r << " is off screen";
            const auto at = testsupport::boundsWithin(*c, list());
            const Rectangle area { at.getX(), at.getY(), c->getTextExtent(), at.getHeight() };
            const int shaded = testsupport::countPixelsNear(*image, area, shade, 6);
            if (c->getName() == name)
            {
                EXPECT_GT(shaded, area.getWidth() * area.getHeight() / 2);
            }
            else
            {
                EXPECT_EQ(shaded, 0) << c->getName().toCString();
            }
        }
    }
};
} // namespace

TEST_F(ProjectSelection, ANewProjectIsWhatTheTreeAndThePanelShowAndWhatThePanelImportsInto)
{
    // "beta" is selected first so that there is an earlier project for the window or the panel to
    // be stuck on. An import that went to the old selection would show up in the item count of
    // "beta" at the end.
    clickRow("beta");
    expectEverythingShows("beta");

    ASSERT_TRUE(File(home.file("made").c_str()).createDirectory());
    // The folder and name are queued before the button is clicked, as the chooser is asked while
    // the click is handled. The new project must then be selected without any click on its row.
    chooser->queueSave(home.file("made"), "fresh");
    auto* newProject = mainWindow->findCommandButton("new project..");
    ASSERT_NE(newProject, nullptr);
    input.click(*newProject, 5, 5);
    pump.dispatchPending();
    EXPECT_EQ(chooser->getNumPendingAnswers(), 0u);
    expectEverythingShows("fresh");
    const ProjectPtr fresh(ProjectManager::getInstance()->getSelectedProject());
    ASSERT_NE(fresh, nullptr);
    // The fixture keeps no references to its projects, so "beta" is found by the file it was
    // loaded from.
    const ProjectPtr beta(
        ProjectManager::getInstance()->findProjectByFile(File(home.file("projects/beta/beta.brevalune").c_str())));
    ASSERT_NE(beta, nullptr);

    // the panel's "import material" button imports into the new project
    const std::string wav = home.file("drop/snare.wav");
    ASSERT_TRUE(File(home.file("drop").c_str()).createDirectory());
    ASSERT_TRUE(testsupport::writeWav16(wav, std::vector<std::int16_t>(200, 0), 44100.0));
    chooser->queuePath(wav);
    const int freshBefore = fresh->getNumItems(), betaBefore = beta->getNumItems();
    // The row is looked up after "fresh" has been selected, so the button belongs to the panel now
    // on show and not to the one made for "beta".
    auto* import = dynamic_cast<ButtonPropertyComponent*>(panel()->findRow("import"));
    ASSERT_NE(import, nullptr);
    {
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("import an audio or midi file...");
        input.click(*import->getButton(), 5, 5);
        pump.dispatchPending();
        EXPECT_EQ(menus.numShown(), 1);
    }
    // The chosen file was taken, "fresh" gained one item and "beta" none. The selection must also
    // survive the import, which the last call checks.
    EXPECT_EQ(chooser->getNumPendingAnswers(), 0u);
    EXPECT_EQ(fresh->getNumItems(), freshBefore + 1);
    EXPECT_EQ(beta->getNumItems(), betaBefore);
    expectEverythingShows("fresh");
}

TEST_F(ProjectSelection, AfterARestartTheTreeIsOpenDownToTheLastSelectedProject)
{
    // `inLibrary` decides which of the root's sub-nodes must be open after the restart: 1 for the
    // library, 0 for the active folder.
    struct Case
    {
        const char* project;
        bool inLibrary;
    };
    for (const Case c : { Case { "gamma", false }, Case { "lib", true } })
    {
        SCOPED_TRACE(c.project);
        // A closed library has no rows to click, so it is opened by hand here. After the restart
        // nothing in the test opens it, so an open node there comes from the program itself.
        if (c.inLibrary)
            list().getRootNode()->getSubNode(1)->setOpen(true, true);
        clickRow(c.project);
        expectEverythingShows(c.project);

        restart();
        auto* root = list().getRootNode();
        EXPECT_TRUE(root->getSubNode(c.inLibrary ? 1 : 0)->isOpen());
        expectEverythingShows(c.project);
    }
}
