// Objects that a step brings back from their saved form (a paste, a redo, the
// undo of a deletion) come back whole: their curve points keep the ids the
// later steps recorded, and a plug-in filter comes back with its plug-in.
// The "Lab" test plug-in stands in for a plug-in the user chose.
#include "filters/FilterManager.h"
#include "filters/RackFilterType.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/UndoManager.h"
#include "library/gui/AlertWindow.h"
#include "model/Clip.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "tests/filters/vst/VstFilterTestSupport.h"
#include "tests/model/EditTestSupport.h"
#include "ui/MainWindow.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

using namespace VOKA;
using namespace vsttest;

namespace
{
class ObjectsBroughtBackTest;

/** One command that makes an object from a saved form. */
struct MadeObjectRow
{
    const char* name;
    /** What the edit holds before the step, outside the history. */
    std::function<void(ObjectsBroughtBackTest&)> setUp;
    /** The step that makes the object. */
    std::function<void(ObjectsBroughtBackTest&)> make;
    /** The curve whose first point the next step moves, found afresh in the
        edit; null while its filter is out. */
    std::function<AutomationCurve*(ObjectsBroughtBackTest&)> curve;
    /** Whether the curve leaves the edit with the undo of the step that made the object. */
    bool curveLeavesWithTheObject = true;
};

void PrintTo(const MadeObjectRow& row, std::ostream* out) { *out << row.name; }

class ObjectsBroughtBackTest : public VstFilterTest, public ::testing::WithParamInterface<MadeObjectRow>
{
public:
    MainWindow window;
    std::unique_ptr<Edit> edit;
    // what the rows record of the object they make, or of the one they copy
    MediaId clipId;
    int filterId = 0;
    String parameterName;
    RackFilterTypePtr rack;

    void SetUp() override
    {
        VstFilterTest::SetUp();
        if (HasFatalFailure())
            return;
        AlertWindow::clearScriptedKeys();
        delete Clipboard::getInstance();
        edit = edittest::makeEdit();
        window.setCurrentEdit(edit.get());
        edit->attachFilters(); // as showing the edit does
        edit->setSnapToTimecode(false);
    }

    void TearDown() override
    {
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        TransportControl::getInstance()->setEdit(nullptr);
        rack = nullptr;
        edit.reset();
        delete Clipboard::getInstance();
        VstFilterTest::TearDown();
    }

    UndoManager& history() { return edit->getUndoManager(); }
    FilterList& filtersOf(int track) { return edit->getTrack(track)->getFilterList(); }

    void step(const std::function<void()>& change)
    {
        history().beginNewTransaction({});
        change();
    }

    /** The curve of the edit's filter with that id, tracks, clips and racks searched. */
    AutomationCurve* curveInEdit(int id, const String& parameter) const
    {
        RefCountedArray<AudioFilter> all;
        edit->getAllFilters(all, true);
        for (auto* f : all)
            if (f->getFilterId() == id)
                if (auto* p = f->getParameterByName(parameter))
                    return &p->getCurve();
        return nullptr;
    }

    /** The recorded clip's first filter's curve. */
    AutomationCurve* curveOfClip() const
    {
        auto* clip = edit->findClipWithId(clipId);
        auto* list = clip != nullptr ? clip->getFilterList() : nullptr;
        auto* p = list != nullptr && list->size() > 0 ? list->getFilter(0)->getParameterByName(parameterName) : nullptr;
        return p != nullptr ? &p->getCurve() : nullptr;
    }

    /** The row's point is where the last step left it. A failed step clears
        the history: the undo and redo left show whether it found its point. */
    void expectPointAt(const AutomationPoint& where, bool undoLeft, bool redoLeft)
    {
        auto* c = GetParam().curve(*this);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->getNumPoints(), 1);
        EXPECT_EQ(c->getPointTime(0), where.time);
        EXPECT_EQ(c->getPointValue(0), where.value);
        EXPECT_EQ(history().canUndo(), undoLeft);
        EXPECT_EQ(history().canRedo(), redoLeft);
    }

    /** "Lab" with a point drawn on its first parameter's curve. */
    ReferencePtr<VSTPlugin> labWithAPoint()
    {
        auto lab = makeFilter();
        EXPECT_NE(lab->getEffect(), nullptr);
        parameterName = "Param 0";
        auto* p = lab->getParameterByName(parameterName);
        EXPECT_NE(p, nullptr);
        if (p != nullptr)
            p->getCurve().addPoint(3.0, 0.25f, nullptr);
        return lab;
    }

