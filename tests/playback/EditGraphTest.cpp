// The graphs an edit builds for its output devices and for rendering: their
// shapes, read back node by node, and what they render.

#include "tests/playback/EditGraphTestSupport.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace VOKA;
using namespace editgraphtest;

// Each step adds to the state left by the one before, so the expected strings grow and the order
// of the steps matters. In the strings, a clip reads as c, its id, then its start and end.
TEST_F(EditGraphTest, GraphShapes)
{
    // The shapes below rest on these device counts, so a different setup stops the test here
    // instead of failing in every string.
    ASSERT_EQ(dm->getNumWaveOutputs(), 2);
    ASSERT_EQ(dm->getNumMidiOutputs(), 1);

    // nothing routed to the second output, and no click
    EXPECT_EQ(playbackGraph(secondWave(), false), "null");

    // a track without clips or inputs: its chain over an empty combining node
    routeAll("Synth");
    // Track 0 goes back to the audio output while the other two stay on "Synth", which is why the
    // first output shows a single chain.
    edit->getTrack(0)->getOutput().setOutputByName("(default audio output)", false);
    // the master volume's node takes the mix
    EXPECT_EQ(playbackGraph(firstWave(), false), "vol(mix(mute(comb[])))");

    // with a clip it plays behind a play-head node; a clip's filter latency
    // starts it earlier
    addClip(0, 1, 10.0, 2.0, 0.125f, 0.05);
    // The clip is placed at 10 for 2 seconds with a latency of 0.05, so its start moves to 10 -
    // 0.05 = 9.95 while its end stays at 12.
    EXPECT_EQ(playbackGraph(firstWave(), false), "vol(mix(mute(play(comb[c1@9.95-12]))))");

    // a MIDI output gets the tracks routed to it, and the master volume too
    addClip(2, 3, 1.0, 1.0);
    // Playback lists the tracks from the last to the first: track 2 with its clip comes before the
    // empty track 1.
    EXPECT_EQ(playbackGraph(synth(), false), "vol(mix(mute(play(comb[c3@1-2])),mute(comb[])))");

    // a fed track mixes its own chain first and is not muted as a whole
    addClip(1, 2, 0.0, 1.0);
    // From here track 1 no longer goes to the synth but into the chain of track 0. It keeps its
    // own muting node inside that mix.
    edit->getTrack(1)->getOutput().setOutputByName("track 1", false);
    EXPECT_EQ(playbackGraph(firstWave(), false), "vol(mix(mix(play(comb[c1@9.95-12]),mute(play(comb[c2@0-1])))))");

    // the fade node only with a master fade
    edit->setMasterFadeOut(1.0);
    EXPECT_EQ(playbackGraph(firstWave(), false),
              "fade(vol(mix(mix(play(comb[c1@9.95-12]),mute(play(comb[c2@0-1]))))))");
}

TEST_F(EditGraphTest, ACountInDelaysTheTracksOnlyWhenRecordingWithoutALoop)
{
    // All three tracks play on the one output. Since playback lists them last first, the clip on
    // track 0 stands at the end of both strings.
    routeAll("(default audio output)");
    addClip(0, 1, 0.0, 20.0);
    edit->setCursorPosition(4.0, false);
    UserSettings::getInstance()->setValue("countInMode", "1");

    // Used for three different reasons below: not recording, recording with a loop, and recording
    // with the count-in mode at 0. All must give exactly the same graph.
    const std::string plain = "vol(mix(mute(comb[]),mute(comb[]),mute(play(comb[c1@0-20]))))";
    // the count-in clicks as well, beside the master volume
    const std::string delayed =
        "mix(play(click),vol(mix(mute(comb[]),mute(comb[]),mute(play(comb[comb[c1@0-20]@4-20~-4])))))";

    // The count-in mode is already on here, so this shows that the mode alone changes nothing
    // until the second argument asks for a recording graph.
    EXPECT_EQ(playbackGraph(firstWave(), false), plain);
    // The delay equals the cursor position set above: the inner combining node is entered from 4
    // to 20, with -4 after the tilde.
    EXPECT_EQ(playbackGraph(firstWave(), true), delayed);

    edit->setLoopPlayback(true);
    EXPECT_EQ(playbackGraph(firstWave(), true), plain);
    edit->setLoopPlayback(false);

    UserSettings::getInstance()->setValue("countInMode", "0");
    EXPECT_EQ(playbackGraph(firstWave(), true), plain);
}

