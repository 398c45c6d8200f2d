// Clip drags through the whole main window on a real display: XTest presses
// and moves reach the strips the way a user's mouse does, and what the drag
// leaves behind survives a save and a reload; and keys pressed on the server
// run the key map's commands on the edit screen.

#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PeerTools.h"
#include "tests/ui/edit/TimeLineScene.h"

#include "library/core/UndoManager.h"
#include "playback/TransportControl.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripComponentButtons.h"
#include "ui/edit/StripManager.h"

// last: Xlib's macros would clash with the application's names
#include "tests/support/X11TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace VOKA;

namespace
{
class MainWindowClipDragX11Test : public ::testing::Test
{
protected:
    testsupport::MessagePump pump;
    std::unique_ptr<x11test::Connection> x;
    testsupport::TempHome home;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<timeline::TimeLineScene> scene;
    std::unique_ptr<Edit> edit;
    Clip* left = nullptr;
    Clip* right = nullptr;

    void SetUp() override
    {
        const std::string why = x11test::whyX11IsUnavailable();
        SKIP_UNLESS_PEER_TOOL(why.empty(), why);
        x = std::make_unique<x11test::Connection>();
        ASSERT_TRUE(x->isOpen());

        window = std::make_unique<MainWindow>();
        window->setBounds(0, 0, 1024, 768);
        scene = std::make_unique<timeline::TimeLineScene>(home);
        edit = scene->makeEdit();
        edit->setSnapToTimecode(false);
        auto clips = scene->fillTwoWaveClips(*edit);
        left = clips[0];
        right = clips[1];
        // the main window's own edit screen, as opening the item builds it
        window->setCurrentEdit(edit.get());
        window->showEdit(edit->getProjectItem().get());
        ASSERT_NE(window->getStripWindow(), nullptr);
        edit->setViewRange(0.0, 20.0, false);

        window->setVisible(true);
        window->addToDesktop(0);
        const ::Window xid = x11test::Connection::windowOf(*window);
        ASSERT_NE(xid, 0u);
        ASSERT_TRUE(pump.runUntil([&] { return x->isViewable(xid); })) << "the window was not mapped";
        settle();
    }

    void TearDown() override
    {
        if (window != nullptr)
        {
            window->deselectAll();
            window->removeFromDesktop();
        }
        if (auto* m = StripManager::getInstanceWithoutCreating())
            m->timerTick();
        // the window's edit screen holds the edit: it goes first
        window.reset();
        TransportControl::getInstance()->setEdit(nullptr);
        edit.reset();
        scene.reset();
        DeviceManager::resetForTesting();
    }

    void settle()
    {
        edit->flushPendingUpdates();
        ASSERT_TRUE(x11test::drainLibraryEvents(pump));
    }

    /** The server has a fake event once the test's own connection is synced. */
    void step()
    {
        XSync(x->display(), False);
        settle();
    }

    StripComponent& stripOf(Clip* c)
    {
        auto* s = StripManager::getInstance()->getStripFor(c);
        EXPECT_NE(s, nullptr);
        return *s;
    }

    void clickToSelect(Clip* c)
    {
        auto& s = stripOf(c);
        x->motion(s.getScreenX() + s.getWidth() / 2, s.getScreenY() + s.getHeight() - 10);
        step();
        x->button(1, true);
        step();
        x->button(1, false);
        step();
        ASSERT_TRUE(window->isSelected(c));
        ASSERT_NE(s.getButtons(), nullptr);
    }

    /** Presses at a screen point, moves by dx in steps of 10 and releases;
        a PNG of the window read back from the server is taken mid-drag. */
    void dragFrom(int sx, int sy, int dx, const char* midDragPicture = nullptr)
    {
        x->motion(sx, sy);
        step();
        x->button(1, true);
        step();
        const int direction = dx < 0 ? -1 : 1;
        for (int moved = 10; moved <= std::abs(dx); moved += 10)
        {
            x->motion(sx + direction * moved, sy);
            step();
        }
        if (midDragPicture != nullptr)
            writeScreen(midDragPicture);
        x->button(1, false);
        step();
    }

    void writeScreen(const char* name)
    {
        const int w = window->getWidth(), h = window->getHeight();
        std::vector<uint32_t> pixels = x->readPixels(x11test::Connection::windowOf(*window), 0, 0, w, h);
        ASSERT_EQ(pixels.size(), (size_t) (w * h));
        EXPECT_FALSE(testsupport::writeArgbToPng(pixels.data(), w, h, w * 4, name).empty());
    }

    /** The clips of the edit file as saved, by name: start and length. */
    std::map<std::string, std::vector<std::pair<double, double>>> savedClips()
    {
        EXPECT_EQ(edit->save(false, false, true), 1);
        Edit reloaded(edit->getProjectItem());
        std::map<std::string, std::vector<std::pair<double, double>>> clips;
        for (int t = 0; t < reloaded.getNumTracks(); ++t)
            for (int i = 0; i < reloaded.getTrack(t)->getNumClips(); ++i)
            {
                Clip* c = reloaded.getTrack(t)->getClip(i);
                clips[std::string(c->getName().toCString())].push_back({ c->getStart(), c->getLength() });
            }
        return clips;
    }
};
} // namespace

