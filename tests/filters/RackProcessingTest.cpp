// A rack sounding through its rack filters: users, routing, the dry path, latency and MIDI.
#include "misc/ColourScheme.h"
#include "tests/filters/RackTestSupport.h"

using namespace VOKA;
using namespace filtertest;
using namespace racktest;

namespace
{
// Holds an edit, its first rack and the rack filters that play it. A test calls makeRack(), fills
// and wires the rack, calls prepare() to start playback, then sends blocks through run() and reads
// the samples back from the same buffer. Filters that were prepared have to be released again,
// which TearDown() does.
class RackProcessingTest : public RackFixture
{
protected:
    std::unique_ptr<Edit> edit;
    RackFilterTypePtr rack;
    // Counted pointers keep the rack filters alive until TearDown() has released them.
    std::vector<ReferencePtr<RackFilter>> users;

    /** A rack used by numUsers rack filters, each prepared for playback. */
    void makeRack(int numUsers)
    {
        edit = makeEditWithRackUsers(numUsers);
        rack = edit->getRackType(0);
        for (int i = 0; i < numUsers; ++i)
            users.push_back(rackFilterOf(*edit, i));
    }

    // Separate from makeRack(), so that a test can fill the rack and set levels before playback
    // starts. Each rack filter prepared here counts as a user of the rack.
    void prepare()
    {
        for (auto& u : users)
            u->initialiseForPlayback(0.0, rate, blockSize);
    }

    void TearDown() override
    {
        // Releases until the count is 0, which covers a filter that was never prepared as well as
        // one prepared more than once.
        for (auto& u : users)
            while (u->getNumUsers() > 0)
                u->releaseFromPlayback();
    }

    // The note lies 0.001 s into the block. A later test compares that time after the rack to see
    // that it hasn't shifted.
    static std::unique_ptr<MidiMessageArray> noteOn()
    {
        auto m = std::make_unique<MidiMessageArray>();
        m->addCopy(MidiMessage::noteOn(1, 60, (uint8) 100), 0.001);
        return m;
    }
};
} // namespace

TEST_F(RackProcessingTest, OneUserHearsItsInputInTheSameBlock)
{
    makeRack(1);
    ReferencePtr<TestFilter> slow(new TestFilter(0.01));
    // The last argument, true, wires the filter between the rack's inputs and outputs. With false
    // it stays unconnected until addConnection() is called.
    rack->addFilter(slow.get(), 0.5f, 0.5f, true);
    prepare();
    EXPECT_DOUBLE_EQ(rack->getLatencySeconds(), 0.01);

    SampleBuffer b(2, blockSize);
    b.clear();
    b.getWritePointer(0)[100] = 1.0f;
    run(*users[0], b, nullptr);
    // The pulse comes out at the very sample where it went in. The rack renders within the call
    // for a single user, and the test filter only reports its 0.01 s without delaying the audio.
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[100], 1.0f);
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[99], 0.0f);
    EXPECT_EQ(slow->blocks, 1);
}

TEST_F(RackProcessingTest, TwoUsersHearBothInputsOfThePreviousBlock)
{
    makeRack(2);
    // Null at either end of a connection means the rack itself, so these two wires lead audio
    // input 1 straight to output 1 and 2 to 2.
    rack->addConnection(nullptr, 1, nullptr, 1);
    rack->addConnection(nullptr, 2, nullptr, 2);
    prepare();
    EXPECT_EQ(rack->getInstanceCount(), 2);
    // With two users, the inputs of a block aren't complete until both have run. Each therefore
    // hears the sum of the block before, and that one block is reported as latency.
    EXPECT_DOUBLE_EQ(rack->getLatencySeconds(), blockSize / rate);
    EXPECT_DOUBLE_EQ(users[1]->getLatencySeconds(), blockSize / rate);

    SampleBuffer a(2, blockSize), b(2, blockSize);
    const float inputs[][2] = { { 0.25f, 0.5f }, { 0.125f, 0.0625f }, { 0.0f, 0.0f } };
    // The rounds are expected to give 0, then 0.25 + 0.5 = 0.75, then 0.125 + 0.0625 = 0.1875. The
    // last input is silent because that round only reads back the second.
    float previous = 0.0f;
    for (auto& in : inputs)
    {
        for (int c = 0; c < 2; ++c)
        {
            fill(a, c, in[0]);
            fill(b, c, in[1]);
        }
        // The counter moves on once a round and not once a user, so both runs fall in the same
        // block. That is why they pass false to run().
        RackFilterType::advanceBlockCounter();
        run(*users[0], a, nullptr, false);
        run(*users[1], b, nullptr, false);
        for (auto* out : { &a, &b })
            for (int c = 0; c < 2; ++c)
                EXPECT_FLOAT_EQ(out->getReadPointer(c)[7], previous);
        previous = in[0] + in[1];
    }
}

