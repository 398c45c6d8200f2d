// These tests drive the headless window system, whatever display the
// machine has: choose it before anything asks which backend to use.
#include <cstdlib>

namespace
{
const bool headlessChosen = [] { return ::setenv("BREVALUNE_PLATFORM", "headless", 1) == 0; }();
}
