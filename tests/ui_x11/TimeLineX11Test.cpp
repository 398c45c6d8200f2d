// The time line on a real display: the four-track edit shown in an X11 window
// on a private Xvfb and read back from the server.

#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PeerTools.h"
#include "tests/ui/edit/TimeLineScene.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "playback/TransportControl.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripComponentButtons.h"
#include "ui/edit/StripManager.h"

// last: Xlib's macros would clash with the application's names
#include "tests/support/X11TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace VOKA;

namespace
{
// Checks a filled time line on a real display in two ways: the pixels read back from the server
// must agree with an off-screen paint, and a pointer drag must move one clip as a single undo
// step. The fixture puts the edit in a StripWindow, waits until the server shows it and then lets
// the scene fill it. Input and repaints are asynchronous, so settle() runs between an action and
// the check that depends on it. Teardown releases the strip, the transport and the main window
// from the edit before the edit is destroyed.
class TimeLineX11Test : public ::testing::Test
{
protected:
    testsupport::MessagePump pump;
    std::unique_ptr<x11test::Connection> x;
    testsupport::TempHome home;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<timeline::TimeLineScene> scene;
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
        scene = std::make_unique<timeline::TimeLineScene>(home);
        edit = scene->makeEdit();
        window->setCurrentEdit(edit.get());
        window->setEditScreenShowing(true);
        edit->setSnapToTimecode(false);
        edit->setViewRange(0.0, 40.0, false);
        TransportControl::getInstance()->setEdit(edit.get());

        strip = std::make_unique<StripWindow>(*edit);
        strip->setBounds(0, 0, 1280, 800);
        strip->setVisible(true);
        strip->addToDesktop(0);
        const ::Window xid = x11test::Connection::windowOf(*strip);
        ASSERT_NE(xid, 0u);
        ASSERT_TRUE(pump.runUntil([&] { return x->isViewable(xid); })) << "the window was not mapped";
        // Filling comes after the wait, so the settle() handed to the scene works on a window that
        // is already mapped.
        scene->fill(*edit, *strip, *window, [this] { settle(); });
    }

    void TearDown() override
    {
        // The scene is cleared while the edit and both windows still exist; the null checks cover
        // a SetUp that stopped early.
        if (scene != nullptr)
            scene->clear();
        if (window != nullptr)
            window->deselectAll();
        if (strip != nullptr)
            strip->removeFromDesktop();
        // The strip holds a reference to the edit and must be gone before edit.reset().
        strip.reset();
        TransportControl::getInstance()->setEdit(nullptr);
        if (auto* m = StripManager::getInstanceWithoutCreating())
            m->timerTick();
        if (window != nullptr)
        {
            window->setEditScreenShowing(false);
            window->setCurrentEdit(nullptr);
        }
        edit.reset();
        scene.reset();
        window.reset();
        DeviceManager::resetForTesting();
    }

    /** The edit's notices, then everything the server has sent the library. */
    void settle()
    {
        // Flushed first, so that events caused by the edit's notices can still be caught by the
        // drain below.
        edit->flushPendingUpdates();
        ASSERT_TRUE(x11test::drainLibraryEvents(pump));
    }

    /** The window's own paint of the component, as ARGB words. */
    std::vector<uint32_t> rendered()
    {
        Image image(strip->getWidth(), strip->getHeight(), true);
        image.clear(Colour(0x00000000u));
        {
            // The inner block ends the graphics context before the pixels are read.
            GraphicsContext g(image);
            strip->paintEntireComponent(g);
        }
        std::vector<uint32_t> pixels;
        // Row by row from the top, so pixel (x, y) is at y * width + x, the order in which the
        // screen is compared. Alpha is forced to full, turning 0x00102030 into 0xff102030, so that
        // transparency left in the image does not count as a difference.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int xx = 0; xx < image.getWidth(); ++xx)
                pixels.push_back(image.getPixelAt(xx, y).getARGB() | 0xff000000u);
        return pixels;
    }
};
} // namespace

TEST_F(TimeLineX11Test, TheTimeLineOnTheScreenIsWhatItPaints)
{
    strip->repaint();
    settle();
    const ::Window xid = x11test::Connection::windowOf(*strip);
    const int w = strip->getWidth(), h = strip->getHeight();

    // the server's copy can lag a repaint: read until it matches, for a while
    std::vector<uint32_t> screen, expected = rendered();
    // Starting with every pixel counted as different makes the loop below read the screen at least
    // once.
    int differing = w * h;
    // The limit is half a percent: 1280 by 800 is 1024000 pixels, so up to 5120 may differ. At
    // most 20 reads are made, all against the one rendering taken above.
    for (int attempt = 0; attempt < 20 && differing > w * h / 200; ++attempt)
    {
        settle();
        screen = x->readPixels(xid, 0, 0, w, h);
        ASSERT_EQ(screen.size(), expected.size());
        differing = 0;
        for (size_t i = 0; i < screen.size(); ++i)
            differing += screen[i] != expected[i] ? 1 : 0;
    }
    // Written before the verdict, so a failing run leaves its picture too.
    EXPECT_FALSE(testsupport::writeArgbToPng(screen.data(), w, h, w * 4, "time_line_x11_1280x800").empty());
    // a few pixels may differ where a strip repainted itself between the two reads
    EXPECT_LE(differing, w * h / 200) << differing << " pixels differ";
}

