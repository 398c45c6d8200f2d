/*
 * Checks what a MIDI clip plays, in two steps: addToPlaybackSequence() turns its list into
 * messages timed in seconds from the clip start, and createAudioNode() gives a node that places
 * them in rendered blocks. The tests put notes, controllers and system exclusive messages into a
 * clip on an edit and compare the result as text, as times or as sample positions. Edits run at
 * 120 bpm unless a test brings its own tempos, so beat 1 is 0.5 s. Quantisation, groove and volume
 * act on the way out and leave the stored events as they are.
 */
#include "library/audio/MidiMessageSequence.h"
#include "midi/MidiClip.h"
#include "misc/UserSettings.h"
#include "model/GrooveTemplateManager.h"
#include "model/Track.h"
#include "playback/MidiMessageArray.h"
#include "playback/audionodes/CombiningAudioNode.h"
#include "playback/audionodes/MidiAudioNode.h"
#include "model/TempoSequence.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TempHome.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>

using namespace VOKA;
using namespace edittest;

namespace
{
/** A clip on an edit at 120 bpm: a beat is half a second. */
struct PlaybackFixture : public ::testing::Test
{
    testsupport::TempHome home;
    std::unique_ptr<Edit> edit = makeEdit();

    PlaybackFixture()
    {
        // Both objects are shared by the whole process. Dropping them before and after each test
        // keeps settings and grooves from passing between tests.
        UserSettings::resetInstanceForTesting();
        delete GrooveTemplateManager::getInstance();
    }

    ~PlaybackFixture() override
    {
        delete GrooveTemplateManager::getInstance();
        UserSettings::resetInstanceForTesting();
    }

    // The clip belongs to the edit, so the reference is good only until the clip is removed or the
    // edit is replaced. The offset is in seconds of content: 1.5 makes the clip start at content
    // beat 3.
    MidiClip& clipAt(double start, double length, double offset = 0.0)
    {
        auto* c = dynamic_cast<MidiClip*>(addClip(*edit->getTrack(0), start, length, "midi", offset));
        EXPECT_NE(c, nullptr);
        return *c;
    }

    static void note(MidiClip& clip, int pitch, double beat, double length)
    {
        clip.getMidiList().addNote(MidiNote(pitch, beat, length, 100), nullptr);
    }

    static MidiMessageSequence sequenceOf(const MidiClip& clip)
    {
        MidiMessageSequence s;
        clip.getMidiList().addToPlaybackSequence(s, clip);
        return s;
    }

    /** "on 60 @0.5" style lines, one per event. */
    static std::string describe(const MidiMessageSequence& s)
    {
        std::string text;
        for (int i = 0; i < s.getNumEvents(); ++i)
        {
            const auto& m = s.getEvent(i)->message;
            char line[80];
            if (m.isNoteOn())
                std::snprintf(line, sizeof(line), "on %d @%.4f;", m.getNoteNumber(), m.getTimeStamp());
            else if (m.isNoteOff())
                std::snprintf(line, sizeof(line), "off %d @%.4f;", m.getNoteNumber(), m.getTimeStamp());
            else if (m.isController())
                std::snprintf(line, sizeof(line), "cc %d=%d @%.4f;", m.getControllerNumber(), m.getControllerValue(),
                              m.getTimeStamp());
            else if (m.isProgramChange())
                std::snprintf(line, sizeof(line), "prog %d @%.4f;", m.getProgramChangeNumber(), m.getTimeStamp());
            else if (m.isSysEx())
                std::snprintf(line, sizeof(line), "sysex %d @%.4f;", m.getRawDataSize(), m.getTimeStamp());
            else
                std::snprintf(line, sizeof(line), "other @%.4f;", m.getTimeStamp());
            text += line;
        }
        return text;
    }
};
} // namespace

TEST_F(PlaybackFixture, NotesOfOnePitchHandOverWithoutANoteOffInside)
{
    auto& clip = clipAt(0, 4);
    note(clip, 60, 0, 1);
    note(clip, 60, 1, 1);
    // The first note would end at 0.5 s, just where the second begins. Its note-off is left out,
    // since it could cut the new note short, and one note-off at 1.0 s ends both.
    EXPECT_EQ(describe(sequenceOf(clip)), "on 60 @0.0000;on 60 @0.5000;off 60 @1.0000;");
}

