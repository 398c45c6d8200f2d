/*
 * Drives a transport bar in a host window of its own with simulated mouse, keys and time, then
 * checks what it shows and what it does to the edit, the transport and the automation manager. The
 * fixture builds a new bar over the base class's edit for each test. A test acts by clicking
 * through the synthesiser, by passing a button's text to the bar's action callback or by changing
 * the model directly. It then advances the pump where the bar learns of a change by message or
 * timer, and checks at once where the action itself must update the display. The CPU meter's
 * probes and the list of recorded commands are file-level state, so they must be reset between
 * uses.
 */
#include "filters/VolumeAndPanFilter.h"
#include "library/gui/KeyPress.h"
#include "misc/Utilities.h"
#include "model/AutomationCurve.h"
#include "model/AutomationRecordManager.h"
#include "model/TempoSequence.h"
#include "model/TimeCodeFormat.h"
#include "playback/RWFFButtonRepeater.h"
#include "tests/playback/TransportTestSupport.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/AcceleratorTable.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertySet.h"
#include "ui/PropertyComponent.h"
#include "ui/edit/CpuMeter.h"
#include "ui/edit/MasterLevelHolder.h"
#include "ui/edit/TempoReadout.h"
#include "ui/edit/TransportComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

// The load that the CPU meter sees once loadProbe is installed. It lives at file level because the
// probes are plain functions with no object to read from, so TearDown has to put it back to zero.
float probedLoad = 0.0f;
bool probedMiss = false;
float loadProbe() { return probedLoad; }
bool missProbe()
{
    // Reading the flag clears it, so a miss set by a test is reported to one tick only and later
    // ticks see none.
    const bool miss = probedMiss;
    probedMiss = false;
    return miss;
}

/** A transport bar at its size in a 1280 x 1024 main window, on a window of
    its own so that clicks reach it, over an edit the main window shows. */
class TransportBarTest : public transporttest::TransportTest
{
protected:
    testsupport::EventSynthesiser input { pump };
    Component host { "host" };
    // Made in SetUp, because it takes the edit that the base class provides, and destroyed in
    // TearDown before the base class cleans up.
    std::unique_ptr<TransportComponent> bar;

    void SetUp() override
    {
        // The base class goes first: the window, the edit and the transport used below come from
        // it.
        TransportTest::SetUp();
        window->removeFromDesktop();
        (void) addInput(false); // something to record
        // The manager is a singleton, so its modes would carry over from an earlier test. Every
        // test starts with read on and write off.
        auto* automation = AutomationRecordManager::getInstance();
        automation->setReadEnabled(true);
        automation->setWriteEnabled(false);
        bar = std::make_unique<TransportComponent>(*edit);
        host.setBounds(0, 0, 248, 255);
        host.addVisibleChild(bar.get());
        bar->setBounds(0, 0, 248, 255);
        host.addToDesktop(0);
        host.setVisible(true);
        // Delivers what building and showing the bar has queued, so that a test starts with a
        // settled bar.
        pump.dispatchPending();
    }

    void TearDown() override
    {
        // The order matters here. The probes go first, then any playback or recording is stopped
        // while the bar still exists, and the bar goes before the host and before the base class's
        // own TearDown.
        CpuMeter::setProbesForTesting(nullptr, nullptr);
        probedLoad = 0.0f;
        probedMiss = false;
        if (transport().isRecording() || transport().isPlaying())
            transport().stop(false, false);
        AutomationRecordManager::getInstance()->setWriteEnabled(false);
        bar.reset();
        host.removeFromDesktop();
        TransportTest::TearDown();
    }

    // Finds a button by its text, which is the same string that the bar's actionCallback takes for
    // it.
    StandardButton& button(const char* text)
    {
        auto* b = bar->getButton(text);
        EXPECT_NE(b, nullptr) << text;
        return *b;
    }

    bool visible(const char* text) { return button(text).isVisible(); }
};

