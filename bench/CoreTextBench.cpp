// The core values against the standard library on the same data in one run:
// VOKA::String append / compare / find against std::string, and sortElements
// over an Array against std::sort. After the table one line per operation
// gives the ratio of the times (ours / peer; below 1 means ours is faster).
#include "bench/RatioReporter.h"
#include "library/core/Array.h"
#include "library/core/String.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

//==============================================================================
// Text data: a fixed list of words, and a long text made of them.

const std::vector<std::string>& words()
{
    // The seed is fixed and the standard sets the sequence of std::mt19937, so each run works on
    // the same 20,000 words. The list is built on the first call, and the benchmarks call words()
    // before their timed loops, which keeps that cost out of the figures.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> w;
        std::mt19937 rng(2026);

        for (int i = 0; i < 20000; ++i)
        {
            std::string s;
            // Lengths run from 1 to 12, so no word is empty: a draw of 24 leaves 0 and gives
            // length 1, a draw of 35 leaves 11 and gives 12.
            const int length = 1 + (int) (rng() % 12);
            for (int c = 0; c < length; ++c)
                s += (char) ('a' + rng() % 26);
            w.push_back(s);
        }

        return w;
    }();

    return list;
}

const std::string& longText()
{
    // One space follows every word, the last included. needles() relies on that single space when
    // it joins two neighbouring words into a phrase that must occur here.
    static const std::string text = [] {
        std::string t;
        for (const auto& w : words())
            t += w + ' ';
        return t;
    }();

    return text;
}

// Needles: words of the text plus a few that do not occur in it.
const std::vector<std::string>& needles()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> n;
        // The index goes 0, 997, 1994 and so on up to 19940, which makes 21 phrases spread over
        // the text. The last reads words 19940 and 19941, so i + 1 stays inside the 20,000; a new
        // step or word count must keep that true.
        for (size_t i = 0; i < words().size(); i += 997)
            n.push_back(words()[i] + " " + words()[i + 1]);
        // A miss makes the search cover the whole text, where a hit can stop at its first match.
        n.push_back("qqqqqqqqqqqq");
        n.push_back("zyxwvu zyx");
        return n;
    }();

    return list;
}

// Pairs of texts that share a long prefix, so a compare has to walk it.
const std::vector<std::pair<std::string, std::string>>& comparePairs()
{
    static const std::vector<std::pair<std::string, std::string>> list = [] {
        std::vector<std::pair<std::string, std::string>> p;
        // Both halves of a pair start with the same 300 characters, so the words i and i + 1 after
        // them decide the order. The loop ends at i = 1998, giving 1,999 pairs.
        const std::string prefix = longText().substr(0, 300);
        for (size_t i = 0; i + 1 < 2000; ++i)
            p.emplace_back(prefix + words()[i], prefix + words()[i + 1]);
        return p;
    }();

    return list;
}

//==============================================================================
void appendOurs(benchmark::State& state)
{
    // The pieces are converted before the loop, so the time covers appending and not the building
    // of these strings from C strings.
    std::vector<VOKA::String> pieces;
    for (const auto& w : words())
        pieces.emplace_back(w.c_str());

    for (auto _ : state)
    {
        // The text starts empty on each pass, so its growth from nothing and its release count in
        // the time, here and in appendPeer alike.
        VOKA::String text;
        for (const auto& p : pieces)
        {
            text += p;
            text += ' ';
        }
        benchmark::DoNotOptimize(text.length());
    }
}

void appendPeer(benchmark::State& state)
{
    const auto& pieces = words();

    for (auto _ : state)
    {
        std::string text;
        for (const auto& p : pieces)
        {
            text += p;
            text += ' ';
        }
        benchmark::DoNotOptimize(text.size());
    }
}

