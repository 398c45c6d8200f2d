#include "library/core/MessageManager.h"
#include "model/CategoryTreeManager.h"
#include "model/Project.h"
#include "model/ProjectFolder.h"
#include "model/ProjectManager.h"
#include "model/SearchOperation.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/MediaListComponent.h"
#include "ui/SearchComponent.h"
#include "ui/SearchTask.h"
#include "ui/StandardButton.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace VOKA;

namespace
{
/** Three saved projects in the active tree, each with a "kick" item and a
    "snare" item; the main window shows the projects screen. */
struct SearchPanelFixture : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    std::vector<ProjectPtr> projects;

    void SetUp() override
    {
        window.setSize(1024, 768);
        window.showProjectsScreen();
        for (int p = 0; p < 3; ++p)
        {
            ProjectPtr project(new Project(File(home.file("p" + std::to_string(p) + "/p.brevalune").c_str())));
            project->setProjectId(0x600 + p);
            project->setName("project " + String(p));
            project->addItemWithFilePath("kick.wav", "wave", "kick " + String(p), String(), MediaId(1, 0x600 + p));
            project->addItemWithFilePath("snare.wav", "wave", "snare " + String(p), String(), MediaId(2, 0x600 + p));
            ASSERT_TRUE(project->save());
            ProjectManager::getInstance()->getActiveProjects().insertProject(-1, project);
            projects.push_back(project);
        }
        pump.dispatchPending();
    }

    void TearDown() override
    {
        window.stopAllTasks();
        for (auto& p : projects)
            ProjectManager::getInstance()->getActiveProjects().removeProject(*p, true);
        pump.dispatchPending();
    }

    MediaListComponent& list() { return *window.getMediaList(); }

    /** Waits for the background search to end, then delivers its results. */
    void finishSearch()
    {
        for (int guard = 0; guard < 10; ++guard)
        {
            Task* task = window.getCurrentTask();
            if (task == nullptr && window.getNumQueuedTasks() > 0)
                task = window.getQueuedTask(0);
            if (task == nullptr)
                break;
            ASSERT_TRUE(window.waitForTask(task, 5000));
        }
        pump.dispatchPending();
    }

    bool searching() const { return window.getCurrentTask() != nullptr || window.getNumQueuedTasks() > 0; }

    /** The ids in the order a search visits the projects. */
    static std::vector<MediaId> inSearchOrder(int itemId, std::initializer_list<int> projectIds)
    {
        Array<int> order;
        StringArray names;
        ProjectManager::getInstance()->getActiveProjects().collectProjects(order, names);
        std::vector<MediaId> ids;
        for (int id : order)
            for (int wanted : projectIds)
                if (id == wanted)
                    ids.push_back(MediaId(itemId, id));
        return ids;
    }

    std::vector<MediaId> shownIds()
    {
        std::vector<MediaId> ids;
        for (int i = 0; i < list().getNumItems(); ++i)
            ids.push_back(list().getItemId(i));
        return ids;
    }
};
} // namespace

TEST_F(SearchPanelFixture, TheKeywordsBoxRefusesWildcardsAndAHundredAndFirstCharacter)
{
    SearchComponent panel;
    auto* box = panel.getKeywordsBox();
    box->insertTextAtCaret("ki*ck? \"snare\" -hat +tom");
    EXPECT_EQ(box->getText(), "kick \"snare\" -hat +tom");

    box->setText(String(std::string(99, 'a').c_str()), false);
    box->insertTextAtCaret("bc");
    EXPECT_EQ(box->getText().length(), 100);
    EXPECT_TRUE(box->getText().containsChar('b'));
    EXPECT_FALSE(box->getText().containsChar('c'));
}

TEST_F(SearchPanelFixture, ResultsReachTheListOnTheMessageThreadInProjectOrderWithoutTheExcluded)
{
    Array<int> excluded;
    excluded.add(0x601);
    SearchTask task(createSearchOperation("kick"), "Search Results for \"kick\"", excluded);

    std::thread worker([&] { task.run(); });
    worker.join();
    EXPECT_EQ(list().getNumItems(), 0) << "nothing touches the list from the task thread";
    EXPECT_FLOAT_EQ(task.getProgress(), 1.0f);

    pump.dispatchPending();
    EXPECT_EQ(shownIds(), inSearchOrder(1, { 0x600, 0x602 }));
    EXPECT_EQ(list().getStatusText(), "Search Results for \"kick\"");
}

TEST_F(SearchPanelFixture, ReturnSearchesLikeTheButtonAfterSavingEveryProject)
{
    SearchComponent panel;
    // an item renamed but not yet saved: the search still finds it
    projects[2]->getItem(1)->setName("tom 2");
    ASSERT_TRUE(projects[2]->hasChangedSinceSaved());

    panel.getKeywordsBox()->setText("tom", false);
    panel.textEditorReturnKeyPressed(*panel.getKeywordsBox());
    EXPECT_FALSE(projects[2]->hasChangedSinceSaved());
    finishSearch();
    EXPECT_EQ(shownIds(), (std::vector<MediaId> { MediaId(2, 0x602) }));
    EXPECT_EQ(list().getStatusText(), "Search Results for \"tom\"");

    // the button does the same
    panel.getKeywordsBox()->setText("snare", false);
    panel.actionCallback(panel.getSearchButton()->getName());
    finishSearch();
    EXPECT_EQ(shownIds(), inSearchOrder(2, { 0x600, 0x601 }));
}

TEST_F(SearchPanelFixture, AQueryOfNothingStartsNothingAndLeavesTheList)
{
    SearchComponent panel;
    ProjectManager::getInstance()->showAllItems(true);
    const int before = list().getNumItems();
    for (const char* query : { "", "   ", "\"\"" })
    {
        panel.getKeywordsBox()->setText(query, false);
        panel.actionCallback(panel.getSearchButton()->getName());
        EXPECT_FALSE(searching()) << query;
        EXPECT_EQ(list().getNumItems(), before) << query;
    }
}

TEST_F(SearchPanelFixture, TheCategoryButtonAndTheSizeFollowTheCategoryTree)
{
    {
        SearchComponent panel;
        const bool hasCategories = CategoryTreeManager::getInstance()->getNumCategories() > 0;
        EXPECT_EQ(panel.getCategoryButton()->isVisible(), hasCategories);
        if (!hasCategories)
        {
            EXPECT_EQ(panel.getSearchButton()->getName(), "search");
            panel.setSizeForHeight(200, 500);
            EXPECT_EQ(panel.getHeight(), 80);
            EXPECT_FALSE(testsupport::writeComponentToPng(panel, "search-panel").empty());
        }
    }
    CategoryTreeManager::getInstance()->addCategoryDefinition("cat01=Animals/Dogs");
    SearchComponent panel;
    EXPECT_TRUE(panel.getCategoryButton()->isVisible());
    EXPECT_EQ(panel.getSearchButton()->getName(), "search all");
    panel.setSizeForHeight(200, 500);
    EXPECT_EQ(panel.getHeight(), 105);
    EXPECT_FALSE(testsupport::writeComponentToPng(panel, "search-panel-with-category").empty());
}
