// Archives arrive from outside (downloads, examples, other machines): reading
// the index, every entry's stream and extracting every entry through the
// gzip, FLAC and Ogg-Vorbis paths must finish without a crash, and nothing may
// appear or change outside the folder the entries are extracted into.
#include "fuzz/FuzzHome.h"
#include "library/core/File.h"
#include "model/SimpleFileArchive.h"
#include "wave/FlacCodec.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace
{
// The folder is made on the first call and its path reused after that, so the process-wide limit,
// signal and handler settings are applied once, before the first archive is written.
const std::string& scratch()
{
    static const std::string folder = [] {
        // expanding entries end as a full disk would end them
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered, to 4 MiB; the hard limit just read is passed back
        // unchanged.
        limit.rlim_cur = 4u << 20;
        setrlimit(RLIMIT_FSIZE, &limit);
        // Ignoring the signal makes a write past the limit fail with an error instead of killing
        // the process, so the extraction code has to handle it.
        std::signal(SIGXFSZ, SIG_IGN);
        setFlacFatalErrorQuitHandler([] { std::abort(); });
        return fuzzsupport::makeScratchFolder("/tmp/brevalune-fuzz-archive-XXXXXX");
    }();
    return folder;
}

// Returns the entry names without "." and "..", and sets onlyPlainFiles afresh on each call. A
// folder that cannot be opened gives an empty set and true.
std::set<std::string> listing(const std::string& folder, bool& onlyPlainFiles)
{
    std::set<std::string> names;
    onlyPlainFiles = true;
    if (DIR* d = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(d))
        {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            names.insert(name);
            struct stat st;
            // lstat does not follow links, so a symbolic link counts as not plain even if it
            // points to a regular file.
            if (lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                onlyPlainFiles = false;
        }
        closedir(d);
    }
    return names;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The 1 MiB bound lies below the 4 MiB file limit, so writing the input itself cannot run into
    // that limit.
    if (size > (1u << 20))
        return 0;

    const std::string archivePath = scratch() + "/in.bvxarch";
    const std::string outPath = scratch() + "/out";
    if (FILE* f = std::fopen(archivePath.c_str(), "wb"))
    {
        if (size > 0 && std::fwrite(data, 1, size, f) != size)
            std::abort();
        std::fclose(f);
    }

    {
        SimpleFileArchive archive(VOKA::File(archivePath.c_str()), SimpleFileArchive::standardTag);
        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            std::unique_ptr<VOKA::InputStream> in(archive.createInputStreamForEntry(i));
            char block[4096];
            VOKA::int64 total = 0;
            while (int n = in->read(block, sizeof(block)))
                total += n;
            if (total != in->getTotalLength())
                std::abort();

            VOKA::File written;
            archive.extractEntry(i, VOKA::File(outPath.c_str()), written, false);
        }
    }

    bool plain = true;
    // A folder named out makes plain false here, so the flag is tested only after the second
    // listing has set it again.
    const std::set<std::string> top = listing(scratch(), plain);
    for (auto& name : top)
        if (name != "in.bvxarch" && name != "out")
            std::abort();
    std::set<std::string> out = listing(outPath, plain);
    if (!plain)
        std::abort();
    // The names were collected before anything is deleted, so the folder does not change while it
    // is being read. Emptying it keeps one input's files from being counted against the next.
    for (auto& name : out)
        std::remove((outPath + "/" + name).c_str());
    return 0;
}
