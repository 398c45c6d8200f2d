/*
 * Records automation by setting the stream time by hand and moving the volume control, then reads
 * back the curve, the undo history and the settings. The usual path is play(), one moveAt() for
 * each event, then stopAt(), because the manager learns of transport changes only once the message
 * pump has run. Transport, play head and manager are singletons, so SetUp puts them into a known
 * state and TearDown detaches the edit before it is destroyed.
 */
#include "filters/VolumeAndPanFilter.h"
#include "misc/AppSettings.h"
#include "misc/StandardPopupMenu.h"
#include "model/AutomationRecordManager.h"
#include "ui/AcceleratorTable.h"
#include "ui/StandardDialogueBox.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"

#include <vector>

using namespace VOKA;
using namespace edittest;

namespace
{
struct RecordingFixture : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    std::unique_ptr<Edit> edit = makeEdit();
    TransportControl& transport = *TransportControl::getInstance();
    PlayHead& playHead = *PlayHead::getInstance();
    AutomationRecordManager& manager = *AutomationRecordManager::getInstance();
    // Members are initialised in the order they are declared: this reference needs the edit above
    // it, and the curve below needs this one.
    AutomatableParameter& volume = *edit->getTrack(0)->getVolumeAndPanFilter()->getVolumeParameter();
    AutomationCurve& curve = volume.getCurve();
    double streamStart = 0.0;

    // The curve starts flat at 0.2 from 0 to 10 s, so any other value read later comes from a
    // recording. The two points are added without an undo manager, and the new transaction keeps
    // what follows apart from the setup.
    void SetUp() override
    {
        transport.setEdit(edit.get());
        manager.setWriteEnabled(true);
        manager.setGlideLength(0.0);
        curve.addPoint(0, 0.2f, nullptr);
        curve.addPoint(10, 0.2f, nullptr);
        edit->getUndoManager().beginNewTransaction("start");
    }

    // The transport stops while the edit is still attached, and the pump then delivers that stop
    // before the edit is taken away. The edit itself dies only after this method, with the
    // fixture's members.
    void TearDown() override
    {
        transport.stop(false, false);
        pump.dispatchPending();
        manager.setWriteEnabled(false);
        transport.setEdit(nullptr);
        removeAppSetting("simplifyAfterRecording");
    }

    double playStart = 1.0; // past the play head's 0.2 s run-up at the very start

    void play()
    {
        edit->setCursorPosition(playStart, false);
        playHead.setStreamTime(streamStart);
        transport.play();
        pump.dispatchPending(); // the manager hears that the transport runs
    }

    /** Moves the play position on to the edit time (unlooped), then moves the control. */
    void moveAt(double unloopedTime, float value)
    {
        // The stream time counts from the start of playback: with playStart 1.0, an edit time of
        // 2.5 gives 1.5. It has to be set before the value changes, so that the event falls on the
        // new position.
        playHead.setStreamTime(streamStart + unloopedTime - playStart);
        volume.setValue(value, true);
    }

    // The cursor is set before stopping because it marks where the recorded stretch ends. A last
    // event at 3.0 followed by stopAt(3.5) holds its value up to 3.5.
    void stopAt(double cursor)
    {
        edit->setCursorPosition(cursor, false);
        transport.stop(false, false);
        pump.dispatchPending();
    }

    // Comparing two of these lists is exact, for times and values alike, so an undo has to restore
    // the very same numbers.
    std::vector<std::pair<double, float>> points() const
    {
        std::vector<std::pair<double, float>> result;
        for (int i = 0; i < curve.getNumPoints(); ++i)
            result.emplace_back(curve.getPointTime(i), curve.getPointValue(i));
        return result;
    }
};
} // namespace

TEST_F(RecordingFixture, OnePassIsOneUndoStepWithStepsAtItsBorders)
{
    const auto before = points();
    // Counted before the pass, so that three events and the borders together must add exactly one
    // transaction.
    const int transactions = edit->getUndoManager().getNumTransactions();
    play();
    moveAt(2.0, 0.8f);
    moveAt(2.5, 0.9f);
    moveAt(3.0, 0.7f);
    EXPECT_TRUE(manager.isRecording(&volume));
    EXPECT_TRUE(volume.isCurrentlyRecording());
    stopAt(3.5);

    EXPECT_FALSE(manager.isRecordingAnything());
    EXPECT_FALSE(volume.isCurrentlyRecording());
    EXPECT_FLOAT_EQ(curve.getValueAt(2.0), 0.2f); // glide 0: the old value up to the step
    EXPECT_NEAR(curve.getValueAt(2.0001), 0.8f, 1e-3);
    EXPECT_FLOAT_EQ(curve.getValueAt(3.4), 0.7f);
    // Past the stop at 3.5 the old 0.2 is back, although no event was sent there.
    EXPECT_FLOAT_EQ(curve.getValueAt(3.6), 0.2f);
    EXPECT_EQ(edit->getUndoManager().getNumTransactions(), transactions + 1);

    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(points(), before);
}

