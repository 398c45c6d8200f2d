// Sources, a configurable test filter and helpers shared by the filter tests.
#pragma once

#include "filters/AudioFilter.h"
#include "filters/FilterAudioNode.h"
#include "library/core/Logger.h"
#include "library/core/XmlParser.h"
#include "model/AutomatableParameter.h"
#include "playback/audionodes/AudioNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace filtertest
{
/** Every sample is `value` on each of its channels; optional note-ons at
    given times (note 60 + index, velocity 100). Counts the calls it gets. */
class ConstantNode : public AudioNode
{
public:
    explicit ConstantNode(int channels = 2, float v = 1.0f) : numChannels(channels), value(v) {}

    int numChannels;
    float value;
    // In seconds, on the same time line as the t0 and t1 of renderBlock.
    std::vector<double> noteTimes;
    int prepares = 0, releases = 0, renders = 0, readAheads = 0;
    // What purgeSubNodes replies, so a test can play a node that agrees or refuses.
    bool answerPurge = true;
    // The node logs 1 here when destroyed and TestFilter logs 2 in its own list. Pointing both at
    // one vector shows which went first: 1, 2 means the node did. The vector must outlive both
    // objects.
    std::vector<int>* deletionLog = nullptr;
    std::vector<std::pair<int, double>> readAheadCalls;

    ~ConstantNode() override
    {
        if (deletionLog != nullptr)
            deletionLog->push_back(1);
    }

    void getNodeProperties(AudioNodeProperties& out) override
    {
        out.hasAudio = 1;
        // MIDI is reported only once noteTimes has entries, so fill it before the properties are
        // asked for.
        out.hasMidi = noteTimes.empty() ? 0 : 1;
        out.numChannels = numChannels;
    }
    void prepareToPlay(double, double, int) override { ++prepares; }
    bool purgeSubNodes(bool, bool) override { return answerPurge; }
    void releaseResources() override { ++releases; }
    void readAhead(int mode, double time) override
    {
        ++readAheads;
        readAheadCalls.emplace_back(mode, time);
    }

    void renderBlock(double t0, double t1, SampleBuffer* dest, int startSample, int n, MidiMessageArray* midiDest,
                     double midiTimeOffset, bool addToDest) override
    {
        ++renders;
        // Only replacing clears the MIDI already there; adding keeps it.
        if (!addToDest && midiDest != nullptr)
            midiDest->clear(true);
        // The range includes t0 but not t1, so a note on a block boundary sounds once, in the
        // later block. A note at 0.5 in a block starting at 0.4 with an offset of 1.0 is stamped
        // 1.1.
        if (midiDest != nullptr)
            for (size_t i = 0; i < noteTimes.size(); ++i)
                if (noteTimes[i] >= t0 && noteTimes[i] < t1)
                    midiDest->addCopy(VOKA::MidiMessage::noteOn(1, 60 + (int) i, (VOKA::uint8) 100),
                                      midiTimeOffset + (noteTimes[i] - t0));
        // Comes after the MIDI part, so a call without an audio buffer still delivers its notes.
        if (dest == nullptr)
            return;
        // Covers the buffer's channels, not the node's. A one-channel node of value 0.5 meeting a
        // stereo buffer filled with 0.2 leaves 0.7 and 0.2 when adding, 0.5 and 0 when replacing.
        for (int c = 0; c < dest->getNumChannels(); ++c)
        {
            float* d = dest->getWritePointer(c, startSample);
            for (int i = 0; i < n; ++i)
                d[i] = (addToDest ? d[i] : 0.0f) + (c < numChannels ? value : 0.0f);
        }
    }
};

/** A filter type of the tests: counts what the framework asks of it, may
    claim latency and MIDI, and multiplies its block by `gain`. */
class TestFilter : public AudioFilter
{
public:
    explicit TestFilter(double latency = 0.0) : AudioFilter(VOKA::String("test")), latencySeconds(latency)
    {
        level = new AutomatableParameter("level", this, 0.0f, 1.0f);
        addAutomatableParameter(level);
    }

    AutomatableParameter* level;
    double latencySeconds;
    // The block is scaled by this field, not by the level parameter, so moving level changes no
    // sample.
    float gain = 1.0f;
    bool midi = false, writesXml = true;
    int initialised = 0, reinitialised = 0, deinitialised = 0, resets = 0, blocks = 0;
    int valuesChanged = 0;
    // Filled only up to the capacity already reserved, so a test must reserve room to get entries.
    std::vector<double> editTimes;
    std::vector<int> channelCounts, startSamples;
    std::vector<int>* deletionLog = nullptr;

    ~TestFilter() override
    {
        if (deletionLog != nullptr)
            deletionLog->push_back(2);
    }

    double getLatencySeconds() const override { return latencySeconds; }
    bool wantsMidiInput() override { return midi; }
    void initialise(double, int) override { ++initialised; }
    void reinitialise() override { ++reinitialised; }
    void deinitialise() override { ++deinitialised; }
    void reset() override { ++resets; }
    void parameterValuesChanged() override { ++valuesChanged; }

    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray*, double,
                       double editTime) override
    {
        ++blocks;
        // Never pushing past the capacity means that recording does not allocate while a block is
        // rendered.
        if (editTimes.size() < editTimes.capacity())
            editTimes.push_back(editTime);
        if (buffer != nullptr)
        {
            // The two lists are pushed together, so equal indexes describe the same block.
            if (channelCounts.size() < channelCounts.capacity())
            {
                channelCounts.push_back(buffer->getNumChannels());
                startSamples.push_back(startSample);
            }
            buffer->applyGain(gain, startSample, numSamples);
        }
    }

    VOKA::XmlElement* createXml() const override
    {
        if (!writesXml)
            return nullptr;
        // Carries the type alone: gain, latency and the other settings are not saved, and
        // restoreFromXml reads nothing back.
        auto* e = new VOKA::XmlElement("FILTER");
        e->setAttribute("type", "test");
        return e;
    }
    void restoreFromXml(const VOKA::XmlElement*) override {}
};

