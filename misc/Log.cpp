#include "misc/Log.h"

#include "library/core/Logger.h"
#include "library/core/String.h"

void logException(const char* sourceFile, int line)
{
    VOKA::Logger::writeToLog(VOKA::String("! exception: ") + VOKA::String(sourceFile != nullptr ? sourceFile : "")
                             + ", " + VOKA::String(line));
}
