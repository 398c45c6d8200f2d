// The edit's options menu switches the inputs column between its device boxes
// and its list of tracks, and the choice outlives the edit screen.

#include "library/core/File.h"
#include "misc/AppSettings.h"
#include "model/Edit.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "ui/CommandListComponent.h"
#include "ui/MainWindow.h"
#include "ui/MenuComp.h"
#include "ui/edit/InputsPanel.h"
#include "ui/edit/StripWindow.h"

#include <gtest/gtest.h>

using namespace VOKA;

namespace
{
const char* const listItem = "show the input devices as a list beside the tracks";

/** The main window on the edit screen of an edit on disk. */
class InputsListMenuTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    ProjectPtr project = testsupport::makeTestProject(0x67, "inputs");
    MediaObjectPtr editItem;
    testsupport::ScriptedPopupMenus menus;

    void SetUp() override
    {
        ASSERT_TRUE(File(home.file("Song.bvxedit").c_str()).create());
        editItem = testsupport::addTestItem(*project, 4, "edit", "Song", String(home.file("Song.bvxedit").c_str()));
        openEdit();
    }

    void TearDown() override
    {
        window.closeEdit(true, false);
        editItem = nullptr;
        project = nullptr;
    }

    void openEdit()
    {
        window.showEdit(editItem.get());
        pump.dispatchPending();
        ASSERT_TRUE(window.isEditScreenShowing());
    }

    InputsPanel& panel()
    {
        auto* strips = window.getStripWindow();
        EXPECT_NE(strips, nullptr);
        return *strips->getInputsPanel();
    }

    /** Clicks the edit's "options<p>" button and answers its menu with the item. */
    const testsupport::ScriptedPopupMenus::Item* chooseFromOptions(const char* text)
    {
        auto* button = window.getCommandList().findButton("options<p>");
        EXPECT_NE(button, nullptr);
        if (button == nullptr)
            return nullptr;
        const int before = menus.numShown();
        if (text != nullptr)
            menus.chooseText(text);
        else
            menus.dismiss();
        button->triggerClick();
        pump.dispatchPending();
        EXPECT_EQ(menus.numShown(), before + 1);
        return menus.numShown() > before ? menus.last().findText(listItem) : nullptr;
    }
};
} // namespace

TEST_F(InputsListMenuTest, TheOptionsMenuTogglesTheInputsListViewAndTicksIt)
{
    ASSERT_FALSE(panel().isShowingListView());

    // the item is there, unticked, while the boxes show
    auto* item = chooseFromOptions(nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->ticked);
    EXPECT_FALSE(panel().isShowingListView());

    item = chooseFromOptions(listItem);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->ticked) << "ticked as it was when the menu opened";
    EXPECT_TRUE(panel().isShowingListView());
    EXPECT_EQ(panel().getNumRows(), window.getCurrentEdit()->getNumTracks()) << "one row per track";
    EXPECT_EQ(panel().getNumDeviceComponents(), 0);
    EXPECT_TRUE(getAppSettingBool(InputsPanel::listViewSetting, false));

    // the next edit screen opens on the list, and the menu ticks it
    window.closeEdit(true, false);
    openEdit();
    EXPECT_TRUE(panel().isShowingListView());
    item = chooseFromOptions(listItem);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->ticked);
    EXPECT_FALSE(panel().isShowingListView());
    EXPECT_EQ(panel().getNumRows(), 0);
    EXPECT_FALSE(getAppSettingBool(InputsPanel::listViewSetting, true));
}
