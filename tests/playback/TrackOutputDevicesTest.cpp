// Track routing against real output devices: the chooser's rows, the device
// a routing reaches, the warnings, the edit's count-in and fade settings, and
// an edit played through the device manager.

#include "tests/playback/EditGraphTestSupport.h"

#include "library/core/StringArray.h"

using namespace VOKA;
using namespace editgraphtest;

namespace
{
// Returns the rows offered for a track's destination. If asked, it also appends one digit per row
// saying whether the row is flagged as audio or as MIDI; the strings are not emptied first, so
// pass empty ones.
std::vector<std::string> rowsOf(Track& t, std::string* audioBits = nullptr, std::string* midiBits = nullptr)
{
    StringArray names;
    BitSet audio, midi;
    t.getOutput().getPossibleOutputs(names, audio, midi);
    std::vector<std::string> rows;
    for (int i = 0; i < names.size(); ++i)
    {
        rows.emplace_back(names[i].toCString());
        if (audioBits != nullptr)
            *audioBits += audio[i] ? "1" : "0";
        if (midiBits != nullptr)
            *midiBits += midi[i] ? "1" : "0";
    }
    return rows;
}
} // namespace

TEST_F(EditGraphTest, TheChoosersRowsInOrder)
{
    edit->getTrack(0)->setName("drums");
    edit->getTrack(1)->setName("bass");
    // A track's own name normally appears in brackets after its number, but this one begins with
    // the word track and its row is expected to be plain \"track 3\".
    edit->getTrack(2)->setName("Track of strings");

    std::string audio, midiBits;
    EXPECT_EQ(rowsOf(*edit->getTrack(0), &audio, &midiBits),
              (std::vector<std::string> { "(default audio output)", "(default midi output)", "output 1 + 2", "Synth",
                                          "track 2 (bass)", "track 3" }));
    // Each digit matches a row above: the default audio output and the stereo pair are audio, the
    // default MIDI output and the synth are MIDI, and the rows for tracks carry neither mark.
    EXPECT_EQ(audio, "101000");
    EXPECT_EQ(midiBits, "010100");

    // neither the owner nor the tracks feeding into it, at any depth
    edit->getTrack(2)->getOutput().setOutputByName("track 2", false);
    // Completes the chain from track 3 through track 2 to track 1. Offering track 1 either of them
    // would allow a loop, so both rows vanish from its list.
    edit->getTrack(1)->getOutput().setOutputByName("track 1", false);
    EXPECT_EQ(rowsOf(*edit->getTrack(0)), (std::vector<std::string> { "(default audio output)", "(default midi output)",
                                                                      "output 1 + 2", "Synth" }));
    // Track 3 has nothing feeding into it, so it may still choose track 2.
    EXPECT_EQ(rowsOf(*edit->getTrack(2)).back(), "track 2 (bass)");

    // disabled devices (the second stereo pair from the start) are not offered
    ASSERT_FALSE(secondWave()->isEnabled());
    synth()->setEnabled(false);
    // The four rows left after the chain was built lose the synth's.
    EXPECT_EQ(rowsOf(*edit->getTrack(0)).size(), 3u);
}

TEST_F(EditGraphTest, OutputDevicesFollowTracksAndTheDefaultsAreAliases)
{
    auto& one = edit->getTrack(0)->getOutput();
    auto& two = edit->getTrack(1)->getOutput();
    one.setOutputByName("Synth", false);
    two.setOutputByName("track 1", false);

    // With false the answer is the device named by the routing itself, with true the chain of
    // tracks is followed to its end. Track 2 names a track, so it has no device of its own but
    // reaches the synth through track 1.
    EXPECT_EQ(one.getOutputDevice(false), synth());
    EXPECT_EQ(two.getOutputDevice(false), nullptr);
    EXPECT_EQ(two.getOutputDevice(true), synth());
    EXPECT_TRUE(two.outputsToMidi());
    EXPECT_FALSE(two.outputsToAudio());
    EXPECT_FALSE(edit->getTrack(1)->canPlayAudio());
    EXPECT_TRUE(edit->getTrack(1)->canPlayMidi());

    // Rerouting track 1 changes what track 2 reaches without touching track 2, so the destination
    // has to be looked up along the chain afresh.
    one.setOutputByName("output 1 + 2", false);
    EXPECT_EQ(two.getOutputDevice(true), firstWave());
    EXPECT_TRUE(two.outputsToAudio());
    EXPECT_FALSE(two.outputsToMidi());

    // a disabled device is still found by name at the end of the chain
    one.setOutputByName("output 3 + 4", false);
    EXPECT_EQ(two.getOutputDevice(true), secondWave());

    // No device has this name, so the chain ends in nothing, and the track feeding it counts as
    // neither audio nor MIDI.
    one.setOutputByName("gone", false);
    EXPECT_EQ(one.getOutputDevice(true), nullptr);
    EXPECT_FALSE(two.outputsToAudio());
    EXPECT_FALSE(two.outputsToMidi());

    // the default names and the default devices' names are the same output
    one.setOutputByName("(default audio output)", false);
    // The second argument decides whether a default and the device behind it count as equal. With
    // false the names themselves must agree, though not in upper and lower case, as the synth
    // shows below.
    EXPECT_TRUE(one.isOutputName("output 1 + 2", true));
    EXPECT_FALSE(one.isOutputName("output 1 + 2", false));
    EXPECT_FALSE(one.isOutputName("output 3 + 4", true));
    one.setOutputByName("Synth", false);
    EXPECT_TRUE(one.isOutputName("(default midi output)", true));
    EXPECT_TRUE(one.isOutputName("synth", false));
    synth()->setEnabled(false);
    // The default MIDI device is worked out again here, after the synth was disabled. The alias
    // then no longer stands for the synth, even though the track still names it.
    dm->checkDefaultDevices();
    EXPECT_FALSE(one.isOutputName("(default midi output)", true));
}