// A null track set stands for all tracks and a null clip list for all clips. The last argument
// adds the master chain. The caller owns the returned graph, hence the unique_ptr around each
// call.
TEST_F(EditGraphTest, RenderGraphs)
{
    addClip(0, 1, 0.0, 2.0);
    auto* second = addClip(1, 2, 1.0, 2.0);
    addClip(1, 4, 5.0, 1.0);
    addClip(2, 3, 0.0, 1.0);
    edit->getTrack(1)->getOutput().setOutputByName("track 1", false);

    // no play-head node for rendering; the fed track takes its feeder's chain
    std::unique_ptr<AudioNode> all(edit->createRenderGraph(nullptr, nullptr, false));
    // Unlike in playback, the tracks stand first to last here. Track 1 does not appear beside the
    // others, because its chain with c2 and c4 is already inside that of track 0.
    EXPECT_EQ(describe(all.get()), "mix(mute(mix(comb[c1@0-2],mute(comb[c2@1-3,c4@5-6]))),mute(comb[c3@0-1]))");
    EXPECT_TRUE(second->askedForRendering);

    // a chosen track that feeds another chosen track is heard through it only
    BitSet chosen;
    chosen.setBit(0);
    chosen.setBit(1);
    // The temporary unique_ptr lives until the end of the whole statement, so the graph still
    // exists while it is described and is deleted right after.
    EXPECT_EQ(describe(std::unique_ptr<AudioNode>(edit->createRenderGraph(&chosen, nullptr, false))),
              "mix(mute(mix(comb[c1@0-2],mute(comb[c2@1-3,c4@5-6]))))");

    // the feeding track alone
    BitSet justSecond;
    justSecond.setBit(1);
    // With its destination track not chosen, the feeding track goes straight into the final mix,
    // so rendering it alone does not give silence.
    EXPECT_EQ(describe(std::unique_ptr<AudioNode>(edit->createRenderGraph(&justSecond, nullptr, false))),
              "mix(mute(comb[c2@1-3,c4@5-6]))");

    // only the given clips
    Array<Clip*> only;
    only.add(second);
    // Restricting the clips does not drop tracks: c4 disappears from the feeding track although c2
    // stays, and the other tracks remain as empty combining nodes.
    EXPECT_EQ(describe(std::unique_ptr<AudioNode>(edit->createRenderGraph(nullptr, &only, false))),
              "mix(mute(mix(comb[],mute(comb[c2@1-3]))),mute(comb[]))");

    // the master chain's fade
    edit->setMasterFadeIn(0.5);
    // Both the volume and the fade node appear only now that the last argument is true. The
    // earlier calls passed false and got the bare mix.
    EXPECT_EQ(describe(std::unique_ptr<AudioNode>(edit->createRenderGraph(&justSecond, nullptr, true))),
              "fade(vol(mix(mute(comb[c2@1-3,c4@5-6]))))");

    BitSet none;
    // An empty track set differs from a null one: it gives no graph at all, even with the master
    // chain asked for, so callers must be ready for a null result.
    EXPECT_EQ(edit->createRenderGraph(&none, nullptr, true), nullptr);
}

// The first argument of createAudioNode chooses rendering and the last is the start delay. The
// same clip goes through both ways.
TEST_F(EditGraphTest, ForRenderingTheStartDelayIsIgnored)
{
    addClip(0, 1, 2.0, 1.0);
    auto* t = edit->getTrack(0);
    // A delay of 5 lies past the clip's end at 3, so it would leave a plain mark on the graph if
    // rendering took it into account.
    EXPECT_EQ(describe(std::unique_ptr<AudioNode>(t->createAudioNode(true, nullptr, 5.0))), "mute(comb[c1@2-3])");
    // In playback the delay of 1 wraps the clips in a second combining node, entered from 1 to 3
    // with -1 after the tilde.
    EXPECT_EQ(describe(std::unique_ptr<AudioNode>(t->createAudioNode(false, nullptr, 1.0))),
              "mute(play(comb[comb[c1@2-3]@1-3~-1]))");
}

TEST_F(EditGraphTest, ALatentTrackAdvancesItsClips)
{
    addClip(0, 1, 2.0, 1.0);
    auto* t = edit->getTrack(0);
    t->setManualLatency(0.25, nullptr);
    t->setUseAutoLatency(false, nullptr);
    // The latency is carried by the combining node, shown between the angle brackets, and the clip
    // keeps its own times of 2 to 3. Compare a clip's own filter latency, which moves the start of
    // the clip itself.
    EXPECT_EQ(describe(std::unique_ptr<AudioNode>(t->createAudioNode(true, nullptr, 0.0))), "mute(comb<0.25>[c1@2-3])");
}

