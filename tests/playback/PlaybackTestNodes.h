// Nodes and a fake track shared by the playback tests: a source of known
// samples and MIDI, a probe that records every call it receives, and a
// fixture that gives each test a fresh play head.
#pragma once

#include "playback/PlayHead.h"
#include "playback/PlaybackTrack.h"
#include "playback/audionodes/AudioNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace playbacktest
{
/** The sample a source plays at sample position p of its own time line. Exact
    in float, different per channel, never zero past p = 0. */
inline float sourceSample(long long p, int channel)
{
    // Mirrors negative positions, so p = -5 gives the same sample as p = 5. The values are
    // multiples of 1/256 and repeat every 251 samples: p = 250 gives 251/256 and p = 251 is back
    // at 1/256.
    const long long q = p < 0 ? -p : p;
    return (float) ((q % 251) + 1) / 256.0f * (channel == 0 ? 1.0f : -0.5f);
}

/** Audio whose samples depend only on the local time of each sample (rounded
    to the sample grid), plus optional MIDI note events at given local times. */
class SourceNode : public AudioNode
{
public:
    explicit SourceNode(int channels = 2, double rate = 44100.0) : numChannels(channels), sampleRate(rate) {}

    std::vector<double> noteTimes; // note-ons (channel 1, note 60 + index) placed when rendered
    bool throwOnRender = false;

    void getNodeProperties(AudioNodeProperties& out) override
    {
        out.hasAudio = numChannels > 0 ? 1 : 0;
        out.hasMidi = noteTimes.empty() ? 0 : 1;
        out.numChannels = numChannels;
    }
    // The rate given here replaces the constructor's, and renderBlock() uses it to turn times into
    // sample positions.
    void prepareToPlay(double, double rate, int) override { sampleRate = rate; }
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override
    {
        // True means the node still has something the caller wants: audio when it has channels,
        // MIDI when notes are set.
        return (numChannels > 0 && keepAudio) || (!noteTimes.empty() && keepMidi);
    }
    void releaseResources() override {}
    void readAhead(int, double) override {}

    void renderBlock(double t0, double t1, SampleBuffer* dest, int startSample, int n, MidiMessageArray* midiDest,
                     double midiTimeOffset, bool addToDest) override
    {
        // Throws before either destination is touched, so a test can tell what the caller left in
        // them.
        if (throwOnRender)
            throw std::runtime_error("source failed");

        if (!addToDest && midiDest != nullptr)
            midiDest->clear(true);

        // The range includes t0 but not t1, so a note on a block boundary is placed once, in the
        // later block. A note at 1.25 in a block from 1.0 with a midiTimeOffset of 0.5 is stamped
        // 0.75.
        if (midiDest != nullptr)
            for (size_t i = 0; i < noteTimes.size(); ++i)
                if (noteTimes[i] >= t0 && noteTimes[i] < t1)
                    midiDest->addCopy(VOKA::MidiMessage::noteOn(1, 60 + (int) i, (VOKA::uint8) 100),
                                      midiTimeOffset + (noteTimes[i] - t0));

        // Comes after the MIDI part, so a render without an audio buffer still delivers its notes.
        if (dest == nullptr)
            return;

        // Only the block's start is rounded; the samples after it count up from there. At 44100
        // Hz, t0 = 0.5 gives p0 = 22050, and t1 has no effect on the audio.
        const long long p0 = std::llround(t0 * sampleRate);

        for (int c = 0; c < dest->getNumChannels(); ++c)
        {
            float* d = dest->getWritePointer(c, startSample);
            // Destination channels beyond the source's own repeat its last channel, so a mono
            // source puts the same samples on both sides of a stereo buffer.
            const int sc = c < numChannels ? c : numChannels - 1;
            for (int i = 0; i < n; ++i)
                d[i] = (addToDest ? d[i] : 0.0f) + sourceSample(p0 + i, sc);
        }
    }

    int numChannels;
    double sampleRate;
};

/** One call a probe received. */
struct Call
{
    // The kind must stay the first member: Call { Call::render } sets it by position and leaves
    // the other fields at their defaults.
    enum Kind
    {
        render,
        chase,
        readAhead,
        prepare,
        release
    } kind;
    // Only render calls fill t1. Prepare, readAhead and chase store their single time in t0.
    double t0 = 0, t1 = 0;
    // For a prepare call, numSamples holds the block size.
    int startSample = 0, numSamples = 0;
    bool hasDest = false, hasMidi = false;
    double midiTimeOffset = 0;
    bool addToDest = false;
    int mode = 0;
    bool includeNotes = false;
    double stampTime = 0;
    // Events already in the MIDI destination when the call arrived, or 0 if there was none. It
    // shows whether the caller had put something there first.
    int midiCountBefore = 0;
};

/** Records every call, then passes render calls to an owned inner node (or
    fills its range with a constant). */
class ProbeNode : public AudioNode
{
public:
    explicit ProbeNode(AudioNode* inner = nullptr, float constant = 0.25f, int channels = 2)
        : inner(inner), constant(constant), channels(channels)
    {
        // Room for 64 calls up front, so recording them allocates nothing while a test renders; a
        // longer run can reallocate.
        calls.reserve(64);
    }
    // The probe owns inner, so pass a node made with new that nothing else deletes. Copying a
    // probe would delete it twice.
    ~ProbeNode() override { delete inner; }

    std::vector<Call> calls;
    AudioNode* inner;
    float constant;
    int channels;
    bool hasMidi = false;
    // The answer purgeSubNodes() gives when there is no inner node; with one, the inner node
    // decides.
    bool keepOnPurge = true;

    std::vector<Call> callsOf(Call::Kind k) const
    {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.kind == k)
                out.push_back(c);
        return out;
    }

    // With an inner node its properties are reported unchanged, and the probe's own channels and
    // hasMidi play no part.
    void getNodeProperties(AudioNodeProperties& out) override
    {
        if (inner != nullptr)
        {
            inner->getNodeProperties(out);
            return;
        }
        out.hasAudio = channels > 0 ? 1 : 0;
        out.hasMidi = hasMidi ? 1 : 0;
        out.numChannels = channels;
    }
    void prepareToPlay(double t, double rate, int block) override
    {
        Call c { Call::prepare };
        c.t0 = t;
        c.numSamples = block;
        calls.push_back(c);
        if (inner != nullptr)
            inner->prepareToPlay(t, rate, block);
    }
    bool purgeSubNodes(bool keepAudio, bool keepMidi) override
    {
        return inner != nullptr ? inner->purgeSubNodes(keepAudio, keepMidi) : keepOnPurge;
    }
    // Recorded only, as is readAhead(); the inner node doesn't receive either call.
    void releaseResources() override { calls.push_back(Call { Call::release }); }
    void readAhead(int mode, double t) override
    {
        Call c { Call::readAhead };
        c.mode = mode;
        c.t0 = t;
        calls.push_back(c);
    }
    void chaseEventsAt(double time, MidiMessageArray* dest, bool includeNotes, double stampTime) override
    {
        Call c { Call::chase };
        c.t0 = time;
        c.includeNotes = includeNotes;
        c.stampTime = stampTime;
        c.hasMidi = dest != nullptr;
        // Has to be read before the inner node is called, since that may add events of its own.
        c.midiCountBefore = dest != nullptr ? dest->size() : 0;
        calls.push_back(c);
        if (inner != nullptr)
            inner->chaseEventsAt(time, dest, includeNotes, stampTime);
    }
    void renderBlock(double t0, double t1, SampleBuffer* dest, int startSample, int n, MidiMessageArray* midiDest,
                     double midiTimeOffset, bool addToDest) override
    {
        Call c { Call::render };
        c.t0 = t0;
        c.t1 = t1;
        c.startSample = startSample;
        c.numSamples = n;
        c.hasDest = dest != nullptr;
        c.hasMidi = midiDest != nullptr;
        c.midiTimeOffset = midiTimeOffset;
        c.addToDest = addToDest;
        c.midiCountBefore = midiDest != nullptr ? midiDest->size() : 0;
        // Stored before the inner node renders, so the call is on record even if that node throws.
        calls.push_back(c);

        if (inner != nullptr)
        {
            inner->renderBlock(t0, t1, dest, startSample, n, midiDest, midiTimeOffset, addToDest);
            return;
        }

        if (!addToDest && midiDest != nullptr)
            midiDest->clear(true);

        if (dest != nullptr)
            for (int ch = 0; ch < dest->getNumChannels(); ++ch)
            {
                // Replacing starts from 0, whatever the buffer held; adding keeps it. With the
                // default constant, a sample of 0.5 becomes 0.25 when replaced and 0.75 when added
                // to.
                float* d = dest->getWritePointer(ch, startSample);
                for (int i = 0; i < n; ++i)
                    d[i] = (addToDest ? d[i] : 0.0f) + constant;
            }
    }
};