//==============================================================================
TEST_F(TransportBarTest, PlayAndRecordShowTheTransportsStateAtOnceAfterItsChangeMessage)
{
    EXPECT_FALSE(button("play").isLit());
    playAndStart();
    pump.advance(20); // the change message, then the 1 ms refresh; far short of 250 ms
    ASSERT_TRUE(transport().isPlaying());
    EXPECT_TRUE(bar->isShownAsPlaying());
    EXPECT_TRUE(button("play").isLit());
    testsupport::writeComponentToPng(*bar, "transport_bar_playing");

    // The pump does not run between this stop and the record, so the bar has to go from playing
    // straight to recording, with "play" going dark as "record" lights.
    transport().stop(false, false);
    transport().record();
    ASSERT_TRUE(transport().isRecording());
    pump.advance(20);
    EXPECT_TRUE(button("record").isLit());
    EXPECT_FALSE(button("play").isLit());
    EXPECT_TRUE(bar->isShownAsRecording());
    EXPECT_FALSE(bar->isShownAsPlaying());
    // The two abort buttons take over the row of the three wind buttons while a recording runs, so
    // one group must be hidden whenever the other is shown.
    for (auto* shown : { "abort", "abort & restart" })
        EXPECT_TRUE(visible(shown)) << shown;
    for (auto* hidden : { "rewind", "back", "forward" })
        EXPECT_FALSE(visible(hidden)) << hidden;
    testsupport::writeComponentToPng(*bar, "transport_bar_recording");

    transport().stop(false, false);
    // Waits for a whole refresh period with 10 ms to spare, so the swap back to the wind buttons
    // may come from the periodic refresh as well as from a change message.
    pump.advance(TransportComponent::refreshMs + 10);
    for (auto* shown : { "rewind", "back", "forward" })
        EXPECT_TRUE(visible(shown)) << shown;
    for (auto* hidden : { "abort", "abort & restart" })
        EXPECT_FALSE(visible(hidden)) << hidden;
    EXPECT_FALSE(button("record").isLit());
    testsupport::writeComponentToPng(*bar, "transport_bar_stopped");
}

// Descriptions of the commands run, in order. It is at file level because recordCommand is a plain
// function, and it outlives a test, so its user clears it first.
std::vector<std::string> commandsRun;
void recordCommand(const String& description) { commandsRun.push_back(description.toCString()); }

// Puts recordCommand behind the descriptions that the buttons use, so that a click is noted by
// name. The table is a singleton, so the commands are registered again at the end for the tests
// that follow.
TEST_F(TransportBarTest, ButtonsRunTheirCommandsByDescriptionAndAnUnknownMessageDoesNothing)
{
    struct Case
    {
        const char* button;
        const char* command;
    };
    const Case cases[] = {
        { "play", "start/stop playing" },
        { "record", "record" },
        { "abort", "abort current recording and discard anything recorded" },
        { "abort & restart", "abort current recording, discard anything recorded, and restart" },
        { "rewind", "move cursor to start of marked clips or edit" },
    };
    auto* table = AcceleratorTable::getInstance();
    for (const auto& c : cases)
        table->addCommand(c.command, recordCommand, 0);
    commandsRun.clear();

    for (const auto& c : cases)
    {
        // the abort buttons share their row with the wind buttons and show
        // only while recording
        const bool abort = String(c.button).startsWith("abort");
        // "abort" and "rewind" both start at (0, 79), so a click at 10, 10 could meet either. All
        // three wind buttons are hidden for an abort case and shown for the others.
        for (auto* wind : { "rewind", "back", "forward" })
            button(wind).setVisible(!abort || std::string(c.button) == wind);
        auto& b = button(c.button);
        // Nothing is recording in this test, so the bar itself would keep the abort buttons
        // hidden.
        b.setVisible(true);
        input.click(b, 10, 10);
        ASSERT_FALSE(commandsRun.empty()) << c.button;
        EXPECT_EQ(commandsRun.back(), c.command) << c.button;
    }
    // Five clicks must give five commands. The count is checked again after the unknown message
    // and the click on "back", which must add none.
    EXPECT_EQ(commandsRun.size(), 5u);

    bar->actionCallback("no such button");
    input.click(button("back"), 10, 10); // the wind buttons only hold the repeater
    EXPECT_EQ(commandsRun.size(), 5u);
    table->registerCommands();
}

// Each case starts a recording and then triggers one toggle. The flag must flip in all four, but
// only "snap" may leave the recording running.
TEST_F(TransportBarTest, LoopPunchAndClickStopARecordingFirstButSnapDoesNot)
{
    struct Case
    {
        const char* text;
        bool stopsRecording;
        // A pointer to the edit's getter lets one loop read a different flag for each case.
        bool (Edit::*flag)() const;
    };
    const Case cases[] = {
        { "loop", true, &Edit::isLoopPlayback },
        { "punch", true, &Edit::isRecordPunchInOut },
        { "click", true, &Edit::isClickTrackActive },
        { "snap", false, &Edit::isSnapToTimecode },
    };
    for (const auto& c : cases)
    {
        transport().record();
        ASSERT_TRUE(transport().isRecording()) << c.text;
        const bool before = (edit.get()->*c.flag)();
        bar->actionCallback(c.text);
        EXPECT_EQ(transport().isRecording(), !c.stopsRecording) << c.text;
        EXPECT_EQ((edit.get()->*c.flag)(), !before) << c.text;
        // The pump has not run since the callback, so the button must be lit or darkened by the
        // callback itself and not by a later refresh.
        EXPECT_EQ(button(c.text).isLit(), !before) << c.text;
        // Needed for "snap", whose recording is still running here; the other three have already
        // stopped theirs.
        transport().stop(false, false);
        bar->actionCallback(c.text); // back as it was, so that the next take can start
        EXPECT_EQ((edit.get()->*c.flag)(), before) << c.text;
        pump.advance(20);
    }
}

