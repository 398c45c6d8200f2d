/*
 * Runs the recording-delay dialogue against a scripted audio card instead of real hardware.
 * openCard() can loop the card's output back to its input after a set number of samples, and the
 * wait hook pumps one block whenever a measurement waits, so the measurement advances without real
 * time passing. Tests of the verdicts and buttons replace the measurement itself through a second
 * hook. Both hooks and the queue of scripted buttons are static, so they outlive a dialogue and
 * are cleared after each test.
 */
#include "playback/RecordSyncDialogue.h"

#include "filters/VolumeAndPanFilter.h"
#include "library/core/File.h"
#include "tests/playback/DeviceTestSupport.h"
#include "tests/playback/DialogueTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VOKA;
using devicetest::pa::DeviceScript;

namespace
{
// Failure messages are compared by this start only, so the rest of their wording is free to
// change.
const char* const notDetectedStart = "Couldn't detect the test signal.";

/** A card of 2 outputs and 4 inputs (two stereo inputs) running 256-sample
    blocks, whose measurements wait by pumping it. */
class RecordSyncTest : public devicetest::DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The hook captures this fixture and pumps the card that the base class set up, so it is
        // installed after DeviceTest::SetUp().
        RecordSyncDialogue::waitHookForTesting() = [this] { pumpBlocks(1); };
    }

    void TearDown() override
    {
        // Cleared while the fixture still exists: the wait hook refers to it, and measurement
        // hooks often refer to locals of the finished test. A button left in the queue would be
        // pressed in the next test's dialogue.
        RecordSyncDialogue::waitHookForTesting() = nullptr;
        RecordSyncDialogue::measurementHookForTesting() = nullptr;
        StandardDialogueBox::clearScriptedKeys();
        DeviceTest::TearDown();
    }

    /** The card, opened; delay < 0 leaves the inputs silent. */
    WaveInputDevice& openCard(int loopDelay, int inputLatency = 64, int outputLatency = 64,
                              std::vector<int> outputs = { 2 }, const char* outEnabled = "11")
    {
        DeviceScript s;
        s.name = "Card";
        s.outputStreams = std::move(outputs);
        s.inputStreams = { 4 };
        s.bufferSizeRanges = { { 64.0, 640.0 } };
        s.bufferSize = 256;
        s.inputLatency = inputLatency;
        s.outputLatency = outputLatency;
        card = headless.addDevice(s);
        // The setting has to be stored before manager() is called below, so that the card opens
        // with it. 5.805 ms is 256 samples at 44100 Hz, and the enabled strings hold one digit per
        // channel.
        setAppSetting("audiosettings_Card", String("<AUDIODEVICE latencyMs=\"5.805\" inEnabled=\"1111\" outEnabled=\"")
                                                + outEnabled + "\"/>");
        if (loopDelay >= 0)
            headless.setLoopback(card, 0, 0, loopDelay);
        auto& dm = manager();
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
        // function has to return a reference.
        EXPECT_EQ(dm.getBlockSize(), 256);
        EXPECT_GE(dm.getNumWaveInputs(), 1);
        return *dm.getWaveInput(0);
    }

    devicetest::pa::DeviceId card = 0;
};
} // namespace

TEST_F(RecordSyncTest, ALoopMeasuresTheDelayBeyondTheReportedLatencies)
{
    auto& input = openCard(300);
    RecordSyncDialogue box(&input);
    EXPECT_EQ(box.getOutputDeviceName(), String("output 1 + 2"));

    // Measuring three times in one dialogue shows that each run starts afresh and finds the same
    // 172 samples, with no remains of the pulse before.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(box.measureOnce(), 300 - (64 + 64)) << "measurement " << i;

    // and the measurement leaves nothing running or pointing at its signal
    EXPECT_FALSE(DeviceManager::getInstance()->isPlaying());
    EXPECT_FALSE(DeviceManager::getInstance()->getWaveOutput(0)->hasPlaybackGraph());
    EXPECT_FALSE(PlayHead::getInstance()->isPlaying());
}

TEST_F(RecordSyncTest, PulseBackExactlyAfterTheReportedLatenciesIsAConsistentZero)
{
    // The loop takes 256 samples and the card reports 128 + 128, so nothing is left over. Zero is
    // a valid result here and must not be confused with notFound or noResult.
    auto& input = openCard(256, 128, 128);
    RecordSyncDialogue box(&input);
    box.setPropertyValue("run test", "run test");
    EXPECT_EQ(box.getResultMs(), 0.0);
    EXPECT_EQ(box.getMessage(), String("A consistent delay of 0 milliseconds was detected.\n\nClick 'apply' to set the "
                                       "input device's recording offset to this value."));
    EXPECT_TRUE(log.contains("Running rec sync test.."));
    EXPECT_TRUE(log.contains("Rec sync result = 0"));
    EXPECT_TRUE(log.contains("Finished rec sync tests"));
}

