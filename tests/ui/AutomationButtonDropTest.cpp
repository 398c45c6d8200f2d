// A track's "A" button dragged onto one of its filter boxes: the box lights up
// while the drag is over it, a box of one parameter gives that one, a box of
// several asks with a menu, and the track shows the parameter given. While
// that menu is up the filter or the track may go: the drop then shows nothing.
// A control inside a filter's panel that shows a parameter takes the drop
// itself.

#include "tests/misc/AppTestFixture.h"

#include "filters/AudioFilter.h"
#include "filters/EqualiserComponents.h"
#include "filters/EqualiserFilter.h"
#include "filters/FilterComponent.h"
#include "filters/FilterManager.h"
#include "filters/VolumeAndPanFilter.h"
#include "model/AutomatableParameter.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/MainWindow.h"
#include "ui/edit/AutomationCurveEditor.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"

#include <string>
#include <vector>

using namespace VOKA;

namespace
{
enum class Box
{
    lowPass,         // one parameter
    delay,           // feedback, mix proportion
    delayOnTrackTwo, // the same, on the track above the button's
    volume           // volume, pan; the drop lands on the control inside the box
};

enum class WhileMenuIsUp
{
    nothing,
    filterRemoved,
    trackDeleted,
    trackDeletedRowKept // the button's track deleted, its row not yet rebuilt
};

struct Row
{
    const char* name;
    Box box;
    const char* choice; // the menu's answer; null: no menu is expected
    WhileMenuIsUp meanwhile;
    const char* shown; // the parameter the track then shows; null for none
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class AutomationButtonDropOnAControl : public shelltest::AppWithAnEditTest
{
protected:
    void TearDown() override
    {
        AutomationButton::resetDragHintForTesting();
        AppWithAnEditTest::TearDown();
    }

    void settle()
    {
        pump.dispatchPending();
        input.wait(100);
    }

    TrackComponent* rowOf(Track* t)
    {
        auto* strip = mainWindow->getStripWindow();
        return strip != nullptr ? strip->getTrackComponentHolder()->getTrackComponent(t) : nullptr;
    }

    FilterComponent* boxOf(Track* t, AudioFilter* f)
    {
        if (auto* row = rowOf(t))
            for (auto* c : row->getFilterAreaComponents())
                if (auto* box = dynamic_cast<FilterComponent*>(c); box != nullptr && &box->getFilter() == f)
                    return box;
        return nullptr;
    }

    template<typename T>
    static T* findWithin(Component& c)
    {
        if (auto* t = dynamic_cast<T*>(&c))
            return t;
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            if (auto* t = findWithin<T>(*c.getChildComponent(i)))
                return t;
        return nullptr;
    }

    /** The button pressed, dragged out, over the target's middle and released
        there; answers whether the target was lit while the drag was over it. */
    bool dragButtonOnto(Component& button, Component& target, const AutomationDragDropTarget& lit)
    {
        const int bx = input.screenX(button, 6), by = input.screenY(button, 6);
        const int tx = input.screenX(target, target.getWidth() / 2), ty = input.screenY(target, target.getHeight() / 2);
        input.moveToScreen(bx, by);
        input.pressAtScreen(bx, by);
        input.moveToScreen(bx - 10, by + 10);
        for (int step = 1; step <= 4; ++step)
            input.moveToScreen(bx - 10 + (tx - bx + 10) * step / 4, by + 10 + (ty - by - 10) * step / 4);
        const bool wasLit = lit.isAutomationDragOver();
        input.releaseAtScreen(tx, ty);
        settle();
        return wasLit;
    }
};

class AutomationButtonDrop : public AutomationButtonDropOnAControl, public ::testing::WithParamInterface<Row>
{};
} // namespace

TEST_P(AutomationButtonDrop, TheTrackShowsTheParameterTheBoxGives)
{
    const Row& row = GetParam();
    testsupport::ScriptedPopupMenus menus;

    edit->ensureNumberOfTracks(3, false);
    edit->setTrackHeight(2, 120);
    const TrackPtr track(edit->getTrack(2));
    const TrackPtr filterTrack(edit->getTrack(row.box == Box::delayOnTrackTwo ? 1 : 2));
    AudioFilterPtr filter;
    if (row.box == Box::volume)
    {
        filter = track->getVolumeAndPanFilter();
    }
    else
    {
        filter = FilterManager::createNewFilter(row.box == Box::lowPass ? "lowpass" : "delay");
        ASSERT_NE(filter, nullptr);
        filterTrack->getFilterList().insertFilter(filter, 0, false);
    }
    ASSERT_NE(filter, nullptr);
    settle();
    ASSERT_EQ(track->getShownAutomationParameter(), nullptr);

    auto* box = boxOf(filterTrack.get(), filter.get());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isShowing());
    auto& button = rowOf(track.get())->getClipHolder()->getAutomationEditor()->getButton();
    ASSERT_TRUE(button.isShowing());

    if (row.choice != nullptr)
    {
        testsupport::ScriptedPopupMenus::WhileShown meanwhile;
        if (row.meanwhile == WhileMenuIsUp::filterRemoved)
            meanwhile = [&] { filter->removeFromEdit(); }; // its box not yet rebuilt
        else if (row.meanwhile == WhileMenuIsUp::trackDeleted)
            meanwhile = [&] {
                edit->deleteTrack(track.get(), true);
                pump.dispatchPending();
            };
        else if (row.meanwhile == WhileMenuIsUp::trackDeletedRowKept)
            meanwhile = [&] { edit->deleteTrack(track.get(), true); };
        menus.chooseText(row.choice, meanwhile);
    }

