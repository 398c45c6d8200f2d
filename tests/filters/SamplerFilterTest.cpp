// The sampler: sounds by index, voices started and ended by MIDI, the editor
// keyboard, key ranges, note names, its XML and loading beside playback.
#include "filters/SamplerEditorControls.h"
#include "filters/SamplerKeyRangeDrag.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "tests/filters/SamplerTestSupport.h"
#include "wave/WaveOverview.h"

#include <atomic>
#include <thread>

using namespace samplertest;
using namespace VOKA;

namespace
{
// Drives a SamplerFilter directly, without a render graph: a test builds a sampler, feeds it
// blocks with MIDI at chosen sample offsets, then reads back voice counts and single samples. The
// tone shared by the sounds is a constant, so the level at a sample shows how many voices sound
// there and how far a fade has gone. State carries over from one block call to the next, so the
// order of calls within a test matters. Later tests cover the editor's controls, the XML, and
// loading on one thread while another renders.
class SamplerFilterTest : public SamplerTest
{
protected:
    MediaId tone;

    void SetUp() override
    {
        SamplerTest::SetUp();
        // A constant 0.5 makes a full-level voice add 0.5 wherever it is in the file and whatever
        // its pitch: 1.0 means two voices, 0.25 one voice half faded.
        tone = addWavItem("tone.wav", 1, 44100, constantWave(0.5));
    }

    /** A sampler with sounds of the tone over the given (min, max) ranges, key note 60. */
    SamplerFilter& samplerWithRanges(std::vector<std::pair<int, int>> ranges)
    {
        auto& s = makeSampler();
        for (size_t i = 0; i < ranges.size(); ++i)
        {
            // An empty string means success. EXPECT is used because gtest's ASSERT macros need a
            // function returning void, and this one returns the sampler.
            EXPECT_EQ(s.addSound(tone, "s" + String((int) i), 0.0, 0.0, 0.0), String());
            s.setSoundKeyRange((int) i, 60, ranges[i].first, ranges[i].second);
        }
        return s;
    }
};
} // namespace

TEST_F(SamplerFilterTest, ANoteStartsOneVoicePerSoundWhoseRangeHoldsItUpToThirtyTwo)
{
    // Both ends of a range are inclusive: note 60 is held by 0..127, 50..70 and 60..60 but not by
    // 61..127, hence three voices.
    auto& s = samplerWithRanges({ { 0, 127 }, { 50, 70 }, { 60, 60 }, { 61, 127 } });
    block(s, 64, { { 0, on(60) } });
    EXPECT_EQ(s.getNumPlayingVoices(), 3);

    // The three voices must go first: with them, 31 more notes would ask for 34 voices and the
    // count would stop at 32 instead of 31.
    s.stopAllNotes();
    // 31 voices from sound 0 alone (notes 0..30), then a note in three ranges starts one
    std::vector<std::pair<int, MidiMessage>> notes;
    for (int n = 0; n < 31; ++n)
        notes.push_back({ 0, on(n) });
    block(s, 64, notes);
    EXPECT_EQ(s.getNumPlayingVoices(), 31);
    // Three sounds hold note 60, but with 31 voices playing there is room for one, so a note can
    // start on part of its sounds.
    block(s, 64, { { 0, on(60) } });
    EXPECT_EQ(s.getNumPlayingVoices(), 32);
    block(s, 64, { { 0, on(100) } });
    EXPECT_EQ(s.getNumPlayingVoices(), 32);
}

TEST_F(SamplerFilterTest, ASecondNoteOnReleasesTheEarlierVoicesOfThatNote)
{
    auto& s = samplerWithRanges({ { 0, 127 } });
    // Brings the first voice to its steady level in a block of its own, so that the next block
    // shows just the overlap.
    block(s, 512, { { 0, on(60) } });
    // at offset 2 the earlier voice still plays 8 samples, then fades over 100
    const auto b = block(s, 512, { { 2, on(60) } });
    // The old voice is done by sample 108 (8 played, 100 faded), well inside the 512, so the new
    // one alone is counted.
    EXPECT_EQ(s.getNumPlayingVoices(), 1);
    EXPECT_NEAR(b.getReadPointer(0)[7], 1.0f, 1e-4);        // both
    // Fifty samples into a straight 100-sample fade the old voice gives 0.25, and the new one adds
    // 0.5.
    EXPECT_NEAR(b.getReadPointer(0)[8 + 50], 0.75f, 0.01f); // the old one half faded
    EXPECT_NEAR(b.getReadPointer(0)[300], 0.5f, 1e-4);      // the new one alone
}

