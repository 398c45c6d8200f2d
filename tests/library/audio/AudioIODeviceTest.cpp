/*
 * Runs AudioIODevice and the CoreAudioInternal beneath it against scripted devices held in a
 * headless backend, so that blocks and timers move only when a test says so, apart from one paced
 * thread. A typical test adds devices, builds an AudioIODevice by name, opens it with bit sets of
 * channels, starts a callback and pumps blocks. It then compares the captured output with what the
 * callback wrote, or the log with the expected lines. The backend is one process-wide setting, so
 * each fixture test installs its own and puts the former one back. The CallbackGuard tests need no
 * device, and the last test runs a real ALSA device on a thread it does not control.
 */
#include "library/audio/AudioIODevice.h"

#include "library/audio/CoreAudioInternal.h"
#include "library/core/Logger.h"
#include "platform/audio/AlsaAudioBackend.h"
#include "platform/audio/HeadlessAudioBackend.h"
#include "tests/library/audio/LogCapture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VOKA;
namespace pa = platform::audio;

namespace
{
using audiotests::LogCapture;

BitSet bits(std::initializer_list<int> set)
{
    BitSet b;
    for (int n : set)
        b.setBit(n);
    return b;
}

// Sets bits 0 to count - 1; a count of zero gives an empty set.
BitSet firstBits(int count)
{
    BitSet b;
    for (int n = 0; n < count; ++n)
        b.setBit(n);
    return b;
}

/** Writes a sine to every output and remembers what arrived at the inputs. */
struct SineCallback : public AudioIODeviceCallback
{
    // Carried from block to block, so the sine runs on without a jump whatever the block size.
    double phase = 0.0;
    // Radians per frame for 1 kHz at 48 kHz, which makes one period 48 frames long.
    double step = 2.0 * 3.14159265358979323846 * 1000.0 / 48000.0;
    int calls = 0;
    // -1 means that no block has arrived yet, which a real count of 0 could not tell.
    int lastNumInputs = -1, lastNumOutputs = -1, lastNumSamples = -1;
    std::vector<bool> inputPresent, outputPresent;
    std::vector<float> heard; // input channel 0, every block in order (reserved up front)
    // One value per frame, as every output gets the same one: written[i] is what each enabled
    // channel must carry i frames after the first block.
    std::vector<float> written;

    SineCallback()
    {
        // Room for 65536 frames. The callback appends only while size is below capacity, so it
        // never reallocates during a block; later frames are dropped from the record but still
        // played.
        heard.reserve(1 << 16);
        written.reserve(1 << 16);
    }

    static float sample(double p) { return float(std::sin(p) * 0.5); }

    // Looks through all maxChannels table entries and not just the first numInputs or numOutputs.
    // The counts give the enabled channels, while the tables are indexed by device channel with
    // null for a disabled one: with only input 1 enabled, numInputs is 1 and the pointer sits at
    // index 1.
    void processAudioBlock(const float** inputs, int numInputs, float** outputs, int numOutputs,
                           int numSamples) override
    {
        ++calls;
        lastNumInputs = numInputs;
        lastNumOutputs = numOutputs;
        lastNumSamples = numSamples;
        // Allocates in the first block only, so a test that counts allocations must run one block
        // before it starts counting.
        if (inputPresent.empty())
        {
            // Sized once, outside the steady state a test measures.
            inputPresent.assign(CoreAudioInternal::maxChannels, false);
            outputPresent.assign(CoreAudioInternal::maxChannels, false);
        }
        for (int ch = 0; ch < CoreAudioInternal::maxChannels; ++ch)
        {
            inputPresent[size_t(ch)] = inputs[ch] != nullptr;
            outputPresent[size_t(ch)] = outputs[ch] != nullptr;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            // Only channel 0 is recorded; if that input is disabled, heard stays empty.
            if (inputs[0] != nullptr && heard.size() < heard.capacity())
                heard.push_back(inputs[0][i]);
            // Computed once and then stored in every output, so tests can compare channels with
            // written exactly and need no tolerance.
            const float s = sample(phase);
            phase += step;
            if (written.size() < written.capacity())
                written.push_back(s);
            for (int ch = 0; ch < CoreAudioInternal::maxChannels; ++ch)
                if (outputs[ch] != nullptr)
                    outputs[ch][i] = s;
        }
    }
};

// Gives each test its own backend with no devices and its own log and clock.
class AudioIODeviceTest : public ::testing::Test
{
protected:
    // setBackend hands back the backend it replaces. TearDown has to restore that one, because the
    // fixture's backend is destroyed with the fixture and must not stay installed.
    void SetUp() override { previous = pa::setBackend(&backend); }
    void TearDown() override { pa::setBackend(previous); }

