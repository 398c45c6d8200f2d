// Reads a generated standard MIDI file of 16 tracks and 200 000 notes (with
// controllers and pitch wheel) into MIDI lists and a tempo map, and loads the
// same file with libsmf, walking every event. Prints ours/libsmf (CPU time),
// and beside it the time to build the playback sequence of a clip of
// 100 000 notes, which every playback rebuild pays for each clip.
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "library/audio/MidiFile.h"
#include "library/core/File.h"
#include "library/core/FileOutputStream.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlElement.h"
#include "midi/MidiClip.h"
#include "midi/MidiList.h"
#include "model/Edit.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"

#include <smf.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
const int numTracks = 16;
const int notesPerTrack = 200000 / numTracks;
const int clipNotes = 100000;

// Holds the input of all the benchmarks: the file for the two importers, and an edit with one
// large clip for the playback sequence. sameWork() is the first to ask for it, so building it
// falls outside any timed loop.
struct Fixture
{
    std::string path = bench::scratchPath("midi_file_import", "song.mid");
    size_t fileSize = 0;
    std::unique_ptr<Edit> edit;
    // Not owned here; it points at the clip placed on the edit's first track and is valid only as
    // long as edit. It stays null if the created clip is not a MidiClip.
    MidiClip* clip = nullptr;

    Fixture()
    {
        writeFile();
        makeClip();
    }

    ~Fixture() { (void) File(String(path.c_str())).deleteFile(); }

    void writeFile()
    {
        MidiFile file;
        file.setTimeFormat(480);
        MidiMessageSequence conductor;
        // Tempo is in microseconds per quarter note: 60000000 / 500000 is 120 bpm.
        conductor.addEvent(MidiMessage::tempoMetaEvent(500000));
        conductor.addEvent(MidiMessage::timeSignatureMetaEvent(4, 4));
        file.addTrack(conductor);

        // The conductor takes one of the 16 tracks, so 15 carry notes. The first gets a double
        // share to keep the total: 25000 + 14 * 12500 = 200000, the figure sameWork() insists on.
        for (int t = 0; t < numTracks - 1; ++t)
        {
            const int channel = t % 16 + 1;
            MidiMessageSequence s;
            const int notes = notesPerTrack + (t == 0 ? notesPerTrack : 0); // the conductor holds none
            for (int i = 0; i < notes; ++i)
            {
                const double tick = i * 120.0;
                // Adding t shifts the pattern from track to track, while the remainder keeps
                // pitches within 36 to 95.
                const int pitch = 36 + (i * 7 + t) % 60;
                // The velocity never drops below 40. At 0 the event would be a note-off, and
                // sameWork() would not count it as a note.
                s.addEvent(MidiMessage::noteOn(channel, pitch, (uint8) (40 + i % 80)), tick);
                s.addEvent(MidiMessage::noteOff(channel, pitch), tick + 100.0);
                if (i % 4 == 0)
                    s.addEvent(MidiMessage::controllerEvent(channel, 7, i % 128), tick);
                // The remainder keeps the wheel in its 14-bit range, 0 to 16383; i = 8 gives 296.
                // It falls 60 ticks into the note, between its on and off events.
                if (i % 8 == 0)
                    s.addEvent(MidiMessage::pitchWheel(channel, (i * 37) % 16384), tick + 60.0);
            }
            file.addTrack(s);
        }

        const File f(String(path.c_str()));
        auto out = f.createOutputStream();
        if (out == nullptr || !file.writeTo(*out))
            std::fprintf(stderr, "couldn't write %s\n", path.c_str());
        // Closing the stream first gets buffered data into the file, so the size read next is the
        // full one. That size feeds the throughput figures.
        out.reset();
        fileSize = (size_t) f.getSize();
    }

    void makeClip()
    {
        edit = std::make_unique<Edit>(MediaObjectPtr());
        XmlElement e("EDIT");
        edit->restoreFromXml(e);
        Track& track = *edit->getTrack(0);
        XmlElement clipElement("CLIP");
        clipElement.setAttribute("type", "midi");
        clipElement.setAttribute("start", 0.0);
        // a quarter beat apart at 120 bpm: well inside the longest clip
        clipElement.setAttribute("length", clipNotes * 0.125 + 10.0);
        auto made = Clip::createFromXml(clipElement, nullptr, track.getMediaId().getProjectId());
        track.addClip(made.get());
        clip = dynamic_cast<MidiClip*>(made.get());
        // Leaves clip null and the list unfilled; playbackSequence() tests for this and skips
        // itself with an error.
        if (clip == nullptr)
            return;

        MidiList& list = clip->getMidiList();
        for (int i = 0; i < clipNotes; ++i)
        {
            list.addNote(MidiNote(36 + (i * 7) % 60, i * 0.25, 0.2, 100), nullptr);
            // The shift scales a 7-bit controller value to 14 bits: i = 4 gives 4 << 7 = 512, and
            // the highest value used, 124, gives 15872.
            if (i % 4 == 0)
                list.insertControllerEvent(7, i * 0.25, (i % 128) << 7, nullptr);
        }
    }
};

std::unique_ptr<Fixture> theFixture;

// Creates the fixture on the first call, which must come after main() has set up the message
// manager because an Edit is built here. A call after the final reset would generate everything
// again.
Fixture& fixture()
{
    if (theFixture == nullptr)
        theFixture = std::make_unique<Fixture>();
    return *theFixture;
}

