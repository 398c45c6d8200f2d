/*
 * Presses, drags and wheels a volume and pan control and checks the values it sets and the
 * floating fader it opens. The fixture places the control in a holder at a known distance from the
 * screen's left edge, because the room there decides the pan range. A press opens the fader as a
 * child of the holder and moves the mouse pointer onto it, so later moves start from the pointer's
 * current place and not from the point pressed. A test that opens the fader ends with a release,
 * which closes it.
 */
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "misc/Utilities.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TempHome.h"
#include "ui/FloatingVolumeControl.h"
#include "ui/MainWindow.h"
#include "ui/VolumeControlComponent.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

// Keeps volume and pan in plain fields, so a test can set a starting value directly and read back
// what the control stored.
class TestVolume final : public VolumeControlComponent
{
public:
    TestVolume() : VolumeControlComponent(Colour(0xFFE8E8E8u)) {}
    float position = 0.5f, pan = 0.0f;
    void setVolumePosition(float p) override { position = p; }
    float getVolumePosition(bool) override { return position; }
    void setPan(float p) override { pan = p; }
    float getPan(bool) override { return pan; }
    bool handlesMouseWheel() override { return true; }
    String getTipText() override { return "volume and pan"; }
};

class VolumeControlTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    MainWindow window;
    Component holder { "holder" };
    std::unique_ptr<TestVolume> volume = std::make_unique<TestVolume>();

    void SetUp() override
    {
        window.setBounds(0, 0, 800, 600); // the scale is a third of its height
        // The press point is at -40 + 120 + 20 = 100 on a monitor that starts at 0, which leaves
        // 100 pixels of room to its left.
        windows().setMonitorAreas({ { 0, 0, 1600, 1000 } });
        holder.addVisibleChild(volume.get());
        volume->setBounds(120, 40, 40, 200); // the press point below is 100 pixels from the screen's left edge
        putOnDesktop(holder, -40, 100, 240, 300);
    }

    void TearDown() override
    {
        pump.advance(200);
        volume.reset();
        pump.advance(200); // a popup left behind goes with its owner
    }

    // Searches the holder, since the fader is the control's sibling and not its child. A hidden
    // one counts as closed, and the result is null when none is showing.
    FloatingVolumeControl* popup() const
    {
        for (int i = 0; i < holder.getNumChildComponents(); ++i)
            if (auto* p = dynamic_cast<FloatingVolumeControl*>(holder.getChildComponent(i)))
                if (p->isVisible())
                    return p;
        return nullptr;
    }

    void mouse(int& x, int& y) { windows().getMousePosition(x, y); }

    /** Moves with the button held to a point of the popup. */
    void dragInPopup(int popupY)
    {
        // Keeps the pointer's x and changes only its y, given from the fader's top. The fader has
        // to be open, as popup() is used without a null check.
        int mx = 0, my = 0;
        mouse(mx, my);
        input.moveToScreen(mx, popup()->getScreenY() + popupY);
    }

    void releaseWhereThePointerIs()
    {
        // Opening the fader moved the pointer, so a release at the original press point would look
        // like the user had taken the mouse elsewhere.
        int mx = 0, my = 0;
        mouse(mx, my);
        input.releaseAtScreen(mx, my);
    }
};

TEST_F(VolumeControlTest, PressOpensThePopupToTheLeftWithItsPointerUnderTheMouse)
{
    const int warps = windows().getNumPointerWarps();
    input.press(*volume, 20, 150);
    auto* p = popup();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getRight(), volume->getX());
    // The pointer moves once on the press, and only vertically: x stays under the finger while y
    // goes to the fader's own mark.
    EXPECT_EQ(windows().getNumPointerWarps(), warps + 1);
    int mx = 0, my = 0;
    mouse(mx, my);
    EXPECT_EQ(mx, input.screenX(*volume, 20));
    EXPECT_EQ(my, p->getScreenY() + p->getPointerY());

    releaseWhereThePointerIs();
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(windows().getNumPointerWarps(), warps + 2);
    mouse(mx, my);
    EXPECT_EQ(mx, input.screenX(*volume, 20));
    EXPECT_EQ(my, input.screenY(*volume, 150)); // back where the user pressed
    EXPECT_FLOAT_EQ(volume->position, 0.5f);
}