    // Scripts a device running at 48000 Hz and returns its id. Each number in inputs and outputs
    // is the channel count of one stream, so { 2, 1 } is a stereo stream followed by a mono one,
    // and an empty list means no channels in that direction.
    pa::DeviceId add(const std::string& name, std::vector<int> inputs, std::vector<int> outputs,
                     std::vector<pa::Range> bufferRanges = { { 32.0, 4096.0 } }, int bufferSize = 64,
                     std::vector<pa::Range> rateRanges = { { 44100.0, 48000.0 } })
    {
        pa::DeviceScript s;
        s.name = name;
        s.inputStreams = std::move(inputs);
        s.outputStreams = std::move(outputs);
        s.bufferSizeRanges = std::move(bufferRanges);
        s.bufferSize = bufferSize;
        s.sampleRateRanges = std::move(rateRanges);
        s.sampleRate = 48000.0;
        return backend.addDevice(s);
    }

    // Adding a device announces a new device list, which starts the timers
    // of the devices that exist: they run on this pump's clock.
    testsupport::MessagePump pump;
    LogCapture log;
    // Declared after the pump and the log, so it is destroyed before them.
    pa::HeadlessBackend backend;
    pa::Backend* previous = nullptr;
};
} // namespace

//==============================================================================
TEST_F(AudioIODeviceTest, NamesAreListedOnceAndSplitDevicesArePaired)
{
    // An output-only and an input-only device of the same name: they are listed once and open as
    // one device with both directions.
    add("Duo", {}, { 2 });
    add("Duo", { 2 }, {});
    // Differs from "Duo" only in case. The listing drops it as a duplicate, though it can still be
    // opened by its exact name.
    add("duo", { 1 }, { 1 });
    add("Other", { 1 }, { 1 });

    StringArray expected;
    expected.add("Duo");
    expected.add("Other");
    EXPECT_EQ(AudioIODevice::getDeviceNames(), expected);

    AudioIODevice duo("Duo");
    ASSERT_NE(duo.getInternal(), nullptr);
    EXPECT_EQ(duo.getInputChannelNames().join(","), String("input 1,input 2"));
    EXPECT_EQ(duo.getOutputChannelNames().join(","), String("output 1,output 2"));
    // The AudioIODevice holds the output half as its internal device, and the input half hangs
    // from that as its slave.
    ASSERT_NE(duo.getInternal()->inputDevice, nullptr);
    EXPECT_TRUE(duo.getInternal()->inputDevice->isSlaveDevice);

    // The constructor matches names exactly: "duo" is its own device.
    AudioIODevice lower("duo");
    ASSERT_NE(lower.getInternal(), nullptr);
    EXPECT_EQ(lower.getInternal()->inputDevice, nullptr);
    EXPECT_EQ(lower.getInputChannelNames().join(","), String("input 1"));

    // An unknown name still yields a usable object: no internal device, an empty last error, fixed
    // defaults of 512 samples and 44100 Hz, and an error text only when open() is called.
    AudioIODevice missing("Nowhere");
    EXPECT_EQ(missing.getInternal(), nullptr);
    EXPECT_EQ(missing.getLastError(), String());
    EXPECT_EQ(missing.getCurrentBufferSizeSamples(), 512);
    EXPECT_EQ(missing.getCurrentSampleRate(), 44100.0);
    EXPECT_EQ(missing.getOutputLatencyInSamples(), 0);
    EXPECT_NE(missing.open(bits({ 0 }), bits({ 0 }), 48000.0, 64), String());
}

TEST_F(AudioIODeviceTest, FirstListingLogsEachDeviceAndFailuresAreLoggedWithTheirSite)
{
    add("A", {}, { 2 });
    add("B", {}, { 2 });
    backend.setFault(pa::HeadlessBackend::Call::deviceName, pa::status::hardware, 2);

    AudioIODevice::getDeviceNames();
    auto lines = log.take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CoreAudio device: A"), lines.end());
    // The first number marks the place that failed and the second the status. The same hardware
    // status therefore ends both lines in this test alike, while the site is 73 for a name and 61
    // for the id list.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CoreAudio error: 73 - 68617264"), lines.end());

    // Listing again must not repeat the device lines; only the first listing writes them.
    AudioIODevice::getDeviceNames();
    lines = log.take();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "CoreAudio device: A"), lines.end());

    // When the ids can't be read, the listing comes back empty and the failure shows only in the
    // log.
    backend.setFault(pa::HeadlessBackend::Call::deviceIds, pa::status::hardware);
    EXPECT_TRUE(AudioIODevice::getDeviceNames().isEmpty());
    EXPECT_TRUE(log.contains("CoreAudio error: 61 - 68617264"));
}

