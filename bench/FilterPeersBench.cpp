// The built-in filters against their peers, in one run: the equaliser, the
// low-pass and the pitch shifter against sox, then the sampler against
// fluidsynth. Every same-work check runs before any timing; the ratios
// (ours / peer) are printed together at the end.
//
// The program pins itself to the core it starts on before anything else, so
// every peer it starts runs on that core too. bench/filters.sh installs the
// peers when missing, builds the program and runs it.
#include "bench/FilterPeersBench.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <cstdio>

namespace
{
void pinToOneCore()
{
    const int cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu >= 0 ? cpu : 0, &set);
    if (sched_setaffinity(0, sizeof(set), &set) == 0)
        std::printf("pinned to core %d\n", cpu >= 0 ? cpu : 0);
    else
        std::printf("could not pin to one core: timings may spread over several\n");
}
} // namespace

int main(int argc, char** argv)
{
    pinToOneCore();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    filterpeers::checkAndRegisterSoxEffects();
    filterpeers::checkAndRegisterSampler();

    benchsupport::RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nratios (ours / peer, CPU time):\n");
    filterpeers::printSoxEffectRatios(reporter);
    filterpeers::printSamplerRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
