// Rendering an edit's MIDI into a standard MIDI file: the tempo track first,
// ticks from the region start, and the same events for our reader and an
// independent one.

#include "library/audio/MidiFile.h"
#include "tests/library/audio/AudioTestHelpers.h"
#include "tests/model/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace VOKA;
using namespace rendertest;

namespace
{
// An edit has to be built first, by makeMidiEdit or makeEdit, since renderMidi dereferences it;
// ourEvents needs only the finished file.
class MidiRenderTest : public RenderFixture
{
protected:
    /** An edit with one MIDI clip of two notes (at beats 2 and 6, a beat
        each) and the given TEMPO elements. */
    void makeMidiEdit(const char* tempos)
    {
        // Clip start and length are in seconds but note positions in beats, so the tempos decide
        // where the notes fall in time: beat 2 is at 1 s at 120 bpm in 4/4, but at 0.5 s in 6/8,
        // where a beat is an eighth note.
        const std::string text = std::string("<EDIT><TEMPOSEQUENCE>") + tempos
                                 + "</TEMPOSEQUENCE><TRACK><CLIP type=\"midi\" name=\"m\" start=\"0\" length=\"12\">"
                                   "<MIDISEQUENCE ver=\"1\" channelNumber=\"1\"><NOTE p=\"60\" v=\"100\" b=\"2\" "
                                   "l=\"1\"/><NOTE p=\"62\" v=\"90\" b=\"6\" l=\"1\"/></MIDISEQUENCE></CLIP>"
                                   "</TRACK></EDIT>";
        makeEdit(text.c_str());
    }

    // start and end are in seconds of the edit. The result is null when the region holds no MIDI.
    MediaObjectPtr renderMidi(const File& out, double start, double end)
    {
        const BitSet tracks(allTracks());
        return Renderer::renderTracks("rendering", *edit, start, end, 0.0, &tracks, nullptr, false, false, 0.0f, true,
                                      false, 44100, 16, nullptr, out, false, false, false, true, false);
    }

    /** Every event as "<track> <tick> <hex bytes>", as the peer prints them. */
    static std::vector<std::string> ourEvents(const File& f, int& format, int& division)
    {
        // Stays empty when the file can't be opened or parsed, and format and division are then
        // left as the caller set them, so callers must initialise both and check for an empty
        // list.
        std::vector<std::string> lines;
        MidiFile file;
        auto in = f.createInputStream();
        if (in == nullptr || !file.readFrom(*in))
            return lines;
        division = file.getTimeFormat();
        format = 1;
        for (int t = 0; t < file.getNumTracks(); ++t)
        {
            const auto* track = file.getTrack(t);
            for (int i = 0; i < track->getNumEvents(); ++i)
            {
                const auto& m = track->getEvent(i)->message;
                // Timestamps are doubles; without rounding to whole ticks, std::to_string would
                // add decimals and no line could match the peer's.
                std::string line = std::to_string(t) + " " + std::to_string((long long) std::llround(m.getTimeStamp()))
                                   + " " + String::hexDump(m.getRawData(), m.getRawDataSize(), 0).toCString();
                lines.push_back(line);
            }
        }
        return lines;
    }
};
} // namespace

