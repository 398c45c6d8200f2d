// brevalune-vst-scanner: examines one plug-in file for the host, so that a
// plug-in that crashes or hangs while it is loaded takes only this process
// down. Called as "brevalune-vst-scanner --examine <absolute path>"; the
// answer ("VST" elements of the plug-in cache's form) goes to standard
// output, everything the plug-in itself prints goes to standard error.
#include "filters/vst/VSTPluginType.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

namespace
{
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= (size_t) done;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--examine") != 0 || argv[2][0] != '/')
        return 2;

    // The answer keeps the real standard output to itself.
    const int answer = ::dup(1);
    if (answer < 0 || ::dup2(2, 1) < 0)
        return 3;

    const VOKA::File file { VOKA::String(argv[2]) };
    const VOKA::String text = VSTPluginType::writeScannerAnswer(VSTPluginType::examineByLoading(file));
    const bool written = writeAll(answer, text.toCString(), std::strlen(text.toCString()));

    // No exit handlers: the plug-in's own clean-up at exit is not ours to run.
    ::_exit(written ? 0 : 4);
}
