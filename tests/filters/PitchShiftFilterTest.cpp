/*
 * Checks the pitch shifter's audio and its MIDI notes, along with its menu, its property text and
 * its saved element. Most tests make a ready filter through one helper, set the shift on its
 * semitones parameter and pass blocks through applyToBuffer, which changes samples and messages in
 * place. The filter remembers where sounding notes went, so the order of the blocks matters in the
 * note tests. Limits and NaN are tried both through properties and through the element.
 */
#include "filters/FilterManager.h"
#include "filters/PitchShiftFilter.h"
#include "library/core/XmlParser.h"
#include "playback/MidiMessageArray.h"
#include "playback/SampleBuffer.h"
#include "tests/dsp/SignalHelpers.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/filters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
ReferencePtr<PitchShiftFilter> makeShifter(const char* xml = nullptr)
{
    return filtertest::makeReadyFilter<PitchShiftFilter>(xml);
}

void setShift(PitchShiftFilter& f, float semitones) { f.getSemitonesParameter()->setValue(semitones, false); }

/** The notes of the list's note messages, in order. */
std::vector<int> notes(const MidiMessageArray& midi)
{
    std::vector<int> v;
    for (int i = 0; i < midi.size(); ++i)
        v.push_back(midi.getUnchecked(i)->getNoteNumber());
    return v;
}

/** One block without audio carrying the given message. */
int passOne(PitchShiftFilter& f, const MidiMessage& m)
{
    // The filter changes the message inside the list, so the note is read back from there after
    // the block. The filter keeps its memory of held notes between calls, which lets a test send a
    // note-on and its note-off separately.
    MidiMessageArray midi;
    midi.addCopy(m, 0.0);
    SampleBuffer b(2, 16);
    b.clear();
    f.applyToBuffer(&b, 0, 16, &midi, 0.0, 0.0);
    return midi.getUnchecked(0)->getNoteNumber();
}
} // namespace

