/*
 * Drives a play head node over a probe and checks how it turns the player's state into calls on
 * its input. A block that follows on from the last one, or from the prepared time, passes straight
 * through. A jump, a loop wrap, an unmute or the end of a scrub makes the node send a marker and
 * chase the input, and where sound would start abruptly it is faded in. The node remembers the
 * previous block, so the order of the blocks in a test matters as much as their times. Stopped or
 * muted, it gives silence.
 */
#include "playback/audionodes/PlayHeadAudioNode.h"

#include "PlaybackTestNodes.h"
#include "library/core/Logger.h"
#include "library/core/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace playbacktest;

namespace
{
struct PlayHeadNodeTest : PlayHeadFixture
{
    // Tests use the same buffer and list for several blocks, so what a replacing render fails to
    // clear would show up in the next check.
    SampleBuffer dest { 2, 1024 };
    MidiMessageArray midi;

    /** A node over a probe of constant 0.25, prepared at startTime while the play head plays. */
    PlayHeadAudioNode* makeNode(ProbeNode*& probe, double startTime, PlaybackTrack* track = nullptr)
    {
        // The node owns the probe, so the caller may look at it only while the node lives.
        probe = new ProbeNode(nullptr, 0.25f);
        auto* node = new PlayHeadAudioNode(probe, track);
        AudioNodeProperties p;
        // Properties are asked for before preparing, as the throwing test below also does by hand;
        // the answer itself isn't looked at.
        node->getNodeProperties(p);
        node->prepareToPlay(startTime, 44100.0, 512);
        // Drops the prepare call, so a test finds just the calls made by its own blocks.
        probe->calls.clear();
        return node;
    }

    // The times of the markers alone, leaving out other messages in the list.
    std::vector<double> markerStamps() const
    {
        std::vector<double> out;
        for (int i = 0; i < midi.size(); ++i)
            if (isPlaybackMarker(*midi[i]))
                out.push_back(midi[i]->getTimeStamp());
        return out;
    }
};

// Collects log lines for as long as it lives. The destructor sets no logger at all and doesn't
// bring back an earlier one, so two of these must not overlap.
struct LogLines : VOKA::Logger
{
    std::vector<std::string> lines;
    LogLines() { VOKA::Logger::setCurrentLogger(this); }
    ~LogLines() override { VOKA::Logger::setCurrentLogger(nullptr); }
    void logMessage(const VOKA::String& m) override { lines.push_back(m.toCString()); }
};
} // namespace

TEST_F(PlayHeadNodeTest, LoopWrapIsSplitAtTheLoopPoint)
{
    playHead().play(0.0, 4.0, true);
    ProbeNode* probe;
    // Prepared at the time of the first block, which therefore counts as a continuation and not as
    // a jump.
    std::unique_ptr<PlayHeadAudioNode> node(makeNode(probe, 3.99));

    // The end lies before the start, which marks a wrap. The block has 0.01 s up to the loop's end
    // and 0.01 s after its start, so its 882 samples split into 441 and 441.
    node->renderBlock(3.99, 0.01, &dest, 0, 882, &midi, 0.0, false);

    const auto renders = probe->callsOf(Call::render);
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_DOUBLE_EQ(renders[0].t0, 3.99);
    EXPECT_DOUBLE_EQ(renders[0].t1, 4.0);
    EXPECT_EQ(renders[0].startSample, 0);
    EXPECT_EQ(renders[0].numSamples, 441);
    EXPECT_FALSE(renders[0].addToDest);
    EXPECT_DOUBLE_EQ(renders[1].t0, 0.0);
    EXPECT_NEAR(renders[1].t1, 0.01, 1e-12);
    EXPECT_EQ(renders[1].startSample, 441);
    EXPECT_EQ(renders[1].numSamples, 441);
    EXPECT_NEAR(renders[1].midiTimeOffset, 0.01, 1e-12);

    // The marker, the chase and the second part's MIDI all sit 0.01 s into the block, at the
    // moment of the wrap.
    ASSERT_EQ(markerStamps().size(), 1u);
    EXPECT_NEAR(markerStamps()[0], 0.01, 1e-12);
    const auto chases = probe->callsOf(Call::chase);
    ASSERT_EQ(chases.size(), 1u);
    EXPECT_EQ(chases[0].t0, 0.0);
    EXPECT_TRUE(chases[0].includeNotes);
    EXPECT_NEAR(chases[0].stampTime, 0.01, 1e-12);
    EXPECT_EQ(dest.getReadPointer(1)[0], 0.25f);
    EXPECT_EQ(dest.getReadPointer(1)[881], 0.25f);
}