// The whole part of a target position is the track index, so 1.5 means track 1. A panel position
// of 0.9 is far enough to count as connected; the positions near 0 used in other tests are not.
TEST_F(EditGraphTest, AConnectedInputTakesAwayTheTracksMutingNode)
{
    ASSERT_GT(dm->getNumInputDevices(), 0);
    auto* input = dm->getInputDevice(0);
    input->setTargetTrackPosition(edit.get(), 1.5);
    input->setPanelPosition(0.9);

    EXPECT_TRUE(edit->getTrack(1)->hasConnectedInputDevice());
    EXPECT_FALSE(edit->getTrack(0)->hasConnectedInputDevice());
    std::unique_ptr<AudioNode> chain(edit->getTrack(1)->createAudioNode(true, nullptr, 0.0));
    // The chain is built for rendering, so an unconnected track would have the muting node
    // outermost, as the other render graphs show.
    EXPECT_EQ(dynamic_cast<TrackMutingAudioNode*>(chain.get()), nullptr);
}

//==============================================================================
TEST_F(EditGraphTest, FreezeFilesPlayOnTheDeviceTheirNameHolds)
{
    const String firstId = firstWave()->getDeviceId();
    // The device id is the part after the last underscore. It is found with the .freeze ending and
    // also without it, as the next line checks.
    EXPECT_EQ(Edit::findOutputDeviceOfFreezeFile("freeze_1-2_" + firstId + ".freeze"), firstWave());
    EXPECT_EQ(Edit::findOutputDeviceOfFreezeFile("freeze_1-2_" + synth()->getDeviceId()), synth());
    // Among these are an empty id, a path in place of an id, a name without the separators, an id
    // that fits the pattern but belongs to no device, and an empty name. Each must give null and
    // not some fallback device.
    for (const char* bad : { "freeze_1-2_.freeze", "freeze_1-2_zz.freeze", "freeze_1-2_../x.freeze", "freeze.freeze",
                             "freeze_1-2_12345678.freeze", "" })
        EXPECT_EQ(Edit::findOutputDeviceOfFreezeFile(bad), nullptr) << bad;

    // two frozen tracks on one device: its freeze file plays once
    routeAll("(default audio output)");
    FloatAudioFileFormat format;
    // The files must exist before the graph is built. Each holds two channels of 4410 zeros, a
    // tenth of a second at 44100.
    ASSERT_TRUE(wavetests::writeAudio(edit->getFreezeFile(firstId), &format, 32, 44100.0,
                                      wavetests::Channels(2, std::vector<int>(4410, 0))));
    ASSERT_TRUE(wavetests::writeAudio(edit->getFreezeFile("abcdef12"), &format, 32, 44100.0,
                                      wavetests::Channels(2, std::vector<int>(4410, 0))));
    edit->getTrack(0)->setFrozen(true);
    edit->getTrack(2)->setFrozen(true);

    // Tracks 0 and 2 are frozen, so their own chains are gone and one wave node stands for both.
    // Only track 1 still has a chain of its own.
    EXPECT_EQ(playbackGraph(firstWave(), false), "vol(mix(mute(play(wave)),mute(comb[])))");
    // a file naming no known device plays nowhere
    EXPECT_EQ(playbackGraph(secondWave(), false), "null");
}

//==============================================================================
namespace
{
// A power of two, so that sample times are exact: the clip edges at 0.5 and 1.5 used below fall
// precisely on samples 512 and 1536, and the expected values can be compared without tolerance.
const double testRate = 1024.0;

/** Renders the graph from 0 in blocks and returns channel 0. The rate keeps
    every block time exact in binary. */
std::vector<float> renderAll(AudioNode& graph, double seconds, int blockSize = 96)
{
    const double rate = testRate;
    graph.prepareToPlay(0.0, rate, blockSize);
    const int total = (int) (seconds * rate);
    std::vector<float> out;
    SampleBuffer buffer(2, blockSize);
    MidiMessageArray midi;
    for (int done = 0; done < total; done += blockSize)
    {
        // The last block may be shorter. Four seconds are 4096 samples, which makes 42 blocks of
        // 96 and one of 64. The buffer keeps its full size, and only the first n samples are
        // copied out.
        const int n = std::min(blockSize, total - done);
        buffer.clear();
        graph.renderBlock(done / rate, (done + n) / rate, &buffer, 0, n, &midi, 0.0, false);
        for (int i = 0; i < n; ++i)
            out.push_back(buffer.getReadPointer(0)[i]);
    }
    graph.releaseResources();
    return out;
}
} // namespace