TEST(PitchShiftFilterTest, AShiftBelowAHundredthPassesAudioAndMidiUntouched)
{
    auto f = makeShifter();
    setShift(*f, 0.004f);
    // Compared exactly further down, so even a copy through the shifter that was nearly right
    // would fail.
    const auto input = dsptest::noise(512, 0.5f, 3);
    SampleBuffer b(2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            b.getWritePointer(c)[i] = input[(size_t) i];
    MidiMessageArray midi;
    midi.addCopy(MidiMessage::noteOn(1, 60, (uint8) 100), 0.0);
    f->applyToBuffer(&b, 0, 512, &midi, 0.0, 0.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(b.getReadPointer(c)[i], input[(size_t) i]) << c << " " << i;
    EXPECT_EQ(notes(midi), std::vector<int> { 60 });
}

TEST(PitchShiftFilterTest, NotesMoveByTheNearestWholeShift)
{
    struct Case
    {
        float shift;
        int note, expected;
    };
    // Halves round to the even number: 2.5 moves by 2, 3.5 by 4 and -2.5 by -2, while 2.6 moves by
    // 3. The result is held within 0 to 127, so 5 - 12 gives 0 and 100 + 36 gives 127.
    for (const Case c : { Case { 2.5f, 60, 62 }, Case { 2.6f, 60, 63 }, Case { 3.5f, 60, 64 }, Case { -2.5f, 60, 58 },
                          Case { 2.5f, 127, 127 }, Case { -12.0f, 5, 0 }, Case { 36.0f, 100, 127 } })
    {
        SCOPED_TRACE(c.shift);
        // A new filter for each row, so no note held from the row before can affect the next.
        auto f = makeShifter();
        setShift(*f, c.shift);
        EXPECT_EQ(passOne(*f, MidiMessage::noteOn(1, c.note, (uint8) 100)), c.expected);
        // other messages keep their bytes
        MidiMessageArray midi;
        midi.addCopy(MidiMessage::controllerEvent(1, 7, 100), 0.0);
        // MIDI must also pass when there is no audio buffer. The controller number sits in the
        // byte where a note message has its note, so a shift applied to all messages would show
        // here.
        f->applyToBuffer(nullptr, 0, 16, &midi, 0.0, 0.0);
        EXPECT_EQ(midi.getUnchecked(0)->getControllerNumber(), 7);
    }
}

TEST(PitchShiftFilterTest, ANoteOffGoesWhereItsNoteOnWent)
{
    auto f = makeShifter();
    setShift(*f, 12.0f);
    EXPECT_EQ(passOne(*f, MidiMessage::noteOn(1, 60, (uint8) 100)), 72);
    // The same note on another channel is remembered separately; the steps below end the two at
    // different times.
    EXPECT_EQ(passOne(*f, MidiMessage::noteOn(2, 60, (uint8) 100)), 72);

    // the shift changes while the notes sound, even to none at all
    setShift(*f, 7.0f);
    // The current shift would give 67, but the note-off has to follow its note-on to 72.
    EXPECT_EQ(passOne(*f, MidiMessage::noteOff(1, 60)), 72);
    setShift(*f, 0.0f);
    // Channel 1's note has already ended, so nothing is remembered for it and the current shift of
    // 0 leaves 60 alone.
    EXPECT_EQ(passOne(*f, MidiMessage::noteOn(1, 60, (uint8) 0)), 60) << "a velocity-0 note-on after its own note-off";
    // Channel 2's note is still held and goes to 72, although the shift is now 0.
    EXPECT_EQ(passOne(*f, MidiMessage::noteOff(2, 60)), 72);

    // a note-off whose note-on it never saw moves by the current shift
    setShift(*f, 7.0f);
    EXPECT_EQ(passOne(*f, MidiMessage::noteOff(1, 50)), 57);

    // a pair within one block
    MidiMessageArray midi;
    midi.addCopy(MidiMessage::noteOn(3, 40, (uint8) 90), 0.0);
    midi.addCopy(MidiMessage::noteOff(3, 40), 0.001);
    f->applyToBuffer(nullptr, 0, 16, &midi, 0.0, 0.0);
    // Both are 40 + 7: the note-on is remembered in time for a note-off later in the same block.
    EXPECT_EQ(notes(midi), (std::vector<int> { 47, 47 }));

    // a velocity-0 note-on ends a note shifted earlier
    EXPECT_EQ(passOne(*f, MidiMessage::noteOn(1, 61, (uint8) 100)), 68);
    setShift(*f, -3.0f);
    // The note-on went to 61 + 7 = 68. With the present shift of -3 it would be 58, which would
    // leave 68 sounding.
    EXPECT_EQ(passOne(*f, MidiMessage::noteOn(1, 61, (uint8) 0)), 68);
}

TEST(PitchShiftFilterTest, OctaveUpPutsA440SineAt880AtEachQuality)
{
    for (int quality : { 0, 1, 2 })
    {
        SCOPED_TRACE(quality);
        auto f = makeShifter();
        // The property runs from 0 to 1, so qualities 0, 1 and 2 are written as 0, 0.5 and 1.
        f->setPropertyValue("quality", String(quality * 0.5, 2));
        ASSERT_EQ(f->getQuality(), quality);
        setShift(*f, 12.0f);

        const int n = 44100;
        const auto input = dsptest::sine(440.0, 44100.0, n, 0.5);
        SampleBuffer b(2, 512);
        std::vector<float> out;
        for (int pos = 0; pos < n; pos += 512)
        {
            // The last block is short: 44100 is 86 blocks of 512 and 68 samples more.
            const int len = std::min(512, n - pos);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < len; ++i)
                    b.getWritePointer(c)[i] = input[(size_t) (pos + i)];
            f->applyToBuffer(&b, 0, len, nullptr, 0.0, 0.0);
            out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + len);
        }
        // Leaves out the start, where the shifter is still filling its history, and measures the
        // remaining 35908 samples.
        const int skip = 8192;
        const double peak = dsptest::peakFrequency(out.data() + skip, n - skip, 44100.0);
        EXPECT_NEAR(peak, 880.0, 5.0);
        const double levelDb =
            20.0 * std::log10(dsptest::rms(out.data() + skip, n - skip) / dsptest::rms(input.data() + skip, n - skip));
        // The overlapping pieces may change the level a little; 3 dB allows an RMS ratio between
        // about 0.71 and 1.41.
        EXPECT_NEAR(levelDb, 0.0, 3.0);
    }
}