TEST_F(AudioIODeviceTest, RatesAndBufferSizesOffered)
{
    // The ranges a device reports, the standard rates that must be offered for them, and the log
    // line that lists them.
    struct Case
    {
        std::vector<pa::Range> rates;
        std::vector<double> offered;
        std::string logLine;
    };
    // A rate may lie up to 2 Hz outside a range: 44099 is 1 Hz from 44100 and counts, 44097 is 3
    // Hz away and does not. In the last case the range 8000 to 22050 contributes nothing, and
    // 96000 comes from the range that ends at 96002.
    const Case cases[] = {
        { { { 44100.0, 48000.0 } }, { 44100.0, 48000.0 }, "sr: 44100 48000 " },
        { { { 44099.0, 44099.0 } }, { 44100.0 }, "sr: 44100 " }, // within the 2 Hz tolerance
        { { { 44097.0, 44097.0 } }, {}, "sr: " },                // outside it
        { { { 8000.0, 22050.0 }, { 88200.0, 96002.0 } }, { 88200.0, 96000.0 }, "sr: 88200 96000 " },
    };
    for (auto& c : cases)
    {
        backend.clearFaults();
        // The index in the array makes the names Dev0, Dev1 and so on, so no two cases share a
        // name and get treated as one device.
        auto id = add("Dev" + std::to_string(&c - cases), {}, { 2 }, { { 32.0, 64.0 } }, 64, c.rates);
        // Drops what adding the device logged, so the lines checked below come from the
        // constructor.
        log.take();
        CoreAudioInternal device(id);
        ASSERT_EQ(device.sampleRates.size(), int(c.offered.size())) << c.logLine;
        for (size_t i = 0; i < c.offered.size(); ++i)
            EXPECT_EQ(device.sampleRates[int(i)], c.offered[i]);
        EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
        EXPECT_TRUE(log.contains("lat: 0 0"));
    }

    // Sizes 14 to 4096: the minimum, every multiple of 32 up to 4096, then the current size.
    auto id = add("Sizes", {}, { 2 }, { { 14.0, 4096.0 } }, 100);
    AudioIODevice sizes("Sizes");
    // Index 0 holds the minimum, and index k from 1 to 128 holds 32 * k, so 128 gives 4096. The
    // current size, 100, is no multiple of 32 and lands at index 129, which means the list is not
    // sorted.
    ASSERT_EQ(sizes.getNumBufferSizesAvailable(), 1 + 128 + 1);
    EXPECT_EQ(sizes.getBufferSizeSamples(0), 14);
    EXPECT_EQ(sizes.getBufferSizeSamples(1), 32);
    EXPECT_EQ(sizes.getBufferSizeSamples(128), 4096);
    EXPECT_EQ(sizes.getBufferSizeSamples(129), 100);
    // An index outside the list, negative or too large, gives 0 for sizes and rates alike.
    EXPECT_EQ(sizes.getBufferSizeSamples(130), 0);
    EXPECT_EQ(sizes.getBufferSizeSamples(-1), 0);
    EXPECT_EQ(sizes.getSampleRate(-1), 0.0);
    EXPECT_EQ(sizes.getSampleRate(sizes.getNumSampleRates()), 0.0);
    EXPECT_EQ(sizes.getDefaultBufferSize(), 1024);
    (void) id;

    add("Small", {}, { 2 }, { { 64, 64 }, { 128, 128 }, { 256, 256 } }, 64);
    // Small offers nothing above 256 and the answer is still 1024, so the default need not be one
    // of the offered sizes. Large has no 1024 and answers with 2048, not with the smaller 512.
    EXPECT_EQ(AudioIODevice("Small").getDefaultBufferSize(), 1024);
    add("Large", {}, { 2 }, { { 64, 64 }, { 512, 512 }, { 2048, 2048 } }, 64);
    EXPECT_EQ(AudioIODevice("Large").getDefaultBufferSize(), 2048);

    // Nonsense ranges from a driver are skipped with a log line, not believed.
    auto bad = add("Bad", {}, { 2 }, { { -5.0, 1e30 }, { 64.0, 32.0 } }, 64, { { NAN, 48000.0 } });
    log.take();
    CoreAudioInternal badDevice(bad);
    // The ranges are dropped whole and not clamped, so both lists end up empty while the device
    // itself is still built.
    EXPECT_EQ(badDevice.bufferSizes.size(), 0);
    EXPECT_EQ(badDevice.sampleRates.size(), 0);
    EXPECT_TRUE(log.contains("CoreAudio error: 314 - 72616e67"));
    EXPECT_TRUE(log.contains("CoreAudio error: 345 - 72616e67"));
}

