#pragma once

#include "library/core/OwningArray.h"
#include "library/core/String.h"
#include "library/core/Time.h"
#include "library/core/Types.h"

#include <memory>

namespace VOKA
{

class FileInputStream;
class FileOutputStream;
class MemoryBlock;

/**
    A file or directory, named by one absolute path.

    Paths use '/' separators and have no trailing separator, so the root is the
    empty path (which also means "no file"). Paths compare as exact,
    case-sensitive texts. Operations report failure as false, 0, an empty
    string or a null stream; none throws.
*/
class File
{
public:
    //==============================================================================
    /** The directory that holds the executable, with its trailing '/'. */
    File();

    /** The path in its normal form (see parseAbsolutePath). */
    File(const String& path);
    File(const char* path);

    File(const File& other) = default;
    File& operator=(const File& other) = default;
    File& operator=(const String& path);

    /** The empty path: the root, used to mean "no file". */
    static const File nonexistent;

    bool operator==(const File& other) const noexcept { return fullPath == other.fullPath; }
    bool operator!=(const File& other) const noexcept { return fullPath != other.fullPath; }

    //==============================================================================
    // Path arithmetic (texts only; nothing is asked of the file system except
    // where noted)

    /** The text before the last '/'; the root when that is the first character;
        the whole path when there is none. */
    String getParentDirectoryPath() const;
    File getParentDirectory() const;

    /** The text after the last '/'. */
    String getFileName() const;

    /** The name up to its last '.'; the whole name when it has none. */
    String getFileNameWithoutExtension() const;

    /** The name's extension with its dot ("" for an existing directory or a
        name without a dot). */
    String getFileExtension() const;

    /** Whether the path ends with ext (case-blind) as an extension; with an
        empty ext, whether the name has no extension. */
    bool hasFileExtension(const String& ext) const;

    /** The same name in the same directory with its extension replaced, added
        (a dot put in front when missing) or, with an empty ext, removed. */
    File withFileExtension(const String& ext) const;

    /** A path below this one; "/…" and "~…" are taken as they are, leading
        "../" and "./" steps are resolved. */
    File getChildFile(const String& relativePath) const;
    File getSiblingFile(const String& name) const;

    /** This path relative to dir (or to dir's folder when dir is a file),
        e.g. "../../a/b/c.txt". Compares case-sensitively. */
    String getRelativePathFrom(const File& dir) const;

    bool isAChildOf(const File& potentialParent) const;

    //==============================================================================
    // Queries

    bool exists() const;
    bool existsAsFile() const;
    bool isDirectory() const;
    bool hasWriteAccess() const;

    /** The size in bytes, 0 when the file is missing. */
    int64 getSize() const;

    Time getLastModificationTime() const;
    Time getLastAccessTime() const;
    /** 0 when the file system does not record it. */
    Time getCreationTime() const;

    bool setLastModificationTime(const Time& t) const;
    bool setLastAccessTime(const Time& t) const;
    /** Not possible on this system: false (true for the zero time, which asks nothing). */
    bool setCreationTime(const Time& t) const;

    /** Entries matching the wildcard of the asked kind, never "." or "..". */
    int countChildFiles(bool findDirectories, const String& wildcard) const;

    /** Appends new Files for the matching entries of the asked kind (never "."
        or ".."), searching subdirectories after this directory's own entries
        when asked; a directory already being searched higher up (a link loop)
        is not entered again. Answers the number appended; the caller owns them. */
    int findChildFiles(OwningArray<File>& results, bool findDirectories, bool searchRecursively,
                       const String& wildcard) const;

    String getVolumeLabel() const;
    int getVolumeSerialNumber() const;

    /** Free bytes on the volume of the nearest existing ancestor (up to five
        levels up); 0 when that cannot be read. */
    int64 getFreeSpace() const;

    /** False on network and user-space file systems (NFS, SMB/CIFS, FUSE, 9P…);
        true otherwise and when the volume cannot be read. */
    bool isLocalDisk() const;

    /** The Finder file type: always 0 on this system. */
    uint32 getMacFileType() const;

    /** Opens an existing document or folder with the desktop's default
        application. Executables and ".desktop" files are only started with
        parameters (a program the user chose, e.g. the external editor), and
        then directly with the parameters that name existing files. */
    bool openWithSystem(const String& parameters) const;

    //==============================================================================
    // Operations

    /** True when something exists there; otherwise makes the parent folders
        and an empty file. */
    [[nodiscard]] bool create() const;

    /** Makes the directory and any missing parents; true when it is a directory afterwards. */
    [[nodiscard]] bool createDirectory() const;

    /** True when nothing is there; removes a file, a link or an empty directory. */
    [[nodiscard]] bool deleteFile() const;