TEST_F(EditGraphTest, WarningsForClipsThatCannotBeHeard)
{
    auto* t = edit->getTrack(0);
    // Without clips nothing can be inaudible, so the output doesn't matter yet.
    EXPECT_EQ(t->getWarningText(), "");

    edittest::addClip(*t, 0.0, 1.0, "midi");
    EXPECT_EQ(t->getWarningText(),
              "This track contains midi clips which may be inaudible as it doesn't output to a midi device or a "
              "plugin synthesiser.\n\nTo change a track's destination, select the track and use its destination "
              "list.");

    t->getOutput().setOutputByName("Synth", false);
    EXPECT_EQ(t->getWarningText(), "");

    // The MIDI clip is still there and is heard through the synth, so the text now speaks of the
    // wave clip alone.
    edittest::addClip(*t, 2.0, 1.0, "wave");
    EXPECT_EQ(t->getWarningText(),
              "This track contains wave clips which may be inaudible as it doesn't output to an audio device.\n\n"
              "To change a track's destination, select the track and use its destination list.");

    // through another track that reaches both kinds of device in turn
    t->getOutput().setOutputByName("track 2", false);
    EXPECT_NE(t->getWarningText(), "");
    // Only track 2 is changed, yet the warning of track 1 switches to its wave clips, because the
    // check follows the routing to the device at the end.
    edit->getTrack(1)->getOutput().setOutputByName("(default midi output)", false);
    EXPECT_NE(t->getWarningText().indexOf("wave clips"), -1);
}

//==============================================================================
TEST_F(EditGraphTest, CountInBeatsFollowTheModeAndTheFirstSignature)
{
    // Three beats to the bar, so that modes counting bars can be told from modes counting beats.
    edit = edittest::makeEdit("<EDIT><TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"100\" numerator=\"3\" "
                              "denominator=\"4\"/></TEMPOSEQUENCE><TRACK/></EDIT>");
    auto* settings = UserSettings::getInstance();
    EXPECT_EQ(edit->getNumCountInBeats(), 0);
    // Modes 1 and 2 count one and two bars, here 3 and 6 beats, while mode 3 is two beats whatever
    // the bar. Other numbers and text that is no number give no count-in.
    const std::pair<const char*, int> cases[] = { { "0", 0 }, { "1", 3 },  { "2", 6 },   { "3", 2 },
                                                  { "4", 0 }, { "-1", 0 }, { "junk", 0 } };
    for (auto& c : cases)
    {
        settings->setValue("countInMode", c.first);
        // The same edit answers differently after each change, so the setting is read on every
        // call and not kept from when the edit was made.
        EXPECT_EQ(edit->getNumCountInBeats(), c.second) << c.first;
    }
}

TEST_F(EditGraphTest, MasterFadesMarkTheEditOnlyWhenTheyChange)
{
    edit = edittest::makeEdit("<EDIT><MASTERVOLUME fadeIn=\"2\" fadeOutType=\"1\"/><TRACK/></EDIT>");
    pump.advance(3000);
    // The later checks mean something only if loading the edit has not marked it as changed
    // already.
    ASSERT_FALSE(edit->hasChangedSinceSaved());
    ASSERT_EQ(edit->getMasterFadeIn(), 2.0);

    // Each setter gets back the value its getter returns. Storing an equal value must leave the
    // edit unmarked, or merely refreshing a control would ask the user to save.
    edit->setMasterFadeIn(edit->getMasterFadeIn());
    edit->setMasterFadeOut(edit->getMasterFadeOut());
    edit->setMasterFadeInType(edit->getMasterFadeInType());
    edit->setMasterFadeOutType(edit->getMasterFadeOutType());
    EXPECT_FALSE(edit->hasChangedSinceSaved());

    edit->setMasterFadeOut(3.0);
    EXPECT_TRUE(edit->hasChangedSinceSaved());
    EXPECT_EQ(edit->getMasterFadeOut(), 3.0);
}

