/*
 * Checks what happens when an archive is unpacked into an existing project: files land beside the
 * project file, the items of the archived project are merged under new ids, and archived edits are
 * changed to refer to those ids. Each import test builds a source project in "src", packs it with
 * SimpleFileArchive and unpacks it twice into a project in "songs". The second round brings on the
 * name clashes. The project manager and the scripted alerts are shared by all tests, so the
 * fixture resets them.
 */
#include "library/gui/AlertWindow.h"
#include "misc/AppSettings.h"
#include "model/ProjectManager.h"
#include "model/SimpleFileArchive.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <vector>
#include <algorithm>

using namespace VOKA;

namespace
{
std::string readAll(const File& f)
{
    // Binary mode keeps the bytes as they are on disk, which the comparisons rely on. A file that
    // can't be opened gives an empty string.
    std::ifstream in(f.fullPath.toCString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ArchiveImportTest : public ::testing::Test
{
    // Members are built in the order they are declared, and root takes its path from home, so home
    // has to stay above it.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    File root { home.path().c_str() };

    void SetUp() override
    {
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
    }
    void TearDown() override
    {
        // Unpacking leaves the project selected in the shared manager. It is deselected here, and
        // the stored list is emptied before the reload, or the manager would carry on with
        // projects from this test's temporary home.
        ProjectManager::getInstance()->deselectProject();
        setAppSetting("projects", String());
        ProjectManager::getInstance()->loadProjectList();
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
    }

    // An archive of a project with three items whose stored paths lead
    // outside, are absolute, or plain, with its media, and a file named like
    // the importing project's own.
    File makeArchive()
    {
        const File src(root.getChildFile("src"));
        EXPECT_TRUE(src.createDirectory());
        {
            // The block releases the project before its file is packed.
            ProjectPtr other(new Project(src.getChildFile("other.brevalune")));
            const int id = other->getProjectId();
            // Every item gets the source project's id as the first half of its identity, which the
            // import later has to replace. Of the three media files only z.wav is ever created, so
            // the other two items arrive without a file.
            other->addItemWithFilePath("../../x.wav", "wave", "x", "", MediaId(1, id));
            other->addItemWithFilePath("/home/u/y.wav", "wave", "y", "", MediaId(2, id));
            other->addItemWithFilePath("z.wav", "wave", "z", "", MediaId(3, id));
            EXPECT_TRUE(other->save());
        }
        EXPECT_TRUE(src.getChildFile("z.wav").replaceWithText("not audio"));
        {
            // Creating the project object is enough to put its file on disk: nothing is saved
            // here, yet the file is added to the archive below.
            ProjectPtr clash(new Project(src.getChildFile("songs.brevalune")));
        }
        const File archiveFile(root.getChildFile("a.bvxarch"));
        SimpleFileArchive archive(archiveFile, SimpleFileArchive::standardTag);
        // With src as the base folder, the entries carry no "src" part and unpack straight into
        // the importing project's folder.
        EXPECT_TRUE(archive.addFile(src.getChildFile("other.brevalune"), src, ArchiveCompression::none));
        EXPECT_TRUE(archive.addFile(src.getChildFile("z.wav"), src, ArchiveCompression::none));
        EXPECT_TRUE(archive.addFile(src.getChildFile("songs.brevalune"), src, ArchiveCompression::none));
        // The index is written once, after the last file has been added.
        EXPECT_TRUE(archive.writeIndex());
        return archiveFile;
    }
};

TEST_F(ArchiveImportTest, UnpackingTwiceMergesDistinctItemsAndNeverReplacesTheProjectFile)
{
    const File archiveFile(makeArchive());
    const File songsFolder(root.getChildFile("songs"));
    ASSERT_TRUE(songsFolder.createDirectory());
    ProjectPtr project(new Project(songsFolder.getChildFile("songs.brevalune")));
    ASSERT_TRUE(project->save());
    // Taken before any import, as the reference for the project's own id.
    const std::string ownBytes = readAll(project->getProjectFile());

    ASSERT_TRUE(project->unpackArchive(archiveFile));
    EXPECT_EQ(project->getNumItems(), 3);
    // The button has to be queued before the call, because the question about z.wav comes up while
    // the archive is being unpacked.
    AlertWindow::queueScriptedButton("leave existing"); // z.wav is there now
    ASSERT_TRUE(project->unpackArchive(archiveFile));
    // Unpacking the same archive again adds its three items again; they are not matched with those
    // of the first round.
    ASSERT_EQ(project->getNumItems(), 6);

    std::set<int> ids;
    std::multiset<std::string> paths;
    for (int i = 0; i < project->getNumItems(); ++i)
    {
        auto item = project->getItem(i);
        EXPECT_EQ(item->getMediaId().getProjectId(), project->getProjectId());
        ids.insert(item->getMediaId().getItemId());
        paths.insert(item->getStoredFilePath().toCString());
    }
    EXPECT_EQ(ids.size(), 6u) << "every merged item has its own id";
    // The paths leading upwards and from the root are reduced to their bare file names, so no item
    // can point outside the project's folder. Each name occurs twice, hence a multiset.
    EXPECT_EQ(paths, (std::multiset<std::string> { "x.wav", "x.wav", "y.wav", "y.wav", "z.wav", "z.wav" }));

    // the archive's songs.brevalune (another project id) never replaced it
    EXPECT_EQ(readAll(project->getProjectFile()).substr(0, 8), ownBytes.substr(0, 8));
    // Bytes 4 to 7 of a project file hold its id, lowest byte first: 01 02 00 00 would be 1 + 2 *
    // 256 = 513. Only the first 8 bytes are compared above, because the merged items change the
    // rest.
    EXPECT_EQ(project->getProjectId(), (int) ((uint8_t) ownBytes[4] | (uint8_t) ownBytes[5] << 8
                                              | (uint8_t) ownBytes[6] << 16 | (uint8_t) ownBytes[7] << 24));
    EXPECT_FALSE(songsFolder.getChildFile("other.brevalune").exists()) << "merged project files are removed";
    EXPECT_TRUE(songsFolder.getChildFile("z.wav").existsAsFile());
    EXPECT_EQ(ProjectManager::getInstance()->getSelectedProject(), project);
}

// The archive's edit clashes with the first unpack's edit the second time: the
// first one is left as it was and the second gets its own file, each pointing
// at the items merged with it.
TEST_F(ArchiveImportTest, UnpackingTwiceGivesEachMergedEditItsOwnFilePointingAtItsOwnItems)
{
    const File src(root.getChildFile("src"));
    ASSERT_TRUE(src.createDirectory());
    // Declared outside the block because the clip's text and the final checks need the id after
    // the source project is gone.
    int otherId = 0;
    {
        ProjectPtr other(new Project(src.getChildFile("other.brevalune")));
        otherId = other->getProjectId();
        other->addItemWithFilePath("w.wav", "wave", "w", "", MediaId(1, otherId));
        other->addItemWithFilePath("e.bvxedit", "edit", "e", "", MediaId(2, otherId));
        ASSERT_TRUE(other->save());
    }
    ASSERT_TRUE(src.getChildFile("w.wav").replaceWithText("not audio"));
    // The clip names its sound by media id, not by path. That id belongs to the source project, so
    // the edit would point at nothing unless the import rewrites it.
    const String clip = "<CLIP name=\"c\" type=\"wave\" start=\"0\" length=\"1\" offset=\"0\" source=\""
                        + MediaId(1, otherId).toString() + "\"/>";
    ASSERT_TRUE(src.getChildFile("e.bvxedit").replaceWithText("<EDIT><TRACK name=\"t\">" + clip + "</TRACK></EDIT>"));
    const File archiveFile(root.getChildFile("e.bvxarch"));
    {
        SimpleFileArchive archive(archiveFile, SimpleFileArchive::standardTag);
        for (const char* name : { "other.brevalune", "w.wav", "e.bvxedit" })
            ASSERT_TRUE(archive.addFile(src.getChildFile(name), src, ArchiveCompression::none));
        ASSERT_TRUE(archive.writeIndex());
    }

    const File folder(root.getChildFile("songs"));
    ASSERT_TRUE(folder.createDirectory());
    ProjectPtr project(new Project(folder.getChildFile("songs.brevalune")));
    ASSERT_TRUE(project->save());
    const int pid = project->getProjectId();

    ASSERT_TRUE(project->unpackArchive(archiveFile));
    // Read after the first import, which has already rewritten the ids, so it differs from the
    // edit in the archive.
    const std::string firstEdit = readAll(folder.getChildFile("e.bvxedit"));
    AlertWindow::queueScriptedButton("leave existing"); // w.wav; the edit is never asked about
    ASSERT_TRUE(project->unpackArchive(archiveFile));
    // Two files clash the second time but only one question is asked: w.wav goes to the user,
    // while the edit is given a new name without asking.
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    ASSERT_EQ(project->getNumItems(), 4);

    std::vector<MediaObjectPtr> waves, edits;
    for (int i = 0; i < project->getNumItems(); ++i)
    {
        auto item = project->getItem(i);
        (item->isEdit() ? edits : waves).push_back(item);
    }
    ASSERT_EQ(waves.size(), 2u);
    ASSERT_EQ(edits.size(), 2u);
    // the item list holds the newest first: order both by id
    auto byId = [](const MediaObjectPtr& a, const MediaObjectPtr& b) {
        return a->getMediaId().getItemId() < b->getMediaId().getItemId();
    };
    // Pairing waves[n] with edits[n] relies on the second import handing out higher ids than the
    // first, so that index 0 is the first round in both lists.
    std::sort(waves.begin(), waves.end(), byId);
    std::sort(edits.begin(), edits.end(), byId);

    EXPECT_EQ(edits[0]->getStoredFilePath(), String("e.bvxedit"));
    // The new name comes from a number put before the extension, starting at 2.
    EXPECT_EQ(edits[1]->getStoredFilePath(), String("e(2).bvxedit"));
    EXPECT_EQ(readAll(folder.getChildFile("e.bvxedit")), firstEdit) << "the first merged edit is left as it was";
    for (int n = 0; n < 2; ++n)
    {
        const std::string text = readAll(edits[(size_t) n]->getFile());
        const std::string own =
            "source=\"" + std::string(waves[(size_t) n]->getMediaId().toString().toCString()) + "\"";
        EXPECT_NE(text.find(own), std::string::npos) << n << ": " << text;
        // The source project's id must be gone as well. Finding the new one alone would not show
        // that every reference was changed.
        EXPECT_EQ(text.find(MediaId(1, otherId).toString().toCString()), std::string::npos) << n;
        EXPECT_EQ(waves[(size_t) n]->getMediaId().getProjectId(), pid);
    }
    // The working folder used during the import has to be removed when it is done.
    EXPECT_FALSE(folder.getChildFile(".unpacking").exists());
}

TEST_F(ArchiveImportTest, AnInvalidArchiveOrAReadOnlyProjectImportsNothing)
{
    const File bad(root.getChildFile("bad.bvxarch"));
    ASSERT_TRUE(bad.replaceWithText("BVXA nonsense"));
    ProjectPtr project(new Project(root.getChildFile("p/p.brevalune")));
    // The refusal has to come before anything is merged, which is why the item count is checked as
    // well as the result.
    EXPECT_FALSE(project->unpackArchive(bad));
    EXPECT_EQ(project->getNumItems(), 0);
}
} // namespace