// Compares every sample of channel 0 with a sum worked out from the clips' times and levels,
// rebuilding the graph after each change of mute, solo or volume.
TEST_F(EditGraphTest, RendersMixTracksAndObeyMuteAndSolo)
{
    // track 2 feeds track 1; each plays a constant over its own stretch
    addClip(0, 1, 0.0, 2.0, 0.125f);
    addClip(1, 2, 1.0, 2.0, 0.25f);
    addClip(2, 3, 0.5, 1.0, 0.0625f);
    edit->getTrack(1)->getOutput().setOutputByName("track 1", false);

    // The stretches include their start and not their end. At 1.25 all three clips sound, which
    // gives 0.125 + 0.25 + 0.0625 = 0.4375 before the master gain. The levels are powers of two,
    // so the sums are exact in float.
    auto expected = [](double t, bool one, bool two, bool three) {
        float v = 0.0f;
        v += (one && t >= 0.0 && t < 2.0) ? 0.125f : 0.0f;
        v += (two && t >= 1.0 && t < 3.0) ? 0.25f : 0.0f;
        v += (three && t >= 0.5 && t < 1.5) ? 0.0625f : 0.0f;
        return v;
    };
    // the mix leaves through the master volume (-3 dB in a new edit)
    auto check = [&](bool one, bool two, bool three) {
        // Read again at each check, so the expected values follow the change of the master volume
        // further down.
        const float gain = masterGain();
        std::unique_ptr<AudioNode> graph(edit->createRenderGraph(nullptr, nullptr, true));
        ASSERT_NE(graph, nullptr);
        const auto samples = renderAll(*graph, 4.0);
        int wrong = 0;
        // Each mismatch is counted, but only the first four are printed, so a wrong graph does not
        // flood the log with thousands of lines.
        for (size_t i = 0; i < samples.size(); ++i)
            if (samples[i] != expected((double) i / testRate, one, two, three) * gain && ++wrong < 5)
                ADD_FAILURE() << i << ": " << samples[i] << " "
                              << expected((double) i / testRate, one, two, three) * gain;
        EXPECT_EQ(wrong, 0) << one << two << three;
    };

    EXPECT_NEAR(masterGain(), std::pow(10.0, -3.0 / 20.0), 1e-3);
    check(true, true, true);
    edit->getTrack(2)->setMute(true);
    check(true, true, false);
    edit->getTrack(2)->setMute(false);
    edit->getTrack(2)->setSolo(true);
    // Solo on track 2 silences both other tracks, and with them the one that feeds track 0. The
    // mute is taken off first, so that only solo is at work.
    check(false, false, true);
    edit->setMasterVolume(dbToVolumeFaderPosition(-12.0f));
    EXPECT_NEAR(masterGain(), std::pow(10.0, -12.0 / 20.0), 1e-3);
    check(false, false, true);
}

// Covers mixing, feeding between tracks and the master chain together. Clips last 2 seconds, start
// 3 seconds apart and are shifted by 0.1 from track to track, so some begin and end while
// allocations are being counted.
TEST_F(EditGraphTest, SixteenTracksRenderWithoutAllocating)
{
    edit->ensureNumberOfTracks(16, false);
    for (int t = 0; t < 16; ++t)
        for (int c = 0; c < 8; ++c)
            addClip(t, t * 100 + c, c * 3.0 + t * 0.1, 2.0, 0.01f);
    // Tracks 1, 5, 9 and 13 feed track 0, so the graph holds nested mixes as well as plain chains.
    for (int t = 1; t < 16; t += 4)
        edit->getTrack(t)->getOutput().setOutputByName("track 1", false);
    edit->setMasterFadeIn(1.0);
    edit->setMasterFadeOut(1.0);

    std::unique_ptr<AudioNode> graph(edit->createRenderGraph(nullptr, nullptr, true));
    ASSERT_NE(graph, nullptr);
    const int blockSize = 256;
    const double rate = 44100.0;
    graph->prepareToPlay(0.0, rate, blockSize);
    SampleBuffer buffer(2, blockSize);
    MidiMessageArray midi;

    double t = 0.0;
    auto renderBlocks = [&](int n) {
        for (int b = 0; b < n; ++b)
        {
            const double next = t + blockSize / rate;
            graph->renderBlock(t, next, &buffer, 0, blockSize, &midi, 0.0, false);
            t = next;
        }
    };
    // These first blocks run before the counter exists, so whatever the nodes allocate when they
    // first render is left out of the count.
    renderBlocks(20);
    testsupport::AllocationCounter counter;
    // A thousand blocks of 256 samples are about 5.8 seconds, enough to pass the end of the one
    // second fade-in and several clip edges.
    renderBlocks(1000);
    EXPECT_EQ(counter.allocations(), 0u) << counter.bytes() << " bytes";
    graph->releaseResources();
}

