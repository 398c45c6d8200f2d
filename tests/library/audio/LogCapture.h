#pragma once

#include "library/core/Logger.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace audiotests
{

/** Keeps every logged line while it exists (lines may come from any thread). */
class LogCapture : public VOKA::Logger
{
public:
    LogCapture() { VOKA::Logger::setCurrentLogger(this); }
    ~LogCapture() override { VOKA::Logger::setCurrentLogger(nullptr); }

    void logMessage(const VOKA::String& message) override
    {
        std::lock_guard<std::mutex> g(lock);
        lines.emplace_back(message.toCString());
    }

    /** The lines so far; they are forgotten here. */
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> g(lock);
        auto result = std::move(lines);
        lines.clear();
        return result;
    }

    bool contains(const std::string& line)
    {
        std::lock_guard<std::mutex> g(lock);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

private:
    std::mutex lock;
    std::vector<std::string> lines;
};

} // namespace audiotests
