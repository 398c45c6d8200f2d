// Reads a generated 16-track standard MIDI file of 200 000 notes (with a
// controller change every fourth note) into MIDI lists, against libsmf
// loading the same file and walking every event; prints ours/libsmf.
// Beside it, the time to build the playback sequence of a 100 000-note clip.
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "library/audio/MidiFile.h"
#include "library/audio/MidiMessageSequence.h"
#include "library/core/File.h"
#include "library/core/FileOutputStream.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlElement.h"
#include "midi/MidiClip.h"
#include "model/Edit.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"

// C linkage is needed for these declarations to match the symbols of libsmf, a C library.
extern "C"
{
#include <smf.h>
}

#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
constexpr int numTracks = 16;
// Divides evenly: 200000 / 16 is 12500 notes per track.
constexpr int notesPerTrack = 200000 / numTracks;
constexpr int clipNotes = 100000;

struct Fixture
{
    std::string folder = bench::scratchPath("midi_content", "home");
    File midiFile;

    Fixture()
    {
        (void) File(String(folder.c_str())).createDirectory();
        // Later lookups of HOME in this process land in the scratch folder; the final 1 replaces a
        // value that is already set.
        setenv("HOME", folder.c_str(), 1);
        midiFile = File(String((folder + "/big.mid").c_str()));

        MidiFile file;
        file.setTimeFormat(480);
        for (int t = 0; t < numTracks; ++t)
        {
            MidiMessageSequence track;
            const int channel = t % 16 + 1;
            for (int n = 0; n < notesPerTrack; ++n)
            {
                // At 480 ticks per quarter note, 120 ticks is a sixteenth. Each note ends after
                // 100, leaving 20 ticks of silence, so a repeated pitch never overlaps itself.
                const double tick = n * 120.0;
                // Pitches stay within 36 to 95 (n = 9 gives 36 + 63 % 60 = 39) and velocities
                // within 40 to 119. Velocity must not reach 0, because a note-on with velocity 0
                // means note-off.
                track.addEvent(MidiMessage::noteOn(channel, 36 + (n * 7) % 60, (uint8) (40 + n % 80)), tick);
                track.addEvent(MidiMessage::noteOff(channel, 36 + (n * 7) % 60), tick + 100.0);
                // Gives 3125 controller changes per track, 50000 in the file, each placed 10 ticks
                // into its note.
                if (n % 4 == 0)
                    track.addEvent(MidiMessage::controllerEvent(channel, 7, n % 128), tick + 10.0);
            }
            file.addTrack(track);
        }
        FileOutputStream out(midiFile, 1 << 16);
        if (out.failedToOpen() || !file.writeTo(out))
            std::fprintf(stderr, "couldn't write %s\n", midiFile.fullPath.toCString());
    }

    ~Fixture() { (void) File(String(folder.c_str())).deleteRecursively(); }
};

std::unique_ptr<Fixture> theFixture;

// Builds the fixture on first use, after main() has set up the message manager. Only the two load
// benchmarks call this, so a run filtered to the playback sequence writes no file.
Fixture& fixture()
{
    if (theFixture == nullptr)
        theFixture = std::make_unique<Fixture>();
    return *theFixture;
}

void loadOurs(benchmark::State& state)
{
    // Fetched ahead of the loop, where timing starts, so generating the file is not measured.
    auto& f = fixture();
    for (auto _ : state)
    {
        OwningArray<MidiList> lists;
        Array<double> tempoBeats, tempoBpm;
        Array<int> numerators, denominators;
        if (!MidiList::loadMidiFile(f.midiFile, lists, tempoBeats, tempoBpm, numerators, denominators))
        {
            state.SkipWithError("the file could not be read");
            // SkipWithError does not leave a range-based loop by itself, so the break is required.
            break;
        }
        benchmark::DoNotOptimize(lists.size());
        // Clearing inside the loop puts the clean-up in the measured time, as smf_delete does on
        // the libsmf side.
        lists.clear(true);
    }
}