TEST_F(PlayHeadNodeTest, NearTheLoopsEndTheWrapIsReadAheadOncePerPass)
{
    playHead().play(1.0, 5.0, true);
    ProbeNode* probe;
    std::unique_ptr<PlayHeadAudioNode> node(makeNode(probe, 3.0));

    // Plays 10 ms blocks over a span and returns the times of the mode 2 read-ahead calls. The
    // 1e-9 allows for rounding as t is added up, which could otherwise give one block too many.
    auto wrapHintsWhilePlaying = [&](double from, double to) {
        probe->calls.clear();
        for (double t = from; t < to - 1e-9; t += 0.01)
        {
            // The loop is 4 s long, so the block starting at 4.99 ends at 1.0.
            const double end = t + 0.01 >= 5.0 ? t + 0.01 - 4.0 : t + 0.01;
            node->renderBlock(t, end, &dest, 0, 441, &midi, 0.0, false);
        }
        std::vector<double> at;
        for (const auto& c : probe->callsOf(Call::readAhead))
            if (c.mode == 2)
                at.push_back(c.t0);
        return at;
    };

    // far from the end: none; within 1.5 s of it: one, for the loop's start
    EXPECT_TRUE(wrapHintsWhilePlaying(3.0, 3.49).empty());
    // The look-ahead of 1.5 s begins at 5.0 - 1.5 = 3.5, just inside this span. About 150 blocks
    // follow, but a single hint is given, for the loop's start at 1.0.
    EXPECT_EQ(wrapHintsWhilePlaying(3.49, 5.0), (std::vector<double> { 1.0 }));
    // after the wrap, once more on the next pass only
    EXPECT_TRUE(wrapHintsWhilePlaying(1.0, 3.49).empty());
    EXPECT_EQ(wrapHintsWhilePlaying(3.49, 5.0), (std::vector<double> { 1.0 }));

    // a loop shorter than the look-ahead is all read ahead anyway
    playHead().play(0.0, 1.0, true);
    EXPECT_TRUE(wrapHintsWhilePlaying(0.0, 1.0).empty());
}

TEST_F(PlayHeadNodeTest, JumpSendsMarkerChasesAndFadesInFromSilence)
{
    playHead().play(0.0, 100.0, false);
    ProbeNode* probe;
    std::unique_ptr<PlayHeadAudioNode> node(makeNode(probe, 1.0));
    // After this block the node expects 1.01 next, which is what makes 1.15 a jump.
    node->renderBlock(1.0, 1.01, &dest, 0, 441, &midi, 0.0, false); // steady
    probe->calls.clear();

    node->renderBlock(1.15, 1.16, &dest, 0, 441, &midi, 0.0, false);

    EXPECT_EQ(markerStamps(), (std::vector<double> { 0.0 }));
    ASSERT_EQ(probe->callsOf(Call::chase).size(), 1u);
    EXPECT_EQ(probe->callsOf(Call::chase)[0].t0, 1.15);
    const auto hints = probe->callsOf(Call::readAhead);
    // The mode 1 hint for the place jumped to comes before the ordinary mode 0 one.
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0].mode, 1);
    EXPECT_EQ(hints[0].t0, 1.15);
    EXPECT_EQ(hints[1].mode, 0);

    // the jump's block is rendered from t0, not from 60 ms before it
    const auto renders = probe->callsOf(Call::render);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].t0, 1.15);
    EXPECT_EQ(renders[0].t1, 1.16);
    // The input gets no MIDI list for the jump's block; the block after it has one again.
    EXPECT_FALSE(renders[0].hasMidi);

    // The fade takes 64 samples. A step of 1/64 is exact in binary, so the sums can be compared
    // with ==. The gain is 0 at the first sample and full at sample 64.
    const int m = 64;
    double a = 0.0;
    for (int i = 0; i < m; ++i)
    {
        ASSERT_EQ(dest.getReadPointer(0)[i], (float) (0.25f * a)) << i;
        a += 1.0 / m;
    }
    EXPECT_EQ(dest.getReadPointer(0)[m], 0.25f);

    // the next block continues from where the jump's block ended
    probe->calls.clear();
    node->renderBlock(1.16, 1.17, &dest, 0, 441, &midi, 0.0, false);
    ASSERT_EQ(probe->callsOf(Call::render).size(), 1u);
    EXPECT_EQ(probe->callsOf(Call::render)[0].t0, 1.16);
    EXPECT_TRUE(probe->callsOf(Call::render)[0].hasMidi);
    EXPECT_EQ(dest.getReadPointer(0)[0], 0.25f);
    EXPECT_TRUE(markerStamps().empty());

    // a short block fades over half its length
    node->renderBlock(5.0, 5.0 + 40 / 44100.0, &dest, 0, 40, &midi, 0.0, false);
    EXPECT_EQ(dest.getReadPointer(0)[0], 0.0f);
    // Half of 40 samples is 20, so sample 10 is half way up the ramp: 0.25 * 0.5 = 0.125.
    EXPECT_EQ(dest.getReadPointer(0)[10], (float) (0.25 * (10 * (1.0 / 20))));
    EXPECT_EQ(dest.getReadPointer(0)[20], 0.25f);
}

