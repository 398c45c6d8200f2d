/*
 * Tests what a project does with its items: finding them by id or file, creating, numbering,
 * moving, sorting, removing and reading them from disk on demand. The first tests build projects
 * with support helpers; the others use a fixture that pairs a fresh temporary home with one
 * project and short helpers to fill it and read its order. Read-only behaviour is forced by taking
 * away folder rights or by overwriting the project file. The later tests go through the window,
 * the property panel and the media list, and need a message pump for that.
 */
#include "model/ProjectManager.h"
#include "tests/support/TestProjects.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestSelectables.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace VOKA;

namespace
{

TEST(ProjectTest, ItemsAreFoundByIdThroughTheProjectManager)
{
    auto* manager = ProjectManager::getInstance();
    // The item's number comes first and the project's second. The manager needs both: the second
    // picks the project, the first the item in it.
    const MediaId id(0x21, 0x77);
    EXPECT_EQ(manager->findMediaObject(id).get(), nullptr);

    {
        // project and bass live in this block. The lookups after it fail again, which shows that
        // the manager finds projects without keeping them alive.
        auto project = testsupport::makeTestProject(0x77, "songs");
        auto bass = testsupport::addTestItem(*project, 0x21, "wave", "Bass", "audio/bass.wav");
        testsupport::addTestItem(*project, 0x22, "midi", "Keys", "/elsewhere/keys.mid");

        EXPECT_EQ(manager->findProjectById(0x77).get(), project.get());
        EXPECT_EQ(manager->findMediaObject(id).get(), bass.get());
        // First an unknown item in a known project, then a known item number in an unknown
        // project.
        EXPECT_EQ(manager->findMediaObject(MediaId(0x23, 0x77)).get(), nullptr);
        EXPECT_EQ(manager->findMediaObject(MediaId(0x21, 0x78)).get(), nullptr);

        EXPECT_EQ(project->getNumItems(), 2);
        EXPECT_EQ(project->indexOfItem(MediaId(0x22, 0x77)), 1);
        // The item number 0x22 exists here, but the project half differs, so the id does not
        // match.
        EXPECT_EQ(project->indexOfItem(MediaId(0x22, 0x78)), -1);
        // An index past the end gives the zero id instead of failing.
        EXPECT_TRUE(project->getItemId(5) == MediaId(0, 0));

        // Relative paths hang off the project's folder; absolute ones stay.
        EXPECT_TRUE(bass->getStoredFile() == project->getProjectDirectory().getChildFile("audio/bass.wav"));
        EXPECT_TRUE(project->getItem(1)->getStoredFile() == File("/elsewhere/keys.mid"));
        // An item without a path yields the nonexistent file, not the project's folder.
        EXPECT_TRUE(testsupport::addTestItem(*project, 0x24, "wave", "No file")->getFile() == File::nonexistent);
        EXPECT_EQ(bass->getProject().get(), project.get());

        EXPECT_EQ(bass->getSelectableDescription(), String("media clip of type 'wave'"));
        EXPECT_EQ(bass->getSelectableClass()->getClassName(), String("Media Clip"));
        bass->setPropertyValue("name", "Bass 2");
        EXPECT_EQ(bass->getPropertyValue("name"), String("Bass 2"));

        bass->setLength(10.0);
        bass->setLength(10.0005); // within a millisecond: kept
        EXPECT_DOUBLE_EQ(bass->getLength(), 10.0);
    }

    // Gone with its last holder.
    EXPECT_EQ(manager->findProjectById(0x77).get(), nullptr);
    EXPECT_EQ(manager->findMediaObject(id).get(), nullptr);
}

TEST(ProjectTest, CreatingItems)
{
    auto project = testsupport::makeTestProject(0x78, "items");
    const File folder(project->getProjectDirectory());
    const File song(folder.getChildFile("edits/Song.bvxedit"));
    ASSERT_TRUE(song.getParentDirectory().createDirectory());
    ASSERT_TRUE(song.create()); // only a file that is there is found again by its file
    testsupport::addTestItem(*project, 0x31, "wave", "Old", "old.wav");

    // The last argument puts the item at the front when true and at the end when false.
    auto edit = project->createNewItem(song, "edit", "Song", "my song", true);
    ASSERT_NE(edit.get(), nullptr);
    EXPECT_EQ(project->getItem(0).get(), edit.get()); // put first
    EXPECT_TRUE(edit->getMediaId().isValid());
    EXPECT_EQ(edit->getMediaId().getProjectId(), 0x78);
    EXPECT_EQ(edit->getStoredFilePath(), String("edits/Song.bvxedit")); // inside the folder: relative
    EXPECT_TRUE(edit->getFile() == song);
    EXPECT_EQ(edit->getDescription(), String("my song"));

    // a file enters a project at most once for each type
    EXPECT_EQ(project->createNewItem(song, "edit", "Again", String(), false).get(), edit.get());
    auto asWave = project->createNewItem(song, "wave", "Other", String(), false);
    ASSERT_NE(asWave.get(), nullptr);
    EXPECT_NE(asWave.get(), edit.get());
    EXPECT_EQ(project->getItem(project->getNumItems() - 1).get(), asWave.get()); // put last
    // Song, Old and Other: the repeated call for the edit added nothing.
    EXPECT_EQ(project->getNumItems(), 3);

    auto outside = project->createNewItem(File("/elsewhere/x.wav"), "wave", "x", String(), false);
    EXPECT_EQ(outside->getStoredFilePath(), String("/elsewhere/x.wav"));
    EXPECT_EQ(project->findItemForFile(File("/elsewhere/x.wav")).get(), nullptr) << "a lost file matches nothing";
    // A neighbour of the project's folder is outside it, so its path is stored in full and not as
    // a relative step upwards.
    const File beside(folder.getParentDirectory().getChildFile("beside.wav"));
    ASSERT_TRUE(beside.create());
    auto found = project->createNewItem(beside, "wave", "beside", String(), false);
    EXPECT_EQ(found->getStoredFilePath(), beside.fullPath);
    EXPECT_EQ(project->findItemForFile(beside).get(), found.get());
    EXPECT_EQ(project->findItemForFile(File("/elsewhere/y.wav")).get(), nullptr);

    // Neither number is given to an item, so they must differ even with nothing in the list to
    // collide with.
    EXPECT_NE(project->createNewItemId().getItemId(), project->createNewItemId().getItemId());

    // copying an item's name and description
    auto copy = project->createNewItem(folder.getChildFile("copy.bvxedit"), "edit", "copy", String(), false);
    copy->copyNameAndDescriptionFrom(*edit);
    EXPECT_EQ(copy->getName(), String("Song"));
    EXPECT_EQ(copy->getDescription(), String("my song"));

    // an invalid project makes no items
    auto invalid = testsupport::makeTestProject(0, "invalid");
    // The project was made with id 0, which makes it invalid; the refusal must also leave its list
    // empty.
    EXPECT_EQ(invalid->createNewItem(song, "edit", "Song", String(), false).get(), nullptr);
    EXPECT_EQ(invalid->getNumItems(), 0);
}

} // namespace