void compareOurs(benchmark::State& state)
{
    std::vector<std::pair<VOKA::String, VOKA::String>> pairs;
    for (const auto& p : comparePairs())
        pairs.emplace_back(VOKA::String(p.first.c_str()), VOKA::String(p.second.c_str()));

    for (auto _ : state)
    {
        int sum = 0;
        // Just the sign is used, because the size of a non-zero compare result may differ between
        // the two string types.
        for (const auto& p : pairs)
            sum += p.first.compare(p.second) < 0 ? 1 : 0;
        benchmark::DoNotOptimize(sum);
    }
}

void comparePeer(benchmark::State& state)
{
    const auto& pairs = comparePairs();

    for (auto _ : state)
    {
        int sum = 0;
        for (const auto& p : pairs)
            sum += p.first.compare(p.second) < 0 ? 1 : 0;
        benchmark::DoNotOptimize(sum);
    }
}

void findOurs(benchmark::State& state)
{
    const VOKA::String text(longText().c_str());
    std::vector<VOKA::String> toFind;
    for (const auto& n : needles())
        toFind.emplace_back(n.c_str());

    for (auto _ : state)
    {
        long sum = 0;
        for (const auto& n : toFind)
            sum += text.indexOf(n);
        benchmark::DoNotOptimize(sum);
    }
}

void findPeer(benchmark::State& state)
{
    const std::string& text = longText();
    const auto& toFind = needles();

    for (auto _ : state)
    {
        long sum = 0;
        for (const auto& n : toFind)
        {
            const auto at = text.find(n);
            // npos counts as -1, the value indexOf gives for a miss, so this sum equals the one in
            // findOurs.
            sum += at == std::string::npos ? -1 : (long) at;
        }
        benchmark::DoNotOptimize(sum);
    }
}

//==============================================================================
// Sorting: the same 200,000 values (random, then already sorted) through
// sortElements on an Array and through std::sort on a std::vector.

struct IntOrder : VOKA::ElementComparator<int>
{
    // Comparing the values instead of returning a - b cannot overflow, whatever the two ints are.
    int compare(int a, int b) override { return a < b ? -1 : (a > b ? 1 : 0); }
};

// The fixed seed gives both sides the same data. Among 200,000 draws from 0 to 999,999 some values
// repeat, but equal ints cannot be told apart, so the order a sort leaves them in does not affect
// the result.
std::vector<int> sortInput(bool presorted)
{
    std::vector<int> v(200000);
    std::mt19937 rng(99);
    for (auto& x : v)
        x = (int) (rng() % 1000000);
    if (presorted)
        std::sort(v.begin(), v.end());
    return v;
}

void sortOurs(benchmark::State& state)
{
    const auto input = sortInput(state.range(0) != 0);
    VOKA::Array<int> array;
    IntOrder order;

    for (auto _ : state)
    {
        // Sorting works in place, so each pass needs the input back; otherwise every pass after
        // the first would sort sorted data. The refill is done with the timer paused.
        state.PauseTiming();
        array.clear();
        array.addArray(input.data(), (int) input.size());
        state.ResumeTiming();

        // Both bounds are indices of elements to sort, so the last one is size() - 1, here
        // 199,999, and not the count.
        VOKA::sortElements(order, array.getRawDataPointer(), 0, array.size() - 1);
        benchmark::DoNotOptimize(array.getRawDataPointer());
    }
}

