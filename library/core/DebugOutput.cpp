/*
 * Writes whole lines to standard output, flushed one by one, with formatted text going through the
 * same path as plain text.
 */
#include "library/core/DebugOutput.h"

#include <cstdarg>
#include <cstdio>

namespace VOKA
{

void DebugOutput::writeLine(const String& text)
{
    std::fwrite(text.toCString(), 1, static_cast<size_t>(text.length()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void DebugOutput::writeFormattedLine(const char* format, ...)
{
    String text;
    // A null format writes an empty line.
    if (format != nullptr)
    {
        va_list args;
        va_start(args, format);
        text.setFormattedV(format, args);
        va_end(args);
    }
    writeLine(text);
}

} // namespace VOKA