TEST_F(TransportBarTest, TogglesFollowTheirFlagsWhoeverChangesThem)
{
    // These three flags are set behind the bar's back, so the buttons can only catch up once
    // messages and timers have run. The callbacks further down must update their buttons without
    // any wait.
    edit->setScrollWhenPlaying(true);
    transport().setPlayInStop(true);
    edit->setSnapToTimecode(true);
    pump.advance(TransportComponent::refreshMs + 10);
    EXPECT_TRUE(button("scroll").isLit());
    EXPECT_TRUE(button("e-to-e").isLit());
    EXPECT_TRUE(button("snap").isLit());

    bar->actionCallback("e-to-e");
    EXPECT_FALSE(transport().isPlayInStop());
    EXPECT_FALSE(button("e-to-e").isLit());
    bar->actionCallback("scroll");
    EXPECT_FALSE(edit->isScrollWhenPlaying());
    EXPECT_FALSE(button("scroll").isLit());
    bar->actionCallback("read");
    EXPECT_FALSE(AutomationRecordManager::getInstance()->isReadingAutomation());
    EXPECT_FALSE(button("read").isLit());
    // Reading is switched on again, which also shows that a second press undoes the first.
    bar->actionCallback("read");
    EXPECT_TRUE(AutomationRecordManager::getInstance()->isReadingAutomation());
}

// The first press of "write" switches the mode on. A press while a parameter is being recorded
// means something else: it ends that recording and leaves the mode on.
TEST_F(TransportBarTest, WriteWhileAParameterRecordsPunchesOutAndKeepsTheModeAndFlashesMeanwhile)
{
    auto* automation = AutomationRecordManager::getInstance();
    bar->actionCallback("write");
    ASSERT_TRUE(automation->isWritingAutomation());
    EXPECT_TRUE(button("write").isLit());

    playAndStart();
    auto* volume = edit->getMasterVolume()->getVolumeParameter();
    // Recording starts from the value the parameter already has, so the volume does not jump.
    automation->startRecording(volume, volume->getCurrentValue());
    ASSERT_TRUE(automation->isRecordingAnything());
    // The flashing is picked up by the periodic refresh, whereas the press below must end it at
    // once, with no wait before the check.
    pump.advance(TransportComponent::refreshMs + 10);
    EXPECT_EQ(button("write").getFlashInterval(), TransportComponent::writeFlashMs);

    bar->actionCallback("write");
    EXPECT_FALSE(automation->isRecordingAnything());
    EXPECT_TRUE(automation->isWritingAutomation());
    EXPECT_EQ(button("write").getFlashInterval(), 0);
}

// The repeater's held count is shared by all its buttons, so it must rise to one and return to
// zero for the mouse and again for the key. A count left above zero would mean a button still
// held.
TEST_F(TransportBarTest, HoldingBackOrItsKeyKeepsTheRewindRepeaterRunningUntilReleased)
{
    auto& back = button("back");
    input.press(back, 10, 10);
    EXPECT_TRUE(back.isDown());
    EXPECT_EQ(RWFFButtonRepeater::getNumButtonsHeld(), 1);
    input.release(back, 10, 10);
    EXPECT_EQ(RWFFButtonRepeater::getNumButtonsHeld(), 0);

    // The focus goes to the host, not to the button, so the left arrow has to find its way to
    // "back" from the window around the bar.
    host.setAcceptsKeyboardFocus(true);
    host.takeKeyboardFocus();
    input.keyDown(KeyPress::leftKey);
    EXPECT_TRUE(back.isDown());
    EXPECT_EQ(RWFFButtonRepeater::getNumButtonsHeld(), 1);
    input.keyUp(KeyPress::leftKey);
    EXPECT_FALSE(back.isDown());
    EXPECT_EQ(RWFFButtonRepeater::getNumButtonsHeld(), 0);
}