TEST_F(SamplerFilterTest, NoteOffsReleaseAtTheirOffsetButOpenEndedSoundsPlayOn)
{
    auto& s = samplerWithRanges({ { 0, 127 } });
    block(s, 512, { { 0, on(60) } });
    auto b = block(s, 512, { { 3, off(60) } });
    EXPECT_NEAR(b.getReadPointer(0)[7], 0.5f, 1e-4);
    EXPECT_NEAR(b.getReadPointer(0)[8 + 50], 0.25f, 0.01f);
    // Exactly zero, not merely near it: the fade that began at sample 8 ended by 108, and the
    // voice adds nothing afterwards.
    EXPECT_EQ(b.getReadPointer(0)[200], 0.0f);
    EXPECT_EQ(s.getNumPlayingVoices(), 0);

    s.setSoundOpenEnded(0, true);
    block(s, 512, { { 0, on(60) } });
    // Covers both MIDI forms of a note-off, the second being a note-on with velocity 0. Had either
    // released the voice, its fade would be over long before sample 500.
    const auto held = block(s, 512, { { 0, off(60) }, { 10, MidiMessage(0x90, 60, 0) } });
    EXPECT_EQ(s.getNumPlayingVoices(), 1);
    EXPECT_NEAR(held.getReadPointer(0)[500], 0.5f, 1e-4);
}

TEST_F(SamplerFilterTest, TheStopMarkerAndAllNotesOrSoundOffSilenceEveryVoiceAtOnce)
{
    // The two controller messages, 123 (all notes off) and 120 (all sound off), come on different
    // channels, so they cannot both match the channel of the notes: silencing does not depend on
    // it.
    const MidiMessage silencers[] = { MidiMessage(0xfd), MidiMessage(0xb3, 123, 0), MidiMessage(0xb0, 120, 0) };
    for (auto& m : silencers)
    {
        auto& s = samplerWithRanges({ { 0, 127 } });
        // Open-ended voices ignore note-offs, so the silence below cannot come from an ordinary
        // release.
        s.setSoundOpenEnded(0, true);
        block(s, 512, { { 0, on(60) }, { 0, on(64) } });
        EXPECT_EQ(s.getNumPlayingVoices(), 2);
        const auto b = block(s, 512, { { 100, m } });
        EXPECT_EQ(s.getNumPlayingVoices(), 0);
        // The marker sits at offset 100, yet samples 0 to 99 are silent too: the voices are
        // dropped for the whole block, not from the marker's position.
        EXPECT_EQ(b.getMaxMagnitude(0, 512), 0.0f) << "no fade";
        EXPECT_TRUE(s.getHeldKeys().isEmpty());
    }
}

TEST_F(SamplerFilterTest, VoicesAddOnTopOfTheInputAndABufferIsCutToTwoChannels)
{
    auto& s = samplerWithRanges({ { 0, 127 } });
    SampleBuffer b(3, 64);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 64; ++i)
            b.getWritePointer(c)[i] = 0.25f;
    MidiMessageArray midi;
    midi.addCopy(on(60), 0.0);
    s.applyToBuffer(&b, 0, 64, &midi, 0.0, 0.0);
    // The buffer itself loses its third channel, so a caller must not go on using channel 2 after
    // the call.
    EXPECT_EQ(b.getNumChannels(), 2);
    // 0.25 of input plus 0.5 of voice, read on the right channel: a mono sound reaches both sides
    // at its full level.
    EXPECT_NEAR(b.getReadPointer(1)[40], 0.75f, 1e-4);
    // The sampler reads the messages but leaves them in the array.
    EXPECT_EQ(midi.size(), 1);
}