    EXPECT_TRUE(dragButtonOnto(button, *box, *box)) << "the box is lit while the drag is over it";

    if (row.choice == nullptr)
    {
        EXPECT_EQ(menus.numShown(), 0) << "one parameter: no menu";
    }
    else
    {
        ASSERT_EQ(menus.numShown(), 1) << "several parameters: a menu";
        std::vector<std::string> names;
        for (int i = 0; i < filter->getNumParameters(); ++i)
            names.emplace_back((const char*) filter->getParameter(i)->getName());
        EXPECT_EQ(menus.shown(0).texts(), names);
    }

    if (row.shown == nullptr)
    {
        EXPECT_EQ(track->getShownAutomationParameter(), nullptr);
        for (int i = 0; i < edit->getNumTracks(); ++i)
        {
            EXPECT_EQ(edit->getTrack(i)->getShownAutomationParameter(), nullptr) << "track " << i + 1;
        }
        return;
    }
    auto* expected = filter->getParameterByName(row.shown);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(track->getShownAutomationParameter(), expected);
    EXPECT_TRUE(mainWindow->isSelected(expected));
    EXPECT_EQ(mainWindow->getNumSelected(), 1);
    EXPECT_TRUE(AutomationButton::isDragHintNoLongerNeeded());
    if (auto* b = boxOf(filterTrack.get(), filter.get()))
    {
        EXPECT_FALSE(b->isAutomationDragOver()) << "the light goes with the drop";
    }
    auto* editor = rowOf(track.get())->getClipHolder()->getAutomationEditor();
    EXPECT_EQ(editor->getParameter(), expected) << "the curve is on the track's row";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AutomationButtonDrop,
    ::testing::Values(
        Row { "OneParameterNoMenu", Box::lowPass, nullptr, WhileMenuIsUp::nothing, "frequency" },
        Row { "DelayMenuChoice", Box::delay, "mix proportion", WhileMenuIsUp::nothing, "mix proportion" },
        Row { "VolumeBoxMenuChoice", Box::volume, "pan", WhileMenuIsUp::nothing, "pan" },
        Row { "FilterRemovedWhileTheMenuIsUp", Box::delay, "feedback", WhileMenuIsUp::filterRemoved, nullptr },
        Row { "TrackDeletedWhileTheMenuIsUp", Box::delay, "feedback", WhileMenuIsUp::trackDeleted, nullptr },
        Row { "ButtonsTrackDeletedWhileTheMenuIsUp", Box::delayOnTrackTwo, "feedback",
              WhileMenuIsUp::trackDeletedRowKept, nullptr }),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The handle of an equaliser band in the filter's panel asks which of the
// band's values to show, rather than the box above it offering all of them.
// Should the equaliser leave the edit while that menu is up, nothing is shown.
class AutomationButtonDropOnAnEqualiserHandle : public AutomationButtonDropOnAControl,
                                                public ::testing::WithParamInterface<bool>
{};

TEST_P(AutomationButtonDropOnAnEqualiserHandle, ItOffersItsBandsValues)
{
    const bool removedMeanwhile = GetParam();
    testsupport::ScriptedPopupMenus menus;
    edit->ensureNumberOfTracks(3, false);
    edit->setTrackHeight(2, 120);
    const TrackPtr track(edit->getTrack(2));
    const AudioFilterPtr filter(FilterManager::createNewFilter("4bandEq"));
    auto* eq = dynamic_cast<EqualiserFilter*>(filter.get());
    ASSERT_NE(eq, nullptr);
    track->getFilterList().insertFilter(filter, 0, false);
    settle();
    mainWindow->select(eq, false);
    settle();

    auto* graph = findWithin<EqEditorComponent>(*mainWindow);
    ASSERT_NE(graph, nullptr);
    auto& handle = graph->getPoint(EqualiserFilter::highBand);
    ASSERT_TRUE(handle.isShowing());
    auto& button = rowOf(track.get())->getClipHolder()->getAutomationEditor()->getButton();
    ASSERT_TRUE(button.isShowing());

    const ComponentHandle<> handleAlive(&handle); // the panel follows the selection
    testsupport::ScriptedPopupMenus::WhileShown meanwhile;
    if (removedMeanwhile)
        meanwhile = [&] { filter->removeFromEdit(); };
    menus.chooseText("gain", meanwhile);
    EXPECT_TRUE(dragButtonOnto(button, handle, handle)) << "the handle is lit while the drag is over it";

    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(menus.shown(0).texts(), (std::vector<std::string> { "frequency", "gain", "Q" }));
    auto* expected = removedMeanwhile ? nullptr : eq->getGainParameter(EqualiserFilter::highBand);
    EXPECT_EQ(track->getShownAutomationParameter(), expected);
    EXPECT_EQ(rowOf(track.get())->getClipHolder()->getAutomationEditor()->getParameter(), expected);
    if (handleAlive.isAlive())
    {
        EXPECT_FALSE(handle.isAutomationDragOver()) << "the light goes with the drop";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AutomationButtonDropOnAnEqualiserHandle, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "EqualiserRemovedWhileTheMenuIsUp" : "Chosen");
                         });