TEST_F(TransportBarTest, TheLayoutAtTheBarsSizeInTheMainWindow)
{
    struct Case
    {
        const char* name;
        Rectangle bounds;
    };
    // "read" and "write" are 41 wide and together fill one 82-wide column above "rewind". Three
    // wind buttons take 246 of the 248 pixels, and the two abort buttons take 2 x 124 = 248 in the
    // same row. The toggles are 55 wide with a gap of 4, so the second column starts at 59 and
    // ends at 114, the width of the CPU meter below.
    const Case cases[] = {
        { "read", { 0, 41, 41, 33 } },
        { "write", { 41, 41, 41, 33 } },
        { "play", { 82, 41, 82, 33 } },
        { "record", { 164, 41, 82, 33 } },
        { "rewind", { 0, 79, 82, 33 } },
        { "back", { 82, 79, 82, 33 } },
        { "forward", { 164, 79, 82, 33 } },
        { "abort", { 0, 79, 124, 33 } },
        { "abort & restart", { 124, 79, 124, 33 } },
        { "loop", { 0, 130, 55, 23 } },
        { "punch", { 59, 130, 55, 23 } },
        { "click", { 0, 159, 55, 23 } },
        { "snap", { 59, 159, 55, 23 } },
        { "e-to-e", { 0, 188, 55, 23 } },
        { "scroll", { 59, 188, 55, 23 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(button(c.name).getBounds(), c.bounds) << c.name;

    EXPECT_EQ(bar->getTempoReadout().getBounds(), Rectangle(0, 10, 99, 18));
    EXPECT_EQ(bar->getCursorDisplay().getBounds(), Rectangle(104, 5, 139, 28));
    EXPECT_EQ(bar->getMasterLevelHolder()->getBounds(), Rectangle(124, 122, 119, 128));
    EXPECT_EQ(bar->getCpuMeter().getBounds(), Rectangle(0, 227, 114, 15));
}

TEST_F(TransportBarTest, TheCursorDisplayMovesTheCursorAndFollowsIt)
{
    auto& display = bar->getCursorDisplay();
    // Plays the part of a mouse drag by calling the display's callbacks in the order of a real
    // one: start, change, end.
    display.dragStarted();
    EXPECT_TRUE(transport().isUserDragging());
    display.setTime(12.0, false);
    display.valueChanged();
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 12.0);
    display.setTime(14.0, false);
    // No valueChanged call follows 14.0, so dragEnded has to leave the cursor at the last time as
    // well as clear the dragging flag.
    display.dragEnded();
    EXPECT_FALSE(transport().isUserDragging());
    EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 14.0);

    // moved from elsewhere: shown, without the display telling anyone
    transport().setCursorPosition(20.0, false, false);
    pump.advance(20);
    EXPECT_DOUBLE_EQ(display.getTime(), 20.0);
}

TEST_F(TransportBarTest, TheTempoReadoutFollowsAMovingCursorAtMostEveryFiftyMilliseconds)
{
    auto& readout = bar->getTempoReadout();
    EXPECT_EQ(readout.getText(), String("120.00 bpm, 4/4"));

    auto second = edit->getTempoSequence().insertTempoAtTime(10.0, nullptr);
    ASSERT_NE(second, nullptr);
    second->setBpm(90.0, nullptr);
    second->setTimeSignatureText("3/4", nullptr);
    pump.advance(TempoReadout::updateMs + 10);               // the edit's change, told at once
    EXPECT_EQ(readout.getText(), String("120.00 bpm, 4/4")); // the new setting lies after the cursor

    transport().setCursorPosition(30.0, false, false);
    // Handles waiting messages without advancing the time, so the cursor's move is known but the
    // readout's interval has not yet passed.
    pump.dispatchPending();
    EXPECT_EQ(readout.getText(), String("120.00 bpm, 4/4")); // not yet
    pump.advance(TempoReadout::updateMs + 10);
    EXPECT_EQ(readout.getText(), String("90.00 bpm, 3/4"));

    // a click selects the setting in force at the cursor
    input.click(readout, 5, 5);
    EXPECT_TRUE(window->isSelected(second.get()));
}

TEST_F(TransportBarTest, TempoAndPositionFollowATempoChangeItsUndoAndRedoWithoutPlaying)
{
    // without remapping the cursor stays at 16 s, so only its bar moves
    struct RemapOff
    {
        RemapOff() { TempoSequence::setRemapOnTempo(false); }
        ~RemapOff() { TempoSequence::setRemapOnTempo(true); }
    } remapOff;
    // In bars and beats the text depends on the tempo, so it can change while the cursor's time
    // stays the same.
    edit->setTimecodeFormat(TimeCodeFormat(TimeCodeFormat::barsBeats).getName());
    transport().setCursorPosition(16.0, false, false);
    pump.advance(TempoReadout::updateMs + 10);

    auto& readout = bar->getTempoReadout();
    auto& display = bar->getCursorDisplay();
    // Reads the display's parts from index 2 down to 0, because the bar number is in the highest
    // one. A missing part gives "?", so the comparison fails with a readable text.
    const auto position = [&display] {
        std::string text;
        for (int i = 2; i >= 0; --i)
        {
            auto* part = display.getSubPart(i);
            text += (i < 2 ? "|" : "") + std::string(part != nullptr ? part->getDisplayedText().toCString() : "?");
        }
        return text;
    };
    ASSERT_EQ(readout.getText(), String("120.00 bpm, 4/4"));
    // 16 s at 120 bpm are 32 beats, or 8 whole bars of 4/4, so the cursor is at the start of bar
    // 9. At 90 bpm they are 24 beats, or 6 bars, which gives bar 7 below.
    ASSERT_EQ(position(), "9|1|000");

    auto& um = edit->getUndoManager();
    // A transaction of its own makes the single undo below take back this tempo change and nothing
    // before it.
    um.beginNewTransaction("tempo");
    edit->getTempoSequence().getTempo(0)->setBpm(90.0, &um);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        const char* tempo;
        const char* position;
    };
    // The first step has nothing to do, since the tempo was changed just above; it only checks the
    // result. The order is fixed, because the redo needs the undo before it.
    const Step steps[] = {
        { "changed", [] {}, "90.00 bpm, 4/4", "7|1|000" },
        { "undone", [&um] { ASSERT_TRUE(um.undo()); }, "120.00 bpm, 4/4", "9|1|000" },
        { "redone", [&um] { ASSERT_TRUE(um.redo()); }, "90.00 bpm, 4/4", "7|1|000" },
    };
    for (const auto& step : steps)
    {
        step.act();
        pump.advance(TempoReadout::updateMs + 10);
        ASSERT_FALSE(transport().isPlaying());
        EXPECT_DOUBLE_EQ(edit->getCursorPosition(), 16.0) << step.what;
        EXPECT_EQ(readout.getText(), String(step.tempo)) << step.what;
        EXPECT_EQ(position(), step.position) << step.what;
    }
    testsupport::writeComponentToPng(*bar, "transport_bar_after_tempo_redo");
}

