#include "model/ProjectManager.h"
#include "tests/support/TestProjects.h"
#include "tests/support/TestSelectables.h"

#include <gtest/gtest.h>

using namespace VOKA;

namespace
{

TEST(ProjectTest, ItemsAreFoundByIdThroughTheProjectManager)
{
    auto* manager = ProjectManager::getInstance();
    const MediaId id(0x21, 0x77);
    EXPECT_EQ(manager->findMediaObject(id).get(), nullptr);

    {
        auto project = testsupport::makeTestProject(0x77, "songs");
        auto bass = testsupport::addTestItem(*project, 0x21, "wave", "Bass", "audio/bass.wav");
        testsupport::addTestItem(*project, 0x22, "midi", "Keys", "/elsewhere/keys.mid");

        EXPECT_EQ(manager->findProjectById(0x77).get(), project.get());
        EXPECT_EQ(manager->findMediaObject(id).get(), bass.get());
        EXPECT_EQ(manager->findMediaObject(MediaId(0x23, 0x77)).get(), nullptr);
        EXPECT_EQ(manager->findMediaObject(MediaId(0x21, 0x78)).get(), nullptr);

        EXPECT_EQ(project->getNumItems(), 2);
        EXPECT_EQ(project->indexOfItem(MediaId(0x22, 0x77)), 1);
        EXPECT_EQ(project->indexOfItem(MediaId(0x22, 0x78)), -1);
        EXPECT_TRUE(project->getItemId(5) == MediaId(0, 0));

        // Relative paths hang off the project's folder; absolute ones stay.
        EXPECT_TRUE(bass->getFile() == project->getProjectDirectory().getChildFile("audio/bass.wav"));
        EXPECT_TRUE(project->getItem(1)->getFile() == File("/elsewhere/keys.mid"));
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
    testsupport::addTestItem(*project, 0x31, "wave", "Old", "old.wav");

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
    EXPECT_EQ(project->getNumItems(), 3);

    auto outside = project->createNewItem(File("/elsewhere/x.wav"), "wave", "x", String(), false);
    EXPECT_EQ(outside->getStoredFilePath(), String("/elsewhere/x.wav"));
    EXPECT_EQ(project->findItemForFile(File("/elsewhere/x.wav")).get(), outside.get());
    EXPECT_EQ(project->findItemForFile(File("/elsewhere/y.wav")).get(), nullptr);

    EXPECT_NE(project->createNewItemId().getItemId(), project->createNewItemId().getItemId());

    // copying an item's name and description
    auto copy = project->createNewItem(folder.getChildFile("copy.bvxedit"), "edit", "copy", String(), false);
    copy->copyNameAndDescriptionFrom(*edit);
    EXPECT_EQ(copy->getName(), String("Song"));
    EXPECT_EQ(copy->getDescription(), String("my song"));

    // an invalid project makes no items
    auto invalid = testsupport::makeTestProject(0, "invalid");
    EXPECT_EQ(invalid->createNewItem(song, "edit", "Song", String(), false).get(), nullptr);
    EXPECT_EQ(invalid->getNumItems(), 0);
}

} // namespace
