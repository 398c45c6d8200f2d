#pragma once

#include <string>

namespace dspbench
{
/** A line for the summary printed after all benchmarks have run. */
void addSummaryLine(const std::string& line);
}