// A busy program reads the release after the user has taken the pointer
// elsewhere: the popup goes without pulling it back over the control.
TEST_F(VolumeControlTest, APointerTakenAwayBeforeTheReleaseIsReadStaysWhereItWasTaken)
{
    input.press(*volume, 20, 150);
    ASSERT_NE(popup(), nullptr);
    // Read after the press, so the jump onto the fader is already included and the release must
    // add none.
    const int warps = windows().getNumPointerWarps();
    input.releaseAtScreen(700, 600);
    pump.advance(200);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(windows().getNumPointerWarps(), warps);
    int mx = 0, my = 0;
    mouse(mx, my);
    EXPECT_EQ(mx, 700);
    EXPECT_EQ(my, 600);
    EXPECT_FLOAT_EQ(volume->position, 0.5f);
}

TEST_F(VolumeControlTest, JitterIsIgnoredOnlyAtFirst)
{
    input.press(*volume, 20, 150);
    auto* p = popup();
    ASSERT_NE(p, nullptr);
    // Saved before any move, because the fader's mark follows the volume once dragging takes
    // effect.
    const int start = p->getPointerY();
    dragInPopup(start);
    dragInPopup(start + 8);
    dragInPopup(start - 5);
    EXPECT_FLOAT_EQ(volume->position, 0.5f);

    // Past the opening moments even a small move counts: 2 pixels from the start change the
    // volume, where 8 did nothing before.
    input.wait(310);
    dragInPopup(start - 2);
    EXPECT_NE(volume->position, 0.5f);
    releaseWhereThePointerIs();
}

TEST_F(VolumeControlTest, TheTrackRunsFromNothingToPlusSix)
{
    struct Case
    {
        int offsetFromTrackTop; // in track lengths
        float expected;
    };
    // Offset 0 is the top of the track and 1 its bottom; -1 and 2 lie a whole track length
    // outside, where the volume stays at the nearer end.
    for (const Case c : { Case { 0, 1.0f }, Case { -1, 1.0f }, Case { 1, 0.0f }, Case { 2, 0.0f } })
    {
        input.press(*volume, 20, 150);
        auto* p = popup();
        ASSERT_NE(p, nullptr);
        input.wait(310);
        dragInPopup(p->getTrackTop() + c.offsetFromTrackTop * p->getTrackLength());
        EXPECT_FLOAT_EQ(volume->position, c.expected) << c.offsetFromTrackTop;
        releaseWhereThePointerIs();
        // Each round has to open the fader at the middle again, not at the end the last drag
        // reached.
        volume->position = 0.5f;
    }
    EXPECT_NEAR(volumeFaderPositionToDb(1.0f), 6.0f, 1e-4);
}

TEST_F(VolumeControlTest, PanDragRangeFollowsTheRoomOnScreen)
{
    const int stripY = static_cast<int>(volume->computePanMarkerTop()) + 4;
    input.press(*volume, 20, stripY);
    EXPECT_EQ(popup(), nullptr); // a plain press on the strip only pans
    // The range worked out below holds only for a press exactly 100 pixels from the screen's edge.
    ASSERT_EQ(input.screenX(*volume, 20), 100);
    // The pan range is the larger of 48 and 30 pixels, so going from 20 to 68 takes the pan from 0
    // to 1. The drag to -100 covers 120 pixels the other way and is held at -1.
    input.dragTo(*volume, 44, stripY);
    input.dragTo(*volume, 68, stripY);
    EXPECT_NEAR(volume->pan, 1.0f, 1e-5); // 48 pixels: (100 - 4) / 2 beats 0.75 x 40
    input.dragTo(*volume, -100, stripY);
    EXPECT_FLOAT_EQ(volume->pan, -1.0f);
    input.release(*volume, -100, stripY);
}

TEST_F(VolumeControlTest, ShiftPressOnThePanStripChangesBoth)
{
    const int stripY = static_cast<int>(volume->computePanMarkerTop()) + 4;
    input.setModifiers(ModifierKeys::shiftModifier);
    input.press(*volume, 20, stripY);
    auto* p = popup();
    ASSERT_NE(p, nullptr);
    input.wait(310);
    int mx = 0, my = 0;
    // Read after the press, since the pointer has been moved onto the fader. From there 24 of the
    // 48 pixels give a pan of 0.5, and 30 pixels up raise the volume.
    mouse(mx, my);
    input.moveToScreen(mx + 24, my - 30);
    EXPECT_GT(volume->position, 0.5f);
    EXPECT_NEAR(volume->pan, 0.5f, 1e-5);
    releaseWhereThePointerIs();
    input.setModifiers(0);
}