// A track whose answers are plain fields, so a test can change its audibility, latency or validity
// between two blocks without a real edit behind it.
class FakeTrack : public PlaybackTrack
{
public:
    int index = 3;
    bool editAudible = true;
    bool audible = true;
    double latency = 0.0;
    bool valid = true;

    int getIndex() const override { return index; }
    // Any index other than this track's own counts as inaudible, which exposes a caller that asks
    // about the wrong track.
    bool isTrackAudibleInEdit(int trackIndex) const override { return trackIndex == index && editAudible; }
    bool isAudible() const override { return audible; }
    double getLatencySeconds(bool) const override { return latency; }
    bool isValid() const override { return valid; }
};

/** Every test starts and ends with a fresh, stopped play head. */
class PlayHeadFixture : public ::testing::Test
{
protected:
    // getInstance() makes a play head if there is none, so this may create one just to delete it.
    // The next call then starts from a new one.
    void SetUp() override { delete PlayHead::getInstance(); }
    void TearDown() override { delete PlayHead::getInstance(); }
    // Looked up on every call, so it stays valid after a test deletes the instance; a reference
    // kept from before does not.
    PlayHead& playHead() { return *PlayHead::getInstance(); }
};

/** Fills a buffer with a recognisable pattern (never zero). */
inline void fillPattern(SampleBuffer& b, float base = 1.0f)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        float* d = b.getWritePointer(c);
        // With the default base, channel 1 sample 5 holds 1006. Values differ between channels as
        // long as the buffer has at most 1000 samples.
        for (int i = 0; i < b.getNumSamples(); ++i)
            d[i] = base + (float) c * 1000.0f + (float) i;
    }
}

inline int countMarkers(const MidiMessageArray& a)
{
    int n = 0;
    for (int i = 0; i < a.size(); ++i)
        n += isPlaybackMarker(*a[i]) ? 1 : 0;
    return n;
}
} // namespace playbacktest