TEST(PitchShiftFilterTest, AMonoBufferUsesTheLeftShifterOnly)
{
    auto f = makeShifter();
    setShift(*f, 5.0f);
    const auto input = dsptest::sine(300.0, 44100.0, 4096, 0.5);
    // Eight mono blocks give the left shifter a history while the right one gets nothing.
    SampleBuffer mono(1, 512);
    for (int pos = 0; pos < 4096; pos += 512)
    {
        std::copy(input.begin() + pos, input.begin() + pos + 512, mono.getWritePointer(0));
        f->applyToBuffer(&mono, 0, 512, nullptr, 0.0, 0.0);
        ASSERT_EQ(mono.getNumChannels(), 1);
    }

    // the right shifter has heard nothing yet: its first output is its silent history
    SampleBuffer stereo(3, 256);
    for (int c = 0; c < 3; ++c)
        std::copy(input.begin(), input.begin() + 256, stereo.getWritePointer(c));
    f->applyToBuffer(&stereo, 0, 256, nullptr, 0.0, 0.0);
    EXPECT_EQ(stereo.getNumChannels(), 2);
    double left = 0.0, right = 0.0;
    for (int i = 0; i < 256; ++i)
    {
        // Sums of absolute values: the left one is large because its shifter holds the mono
        // blocks, and the right one must be exactly 0.
        left += std::fabs(stereo.getReadPointer(0)[i]);
        right += std::fabs(stereo.getReadPointer(1)[i]);
    }
    EXPECT_GT(left, 1.0);
    EXPECT_EQ(right, 0.0);
}

TEST(PitchShiftFilterTest, PitchMenuAndProperties)
{
    testsupport::ScriptedPopupMenus menus;
    auto f = makeShifter();
    // The choice has to be queued before the property is set, since the menu opens inside that
    // call.
    menus.chooseText("-1 octave");
    f->setPropertyValue("set pitch<p>", {});
    EXPECT_FLOAT_EQ(f->getSemitones(), -12.0f);
    ASSERT_EQ(menus.numShown(), 1);
    const auto texts = menus.shown(0).texts();
    // Two octaves up, ten semitones up, the original pitch, ten semitones down and two octaves
    // down make 25, from the highest to the lowest.
    ASSERT_EQ(texts.size(), 25u);
    EXPECT_EQ(texts[0], "+2 octaves");
    EXPECT_EQ(texts[1], "+1 octave");
    EXPECT_EQ(texts[2], "+10 semitones");
    EXPECT_EQ(texts[11], "+1 semitone");
    EXPECT_EQ(texts[12], "original pitch");
    EXPECT_EQ(texts[13], "-1 semitone");
    EXPECT_EQ(texts[22], "-10 semitones");
    EXPECT_EQ(texts[24], "-2 octaves");

    menus.chooseText("+3 semitones");
    f->setPropertyValue("set pitch<p>", {});
    EXPECT_FLOAT_EQ(f->getSemitones(), 3.0f);
    // Closing the menu without a choice must leave the +3 from before.
    menus.dismiss();
    f->setPropertyValue("set pitch<p>", {});
    EXPECT_FLOAT_EQ(f->getSemitones(), 3.0f);
    menus.chooseText("original pitch");
    f->setPropertyValue("set pitch<p>", {});
    EXPECT_FLOAT_EQ(f->getSemitones(), 0.0f);

    struct Text
    {
        const char* pitch;
        const char* expected;
    };
    // The text is the number followed by its label in quotes. A shift under a hundredth reads as
    // 0, "semitone" is singular for 1, and values beyond 36 either way are held there.
    for (const Text t : { Text { "0.004", "0\"(original pitch)\"" }, Text { "1", "1\"+1.00 semitone\"" },
                          Text { "-2.5", "-2.5\"-2.50 semitones\"" }, Text { "99", "36\"+36.00 semitones\"" },
                          Text { "-99", "-36\"-36.00 semitones\"" } })
    {
        f->setPropertyValue("pitch", t.pitch);
        EXPECT_EQ(std::string(f->getPropertyValue("pitch").toCString()), t.expected) << t.pitch;
    }
    f->setPropertyValue("pitch", "nan");
    // -36 is what the last row left and also the lower limit; NaN must not get through to the
    // shifters.
    EXPECT_FLOAT_EQ(f->getSemitones(), -36.0f);
    EXPECT_EQ(f->getPropertyValue("set pitch<p>"), "set pitch<p>");
    EXPECT_EQ(f->getPropertyValue("other"), "");
}