TEST_F(MidiRenderTest, TempoTrackFirstAndNotesFromTheRegionStart)
{
    struct Case
    {
        const char* name;
        const char* tempos;
        double start;
        int numerator, denominator, microseconds;
    };
    // The tempo counts quarter notes whatever the signature: 60 s / 120 = 0.5 s, or 500000
    // microseconds, in both 4/4 and 6/8, and 60 s / 60 gives 1000000.
    const Case cases[] = {
        { "120 bpm in 4/4", "<TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" denominator=\"4\"/>", 0.5, 4, 4,
          500000 },
        { "120 bpm in 6/8", "<TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"6\" denominator=\"8\"/>", 0.5, 6, 8,
          500000 },
        // the region starts after a change to 60 bpm at beat 4 (2 s): that tempo stands at tick 0
        { "after a change",
          "<TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" denominator=\"4\"/>"
          "<TEMPO startBeat=\"4\" bpm=\"60\" numerator=\"3\" denominator=\"4\"/>",
          2.5, 3, 4, 1000000 },
    };

    for (const auto& c : cases)
    {
        makeMidiEdit(c.tempos);
        const File out(file("render.mid"));
        auto item = renderMidi(out, c.start, 8.0);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->getType(), "midi") << c.name;

        MidiFile read;
        auto in = out.createInputStream();
        ASSERT_TRUE(in != nullptr && read.readFrom(*in)) << c.name;
        EXPECT_EQ(read.getTimeFormat(), 960) << c.name;
        ASSERT_EQ(read.getNumTracks(), 2) << c.name;

        // the tempo track: time signature and tempo of the setting at the region start, at tick 0
        const auto* tempo = read.getTrack(0);
        int numerator = 0, denominator = 0, microseconds = 0;
        // -1 means not seen yet, which no real tick can equal. Only the first event of each kind
        // is kept, and if one is missing its tick stays at -1 and the check for tick 0 fails.
        double sigTick = -1, tempoTick = -1;
        for (int i = 0; i < tempo->getNumEvents(); ++i)
        {
            const auto& m = tempo->getEvent(i)->message;
            if (m.isTimeSignatureMetaEvent() && sigTick < 0)
            {
                m.getTimeSignatureInfo(numerator, denominator);
                sigTick = m.getTimeStamp();
            }
            if (m.isTempoMetaEvent() && tempoTick < 0)
            {
                // Rounded, because the product can land just under a whole number and a plain cast
                // would then cut 500000 down to 499999.
                microseconds = (int) std::lround(m.getTempoSecondsPerQuarterNote() * 1.0e6);
                tempoTick = m.getTimeStamp();
            }
        }
        EXPECT_EQ(numerator, c.numerator) << c.name;
        EXPECT_EQ(denominator, c.denominator) << c.name;
        EXPECT_EQ(microseconds, c.microseconds) << c.name;
        EXPECT_EQ(sigTick, 0.0) << c.name;
        EXPECT_EQ(tempoTick, 0.0) << c.name;

        // the note at 1 s (beat 2 at 120 bpm) for the first two cases
        if (c.start < 1.0)
        {
            const auto* notes = read.getTrack(1);
            // The third case is left out because its region starts at 2.5 s, after this note. Only
            // the first on and off are taken, so the note at beat 6 plays no part.
            double onTick = -1, offTick = -1;
            for (int i = 0; i < notes->getNumEvents(); ++i)
            {
                const auto& m = notes->getEvent(i)->message;
                if (m.isNoteOn() && onTick < 0)
                    onTick = m.getTimeStamp();
                if (m.isNoteOff() && offTick < 0)
                    offTick = m.getTimeStamp();
            }
            // 0.5 s after the region start is one quarter note, 960 ticks
            const double quartersPerBeat = 4.0 / c.denominator;
            // In 4/4 a beat is one quarter: 960 * (2 * 1 - 1) = 960 ticks. In 6/8 it is half a
            // quarter, so beat 2 falls on the region start: 960 * (2 * 0.5 - 1) = 0. The
            // subtracted 1 is the region start, 0.5 s at 120 bpm.
            EXPECT_NEAR(onTick, 960.0 * (2.0 * quartersPerBeat - 1.0), 1.0) << c.name;
            EXPECT_EQ(offTick - onTick, 960.0 * quartersPerBeat) << c.name;
        }
    }
}

