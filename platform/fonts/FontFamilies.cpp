/*
 * Gives access to font families through one shared backend slot, handing it makeDefaultBackend as
 * the factory, which picks HeadlessBackend when headless operation is requested and
 * FontconfigBackend otherwise.
 */
#include "platform/fonts/FontFamilies.h"

#include "platform/posix/BackendChoice.h"

namespace platform::fonts
{
namespace
{
posix::BackendSlot<Backend> slot;

std::unique_ptr<Backend> makeDefaultBackend()
{
    if (posix::headlessRequested())
        return std::make_unique<HeadlessBackend>();
    return std::make_unique<FontconfigBackend>();
}
} // namespace

bool HeadlessBackend::listFamilies(std::vector<std::string>& names)
{
    const auto& fixed = fixedFamilies();
    // Appends, so names already in the caller's list stay.
    names.insert(names.end(), fixed.begin(), fixed.end());
    return true;
}

const std::vector<std::string>& HeadlessBackend::fixedFamilies()
{
    // Built on the first call and kept, so the returned reference stays valid between calls.
    static const std::vector<std::string> families { "Verdana", "Times",  "Courier",      "Helvetica",
                                                     "Geneva",  "Monaco", "Lucida Grande" };
    return families;
}

Backend& getBackend() { return slot.get(makeDefaultBackend); }

Backend* setBackend(Backend* backend) { return slot.install(backend); }

} // namespace platform::fonts
