// The window listing an item's history.
#include "library/gui/AlertWindow.h"
#include "library/gui/ListBox.h"
#include "library/graphics/Image.h"
#include "model/HistoryViewComponent.h"
#include "model/Project.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TempHome.h"
#include "ui/StandardButton.h"

#include <gtest/gtest.h>

using namespace VOKA;

namespace
{
// Runs the history window against an item of a real project in a temporary home: without history,
// with three lines, and in a project that keeps what it holds. The window is built on the item, so
// a clearing can be followed both in the window's rows and in the item's own text. Alerts are
// answered by buttons queued beforehand through static functions, which all tests share, so
// TearDown empties the queue and the list of shown alerts before the next test.
struct HistoryViewTest : public ::testing::Test
{
    // Members are initialised in this order: the project's path comes from home and the item from
    // the project, so home has to stay first.
    testsupport::TempHome home;
    ProjectPtr project { new Project(File(home.file("h/history.brevalune").c_str())) };
    MediaObjectPtr item { project->addItemWithFilePath("a.wav", "wave", "a", "drums", project->createNewItemId()) };

    void TearDown() override
    {
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
    }
};

TEST_F(HistoryViewTest, WithoutHistoryTheListIsHiddenAndClearingInactive)
{
    HistoryViewComponent view(item);
    EXPECT_EQ(view.getWidth(), 350);
    EXPECT_EQ(view.getHeight(), 200);
    EXPECT_FALSE(view.getListBox()->isVisible());
    EXPECT_FALSE(view.getClearButton()->isEnabled());
    EXPECT_EQ(view.getNumRows(), 0);
}

TEST_F(HistoryViewTest, ThreeLinesShownAndCleared)
{
    MediaHistory h;
    h.addImportedFrom("/home/ann/samples/drums/loop 120 bpm.wav");
    h.addSubsection(1.5, 3.0);
    h.addFromCD(255, "Great Drums", 3, 12.25, 20.5);
    item->setHistory(h);

    HistoryViewComponent view(item);
    EXPECT_EQ(view.getNumRows(), 3);
    EXPECT_TRUE(view.getListBox()->isVisible());
    EXPECT_TRUE(view.getClearButton()->isEnabled());
    EXPECT_GE(view.getWidth(), 350);
    EXPECT_LE(view.getWidth(), 1000);

    std::unique_ptr<Image> image(view.createImageOfComponent());
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(testsupport::writeImageToPng(*image, "history_view_three_lines").empty());

    // cancelled: nothing changes
    AlertWindow::queueScriptedButton("cancel");
    view.clearHistory();
    EXPECT_EQ(view.getNumRows(), 3);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, String("Clear media history"));

    // The answer is queued first because clearHistory asks for it during the call; the rows are
    // already gone when it returns.
    AlertWindow::queueScriptedButton("clear");
    view.clearHistory();
    EXPECT_EQ(view.getNumRows(), 0);
    EXPECT_FALSE(view.getListBox()->isVisible());
    EXPECT_FALSE(view.getClearButton()->isEnabled());
    // Only the text before the separator is left, and the separator itself stays.
    EXPECT_EQ(item->getFullDescription(), String("drums|")) << "the key is removed";
}

TEST_F(HistoryViewTest, AReadOnlyProjectKeepsTheHistory)
{
    const File newer(home.file("ro/newer.brevalune").c_str());
    ASSERT_TRUE(newer.create());
    ASSERT_TRUE(newer.replaceWithData("BP02", 4));
    ProjectPtr ro(new Project(newer));
    // The description carries the history as a key and its value after the plain text "d", which
    // gives the one row expected below.
    auto kept = ro->addItemWithFilePath("a.wav", "wave", "a", "d|history|imported from: /a.wav",
                                        MediaId(1, ro->getProjectId()));
    HistoryViewComponent view(kept);
    ASSERT_EQ(view.getNumRows(), 1);
    AlertWindow::queueScriptedButton("clear");
    view.clearHistory();
    // The window empties its rows although the item keeps its value, as the next check shows.
    EXPECT_EQ(view.getNumRows(), 0);
    EXPECT_EQ(kept->getMetadataValue("history"), String("imported from: /a.wav"));
}

} // namespace
