// Replays every file of a corpus folder through a fuzz target, so that the
// inputs that once crashed a parser are re-checked on every test run.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int replayFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

int main(int argc, char** argv)
{
    int failures = 0, count = 0;
    // An empty input is always worth one run.
    LLVMFuzzerTestOneInput(nullptr, 0);

    for (int i = 1; i < argc; ++i)
    {
        struct stat st;
        if (stat(argv[i], &st) != 0)
        {
            // a missing corpus would otherwise pass without checking anything
            std::fprintf(stderr, "no corpus at %s\n", argv[i]);
            ++failures;
            continue;
        }
        if (S_ISREG(st.st_mode))
        {
            failures += replayFile(argv[i]);
            ++count;
            continue;
        }
        DIR* dir = opendir(argv[i]);
        if (dir == nullptr)
        {
            std::fprintf(stderr, "cannot open %s\n", argv[i]);
            ++failures;
            continue;
        }
        while (dirent* e = readdir(dir))
        {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            failures += replayFile(std::string(argv[i]) + "/" + name);
            ++count;
        }
        closedir(dir);
    }
    std::printf("replayed %d inputs\n", count);
    if (count == 0)
    {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
