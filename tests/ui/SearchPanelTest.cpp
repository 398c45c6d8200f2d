/*
 * Drives the keyword search from its text box, buttons and project selector through to the media
 * list, in a real main window with three small projects saved under a temporary home. A search
 * runs as a task off the message thread, and its results reach the list only when the message
 * queue is dispatched. Tests therefore press a button by passing its name to actionCallback, wait
 * with one of the finishSearch helpers and then compare the list's ids and status text. Projects
 * and categories live in singletons, so extra projects added by a test have to be taken out again.
 */
#include "library/core/MessageManager.h"
#include "misc/AppSettings.h"
#include "model/CategoryTreeManager.h"
#include "model/Project.h"
#include "model/ProjectFolder.h"
#include "model/ProjectManager.h"
#include "model/SearchOperation.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/WaitLimit.h"
#include "ui/MainWindow.h"
#include "library/core/MessageListener.h"
#include "library/gui/KeyPress.h"
#include "model/KeywordIndex.h"
#include "model/MediaObject.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TestProjects.h"
#include "ui/MediaListComponent.h"
#include "ui/ProjectPanel.h"
#include "ui/SearchComponent.h"
#include "ui/SearchTask.h"
#include "ui/StandardButton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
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
    // Keeps the projects in creation order, so projects[p] has the id 0x600 + p, and lets TearDown
    // find what it must remove from the tree.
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
            // Item ids 1 and 2 repeat in every project; only the project id in the second half of
            // the MediaId tells "kick 0" from "kick 1".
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
        // Tasks stop first, because a search still running would read the projects that the loop
        // below removes.
        window.stopAllTasks();
        for (auto& p : projects)
            ProjectManager::getInstance()->getActiveProjects().removeProject(*p, true);
        pump.dispatchPending();
    }

    MediaListComponent& list() { return *window.getMediaList(); }

    /** Waits for the background search to end, then delivers its results. */
    void finishSearch()
    {
        // A finished task can be followed by another one, so the busy state is looked at again
        // after each wait, at most ten times.
        for (int guard = 0; guard < 10; ++guard)
        {
            if (!window.isBusy())
                break;
            // A task that has been queued but not started is not yet the current one, hence the
            // second look in the queue.
            Task* task = window.getCurrentTask();
            if (task == nullptr)
                task = window.getQueuedTask(0);
            if (task != nullptr) // else it ended meanwhile: look again
            {
                // A failed assertion leaves only this helper; the calling test goes on and its own
                // expectations report the rest.
                ASSERT_TRUE(window.waitForTask(task, testsupport::waitLimitMs));
            }
        }
        pump.dispatchPending();
    }

    /** As finishSearch, for a search known to show n items: the task thread
        may be between two tasks when asked what it runs, so this also waits
        (within the wait limit) until the results are in. */
    void finishSearchShowing(int n)
    {
        // The test is "at least n", so items left from an earlier search count too. Callers need
        // an n above what the list already shows, or the wait ends on the old results.
        finishSearchWhen([this, n] { return list().getNumItems() >= n; });
    }

    /** As finishSearch, waiting (within the wait limit) until done() holds. */
    template<typename Done>
    void finishSearchWhen(Done done)
    {
        // The deadline uses the steady clock, which a change of the system time cannot move.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::waitLimitMs);
        for (;;)
        {
            // Messages go out before done() is asked, since the list it looks at changes only when
            // they are delivered.
            pump.dispatchPending();
            if (done() || std::chrono::steady_clock::now() > until)
                break;
            // Waits in slices of 50 ms rather than for the whole task, so that the loop keeps
            // dispatching messages and checking the deadline.
            if (Task* t = window.getCurrentTask())
                window.waitForTask(t, 50);
            else
                std::this_thread::yield();
        }
        // Running out of time is not reported here: the caller's expectations then fail on what
        // the list shows.
        finishSearch();
    }

    bool searching() const { return window.isBusy(); }

    /** The ids in the order a search visits the projects. */
    static std::vector<MediaId> inSearchOrder(int itemId, std::initializer_list<int> projectIds)
    {
        // The order comes from the tree itself, so no test depends on how projects are sorted. If
        // the tree gives 0x602, 0x601, 0x600 and the caller wants { 0x600, 0x602 } for item 1, the
        // result is item 1 of 0x602 followed by item 1 of 0x600.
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
    // The asterisk and the question mark vanish while the characters around them stay; quotes,
    // plus and minus pass because they are not refused.
    box->insertTextAtCaret("ki*ck? \"snare\" -hat +tom");
    EXPECT_EQ(box->getText(), "kick \"snare\" -hat +tom");

    // With 99 characters in the box, the "b" becomes the hundredth and is kept, while the "c"
    // would be the next one and is cut off. The insertion is shortened, not refused as a whole.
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

    // The worker is joined before the list is read, and nothing is dispatched in between, so an
    // empty list here means the results are still waiting in the message queue.
    std::thread worker([&] { task.run(); });
    worker.join();
    EXPECT_EQ(list().getNumItems(), 0) << "nothing touches the list from the task thread";
    EXPECT_FLOAT_EQ(task.getProgress(), 1.0f);

    pump.dispatchPending();
    // Item 1 is the "kick" of each project; 0x601 was excluded and must be missing.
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
    // Checked before any waiting: the save happens inside the key handler, ahead of the search,
    // and not at some later point of the task.
    EXPECT_FALSE(projects[2]->hasChangedSinceSaved());
    finishSearchShowing(1);
    // Index 1 in the project is the former "snare" item, whose id is 2.
    EXPECT_EQ(shownIds(), (std::vector<MediaId> { MediaId(2, 0x602) }));
    EXPECT_EQ(list().getStatusText(), "Search Results for \"tom\"");

    // the button does the same
    panel.getKeywordsBox()->setText("snare", false);
    panel.actionCallback(panel.getSearchButton()->getName());
    // The list still holds the single "tom" result, so waiting for two items cannot be satisfied
    // by the old search.
    finishSearchShowing(2);
    // Project 0x602 drops out because its snare item is now called "tom 2".
    EXPECT_EQ(shownIds(), inSearchOrder(2, { 0x600, 0x601 }));
}