TEST_F(AudioIODeviceTest, ChannelLayoutNamesAndCallbackTables)
{
    // Two streams: a stereo pair and a mono stream.
    add("Layout", { 2, 1 }, { 2, 1 });
    AudioIODevice device("Layout");
    EXPECT_EQ(device.getInputChannelNames().join(","), String("input 1,input 2,input 3"));
    EXPECT_EQ(device.getOutputChannelNames().join(","), String("output 1,output 2,output 3"));

    // Only the second channel of the first stream and the mono stream.
    ASSERT_EQ(device.open(bits({ 1 }), bits({ 1, 2 }), 48000.0, 64), String());
    auto* internal = device.getInternal();
    EXPECT_EQ(internal->numInputChannels, 1);
    // Info entries are packed in the order of the enabled channels. Entry 0 is device channel 1,
    // the second of an interleaved stereo stream, so its frame i lies at sample 1 + 2 * i.
    const auto& in = internal->inputChannelInfo[0];
    EXPECT_EQ((std::vector<int> { in.sourceChannelNum, in.streamNum, in.dataOffsetSamples, in.dataStrideSamples }),
              (std::vector<int> { 1, 0, 1, 2 }));
    // The second enabled output is device channel 2. It is alone in stream 1, hence offset 0 and
    // stride 1.
    const auto& out = internal->outputChannelInfo[1];
    EXPECT_EQ((std::vector<int> { out.sourceChannelNum, out.streamNum, out.dataOffsetSamples, out.dataStrideSamples }),
              (std::vector<int> { 2, 1, 0, 1 }));

    SineCallback cb;
    device.start(&cb);
    // The id returned by add() is not kept here; the test counts on the first device having id 1.
    backend.captureOutput(1, 64);
    backend.pump(1);
    ASSERT_EQ(cb.calls, 1);
    EXPECT_EQ(cb.lastNumInputs, 1);
    EXPECT_EQ(cb.lastNumOutputs, 2);
    EXPECT_EQ(cb.lastNumSamples, 64);
    EXPECT_FALSE(cb.inputPresent[0]);
    EXPECT_TRUE(cb.inputPresent[1]);
    EXPECT_FALSE(cb.outputPresent[0]);
    EXPECT_TRUE(cb.outputPresent[1]);
    EXPECT_TRUE(cb.outputPresent[2]);
    // The device has no fourth output, and the table holds null there just as for a disabled
    // channel.
    EXPECT_FALSE(cb.outputPresent[3]);

    // The disabled output channel stays silent; the enabled ones carry the sine.
    auto silent = backend.getCapturedOutput(1, 0);
    auto left = backend.getCapturedOutput(1, 1);
    auto mono = backend.getCapturedOutput(1, 2);
    ASSERT_EQ(left.size(), 64u);
    for (size_t i = 0; i < 64; ++i)
    {
        ASSERT_EQ(silent[i], 0.0f);
        ASSERT_EQ(left[i], cb.written[i]);
        ASSERT_EQ(mono[i], cb.written[i]);
    }
}

TEST_F(AudioIODeviceTest, NoMoreThanNinetySixChannelsAreEnabled)
{
    // The outputs are split over two streams of 64, so the limit of 96 falls inside the second
    // one.
    add("Wide", { 128 }, { 64, 64 });
    AudioIODevice device("Wide");
    EXPECT_EQ(device.getInputChannelNames().size(), 128);
    EXPECT_EQ(device.getOutputChannelNames().size(), 128);

    ASSERT_EQ(device.open(firstBits(128), firstBits(128), 48000.0, 64), String());
    auto* internal = device.getInternal();
    EXPECT_EQ(internal->numInputChannels, 96);
    EXPECT_EQ(internal->numOutputChannels, 96);
    // Channel 95 is the last one enabled. Stream 0 takes channels 0 to 63, which leaves 95 - 64 =
    // 31 as the offset in stream 1.
    EXPECT_EQ(internal->outputChannelInfo[95].sourceChannelNum, 95);
    EXPECT_EQ(internal->outputChannelInfo[95].streamNum, 1);
    EXPECT_EQ(internal->outputChannelInfo[95].dataOffsetSamples, 31);

    SineCallback cb;
    backend.captureOutput(1, 64);
    device.start(&cb);
    backend.pump(1);
    EXPECT_EQ(cb.lastNumOutputs, 96);
    EXPECT_EQ(backend.getCapturedOutput(1, 95)[10], cb.written[10]);
    // Channel 96 was asked for but lies beyond the limit, so it stays silent.
    EXPECT_EQ(backend.getCapturedOutput(1, 96)[10], 0.0f);
}

TEST_F(AudioIODeviceTest, OpenReportsARateOrSizeTheDeviceRefused)
{
    add("Dev", { 2 }, { 2 });
    AudioIODevice device("Dev");

    // 96000 is above the scripted range of 44100 to 48000. open() returns the error and also keeps
    // it for getLastError().
    const String rateError = device.open(bits({ 0 }), bits({ 0 }), 96000.0, 64);
    EXPECT_NE(rateError, String());
    EXPECT_EQ(device.getLastError(), rateError);
    EXPECT_TRUE(log.contains("CoreAudio error: 496 - 756e6f70"));
    // A refused rate does not close the device: it counts as open although open() returned an
    // error, so callers must look at the returned text.
    EXPECT_TRUE(device.isOpen());

    // The rate is fine this time and the size is above 4096. The site in the log changes from 496
    // to 503, which tells the two refusals apart.
    EXPECT_NE(device.open(bits({ 0 }), bits({ 0 }), 44100.0, 10000), String());
    EXPECT_TRUE(log.contains("CoreAudio error: 503 - 756e6f70"));

    // A successful open clears the error left by the earlier ones.
    EXPECT_EQ(device.open(bits({ 0 }), bits({ 0 }), 44100.0, 256), String());
    EXPECT_EQ(device.getLastError(), String());
    EXPECT_EQ(device.getCurrentSampleRate(), 44100.0);
    EXPECT_EQ(device.getCurrentBufferSizeSamples(), 256);
    device.close();
    EXPECT_FALSE(device.isOpen());
}