TEST_F(PlayHeadNodeTest, ScrubbingRendersEarlyQuietlyAndContinuously)
{
    playHead().play(2.0, 100.0, false);
    playHead().setUserDragging(true);
    playHead().setPosition(2.0);
    ProbeNode* probe;
    std::unique_ptr<PlayHeadAudioNode> node(makeNode(probe, 2.0));

    node->renderBlock(2.0, 2.01, &dest, 0, 441, &midi, 0.0, false);
    EXPECT_EQ(markerStamps().size(), 1u) << "scrubbing began";
    // While scrubbing, the marker is sent but nothing is chased; the chase waits until the drag
    // ends.
    EXPECT_TRUE(probe->callsOf(Call::chase).empty());
    ASSERT_EQ(probe->callsOf(Call::render).size(), 1u);
    // Audio is taken 60 ms early: 2.0 - 0.06 = 1.94.
    EXPECT_NEAR(probe->callsOf(Call::render)[0].t0, 1.94, 1e-12);
    EXPECT_EQ(dest.getReadPointer(0)[0], 0.0f);
    // Sample 100 is past the fade and shows the scrubbing gain of 0.35.
    EXPECT_EQ(dest.getReadPointer(0)[100], 0.25f * 0.35f);

    node->renderBlock(2.01, 2.02, &dest, 0, 441, &midi, 0.0, false);
    EXPECT_FLOAT_EQ(dest.getReadPointer(0)[0], 0.25f * 0.35f) << "faded in from the previous block's last sample";
    EXPECT_TRUE(markerStamps().empty());

    // a block across the end of the 80 ms reaches the input as two forward parts
    probe->calls.clear();
    // The 80 ms run from 2.0 to 2.08. The 20 ms block covers 2.07 to 2.08 and then 2.0 to 2.01,
    // and with 60 ms taken off the input sees 2.01 to 2.02 and 1.94 to 1.95.
    node->renderBlock(2.07, 2.01, &dest, 0, 882, &midi, 0.0, false);
    auto renders = probe->callsOf(Call::render);
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_NEAR(renders[0].t0, 2.01, 1e-12);
    EXPECT_NEAR(renders[0].t1, 2.02, 1e-12);
    EXPECT_EQ(renders[0].startSample, 0);
    EXPECT_EQ(renders[0].numSamples, 441);
    EXPECT_NEAR(renders[1].t0, 1.94, 1e-12);
    EXPECT_NEAR(renders[1].t1, 1.95, 1e-12);
    EXPECT_EQ(renders[1].startSample, 441);
    EXPECT_EQ(renders[1].numSamples, 441);
    for (const auto& r : renders)
        EXPECT_LT(r.t0, r.t1);

    // MIDI only: the same split, with the second part's events delayed
    probe->calls.clear();
    // Without an audio buffer the times aren't moved back by 60 ms. The first part lasts 0.01 s,
    // so the second is delayed by 0.1 + 0.01 = 0.11.
    node->renderBlock(2.07, 2.01, nullptr, 0, 882, &midi, 0.1, false);
    renders = probe->callsOf(Call::render);
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_NEAR(renders[0].t0, 2.07, 1e-12);
    EXPECT_NEAR(renders[1].t0, 2.0, 1e-12);
    EXPECT_NEAR(renders[1].midiTimeOffset, 0.11, 1e-12);

    // letting go: marker and chase
    playHead().setUserDragging(false);
    probe->calls.clear();
    node->renderBlock(2.02, 2.03, &dest, 0, 441, &midi, 0.0, false);
    EXPECT_EQ(markerStamps().size(), 1u);
    EXPECT_EQ(probe->callsOf(Call::chase).size(), 1u);
}

