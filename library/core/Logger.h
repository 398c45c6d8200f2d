#pragma once

#include "library/core/String.h"

namespace VOKA
{

/**
    The one point through which any code writes a line to the system's log
    without knowing where the log goes. The application installs one logger at
    start-up; everything else calls writeToLog.
*/
class Logger
{
public:
    /** Records one line of text. */
    virtual void logMessage(const String& message) = 0;

    virtual ~Logger();

    /** Makes logger the current one (null uninstalls). The caller keeps
        ownership and uninstalls the logger before deleting it. */
    static void setCurrentLogger(Logger* logger) noexcept;

    /** Passes the line to the current logger, or does nothing when none is
        installed. Callable from any thread. */
    static void writeToLog(const String& message);
};

} // namespace VOKA