TEST_F(AudioIODeviceTest, StartAndStopFollowTheirLogAndStates)
{
    add("Dev", { 2 }, { 2 });
    AudioIODevice device("Dev");
    ASSERT_EQ(device.open(bits({ 0, 1 }), bits({ 0, 1 }), 48000.0, 64), String());
    log.take();

    SineCallback first, second;
    device.stop(); // not playing: nothing
    device.start(&first);
    EXPECT_EQ(log.take(), (std::vector<std::string> { "CoreAudio attaching callback", "CoreAudio starting",
                                                      "CoreAudio started ok" }));
    EXPECT_TRUE(device.isPlaying());

    // A second start() is ignored while a callback is attached; to change callbacks, stop() has to
    // come first.
    device.start(&second); // already playing: the first stays attached
    backend.pump(2);
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(second.calls, 0);

    // stop() only detaches: the hardware keeps running with silent outputs.
    device.stop();
    EXPECT_FALSE(device.isPlaying());
    backend.captureOutput(1, 64);
    // pump() returns how many blocks ran, so 1 shows that the hardware is still going after
    // stop().
    EXPECT_EQ(backend.pump(1), 1);
    EXPECT_EQ(backend.getCapturedOutput(1, 0), std::vector<float>(64, 0.0f));

    // ...and starting again only attaches.
    device.start(&second);
    // No "CoreAudio starting" line appears, because the hardware never stopped.
    EXPECT_TRUE(log.take().empty());
    backend.pump(1);
    EXPECT_EQ(second.calls, 1);

    device.stop();
    // open() does stop the hardware, so the pump below finds nothing to run and the next start()
    // must start it again, which is where the fault strikes.
    device.open(bits({ 0 }), bits({ 0 }), 48000.0, 64); // stops the hardware
    EXPECT_EQ(backend.pump(1), 0);

    // A device that won't start says so.
    backend.setFault(pa::HeadlessBackend::Call::start, pa::status::hardware);
    log.take();
    device.start(&first);
    // The callback is attached before the hardware is started. After the failure isPlaying() must
    // be false all the same.
    EXPECT_EQ(log.take(),
              (std::vector<std::string> { "CoreAudio attaching callback", "CoreAudio starting",
                                          "CoreAudio error: 546 - 68617264", "CoreAudio failed to start" }));
    EXPECT_FALSE(device.isPlaying());
}

TEST_F(AudioIODeviceTest, APropertyChangeStopsTheDeviceAfterATenthOfASecond)
{
    const auto id = add("Dev", { 2 }, { 2 });
    AudioIODevice device("Dev");
    ASSERT_EQ(device.open(bits({ 0 }), bits({ 0 }), 48000.0, 64), String());
    SineCallback cb;
    device.start(&cb);
    ASSERT_TRUE(device.isPlaying());

    backend.announce(id, pa::property::mute); // ignored
    // Only starts a 100 ms timer; the device plays on until that runs out.
    backend.changeSampleRateExternally(id, 44100.0);
    EXPECT_TRUE(device.getInternal()->isTimerRunning());
    EXPECT_EQ(device.getInternal()->getTimerInterval(), 100);

    // 90 ms is short of the interval, and the further 20 ms bring the clock to 110, just past it.
    pump.advance(90);
    EXPECT_TRUE(device.isPlaying());
    EXPECT_FALSE(log.contains("CoreAudio device changed callback"));

    pump.advance(20);
    EXPECT_TRUE(log.contains("CoreAudio device changed callback"));
    EXPECT_FALSE(device.getInternal()->isTimerRunning());
    EXPECT_FALSE(device.isPlaying());
    // The rate set from outside is picked up when the timer fires, so the device no longer reports
    // the 48000 it was opened with.
    EXPECT_EQ(device.getCurrentSampleRate(), 44100.0);
    EXPECT_EQ(backend.pump(1), 0);

    // The owner opens and starts again.
    ASSERT_EQ(device.open(bits({ 0 }), bits({ 0 }), 48000.0, 64), String());
    device.start(&cb);
    EXPECT_TRUE(device.isPlaying());

    // A change of the device list does the same through the hardware listener.
    backend.announce(0, pa::property::devices);
    pump.advance(110);
    EXPECT_FALSE(device.isPlaying());
}

