/*
 * Checks ClickNode, which works out a list of click times when it is constructed and then renders
 * the clicks as audio samples or MIDI notes. The tests read that list directly, or prepare a node
 * and render chosen time ranges, comparing the result with the built-in sounds or the expected
 * notes. Sounds and notes come from application settings and are picked up in prepareToPlay(), so
 * a test stores them before preparing. With no edit the node clicks at 120 bpm in 4/4, which gives
 * most tests a click every half second and a bar every 2 s.
 */
#include "playback/audionodes/ClickNode.h"

#include "library/core/File.h"
#include "library/core/FileOutputStream.h"
#include "misc/AppSettings.h"
#include "model/TempoSequencePosition.h"
#include "playback/PlayHead.h"
#include "playback/audionodes/ClickSounds.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace VOKA;

namespace
{
// A mono 16-bit WAV of the samples.
void writeWav(const std::string& path, const std::vector<short>& samples, int rate = 44100)
{
    // WAV fields are little-endian, so the bytes are pushed from the lowest up, independent of the
    // machine's own byte order.
    auto le32 = [](std::vector<unsigned char>& b, unsigned v) {
        for (int i = 0; i < 4; ++i)
            b.push_back((unsigned char) (v >> (8 * i)));
    };
    auto le16 = [](std::vector<unsigned char>& b, unsigned v) {
        b.push_back((unsigned char) v);
        b.push_back((unsigned char) (v >> 8));
    };
    std::vector<unsigned char> b { 'R', 'I', 'F', 'F' };
    // The RIFF size leaves out its own eight bytes: 36 bytes of remaining header plus two per
    // sample, so 236 for 100 samples.
    le32(b, (unsigned) (36 + samples.size() * 2));
    for (char c : std::string("WAVEfmt "))
        b.push_back((unsigned char) c);
    // A 16-byte format chunk follows: PCM, one channel, the sample rate, bytes per second (rate
    // times two), two bytes per frame and 16 bits per sample.
    le32(b, 16);
    le16(b, 1);
    le16(b, 1);
    le32(b, (unsigned) rate);
    le32(b, (unsigned) rate * 2);
    le16(b, 2);
    le16(b, 16);
    for (char c : std::string("data"))
        b.push_back((unsigned char) c);
    le32(b, (unsigned) samples.size() * 2);
    // Going through unsigned short keeps the 16-bit pattern of negative samples: -1 is written as
    // FF FF.
    for (short s : samples)
        le16(b, (unsigned) (unsigned short) s);

    FILE* f = std::fopen(path.c_str(), "wb");
    // A failed assertion returns from this helper only. The test that called it carries on,
    // without the file.
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// Decodes the embedded click afresh and hands its ownership to the caller, as a reference for what
// a node should have loaded.
std::unique_ptr<SampleBuffer> builtIn(bool loud)
{
    return std::unique_ptr<SampleBuffer>(
        loud ? AudioFile::loadWavFromMemory(clicksounds::loudClickWav, clicksounds::loudClickWavSize)
             : AudioFile::loadWavFromMemory(clicksounds::quietClickWav, clicksounds::quietClickWavSize));
}

// Equal only if the sizes match and each float has the same bits. There is no tolerance, since
// both sides are expected to be decoded from the same data.
bool sameSamples(const SampleBuffer& a, const SampleBuffer& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

struct ClickNodeTest : public ::testing::Test
{
    testsupport::TempHome home;

    void TearDown() override
    {
        // The play head is shared by the whole process, so a test that fails while dragging would
        // otherwise silence the clicks of the tests after it.
        PlayHead::getInstance()->setUserDragging(false);
        saveAppSettings(true);
    }

    std::vector<int> loudIndices(const ClickNode& node, int upTo)
    {
        std::vector<int> out;
        for (int i = 0; i < upTo; ++i)
            if (node.isLoudClick(i))
                out.push_back(i);
        return out;
    }
};
} // namespace

TEST_F(ClickNodeTest, BarsStartLoudFromEightBarsBeforeTheEdit)
{
    auto edit = edittest::makeEdit();
    // The end time of 86400 s is a whole day, far enough away not to cut the list short.
    ClickNode node(false, edit.get(), 86400.0);
    const auto& times = node.getClickTimes();
    ASSERT_GT(times.size(), 40);

    // 120 bpm in 4/4: a beat every half second, eight bars are 16 s
    EXPECT_FLOAT_EQ(times[0], -16.0f);
    EXPECT_NEAR(times[32], 0.0, 1e-9) << "the edit's start is a click";
    for (int i = 1; i < 40; ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 0.5, 1e-5) << i;
    EXPECT_EQ(loudIndices(node, 40), (std::vector<int> { 0, 4, 8, 12, 16, 20, 24, 28, 32, 36 }));
    // The list is closed by a sentinel, so the last real click is the one before it.
    EXPECT_EQ(times.getLast(), ClickNode::sentinelTime);

    // the lead-in bars have the length of the first bar
    auto waltz = edittest::makeEdit("<EDIT><TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"60\" numerator=\"3\" "
                                    "denominator=\"4\"/></TEMPOSEQUENCE></EDIT>");
    // Three beats of one second make a 3 s bar, so eight bars start at -24 s and each third click
    // is loud.
    ClickNode threes(false, waltz.get(), 86400.0);
    EXPECT_FLOAT_EQ(threes.getClickTimes()[0], -24.0f);
    EXPECT_EQ(loudIndices(threes, 30), (std::vector<int> { 0, 3, 6, 9, 12, 15, 18, 21, 24, 27 }));
}

TEST_F(ClickNodeTest, ClicksFollowTempoAndTimeSignatureChanges)
{
    auto edit = edittest::makeEdit("<EDIT><TEMPOSEQUENCE>"
                                   "<TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" denominator=\"4\"/>"
                                   "<TEMPO startBeat=\"8\" bpm=\"60\" numerator=\"3\" denominator=\"4\"/>"
                                   "</TEMPOSEQUENCE></EDIT>");
    ClickNode node(false, edit.get(), 86400.0);
    const auto& times = node.getClickTimes();

    // clicks from the edit's start: index 32 is time 0
    struct Expected
    {
        double time;
        bool loud;
    };
    // Eight beats at 120 bpm last 4 s, so the change falls on index 40. From there beats are 1 s
    // apart and bars three beats long, which puts the loud clicks at 4, 7 and 10 s.
    const Expected expected[] = { { 0.0, true },  { 0.5, false }, { 1.0, false }, { 1.5, false }, { 2.0, true },
                                  { 2.5, false }, { 3.0, false }, { 3.5, false }, { 4.0, true },  { 5.0, false },
                                  { 6.0, false }, { 7.0, true },  { 8.0, false }, { 9.0, false }, { 10.0, true } };
    for (int i = 0; i < (int) std::size(expected); ++i)
    {
        EXPECT_NEAR(times[32 + i], expected[i].time, 1e-5) << i;
        EXPECT_EQ(node.isLoudClick(32 + i), expected[i].loud) << i;
    }

    // the list agrees with the position cursor beat by beat
    TempoSequencePosition pos(edit->getTempoSequence());
    pos.setTime(1.0e-10);
    pos.addBars(-8);
    // The comparison is exact, with the cursor's time brought to float precision first. A list
    // built by adding up beat lengths could drift away from the cursor over 200 beats.
    for (int i = 0; i < 200; ++i, pos.addBeats(1.0))
        ASSERT_EQ(times[i], (float) pos.getTime()) << i;
}

TEST_F(ClickNodeTest, ClicksRunToTwiceTheEditOrAnHourAtLeast)
{
    struct Case
    {
        double editLength, endTime, expectedLimit;
    };
    const Case cases[] = {
        { 60.0, 86400.0, 3600.0 },   // an hour at least
        { 2400.0, 86400.0, 4800.0 }, // 40 minutes run to 80
        { 60.0, 10.0, 10.0 },        // a count-in stops where recording starts
    };
    for (const auto& c : cases)
    {
        auto edit = edittest::makeEdit();
        // The clip takes up the last second, so its end sets the edit's length.
        edittest::addClip(*edit->getTrack(0), c.editLength - 1.0, 1.0);
        edit->updateLength();
        ASSERT_DOUBLE_EQ(edit->getLength(), c.editLength);

        ClickNode node(false, edit.get(), c.endTime);
        const auto& times = node.getClickTimes();
        // Skips the sentinel at the end of the list.
        const double last = times[times.size() - 2];
        EXPECT_LT(last, c.expectedLimit) << c.editLength;
        // Together with the check above this pins down the last click: it lies before the limit,
        // and one more beat of 0.5 s would reach it. For the limit of 10 s that is the click at
        // 9.5 s.
        EXPECT_GE(last + 0.5, c.expectedLimit - 1e-3) << c.editLength;
    }
}

TEST_F(ClickNodeTest, AClickAcrossABlockBoundaryContinuesFromTheRightSample)
{
    // no edit: 120 bpm, full level; the click at 2 s starts a bar
    ClickNode node(false, nullptr, 86400.0);
    // At 40000 Hz the sample positions come out whole: the block begins 0.2 s before the click at
    // 2 s, so the click starts at sample 8000 and 200 samples of it fit into the 8200.
    node.prepareToPlay(1.8, 40000.0, 8200);
    auto loud = builtIn(true);
    ASSERT_NE(loud, nullptr);
    ASSERT_TRUE(sameSamples(*node.getLoudSound(), *loud));

    SampleBuffer a(2, 8200), b(2, 4000);
    node.renderBlock(1.8, 2.005, &a, 0, 8200, nullptr, 0.0, false); // 5 ms of the click
    // This block starts in the middle of the click. The node has to find the click that began
    // before the block and go on from its sample 200, then fill the rest with silence.
    node.renderBlock(2.005, 2.105, &b, 0, 4000, nullptr, 0.0, false);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 8000; ++i)
            ASSERT_EQ(a.getReadPointer(c)[i], 0.0f) << i;
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(a.getReadPointer(c)[8000 + i], loud->getReadPointer(0)[i]) << i;
        for (int i = 0; i < loud->getNumSamples() - 200; ++i)
            ASSERT_EQ(b.getReadPointer(c)[i], loud->getReadPointer(0)[200 + i]) << i;
        for (int i = loud->getNumSamples() - 200; i < 4000; ++i)
            ASSERT_EQ(b.getReadPointer(c)[i], 0.0f) << i;
    }

