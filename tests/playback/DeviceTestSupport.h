// A device manager over scripted headless audio devices, driven on the test
// thread: settings under a temporary home, time on a virtual clock, log lines
// and error bubbles kept for the test to read.
#pragma once

#include "library/core/Logger.h"
#include "misc/AppSettings.h"
#include "playback/BrevaluneAudioDevice.h"
#include "playback/DeviceManager.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "platform/audio/HeadlessAudioBackend.h"
#include "tests/playback/PlaybackTestNodes.h"
#include "tests/support/MessagePump.h"
#include "tests/wave/CacheTestHelpers.h"
#include "wave/WaveInputDevice.h"
#include "wave/WaveOutputDevice.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace devicetest
{
namespace pa = platform::audio;

/** Keeps every logged line (from any thread). */
class LineLog : public VOKA::Logger
{
public:
    LineLog() { VOKA::Logger::setCurrentLogger(this); }
    ~LineLog() override { VOKA::Logger::setCurrentLogger(nullptr); }
    void logMessage(const VOKA::String& message) override
    {
        std::lock_guard<std::mutex> g(lock);
        lines.emplace_back(message.toCString());
    }
    bool contains(const std::string& line)
    {
        std::lock_guard<std::mutex> g(lock);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool containsStart(const std::string& start)
    {
        std::lock_guard<std::mutex> g(lock);
        for (auto& l : lines)
            if (l.rfind(start, 0) == 0)
                return true;
        return false;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(lock);
        lines.clear();
    }

private:
    std::mutex lock;
    std::vector<std::string> lines;
};

/** A node that plays a sine of its own (the same for every channel) as a
    function of the sample position, so blocks join without a seam. */
class SineNode : public AudioNode
{
public:
    explicit SineNode(int channels = 2, double hz = 441.0) : numChannels(channels), frequency(hz) {}

    static float sample(long long p, double hz, double rate)
    {
        return (float) (0.5 * std::sin(2.0 * M_PI * hz * (double) p / rate));
    }

    void getNodeProperties(AudioNodeProperties& out) override
    {
        out.hasAudio = 1;
        out.numChannels = numChannels;
    }
    void prepareToPlay(double, double rate, int) override { sampleRate = rate; }
    bool purgeSubNodes(bool keepAudio, bool) override { return keepAudio; }
    void releaseResources() override { ++releases; }
    void readAhead(int, double) override {}
    void renderBlock(double t0, double, SampleBuffer* dest, int startSample, int n, MidiMessageArray* midiDest, double,
                     bool addToDest) override
    {
        if (midiDest != nullptr && !addToDest)
            midiDest->clear(true);
        if (dest == nullptr)
            return;
        if (!addToDest)
            dest->setSize(numChannels, dest->getNumSamples(), true);
        const long long p0 = std::llround(t0 * sampleRate);
        for (int c = 0; c < dest->getNumChannels(); ++c)
        {
            float* d = dest->getWritePointer(c, startSample);
            for (int i = 0; i < n; ++i)
                d[i] = (addToDest ? d[i] : 0.0f) + sample(p0 + i, frequency, sampleRate);
        }
    }

    int numChannels;
    double frequency;
    double sampleRate = 44100.0;
    int releases = 0;
};

/** The fixture: a fresh manager per test over this test's headless backend. */
class DeviceTest : public wavetests::CacheTest
{
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        previous = pa::setBackend(&backend());
        DeviceManager::clearShownErrors();
        delete PlayHead::getInstance();
    }

    void TearDown() override
    {
        TransportControl::getInstance()->setEdit(nullptr);
        TransportControl::getInstance()->setPlayInStop(true);
        DeviceManager::resetForTesting();
        BrevaluneAudioDevice::hardwareFactoryForTesting() = nullptr;
        BrevaluneAudioDevice::tempoCopyMadeHook() = nullptr;
        DeviceManager::clearShownErrors();
        delete PlayHead::getInstance();
        pa::setBackend(previous);
        CacheTest::TearDown();
    }

    virtual pa::HeadlessBackend& backend() { return headless; }

    pa::DeviceId addDevice(const std::string& name, std::vector<int> outputs = { 2 }, std::vector<int> inputs = { 2 },
                           std::vector<pa::Range> bufferRanges = { { 64.0, 640.0 } }, int bufferSize = 512)
    {
        pa::DeviceScript s;
        s.name = name;
        s.inputStreams = std::move(inputs);
        s.outputStreams = std::move(outputs);
        s.bufferSizeRanges = std::move(bufferRanges);
        s.bufferSize = bufferSize;
        s.sampleRate = 44100.0;
        return backend().addDevice(s);
    }

    /** The manager, initialised: opens the second device of several, or the only one. */
    DeviceManager& manager()
    {
        auto* dm = DeviceManager::getInstance();
        dm->initialise();
        return *dm;
    }

    BrevaluneAudioDevice& audio() { return *DeviceManager::getInstance()->getAudioDevice(); }

    /** Runs blocks of every started device on this thread. */
    int pumpBlocks(int n) { return backend().pump(n); }

    testsupport::MessagePump pump;
    LineLog log;
    pa::HeadlessBackend headless;
    pa::Backend* previous = nullptr;
};

/** Channel tables as the hardware hands them: 96 entries, null where a
    channel is not enabled. */
struct ChannelTables
{
    explicit ChannelTables(int numSamples) : samples(numSamples) {}

    void enableOutput(int channel, float fill = 0.25f)
    {
        outStore[(size_t) channel].assign((size_t) samples, fill);
        outputs[channel] = outStore[(size_t) channel].data();
    }
    void enableInput(int channel, float value)
    {
        inStore[(size_t) channel].assign((size_t) samples, value);
        inputs[channel] = inStore[(size_t) channel].data();
    }
    void process(BrevaluneAudioDevice& d)
    {
        int nIn = 0, nOut = 0;
        for (int i = 0; i < 96; ++i)
        {
            nIn += inputs[i] != nullptr ? 1 : 0;
            nOut += outputs[i] != nullptr ? 1 : 0;
        }
        d.processAudioBlock(const_cast<const float**>(inputs), nIn, outputs, nOut, samples);
    }
    bool allEqual(int channel, float value) const
    {
        for (float v : outStore[(size_t) channel])
            if (v != value)
                return false;
        return true;
    }

    int samples;
    float* outputs[96] = {};
    float* inputs[96] = {};
    std::vector<float> outStore[96], inStore[96];
};

} // namespace devicetest