void importOurs(benchmark::State& state)
{
    const File f(String(fixture().path.c_str()));
    for (auto _ : state)
    {
        OwningArray<MidiList> lists;
        Array<double> beats, bpm;
        Array<int> numerators, denominators;
        if (!MidiList::loadMidiFile(f, lists, beats, bpm, numerators, denominators))
            state.SkipWithError("the file was not read");
        // Totalling the notes touches each loaded list and gives DoNotOptimize a result that
        // depends on the import.
        int notes = 0;
        for (auto* l : lists)
            notes += l->getNumNotes();
        benchmark::DoNotOptimize(notes);
        lists.clear(true);
    }
    // Lets the library report bytes per second. Both factors are widened first so that the product
    // is computed in 64 bits.
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) fixture().fileSize);
}

void importLibsmf(benchmark::State& state)
{
    for (auto _ : state)
    {
        smf_t* smf = smf_load(fixture().path.c_str());
        if (smf == nullptr)
        {
            state.SkipWithError("libsmf did not read the file");
            break;
        }
        long events = 0;
        while (smf_event_t* event = smf_get_next_event(smf))
        {
            // Adds up message bytes rather than counting events, so the walk has to read from each
            // event, as it does with its time on the next line.
            events += event->midi_buffer_length;
            benchmark::DoNotOptimize(event->time_seconds);
        }
        benchmark::DoNotOptimize(events);
        smf_delete(smf);
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) fixture().fileSize);
}

void playbackSequence(benchmark::State& state)
{
    MidiClip* clip = fixture().clip;
    // The clip is missing when makeClip() got another clip type; returning before the loop avoids
    // dereferencing null.
    if (clip == nullptr)
    {
        state.SkipWithError("no clip");
        return;
    }
    for (auto _ : state)
    {
        // Starts empty on each pass, so each iteration builds a sequence of the same size.
        MidiMessageSequence sequence;
        clip->getMidiList().addToPlaybackSequence(sequence, *clip);
        benchmark::DoNotOptimize(sequence.getNumEvents());
    }
}
// Both sides must see the same content before their times mean anything:
// every note and every controller or pitch-wheel change of the file.
bool sameWork()
{
    OwningArray<MidiList> lists;
    Array<double> beats, bpm;
    Array<int> numerators, denominators;
    if (!MidiList::loadMidiFile(File(String(fixture().path.c_str())), lists, beats, bpm, numerators, denominators))
        return false;
    long ourNotes = 0, ourControls = 0;
    for (auto* l : lists)
    {
        ourNotes += l->getNumNotes();
        ourControls += l->getNumControllerEvents();
    }

    smf_t* smf = smf_load(fixture().path.c_str());
    if (smf == nullptr)
        return false;
    long peerNotes = 0, peerControls = 0;
    while (smf_event_t* e = smf_get_next_event(smf))
    {
        // Note, controller and pitch-wheel messages are three bytes long, so nothing wanted is
        // lost, and reading byte 2 below stays in bounds.
        if (e->midi_buffer_length < 3)
            continue;
        // Drops the channel from the status byte: 0x93, a note-on for channel 4, becomes 0x90.
        // Meta events start with 0xff, which becomes 0xf0 and matches neither test below.
        const int kind = e->midi_buffer[0] & 0xf0;
        // A note-on with velocity 0 is a note-off by convention, so it is left out.
        peerNotes += (kind == 0x90 && e->midi_buffer[2] != 0) ? 1 : 0;
        peerControls += (kind == 0xb0 || kind == 0xe0) ? 1 : 0;
    }
    smf_delete(smf);

    std::printf("same work: ours %ld notes %ld changes, libsmf %ld notes %ld changes\n", ourNotes, ourControls,
                peerNotes, peerControls);
    // Agreement alone would not catch both readers losing the same notes, so the count is also
    // held against the 16 * 12500 = 200000 written. Controller and wheel changes are only compared
    // with each other.
    return ourNotes == peerNotes && ourControls == peerControls && ourNotes == (long) numTracks * notesPerTrack;
}
} // namespace

int main(int argc, char** argv)
{
    MessageManager::getInstance();
    new SelectableUpdateTimer();
    // libsmf reports through GLib; its chatter would bury the table
    g_log_set_handler(
        "libsmf", (GLogLevelFlags) (G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);

    // Runs before any benchmark is registered, so a mismatch produces no timings at all. This call
    // also builds the fixture.
    if (!sameWork())
    {
        std::fprintf(stderr, "the two readers disagree on the file's content: no timing\n");
        // Destroying the fixture on this path too removes the generated file before the program
        // returns.
        theFixture.reset();
        return 1;
    }

    // The ratio, the table row and the lookup below find results by these exact names.
    benchmark::RegisterBenchmark("import/ours", importOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("import/libsmf", importLibsmf)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("playback_sequence/100000_notes", playbackSequence)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Divides by 1048576, so a file of 3145728 bytes prints as 3.0 MB.
    std::printf("\nMIDI file: %d tracks, %d notes, %.1f MB\n", numTracks, notesPerTrack * numTracks,
                (double) fixture().fileSize / (1 << 20));
    // CPU time: on a shared machine it is steadier than the wall clock.
    if (const double ratio = reporter.ratio("import/ours", "import/libsmf", true); ratio > 0)
        std::printf("RATIO %-50s ours/peer %.2f (CPU time)\n", "MIDI file import vs libsmf load and walk", ratio);
    reporter.tableRow("MIDI file import", "import/ours", "import/libsmf", "libsmf load and walk",
                      bench::Check::of(true), false); // sameWork() ended the program on a disagreement
    // find() may give null, for instance when a filter left this benchmark out; cpuNs is in
    // nanoseconds, and dividing by 1e6 gives milliseconds.
    if (const auto* t = reporter.find("playback_sequence/100000_notes"))
        std::printf("playback sequence of a %d-note clip: %.2f ms (CPU time)\n", clipNotes, t->cpuNs / 1e6);

    // Comes after the last use of fixture() and before main() returns, so the edit and its clip
    // are destroyed ahead of static destruction.
    theFixture.reset();
    return 0;
}
