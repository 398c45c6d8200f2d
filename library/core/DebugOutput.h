#pragma once

#include "library/core/String.h"

namespace VOKA
{

/** Diagnostic lines on the process's standard output. */
class DebugOutput
{
public:
    /** The text as it is (a '%' is not interpreted) and a line feed. */
    static void writeLine(const String& text);

    /** printf-style formatting, then writeLine. */
    static void writeFormattedLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

} // namespace VOKA