TEST_F(TimeLineX11Test, AClipDraggedByItsBarMovesByTheMouseInOneUndoStep)
{
    Track& drums = *edit->getTrack(0);
    ASSERT_GT(drums.getNumClips(), 0);
    Clip* clip = drums.getClip(0);
    const double oldStart = clip->getStart();
    // Kept in track and then clip order; the loop after the drag walks the same way and pairs the
    // starts by position.
    std::vector<double> otherStarts;
    for (int t = 0; t < edit->getNumTracks(); ++t)
        for (int i = 0; i < edit->getTrack(t)->getNumClips(); ++i)
            if (edit->getTrack(t)->getClip(i) != clip)
                otherStarts.push_back(edit->getTrack(t)->getClip(i)->getStart());

    auto* s = StripManager::getInstance()->getStripFor(clip);
    ASSERT_NE(s, nullptr);
    ASSERT_GT(s->getWidth(), 40);
    // Read once before the drag, because the strip moves along with its clip.
    const int stripX = s->getScreenX(), stripY = s->getScreenY();
    const double secondsPerPixel = window->getSecondsPerPixel();

    // the server has the fake event once the test's own connection is synced
    auto step = [&] {
        // False keeps events queued on this connection instead of discarding them.
        XSync(x->display(), False);
        settle();
    };

    // click the clip's body to select it
    x->motion(stripX + s->getWidth() / 2, stripY + s->getHeight() - 10);
    step();
    x->button(1, true);
    step();
    x->button(1, false);
    step();
    ASSERT_TRUE(window->isSelected(clip));
    // The buttons are there once the clip is selected, and the grab point below is worked out from
    // their width.
    ASSERT_NE(s->getButtons(), nullptr);

    auto& undo = edit->getUndoManager();
    // Counted after the selecting click, so that the difference at the end belongs to the drag
    // alone.
    const int steps = undo.getNumTransactions();
    const int barX = stripX + s->getButtons()->getWidth() / 4, barY = stripY + 6;
    x->motion(barX, barY);
    step();
    x->button(1, true);
    step();
    // Ten moves of 10 pixels, as a hand would make them, ending 100 pixels from the grab point.
    for (int dx = 10; dx <= 100; dx += 10)
    {
        x->motion(barX + dx, barY);
        step();
    }
    // Read before the release to catch the drag in progress.
    std::vector<uint32_t> midDrag =
        x->readPixels(x11test::Connection::windowOf(*strip), 0, 0, strip->getWidth(), strip->getHeight());
    EXPECT_FALSE(testsupport::writeArgbToPng(midDrag.data(), strip->getWidth(), strip->getHeight(),
                                             strip->getWidth() * 4, "clip_drag_x11_mid_drag")
                     .empty());
    x->button(1, false);
    step();

    // One pixel of rounding is allowed: at 0.04 seconds per pixel the clip must move 4 seconds,
    // give or take 0.04.
    EXPECT_NEAR(clip->getStart(), oldStart + 100 * secondsPerPixel, secondsPerPixel);
    size_t k = 0;
    for (int t = 0; t < edit->getNumTracks(); ++t)
        for (int i = 0; i < edit->getTrack(t)->getNumClips(); ++i)
            if (edit->getTrack(t)->getClip(i) != clip)
            {
                EXPECT_DOUBLE_EQ(edit->getTrack(t)->getClip(i)->getStart(), otherStarts[k++]);
            }
    // The ten moves must end up in one transaction, or a single undo would not bring the clip
    // back.
    EXPECT_EQ(undo.getNumTransactions(), steps + 1);

    strip->repaint();
    step();
    std::vector<uint32_t> after =
        x->readPixels(x11test::Connection::windowOf(*strip), 0, 0, strip->getWidth(), strip->getHeight());
    EXPECT_FALSE(testsupport::writeArgbToPng(after.data(), strip->getWidth(), strip->getHeight(), strip->getWidth() * 4,
                                             "clip_drag_x11_after")
                     .empty());

    ASSERT_TRUE(undo.undo());
    // Undo has to restore the old start itself, so no pixel of tolerance is given here.
    EXPECT_DOUBLE_EQ(clip->getStart(), oldStart);
}