//==============================================================================
TEST_F(EditGraphTest, TheClickJoinsTheGraphOfItsOutput)
{
    routeAll("(default audio output)");
    addClip(0, 1, 0.0, 1.0);
    const std::string tracks = "mute(comb[]),mute(comb[]),mute(play(comb[c1@0-1]))";

    EXPECT_EQ(playbackGraph(firstWave(), false), "vol(mix(" + tracks + "))");

    // the click is not under the master volume: a mixer of its own holds both
    edit->setClickTrackActive(true);
    EXPECT_EQ(playbackGraph(firstWave(), false), "mix(play(click),vol(mix(" + tracks + ")))");
    EXPECT_EQ(playbackGraph(secondWave(), false), "null");

    // a click only while recording
    edit = edittest::makeEdit("<EDIT><CLICKTRACK active=\"1\" onlyRecording=\"1\"/><TRACK/></EDIT>");
    ASSERT_TRUE(edit->isClickOnlyWhenRecording());
    // The click is marked active and still stays out, since onlyRecording also has to be met. The
    // next line passes true and gets it.
    EXPECT_EQ(playbackGraph(firstWave(), false), "vol(mix(mute(comb[])))");
    EXPECT_EQ(playbackGraph(firstWave(), true), "mix(play(click),vol(mix(mute(comb[]))))");
}

TEST_F(EditGraphTest, TheClickBesidesAFadeGetsAMixerOfItsOwn)
{
    routeAll("(default audio output)");
    edit->setMasterFadeIn(1.0);
    edit->setClickTrackActive(true);
    EXPECT_EQ(playbackGraph(firstWave(), false),
              "mix(play(click),fade(vol(mix(mute(comb[]),mute(comb[]),mute(comb[])))))");

    // alone on an output with no tracks
    edit->setClickTrackOutput(secondWave()->getName());
    EXPECT_EQ(playbackGraph(secondWave(), false), "play(click)");

    // a click output that vanished falls back to the default audio output
    edit->setClickTrackOutput("gone");
    // Asking for the name already gives the fallback and not the name that was set, so the graph
    // and the getter agree on where the click goes.
    EXPECT_EQ(edit->getClickTrackOutputName(), "(default audio output)");
    EXPECT_EQ(playbackGraph(firstWave(), false),
              "mix(play(click),fade(vol(mix(mute(comb[]),mute(comb[]),mute(comb[])))))");
}

// The click track itself is never switched on here: the clicks come from the count-in alone, and
// only in the recording graph.
TEST_F(EditGraphTest, ACountInClicksOnlyUpToTheCursor)
{
    routeAll("Synth");
    edit->setClickTrackOutput("(default midi output)");
    edit->setCursorPosition(2.0, false);
    UserSettings::getInstance()->setValue("countInMode", "1");

    EXPECT_EQ(playbackGraph(synth(), false), "vol(mix(mute(comb[]),mute(comb[]),mute(comb[])))");
    std::unique_ptr<AudioNode> graph(edit->createPlaybackGraph(synth(), true));
    auto* mixer = dynamic_cast<MixerAudioNode*>(graph.get());
    ASSERT_NE(mixer, nullptr);
    // beside the master volume's node, in a mixer of its own
    ASSERT_EQ(mixer->getNumInputs(), 2);
    // The click is the first input and the master volume's node the second, the same order as in
    // the described shapes with a click.
    auto* player = dynamic_cast<PlayHeadAudioNode*>(mixer->getInput(0));
    ASSERT_NE(player, nullptr);
    auto* click = dynamic_cast<ClickNode*>(player->getInput());
    ASSERT_NE(click, nullptr);
    const auto& times = click->getClickTimes();
    // Needed before the next line, which indexes from the end and would fall outside the array
    // with fewer than two times.
    ASSERT_GT(times.size(), 1);
    // Only the last but one time is held below the cursor at 2, so a single closing entry at or
    // after the cursor is accepted.
    EXPECT_LT(times[times.size() - 2], 2.0f);
}

