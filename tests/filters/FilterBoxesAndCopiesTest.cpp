// Filter boxes, copies made on request and replacing a filter in its list.
#include "filters/FilterComponent.h"
#include "filters/LevelMeterFilterComp.h"
#include "filters/VolumeComponent.h"
#include "filters/FilterList.h"
#include "filters/LevelMeterFilter.h"
#include "filters/ResonantFilter.h"
#include "filters/VolumeAndPanFilter.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <memory>

using namespace VOKA;
using namespace filtertest;

namespace
{
// The fixed ids let a test recognise each filter after the list has been changed and undone.
std::unique_ptr<Edit> makeTwoFilterEdit()
{
    auto e = parse("<EDIT><TRACK name=\"a\"><FILTER type=\"resonant\" id=\"9301\" cutoff=\"440\"/>"
                   "<FILTER type=\"resonant\" id=\"9302\"/></TRACK></EDIT>");
    auto edit = std::make_unique<Edit>(MediaObjectPtr());
    if (e != nullptr)
        edit->restoreFromXml(*e);
    return edit;
}
} // namespace

// Asks three filters for their box through the base class and checks the type made, then leaves
// one box as the sole holder of its filter.
TEST(FilterBoxesTest, EachTypeGivesItsBoxHoldingTheFilter)
{
    testsupport::MessagePump pump;
    testsupport::TempHome home;
    MainWindow window; // a box is a selectable component
    AudioFilterPtr volume(new VolumeAndPanFilter(false));
    AudioFilterPtr meter(new LevelMeterFilter());
    auto edit = makeTwoFilterEdit();
    AudioFilter* resonant = edit->getTrack(0)->getFilterList().getFilter(0);
    ASSERT_NE(resonant, nullptr);

    std::unique_ptr<Component> v(volume->createFilterComponent());
    std::unique_ptr<Component> m(meter->createFilterComponent());
    std::unique_ptr<Component> r(resonant->createFilterComponent());
    EXPECT_NE(dynamic_cast<VolumeComponent*>(v.get()), nullptr);
    EXPECT_NE(dynamic_cast<LevelMeterFilterComp*>(m.get()), nullptr);
    auto* text = dynamic_cast<TextOnlyFilterComponent*>(r.get());
    ASSERT_NE(text, nullptr); // the resonant filter once had no box at all
    EXPECT_EQ(text->getName(), String("Resonant Filter"));
    EXPECT_EQ(text->getTipText(), String("Resonant Filter$genericfilter"));

    // The box keeps its filter alive and hears of its changes.
    auto* box = dynamic_cast<FilterComponent*>(v.get());
    AudioFilter* raw = volume.get();
    // From here only the box's own reference keeps the filter alive; if the box held a plain
    // pointer, the calls through raw below would reach a deleted object.
    volume = nullptr;
    EXPECT_EQ(box->getDraggedFilter(), raw);
    raw->changed();
    // A change is reported later and not inside changed(), so queued messages and 100 ms of timers
    // are run before counting.
    pump.dispatchPending();
    pump.advance(100);
    EXPECT_GE(box->getNumChangesSeen(), 1);
    v.reset(); // releases the filter without a fault
}

// Unlike the copy a node build makes for a second use, which keeps its source's id and shares a
// volume filter's parameters, a copy made on request is a filter of its own.
TEST(FilterCopiesTest, ACopyHasTheSettingsANewIdAndNoShownCurve)
{
    testsupport::TempHome home;
    auto source = std::make_unique<VolumeAndPanFilter>(false);
    // The unique pointer must let go here, as the reference-counted pointer becomes the owner and
    // two owners would delete the filter twice.
    AudioFilterPtr keep(source.release());
    auto* volume = static_cast<VolumeAndPanFilter*>(keep.get());
    volume->setVolumeDb(-12.0f);
    volume->setPan(0.5f);
    volume->getVolumeParameter()->setShownOn(0);

    AudioFilterPtr copy = AudioFilter::createCopy(*volume);
    ASSERT_NE(copy, nullptr);
    auto* v = dynamic_cast<VolumeAndPanFilter*>(copy.get());
    ASSERT_NE(v, nullptr);
    EXPECT_NE(copy->getFilterId(), volume->getFilterId());
    EXPECT_NEAR(v->getVolumeDb(), -12.0f, 0.01f);
    EXPECT_NEAR(v->getPan(), 0.5f, 0.001f);
    // -1 means shown on no track. The mark is left out of the copy, while the source keeps its 0.
    EXPECT_EQ(v->getVolumeParameter()->getShownOn(), -1);
    EXPECT_EQ(volume->getVolumeParameter()->getShownOn(), 0);
}

TEST(FilterCopiesTest, ReplacingInTheListIsOneUndoableStepAtTheSameIndex)
{
    testsupport::TempHome home;
    MainWindow window;
    auto edit = makeTwoFilterEdit();
    window.setCurrentEdit(edit.get());
    auto& list = edit->getTrack(0)->getFilterList();
    auto& um = edit->getUndoManager();
    // Opens a transaction of its own, so that the one undo below takes back the whole replacement,
    // removal and insertion together, and nothing before it.
    um.beginNewTransaction("replace");

    AudioFilterPtr replacement(new VolumeAndPanFilter(false));
    list.getFilter(0)->replaceInList(replacement.get());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.getFilter(0), replacement.get());
    // The neighbour keeps index 1, so the new filter went into the old one's place and not to the
    // end.
    EXPECT_EQ(list.getFilter(1)->getFilterId(), 9302);
    EXPECT_TRUE(window.isSelected(replacement.get()));

    ASSERT_TRUE(um.undo());
    ASSERT_EQ(list.size(), 2);
    // Compared by id, which holds whether undo puts back the same object or one restored from its
    // settings.
    EXPECT_EQ(list.getFilter(0)->getFilterId(), 9301);

    // A filter in no list has nothing to replace.
    AudioFilterPtr loose(new LevelMeterFilter());
    loose->replaceInList(replacement.get());
    EXPECT_EQ(list.size(), 2);

    // The edit is declared after the window and so is destroyed first; the selection and the
    // current edit are dropped here, or the window would be left pointing at deleted objects.
    window.deselectAll();
    window.setCurrentEdit(nullptr);
}

TEST(FilterCopiesTest, ReshowingTheCurveNeedsExactlyOneMarkedParameter)
{
    testsupport::TempHome home;
    auto edit = std::make_unique<Edit>(MediaObjectPtr());
    auto e = parse("<EDIT><TRACK name=\"a\"/></EDIT>");
    edit->restoreFromXml(*e);
    auto* track = edit->getTrack(0);
    AudioFilterPtr volume(new VolumeAndPanFilter(false));
    track->getFilterList().insertFilter(volume.get(), -1);
    auto* v = static_cast<VolumeAndPanFilter*>(volume.get());
    // Empties the track's choice, so that the pan curve found below can only come from the reshow
    // call.
    track->setShownAutomationParameter(nullptr);

    // Marks one parameter as shown; with a single mark the filter can tell which curve to give
    // back to its track.
    v->getPanParameter()->setShownOn(0);
    volume->reshowAutomationCurve();
    EXPECT_EQ(track->getShownAutomationParameter(), v->getPanParameter());

    // Two marked: which one was meant is unknown, so the track keeps what it shows.
    v->getVolumeParameter()->setShownOn(0);
    volume->reshowAutomationCurve();
    EXPECT_EQ(track->getShownAutomationParameter(), v->getPanParameter());
}
