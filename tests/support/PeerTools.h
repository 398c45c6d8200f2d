#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport
{

/** True when the CI variable says so ("true" or "1", any case): there the
    install script has put every peer tool the tests use in place (sox, flac,
    oggenc and oggdec, xmllint, Xvfb, python3, libsndfile), so a missing one
    is a broken install step rather than a reason to skip. */
bool peerToolsRequired();

/** The same answer for a given value of CI (null when it is unset). */
bool peerToolsRequiredFor(const char* ciValue);

} // namespace testsupport

/** Where a test would skip because a peer tool is missing: outside CI the
    visible skip stays, under CI=true the test fails instead. Usable wherever
    GTEST_SKIP is (a test body or SetUp). */
#define SKIP_UNLESS_PEER_TOOL(available, what)                                                                         \
    if (available)                                                                                                     \
    {}                                                                                                                 \
    else if (::testsupport::peerToolsRequired())                                                                       \
        FAIL() << (what) << " (CI=true: the install script provides it, so its absence is a broken install)";          \
    else                                                                                                               \
        GTEST_SKIP() << (what)