//==============================================================================
TEST_F(TransportBarTest, TheCpuMeterWarnsFromTheFourthOverloadedTickAndStopsAtTheEleventh)
{
    CpuMeter::setProbesForTesting(loadProbe, missProbe);
    auto& meter = bar->getCpuMeter();
    transport().setPlayInStop(false);
    playAndStart();
    ASSERT_TRUE(transport().isPlaying());

    // Hides the old bubble before ticking by hand, so that the text read afterwards comes from
    // this tick and not from an earlier warning.
    const auto tickWarns = [&] {
        window->hideBubbleMessage();
        meter.timerTick();
        return window->getLastBubbleText() == String(CpuMeter::overloadMessage);
    };

    probedLoad = 0.95f;
    // Ticks 1 to 3 only count, and ticks 4 to 10 warn, which makes 7 warnings with playback still
    // running. The eleventh warns once more, stops the transport and sets the count back to zero.
    int warnings = 0;
    for (int tick = 1; tick <= 10; ++tick)
    {
        const bool warned = tickWarns();
        EXPECT_EQ(warned, tick >= 4) << tick;
        warnings += warned ? 1 : 0;
    }
    EXPECT_EQ(warnings, 7);
    EXPECT_TRUE(transport().isPlaying());
    EXPECT_TRUE(tickWarns());
    EXPECT_FALSE(transport().isPlaying());
    EXPECT_EQ(meter.getOverloadCount(), 0);

    // one quieter tick starts the count again
    for (int i = 0; i < 3; ++i)
        (void) tickWarns();
    // A load of 0.9 does not count as overload while 0.95 does. This tick clears the three counted
    // before it; without that, the next one would be the fourth and would warn.
    probedLoad = 0.9f;
    EXPECT_FALSE(tickWarns());
    probedLoad = 0.95f;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(tickWarns());

    // the first warning switches end-to-end off
    transport().setPlayInStop(true);
    // The last three overloaded ticks are still counted, so a quiet one is needed for the count to
    // start from zero. End-to-end then survives three ticks and goes off on the fourth.
    probedLoad = 0.9f;
    (void) tickWarns();
    probedLoad = 0.95f;
    for (int i = 0; i < 3; ++i)
        (void) tickWarns();
    EXPECT_TRUE(transport().isPlayInStop());
    EXPECT_TRUE(tickWarns());
    EXPECT_FALSE(transport().isPlayInStop());
}