TEST_F(EditGraphTest, AMidiOutputPlaysTheClickAsNotes)
{
    routeAll("(default audio output)");
    edit->setClickTrackOutput("(default midi output)");
    edit->setClickTrackActive(true);
    std::unique_ptr<AudioNode> graph(edit->createPlaybackGraph(synth(), false));
    ASSERT_EQ(describe(graph.get()), "play(click)");

    // The click sits behind a play-head node, so the play head has to be running over the rendered
    // stretch before the blocks are asked for.
    PlayHead::getInstance()->play(0.0, 100.0, false);
    const double rate = 44100.0;
    // At 44100 this is exactly 0.01 seconds, matching the block times in the loop. The beats fall
    // at 0, 0.5, 1 and 1.5, and the one at 2 is just outside.
    const int blockSize = 441;
    graph->prepareToPlay(0.0, rate, blockSize);
    int noteOns = 0;
    MidiMessageArray midi;
    for (int b = 0; b < 200; ++b) // two seconds at 120 bpm: four beats
    {
        // There is no audio buffer, as for a MIDI output. The last argument is false, so a block
        // replaces the messages of the one before. If they piled up, the loop below would count
        // the same notes again.
        graph->renderBlock(b * 0.01, (b + 1) * 0.01, nullptr, 0, blockSize, &midi, 0.0, false);
        for (int i = 0; i < midi.size(); ++i)
            noteOns += midi[i]->isNoteOn() ? 1 : 0;
    }
    graph->releaseResources();
    EXPECT_EQ(noteOns, 4);
}

//==============================================================================
namespace
{
/** One stereo wave input and nothing else to record from. */
class OneInputTest : public EditGraphTest
{
protected:
    // Set in the constructor because GoogleTest runs it before SetUp, so the channel list is in
    // place by the time the fixture is set up.
    OneInputTest() { inputChannels = { 2 }; }

    // Swaps in an edit read from the text, then restores its inputs by a separate call. The former
    // edit is gone afterwards, so pointers to its tracks must not be kept.
    void restoreFrom(const char* editText)
    {
        edit = edittest::makeEdit(editText);
        edit->restoreInputAssignments();
    }
    InputDevice& input() { return *dm->getInputDevice(0); }
};
} // namespace

TEST_F(OneInputTest, AnInputNotInTheEditGetsARandomTrack)
{
    ASSERT_EQ(dm->getNumInputDevices(), 1);
    const char* edits[] = { "<EDIT><TRACK/></EDIT>", "<EDIT><TRACK/><TRACK/><TRACK/><TRACK/><TRACK/></EDIT>" };
    for (int numTracks : { 1, 5 })
    {
        double lowest = 100.0, highest = -1.0;
        // The seeds come from a generator with a fixed seed of its own, so the 200 runs differ
        // from each other but are the same each time the test runs.
        RandomGenerator seeds(42);
        for (int run = 0; run < 200; ++run)
        {
            RandomGenerator::getSystemRandom().setSeed(seeds.nextInt());
            restoreFrom(edits[numTracks == 1 ? 0 : 1]);
            const double target = input().getTargetTrackPosition(edit.get());
            lowest = std::min(lowest, target);
            highest = std::max(highest, target);
            EXPECT_EQ(input().getPanelPosition(), 0.0);
        }
        EXPECT_GE(lowest, 0.5);
        // For five tracks the limit is 5 - 0.51 = 4.49, inside the last track. For one track the
        // sum would be 0.49, so the lower limit of 0.5 takes over, which is why the result there
        // is always 0.5.
        EXPECT_LE(highest, std::max(0.5, numTracks - 0.51) + 1e-9);
        if (numTracks == 1)
        {
            EXPECT_EQ(highest, 0.5);
        }
        else
        {
            EXPECT_GT(highest - lowest, 2.0) << "spread over the tracks";
        }
    }
}

