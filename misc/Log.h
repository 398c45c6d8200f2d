#pragma once

#include "library/core/Logger.h"
#include "library/core/Mutex.h"

namespace VOKA
{
class File;
class OutputStream;
} // namespace VOKA

/**
    The application's logger: appends each line, ending in CR LF, to
    "~/Library/Logs/BrevaluneLog.txt" and flushes it at once, so a crash
    loses nothing already logged. Lines from different threads never
    interleave.

    Constructing it trims a log that has grown past 131072 bytes to its last
    800 lines, so the file stays small across many runs.
*/
class BrevaluneLogger : public VOKA::Logger
{
public:
    BrevaluneLogger();
    ~BrevaluneLogger() override;

    void logMessage(const VOKA::String& message) override;

    /** "~/Library/Logs/BrevaluneLog.txt" under the current HOME. */
    static VOKA::File getLogFile();

    static constexpr int maxSizeBeforeTrimming = 131072;
    static constexpr int linesKeptByTrimming = 800;

private:
    VOKA::OutputStream* logStream = nullptr;
    VOKA::Mutex lock;

    BrevaluneLogger(const BrevaluneLogger&) = delete;
    BrevaluneLogger& operator=(const BrevaluneLogger&) = delete;
};

/** Installs a new BrevaluneLogger and writes the start banner. */
void startLogging();

/** Uninstalls and deletes the logger; later lines go nowhere. */
void stopLogging();

/** Writes "! exception: <sourceFile>, <line>" to the log. Catch-all handlers
    around risky calls (plug-ins, devices, codecs, files) call it with their own
    file and line and carry on. */
void logException(const char* sourceFile, int line);