TEST_F(PlaybackFixture, NotesAroundTheClipStartAndEnd)
{
    // the content starts at the clip start (2 s, beat 4)
    auto& clip = clipAt(2, 2, 0);
    note(clip, 60, -1, 1.5);     // sounds from the clip start
    note(clip, 62, -1, 1.00005); // ends within 0.0001 beat of the start: silent
    note(clip, 64, 3, 4);        // runs past the clip end (4 s)
    // Pitch 60 ends at beat 0.5, which is 0.25 s. Pitch 64 starts at beat 3, 1.5 s, and would last
    // until beat 7, but is cut at the clip's length of 2 s.
    EXPECT_EQ(describe(sequenceOf(clip)), "on 60 @0.0000;off 60 @0.2500;on 64 @1.5000;off 64 @2.0000;");
}

TEST_F(PlaybackFixture, NotesEndWhereTheListPutsThemAtAnyTempo)
{
    struct Case
    {
        const char* name;
        const char* tempos;
    };
    const Case cases[] = {
        { "120 bpm", "<TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" denominator=\"4\"/>" },
        { "73 bpm in 6/8", "<TEMPO startBeat=\"0\" bpm=\"73\" numerator=\"6\" denominator=\"8\"/>" },
        { "280 bpm", "<TEMPO startBeat=\"0\" bpm=\"280\" numerator=\"4\" denominator=\"4\"/>" },
        { "changes at beats 3 and 6", "<TEMPO startBeat=\"0\" bpm=\"90\" numerator=\"4\" denominator=\"4\"/>"
                                      "<TEMPO startBeat=\"3\" bpm=\"150\" numerator=\"3\" denominator=\"4\"/>"
                                      "<TEMPO startBeat=\"6\" bpm=\"60\" numerator=\"4\" denominator=\"4\"/>" },
    };
    constexpr double rate = 44100.0;
    constexpr int block = 256;

    for (const auto& c : cases)
    {
        const std::string text = std::string("<EDIT><TEMPOSEQUENCE>") + c.tempos + "</TEMPOSEQUENCE><TRACK/></EDIT>";
        // Replaces the edit of the previous round, which ends the life of its clip and tempo
        // sequence. Both references are therefore fetched anew below.
        edit = makeEdit(text.c_str());
        const TempoSequence& tempo = edit->getTempoSequence();
        // 1.5 s in, 10 beats long: the last note runs past the clip's end
        const double clipStart = 1.5, clipEnd = tempo.beatsToTime(tempo.timeToBeats(clipStart) + 10.0);
        auto& clip = clipAt(clipStart, clipEnd - clipStart);
        note(clip, 60, 0.5, 1.0);
        note(clip, 62, 2.0, 2.25); // across the change at beat 3 (content beat 0 is the clip start)
        note(clip, 64, 5.75, 0.5);
        note(clip, 67, 8.0, 4.0);

        const double startBeat = tempo.timeToBeats(clipStart);
        // Gives the expected end in seconds from the clip start. At 120 bpm the clip starts at
        // beat 3, so a note at content beat 0.5 of length 1 ends at beat 4.5, or 2.25 s, less 1.5
        // s: 0.75.
        auto endOf = [&](double beat, double length) {
            return tempo.beatsToTime(startBeat + beat + length) - clipStart;
        };
        // Each pitch occurs once in the clip, so the pitch alone tells which note an end belongs
        // to.
        std::map<int, double> offs;
        const auto s = sequenceOf(clip);
        for (int i = 0; i < s.getNumEvents(); ++i)
            if (s.getEvent(i)->message.isNoteOff())
                offs[s.getEvent(i)->message.getNoteNumber()] = s.getEvent(i)->message.getTimeStamp();
        EXPECT_NEAR(offs[60], endOf(0.5, 1.0), 1e-9) << c.name;
        EXPECT_NEAR(offs[62], endOf(2.0, 2.25), 1e-9) << c.name;
        EXPECT_NEAR(offs[64], endOf(5.75, 0.5), 1e-9) << c.name;

        // Played as the track plays it, each note-off lands on its note's
        // last sample; the cut note's on the clip's last.
        std::map<int, long> offSamples;
        {
            // The scope ends the node before the next round replaces the edit that its clip
            // belongs to.
            CombiningAudioNode track;
            track.addInput(clipStart, clipEnd, 0.0, clip.createAudioNode(false));
            track.prepareToPlay(0.0, rate, block);
            MidiMessageArray midi;
            // Renders one block beyond the clip's end, so that the note-off of the cut note is
            // sure to be covered.
            for (long b = 0; b * block < (long) (clipEnd * rate) + block; ++b)
            {
                midi.clear(true);
                track.renderBlock(b * block / rate, (b + 1) * block / rate, nullptr, 0, block, &midi, 0.0, false);
                // A time stamp counts from the start of its block: 0.002 s in block 10 is sample
                // 10 * 256 + 88 = 2648.
                for (int i = 0; i < midi.size(); ++i)
                    if (midi[i]->isNoteOff())
                        offSamples[midi[i]->getNoteNumber()] = b * block + (long) (midi[i]->getTimeStamp() * rate);
            }
            track.releaseResources();
        }
        // The expected ends are relative to the clip and the samples to the edit, so clipStart is
        // added back. Pitch 67 would last until content beat 12 and is expected at the clip's end
        // instead.
        for (auto [pitch, at] : { std::make_pair(60, endOf(0.5, 1.0)), std::make_pair(62, endOf(2.0, 2.25)),
                                  std::make_pair(64, endOf(5.75, 0.5)), std::make_pair(67, clipEnd - clipStart) })
            EXPECT_NEAR((double) offSamples[pitch], (at + clipStart) * rate, 1.0) << c.name << " " << pitch;
    }
}

