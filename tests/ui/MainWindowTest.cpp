/*
 * Checks the main window on its own, without starting the application: how it registers as the
 * process-wide selection manager, keeps error texts, names its tabs and writes timed copies of an
 * edit. The tests that need an open edit build a ShownEdit, which wires a project, an item, an
 * edit and a window together. Nothing waits in real time; the message pump is advanced by hand,
 * and the window's timers answer to that.
 */
#include "misc/UserSettings.h"
#include "model/Edit.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "tests/support/TestSelectables.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <thread>

using namespace VOKA;

namespace
{

class ChangeCounter : public ChangeListener
{
public:
    virtual ~ChangeCounter() = default;
    int count = 0;
    void changeCallback(void* source) override
    {
        ++count;
        lastSource = source;
    }
    void* lastSource = nullptr;
};

TEST(MainWindowTest, IsTheProcessWideSelectionManager)
{
    testsupport::MessagePump pump;
    // Null before and after the inner scope: the window puts itself there when built and takes
    // itself out when destroyed.
    EXPECT_EQ(mainWindow, nullptr);

    {
        MainWindow window;
        EXPECT_EQ(mainWindow, &window);
        EXPECT_EQ(window.getNumPropertyRows(), 7);
        EXPECT_EQ(window.getCurrentEdit(), nullptr);

        ChangeCounter counter;
        window.addListener(&counter);
        window.sendSelectionChangeMessage();
        pump.dispatchPending();
        EXPECT_EQ(counter.count, 1);
        // A void pointer carries no type, and a base subobject can have another address than the
        // window. The sender is the SelectionManager part, so the window is cast to it before
        // comparing.
        EXPECT_EQ(counter.lastSource, static_cast<SelectionManager*>(&window));
        // The counter is declared after the window and so destroyed first; it must be off the
        // listener list by then.
        window.removeListener(&counter);
    }

    EXPECT_EQ(mainWindow, nullptr);
}

TEST(MainWindowTest, ErrorBubblesFromAnyThreadAreLoggedAndKept)
{
    testsupport::LogRecorder log;
    MainWindow window;

    std::thread other([&] { window.showErrorBubble("from a task"); });
    other.join();
    window.showErrorBubble("The clipboard is full!");

    EXPECT_EQ(window.getErrorBubbleTexts().join("|"), String("from a task|The clipboard is full!"));
    EXPECT_EQ(window.getLastErrorBubbleText(), String("The clipboard is full!"));
    EXPECT_TRUE(log.contains("from a task"));

    window.clearErrorBubbleTexts();
    EXPECT_EQ(window.getLastErrorBubbleText(), String());
}

/** An edit of a project item in a temporary home, shown in the window. */
struct ShownEdit
{
    // Member order matters: the paths come from home, the item from project and the edit from
    // item. The window is built last and destroyed first.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    ProjectPtr project = testsupport::makeTestProject(0x62, "window");
    MediaObjectPtr item =
        testsupport::addTestItem(*project, 4, "edit", "Song", String(home.file("Song.bvxedit").c_str()));
    std::unique_ptr<Edit> edit = std::make_unique<Edit>(item);
    MainWindow window;

    ShownEdit()
    {
        window.setCurrentEdit(edit.get());
        window.setEditScreenShowing(true);
    }
    // Runs before the members are destroyed, so the window lets go of the edit while both still
    // exist.
    ~ShownEdit() { window.setCurrentEdit(nullptr); }

