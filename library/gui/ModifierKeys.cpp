/*
 * Stores one process-wide word of flags that setCurrentModifiers replaces whole and
 * getCurrentModifiers hands out as a copy.
 */
#include "library/gui/ModifierKeys.h"

namespace VOKA
{

namespace
{
int currentModifierFlags = 0; // message thread only
}

ModifierKeys ModifierKeys::getCurrentModifiers() noexcept { return ModifierKeys(currentModifierFlags); }

void ModifierKeys::setCurrentModifiers(int newFlags) noexcept { currentModifierFlags = newFlags; }

} // namespace VOKA