TEST_F(RackProcessingTest, OnlyWhatReachesAnOutputRunsAndDisabledFiltersPassThrough)
{
    makeRack(1);
    ReferencePtr<TestFilter> through(new TestFilter()), deadEnd(new TestFilter());
    through->gain = 0.5f;
    rack->addFilter(through.get(), 0.2f, 0.2f, true);
    rack->addFilter(deadEnd.get(), 0.8f, 0.8f, false);
    // This filter gets an input but no wire onwards, so nothing it computes could be heard and it
    // must not run at all.
    rack->addConnection(nullptr, 1, deadEnd.get(), 1);
    prepare();

    SampleBuffer b(2, blockSize);
    fill(b, 0, 0.25f);
    fill(b, 1, 0.75f);
    run(*users[0], b, nullptr);
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[3], 0.125f);
    EXPECT_FLOAT_EQ(b.getReadPointer(1)[3], 0.375f);
    EXPECT_EQ(through->blocks, 1);
    EXPECT_EQ(deadEnd->blocks, 0);

    // A disabled filter lets its input by at full level without being called, so its block count
    // stays at 1.
    through->setEnabled(false);
    fill(b, 0, 0.25f);
    fill(b, 1, 0.75f);
    run(*users[0], b, nullptr);
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[3], 0.25f);
    EXPECT_FLOAT_EQ(b.getReadPointer(1)[3], 0.75f);
    EXPECT_EQ(through->blocks, 1);
}

TEST_F(RackProcessingTest, ASecondCallInOneBlockIsAnotherUser)
{
    makeRack(1);
    ReferencePtr<TestFilter> doubler(new TestFilter());
    doubler->gain = 2.0f;
    rack->addFilter(doubler.get(), 0.5f, 0.5f, true);
    prepare();

    SampleBuffer b(2, blockSize);
    fill(b, 0, 0.25f);
    run(*users[0], b, nullptr);
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[0], 0.5f);
    fill(b, 0, 0.125f);
    // False leaves the block counter where it is, so the rack takes this call for a second user of
    // a block already rendered. The new 0.125 isn't heard, and the result is still 2 * 0.25 = 0.5.
    run(*users[0], b, nullptr, false);
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[0], 0.5f); // the output the first call computed
    EXPECT_EQ(doubler->blocks, 1);
}

TEST_F(RackProcessingTest, RoutingAndTheDryPath)
{
    makeRack(1);
    rack->addConnection(nullptr, 1, nullptr, 2);
    auto& f = *users[0];
    // A 0 means no audio channel, so the right input feeds nothing and the left output takes
    // nothing. Of the 0.5 and 0.25 sent in below, only the left 0.5 gets through, by the crossing
    // wire to the right.
    f.setPropertyValue("right input goes to:", "0");
    f.setPropertyValue("left output comes from:", "0");
    prepare();

    // a straight wire from input pin 1 to output pin 2 sends left to right
    SampleBuffer b(2, blockSize);
    fill(b, 0, 0.5f);
    fill(b, 1, 0.25f);
    run(f, b, nullptr);
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[9], 0.0f);
    EXPECT_FLOAT_EQ(b.getReadPointer(1)[9], 0.5f);

    // dry 0 and no output routed: the block's range is silent, the rest untouched
    f.setPropertyValue("right output comes from:", "0");
    fill(b, 0, 1.0f);
    fill(b, 1, 1.0f);
    // The range is 200 samples from 100, so 100 and 299 are its first and last. Samples 99 and 300
    // show that nothing outside it is written.
    run(f, b, nullptr, true, 100, 200);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FLOAT_EQ(b.getReadPointer(c)[99], 1.0f);
        EXPECT_FLOAT_EQ(b.getReadPointer(c)[100], 0.0f);
        EXPECT_FLOAT_EQ(b.getReadPointer(c)[299], 0.0f);
        EXPECT_FLOAT_EQ(b.getReadPointer(c)[300], 1.0f);
    }
}

