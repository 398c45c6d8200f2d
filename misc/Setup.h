#pragma once

#include "library/core/String.h"

/** Installs what a new, updated or moved copy of the program brings: the
    plug-ins of the "plugins" folder beside the executable into the user's
    VST folder, and the example archives of the "examples" folder unpacked
    under "~/Library/Brevalune/examples". A copy installed once (same
    executable path and modification minute) installs nothing. Called once
    by start-up on the message thread; never fails outward. */
void performFirstRunSetup();

/** The per-user folder the plug-ins are copied into. */
VOKA::String getInstalledPluginFolderPath();