    /** An audio clip at 0 on track 1 with a Delay whose feedback curve has a point. */
    void clipWithACurve()
    {
        auto* clip = edittest::addClip(*edit->getTrack(0), 0.0, 8.0, "wave");
        ASSERT_NE(clip, nullptr);
        ASSERT_NE(clip->getFilterList(), nullptr);
        auto delay = FilterManager::createNewFilter("delay");
        clip->getFilterList()->insertFilter(delay.get(), 0);
        parameterName = "feedback";
        delay->getParameterByName(parameterName)->getCurve().addPoint(2.0, -10.0f, nullptr);
        clipId = clip->getMediaId();
        filterId = delay->getFilterId();
    }

    /** Ctrl+C on the clip, Ctrl+V at 20 s on track 1; the copy is selected afterwards. */
    void copyAndPasteTheClip()
    {
        window.deselectAll();
        window.select(edit->findClipWithId(clipId), false);
        window.copySelected();
        window.deselectAll();
        edit->setPasteLocation(20.0, 0);
        edit->pasteFromClipboard(false);
    }
};

const MadeObjectRow rows[] = {
    { "PastedTrack",
      [](ObjectsBroughtBackTest& t) {
          t.parameterName = "volume";
          t.edit->getTrack(1)->getVolumeAndPanFilter()->getVolumeParameter()->getCurve().addPoint(4.0, 0.5f, nullptr);
      },
      [](ObjectsBroughtBackTest& t) {
          const int before = t.edit->getNumTracks();
          t.window.deselectAll();
          t.window.select(t.edit->getTrack(1), false);
          t.window.copySelected();
          t.edit->pasteFromClipboard(false);
          ASSERT_EQ(t.edit->getNumTracks(), before + 1);
          // the copy is the new track 2
          t.filterId = t.edit->getTrack(1)->getVolumeAndPanFilter()->getFilterId();
          ASSERT_NE(t.filterId, t.edit->getTrack(2)->getVolumeAndPanFilter()->getFilterId());
      },
      [](ObjectsBroughtBackTest& t) { return t.curveInEdit(t.filterId, t.parameterName); } },

    { "PastedClipWithAClipFilterCurve", [](ObjectsBroughtBackTest& t) { t.clipWithACurve(); },
      [](ObjectsBroughtBackTest& t) {
          t.copyAndPasteTheClip();
          auto* copy = t.window.getNumSelected() == 1 ? dynamic_cast<Clip*>(t.window.getSelected(0)) : nullptr;
          ASSERT_NE(copy, nullptr);
          ASSERT_NE(copy->getMediaId(), t.clipId);
          t.clipId = copy->getMediaId();
      },
      [](ObjectsBroughtBackTest& t) { return t.curveOfClip(); } },

    // the clip that was copied keeps its filters: a step on its curve finds it, not the copy's
    { "ClipWhoseCopyWasPasted", [](ObjectsBroughtBackTest& t) { t.clipWithACurve(); },
      [](ObjectsBroughtBackTest& t) {
          t.copyAndPasteTheClip();
          ASSERT_EQ(t.window.getNumSelected(), 1);
      },
      [](ObjectsBroughtBackTest& t) { return t.curveOfClip(); }, false },

    { "PastedPlugInFilter",
      [](ObjectsBroughtBackTest& t) {
          auto lab = t.labWithAPoint();
          t.filtersOf(0).insertFilter(lab.get(), 0);
      },
      [](ObjectsBroughtBackTest& t) {
          t.window.deselectAll();
          t.window.select(t.filtersOf(0).getFilter(0), false);
          t.window.copySelected();
          t.window.deselectAll();
          t.edit->setPasteLocation(0.0, 2);
          t.edit->pasteFromClipboard(false);
          ASSERT_EQ(t.filtersOf(2).getFilter(0)->getType(), String("vst"));
          t.filterId = t.filtersOf(2).getFilter(0)->getFilterId();
      },
      [](ObjectsBroughtBackTest& t) { return t.curveInEdit(t.filterId, t.parameterName); } },

    { "PlugInFilterPutInARack",
      [](ObjectsBroughtBackTest& t) {
          t.rack = new RackFilterType(nullptr, t.edit.get());
          t.rack->setName("new rack filter");
          t.edit->addRackType(t.rack);
      },
      [](ObjectsBroughtBackTest& t) {
          auto lab = t.labWithAPoint();
          t.filterId = lab->getFilterId();
          t.rack->addFilter(AudioFilterPtr(lab.get()), 0.5f, 0.5f, true, true);
          ASSERT_TRUE(t.rack->containsFilter(lab.get()));
      },
      [](ObjectsBroughtBackTest& t) { return t.curveInEdit(t.filterId, t.parameterName); } },
};

} // namespace

