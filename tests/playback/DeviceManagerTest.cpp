/*
 * Checks how the device manager opens an audio device, splits its channels into wave inputs and
 * outputs, stores settings, hands over playback graphs and reports failures. Most tests describe
 * hardware to a scripted backend, store settings, and then call manager(), which starts the
 * manager on them, so devices, faults and factories have to be in place before that call. Audio
 * blocks and timer time are advanced by the test itself through pumpBlocks and pump.advance; the
 * ALSA test instead waits for real callbacks. Settings outlive resetForTesting, which lets a test
 * look at a second start. Pointers to wave devices go stale when a channel change or another
 * device rebuilds the list, so they are fetched again after such a step.
 */
#include "tests/playback/DeviceTestSupport.h"

#include "midi/MidiInputDevice.h"
#include "midi/MidiOutputDevice.h"
#include "model/Edit.h"
#include "platform/audio/AlsaAudioBackend.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/model/EditTestSupport.h"
#include "library/core/PropertiesFile.h"
#include "ui/MainWindow.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertyRows.h"
#include "ui/PropertySet.h"
#include "tests/support/WaitLimit.h"

#include <chrono>
#include <condition_variable>
#include <stdexcept>

using namespace devicetest;
using VOKA::String;

namespace
{
/** Notes what the settings say while the device is being set up, and can
    make that setup throw. */
class GuardWatchingBackend : public pa::HeadlessBackend
{
public:
    pa::Status setBufferFrameSize(pa::DeviceId device, pa::Direction direction, int frames) override
    {
        // Noted before the throw, so a setup that fails still leaves its entry in seen.
        seen.emplace_back(getAppSetting("waveDevice").toCString(), getAppSetting("deadMansPedal").toCString());
        if (throwOnSetup)
            throw std::runtime_error("driver crashed");
        return HeadlessBackend::setBufferFrameSize(device, direction, frames);
    }
    // One pair for each setup call: the waveDevice setting first, the deadMansPedal setting
    // second.
    std::vector<std::pair<std::string, std::string>> seen;
    bool throwOnSetup = false;
};

// Swaps the watching backend in through the virtual backend(), so the tests below use the same
// addDevice and manager steps as the others and can set throwOnSetup before the device opens.
class GuardTest : public DeviceTest
{
protected:
    pa::HeadlessBackend& backend() override { return guarded; }
    GuardWatchingBackend guarded;
};

/** A hardware device whose channel names the test chooses. */
class NamedChannelsDevice : public VOKA::AudioIODevice
{
public:
    NamedChannelsDevice(const String& name, VOKA::StringArray ins, VOKA::StringArray outs)
        : AudioIODevice(name), inputs(std::move(ins)), outputs(std::move(outs))
    {}
    VOKA::StringArray getInputChannelNames() override { return inputs; }
    VOKA::StringArray getOutputChannelNames() override { return outputs; }
    VOKA::StringArray inputs, outputs;
};

// Keeps the order of the list, so a name's place in it is the index of its channel.
VOKA::StringArray names(std::initializer_list<const char*> list)
{
    VOKA::StringArray a;
    for (auto* s : list)
        a.add(s);
    return a;
}

/** Counts renders; deletion and releases are reported to the test. */
class WatchedNode : public SineNode
{
public:
    // Both pointers are optional and belong to the test. They have to outlive the node, because
    // the destructor writes through deletedFlag, often well after the node was handed over.
    explicit WatchedNode(bool* deletedFlag = nullptr, int* releaseCount = nullptr)
        : deleted(deletedFlag), releaseCounter(releaseCount)
    {}
    void releaseResources() override
    {
        if (releaseCounter != nullptr)
            ++*releaseCounter;
    }
    ~WatchedNode() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }
    // Removes nothing and reports true; the arguments are kept so that a test can see what the
    // manager asked for.
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override
    {
        purgedAudio = keepAudio;
        purgedMidi = keepMidi;
        return true;
    }
    // Notes the arguments, then lets SineNode prepare itself as usual.
    void prepareToPlay(double start, double rate, int blockSize) override
    {
        preparedAt = start;
        preparedBlockSize = blockSize;
        SineNode::prepareToPlay(start, rate, blockSize);
    }
    bool* deleted;
    int* releaseCounter;
    // The starting values are the opposite of what the handover test expects, so a purge that is
    // not called at all fails there as well.
    bool purgedAudio = false, purgedMidi = true;
    // Negative, so it cannot pass for the play head position of 2.5 used in the handover test.
    double preparedAt = -1.0;
    int preparedBlockSize = 0;
};
} // namespace

//==============================================================================
TEST_F(DeviceTest, OpensTheOnlyDeviceOrTheSecondOfSeveral)
{
    addDevice("First");
    manager();
    EXPECT_EQ(DeviceManager::getInstance()->getWaveDeviceName(), String("First"));
    EXPECT_EQ(getAppSetting("waveDevice"), String("First"));
    EXPECT_TRUE(audio().isRunning());

    // The first start stored "First" as the chosen device. With the manager gone and the setting
    // removed, the next start has to pick for itself among three devices, and it takes the second.
    DeviceManager::resetForTesting();
    setAppSetting("waveDevice", String());
    removeAppSetting("waveDevice");
    addDevice("Second");
    addDevice("Third");
    manager();
    EXPECT_EQ(DeviceManager::getInstance()->getWaveDeviceName(), String("Second"));
}

TEST_F(DeviceTest, ANameThatIsNotPresentOpensNothing)
{
    addDevice("Card");
    auto& dm = manager();
    dm.setWaveDevice("Gone");
    EXPECT_EQ(dm.getAudioDevice(), nullptr);
    EXPECT_EQ(getAppSetting("waveDevice"), String("<none>"));
    EXPECT_EQ(dm.getNumOutputDevices(), 0);
}

TEST_F(GuardTest, TheCrashGuardIsHeldOnlyWhileTheDeviceOpens)
{
    addDevice("Card");
    manager();
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(guarded.seen.empty());
    const std::string expected = "The last time Brevalune was started, the audio device \"Card\" failed to start "
                                 "properly, and has been disabled.\n\nUse the settings panel to re-enable it.";
    for (auto& [device, pedal] : guarded.seen)
    {
        EXPECT_EQ(device, "<none>");
        EXPECT_EQ(pedal, expected);
    }
    EXPECT_EQ(getAppSetting("waveDevice"), String("Card"));
    EXPECT_EQ(getAppSetting("deadMansPedal"), String());
}

