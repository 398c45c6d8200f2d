#pragma once

#include "library/audio/AudioFileReader.h"
#include "library/core/InputStream.h"
#include "library/core/MemoryInputStream.h"
#include "library/core/OutputStream.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace audiotests
{

using Bytes = std::vector<unsigned char>;

/** An in-memory output stream that, like a file, overwrites when it is moved
    back; it can be told to refuse bytes past a size, or to fail its flush. */
class SeekableMemoryStream : public VOKA::OutputStream
{
public:
    Bytes bytes;
    long long failWritesBeyond = -1;
    bool failFlush = false;

    bool flush() override { return !failFlush; }
    VOKA::int64 getPosition() override { return position; }

    bool setPosition(VOKA::int64 newPosition) override
    {
        if (newPosition < 0 || newPosition > (VOKA::int64) bytes.size())
            return false;
        position = newPosition;
        return true;
    }

    bool write(const void* data, int numBytes) override
    {
        if (numBytes < 0)
            return false;
        if (failWritesBeyond >= 0 && position + numBytes > failWritesBeyond)
            return false;
        if ((size_t) (position + numBytes) > bytes.size())
            bytes.resize((size_t) (position + numBytes));
        std::memcpy(bytes.data() + position, data, (size_t) numBytes);
        position += numBytes;
        return true;
    }

private:
    VOKA::int64 position = 0;
};

inline VOKA::MemoryInputStream* streamOf(const Bytes& b)
{
    return new VOKA::MemoryInputStream(b.data(), (VOKA::int64) b.size(), true);
}

inline unsigned le32At(const Bytes& b, size_t i)
{
    return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | ((unsigned) b[i + 3] << 24);
}

inline unsigned be32At(const Bytes& b, size_t i)
{
    return ((unsigned) b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3];
}

inline void appendLe32(Bytes& b, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((unsigned char) (v >> (8 * i)));
}

inline void appendLe16(Bytes& b, unsigned v)
{
    b.push_back((unsigned char) v);
    b.push_back((unsigned char) (v >> 8));
}

inline void appendBe32(Bytes& b, unsigned v)
{
    for (int i = 3; i >= 0; --i)
        b.push_back((unsigned char) (v >> (8 * i)));
}

inline void appendBe16(Bytes& b, unsigned v)
{
    b.push_back((unsigned char) (v >> 8));
    b.push_back((unsigned char) v);
}

inline void appendText(Bytes& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text)); }

inline Bytes readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeWholeFile(const std::string& path, const Bytes& b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), (std::streamsize) b.size());
}

/** Runs a program from an argument vector (never a shell); its exit status,
    or -1 when it could not be started. Output goes to /dev/null unless a
    file is given for it. */
inline int runProgram(const std::vector<std::string>& args, const std::string& stdoutFile = "")
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.empty() ? "/dev/null" : stdoutFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;

    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/** Whether a program can be found and started (it is run with one argument). */
inline bool haveProgram(const std::string& name, const std::string& probeArgument)
{
    return runProgram({ name, probeArgument }) == 0;
}

/** Debian's python3 when it is there (version-manager shims on the PATH
    take seconds to start), else whatever the PATH finds. */
inline std::string pythonProgram() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

inline std::string testSourceFolder() { return std::string(BREVALUNE_SOURCE_DIR) + "/tests/library/audio"; }

/** Reads num frames from start; channels the reader leaves alone stay 12345. */
inline std::vector<int> readAll(VOKA::AudioFileReader& r, int start, int num, std::vector<int>* right = nullptr)
{
    std::vector<int> l((size_t) num, 12345), rr((size_t) num, 12345);
    int* dest[] = { l.data(), rr.data() };
    (void) r.read(dest, start, num); // ranges past the end are read on purpose
    if (right != nullptr)
        *right = rr;
    return l;
}

/** Full-scale 32-bit test words that differ in every bit position. */
inline std::vector<int> ramp(int n, int step, int offset = 0)
{
    std::vector<int> v((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (int) ((unsigned) (i * step + offset) * 2654435761u);
    return v;
}

/** A 32-bit word as a file of that many bits keeps it. */
inline int keepTopBits(int word, int bits)
{
    return bits >= 32 ? word : (int) ((unsigned) word & ~((1u << (32 - bits)) - 1));
}

} // namespace audiotests