void loadLibsmf(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
    {
        smf_t* smf = smf_load(f.midiFile.fullPath.toCString());
        if (smf == nullptr)
        {
            state.SkipWithError("libsmf could not read the file");
            break;
        }
        long events = 0;
        // Steps through the events of all tracks merged in time order and ends on null. The events
        // belong to smf, so none is freed here.
        while (smf_event_t* e = smf_get_next_event(smf))
        {
            benchmark::DoNotOptimize(e->midi_buffer);
            ++events;
        }
        benchmark::DoNotOptimize(events);
        smf_delete(smf);
    }
}

// Only addToPlaybackSequence is timed. The edit, the clip and its notes are built once beforehand
// and reused by each iteration.
void playbackSequence(benchmark::State& state)
{
    Edit edit { MediaObjectPtr() };
    edit.restoreFromXml(XmlElement("EDIT"));
    XmlElement clipElement("CLIP");
    clipElement.setAttribute("type", "midi");
    clipElement.setAttribute("start", 0.0);
    // Notes lie 0.25 beats apart, which is 0.125 s at 120 bpm. The last one starts at 12499.875 s,
    // inside the clip's 12501 s.
    clipElement.setAttribute("length", clipNotes * 0.125 + 1.0);
    auto* sequence = new XmlElement("MIDISEQUENCE");
    sequence->setAttribute("ver", 1);
    for (int n = 0; n < clipNotes; ++n)
    {
        auto* note = new XmlElement("NOTE");
        note->setAttribute("p", 36 + (n * 7) % 60);
        note->setAttribute("v", 100);
        note->setAttribute("b", n * 0.25);
        note->setAttribute("l", 0.2);
        sequence->appendChild(note);
    }
    clipElement.appendChild(sequence);
    auto clip = Clip::createFromXml(clipElement, nullptr, 0);
    edit.getTrack(0)->addClip(clip.get());
    // The reference form of the cast throws std::bad_cast if the "type" attribute produced some
    // other kind of clip.
    auto& midiClip = dynamic_cast<MidiClip&>(*clip);
    QuantisationType q;
    q.setTypeFromName("1/16 beat");
    // Quantising is switched on so that the timed call works with it set. The note starts are
    // multiples of 0.25 beats, four steps of 1/16 beat, so they already lie on that grid.
    midiClip.setQuantisation(q, nullptr);

    for (auto _ : state)
    {
        // A new sequence each time, so events from earlier iterations don't pile up and make later
        // ones slower.
        MidiMessageSequence out;
        midiClip.getMidiList().addToPlaybackSequence(out, midiClip);
        benchmark::DoNotOptimize(out.getNumEvents());
    }
    // clip was declared after edit and so goes out of scope first; it is taken off the track
    // before that happens.
    edit.getTrack(0)->removeClip(clip.get(), false);
}
} // namespace

int main(int argc, char** argv)
{
    MessageManager::getInstance();
    new SelectableUpdateTimer();

    // These names are also the keys the reporter is asked for below, so a rename must be made in
    // both places.
    benchmark::RegisterBenchmark("load/ours", loadOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/libsmf", loadLibsmf)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("playback_sequence/100000_notes", playbackSequence)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMIDI file: %d tracks, %d notes, a controller every fourth note\n", numTracks,
                numTracks * notesPerTrack);
    // No line is printed unless the ratio is positive, so a missing result does not show up as a
    // figure.
    if (const double ratio = reporter.ratio("load/ours", "load/libsmf", true); ratio > 0)
        std::printf("RATIO %-50s ours/peer %.2f (CPU time)\n", "loadMidiFile vs libsmf load and walk", ratio);
    if (const auto* t = reporter.find("playback_sequence/100000_notes"))
        std::printf("playback sequence of a %d-note clip: %.1f ms (CPU time)\n", clipNotes, t->cpuNs / 1e6);

    // Deletes the scratch folder now rather than during static destruction, whose order across
    // source files is not fixed.
    theFixture.reset();
    return 0;
}