TEST_F(SamplerFilterTest, TheEditorKeyboardStartsAndFadesVoices)
{
    auto& s = samplerWithRanges({ { 0, 127 }, { 60, 64 } });
    BitSet keys;
    keys.setBit(60);
    keys.setBit(70);
    s.setHeldKeys(keys);
    // Key 60 lies in both sounds and key 70 in the first alone, so 2 + 1 voices. They are started
    // by setHeldKeys itself, before a block is rendered.
    EXPECT_EQ(s.getNumPlayingVoices(), 3);
    EXPECT_TRUE(s.getHeldKeys() == keys);
    const auto b = block(s, 64);
    // Keys from the editor play 5 dB down: a factor of about 0.562, so three voices of 0.5 sum to
    // about 0.843.
    EXPECT_NEAR(b.getReadPointer(0)[40], 3 * 0.5f * std::pow(10.0f, -5.0f / 20.0f), 1e-3);

    BitSet fewer;
    fewer.setBit(70);
    // The set replaces the previous one, so leaving out key 60 releases its two voices. The 512
    // samples that follow give their fade room to finish before the count.
    s.setHeldKeys(fewer);
    block(s, 512);
    EXPECT_EQ(s.getNumPlayingVoices(), 1);
}

TEST_F(SamplerFilterTest, SoundOperationsClampAndIgnoreBadIndexes)
{
    auto& s = samplerWithRanges({ { 0, 127 } });
    // The values are clamped to 0..127 and the range is then put in order: 90 and -5 become 90 and
    // 0, stored as 0..90.
    s.setSoundKeyRange(0, 200, 90, -5);
    EXPECT_EQ(s.getSoundKeyNote(0), 127);
    EXPECT_EQ(s.getSoundMinNote(0), 0);
    EXPECT_EQ(s.getSoundMaxNote(0), 90);
    s.setSoundGainAndPan(0, 99.0, -3.0);
    EXPECT_EQ(s.getSoundGainDb(0), 48.0f);
    EXPECT_EQ(s.getSoundPan(0), -1.0f);
    // NaN needs its own handling, as comparisons with it are false and a plain clamp could let it
    // through; the gain becomes 0 dB.
    s.setSoundGainAndPan(0, std::nan(""), 0.25);
    EXPECT_EQ(s.getSoundGainDb(0), 0.0f);

    // Reading a missing sound gives a neutral value: -1 for notes, an empty name or file, 0 dB,
    // not open-ended. Index 1 is just past the end, -1 just before the start.
    EXPECT_EQ(s.getSoundKeyNote(5), -1);
    EXPECT_EQ(s.getSoundMinNote(-1), -1);
    EXPECT_EQ(s.getSoundName(1), String());
    EXPECT_EQ(s.getSoundGainDb(3), 0.0f);
    EXPECT_FALSE(s.isSoundOpenEnded(2));
    EXPECT_EQ(s.getSoundAudioFile(4).getFile(), File());
    s.setSoundName(7, "x");
    s.removeSound(9);
    EXPECT_EQ(s.getNumSounds(), 1);

    // One sound exists already, so 31 more reach the limit of 32. The next is refused with a
    // message and leaves the count as it was.
    for (int i = 1; i < 32; ++i)
        EXPECT_EQ(s.addSound(tone, "more", 0.0, 0.0, 0.0), String());
    EXPECT_EQ(s.addSound(tone, "one too many", 0.0, 0.0, 0.0), String("Can't load any more samples"));
    EXPECT_EQ(s.getNumSounds(), 32);

    block(s, 64, { { 0, on(60) } });
    EXPECT_GT(s.getNumPlayingVoices(), 0);
    s.removeSound(0);
    // The count is 0 with no block rendered in between, so removal ends voices at once instead of
    // letting them fade.
    EXPECT_EQ(s.getNumPlayingVoices(), 0);
    EXPECT_EQ(s.getNumSounds(), 31);
}

