// Fuzzes the reading of dropped uri-lists, which come from other programs:
// whatever is kept must be a clean absolute path within the drop limits.
#include "platform/window/UriList.h"
#include "platform/window/WindowSystem.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto paths = platform::window::parseUriList(text);
    if (paths.size() > platform::window::maxDroppedFiles)
        std::abort();
    for (const auto& p : paths)
    {
        if (p.empty() || p[0] != '/' || p.size() > platform::window::maxDroppedPathLength)
            std::abort();
        for (unsigned char c : p)
            if (c < 32 || c == 127)
                std::abort();
    }
    return 0;
}