// The exception must not leave the manager: it is logged and turned into the text "internal
// error", which is shown once by itself and once as the reason the open failed. The warning in
// deadMansPedal is emptied on this path too, since the program survived.
TEST_F(GuardTest, AThrowingOpenIsAnInternalError)
{
    addDevice("Card");
    guarded.throwOnSetup = true;
    manager();
    EXPECT_TRUE(log.containsStart("! exception: playback/DeviceManager"));
    EXPECT_EQ(DeviceManager::getShownErrors().join("|"),
              String("internal error|Error opening audio device:\n\ninternal error"));
    EXPECT_FALSE(audio().isRunning());
    EXPECT_EQ(getAppSetting("deadMansPedal"), String());
}

TEST_F(DeviceTest, AnOpenErrorIsShownWithItsText)
{
    addDevice("Card");
    headless.setFault(pa::HeadlessBackend::Call::setBufferSize, pa::status::hardware);
    manager();
    const auto shown = DeviceManager::getShownErrors();
    ASSERT_GE(shown.size(), 1);
    // Only the start of the last message is compared, so whatever follows the reason is left open.
    EXPECT_TRUE(shown[shown.size() - 1].startsWith("Error opening audio device:\n\ncan't set the buffer size"))
        << shown[shown.size() - 1];

    // Starting after the failed open answers the device's own error.
    EXPECT_TRUE(audio().startDevice(0.0).isNotEmpty());
}

//==============================================================================
TEST(StereoPairNames, AreBuiltFromTheCommonPart)
{
    // Each row holds the two channel names and the expected pair name. "Out (1)" and "Out (2)"
    // share "Out (" and ")", which appear once around "1 + 2". Names that differ from their first
    // letter, such as "Output 9" and "Input 10", are joined whole. An empty second name still gets
    // the " + ".
    const char* cases[][3] = {
        { "Out (1)", "Out (2)", "Out (1 + 2)" },
        { "Output 1", "Output 2", "Output 1 + 2" },
        { "Left", "Right", "Left + Right" },
        { "Out (1)", "In (2)", "Out (1) + In (2)" },
        { "Output 9", "Input 10", "Output 9 + Input 10" },
        { "output 5", "", "output 5 + " },
    };
    for (auto& c : cases)
        EXPECT_EQ(BrevaluneAudioDevice::makeStereoPairName(c[0], c[1]), String(c[2])) << c[0] << " / " << c[1];
}

TEST_F(DeviceTest, WaveDevicesArePerChannelPair)
{
    addDevice("Card", { 5 }, { 2 });
    // Channel strings read from the right, so the last digit is channel 0 or pair 0. "10" in
    // monoChansOut therefore makes pair 1, channels 2 and 3, mono and leaves pair 0 stereo. Five
    // channels make a third pair whose second channel does not exist.
    setAppSetting("audiosettings_Card", "<AUDIODEVICE outEnabled=\"11111\" monoChansOut=\"10\"/>");
    manager();
    auto& a = audio();

    ASSERT_EQ(a.getNumWaveOutputs(), 4);
    struct Expected
    {
        // A mono output has -1 as its right channel, while the last pair keeps 5, one past the
        // last real channel.
        const char* name;
        int left, right;
    } expected[] = { { "output 1 + 2", 0, 1 }, { "output 3", 2, -1 }, { "output 4", 3, -1 }, { "output 5 + ", 4, 5 } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(a.getWaveOutput(i)->getName(), String(expected[i].name));
        EXPECT_EQ(a.getWaveOutput(i)->getLeftChannel(), expected[i].left);
        EXPECT_EQ(a.getWaveOutput(i)->getRightChannel(), expected[i].right);
        EXPECT_TRUE(a.getWaveOutput(i)->isEnabled());
    }
    EXPECT_TRUE(log.contains("created stereo wave out: output 1 + 2 (enabled)"));
    EXPECT_TRUE(log.contains("created mono wave out: output 3 (enabled)"));
    EXPECT_TRUE(log.contains("created stereo wave in: input 1 + 2 (enabled)"));

    // The absent second channel of the last pair is skipped when blocks run.
    ASSERT_EQ(a.startDevice(0.0), "");
    a.getWaveOutput(3)->setPlaybackGraph(new SineNode());
    a.getWaveOutput(3)->prepareToPlay(44100.0, 32);
    ChannelTables t(32);
    // Only channel 4 is given a buffer, so the output has to render its left side while channel 5
    // is missing.
    t.enableOutput(4, 9.0f);
    t.process(a);
    EXPECT_EQ(t.outStore[4][3], SineNode::sample(3, 441.0, 44100.0));
}

