/*
 * Formats a failure's place as one log line; a null file name becomes empty text.
 */
#include "library/core/GuardedCall.h"

#include "library/core/Logger.h"
#include "library/core/String.h"

namespace VOKA
{

void logGuardedFailure(const char* sourceFile, int line)
{
    Logger::writeToLog(String("! exception: ") + String(sourceFile != nullptr ? sourceFile : "") + ", " + String(line));
}

} // namespace VOKA