TEST_F(PlayHeadNodeTest, StopSendsOneMarkerAndSilence)
{
    playHead().play(0.0, 100.0, false);
    ProbeNode* probe;
    std::unique_ptr<PlayHeadAudioNode> node(makeNode(probe, 1.0));
    node->renderBlock(1.0, 1.01, &dest, 0, 441, &midi, 0.3, false);

    playHead().stop();
    fillPattern(dest);
    node->renderBlock(1.01, 1.02, &dest, 0, 441, &midi, 0.3, false);
    // The marker is stamped 0.0 although the block was given an offset of 0.3.
    EXPECT_EQ(markerStamps(), (std::vector<double> { 0.0 }));
    EXPECT_EQ(dest.getMagnitude(0, 0, 441), 0.0f);
    // Sample 441 is the first one after the range and keeps the pattern.
    EXPECT_NE(dest.getReadPointer(0)[441], 0.0f);

    // The marker belongs to the change from playing to stopped, so a second stopped block sends
    // none.
    node->renderBlock(1.01, 1.02, &dest, 0, 441, &midi, 0.3, false);
    EXPECT_TRUE(markerStamps().empty());
}

TEST_F(PlayHeadNodeTest, UnmutingCountsAsAStart)
{
    playHead().play(0.0, 100.0, false);
    FakeTrack track;
    track.audible = false;
    ProbeNode* probe;
    std::unique_ptr<PlayHeadAudioNode> node(makeNode(probe, 1.0, &track));

    fillPattern(dest);
    node->renderBlock(1.0, 1.01, &dest, 0, 441, &midi, 0.0, false);
    EXPECT_EQ(dest.getMagnitude(0, 0, 441), 0.0f);
    // A muted input isn't rendered at all, rather than being rendered and then silenced.
    EXPECT_TRUE(probe->callsOf(Call::render).empty());

    track.audible = true;
    // Called between the change of the track's flag and the next block, so that the node learns of
    // it.
    PlayHeadAudioNode::updateAllAudibility();
    // This block follows directly on the last one, so the marker, chase and fade come from the
    // unmuting and not from a jump.
    node->renderBlock(1.01, 1.02, &dest, 0, 441, &midi, 0.0, false);
    EXPECT_EQ(markerStamps().size(), 1u);
    EXPECT_EQ(probe->callsOf(Call::chase).size(), 1u);
    ASSERT_FALSE(probe->callsOf(Call::readAhead).empty());
    EXPECT_EQ(probe->callsOf(Call::readAhead)[0].mode, 1);
    EXPECT_EQ(dest.getReadPointer(0)[0], 0.0f) << "de-clicked";
    EXPECT_EQ(dest.getReadPointer(0)[100], 0.25f);
}