TEST_F(SamplerFilterTest, KeyRangeDragsKeepTheFixedEndOrMoveOnlyTheKeyNote)
{
    auto& s = samplerWithRanges({ { 48, 96 } });
    // a press in the left half of the range control holds the top end
    SamplerKeyRangeDrag left(s, 0, 10.0f, 100.0f);
    EXPECT_EQ(left.getFixedNote(), 96);
    // 640 pixels over 128 notes is 5 pixels a note, so x = 100 gives note 20.
    left.dragToX(100.0f, 640.0f); // note 20 of a 640-pixel keyboard
    EXPECT_EQ(s.getSoundMinNote(0), 20);
    EXPECT_EQ(s.getSoundMaxNote(0), 96);
    left.dragToX(5000.0f, 640.0f); // beyond the keyboard: 127, the range turns round the fixed end
    // The dragged end has passed the fixed note 96, which therefore becomes the minimum while 127
    // becomes the maximum.
    EXPECT_EQ(s.getSoundMinNote(0), 96);
    EXPECT_EQ(s.getSoundMaxNote(0), 127);
    EXPECT_EQ(left.getHighlightedNote(), 127);

    SamplerKeyRangeDrag right(s, 0, 60.0f, 100.0f);
    // A press in the right half holds the lower end, which is 96 since the range turned round.
    // Dragging below 0 then turns it back to 0..96.
    EXPECT_EQ(right.getFixedNote(), 96);
    right.dragToX(-3.0f, 640.0f);
    EXPECT_EQ(s.getSoundMinNote(0), 0);
    EXPECT_EQ(s.getSoundMaxNote(0), 96);

    SamplerKeyRangeDrag::dragKeyNoteToX(s, 0, 320.0f, 640.0f);
    EXPECT_EQ(s.getSoundKeyNote(0), 64);
    EXPECT_EQ(s.getSoundMinNote(0), 0);
    EXPECT_EQ(s.getSoundMaxNote(0), 96);
}

TEST_F(SamplerFilterTest, TheEditorsDragsKeepTheirSoundWhenSoundsBeforeItGo)
{
    // A key pressed with the button held (delete in the sound list) removes
    // sounds; the editor then shows whatever sits at its index. Each drag
    // goes on with the sound it grabbed, and does nothing once that has gone.
    enum class Control
    {
        range,
        rootNote,
        waveformEnd
    };
    struct Case
    {
        // Labels a failed expectation with the control being dragged.
        const char* what;
        Control control;
    };
    const Case cases[] = { { "key range", Control::range },
                           { "root note", Control::rootNote },
                           { "waveform end", Control::waveformEnd } };
    for (const auto& c : cases)
    {
        // The sounds start out identical, so one saved description serves as the expected state of
        // the third sound at whatever index it later has.
        auto& s = samplerWithRanges({ { 48, 96 }, { 48, 96 }, { 48, 96 } });
        for (int i = 0; i < 3; ++i)
            s.setSoundSection(i, 0.0, 0.5);
        // Joins the values that the three drags can change. The sampler is captured by reference,
        // so a call describes whichever sound has that index at that moment.
        const auto describe = [&s](int index) {
            return std::to_string(s.getSoundKeyNote(index)) + " " + std::to_string(s.getSoundMinNote(index)) + ".."
                   + std::to_string(s.getSoundMaxNote(index)) + " " + std::to_string(s.getSoundLength(index));
        };
        const std::string untouched = describe(2);

        SamplerKeyboardComp keyboard(s);
        keyboard.setBounds(0, 20, 640, 40);
        RangeSelectionComp range(s, keyboard);
        RootNoteComp root(s, keyboard);
        SamplerWaveformComp waveform(s);
        waveform.setBounds(0, 70, 640, 40);
        range.showSound(1);
        root.showSound(1, 640, 200);
        waveform.setSound(1, nullptr, false);

        // The casts give the conditional one common type, as the three controls are of different
        // classes.
        Component* control = c.control == Control::range      ? static_cast<Component*>(&range)
                             : c.control == Control::rootNote ? static_cast<Component*>(&root)
                                                              : static_cast<Component*>(&waveform);
        // x in the keyboard's (and the waveform's) co-ordinates
        const auto event = [control](int x) { return MouseEvent(x - control->getX(), 5, ModifierKeys(), control); };
        // The event helper subtracts the control's current x, so positions stay in keyboard
        // co-ordinates even if showing another sound moves the control.
        control->mouseMove(event(600));
        control->mouseDown(event(600));
        control->mouseDrag(event(580));

        // the sound before it goes; the editor shows the next one at index 1
        s.removeSound(0);
        // Repeats the refresh an editor does after a removal. The controls now show the untouched
        // sound at index 1, while the grabbed one has moved to index 0, so a drag that followed
        // the shown index would change the wrong sound.
        range.showSound(1);
        root.showSound(1, 640, 200);
        waveform.setSound(1, nullptr, false);
        control->mouseDrag(event(500)); // note 100 of the keyboard, or 500/600 of the length
        const std::string grabbed = describe(0);
        EXPECT_EQ(describe(1), untouched) << c.what;
        EXPECT_NE(grabbed, untouched) << c.what << ": the grabbed sound follows the drag";

        // the grabbed sound goes too: the drag does nothing more
        s.removeSound(0);
        range.showSound(0);
        root.showSound(0, 640, 200);
        waveform.setSound(0, nullptr, false);
        control->mouseDrag(event(300));
        control->mouseUp(event(300));
        EXPECT_EQ(describe(0), untouched) << c.what;
        // Dragging and releasing after the grabbed sound has gone must not bring it back or remove
        // another.
        EXPECT_EQ(s.getNumSounds(), 1) << c.what;
    }
}