TEST_F(SearchPanelFixture, AQueryOfNothingStartsNothingAndLeavesTheList)
{
    SearchComponent panel;
    // Gives the list some content, so that a search started by mistake would show as a changed
    // item count.
    ProjectManager::getInstance()->showAllItems(true);
    const int before = list().getNumItems();
    // Nothing at all, blanks only, and a quoted phrase with nothing between its quotes.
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
        // The category tree is a singleton that may already hold definitions from another test, so
        // the state without categories is checked only if it exists. This panel's scope ends
        // before a category is added.
        const bool hasCategories = CategoryTreeManager::getInstance()->getNumCategories() > 0;
        EXPECT_EQ(panel.getCategoryButton()->isVisible(), hasCategories);
        if (!hasCategories)
        {
            EXPECT_EQ(panel.getSearchButton()->getName(), "search");
            panel.setSizeForHeight(200, 500);
            // The height offered is 500, but the panel takes only what its controls need: 80 here,
            // and 105 once the category button is there.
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

namespace
{
/** A query that matches nothing and notes, each time a project is searched,
    how far its task said it had got. */
struct ProgressRecorder : public SearchOperation
{
    // Set after construction, because the task needs its query first; it has to be in place before
    // the task runs.
    SearchTask* task = nullptr;
    std::vector<float>* seen = nullptr;
    // evaluate is const, so what it records goes through a pointer to a vector owned by the test.
    std::vector<int> evaluate(const KeywordIndex&) const override
    {
        seen->push_back(task->getProgress());
        return {};
    }
};

/** A query that holds its task in the first project until the task is
    asked to stop (at most 5 s), then matches everything it was given. */
struct HeldQuery : public SearchOperation
{
    // The pointers below lead to objects of the test, which must outlive the task; evaluate uses
    // them all on the task thread without a null check.
    Task* task = nullptr;
    std::mutex* m = nullptr;
    std::condition_variable* cv = nullptr;
    bool* entered = nullptr;
    std::vector<int> evaluate(const KeywordIndex&) const override
    {
        {
            // The flag changes under the mutex, so the waiting test cannot miss it between testing
            // the flag and going to sleep.
            std::lock_guard<std::mutex> l(*m);
            *entered = true;
        }
        cv->notify_all();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::waitLimitMs);
        // The time limit keeps a stop request that never arrives from hanging the whole test run.
        while (!task->shouldStop() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        // Matches are returned even after a stop, using the two item ids of the fixture's
        // projects. Results of a stopped search would thus be visible if they were not dropped.
        return { 1, 2 };
    }
};

/** Runs a function on the message thread from inside a modal loop. */
struct DeferredCall : public MessageListener
{
    std::function<void()> call;
    void handleMessage(const Message&) override { call(); }
};
} // namespace

TEST_F(SearchPanelFixture, ProgressGrowsProjectByProjectAndExcludedOnesCount)
{
    Array<int> excluded;
    excluded.add(0x601);
    std::vector<float> seen;
    auto* recorder = new ProgressRecorder();
    recorder->seen = &seen;
    SearchTask task(recorder, "Search Results for \"x\"", excluded);
    recorder->task = &task;

    // Runs on the test's own thread, so the recorded values can be read right afterwards without
    // locking.
    task.run();
    // the excluded project lies between the other two in any search order
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FLOAT_EQ(seen[0], 0.0f);
    // Two of three projects are behind it by then, the searched one and the excluded one, which
    // gives 2/3 and not 1/3.
    EXPECT_FLOAT_EQ(seen[1], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(task.getProgress(), 1.0f);
}

TEST_F(SearchPanelFixture, ASecondSearchStopsTheFirstWhoseResultsAreDropped)
{
    // The held query points at these three locals, so the first task must have ended before the
    // test returns.
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    auto* held = new HeldQuery();
    held->m = &m;
    held->cv = &cv;
    held->entered = &entered;
    auto* first = new SearchTask(held, "Search Results for \"first\"", Array<int>());
    // Must come before runTask, since the query follows this pointer as soon as the task thread
    // enters it.
    held->task = first;
    window.runTask(first, false);
    {
        // Waits until the first search is really inside its query. Without this the second could
        // replace it before it began, and stopping a running search would not be tested.
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::milliseconds(testsupport::waitLimitMs), [&] { return entered; }));
    }

    SearchComponent panel;
    panel.getKeywordsBox()->setText("snare", false);
    panel.actionCallback(panel.getSearchButton()->getName());
    finishSearchShowing(3);
    // The comparison is exact: a "kick" id from the held query, mixed in or left behind, would
    // fail it.
    EXPECT_EQ(shownIds(), inSearchOrder(2, { 0x600, 0x601, 0x602 }));
    EXPECT_EQ(list().getStatusText(), "Search Results for \"snare\"");
}

// The search walks the project list on the task thread while the user may
// open or remove projects: the walk must hold the manager's lock, or a list
// read again meanwhile frees what it reads (ASan reports the use after free).
TEST_F(SearchPanelFixture, ASearchReadsTheProjectListWhileTheListIsReadAgain)
{
    auto* pm = ProjectManager::getInstance();
    for (int p = 0; p < 8; ++p)
    {
        ProjectPtr project(new Project(File(home.file("more/m" + std::to_string(p) + ".brevalune").c_str())));
        project->setProjectId(0x700 + p);
        ASSERT_TRUE(project->save());
        // The project has been saved above, so there is a file to load; loading is what brings it
        // into the manager's tree here.
        ASSERT_NE(pm->loadProject(project->getProjectFile(), false, false), nullptr);
    }
    // Stores the list that loadProjectList reads again in the loop below.
    pm->saveProjectList();

    // Both values are shared between the searching thread and the test thread, hence atomic.
    std::atomic<bool> done { false };
    std::atomic<int> projectsSeen { 0 };
    std::thread searcher([&] {
        for (int i = 0; i < 15; ++i)
        {
            // The task is run directly instead of through the window, so fifteen searches follow
            // each other closely and overlap the rereading as much as possible.
            SearchTask task(createSearchOperation("kick"), "Search Results for \"kick\"", Array<int>());
            task.run();
            Array<int> ids;
            StringArray names;
            pm->collectListedProjects(ids, names);
            projectsSeen += ids.size();
        }
        done = true;
    });
    int rereads = 0;
    while (!done.load())
    {
        // The test thread keeps rereading for as long as the searcher works, so the overlap does
        // not depend on the speed of the machine.
        pm->loadProjectList(); // what opening or removing a project does to the trees
        ++rereads;
    }
    // The thread uses the locals above by reference and must be over before they are read for the
    // last time or go away.
    searcher.join();
    pump.dispatchPending();
    // These two guard against a run in which one side did nothing and so proved nothing.
    EXPECT_GT(rereads, 0);
    EXPECT_GT(projectsSeen.load(), 0);

    // Resets the stored list and reads it again, because the manager is a singleton and would
    // carry the eight extra projects into later tests.
    setAppSetting("projects", String());
    pm->loadProjectList();
}

TEST_F(SearchPanelFixture, TheCategoryButtonWithAnEmptyBoxSearchesTheCategoryAlone)
{
    CategoryTreeManager::getInstance()->addCategoryDefinition("bird57=Animals/Birds");
    // Index 0 of project 1 is "kick 1", id 1 in 0x601, and the only item given this category.
    projects[1]->getItem(0)->setCategories("bird57");
    SearchComponent panel;
    ASSERT_TRUE(panel.getCategoryButton()->isVisible());

    {
        testsupport::ScriptedPopupMenus menus; // nothing chosen: nothing starts
        panel.actionCallback(panel.getCategoryButton()->getName());
        EXPECT_FALSE(searching());
    }
    testsupport::ScriptedPopupMenus menus;
    // The entry is chosen by its own name, "Birds", not by the full path, and before the click, as
    // the menu is answered while actionCallback runs.
    menus.chooseText("Birds");
    panel.actionCallback(panel.getCategoryButton()->getName());
    finishSearchShowing(1);
    EXPECT_EQ(shownIds(), (std::vector<MediaId> { MediaId(1, 0x601) }));
    EXPECT_EQ(list().getStatusText(), "Search results for category \"Birds\"");

    panel.getKeywordsBox()->setText("kick", false);
    menus.chooseText("Birds");
    panel.actionCallback(panel.getCategoryButton()->getName());
    const String title = "Search results for \"kick\" in category \"Birds\"";
    // nothing matches, so no item count tells when the results are in
    finishSearchWhen([&] { return list().getStatusText() == title; });
    EXPECT_EQ(list().getStatusText(), title);
}

TEST_F(SearchPanelFixture, TheSelectorExcludesTheProjectsLeftUnticked)
{
    SearchComponent panel;
    int untickedId = 0;
    {
        ProjectPanel selector(&panel, panel.getExcludedProjectIds());
        // Two command rows and three projects.
        ASSERT_EQ(selector.getNumRows(), 5);
        EXPECT_EQ(selector.getRowNames()[0], "(select all)");
        EXPECT_EQ(selector.getRowNames()[1], "(select none)");
        EXPECT_EQ(selector.getBounds().getWidth(), 320);
        // Five rows of 18 pixels and 30 more for the rest: 120.
        EXPECT_EQ(selector.getHeight(), 5 * 18 + 30);
        for (int row = ProjectPanel::firstProjectRow; row < 5; ++row)
            EXPECT_TRUE(selector.isTicked(row)) << row;

        selector.clickRow(ProjectPanel::selectAllRow);
        // Everything is ticked by now, so this click unticks row 3, the second of the projects.
        selector.clickRow(3);
        // Which project stands in this row follows from the selector's order, so its id is read
        // and not assumed.
        untickedId = selector.getRowIds()[3];
        EXPECT_FALSE(selector.isTicked(0)) << "command rows never count as ticked";
        EXPECT_FALSE(testsupport::writeComponentToPng(selector, "project-selector").empty());
    }
    // Read after the selector is gone: by then its ticks have been handed to the panel.
    ASSERT_EQ(panel.getExcludedProjectIds().size(), 1);
    EXPECT_EQ(panel.getExcludedProjectIds()[0], untickedId);

    panel.getKeywordsBox()->setText("kick", false);
    panel.actionCallback(panel.getSearchButton()->getName());
    finishSearchShowing(2);
    std::vector<int> others;
    for (int id : { 0x600, 0x601, 0x602 })
        if (id != untickedId)
            others.push_back(id);
    EXPECT_EQ(shownIds(), inSearchOrder(1, { others[0], others[1] }));

    {
        ProjectPanel selector(&panel, panel.getExcludedProjectIds());
        EXPECT_FALSE(selector.isTicked(3)) << "the panel shows what was excluded";
        selector.clickRow(ProjectPanel::selectNoneRow);
    }
    EXPECT_EQ(panel.getExcludedProjectIds().size(), 3);
    panel.actionCallback(panel.getSearchButton()->getName());
    finishSearch();
    // The list held two "kick" items before, so an empty one shows that the new search replaced
    // them.
    EXPECT_TRUE(shownIds().empty());
}

TEST_F(SearchPanelFixture, TheButtonRunsTheSelectorUntilAKeyClosesIt)
{
    SearchComponent panel;
    DeferredCall call;
    int seenRows = 0;
    // Runs while actionCallback below is still waiting in the modal loop, the only time at which
    // the selector can be reached.
    call.call = [&] {
        auto* selector = dynamic_cast<ProjectPanel*>(Component::getModalComponent());
        ASSERT_NE(selector, nullptr);
        EXPECT_EQ(selector->getName(), "project selector");
        seenRows = selector->getNumRows();
        selector->clickRow(ProjectPanel::firstProjectRow);
        // Closing the selector ends the modal loop and lets the click return.
        selector->keyPressed(KeyPress(KeyPress::escapeKey, ModifierKeys()));
    };
    // Posted before the click, because actionCallback does not return until the selector closes.
    call.postMessage(new Message());
    panel.actionCallback(panel.getSelectProjectsButton()->getName());
    EXPECT_EQ(seenRows, 5);
    EXPECT_EQ(panel.getExcludedProjectIds().size(), 1);
    EXPECT_EQ(Component::getModalComponent(), nullptr);
}

TEST_F(SearchPanelFixture, FortyProjectsFillASixHundredPixelSelector)
{
    // Removes the extra projects on every way out of the test; TearDown knows only the fixture's
    // three. It is declared ahead of the panel and the selector, so both are destroyed before the
    // projects leave the tree.
    struct MoreProjects
    {
        std::vector<ProjectPtr> list;
        ~MoreProjects()
        {
            for (auto& p : list)
                ProjectManager::getInstance()->getActiveProjects().removeProject(*p, true);
        }
    } more;
    for (int i = 0; i < 37; ++i)
    {
        // The ids run from 0x680 to 0x6A4 and so stay clear of the fixture's 0x600 to 0x602.
        more.list.push_back(testsupport::makeTestProject(0x680 + i, "more " + String(i)));
        ProjectManager::getInstance()->getActiveProjects().insertProject(-1, more.list.back());
    }
    SearchComponent panel;
    ProjectPanel selector(&panel, Array<int>());
    // 37 projects and the fixture's 3 make 40, plus the two command rows. At 18 pixels a row and
    // 30 more that would be 786 pixels, so the height stops at 600.
    EXPECT_EQ(selector.getNumRows(), 42);
    EXPECT_EQ(selector.getHeight(), 600);
}

TEST_F(SearchPanelFixture, TheSelectorClosesOnAClickOutsideOrWhenTheFocusGoesElsewhere)
{
    SearchComponent panel;
    {
        ProjectPanel selector(&panel, Array<int>());
        EXPECT_TRUE(selector.isOnDesktop());
        selector.modalInputBlocked();
        // Closing takes the selector off the desktop but does not delete it; it lives on the stack
        // here and can still be asked.
        EXPECT_TRUE(selector.isClosed());
        EXPECT_FALSE(selector.isOnDesktop());
    }
    {
        ProjectPanel selector(&panel, Array<int>());
        // the focus moving within the panel keeps it open
        selector.takeKeyboardFocus();
        // Called by hand while the selector itself still has the focus, so the handler has to look
        // at where the focus is now and not close on the call alone.
        selector.focusLost();
        EXPECT_FALSE(selector.isClosed());

        Component elsewhere;
        elsewhere.setAcceptsKeyboardFocus(true);
        elsewhere.setBounds(0, 0, 50, 20);
        elsewhere.setVisible(true);
        elsewhere.addToDesktop(0);
        elsewhere.takeKeyboardFocus();
        // Without the focus really having moved, the next call would only repeat the case above.
        ASSERT_TRUE(elsewhere.hasKeyboardFocus());
        selector.focusLost();
        EXPECT_TRUE(selector.isClosed());
    }
}