TEST_F(VolumeControlTest, WheelStepsAndLimits)
{
    struct Case
    {
        int modifiers;
        int notches; // wheel increments
        float position, pan;
    };
    // One increment is worth 0.1 of volume or, with alt, 0.15 of pan. Twenty of them would reach
    // 2.5 and -3, so the results stop at 1 and -1.
    const Case cases[] = {
        { 0, 1, 0.6f, 0.0f },
        { ModifierKeys::altModifier, 1, 0.5f, 0.15f },
        { 0, 20, 1.0f, 0.0f },
        { ModifierKeys::altModifier, -20, 0.5f, -1.0f },
    };
    for (const auto& c : cases)
    {
        volume->position = 0.5f;
        volume->pan = 0.0f;
        // An increment of 1 is one full wheel step as the library scales it.
        volume->mouseWheelMove(MouseEvent(20, 150, ModifierKeys(c.modifiers), volume.get()), (float) c.notches);
        EXPECT_NEAR(volume->position, c.position, 1e-5) << c.notches;
        EXPECT_NEAR(volume->pan, c.pan, 1e-5) << c.notches;
    }

    // Through the window system: one notch up raises the volume.
    volume->position = 0.5f;
    input.moveTo(*volume, 20, 150);
    input.wheel(1);
    EXPECT_GT(volume->position, 0.5f);
}

TEST_F(VolumeControlTest, DeletingTheOwnerClosesThePopup)
{
    input.press(*volume, 20, 150);
    ASSERT_NE(popup(), nullptr);
    // The fader belongs to the holder's children, so it has to be removed along with the control:
    // no child of either kind may remain.
    volume.reset();
    input.wait(100);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(holder.getNumChildComponents(), 0);
    int mx = 0, my = 0;
    mouse(mx, my);
    // The button is still held from the press above, so it is let go before the next test.
    input.releaseAtScreen(mx, my);
}

TEST_F(VolumeControlTest, ScaleLabelsFromTheTop)
{
    input.press(*volume, 20, 150);
    auto* p = popup();
    ASSERT_NE(p, nullptr);
    std::vector<std::string> labels;
    // Starts below any valid row, so the first mark passes. The marks then have to go strictly
    // downwards, and after the loop this holds the row of the last one.
    int lastY = -1;
    for (float db : FloatingVolumeControl::markDbs)
    {
        labels.push_back((const char*) FloatingVolumeControl::getMarkText(db));
        EXPECT_GT(p->getMarkY(db), lastY);
        lastY = p->getMarkY(db);
    }
    EXPECT_EQ(labels, (std::vector<std::string> { "+6", "+3", "0", "-3", "-6", "-12", "-20", "-30", "-50", "-" }));
    EXPECT_EQ(p->getMarkY(6.0f), p->getTrackTop());
    EXPECT_EQ(lastY, p->getTrackTop() + p->getTrackLength()); // minus infinity at the very bottom
    releaseWhereThePointerIs();
}

TEST_F(VolumeControlTest, Pictures)
{
    volume->position = 0.74f;
    volume->pan = -0.3f;
    input.moveTo(*volume, 20, 20);
    EXPECT_FALSE(testsupport::writeComponentToPng(*volume, "volume_control_hovered").empty());

    // The level mark moves with the position.
    auto atHigh = testsupport::paintComponent(*volume);
    volume->position = 0.3f;
    auto atLow = testsupport::paintComponent(*volume);
    volume->position = 0.74f;
    ASSERT_TRUE(atHigh && atLow);
    // Finds the first nearly black row in the middle column. A higher volume puts the mark nearer
    // the top, so its row number is smaller.
    const int markHigh = testsupport::firstRowNear(*atHigh, volume->getWidth() / 2, Colour(0xff000000u), 40);
    const int markLow = testsupport::firstRowNear(*atLow, volume->getWidth() / 2, Colour(0xff000000u), 40);
    ASSERT_GE(markHigh, 0);
    EXPECT_GT(markLow, markHigh + 20);

    input.press(*volume, 20, 150);
    ASSERT_NE(popup(), nullptr);
    EXPECT_FALSE(testsupport::writeComponentToPng(holder, "volume_control_popup_open").empty());
    auto image = testsupport::paintComponent(holder);
    ASSERT_NE(image, nullptr);
    // Only the fader's own area is counted, as the control beside it has dark pixels too.
    const auto scale = testsupport::boundsWithin(*popup(), holder);
    EXPECT_GT(testsupport::countPixelsNear(*image, scale, Colour(0xff000000u), 60), 40)
        << "the scale's marks and labels: " << testsupport::describeRegion(*image, scale);
    releaseWhereThePointerIs();
}

} // namespace
