/*
 * Keeps a table from integer handles to loaded libraries, shared by the whole process and guarded
 * by one lock. open() adds an entry, findSymbol() looks one up and close() takes it out. Opening
 * the same file twice gives two handles, and each needs its own close().
 */
#include "library/core/CodeLibrary.h"

#include "platform/posix/SystemQueries.h"

#include <map>
#include <string>
#include <mutex>

namespace VOKA
{

namespace
{
// Loaded libraries are pointers, but callers hold 32-bit handles.
struct Connections
{
    std::mutex lock;
    std::map<int32, void*> libraries;
    int32 lastHandle = 0;
};

Connections& connections()
{
    static Connections c;
    return c;
}
} // namespace

int32 CodeLibrary::open(const String& path)
{
    if (path.isEmpty())
        return 0;

    // A bare name would be looked up on the system's library path; the
    // caller means a file.
    std::string file = path.toCString();
    if (file.find('/') == std::string::npos)
        file = "./" + file;

    void* library = platform::posix::openCodeLibrary(file);
    if (library == nullptr)
        return 0;

    Connections& c = connections();
    std::lock_guard<std::mutex> guard(c.lock);
    do
    {
        // After 0x7fffffff the count starts again at 1, as 0 means failure, and the loop passes
        // over handles still open.
        c.lastHandle = (c.lastHandle == 0x7fffffff) ? 1 : c.lastHandle + 1;
    } while (c.libraries.count(c.lastHandle) != 0);

    c.libraries[c.lastHandle] = library;
    return c.lastHandle;
}

void* CodeLibrary::findSymbol(int32 handle, const String& name)
{
    if (handle == 0)
        return nullptr;

    Connections& c = connections();
    std::lock_guard<std::mutex> guard(c.lock);
    const auto found = c.libraries.find(handle);
    if (found == c.libraries.end())
        return nullptr;
    // Looked up under the lock, so that close() cannot take the library away in between.
    return platform::posix::findCodeSymbol(found->second, name.toCString());
}

void CodeLibrary::close(int32 handle)
{
    if (handle == 0)
        return;

    void* library = nullptr;
    {
        Connections& c = connections();
        std::lock_guard<std::mutex> guard(c.lock);
        const auto found = c.libraries.find(handle);
        if (found == c.libraries.end())
            return;
        library = found->second;
        // Taken out first: from here on no findSymbol() can reach the library that is about to be
        // closed.
        c.libraries.erase(found);
    }
    platform::posix::closeCodeLibrary(library);
}

} // namespace VOKA
