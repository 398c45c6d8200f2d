#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The file-system calls behind the class library's files and file streams.
// Plain C++ and POSIX only. Paths are byte strings passed through unchanged;
// the empty path stands for the root directory.
namespace platform::posix
{

//==============================================================================
// Queries

/** True for a directory (links followed); true for the empty path. */
bool isDirectory(const std::string& path);

/** True when an entry exists there: anything stat can see, or a symbolic
    link (even one whose target is missing). False for the empty path. */
bool exists(const std::string& path);

/** True when path names a symbolic link (the link itself is examined). */
bool isSymbolicLink(const std::string& path);

/** The size in bytes (links followed), 0 when it cannot be examined. */
int64_t fileSize(const std::string& path);

/** True when the process may write to path. */
bool hasWriteAccess(const std::string& path);

/** True when both paths name the same file (same device and inode, links followed). */
bool isSameFile(const std::string& a, const std::string& b);

/** The device and inode of path (links followed); false when it cannot be examined. */
bool fileIdentity(const std::string& path, uint64_t& device, uint64_t& inode);

/** True for a regular file with any execute bit set. */
bool isExecutableFile(const std::string& path);

struct FileTimes
{
    int64_t modificationMs = 0;
    int64_t accessMs = 0;
    int64_t creationMs = 0; // 0 when the file system does not record it
};

/** Reads the three times (milliseconds since 1970); false when the file
    cannot be examined, with all three left at 0. */
bool getFileTimes(const std::string& path, FileTimes& times);

/** Sets the modification and access times; 0 leaves a time unchanged, and
    with both 0 nothing happens and the answer is true. */
bool setFileTimes(const std::string& path, int64_t modificationMs, int64_t accessMs);

//==============================================================================
// Operations

/** Removes or adds the three write bits. A symbolic link has no permissions
    of its own on this system: it is left alone and answers true. */
bool setReadOnly(const std::string& path, bool readOnly);

/** Removes one entry without following links: rmdir for a directory, unlink
    for anything else (a link is removed, never its target). */
bool deleteEntry(const std::string& path);

/** Makes one directory with mode 0777 (less the umask). */
bool createDirectory(const std::string& path);

/** Copies a regular file's bytes and permission bits to target. The copy is
    written into a new file in the target's folder, every write checked and
    synced, then renamed over the target, so an existing target stays whole
    when anything fails. Copying a file onto itself (any spelling) answers
    true and changes nothing. */
bool copyFile(const std::string& source, const std::string& target);

/** Renames source to target, replacing it. Across file systems a regular file
    is copied as copyFile does, the copy checked, and only then the source
    removed; if the source cannot be removed the copy is removed again and the
    answer is false. Moving a file onto itself answers true and changes nothing. */
bool moveFile(const std::string& source, const std::string& target);

/** Creates a new empty file, failing when anything exists there already
    (O_EXCL; a link there is not followed). */
bool createNewFile(const std::string& path, unsigned mode = 0666);

//==============================================================================
// Volumes

/** Free bytes for an unprivileged user on the volume holding path; 0 on failure. */
int64_t freeSpace(const std::string& path);

/** As freeSpace, saying whether the query succeeded: a full volume answers
    true with 0 bytes, a failed query false (bytes then 0). */
bool queryFreeSpace(const std::string& path, int64_t& bytes);

/** Tests: makes queryFreeSpace answer these instead of asking the system
    (a negative count stands for a failed query); clearFreeSpaceForTesting
    goes back to the system. */
void setFreeSpaceForTesting(int64_t bytes);
void clearFreeSpaceForTesting();

/** False when path lies on a network or user-space file system (NFS, SMB/CIFS,
    FUSE, 9P and the like); true otherwise, and when the volume cannot be read. */
bool isLocalFileSystem(const std::string& path);

//==============================================================================
// Places

/** HOME, else the user database's home of the current user; "" when neither. */
std::string homeDirectory();

/** The home directory of a named user; false when the user database lacks it. */
bool userHomeDirectory(const std::string& userName, std::string& home);

/** getcwd's answer, "" on failure. */
std::string currentWorkingDirectory();

bool changeWorkingDirectory(const std::string& path);

/** A folder of this process's own, made once with mkdtemp (mode 0700) in
    TMPDIR or /tmp; "" when it cannot be made. */
std::string privateTemporaryDirectory();

//==============================================================================
// Directory listing

/** Lists a directory's entries in the order the system gives them. Entries
    match when fnmatch of the wildcard succeeds with no flags; "." and ".."
    are delivered like any other name. */
class DirectoryLister
{
public:
    DirectoryLister(const std::string& directory, const std::string& wildcard);
    ~DirectoryLister();