TEST_F(RackProcessingTest, PathLatency)
{
    makeRack(1);
    struct Case
    {
        // The latencies in seconds of two filters that can run side by side into a third.
        double first, second;
        // When false, the second filter is in the rack but unconnected, and its latency must not
        // count.
        bool secondPath;
        double expected;
    };
    const Case cases[] = {
        { 0.01, 0.0, false, 0.01 }, // one path through 0.01 s
        { 0.01, 0.02, true, 0.0 },  // two paths of different latency
        { 0.01, 0.01, true, 0.01 }, // two paths of the same latency
    };
    for (auto& c : cases)
    {
        // Each case gets a rack of its own, wired from input 1 through a and tail to output 1. The
        // second path, when wanted, goes through b into tail's other audio pin.
        RackFilterTypePtr r(new RackFilterType(nullptr, edit.get()));
        ReferencePtr<TestFilter> a(new TestFilter(c.first)), b(new TestFilter(c.second)), tail(new TestFilter());
        r->addFilter(a.get(), 0.1f, 0.1f, false);
        r->addFilter(b.get(), 0.2f, 0.2f, false);
        r->addFilter(tail.get(), 0.3f, 0.3f, false);
        r->addConnection(nullptr, 1, a.get(), 1);
        r->addConnection(a.get(), 1, tail.get(), 1);
        r->addConnection(tail.get(), 1, nullptr, 1);
        if (c.secondPath)
        {
            r->addConnection(nullptr, 1, b.get(), 1);
            r->addConnection(b.get(), 1, tail.get(), 2);
        }
        // Paths of 0.01 and 0.02 have no latency in common, and the rack then reports 0, not the
        // longer one.
        EXPECT_DOUBLE_EQ(r->getLatencySeconds(), c.expected) << c.first << " " << c.second;
    }
    EXPECT_EQ(rack->getLatencySeconds(), 0.0); // no path at all
}

TEST_F(RackProcessingTest, MidiIntoASynthComesOutAsAudio)
{
    makeRack(1);
    ReferencePtr<SynthProbe> synth(new SynthProbe());
    rack->addFilter(synth.get(), 0.5f, 0.5f, false);
    // Pin 0 carries MIDI and the pins from 1 up carry audio, so the note goes in at 0 and the
    // sound leaves at 1 and 2.
    rack->addConnection(nullptr, 0, synth.get(), 0);
    rack->addConnection(synth.get(), 1, nullptr, 1);
    rack->addConnection(synth.get(), 2, nullptr, 2);
    prepare();

    SampleBuffer b(2, blockSize);
    b.clear();
    auto midi = noteOn();
    run(*users[0], b, midi.get());
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[5], 1.0f);
    EXPECT_FLOAT_EQ(b.getReadPointer(1)[5], 1.0f);
    EXPECT_TRUE(midi->isEmpty()); // nothing is wired to the rack's MIDI output

    // This wire is added after prepare() and takes effect without preparing again. The note now
    // also passes straight through the rack with its time unchanged.
    rack->addConnection(nullptr, 0, nullptr, 0);
    auto passed = noteOn();
    run(*users[0], b, passed.get());
    ASSERT_EQ(passed->size(), 1);
    EXPECT_TRUE((*passed)[0]->isNoteOn());
    EXPECT_DOUBLE_EQ((*passed)[0]->getTimeStamp(), 0.001);
}