TEST_P(ObjectsBroughtBackTest, APointOfTheMadeObjectMovesAndComesBackWithEachStep)
{
    const auto& row = GetParam();
    row.setUp(*this);
    if (HasFatalFailure())
        return;
    history().clearUndoHistory();

    step([&] { row.make(*this); });
    if (HasFatalFailure())
        return;
    auto* curve = row.curve(*this);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->getNumPoints(), 1);
    const AutomationPoint made = curve->getPoint(0);
    const AutomationPoint moved { made.time + 2.0, made.value * 0.5f, made.id };
    step([&] { curve->movePoint(0, moved.time, moved.value, false, &history()); });
    {
        SCOPED_TRACE("after the move");
        expectPointAt(moved, true, false);
    }

    ASSERT_TRUE(history().undo());
    {
        SCOPED_TRACE("after undoing the move");
        expectPointAt(made, true, true);
    }
    ASSERT_TRUE(history().undo());
    {
        SCOPED_TRACE("after undoing the step that made the object");
        if (row.curveLeavesWithTheObject)
            EXPECT_EQ(row.curve(*this), nullptr);
        else
            expectPointAt(made, false, true);
    }
    ASSERT_TRUE(history().redo());
    {
        SCOPED_TRACE("after redoing the step that made the object");
        expectPointAt(made, true, true);
    }
    ASSERT_TRUE(history().redo());
    {
        SCOPED_TRACE("after redoing the move");
        expectPointAt(moved, true, false);
    }
    ASSERT_TRUE(history().undo());
    {
        SCOPED_TRACE("after undoing the move again");
        expectPointAt(made, true, true);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ObjectsBroughtBackTest, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<MadeObjectRow>& info) {
                             return std::string(info.param.name);
                         });

//==============================================================================
// The user deletes a plug-in filter, its spare instance is closed a second
// later, and the deletion is undone: the filter comes back with its plug-in,
// its settings and the points its steps recorded.
class PlugInFilterBroughtBackTest : public VstFilterTest
{};

TEST_F(PlugInFilterBroughtBackTest, WhenItsDeletionIsUndoneItHasItsPlugInItsSettingsAndItsPoints)
{
    MainWindow window;
    auto edit = edittest::makeEdit();
    window.setCurrentEdit(edit.get());
    edit->attachFilters();
    auto& history = edit->getUndoManager();
    auto& list = edit->getTrack(0)->getFilterList();

    auto lab = makeFilter();
    lab->setPluginParameter(1, 0.7f);
    list.insertFilter(lab.get(), 0);
    const int id = lab->getFilterId();
    auto curveOf = [&]() -> AutomationCurve* {
        auto* f = AudioFilter::findFilterWithId(id);
        auto* p = f != nullptr && list.indexOf(f) >= 0 ? f->getParameterByName("Param 0") : nullptr;
        return p != nullptr ? &p->getCurve() : nullptr;
    };
    ASSERT_NE(curveOf(), nullptr);
    history.beginNewTransaction({});
    curveOf()->addPoint(3.0, 0.25f, &history);
    lab = nullptr;

    history.beginNewTransaction({});
    list.removeFilter(0, true);
    ASSERT_EQ(AudioFilter::findFilterWithId(id), nullptr);
    for (int i = 0; i < manager().getNumTypes(); ++i)
        manager().getType(i)->closeSpareInstances();
    ASSERT_EQ(logCount("VST closed: Lab"), 1);

    ASSERT_TRUE(history.undo());
    auto* back = dynamic_cast<VSTPlugin*>(AudioFilter::findFilterWithId(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(list.indexOf(back), 0);
    EXPECT_NE(back->getEffect(), nullptr);
    EXPECT_FALSE(back->hasFailedToLoad());
    EXPECT_FLOAT_EQ(back->getPluginParameter(1), 0.7f);

    // the point is the one its step recorded: that step still undoes it
    ASSERT_NE(curveOf(), nullptr);
    ASSERT_EQ(curveOf()->getNumPoints(), 1);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(curveOf()->getNumPoints(), 0);
    ASSERT_TRUE(history.redo());
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(curveOf(), nullptr);
    EXPECT_FALSE(history.canRedo());

    window.setCurrentEdit(nullptr);
    TransportControl::getInstance()->setEdit(nullptr);
}