namespace
{
struct ProjectEdgeTest : public ::testing::Test
{
    // Declared before project, which takes its path from it; in reverse order the project is then
    // destroyed before the home.
    testsupport::TempHome home;
    ProjectPtr project { new Project(File(home.file("p/list.brevalune").c_str())) };

    MediaObjectPtr add(const char* name, const char* type = "wave", double length = 0.0)
    {
        // Stores a path without making the file. The extension is .wav whatever the type, so tests
        // must go by the type and not by the name.
        auto item = project->addItemWithFilePath(String(name) + ".wav", type, name, "", project->createNewItemId());
        item->setLength(length);
        return item;
    }
    std::string names()
    {
        std::string s;
        for (int i = 0; i < project->getNumItems(); ++i)
            s += std::string(i > 0 ? "," : "") + project->getItem(i)->getName().toCString();
        return s;
    }
};

TEST_F(ProjectEdgeTest, NewEditsAreNumberedAfterTheHighest)
{
    struct Case
    {
        std::vector<const char*> edits;
        const char* expected;
    };
    // The number after the highest is used and upper or lower case does not matter: 2 and 7 give
    // 8. In "new edit #3 copy 2" the digits are read together as 32, which gives 33. A name that
    // does not begin like a new edit does not count, so 40 is ignored.
    const Case cases[] = {
        { {}, "new edit #1" },
        { { "new edit #2", "New Edit #7" }, "new edit #8" },
        { { "new edit #3 copy 2" }, "new edit #33" },
        { { "something else 40" }, "new edit #1" },
    };
    for (const Case& c : cases)
    {
        // The distance from the start of the array is the case's index, giving the folders edits0
        // to edits3. This works because c is a reference into the array, not a copy.
        ProjectPtr p(new Project(File(home.file("edits" + std::to_string(&c - cases) + "/e.brevalune").c_str())));
        for (auto* n : c.edits)
            p->addItemWithFilePath(String(n) + ".bvxedit", "edit", n, "", p->createNewItemId());
        // Were items of other types counted, this one would push each expected number up to 100.
        p->addItemWithFilePath("w.wav", "wave", "new edit #99", "", p->createNewItemId()); // not an edit
        auto made = p->createNewEdit();
        ASSERT_NE(made.get(), nullptr);
        EXPECT_EQ(made->getName(), String(c.expected));
        EXPECT_EQ(p->getItem(0).get(), made.get());
        EXPECT_TRUE(made->getFile().existsAsFile());
        EXPECT_TRUE(made->getFile().getFileName().startsWith("edit_"));
    }

    // a name already taken gets a number in brackets
    auto first = project->createNewEdit();
    auto second = project->createNewEdit();
    ASSERT_TRUE(first != nullptr && second != nullptr);
    // The two files need not share a stem, so the bracket rule is checked only when they do:
    // cutting the second stem at "(" must leave the first. The files have to differ in either
    // case.
    if (first->getFile().getFileNameWithoutExtension()
        == second->getFile().getFileNameWithoutExtension().beforeFirstOccurrence("(", false, false))
    {
        EXPECT_TRUE(second->getFile().getFileName().endsWith("(2).bvxedit")) << second->getFile().fullPath.toCString();
    }
    EXPECT_NE(first->getFile(), second->getFile());
}

TEST_F(ProjectEdgeTest, MovingAndSorting)
{
    for (auto* n : { "a", "b", "c", "d", "e" })
        add(n);
    // The target counts places before the item is taken out: 4 is where e stands, so b lands just
    // before e, at index 3.
    project->moveItem(1, 4);
    EXPECT_EQ(names(), "a,c,d,b,e");
    // A target past the end means the last place.
    project->moveItem(0, 99);
    EXPECT_EQ(names(), "c,d,b,e,a");

    ASSERT_TRUE(project->save());
    project->sortItems(0, true);
    EXPECT_EQ(names(), "a,b,c,d,e");
    // Saving clears the changed mark, so the next sort of an already sorted list can be seen not
    // to set it.
    ASSERT_TRUE(project->save());
    project->sortItems(0, true);
    EXPECT_FALSE(project->hasChangedSinceSaved()) << "a sorted list stays as it is";
    project->sortItems(0, false);
    EXPECT_EQ(names(), "e,d,c,b,a");

    ProjectPtr typed(new Project(File(home.file("t/typed.brevalune").c_str())));
    // The first pair is spelled out because the loop takes its element type from it; the bare
    // braces after it have no type of their own.
    for (auto [n, t] : { std::pair { "w2", "wave" }, { "m", "midi" }, { "w1", "wave" }, { "e", "edit" } })
        typed->addItemWithFilePath(String(n) + ".x", t, n, "", typed->createNewItemId());
    typed->sortItems(2, true);
    std::string order;
    for (int i = 0; i < typed->getNumItems(); ++i)
        order += typed->getItem(i)->getName().toCString();
    // Column 2 sorts by type: edit, midi, wave. w2 was added before w1 but comes after it, so
    // equal types are ordered by name and not by arrival.
    EXPECT_EQ(order, "emw1w2");
}

TEST_F(ProjectEdgeTest, IdsAcrossProjectsAndUndeletableFiles)
{
    auto a = add("a");
    ProjectPtr other(new Project(File(home.file("o/other.brevalune").c_str())));
    // The item half comes from a and the project half from another project.
    const MediaId foreign(a->getMediaId().getItemId(), other->getProjectId());
    EXPECT_EQ(project->indexOfItem(foreign), -1);
    // indexOfItem compares the whole id, while getItemForId looks at the item half alone and
    // returns a. A caller that may hold an id from another project has to check the project half
    // itself.
    EXPECT_EQ(project->getItemForId(foreign).get(), a.get());

    // a file in a folder that refuses deletion keeps its item
    const File locked(home.file("locked").c_str());
    ASSERT_TRUE(locked.getChildFile("f.wav").create());
    auto held = project->createNewItem(locked.getChildFile("f.wav"), "wave", "f", "", false);
    // Deleting a file needs write access to its folder, not to the file, so locking the folder is
    // what makes the deletion fail.
    ASSERT_TRUE(locked.setReadOnly(true, false));
    // A privileged user may write despite the folder's mode; the refusal cannot be provoked then
    // and is not checked.
    const bool canStillDelete = access(locked.fullPath.toCString(), W_OK) == 0;
    if (!canStillDelete)
    {
        // The second argument also deletes the file. When that fails the item must stay, or the
        // file would be left on disk with nothing in the project pointing to it.
        EXPECT_FALSE(project->removeItem(held->getMediaId(), true));
        EXPECT_GE(project->indexOfItem(held->getMediaId()), 0);
    }
    // Access is given back so that the same removal can now succeed, taking both the item and the
    // file.
    ASSERT_TRUE(locked.setReadOnly(false, false));
    EXPECT_TRUE(project->removeItem(held->getMediaId(), true));
    EXPECT_EQ(project->indexOfItem(held->getMediaId()), -1);
    EXPECT_FALSE(locked.getChildFile("f.wav").exists());
}

TEST_F(ProjectEdgeTest, PropertiesAndAReadOnlyFolder)
{
    // The name comes from the file, list.brevalune, without its extension.
    EXPECT_EQ(project->getPropertyValue("name"), String("list"));
    EXPECT_EQ(project->getPropertyValue("purpose"), String("normal project"));
    EXPECT_EQ(project->getPropertyValue("file"), project->getProjectFile().fullPath);
    EXPECT_EQ(project->getPropertyValue("newed"), String("create a new edit"));
    EXPECT_EQ(project->getPropertyValue("import"), String("import material<p>"));
    EXPECT_EQ(project->getPropertyValue("orphan"), String("find orphan clips"));
    // An unknown property name gives an empty string.
    EXPECT_EQ(project->getPropertyValue("other"), String());
    project->setPropertyValue("description", "words");
    EXPECT_EQ(project->getDescription(), String("words"));
    EXPECT_EQ(project->getSelectableDescription(), String("project"));

    // a folder without write access, or (for a user whom no folder refuses) a
    // file of a newer version: either way a read-only project
    const File folder(home.file("ro").c_str());
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(folder.setReadOnly(true, false));
    File f(folder.getChildFile("list.brevalune"));
    // Access is asked before the project is built, since the replacement file has to be in place
    // when the constructor reads it.
    if (access(folder.fullPath.toCString(), W_OK) == 0)
    {
        ASSERT_TRUE(folder.setReadOnly(false, false));
        ASSERT_TRUE(f.replaceWithData("BP99", 4));
    }
    ProjectPtr ro(new Project(f));
    EXPECT_TRUE(ro->isReadOnly());
    EXPECT_EQ(ro->getSelectableDescription(), String("read-only project"));
    EXPECT_EQ(ro->getPropertyValue("name"), String("list  (This project is read-only)"));
    EXPECT_EQ(ro->createNewItem(folder.getChildFile("y.wav"), "wave", "y", "", false).get(), nullptr);
    // Unlike createNewItem, addItemWithFilePath still adds to a read-only project in memory. The
    // test uses this to have items for the refused removal and sort.
    auto x = ro->addItemWithFilePath("x.wav", "wave", "x", "", ro->createNewItemId());
    ro->addItemWithFilePath("a.wav", "wave", "a", "", ro->createNewItemId());
    // Refused even without deleting a file, because the list itself may not change.
    EXPECT_FALSE(ro->removeItem(x->getMediaId(), false));
    EXPECT_EQ(ro->createNewEdit().get(), nullptr);
    ro->sortItems(0, true);
    // x was added before a, so a sort by name would have put a first.
    EXPECT_EQ(ro->getItem(0).get(), x.get()) << "sorting refused";
    EXPECT_FALSE(ro->save());
    ro = nullptr;
    // Files in a folder left without write access could not be deleted afterwards.
    ASSERT_TRUE(folder.setReadOnly(false, false));
}

} // namespace

