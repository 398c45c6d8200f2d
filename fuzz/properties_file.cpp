// Fuzzes the properties-file reader with outside bytes: loading must never
// crash, and must never write the file.
#include "fuzz/FuzzHome.h"
#include "library/core/File.h"
#include "library/core/PropertiesFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace VOKA;

namespace
{
// Writes the input to a scratch file, loads it as properties and reads a few values of different
// types. The process aborts if loading or reading marks the properties as needing a save, or if
// the file's size has changed afterwards.
const std::string& scratchFile()
{
    static const std::string path = [] {
        return fuzzsupport::makeScratchFolder("/tmp/fuzz-properties-XXXXXX") + "/props";
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = scratchFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    {
        // The lowest bit of the size picks the last argument: 3 bytes pass true, 4 pass false.
        PropertiesFile props(File(path.c_str()), -1, (size & 1) != 0);
        props.getValue("a", "b");
        props.getIntValue("key", 1);
        props.getBoolValue("KEY", true);
        if (props.needsToBeSaved())
            std::abort();
    }

    struct stat st;
    // Runs after props is destroyed, so a write from its destructor that changes the size is
    // caught too.
    if (stat(path.c_str(), &st) != 0 || (size_t) st.st_size != size)
        std::abort();
    return 0;
}
