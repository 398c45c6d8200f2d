// A rack filter opening its rack on the application's edit screen.
#include "tests/misc/AppTestFixture.h"
#include "filters/RackEditorTabComp.h"
#include "filters/RackFilter.h"
#include "filters/RackFilterEditorArea.h"
#include "filters/RackFilterType.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/DetailComponentHolder.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TestProjects.h"
#include "ui/edit/StripWindow.h"

using namespace VOKA;

namespace
{
using RackOnEditScreenTest = shelltest::AppWithAnEditTest;
} // namespace

// Opens the rack twice through the rack filter's "show rack contents..." property. The second
// round meets a strip window that already shows the rack's tab, so no tab change can be relied on
// to select the rack.
TEST_F(RackOnEditScreenTest, ShowingTheRackBringsUpItsPanelEvenWhenItsTabAlreadyShows)
{
    RackFilterTypePtr rack(new RackFilterType(nullptr, edit));
    rack->setName("drums");
    edit->addRackType(rack);
    auto* track = edit->getTrack(0);
    AudioFilterPtr user(new RackFilter(rack));
    track->getFilterList().insertFilter(user, 0, false);
    pump.dispatchPending();
    auto* strip = mainWindow->getStripWindow();
    ASSERT_NE(strip, nullptr);

    // the first time the tab changes; the second time it already shows
    for (int time = 1; time <= 2; ++time)
    {
        SCOPED_TRACE(time);
        // Selecting the track afresh moves the selection off the rack, so the second round can't
        // pass on what the first one left behind.
        mainWindow->deselectAll();
        mainWindow->select(track, false);
        user->setPropertyValue("show rack contents...", "show rack contents...");
        pump.dispatchPending();
        EXPECT_TRUE(strip->areRacksShowing());
        EXPECT_EQ(strip->getRackArea()->getFirstTabs()->getCurrentRack(), rack);
        // One selected item that is the rack also shows that the track was dropped from the
        // selection.
        ASSERT_EQ(mainWindow->getNumSelected(), 1);
        EXPECT_TRUE(mainWindow->isSelected(rack.get())) << "the rack alone, so its panel comes up";
    }
    pump.advance(50);
    pump.dispatchPending();
    EXPECT_FALSE(mainWindow->getDetailComponentHolder()->isShowingNothing());
    EXPECT_FALSE(testsupport::writeComponentToPng(*mainWindow, "rack_panel_on_edit_screen").empty());
}
