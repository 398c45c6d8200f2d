// Rebuilding a filter's list of timed parameter changes: three parameters
// with sloped curves of 10 000 and 100 000 points, sampled and merged into
// one time-ordered list (a warm-up run first: fresh pages cost more than the
// work on this machine). The peer samples the same curves and orders the
// changes with std::stable_sort, in the same run.
#include "bench/RatioReporter.h"
#include "filters/AudioFilter.h"
#include "library/core/MessageManager.h"
#include "model/SelectableUpdateTimer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
struct BenchFilter : public AudioFilter
{
    explicit BenchFilter(int numPoints) : AudioFilter(VOKA::String("bench"))
    {
        for (int k = 0; k < 3; ++k)
        {
            auto* p = new AutomatableParameter(VOKA::String("p") + VOKA::String(k), this, 0.0f, 1.0f);
            addAutomatableParameter(p);
            // a point every 50 ms, up and down: every segment is sloped
            for (int i = 0; i < numPoints; ++i)
                p->getCurve().insertPointAt(i, i * 0.05 + k * 0.001, (i + k) % 2 == 0 ? 0.0f : 1.0f);
        }
        cancelDeferredUpdate();
    }
};

BenchFilter& filterWith(int numPoints)
{
    // kept for the whole run and never freed: the registry of live filters
    // may be gone before statics made later are destroyed
    static std::map<int, BenchFilter*> filters;
    auto& f = filters[numPoints];
    if (f == nullptr)
    {
        f = new BenchFilter(numPoints);
        f->incReferenceCount();
    }
    return *f;
}

/** The changes each side made, by benchmark and size: both must make the same list. */
std::map<std::string, std::vector<std::tuple<double, float, const void*>>> made;

std::vector<std::tuple<double, float, const void*>> listOf(const std::vector<TimedParameterChange>& list)
{
    std::vector<std::tuple<double, float, const void*>> out;
    for (const auto& c : list)
        out.emplace_back(c.time, c.value, c.parameter);
    return out;
}

void BM_RebuildTimedChanges_Ours(benchmark::State& state)
{
    auto& f = filterWith((int) state.range(0));
    for (auto _ : state)
        f.rebuildTimedChanges();
    std::vector<TimedParameterChange> list;
    for (int i = 0; i < f.getNumTimedChanges(); ++i)
        list.push_back(f.getTimedChange(i));
    made["BM_RebuildTimedChanges_Ours/" + std::to_string(state.range(0))] = listOf(list);
    state.SetItemsProcessed(state.iterations() * f.getNumTimedChanges());
}

void BM_RebuildTimedChanges_StableSort(benchmark::State& state)
{
    auto& f = filterWith((int) state.range(0));
    size_t n = 0;
    for (auto _ : state)
    {
        auto list = std::make_unique<std::vector<TimedParameterChange>>();
        for (int i = f.getNumParameters(); --i >= 0;)
            f.getParameter(i)->addTimedChanges(*list, 0.0);
        std::stable_sort(list->begin(), list->end(),
                         [](const TimedParameterChange& a, const TimedParameterChange& b) { return a.time < b.time; });
        n = list->size();
        benchmark::DoNotOptimize(list->data());
        made["BM_RebuildTimedChanges_StableSort/" + std::to_string(state.range(0))] = listOf(*list);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t) n);
}

BENCHMARK(BM_RebuildTimedChanges_Ours)->Arg(10000)->Arg(100000)->MinWarmUpTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildTimedChanges_StableSort)
    ->Arg(10000)
    ->Arg(100000)
    ->MinWarmUpTime(1.0)
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    VOKA::MessageManager::getInstance();
    new SelectableUpdateTimer();

    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const struct
    {
        const char* label;
        std::string ours, peer;
    } pairs[] = {
        { "timed changes of 3 x 10 000 points (ours / std::stable_sort)", "BM_RebuildTimedChanges_Ours/10000",
          "BM_RebuildTimedChanges_StableSort/10000" },
        { "timed changes of 3 x 100 000 points (ours / std::stable_sort)", "BM_RebuildTimedChanges_Ours/100000",
          "BM_RebuildTimedChanges_StableSort/100000" },
    };

    // CPU time: on a shared machine it is steadier than the wall clock.
    for (const auto& p : pairs)
    {
        // the same changes, each list in time order (ties between parameters may come in either order)
        auto inOrder = [](const auto& list) {
            return std::is_sorted(list.begin(), list.end(),
                                  [](const auto& x, const auto& y) { return std::get<0>(x) < std::get<0>(y); });
        };
        auto a = made[p.ours], b = made[p.peer];
        const bool ordered = inOrder(a) && inOrder(b);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        const bool same = !a.empty() && ordered && a == b;
        if (const double ratio = reporter.ratio(p.ours, p.peer, true); ratio > 0)
            std::printf("%s ratio: %.3f (%zu changes each, %s)\n", p.label, ratio, made[p.ours].size(),
                        same ? "the same changes in time order" : "NOT the same changes");
        reporter.tableRow(p.label, p.ours, p.peer, "std::stable_sort", bench::Check::of(same), false);
    }
    return 0;
}
