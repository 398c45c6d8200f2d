// Inserting many tracks at once, as a pasted track set or a paste aimed at a
// track far below the last one does: n tracks into an edit of one; and the
// undo and redo of such a paste. The cost of
// 250 tracks is set against ten times the cost of 25, so a ratio near 1 means
// each track costs the same however many come with it, and a ratio that grows
// with n means passes over every track for each one inserted.

#include "bench/BenchTable.h"
#include "bench/PeerProcess.h"
#include "bench/RatioReporter.h"
#include "library/core/File.h"
#include "library/core/MessageManager.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "model/Edit.h"
#include "model/SelectableUpdateTimer.h"
#include "model/Track.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
constexpr int fewTracks = 25, manyTracks = 250;

std::unique_ptr<XmlElement> parse(const std::string& text)
{
    XmlParser parser { String(text.c_str()) };
    return std::unique_ptr<XmlElement>(parser.getDocumentElement());
}

std::unique_ptr<Edit> newEdit()
{
    auto edit = std::make_unique<Edit>(MediaObjectPtr());
    edit->restoreFromXml(*parse("<EDIT><TRACK/></EDIT>"));
    return edit;
}

std::unique_ptr<XmlElement> trackSet(int n)
{
    std::string text = "<TRACKSET>";
    for (int i = 0; i < n; ++i)
        text += "<TRACK><CLIP type=\"wave\" start=\"" + std::to_string(i) + "\" length=\"2\"/></TRACK>";
    return parse(text + "</TRACKSET>");
}

/** What each run must leave: n + 1 tracks, numbered and laid out in order. */
bool wellFormed(const Edit& edit, int n)
{
    if (edit.getNumTracks() != n + 1)
        return false;
    for (int i = 1; i < edit.getNumTracks(); ++i)
    {
        auto* t = edit.getTrack(i);
        if (t->getName() != "track " + String(i + 1) || !(t->getYPosition() > edit.getTrack(i - 1)->getYPosition()))
            return false;
    }
    return true;
}

bool allWellFormed = true;

/** Pasting a track set of n tracks after the first track. */
void BM_PasteTrackSet(benchmark::State& state)
{
    const int n = (int) state.range(0);
    const auto set = trackSet(n);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto edit = newEdit();
        state.ResumeTiming();

        edit->insertTracksFromXml(*set, 1);

        state.PauseTiming();
        allWellFormed = allWellFormed && wellFormed(*edit, n);
        edit.reset();
        MessageManager::getInstance()->dispatchPendingMessages();
        state.ResumeTiming();
    }
}

/** Undoing a pasted track set of n tracks and redoing it. */
void BM_UndoRedoTrackSet(benchmark::State& state)
{
    const int n = (int) state.range(0);
    const auto set = trackSet(n);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto edit = newEdit();
        auto& history = edit->getUndoManager();
        history.beginNewTransaction("paste");
        edit->insertTracksFromXml(*set, 1);
        state.ResumeTiming();

        const bool undone = history.undo();
        const bool tracksGone = edit->getNumTracks() == 1;
        const bool redone = history.redo();

        state.PauseTiming();
        allWellFormed = allWellFormed && undone && tracksGone && redone && wellFormed(*edit, n);
        edit.reset();
        MessageManager::getInstance()->dispatchPendingMessages();
        state.ResumeTiming();
    }
}

/** A paste aimed at track n: the tracks up to it are added, undoably. */
void BM_EnsureTracks(benchmark::State& state)
{
    const int n = (int) state.range(0);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto edit = newEdit();
        state.ResumeTiming();

        edit->ensureNumberOfTracks(n + 1, true);

        state.PauseTiming();
        allWellFormed = allWellFormed && wellFormed(*edit, n);
        edit.reset();
        MessageManager::getInstance()->dispatchPendingMessages();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PasteTrackSet)
    ->Arg(fewTracks)
    ->Arg(manyTracks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_UndoRedoTrackSet)
    ->Arg(fewTracks)
    ->Arg(manyTracks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EnsureTracks)
    ->Arg(fewTracks)
    ->Arg(manyTracks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
} // namespace

int main(int argc, char** argv)
{
    setenv("BREVALUNE_PLATFORM", "headless", 1);
    const std::string folder = bench::scratchPath("track_insert", "home");
    (void) File(String(folder.c_str())).createDirectory();
    setenv("HOME", folder.c_str(), 1);
    MessageManager::getInstance();
    if (SelectableUpdateTimer::getInstance() == nullptr)
        new SelectableUpdateTimer();
    std::printf("track insert: %d and %d tracks into an edit of one, %ld cores\n", fewTracks, manyTracks,
                sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);

    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto check = bench::Check::of(allWellFormed);
    const std::string few = "/" + std::to_string(fewTracks), many = "/" + std::to_string(manyTracks);
    for (const char* name : { "BM_PasteTrackSet", "BM_UndoRedoTrackSet", "BM_EnsureTracks" })
    {
        const auto* a = reporter.find(name + many);
        const auto* b = reporter.find(name + few);
        if (a == nullptr || b == nullptr)
            continue;
        const double scale = (double) manyTracks / fewTracks;
        bench::tableRow(std::string("track insert: ") + name + ", 250 tracks / 10 x 25", a->cpuNs * 1e-6,
                        "10 x 25 tracks", scale * b->cpuNs * 1e-6, "ms", check);
        std::printf("%-18s %8.3f ms for %d tracks, %8.3f ms for %d: %.2f of linear\n", name, a->cpuNs * 1e-6,
                    manyTracks, b->cpuNs * 1e-6, fewTracks, a->cpuNs / (scale * b->cpuNs));
    }
    std::printf("every run left its tracks numbered and laid out: %s\n", allWellFormed ? "yes" : "NO");
    (void) File(String(folder.c_str())).deleteRecursively();
    return allWellFormed ? 0 : 1;
}