// Targets are held between 0.5 and 3.99 for the four tracks and the panel position stops at 1.
// Text that gives no finite number falls back to the default of its own attribute and leaves the
// other one as stored.
TEST_F(OneInputTest, StoredPlacesAreRestoredAndNonFiniteOnesReadAsDefaults)
{
    const String name = input().getName();
    auto editWith = [&](const char* target, const char* x) {
        return std::string("<EDIT><TRACK/><TRACK/><TRACK/><TRACK/><DEVICES><INPUTDEVICE name=\"") + name.toCString()
               + "\" targetTrack=\"" + target + "\" x=\"" + x + "\"/></DEVICES></EDIT>";
    };

    struct Case
    {
        const char *target, *x;
        double expectedTarget, expectedX; // a negative target: the random default
    } cases[] = {
        { "2.25", "0.9", 2.25, 0.9 },  { "0.1", "0.8", 0.5, 0.8 },  { "99", "0.75", 3.99, 0.75 },
        { "nan", "0.9", -1.0, 0.9 },   { "inf", "0.9", -1.0, 0.9 }, { "-inf", "nan", -1.0, 0.0 },
        { "1.5", "inf", 1.5, 0.0 },    { "1.5", "-inf", 1.5, 0.0 }, { "1e308", "1e308", 3.99, 1.0 },
        { "junk", "junk", -1.0, 0.0 },
    };
    for (auto& c : cases)
    {
        RandomGenerator::getSystemRandom().setSeed(7);
        // A second generator with the same seed foretells the random default. This works only as
        // long as restoring takes its target from the first number drawn after seeding, so an
        // extra draw before it would break the test.
        RandomGenerator copy(7);
        const double randomDefault = std::clamp(copy.nextDouble() * 3.0 + 0.49, 0.5, 4.1);

        // Kept in a variable because restoreFrom takes a plain pointer, which must stay valid
        // while the edit is read.
        const std::string text = editWith(c.target, c.x);
        restoreFrom(text.c_str());
        const double target = input().getTargetTrackPosition(edit.get());
        const double x = input().getPanelPosition();
        EXPECT_TRUE(std::isfinite(target) && std::isfinite(x)) << c.target << " " << c.x;
        EXPECT_NEAR(target, c.expectedTarget >= 0.0 ? c.expectedTarget : randomDefault, 1e-6) << c.target << " " << c.x;
        EXPECT_NEAR(x, c.expectedX, 1e-6) << c.target << " " << c.x;
        // Only for cases whose input ends up connected. There the track must be the one at the
        // whole part of the target: 3.99 gives track 3, the last of the four.
        if (c.expectedX > 0.7)
        {
            EXPECT_EQ(input().getTargetTrack(edit.get()), edit->getTrack((int) target));
        }
    }
}

TEST_F(EditGraphTest, InputAssignmentsRoundTripThroughTheEditFile)
{
    ASSERT_GE(dm->getNumInputDevices(), 2);
    auto* a = dm->getInputDevice(0);
    auto* b = dm->getInputDevice(1);
    a->setTargetTrackPosition(edit.get(), 2.25);
    a->setPanelPosition(0.9);
    b->setTargetTrackPosition(edit.get(), 0.75);
    b->setPanelPosition(0.8);

    // The assignments live with the devices until this call puts them into the edit, so it has to
    // come before createXml for them to be written.
    edit->storeInputAssignments();
    ASSERT_NE(edit->getStoredDevices(), nullptr);
    std::unique_ptr<XmlElement> saved(edit->createXml());
    ASSERT_NE(saved->findChildWithTag("DEVICES"), nullptr);
    // the last device first
    EXPECT_EQ(saved->findChildWithTag("DEVICES")->getFirstChild()->getAttribute("name"),
              dm->getInputDevice(dm->getNumInputDevices() - 1)->getName());

    // Moves both inputs away from the saved places, so that the checks after reloading cannot pass
    // on values that were simply left over.
    a->setTargetTrackPosition(edit.get(), 0.0);
    a->setPanelPosition(0.0);
    b->setTargetTrackPosition(edit.get(), 1.6);
    b->setPanelPosition(0.1);

    auto reloaded = edittest::makeEdit(edittest::toText(*saved).toCString());
    reloaded->restoreInputAssignments();
    EXPECT_DOUBLE_EQ(a->getTargetTrackPosition(reloaded.get()), 2.25);
    // Compared as float, since 0.9 has no exact binary form and may lose digits on the way through
    // the text. The targets 2.25 and 0.75 are exact and are compared as doubles.
    EXPECT_FLOAT_EQ((float) a->getPanelPosition(), 0.9f);
    EXPECT_DOUBLE_EQ(b->getTargetTrackPosition(reloaded.get()), 0.75);
    EXPECT_FLOAT_EQ((float) b->getPanelPosition(), 0.8f);
    EXPECT_EQ(a->getTargetTrack(reloaded.get()), reloaded->getTrack(2));
}

