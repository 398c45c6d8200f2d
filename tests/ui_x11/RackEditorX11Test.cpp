// The rack editor on a real display: a wire drawn between two boxes with the
// X server's own pointer, then the window read back from the server.

#include "filters/FilterManager.h"
#include "filters/RackEditorTabComp.h"
#include "filters/RackFilterConnectionNodule.h"
#include "filters/RackFilterEditor.h"
#include "filters/RackFilterEditorArea.h"
#include "filters/RackFilterWrapper.h"
#include "model/Edit.h"
#include "playback/TransportControl.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/StripWindow.h"

// last: Xlib's macros would clash with the application's names
#include "tests/support/X11TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace VOKA;

namespace
{
// Draws a wire between two filter boxes with the X server's pointer and checks the connection that
// the rack then holds. The fixture builds an edit with one rack, adds two filters and shows the
// edit in a StripWindow of its own. Pointer calls go out on the test's connection, and settle()
// after each lets the library react before the next one. The main window, the strip window and the
// transport share the edit, so teardown parts them from it before destroying it.
class RackEditorX11Test : public ::testing::Test
{
protected:
    testsupport::MessagePump pump;
    std::unique_ptr<x11test::Connection> x;
    testsupport::TempHome home;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Edit> edit;
    std::unique_ptr<StripWindow> strip;

    void SetUp() override
    {
        const std::string why = x11test::whyX11IsUnavailable();
        SKIP_UNLESS_PEER_TOOL(why.empty(), why);
        x = std::make_unique<x11test::Connection>();
        ASSERT_TRUE(x->isOpen());

        window = std::make_unique<MainWindow>();
        window->setBounds(0, 0, 1280, 800);
        edit = edittest::makeEdit("<EDIT><RACKFILTERS><RACKFILTER name=\"two filters\" id=\"1ac\">"
                                  "<INPUT name=\"midi input\"/><INPUT name=\"input 1 (left)\"/>"
                                  "<INPUT name=\"input 2 (right)\"/><OUTPUT name=\"midi output\"/>"
                                  "<OUTPUT name=\"output 1 (left)\"/><OUTPUT name=\"output 2 (right)\"/>"
                                  "</RACKFILTER></RACKFILTERS><TRACK/></EDIT>");
        // The order counts: the test takes filter 0, added here, as the wire's source and filter 1
        // as its destination.
        rack()->addFilter(FilterManager::createNewFilter("reverb"), 0.25f, 0.5f, false);
        rack()->addFilter(FilterManager::createNewFilter("delay"), 0.75f, 0.5f, false);
        window->setCurrentEdit(edit.get());
        TransportControl::getInstance()->setEdit(edit.get());

        strip = std::make_unique<StripWindow>(*edit);
        strip->setBounds(0, 0, 1280, 800);
        strip->setVisible(true);
        strip->addToDesktop(0);
        strip->setRackProportion(0.5);
        const ::Window xid = x11test::Connection::windowOf(*strip);
        ASSERT_NE(xid, 0u);
        // X maps windows asynchronously, and a window that is not yet viewable gets no pointer
        // events, so the test must not start before this.
        ASSERT_TRUE(pump.runUntil([&] { return x->isViewable(xid); })) << "the window was not mapped";
        settle();
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, so the window and the strip may still be
        // null.
        if (window != nullptr)
            window->deselectAll();
        if (strip != nullptr)
            strip->removeFromDesktop();
        // The strip was built on a reference to the edit, so it has to go before edit.reset().
        strip.reset();
        TransportControl::getInstance()->setEdit(nullptr);
        // Teardown must not bring a manager to life, hence the lookup that creates none.
        if (auto* m = StripManager::getInstanceWithoutCreating())
            m->timerTick();
        if (window != nullptr)
            window->setCurrentEdit(nullptr);
        edit.reset();
        window.reset();
    }

    RackFilterTypePtr rack() const { return edit->getRackType(0); }

    void settle()
    {
        edit->flushPendingUpdates();
        ASSERT_TRUE(x11test::drainLibraryEvents(pump));
    }

    static int screenXOf(const RackFilterConnectionNodule& pin)
    {
        // The centre is relative to the pin's parent, so taking off getX() leaves the offset
        // inside the pin. With a screen x of 540, a centre of 45 and an x of 40, the result is
        // 545.
        return pin.getScreenX() + pin.getCentreX() - pin.getX();
    }
    static int screenYOf(const RackFilterConnectionNodule& pin)
    {
        return pin.getScreenY() + pin.getCentreY() - pin.getY();
    }
};
} // namespace

TEST_F(RackEditorX11Test, AWireDrawnWithThePointerConnectsTheTwoBoxes)
{
    auto* area = strip->getRackArea();
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->isShowing());
    auto* editor = dynamic_cast<RackFilterEditor*>(area->getFirstTabs()->getContentComponent());
    ASSERT_NE(editor, nullptr);
    // The flag is false for the pin the wire leaves and true for the one it enters; both are pin
    // 1, as the checks at the end expect.
    auto* out = editor->findWrapper(rack()->getFilter(0).get())->findPin(false, 1);
    auto* in = editor->findWrapper(rack()->getFilter(1).get())->findPin(true, 1);
    ASSERT_EQ(rack()->getNumConnections(), 0);

    const int fx = screenXOf(*out), fy = screenYOf(*out), tx = screenXOf(*in), ty = screenYOf(*in);
    // A button press lands wherever the pointer is, so the pointer must rest on the pin first.
    x->motion(fx, fy);
    settle();
    x->button(1, true);
    settle();
    for (int s = 1; s <= 10; ++s)
    {
        // Multiplying before dividing makes the last step exact: over a distance of 345, step 3
        // gives 103 and step 10 the full 345.
        x->motion(fx + (tx - fx) * s / 10, fy + (ty - fy) * s / 10);
        settle();
    }
    // Checked before the release, while the wire still hangs over the pin.
    EXPECT_TRUE(in->isHighlighted());
    x->button(1, false);
    settle();

    ASSERT_EQ(rack()->getNumConnections(), 1);
    const auto c = rack()->getConnection(0);
    EXPECT_EQ(c.source, RackFilterType::getMediaIdOf(*rack()->getFilter(0)));
    EXPECT_EQ(c.destination, RackFilterType::getMediaIdOf(*rack()->getFilter(1)));
    EXPECT_EQ(c.sourcePin, 1);
    EXPECT_EQ(c.destPin, 1);

    strip->repaint();
    settle();
    const ::Window xid = x11test::Connection::windowOf(*strip);
    const auto screen = x->readPixels(xid, 0, 0, strip->getWidth(), strip->getHeight());
    // The writer is told to expect width times height pixels, so a short read must stop the test
    // here.
    ASSERT_EQ((int) screen.size(), strip->getWidth() * strip->getHeight());
    EXPECT_FALSE(testsupport::writeArgbToPng(screen.data(), strip->getWidth(), strip->getHeight(),
                                             strip->getWidth() * 4, "rack_editor_x11_wire")
                     .empty());
}
