// The click-track menu over a device manager with many outputs: every output
// device can be chosen, however many there are.

#include "misc/ColourScheme.h"
#include "playback/OutputDevice.h"
#include "tests/playback/EditGraphTestSupport.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <functional>
#include <set>
#include <string>

using namespace VOKA;

namespace
{
struct ManyOutputsTest : public editgraphtest::EditGraphTest
{
    void SetUp() override
    {
        // 148 MIDI destinations alone stay short of the 150 outputs the test asks for; the wave
        // outputs have to supply the rest.
        for (int i = 0; i < 148; ++i)
            midi.addDestination("Synth " + std::to_string(i));
        inputChannels = { 2 };
        EditGraphTest::SetUp();
    }
};
} // namespace

TEST_F(ManyOutputsTest, EveryOutputDeviceCanBeChosenWithoutMeetingOtherItems)
{
    const int numOutputs = dm->getNumOutputDevices();
    // An assertion that stops the test, because the loop further down uses index 149 directly.
    ASSERT_GE(numOutputs, 150);
    testsupport::ScriptedPopupMenus menus;

    menus.dismiss();
    edit->commandButtonClicked("click track<p>");
    const auto& shown = menus.last();

    // each output's id is its own, and none is taken by another item
    std::set<int> ids;
    // Held in a std::function so that the lambda can call itself for submenus at any depth.
    // Separators are skipped; for every other item insert().second turns false when its id is
    // already in the set, so a clash between an output and an unrelated item fails too.
    std::function<void(const std::vector<testsupport::ScriptedPopupMenus::Item>&)> collect =
        [&](const std::vector<testsupport::ScriptedPopupMenus::Item>& items) {
            for (const auto& item : items)
            {
                if (item.hasSubMenu)
                    collect(item.subMenu);
                else if (!item.separator)
                {
                    EXPECT_TRUE(ids.insert(item.id).second) << item.id;
                }
            }
        };
    collect(shown.items);

    for (int i : { 0, 91, 92, 112, 113, 114, 149, numOutputs - 1 })
    {
        auto* device = dm->getOutputDevice(i);
        ASSERT_NE(device, nullptr);
        // The answer has to be scripted before the click, which opens the menu and takes it.
        menus.chooseText(device->getName().toCString());
        edit->commandButtonClicked("click track<p>");
        EXPECT_EQ(edit->getClickTrackOutputName(), device->getName()) << i;
        EXPECT_TRUE(edit->isClickEmphasisingBars()) << "the toggles stay as they were";
        EXPECT_FALSE(edit->isClickOnlyWhenRecording());

        // The menu is opened once more and dismissed, so the tick can be read without making
        // another choice.
        menus.dismiss();
        edit->commandButtonClicked("click track<p>");
        EXPECT_TRUE(menus.last().findText(device->getName().toCString())->ticked) << i;
    }
}
