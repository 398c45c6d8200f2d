#pragma once

namespace testsupport
{

/** From now on a modal alert that no test answered (no scripted key or
    button, no posted call) fails the running test with the alert's title
    and text and is dismissed, instead of waiting for ever on a queue that no
    user reads. The test main installs it for every headless run. */
void failUnansweredAlerts();

/** Alerts wait again, as they do for a user (X11 runs, where a test may
    answer with synthesised input). */
void waitForUnansweredAlerts();

} // namespace testsupport
