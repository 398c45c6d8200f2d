#pragma once

namespace testsupport
{

/** How long a test waits for something that is bound to come (a server's or
    a program's start, a window on the screen, a message from another
    thread) before it calls it missing. Each wait ends as soon as its
    condition holds, so the bound costs nothing when things work; it is this
    long because a machine loaded with other builds and tests, under the
    sanitisers, can take tens of seconds for what takes a moment alone.
    The build reads this line to set every test's time limit above it: keep
    it a plain number. */
constexpr int waitLimitMs = 90000;

} // namespace testsupport