    // adding keeps what is there, scaled by the edit's level
    auto edit = edittest::makeEdit("<EDIT><CLICKTRACK active=\"1\" level=\"0.5\" emphasiseBars=\"0\"/></EDIT>");
    ClickNode quietOnly(false, edit.get(), 86400.0);
    quietOnly.prepareToPlay(2.0, 40000.0, 100);
    auto quiet = builtIn(false);
    SampleBuffer c(1, 100);
    for (int i = 0; i < 100; ++i)
        c.getWritePointer(0)[i] = 0.25f;
    // The click at 2 s starts a bar, yet the quiet sound is expected because emphasis is off. The
    // last argument asks for adding, so the 0.25 already in the buffer stays and half of the click
    // is put on top.
    quietOnly.renderBlock(2.0, 2.0025, &c, 0, 100, nullptr, 0.0, true);
    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ(c.getReadPointer(0)[i], 0.25f + 0.5f * quiet->getReadPointer(0)[i]) << i;
}

TEST_F(ClickNodeTest, MidiClicksAreNoteOnsOnChannelTenStampedFromTheBlockStart)
{
    auto edit = edittest::makeEdit("<EDIT><CLICKTRACK active=\"1\" level=\"0.5\" emphasiseBars=\"1\"/></EDIT>");
    ClickNode node(true, edit.get(), 86400.0);
    node.prepareToPlay(1.0, 44100.0, 4410);

    MidiMessageArray midi;
    // A block includes its start and leaves out its end. The click at exactly 2 s would otherwise
    // sound twice, once in each of two adjoining blocks.
    node.renderBlock(1.9, 2.0, nullptr, 0, 4410, &midi, 0.0, false);
    EXPECT_EQ(midi.size(), 0) << "the click at 2 s belongs to the next block";

    node.renderBlock(2.0, 2.1, nullptr, 0, 4410, &midi, 0.0, false);
    ASSERT_EQ(midi.size(), 1);
    const MidiMessage& m = *midi[0];
    EXPECT_TRUE(m.isNoteOn());
    EXPECT_EQ(m.getChannel(), 10);
    EXPECT_EQ(m.getNoteNumber(), 37) << "a bar's first beat";
    // Half of the full velocity 127 is 63.5, which is taken down to 63.
    EXPECT_EQ(m.getVelocity(), 63);
    EXPECT_EQ(m.getTimeStamp(), 0.0);

    // a whole bar: one loud and three quiet notes, no note-offs, stamps within the block
    node.renderBlock(2.1, 4.1, nullptr, 0, 88200, &midi, 0.25, false);
    ASSERT_EQ(midi.size(), 4);
    const int notes[] = { 76, 76, 76, 37 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(midi[i]->isNoteOn());
        EXPECT_EQ(midi[i]->getNoteNumber(), notes[i]) << i;
        EXPECT_NEAR(midi[i]->getTimeStamp(), 0.25 + 0.4 + 0.5 * i, 1e-6) << i;
    }

    // not emphasising bars: every click is quiet
    auto plain = edittest::makeEdit("<EDIT><CLICKTRACK active=\"1\" level=\"1\" emphasiseBars=\"0\"/></EDIT>");
    ClickNode flat(true, plain.get(), 86400.0);
    flat.prepareToPlay(0.0, 44100.0, 512);
    flat.renderBlock(0.0, 4.0, nullptr, 0, 176400, &midi, 0.0, false);
    // Clicks from 0 to 3.5 s. The one at 4 s lies on the block's end and is left out.
    ASSERT_EQ(midi.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(midi[i]->getNoteNumber(), 76) << i;
}

TEST_F(ClickNodeTest, WithoutEmphasisEveryAudioClickIsQuiet)
{
    auto edit = edittest::makeEdit("<EDIT><CLICKTRACK active=\"1\" level=\"1\" emphasiseBars=\"0\"/></EDIT>");
    ClickNode node(false, edit.get(), 86400.0);
    node.prepareToPlay(0.0, 44100.0, 44100);
    auto quiet = builtIn(false);

    SampleBuffer dest(1, 44100);
    node.renderBlock(2.0, 3.0, &dest, 0, 44100, nullptr, 0.0, false);
    for (int i = 0; i < quiet->getNumSamples(); ++i)
        ASSERT_EQ(dest.getReadPointer(0)[i], quiet->getReadPointer(0)[i]) << "a bar start, played quiet";
}

TEST_F(ClickNodeTest, NothingSoundsWhileThePlayHeadIsDragged)
{
    ClickNode audio(false, nullptr, 86400.0), midiNode(true, nullptr, 86400.0);
    audio.prepareToPlay(0.0, 44100.0, 4410);
    midiNode.prepareToPlay(0.0, 44100.0, 4410);
    PlayHead::getInstance()->setUserDragging(true);

    SampleBuffer dest(2, 4410);
    // The buffer and the MIDI array start with content, so the checks can tell clearing from
    // leaving things as they were.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4410; ++i)
            dest.getWritePointer(c)[i] = 0.5f;
    MidiMessageArray midi;
    midi.addCopy(MidiMessage::noteOn(1, 60, (uint8) 100), 0.0);

    audio.renderBlock(2.0, 2.1, &dest, 0, 4410, &midi, 0.0, false);
    EXPECT_EQ(dest.getMaxMagnitude(0, 4410), 0.0f) << "a replacing render leaves silence";
    EXPECT_EQ(midi.size(), 0);

    // Adding to an array that is already empty must leave it empty, so here a note would show up
    // at once.
    midiNode.renderBlock(2.0, 2.1, nullptr, 0, 4410, &midi, 0.0, true);
    EXPECT_EQ(midi.size(), 0);

    PlayHead::getInstance()->setUserDragging(false);
    audio.renderBlock(2.0, 2.1, &dest, 0, 4410, nullptr, 0.0, false);
    // The buffer was silent after the first render, so a peak above 0.5 can only be the loud click
    // at 2 s and not the old fill.
    EXPECT_GT(dest.getMaxMagnitude(0, 4410), 0.5f);
}

TEST_F(ClickNodeTest, CustomSoundsThatCannotBeUsedFallBackToTheBuiltInOnes)
{
    // One sound of 100 samples and one of 11 s at 44100 Hz. The second reads as proper audio but
    // is too long to be taken as a click.
    std::vector<short> shortSound(100, 1000), longSound(44100 * 11, 1000);
    writeWav(home.file("short.wav"), shortSound);
    writeWav(home.file("empty.wav"), {});
    writeWav(home.file("long.wav"), longSound);
    { // not audio at all
        FILE* f = std::fopen(home.file("text.wav").c_str(), "wb");
        std::fputs("hello", f);
        std::fclose(f);
    }

    auto loud = builtIn(true);
    struct Case
    {
        const char* name;
        bool usesOwn;
    };
    const Case cases[] = { { "", false },         { "missing.wav", false }, { "empty.wav", false },
                           { "long.wav", false }, { "text.wav", false },    { "short.wav", true } };
    for (const auto& c : cases)
    {
        // Only the loud sound's path is set, an empty one for the first case. A node made for each
        // case reads it in prepareToPlay().
        ClickNode::setClickSamplePath(true, *c.name ? String(home.file(c.name).c_str()) : String());
        ClickNode node(false, nullptr, 100.0);
        node.prepareToPlay(0.0, 44100.0, 512);
        ASSERT_NE(node.getLoudSound(), nullptr) << c.name;
        if (c.usesOwn)
        {
            EXPECT_EQ(node.getLoudSound()->getNumSamples(), 100);
            // Sample 50 is 1000 of 32768, about 0.0305, so the custom sound is loaded without a
            // change of level.
            EXPECT_NEAR(node.getLoudSound()->getReadPointer(0)[50], 1000.0f / 32768.0f, 1e-6);
        }
        else
            EXPECT_TRUE(sameSamples(*node.getLoudSound(), *loud)) << c.name;
        EXPECT_TRUE(sameSamples(*node.getQuietSound(), *builtIn(false))) << "the quiet one is untouched";

        node.releaseResources();
        // Releasing drops the loaded sound, so the node has to be prepared again before it can
        // render.
        EXPECT_EQ(node.getLoudSound(), nullptr);
    }
}

TEST_F(ClickNodeTest, BuiltInSoundsAreShortMonoClicksTheLoudOneLouder)
{
    auto loud = builtIn(true), quiet = builtIn(false);
    ASSERT_NE(loud, nullptr);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(loud->getNumChannels(), 1);
    EXPECT_EQ(quiet->getNumChannels(), 1);
    // The block boundary test depends on these lengths: after its 200 samples, 658 of the loud
    // click's 858 still have to fit into a block of 4000.
    EXPECT_EQ(loud->getNumSamples(), 858);
    EXPECT_EQ(quiet->getNumSamples(), 896);
    EXPECT_GT(loud->getMaxMagnitude(0, 858), 0.95f);
    EXPECT_NEAR(quiet->getMaxMagnitude(0, 896), 0.75f, 0.02f);
}

TEST_F(ClickNodeTest, StoredLevelAndNotesOutOfRangeStayValidMidi)
{
    // Without a click element the level comes from a machine-wide setting.
    struct Case
    {
        const char* level;
        int loudNote, quietNote, expectedLoud, expectedQuiet;
    };
    // Notes outside 0 to 127 are brought to the nearer end: 200 becomes 127 and -4 becomes 0. The
    // levels of 5, 0 and 1e9 must still give a velocity between 1 and 127.
    const Case cases[] = { { "5", 200, -4, 127, 0 }, { "0", 37, 76, 37, 76 }, { "1e9", 128, 127, 127, 127 } };
    for (const auto& c : cases)
    {
        setAppSetting("lastClickTrackLevel", c.level);
        setAppSetting("clickTrackMidiNoteBig", String(c.loudNote));
        setAppSetting("clickTrackMidiNoteLittle", String(c.quietNote));
        auto edit = edittest::makeEdit("<EDIT/>");
        ClickNode node(true, edit.get(), 100.0);
        node.prepareToPlay(0.0, 44100.0, 512);

        MidiMessageArray midi;
        // Two seconds hold one bar, so the first of the four notes is the loud one.
        node.renderBlock(0.0, 2.0, nullptr, 0, 88200, &midi, 0.0, false);
        ASSERT_EQ(midi.size(), 4) << c.level;
        for (int i = 0; i < midi.size(); ++i)
        {
            const uint8* raw = midi[i]->getRawData();
            ASSERT_EQ(midi[i]->getRawDataSize(), 3);
            // 0x99 is a note-on for channel 10. By the MIDI standard a note-on with velocity 0
            // acts as a note-off, which is why even a level of 0 has to end up at a velocity of 1
            // or more.
            EXPECT_EQ(raw[0], 0x99) << "a note-on, never a note-off";
            EXPECT_LT(raw[1], 0x80);
            EXPECT_GE(raw[2], 1);
            EXPECT_LE(raw[2], 127);
            EXPECT_EQ(raw[1], i == 0 ? c.expectedLoud : c.expectedQuiet) << c.level << " " << i;
        }
    }
    // The stored level would otherwise go on applying to edits without a click element.
    removeAppSetting("lastClickTrackLevel");
}

TEST_F(ClickNodeTest, SettingsAreStoredAndRebuildTheGraph)
{
    MainWindow window;
    auto edit = edittest::makeEdit();
    window.setCurrentEdit(edit.get());

    EXPECT_EQ(ClickNode::getClickNote(true), 37);
    EXPECT_EQ(ClickNode::getClickNote(false), 76);
    EXPECT_EQ(ClickNode::getClickSamplePath(true), String());

    const int marks = window.getNumEditChangeMarks();
    ClickNode::setClickNote(true, 40);
    ClickNode::setClickNote(false, 50);
    ClickNode::setClickSamplePath(false, "/tmp/x.wav");
    // Each of the three setters marks the edit once, and the marks are what gets the playback
    // graph rebuilt with the new values.
    EXPECT_EQ(window.getNumEditChangeMarks(), marks + 3);
    EXPECT_EQ(getAppSetting("clickTrackMidiNoteBig"), String("40"));
    EXPECT_EQ(ClickNode::getClickNote(false), 50);
    EXPECT_EQ(getAppSetting("clickTrackSampleSmall"), String("/tmp/x.wav"));
    EXPECT_EQ(ClickNode::getClickSamplePath(true), String());

    // a MIDI node reads the notes when it is prepared
    ClickNode node(true, nullptr, 100.0);
    node.prepareToPlay(0.0, 44100.0, 512);
    MidiMessageArray midi;
    // 0.6 s covers the clicks at 0 and 0.5 s: a bar start with the loud note 40, then a beat with
    // the quiet note 50.
    node.renderBlock(0.0, 0.6, nullptr, 0, 26460, &midi, 0.0, false);
    ASSERT_EQ(midi.size(), 2);
    EXPECT_EQ(midi[0]->getNoteNumber(), 40);
    EXPECT_EQ(midi[1]->getNoteNumber(), 50);
    // The edit was declared after the window and is destroyed first, so the window has to let go
    // of it here.
    window.setCurrentEdit(nullptr);
}

TEST_F(ClickNodeTest, PropertiesAndPurging)
{
    ClickNode audio(false, nullptr, 10.0), midiNode(true, nullptr, 10.0);
    AudioNodeProperties pa, pm;
    audio.getNodeProperties(pa);
    midiNode.getNodeProperties(pm);
    EXPECT_EQ(pa.hasAudio, 1);
    EXPECT_EQ(pa.hasMidi, 0);
    EXPECT_EQ(pa.numChannels, 1);
    EXPECT_EQ(pm.hasAudio, 0);
    EXPECT_EQ(pm.hasMidi, 1);

    // The first argument asks to keep audio, the second to keep MIDI. The result is true when the
    // node produces a kind that is kept, and false when the node itself can be dropped.
    EXPECT_TRUE(audio.purgeSubNodes(true, false));
    EXPECT_FALSE(audio.purgeSubNodes(false, true));
    EXPECT_TRUE(midiNode.purgeSubNodes(false, true));
    EXPECT_FALSE(midiNode.purgeSubNodes(true, false));
}

TEST_F(ClickNodeTest, JumpsFindTheirPlaceInTheList)
{
    ClickNode node(true, nullptr, 100.0);
    node.prepareToPlay(50.0, 44100.0, 512);
    MidiMessageArray midi;

    // backwards, forwards and before the first click
    const double starts[] = { 3.0, 40.0, 0.0, -20.0, 99.9 };
    const int expected[] = { 1, 1, 1, 0, 0 };
    for (int i = 0; i < (int) std::size(starts); ++i)
    {
        node.renderBlock(starts[i], starts[i] + 0.1, nullptr, 0, 4410, &midi, 0.0, false);
        EXPECT_EQ(midi.size(), expected[i]) << starts[i];
    }
    node.renderBlock(-16.0, -15.9, nullptr, 0, 4410, &midi, 0.0, false);
    EXPECT_EQ(midi.size(), 1) << "the very first click still plays after a jump back";
}

TEST_F(ClickNodeTest, RenderingAllocatesNothing)
{
    ClickNode audio(false, nullptr, 86400.0), midiNode(true, nullptr, 86400.0);
    audio.prepareToPlay(0.0, 44100.0, 256);
    midiNode.prepareToPlay(0.0, 44100.0, 256);
    SampleBuffer dest(2, 256);
    MidiMessageArray midi;
    // Room for the messages is reserved up front, so that adding notes does not make the array
    // grow while allocations are counted.
    midi.ensureStorageAllocated(16);
    // one warm-up block puts a message object on this thread's free list
    midiNode.renderBlock(0.0, 256 / 44100.0, nullptr, 0, 256, &midi, 0.0, false);
    midi.clear(true);

    // Created only after the set-up, so that it sees the allocations of the render calls alone.
    testsupport::AllocationCounter counter;
    // 10000 blocks of 256 samples are about 58 s, or some 116 clicks, so blocks with a click
    // starting, continuing and absent are all covered.
    for (int block = 1; block <= 10000; ++block)
    {
        // Both times are worked out from the block number and not added up, so one block's end is
        // exactly the next one's start and no click falls between them or is played twice.
        const double start = block * 256 / 44100.0, end = (block + 1) * 256 / 44100.0;
        audio.renderBlock(start, end, &dest, 0, 256, nullptr, 0.0, false);
        midiNode.renderBlock(start, end, nullptr, 0, 256, &midi, 0.0, false);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
