/*
 * Pushes blocks of audio and MIDI through a VST filter and compares what comes out, and what the
 * test plug-in recorded, with values worked out by hand. The tests steer the plug-in through the
 * shared lab state; channel counts, flags and the wish for MIDI are set there before makeFilter.
 * After that come initialise and applyToBuffer, and then the lab's events and call counters are
 * read. The sort and transport tests call static functions of VSTPlugin and make no filter.
 */
#include "library/audio/MidiMessage.h"
#include "model/TempoSequence.h"
#include "model/TempoSequencePosition.h"
#include "playback/PlayHead.h"
#include "tests/filters/vst/VstFilterTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <random>

using namespace VOKA;
using namespace vsttest;

namespace
{
using Bytes = std::vector<int>;

class VstProcessingTest : public VstFilterTest
{
protected:
    ReferencePtr<VSTPlugin> f;

    // wantsMidi is set before the filter is made, so the plug-in already has it when it is
    // created. The rate of 44100 is what turns the tests' seconds into the offsets they expect.
    void makeMidiPlugin()
    {
        lab->wantsMidi = 1;
        f = makeFilter();
        f->initialise(44100.0, 512);
    }

    /** The events the plug-in saw in its last block, as (delta, status, data1, data2). */
    std::vector<Bytes> seen() const
    {
        std::vector<Bytes> out;
        for (int i = 0; i < lab->numEvents; ++i)
            out.push_back(
                { lab->events[i].delta, lab->events[i].data[0], lab->events[i].data[1], lab->events[i].data[2] });
        return out;
    }

    void run(MidiMessageArray& midi, int numSamples = 512)
    {
        SampleBuffer buffer(2, numSamples);
        buffer.clear();
        f->applyToBuffer(&buffer, 0, numSamples, &midi, 0.0, 0.0);
    }

    void TearDown() override
    {
        // The filter goes while the base fixture, and the lab behind it, are still in place.
        f = nullptr;
        VstFilterTest::TearDown();
    }
};
} // namespace

// The first block leaves notes 60 and 64 held, and the second initialise has them released at
// offset 0, the later note first. The block's own note follows at 0.001 s * 44100 = 44.1, cut to
// 44. The array needs no clearing between the runs, as a block replaces its content with what the
// plug-in sent, here nothing.
TEST_F(VstProcessingTest, AfterInitialiseHeldNotesAreResetBeforeTheBlocksOwnEvents)
{
    makeMidiPlugin();
    MidiMessageArray midi;
    addMessage(midi, { 0x90, 60, 100 }, 0.0);
    addMessage(midi, { 0x90, 64, 100 }, 0.0);
    run(midi);
    f->initialise(44100.0, 512);
    addMessage(midi, { 0x90, 67, 90 }, 0.001);
    run(midi);
    EXPECT_EQ(
        seen(),
        (std::vector<Bytes> {
            { 0, 0xb0, 123, 0 }, { 0, 0xb0, 66, 0 }, { 0, 0x80, 64, 0 }, { 0, 0x80, 60, 0 }, { 44, 0x90, 67, 90 } }));
}

// In a block of 512 samples, 1.0 s would be offset 44100 and is cut to 511, while -0.5 s becomes
// 0. Note 70 was added first but arrives last, so events are ordered by time. The two values of
// controller 1 share a time and must stay in order, or the plug-in would end on 10 instead of 11.
TEST_F(VstProcessingTest, EventsAreClampedIntoTheBlockAndEqualTimesKeepTheirOrder)
{
    makeMidiPlugin();
    MidiMessageArray midi;
    addMessage(midi, { 0x90, 70, 1 }, 1.0);
    addMessage(midi, { 0x90, 71, 1 }, -0.5);
    addMessage(midi, { 0xb0, 1, 10 }, 0.0);
    addMessage(midi, { 0xb0, 1, 11 }, 0.0);
    addMessage(midi, { 0xf0, 1, 2, 3, 0xf7 }, 0.0); // system exclusive: dropped both ways
    run(midi);
    EXPECT_EQ(seen(), (std::vector<Bytes> {
                          { 0, 0x90, 71, 1 }, { 0, 0xb0, 1, 10 }, { 0, 0xb0, 1, 11 }, { 511, 0x90, 70, 1 } }));
    EXPECT_EQ(midi.size(), 0); // the plug-in sent nothing back
}

TEST_F(VstProcessingTest, TheSortIsStableAmongManyEvents)
{
    std::vector<VstMidiEvent> events(2048);
    std::vector<VstEvent*> list;
    // A fixed seed gives the same offsets on every run. With 2048 events on 64 offsets, about 32
    // share each one, so there are plenty of ties to get wrong.
    std::mt19937 random(7);
    for (size_t i = 0; i < events.size(); ++i)
    {
        events[i] = VstMidiEvent {};
        events[i].deltaFrames = (int) (random() % 64);
        events[i].noteLength = (int) i;
        list.push_back(reinterpret_cast<VstEvent*>(&events[i]));
    }
    // Copied before the sort so both start from the same order. The comparison is by pointer, so
    // two swapped events with equal offsets fail the test.
    auto expected = list;
    std::stable_sort(expected.begin(), expected.end(),
                     [](VstEvent* a, VstEvent* b) { return a->deltaFrames < b->deltaFrames; });
    VSTPlugin::sortEvents(list.data(), (int) list.size());
    EXPECT_EQ(list, expected);
}

