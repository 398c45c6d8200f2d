// Selectable::isValid and AudioElement::findWithId run on every undo step and
// every panel refresh. Measured with 10 000 and 100 000 live objects against
// std::unordered_set / std::unordered_multimap look-ups of the same keys, half
// of them present, in the same run.
#include "bench/RatioReporter.h"
#include "library/core/MessageManager.h"
#include "model/AudioElement.h"
#include "model/SelectableUpdateTimer.h"
#include "ui/PropertySet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{

// Look-ups per iteration, half of them hits, so a correct run finds 512.
constexpr int numKeys = 1024;

// The least a SelectableClass needs for BenchElement to be created; the benchmarks never ask for
// its properties.
class BenchKind : public SelectableClass
{
public:
    BenchKind() : SelectableClass("Bench") {}
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override { return PropertySet("Bench", items); }
};

// One instance shared by all elements, made on the first call and not during static
// initialisation.
BenchKind& kind()
{
    static BenchKind k;
    return k;
}

// Stubs fill in the pure interface; only the object's address and its id matter to the look-ups.
class BenchElement : public AudioElement
{
public:
    explicit BenchElement(const MediaId& id) : AudioElement(id) {}
    SelectableClass* getSelectableClass() override { return &kind(); }
    VOKA::String getSelectableDescription() override { return "bench"; }
    void setPropertyValue(const VOKA::String&, const VOKA::String&) override {}
    VOKA::String getPropertyValue(const VOKA::String&) override { return {}; }
    VOKA::String getName() override { return "bench"; }
};

// The population size is added to this, giving 14660 for 10 000 elements and 104660 for 100 000.
constexpr int projectId = 0x1234;

/** N live elements (every one also a live selectable) and the keys to look up:
    every other key names a live object, the rest name none. Each population
    has a project id of its own, so that one's missing keys are not found
    among another's elements. */
struct Population
{
    std::vector<std::unique_ptr<BenchElement>> elements;
    std::vector<const Selectable*> pointerKeys;
    std::vector<MediaId> idKeys;
    // Sized once in the constructor and never resized, because pointerKeys holds addresses inside
    // it.
    std::vector<char> missing; // addresses that are never selectables

    explicit Population(int n) : missing(numKeys)
    {
        elements.reserve((size_t) n);
        for (int i = 0; i < n; ++i)
            elements.push_back(std::make_unique<BenchElement>(MediaId(i + 1, projectId + n)));

        for (int k = 0; k < numKeys; ++k)
        {
            // Stepping by 7919, which shares no factor with either size, spreads the keys over the
            // elements without repeats. With n = 10000, k = 2 gives 15838 % 10000 = 5838, so
            // element 5838 with item id 5839. n must be above zero.
            const int index = (int) (((long long) k * 7919) % n);
            if (k % 2 == 0)
            {
                pointerKeys.push_back(elements[(size_t) index].get());
                idKeys.push_back(MediaId(index + 1, projectId + n));
            }
            else
            {
                pointerKeys.push_back(reinterpret_cast<const Selectable*>(&missing[(size_t) k]));
                // Live item ids run from 1 to n, so these start at n + 1. With n = 10000, k = 1
                // gives index 7919 and id 17920, which would name a live element of the larger
                // population if both had the same project id.
                idKeys.push_back(MediaId(n + 1 + index, projectId + n));
            }
        }
    }
};

// The library may call a benchmark function several times while it settles on an iteration count,
// so each population is built once per size and kept. made[n] inserts a null pointer for a new
// size, which is then filled.
Population& population(int n)
{
    static std::unordered_map<int, std::unique_ptr<Population>> made;
    auto& p = made[n];
    if (p == nullptr)
        p = std::make_unique<Population>(n);
    return *p;
}

/** What each benchmark found, by its name and size: both sides must find the same keys. */
std::map<std::string, int> foundBy;

VOKA::uint64 keyOf(const MediaId& id)
{
    // The project id takes the upper 32 bits and the item id the lower: project 14660 and item 1
    // give 0x0000394400000001. Going through uint32 first keeps a negative item id from spreading
    // its sign into the project half.
    return ((VOKA::uint64)(VOKA::uint32) id.getProjectId() << 32) | (VOKA::uint32) id.getItemId();
}

void BM_IsValid_Ours(benchmark::State& state)
{
    auto& p = population((int) state.range(0));
    for (auto _ : state)
    {
        int live = 0;
        for (auto* s : p.pointerKeys)
            live += Selectable::isValid(s) ? 1 : 0;
        benchmark::DoNotOptimize(live);
        // Each iteration overwrites the last count, as all look up the same keys. This bookkeeping
        // is inside the timed loop of all four benchmarks, so a change here belongs in the others
        // too.
        foundBy["BM_IsValid_Ours/" + std::to_string(state.range(0))] = live;
    }
    state.SetItemsProcessed(state.iterations() * numKeys);
}

