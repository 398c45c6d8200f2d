// Undo and redo after changes that the history does not record: a rack
// deleted with its instances, a rack channel deleted, the default filters of
// a track that a paste makes, a filter preset loaded over a drawn curve, and
// a lone point that follows its control.
// A step either acts on exactly the object it recorded or changes nothing;
// the saved edit shows which.
#include "filters/FilterManager.h"
#include "filters/FilterPresets.h"
#include "filters/RackFilter.h"
#include "filters/RackFilterType.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/UndoManager.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "model/AutomationRecordManager.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace VOKA;

namespace
{
class UndoAfterOutsideChangesTest;

/** One case: the steps up to the change outside the history, then as many
    undos and as many redos (in the row's order), each run followed by a look
    at the saved edit. */
struct HistoryRow
{
    const char* name;
    std::function<void(UndoAfterOutsideChangesTest&)> steps;
    bool undoFirst;
    int presses; // of undo, then of redo (or the other way round)
    std::function<void(UndoAfterOutsideChangesTest&)> afterFirst, afterSecond;
};

void PrintTo(const HistoryRow& row, std::ostream* out) { *out << row.name; }

class UndoAfterOutsideChangesTest : public guitest::GuiTest, public ::testing::WithParamInterface<HistoryRow>
{
public:
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit = edittest::makeEdit();
    // saved edits taken by the steps, for the checks to compare with
    std::string before, after;

    void SetUp() override
    {
        AlertWindow::clearScriptedKeys();
        delete Clipboard::getInstance();
        window.setCurrentEdit(edit.get());
        edit->setSnapToTimecode(false);
    }

    void TearDown() override
    {
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        TransportControl::getInstance()->setEdit(nullptr);
        edit.reset();
        AlertWindow::clearScriptedKeys();
        delete Clipboard::getInstance();
    }

    UndoManager& history() { return edit->getUndoManager(); }
    FilterList& filtersOf(int track) { return edit->getTrack(track)->getFilterList(); }

    /** The edit as it would be written to its file. */
    std::string saved() const
    {
        std::unique_ptr<XmlElement> e(edit->createXml());
        return e != nullptr ? std::string(edittest::toText(*e).toCString()) : std::string();
    }

    /** As "racks" > "new rack" > "create new empty rack". */
    RackFilterTypePtr newRack()
    {
        RackFilterTypePtr rack(new RackFilterType(nullptr, edit.get()));
        rack->setName("new rack filter");
        edit->addRackType(rack);
        return rack;
    }

    /** The rack's delete row, answered "delete". */
    void deleteRack(const RackFilterTypePtr& rack)
    {
        AlertWindow::queueScriptedKey(KeyPress::returnKey);
        rack->setPropertyValue("delete", {});
        ASSERT_EQ(edit->getNumRackTypes(), 0);
    }

    void step(const std::function<void()>& change)
    {
        history().beginNewTransaction({});
        change();
    }

    /** The first rack's wires as written to the file, its own pins named by
        their channels and its filters by their type. */
    std::vector<std::string> wiresByName() const
    {
        std::vector<std::string> wires;
        auto rack = edit->getRackType(0);
        if (rack == nullptr)
            return wires;
        std::unique_ptr<XmlElement> e(rack->createXml());
        StringArray ins, outs;
        for (auto* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling())
            if (c->matchesTag("INPUT"))
                ins.add(c->getAttribute("name"));
            else if (c->matchesTag("OUTPUT"))
                outs.add(c->getAttribute("name"));
        auto end = [&](const String& id, int pin, const StringArray& names) {
            if (MediaId(id) == MediaId())
                return std::string(pin >= 0 && pin < names.size() ? names[pin].toCString() : "?");
            auto* f = rack->findFilterInRack(MediaId(id));
            return std::string(f != nullptr ? f->getType().toCString() : "?") + ":" + std::to_string(pin);
        };
        for (auto* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling())
            if (c->matchesTag("FILTERCONNECTION"))
                wires.push_back(end(c->getAttribute("src"), c->getAttributeInt("srcPin"), ins) + " > "
                                + end(c->getAttribute("dst"), c->getAttributeInt("dstPin"), outs));
        return wires;
    }