TEST_F(SamplerFilterTest, NoteNamesJoinTheSoundsFromTheLast)
{
    auto& s = makeSampler();
    s.addSound(tone, "Kick", 0.0, 0.0, 0.0);
    s.addSound(tone, "Snare", 0.0, 0.0, 0.0);
    s.setSoundKeyRange(1, 60, 50, 70);
    String name;
    EXPECT_TRUE(s.getNameForMidiNote(60, 1, name));
    EXPECT_EQ(name, String("Snare + Kick"));
    // Still true when no sound holds the note, and the name is overwritten with an empty one
    // rather than left as the previous answer.
    EXPECT_TRUE(s.getNameForMidiNote(30, 1, name));
    EXPECT_EQ(name, String());
}

TEST_F(SamplerFilterTest, TheXmlWritesWhatDiffersFromTheDefaultsAndReadsItBack)
{
    auto& s = samplerWithRanges({ { 50, 70 } });
    s.setSoundGainAndPan(0, -3.5, 0.25);
    s.setSoundOpenEnded(0, true);
    s.setSoundSection(0, 0.25, 0.5);
    s.setSoundName(0, "Bell");
    std::unique_ptr<XmlElement> e(s.createXml());
    auto* sound = e->getFirstChild();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(e->getAttribute("type"), String("sampler"));
    EXPECT_EQ(sound->getAttribute("mediaId"), tone.toString());
    EXPECT_EQ(sound->getAttributeDouble("gainDb"), -3.5);
    EXPECT_EQ(sound->getAttributeDouble("startTime"), 0.25);
    EXPECT_EQ(sound->getAttribute("openEnded"), String("1"));

    auto copy = FilterManager::createFilterFromXml(*e);
    auto* restored = dynamic_cast<SamplerFilter*>(copy.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getSoundName(0), String("Bell"));
    EXPECT_EQ(restored->getSoundKeyNote(0), 60);
    EXPECT_EQ(restored->getSoundMinNote(0), 50);
    EXPECT_EQ(restored->getSoundMaxNote(0), 70);
    EXPECT_EQ(restored->getSoundPan(0), 0.25f);
    EXPECT_EQ(restored->getSoundLength(0), 0.5);
    EXPECT_TRUE(restored->isSoundOpenEnded(0));
    std::unique_ptr<XmlElement> again(restored->createXml());
    // Writing the restored sampler again and comparing whole elements also covers attributes not
    // checked one by one above.
    EXPECT_TRUE(again->isSameAs(e.get(), false));

    auto plain = filtertest::makeFilter("<FILTER type=\"sampler\"><SOUND name=\"k\" mediaId=\"5a/1\"/></FILTER>");
    auto* bare = dynamic_cast<SamplerFilter*>(plain.get());
    ASSERT_NE(bare, nullptr);
    std::unique_ptr<XmlElement> bareXml(bare->createXml());
    EXPECT_FALSE(bareXml->getFirstChild()->hasAttribute("gainDb"));
    // Without note attributes the key note and both ends of the range read as 0, so this sound
    // answers to note 0 and not to note 1.
    EXPECT_EQ(bare->getSoundKeyNote(0), 0);
    String name;
    bare->getNameForMidiNote(0, 1, name);
    EXPECT_EQ(name, String("k"));
    bare->getNameForMidiNote(1, 1, name);
    EXPECT_EQ(name, String());

    // a range read upside down is kept as read, and never plays
    const String text = "<FILTER type=\"sampler\"><SOUND mediaId=\"" + tone.toString()
                        + "\" keyNote=\"60\" minNote=\"70\" maxNote=\"50\"/></FILTER>";
    auto reversed = filtertest::makeFilter((const char*) text);
    auto* upsideDown = dynamic_cast<SamplerFilter*>(reversed.get());
    ASSERT_NE(upsideDown, nullptr);
    // Unlike setSoundKeyRange, restoring does not swap the ends. No note is both at least 70 and
    // at most 50, so note 60 starts nothing.
    EXPECT_EQ(upsideDown->getSoundMinNote(0), 70);
    reversed->initialiseForPlayback(0.0, rate, 512);
    filters.push_back(reversed);
    block(*upsideDown, 64, { { 0, on(60) } });
    EXPECT_EQ(upsideDown->getNumPlayingVoices(), 0);
}