TEST_F(TransportBarTest, TheCpuMeterBarColourAndCacheMissMark)
{
    CpuMeter::setProbesForTesting(loadProbe, missProbe);
    auto& meter = bar->getCpuMeter();
    // At 100 pixels wide, one per cent of load is one pixel. A load of 0.79 gives 79, cut down to
    // 76, and 1.5 is held at the full 100. Red begins at 0.8.
    meter.setSize(100, meter.getHeight());
    struct Case
    {
        float load;
        int width;
        bool red;
    };
    // whole steps of 4 pixels: a load under 2 % shows nothing
    const Case cases[] = { { 0.5f, 48, false }, { 0.79f, 76, false }, { 0.8f, 80, true },
                           { 1.5f, 100, true }, { 0.015f, 0, false }, { 0.04f, 4, false } };
    for (const auto& c : cases)
    {
        probedLoad = c.load;
        meter.timerTick();
        EXPECT_EQ(meter.getBarWidth(), c.width) << c.load;
        EXPECT_EQ(meter.isRed(), c.red) << c.load;
    }

    // The probe reports this miss to the first tick only. The mark must still show one tick period
    // later and be gone after two, so the meter has to remember when the miss came.
    probedMiss = true;
    meter.timerTick();
    EXPECT_TRUE(meter.isShowingCacheMiss());
    testsupport::writeComponentToPng(meter, "cpu_meter_red_with_cache_miss");
    pump.clock().advance(CpuMeter::tickMs);
    meter.timerTick();
    EXPECT_TRUE(meter.isShowingCacheMiss());
    pump.clock().advance(CpuMeter::tickMs);
    meter.timerTick();
    EXPECT_FALSE(meter.isShowingCacheMiss());
}

//==============================================================================
TEST_F(TransportBarTest, MasterVolumeAndPanReadAsNumbersWithTheirDisplayTexts)
{
    auto& holder = *bar->getMasterLevelHolder();
    auto* filter = edit->getMasterVolume();
    ASSERT_NE(filter, nullptr);

    // A value reads as the plain number with six decimals, followed at once by the display text in
    // quotes. The fader's ends are +6 dB at position 1 and -INF at position 0.
    filter->setVolumeDb(0.0f);
    EXPECT_EQ(holder.getPropertyValue("volume"), String("0.000000\"+0.00 dB\""));
    filter->setVolumeSliderPos(1.0f);
    EXPECT_EQ(holder.getPropertyValue("volume"), String("6.000000\"+6.00 dB\""));
    filter->setVolumeSliderPos(0.0f);
    EXPECT_TRUE(holder.getPropertyValue("volume").endsWith("\"-INF dB\""));

    // A level this low lands on position 0 exactly, not on a small value above it.
    holder.setPropertyValue("volume", "-100");
    EXPECT_EQ(filter->getVolumeSliderPos(), 0.0f);
    holder.setPropertyValue("reset to 0 dB", String());
    EXPECT_NEAR(filter->getVolumeDb(), 0.0f, 0.01f);

    holder.setPropertyValue("pan", "-0.25");
    EXPECT_EQ(holder.getPropertyValue("pan"), String("-0.250000\"-0.250\""));
    holder.setPropertyValue("centre panning", String());
    EXPECT_EQ(filter->getPan(), 0.0f);

    holder.setPropertyValue("fade in", "1.5");
    EXPECT_EQ(holder.getPropertyValue("fade in"), String("1.5"));
    // Setting one of these properties chooses its fade type, even with the text "0". Reading gives
    // "1" for the chosen type and "0" for another, so "fic" turns on while "fil" is off.
    holder.setPropertyValue("fic", "0");
    EXPECT_EQ(edit->getMasterFadeInType(), 3);
    EXPECT_EQ(holder.getPropertyValue("fic"), String("1"));
    EXPECT_EQ(holder.getPropertyValue("fil"), String("0"));
    holder.setPropertyValue("fos", "0");
    EXPECT_EQ(edit->getMasterFadeOutType(), 4);
}

