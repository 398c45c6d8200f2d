// The ReWire system: result texts, a missing or busy library, the crash
// guard at start-up, devices shared by filters, preparing, the per-block
// tempo and shutting down.
#include "misc/PluginHooks.h"
#include "tests/filters/rewire/ReWireTestSupport.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

using namespace VOKA;
using namespace rewiretest;

TEST(ReWireErrorText, KnownAndUnknownCodes)
{
    // Codes outside the table's known ones, here 0 and -5, fall back to "Unknown error", while 666
    // has a text of its own.
    const std::pair<int, const char*> cases[] = {
        { 1, "No Error" },
        { 3, "Invalid Parameter" },
        { 7, "ReWire in use by another application" },
        { 100, "ReWire DLL not found" },
        { 110, "Port not connected" },
        { 206, "Invalid Signature" },
        { 666, "Undefined error" },
        { 0, "Unknown error" },
        { -5, "Unknown error" },
    };
    for (auto& c : cases)
        EXPECT_EQ(getReWireErrorText(c.first), String(c.second)) << c.first;
}

namespace
{
// TEST_F names the suite after the fixture class, so this empty subclass lists the tests under
// their own name while they share the common set-up and tear-down.
class ReWireSystemTest : public ReWireFixture
{};
} // namespace

TEST_F(ReWireSystemTest, WithoutTheLibraryTheFilterSaysWhyAndALaterCallTriesAgain)
{
    // Replaces the path given in SetUp with one in the temporary home where no library exists. It
    // must be set before the filter is made.
    ReWireLibrary::setLibraryPathForTesting(String(home.file("nowhere/BrevaluneReWire.so").c_str()));
    ReferencePtr<ReWireFilter> f(new ReWireFilter());
    EXPECT_EQ(f->getPropertyValue("device"), String("ReWire unavailable: ReWire DLL not found"));

    Array<Selectable*> items;
    items.add(f.get());
    const PropertySet set = f->getSelectableClass()->getPropertyList(items);
    // With no system there is nothing to choose from, so the list ends with the "device" entry
    // that carries the reason and must hold no chooser entry.
    ASSERT_GE(set.getNumProperties(), 1);
    EXPECT_EQ(set.getPropertyName(set.getNumProperties() - 1), String("device"));
    for (int i = 0; i < set.getNumProperties(); ++i)
        EXPECT_NE(set.getPropertyName(i), String("choose device<p>"));

    // a relative name is never looked up
    ReWireLibrary::setLibraryPathForTesting("BrevaluneReWire.so");
    String error;
    EXPECT_EQ(ReWireSystem::getInstance(error), nullptr);
    EXPECT_EQ(error, String("ReWire DLL not found"));

    // Earlier failures are not remembered: with a usable path the same call opens the system and
    // also clears the text that the failed call left in error.
    ReWireLibrary::setLibraryPathForTesting(BREVALUNE_REWIRE_STANDIN);
    EXPECT_NE(ReWireSystem::getInstance(error), nullptr);
    EXPECT_EQ(error, String());
}

TEST_F(ReWireSystemTest, SwitchedOffThePanelShowsOnlyTheDisabledText)
{
    setReWireEnabled(false);
    // Comes after the setting is changed, so that the new value counts in this run and not the one
    // remembered from start-up.
    forgetReWireEnabledAtStartupForTesting();
    ReferencePtr<ReWireFilter> f(new ReWireFilter());
    EXPECT_EQ(ReWireSystem::getInstanceIfOpen(), nullptr);

    Array<Selectable*> items;
    items.add(f.get());
    const PropertySet set = f->getSelectableClass()->getPropertyList(items);
    const auto last = set.getProperty(set.getNumProperties() - 1);
    EXPECT_EQ(
        last->getName(),
        String("ReWire is currently disabled - to re-enable it, go to the plugins section of the settings screen"));
    // Compared as one vector of x, y, width and height, so a failure prints all four numbers
    // together.
    EXPECT_EQ((std::vector<int> { last->getGridX(), last->getGridY(), last->getGridWidth(), last->getGridHeight() }),
              (std::vector<int> { 0, 0, 32, 2 }));
    // Choosing a device while switched off is not reported as an error, yet no device is opened.
    EXPECT_EQ(f->setDevice("Test Device"), String());
    EXPECT_EQ(f->getDevice(), nullptr);
}