TEST_F(RecordSyncTest, RunTestOnTheLoopOffersApply)
{
    // 741 samples around the loop less the reported 128 leave 613, which is 13.9 ms. The message
    // shows whole milliseconds cut down to 13, while the result keeps the fraction.
    auto& input = openCard(300 + 441, 64, 64);
    const double before = input.getAdjustMs();
    RecordSyncDialogue box(&input);
    EXPECT_EQ(dialoguetest::findRow(box.getProperties(), "ok"), nullptr) << "nothing to apply yet";

    box.setPropertyValue("run test", "run test");
    const double expectedMs = (300 + 441 - 128) * 1000.0 / 44100.0;
    EXPECT_DOUBLE_EQ(box.getResultMs(), expectedMs);
    EXPECT_TRUE(box.getMessage().startsWith("A consistent delay of 13 milliseconds was detected."));
    EXPECT_EQ(box.getPropertyValue("help"), box.getMessage());
    EXPECT_EQ(box.getPropertyValue("ok"), String("apply"));

    const std::vector<std::string> rows {
        "help | text | 0,0,32,7", "output device | choice | 0,7,32,1", "run test | button | 0,8,6,1",
        "ok | button | 20,8,6,1", "cancel | button | 26,8,6,1",
    };
    EXPECT_EQ(dialoguetest::describeRows(box.getProperties()), rows);
    EXPECT_EQ(dialoguetest::findRow(box.getProperties(), "ok")->getTipText(),
              String("sets the input device's offset to this value"));
    EXPECT_EQ(input.getAdjustMs(), before) << "nothing applied until asked";

    // "apply", pressed in the running dialogue, sets the input's adjustment and closes
    StandardDialogueBox::queueScriptedButton("ok");
    // The button has to be queued before show(), which runs the dialogue until a button closes it.
    // It returns 1 for "ok" and 0 for "cancel".
    EXPECT_EQ(box.show(), 1);
    EXPECT_NEAR(input.getAdjustMs(), expectedMs, 1e-9);
    EXPECT_FALSE(box.isCurrentlyModal());
}

TEST_F(RecordSyncTest, ASilentInputIsNotDetected)
{
    auto& input = openCard(-1);
    RecordSyncDialogue box(&input);
    EXPECT_EQ(box.measureOnce(), RecordSyncDialogue::notFound);

    box.setPropertyValue("run test", "run test");
    EXPECT_TRUE(box.getMessage().startsWith(notDetectedStart));
    EXPECT_EQ(box.getResultMs(), RecordSyncDialogue::noResult);
    EXPECT_EQ(dialoguetest::findRow(box.getProperties(), "ok"), nullptr);

    // the first failure stops the test
    EXPECT_TRUE(log.contains("Running rec sync test.."));
    EXPECT_FALSE(log.containsStart("Rec sync result = "));
}

TEST_F(RecordSyncTest, WithoutAnEnabledOutputOnlyCancelIsOffered)
{
    // No output streams at all, so there is nothing to send a pulse through.
    auto& input = openCard(-1, 0, 0, {});
    RecordSyncDialogue box(&input);
    EXPECT_EQ(box.getPropertyValue("help"), String("This process requires at least one active audio output device"));
    const std::vector<std::string> rows { "help | text | 0,0,32,7", "cancel | button | 26,7,6,1" };
    EXPECT_EQ(dialoguetest::describeRows(box.getProperties()), rows);
    EXPECT_EQ(box.measureOnce(), RecordSyncDialogue::notFound);
}

