/*
 * Switches the alert window's handler for unanswered alerts between one that fails the running
 * test and none.
 */
#include "tests/support/UnansweredAlerts.h"

#include "library/gui/AlertWindow.h"

#include <gtest/gtest.h>

namespace testsupport
{
namespace
{
bool failTheTest(const VOKA::AlertWindow::ScriptedAlert& alert)
{
    // ADD_FAILURE records the failure without leaving the function, so the handler still returns
    // to the alert.
    ADD_FAILURE() << "an alert that the test did not answer: \"" << alert.title.toCString()
                  << "\": " << alert.message.toCString() << " [" << alert.buttonTexts.join(" | ").toCString() << "]";
    return true;
}
} // namespace

void failUnansweredAlerts() { VOKA::AlertWindow::setUnansweredAlertHandler(failTheTest); }

void waitForUnansweredAlerts() { VOKA::AlertWindow::setUnansweredAlertHandler(nullptr); }

} // namespace testsupport
