/*
 * Wraps POSIX and Linux file calls behind plain string paths and simple return values. Saves share
 * one route: resolveReplacementTarget() follows links, createSiblingTemporary() makes a locked
 * file in the same folder, the bytes are written and synced, and renameOver() swaps it in, so a
 * reader sees either the old or the new content. Copies, and moves across file systems, take that
 * route through replaceWithCopy(). Leftovers of dead processes are cleared when the next temporary
 * for the same target is made. Process-wide atomics hold the sync switch, the forced free space
 * and the read hook.
 */
#include <atomic>
#include "platform/posix/FileCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::posix
{

namespace
{

// An empty path stands for the root folder, the form homeDirectory() also gives when the home is
// "/".
const char* osPath(const std::string& path) { return path.empty() ? "/" : path.c_str(); }

// Works on the text alone: "a/b/c" gives "a/b", "/file" gives "/" and "file" gives ".", so the
// answer can be opened as a folder.
std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

timespec fromMilliseconds(int64_t ms)
{
    timespec t {};
    t.tv_sec = static_cast<time_t>(ms / 1000);
    t.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    // Division truncates toward zero, but tv_nsec must not be negative. For -1500 ms the steps
    // above give -1 s and -500000000 ns; borrowing a second makes that -2 s and 500000000 ns.
    if (t.tv_nsec < 0)
    {
        t.tv_nsec += 1000000000;
        --t.tv_sec;
    }
    return t;
}

bool writeAllToDescriptor(int fd, const void* data, size_t numBytes)
{
    auto* p = static_cast<const char*>(data);
    // write may take fewer bytes than asked: after 4096 of 10000 the loop goes on with the
    // remaining 5904. A call interrupted by a signal before it wrote anything is repeated.
    while (numBytes > 0)
    {
        const ssize_t done = ::write(fd, p, numBytes);
        if (done < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (done == 0)
            return false;
        p += done;
        numBytes -= static_cast<size_t>(done);
    }
    return true;
}

std::atomic<bool> syncingToDisk { true };

/** fsync, unless syncing is turned off (then true). */
bool syncDescriptor(int fd) { return !syncingToDisk.load(std::memory_order_relaxed) || ::fsync(fd) == 0; }

// A rename is recorded in the folder, so the folder needs an fsync of its own for the new name to
// last through a power loss.
void syncFolderOf(const std::string& path)
{
    if (!syncingToDisk.load(std::memory_order_relaxed))
        return;
    const int fd = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd); // best effort: the rename itself has already happened
        ::close(fd);
    }
}

unsigned currentUmask()
{
    // /proc gives the mask without the race of setting and resetting it.
    if (std::FILE* f = std::fopen("/proc/self/status", "re"))
    {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (std::fgets(line, sizeof(line), f) != nullptr)
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
            {
                found = true;
                break;
            }
        std::fclose(f);
        if (found)
            return mask & 0777;
    }
    return 022;
}

const char temporaryLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

/** The part of the target's name that its temporary files carry. */
std::string temporaryStem(const std::string& target)
{
    std::string name = nameOf(target);
    // Names that agree in their first 200 bytes share a stem, so cleaning up for one also
    // considers the other's leftovers. The 12 characters of marks bring the longest name to 212
    // bytes.
    if (name.size() > 200)
        name.resize(200); // leaves room for the marks below within NAME_MAX
    return name;
}

/** Whether entry is the name of a temporary file made for a target whose
    stem is given (any target when stem is null): "." stem "." six letters ".tmp". */
bool isTemporaryName(const std::string& entry, const std::string* stem)
{
    // Two dots, six letters and ".tmp" make 12, and the stem needs at least one character more. In
    // ".a.bcdefg.tmp", 13 long, marks is 2, the letters sit at 3 to 8 and the stem has marks - 1 =
    // 1 character.
    const size_t fixed = 1 + 1 + 6 + 4;
    if (entry.size() <= fixed || entry[0] != '.' || entry.compare(entry.size() - 4, 4, ".tmp") != 0)
        return false;
    const size_t marks = entry.size() - 11; // the '.' before the six letters
    if (entry[marks] != '.')
        return false;
    for (size_t i = marks + 1; i < marks + 7; ++i)
        if (std::strchr(temporaryLetters, entry[i]) == nullptr || entry[i] == 0)
            return false;
    return stem == nullptr || (marks - 1 == stem->size() && entry.compare(1, marks - 1, *stem) == 0);
}

/** Removes path when it is a temporary file that no save owns any more: a
    plain file of this user, untouched for the age bound, and not locked (a
    running save holds a lock on its temporary file until it has finished). */
bool removeIfStale(const std::string& path, int64_t nowSeconds)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO of that name, and O_NOFOLLOW refuses a
    // link. The tests below then judge the very file that was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info
    {};
    bool removed = false;
    // The lock is tried last and without waiting: if it cannot be had at once, a save still owns
    // the file and it is left alone.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && nowSeconds - static_cast<int64_t>(info.st_mtime) >= staleTemporaryAgeSeconds
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = ::unlink(path.c_str()) == 0;

    ::close(fd); // also drops the lock
    return removed;
}