TEST_F(RecordSyncTest, InjectedMeasurementsGiveTheVerdicts)
{
    // Four measurements make a full test, and the result is their average: 49 / 4 = 12.25 and 88.4
    // / 4 = 22.1. A spread of 6 ms is reported as inconsistent, one of 4.4 ms is not. NaN stands
    // for a pulse that was not found.
    struct Case
    {
        std::vector<double> ms;
        double result;
        const char* message;
    } cases[] = {
        { { 10, 11, 12, 16 },
          12.25,
          "Inconsistent delays of 10, 11, 12 and 16 milliseconds were detected, with an average delay of 12 "
          "milliseconds.\n\nSome devices have synchronization problems at particular latencies; you could also try "
          "setting the input and output devices' latencies to the same value.\n\nClick 'apply' to set the input "
          "device's recording offset to this average value, or 'run test' to try again." },
        { { 20.5, 21.0, 24.9, 22.0 },
          22.1,
          "A consistent delay of 22 milliseconds was detected.\n\nClick 'apply' to set the input device's recording "
          "offset to this value." },
        { { 5, 6, std::nan(""), 5 }, RecordSyncDialogue::noResult, nullptr },
    };

    auto& input = openCard(-1);
    for (auto& c : cases)
    {
        RecordSyncDialogue box(&input);
        size_t next = 0;
        // Hands out the case's values one by one. It refers to this round's c and next, so each
        // round must install its own hook before running the test.
        RecordSyncDialogue::measurementHookForTesting() = [&] { return c.ms[next++]; };
        box.setPropertyValue("run test", "run test");
        EXPECT_NEAR(box.getResultMs(), c.result, 1e-9);
        if (c.message != nullptr)
            EXPECT_EQ(box.getMessage(), String(c.message));
        else
            EXPECT_TRUE(box.getMessage().startsWith(notDetectedStart));
        // next counts the measurements taken: all four for a verdict, but three when the third is
        // NaN, because the test stops there.
        EXPECT_EQ(next, c.message != nullptr ? 4u : 3u);
    }

    // "apply" of the inconsistent test sets the average; the input keeps it
    RecordSyncDialogue box(&input);
    // A new counter and hook, since the ones from the loop referred to variables that are gone.
    size_t next = 0;
    RecordSyncDialogue::measurementHookForTesting() = [&] { return cases[0].ms[next++]; };
    box.setPropertyValue("run test", "run test");
    box.setPropertyValue("ok", "apply");
    EXPECT_DOUBLE_EQ(input.getAdjustMs(), 12.25);
    // The device's setting is written as part of applying, so the adjustment is already stored
    // without closing the dialogue or the device.
    EXPECT_TRUE(getAppSetting("wavein_" + input.getName()).contains("adjustMs=\"12.25\"")) << "saved";

    // an adjustment beyond what the input takes is clamped there
    RecordSyncDialogue far(&input);
    // Every measurement agrees on 900 ms, so the test itself succeeds and "apply" is offered; it
    // is the input that limits the value to 500.
    RecordSyncDialogue::measurementHookForTesting() = [] { return 900.0; };
    far.setPropertyValue("run test", "run test");
    far.setPropertyValue("ok", "apply");
    EXPECT_EQ(input.getAdjustMs(), 500.0);
}

TEST_F(RecordSyncTest, CancelLeavesTheInputAndPlaybackIsSuspendedWhileOpen)
{
    auto& input = openCard(300);
    // A value no measurement here yields, so any write to the input would show in the last check.
    input.setAdjustMs(7.0);
    auto* transport = TransportControl::getInstance();
    EXPECT_FALSE(transport->isSuspended());
    DeviceManager::getInstance()->setOutputVolumeDb(-20.0);
    {
        // The block sets the dialogue's lifetime: playback is suspended from its construction
        // until its destruction.
        RecordSyncDialogue box(&input);
        EXPECT_TRUE(transport->isSuspended());
        EXPECT_EQ(DeviceManager::getInstance()->getOutputVolumeDb(), 0.0) << "the pulse leaves at full level";

        RecordSyncDialogue::measurementHookForTesting() = [] { return 3.0; };
        // Pressed in this order within one show(): "run test" leaves the dialogue open with a
        // result of 3 ms, then "cancel" closes it without applying that result.
        StandardDialogueBox::queueScriptedButton("run test");
        StandardDialogueBox::queueScriptedButton("cancel");
        EXPECT_EQ(box.show(), 0);
        EXPECT_EQ(box.getResultMs(), 3.0);
        // Returning from show() does not end the suspension, as the dialogue object still exists.
        EXPECT_TRUE(transport->isSuspended());
    }
    EXPECT_FALSE(transport->isSuspended());
    EXPECT_EQ(input.getAdjustMs(), 7.0);
}