void BM_IsValid_UnorderedSet(benchmark::State& state)
{
    auto& p = population((int) state.range(0));
    // Filled ahead of the loop, so only the look-ups are timed.
    std::unordered_set<const Selectable*> set;
    for (auto& e : p.elements)
        set.insert(e.get());

    for (auto _ : state)
    {
        int live = 0;
        for (auto* s : p.pointerKeys)
            live += set.find(s) != set.end() ? 1 : 0;
        benchmark::DoNotOptimize(live);
        foundBy["BM_IsValid_UnorderedSet/" + std::to_string(state.range(0))] = live;
    }
    state.SetItemsProcessed(state.iterations() * numKeys);
}

void BM_FindWithId_Ours(benchmark::State& state)
{
    auto& p = population((int) state.range(0));
    for (auto _ : state)
    {
        int found = 0;
        for (auto& id : p.idKeys)
            found += AudioElement::findWithId(id) != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(found);
        foundBy["BM_FindWithId_Ours/" + std::to_string(state.range(0))] = found;
    }
    state.SetItemsProcessed(state.iterations() * numKeys);
}

void BM_FindWithId_UnorderedMultimap(benchmark::State& state)
{
    auto& p = population((int) state.range(0));
    std::unordered_multimap<VOKA::uint64, AudioElement*> map;
    // Keyed through keyOf, as the look-ups are; both sides of the map must use the same packing.
    for (auto& e : p.elements)
        map.emplace(keyOf(e->id), e.get());

    for (auto _ : state)
    {
        int found = 0;
        for (auto& id : p.idKeys)
            found += map.find(keyOf(id)) != map.end() ? 1 : 0;
        benchmark::DoNotOptimize(found);
        foundBy["BM_FindWithId_UnorderedMultimap/" + std::to_string(state.range(0))] = found;
    }
    state.SetItemsProcessed(state.iterations() * numKeys);
}

// Each Arg becomes part of the run's name, such as BM_IsValid_Ours/10000. The keys of foundBy and
// the names in main are spelled the same way, so sizes must be changed in all three places.
BENCHMARK(BM_IsValid_Ours)->Arg(10000)->Arg(100000);
BENCHMARK(BM_IsValid_UnorderedSet)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FindWithId_Ours)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FindWithId_UnorderedMultimap)->Arg(10000)->Arg(100000);

} // namespace

int main(int argc, char** argv)
{
    // As at start-up: the registry of selectables exists before any selectable.
    VOKA::MessageManager::getInstance();
    // Populations are made inside the benchmark functions, so none of their elements exists before
    // this line.
    new SelectableUpdateTimer();

    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // ours and peer serve both as run names for the reporter and as keys of foundBy.
    const struct
    {
        const char* label;
        std::string ours, peer;
    } pairs[] = {
        { "Selectable::isValid, 10 000 live (ours / std::unordered_set)", "BM_IsValid_Ours/10000",
          "BM_IsValid_UnorderedSet/10000" },
        { "Selectable::isValid, 100 000 live (ours / std::unordered_set)", "BM_IsValid_Ours/100000",
          "BM_IsValid_UnorderedSet/100000" },
        { "AudioElement::findWithId, 10 000 live (ours / std::unordered_multimap)", "BM_FindWithId_Ours/10000",
          "BM_FindWithId_UnorderedMultimap/10000" },
        { "AudioElement::findWithId, 100 000 live (ours / std::unordered_multimap)", "BM_FindWithId_Ours/100000",
          "BM_FindWithId_UnorderedMultimap/100000" },
    };

    // CPU time: on a shared machine it is steadier than the wall clock.
    for (const auto& p : pairs)
    {
        // The count test comes first because operator[] inserts a zero for an unknown name: with
        // both sides filtered out, 0 == 0 would otherwise pass as the same work. If only the peer
        // is absent, 512 against 0 fails.
        const bool same = foundBy.count(p.ours) != 0 && foundBy[p.ours] == foundBy[p.peer];
        // A pair without a ratio prints no line here, but its table row is still written below.
        if (const double ratio = reporter.ratio(p.ours, p.peer, true); ratio > 0)
            std::printf("%s ratio: %.3f (found %d / %d of %d keys: %s)\n", p.label, ratio, foundBy[p.ours],
                        foundBy[p.peer], numKeys, same ? "same work" : "NOT the same work");
        // The peer's container is told from its benchmark name, so a peer without "Multimap" in it
        // is labelled as the set.
        reporter.tableRow(p.label, p.ours, p.peer,
                          p.peer.find("Multimap") != std::string::npos ? "std::unordered_multimap"
                                                                       : "std::unordered_set",
                          bench::Check::of(same), false);
    }

    return 0;
}