    /** A Delay put on track 1, whose "feedback" curve the curve rows draw on. */
    AudioFilterPtr delay;

    AutomationCurve& feedbackCurve() { return delay->getParameterByName("feedback")->getCurve(); }

    /** A Delay put on track 1, its curve still empty. */
    void delayWithNoPoints()
    {
        delay = FilterManager::createNewFilter("delay");
        filtersOf(0).insertFilter(delay.get(), 0);
    }

    /** The Delay on track 1 with three points drawn on its curve, each as a
        step of its own, at bars 5, 7 and 9, each a little lower. */
    void delayWithThreePoints()
    {
        delayWithNoPoints();
        const std::pair<double, float> points[] = { { 8.0, -10.0f }, { 12.0, -20.0f }, { 16.0, -30.0f } };
        for (const auto& p : points)
            step([&] { feedbackCurve().addPoint(p.first, p.second, &history()); });
        ASSERT_EQ(feedbackCurve().getNumPoints(), 3);
    }

    /** The Delay's preset row, as its panel shows it; each case keeps its own
        set of presets. */
    ReferencePtr<FilterPresetComponent> presetRow()
    {
        Array<Selectable*> items;
        items.add(static_cast<Selectable*>(delay.get()));
        return new FilterPresetComponent(items, "undoTest_" + String(GetParam().name), false);
    }

    /** Presets "save", named "A" (the first preset: no menu comes first). */
    void savePreset()
    {
        testsupport::ScriptedPopupMenus menus;
        StringArray name;
        name.add("nm");
        name.add("A");
        AlertWindow::queueScriptedButton("add", name);
        presetRow()->savePreset();
    }

    /** Presets "load" > "A": the curve goes back to the preset's, outside the history. */
    void loadPreset()
    {
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("A");
        presetRow()->loadPreset();
    }

    VolumeAndPanFilter& volumeFilter() { return *edit->getTrack(0)->getVolumeAndPanFilter(); }
    AutomationCurve& volumeCurve() { return volumeFilter().getVolumeParameter()->getCurve(); }

    /** The curve's only point, put in on the line and dragged out of it as
        the curve editor does: one step of an add and a move. */
    void dragOutALonePoint(AutomationCurve& curve, float value)
    {
        step([&] {
            const int i = curve.addPoint(26.0 / 7.0, curve.getValueAt(26.0 / 7.0), &history());
            curve.movePoint(i, 26.0 / 7.0, value, false, &history());
        });
        ASSERT_EQ(curve.getNumPoints(), 1);
        ASSERT_FLOAT_EQ(curve.getPointValue(0), value);
    }

    /** The Delay's curve, found again by the filter's id (a filter brought
        back is a new object); null while the filter is out. */
    AutomationCurve* feedbackCurveOfFilter(int filterId)
    {
        auto* f = AudioFilter::findFilterWithId(filterId);
        auto* p = f != nullptr ? f->getParameterByName("feedback") : nullptr;
        return p != nullptr ? &p->getCurve() : nullptr;
    }

    int filterId = 0;
    int recordedPointId = 0;

