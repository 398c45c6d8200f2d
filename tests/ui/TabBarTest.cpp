/*
 * Tests the main window's tab bar: switching screens, dragging the window, taking drops, the
 * window buttons and the line of tips. A tab has both a slot, fixed by the order of adding, and an
 * index that counts from the front, and the two differ once a tab is brought forward. Some tests
 * call a bar on its own, while the rest start the application and send it mouse input. The tips
 * line refreshes on a timer, so its tests set up the mouse or a task, advance the pump past one
 * tick and only then read the text.
 */
#include "library/graphics/Image.h"
#include "tests/misc/AppTestFixture.h"

#include "library/core/Time.h"
#include "misc/Task.h"
#include "library/gui/Component.h"
#include "tests/support/ImageWriter.h"
#include "ui/MainWindow.h"
#include "ui/PopupHelp.h"
#include "ui/TabComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

using namespace VOKA;
using shelltest::AppTest;

namespace
{

/** The application started on a 1280 x 1024 display, on the projects screen. */
class TabBarTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
        ASSERT_NE(mainWindow, nullptr);
    }

    TabComponent& bar() { return *mainWindow->getTabBar(); }
    // With tabs 140 wide, slot 2 gives 280 + 70 = 350. Slots do not move, so the result stays
    // right whichever tab is in front.
    int slotCentre(int slot) { return slot * bar().getTabWidth() + bar().getTabWidth() / 2; }
};

/** A component that may be dropped on the edit tab, and counts its drops. */
class EditTabSource : public Component, public EditTabDragSource
{
public:
    // The count tells an accepted drop from one the bar ignored.
    void droppedOnEditTab() override { ++drops; }
    int drops = 0;
};

/** A component that explains itself, with the given tip. */
class Tipped : public Component, public TopicalTipComponent
{
public:
    explicit Tipped(const char* t) : tip(t) {}
    String getTipText() override { return tip; }
    // Open to change, so that a test can give a component new words while it is on show.
    String tip;
};

} // namespace

TEST(TabBarAlone, TabsKeepTheirSlotsWhenBroughtToTheFront)
{
    TabComponent bar;
    bar.setBounds(0, 0, 1000, TabComponent::barHeight);
    EXPECT_EQ(bar.getTabWidth(), 140);
    EXPECT_EQ(bar.getTabIndexAt(10, 10), -1); // no tabs: nothing anywhere

    for (auto* name : { "projects^", "settings^", "Song" })
        bar.addTab(name);
    // With tabs 140 wide, 150 lies in slot 1, which runs from 140 to 279, and 420 is the first
    // pixel past slot 2. At 26 down the same x meets no tab.
    EXPECT_EQ(bar.getTabIndexAt(150, 10), 1);
    EXPECT_EQ(bar.getTabIndexAt(150, 26), -1);
    EXPECT_EQ(bar.getTabIndexAt(420, 10), -1); // beyond the last slot

    bar.setCurrentTab("Song");
    EXPECT_EQ(bar.getTabNamesFrontToBack().join("|"), String("Song|projects^|settings^"));
    EXPECT_EQ(bar.getTabNames().join("|"), String("projects^|settings^|Song"));
    // Index 0 is now "Song", still drawn in slot 2. The other two move back by one index but keep
    // slots 0 and 1.
    EXPECT_EQ(bar.getSlot(0), 2);
    EXPECT_EQ(bar.getSlot(1), 0);
    EXPECT_EQ(bar.getSlot(2), 1);
    // 300 / 140 is slot 2, and the tab there is now index 0.
    EXPECT_EQ(bar.getTabIndexAt(300, 10), 0);
    EXPECT_EQ(bar.getCurrentTabName(), String("Song"));

    // an absent name changes no order and still clears the hover
    bar.mouseMove(MouseEvent(150, 10, ModifierKeys(), &bar));
    // The mouse is over slot 1, "settings^", which is index 2 now that "Song" is in front.
    EXPECT_EQ(bar.getHoverIndex(), 2);
    bar.setCurrentTab("nothing");
    EXPECT_EQ(bar.getTabNamesFrontToBack().join("|"), String("Song|projects^|settings^"));
    EXPECT_EQ(bar.getHoverIndex(), -1);
}