//==============================================================================
TEST_F(EditGraphTest, AnEditPlaysThroughTheDeviceManagerAsItRenders)
{
    // track 2 feeds track 1; all three play from 0 to 10 s
    addClip(0, 1, 0.0, 10.0, 0.125f);
    addClip(1, 2, 0.0, 10.0, 0.25f);
    addClip(2, 3, 0.0, 10.0, 0.0625f);
    // The routing must be in place before the graphs are rebuilt below, since playback runs on
    // those.
    edit->getTrack(1)->getOutput().setOutputByName("track 1", false);

    const int blockSize = 512, numBlocks = 8;
    // Reserves 8 * 512 = 4096 samples of capture before playback starts, so the first block is
    // included.
    headless.captureOutput(deviceId, blockSize * numBlocks);
    edit->rebuildPlaybackGraphs(false);
    EXPECT_TRUE(firstWave()->hasPlaybackGraph());
    // No track is routed to the second pair, so it gets no graph.
    EXPECT_FALSE(secondWave()->hasPlaybackGraph());

    dm->startPlaying(0.0);
    // The device manager is started first, then the play head is set rolling from 0, and only then
    // are blocks pumped through.
    PlayHead::getInstance()->playInStreamTime(0.0, 1000.0);
    EXPECT_EQ(pumpBlocks(numBlocks), numBlocks);

    // after the lead-in every sample is the sum of the three through the master volume
    const auto captured = headless.getCapturedOutput(deviceId, 0);
    ASSERT_EQ(captured.size(), (size_t) (blockSize * numBlocks));
    int wrong = 0;
    // Skips the first two blocks, 1024 samples, and compares the other 3072. The levels 0.125,
    // 0.25 and 0.0625 are binary fractions whose sum, 0.4375, is exact, so plain inequality works.
    for (size_t i = (size_t) blockSize * 2; i < captured.size(); ++i)
        wrong += captured[i] != 0.4375f * masterGain() ? 1 : 0;
    // Counting the mismatches gives a single failure, with the first compared sample as a hint,
    // and not thousands of messages.
    EXPECT_EQ(wrong, 0) << captured[(size_t) blockSize * 2];
    dm->stopPlayingAndRecording();
}

namespace
{
/** A filter that makes its own sound from MIDI (and takes no audio), or a
    sampler-like one that takes both. */
class InputFlagsFilter final : public AudioFilter
{
public:
    // The two flags are fixed for the filter's life; they are what tells a synthesiser, a sampler
    // and an effect apart in the cases below.
    InputFlagsFilter(bool audioIn, bool midiIn) : AudioFilter(String("test")), audioIn(audioIn), midiIn(midiIn) {}
    bool takesAudioInput() override { return audioIn; }
    bool wantsMidiInput() override { return midiIn; }
    String getName() const override { return "flags"; }

private:
    bool audioIn, midiIn;
};
} // namespace

TEST_F(EditGraphTest, FiltersDecideWhatATracksClipsCanBeHeardThrough)
{
    auto* t = edit->getTrack(0);
    t->getOutput().setOutputByName("output 1 + 2", false);
    edittest::addClip(*t, 0.0, 1.0, "midi");
    edittest::addClip(*t, 2.0, 1.0, "wave");
    // The starting point without filters: an audio output plays wave clips and can't play MIDI.
    ASSERT_TRUE(t->canPlayAudio());
    ASSERT_FALSE(t->canPlayMidi());

    struct Case
    {
        const char* name;
        bool audioIn, midiIn;
        const char* output;
        bool audio, midi;
    };
    // A filter that takes MIDI makes MIDI clips audible on an audio output, and one that takes no
    // audio shuts out wave clips. The output still has the last word: a missing one silences both,
    // and a MIDI device plays no audio whatever the filter accepts.
    const Case cases[] {
        { "a synthesiser to audio", false, true, "output 1 + 2", false, true },
        { "a sampler to audio", true, true, "output 1 + 2", true, true },
        { "a sampler to nothing", true, true, "gone", false, false },
        { "a sampler to a MIDI device", true, true, "Synth", false, true },
        { "an effect to audio", true, false, "output 1 + 2", true, false },
    };
    for (const auto& k : cases)
    {
        // Empties the list so that each case is judged with a single filter and not with those of
        // earlier cases.
        t->getFilterList().clear();
        t->getFilterList().insertFilter(new InputFlagsFilter(k.audioIn, k.midiIn), 0);
        t->getOutput().setOutputByName(k.output, false);
        EXPECT_EQ(t->canPlayAudio(), k.audio) << k.name;
        EXPECT_EQ(t->canPlayMidi(), k.midi) << k.name;
    }

    // a sampler track to audio warns of nothing; with no output, of its MIDI clips
    t->getFilterList().clear();
    t->getFilterList().insertFilter(new InputFlagsFilter(true, true), 0);
    t->getOutput().setOutputByName("output 1 + 2", false);
    EXPECT_EQ(t->getWarningText(), "");
    t->getOutput().setOutputByName("gone", false);
    // The track holds a wave clip too, but the warning is expected to name the MIDI clips.
    EXPECT_NE(t->getWarningText().indexOf("midi clips"), -1);
}