TEST_F(DeviceTest, DefaultAliasesAreShortAndDistinct)
{
    // The number in "Line In 3" is dropped and the bracketed part stays, even though the result is
    // longer than 20 characters. A name of exactly 20 characters is kept whole, a plain one of 30
    // is cut to its first 20, and "- Left Channel" goes together with its dash.
    struct Case
    {
        const char* name;
        const char* alias;
    } cases[] = {
        { "Line In 3 (Analog Input Channels)", "Line In (Analog Input Channels)" },
        { "Twenty characters!!!", "Twenty characters!!!" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJKLMNOPQRST" },
        { "Microphone Input - Left Channel", "Microphone Input" },
    };
    for (auto& c : cases)
    {
        WaveInputDevice in(c.name, 0, 1);
        in.makeDefaultAlias();
        EXPECT_EQ(in.getAlias(), String(c.alias)) << c.name;
    }

    // Two inputs that shorten alike: the later one falls back to its name.
    addDevice("Card", { 2 }, { 4 });
    // Set before manager(), because the hardware object that supplies the channel names is made
    // while the device opens.
    BrevaluneAudioDevice::hardwareFactoryForTesting() = [](const String& name) {
        return std::make_unique<NamedChannelsDevice>(
            name, names({ "Studio Microphone Left", "x", "Studio Microphone Right", "y" }), names({ "a", "b" }));
    };
    // "11" makes both input pairs mono, which gives four inputs whose indices match the name list:
    // 0 is the left microphone and 2 the right one.
    setAppSetting("audiosettings_Card", "<AUDIODEVICE inEnabled=\"1111\" monoChansIn=\"11\"/>");
    manager();
    auto& a = audio();
    ASSERT_EQ(a.getNumWaveInputs(), 4);
    // Input 2 holds the short alias and input 0 keeps its full name, so the higher index is the
    // one that gets the short form when two clash.
    EXPECT_EQ(a.getWaveInput(2)->getAlias(), String("Studio Microphone"));
    EXPECT_EQ(a.getWaveInput(0)->getAlias(), String("Studio Microphone Left"));
}

//==============================================================================
TEST_F(DeviceTest, TheWatchdogWaitsForTheFirstCallback)
{
    addDevice("Card");
    manager();
    ASSERT_EQ(audio().startDevice(0.0), "");
    // No block has been pumped since the start, so the watchdog has no last callback to measure
    // from and must stay quiet however long this takes.
    pump.advance(10000);
    EXPECT_FALSE(log.containsStart("! Output device"));
    EXPECT_TRUE(audio().isRunning());
}

// Follows a running device through its disappearance: silence for a while, then a log entry, and
// only after a second look the stop, the message and the end of the transport's playback.
TEST_F(DeviceTest, TheWatchdogStopsADeviceThatStoppedCallingBack)
{
    const auto id = addDevice("Card");
    auto edit = edittest::makeEdit();
    edit->updateLength();
    auto& transport = *TransportControl::getInstance();
    transport.setEdit(edit.get());
    manager();
    auto& dm = *DeviceManager::getInstance();
    dm.startPlaying(0.0);
    ASSERT_TRUE(dm.isPlaying());
    // These blocks give the watchdog its first callback; without one it would go on waiting, as
    // the test above shows.
    pumpBlocks(3);
    transport.play();
    ASSERT_TRUE(transport.isPlaying());
    // the transport's first ticks build the graphs and play them
    pump.advance(300);
    pumpBlocks(3);
    ASSERT_TRUE(transport.isPlaying());
    ASSERT_TRUE(dm.isPlaying());

    // Taking the device out of the backend ends the callbacks without telling the manager.
    headless.removeDevice(id);
    pump.advance(4000);
    EXPECT_FALSE(log.contains("! Output device has stopped calling back"));
    // The log entry must be missing after 4000 and present by 4600. Advancing in steps of 100 and
    // leaving at the first sight of it keeps the later check, that no error is shown yet, close to
    // the moment of detection.
    for (int i = 0; i < 6 && !log.contains("! Output device has stopped calling back"); ++i)
        pump.advance(100);
    EXPECT_TRUE(log.contains("! Output device has stopped calling back"));
    EXPECT_TRUE(DeviceManager::getShownErrors().isEmpty()); // it looks again first

    // The second look falls within this time; it finds the device still silent and stops
    // everything.
    pump.advance(300);
    EXPECT_FALSE(audio().isRunning());
    EXPECT_FALSE(transport.isPlaying());
    EXPECT_EQ(DeviceManager::getShownErrors().join("|"), String("The audio playout device has unexpectedly stopped.."));
}

TEST_F(DeviceTest, TheWatchdogNoticesADeviceThatClosed)
{
    addDevice("Card");
    manager();
    ASSERT_EQ(audio().startDevice(0.0), "");
    pumpBlocks(2);
    // Closes the hardware behind the audio device's back. This is noticed within 600, much sooner
    // than missing callbacks, and has its own log text, though the user sees the same message.
    audio().getHardware()->close();
    pump.advance(600);
    EXPECT_TRUE(log.contains("! Output device has stopped unexpectedly"));
    EXPECT_FALSE(audio().isRunning());
    EXPECT_EQ(DeviceManager::getShownErrors().join("|"), String("The audio playout device has unexpectedly stopped.."));
}

//==============================================================================
TEST_F(DeviceTest, SettingsAreStoredPerDevice)
{
    addDevice("Card", { 2 }, { 2 });
    manager();
    // The manager is shut down first, so what is read below is what a later start would find.
    DeviceManager::resetForTesting();
    auto e = edittest::parse(getAppSetting("audiosettings_Card"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getTagName(), String("AUDIODEVICE"));
    EXPECT_EQ(e->getAttribute("outEnabled"), String("11"));
    EXPECT_EQ(e->getAttribute("inEnabled"), String("11"));
    // Having no mono pairs is still written, as an attribute with an empty value, so its presence
    // is checked apart from its text.
    EXPECT_TRUE(e->hasAttribute("monoChansOut"));
    EXPECT_EQ(e->getAttribute("monoChansOut"), String());
    EXPECT_EQ(e->getAttribute("monoChansIn"), String());
    EXPECT_DOUBLE_EQ(e->getAttributeDouble("sampleRate"), 44100.0);

    // A latency of zero or less cannot be used, so the device falls back to 50 ms.
    for (const char* stored : { "0", "-3" })
    {
        setAppSetting("audiosettings_Other", String("<AUDIODEVICE latencyMs=\"") + stored + "\"/>");
        BrevaluneAudioDevice other("Other");
        EXPECT_EQ(other.getLatencyMs(), 50.0);
    }
}

TEST_F(DeviceTest, ChannelChangesEvenOutStereoPairsBeforeTheRestart)
{
    addDevice("Card", { 4 }, { 4 });
    // Read from the right: output channels 0 and 1 are on, input pair 1 is mono, and of the inputs
    // only channel 3 is on.
    setAppSetting("audiosettings_Card", "<AUDIODEVICE outEnabled=\"11\" monoChansIn=\"10\" inEnabled=\"1000\"/>");
    manager();
    auto& a = audio();

    // Opening the device in manager() may have logged the same line, so the log is emptied to
    // leave just the restart.
    log.clear();
    // Only channel 3 is asked for; -1 stands for no second channel. Output pair 1 is stereo, so
    // channel 2 is switched on with it and "0011" becomes "1111" rather than "1011".
    a.setOutputChannelsEnabled(3, -1, true);
    EXPECT_TRUE(log.containsStart("opening device:"));
    EXPECT_EQ(a.getOutputChannelsEnabled().toBinaryString(), String("1111"));
    EXPECT_TRUE(a.getWaveOutput(1)->isEnabled());

    // Mono pair 1 of the inputs with only its second channel on, made stereo.
    a.setInputStereoPair(2, true);
    // Channel 3 was on and channel 2 off. As a stereo pair they must agree, so "1000" becomes
    // "1100". The pair can then be asked about through either of its channels, 2 or 3.
    EXPECT_EQ(a.getInputChannelsEnabled().toBinaryString(), String("1100"));
    EXPECT_TRUE(a.isInputStereoPair(3));

    log.clear();
    // Differences this small, 0.0005 ms here and 4 Hz below, count as no change and must not
    // interrupt the audio with a restart.
    a.setLatencyMs(a.getLatencyMs() + 0.0005);
    EXPECT_FALSE(log.containsStart("opening device:"));
    a.setSampleRate(a.getSampleRate() + 4.0);
    EXPECT_FALSE(log.containsStart("opening device:"));
}

TEST_F(DeviceTest, LatencyTextsAndNearestSizes)
{
    addDevice("Card", { 2 }, { 2 }, { { 64.0, 128.0 } }, 64);
    setAppSetting("audiosettings_Card", "<AUDIODEVICE sampleRate=\"44100\" latencyMs=\"1.4\"/>");
    manager();
    auto& a = audio();
    // 512 samples at 44.1 per millisecond last 11.6 ms.
    EXPECT_EQ(a.getLatencyText(512), String("512 samples  (11.6 millisecs)"));

    BrevaluneAudioDevice unopened("Nothing");
    // A device that was not opened has no hardware to ask, so it answers 512 samples and offers no
    // property rows.
    EXPECT_EQ(unopened.getBufferSize(), 512);
    EXPECT_EQ(unopened.getPropertyList(VOKA::Array<Selectable*>()).getNumProperties(), 0);
}

TEST_F(DeviceTest, TheNearestBufferSizeBreaksTiesUpwards)
{
    pa::DeviceScript s;
    s.name = "Card";
    s.inputStreams = { 2 };
    s.outputStreams = { 2 };
    s.bufferSizeRanges = { { 64.0, 128.0 } };
    // At 32000 Hz a millisecond is exactly 32 samples, so the sizes fall on whole milliseconds and
    // the ties below are exact instead of depending on rounding.
    s.sampleRateRanges = { { 32000.0, 32000.0 } };
    s.sampleRate = 32000.0;
    s.bufferSize = 64;
    headless.addDevice(s);
    setAppSetting("audiosettings_Card", "<AUDIODEVICE sampleRate=\"32000\" latencyMs=\"2\"/>");
    manager();
    auto& a = audio();
    ASSERT_EQ(a.getSampleRate(), 32000.0);
    ASSERT_EQ(a.getLatencyTexts().size(), 3); // 64, 96, 128 samples: 2, 3, 4 ms
    // 2.5 ms lies midway between 64 samples (2 ms) and 96 (3 ms), and the larger size wins, index
    // 1. In the same way 3.5 gives index 2. A latency below the smallest size gives index 0.
    EXPECT_EQ(a.getNearestBufferSizeIndex(2.5), 1);
    EXPECT_EQ(a.getNearestBufferSizeIndex(3.5), 2);
    EXPECT_EQ(a.getNearestBufferSizeIndex(0.0), 0);
}

TEST_F(DeviceTest, AnUnusableHardwareRateIsRecordedAs44100)
{
    pa::DeviceScript s;
    s.name = "Card";
    s.outputStreams = { 2 };
    s.sampleRateRanges = { { 16000.0, 16000.0 } };
    s.sampleRate = 16000.0;
    headless.addDevice(s);
    manager();
    // The hardware offers nothing but 16000 Hz, yet the device answers 44100.
    EXPECT_EQ(audio().getSampleRate(), 44100.0);
}

TEST_F(DeviceTest, PropertyRowsOfTheAudioDevice)
{
    // The two passes differ in the range of buffer sizes. Up to 640 samples the latency row is a
    // list to choose from; up to 4096 it becomes a number row.
    for (bool manySizes : { false, true })
    {
        // The device of the first pass is still in the backend during the second, so each pass
        // restarts the manager and names its own device instead of relying on the default choice.
        DeviceManager::resetForTesting();
        const std::string name = manySizes ? "Many" : "Few";
        addDevice(name, { 2 }, { 2 }, { { 64.0, manySizes ? 4096.0 : 640.0 } });
        DeviceManager::getInstance()->initialise();
        DeviceManager::getInstance()->setWaveDevice(name.c_str());
        auto& a = audio();
        ASSERT_EQ(a.getName(), String(name.c_str()));

        VOKA::Array<Selectable*> items;
        items.add(&a);
        const PropertySet set = a.getPropertyList(items);
        ASSERT_EQ(set.getNumProperties(), 3);

        auto rate = set.getProperty(0);
        EXPECT_EQ(set.getPropertyName(0), String("sample rate"));
        ASSERT_NE(dynamic_cast<ChoicePropertyComponent*>(rate.get()), nullptr);
        // Checks three grid values at once: with x and y both 0 the sum is the width alone, 12.
        EXPECT_EQ(rate->getGridX() * 1000 + rate->getGridY() * 100 + rate->getGridWidth(), 12);
        EXPECT_EQ(a.getPropertyValue("sample rate"), String("44100 Hz"));

        auto latency = set.getProperty(1);
        EXPECT_EQ(set.getPropertyName(1), String("latency"));
        EXPECT_EQ(latency->getGridY(), 1);
        if (manySizes)
        {
            ASSERT_NE(dynamic_cast<NumberPropertyComponent*>(latency.get()), nullptr);
            EXPECT_EQ(latency->getGridWidth(), 24);
            const int size = a.getBufferSize();
            // In number mode the value is the latency in milliseconds, at 44.1 samples each,
            // followed by the readable text for that size in double quotes.
            EXPECT_EQ(a.getPropertyValue("latency"), String(size / 44.1, 0) + "\"" + a.getLatencyText(size) + "\"");
        }
        else
        {
            ASSERT_NE(dynamic_cast<ChoicePropertyComponent*>(latency.get()), nullptr);
            EXPECT_EQ(latency->getGridWidth(), 12);
            EXPECT_EQ(a.getPropertyValue("latency"), a.getLatencyText(a.getBufferSize()));
        }

        auto restart = set.getProperty(2);
        EXPECT_EQ(set.getPropertyName(2), String("restart device"));
        EXPECT_EQ(restart->getGridX(), 24);
        EXPECT_EQ(restart->getGridWidth(), 8);
        EXPECT_EQ(a.getPropertyValue("restart device"), String("restart device"));
    }

    // A latency chosen from the list restarts at that size.
    auto& a = audio();
    const int before = a.getBufferSize();
    a.setPropertyValue("latency", String(256 / 44.1, 0));
    EXPECT_EQ(a.getBufferSize(), before); // number mode: only stored until released
    // The " release" suffix marks the end of a drag and applies the value: 256 samples, about 5.8
    // ms. Without it each movement would reopen the device.
    a.setPropertyValue("latency", String(256 / 44.1, 0) + " release");
    EXPECT_EQ(a.getBufferSize(), 256);
}

TEST_F(DeviceTest, PropertyRowsOfAWaveOutput)
{
    addDevice("Card");
    manager();
    auto& out = *audio().getWaveOutput(0);
    VOKA::Array<Selectable*> items;
    items.add(&out);
    const PropertySet set = out.getPropertyList(items);
    ASSERT_EQ(set.getNumProperties(), 3);
    // Row name and tip text, in the order the rows appear. A tip can carry a "$" and a further key
    // after its text, as the dithering one does, and getTipText returns it with that part.
    const char* expected[][2] = {
        { "treat as stereo channel pair", "whether this output uses two channels as stereo, or just one mono channel" },
        { "dithering enabled", "whether the output from this device should be dithered$waveoutdither" },
        { "left/right reversed", "flips the output to the left/right channels" },
    };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(set.getPropertyName(i), String(expected[i][0]));
        EXPECT_EQ(set.getProperty(i)->getTipText(), String(expected[i][1]));
        EXPECT_EQ(set.getProperty(i)->getGridY(), i);
        EXPECT_EQ(set.getProperty(i)->getGridWidth(), 10);
    }
    EXPECT_EQ(out.getPropertyValue("treat as stereo channel pair"), String("1"));
    EXPECT_EQ(out.getPropertyValue("dithering enabled"), String("0"));

    out.setPropertyValue("dithering enabled", "1");
    // The setting is stored under the output's own name, here the name of the joined pair.
    EXPECT_TRUE(getAppSetting("waveout_output 1 + 2").contains("dithering=\"1\""));

    // Splitting the pair rebuilds the devices: two mono outputs.
    out.setPropertyValue("treat as stereo channel pair", "0");
    // The output that was split has been replaced by now, so from here on the outputs are fetched
    // from the audio device and the reference taken above is no longer used.
    ASSERT_EQ(audio().getNumWaveOutputs(), 2);
    EXPECT_EQ(audio().getWaveOutput(1)->getPropertyValue("treat as stereo channel pair"), String("0"));
    // Joining works from the second half of the pair too, and brings back one output on both
    // channels.
    audio().getWaveOutput(1)->setPropertyValue("treat as stereo channel pair", "1");
    ASSERT_EQ(audio().getNumWaveOutputs(), 1);
    EXPECT_EQ(audio().getWaveOutput(0)->getName(), String("output 1 + 2"));
    // The joined output has its former name again, and with it the dithering that was stored under
    // that name.
    EXPECT_TRUE(audio().getWaveOutput(0)->isDitheringEnabled());
}

//==============================================================================
TEST_F(DeviceTest, BlockSizesWithAndWithoutADevice)
{
    auto& dm = manager();
    EXPECT_EQ(dm.getAudioDevice(), nullptr);
    // With no device there is still a usable block size and rate, 16 samples and 44100 Hz, so
    // callers need no special case. Starting playback shows an error instead.
    EXPECT_EQ(dm.getBlockSize(), 16);
    EXPECT_EQ(dm.getSampleRate(), 44100.0);
    dm.startPlaying(0.0);
    EXPECT_EQ(DeviceManager::getShownErrors().join("|"),
              String("no audio device is selected!\n\nplease enable a device on the settings page"));
}

TEST_F(DeviceTest, StartingADeviceThatIsNotRunningRestartsItFirst)
{
    addDevice("Card");
    headless.setFault(pa::HeadlessBackend::Call::setBufferSize, pa::status::hardware);
    auto& dm = manager();
    ASSERT_FALSE(audio().isRunning());
    headless.clearFaults();

    // The fault left the device closed. The first call only reopens it and returns without
    // playing; it takes a second call, on a device that is now running, to start playback.
    dm.startPlaying(0.0);
    EXPECT_FALSE(dm.isPlaying());
    EXPECT_TRUE(audio().isRunning());
    dm.startPlaying(0.0);
    EXPECT_TRUE(dm.isPlaying());
    dm.stopPlayingAndRecording();
    EXPECT_FALSE(dm.isPlaying());
}

TEST_F(DeviceTest, OutputsAreFoundByNameDefaultAndId)
{
    // Four output channels make two stereo outputs, which with the one MIDI destination gives
    // three output devices.
    addDevice("Card", { 4 });
    platform::midi::VirtualBackend midi;
    midi.addDestination("Synth");
    midi.addSource("Keys");
    // The MIDI backend is a local object, so the previous one is kept and put back at the end.
    auto* previousMidi = platform::midi::setBackend(&midi);
    {
        // The manager is replaced between the two blocks; the scopes keep a reference to the old
        // one from being used afterwards.
        auto& dm = manager();
        ASSERT_EQ(dm.getNumMidiOutputs(), 1);
        ASSERT_EQ(dm.getNumOutputDevices(), 3);

        EXPECT_EQ(dm.findOutputDevice("output 3 + 4"), dm.getWaveOutput(1));
        EXPECT_EQ(dm.findOutputDevice("Synth"), dm.getMidiOutput(0));
        EXPECT_EQ(dm.findOutputDevice("(default audio output)"), dm.getWaveOutput(0));
        EXPECT_EQ(dm.findOutputDevice("nothing"), nullptr);
        // The very first start enabled the first MIDI devices.
        EXPECT_TRUE(dm.getMidiOutput(0)->isEnabled());
        EXPECT_TRUE(dm.getMidiInput(0)->isEnabled());
        EXPECT_EQ(dm.findOutputDevice("(default midi output)"), dm.getMidiOutput(0));

        // Each output must be found again by its own id, which fails if two outputs share one.
        for (int i = 0; i < dm.getNumOutputDevices(); ++i)
            EXPECT_EQ(dm.findOutputDeviceById(dm.getOutputDevice(i)->getDeviceId()), dm.getOutputDevice(i));
        // A MIDI id is the hash of the port name followed by "midi"; a wave id is the hash of the
        // output name followed by the audio device's name.
        EXPECT_EQ(dm.getMidiOutput(0)->getDeviceId(), String::toHex(String("Synthmidi").hashCode()));
        EXPECT_EQ(dm.getWaveOutput(0)->getDeviceId(), String::toHex(String("output 1 + 2Card").hashCode()));

        dm.getMidiOutput(0)->setEnabled(false);
        dm.getMidiInput(0)->setEnabled(false);
        // With the only MIDI output switched off there is nothing left to be the default, so the
        // name "(default midi output)" finds no device.
        dm.checkDefaultDevices();
        EXPECT_EQ(dm.findOutputDevice("(default midi output)"), nullptr);
    }
    DeviceManager::resetForTesting();
    {
        // Later starts enable nothing by themselves.
        auto& dm = manager();
        EXPECT_FALSE(dm.getMidiOutput(0)->isEnabled());
        EXPECT_FALSE(dm.getMidiInput(0)->isEnabled());
    }
    // The manager goes first, while the backend its MIDI devices came from is still installed and
    // alive.
    DeviceManager::resetForTesting();
    platform::midi::setBackend(previousMidi);
}

TEST_F(DeviceTest, TheDefaultMovesToTheLowestEnabledOutput)
{
    addDevice("Card", { 6 });
    // Read from the right, channels 0 and 1 are off and 2 to 5 are on, so output 0 is disabled
    // while outputs 1 and 2 are enabled.
    setAppSetting("audiosettings_Card", "<AUDIODEVICE outEnabled=\"111100\"/>");
    auto& dm = manager();
    EXPECT_EQ(dm.getDefaultWaveOutput(), dm.getWaveOutput(1));
    // The default is stored under a key that contains the audio device's name, so each audio
    // device keeps its own.
    EXPECT_EQ(getAppSettingInt("defaultWaveDevice_Card", -1), 1);

    dm.setDefaultWaveOutput(2);
    EXPECT_EQ(getAppSettingInt("defaultWaveDevice_Card", -1), 2);
    // Switching the default off moves it back to output 1, the lowest one still enabled, and the
    // stored index follows.
    dm.getWaveOutput(2)->setEnabled(false);
    EXPECT_EQ(dm.getDefaultWaveOutput(), dm.getWaveOutput(1));
    EXPECT_EQ(getAppSettingInt("defaultWaveDevice_Card", -1), 1);
}

TEST_F(DeviceTest, GraphsAreHandedOverPreparedAndReleased)
{
    addDevice("Card", { 4 });
    auto& dm = manager();
    // A position other than zero shows that the graph is prepared for where the play head stands,
    // not for the start.
    PlayHead::getInstance()->setPosition(2.5);

    // The manager owns a graph from the moment it is passed in, whether or not a device takes it.
    // These flags show when each one is deleted.
    bool firstDeleted = false, secondDeleted = false, refusedDeleted = false;
    int firstReleases = 0;
    auto* first = new WatchedNode(&firstDeleted, &firstReleases);
    // A null device means the default output, which is output 0 here: the next graph, given to
    // output 0 by name, replaces this one. Before use the graph is told to keep its audio and drop
    // its MIDI, and is prepared with the manager's block size.
    dm.setPlaybackGraph(nullptr, first, false);
    EXPECT_TRUE(first->purgedAudio);
    EXPECT_FALSE(first->purgedMidi);
    EXPECT_EQ(first->preparedAt, PlayHead::getInstance()->getPosition());
    EXPECT_EQ(first->preparedBlockSize, dm.getBlockSize());

    // Replacing a graph releases the old one exactly once and deletes it before the call returns.
    dm.setPlaybackGraph(dm.getWaveOutput(0), new WatchedNode(&secondDeleted), false);
    EXPECT_TRUE(firstDeleted);
    EXPECT_EQ(firstReleases, 1);
    EXPECT_FALSE(secondDeleted);

    // A disabled device takes no graph.
    dm.setPlaybackGraph(dm.getWaveOutput(1), new WatchedNode(&refusedDeleted), false);
    EXPECT_TRUE(refusedDeleted);
    EXPECT_FALSE(dm.getWaveOutput(1)->hasPlaybackGraph());

    // Nor does a device that is gone.
    bool orphanDeleted = false;
    auto* gone = new WaveOutputDevice("gone", 0, 1);
    // Set so that a refusal could not be put down to the device being disabled.
    gone->setEnabledFlag(true);
    delete gone;
    // The pointer no longer leads to a device, so the manager may only compare it with those in
    // its list. It must not read through it, and it still has to delete the graph.
    dm.setPlaybackGraph(gone, new WatchedNode(&orphanDeleted), false);
    EXPECT_TRUE(orphanDeleted);

    // Rebuilding the devices deletes the graphs they hold.
    dm.getWaveOutput(1)->setEnabled(true);
    EXPECT_TRUE(secondDeleted);
}

TEST_F(DeviceTest, AWaveOutputsIdDependsOnTheAudioDevice)
{
    // Both cards have an output called "output 1 + 2". Mixing in the card's name keeps an edit
    // that stored the id of one from finding the other.
    addDevice("One");
    addDevice("Two");
    auto& dm = manager();
    dm.setWaveDevice("One");
    // Kept as a copy, because choosing another device replaces the output it came from.
    const String idOne = dm.getWaveOutput(0)->getDeviceId();
    dm.setWaveDevice("Two");
    ASSERT_EQ(dm.getWaveOutput(0)->getName(), String("output 1 + 2"));
    EXPECT_NE(dm.getWaveOutput(0)->getDeviceId(), idOne);

    // The two differ only in their second argument, which plays no part in the id.
    MidiOutputDevice a("Port", 0), b("Port", 3);
    EXPECT_EQ(a.getDeviceId(), b.getDeviceId());
}

//==============================================================================
TEST_F(DeviceTest, InputAliasesTargetsAndPanelPositions)
{
    MainWindow window;
    WaveInputDevice in("Line In", 0, 1);
    in.makeDefaultAlias();

    in.setAlias("Vocals");
    EXPECT_EQ(in.getAlias(), String("Vocals"));
    EXPECT_EQ(getAppSetting("Wave Audio Inputin_Line In_alias"), String("Vocals"));
    // An alias equal to the device's own name counts as none, so the stored entry is removed
    // instead of repeating the name.
    in.setAlias("Line In");
    EXPECT_EQ(in.getAlias(), String("Line In"));
    EXPECT_FALSE(getAppSettingsFile().containsKey("Wave Audio Inputin_Line In_alias"));

    auto edit = edittest::makeEdit("<EDIT><TRACK/><TRACK/></EDIT>");
    ASSERT_EQ(edit->getNumTracks(), 2);
    in.setEnabledFlag(true);
    in.setPanelPosition(0.8);
    // The whole part of a position is the track index. 2.99 would mean track 2, which an edit of
    // two tracks lacks, so asking with that edit gives 1.99 and its last track.
    in.setTargetTrackPosition(nullptr, 2.99);
    EXPECT_EQ(in.getTargetTrack(edit.get()), edit->getTrack(1));
    EXPECT_DOUBLE_EQ(in.getTargetTrackPosition(edit.get()), 1.99);

    WaveInputDevice box("Box", 2, 3);
    box.setPanelPosition(0.5);
    const int marks = window.getNumEditChangeMarks();
    // Going from 0.5 to 0.8 connects the input to a track and marks the edit as changed once.
    // Moving on to 0.9 leaves it connected, so the position is stored but no further mark is
    // added.
    box.setPanelPosition(0.8);
    EXPECT_TRUE(box.isConnectedToTrack());
    EXPECT_EQ(window.getNumEditChangeMarks(), marks + 1);
    box.setPanelPosition(0.9);
    EXPECT_EQ(window.getNumEditChangeMarks(), marks + 1);
    // The position is stored with float precision: this is the float nearest to 0.9, written with
    // nine digits.
    EXPECT_EQ(getAppSetting("Wave Audio Inputin_Box_x"), String("0.899999976"));
}

TEST_F(DeviceTest, InputsFollowTheirTracksWhenTracksAreInsertedOrDeleted)
{
    addDevice("Card", { 2 }, { 6 });
    setAppSetting("audiosettings_Card", "<AUDIODEVICE inEnabled=\"111111\"/>");
    auto& dm = manager();
    ASSERT_EQ(dm.getNumWaveInputs(), 3);

    auto edit = edittest::makeEdit("<EDIT><TRACK/><TRACK/><TRACK/><TRACK/><TRACK/></EDIT>");
    ASSERT_EQ(edit->getNumTracks(), 5);
    auto* late = dm.getWaveInput(0);
    auto* early = dm.getWaveInput(1);
    auto* onDeleted = dm.getWaveInput(2);
    // One input beyond the track to be deleted, one before it and one on it. The whole part is the
    // track and the fraction the place within it, so a shift must change only the whole part.
    late->setTargetTrackPosition(edit.get(), 3.5);
    early->setTargetTrackPosition(edit.get(), 0.5);
    onDeleted->setTargetTrackPosition(edit.get(), 1.5);

    // With track 1 gone, 3.5 becomes 2.5 and 0.5 stays. The input on the deleted track stays at
    // 1.5 and so now belongs to the track that moved into its place.
    ASSERT_TRUE(edit->deleteTrack(edit->getTrack(1), false));
    EXPECT_DOUBLE_EQ(late->getTargetTrackPosition(edit.get()), 2.5);
    EXPECT_DOUBLE_EQ(early->getTargetTrackPosition(edit.get()), 0.5);
    EXPECT_DOUBLE_EQ(onDeleted->getTargetTrackPosition(edit.get()), 1.5);

    // Inserting at index 1 moves every input at or beyond it up by one. The input left at 1.5
    // therefore follows its new track to 2.5 and does not return to where it began.
    edit->insertNewTrack(1, nullptr);
    EXPECT_DOUBLE_EQ(late->getTargetTrackPosition(edit.get()), 3.5);
    EXPECT_DOUBLE_EQ(early->getTargetTrackPosition(edit.get()), 0.5);
    EXPECT_DOUBLE_EQ(onDeleted->getTargetTrackPosition(edit.get()), 2.5);
}

//==============================================================================
TEST_F(DeviceTest, TheAlsaNullDeviceRendersAGraphAndStops)
{
    pa::AlsaBackend alsa;
    alsa.addDeviceName("null");
    pa::setBackend(&alsa);

    // Blocks are rendered while the test waits, so the count is shared between threads and is
    // touched only with the mutex held.
    struct CountingNode : SineNode
    {
        std::mutex m;
        std::condition_variable cv;
        int renders = 0;
        void renderBlock(double t0, double t1, SampleBuffer* d, int s, int n, MidiMessageArray* mi, double o,
                         bool add) override
        {
            // Rendering is finished before the lock is taken, so the mutex covers no more than the
            // count.
            SineNode::renderBlock(t0, t1, d, s, n, mi, o, add);
            std::lock_guard<std::mutex> g(m);
            ++renders;
            cv.notify_all();
        }
    };

    {
        auto& dm = manager();
        ASSERT_EQ(dm.getWaveDeviceName(), String("null"));
        auto* node = new CountingNode();
        dm.setPlaybackGraph(nullptr, node, false);
        dm.startPlaying(0.0);
        ASSERT_TRUE(dm.isPlaying());
        {
            std::unique_lock<std::mutex> g(node->m);
            // The condition is checked before the first wait and after each wake-up, so renders
            // that came earlier are not missed. The time limit makes a device that sends no
            // callbacks fail the test instead of hanging it.
            ASSERT_TRUE(node->cv.wait_for(g, std::chrono::milliseconds(testsupport::waitLimitMs),
                                          [&] { return node->renders >= 100; }));
        }
        dm.stopPlayingAndRecording();
        EXPECT_FALSE(dm.isPlaying());
        int after;
        {
            std::lock_guard<std::mutex> g(node->m);
            after = node->renders;
        }
        std::lock_guard<std::mutex> g(node->m);
        EXPECT_EQ(node->renders, after);
        DeviceManager::resetForTesting();
    }
    // The ALSA backend is a local object, so the fixture's own is put back before it is destroyed.
    pa::setBackend(&headless);
}

//==============================================================================
namespace
{
/** Hardware whose stop first ends the block in flight, as a driver's stop
    returns only after the callback that is running. */
class BlockInFlightDevice : public VOKA::AudioIODevice
{
public:
    using AudioIODevice::AudioIODevice;

    // The callback is kept because stop() has to make one more call to it.
    void start(VOKA::AudioIODeviceCallback* cb) override
    {
        callback = cb;
        AudioIODevice::start(cb);
    }

    void stop() override
    {
        // Runs the last block only on a device that is playing, so stopping an idle one neither
        // renders nor counts.
        if (callback != nullptr && isPlaying())
        {
            // Both tables have 96 entries, null except for two outputs: the callback gets no input
            // channels, two output channels and 256 samples.
            float* outputs[96] = {};
            const float* inputs[96] = {};
            std::vector<float> left(256), right(256);
            outputs[0] = left.data();
            outputs[1] = right.data();
            callback->processAudioBlock(inputs, 0, outputs, 2, 256);
            ++blocksInStop;
        }
        // Cleared only after the block has run, so a second stop finds no callback to call.
        callback = nullptr;
        AudioIODevice::stop();
    }

    VOKA::AudioIODeviceCallback* callback = nullptr;
    int blocksInStop = 0;
};
} // namespace

TEST_F(DeviceTest, ABlockRunningWhileTheRateChangesKeepsTheRateItStartedWith)
{
    addDevice("Card");
    BlockInFlightDevice* hardware = nullptr;
    BrevaluneAudioDevice::hardwareFactoryForTesting() = [&hardware](const String& name) {
        auto device = std::make_unique<BlockInFlightDevice>(name);
        // The audio device takes ownership of the hardware; this plain pointer lets the test read
        // the block count later.
        hardware = device.get();
        return device;
    };
    manager();
    auto& a = audio();
    ASSERT_NE(hardware, nullptr);
    ASSERT_EQ(a.getSampleRate(), 44100.0);
    ASSERT_TRUE(a.startDevice(0.0).isEmpty());

    // the new rate is the device's only once the hardware has stopped
    EXPECT_TRUE(a.setSampleRate(48000.0).isEmpty());
    // Changing the rate stopped the hardware once, and that stop ran one block.
    EXPECT_EQ(hardware->blocksInStop, 1);
    // The block adds 256 / 44100 s, about 5.80 ms, to the stream time. Had the new rate been set
    // before the stop, it would have added 256 / 48000 s, about 5.33 ms.
    EXPECT_DOUBLE_EQ(a.getStreamTime(), 256 / 44100.0);
    EXPECT_EQ(a.getSampleRate(), 48000.0);

    // and the next start runs at it
    ASSERT_TRUE(a.startDevice(1.0).isEmpty());
    a.stopDevice();
    EXPECT_EQ(hardware->blocksInStop, 2);
    // Starting at 1.0 sets the stream time afresh, and the block run by this stop adds 256 samples
    // at the new rate, giving about 1.00533.
    EXPECT_DOUBLE_EQ(a.getStreamTime(), 1.0 + 256 / 48000.0);
}

TEST_F(DeviceTest, AnOpenWithNoChannelsAnswersAtOnceWithoutTouchingTheHardware)
{
    // Hardware asked to open with no channels can wait seconds for settings
    // that never arrive: such an open is answered before it reaches it.
    struct CountingDevice : VOKA::AudioIODevice
    {
        using AudioIODevice::AudioIODevice;
        // Counts through a pointer into the test, since the factory makes the device and the audio
        // device owns it. The factory sets the pointer before anything can call open().
        String open(const VOKA::BitSet& in, const VOKA::BitSet& out, double rate, int size) override
        {
            ++*opens;
            return AudioIODevice::open(in, out, rate, size);
        }
        int* opens = nullptr;
    };
    int opens = 0;
    BrevaluneAudioDevice::hardwareFactoryForTesting() = [&opens](const String& name) {
        auto device = std::make_unique<CountingDevice>(name);
        device->opens = &opens;
        return device;
    };
    addDevice("Card", { 4 }, { 2 });
    setAppSetting("audiosettings_Card", "<AUDIODEVICE inEnabled=\"0\" outEnabled=\"0\"/>");
    manager();
    auto& a = audio();
    const String noChannels("No input or output channels were enabled");
    // Starting the manager has already tried the device once, and the hardware saw nothing of it.
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(a.restartDevice(), noChannels);
    EXPECT_EQ(opens, 0);
    EXPECT_FALSE(a.isRunning());
    // Starting gives the same reason as restarting, so the user learns what is missing either way.
    EXPECT_EQ(a.startDevice(0.0), noChannels);

    // the channels stay listed, so that the user can enable some, which opens it
    ASSERT_EQ(a.getNumWaveOutputs(), 2);
    EXPECT_FALSE(a.getWaveOutput(0)->isEnabled());
    // Enabling the first pair is enough to open the hardware, exactly once, with no separate
    // restart.
    EXPECT_TRUE(a.setOutputChannelsEnabled(0, 1, true).isEmpty());
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(a.isRunning());
    EXPECT_TRUE(a.startDevice(0.0).isEmpty());
    a.stopDevice();
}