TEST_F(ReWireSystemTest, ACrashWhileOpeningLeavesReWireOffAndTheWarningForTheNextStart)
{
    controls.setFaults(brwFaultCrashInOpen);
    // The death test runs startReWire in a child process, so the crash stays there. This process
    // learns of it only through the settings the child left on disk.
    EXPECT_DEATH(startReWire(), "");
    controls.setFaults(0);

    // Makes the settings be read afresh, since this process still holds the ones from before the
    // child ran.
    saveAppSettings(true);
    EXPECT_FALSE(getAppSettingBool("ReWireEnabled", true));
    EXPECT_TRUE(getAppSetting("deadMansPedal").startsWith("The ReWire system failed to start up correctly"));
}

TEST_F(ReWireSystemTest, ANormalStartLeavesTheSettingAndNoWarning)
{
    controls.addDevice();
    startReWire();
    EXPECT_NE(ReWireSystem::getInstanceIfOpen(), nullptr);
    saveAppSettings(true);
    // The default is true, so a setting that was never written counts as enabled as well.
    EXPECT_TRUE(getAppSettingBool("ReWireEnabled", true));
    EXPECT_EQ(getAppSetting("deadMansPedal"), String());
}

TEST_F(ReWireSystemTest, DevicesAreListedSharedAndLookedUpByExactName)
{
    auto& system = systemWithTestDevice();
    EXPECT_EQ(system.getDeviceNames().size(), 1);
    EXPECT_EQ(system.getDeviceNames()[0], String("Test Device"));

    String error;
    auto* a = system.openDevice("Test Device", error);
    auto* b = system.openDevice("Test Device", error);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Both opens returned the same device, and each one added a use to it.
    EXPECT_EQ(a->useCount.load(), 2);
    EXPECT_EQ(a->getChannelNames().size(), 4);

    // The lookup is case-sensitive, so a name that differs only in its capitals is unknown.
    EXPECT_EQ(system.openDevice("test device", error), nullptr);
    EXPECT_EQ(error, String("Unknown device"));
    // No filter holds these two uses, so the test gives them back by hand before the system is
    // shut down.
    a->useCount -= 2;
}

TEST_F(ReWireSystemTest, ALibraryInUseMakesTheFilterSaySo)
{
    // Nothing has opened the system yet in this test, so the fault is in place when the filter
    // first needs it.
    controls.setFaults(brwFaultOpenInUse);
    ReferencePtr<ReWireFilter> f(new ReWireFilter());
    EXPECT_EQ(f->getPropertyValue("device"), String("ReWire unavailable: ReWire in use by another application"));
}

TEST_F(ReWireSystemTest, AFailedAudioSetUpShowsTheBubble)
{
    MainWindow window;
    systemWithTestDevice();
    // Set after the system has been opened, so that opening succeeds and only the audio set-up
    // inside makeFilter fails. That failure is told in the window's bubble.
    controls.setFaults(brwFaultSetAudioInfoFails);
    auto f = makeFilter(nullptr);
    EXPECT_EQ(window.getLastErrorBubbleText(), String("Couldn't start ReWire filter: Audio info invalid"));
}

