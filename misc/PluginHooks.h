#pragma once

/** The application shell's calls into plug-in hosting and ReWire, kept in one
    place so start-up, the main window and quit name them one way. */

/** Start-up step 5: starts the ReWire system when it is enabled (the
    machine-wide setting "ReWireEnabled"); true when all went well. */
bool startReWire();

/** Quit: shuts the ReWire system down; false while a ReWire device is still
    in use, which the main window offers to retry. */
bool shutDownReWire();

/** Closing an edit: plug-in code no longer used is unloaded 1 ms later. */
void startPluginCloseTimer();

/** The main window going away: unused plug-in code is unloaded at once. */
void closeUnusedPluginsNow();

/** Counts of the calls, for tests. */
int getNumPluginCloseRequests();
