// The plug-in's editor window and the panel's editor area, headless: the
// "Lab" test plug-in reports an editor and logs every editor call.
#include "filters/vst/VSTNativeInterfaceComponent.h"
#include "filters/vst/VSTWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/NativeDesktopWindow.h"
#include "misc/UserSettings.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "platform/window/HeadlessWindowSystem.h"
#include "tests/filters/vst/VstFilterTestSupport.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TestProjects.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"

using namespace VOKA;
using namespace vsttest;

namespace
{
using Calls = std::vector<std::vector<long long>>;
// Passed to calls() so that the comparisons see only what an editor window sends, including the
// program and key questions, and not the plug-in's other traffic. Each row of the result is an
// opcode, an index and a value.
const std::set<int> editorOpcodes { effEditGetRect, effEditOpen,   effEditClose,   effEditDraw,
                                    effEditMouse,   effEditKey,    effEditIdle,    effEditTop,
                                    effEditSleep,   effGetProgram, effKeysRequired };

// Gives each test a Lab plug-in with a 640 by 480 editor and a component on the desktop to stand
// for the panel's editor area. Tests make their own filters and windows from these and drive the
// windows by calling their ticks directly.
class VstEditorTest : public VstFilterTest
{
protected:
    std::unique_ptr<testsupport::EventSynthesiser> input;
    std::unique_ptr<Component> area;

    void SetUp() override
    {
        VstFilterTest::SetUp();
        input = std::make_unique<testsupport::EventSynthesiser>(pump);
        // Set before a test makes its first filter, so that the instance reports an editor from
        // the start.
        lab->flags = effFlagsCanReplacing | effFlagsHasEditor;
        // With 1 the plug-in answers with the width and height below; a test sets 2 to see the
        // window fall back to its default size.
        lab->editorRect = 1;
        lab->editorWidth = 640;
        lab->editorHeight = 480;
        area = std::make_unique<Component>("area");
        // The expected positions follow from this: the area ends at y = 900, so a 480-high editor
        // starts at 900 - 4 - 480 = 416 and its 24-high title window at 392.
        area->setBounds(100, 600, 800, 300);
        area->addToDesktop(0);
        area->setVisible(true);
    }

    void TearDown() override
    {
        area.reset();
        input.reset();
        // Cleared before the base class tears down, because the arguments given to the hooks point
        // at windows that ended with the test body.
        lab->onEditMouse = nullptr;
        lab->onEditIdle = nullptr;
        VstFilterTest::TearDown();
    }

    // The component must already be on the desktop, as the peer is used without a check.
    platform::window::WindowId idOf(Component& c) { return c.getPeer()->getNativeWindow(); }
};

// The mouse hook is a lambda without captures, so it reaches the window and the plug-in's state
// through these variables.
VSTWindow* reentered = nullptr;
LabState* labForHook = nullptr;
// -1 means the hook has not run yet; from 0 up it is the number of mouse calls the plug-in had
// received while still inside the first.
int mouseCallsSeenInside = -1;
} // namespace

TEST_F(VstEditorTest, SizeAndPlacementFollowTheEditorsRectangle)
{
    struct Case
    {
        // The expected top is the higher of the area's top and the place where the editor ends 4
        // above the area's bottom, but never less than 10. Height 480 gives 600 + 300 - 4 - 480 =
        // 416. Height 200 would give 696, so it stays at 600. Height 900 in an area at 100 would
        // give -504, so it becomes 10.
        int w, h, areaY, areaH;
        Rectangle expected;
    };
    for (const Case& c : { Case { 640, 480, 600, 300, Rectangle(100, 416, 640, 480) },
                           Case { 640, 200, 600, 300, Rectangle(100, 600, 640, 200) },
                           Case { 640, 900, 100, 300, Rectangle(100, 10, 640, 900) } })
        EXPECT_EQ(VSTWindow::placeEditor(c.w, c.h, 100, c.areaY, c.areaH), c.expected) << c.w << "x" << c.h;

    struct Size
    {
        const ERect* rect;
        int w, h;
    };
    // An ERect lists top, left, bottom, right. So thin is 20 wide and 500 high and is widened to
    // 32, and normal is 220 - 20 = 200 by 110 - 10 = 100. A null rectangle, or one without height,
    // gives 300 by 100, even though empty has a width of 200.
    const ERect thin { 0, 0, 500, 20 }, empty { 0, 0, 0, 200 }, normal { 10, 20, 110, 220 };
    for (const Size& s :
         { Size { &thin, 32, 500 }, Size { nullptr, 300, 100 }, Size { &empty, 300, 100 }, Size { &normal, 200, 100 } })
    {
        int w = 0, h = 0;
        VSTWindow::sizeForRect(s.rect, w, h);
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
    }
}

