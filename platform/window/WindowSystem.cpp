/*
 * Holds the process's one window system and the rules that do not depend on a backend. The system
 * is made on first request, or put in place beforehand through setWindowSystem(), with both paths
 * under one lock. Style flag classification and the check on dropped paths keep no state.
 */
#include "platform/window/WindowSystem.h"
#include "platform/window/HeadlessWindowSystem.h"
#include "platform/window/X11WindowSystem.h"

#include <atomic>
#include <mutex>

namespace platform::window
{
namespace
{
// Guards the pointer, not the system's methods: callers use the reference from getWindowSystem()
// after the lock is released.
std::mutex systemLock;
std::unique_ptr<WindowSystem> currentSystem;
std::atomic<void (*)()> lostDisplayAction { nullptr };

std::unique_ptr<WindowSystem> createDefaultSystem()
{
    // X11 when chosen and the display answers; the event queue then serves
    // its connection. Otherwise headless.
    if (platform::events::chooseDisplayBackend() == platform::events::DisplayBackend::x11)
        if (auto x11 = X11WindowSystem::open())
        {
            // The event queue gets a plain pointer; ownership goes to the caller with the return
            // value.
            platform::events::setNativeEventSource(x11.get());
            return x11;
        }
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

void setLostDisplayAction(void (*action)()) { lostDisplayAction.store(action); }

void (*getLostDisplayAction())() { return lostDisplayAction.load(); }

std::unique_ptr<WindowSystem> setWindowSystem(std::unique_ptr<WindowSystem> system)
{
    std::lock_guard<std::mutex> hold(systemLock);
    // After the swap the parameter holds the previous system, or null if none was made yet.
    // Passing null makes the next getWindowSystem() create the default again.
    std::swap(system, currentSystem);
    return system;
}

WindowType windowTypeForStyleFlags(int styleFlags)
{
    const int flags = styleFlags & 0x7fffffff;
    // Tested first because 9 includes bit 8 and would otherwise pass as a pop-up. 0x80000009 loses
    // its top bit, becomes 9 and is a dialogue; 0x48 is a pop-up, since 8 is tested before 0x40.
    if ((flags & 9) == 9)
        return WindowType::dialog;
    if ((flags & 8) != 0)
        return WindowType::popupMenu;
    if ((flags & 0x40) != 0)
        return WindowType::utility;
    return WindowType::normal;
}

std::vector<std::string> sanitiseDroppedPaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> usable;
    for (const auto& path : paths)
    {
        // The limit counts kept paths, so rejected ones do not use it up.
        if (usable.size() >= maxDroppedFiles)
            break;
        if (path.empty() || path.size() > maxDroppedPathLength || path[0] != '/')
            continue;
        bool clean = true;
        // With a signed char, UTF-8 bytes from 0x80 up would be negative, fall below 0x20 and get
        // the path refused.
        for (unsigned char c : path)
            if (c < 0x20 || c == 0x7f)
                clean = false;
        if (clean)
            usable.push_back(path);
    }
    return usable;
}

} // namespace platform::window
