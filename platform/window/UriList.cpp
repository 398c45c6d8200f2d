/*
 * Turns the text of a URI list into local paths. parseUriList() cuts the text into trimmed lines,
 * and pathFromUri() checks and decodes each one, rejecting the whole URI at the first problem
 * instead of repairing it. A rejected line does not stop the rest of the list. The survivors keep
 * their order and pass through sanitiseDroppedPaths(), which adds the length and count limits.
 */
#include "platform/window/UriList.h"
#include "platform/window/WindowSystem.h"

#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace platform::window
{
namespace
{

// File managers often name this machine in the URI rather than leaving the
// host out.
bool isThisMachine(const std::string& host)
{
    // One byte less than the buffer is offered, so the name ends in a zero even if gethostname()
    // fills all the space it is given.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == 0)
        return false;
    return strcasecmp(host.c_str(), name) == 0;
}

// Accepts both cases and returns -1 for anything else, which pathFromUri() uses to detect a bad
// escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Takes an unsigned char so that UTF-8 bytes from 0x80 up do not count as control characters.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

/** The path of one file URI, or false when the URI names nothing here. */
bool pathFromUri(const std::string& uri, std::string& path)
{
    if (!startsWithIgnoringCase(uri, "file:"))
        return false;
    std::string rest = uri.substr(5);

    if (rest.compare(0, 2, "//") == 0)
    {
        // An authority: only this machine's.
        const size_t slash = rest.find('/', 2);
        if (slash == std::string::npos)
            return false;
        const std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0 && !isThisMachine(host))
            return false;
        rest.erase(0, slash);
    }
    // Checked before decoding, so a bare '#' is refused as a fragment while "%23" still gives a
    // file name containing '#'.
    if (rest.empty() || rest[0] != '/' || rest.find('#') != std::string::npos)
        return false;

    path.clear();
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i)
    {
        char c = rest[i];
        if (c == '%')
        {
            // Both digits must lie inside the string, so a trailing "%4" is refused. "%41" gives 4
            // * 16 + 1 = 65, the letter A.
            const int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
            const int low = high >= 0 ? hexValue(rest[i + 2]) : -1;
            if (low < 0)
                return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so "%00" and "%0a" are caught as well as raw control characters.
        if (isControl(static_cast<unsigned char>(c)))
            return false;
        path += c;
    }
    return true;
}

} // namespace

std::vector<std::string> parseUriList(const std::string& text)
{
    // Some sources end the list with a terminating zero.
    const std::string list = text.substr(0, text.find('\0'));

    std::vector<std::string> paths;
    size_t start = 0;
    while (start < list.size())
    {
        // The last line may lack a line end; start then moves past the end of the list and the
        // loop stops.
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;

        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        // Trims blanks on both sides: in "  file:/a " the first character is at 2 and the last at
        // 8, so 7 are kept.
        line = line.substr(first, line.find_last_not_of(" \t") + 1 - first);

        std::string path;
        if (pathFromUri(line, path))
            paths.push_back(std::move(path));
    }
    return sanitiseDroppedPaths(paths);
}

} // namespace platform::window
