#include "tests/support/TestSelectables.h"

namespace
{
// The start-up sequence makes the registry of selectables before any exists.
auto* const selectableEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::SelectableEnvironment());
} // namespace
