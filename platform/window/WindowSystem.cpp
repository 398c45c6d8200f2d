#include "platform/window/WindowSystem.h"
#include "platform/window/HeadlessWindowSystem.h"

#include <mutex>

namespace platform::window
{
namespace
{
std::mutex systemLock;
std::unique_ptr<WindowSystem> currentSystem;

std::unique_ptr<WindowSystem> createDefaultSystem()
{
    // The display backend joins here; until then every process is headless.
    return std::make_unique<HeadlessWindowSystem>();
}
} // namespace

WindowSystem& getWindowSystem()
{
    std::lock_guard<std::mutex> hold(systemLock);
    if (currentSystem == nullptr)
        currentSystem = createDefaultSystem();
    return *currentSystem;
}

std::unique_ptr<WindowSystem> setWindowSystem(std::unique_ptr<WindowSystem> system)
{
    std::lock_guard<std::mutex> hold(systemLock);
    std::swap(system, currentSystem);
    return system;
}

std::vector<std::string> sanitiseDroppedPaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> usable;
    for (const auto& path : paths)
    {
        if (usable.size() >= maxDroppedFiles)
            break;
        if (path.empty() || path.size() > maxDroppedPathLength || path[0] != '/')
            continue;
        bool clean = true;
        for (unsigned char c : path)
            if (c < 0x20 || c == 0x7f)
                clean = false;
        if (clean)
            usable.push_back(path);
    }
    return usable;
}

} // namespace platform::window