TEST_F(VstEditorTest, OpeningAsksTheRectangleOpensAskesAgainAndPlacesTheWindow)
{
    auto f = makeFilter();
    // Drops the calls made while the filter was created, so that the list starts with the window's
    // own.
    clearCalls();
    VSTWindow w(*f, *area);
    const Calls got = calls(editorOpcodes);
    // Keeps the range of four below inside the list. Calls after those four are left open.
    ASSERT_GE(got.size(), 4u);
    // The rectangle is asked for twice because a plug-in may know its size only once its editor is
    // open; the second answer is the one to place the window by.
    EXPECT_EQ(
        Calls(got.begin(), got.begin() + 4),
        (Calls { { effEditGetRect, 0, 0 }, { effEditOpen, 0, 0 }, { effEditGetRect, 0, 0 }, { effGetProgram, 0, 0 } }));
    EXPECT_EQ(lab->parentWindow, 0) << "headless: no native window to give";
    EXPECT_EQ(w.getBounds(), Rectangle(100, 416, 640, 480));
    // Only the low eight bits are compared; style flags above them are left open.
    EXPECT_EQ(input->windows().getStyleFlags(idOf(w)) & 0xff, 9);
    EXPECT_EQ(input->windows().getStyleFlags(idOf(*w.getTitleWindow())) & 0xff, Component::windowIsUtility);
    EXPECT_EQ(w.getTitleWindow()->getBounds(), Rectangle(100, 416 - 24, 640, 24));

    // The default height of 100 fits in the area, so the window starts at the area's top, 600.
    lab->editorRect = 2;
    VSTWindow none(*f, *area);
    EXPECT_EQ(none.getBounds(), Rectangle(100, 600, 300, 100));
}

TEST_F(VstEditorTest, ShownItIdlesEachTickAndHidesAndLocksFromItsTitleBar)
{
    auto f = makeFilter();
    VSTWindow w(*f, *area);
    w.showEditor();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.getTitleWindow()->isVisible());
    EXPECT_TRUE(w.isIdleTimerRunning());
    // The period is allowed to vary a little around 20, so the test accepts a range.
    EXPECT_GE(w.getTimerPeriod(), 18);
    EXPECT_LE(w.getTimerPeriod(), 22);
    // The order runs from bottom to top and is a copy taken now, so the positions found in it do
    // not follow later changes.
    const auto stack = input->windows().getStackingOrder();
    const auto at = [&](platform::window::WindowId id) { return std::find(stack.begin(), stack.end(), id); };
    // it belongs to the editor window, which a window manager keeps it above
    EXPECT_EQ(input->windows().getOwner(idOf(*w.getTitleWindow())), idOf(w));
    EXPECT_EQ(at(idOf(*w.getTitleWindow())), at(idOf(w)) + 1) << "the title window directly above";

    // The lock is kept in the filter as well as in the window, and the lock button disappears
    // while it holds. From here only the "hide" action further down takes the window away.
    w.actionCallback("lock");
    EXPECT_TRUE(w.isLocked());
    EXPECT_EQ(f->getEditorLocked(), 1);
    EXPECT_FALSE(w.getTitleBar()->getLockButton()->isVisible());
    w.hideEditor(false);
    EXPECT_TRUE(w.isVisible()) << "locked";

    clearCalls();
    // Twelve ticks are more than the ten within which an unlocked window would have hidden itself,
    // and each must idle the editor once.
    for (int i = 0; i < 12; ++i)
        w.tickForTesting();
    EXPECT_EQ(countCalls(effEditIdle), 12);
    EXPECT_TRUE(w.isVisible()) << "locked, without the edit screen";

    clearCalls();
    // Hiding on request also clears the lock, tells the plug-in with effEditSleep and stops the
    // timer, so the window does not come back by itself.
    w.actionCallback("hide");
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.getTitleWindow()->isVisible());
    EXPECT_FALSE(w.isLocked());
    EXPECT_EQ(f->getEditorLocked(), 0);
    EXPECT_EQ(countCalls(effEditSleep), 1);
    EXPECT_FALSE(w.isIdleTimerRunning());
}