TEST(PitchShiftFilterTest, QualityFromTheProperty)
{
    struct Case
    {
        const char* value;
        int quality;
        const char* text;
    };
    auto f = makeShifter();
    // The value is doubled and rounded with halves to even: 0.25 gives 0.5 and so 0, 0.3 gives 0.6
    // and so 1, 0.8 gives 1.6 and so 2. The filter is shared by the rows, so "nan" arrives when
    // the quality is already 2.
    for (const Case c : { Case { "0.25", 0, "0\"low quality\"" }, Case { "0.3", 1, "0.5\"medium quality\"" },
                          Case { "0.8", 2, "1\"high quality\"" }, Case { "-4", 0, "0\"low quality\"" },
                          Case { "99", 2, "1\"high quality\"" }, Case { "nan", 2, "1\"high quality\"" } })
    {
        f->setPropertyValue("quality", c.value);
        EXPECT_EQ(f->getQuality(), c.quality) << c.value;
        EXPECT_EQ(std::string(f->getPropertyValue("quality").toCString()), c.text) << c.value;
        // The quality shows in the number of overlaps, and both shifters must change together or
        // the two channels would differ.
        const int overlaps = c.quality == 0 ? 2 : (c.quality == 1 ? 4 : 7);
        EXPECT_EQ(f->getShifter(0).getNumOverlaps(), overlaps);
        EXPECT_EQ(f->getShifter(1).getNumOverlaps(), overlaps);
    }
}

TEST(PitchShiftFilterTest, ElementRoundTripAndManager)
{
    auto made = FilterManager::createNewFilter("pitchShifter");
    auto* f = dynamic_cast<PitchShiftFilter*>(made.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getName(), "Pitch Shifter");
    EXPECT_EQ(f->getSelectableDescription(), "Pitch Shift Filter");
    EXPECT_EQ(f->getSelectableClass(), PitchShiftClass::getInstance());
    EXPECT_EQ(PitchShiftClass::getInstance()->getClassName(), "Brevalune Pitch Shifter");
    EXPECT_FLOAT_EQ(f->getSemitones(), 0.0f);
    EXPECT_EQ(f->getQuality(), 1);
    EXPECT_EQ(f->getNumOutputChannelsGivenInputs(1), 1);
    // Mono stays mono, and more than two inputs come out as two, as the three-channel buffer above
    // does.
    EXPECT_EQ(f->getNumOutputChannelsGivenInputs(5), 2);

    auto g = makeShifter("<FILTER type=\"pitchShifter\" enabled=\"0\" semitonesUp=\"-7.25\" quality=\"2\"/>");
    EXPECT_FALSE(g->isEnabled());
    EXPECT_FLOAT_EQ(g->getSemitones(), -7.25f);
    EXPECT_EQ(g->getQuality(), 2);
    // createXml hands over ownership, so the element is held in a unique_ptr.
    std::unique_ptr<XmlElement> e(g->createXml());
    EXPECT_EQ(e->getAttribute("type"), "pitchShifter");
    EXPECT_EQ(e->getAttribute("semitonesUp"), "-7.25");
    EXPECT_EQ(e->getAttributeInt("quality", -1), 2);
    EXPECT_EQ(e->getAttributeInt("enabled", -1), 0);

    // hostile values stay within what the shifters and notes can take
    auto h = makeShifter("<FILTER type=\"pitchShifter\" semitonesUp=\"1e30\" quality=\"99\"/>");
    EXPECT_FLOAT_EQ(h->getSemitones(), 36.0f);
    EXPECT_EQ(h->getShifter(0).getNumOverlaps(), 7);
    auto n = makeShifter("<FILTER type=\"pitchShifter\" semitonesUp=\"nan\"/>");
    // NaN in an element gives 0, the shift of a new filter.
    EXPECT_FLOAT_EQ(n->getSemitones(), 0.0f);

    // a curve's -0 is written as 0, so a second write matches the first
    setShift(*g, -0.0f);
    std::unique_ptr<XmlElement> negativeZero(g->createXml());
    EXPECT_EQ(negativeZero->getAttribute("semitonesUp"), "0");

    // The type name is matched without regard to case.
    auto byType = FilterManager::createNewFilter("PITCHSHIFTER");
    EXPECT_NE(dynamic_cast<PitchShiftFilter*>(byType.get()), nullptr);
}