// 0.01 s is offset 441 within the block. On the way out the block's time of 2.0 is added, so the
// echo is stamped 2.01.
TEST_F(VstProcessingTest, EchoedMidiLeavesAtItsOffset)
{
    lab->echoMidi = 1;
    makeMidiPlugin();
    MidiMessageArray midi;
    addMessage(midi, { 0x90, 60, 100 }, 0.01);
    SampleBuffer buffer(2, 512);
    f->applyToBuffer(&buffer, 0, 512, &midi, 2.0, 0.0);
    ASSERT_EQ(midi.size(), 1);
    EXPECT_NEAR(midi[0]->getTimeStamp(), 2.0 + 441.0 / 44100.0, 1.0e-9);
    EXPECT_EQ(midi[0]->getRawData()[1], 60);
}

TEST_F(VstProcessingTest, AudioPathsMixWetAndDryAsTheTableSays)
{
    struct Case
    {
        const char* what;
        // blockChannels is the buffer's width going in; the width coming out is the size of
        // expected.
        int inputs, outputs, flags, blockChannels;
        float gain, dry, wet;
        bool replacing;
        // expected channel values for left input 0.4, right input 0.2
        std::vector<float> expected;
    };
    // With gain 0.5 the inputs 0.4 and 0.2 become 0.2 and 0.1. The near-limit rows show what is
    // ignored: dry 0.0005 would add 0.0002 and wet 0.9995 would give 0.1999, both far outside the
    // 1e-6 tolerance. Dry 0.002 does count, giving 0.2008 on the left. A mono input gets the mean
    // of both channels, 0.3, and a plug-in without outputs leaves just the dry part, 0.4 * 0.5 =
    // 0.2.
    const Case cases[] = {
        { "dry 0.0005 in place, no dry signal",
          2,
          2,
          effFlagsCanReplacing,
          2,
          0.5f,
          0.0005f,
          1.0f,
          true,
          { 0.2f, 0.1f } },
        { "dry 0.002 accumulates",
          2,
          2,
          effFlagsCanReplacing,
          2,
          0.5f,
          0.002f,
          1.0f,
          false,
          { 0.4f * 0.002f + 0.2f, 0.2f * 0.002f + 0.1f } },
        { "wet 0.9995 in place applies no gain",
          2,
          2,
          effFlagsCanReplacing,
          2,
          0.5f,
          0.0f,
          0.9995f,
          true,
          { 0.2f, 0.1f } },
        { "wet 0.5 in place", 2, 2, effFlagsCanReplacing, 2, 0.5f, 0.0f, 0.5f, true, { 0.1f, 0.05f } },
        { "stereo into mono input", 1, 1, effFlagsCanReplacing, 2, 1.0f, 0.0f, 1.0f, true, { 0.3f } },
        { "1 in, 2 out accumulating",
          1,
          2,
          0,
          1,
          1.0f,
          0.5f,
          0.8f,
          false,
          { 0.4f * 0.5f + 0.4f * 0.8f, 0.8f * 0.4f * 0.5f } },
        { "no outputs keeps one channel", 2, 0, 0, 2, 1.0f, 0.5f, 1.0f, false, { 0.2f } },
    };
    for (const auto& c : cases)
    {
        lab->numInputs = c.inputs;
        lab->numOutputs = c.outputs;
        lab->flags = c.flags;
        f = makeFilter();
        f->initialise(44100.0, 64);
        f->setPluginParameter(0, c.gain);
        f->getDryLevel()->setValue(c.dry, false);
        f->getWetLevel()->setValue(c.wet, false);
        SampleBuffer buffer(c.blockChannels, 64);
        for (int i = 0; i < 64; ++i)
        {
            buffer.getWritePointer(0)[i] = 0.4f;
            if (c.blockChannels > 1)
                buffer.getWritePointer(1)[i] = 0.2f;
        }
        // The lab's counters run on from row to row, so the checks use differences.
        const int replacing = lab->replacingCalls, accumulating = lab->processCalls;
        f->applyToBuffer(&buffer, 0, 64, nullptr, 0.0, 0.0);
        EXPECT_EQ(lab->replacingCalls - replacing, c.replacing ? 1 : 0) << c.what;
        EXPECT_EQ(lab->processCalls - accumulating, c.replacing ? 0 : (c.outputs > 0 || true ? 1 : 0)) << c.what;
        // A wrong channel count must end the test here, because the loop below uses the channel
        // number as an index into expected.
        ASSERT_EQ(buffer.getNumChannels(), (int) c.expected.size()) << c.what;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            EXPECT_NEAR(buffer.getReadPointer(ch)[10], c.expected[(size_t) ch], 1.0e-6) << c.what << " ch " << ch;
        // The filter is released before the manager is reset, and the folder is scanned again so
        // the next row starts from a fresh type.
        f = nullptr;
        VSTPluginManager::resetForTesting();
        scan(labFile.getParentDirectory());
    }
}

