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
        EXPECT_TRUE(bass->getFile() == File("/tmp/brevalune-test-projects/audio/bass.wav"));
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

} // namespace
