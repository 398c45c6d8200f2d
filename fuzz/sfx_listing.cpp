// Sound-effect listings are text files from outside: any bytes as a listing
// must build a project (or be reported) without a crash or a hang, and the
// only file written is the listing's project in the output folder.
#include "fuzz/FuzzHome.h"
#include "FuzzHome.h"
#include "library/core/File.h"
#include "model/Project.h"
#include "model/SoundEffectLibrary.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

namespace
{
const std::string& scratch()
{
    static const std::string folder = [] {
        fuzzsupport::useScratchHome("sfx_listing");
        // the report is not what is under test
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::abort();
        const std::string pattern = fuzzsupport::makeScratchFolder("/tmp/brevalune-fuzz-sfx-XXXXXX");
        fuzzsupport::check(mkdir((pattern + "/listings").c_str(), 0700) == 0);
        fuzzsupport::check(mkdir((pattern + "/out").c_str(), 0700) == 0);
        return pattern;
    }();
    return folder;
}

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;

    const std::string listing = scratch() + "/listings/sounds.txt";
    if (FILE* f = std::fopen(listing.c_str(), "wb"))
    {
        if (size > 0)
            fuzzsupport::check(std::fwrite(data, 1, size, f) == size);
        std::fclose(f);
    }

    buildSoundEffectLibraries((scratch() + "/listings").c_str(), (scratch() + "/out").c_str());

    fuzzsupport::check(namesIn(scratch()) == std::set<std::string>({ "listings", "out" }));
    fuzzsupport::check(namesIn(scratch() + "/listings") == std::set<std::string>({ "sounds.txt" }));
    fuzzsupport::check(namesIn(scratch() + "/out") == std::set<std::string>({ "sounds.brevalune" }));

    // what was built reads back with the library's id
    {
        ProjectPtr project(new Project(VOKA::File((scratch() + "/out/sounds.brevalune").c_str())));
        fuzzsupport::check(project->getProjectId() == getSoundEffectLibraryProjectId("sounds"));
        for (int i = 0; i < project->getNumItems(); ++i)
            fuzzsupport::check(project->getItem(i)->getStoredFilePath().endsWith("4.wav"));
    }
    return 0;
}