TEST_F(TransportBarTest, TheMasterPanelRowsAndTheBigMeterOnTheLastTwoRows)
{
    auto& holder = *bar->getMasterLevelHolder();
    Array<Selectable*> items;
    items.add(&holder);
    const PropertySet set(holder.getPropertyList(items));
    // The number of rows comes from the window, so the big meter's place is worked out from it and
    // not fixed.
    const int rows = window->getNumPropertyRows();

    struct Cell
    {
        const char* name;
        int x, y, w, h;
    };
    // Positions in a grid 32 columns wide. The sliders and their reset buttons fill columns 0 to
    // 22, and the fades start at 24. "fil" is the first column of that block and "fos" the last,
    // 31.
    const Cell cells[] = {
        { "master levels", 0, 0, 10, 1 },
        { "volume", 0, 1, 18, 1 },
        { "reset to 0 dB", 18, 1, 5, 1 },
        { "pan", 0, 2, 18, 1 },
        { "centre panning", 18, 2, 5, 1 },
        { "apply to midi velocities", 0, 3, 8, 1 },
        { "find normalised level<p>", 0, 4, 8, 1 },
        { "master fade in/out", 24, 0, 8, 1 },
        { "fade in", 24, 1, 8, 1 },
        { "fade out", 24, 2, 8, 1 },
        { "fil", 24, 3, 1, 1 },
        { "fos", 31, 3, 1, 1 },
    };
    for (const auto& c : cells)
    {
        PropertyComponentPtr row;
        for (int i = 0; i < set.getNumProperties(); ++i)
            if (set.getPropertyName(i) == c.name)
                row = set.getProperty(i);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->getGridX(), c.x) << c.name;
        EXPECT_EQ(row->getGridY(), c.y) << c.name;
        EXPECT_EQ(row->getGridWidth(), c.w) << c.name;
        EXPECT_EQ(row->getGridHeight(), c.h) << c.name;
    }
    // the big meter: the two bottom rows, full width
    bool bigMeter = false;
    // The big meter is looked for by its place and size, not by name. With 10 rows, for example,
    // it would start at row 8 and be 2 high.
    for (int i = 0; i < set.getNumProperties(); ++i)
    {
        const auto row = set.getProperty(i);
        if (row->getGridY() == rows - 2 && row->getGridHeight() == 2 && row->getGridWidth() == 32)
            bigMeter = true;
    }
    EXPECT_TRUE(bigMeter);

    // labels are as wide as the main window is high: give it the size it has
    // on a screen, so that the picture shows what the user sees
    window->setSize(1280, 1024);
    PropertyPanel panel(set, 32, rows);
    panel.setBounds(0, 0, 1000, rows * 24);
    for (auto* name : { "volume", "pan", "fade in", "fade out" })
    {
        auto* row = dynamic_cast<LabeledPropertyComponent*>(panel.findRow(name));
        ASSERT_NE(row, nullptr) << name;
        // An editor that starts further left would leave too little width for the label drawn
        // before it.
        EXPECT_GT(row->getEditor()->getX(), 40) << name << " has room for its label";
    }
    EXPECT_FALSE(testsupport::writeComponentToPng(panel, "master_panel").empty());
}

TEST_F(TransportBarTest, RmsTargetsWithoutADigitOrOutOfRangeAreRefused)
{
    struct Case
    {
        const char* text;
        bool accepted;
        float db;
    };
    // Both ends of the range are accepted, -50 and +12, while -60 and 13 fall outside. A unit
    // after the number is allowed, but "- . dB" is refused because it has a sign and a point and
    // no digit.
    const Case cases[] = {
        { "-12 dB", true, -12.0f }, { "+12", true, 12.0f }, { "-50", true, -50.0f }, { "-60", false, 0.0f },
        { "13", false, 0.0f },      { "abc", false, 0.0f }, { "", false, 0.0f },     { "- . dB", false, 0.0f },
    };
    for (const auto& c : cases)
    {
        // Starts at a value no case expects, so a text that is accepted without setting the result
        // would fail the check.
        float db = 99.0f;
        EXPECT_EQ(MasterLevelHolder::parseRmsTarget(c.text, db), c.accepted) << c.text;
        if (c.accepted)
        {
            EXPECT_FLOAT_EQ(db, c.db) << c.text;
        }
    }
}

TEST_F(TransportBarTest, NormalisingScalesTheVolumeOrEveryCurvePointWithinTheFaderInOneUndoStep)
{
    auto* parameter = edit->getMasterVolume()->getVolumeParameter();
    auto& um = edit->getUndoManager();

    // no automation: the gain times the ratio times 0.995
    edit->getMasterVolume()->setVolumeDb(0.0f);
    um.beginNewTransaction("before");
    // With a ratio of 1 and a gain of 1, the result is the factor 0.995 alone.
    MasterLevelHolder::applyNormalisingRatio(*edit, 1.0f);
    EXPECT_NEAR(volumeFaderPositionToGain(parameter->getCurrentValue()), 0.995f, 1e-4f);

    // three points: each moves by the ratio alone, none above the fader's top
    auto& curve = parameter->getCurve();
    const float gains[] = { 0.5f, 1.0f, 1.8f };
    // The points lie at 0, 2 and 4 s and are added without the undo manager, so the undo below has
    // only the normalising to take back.
    for (int i = 0; i < 3; ++i)
        curve.addPoint(i * 2.0, gainToVolumeFaderPosition(gains[i]), nullptr);
    um.beginNewTransaction("points");
    MasterLevelHolder::applyNormalisingRatio(*edit, 1.5f);
    ASSERT_EQ(curve.getNumPoints(), 3);
    // 0.5 and 1.0 times 1.5 give 0.75 and 1.5. The third would be 2.7, above the fader's range, so
    // it stops at the gain of position 1. The factor 0.995 is not applied to points.
    const float expected[] = { 0.75f, 1.5f, volumeFaderPositionToGain(1.0f) };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(volumeFaderPositionToGain(curve.getPointValue(i)), expected[i], 1e-3f) << i;
        EXPECT_LE(curve.getPointValue(i), 1.0f) << i;
        EXPECT_DOUBLE_EQ(curve.getPointTime(i), i * 2.0);
    }

    // One undo must restore all three points, including the limited one, whose old gain of 1.8
    // could not be worked back from its new value.
    ASSERT_TRUE(um.undo());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(volumeFaderPositionToGain(curve.getPointValue(i)), gains[i], 1e-3f) << i;
}