/** Creates a new file beside target and answers its descriptor (-1 on
    failure), locked for as long as the descriptor stays open. */
int createSiblingTemporary(const std::string& target, std::string& temporaryPath)
{
    // One generator per thread, so drawing letters needs no lock. A name that is already taken
    // does no harm, as O_EXCL makes the open fail and the loop draws again.
    thread_local std::mt19937 random { std::random_device {}() ^ static_cast<unsigned>(::getpid()) };

    // what earlier saves of this target left when their process died
    removeStaleTemporaryFiles(target);

    // The file must lie in the target's own folder, because rename works only within one file
    // system.
    std::string folder = parentOf(target);
    const std::string name = temporaryStem(target);
    if (folder != "/")
        folder += '/';

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string candidate = folder + "." + name + ".";
        for (int i = 0; i < 6; ++i)
            candidate += temporaryLetters[random() % (sizeof(temporaryLetters) - 1)];
        candidate += ".tmp";

        // The umask cuts 0666 down, so a target that did not exist before ends up with ordinary
        // permissions.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            // The lock tells a later clean-up that this save still runs; the
            // age bound covers the moment before it is taken.
            (void) ::flock(fd, LOCK_EX | LOCK_NB);
            temporaryPath = candidate;
            return fd;
        }
        // Only a taken name is worth another try; a missing folder or a denied permission would
        // fail the same way again.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

/** Copies source's bytes and permission bits into a new sibling of target and
    syncs it; answers the sibling's path, or "" (with nothing left behind). */
std::string writeCopyBeside(const std::string& source, const std::string& target)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return {};

    struct stat sourceInfo
    {};
    if (::fstat(in, &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
    {
        ::close(in);
        return {};
    }

    std::string temporary;
    const int out = createSiblingTemporary(target, temporary);
    if (out < 0)
    {
        ::close(in);
        return {};
    }

    bool ok = true;
    int64_t copied = 0;
    std::vector<char> buffer(1 << 18);
    for (;;)
    {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!writeAllToDescriptor(out, buffer.data(), static_cast<size_t>(got)))
        {
            ok = false;
            break;
        }
        copied += got;
    }

    struct stat copyInfo
    {};
    // Permissions come after the bytes, since writing to a file can clear its set-user-ID and
    // set-group-ID bits. From here on ok carries a failure along, so that both descriptors still
    // get closed.
    ok = ok && ::fchmod(out, sourceInfo.st_mode & 07777) == 0;
    ok = ok && syncDescriptor(out);
    // The file's size must equal the bytes counted while copying. close can report a late write
    // error, so its result counts as well.
    ok = ok && ::fstat(out, &copyInfo) == 0 && copyInfo.st_size == copied;
    ok = (::close(out) == 0) && ok;
    ::close(in);

    if (!ok)
    {
        ::unlink(temporary.c_str());
        return {};
    }
    return temporary;
}

/** rename that also replaces an empty directory at the target. */
bool renameOver(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // EISDIR means a file was to replace a folder. rmdir succeeds on an empty folder alone, so one
    // with contents stays and the rename is given up.
    if (errno == EISDIR && ::rmdir(to.c_str()) == 0)
        return ::rename(from.c_str(), to.c_str()) == 0;
    return false;
}