TEST_F(ReWireSystemTest, TwoFiltersMapTheirChannelsOntoTheBufferInBitOrder)
{
    auto& edit = makeEdit();
    systemWithTestDevice();
    // The channels are crossed on purpose: this filter takes device channel 3 on its left and 0 on
    // its right, the other one 2 and 1. A mix-up of order or of filters then shows in the values.
    auto a = makeFilter(&edit, "Aux 2", "Mix L");
    auto b = makeFilter(&edit, "Aux 1", "Mix R");

    newBlock(edit);
    SampleBuffer bufA(2, 64), bufB(2, 64);
    render(*a, bufA, nullptr);
    render(*b, bufB, nullptr);
    for (int i : { 0, 17, 63 })
    {
        // The value names both channel and frame: frame 17 of channel 3 is 3 * 65536 + 17 =
        // 196625, which a float still holds exactly.
        EXPECT_EQ(bufA.getReadPointer(0)[i], encoded(3, i));
        EXPECT_EQ(bufA.getReadPointer(1)[i], encoded(0, i));
        EXPECT_EQ(bufB.getReadPointer(0)[i], encoded(2, i));
        EXPECT_EQ(bufB.getReadPointer(1)[i], encoded(1, i));
    }
    // Two filters rendered after one newBlock share a single drive of the device, and the second
    // takes its channels from the same block.
    EXPECT_EQ(controls.counters().drives, 1);
}

TEST_F(ReWireSystemTest, TheLoopAndTheTempoReachTheDriveInTicks)
{
    // 100 bpm: a quarter note lasts 0.6 s
    auto& edit = makeEdit("<EDIT><TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"100\" numerator=\"3\" "
                          "denominator=\"4\"/></TEMPOSEQUENCE></EDIT>");
    edit.setMarkIn(1.0);
    edit.setMarkOut(2.5);
    edit.setLoopPlayback(true);
    systemWithTestDevice();
    auto f = makeFilter(&edit);

    // The drive's start position comes from this time and not from the edit time given to render,
    // which stays 0.
    newBlock(edit, 0.7);
    SampleBuffer buf(2, 64);
    render(*f, buf, nullptr);
    const auto c = controls.counters();
    // In ticks, 1.0 s is 25600, 2.5 s is 64000 and the start at 0.7 s is 17920. Rounding is needed
    // because 0.6 has no exact binary value.
    EXPECT_EQ(c.lastLoopStart, std::llround(1.0 / 0.6 * 15360));
    EXPECT_EQ(c.lastLoopEnd, std::llround(2.5 / 0.6 * 15360));
    EXPECT_EQ(c.lastLoopOn, 1);
    EXPECT_EQ(c.lastTempo, 100000);
    EXPECT_EQ(c.lastNumerator, 3);
    EXPECT_EQ(c.lastDenominator, 4);
    EXPECT_EQ(c.lastStartPosition, std::llround(0.7 / 0.6 * 15360));

    // a render turns the loop off
    Renderer::setRenderingForTesting(true);
    // A new block makes the device be driven again, so the counters show the loop flag of the
    // render. The edit's own loop setting is still on.
    newBlock(edit, 0.7);
    render(*f, buf, nullptr);
    EXPECT_EQ(controls.counters().lastLoopOn, 0);
}

TEST_F(ReWireSystemTest, ShutDownClosesDevicesAndMayBeCalledAgainAfterARefusal)
{
    systemWithTestDevice();
    auto f = makeFilter(nullptr);
    controls.setPanelRunning(1);
    controls.setFaults(brwFaultRefuseClose);

    LogCapture log;
    // A refused close returns false and keeps both the system and its device open, so the call can
    // be repeated. The panel has been told to quit by then, and both log lines are written all the
    // same.
    EXPECT_FALSE(shutDownReWire());
    EXPECT_TRUE(log.has("ReWire - closing system"));
    EXPECT_TRUE(log.has("ReWire - done"));
    EXPECT_NE(ReWireSystem::getInstanceIfOpen(), nullptr);
    EXPECT_EQ(controls.counters().panelQuits, 1);
    EXPECT_EQ(controls.counters().openDevices, 1);

    controls.setFaults(0);
    // Succeeds although the filter is still alive, and closes the device it was using.
    EXPECT_TRUE(shutDownReWire());
    EXPECT_EQ(ReWireSystem::getInstanceIfOpen(), nullptr);
    EXPECT_EQ(controls.counters().openDevices, 0);
    EXPECT_EQ(controls.counters().isOpen, 0);
    // With nothing open, shutting down counts as a success.
    EXPECT_TRUE(shutDownReWire());
}