TEST_F(SamplerFilterTest, RestoringKeepsThirtyTwoSoundsAndLogsTheRest)
{
    String text = "<FILTER type=\"sampler\">";
    for (int i = 0; i < 40; ++i)
        text +=
            "<SOUND name=\"s" + String(i) + "\" mediaId=\"" + tone.toString() + "\" minNote=\"0\" maxNote=\"127\"/>";
    text += "</FILTER>";
    // Must exist before the filter is made, since the message is logged during restoring.
    filtertest::LogCapture log;
    auto f = filtertest::makeFilter((const char*) text);
    auto* s = dynamic_cast<SamplerFilter*>(f.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getNumSounds(), 32);
    // The first 32 sounds are kept in their order, s0 to s31; the 8 left over are reported in a
    // single message.
    EXPECT_EQ(s->getSoundName(31), String("s31"));
    EXPECT_EQ(log.count("8 sounds"), 1);
}

TEST_F(SamplerFilterTest, TheSamplerAnswersThePlaybackGraphAndItsProperties)
{
    auto& s = makeSampler();
    EXPECT_EQ(s.getNumOutputChannelsGivenInputs(1), 1);
    EXPECT_EQ(s.getNumOutputChannelsGivenInputs(6), 2);
    EXPECT_TRUE(s.wantsMidiInput());
    EXPECT_TRUE(s.takesAudioInput());
    EXPECT_TRUE(s.needsProcessingWithoutInput());
    EXPECT_EQ(s.getName(), String("Sampler"));
    EXPECT_EQ(s.getSelectableDescription(), String("Brevalune Sampler"));
    EXPECT_EQ(s.getSelectableClass()->getClassName(), String("Brevalune Sampler"));
    s.setPropertyValue("enabled", "0");
    EXPECT_EQ(s.getPropertyValue("enabled"), String("0"));
    // An unknown property name is handed back as its own value.
    EXPECT_EQ(s.getPropertyValue("other"), String("other"));

    s.addSound(tone, "a", 0.5, 0.25, 0.0);
    Array<MediaId> ids;
    Array<double> starts, lengths;
    s.addSourceSections(ids, starts, lengths);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(ids[0], tone);
    EXPECT_EQ(starts[0], 0.5);
    const MediaId elsewhere(77, projectId);
    // The offset is subtracted from the start, 0.5 - 0.5 = 0, as the same content begins that much
    // earlier in the new item.
    s.moveContentBy(0, elsewhere, 0.5);
    EXPECT_EQ(s.getSoundStartTime(0), 0.0);
    // The arrays are appended to, not cleared, so the new entry is at index 1.
    s.addSourceSections(ids, starts, lengths);
    EXPECT_EQ(ids[1], elsewhere);
}