// Three calls while switched off: no buffer, the in-place path, and the accumulating path that a
// dry level of 0.5 selects. The call after switching on again shows that the counter does move
// when the plug-in runs.
TEST_F(VstProcessingTest, ASwitchedOffPluginIsNotCalledInAnyPath)
{
    lab->flags = effFlagsCanReplacing;
    f = makeFilter();
    f->initialise(44100.0, 64);
    f->setMainsOn(false);
    SampleBuffer buffer(2, 64);
    const int before = lab->processCalls + lab->replacingCalls;
    f->applyToBuffer(nullptr, 0, 64, nullptr, 0.0, 0.0);
    f->applyToBuffer(&buffer, 0, 64, nullptr, 0.0, 0.0);
    f->getDryLevel()->setValue(0.5f, false);
    f->applyToBuffer(&buffer, 0, 64, nullptr, 0.0, 0.0);
    EXPECT_EQ(lab->processCalls + lab->replacingCalls, before);
    f->setMainsOn(true);
    f->applyToBuffer(nullptr, 0, 64, nullptr, 0.0, 0.0);
    EXPECT_EQ(lab->processCalls + lab->replacingCalls, before + 1);
}

TEST_F(VstProcessingTest, ExceptionsFromProcessingAreLoggedAndTheBlockGoesOn)
{
    makeMidiPlugin();
    lab->throwInProcess = 1;
    MidiMessageArray midi;
    run(midi);
    EXPECT_EQ(logCount("Lab - EXCEPTION in processReplacing() call"), 1);
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
}

TEST_F(VstProcessingTest, TheTransportChangesOnlyOnAJumpOrAPlayStateChange)
{
    TempoSequence tempo;
    TempoSequencePosition position(tempo);
    // The time info is shared by the whole process, so the rate is read from it and not assumed.
    // For the same reason the result of the first step is ignored: it depends on what ran before.
    const double rate = VSTPlugin::getSharedTimeInfo().sampleRate;
    auto step = [&](double samples) {
        const double t = samples / rate;
        position.setTime(t);
        VSTPlugin::updateTimeInfo(position, t, 512);
        return (VSTPlugin::getSharedTimeInfo().flags & kVstTransportChanged) != 0;
    };
    step(0.0);
    EXPECT_FALSE(step(512.0));
    EXPECT_FALSE(step(1024.0));
    // After the block at 1024 the next is due at 1536. This one starts at 2049, 513 samples late,
    // which counts as a jump; the step after it follows on by 512 and does not.
    EXPECT_TRUE(step(1024.0 + 512.0 + 513.0));
    EXPECT_FALSE(step(1024.0 + 512.0 + 513.0 + 512.0));
    EXPECT_EQ(VSTPlugin::getSharedTimeInfo().flags & 0x2FC0, 0x2FC0);
    EXPECT_DOUBLE_EQ(VSTPlugin::getSharedTimeInfo().tempo, 120.0);
}

TEST_F(VstProcessingTest, BusyBlocksAllocateNothingOnTheAudioThread)
{
    lab->echoMidi = 1;
    makeMidiPlugin();
    SampleBuffer buffer(2, 512);
    MidiMessageArray midi(1024);
    // The notes run from 40 to 89, with note-ons on the even and note-offs on the odd ones. So 25
    // notes are left held for the next block's reset to release.
    auto fill = [&] {
        addMessage(midi, { 0xfd }, 0.0); // a note reset each block
        for (int i = 0; i < 500; ++i)
            addMessage(midi, { i % 2 == 0 ? 0x90 : 0x80, 40 + i % 50, 64 }, (i % 512) / 44100.0);
    };
    fill();
    f->applyToBuffer(&buffer, 0, 512, &midi, 0.0, 0.0);
    std::uint64_t allocations = 0;
    for (int block = 0; block < 1000; ++block)
    {
        midi.clear(true);
        fill();
        // Created after the array is cleared and refilled, so that only allocations made inside
        // applyToBuffer are counted.
        testsupport::AllocationCounter counter;
        f->applyToBuffer(&buffer, 0, 512, &midi, 0.0, 0.0);
        // the first two blocks fill the thread's message pool up to the echo's size
        if (block > 0)
            allocations += counter.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(midi.size(), lab->numEvents); // what the plug-in echoed
    EXPECT_EQ(f->getNumDroppedEvents(), 0);
}
