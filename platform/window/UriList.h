#pragma once

#include <string>
#include <vector>

namespace platform::window
{

/** The local paths named by a text/uri-list (as dropped by file managers):
    lines end with CRLF or LF, '#' lines are comments, and only file URIs on
    this machine (no host, "localhost" or its own host name) are kept, percent-decoded. A URI
    with a bad escape, a fragment, or a control character after decoding is
    skipped. The result has passed sanitiseDroppedPaths. */
std::vector<std::string> parseUriList(const std::string& text);

} // namespace platform::window