TEST_F(SamplerFilterTest, ANewSourceIsLoadedAndAReleasedFileComesBackOnReload)
{
    auto& s = samplerWithRanges({ { 0, 127 } });
    const MediaId loud = addWavItem("loud.wav", 1, 4410, constantWave(0.9));
    s.setSoundSource(0, loud);
    EXPECT_EQ(s.getSoundAudioFile(0).getFile().getFileName(), String("loud.wav"));
    auto b = block(s, 64, { { 0, on(60) } });
    // Unlike 0.5, 0.9 has no exact integer sample value, so the expected level goes through
    // quantised first.
    EXPECT_NEAR(b.getReadPointer(0)[40], quantised(0.9), 1e-4);

    s.releaseFile(File(home.file("loud.wav").c_str()));
    block(s, 64);
    EXPECT_EQ(s.getNumPlayingVoices(), 0);
    // Brings the sound back from the source it still refers to, without setting it again. The
    // voice that was playing has ended, so a new note-on is needed to hear it.
    s.reloadFiles();
    const auto again = block(s, 64, { { 0, on(60) } });
    EXPECT_NEAR(again.getReadPointer(0)[40], quantised(0.9), 1e-4);
}

TEST_F(SamplerFilterTest, LoadingBesidePlayingVoicesNeverHoldsTheLock)
{
    auto& s = samplerWithRanges({ { 0, 127 } });
    const MediaId bigger = addWavItem("bigger.wav", 2, 100000, sineWave(220.0));

    // Every cache read of this thread (the loading) must find the lock free for another thread.
    const auto loader = std::this_thread::get_id();
    std::atomic<int> heldWhileLoading { 0 }, loads { 0 };
    // The hook can also run for cache reads on other threads; those return early, so that just the
    // loading done by the test's own thread is counted.
    AudioFileCache::setAfterCopyHookForTesting([&] {
        if (std::this_thread::get_id() != loader)
            return;
        ++loads;
        if (s.isLockHeldByCallingThread())
            ++heldWhileLoading;
    });

    std::atomic<bool> stop { false };
    std::thread render([&] {
        int n = 0;
        while (!stop.load())
        {
            SampleBuffer b(2, 256);
            b.clear();
            MidiMessageArray midi;
            midi.addCopy(on(40 + (n % 40)), 0.0);
            // Releases the note started 20 passes before: pass 25 starts 65 and ends 45, which
            // pass 5 started. Voices thus keep starting, sounding and fading throughout the
            // loading.
            midi.addCopy(off(40 + ((n + 20) % 40)), 0.0);
            s.applyToBuffer(&b, 0, 256, &midi, 0.0, 0.0);
            ++n;
        }
    });

    // A round goes through the calls that can load or replace sounds. It adds one sound and
    // removes the last, so the sampler is back to one sound when the next round begins.
    for (int round = 0; round < 6; ++round)
    {
        s.addSound(bigger, "b", 0.1 * round, 0.0, 0.0);
        s.setSoundKeyRange(s.getNumSounds() - 1, 60, 0, 127);
        s.setSoundSection(0, 0.01 * round, 0.5);
        std::unique_ptr<XmlElement> e(s.createXml());
        s.restoreFromXml(e.get());
        s.removeSound(s.getNumSounds() - 1);
        s.reloadFiles();
    }
    stop = true;
    // The render thread uses the sampler and locals by reference, so it must have ended before the
    // test returns. The hook also refers to locals and is cleared for the same reason.
    render.join();
    AudioFileCache::setAfterCopyHookForTesting(nullptr);
    // Shows that the hook did see loading; with no loads, a count of 0 for the lock would prove
    // nothing.
    EXPECT_GT(loads.load(), 0);
    EXPECT_EQ(heldWhileLoading.load(), 0);
}