    /** Removes a directory tree; symbolic links inside are removed themselves,
        never followed. True only when every step succeeded. */
    [[nodiscard]] bool deleteRecursively() const;

    /** Changes the write bits, for a tree when recursive (links not followed). */
    bool setReadOnly(bool readOnly, bool recursive) const;

    /** Moves this file to target, replacing an existing target only once the
        move has happened (a second spelling of the same file is left alone). */
    [[nodiscard]] bool moveFileTo(const File& target) const;

    /** Copies this file's bytes to target; an existing target is replaced only
        by a complete, checked copy. */
    [[nodiscard]] bool copyFileTo(const File& target) const;

    /** Appends the whole file to result; true when every byte was read. */
    [[nodiscard]] bool readAsData(MemoryBlock& result) const;

    /** The whole file as text ("" unless it exists as a file); UTF-16 with a
        byte-order mark is converted. A file that cannot be read to its end
        gives "" and a log line, never the part read before the failure. */
    String readAsString() const;

    /** A new stream on this file, owned by the caller; null unless it exists as a file. */
    [[nodiscard]] std::unique_ptr<FileInputStream> createInputStream() const;

    /** A new stream appending to this file (created when missing), owned by
        the caller; null when it cannot be opened. */
    [[nodiscard]] std::unique_ptr<FileOutputStream> createOutputStream(int bufferSize = 0x8000) const;

    /** Appends the bytes (nothing for numBytes < 1); false when the file cannot
        be opened or any byte cannot be written. */
    [[nodiscard]] bool appendData(const void* data, int64 numBytes) const;

    /** Appends text as OutputStream::writeText writes it. */
    [[nodiscard]] bool appendText(const String& text, bool asUnicode = false,
                                  bool writeUnicodeHeaderBytes = false) const;

    /** Appends formatted text. */
    bool printf(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    /** Replaces the file's contents safely: the bytes go to a new file in the
        same folder, every write checked and synced, which is then renamed over
        this one. On failure the old file is left as it was. */
    [[nodiscard]] bool replaceWithData(const void* data, int64 numBytes) const;

    /** replaceWithData of text as OutputStream::writeText writes it. */
    [[nodiscard]] bool replaceWithText(const String& text, bool asUnicode = false,
                                       bool writeUnicodeHeaderBytes = false) const;

    /** prefix + suffix in this directory, or with a number added (in brackets
        when asked, or when prefix ends with a digit or "(n)") until nothing
        exists there. */
    File makeUniqueChildFile(const String& prefix, const String& suffix, bool putNumbersInBrackets) const;

    /** This file when it does not exist, else a numbered name beside it. */
    File makeUniqueSibling(bool putNumbersInBrackets) const;

    //==============================================================================
    // Places and names

    /** Path text to the normal form: '\' to '/', one surrounding quote removed,
        "~" and "~user" expanded, relative texts put under the executable's
        directory, trailing '/' removed. */
    static String parseAbsolutePath(const String& path);

    static File getExecutableFile();
    /** Stores the executable path: argv0 itself when absolute, else its child
        of the current working directory. Call once at start-up. */
    static void setExecutablePath(const String& argv0);

    static File getCurrentWorkingDirectory();
    bool setAsCurrentWorkingDirectory() const;

    /** HOME, else the user database's home, without a trailing '/'. */
    static String getUserHomeDirectoryPath();

    /** This process's private temporary folder (mode 0700). */
    static File getTemporaryDirectory();

    /** Appends one File per file-system root: here one, the empty path. */
    static void findFileSystemRoots(OwningArray<File>& results);

    /** Creates and answers a new empty file "temp<n><suffix>" in the private
        temporary folder (created with O_EXCL, mode 0600); the nonexistent
        file when none can be made. */
    static File createTempFile(const String& suffix);

    /** Removes characters that have a meaning in paths of other systems and
        cuts the text to 1024 characters; a "X:" drive prefix is kept. */
    static String makeLegalPathName(const String& text);

    /** As makeLegalPathName, also removing '/' and '\', cut to 128 characters
        keeping a short extension. */
    static String makeLegalFileName(const String& text);

    //==============================================================================
    /** The absolute path. */
    String fullPath;

private:
    struct Unparsed
    {};
    File(const String& path, Unparsed) : fullPath(path) {}
    constexpr explicit File(Unparsed) noexcept {}

    static String getExecutableDirectory();
    int findChildFilesInternal(OwningArray<File>& results, bool findDirectories, bool searchRecursively,
                               const String& wildcard, void* visited) const;
    bool applyToTree(bool (*operation)(const File&, bool), bool argument) const;
};

} // namespace VOKA