TEST_F(PlaybackFixture, ControllersAreChasedAndProgramsSentAsTheirNumbers)
{
    auto& clip = clipAt(2, 2, 1.5); // the clip starts at content beat 3
    auto& list = clip.getMidiList();
    list.insertControllerEvent(7, 1, 100 << 7, nullptr);
    list.insertControllerEvent(7, 2, 50 << 7, nullptr);
    list.insertControllerEvent(MidiControllerEvent::programChangeType, 4, 5 * 128, nullptr);
    list.insertControllerEvent(10, 8, 1 << 7, nullptr); // after the clip end
    // Both volume events lie before content beat 3, and only the later one is sent, at the clip
    // start. Stored values have 14 bits, so 50 << 7 plays as 50 and 5 * 128 as program 5. Beat 4
    // is one beat in, 0.5 s; the clip ends at beat 7, so the event at beat 8 is left out.
    EXPECT_EQ(describe(sequenceOf(clip)), "cc 7=50 @0.0000;prog 5 @0.5000;");
}

TEST_F(PlaybackFixture, QuantisationMovesTheNoteNotTheList)
{
    auto& clip = clipAt(0, 4);
    note(clip, 60, 0.9, 0.2);
    QuantisationType q;
    // On a grid of quarter beats 0.9 lies between 0.75 and 1.0 and goes to 1.0, the nearer one.
    q.setTypeFromName("1/4 beat");
    clip.setQuantisation(q, nullptr);

    // on at beat 1.0, off at the quantised end (1.1 -> 1.0, pulled no earlier than the on)
    EXPECT_EQ(describe(sequenceOf(clip)), "on 60 @0.5000;off 60 @0.5000;");
    // The list still holds 0.9, while getStartTime() with the clip gives the quantised start, beat
    // 1.0 or 0.5 s.
    EXPECT_DOUBLE_EQ(clip.getMidiList().getNote(0)->startBeat, 0.9);
    EXPECT_DOUBLE_EQ(clip.getMidiList().getNote(0)->getStartTime(&clip), 0.5);
}

TEST_F(PlaybackFixture, GrooveShiftsTheOffBeat)
{
    auto& clip = clipAt(0, 4);
    note(clip, 60, 0.5, 0.25);
    clip.setGrooveTemplate("swing", nullptr);
    const auto s = sequenceOf(clip);
    ASSERT_EQ(s.getNumEvents(), 2);
    // The note on the half beat is delayed by 0.16525 beat to beat 0.66525, which is 0.332625 s.
    EXPECT_NEAR(s.getEvent(0)->message.getTimeStamp(), (0.5 + 0.16525) * 0.5, 1e-6);
}

