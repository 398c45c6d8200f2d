// Painting the MIDI editing strip over a clip of 100 000 notes: a strip 400
// pixels wide and 400 high in editing mode, notes lane in front, painted into
// an image with two seconds in view (zoomed in, at the clip's start and near
// its end) and with the whole clip in view (zoomed out). The budget is a 60 fps
// frame, 16.67 ms; the figure is CPU time.

#include "bench/BenchTable.h"
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlParser.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "midi/MidiClip.h"
#include "midi/MidiStrip.h"
#include "model/Edit.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/StripWindow.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
constexpr int stripWidth = 400, trackHeight = 400;
constexpr double frameMs = 1000.0 / 60.0;
// the tenfold comparison sets the note count and a pattern that repeats, so
// that the notes in view are the same in both clips
int noteCountOverride = 0;
bool periodicNotes = false;
int numNotes() { return noteCountOverride > 0 ? noteCountOverride : bench::sized(100000, 20000); }
// at 120 bpm: 0.036 beats apart is some 28 notes a second, a dense piece of about an hour
constexpr double noteSpacingBeats = 0.036;

struct Fixture
{
    std::string folder = bench::scratchPath("midi_strip_paint", "home");
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Edit> edit;
    std::unique_ptr<StripWindow> stripWindow;
    MidiClip* clip = nullptr;
    double clipLength = 0.0;
    Image image { stripWidth, trackHeight, true };

    Fixture()
    {
        (void) File(String(folder.c_str())).createDirectory();
        setenv("HOME", folder.c_str(), 1);
        MessageManager::getInstance();
        if (SelectableUpdateTimer::getInstance() == nullptr)
            new SelectableUpdateTimer();

        window = std::make_unique<MainWindow>();
        window->setBounds(0, 0, 1280, 800);
        edit = std::make_unique<Edit>(MediaObjectPtr());
        XmlParser parser { String("<EDIT><TRACK/></EDIT>") };
        std::unique_ptr<XmlElement> e(parser.getDocumentElement());
        edit->restoreFromXml(*e);
        edit->setSnapToTimecode(false);

        // the notes in time order, as a recording leaves them: pitches wander
        // over six octaves, lengths from a sixteenth to two beats
        clipLength = edit->getTempoSequence().beatsToTime(numNotes() * noteSpacingBeats + 4.0);
        XmlElement clipXml("CLIP");
        clipXml.setAttribute("type", "midi");
        clipXml.setAttribute("start", 0.0);
        clipXml.setAttribute("length", clipLength);
        clipXml.setAttribute("offset", 0.0);
        auto made = Clip::createFromXml(clipXml, nullptr, edit->getTrack(0)->getMediaId().getProjectId());
        clip = dynamic_cast<MidiClip*>(made.get());
        edit->getTrack(0)->addClip(made.get());
        unsigned state = 12345u;
        auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
        for (int i = 0; i < numNotes(); ++i)
        {
            const int pitch = 36 + (periodicNotes ? (i * 37) % 72 : (int) (next() % 72));
            const double length = 0.25 * (1 + (periodicNotes ? (i * 5) % 8 : (int) (next() % 8)));
            const int velocity = 40 + (periodicNotes ? (i * 11) % 88 : (int) (next() % 88));
            clip->getMidiList().addNote(MidiNote(pitch, i * noteSpacingBeats, length, velocity), nullptr);
        }

        window->setCurrentEdit(edit.get());
        window->setEditScreenShowing(true);
        TransportControl::getInstance()->setEdit(edit.get());
        edit->setTrackHeight(0, trackHeight);
        edit->setViewRange(0.0, 8.0, false);
        stripWindow = std::make_unique<StripWindow>(*edit);
        stripWindow->setBounds(0, 0, 1280, 800);
        stripWindow->setVisible(true);
        settle();
    }

    ~Fixture()
    {
        window->deselectAll();
        stripWindow.reset();
        TransportControl::getInstance()->setEdit(nullptr);
        if (auto* m = StripManager::getInstanceWithoutCreating())
            m->timerTick();
        window->setEditScreenShowing(false);
        window->setCurrentEdit(nullptr);
        edit.reset();
        window.reset();
        (void) File(String(folder.c_str())).deleteRecursively();
    }

    void settle()
    {
        edit->flushPendingUpdates();
        MessageManager::getInstance()->dispatchPendingMessages();
        edit->flushPendingUpdates();
    }

    MidiStrip* strip() { return dynamic_cast<MidiStrip*>(StripManager::getInstance()->getStripFor(clip)); }

    /** The edit viewing this span (so the grid takes the level the view
        gives it), and the strip 400 pixels wide over it. */
    bool show(double start, double end)
    {
        edit->setViewRange(start, end, false);
        settle();
        auto* s = strip();
        if (s == nullptr)
            return false;
        s->setVisibleTimes(start, end);
        s->setSize(stripWidth, s->getHeight());
        return s->isEditingMode() && s->getWidth() == stripWidth;
    }