TEST_F(AudioIODeviceTest, ASineArrivesBitExactAndALoopbackWithItsDelay)
{
    const auto id = add("Dev", { 2 }, { 2 }, { { 32.0, 4096.0 } }, 256);
    AudioIODevice device("Dev");
    ASSERT_EQ(device.open(bits({ 0, 1 }), bits({ 0, 1 }), 48000.0, 256), String());

    // 1000 is 3 * 256 + 232, no whole number of blocks, so a delay that is off or rounded to
    // blocks would show.
    const int delay = 1000;
    backend.setLoopback(id, 0, 1, delay);
    // Set up before the start so that captured frame 0 is also written[0].
    backend.captureOutput(id, 256 * 20);

    SineCallback cb;
    device.start(&cb);
    backend.pump(20);

    auto left = backend.getCapturedOutput(id, 0);
    auto right = backend.getCapturedOutput(id, 1);
    ASSERT_EQ(left.size(), 256u * 20);
    ASSERT_EQ(cb.written.size(), left.size());
    // Compares bytes, which is stricter than ==: even 0.0 against -0.0 would fail.
    EXPECT_EQ(std::memcmp(left.data(), cb.written.data(), left.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(right.data(), cb.written.data(), right.size() * sizeof(float)), 0);

    // The first 1000 frames heard are silence; from there on frame i is what was written at i -
    // 1000.
    ASSERT_EQ(cb.heard.size(), left.size());
    for (size_t i = 0; i < cb.heard.size(); ++i)
        ASSERT_EQ(cb.heard[i], i < size_t(delay) ? 0.0f : cb.written[i - size_t(delay)]) << i;
}

TEST_F(AudioIODeviceTest, BuffersOfAnotherSizeAreCopiedAsFarAsTheyGoAndTheRestIsSilent)
{
    const auto id = add("Dev", { 1 }, { 1 });
    AudioIODevice device("Dev");
    ASSERT_EQ(device.open(bits({ 0 }), bits({ 0 }), 48000.0, 64), String());
    backend.setInputGenerator(id, 0, [](int64_t) { return 0.5f; });
    SineCallback cb;
    device.start(&cb);

    // Longer buffers than the block: the tail is silence, not stale memory.
    backend.setHandedFrames(id, 100);
    backend.captureOutput(id, 100);
    backend.pump(1);
    auto out = backend.getCapturedOutput(id, 0);
    ASSERT_EQ(out.size(), 100u);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(out[i], cb.written[i]);
    for (size_t i = 64; i < 100; ++i)
        ASSERT_EQ(out[i], 0.0f);
    EXPECT_EQ(cb.lastNumSamples, 64);

    // Shorter ones: what is there is copied, the rest of the block is silence.
    backend.setHandedFrames(id, 16);
    // clear() keeps the reserved capacity, which the callback needs, since it records only while
    // there is room.
    cb.heard.clear();
    backend.pump(1);
    ASSERT_EQ(cb.heard.size(), 64u);
    for (size_t i = 0; i < 16; ++i)
        ASSERT_EQ(cb.heard[i], 0.5f);
    for (size_t i = 16; i < 64; ++i)
        ASSERT_EQ(cb.heard[i], 0.0f);
}

TEST_F(AudioIODeviceTest, StereoChannelsKeepTheirPlacesWhateverTheBufferLength)
{
    // Each output gets its own input plus a channel mark, so a swap or a
    // shifted frame shows; the lengths cover whole vectors and odd tails.
    struct Through : public AudioIODeviceCallback
    {
        // Uses both channels without a null check, so both inputs and both outputs must be
        // enabled.
        void processAudioBlock(const float** in, int, float** out, int, int n) override
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    out[ch][i] = in[ch][i] + 1000.0f * float(ch + 1);
        }
    };

    const auto id = add("Dev", { 2 }, { 2 }, { { 32.0, 4096.0 } }, 64);
    // One input counts up and the other down. The three rounds hand over 64 + 13 + 75 = 152
    // frames, too few for either count to wrap.
    backend.setInputGenerator(id, 0, [](int64_t f) { return float(f % 997); });
    backend.setInputGenerator(id, 1, [](int64_t f) { return -float(f % 991); });
    AudioIODevice device("Dev");
    ASSERT_EQ(device.open(bits({ 0, 1 }), bits({ 0, 1 }), 48000.0, 64), String());
    Through through;
    device.start(&through);

    // A full block, a short one with an odd length, and one that is longer than the block.
    for (const int handed : { 64, 13, 75 })
    {
        backend.setHandedFrames(id, handed);
        backend.captureOutput(id, handed);
        backend.pump(1);
        const auto left = backend.getCapturedOutput(id, 0);
        const auto right = backend.getCapturedOutput(id, 1);
        ASSERT_EQ(left.size(), size_t(handed));
        ASSERT_EQ(right.size(), size_t(handed));
        // Early frames count up on both inputs alike, so each output frame
        // shows its own input frame; frames past the block are silent.
        for (int i = 0; i < handed; ++i)
        {
            const float l = left[size_t(i)], r = right[size_t(i)];
            if (i >= 64)
            {
                ASSERT_EQ(l, 0.0f) << handed << " " << i;
                ASSERT_EQ(r, 0.0f) << handed << " " << i;
                continue;
            }
            // For input frame f the left holds 1000 + f and the right 2000 - f, so f = 70 gives
            // 1070 and 1930, and both sides of the equality below are 70. Swapped inputs would put
            // 1000 - f on the left and fail here once f is above 0.
            ASSERT_GE(l, 1000.0f) << handed << " " << i;
            ASSERT_EQ(l - 1000.0f, 2000.0f - r) << handed << " " << i;
            if (i > 0)
            {
                // Swapped outputs would pass the equality above, as both sides would be 1000 - f.
                // The left would then fall by 1 per frame, and this step catches it. It also finds
                // a repeated or skipped frame.
                ASSERT_EQ(l - left[size_t(i) - 1], 1.0f) << handed << " " << i;
            }
        }
    }
}