TEST_F(TransportBarTest, NormaliseMenuDisablesTheMarkedRegionItemsForATinyRegion)
{
    testsupport::ScriptedPopupMenus menus;
    // The marked region is only 5 ms long, too short to measure, so the two items for the whole
    // edit must stay enabled while those for the region do not.
    edit->setMarkIn(1.0);
    edit->setMarkOut(1.005);
    // The answer is scripted before the property is set, because setting it opens the menu.
    // Dismissing it must leave the volume as it was.
    menus.dismiss();
    const float before = edit->getMasterVolume()->getVolumeSliderPos();
    bar->getMasterLevelHolder()->setPropertyValue("find normalised level<p>", String());
    ASSERT_EQ(menus.numShown(), 1);
    const auto& items = menus.last().items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(menus.last().findId(MasterLevelHolder::maxOfEdit)->enabled);
    EXPECT_TRUE(menus.last().findId(MasterLevelHolder::rmsOfEdit)->enabled);
    EXPECT_FALSE(menus.last().findId(MasterLevelHolder::maxOfMarked)->enabled);
    EXPECT_FALSE(menus.last().findId(MasterLevelHolder::rmsOfMarked)->enabled);
    EXPECT_EQ(edit->getMasterVolume()->getVolumeSliderPos(), before);
}

TEST_F(TransportBarTest, ClickingTheMeterTheChainOrTheHolderSelectsTheMasterLevels)
{
    auto& holder = *bar->getMasterLevelHolder();
    ASSERT_NE(holder.getFilterChain(), nullptr);
    // The three have different types, so each is cast to Component* to fit in one list.
    for (Component* c :
         { (Component*) &holder.getLevelMeter(), (Component*) holder.getFilterChain(), (Component*) &holder })
    {
        // Clears the previous round's selection; otherwise the second and third clicks would pass
        // without doing anything.
        window->deselectAll();
        input.click(*c, 2, c->getHeight() - 2);
        EXPECT_TRUE(window->isSelected(&holder)) << c->getName();
        EXPECT_TRUE(holder.isShownSelected());
    }
    testsupport::writeComponentToPng(holder, "master_levels_selected");
}

TEST_F(TransportBarTest, AnAutomationDropOffersVolumeAndPanAndADismissedMenuDropsNothing)
{
    auto& holder = *bar->getMasterLevelHolder();
    auto* filter = edit->getMasterVolume();
    testsupport::ScriptedPopupMenus menus;
    // Item 2 is the pan parameter, since the menu lists volume first. The choice is scripted ahead
    // because getDropTarget shows the menu before it returns.
    menus.chooseId(2);
    EXPECT_EQ(holder.getDropTarget().get(), filter->getPanParameter());
    EXPECT_EQ(menus.last().texts(), (std::vector<std::string> { filter->getVolumeParameter()->getName().toCString(),
                                                                filter->getPanParameter()->getName().toCString() }));
    menus.dismiss();
    EXPECT_EQ(holder.getDropTarget().get(), nullptr);
}

TEST_F(TransportBarTest, WithoutACurrentEditTheMasterVolumeReadsZeroAndIgnoresChanges)
{
    auto& volume = bar->getMasterLevelHolder()->getVolumeControl();
    auto* filter = edit->getMasterVolume();
    const float before = filter->getVolumeSliderPos();
    // Only the window lets go of the edit. The edit and its filter live on, so the test can check
    // that neither the setters nor the mouse wheel reached them.
    window->setCurrentEdit(nullptr);

    EXPECT_EQ(volume.getVolumePosition(false), 0.0f);
    EXPECT_EQ(volume.getPan(false), 0.0f);
    volume.setVolumePosition(0.2f);
    volume.setPan(0.5f);
    // The pointer is placed over the middle of the control so that the wheel turn goes to it.
    input.moveTo(volume, volume.getWidth() / 2, volume.getHeight() / 2);
    input.wheel(3);
    EXPECT_EQ(filter->getVolumeSliderPos(), before);
    EXPECT_EQ(filter->getPan(), 0.0f);
    EXPECT_FALSE(testsupport::writeComponentToPng(volume, "master_volume_without_edit").empty());
    // With no edit to read from, the property gives back its own name instead of a number and a
    // display text.
    EXPECT_EQ(bar->getMasterLevelHolder()->getPropertyValue("volume"), String("volume"));

    // Makes the edit current again, as SetUp left it, before TearDown runs.
    window->setCurrentEdit(edit.get());
}

} // namespace
