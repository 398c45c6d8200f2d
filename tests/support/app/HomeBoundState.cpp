// Compiled into every test executable of the application's folders: the
// settings stores are made on first use from the files under HOME and then
// live on in memory, so a test's settings (and a store's pending save into
// a home already removed) would reach the next test run in the same
// process. They go whenever a test's home begins or ends, each saved (when
// changed) into the home it was read from.
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "tests/support/TempHome.h"

namespace
{
void dropHomeBoundState()
{
    UserSettings::resetInstanceForTesting();
    saveAppSettings(true);
    resetUtilitiesForTesting();
}

[[maybe_unused]] const bool installed = [] {
    testsupport::TempHome::setHomeChangeHook(dropHomeBoundState);
    return true;
}();
} // namespace