TEST_F(RackProcessingTest, WithoutUsersTheBlockIsUntouched)
{
    makeRack(1);
    rack->addConnection(nullptr, 1, nullptr, 1);
    SampleBuffer b(2, blockSize);
    fill(b, 0, 0.3f);
    fill(b, 1, 0.3f);
    auto midi = noteOn();
    // Without prepare() the rack has no users, and it is called directly because run() would go
    // through a rack filter. The wire shows that the missing user, not missing wiring, makes the
    // rack leave the block alone.
    RackFilterType::advanceBlockCounter();
    rack->processBlock(0.0, &b, 0, blockSize, 1, 1.0f, 2, 1.0f, 1, 1.0f, 2, 1.0f, midi.get(), 0.0, 0.0f, nullptr,
                       nullptr);
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[0], 0.3f);
    EXPECT_EQ(midi->size(), 1);
}

TEST_F(RackProcessingTest, ABlockLongerThanPreparedRendersInPieces)
{
    makeRack(1);
    ReferencePtr<TestFilter> half(new TestFilter());
    half->gain = 0.5f;
    rack->addFilter(half.get(), 0.5f, 0.5f, true);
    prepare();

    SampleBuffer b(2, 2 * blockSize);
    // A ramp gives each sample of a channel its own value, so a piece that is skipped, repeated or
    // misplaced shows up.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2 * blockSize; ++i)
            b.getWritePointer(c)[i] = (float) i / (2 * blockSize);
    run(*users[0], b, nullptr);
    // Twice the prepared length is rendered as two blocks. The samples checked next lie at both
    // ends and on either side of the seam at blockSize.
    EXPECT_EQ(half->blocks, 2);
    for (int i : { 0, 1, blockSize - 1, blockSize, blockSize + 1, 2 * blockSize - 1 })
        EXPECT_FLOAT_EQ(b.getReadPointer(1)[i], 0.5f * (float) i / (2 * blockSize)) << i;
}

//==============================================================================
TEST_F(RackProcessingTest, TheDefaultRackFilterGivesTheRacksFirstOutputsAndItsMidi)
{
    makeRack(1);
    ReferencePtr<TestFilter> half(new TestFilter());
    half->gain = 0.5f;
    // No routing is set here, so the result rests on the defaults: channels 1 and 2 in and out,
    // wet only. The note arriving as well shows that the automatic wiring includes MIDI.
    rack->addFilter(half.get(), 0.5f, 0.5f, true);
    prepare();

    SampleBuffer b(2, blockSize);
    fill(b, 0, 0.5f);
    fill(b, 1, 0.25f);
    auto midi = noteOn();
    run(*users[0], b, midi.get());
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[0], 0.25f);
    EXPECT_FLOAT_EQ(b.getReadPointer(1)[0], 0.125f);
    ASSERT_EQ(midi->size(), 1);
    EXPECT_TRUE((*midi)[0]->isNoteOn());
}

TEST_F(RackProcessingTest, DryAloneIsDelayedByTheRackLatency)
{
    makeRack(1);
    ReferencePtr<TestFilter> slow(new TestFilter(0.01));
    rack->addFilter(slow.get(), 0.5f, 0.5f, true);
    auto& f = *users[0];
    // Only the dry signal is left in the output, and it has to wait as long as the rack's latency
    // to stay in step with the wet one.
    f.getDryParameter()->setValue(1.0f, false);
    f.getWetParameter()->setValue(0.0f, false);
    prepare();
    // The 0.01 s reported by the filter in the rack comes to 441 samples at 44100 a second.
    EXPECT_EQ(f.getDelaySamples(), 441);
    EXPECT_EQ(f.getDryDelayChannels(), 2);

    SampleBuffer b(2, blockSize);
    b.clear();
    // Opposite signs on the two channels would reveal a swap, or one delay line serving both.
    b.getWritePointer(0)[0] = 1.0f;
    b.getWritePointer(1)[0] = -1.0f;
    run(f, b, nullptr);
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[0], 0.0f);
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[441], 1.0f);
    EXPECT_FLOAT_EQ(b.getReadPointer(1)[441], -1.0f);
    EXPECT_FLOAT_EQ(b.getMagnitude(0, 442, blockSize - 442), 0.0f);

    // without the latency the line shrinks back at the next preparation
    rack->removeFilter(slow.get());
    f.releaseFromPlayback();
    f.initialiseForPlayback(0.0, rate, blockSize);
    EXPECT_EQ(f.getDelaySamples(), 0);
    EXPECT_EQ(f.getDryDelayChannels(), 1);
    EXPECT_EQ(f.getDryDelayLength(), 64);
}

