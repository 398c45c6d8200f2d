/*
 * Deletes a component while the menu or chooser it opened is still waiting, and checks that the
 * answer then changes nothing in the edit or the level measurer. A table of rows supplies the
 * steps, and one parameterised test runs them in order: build, open, check. The row's menuAnswer
 * decides whether a menu hook or a chooser driver does the deleting from inside the loop. The
 * component lives in the fixture's `owner` pointer, which adopt() fills and the deletion empties,
 * so a row's check must look at the edit or the measurer and not at the component.
 */
#include "tests/filters/ChainOverList.h"
#include "tests/filters/FilterChooserDriver.h"
#include "filters/FilterList.h"
#include "library/gui/PopupMenu.h"
#include "model/Track.h"
#include "playback/LevelMeasurer.h"
#include "playback/TransportControl.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/edit/AutomationCurveEditor.h"
#include "ui/edit/LevelMeterComponent.h"
#include "ui/edit/MuteSoloComponent.h"
#include "ui/edit/NewFilterGenerator.h"

#include <functional>
#include <memory>
#include <ostream>

using namespace VOKA;

// A menu or the filter chooser runs a modal loop, in which timers and posted
// messages go on: the component that opened it can be deleted before its
// answer comes back (a strip off screen, a rebuilt header or panel). Each row
// deletes the owner from inside the loop, then answers with an item that
// would act on it; the owner's code must see that it is gone and do nothing.
namespace
{
// Declared ahead because the two types need each other: the rows' functions take the fixture, and
// the fixture takes the row as its parameter.
class OwnerGoneTest;

struct OwnerRow
{
    // Also becomes the last part of the test's name, so it has to be unique and made of letters,
    // digits and underscores.
    const char* name;
    /** Makes the owner (on the desktop, under `holder`) and readies what the check compares. */
    std::function<void(OwnerGoneTest&)> build;
    /** Opens the loop through the owner's ordinary path. */
    std::function<void(OwnerGoneTest&)> open;
    /** The menu item answered after the deletion; 0: the chooser's Volume row instead. */
    int menuAnswer;
    /** What must hold once the loop is over: the owner's action did not happen. */
    std::function<void(OwnerGoneTest&)> check;
};

// Lets GoogleTest print a row by its name; without it a failure would show the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const OwnerRow& r) { return os << r.name; }

/** While it lives, every menu runs `during` and then answers `answer`. */
class MenuAnsweredAfter
{
public:
    MenuAnsweredAfter(std::function<void()> during, int answer)
    {
        // The hook is shared by all menus, not tied to one object, and owns its copy of `during`.
        // Its return value counts as the chosen item's id.
        PopupMenu::setShowHook([during = std::move(during), answer](const PopupMenu&) {
            during();
            return answer;
        });
    }
    // The callback refers to the test's locals, so the hook must be emptied before they go out of
    // scope.
    ~MenuAnsweredAfter() { PopupMenu::setShowHook({}); }
    // A copy would clear the shared hook when it was destroyed, while the first object still
    // relied on it.
    MenuAnsweredAfter(const MenuAnsweredAfter&) = delete;
    MenuAnsweredAfter& operator=(const MenuAnsweredAfter&) = delete;
};

// GuiTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class OwnerGoneTest : public guitest::GuiTest, public ::testing::WithParamInterface<OwnerRow>
{
public:
    // The members are public because the functions in the rows are not members of the fixture and
    // work on them directly.
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit;
    Track* track = nullptr;
    Component holder { "owner area" };
    std::unique_ptr<Component> owner;
    NewFilterGenerator generator { "drag$newfiltergenerator" };
    LevelMeasurer measurer;
    // Belongs to the filter; kept here to be compared with the track's shown parameter afterwards.
    AutomatableParameter* shownBefore = nullptr;

    void SetUp() override
    {
        window.setBounds(0, 0, 800, 600);
        edit = edittest::makeEdit("<EDIT><TRACK/><TRACK/></EDIT>");
        window.setCurrentEdit(edit.get());
        track = edit->getTrack(0);
        // The one filter gives the chain row its expected size of 1 and the automation row a
        // parameter to show.
        track->getFilterList().insertFilter(AudioFilterPtr(new filtertest::TestFilter()), 0, false);
        // The row for the empty chain needs a master chain without filters, and expects 0 filters
        // at the end.
        while (edit->getMasterFilters().size() > 0)
            edit->getMasterFilters().removeFilter(edit->getMasterFilters().getFilter(0), false);
        putOnDesktop(holder, 0, 0, 600, 200);
        putOnDesktop(generator, 0, 300, 80, 30);
        edit->getUndoManager().beginNewTransaction({});
    }

    void TearDown() override
    {
        // Already null after a normal run; this matters when a test stopped before its loop
        // deleted the component.
        owner.reset();
        window.deselectAll();
        window.setCurrentEdit(nullptr);
        TransportControl::getInstance()->setEdit(nullptr);
        edit.reset();
    }

    template<typename ComponentType>
    ComponentType& adopt(std::unique_ptr<ComponentType> c, int w, int h)
    {
        // Taken before the move. Moving hands over the ownership and not the object, so the
        // reference stays valid until the owner is deleted inside the loop.
        auto& ref = *c;
        holder.addVisibleChild(c.get());
        c->setBounds(10, 10, w, h);
        owner = std::move(c);
        pump.dispatchPending();
        return ref;
    }

    template<typename ComponentType>
    ComponentType* ownerAs() const
    {
        // Gives null when the owner is gone or of another type.
        return dynamic_cast<ComponentType*>(owner.get());
    }

    void click(Component& c, int x, int y, int button = testsupport::EventSynthesiser::left)
    {
        input.click(c, x, y, button);
    }

    /** A chain whose first slot gets the drop; the slot is one of the chain's children. */
    static void dropOnFirstSlot(OwnerGoneTest& t)
    {
        auto* chain = t.ownerAs<filtertest::ChainOverList>();
        ASSERT_NE(chain, nullptr);
        // The slot is looked up as the child at half the count, so this relies on the order of the
        // chain's children. The cast and the check after it stop the row if another kind of
        // component sits there.
        auto* slot = dynamic_cast<ConnectorComp*>(chain->getChildComponent(chain->getNumChildComponents() / 2));
        ASSERT_NE(slot, nullptr);
        // The chain and this slot are deleted during the call, so neither pointer may be used
        // after it.
        slot->itemDropped("new filter", &t.generator, 0, 0);
    }
};

TEST_P(OwnerGoneTest, TheAnswerAfterTheOwnerWasDeletedDoesNothing)
{
    const auto& row = GetParam();
    row.build(*this);
    // A failed ASSERT inside build leaves only that function, so the owner is checked again before
    // going on.
    ASSERT_NE(owner, nullptr);

    // Without this flag a row whose loop never opened would pass, since nothing would have changed
    // then either.
    bool deleted = false;
    const auto deleteOwner = [this, &deleted] {
        owner.reset();
        // Handles what the deletion posted while the loop is still running, as would happen in the
        // program.
        pump.dispatchPending();
        deleted = true;
    };

    if (row.menuAnswer != 0)
    {
        // Lives for this block, so the hook is gone again before the check.
        MenuAnsweredAfter menus(deleteOwner, row.menuAnswer);
        row.open(*this);
    }
    else
    {
        filtertest::FilterChooserDriver chooser(input, [&](FilterPopup&) {
            deleteOwner();
            auto* volume = filtertest::findChooserRow("1_bvxbuiltin");
            ASSERT_NE(volume, nullptr);
            // The click is the answer: it picks a row after the component that asked for it has
            // been deleted.
            input.click(*volume, 6, volume->getHeight() / 2);
        });
        row.open(*this);
        EXPECT_TRUE(chooser.ranInsideTheChooser);
    }
    // An action that the answer merely posted would happen here, before the check looks for it.
    pump.dispatchPending();

    EXPECT_TRUE(deleted) << "the loop never ran";
    row.check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, OwnerGoneTest,
    ::testing::Values(
        OwnerRow { "ChainSlotTheChooserWasOpenedFor",
                   [](OwnerGoneTest& t) {
                       auto& chain =
                           t.adopt(std::make_unique<filtertest::ChainOverList>(t.track->getFilterList()), 300, 40);
                       chain.refreshFilters();
                   },
                   &OwnerGoneTest::dropOnFirstSlot, 0,
                   [](OwnerGoneTest& t) { EXPECT_EQ(t.track->getFilterList().size(), 1); } },
        OwnerRow { "EmptyChainTheChooserWasOpenedFor",
                   [](OwnerGoneTest& t) {
                       auto& chain =
                           t.adopt(std::make_unique<filtertest::ChainOverList>(t.edit->getMasterFilters()), 300, 40);
                       chain.refreshFilters();
                       // With no child slots the drop goes to the chain itself, which is a
                       // different path from the row above.
                       ASSERT_EQ(chain.getNumChildComponents(), 0);
                   },
                   [](OwnerGoneTest& t) {
                       t.ownerAs<filtertest::ChainOverList>()->itemDropped("new filter", &t.generator, 0, 0);
                   },
                   0, [](OwnerGoneTest& t) { EXPECT_EQ(t.edit->getMasterFilters().size(), 0); } },
        OwnerRow { "AutomationButtonMenuWithItsCurveEditor",
                   [](OwnerGoneTest& t) {
                       auto* filter = t.track->getFilterList().getFilter(0);
                       // The menu's answer is to hide the curve. If the deleted editor still acted
                       // on it, the track would no longer show this parameter.
                       t.shownBefore = filter->getParameter(0);
                       ASSERT_NE(t.shownBefore, nullptr);
                       t.track->setShownAutomationParameter(t.shownBefore);
                       auto& editor = t.adopt(std::make_unique<AutomationCurveEditor>(t.track), 500, 100);
                       editor.updateParameter();
                   },
                   [](OwnerGoneTest& t) { t.click(t.ownerAs<AutomationCurveEditor>()->getButton(), 5, 5); },
                   AutomationButton::hideItemId,
                   [](OwnerGoneTest& t) { EXPECT_EQ(t.track->getShownAutomationParameter(), t.shownBefore); } },
        OwnerRow { "MuteSoloResetMenu",
                   [](OwnerGoneTest& t) {
                       // The muted track is not the one that the box belongs to: the reset would
                       // reach every track, so a mute that survives shows that it did not run.
                       t.edit->getTrack(1)->setMute(true);
                       t.adopt(std::make_unique<MuteSoloComponent>(t.edit.get(), 0), 60, 40);
                   },
                   [](OwnerGoneTest& t) { t.click(*t.owner, 30, 20, testsupport::EventSynthesiser::right); }, 1,
                   [](OwnerGoneTest& t) { EXPECT_TRUE(t.edit->getTrack(1)->isMuted()); } },
        OwnerRow { "LevelMeterModeMenu",
                   [](OwnerGoneTest& t) {
                       // The measurer belongs to the fixture and outlives the meter, so its mode
                       // can still be read; it must not have left 0 for the chosen RMS mode.
                       t.adopt(std::make_unique<LevelMeterComponent>(t.measurer, "meter", true), 20, 100);
                   },
                   [](OwnerGoneTest& t) { t.click(*t.owner, 10, 50, testsupport::EventSynthesiser::right); },
                   LevelMeterComponent::rmsModeId, [](OwnerGoneTest& t) { EXPECT_EQ(t.measurer.getMode(), 0); } }),
    [](const ::testing::TestParamInfo<OwnerRow>& info) { return std::string(info.param.name); });
} // namespace
