// Fixtures and filters shared by the rack tests.
#pragma once

#include "filters/RackFilter.h"
#include "filters/RackFilterType.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/MidiMessageArray.h"
#include "playback/SampleBuffer.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <memory>
#include <string>
#include <vector>

namespace racktest
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

/** The test filter with channel names of its own: counts, latency and gain as the framework's test filter. */
class NamedChannelsFilter : public filtertest::TestFilter
{
public:
    NamedChannelsFilter(int numInputs, int numOutputs, const char* nameEach = "", double latency = 0.0)
        : TestFilter(latency), ins(numInputs), outs(numOutputs), channelName(nameEach)
    {}

    void getChannelNames(VOKA::StringArray* inputNames, VOKA::StringArray* outputNames) override
    {
        for (int i = 0; inputNames != nullptr && i < ins; ++i)
            inputNames->add(channelName);
        for (int i = 0; outputNames != nullptr && i < outs; ++i)
            outputNames->add(channelName);
    }

    int ins, outs;
    VOKA::String channelName;
};

/** A synth of the tests: while its MIDI holds a message it writes 1.0 into
    both channels; it swallows the MIDI. */
class SynthProbe : public filtertest::TestFilter
{
public:
    bool isSynth() override { return true; }
    bool wantsMidiInput() override { return true; }
    void applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* m, double,
                       double) override
    {
        ++blocks;
        const bool sound = m != nullptr && !m->isEmpty();
        if (m != nullptr)
            m->clear(true);
        if (buffer != nullptr && sound)
            for (int c = 0; c < std::min(2, buffer->getNumChannels()); ++c)
                for (int i = 0; i < numSamples; ++i)
                    buffer->getWritePointer(c, startSample)[i] = 1.0f;
    }
};

inline std::vector<std::string> attributeNames(const VOKA::XmlElement& e)
{
    std::vector<std::string> names;
    for (auto* a = e.getFirstAttribute(); a != nullptr; a = a->next)
        names.push_back(a->name.toCString());
    return names;
}

inline void fill(SampleBuffer& b, int channel, float value, int start = 0, int n = -1)
{
    if (n < 0)
        n = b.getNumSamples() - start;
    float* d = b.getWritePointer(channel, start);
    for (int i = 0; i < n; ++i)
        d[i] = value;
}

/** An edit made from text, with a temporary home and a message pump. */
class RackFixture : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    testsupport::MessagePump pump;

    std::unique_ptr<Edit> makeEdit(const char* text = "<EDIT/>")
    {
        auto edit = std::make_unique<Edit>(MediaObjectPtr());
        auto e = filtertest::parse(text);
        EXPECT_NE(e, nullptr);
        if (e != nullptr)
            edit->restoreFromXml(*e);
        return edit;
    }

    /** An edit with one default rack (id "1ac") and a rack filter on it in each of numUsers tracks. */
    std::unique_ptr<Edit> makeEditWithRackUsers(int numUsers)
    {
        VOKA::String text =
            "<EDIT><RACKFILTERS><RACKFILTER name=\"shared\" id=\"1ac\">"
            "<INPUT name=\"midi input\"/><INPUT name=\"input 1 (left)\"/><INPUT name=\"input 2 (right)\"/>"
            "<OUTPUT name=\"midi output\"/><OUTPUT name=\"output 1 (left)\"/>"
            "<OUTPUT name=\"output 2 (right)\"/></RACKFILTER></RACKFILTERS>";
        for (int i = 0; i < numUsers; ++i)
            text += "<TRACK name=\"t" + VOKA::String(i) + "\"><FILTER type=\"rack\" rackType=\"1ac\" id=\""
                    + VOKA::String(7100 + i) + "\"/></TRACK>";
        text += "</EDIT>";
        return makeEdit(text.toCString());
    }

    static VOKA::ReferencePtr<RackFilter> rackFilterOf(Edit& edit, int track)
    {
        auto& list = edit.getTrack(track)->getFilterList();
        for (int i = 0; i < list.size(); ++i)
            if (auto* rf = dynamic_cast<RackFilter*>(list.getFilter(i)))
                return rf;
        return nullptr;
    }

    /** One block of the rack filter with the block counter advanced first when asked. */
    static void run(AudioFilter& f, SampleBuffer& b, MidiMessageArray* midi, bool newBlock = true, int start = 0,
                    int n = -1)
    {
        if (newBlock)
            RackFilterType::advanceBlockCounter();
        f.processNextBlock(&b, start, n < 0 ? b.getNumSamples() - start : n, midi, 0.0, 0.0);
    }
};
} // namespace racktest