TEST_F(PlayHeadNodeTest, InjectedMessages)
{
    playHead().play(0.0, 100.0, false);
    FakeTrack track, other;
    EXPECT_FALSE(PlayHeadAudioNode::injectMidiMessage(&track, new VOKA::MidiMessage(0x90, 60, 100)))
        << "no node plays the track yet";
    EXPECT_FALSE(PlayHeadAudioNode::injectMidiMessage(nullptr, new VOKA::MidiMessage(0x90, 60, 100)));
    EXPECT_FALSE(PlayHeadAudioNode::injectMidiMessage(&track, nullptr));

    ProbeNode* probe;
    std::unique_ptr<PlayHeadAudioNode> node(makeNode(probe, 1.0, &track));
    EXPECT_FALSE(PlayHeadAudioNode::injectMidiMessage(&other, new VOKA::MidiMessage(0x90, 61, 100)));
    EXPECT_FALSE(PlayHeadAudioNode::injectMidiMessage(&track, new VOKA::MidiMessage(0xFD)))
        << "only the engine makes markers";
    // Accepted before any block is rendered; the message waits for the next one.
    EXPECT_TRUE(PlayHeadAudioNode::injectMidiMessage(&track, new VOKA::MidiMessage(0x90, 62, 100, 0.004)));

    // the graph is rebuilt: the waiting message moves to the new node of the track
    ProbeNode* probe2;
    std::unique_ptr<PlayHeadAudioNode> node2(makeNode(probe2, 1.0, &track));
    // The new node must already play the track at this point, or the waiting message would have
    // nowhere to go.
    node->releaseResources();
    node.reset();

    node2->renderBlock(1.0, 1.01, &dest, 0, 441, &midi, 0.0, false);
    // The block starts at the prepared time and so adds no marker; the injected message is alone
    // in the list, with its own stamp of 0.004 kept.
    ASSERT_EQ(midi.size(), 1);
    EXPECT_EQ(midi[0]->getNoteNumber(), 62);
    EXPECT_EQ(midi[0]->getTimeStamp(), 0.004);
    EXPECT_EQ(countMarkers(midi), 0);

    node2->renderBlock(1.01, 1.02, &dest, 0, 441, &midi, 0.0, false);
    EXPECT_EQ(midi.size(), 0) << "played once";
}

TEST_F(PlayHeadNodeTest, AThrowingInputIsLoggedAndLeavesAClearedRange)
{
    playHead().play(0.0, 100.0, false);
    auto* source = new SourceNode();
    source->throwOnRender = true;
    PlayHeadAudioNode node(source, nullptr);
    AudioNodeProperties p;
    node.getNodeProperties(p);
    node.prepareToPlay(1.0, 44100.0, 512);

    // The first pass is a steady block and the second a jump to 7.0, so an exception is tried on
    // both ways through the node.
    for (bool jump : { false, true })
    {
        LogLines log;
        fillPattern(dest);
        // Put there beforehand to show that the list is emptied too, even when the input throws.
        midi.addCopy(VOKA::MidiMessage(0x90, 60, 1), 0.0);
        const double t0 = jump ? 7.0 : 1.0;
        node.renderBlock(t0, t0 + 0.01, &dest, 10, 441, &midi, 0.0, false);

        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("! exception: playback/audionodes/PlayHeadAudioNode"), std::string::npos);
        EXPECT_EQ(dest.getMagnitude(0, 10, 441), 0.0f);
        // The pattern holds i + 1 at sample i. The range is 10 to 450, so 9 and 451 must still
        // read 10 and 452.
        EXPECT_EQ(dest.getReadPointer(0)[9], 10.0f);
        EXPECT_EQ(dest.getReadPointer(0)[451], 452.0f);
        EXPECT_EQ(midi.size(), 0);
    }

    // the pending lock was let go: injecting still works
    FakeTrack track;
    // False is expected because the node was made without a track. What counts is that the call
    // returns and doesn't wait for the lock.
    EXPECT_FALSE(PlayHeadAudioNode::injectMidiMessage(&track, new VOKA::MidiMessage(0x90, 60, 1)));
}

TEST_F(PlayHeadNodeTest, StoppedGraphPreparedDuringPlaybackIsNotAStart)
{
    playHead().play(0.0, 100.0, false);
    ProbeNode* probe;
    // Playback started at 0.0, but the node is prepared for 5.0. Since its first block begins
    // exactly there, it carries on with no marker, chase or fade, and the first sample already has
    // its full value.
    std::unique_ptr<PlayHeadAudioNode> node(makeNode(probe, 5.0));
    node->renderBlock(5.0, 5.01, &dest, 0, 441, &midi, 0.0, false);
    EXPECT_TRUE(markerStamps().empty());
    EXPECT_TRUE(probe->callsOf(Call::chase).empty());
    EXPECT_EQ(dest.getReadPointer(0)[0], 0.25f);
}
