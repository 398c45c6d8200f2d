/*
 * Compares the CI environment variable with two accepted spellings, so unset, empty or "yes" all
 * answer false.
 */
#include "tests/support/PeerTools.h"

#include <strings.h>

#include <cstdlib>

namespace testsupport
{

bool peerToolsRequiredFor(const char* ciValue)
{
    return ciValue != nullptr && (strcasecmp(ciValue, "true") == 0 || std::string(ciValue) == "1");
}

bool peerToolsRequired() { return peerToolsRequiredFor(std::getenv("CI")); }

} // namespace testsupport