TEST_F(RecordSyncTest, TheUsersOutputVolumeComesBackHoweverTheTestEnds)
{
    auto& input = openCard(300);
    auto* dm = DeviceManager::getInstance();
    dm->setOutputVolumeDb(-20.0);
    // The slider position is compared exactly, so a volume that comes back only roughly right also
    // fails.
    const float userPosition = dm->getOutputVolumeFilter()->getVolumeSliderPos();
    auto isTheUsers = [&] { return dm->getOutputVolumeFilter()->getVolumeSliderPos() == userPosition; };

    // a measurement of the loop: the pulse at full level, then the user's volume
    {
        RecordSyncDialogue box(&input);
        // Neither the user's volume nor full level, so the check for 0 dB below also proves that
        // the hook ran.
        double during = -100.0;
        // This replaces the fixture's hook, so it has to pump the block itself or the measurement
        // would wait without any audio moving.
        RecordSyncDialogue::waitHookForTesting() = [&] {
            during = dm->getOutputVolumeDb();
            pumpBlocks(1);
        };
        EXPECT_EQ(box.measureOnce(), 300 - 128);
        EXPECT_EQ(during, 0.0);
        EXPECT_TRUE(isTheUsers());
    }
    EXPECT_TRUE(isTheUsers());

    // a test that ends with a result, one that finds nothing, one cancelled
    struct Case
    {
        double measurement;
        const char* button;
    };
    // The last case presses "cancel" without running a test first, so its measurement goes unused;
    // it covers a dialogue that is opened and closed again.
    for (const Case& c : { Case { 2.0, nullptr }, Case { std::nan(""), nullptr }, Case { 2.0, "cancel" } })
    {
        {
            // The inner block destroys the dialogue before the final check, so the volume is
            // tested both after the test and after the dialogue has gone.
            RecordSyncDialogue box(&input);
            RecordSyncDialogue::measurementHookForTesting() = [&] { return c.measurement; };
            if (c.button != nullptr)
            {
                StandardDialogueBox::queueScriptedButton(c.button);
                EXPECT_EQ(box.show(), 0);
            }
            else
            {
                box.setPropertyValue("run test", "run test");
                EXPECT_TRUE(isTheUsers()) << c.measurement;
            }
        }
        EXPECT_TRUE(isTheUsers()) << c.measurement << " " << (c.button != nullptr ? c.button : "");
    }
}

TEST_F(RecordSyncTest, OtherInputsMakeNoFilesDuringTheTest)
{
    auto& input = openCard(300);
    auto* dm = DeviceManager::getInstance();
    // Must hold before going on, since the second stereo input is fetched by index right after.
    ASSERT_EQ(dm->getNumWaveInputs(), 2);
    auto* other = dm->getWaveInput(1);
    ASSERT_TRUE(other->isEnabled());
    const File takes = file("takes");
    ASSERT_TRUE(takes.createDirectory());
    other->setPropertyValue("filename", takes.fullPath + "/take");
    // Puts the input on a track, which the next line confirms. Without that, finding no files
    // would say nothing about the dialogue.
    other->setPanelPosition(0.8);
    ASSERT_TRUE(other->isConnectedToTrack());

    RecordSyncDialogue box(&input);
    EXPECT_EQ(box.measureOnce(), 172);
    // The folder was created for this test, so any file in it would have been recorded during the
    // measurement.
    EXPECT_EQ(takes.countChildFiles(false, "*"), 0);
    EXPECT_FALSE(other->isRecording());
}

TEST_F(RecordSyncTest, TheChosenOutputStaysChosenAfterATest)
{
    // Four outputs, all enabled, give two stereo pairs to choose from. The input stays silent
    // because the one test run uses an injected measurement.
    auto& input = openCard(-1, 0, 0, { 4 }, "1111");
    RecordSyncDialogue box(&input);
    auto* outputs =
        dynamic_cast<ChoicePropertyComponent*>(dialoguetest::findRow(box.getProperties(), "output device").get());
    ASSERT_NE(outputs, nullptr);
    ASSERT_EQ(outputs->getChoices().size(), 2);
    EXPECT_EQ(outputs->getChoices()[0], String("output 3 + 4")) << "listed from the last";
    EXPECT_EQ(box.getOutputDeviceName(), String("output 1 + 2")) << "the default output first";

    // Picks the output that is not the default, so a test run that reset the choice would be
    // noticed.
    box.setPropertyValue("output device", "output 3 + 4");
    RecordSyncDialogue::measurementHookForTesting() = [] { return 1.0; };
    box.setPropertyValue("run test", "run test");
    EXPECT_EQ(box.getPropertyValue("output device"), String("output 3 + 4"));

    // a name that is no output measures nothing
    RecordSyncDialogue::measurementHookForTesting() = nullptr;
    // With the hook cleared, measureOnce() has to find the output by its name, and "gone" matches
    // none of them.
    box.setPropertyValue("output device", "gone");
    EXPECT_EQ(box.measureOnce(), RecordSyncDialogue::notFound);
}