TEST_F(RackProcessingTest, RoutingAndLevelProperties)
{
    makeRack(1);
    auto& f = *users[0];
    f.setPropertyValue("left input goes to:", "0");
    EXPECT_EQ(f.getLeftTo(), -1);
    EXPECT_EQ(f.getPropertyValue("left input goes to:"), String("<none>"));
    f.setPropertyValue("left input goes to:", "2. input 2 (right)");
    EXPECT_EQ(f.getPropertyValue("left input goes to:"), String("2. input 2 (right)"));
    EXPECT_EQ(f.getPropertyValue("right output comes from:"), String("2. output 2 (right)"));
    // 7 is beyond the rack's two audio outputs, so the property reads as no routing.
    f.setPropertyValue("left output comes from:", "7");
    EXPECT_EQ(f.getPropertyValue("left output comes from:"), String("<none>"));

    // The link works from either side: here the right level moves the left one.
    f.setPropertyValue("right input level", "-6");
    EXPECT_FLOAT_EQ(f.getLeftInDb(), -6.0f);
    EXPECT_FLOAT_EQ(f.getRightInDb(), -6.0f);
    f.setPropertyValue("link inputs", "0");
    f.setPropertyValue("right input level", "-12");
    EXPECT_FLOAT_EQ(f.getLeftInDb(), -6.0f);
    EXPECT_FLOAT_EQ(f.getRightInDb(), -12.0f);
    EXPECT_EQ(f.getPropertyValue("link inputs"), String("0"));
    // 40 is above the range and is held to 12 dB. The outputs are still linked, so the right one
    // gets the held value too.
    f.setPropertyValue("left output level", "40");
    EXPECT_FLOAT_EQ(f.getLeftOutDb(), 12.0f);
    EXPECT_FLOAT_EQ(f.getRightOutDb(), 12.0f);
    // A level reads back as the bare number, then the text to display in quotes.
    EXPECT_EQ(f.getPropertyValue("left output level"), String("12\"+12.00 dB\""));
    EXPECT_EQ(f.getPropertyValue("rack"), String("shared"));
    // A property the filter doesn't know reads back as its own name.
    EXPECT_EQ(f.getPropertyValue("something else"), String("something else"));
}

TEST_F(RackProcessingTest, AMissingRackPassesEverythingAndKeepsItsLink)
{
    // No rack has this id. The wet level of 0.5 is there to show that the mix isn't applied
    // either: the input has to come out at full level, not halved.
    auto e = makeEdit("<EDIT><TRACK name=\"t\"><FILTER type=\"rack\" rackType=\"dead\" id=\"7300\" wet=\"0.5\"/>"
                      "</TRACK></EDIT>");
    auto f = rackFilterOf(*e, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getName(), String("rack type missing!"));
    EXPECT_EQ(f->getColour(), SchemeColours::rackFilterColour);
    EXPECT_EQ(f->getLatencySeconds(), 0.0);
    f->initialiseForPlayback(0.0, rate, blockSize);
    SampleBuffer b(2, blockSize);
    fill(b, 0, 0.5f);
    fill(b, 1, -0.5f);
    auto midi = noteOn();
    run(*f, b, midi.get());
    EXPECT_FLOAT_EQ(b.getReadPointer(0)[1], 0.5f);
    EXPECT_FLOAT_EQ(b.getReadPointer(1)[1], -0.5f);
    EXPECT_EQ(midi->size(), 1);
    f->releaseFromPlayback();

    // The id is written back even though no rack was found for it, so saving doesn't lose the
    // link.
    std::unique_ptr<XmlElement> xml(f->createXml());
    EXPECT_EQ(xml->getAttribute("rackType"), String("dead"));
}