    /** The saved edit without the first rack's wires. */
    std::string savedWithoutWires() const
    {
        std::unique_ptr<XmlElement> e(edit->createXml());
        if (e == nullptr)
            return {};
        if (auto* racks = e->findChildWithTag("RACKFILTERS"))
            for (auto* rack = racks->getFirstChild(); rack != nullptr; rack = rack->getNextSibling())
                rack->deleteChildrenWithTag("FILTERCONNECTION");
        return edittest::toText(*e).toCString();
    }
};

void nothingChanged(UndoAfterOutsideChangesTest& t) { EXPECT_EQ(t.saved(), t.after); }
void backToBefore(UndoAfterOutsideChangesTest& t) { EXPECT_EQ(t.saved(), t.before); }

const HistoryRow rows[] = {
    { "RackDeletedAfterItsInstanceWasInserted",
      [](UndoAfterOutsideChangesTest& t) {
          auto rack = t.newRack();
          t.step([&] { t.filtersOf(0).insertFilter(AudioFilterPtr(new RackFilter(rack)), 0, true); });
          ASSERT_EQ(t.filtersOf(0).size(), 3);
          t.deleteRack(rack);
          t.after = t.saved();
          ASSERT_EQ(t.filtersOf(0).getFilter(0)->getType(), String("volume"));
      },
      true, 1, nothingChanged, nothingChanged },

    { "RackDeletedAfterItsInstanceWasRemoved",
      [](UndoAfterOutsideChangesTest& t) {
          auto rack = t.newRack();
          t.filtersOf(1).insertFilter(AudioFilterPtr(new RackFilter(rack)).get(), 0);
          t.step([&] { t.filtersOf(1).removeFilter(0, true); });
          t.deleteRack(rack);
          t.after = t.saved();
      },
      true, 1, nothingChanged, nothingChanged },

    { "RackDeletedWhileATrackHoldingItsInstanceWasOut",
      [](UndoAfterOutsideChangesTest& t) {
          auto rack = t.newRack();
          t.filtersOf(1).insertFilter(AudioFilterPtr(new RackFilter(rack)).get(), 0);
          t.step([&] { t.edit->deleteTrack(t.edit->getTrack(1), true); });
          t.deleteRack(rack);
          t.after = t.saved();
      },
      true, 1, nothingChanged, nothingChanged },

    { "RackInputDeletedBeforeTheRedoOfAWire",
      [](UndoAfterOutsideChangesTest& t) {
          auto rack = t.newRack();
          rack->addInputChannel(-1, "xin");
          t.step([&] { rack->addConnection(nullptr, 2, nullptr, 1, true); });
          ASSERT_TRUE(t.history().undo());
          rack->removeInputChannel(1);
          t.after = t.savedWithoutWires();
          ASSERT_TRUE(t.wiresByName().empty());
      },
      false, 1,
      [](UndoAfterOutsideChangesTest& t) {
          EXPECT_EQ(t.wiresByName(), (std::vector<std::string> { "input 2 (right) > output 1 (left)" }));
          EXPECT_EQ(t.savedWithoutWires(), t.after);
      },
      [](UndoAfterOutsideChangesTest& t) {
          EXPECT_TRUE(t.wiresByName().empty());
          EXPECT_EQ(t.savedWithoutWires(), t.after);
      } },

    { "RackInputDeletedWhileAFilterOfTheRackWasOut",
      [](UndoAfterOutsideChangesTest& t) {
          auto rack = t.newRack();
          rack->addInputChannel(-1, "xin");
          auto delay = FilterManager::createNewFilter("delay");
          t.step([&] { rack->addFilter(delay, 0.5f, 0.5f, true, true); });
          t.step([&] { rack->removeFilter(delay, true); });
          rack->removeInputChannel(1);
          t.after = t.saved();
      },
      true, 1,
      [](UndoAfterOutsideChangesTest& t) {
          // the wire from the deleted channel stays out; none comes from xin
          EXPECT_EQ(t.wiresByName(),
                    (std::vector<std::string> { "input 2 (right) > delay:2", "delay:1 > output 1 (left)",
                                                "delay:2 > output 2 (right)", "midi input > delay:0",
                                                "delay:0 > midi output" }));
          auto rack = t.edit->getRackType(0);
          ASSERT_NE(rack, nullptr);
          ASSERT_EQ(rack->getNumFilters(), 1);
          EXPECT_EQ(rack->getInputNames().join("|"), String("midi input|input 2 (right)|xin"));
      },
      nothingChanged },

    { "PasteThatMadeATrackRedoneAfterLaterFilterSteps",
      [](UndoAfterOutsideChangesTest& t) {
          t.before = t.saved();
          Clipboard::getInstance()->addItem(
              edittest::parse("<CLIPSET><CLIP type=\"midi\" trackOffset=\"0\" start=\"0\" length=\"2\"/>"
                              "<CLIP type=\"midi\" trackOffset=\"1\" start=\"0\" length=\"2\"/></CLIPSET>")
                  .get());
          t.edit->setPasteLocation(0, 7);
          t.step([&] { t.edit->pasteFromClipboard(false); });
          ASSERT_EQ(t.edit->getNumTracks(), 9);
          ASSERT_EQ(t.filtersOf(8).size(), 2);
          t.step([&] { t.filtersOf(8).insertFilter(FilterManager::createNewFilter("delay"), 1, true); });
          t.step([&] { t.filtersOf(8).removeFilter(0, true); });
          t.after = t.saved();
      },
      true, 3, backToBefore, nothingChanged },

    { "PointAddedAfterAPresetWasSavedUndoneAfterItsLoad",
      [](UndoAfterOutsideChangesTest& t) {
          t.delayWithThreePoints();
          t.savePreset();
          t.step([&] { t.feedbackCurve().addPoint(4.0, -5.0f, &t.history()); });
          ASSERT_EQ(t.feedbackCurve().getNumPoints(), 4);
          t.loadPreset();
          ASSERT_EQ(t.feedbackCurve().getNumPoints(), 3);
          t.after = t.saved();
      },
      true, 2, nothingChanged, nothingChanged },

    { "PointMovedAfterAPresetWasSavedUndoneAfterItsLoad",
      [](UndoAfterOutsideChangesTest& t) {
          t.delayWithThreePoints();
          t.savePreset();
          t.step([&] { t.feedbackCurve().addPoint(4.0, -5.0f, &t.history()); });
          t.step([&] { t.feedbackCurve().movePoint(0, 6.0, -40.0f, false, &t.history()); });
          ASSERT_EQ(t.feedbackCurve().getPointTime(0), 6.0);
          t.loadPreset();
          ASSERT_EQ(t.feedbackCurve().getNumPoints(), 3);
          t.after = t.saved();
      },
      true, 2, nothingChanged, nothingChanged },

    { "PointRemovedAfterAPresetWasSavedRedoneAfterItsLoad",
      [](UndoAfterOutsideChangesTest& t) {
          t.delayWithThreePoints();
          t.savePreset();
          t.step([&] { t.feedbackCurve().addPoint(4.0, -5.0f, &t.history()); });
          t.step([&] { t.feedbackCurve().removePoint(0, &t.history()); });
          ASSERT_TRUE(t.history().undo());
          ASSERT_EQ(t.feedbackCurve().getNumPoints(), 4);
          t.loadPreset();
          ASSERT_EQ(t.feedbackCurve().getNumPoints(), 3);
          t.after = t.saved();
      },
      false, 2, nothingChanged, nothingChanged },

    // A preset puts its own point at the time of a point a step recorded
    // (snapping makes shared times common): the step must not take it.
    { "PointAddedAtTheTimeOfAOnePointPresetUndoneAfterItsLoad",
      [](UndoAfterOutsideChangesTest& t) {
          t.delayWithNoPoints();
          t.step([&] { t.feedbackCurve().addPoint(4.0, -10.0f, &t.history()); });
          t.savePreset();
          ASSERT_TRUE(t.history().undo());
          t.step([&] { t.feedbackCurve().addPoint(4.0, -20.0f, &t.history()); });
          t.loadPreset();
          ASSERT_EQ(t.feedbackCurve().getNumPoints(), 1);
          ASSERT_EQ(t.feedbackCurve().getPointValue(0), -10.0f);
          t.after = t.saved();
      },
      true, 1, nothingChanged, nothingChanged },

    { "PointAddedAtTheTimeOfOneOfAPresetsPointsUndoneAfterItsLoad",
      [](UndoAfterOutsideChangesTest& t) {
          t.delayWithThreePoints();
          t.savePreset();
          t.step([&] { t.feedbackCurve().removePoint(1, &t.history()); });
          t.step([&] { t.feedbackCurve().addPoint(12.0, -25.0f, &t.history()); });
          t.loadPreset();
          ASSERT_EQ(t.feedbackCurve().getNumPoints(), 3);
          ASSERT_EQ(t.feedbackCurve().getPointValue(1), -20.0f);
          t.after = t.saved();
      },
      true, 2, nothingChanged, nothingChanged },

    { "PointMovedOntoTheTimeOfAPresetsPointUndoneAfterItsLoad",
      [](UndoAfterOutsideChangesTest& t) {
          t.delayWithThreePoints();
          t.savePreset();
          t.step([&] { t.feedbackCurve().removePoint(1, &t.history()); });
          t.step([&] { t.feedbackCurve().movePoint(0, 12.0, -25.0f, false, &t.history()); });
          t.loadPreset();
          ASSERT_EQ(t.feedbackCurve().getPointTime(1), 12.0);
          ASSERT_EQ(t.feedbackCurve().getPointValue(1), -20.0f);
          t.after = t.saved();
      },
      true, 2, nothingChanged, nothingChanged },

    { "PointMovedAwayFromTheTimeOfAPresetsPointRedoneAfterItsLoad",
      [](UndoAfterOutsideChangesTest& t) {
          t.delayWithThreePoints();
          // the preset holds the middle point a little lower than the curve will
          t.step([&] { t.feedbackCurve().movePoint(1, 12.0, -21.0f, false, &t.history()); });
          t.savePreset();
          ASSERT_TRUE(t.history().undo());
          t.step([&] { t.feedbackCurve().movePoint(1, 14.0, -25.0f, false, &t.history()); });
          ASSERT_TRUE(t.history().undo());
          t.loadPreset();
          ASSERT_EQ(t.feedbackCurve().getPointTime(1), 12.0);
          ASSERT_EQ(t.feedbackCurve().getPointValue(1), -21.0f);
          t.after = t.saved();
      },
      false, 1, nothingChanged, nothingChanged },

    // These changes leave the recorded point at its time (or within the saved
    // form's rounding of it) and its value where the history put it, or where
    // its control took it: both steps work.
    { "LonePointThatFollowedItsControlUndoneAndRedone",
      [](UndoAfterOutsideChangesTest& t) {
          auto* volume = t.edit->getTrack(0)->getVolumeAndPanFilter()->getVolumeParameter();
          t.step([&] { volume->getCurve().addPoint(26.0 / 7.0, 0.5f, &t.history()); });
          // the control moves a lone point to its new value, outside the history
          volume->setValue(0.8f, true);
          ASSERT_EQ(volume->getCurve().getNumPoints(), 1);
          ASSERT_FLOAT_EQ(volume->getCurve().getPointValue(0), 0.8f);
          t.after = t.saved();
      },
      true, 1,
      [](UndoAfterOutsideChangesTest& t) {
          // the volume keeps the control's last value; the point is gone and the history kept
          EXPECT_EQ(t.edit->getTrack(0)->getVolumeAndPanFilter()->getVolumeParameter()->getCurve().getNumPoints(), 0);
          EXPECT_TRUE(t.history().canRedo());
      },
      [](UndoAfterOutsideChangesTest& t) {
          // the redo puts back the point as the step recorded it
          auto& curve = t.edit->getTrack(0)->getVolumeAndPanFilter()->getVolumeParameter()->getCurve();
          ASSERT_EQ(curve.getNumPoints(), 1);
          EXPECT_EQ(curve.getPointTime(0), 26.0 / 7.0);
          EXPECT_FLOAT_EQ(curve.getPointValue(0), 0.5f);
      } },

    { "PointsOfAFilterBroughtBackFromItsSavedFormUndoneAndRedone",
      [](UndoAfterOutsideChangesTest& t) {
          t.delay = FilterManager::createNewFilter("delay");
          t.filtersOf(0).insertFilter(t.delay.get(), 0);
          t.before = t.saved();
          // times whose text form differs from them
          t.step([&] { t.feedbackCurve().addPoint(26.0 / 7.0, -10.0f, &t.history()); });
          t.step([&] { t.feedbackCurve().addPoint(10.798528137423857, -20.0f, &t.history()); });
          t.after = t.saved();
          const int id = t.delay->getFilterId();
          t.step([&] { t.filtersOf(0).removeFilter(t.delay.get(), true); });
          t.delay = nullptr;
          ASSERT_TRUE(t.history().undo());
          auto* back = AudioFilter::findFilterWithId(id);
          ASSERT_NE(back, nullptr);
          t.delay = back;
          ASSERT_EQ(t.feedbackCurve().getNumPoints(), 2);
          ASSERT_NE(t.feedbackCurve().getPointTime(0), 26.0 / 7.0); // rounded by its saved form
          ASSERT_EQ(t.saved(), t.after);
      },
      true, 2, backToBefore, nothingChanged },

    // A lone point that followed its control is still the point its steps
    // recorded, whatever put it back: an undo, the filter brought back, or
    // the undo of a recording over it.
    { "LonePointThatFollowedItsSliderDeletedAndUndoneThrice",
      [](UndoAfterOutsideChangesTest& t) {
          t.dragOutALonePoint(t.volumeCurve(), 0.3f);
          t.volumeFilter().setVolumeSliderPos(0.8f);
          ASSERT_FLOAT_EQ(t.volumeCurve().getPointValue(0), 0.8f);
          t.step([&] { t.volumeCurve().removePoint(0, &t.history()); }); // a double-click on it
          t.after = t.saved();
      },
      true, 3,
      [](UndoAfterOutsideChangesTest& t) {
          EXPECT_EQ(t.volumeCurve().getNumPoints(), 0);
          EXPECT_TRUE(t.history().canRedo());
          EXPECT_FALSE(t.history().canUndo());
      },
      [](UndoAfterOutsideChangesTest& t) {
          EXPECT_EQ(t.saved(), t.after);
          EXPECT_FALSE(t.history().canRedo());
      } },

    { "LonePointThatFollowedItsSliderDraggedAndTheDragUndone",
      [](UndoAfterOutsideChangesTest& t) {
          t.dragOutALonePoint(t.volumeCurve(), 0.3f);
          t.volumeFilter().setVolumeSliderPos(0.8f);
          t.step([&] { t.volumeCurve().movePoint(0, 6.0, 0.6f, false, &t.history()); });
          t.after = t.saved();
      },
      true, 2,
      [](UndoAfterOutsideChangesTest& t) {
          EXPECT_EQ(t.volumeCurve().getNumPoints(), 0);
          EXPECT_TRUE(t.history().canRedo());
      },
      [](UndoAfterOutsideChangesTest& t) {
          EXPECT_EQ(t.saved(), t.after);
          EXPECT_FALSE(t.history().canRedo());
      } },

    { "LonePointThatFollowedItsControlWhenItsFilterIsBroughtBack",
      [](UndoAfterOutsideChangesTest& t) {
          t.delayWithNoPoints();
          t.filterId = t.delay->getFilterId();
          t.dragOutALonePoint(t.feedbackCurve(), -10.0f);
          t.delay->getParameterByName("feedback")->setValue(-25.0f, true);
          ASSERT_EQ(t.feedbackCurve().getPointValue(0), -25.0f);
          t.step([&] { t.filtersOf(0).removeFilter(t.delay.get(), true); });
          t.delay = nullptr;
          t.after = t.saved();
      },
      true, 2,
      [](UndoAfterOutsideChangesTest& t) {
          auto* curve = t.feedbackCurveOfFilter(t.filterId);
          ASSERT_NE(curve, nullptr);
          EXPECT_EQ(curve->getNumPoints(), 0);
          EXPECT_TRUE(t.history().canRedo());
      },
      [](UndoAfterOutsideChangesTest& t) {
          EXPECT_EQ(t.feedbackCurveOfFilter(t.filterId), nullptr);
          EXPECT_EQ(t.saved(), t.after);
          EXPECT_FALSE(t.history().canRedo());
      } },

    { "AutomationRecordedOverALonePointThatFollowedItsControlUndoneStepByStep",
      [](UndoAfterOutsideChangesTest& t) {
          t.dragOutALonePoint(t.volumeCurve(), 0.3f);
          t.volumeFilter().setVolumeSliderPos(0.8f);
          // what moving the control during playback in write mode records
          auto* volume = t.volumeFilter().getVolumeParameter();
          auto* recorder = AutomationRecordManager::getInstance();
          recorder->startRecording(volume, 0.8f);
          for (double time : { 2.0, 3.0, 4.0, 5.0 })
              recorder->addEvent(volume, time, (float) (time / 10.0));
          recorder->punchOut(false);
          ASSERT_GT(t.volumeCurve().getNumPoints(), 1);
          ASSERT_EQ(t.volumeCurve().countPointsInRange(26.0 / 7.0, 26.0 / 7.0 + 1.0e-9), 0);
          t.after = t.saved();
      },
      true, 2,
      [](UndoAfterOutsideChangesTest& t) {
          EXPECT_EQ(t.volumeCurve().getNumPoints(), 0);
          EXPECT_TRUE(t.history().canRedo());
      },
      [](UndoAfterOutsideChangesTest& t) {
          EXPECT_EQ(t.saved(), t.after);
          EXPECT_FALSE(t.history().canRedo());
      } },

    // Two points alike in time and value: a step never takes one for the
    // other. A preset's load puts a point alike where the second one was.
    { "PointsAlikeEachStepActsOnItsOwn",
      [](UndoAfterOutsideChangesTest& t) {
          t.delayWithNoPoints();
          t.step([&] { t.feedbackCurve().addPoint(8.0, -10.0f, &t.history()); });
          t.recordedPointId = t.feedbackCurve().getPoint(0).id;
          t.step([&] { t.feedbackCurve().addPoint(8.0, -10.0f, &t.history()); });
          ASSERT_EQ(t.feedbackCurve().getPoint(1).value, -10.0f);
          t.step([&] { t.feedbackCurve().removePoint(0, &t.history()); });
          t.savePreset();
          t.loadPreset();
          ASSERT_EQ(t.feedbackCurve().getNumPoints(), 1);
          t.after = t.saved();
      },
      true, 3,
      [](UndoAfterOutsideChangesTest& t) {
          // the first point is back; the second's undo found only the preset's and failed
          ASSERT_EQ(t.feedbackCurve().getNumPoints(), 2);
          EXPECT_EQ(t.feedbackCurve().getPoint(0).id, t.recordedPointId);
          EXPECT_EQ(t.feedbackCurve().getPointValue(1), -10.0f);
          EXPECT_FALSE(t.history().canUndo() || t.history().canRedo());
      },
      [](UndoAfterOutsideChangesTest& t) {
          ASSERT_EQ(t.feedbackCurve().getNumPoints(), 2);
          EXPECT_EQ(t.feedbackCurve().getPoint(0).id, t.recordedPointId);
      } },
};
} // namespace

TEST_P(UndoAfterOutsideChangesTest, AStepActsOnTheObjectItRecordedOrChangesNothing)
{
    const auto& row = GetParam();
    row.steps(*this);
    if (HasFatalFailure())
        return;

    // a step that finds its object gone fails, and the history is cleared:
    // the presses after it do nothing
    for (int i = 0; i < row.presses; ++i)
        row.undoFirst ? history().undo() : history().redo();
    {
        SCOPED_TRACE(row.undoFirst ? "after the undo" : "after the redo");
        row.afterFirst(*this);
    }
    for (int i = 0; i < row.presses; ++i)
        row.undoFirst ? history().redo() : history().undo();
    SCOPED_TRACE(row.undoFirst ? "after the redo" : "after the undo");
    row.afterSecond(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoAfterOutsideChangesTest, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<HistoryRow>& info) { return std::string(info.param.name); });