/** Puts a synced copy of source in place of destination (links already
    resolved) with one rename; on failure the old destination stays and no
    temporary is left behind. */
bool replaceWithCopy(const std::string& source, const std::string& destination)
{
    const std::string temporary = writeCopyBeside(source, destination);
    if (temporary.empty())
        return false;

    if (!renameOver(temporary, destination))
    {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolderOf(destination);
    return true;
}

} // namespace

//==============================================================================
bool isDirectory(const std::string& path)
{
    if (path.empty())
        return true;
    struct stat info
    {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat info
    {};
    // The lstat makes a link whose target is gone count as existing, since its name is taken.
    return ::stat(path.c_str(), &info) == 0 || (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode));
}

bool isSymbolicLink(const std::string& path)
{
    struct stat info
    {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

int64_t fileSize(const std::string& path)
{
    struct stat info
    {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<int64_t>(info.st_size);
}

bool hasWriteAccess(const std::string& path) { return ::access(osPath(path), W_OK) == 0; }

bool fileIdentity(const std::string& path, uint64_t& device, uint64_t& inode)
{
    struct stat info
    {};
    if (::stat(osPath(path), &info) != 0)
        return false;
    device = static_cast<uint64_t>(info.st_dev);
    inode = static_cast<uint64_t>(info.st_ino);
    return true;
}

bool isSameFile(const std::string& a, const std::string& b)
{
    uint64_t deviceA = 0, inodeA = 0, deviceB = 0, inodeB = 0;
    // Device and inode together identify a file, so two spellings, a link and its target, or two
    // hard links compare equal. If either path cannot be examined the answer is false.
    return fileIdentity(a, deviceA, inodeA) && fileIdentity(b, deviceB, inodeB) && deviceA == deviceB
           && inodeA == inodeB;
}

bool isExecutableFile(const std::string& path)
{
    struct stat info
    {};
    return ::stat(osPath(path), &info) == 0 && S_ISREG(info.st_mode)
           && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool getFileTimes(const std::string& path, FileTimes& times)
{
    times = {};
    struct statx info
    {};
    if (::statx(AT_FDCWD, osPath(path), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return false;

    // Before 1970 the seconds are negative while the nanoseconds still count forward: -1 s and
    // 500000000 ns give -500 ms.
    times.modificationMs = static_cast<int64_t>(info.stx_mtime.tv_sec) * 1000 + info.stx_mtime.tv_nsec / 1000000;
    times.accessMs = static_cast<int64_t>(info.stx_atime.tv_sec) * 1000 + info.stx_atime.tv_nsec / 1000000;
    // Some file systems keep no creation time. The returned mask tells, and without the bit
    // creationMs stays as the reset above left it.
    if ((info.stx_mask & STATX_BTIME) != 0)
        times.creationMs = static_cast<int64_t>(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1000000;
    return true;
}

bool setFileTimes(const std::string& path, int64_t modificationMs, int64_t accessMs)
{
    if (modificationMs == 0 && accessMs == 0)
        return true;

    timespec t[2];
    // A time of zero means leave it alone, which UTIME_OMIT asks for. utimensat wants the access
    // time first and the modification time second, the reverse of the parameters.
    t[0].tv_sec = 0;
    t[0].tv_nsec = UTIME_OMIT;
    t[1] = t[0];
    if (accessMs != 0)
        t[0] = fromMilliseconds(accessMs);
    if (modificationMs != 0)
        t[1] = fromMilliseconds(modificationMs);
    return ::utimensat(AT_FDCWD, osPath(path), t, 0) == 0;
}

//==============================================================================
bool setReadOnly(const std::string& path, bool readOnly)
{
    struct stat info
    {};
    if (::lstat(osPath(path), &info) != 0)
        return false;
    // chmod would follow the link and change the file behind it, so a link is left as it is and
    // reported as done.
    if (S_ISLNK(info.st_mode))
        return true;

    // Read-only turns 0644 into 0444. Back again under a umask of 022, 0222 & ~022 is 0200 and the
    // result is 0644; a umask of 002 gives 0664. The owner's write bit is added whatever the
    // umask.
    mode_t mode = info.st_mode & 0777;
    if (readOnly)
        mode &= ~static_cast<mode_t>(0222);
    else
        mode |= static_cast<mode_t>(0222 & ~currentUmask()) | S_IWUSR; // never world-writable unless the umask says so
    return ::chmod(osPath(path), mode) == 0;
}

bool deleteEntry(const std::string& path)
{
    struct stat info
    {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0)
        return false;
    // lstat describes a link rather than what it leads to, so a link to a folder is unlinked
    // below. rmdir fails on a folder that still has entries.
    if (S_ISDIR(info.st_mode))
        return ::rmdir(path.c_str()) == 0;
    return ::unlink(path.c_str()) == 0;
}

bool createDirectory(const std::string& path)
{
    if (::mkdir(osPath(path), 0777) == 0)
        return true;
    // A folder that is already there serves as well; a plain file in its place does not.
    return errno == EEXIST && isDirectory(path);
}

bool copyFile(const std::string& source, const std::string& target)
{
    if (source.empty() || target.empty())
        return false;
    // Copying a file onto itself succeeds with nothing to do. Otherwise links at target are
    // resolved, so that a link stays and the file it leads to is replaced.
    if (isSameFile(source, target))
        return true;

    return replaceWithCopy(source, resolveReplacementTarget(target));
}

bool moveFile(const std::string& source, const std::string& target)
{
    if (source.empty() || target.empty())
        return false;

    struct stat sourceInfo
    {};
    if (::lstat(source.c_str(), &sourceInfo) != 0)
        return false;

    // rename never removes the target first, and leaves a second spelling of
    // the same file alone.
    if (::rename(source.c_str(), target.c_str()) == 0)
        return true;
    const int failure = errno;
    // A file may take the place of an empty folder; a folder with contents makes rmdir fail and
    // the move with it.
    if (failure == EISDIR)
        return !S_ISDIR(sourceInfo.st_mode) && ::rmdir(target.c_str()) == 0
               && ::rename(source.c_str(), target.c_str()) == 0;
    // EXDEV means the paths lie on different file systems. The copy below handles regular files,
    // so links and folders are refused at this point.
    if (failure != EXDEV || !S_ISREG(sourceInfo.st_mode))
        return false;

    // Across file systems: copy, check, and only then remove the source.
    if (::access(parentOf(source).c_str(), W_OK) != 0)
        return false;

    const std::string destination = resolveReplacementTarget(target);
    // Noted before the copy, because afterwards the destination exists in either case and the undo
    // below could not tell whether it had replaced something.
    const bool targetExisted = exists(destination);
    if (!replaceWithCopy(source, destination))
        return false;

    if (::unlink(source.c_str()) == 0)
        return true;

    // The source stays; a copy that replaced nothing goes again.
    if (!targetExisted)
        ::unlink(destination.c_str());
    return false;
}

bool createNewFile(const std::string& path, unsigned mode)
{
    // O_EXCL makes check and creation one step: an existing file, or even a dangling link, makes
    // it fail and stays untouched.
    const int fd =
        ::open(osPath(path), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}

//==============================================================================
int64_t freeSpace(const std::string& path)
{
    // one answer for both queries, so that a test's forced figure holds for both
    int64_t bytes = 0;
    return queryFreeSpace(path, bytes) ? bytes : 0;
}

namespace
{
std::atomic<bool> freeSpaceForced { false };
std::atomic<int64_t> forcedFreeSpace { 0 };
} // namespace

bool queryFreeSpace(const std::string& path, int64_t& bytes)
{
    bytes = 0;

    if (freeSpaceForced.load())
    {
        const int64_t forced = forcedFreeSpace.load();
        // A negative figure forces the query itself to fail, which freeSpace() then reports as 0.
        if (forced < 0)
            return false;
        bytes = forced;
        return true;
    }

    struct statvfs info
    {};
    if (::statvfs(osPath(path), &info) != 0)
        return false;
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 1000
    // blocks of 4096 give 4096000 bytes.
    bytes = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
    return true;
}

void setFreeSpaceForTesting(int64_t bytes)
{
    // The figure is stored before the flag, so a thread that finds the flag newly set also finds
    // this figure.
    forcedFreeSpace = bytes;
    freeSpaceForced = true;
}

void clearFreeSpaceForTesting() { freeSpaceForced = false; }

bool isLocalFileSystem(const std::string& path)
{
    struct statfs info
    {};
    // A path that cannot be examined counts as local, as does a type not listed below.
    if (::statfs(osPath(path), &info) != 0)
        return true;

    // The type and width of f_type vary by platform, so it is cut to 32 bits; a sign-extended
    // value would not match constants such as 0xff534d42.
    switch (static_cast<unsigned long>(info.f_type) & 0xffffffffUL)
    {
        case 0x6969UL:     // NFS
        case 0x517bUL:     // SMB
        case 0xff534d42UL: // CIFS
        case 0xfe534d42UL: // SMB2
        // Includes FUSE mounts over local disks, as the type does not tell what lies behind them.
        case 0x65735546UL: // FUSE
        case 0x01021997UL: // 9P
        case 0x5346414fUL: // AFS
        case 0x00c36400UL: // Ceph
        case 0x73757245UL: // Coda
        case 0x564cUL:     // NCP
            return false;
        default: return true;
    }
}

//==============================================================================
std::string homeDirectory()
{
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != 0)
        home = env;
    else
    {
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd* result = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr
            && result->pw_dir != nullptr)
            home = result->pw_dir;
    }
    if (!home.empty() && home.back() == '/')
        home.pop_back();
    return home;
}

bool userHomeDirectory(const std::string& userName, std::string& home)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* result = nullptr;
    // getpwnam_r can return 0 with a null result, meaning no such user, so both are checked. home
    // is left untouched on failure.
    if (userName.empty() || ::getpwnam_r(userName.c_str(), &entry, buffer.data(), buffer.size(), &result) != 0
        || result == nullptr || result->pw_dir == nullptr)
        return false;
    home = result->pw_dir;
    return true;
}

std::string currentWorkingDirectory()
{
    std::vector<char> buffer(4096);
    for (;;)
    {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            return buffer.data();
        // ERANGE means the buffer is too small. It doubles from 4096 and the last attempt is made
        // with 2 MiB; another error, such as a removed folder, ends the search at once.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool changeWorkingDirectory(const std::string& path) { return ::chdir(osPath(path)) == 0; }

std::string privateTemporaryDirectory()
{
    // One folder serves the whole process: later calls return it, and a new one is made if it has
    // been removed meanwhile.
    static std::mutex lock;
    static std::string folder;
    std::lock_guard<std::mutex> guard(lock);

    if (!folder.empty() && isDirectory(folder))
        return folder;

    std::string base;
    if (const char* env = std::getenv("TMPDIR"); env != nullptr && env[0] == '/' && isDirectory(env))
        base = env;
    else if (isDirectory("/tmp"))
        base = "/tmp";
    else
        base = currentWorkingDirectory();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();

    std::string pattern = (base == "/" ? std::string() : base) + "/voka-XXXXXX";
    // mkdtemp writes the chosen letters over the six X's, so it needs a writable copy with a
    // terminating zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (::mkdtemp(buffer.data()) == nullptr) // mode 0700
        return {};
    folder = buffer.data();

    // Registered once, however often the folder is remade; the handler reads folder when it runs
    // and so tries the latest one. Because it is registered after folder was constructed, it runs
    // before folder is destroyed.
    static bool cleanupRegistered = false;
    if (!cleanupRegistered)
    {
        cleanupRegistered = true;
        std::atexit([] {
            // Only an empty folder goes: files in it may still be wanted.
            if (!folder.empty())
                ::rmdir(folder.c_str());
        });
    }
    return folder;
}

//==============================================================================
DirectoryLister::DirectoryLister(const std::string& directory, const std::string& wildcard)
    : folder(directory), pattern(wildcard)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    handle = ::opendir(folder.c_str());
}

DirectoryLister::~DirectoryLister()
{
    if (handle != nullptr)
        ::closedir(static_cast<DIR*>(handle));
}

bool DirectoryLister::next(std::string& name, bool& isDir, bool& isLink)
{
    if (handle == nullptr)
        return false;

    while (dirent* entry = ::readdir(static_cast<DIR*>(handle)))
    {
        // Without flags a * also matches a leading dot, so hidden names and the entries "." and
        // ".." come through when the pattern allows them.
        if (::fnmatch(pattern.c_str(), entry->d_name, 0) != 0)
            continue;

        name = entry->d_name;
        const std::string full = folder + name;
        // Some file systems leave d_type unknown, and then lstat decides. isDir tells what a link
        // leads to, so a link to a folder sets both flags.
        if (entry->d_type == DT_UNKNOWN)
            isLink = isSymbolicLink(full);
        else
            isLink = entry->d_type == DT_LNK;
        if (entry->d_type == DT_DIR)
            isDir = true;
        else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
            isDir = isDirectory(full);
        else
            isDir = false;
        return true;
    }
    return false;
}

//==============================================================================
std::FILE* openFileForReading(const std::string& path)
{
    const int fd = ::open(osPath(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info
    {};
    // Opening a folder for reading succeeds and the trouble would show at the first read, so it is
    // turned away here.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
    {
        ::close(fd);
        return nullptr;
    }
    // On success the stream owns the descriptor and closing the stream closes it; on failure it
    // must be closed here.
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr)
        ::close(fd);
    return f;
}

std::FILE* openFileForWriting(const std::string& path)
{
    // Without O_TRUNC existing content stays, and the seek below puts writing at its end. The
    // stream is not in append mode, so after setFilePosition() writes go over old bytes.
    const int fd = ::open(osPath(path), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, "r+b");
    if (f == nullptr)
    {
        ::close(fd);
        return nullptr;
    }
    if (::fseeko(f, 0, SEEK_END) != 0)
    {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// fclose writes out what is still buffered, so a full disk may show itself first here.
bool closeFile(std::FILE* handle) { return handle == nullptr || std::fclose(handle) == 0; }

namespace
{
std::atomic<ReadFaultHook> readFaultHook { nullptr };
}

void setReadFaultHook(ReadFaultHook hook) noexcept { readFaultHook.store(hook); }

int readFile(std::FILE* handle, void* buffer, int count)
{
    if (handle == nullptr || buffer == nullptr || count < 1)
        return 0;
    if (const ReadFaultHook hook = readFaultHook.load(std::memory_order_relaxed))
    {
        // The hook answers how many bytes may be read. With a count of 100, an answer of 40 gives
        // a short read, 0 looks like the end of the file, and a negative one is a read error with
        // errno set to EIO.
        const int allowed = hook(handle, count);
        if (allowed < 0)
        {
            errno = EIO;
            return 0;
        }
        count = std::min(count, allowed);
        if (count < 1)
            return 0;
    }
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), handle));
}

int writeFile(std::FILE* handle, const void* buffer, int count)
{
    if (handle == nullptr || buffer == nullptr || count < 1)
        return 0;
    return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(count), handle));
}

int64_t setFilePosition(std::FILE* handle, int64_t position)
{
    if (handle == nullptr || position < 0 || ::fseeko(handle, static_cast<off_t>(position), SEEK_SET) != 0)
        return -1;
    return static_cast<int64_t>(::ftello(handle));
}

int64_t getFilePosition(std::FILE* handle)
{
    if (handle == nullptr)
        return -1;
    return static_cast<int64_t>(::ftello(handle));
}

bool flushFile(std::FILE* handle) { return handle != nullptr && std::fflush(handle) == 0; }

// The order matters: fsync covers what the system has been given, not bytes still in the stream's
// buffer.
bool syncFile(std::FILE* handle) { return flushFile(handle) && syncDescriptor(::fileno(handle)); }

//==============================================================================
std::string resolveReplacementTarget(const std::string& target)
{
    std::string path = target;
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat info
        {};
        // Also the way out when nothing exists at path, so a link to a missing file gives the name
        // where that file would be.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;

        std::vector<char> buffer(4096);
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
        if (n <= 0)
            return path;
        std::string link(buffer.data(), static_cast<size_t>(n));
        // A relative link counts from the folder that holds it: "/a/b" containing "c" leads to
        // "/a/c".
        if (link[0] != '/')
        {
            const std::string folder = parentOf(path);
            link = (folder == "/" ? std::string("/") : folder + "/") + link;
        }
        path = link;
    }
    return target; // a loop of links: let the rename replace the link itself
}

int removeStaleTemporaryFiles(const std::string& target, bool anyTarget)
{
    // With anyTarget set, target is itself the folder to clean, and temporaries of any stem in it
    // are considered.
    const std::string folder = anyTarget ? target : parentOf(target);
    const std::string stem = temporaryStem(target);
    DIR* dir = ::opendir(osPath(folder));
    if (dir == nullptr)
        return 0;

    // Names are gathered first and removed after the folder is closed, so that the scan does not
    // run over a folder it is changing.
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir))
        if (isTemporaryName(entry->d_name, anyTarget ? nullptr : &stem))
            candidates.emplace_back(entry->d_name);
    ::closedir(dir);

    const int64_t now = static_cast<int64_t>(::time(nullptr));
    const std::string prefix = folder == "/" ? std::string("/") : folder + "/";
    int removed = 0;
    for (const auto& name : candidates)
        if (removeIfStale(prefix + name, now))
            ++removed;
    return removed;
}

// The descriptor must stay open while the caller writes, since closing it drops the lock that
// keeps a clean-up away.
int createSiblingTemporaryFile(const std::string& target, std::string& temporaryPath)
{
    return createSiblingTemporary(target, temporaryPath);
}

void closeTemporaryFileHandle(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

// Hands back a closed file whose lock is gone, so from then on its recent modification time is
// what keeps a clean-up from taking it.
std::string createSiblingTemporaryFile(const std::string& target)
{
    std::string temporary;
    const int fd = createSiblingTemporary(target, temporary);
    if (fd < 0)
        return {};
    if (::close(fd) != 0)
    {
        ::unlink(temporary.c_str());
        return {};
    }
    return temporary;
}

void setSyncsToDisk(bool shouldSync) { syncingToDisk.store(shouldSync, std::memory_order_relaxed); }

// On failure the temporary stays for the caller to remove. A link at target would itself be
// replaced, so a caller that wants to keep it resolves it first, as replaceFileContents() does.
bool replaceFileWithTemporary(const std::string& temporary, const std::string& target)
{
    if (temporary.empty() || target.empty())
        return false;

    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {};
    // The bytes must reach the disk before the rename does, or a power loss could leave the
    // target's name on an incomplete file.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && syncDescriptor(fd);

    struct stat old
    {};
    // Ownership is changed before permissions, because a change of owner can clear set-user-ID and
    // set-group-ID bits that fchmod then puts back.
    if (ok && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    {
        // Keep the old file's owner (where we may) and permissions.
        if (old.st_uid != info.st_uid || old.st_gid != info.st_gid)
            (void) ::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    }

    ok = (::close(fd) == 0) && ok;
    if (!ok || !renameOver(temporary, target))
        return false;
    syncFolderOf(target);
    return true;
}

bool replaceFileContents(const std::string& target, const void* data, int64_t numBytes)
{
    if (target.empty() || numBytes < 0 || (numBytes > 0 && data == nullptr))
        return false;

    // Resolved first, so that the temporary lands beside the real file and a link at target
    // survives.
    const std::string destination = resolveReplacementTarget(target);
    std::string temporary;
    const int fd = createSiblingTemporary(destination, temporary);
    if (fd < 0)
        return false;

    bool ok = writeAllToDescriptor(fd, data, static_cast<size_t>(numBytes));
    // Closed before the swap, which opens the file again by name; a late write error from close
    // prevents the swap.
    ok = (::close(fd) == 0) && ok;
    ok = ok && replaceFileWithTemporary(temporary, destination);
    // replaceFileWithTemporary() reports failure only when its rename has not happened, so the
    // unlink takes the new bytes and leaves the old file.
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

} // namespace platform::posix