TEST_F(RecordingFixture, AGlideBlendsFromTheOldCurve)
{
    manager.setGlideLength(0.05);
    EXPECT_EQ(getAppSetting("glideLength"), String("0.05"));
    // Simplifying is off so that the glide is measured on the curve as recorded.
    setAppSettingBool("simplifyAfterRecording", false);
    play();
    // These are 101 events from 2.0 to 3.0, 10 ms apart. The two values alternate so that no call
    // repeats the value before it.
    for (int i = 0; i <= 100; ++i) // a control moved steadily gives an event every few milliseconds
        moveAt(2.0 + i * 0.01, i % 2 == 0 ? 0.8f : 0.80001f);
    stopAt(3.5);
    // Halfway through the 0.05 s glide: 0.2 + (0.8 - 0.2) * 0.5 = 0.5. The next check, at 2.06, is
    // past the glide and on the event i = 6, which carries 0.8.
    EXPECT_NEAR(curve.getValueAt(2.025), 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(curve.getValueAt(2.06), 0.8f);
}

TEST_F(RecordingFixture, TwoLoopPassesGiveTwoPasses)
{
    edit->setMarkIn(0);
    edit->setMarkOut(4);
    edit->setLoopPlayback(true);
    play();
    moveAt(1.1, 0.3f);
    moveAt(2.0, 0.4f);
    moveAt(5.5, 0.6f); // the second time round: 1.5
    moveAt(6.5, 0.7f); // 2.5
    stopAt(3.0);
    // Between 0.3 at 1.1 and 0.4 at 2.0 the line gives about 0.311 at 1.2. The second pass starts
    // only at 1.5 and runs from 0.6 to 0.7 at 2.5, hence 0.61 at 1.6.
    EXPECT_NEAR(curve.getValueAt(1.2), 0.31f, 0.01f); // the first pass where the second did not reach
    EXPECT_NEAR(curve.getValueAt(1.6), 0.61f, 0.01f);
    EXPECT_FLOAT_EQ(curve.getValueAt(2.8), 0.7f);
    // The first pass does not hold its last 0.4 up to the loop end at 4, and the second ends at
    // 3.0, so the old value remains here.
    EXPECT_FLOAT_EQ(curve.getValueAt(3.5), 0.2f);
    edit->setLoopPlayback(false);
}

TEST_F(RecordingFixture, PunchOutToEndRemovesEveryLaterPoint)
{
    curve.addPoint(5, 0.5f, nullptr);
    curve.addPoint(8, 0.6f, nullptr);
    play();
    moveAt(1.5, 0.9f);
    moveAt(2.0, 0.9f);
    // Called while the transport still runs, so the recording ends at the play head, 2.0, and the
    // points at 5, 8 and 10 must go. The last value then holds for the rest of the edit, even at
    // 20.
    manager.punchOut(true);
    for (auto& p : points())
        EXPECT_LE(p.first, 2.0 + 1e-9) << p.first;
    EXPECT_FLOAT_EQ(curve.getValueAt(20), 0.9f);
}

TEST_F(RecordingFixture, WithoutSimplifyingEveryEventIsAPoint)
{
    setAppSettingBool("simplifyAfterRecording", false);
    play();
    for (int i = 0; i < 6; ++i)
        moveAt(2.0 + i * 0.1, 0.3f + i * 0.05f);
    stopAt(2.5);
    // The range begins just after 2.0 to leave out the first event and the step up to it.
    EXPECT_EQ(curve.countPointsInRange(2.0001, 2.5), 4); // the events at 2.1 .. 2.4

    setAppSettingBool("simplifyAfterRecording", true);
    // Without clearing, the points of the first pass would be counted again. The six values rise
    // by 0.05 every 0.1 s, a straight line, so simplifying can drop inner points without changing
    // the shape.
    curve.clear(nullptr);
    play();
    for (int i = 0; i < 6; ++i)
        moveAt(2.0 + i * 0.1, 0.3f + i * 0.05f);
    stopAt(2.5);
    EXPECT_LT(curve.countPointsInRange(2.0001, 2.5), 4);
}

TEST_F(RecordingFixture, StartingDiscardsLeftoversAndStoppingWithoutRecordingsWritesNothing)
{
    manager.startRecording(&volume, 0.2f); // left from before
    manager.addEvent(&volume, 1.0, 0.5f);
    play();
    EXPECT_FALSE(manager.isRecordingAnything());

    // Taken after play(), so that only what stopping does is measured.
    const int transactions = edit->getUndoManager().getNumTransactions();
    const auto before = points();
    stopAt(4.0);
    EXPECT_EQ(edit->getUndoManager().getNumTransactions(), transactions);
    EXPECT_EQ(points(), before);
}

TEST_F(RecordingFixture, AutomationMenuItemsAndTheirEnabling)
{
    testsupport::ScriptedPopupMenus menus;
    menus.dismiss();
    manager.showAutomationMenu();
    ASSERT_EQ(menus.numShown(), 1);
    const std::string punchOut =
        getMenuItemTextWithShortcut("punch out", AutomationRecordManager::punchOutCommand).toCString();
    const std::string punchOutToEnd =
        getMenuItemTextWithShortcut("punch out (to end)", AutomationRecordManager::punchOutToEndCommand).toCString();
    EXPECT_EQ(menus.last().texts(), (std::vector<std::string> { punchOut, punchOutToEnd, "automation options...",
                                                                "hide all automation curves",
                                                                "show default automation curve on each track" }));
    EXPECT_FALSE(menus.last().findId(20)->enabled);
    EXPECT_FALSE(menus.last().findId(21)->enabled);

    play();
    moveAt(1.5, 0.5f);
    // The answer is queued before the menu opens. The item's enabled state is read from the menu
    // as it was shown, while the recording has already ended by the time the call returns.
    menus.chooseId(20);
    manager.showAutomationMenu();
    EXPECT_TRUE(menus.last().findId(20)->enabled);
    EXPECT_FALSE(manager.isRecordingAnything()); // punched out

    menus.chooseId(12);
    manager.showAutomationMenu();
    EXPECT_EQ(edit->getTrack(0)->getShownAutomationParameter(), &volume);
    // The parameter reports the index of the track it is shown on, and -1 once it is hidden.
    EXPECT_EQ(volume.getShownOn(), 0);
    menus.chooseId(11);
    manager.showAutomationMenu();
    EXPECT_EQ(edit->getTrack(0)->getShownAutomationParameter(), nullptr);
    EXPECT_EQ(volume.getShownOn(), -1);
}

TEST_F(RecordingFixture, OptionsBoxOpensFromTheMenuAndTakesItsValues)
{
    testsupport::ScriptedPopupMenus menus;
    // Two answers are queued in order: the first switches simplifying off, the second confirms
    // with the rows, given as a name followed by its value. The 50 typed for the glide is in
    // milliseconds and is stored as 0.05 s.
    StandardDialogueBox::queueScriptedButton("simplify newly-recorded automation");
    StringArray rows;
    rows.add("glide");
    rows.add("50");
    StandardDialogueBox::queueScriptedButton("ok", rows);
    menus.chooseId(AutomationRecordManager::optionsItem);
    manager.showAutomationMenu();

    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);
    EXPECT_DOUBLE_EQ(manager.getGlideLength(), 0.05);
    EXPECT_EQ(getAppSetting("glideLength"), String("0.05"));
    EXPECT_FALSE(getAppSettingBool("simplifyAfterRecording", true));

    // escape leaves everything as it was
    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
    menus.chooseId(AutomationRecordManager::optionsItem);
    manager.showAutomationMenu();
    EXPECT_DOUBLE_EQ(manager.getGlideLength(), 0.05);
    EXPECT_FALSE(getAppSettingBool("simplifyAfterRecording", true));
    manager.setGlideLength(0.0);
}

