// Whole files and streams become text through fromRawBytes, then lines and
// tokens; log files, command lines and device lists all take this road.
#include "library/core/StringArray.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

// The string keeps its length alongside the text; both must always agree.
void check(const VOKA::String& s)
{
    if (s.length() != static_cast<int>(std::strlen(s)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    const VOKA::String text = VOKA::String::fromRawBytes(data, static_cast<int>(size));

    VOKA::StringArray lines;
    lines.addLinesOf(text);

    VOKA::StringArray tokens;
    tokens.tokenise(text, " \t\r\n,;", "\"'");
    tokens.removeDuplicates(true);
    tokens.numberDuplicates(true, false, " (", ")");

    const VOKA::String joined = lines.join("\n", 0, -1);
    check(text);
    check(joined);
    check(joined.replaceAll("\"", "'", false).trim());
    check(text.toUpperCase().removeChars(" \t"));
    check(text.replaceChar(' ', '\0'));
    check(tokens.join(",", 1, 3));
    (void) VOKA::String::hexDump(data, static_cast<int>(size > 64 ? 64 : size), 4);
    (void) text.parseHex64();
    (void) text.getTrailingNumber();
    return 0;
}