TEST_F(PlaybackFixture, OnlyWholeSystemExclusiveMessagesArePlayed)
{
    auto& clip = clipAt(0, 4);
    auto& list = clip.getMidiList();
    const uint8 whole[] = { 0xf0, 0x7e, 0x01, 0xf7 };
    list.addSysexEvent(MidiMessage(whole, (int) sizeof(whole), 4.0), nullptr);

    // The output device's sending thread takes a 0xfd message as the marker to silence held notes,
    // so one stored in a clip must not be played.
    const uint8 stopMarker[] = { 0xfd };
    const uint8 noteOn[] = { 0x90, 0x3c, 0x7f };
    const uint8 unterminated[] = { 0xf0, 0x01, 0x02 };
    // One is a lone marker byte, one a note-on, and one starts with f0 but lacks the closing f7.
    // They stay in the list, and the check is made only when the sequence is built.
    for (auto bytes : { std::make_pair(stopMarker, 1), std::make_pair(noteOn, 3), std::make_pair(unterminated, 3) })
        list.addSysexEvent(MidiMessage(bytes.first, bytes.second, 1.0), nullptr);

    EXPECT_EQ(list.getNumSysexEvents(), 4); // kept, nothing lost
    EXPECT_EQ(describe(sequenceOf(clip)), "sysex 4 @2.0000;");
}

TEST_F(PlaybackFixture, TheNodePlaysTheNoteOnAtItsSample)
{
    auto& clip = clipAt(0, 4);
    note(clip, 60, 1, 1); // 0.5 s: sample 22050 at 44.1 kHz
    clip.setVolumeDb(-6.0f, nullptr);
    std::unique_ptr<AudioNode> node(clip.createAudioNode(false));

    constexpr double rate = 44100.0;
    constexpr int block = 512;
    node->prepareToPlay(0.0, rate, block);

    int noteOnSample = -1, velocity = -1;
    MidiMessageArray midi;
    // A hundred blocks cover 51200 samples, well past the expected one. Sample 22050 falls into
    // block 43, which starts at 22016, so the note sits 34 samples inside a block and its offset
    // counts.
    for (int b = 0; b < 100 && noteOnSample < 0; ++b)
    {
        midi.clear(true);
        const double t0 = b * block / rate, t1 = (b + 1) * block / rate;
        node->renderBlock(t0, t1, nullptr, 0, block, &midi, 0.0, false);
        for (int i = 0; i < midi.size(); ++i)
            if (midi[i]->isNoteOn())
            {
                noteOnSample = b * block + (int) std::lround(midi[i]->getTimeStamp() * rate);
                velocity = midi[i]->getVelocity();
            }
    }
    EXPECT_EQ(noteOnSample, 22050);
    // The clip's volume scales the velocity: -6 dB is a factor of about 0.501, so 100 becomes 50.
    EXPECT_EQ(velocity, (int) std::lround(100 * std::pow(10.0, -6.0 / 20.0)));
}

TEST_F(PlaybackFixture, DeletingTheClipWhileItsNodePlaysIsSafe)
{
    auto& clip = clipAt(0, 4);
    note(clip, 60, 0, 4);
    std::unique_ptr<AudioNode> node(clip.createAudioNode(false));
    // Set after the node was made, so the velocity of 10 below shows that the node reads the
    // volume while rendering and not just when it is created.
    clip.setVolumeDb(-20.0f, nullptr); // a playing node follows the clip's volume

    MidiMessageArray midi;
    node->renderBlock(0.0, 0.01, nullptr, 0, 441, &midi, 0.0, false);
    ASSERT_EQ(midi.size(), 1);
    EXPECT_EQ(midi[0]->getVelocity(), (int) std::lround(100 * 0.1));

    // the graph is rebuilt a timer tick after the clip goes
    edit->getTrack(0)->removeClip(&clip, false);
    midi.clear(true);
    node->renderBlock(1.0, 2.0, nullptr, 0, 44100, &midi, 0.0, false);
    // Goes back to time 0 so that the start of the note lies in the window again. At least one
    // message shows that the node still has its events after the clip has gone.
    node->renderBlock(0.0, 2.0, nullptr, 0, 88200, &midi, 0.0, false);
    EXPECT_GE(midi.size(), 1);
}