// Stacks all inputs on one spot and spreads them with twenty fixed seeds, then repeats with
// connected inputs, which must not move.
TEST_F(EditGraphTest, SpreadingMovesUnconnectedInputsOffEachOther)
{
    edit->ensureNumberOfTracks(8, false);
    edit->layoutTracks();
    const int n = dm->getNumInputDevices();
    ASSERT_GE(n, 2);
    for (int seed = 1; seed <= 20; ++seed)
    {
        RandomGenerator::getSystemRandom().setSeed(seed);
        for (int i = 0; i < n; ++i)
        {
            dm->getInputDevice(i)->setTargetTrackPosition(edit.get(), 1.0);
            dm->getInputDevice(i)->setPanelPosition(0.0);
        }
        edit->spreadUnconnectedInputs();

        int stillTogether = 0;
        for (int i = 0; i < n; ++i)
        {
            const double t = dm->getInputDevice(i)->getTargetTrackPosition(edit.get());
            // With eight tracks the highest allowed position is 7.99, still inside the last one.
            EXPECT_TRUE(t >= 0.0 && t <= 7.99) << t;
            stillTogether += t == 1.0 ? 1 : 0;
        }
        // At least one input has to move. One may stay, since the others moving away is enough to
        // separate them.
        EXPECT_LT(stillTogether, n);
    }

    // connected inputs stay where they are
    for (int i = 0; i < n; ++i)
    {
        dm->getInputDevice(i)->setTargetTrackPosition(edit.get(), 1.0);
        dm->getInputDevice(i)->setPanelPosition(0.9);
    }
    edit->spreadUnconnectedInputs();
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(dm->getInputDevice(i)->getTargetTrackPosition(edit.get()), 1.0);
}

// The second argument of save decides whether the assignments are stored. The results of save are
// dropped, because only the stored devices matter here.
TEST_F(EditGraphTest, SavingCanStoreTheInputAssignmentsFirst)
{
    ASSERT_EQ(edit->getStoredDevices(), nullptr);
    (void) edit->save(false, false, true);
    EXPECT_EQ(edit->getStoredDevices(), nullptr);
    (void) edit->save(false, true, true);
    ASSERT_NE(edit->getStoredDevices(), nullptr);
    EXPECT_NE(edit->getStoredDevices()->getFirstChild(), nullptr);
}

// The playback counterpart of the render test above, with the play-head nodes and the click in the
// graph as well.
TEST_F(EditGraphTest, SixteenTracksPlayWithoutAllocating)
{
    edit->ensureNumberOfTracks(16, false);
    routeAll("(default audio output)");
    for (int t = 0; t < 16; ++t)
        for (int c = 0; c < 8; ++c)
            addClip(t, t * 100 + c, c * 3.0 + t * 0.1, 2.0, 0.01f);
    for (int t = 1; t < 16; t += 4)
        edit->getTrack(t)->getOutput().setOutputByName("track 1", false);
    edit->setMasterFadeOut(1.0);
    edit->setClickTrackActive(true);
    edit->updateLength();

    std::unique_ptr<AudioNode> graph(edit->createPlaybackGraph(firstWave(), false));
    ASSERT_NE(graph, nullptr);
    // The range up to 1000 covers all 1020 blocks, about 5.9 seconds, so playing does not stop or
    // wrap while allocations are counted.
    PlayHead::getInstance()->play(0.0, 1000.0, false);
    const int blockSize = 256;
    const double rate = 44100.0;
    graph->prepareToPlay(0.0, rate, blockSize);
    SampleBuffer buffer(2, blockSize);
    MidiMessageArray midi;

    double t = 0.0;
    auto renderBlocks = [&](int n) {
        for (int b = 0; b < n; ++b)
        {
            const double next = t + blockSize / rate;
            graph->renderBlock(t, next, &buffer, 0, blockSize, &midi, 0.0, false);
            t = next;
        }
    };
    renderBlocks(20);
    testsupport::AllocationCounter counter;
    renderBlocks(1000);
    EXPECT_EQ(counter.allocations(), 0u) << counter.bytes() << " bytes";
    // Guards against a count of zero from a silent graph. The last block lies near 5.92 seconds,
    // where the second clips of tracks 10 to 15 still sound: on track 15 that clip runs from 4.5
    // to 6.5.
    EXPECT_GT(buffer.getMaxMagnitude(0, blockSize), 0.0f);
    graph->releaseResources();
}