/** Collects the lines written to the log while it lives. */
class LogCapture : public VOKA::Logger
{
public:
    LogCapture() { VOKA::Logger::setCurrentLogger(this); }
    // Leaves no current logger rather than the previous one, so captures should not be nested.
    ~LogCapture() override { VOKA::Logger::setCurrentLogger(nullptr); }
    void logMessage(const VOKA::String& message) override { lines.push_back(message); }
    int count(const char* text) const
    {
        // Counts lines, not occurrences: a line holding the text twice adds one.
        int n = 0;
        for (auto& l : lines)
            if (l.contains(text))
                ++n;
        return n;
    }
    std::vector<VOKA::String> lines;
};

inline std::unique_ptr<VOKA::XmlElement> parse(const char* text)
{
    VOKA::XmlParser parser { VOKA::String(text) };
    // The caller owns the element, which is null when the text gives no document.
    return std::unique_ptr<VOKA::XmlElement>(parser.getDocumentElement());
}

inline AudioFilterPtr makeFilter(const char* text)
{
    auto e = parse(text);
    // Text that does not parse yields a null filter instead of reaching the manager.
    return e != nullptr ? FilterManager::createFilterFromXml(*e) : AudioFilterPtr();
}

/** A new filter of type F restored from `xml` (when given) and ready to play
    at 44.1 kHz in 512-sample blocks, with no change waiting. */
template<typename F>
VOKA::ReferencePtr<F> makeReadyFilter(const char* xml = nullptr)
{
    VOKA::ReferencePtr<F> f = new F();
    if (xml != nullptr)
    {
        auto e = parse(xml);
        f->restoreFromXml(e.get());
    }
    // Follows the restore, so that an update queued by it is dropped as well.
    f->cancelDeferredUpdate();
    f->initialiseForPlayback(0.0, 44100.0, 512);
    return f;
}

/** Renders one block of n samples starting at sample `position` of a 44.1 kHz time line. */
inline void render(AudioNode& node, SampleBuffer& buffer, MidiMessageArray* midi, long long position, int n,
                   bool add = false, int startSample = 0)
{
    // Both ends are computed from whole sample positions, so one block's t1 is exactly the next
    // one's t0 and no note between them is lost or doubled. Position 512 with n of 512 spans about
    // 0.01161 to 0.02322 s.
    const double t0 = position / 44100.0, t1 = (position + n) / 44100.0;
    node.renderBlock(t0, t1, &buffer, startSample, n, midi, 0.0, add);
}
} // namespace filtertest