TEST_F(AudioIODeviceTest, PairedHalvesHandInputsOverAndSurviveReconfiguration)
{
    const auto outputs = add("Pair", {}, { 2 });
    const auto inputs = add("Pair", { 2 }, {});
    // The generator belongs to the input half, though the callback is attached through the output
    // half.
    backend.setInputGenerator(inputs, 0, [](int64_t f) { return float(f % 1000); });

    AudioIODevice device("Pair");
    ASSERT_NE(device.getInternal()->inputDevice, nullptr);
    ASSERT_EQ(device.open(bits({ 0, 1 }), bits({ 0, 1 }), 48000.0, 64), String());
    SineCallback cb;
    device.start(&cb);
    backend.pump(3);

    // The output half runs first, so it hands over the input half's previous block.
    ASSERT_EQ(cb.heard.size(), 3u * 64);
    // Input arrives one block late: the second block heard starts with the generator's frame 0.
    for (size_t i = 0; i < 128; ++i)
        ASSERT_EQ(cb.heard[64 + i], float(i % 1000)) << i;
    EXPECT_EQ(cb.lastNumInputs, 2);

    // Reconfigure both halves while a real-time thread keeps running blocks.
    backend.startPacedThread();
    // Twelve rounds take each size three times, so every reopening changes the block size while
    // blocks may be running.
    const int sizes[] = { 128, 32, 256, 64 };
    for (int round = 0; round < 12; ++round)
    {
        device.stop();
        ASSERT_EQ(device.open(bits({ 0, 1 }), bits({ 0, 1 }), 48000.0, sizes[round % 4]), String());
        device.start(&cb);
        backend.announce(inputs, pa::property::mute);
    }
    device.stop();
    // The callback's fields are plain, not atomic. The test reads or clears them again only after
    // this thread has stopped.
    backend.stopPacedThread();
    (void) outputs;

    // Fewer channels and a smaller block than before: two blocks of 32 must give 64 heard frames,
    // with no sizes left over from the last round.
    ASSERT_EQ(device.open(bits({ 0 }), bits({ 0 }), 48000.0, 32), String());
    cb.heard.clear();
    device.start(&cb);
    backend.pump(2);
    EXPECT_EQ(cb.lastNumSamples, 32);
    EXPECT_EQ(cb.lastNumInputs, 1);
    EXPECT_EQ(cb.heard.size(), 64u);
}

TEST_F(AudioIODeviceTest, SteadyRunningNeitherAllocatesNorWaits)
{
    const auto id = add("Dev", { 2 }, { 2 }, { { 32.0, 4096.0 } }, 128);
    backend.setInputGenerator(id, 0, [](int64_t f) { return float(f & 7); });
    // The capture space is asked for before counting starts, as are the callback's records: 101
    // blocks of 128 are 12928 frames, well within the reserved 65536.
    backend.captureOutput(id, 128 * 100);
    AudioIODevice device("Dev");
    ASSERT_EQ(device.open(bits({ 0, 1 }), bits({ 0, 1 }), 48000.0, 128), String());
    SineCallback cb;
    device.start(&cb);
    backend.pump(1); // first block: the callback sizes its own tables

    testsupport::AllocationCounter counter;
    EXPECT_EQ(backend.pump(100), 100);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(device.getInternal()->getNumMissedBlocks(), 0);
    // The warm-up block plus the hundred counted ones.
    EXPECT_EQ(cb.calls, 101);
}

