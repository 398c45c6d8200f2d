/*
 * Drives the filter chooser on a real X display, with pointer, button and key events sent through
 * a separate X connection. createNewFilter does not return until the chooser has closed, so each
 * test step first builds a driver component whose posted command is delivered inside the chooser's
 * modal loop. That command runs the step's lambda, which pumps messages, sends input and waits for
 * the chooser to close. The result is checked after createNewFilter returns.
 */
#include "filters/DelayFilter.h"
#include "filters/FilterPopup.h"
#include "filters/FilterTree.h"
#include "filters/FilterTreeComponent.h"
#include "filters/FilterTypes.h"
#include "library/gui/Desktop.h"
#include "model/Edit.h"
#include "tests/filters/FilterChooserDriver.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/edit/NewFilterGenerator.h"

// Xlib last: it defines names such as KeyPress as macros.
#include "tests/support/X11TestSupport.h"
#undef KeyPress

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace VOKA;

namespace
{
/** Runs the action once the chooser is showing, inside its modal loop. */
class WhenShown : public Component
{
public:
    // The command is only queued here, so the driver has to be built before the call that opens
    // the chooser and stay alive until that call returns.
    explicit WhenShown(std::function<void(FilterPopup&)> what) : action(std::move(what)) { postCommand(1); }

    // Lets the test tell an action that ran from a chooser that was never found.
    bool ran = false;

    void handleCommand(int) override
    {
        auto* popup = FilterPopup::getInstanceIfExists();
        if (popup == nullptr || !popup->isCurrentlyModal())
        {
            // The command reposts itself until the chooser is modal. The 200th fruitless call
            // gives up and leaves ran false.
            if (++waits < 200)
                postCommand(1);
            return;
        }
        ran = true;
        action(*popup);
        // A failed ASSERT in the action returns from the lambda alone and may leave the chooser
        // open. Escape then ends the modal loop, so the test fails instead of hanging.
        if (popup->isCurrentlyModal())
        {
            ADD_FAILURE() << "the chooser stayed open";
            popup->keyPressed(KeyPress(KeyPress::escapeKey, ModifierKeys()));
        }
    }

private:
    std::function<void(FilterPopup&)> action;
    int waits = 0;
};

class FilterChooserX11Test : public ::testing::Test
{
protected:
    testsupport::MessagePump pump;
    testsupport::TempHome home;
    x11test::Connection x;

    void SetUp() override
    {
        const std::string why = x11test::whyX11IsUnavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(x.isOpen());
    }

    /** Puts the pointer there, waits until the library has seen it. */
    void pointerTo(int screenX, int screenY)
    {
        // The motion arrives through the event queue, so the library's own pointer position lags
        // until messages are pumped.
        x.motion(screenX, screenY);
        pump.runUntil(
            [&] { return Component::getMouseXScreen() == screenX && Component::getMouseYScreen() == screenY; });
    }

    // Press and release are only sent here; the caller has to pump messages before their effect
    // shows.
    void clickAt(int screenX, int screenY)
    {
        pointerTo(screenX, screenY);
        x.button(1, true);
        x.button(1, false);
    }
};

TEST_F(FilterChooserX11Test, TheGeneratorsChooserIsAWindowOfItsOwnWhereAClickChoosesAndEscapeChoosesNothing)
{
    auto edit = edittest::makeEdit("<EDIT><TRACK/></EDIT>");
    MainWindow window;
    window.setBounds(40, 40, 600, 400);
    window.setVisible(true);
    window.addToDesktop(0);
    window.setCurrentEdit(edit.get());
    pump.runUntil([&] { return x.isViewable(x11test::Connection::windowOf(window)); });

    NewFilterGenerator generator("drag$newfiltergenerator");
    // (340, 240) is the centre of the window set up above: 40 + 600 / 2 and 40 + 400 / 2.
    const Rectangle area = Desktop::getInstance().getMonitorAreaContaining(340, 240);
    pointerTo(area.getX() + 300, area.getY() + 300);

    AudioFilterPtr chosen;
    {
        WhenShown driver([&](FilterPopup& popup) {
            ASSERT_TRUE(pump.runUntil([&] { return x.isViewable(x11test::Connection::windowOf(popup)); }));
            // Expected placement: three quarters of the width left of the pointer and a quarter of
            // the height above it, kept 8 pixels inside the monitor area. For a 1920 by 1080 area
            // at the origin, w is 576 and h is 864; px is 300 - 432 = -132, raised to 8, and py is
            // 300 - 216 = 84, which stays.
            const int w = (int) (0.3 * area.getWidth()), h = (int) (0.8 * area.getHeight());
            int px = area.getX() + 300 - (3 * w) / 4, py = area.getY() + 300 - h / 4;
            px = px < area.getX() + 8 ? area.getX() + 8 : std::min(px, area.getRight() - w - 8);
            py = py < area.getY() + 8 ? area.getY() + 8 : std::min(py, area.getBottom() - h - 8);
            EXPECT_EQ(popup.getBounds(), Rectangle(px, py, w, h));
            EXPECT_FALSE(testsupport::writeComponentToPng(popup, "filter_chooser_x11").empty());

            auto* delay = filtertest::findChooserRow("5_bvxbuiltin");
            ASSERT_NE(delay, nullptr);
            clickAt(delay->getScreenX() + 10, delay->getScreenY() + delay->getHeight() / 2);
            pump.runUntil([&] { return !popup.isCurrentlyModal(); });
        });
        chosen = generator.createNewFilter(edit.get());
        EXPECT_TRUE(driver.ran);
    }
    EXPECT_NE(dynamic_cast<DelayFilter*>(chosen.get()), nullptr);

    {
        WhenShown driver([&](FilterPopup& popup) {
            ASSERT_TRUE(pump.runUntil([&] { return x.isViewable(x11test::Connection::windowOf(popup)); }));
            // A key press goes to the window with the focus, so sending Escape earlier could miss
            // the chooser.
            pump.runUntil([&] { return popup.hasKeyboardFocus(); });
            ASSERT_TRUE(x.key(XK_Escape, true));
            x.key(XK_Escape, false);
            pump.runUntil([&] { return !popup.isCurrentlyModal(); });
        });
        EXPECT_EQ(generator.createNewFilter(edit.get()), nullptr);
        EXPECT_TRUE(driver.ran);
    }
    EXPECT_EQ(FilterPopup::getInstanceIfExists(), nullptr);
    // Detaches the edit while both it and the window still exist.
    window.setCurrentEdit(nullptr);
}
} // namespace