    bool hasTemporaryCopy() const { return Edit::getTemporaryFileFor(edit->getFile()).existsAsFile(); }
};

TEST(MainWindowTest, EditScreenStateAndTabs)
{
    testsupport::MessagePump pump;
    MainWindow window;
    EXPECT_EQ(window.getCurrentEdit(), nullptr);
    EXPECT_EQ(window.getStripWindow(), nullptr);

    // showing the edit screen without an open edit counts as not showing it
    window.setEditScreenShowing(true);
    EXPECT_FALSE(window.isEditScreenShowing());
    window.updateTabs();
    EXPECT_EQ(window.getTabNames().join("|"), String("projects^|settings^"));

    ShownEdit shown;
    EXPECT_TRUE(shown.window.isEditScreenShowing());
    EXPECT_EQ(shown.window.getTabNames().join("|"), String("projects^|settings^|Song"));
    shown.item->setName("Renamed");
    shown.window.updateTabs();
    EXPECT_EQ(shown.window.getTabNames().join("|"), String("projects^|settings^|Renamed"));

    // the area sizes read 0 off the edit screen
    shown.window.setEditAreaSizes(900, 880, 400);
    EXPECT_EQ(shown.window.getTimeAreaWidth(), 900);
    EXPECT_EQ(shown.window.getTrackAreaWidth(), 880);
    EXPECT_EQ(shown.window.getTrackAreaHeight(), 400);
    shown.window.setEditScreenShowing(false);
    EXPECT_FALSE(shown.window.isEditScreenShowing());
    EXPECT_EQ(shown.window.getTrackAreaHeight(), 0);
    EXPECT_EQ(shown.window.getTimeAreaWidth(), 0);
}

TEST(MainWindowTest, AutoSaveIntervalIsLimited)
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    MainWindow window;
    EXPECT_FALSE(window.isAutoSaveTimerRunning()); // "autoSaveInterval" defaults to 0

    window.setAutoSaveIntervalMinutes(75);
    EXPECT_EQ(window.getAutoSaveIntervalMinutes(), 60);
    // The limited value is what gets stored: 75 becomes "60" here and -5 becomes "0" below.
    EXPECT_EQ(UserSettings::getInstance()->getValue("autoSaveInterval"), String("60"));
    EXPECT_TRUE(window.isAutoSaveTimerRunning());

    window.setAutoSaveIntervalMinutes(-5);
    EXPECT_EQ(window.getAutoSaveIntervalMinutes(), 0);
    EXPECT_EQ(UserSettings::getInstance()->getValue("autoSaveInterval"), String("0"));
    EXPECT_FALSE(window.isAutoSaveTimerRunning());

    // re-arming does not start the checks while the interval is 0
    window.restartAutoSaveTimer();
    EXPECT_FALSE(window.isAutoSaveTimerRunning());
}

TEST(MainWindowTest, AutoSaveWritesTheTemporaryCopyOnceDue)
{
    ShownEdit shown;
    shown.window.setAutoSaveIntervalMinutes(1);

    // nothing changed: nothing to write however long it waits
    shown.pump.advance(81000, 1000);
    EXPECT_FALSE(shown.hasTemporaryCopy());

    shown.edit->getTrack(0)->rename("changed");
    shown.window.setEditScreenShowing(false); // only while the edit screen shows
    EXPECT_FALSE(shown.window.autoSaveIfDue());
    shown.window.setEditScreenShowing(true);
    // The minute has long passed by now, so the next 20-second check finds the copy due.
    shown.pump.advance(20000, 1000);
    EXPECT_TRUE(shown.hasTemporaryCopy());
    EXPECT_TRUE(shown.edit->hasChangedSinceSaved()); // the copy is not a save
}

TEST(MainWindowTest, PlaybackMovesReArmTheAutoSave)
{
    ShownEdit shown;
    shown.window.setAutoSaveIntervalMinutes(1); // checks at 20, 40, 60, 80 s
    shown.edit->getTrack(0)->rename("changed");

    // moved by playback at 55 s, the next check comes at 75 s, when the
    // interval has passed; unmoved, it would have waited until 80 s
    shown.pump.advance(55000, 1000);
    shown.edit->setCursorPosition(7.0, true);
    // 55 + 14 = 69 s: more than the minute, but still before the moved check at 75 s.
    shown.pump.advance(14000, 1000);
    EXPECT_FALSE(shown.hasTemporaryCopy());
    // 69 + 7 = 76 s lies between the moved check at 75 s and the unmoved one at 80 s, so a copy
    // found now comes from the re-armed timer.
    shown.pump.advance(7000, 1000);
    EXPECT_TRUE(shown.hasTemporaryCopy());
}

} // namespace