// A holder and a block never overlap, whichever side gets there first: the
// holder makes the value odd while it holds the guard, a block must never see
// it odd. The plain counter lets ThreadSanitizer check the same.
TEST(CallbackGuard, HoldersAndBlocksNeverOverlap)
{
    CallbackGuard guard;
    std::atomic<int> marker { 0 };
    std::atomic<bool> done { false };
    std::atomic<int> blocksRun { 0 }, oddSeen { 0 };
    // Not atomic on purpose: both threads change it, and only the guard keeps them apart.
    int plain = 0;

    std::thread io([&] {
        while (!done.load())
            for (auto entry : { CallbackGuard::ownBlock, CallbackGuard::partnerBlock })
                if (guard.tryEnterBlock(entry))
                {
                    // Relaxed order is enough to spot an overlap, and it adds no ordering between
                    // the threads that could hide a gap in the guard's own.
                    if ((marker.load(std::memory_order_relaxed) & 1) != 0)
                        ++oddSeen;
                    ++plain;
                    ++blocksRun;
                    // Leaves by the same entry it came in by.
                    guard.exitBlock(entry);
                }
    });

    // Makes at least 3000 holds and goes on until 100 blocks have got in, so the test can't pass
    // merely because the other thread started late.
    for (int i = 0; i < 3000 || blocksRun.load() < 100; ++i)
    {
        CallbackGuard::Hold hold(guard);
        // The marker is odd from here to the second store, and the hold covers both.
        marker.store(marker.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        plain += 2;
        marker.store(marker.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    done = true;
    // Joining comes before the last checks, so the plain counter is read when no other thread can
    // change it.
    io.join();

    EXPECT_EQ(oddSeen.load(), 0);
    EXPECT_GE(blocksRun.load(), 100);
    EXPECT_GT(plain, 0);
}

// A callback that reconfigures its own device from inside its block does not wait for itself.
TEST(CallbackGuard, ABlockMayHoldTheGuardItIsIn)
{
    CallbackGuard guard;
    ASSERT_TRUE(guard.tryEnterBlock());
    {
        // Taken on the thread that is already inside the block. Waiting for running blocks to
        // leave would hang here for ever.
        CallbackGuard::Hold hold(guard);
        // The partner's entry is refused meanwhile, so a block of the other half can't slip in
        // during the change.
        EXPECT_FALSE(guard.tryEnterBlock(CallbackGuard::partnerBlock));
    }
    guard.exitBlock();
    // Once the hold and the block are both over, the partner gets in, so the nested hold has left
    // nothing locked.
    EXPECT_TRUE(guard.tryEnterBlock(CallbackGuard::partnerBlock));
    guard.exitBlock(CallbackGuard::partnerBlock);
}

//==============================================================================
TEST(AudioIODeviceAlsa, NullDeviceOpensRunsAHundredBlocksAndStops)
{
    pa::AlsaBackend alsa;
    // ALSA's "null" device discards what is played, so the test needs no sound card.
    alsa.addDeviceName("null");
    // There is no fixture here, so the backend is swapped by hand and put back at the end, after
    // the inner scope has destroyed the device.
    auto* previous = pa::setBackend(&alsa);
    LogCapture log;

    // Blocks arrive on another thread than the test's, so the counts are guarded by a mutex and
    // the test sleeps on the condition variable until enough have run.
    struct Counting : public AudioIODeviceCallback
    {
        std::mutex m;
        std::condition_variable cv;
        int calls = 0;
        int numSamples = 0;

        void processAudioBlock(const float**, int, float** outputs, int, int n) override
        {
            for (int ch = 0; ch < 2; ++ch)
                if (outputs[ch] != nullptr)
                    std::fill(outputs[ch], outputs[ch] + n, 0.25f);
            std::lock_guard<std::mutex> g(m);
            ++calls;
            numSamples = n;
            cv.notify_all();
        }
    } cb;

    {
        AudioIODevice device("null");
        ASSERT_NE(device.getInternal(), nullptr);
        EXPECT_EQ(device.getOutputChannelNames().join(","), String("output 1,output 2"));
        ASSERT_EQ(device.open(bits({ 0, 1 }), bits({ 0, 1 }), 48000.0, 64), String());
        device.start(&cb);
        EXPECT_TRUE(log.contains("CoreAudio started ok"));
        {
            std::unique_lock<std::mutex> g(cb.m);
            // The predicate is checked before waiting too, so blocks that ran before this point
            // count, and a device that never runs fails at the time limit instead of hanging.
            ASSERT_TRUE(cb.cv.wait_for(g, std::chrono::milliseconds(testsupport::waitLimitMs),
                                       [&] { return cb.calls >= 100; }));
            EXPECT_EQ(cb.numSamples, 64);
        }
        // stop() only detaches the callback, so the open() after it is needed to bring the
        // hardware to a halt.
        device.stop();
        device.open(bits({ 0, 1 }), bits({ 0, 1 }), 48000.0, 64); // stops the hardware too
        int callsAfterStop;
        {
            std::lock_guard<std::mutex> g(cb.m);
            callsAfterStop = cb.calls;
        }
        // Starts as true, so the check below fails if isRunning() leaves it untouched.
        bool running = true;
        alsa.isRunning(device.getInternal()->deviceID, running);
        EXPECT_FALSE(running);
        std::lock_guard<std::mutex> g(cb.m);
        // No block reached the callback after the device was stopped and reopened.
        EXPECT_EQ(cb.calls, callsAfterStop);
    }
    pa::setBackend(previous);
}
