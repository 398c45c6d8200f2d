#pragma once

namespace testsupport
{

/** From now on a modal alert that no test answered (no scripted key or
    button, no posted call) fails the running test with the alert's title
    and text and is dismissed, instead of waiting for ever on a queue that no
    user reads. The test main installs it for every run, headless or X11. */
void failUnansweredAlerts();

/** Alerts wait again, as they do for a user: for a test that answers one
    with input synthesised through the X server, which may come later than
    the few rounds of the queue an alert waits before it counts as unanswered.
    Such a test puts the handler back (failUnansweredAlerts) when it ends. */
void waitForUnansweredAlerts();

} // namespace testsupport
