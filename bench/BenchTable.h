#pragma once

// What every benchmark program shares with scripts/bench-all.sh: the quick
// mode (smaller sizes, same checks), the CPU clocks, and the rows of the one
// table the script prints. A row is a line of its own on standard output:
//   TABLE <tab> benchmark <tab> ours <tab> peer <tab> peer's figure <tab> unit <tab> check
// where the check is "yes", "NO" or "n/a: why".

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace bench
{
/** True when BREVALUNE_BENCH_QUICK is set (not "0"): each program then runs
    a smaller input, still checking that both sides did the same work. */
inline bool quickMode()
{
    const char* q = std::getenv("BREVALUNE_BENCH_QUICK");
    return q != nullptr && *q != 0 && std::string(q) != "0";
}

/** full when not in quick mode, otherwise quick. */
template<typename T>
inline T sized(T full, T quick)
{
    return quickMode() ? quick : full;
}

/** The CPU seconds of the calling thread. */
inline double threadCpu()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + ts.tv_nsec * 1e-9;
}

/** The CPU seconds of the whole process, every thread, user and system. */
inline double processCpu()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + ts.tv_nsec * 1e-9;
}

/** The same-work check of a row: passed, failed, or a reason it cannot be made. */
struct Check
{
    std::string text;
    static Check of(bool passed) { return { passed ? "yes" : "NO" }; }
    static Check none(const std::string& why) { return { "n/a: " + why }; }
};

/** Prints one row of the table. A peer figure of 0 or less means the peer
    did not run (or has none): the row then has no ratio. */
inline void tableRow(const std::string& benchmark, double ours, const std::string& peer, double peerFigure,
                     const std::string& unit, const Check& check)
{
    std::printf("TABLE\t%s\t%.6g\t%s\t%.6g\t%s\t%s\n", benchmark.c_str(), ours, peer.c_str(),
                peerFigure > 0 ? peerFigure : 0.0, unit.c_str(), check.text.c_str());
    std::fflush(stdout);
}
} // namespace bench
