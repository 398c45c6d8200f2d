#pragma once

#include <string>

namespace dspbench
{
/** A line for the summary printed after all benchmarks have run. */
void addSummaryLine(const std::string& line);

/** The signal-to-noise ratios (dB) of a resampler benchmark at 1 kHz and 10 kHz. */
void setSnr(const std::string& benchmarkName, double at1k, double at10k);
/** False when the benchmark recorded none. */
bool findSnr(const std::string& benchmarkName, double& at1k, double& at10k);
} // namespace dspbench
