// Short texts that come from settings files and the command line: a key
// description, a search path, a file path and a command line. The first byte
// chooses the reader; each must hold and give back what it promises.
#include "library/core/Application.h"
#include "library/core/File.h"
#include "library/core/FileSearchPath.h"
#include "library/gui/KeyPress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

void checkKeyPress(const VOKA::String& text)
{
    const VOKA::KeyPress key = VOKA::KeyPress::fromDescription(text);
    // a key that was understood describes itself in a form read back the same
    const VOKA::String description = key.getTextDescription();
    // (a key this keyboard lacks, such as insert, has no description)
    if (key.getKeyCode() >= 1 && VOKA::KeyPress::fromDescription(description) != key)
        std::abort();
}

void checkSearchPath(const VOKA::String& text)
{
    VOKA::FileSearchPath path(text);
    for (int i = 0; i < path.getNumPaths(); ++i)
        (void) path[i].getFileName();
    // written out and read again, the same folders come back
    const VOKA::FileSearchPath again(path.toString());
    if (again.getNumPaths() != path.getNumPaths())
        std::abort();
    for (int i = 0; i < path.getNumPaths(); ++i)
        if (again[i] != path[i])
            std::abort();
}

void checkAbsolutePath(const VOKA::String& text)
{
    const VOKA::String parsed = VOKA::File::parseAbsolutePath(text);
    // absolute, or a "~user" the user database does not know, left as it was
    if (parsed.isNotEmpty() && parsed[0] != '/' && parsed[0] != '~')
        std::abort();
    if (parsed.length() != static_cast<int>(std::strlen(parsed)))
        std::abort();
}

void checkCommandLine(const VOKA::String& text)
{
    const VOKA::StringArray arguments = VOKA::VOKAApplication::splitQuotedArguments(text);

    // quoting each argument and splitting again gives the same arguments
    VOKA::String joined;
    for (int i = 0; i < arguments.size(); ++i)
        joined += VOKA::VOKAApplication::quoteArgument(arguments[i]) + " ";
    const VOKA::StringArray again = VOKA::VOKAApplication::splitQuotedArguments(joined);
    if (again.size() != arguments.size())
        std::abort();
    for (int i = 0; i < arguments.size(); ++i)
        if (again[i] != arguments[i])
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;

    const VOKA::String text = VOKA::String::fromRawBytes(data + 1, static_cast<int>(size - 1));
    switch (data[0] & 3)
    {
        case 0: checkKeyPress(text); break;
        case 1: checkSearchPath(text); break;
        case 2: checkAbsolutePath(text); break;
        default: checkCommandLine(text); break;
    }
    return 0;
}
