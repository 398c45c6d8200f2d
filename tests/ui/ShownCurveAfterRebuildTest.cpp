// A track's row is built again when the screens flip and when a deleted track
// comes back by undo; a moved track, or one below a deleted track, keeps its
// row at a new index. Each time the row's curve editor must draw the curve the
// track shows and take a drag on its point, not let the press through to the
// cursor, and no other track may take the curve.

#include "tests/misc/AppTestFixture.h"

#include "filters/VolumeAndPanFilter.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "model/AutomatableParameter.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/support/ImageChecks.h"
#include "ui/MainWindow.h"
#include "ui/TabComponent.h"
#include "ui/edit/AutomationCurveEditor.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"

#include <cmath>
#include <string>

using namespace VOKA;

namespace
{
enum class Rebuild
{
    screensFlipped,      // Escape to the projects screen, then the edit's tab
    trackDeletionUndone, // the track deleted by its key, then Ctrl+Z
    trackMoved,          // the track one place down, as its row's drag moves it
    trackAboveDeleted    // the first track deleted by its key: this one moves up
};

struct Row
{
    const char* name;
    Rebuild rebuild;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class ShownCurveAfterRebuild : public shelltest::AppWithAnEditTest, public ::testing::WithParamInterface<Row>
{
protected:
    void settle()
    {
        pump.dispatchPending();
        input.wait(100);
    }

    void key(int code, int mods = 0)
    {
        mainWindow->takeKeyboardFocus();
        input.keyPress(code, mods);
        settle();
    }

    /** Escape to the projects screen, then a click on the edit's tab. */
    void flipScreens()
    {
        key(KeyPress::escapeKey);
        ASSERT_FALSE(mainWindow->isEditScreenShowing());
        auto& bar = *mainWindow->getTabBar();
        const int slot = bar.getTabNames().indexOf("Song");
        ASSERT_GE(slot, 0);
        input.click(bar, slot * bar.getTabWidth() + bar.getTabWidth() / 2, 12);
        settle();
        ASSERT_TRUE(mainWindow->isEditScreenShowing());
    }

    void deleteByKey(Track* t)
    {
        mainWindow->select(t, false);
        settle();
        key(KeyPress::deleteKey);
        ASSERT_EQ(edit->indexOfTrack(t), -1);
    }

    void rebuild(Rebuild how, const TrackPtr& shown)
    {
        switch (how)
        {
            case Rebuild::screensFlipped: flipScreens(); break;
            case Rebuild::trackDeletionUndone:
                deleteByKey(shown.get());
                key('z', ModifierKeys::commandModifier);
                ASSERT_EQ(edit->indexOfTrack(shown.get()), 1);
                break;
            case Rebuild::trackMoved:
                shown->moveToIndex(2);
                settle();
                ASSERT_EQ(edit->indexOfTrack(shown.get()), 2);
                break;
            case Rebuild::trackAboveDeleted:
                deleteByKey(edit->getTrack(0));
                ASSERT_EQ(edit->indexOfTrack(shown.get()), 0);
                break;
        }
    }

    void TearDown() override
    {
        input.setModifiers(0);
        AppWithAnEditTest::TearDown();
    }

    AutomationCurveEditor* editorOf(Track* t)
    {
        auto* strip = mainWindow->getStripWindow();
        auto* row = strip != nullptr ? strip->getTrackComponentHolder()->getTrackComponent(t) : nullptr;
        return row != nullptr ? row->getClipHolder()->getAutomationEditor() : nullptr;
    }

    /** Pixels the editor paints left of its button: the curve's, as the rest is see-through. */
    int curvePixels(AutomationCurveEditor& editor)
    {
        auto image = testsupport::paintComponent(editor);
        if (image == nullptr)
            return 0;
        return testsupport::countPixelsWhere(*image, Rectangle(0, 0, editor.getWidth() - 16, editor.getHeight()),
                                             [](Colour c) { return c.getAlpha() > 0; });
    }
};
} // namespace

TEST_P(ShownCurveAfterRebuild, TheCurveIsDrawnAndItsPointDrags)
{
    edit->ensureNumberOfTracks(3, false);
    edit->setViewRange(0.0, 20.0, false);
    edit->setSnapToTimecode(false);
    edit->setTrackHeight(1, 150);
    settle();
    TrackPtr track(edit->getTrack(1));
    ASSERT_NE(track->getVolumeAndPanFilter(), nullptr);
    AutomatableParameter* volume = track->getVolumeAndPanFilter()->getParameterByName("volume");
    ASSERT_NE(volume, nullptr);
    track->setShownAutomationParameter(volume);
    settle();

    // a point dragged out of the line, at 10 s
    auto* editor = editorOf(track.get());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->getParameter(), volume);
    const int x = editor->timeToX(10.0);
    const int y = (int) std::lround(editor->valueToY(volume->getCurve().getValueAt(10.0)));
    input.drag(*editor, x, y, x, y + 30);
    settle();
    ASSERT_EQ(volume->getCurve().getNumPoints(), 1);
    const double pointTime = volume->getCurve().getPointTime(0);
    const float pointValue = volume->getCurve().getPointValue(0);

    rebuild(GetParam().rebuild, track);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(track->getShownAutomationParameter(), volume) << "the track still shows the curve";
    for (int i = 0; i < edit->getNumTracks(); ++i)
    {
        if (edit->getTrack(i) != track.get())
        {
            EXPECT_EQ(edit->getTrack(i)->getShownAutomationParameter(), nullptr) << "track " << i + 1;
        }
    }

    editor = editorOf(track.get());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isShowing());
    EXPECT_EQ(editor->getParameter(), volume);
    EXPECT_GT(curvePixels(*editor), editor->getWidth() / 2) << "the curve is drawn";

    // the point takes a press on it and follows the drag; the cursor stays
    const double cursor = edit->getCursorPosition();
    const int px = editor->timeToX(pointTime), py = (int) std::lround(editor->valueToY(pointValue));
    input.drag(*editor, px, py, px, py - 20);
    settle();
    ASSERT_EQ(volume->getCurve().getNumPoints(), 1);
    EXPECT_GT(volume->getCurve().getPointValue(0), pointValue) << "the point moved up";
    EXPECT_NEAR(volume->getCurve().getPointTime(0), pointTime, 1e-9);
    EXPECT_EQ(edit->getCursorPosition(), cursor);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShownCurveAfterRebuild,
                         ::testing::Values(Row { "ScreensFlipped", Rebuild::screensFlipped },
                                           Row { "TrackDeletionUndone", Rebuild::trackDeletionUndone },
                                           Row { "TrackMoved", Rebuild::trackMoved },
                                           Row { "TrackAboveDeleted", Rebuild::trackAboveDeleted }),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
