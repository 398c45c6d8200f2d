#pragma once

/** Writes "! exception: <sourceFile>, <line>" to the log. Catch-all handlers
    around risky calls (plug-ins, devices, codecs, files) call it with their own
    file and line and carry on. */
void logException(const char* sourceFile, int line);
