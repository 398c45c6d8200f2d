#include "library/core/Logger.h"

#include <atomic>

namespace VOKA
{

namespace
{
// Atomic so that a thread logging while the logger is swapped reads one
// whole pointer; the owner still uninstalls before deleting.
std::atomic<Logger*> currentLogger { nullptr };
} // namespace

Logger::~Logger() = default;

void Logger::setCurrentLogger(Logger* logger) noexcept { currentLogger.store(logger, std::memory_order_release); }

void Logger::writeToLog(const String& message)
{
    if (auto* logger = currentLogger.load(std::memory_order_acquire))
        logger->logMessage(message);
}

} // namespace VOKA
