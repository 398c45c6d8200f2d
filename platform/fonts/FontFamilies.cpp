#include "platform/fonts/FontFamilies.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform::fonts
{
namespace
{
std::mutex backendLock;
std::unique_ptr<Backend> defaultBackend;
Backend* installedBackend = nullptr;

bool headlessRequested()
{
    const char* forced = std::getenv("BREVALUNE_PLATFORM");
    return forced != nullptr && std::strcmp(forced, "headless") == 0;
}
} // namespace

bool HeadlessBackend::listFamilies(std::vector<std::string>& names)
{
    const auto& fixed = fixedFamilies();
    names.insert(names.end(), fixed.begin(), fixed.end());
    return true;
}

const std::vector<std::string>& HeadlessBackend::fixedFamilies()
{
    static const std::vector<std::string> families {
        "Verdana", "Times", "Courier", "Helvetica", "Geneva", "Monaco", "Lucida Grande"
    };
    return families;
}

Backend& getBackend()
{
    std::lock_guard<std::mutex> lock(backendLock);

    if (installedBackend != nullptr)
        return *installedBackend;

    if (defaultBackend == nullptr)
    {
        if (headlessRequested())
            defaultBackend = std::make_unique<HeadlessBackend>();
        else
            defaultBackend = std::make_unique<FontconfigBackend>();
    }

    return *defaultBackend;
}

Backend* setBackend(Backend* backend)
{
    std::lock_guard<std::mutex> lock(backendLock);
    Backend* previous = installedBackend != nullptr ? installedBackend : defaultBackend.get();
    installedBackend = backend;
    return previous;
}

} // namespace platform::fonts