    void paint()
    {
        GraphicsContext g(image);
        strip()->paintEntireComponent(g);
    }

    /** How many notes reach into the span: what a paint has to draw. */
    int notesIn(double start, double end) const
    {
        int n = 0;
        const auto& list = clip->getMidiList();
        for (int i = 0; i < list.getNumNotes(); ++i)
        {
            const auto* note = list.getNote(i);
            if (note->getEndTime(clip) >= start && note->getStartTime(clip) <= end)
                ++n;
        }
        return n;
    }
};

Fixture* fixture = nullptr;

void paintSpan(benchmark::State& state, double start, double end)
{
    if (!fixture->show(start, end))
    {
        state.SkipWithError("the strip is not a 400-pixel editing strip");
        return;
    }
    for (auto _ : state)
        fixture->paint();
    state.counters["notes"] = fixture->notesIn(start, end);
}

void BM_ZoomedInAtStart(benchmark::State& state) { paintSpan(state, 10.0, 12.0); }
void BM_ZoomedInNearEnd(benchmark::State& state)
{
    paintSpan(state, fixture->clipLength - 12.0, fixture->clipLength - 10.0);
}
void BM_ZoomedOut(benchmark::State& state) { paintSpan(state, 0.0, fixture->clipLength); }

/** CPU ms of one paint of the span two seconds long, ten seconds before the
    end of a clip of n notes; the notes in it are counted. */
double nearEndPaintMs(int n, int& notesInView)
{
    noteCountOverride = n;
    periodicNotes = true;
    Fixture f;
    fixture = &f;
    const double start = f.clipLength - 12.0, end = f.clipLength - 10.0;
    notesInView = f.show(start, end) ? f.notesIn(start, end) : -1;
    f.paint();
    const int paints = 50;
    const double t0 = bench::threadCpu();
    for (int i = 0; i < paints; ++i)
        f.paint();
    const double ms = (bench::threadCpu() - t0) * 1000.0 / paints;
    fixture = nullptr;
    return ms;
}

BENCHMARK(BM_ZoomedInAtStart)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZoomedInNearEnd)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZoomedOut)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
} // namespace

int main(int argc, char** argv)
{
    setenv("BREVALUNE_PLATFORM", "headless", 1);
    auto f = std::make_unique<Fixture>();
    fixture = f.get();
    std::printf("midi strip paint: %d notes over %.0f s, strip %d x %d, %ld cores\n",
                f->clip->getMidiList().getNumNotes(), f->clipLength, stripWidth, trackHeight,
                sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);

    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const bool allNotes = f->clip->getMidiList().getNumNotes() == numNotes();
    f.reset();

    // The same two seconds of notes near the end of a clip, and of a clip
    // with ten times the notes before them: a paint should not see those.
    const int fewNotes = numNotes() / 10;
    int inViewFew = 0, inViewMany = 0;
    const double fewMs = nearEndPaintMs(fewNotes, inViewFew);
    const double manyMs = nearEndPaintMs(fewNotes * 10, inViewMany);
    const bool sameNotesInView = inViewFew == inViewMany && inViewFew > 0;
    std::printf("near the end, %d notes: %.3f ms, %d notes: %.3f ms (%d and %d notes in view): %.2f\n", fewNotes, fewMs,
                fewNotes * 10, manyMs, inViewFew, inViewMany, manyMs / fewMs);
    bench::tableRow("midi strip: near the end, 10x notes before the view", manyMs, "1x notes", fewMs, "ms",
                    bench::Check::of(sameNotesInView));
    const auto noPeer = bench::Check::none("no outside program draws these strips");
    reporter.tableRow("midi strip: 400 px, zoomed in at the start", "BM_ZoomedInAtStart", "", "", noPeer, false);
    reporter.tableRow("midi strip: 400 px, zoomed in near the end", "BM_ZoomedInNearEnd", "", "", noPeer, false);
    reporter.tableRow("midi strip: 400 px, whole clip", "BM_ZoomedOut", "", "", noPeer, false);

    bool withinBudget = allNotes;
    for (const char* name : { "BM_ZoomedInAtStart", "BM_ZoomedInNearEnd", "BM_ZoomedOut" })
        if (const auto* t = reporter.find(name))
        {
            std::printf("%-22s %8.3f ms CPU = %.2f of a 60 fps frame\n", name, t->cpuNs * 1e-6,
                        t->cpuNs * 1e-6 / frameMs);
            withinBudget = withinBudget && t->cpuNs * 1e-6 < frameMs;
        }
        else
            withinBudget = false;
    std::printf("every frame under %.2f ms: %s\n", frameMs, withinBudget ? "yes" : "NO");
    return withinBudget && sameNotesInView ? 0 : 1;
}