TEST_F(VstEditorTest, AnUnlockedWindowHidesWithinTenTicksWithoutTheEditScreen)
{
    auto f = makeFilter();
    VSTWindow w(*f, *area);
    w.showEditor();
    int ticks = 0;
    // There is no main window with an edit screen in this test, so the window should hide on its
    // own. The limit of 20 turns a window that never hides into a failure and not an endless loop.
    while (w.isVisible() && ticks < 20)
    {
        w.tickForTesting();
        ++ticks;
    }
    EXPECT_LE(ticks, 10);
    EXPECT_FALSE(w.getTitleWindow()->isVisible());
    EXPECT_TRUE(w.isIdleTimerRunning()) << "the timer goes on, to show it again";
}

// The plug-in's handling of the first click causes a second one, as happens when it runs its own
// message loop. The window has to hold that click back until the first call returns and then
// deliver it, in order and with its own position.
TEST_F(VstEditorTest, AClickWhileThePluginIsInThePreviousOneReachesItAfterwards)
{
    auto f = makeFilter();
    VSTWindow w(*f, *area);
    w.showEditor();
    clearCalls();
    reentered = &w;
    labForHook = lab;
    mouseCallsSeenInside = -1;
    lab->onEditMouseArg = &w;
    lab->onEditMouse = [](void*) {
        // The hook runs again when the held click is delivered. Setting the count to 0 at once
        // makes it act only the first time, so it does not go on producing clicks.
        if (mouseCallsSeenInside < 0 && reentered != nullptr)
        {
            mouseCallsSeenInside = 0;
            reentered->mouseDown(MouseEvent(30, 40, ModifierKeys(), reentered));
            for (int i = 0; i < labForHook->numCalls; ++i)
                mouseCallsSeenInside += labForHook->calls[i].opcode == effEditMouse ? 1 : 0;
        }
    };
    w.mouseDown(MouseEvent(10, 20, ModifierKeys(), &w));
    lab->onEditMouse = nullptr;
    // Only the outer call had been recorded at that point. Passing the second click straight
    // through would have made it 2.
    EXPECT_EQ(mouseCallsSeenInside, 1) << "the second click waited";
    const Calls mouse = calls({ effEditMouse });
    EXPECT_EQ(mouse, (Calls { { effEditMouse, 10, 20 }, { effEditMouse, 30, 40 } }));
}

// Both windows share one Lab state, so the count covers the two together. The rule holds across
// windows: while one editor is idling, another window's tick must skip its idle call.
TEST_F(VstEditorTest, NeverTwoIdleCallsAtOnce)
{
    auto f1 = makeFilter();
    auto f2 = makeFilter();
    VSTWindow a(*f1, *area), b(*f2, *area);
    a.showEditor();
    b.showEditor();
    clearCalls();
    // while a's editor idles, b's timer fires
    lab->onEditIdleArg = &b;
    lab->onEditIdle = [](void* other) { static_cast<VSTWindow*>(other)->tickForTesting(); };
    a.tickForTesting();
    // Taken off before b ticks by itself, or the hook would tick b again from inside its own idle
    // call.
    lab->onEditIdle = nullptr;
    EXPECT_EQ(countCalls(effEditIdle), 1);
    // The block must end with a's call; if it stayed on, b would never idle again.
    b.tickForTesting();
    EXPECT_EQ(countCalls(effEditIdle), 2) << "b idles at its next tick";
}