TEST_F(RackProcessingTest, StoredValuesAreHeldToTheirRanges)
{
    makeRack(1);
    struct Case
    {
        const char* attribute;
        const char* text;
        float expected;
    };
    // Finite values outside a range go to its nearer end, such as 1.7 to 1 and -1e6 to -100.
    // Values that aren't finite give the default instead, which is why "inf" ends at 0 dB and not
    // at 12.
    const Case cases[] = {
        { "wet", "1.7", 1.0f },           { "wet", "nan", 1.0f },       { "wet", "-0.5", 0.0f },
        { "dry", "nan", 0.0f },           { "dry", "0.25", 0.25f },     { "leftInDb", "1e6", 12.0f },
        { "rightInDb", "-1e6", -100.0f }, { "leftOutDb", "nan", 0.0f }, { "rightOutDb", "inf", 0.0f },
        { "rightOutDb", "-3.5", -3.5f },
    };
    for (auto& c : cases)
    {
        // Only the attribute under test is set besides the type and the rack, so the rest of the
        // filter stays at its defaults.
        XmlElement e("FILTER");
        e.setAttribute("type", "rack");
        e.setAttribute("rackType", "1ac");
        e.setAttribute(c.attribute, c.text);
        auto made = FilterManager::createFilterFromXml(e, edit.get());
        auto* f = dynamic_cast<RackFilter*>(made.get());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->getRackType(), rack);
        const String a(c.attribute);
        // The last branch takes whatever wasn't matched as rightOutDb, so a new attribute in the
        // table needs its own branch here.
        const float value = a == "wet"         ? f->getWetParameter()->getCurrentValue()
                            : a == "dry"       ? f->getDryParameter()->getCurrentValue()
                            : a == "leftInDb"  ? f->getLeftInDb()
                            : a == "rightInDb" ? f->getRightInDb()
                            : a == "leftOutDb" ? f->getLeftOutDb()
                                               : f->getRightOutDb();
        EXPECT_FLOAT_EQ(value, c.expected) << c.attribute << "=" << c.text;
    }

    // the order of the attributes; the links are not written
    std::unique_ptr<XmlElement> xml(users[0]->createXmlWithId());
    // Names are compared in order, so an attribute added, dropped or moved in the saved form fails
    // here.
    EXPECT_EQ(attributeNames(*xml),
              (std::vector<std::string> { "type", "enabled", "rackType", "dry", "wet", "leftTo", "leftInDb", "rightTo",
                                          "rightInDb", "leftFrom", "leftOutDb", "rightFrom", "rightOutDb", "id" }));
    EXPECT_EQ(xml->getAttribute("rackType"), String("1ac"));
}

TEST_F(RackProcessingTest, ASecondUseInOneGraphPlaysACopyOnTheSameRack)
{
    makeRack(1);
    // Both nodes are made within one build, so they count as two uses of the filter in the same
    // graph.
    AudioFilter::beginAudioNodeBuild();
    std::unique_ptr<AudioNode> first(users[0]->createAudioNode(new ConstantNode(), false));
    std::unique_ptr<AudioNode> second(users[0]->createAudioNode(new ConstantNode(), false));
    auto* node = dynamic_cast<FilterAudioNode*>(second.get());
    ASSERT_NE(node, nullptr);
    auto* copy = dynamic_cast<RackFilter*>(node->getFilter());
    ASSERT_NE(copy, nullptr);
    // The second use has to get its own filter object, but one that plays the very same rack and
    // not a duplicate of it.
    EXPECT_NE(copy, users[0].get());
    EXPECT_EQ(copy->getRackType(), rack);
}