    DirectoryLister(const DirectoryLister&) = delete;
    DirectoryLister& operator=(const DirectoryLister&) = delete;

    /** False when the directory could not be opened. */
    bool isOpen() const noexcept { return handle != nullptr; }

    /** Moves to the next matching entry; false at the end. isDirectory follows
        links, isLink tells whether the entry itself is a symbolic link. */
    bool next(std::string& name, bool& isDirectory, bool& isLink);

private:
    std::string folder; // with a trailing '/'
    std::string pattern;
    void* handle = nullptr;
};

//==============================================================================
// File handles (64-bit positions)

/** Opens for reading; null on failure. */
std::FILE* openFileForReading(const std::string& path);

/** Opens for writing: an existing file is kept and positioned at its end, a
    missing one is created empty. Null on failure (also for a directory). */
std::FILE* openFileForWriting(const std::string& path);

/** Closes the handle; false when the last buffered bytes could not be written.
    Null answers true. */
bool closeFile(std::FILE* handle);

/** Bytes read, 0 for a null handle or a count below 1. */
int readFile(std::FILE* handle, void* buffer, int count);

/** A fault hook for tests: asked before each readFile how many of count bytes
    may be read from the handle; a negative answer fails the read as a disk
    error would (errno EIO). Null, the default, leaves reads alone. */
using ReadFaultHook = int (*)(std::FILE* handle, int count);
void setReadFaultHook(ReadFaultHook hook) noexcept;

/** Bytes written, 0 for a null handle or a count below 1. */
int writeFile(std::FILE* handle, const void* buffer, int count);

/** Moves to position from the start; answers the position, or -1. */
int64_t setFilePosition(std::FILE* handle, int64_t position);

/** The position, or -1 for a null handle. */
int64_t getFilePosition(std::FILE* handle);

/** Pushes the buffered bytes to the system; false on failure or null. */
bool flushFile(std::FILE* handle);

/** flushFile, then asks the system to put the bytes on the disk; false on failure. */
bool syncFile(std::FILE* handle);

//==============================================================================
// Safe replacement of a file

/** Whether written files are put on the disk (fsync) before and after the
    rename that replaces a file. On unless turned off: only a run whose files
    are all thrown away (a fuzz target in its scratch home) turns it off, so
    that it does not wait on a disk that other programs keep busy. */
void setSyncsToDisk(bool shouldSync);

/** The path a write to target really lands on: a symbolic link is followed
    (so that saving through a link keeps the link), anything else unchanged. */
std::string resolveReplacementTarget(const std::string& target);

/** Creates a new empty file beside target (same folder, name starting with
    '.' and the target's name, O_EXCL, mode 0666 less the umask) and answers
    its path; "" when none could be made. */
std::string createSiblingTemporaryFile(const std::string& target);

/** The same, answering the open descriptor (-1 on failure) as well: while it
    stays open the file is locked, which marks it as owned by a running save. */
int createSiblingTemporaryFile(const std::string& target, std::string& temporaryPath);

/** Closes a descriptor from the call above, which ends the lock. */
void closeTemporaryFileHandle(int handle);

/** A temporary file untouched for this long, and locked by no one, was left
    by a save whose process died. */
constexpr int64_t staleTemporaryAgeSeconds = 120;

/** Removes the stale temporary files of saves of target (or, with anyTarget,
    of every file in the folder target names) and answers how many. Never a
    file a running save may own: a locked or recent one, a link, another
    user's. Every new temporary file first does this for its target. */
int removeStaleTemporaryFiles(const std::string& target, bool anyTarget = false);

/** Syncs the finished temporary file to disk, gives it the permission bits of
    an existing target, and renames it over the target (the target is never
    removed first). False, with both files as they were, when any step fails. */
bool replaceFileWithTemporary(const std::string& temporary, const std::string& target);

/** Writes all bytes to target through a sibling temporary file and
    replaceFileWithTemporary; the old file is untouched when anything fails. */
bool replaceFileContents(const std::string& target, const void* data, int64_t numBytes);

} // namespace platform::posix