// A key goes to one side only: to the application's command when the editor does not want keys,
// otherwise to the plug-in. The same key is pressed in both cases, and the command's count shows
// which way it went.
TEST_F(VstEditorTest, KeysGoToThePluginOnlyWhenItTakesThem)
{
    // Static so that the command, which captures nothing, can reach it; set to 0 again because a
    // static keeps its value if the test is repeated.
    static int commandRuns = 0;
    commandRuns = 0;
    auto* table = AcceleratorTable::getInstance();
    table->addCommand(
        "vst editor test command", [](const String&) { ++commandRuns; }, 1);
    table->addKeyMapping(0, 'j', "vst editor test command", false);

    lab->keysRequiredAnswer = 1; // the editor does not take keys
    {
        auto f = makeFilter();
        VSTWindow w(*f, *area);
        EXPECT_FALSE(w.takesKeys());
        clearCalls();
        w.keyPressed(KeyPress('j', ModifierKeys()));
        EXPECT_EQ(commandRuns, 1);
        EXPECT_EQ(countCalls(effEditKey), 0);
    }
    // The answer works in reverse: 1 means the editor takes no keys, 0 that it does.
    lab->keysRequiredAnswer = 0;
    // The first filter left its instance behind as a spare. Closing it makes the next filter start
    // on a new one and not take over the old.
    for (int i = 0; i < manager().getNumTypes(); ++i)
        manager().getType(i)->closeSpareInstances();
    auto f = makeFilter();
    VSTWindow w(*f, *area);
    EXPECT_TRUE(w.takesKeys());
    clearCalls();
    w.keyPressed(KeyPress('j', ModifierKeys()));
    // Still 1 from the first part: the key that reached the plug-in did not run the command as
    // well.
    EXPECT_EQ(commandRuns, 1);
    EXPECT_EQ(calls({ effEditKey }), (Calls { { effEditKey, 0, 'j' } }));
    // The table is a singleton that outlives the test, so the key must not stay tied to the test's
    // command.
    table->addKeyMapping(0, 'j', String(), false);
}

TEST_F(VstEditorTest, DraggingTheTitleBarMovesBothWindowsAndStopsHalfOutside)
{
    // A fixed monitor size, as the limits checked below are worked out from its edges.
    input->windows().setMonitorAreas({ { 0, 0, 1600, 1000 } });
    auto f = makeFilter();
    VSTWindow w(*f, *area);
    w.showEditor();
    auto* bar = w.getTitleBar();
    // The grab point is what the drag is measured from: going from (20, 10) to (70, 40) moves the
    // title window by 50 and 30, from (100, 392) to (150, 422), and the editor by the same amount
    // to (150, 446).
    bar->mouseDown(MouseEvent(20, 10, ModifierKeys(), bar));
    bar->mouseDrag(MouseEvent(20 + 50, 10 + 30, ModifierKeys(), bar));
    EXPECT_EQ(w.getTitleWindow()->getX(), 150);
    EXPECT_EQ(w.getTitleWindow()->getY(), 416 - 24 + 30);
    EXPECT_EQ(w.getX(), 150);
    EXPECT_EQ(w.getY(), 416 + 30);

    // Far past the left edge, the title window stops with half of its 640 outside, at -320, and
    // the editor keeps in line with it.
    bar->mouseDrag(MouseEvent(-5000, 10, ModifierKeys(), bar));
    EXPECT_EQ(w.getTitleWindow()->getX(), -320) << "half its width outside at the left";
    EXPECT_EQ(w.getX(), -320);
    bar->mouseDrag(MouseEvent(5000, 5000, ModifierKeys(), bar));
    EXPECT_EQ(w.getTitleWindow()->getX(), 1600 - 320);
    // Downwards the title window may pass the monitor's edge by 4, which gives 980 and leaves 20
    // of its 24 rows in reach of the mouse.
    EXPECT_EQ(w.getTitleWindow()->getY(), 1000 - 24 + 4);
}