#include "library/gui/Component.h"
#include "tests/support/MessagePump.h"
#include "ui/MainWindow.h"
#include "ui/MediaListComponent.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"
#include "ui/PropertySet.h"

#include <fstream>

namespace
{
TEST_F(ProjectEdgeTest, ThePropertyRowsAndTheReadOnlyForm)
{
    struct Row
    {
        const char* name;
        int x, y, w, h;
        bool editableUnlessReadOnly; // a text row that a read-only project locks
    };
    // In the order of the property list. The last three have to stay last, because a read-only
    // project is compared with the first five rows alone.
    const Row rows[] = {
        { "name", 0, 0, 20, 1, true },     { "description", 0, 1, 20, 3, true },       { "file", 0, 4, 20, 1, false },
        { "purpose", 0, 5, 20, 1, false }, { "export project..", 24, 0, 8, 1, false }, { "newed", 24, 1, 8, 1, false },
        { "import", 24, 2, 8, 1, false },  { "orphan", 24, 3, 8, 1, false },
    };

    const File folder(home.file("locked-project").c_str());
    ASSERT_TRUE(folder.createDirectory());
    ProjectPtr ro(new Project(folder.getChildFile("ro.brevalune")));
    ASSERT_TRUE(ro->save());
    // Released before the file is overwritten, so that nothing the old object does with its file
    // can undo the replacement.
    ro = nullptr;
    ASSERT_TRUE(folder.getChildFile("ro.brevalune").replaceWithData("BP99", 4)); // unreadable: read-only
    ro = ProjectPtr(new Project(folder.getChildFile("ro.brevalune")));
    ASSERT_TRUE(ro->isReadOnly());

    for (Project* p : { project.get(), ro.get() })
    {
        const bool readOnly = p->isReadOnly();
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        Array<Selectable*> selection;
        selection.add(p);
        const PropertySet set = p->getPropertyList(selection);
        EXPECT_EQ(set.getName(), String("project"));
        // Fatal on purpose: it also keeps the index into rows below within its eight entries.
        ASSERT_EQ(set.getNumProperties(), readOnly ? 5 : 8) << "a read-only project has no last three buttons";
        for (int i = 0; i < set.getNumProperties(); ++i)
        {
            const Row& r = rows[i];
            SCOPED_TRACE(r.name);
            auto row = set.getProperty(i);
            EXPECT_EQ(set.getPropertyName(i), String(r.name));
            EXPECT_EQ(row->getGridX(), r.x);
            EXPECT_EQ(row->getGridY(), r.y);
            EXPECT_EQ(row->getGridWidth(), r.w);
            EXPECT_EQ(row->getGridHeight(), r.h);
            if (auto* text = dynamic_cast<StringPropertyComponent*>(row.get()))
            {
                // For the name row this gives false in the writable project and true in the
                // read-only one. The file row is true in both, since its flag is false.
                EXPECT_EQ(text->isReadOnly(), readOnly || !r.editableUnlessReadOnly);
                EXPECT_EQ(text->isMultiLine(), std::string(r.name) == "description");
            }
            else if (i < 4)
            {
                EXPECT_NE(dynamic_cast<TextPropertyComponent*>(row.get()), nullptr) << "purpose is shown, not edited";
            }
            else
            {
                EXPECT_NE(dynamic_cast<ButtonPropertyComponent*>(row.get()), nullptr);
            }
        }
    }
}

TEST_F(ProjectEdgeTest, PictureOfThePropertyPanel)
{
    testsupport::MessagePump pump;
    MainWindow window;
    window.setBounds(0, 0, 1280, 800); // the labels are sized from the window
    project->setDescription("drums and bass for the summer set");
    Array<Selectable*> selection;
    selection.add(project.get());
    PropertyPanel panel(project->getPropertyList(selection), 32, 7);
    panel.setSize(900, 190);
    // Lets messages posted while the window and panel were built run before the panel is painted.
    pump.dispatchPending();
    EXPECT_FALSE(testsupport::writeComponentToPng(panel, "project-properties").empty());

    // Every labelled row writes its name in its label; the description is
    // written in its box.
    auto image = testsupport::paintComponent(panel);
    ASSERT_NE(image, nullptr);
    int labels = 0;
    EXPECT_EQ(testsupport::checkPropertyLabels(*image, panel, panel, &labels), "");
    // Counting the labels keeps the check from passing on a panel where none were found; the four
    // are name, description, file and purpose.
    EXPECT_GE(labels, 4);
    auto* description = dynamic_cast<LabeledPropertyComponent*>(panel.findRow("description"));
    ASSERT_NE(description, nullptr);
    const auto box = testsupport::boundsWithin(*description->getEditor(), panel);
    // Looks for enough dark pixels inside the editor's box. This proves that text was drawn there,
    // not which text.
    EXPECT_GT(testsupport::countPixelsNear(*image, box, Colour(0xff000000u), 90), 40)
        << testsupport::describeRegion(*image, box);
}

TEST_F(ProjectEdgeTest, OrphansAreTheItemsNoEditUses)
{
    testsupport::MessagePump pump;
    MainWindow window;
    window.showProjectsScreen(); // the screen with the media list
    auto used = add("used");
    auto spare = add("spare");
    // A midi item, though the edit written below refers to it from a wave clip: use is decided by
    // the source id, not by the clip's type.
    auto alsoUsed = add("alsoUsed", "midi");
    // The stream closes when the lambda returns, so each edit is complete on disk before the
    // search reads it.
    auto writeEdit = [&](const char* file, const MediaId& source) {
        std::ofstream out(project->getProjectDirectory().getChildFile(file).fullPath.toCString());
        out << "<?xml version=\"1.0\"?>\n<EDIT><TRACK name=\"t\"><CLIP type=\"wave\" name=\"c\" start=\"0\" "
               "length=\"1\" offset=\"0\" source=\""
            << source.toString().toCString() << "\"/></TRACK></EDIT>\n";
    };
    writeEdit("a.bvxedit", used->getMediaId());
    writeEdit("b.bvxedit", alsoUsed->getMediaId());
    // The edits are listed as items of the project, which is how the search gets to them.
    project->addItemWithFilePath("a.bvxedit", "edit", "a", "", project->createNewItemId());
    project->addItemWithFilePath("b.bvxedit", "edit", "b", "", project->createNewItemId());
    // This edit has no file. It must neither stop the search nor hide an orphan.
    project->addItemWithFilePath("gone.bvxedit", "edit", "gone", "", project->createNewItemId());

    // The result is not returned but shown in the window's media list, so the projects screen has
    // to be up before this call.
    project->findOrphans();
    auto* list = window.getMediaList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getStatusText(), String("orphaned material in project: 'list'"));
    // Five other items are left out: the two that are used and the three edits, which do not count
    // as orphans although nothing refers to them.
    ASSERT_EQ(list->getNumItems(), 1);
    EXPECT_EQ(list->getItemId(0), spare->getMediaId());
}

TEST_F(ProjectEdgeTest, RecordsAreReadOnlyWhenAsked)
{
    add("first");
    add("second");
    add("third");
    ASSERT_TRUE(project->save());
    const File f(project->getProjectFile());
    // The fixture's own project is released first, so the reopened one starts from the file and
    // not beside a live object with items in memory.
    project = nullptr;

    ProjectPtr reopened(new Project(f));
    ASSERT_EQ(reopened->getNumItems(), 3);
    // The count is known from opening alone, while no record has been read yet.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(reopened->isItemInMemory(i)) << i;
    // Asking for one item reads that record and leaves its neighbours on disk.
    EXPECT_EQ(reopened->getItem(1)->getName(), String("second"));
    EXPECT_FALSE(reopened->isItemInMemory(0));
    EXPECT_TRUE(reopened->isItemInMemory(1));
    EXPECT_FALSE(reopened->isItemInMemory(2));

    // unloading forgets them again
    reopened->unload();
    // Unloading drops the records but not the list, so indices stay valid and an item can be read
    // again when asked for.
    EXPECT_EQ(reopened->getNumItems(), 3);
    EXPECT_FALSE(reopened->isItemInMemory(1));
}
} // namespace