TEST_F(MidiRenderTest, EachNoteEndsOnItsOwnTick)
{
    // Every signature is in quarter notes, so a beat is 960 ticks. The first
    // track holds notes ending inside the clip; the second a 3 s clip that
    // cuts its note at beat clipEndBeat.
    struct Case
    {
        const char* name;
        const char* tempos;
        // Three seconds in beats: 3 * 97 / 60 = 4.85 and 3 * 250 / 60 = 12.5. In the last case 2.4
        // s at 100 bpm make 4 beats and 0.6 s at 140 make 1.4 more, giving 5.4.
        double clipEndBeat;
    };
    const Case cases[] = {
        { "120 bpm", "<TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" denominator=\"4\"/>", 6.0 },
        { "97 bpm", "<TEMPO startBeat=\"0\" bpm=\"97\" numerator=\"4\" denominator=\"4\"/>", 4.85 },
        { "250 bpm", "<TEMPO startBeat=\"0\" bpm=\"250\" numerator=\"4\" denominator=\"4\"/>", 12.5 },
        // 2.4 s at 100 bpm, then 0.6 s at 140
        { "100 then 140 bpm at beat 4",
          "<TEMPO startBeat=\"0\" bpm=\"100\" numerator=\"4\" denominator=\"4\"/>"
          "<TEMPO startBeat=\"4\" bpm=\"140\" numerator=\"3\" denominator=\"4\"/>",
          5.4 },
    };
    struct Note
    {
        int pitch;
        double beat, length;
    };
    // the second one runs across the change at beat 4
    const Note notes[] = { { 60, 2.0, 1.0 }, { 62, 3.0, 3.25 }, { 64, 7.5, 0.125 }, { 65, 9.0, 1.0 / 3.0 } };

    for (const auto& c : cases)
    {
        std::string text = std::string("<EDIT><TEMPOSEQUENCE>") + c.tempos
                           + "</TEMPOSEQUENCE><TRACK><CLIP type=\"midi\" name=\"m\" start=\"0\" length=\"12\">"
                             "<MIDISEQUENCE ver=\"1\" channelNumber=\"1\">";
        // std::to_string keeps six decimals, so a third of a beat is written as 0.333333; the end
        // at 9.333333 * 960 = 8959.99968 still rounds to tick 8960.
        for (const auto& n : notes)
            text += "<NOTE p=\"" + std::to_string(n.pitch) + "\" v=\"100\" b=\"" + std::to_string(n.beat) + "\" l=\""
                    + std::to_string(n.length) + "\"/>";
        // The cut note runs from beat 4.5 to 16.5, so in every case it starts before the clip's
        // end (4.85 at the earliest) and would sound past it (12.5 at the latest).
        text += "</MIDISEQUENCE></CLIP></TRACK><TRACK><CLIP type=\"midi\" name=\"cut\" start=\"0\" length=\"3\">"
                "<MIDISEQUENCE ver=\"1\" channelNumber=\"1\"><NOTE p=\"67\" v=\"100\" b=\"4.5\" l=\"12\"/>"
                "</MIDISEQUENCE></CLIP></TRACK></EDIT>";
        makeEdit(text.c_str());

        const File out(file("ends.mid"));
        ASSERT_NE(renderMidi(out, 0.0, 11.0), nullptr) << c.name;
        MidiFile read;
        auto in = out.createInputStream();
        ASSERT_TRUE(in != nullptr && read.readFrom(*in)) << c.name;
        // Two tracks in the edit still give one track of notes after the tempo track, so the cut
        // note is looked up in track 1 with the others.
        ASSERT_EQ(read.getNumTracks(), 2) << c.name;

        // Keyed by pitch, which works because no pitch is used twice. A missing event reads back
        // as 0 through operator[], and since no expected tick is 0, that fails the check.
        std::map<int, double> onTicks, offTicks;
        const auto* track = read.getTrack(1);
        for (int i = 0; i < track->getNumEvents(); ++i)
        {
            const auto& m = track->getEvent(i)->message;
            if (m.isNoteOn())
                onTicks[m.getNoteNumber()] = m.getTimeStamp();
            else if (m.isNoteOff())
                offTicks[m.getNoteNumber()] = m.getTimeStamp();
        }
        for (const auto& n : notes)
        {
            EXPECT_EQ(onTicks[n.pitch], std::round(960.0 * n.beat)) << c.name << " " << n.pitch;
            EXPECT_EQ(offTicks[n.pitch], std::round(960.0 * (n.beat + n.length))) << c.name << " " << n.pitch;
        }
        EXPECT_EQ(offTicks[67], std::round(960.0 * c.clipEndBeat)) << c.name << ": the note cut by its clip";
    }
}

TEST_F(MidiRenderTest, TheIndependentReaderReadsTheSameEvents)
{
    // The change at beat 8 comes at 8 * 0.6 = 4.8 s, inside the region, so the comparison covers a
    // tempo and signature change in mid-file.
    makeMidiEdit("<TEMPO startBeat=\"0\" bpm=\"100\" numerator=\"4\" denominator=\"4\"/>"
                 "<TEMPO startBeat=\"8\" bpm=\"140\" numerator=\"7\" denominator=\"8\"/>");
    const File out(file("peer.mid"));
    ASSERT_NE(renderMidi(out, 0.0, 10.0), nullptr);

    const std::string dump = home.file("dump.txt");
    const std::string peer = std::string(BREVALUNE_SOURCE_DIR) + "/tests/library/audio/midi_peer.py";
    ASSERT_EQ(audiotests::runProgram({ audiotests::pythonProgram(), peer, "dump", out.fullPath.toCString() }, dump), 0);

    std::ifstream in(dump);
    std::string header;
    std::getline(in, header);
    // Format, number of tracks and ticks per quarter note; the lines after it are events in the
    // form ourEvents builds.
    EXPECT_EQ(header, "header 1 2 960");
    std::vector<std::string> theirs;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            theirs.push_back(line);

    int format = 0, division = 0;
    auto ours = ourEvents(out, format, division);
    EXPECT_EQ(division, 960);
    // A failed read gives an empty list, which would equal an empty dump and let the comparison
    // pass with nothing compared.
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);
}

TEST_F(MidiRenderTest, ARegionWithoutMidiSaysSo)
{
    loadFixture(1, 1.0);
    // Queued before the render, because the alert comes up inside that call.
    AlertWindow::queueScriptedButton("ok");
    const File out(file("none.mid"));
    EXPECT_EQ(renderMidi(out, 0.0, 1.0), nullptr);
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Rendering");
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, "no midi was found within the selected region");
    EXPECT_FALSE(out.exists());
}