TEST_F(VstEditorTest, AnExceptionInAnEditorCallIsLoggedAndAnswersZero)
{
    auto f = makeFilter();
    VSTWindow w(*f, *area);
    throwOn(effEditIdle);
    w.showEditor();
    // callEditor catches what the plug-in throws, so the caller gets 0 and one log entry. The
    // exact count also shows that showEditor had not idled the editor.
    EXPECT_EQ(w.callEditor(effEditIdle, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(logCount("! exception: filters/vst/VSTWindow, 330"), 1);
    // The timer's idle call takes the same guarded way, and the earlier exception has not stopped
    // the window from ticking.
    w.tickForTesting();
    EXPECT_EQ(logCount("! exception: filters/vst/VSTWindow, 330"), 2);
    throwOn(-1);
}

TEST_F(VstEditorTest, BringAllToFrontRestoresTheOrderTheyCameToTheFront)
{
    auto f1 = makeFilter();
    auto f2 = makeFilter();
    VSTWindow a(*f1, *area), b(*f2, *area);
    a.showEditor();
    b.showEditor();
    // The list of open windows is ordered by when each last came to the front, the most recent at
    // the end, so this moves a from index 0 to index 1.
    a.toFront(true); // a is now the last to come to the front
    ASSERT_EQ(VSTWindow::getNumOpenWindows(), 2);
    EXPECT_EQ(VSTWindow::getOpenWindow(1), &a);

    area->toFront(false); // something else on top
    // Raising the windows from the start of the list to its end leaves the last one on top: area,
    // then b, then a. Raising must not disturb the list itself, which the two checks at the end
    // confirm.
    VSTWindow::bringAllToFront();
    const auto stack = input->windows().getStackingOrder();
    const auto at = [&](platform::window::WindowId id) { return std::find(stack.begin(), stack.end(), id); };
    EXPECT_LT(at(idOf(*area)), at(idOf(b)));
    EXPECT_LT(at(idOf(b)), at(idOf(a)));
    EXPECT_EQ(VSTWindow::getOpenWindow(0), &b);
    EXPECT_EQ(VSTWindow::getOpenWindow(1), &a);
}

TEST_F(VstEditorTest, ASpareInstancesWindowIsClosedAndDeletedByItsType)
{
    Component* window = nullptr;
    {
        auto f = makeFilter();
        // Made with new because the window is handed to the filter and outlives it: it stays with
        // the plug-in instance, and the type deletes it when it closes that instance.
        auto* w = new VSTWindow(*f, *area);
        f->setEditorWindow(w);
        w->showEditor();
        window = w;
    }
    EXPECT_FALSE(window->isVisible()) << "hidden with the filter gone";
    clearCalls();
    for (int i = 0; i < manager().getNumTypes(); ++i)
        manager().getType(i)->closeSpareInstances();
    EXPECT_EQ(countCalls(effEditClose), 1);
    // The pointer may be dangling by now, so it is only looked up among the living components and
    // not followed.
    EXPECT_FALSE(Component::isValidComponent(window));
}

// No time passes between the two filters, so the first one's instance is still waiting as a spare.
// The next filter gets that instance together with its window, which changes its owner and needs
// no second effEditOpen.
TEST_F(VstEditorTest, TheNextFilterWithinASecondTakesTheWindowOver)
{
    Component* window = nullptr;
    {
        auto f = makeFilter();
        auto* w = new VSTWindow(*f, *area);
        f->setEditorWindow(w);
        window = w;
    }
    clearCalls();
    auto again = makeFilter();
    EXPECT_EQ(again->getEditorWindow(), window);
    EXPECT_EQ(dynamic_cast<VSTWindow*>(window)->getOwnerFilter(), again.get());
    EXPECT_EQ(countCalls(effEditOpen), 0);
}

//==============================================================================
// The editor area
TEST_F(VstEditorTest, TheAreaMakesTheWindowOnceAndShowsTheSameOneAgain)
{
    auto f = makeFilter();
    Array<Selectable*> items;
    items.add(f.get());
    Component panel("panel");
    panel.setBounds(100, 600, 800, 300);
    panel.addToDesktop(0);
    panel.setVisible(true);
    clearCalls();
    {
        ReferencePtr<VSTNativeInterfaceComponent> row(new VSTNativeInterfaceComponent(f.get(), items));
        row->setBounds(0, 0, 800, 280);
        panel.addChildComponent(row.get());
        row->setVisible(true);
        // The area makes the window on a tick, not when it is added to the panel.
        EXPECT_EQ(f->getEditorWindow(), nullptr);
        row->tickForTesting();
        ASSERT_NE(f->getEditorWindow(), nullptr);
        EXPECT_TRUE(f->getEditorWindow()->isVisible());
        // The row is 280 high inside the panel at 600, so its bottom is at 880 and the editor
        // starts at 880 - 4 - 480 = 396.
        EXPECT_EQ(f->getEditorWindow()->getY(), 600 + 280 - 4 - 480);
        // Taking the row off the panel hides the window but does not delete it, which lets a
        // second row show the same one.
        panel.removeChildComponent(row.get());
    }
    Component* first = f->getEditorWindow();
    EXPECT_FALSE(first->isVisible()) << "leaving the panel hides it";

    ReferencePtr<VSTNativeInterfaceComponent> again(new VSTNativeInterfaceComponent(f.get(), items));
    again->setBounds(0, 0, 800, 280);
    panel.addChildComponent(again.get());
    again->setVisible(true);
    again->tickForTesting();
    EXPECT_EQ(f->getEditorWindow(), first);
    EXPECT_TRUE(first->isVisible());
    // Counted from before the first row was made: both rows together opened the editor once.
    EXPECT_EQ(countCalls(effEditOpen), 1);
    panel.removeChildComponent(again.get());
    // The window belonged to neither row, so the test deletes it while the filter still exists.
    delete first;
}

TEST_F(VstEditorTest, HidingUIsShowsTheWindowOnlyWithTheMouseOverTheArea)
{
    // The settings object is shared, so the test sets this back to false before it ends.
    UserSettings::getInstance()->setBool("hideVSTUIs", true);
    auto f = makeFilter();
    Array<Selectable*> items;
    items.add(f.get());
    Component panel("panel");
    panel.setBounds(100, 100, 800, 300);
    panel.addToDesktop(0);
    panel.setVisible(true);
    ReferencePtr<VSTNativeInterfaceComponent> row(new VSTNativeInterfaceComponent(f.get(), items));
    row->setBounds(0, 0, 800, 280);
    panel.addChildComponent(row.get());
    row->setVisible(true);

    // With a button held, a tick must not make the window, as the user may be in the middle of a
    // drag.
    input->press(*area, 700, 250);
    ASSERT_TRUE(Component::isMouseButtonDownAnywhere());
    row->tickForTesting();
    EXPECT_EQ(f->getEditorWindow(), nullptr) << "a held button delays the window";
    input->release(*area, 700, 250);
    // Away from the row, which covers 100 to 900 across and 100 to 380 down, so the next tick
    // makes the window but leaves it hidden.
    input->moveToScreen(1500, 900);
    row->tickForTesting();
    auto* w = f->getEditorWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(row->isHidingUIs());
    EXPECT_EQ(row->getCornerLength(), 48);
    EXPECT_FALSE(testsupport::writeComponentToPng(*row, "vst_editor_area_hint").empty());

    // Over the row, at (500, 200) on the screen. Each later tick compares the mouse with the row
    // again, so the window comes and goes with it.
    input->moveTo(*row, 400, 100);
    row->tickForTesting();
    EXPECT_TRUE(w->isVisible());
    input->moveToScreen(1500, 900);
    row->tickForTesting();
    EXPECT_FALSE(w->isVisible());

    UserSettings::getInstance()->setBool("hideVSTUIs", false);
    panel.removeChildComponent(row.get());
    // The row is released before the window is deleted, so that no row is left to tick a window
    // that is gone.
    row = nullptr;
    delete w;
}

TEST_F(VstEditorTest, TheWindowFollowsTheEditScreenAndMinimisingUnlessLocked)
{
    ProjectPtr project = testsupport::makeTestProject(0x62, "window");
    MediaObjectPtr item =
        testsupport::addTestItem(*project, 4, "edit", "Song", String(home.file("Song.bvxedit").c_str()));
    auto edit = std::make_unique<Edit>(item);
    MainWindow window;
    window.setCurrentEdit(edit.get());
    window.setEditScreenShowing(true);
    ASSERT_TRUE(window.isEditScreenShowing());
    // Three tracks, so that index 2 exists. Indexes start at 0 and titles at 1, which makes it
    // "track 3".
    for (int i = 0; i < 3; ++i)
        edit->insertNewTrack(i, nullptr);
    auto f = makeFilter();
    edit->getTrack(2)->getFilterList().insertFilter(f.get(), 0);

    {
        VSTWindow w(*f, *area);
        w.showEditor();
        EXPECT_EQ(w.getName(), String("Lab (track 3)"));
        EXPECT_EQ(w.getTitleBar()->getName(), String("Lab (track 3)"));

        // Returns the number of ticks it took. A window that never changes returns 30, which fails
        // the limit of 10 used below.
        auto ticksUntil = [&](bool visible) {
            int t = 0;
            while (w.isVisible() != visible && t < 30)
            {
                w.tickForTesting();
                ++t;
            }
            return t;
        };
        // Past the ten ticks after which it would have hidden without the edit screen.
        for (int i = 0; i < 12; ++i)
            w.tickForTesting();
        EXPECT_TRUE(w.isVisible());
        window.setEditScreenShowing(false);
        EXPECT_LE(ticksUntil(false), 10);
        // The window can return because hiding by itself leaves its timer running.
        window.setEditScreenShowing(true);
        EXPECT_LE(ticksUntil(true), 10);
        EXPECT_TRUE(w.getTitleWindow()->isVisible());
        window.setMinimised(true);
        ASSERT_TRUE(window.isMinimised());
        EXPECT_LE(ticksUntil(false), 10);
        window.setMinimised(false);
        EXPECT_LE(ticksUntil(true), 10);

        w.actionCallback("lock");
        window.setEditScreenShowing(false);
        // 25 ticks cover more than two spans of ten, so the lock is shown to last and not just to
        // delay the hiding.
        for (int i = 0; i < 25; ++i)
            w.tickForTesting();
        EXPECT_TRUE(w.isVisible()) << "locked through leaving the edit screen";
    }
    // The window was closed at the end of the block above, before its filter leaves the track.
    edit->getTrack(2)->getFilterList().removeFilter(f.get());
    window.setCurrentEdit(nullptr);
}

// Two titles are kept for one window: its own name carries the track's name, while the title bar
// carries the track's number and so stays the same when the track is renamed.
TEST_F(VstEditorTest, TheWindowsTitleNamesTheTrackAndItsBarNumbersIt)
{
    ProjectPtr project = testsupport::makeTestProject(0x63, "titles");
    MediaObjectPtr item =
        testsupport::addTestItem(*project, 4, "edit", "Song", String(home.file("Song.bvxedit").c_str()));
    auto edit = std::make_unique<Edit>(item);
    MainWindow window;
    window.setCurrentEdit(edit.get());
    window.setEditScreenShowing(true);
    for (int i = 0; i < 2; ++i)
        edit->insertNewTrack(i, nullptr);
    edit->getTrack(1)->setName("Bass");
    auto f = makeFilter();
    edit->getTrack(1)->getFilterList().insertFilter(f.get(), 0);

    {
        VSTWindow w(*f, *area);
        w.showEditor();
        EXPECT_EQ(w.getName(), String("Lab (Bass)"));
        EXPECT_EQ(input->windows().getTitle(idOf(w)), "Lab (Bass)") << "what the window system lists";
        EXPECT_EQ(w.getTitleBar()->getName(), String("Lab (track 2)"));

        // a renamed track shows when the editor is shown again or comes to the
        // front, and neither changes the title's form
        edit->getTrack(1)->setName("Keys");
        // Showing a window that is already visible still reads the track's name again.
        w.showEditor();
        EXPECT_EQ(w.getName(), String("Lab (Keys)"));
        edit->getTrack(1)->setName("Pads");
        // Called directly, as it would be when the window comes to the front, to show that this
        // path refreshes the name too.
        w.movedToFront();
        EXPECT_EQ(w.getName(), String("Lab (Pads)"));
        EXPECT_EQ(input->windows().getTitle(idOf(w)), "Lab (Pads)");
        EXPECT_EQ(w.getTitleBar()->getName(), String("Lab (track 2)"));
        w.hideEditor(true);
    }
    edit->getTrack(1)->getFilterList().removeFilter(f.get());

    // off a track: the filter's name alone
    VSTWindow loose(*f, *area);
    // The filter is no longer in any track's list, so both titles drop the part in brackets.
    loose.showEditor();
    EXPECT_EQ(loose.getName(), String("Lab"));
    EXPECT_EQ(loose.getTitleBar()->getName(), String("Lab"));
    loose.hideEditor(true);
    window.setCurrentEdit(nullptr);
}

TEST_F(VstEditorTest, AModalDialogueStopsTheAreaShowingAndHidingTheWindow)
{
    MainWindow window;
    window.setBounds(0, 0, 1000, 800);
    UserSettings::getInstance()->setBool("hideVSTUIs", true);
    auto f = makeFilter();
    Array<Selectable*> items;
    items.add(f.get());
    Component panel("panel");
    panel.setBounds(100, 100, 800, 300);
    panel.addToDesktop(0);
    panel.setVisible(true);
    ReferencePtr<VSTNativeInterfaceComponent> row(new VSTNativeInterfaceComponent(f.get(), items));
    row->setBounds(0, 0, 800, 280);
    panel.addChildComponent(row.get());
    row->setVisible(true);
    // Starts with the mouse away from the row, so that the window exists but is hidden before the
    // dialogue appears.
    input->moveToScreen(1500, 900);
    row->tickForTesting();
    auto* w = f->getEditorWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->isVisible());

    {
        Component dialogue("dialogue");
        // Placed well away from the panel, so the mouse can be over the row without the dialogue
        // covering it; only the modal state can hold the window back.
        dialogue.setBounds(1200, 850, 100, 50);
        dialogue.addToDesktop(0);
        dialogue.setVisible(true);
        dialogue.enterModalState();
        ASSERT_TRUE(window.isBlockedByModalComponent());
        input->moveTo(*row, 400, 100);
        row->tickForTesting();
        EXPECT_FALSE(w->isVisible()) << "not shown under a modal dialogue";
        dialogue.exitModalState(0);
    }
    // The mouse has not moved since the last tick, so the end of the modal state is the only thing
    // that lets the window show.
    row->tickForTesting();
    EXPECT_TRUE(w->isVisible());

    UserSettings::getInstance()->setBool("hideVSTUIs", false);
    panel.removeChildComponent(row.get());
    row = nullptr;
    delete w;
}