TEST_F(MainWindowClipDragX11Test, ADraggedClipMovesByTheMouseSavesAndUndoesInOneStep)
{
    const double oldStart = left->getStart(), rightStart = right->getStart();
    const double secondsPerPixel = window->getSecondsPerPixel();
    ASSERT_NO_FATAL_FAILURE(clickToSelect(left));

    auto& undo = edit->getUndoManager();
    const int steps = undo.getNumTransactions();
    auto& s = stripOf(left);
    dragFrom(s.getScreenX() + s.getButtons()->getWidth() / 4, s.getScreenY() + 6, 100,
             "main_window_clip_drag_x11_mid_drag");
    writeScreen("main_window_clip_drag_x11_after");

    EXPECT_NEAR(left->getStart(), oldStart + 100 * secondsPerPixel, secondsPerPixel);
    EXPECT_DOUBLE_EQ(right->getStart(), rightStart);
    EXPECT_EQ(undo.getNumTransactions(), steps + 1);

    auto saved = savedClips();
    ASSERT_EQ(saved["left"].size(), 1u);
    EXPECT_NEAR(saved["left"][0].first, left->getStart(), 1e-6);
    ASSERT_EQ(saved["right"].size(), 1u);
    EXPECT_NEAR(saved["right"][0].first, rightStart, 1e-6);

    ASSERT_TRUE(undo.undo());
    EXPECT_DOUBLE_EQ(left->getStart(), oldStart);
}

TEST_F(MainWindowClipDragX11Test, AControlDragLeavesACopyAndBothAreSaved)
{
    const double oldStart = left->getStart();
    const double secondsPerPixel = window->getSecondsPerPixel();
    ASSERT_NO_FATAL_FAILURE(clickToSelect(left));
    auto& s = stripOf(left);
    const int sx = s.getScreenX() + s.getButtons()->getWidth() / 4, sy = s.getScreenY() + 6;

    x->motion(sx, sy);
    step();
    ASSERT_TRUE(x->key(XK_Control_L, true));
    step();
    dragFrom(sx, sy, 100);
    x->key(XK_Control_L, false);
    step();

    ASSERT_EQ(edit->getTrack(0)->getNumClips(), 2);
    EXPECT_NEAR(left->getStart(), oldStart + 100 * secondsPerPixel, secondsPerPixel);
    auto saved = savedClips();
    ASSERT_EQ(saved["left"].size(), 2u) << "the copy and the moved clip";
    std::vector<double> starts { saved["left"][0].first, saved["left"][1].first };
    std::sort(starts.begin(), starts.end());
    EXPECT_NEAR(starts[0], oldStart, 1e-6);
    EXPECT_NEAR(starts[1], left->getStart(), 1e-6);
}

TEST_F(MainWindowClipDragX11Test, TheEndHandleDraggedLeftShortensTheClipByTheMouse)
{
    const double oldStart = left->getStart(), oldLength = left->getLength();
    const double secondsPerPixel = window->getSecondsPerPixel();
    ASSERT_NO_FATAL_FAILURE(clickToSelect(left));
    auto* handle = stripOf(left).getButtons()->getHandle(5);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->isVisible());
    // low on the handle: the wave strip's fade draggers cover its top
    dragFrom(handle->getScreenX() + handle->getWidth() / 2, handle->getScreenY() + handle->getHeight() - 1, -50);

    EXPECT_DOUBLE_EQ(left->getStart(), oldStart);
    EXPECT_NEAR(left->getLength(), oldLength - 50 * secondsPerPixel, secondsPerPixel);
    auto saved = savedClips();
    ASSERT_EQ(saved["left"].size(), 1u);
    EXPECT_NEAR(saved["left"][0].second, left->getLength(), 1e-6);
}

// X hands Control with a digit over as a control character (Control+8 is the
// delete character, Control+3 escape): the key map's "set marker" must run,
// never "delete" on what is selected, nor a jump to a mark point.
TEST_F(MainWindowClipDragX11Test, ControlWithADigitSetsThatMarkerAtTheCursorAndDeletesNothing)
{
    window->setAcceptsKeyboardFocus(true); // as the started program's window does
    window->toFront(true);
    window->takeKeyboardFocus();
    ASSERT_TRUE(x11test::pumpUntilSynced(pump, x->display(), [&] { return window->hasKeyboardFocus(); }));
    edit->setMarkIn(1.0);
    edit->setMarkOut(9.0);
    const int tracks = edit->getNumTracks(), clips = edit->getTrack(0)->getNumClips();

    struct Case
    {
        const char* selected;
        Selectable* object;
        double cursor;
    };
    const Case cases[] = { { "a track", edit->getTrack(1), 5.0 }, { "a clip", left, 6.5 } };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.selected);
        window->select(k.object, false);
        edit->setCursorPosition(k.cursor, false);
        settle();
        for (const int digit : { 8, 2, 3, 5 })
        {
            SCOPED_TRACE(digit);
            ASSERT_TRUE(x->key(XK_Control_L, true));
            ASSERT_TRUE(x->key(XK_0 + static_cast<KeySym>(digit), true));
            ASSERT_TRUE(x->key(XK_0 + static_cast<KeySym>(digit), false));
            ASSERT_TRUE(x->key(XK_Control_L, false));
            step();
            bool isSet = false;
            const double at = edit->getMarker(digit, isSet);
            EXPECT_TRUE(isSet) << "no marker " << digit;
            EXPECT_DOUBLE_EQ(at, k.cursor);
            EXPECT_DOUBLE_EQ(edit->getCursorPosition(), k.cursor) << "the cursor jumped";
        }
        EXPECT_EQ(edit->getNumTracks(), tracks);
        EXPECT_EQ(edit->getTrack(0)->getNumClips(), clips);
        EXPECT_TRUE(window->isSelected(k.object));
    }
}