TEST_F(RecordingFixture, PunchOutItemsShowTheirKeysAndRunTheirCommands)
{
    auto* table = AcceleratorTable::getInstance();
    table->addKeyMapping(0, 'p', AutomationRecordManager::punchOutCommand, true);
    // Static, so the lambda can count without a capture and the counter stays valid for as long as
    // the table holds the command. It is reset for repeated runs in one process.
    static int runs = 0;
    runs = 0;
    table->addCommand(
        AutomationRecordManager::punchOutToEndCommand, [](const String&) { ++runs; }, 0);

    testsupport::ScriptedPopupMenus menus;
    menus.chooseId(AutomationRecordManager::punchOutToEndItem);
    play();
    moveAt(1.5, 0.5f);
    manager.showAutomationMenu();
    // the default key U and the added P
    EXPECT_EQ(menus.last().findId(20)->text, "punch out<end>[U, P]");
    EXPECT_EQ(menus.last().findId(21)->text, "punch out (to end)<end>[CTRL + U]");
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(manager.isRecordingAnything()); // the command ran, not the manager itself

    table->addKeyMapping(0, 'p', String(), true);
    // The table outlives this test, so the counting command is replaced by one that really punches
    // out to the end.
    table->addCommand(
        AutomationRecordManager::punchOutToEndCommand,
        [](const String&) { AutomationRecordManager::getInstance()->punchOut(true); }, 0);
}