TEST(TabBarAlone, TheTipLineShowsTheShortTextAndTheHelpIdIsTheNextPart)
{
    struct Case
    {
        const char* tip;
        const char* helpId;
    };
    // The id is the text between the first $ and the next one, or the end, with outer spaces
    // trimmed. No $ at all, or nothing after it, gives an empty id.
    const Case cases[] = {
        { "drag to move$strip", "strip" },
        { "a tip$ spaced id $ more", "spaced id" },
        { "no help id", "" },
        { "$", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TipsPanel::helpIdOf(c.tip), String(c.helpId)) << c.tip;
}

TEST_F(TabBarTest, AReleaseOnThePressedTabSwitchesScreensAndOnAnotherTabNothing)
{
    ASSERT_EQ(bar().getTabNames().join("|"), String("projects^|settings^"));
    input.click(bar(), slotCentre(1), 12);
    EXPECT_TRUE(mainWindow->isSettingsScreenShowing());

    // Slot 0 is still the projects tab, although the settings tab was just brought to the front.
    input.press(bar(), slotCentre(0), 12);
    input.dragTo(bar(), slotCentre(0) + 3, 12);
    input.release(bar(), slotCentre(0) + 3, 12);
    EXPECT_TRUE(mainWindow->isProjectsScreenShowing()); // under five pixels: still a click

    // Pressed on settings and released on projects: the screen that was showing stays.
    input.press(bar(), slotCentre(1), 12);
    input.release(bar(), slotCentre(0), 12);
    EXPECT_TRUE(mainWindow->isProjectsScreenShowing());
}

TEST_F(TabBarTest, DraggingTheBarMovesAMovableWindowButNotAFullScreenOne)
{
    const Rectangle fullScreen(mainWindow->getBounds());
    input.press(bar(), slotCentre(1), 12);
    // 40 pixels is well past a click, but this window cannot be moved, so no drag starts and the
    // release still counts for the tab that was pressed.
    input.dragTo(bar(), slotCentre(1) + 40, 12);
    EXPECT_FALSE(bar().isDraggingWindow());
    input.release(bar(), slotCentre(1), 12);
    EXPECT_EQ(mainWindow->getBounds(), fullScreen);
    EXPECT_TRUE(mainWindow->isSettingsScreenShowing()); // the release still switched

    mainWindow->setResizeable(true);
    // Read after the mode change, so that anything the change itself does to the bounds is not
    // taken for dragging.
    const Rectangle before(mainWindow->getBounds());
    input.press(bar(), slotCentre(0), 12);
    // The press was at 12 down, so going to 32 moves the window by 20, along with 30 across.
    input.dragTo(bar(), slotCentre(0) + 30, 32);
    EXPECT_TRUE(bar().isDraggingWindow());
    EXPECT_EQ(mainWindow->getX(), before.getX() + 30);
    EXPECT_EQ(mainWindow->getY(), before.getY() + 20);
    input.release(bar(), slotCentre(0), 12);
    // Press and release were both on the projects tab, which would have switched screens had the
    // window not been dragged.
    EXPECT_TRUE(mainWindow->isSettingsScreenShowing()); // a drag switches nothing

    // kept on the desktop
    input.press(bar(), slotCentre(0), 12);
    input.dragTo(bar(), slotCentre(0) - 5000, 4000);
    // At the far left the window's right edge stops keptOnDesktop pixels in, and at the bottom its
    // top edge stops as far above 1024, so a part to take hold of remains.
    EXPECT_EQ(mainWindow->getX(), TabComponent::keptOnDesktop - mainWindow->getWidth());
    EXPECT_EQ(mainWindow->getY(), 1024 - TabComponent::keptOnDesktop);
    input.release(bar(), 5, 5);
    mainWindow->setResizeable(false);
}

TEST_F(TabBarTest, OnlyTheEditTabTakesEditTabDropsAndHighlights)
{
    // The new tab takes slot 2, after the two that are there from the start, and is the edit tab
    // in this test.
    bar().addTab("Song");
    EditTabSource source;
    // A plain component that is not an EditTabDragSource, so the bar must refuse it even over the
    // right tab.
    Component other;

    bar().itemDragEnter("media clip", &source, slotCentre(2), 10);
    EXPECT_EQ(bar().getDragOverIndex(), 2);
    testsupport::writeComponentToPng(bar(), "tab_bar_edit_tab_drop");
    {
        // a light red, not the glaring pure red it was
        std::unique_ptr<Image> image(bar().createImageOfComponent());
        const Colour fill = image->getPixelAt(slotCentre(2) - 40, 8);
        // Full red with green and blue equal and above 100: 255, 150, 150 would pass, and 255, 0,
        // 0 would not.
        EXPECT_EQ(fill.getRed(), 255) << std::hex << fill.getARGB();
        EXPECT_GT(fill.getGreen(), 100) << std::hex << fill.getARGB();
        EXPECT_EQ(fill.getGreen(), fill.getBlue()) << std::hex << fill.getARGB();
    }
    // Moving an unsuitable source over the same spot also removes the highlight left by the one
    // before.
    bar().itemDragMove("media clip", &other, slotCentre(2), 10);
    EXPECT_EQ(bar().getDragOverIndex(), -1);
    for (int slot : { 0, 1 })
    {
        bar().itemDragMove("media clip", &source, slotCentre(slot), 10);
        EXPECT_EQ(bar().getDragOverIndex(), -1) << slot;
        bar().itemDropped("media clip", &source, slotCentre(slot), 10);
        EXPECT_EQ(source.drops, 0) << slot;
    }
    bar().itemDragMove("media clip", &source, slotCentre(2), 10);
    bar().itemDropped("media clip", &source, slotCentre(2), 10);
    EXPECT_EQ(source.drops, 1);
    // The highlight goes with the drop itself; no separate leave call is made.
    EXPECT_EQ(bar().getDragOverIndex(), -1);
}

TEST_F(TabBarTest, TheWindowButtons)
{
    ASSERT_FALSE(mainWindow->isResizeable());
    input.click(bar().getWindowModeButton(), 5, 5);
    EXPECT_TRUE(mainWindow->isResizeable());
    input.click(bar().getWindowModeButton(), 5, 5);
    EXPECT_FALSE(mainWindow->isResizeable());

    // the three buttons sit right to left, the tips line ending before them
    const auto& exit = bar().getExitButton();
    const auto& minimise = bar().getMinimiseButton();
    const auto& mode = bar().getWindowModeButton();
    // Buttons 19 wide are placed 21 apart, with left edges at 1259, 1238 and 1217, which leaves a
    // gap of 2 pixels between neighbours.
    EXPECT_EQ(exit.getBounds(), Rectangle(1280 - 21, 0, 19, 19));
    EXPECT_EQ(minimise.getBounds(), Rectangle(1280 - 42, 0, 19, 19));
    EXPECT_EQ(mode.getBounds(), Rectangle(1280 - 63, 0, 19, 19));
    EXPECT_EQ(bar().getTipsPanel().getRight(), mode.getX());

    input.click(bar().getMinimiseButton(), 5, 5);
    EXPECT_TRUE(mainWindow->isMinimised());
    // The window is restored and the waiting messages handled here, so that the fixture does not
    // tear down a minimised window.
    mainWindow->setMinimised(false);
    pump.dispatchPending();
}

TEST_F(TabBarTest, TheTipsLineFollowsTheMouseAndSendsTheHelpId)
{
    auto& tips = bar().getTipsPanel();
    PopupHelp::getInstance()->setEnabled(true);

    // Ten milliseconds more than a tick, so that the line has refreshed before it is read.
    pump.advance(TipsPanel::tickMs + 10);
    EXPECT_EQ(tips.getClockText(), Time::getCurrentTime().toString(false, true, false, false));

    // a tip with keys and sections, a plain one, and one nested too deep
    Tipped outer("press %%record%% to <pc>start</pc><mac>begin</mac> recording$recordbutton");
    outer.setBounds(300, 300, 300, 300);
    mainWindow->addVisibleChild(&outer);
    Component levels[5];
    Component* parent = &outer;
    // Each component goes inside the one before. The first four fill the outer one, and the fifth
    // is a 50 pixel square at 100, 100, so a point 10, 10 in the fourth does not touch it.
    for (auto& c : levels)
    {
        c.setBounds(&c == &levels[4] ? 100 : 0, &c == &levels[4] ? 100 : 0, &c == &levels[4] ? 50 : 300,
                    &c == &levels[4] ? 50 : 300);
        parent->addVisibleChild(&c);
        parent = &c;
    }

    input.moveTo(levels[3], 10, 10); // four levels down: found
    pump.advance(TipsPanel::tickMs + 10);
    EXPECT_EQ(tips.getTipComponent(), &outer);
    // What replaces %%record%% is left open, so only the words on both sides are compared, and
    // then that no marker is left.
    EXPECT_TRUE(tips.getShownTip().startsWith("press ")) << tips.getShownTip().toCString();
    EXPECT_TRUE(tips.getShownTip().endsWith(" to start recording")) << tips.getShownTip().toCString();
    EXPECT_EQ(tips.getShownTip().indexOf("%%"), -1);
    testsupport::writeComponentToPng(tips, "tips_panel_tip");

    // From here the component with the tip is five parents up, one more than the search climbs.
    input.moveTo(levels[4], 12, 12); // five levels down: none
    pump.advance(TipsPanel::tickMs + 10);
    EXPECT_EQ(tips.getTipText(), String());

    outer.tip = "just words";
    input.moveTo(outer, 5, 5);
    pump.advance(TipsPanel::tickMs + 10);
    EXPECT_EQ(tips.getShownTip(), String("just words"));
    // Words without a $ carry no help id, so the popup has nothing to show.
    EXPECT_EQ(PopupHelp::getInstance()->getCurrentText(), String());

    levels[0].setVisible(false);
    // The window outlives these locals, so the outer one is taken out before they are destroyed.
    mainWindow->removeChildComponent(&outer);
}

namespace
{
/** Runs at half way until told to stop. */
class HalfWay : public Task
{
public:
    HalfWay() : Task("scanning files") {}
    float getProgress() override { return 0.5f; }
    // Returns only once told to stop, so the task cannot finish while the test reads its name and
    // progress.
    void run() override
    {
        while (!shouldStop())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};
} // namespace

TEST_F(TabBarTest, ABackgroundTaskShowsItsNameAndProgressAndItsEndClearsTheLine)
{
    auto& tips = bar().getTipsPanel();
    mainWindow->runTask(new HalfWay(), false);
    // The task runs on its own time, so the test waits until the window names it; a tick before
    // that could find nothing to show.
    ASSERT_TRUE(pump.runUntil([&] { return mainWindow->getCurrentTaskName().isNotEmpty(); }));
    pump.advance(TipsPanel::tickMs + 10);
    EXPECT_EQ(tips.getTipText(), String("scanning files"));
    EXPECT_FLOAT_EQ(tips.getTaskProgress(), 0.5f);
    testsupport::writeComponentToPng(tips, "tips_panel_task");

    mainWindow->stopAllTasks();
    pump.advance(TipsPanel::tickMs + 10);
    EXPECT_EQ(tips.getTaskProgress(), 0.0f);
    EXPECT_EQ(tips.getTipText(), String());
}

TEST_F(TabBarTest, WithAModalComponentShowingTheTipIsEmpty)
{
    auto& tips = bar().getTipsPanel();
    Tipped tipped("a tip$id");
    tipped.setBounds(300, 300, 100, 100);
    mainWindow->addVisibleChild(&tipped);
    input.moveTo(tipped, 10, 10);
    pump.advance(TipsPanel::tickMs + 10);
    // This text still holds the help id, unlike the shown tip, where it is cut off.
    EXPECT_EQ(tips.getTipText(), String("a tip$id"));

    Component modal;
    modal.enterModalState();
    // The mouse has not moved, so an empty tip can only come from the modal component.
    pump.advance(TipsPanel::tickMs + 10);
    EXPECT_EQ(tips.getTipText(), String());
    // The modal state ends and its messages are handled while the component still exists.
    modal.exitModalState(0);
    pump.dispatchPending();
    mainWindow->removeChildComponent(&tipped);
}