void sortPeer(benchmark::State& state)
{
    const auto input = sortInput(state.range(0) != 0);
    std::vector<int> v;

    for (auto _ : state)
    {
        state.PauseTiming();
        v = input;
        state.ResumeTiming();

        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}

// printRatios() pairs the results by these names: both sides of an operation need the same text
// before the slash and the same argument. Arg(0) adds "/0" to the name and selects random input,
// Arg(1) adds "/1" and selects sorted input.
BENCHMARK(appendOurs)->Name("append/ours");
BENCHMARK(appendPeer)->Name("append/peer");
BENCHMARK(compareOurs)->Name("compare/ours");
BENCHMARK(comparePeer)->Name("compare/peer");
BENCHMARK(findOurs)->Name("find/ours");
BENCHMARK(findPeer)->Name("find/peer");
BENCHMARK(sortOurs)->Name("sort_random/ours")->Arg(0);
BENCHMARK(sortPeer)->Name("sort_random/peer")->Arg(0);
BENCHMARK(sortOurs)->Name("sort_sorted/ours")->Arg(1);
BENCHMARK(sortPeer)->Name("sort_sorted/peer")->Arg(1);

//==============================================================================
/** One ratio line per operation: "op/ours[/args]" against "op/peer[/args]". */
void printRatios(const benchsupport::RatioReporter& reporter)
{
    std::printf("\n");
    for (const auto& entry : reporter.all())
    {
        // For "sort_random/ours/0" the slash is at 11, so op is "sort_random" and the text from 16
        // on is "/0", which gives the peer name "sort_random/peer/0". For "append/ours" that last
        // part is empty. Peer entries are skipped, so a pair is reported once.
        const std::string& name = entry.first;
        const auto slash = name.find('/');
        if (slash == std::string::npos || name.compare(slash + 1, 4, "ours") != 0)
            continue;

        const std::string op = name.substr(0, slash);
        // CPU time: on a shared machine it is steadier than the wall clock.
        const double ratio = reporter.ratio(name, op + "/peer" + name.substr(slash + 5), true);
        const char* peer = op.compare(0, 4, "sort") == 0 ? "std::sort" : "std::string";
        if (ratio > 0)
            std::printf("RATIO %-12s ours/peer = %.2f (CPU time; peer: %s)\n", op.c_str(), ratio, peer);
        // main() checked both sides' results equal before timing
        reporter.tableRow("core text " + op + name.substr(slash + 5), name, op + "/peer" + name.substr(slash + 5), peer,
                          bench::Check::of(true), false);
    }
    std::fflush(stdout);
}

/** Both sides must give the same answers, or the times compare nothing. */
bool sameResults()
{
    const VOKA::String text(longText().c_str());

    for (const auto& n : needles())
    {
        const auto at = longText().find(n);
        if (text.indexOf(n.c_str()) != (at == std::string::npos ? -1 : (int) at))
            return false;
    }

    for (const auto& p : comparePairs())
    {
        const int ours = VOKA::String(p.first.c_str()).compare(p.second.c_str());
        const int peer = p.first.compare(p.second);
        // Signs are compared in both directions so that equality counts too: 1 and 5 agree, while
        // 0 and -1 do not.
        if ((ours < 0) != (peer < 0) || (ours > 0) != (peer > 0))
            return false;
    }

    VOKA::String appended;
    std::string expected;
    for (const auto& w : words())
    {
        appended += w.c_str();
        expected += w;
    }
    if (expected != appended.toCString())
        return false;

    auto input = sortInput(false);
    VOKA::Array<int> array;
    // The array takes its copy before std::sort reorders input below; filled later, it would hand
    // sortElements values that are already sorted.
    array.addArray(input.data(), (int) input.size());
    IntOrder order;
    VOKA::sortElements(order, array.getRawDataPointer(), 0, array.size() - 1);
    std::sort(input.begin(), input.end());
    return std::equal(input.begin(), input.end(), array.begin());
}

} // namespace

// The results are compared before anything is timed, and a mismatch ends the program with status
// 1. Initialize takes the library's own flags out of argv, so whatever is left is reported as
// unknown and also ends the run. The ratios come last because they read what the reporter
// collected during the run.
int main(int argc, char** argv)
{
    if (!sameResults())
    {
        std::fprintf(stderr, "ours and the peer disagree on the benchmark data\n");
        return 1;
    }
    std::printf("same work: ours and the peer gave the same results on the benchmark data\n");

    benchmark::Initialize(&argc, argv);

    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
