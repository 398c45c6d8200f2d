/*
 * Holds a path as text and carries out file operations on it. Constructors and assignments that
 * take plain text pass it through parseAbsolutePath(), while the Unparsed form keeps it letter for
 * letter, as names read from disk need. Path operations work on that text, and disk operations
 * hand it to the native and posix calls. The root directory is held as an empty string, which is
 * also where climbing from parent to parent ends. Operations on whole trees recurse through File
 * objects made for the entries of each folder.
 */
#include "library/core/File.h"

#include "library/core/FileInputStream.h"
#include "library/core/FileOutputStream.h"
#include "library/core/Logger.h"
#include "library/core/MemoryBlock.h"
#include "library/core/MemoryOutputStream.h"
#include "library/core/StringArray.h"
#include "library/core/Utf8.h"
#include "library/native/NativeFileSystem.h"
#include "platform/posix/FileCalls.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace VOKA
{

// Constant-initialised, so other static objects may copy it at any time.
const File File::nonexistent { File::Unparsed {} };

namespace
{

// Shared by all threads, so two simultaneous calls of createTempFile() try different numbers.
std::atomic<int> temporaryFileCounter { 0 };

// Keeps "." and ".." out of listings and tree walks; without it a walk would enter its own folder
// and its parent.
bool isOnlyDots(const String& name) { return name.isNotEmpty() && name.containsOnly("."); }

// Turns the empty root path into "/" and leaves "/tmp/" as it is.
String withTrailingSlash(const String& path) { return path.endsWithChar('/') ? path : path + "/"; }

} // namespace

//==============================================================================
File::File() : fullPath(getExecutableDirectory()) {}

File::File(const String& path) : fullPath(parseAbsolutePath(path)) {}

File::File(const char* path) : fullPath(parseAbsolutePath(String(path))) {}

File& File::operator=(const String& path)
{
    fullPath = parseAbsolutePath(path);
    return *this;
}

String File::getExecutableDirectory()
{
    // Taken once: the executable does not move while it runs.
    static std::once_flag once;
    static String directory;
    std::call_once(once, [] {
        const String exe = nativeGetExecutablePath();
        const int slash = exe.lastIndexOfChar('/');
        // Keeps the final slash: "/opt/app/run" gives "/opt/app/", to which parseAbsolutePath()
        // can add a relative path directly.
        directory = slash >= 0 ? exe.substring(0, jlimit(0, 1023, slash + 1)) : String("/");
    });
    return directory;
}

//==============================================================================
String File::parseAbsolutePath(const String& text)
{
    // The steps build on each other: backslashes become slashes first, so the later tests look for
    // one separator only, and a quote at either end goes before the test for '~'. An empty text
    // stays empty instead of becoming the executable's folder.
    if (text.isEmpty())
        return text;

    String path = text.replaceChar('\\', '/');
    if (path.startsWithChar('"') || path.startsWithChar('\''))
        path = path.substring(1);
    if (path.endsWithChar('"') || path.endsWithChar('\''))
        path = path.withoutLastChars(1);

    if (path.startsWithChar('~'))
    {
        if (path.length() == 1 || path[1] == '/')
        {
            path = getUserHomeDirectoryPath() + path.substring(1);
        }
        else
        {
            // In "~name/x" the name runs to the first slash or to the end. If no home is found for
            // it, the text keeps its '~'.
            int nameEnd = path.indexOfChar('/');
            if (nameEnd < 0)
                nameEnd = path.length();
            std::string home;
            if (platform::posix::userHomeDirectory(std::string(path.substring(1, nameEnd).toCString()), home))
            {
                String h(home.c_str());
                while (h.length() > 1 && h.endsWithChar('/'))
                    h = h.withoutLastChars(1);
                path = h + path.substring(nameEnd);
            }
        }
    }
    else if (!path.startsWithChar('/'))
    {
        // With the executable in "/opt/app/", "./docs/a.txt" becomes "/opt/app/docs/a.txt". A
        // leading "../" is not worked out here.
        while (path.startsWith("./"))
            path = path.substring(2);
        path = getExecutableDirectory() + path;
    }

    // Trailing slashes go, so that a folder has the same text with or without them: "/tmp/" gives
    // "/tmp". The root "/" gives an empty string.
    int end = path.length();
    while (end > 0 && path[end - 1] == '/')
        --end;
    return end == path.length() ? path : path.substring(0, end);
}

//==============================================================================
String File::getParentDirectoryPath() const
{
    // "/a/b" gives "/a", "/a" gives the empty root, and the root gives itself. Callers that climb,
    // such as create() and hasWriteAccess(), stop when the parent equals the file.
    const int slash = fullPath.lastIndexOfChar('/');
    if (slash < 0)
        return fullPath;
    if (slash == 0)
        return String();
    return fullPath.substring(0, slash);
}

File File::getParentDirectory() const { return File(getParentDirectoryPath()); }

String File::getFileName() const { return fullPath.substring(fullPath.lastIndexOfChar('/') + 1); }

String File::getFileNameWithoutExtension() const
{
    const int nameStart = fullPath.lastIndexOfChar('/') + 1;
    const int dot = fullPath.lastIndexOfChar('.');
    // A dot in a folder name is not the file's extension.
    if (dot >= nameStart)
        return fullPath.substring(nameStart, dot);
    return fullPath.substring(nameStart);
}

String File::getFileExtension() const
{
    if (isDirectory())
        return String();
    // Only the last dot counts: "/x/b.tar.gz" gives ".gz". It must lie behind the last slash, so
    // "/x.y/b" has no extension.
    const int dot = fullPath.lastIndexOfChar('.');
    if (dot > fullPath.lastIndexOfChar('/'))
        return fullPath.substring(dot);
    return String();
}

bool File::hasFileExtension(const String& ext) const
{
    // An empty ext asks whether the name has no dot at all.
    if (ext.isEmpty())
        return fullPath.lastIndexOfChar('.') <= fullPath.lastIndexOfChar('/');

    if (!fullPath.endsWithIgnoreCase(ext))
        return false;
    if (ext.startsWithChar('.'))
        return true;
    // Without a leading dot in ext, the character before the match must be one. For
    // "/a/readme.TXT" and "txt", before is 13 - 3 - 1 = 9, the index of the dot; "/a/mytxt" is
    // refused.
    const int before = fullPath.length() - ext.length() - 1;
    return before >= 0 && fullPath[before] == '.';
}

File File::withFileExtension(const String& ext) const
{
    String name = getFileName();
    const int dot = name.lastIndexOfChar('.');
    // An empty ext just removes the old one, and "mp3" and ".mp3" both turn "song.wav" into
    // "song.mp3".
    if (dot >= 0)
        name = name.substring(0, dot);
    if (ext.isNotEmpty() && !ext.startsWithChar('.'))
        name += ".";
    name += ext;

    // Built directly: a name starting with '~' is not a home directory here.
    const int slash = fullPath.lastIndexOfChar('/');
    if (slash < 0)
        return File(name);
    return File(fullPath.substring(0, slash + 1) + name, Unparsed {});
}

File File::getChildFile(const String& relativePath) const
{
    if (relativePath.startsWithChar('/') || relativePath.startsWithChar('\\') || relativePath.startsWithChar('~'))
        return File(relativePath);

    String base = fullPath;
    String rest = relativePath;
    // Only leading "../" and "./" parts are worked out here: "/a/b" with "../c" gives "/a/c".
    // Steps above the root stay at the root, and a name such as ".hidden" falls straight through.
    if (rest.startsWithChar('.'))
    {
        rest = rest.replaceChar('\\', '/').trimStart();
        for (;;)
        {
            if (rest.startsWith("../"))
            {
                const int slash = base.lastIndexOfChar('/');
                if (slash == 0)
                    base = String();
                else if (slash > 0)
                    base = base.substring(0, slash);
                rest = rest.substring(3);
            }
            else if (rest.startsWith("./"))
            {
                rest = rest.substring(2);
            }
            else
            {
                break;
            }
        }
    }
    return File(withTrailingSlash(base) + rest);
}

File File::getSiblingFile(const String& name) const { return getParentDirectory().getChildFile(name); }

String File::getRelativePathFrom(const File& dir) const
{
    String path = fullPath;
    String base = dir.existsAsFile() ? dir.getParentDirectoryPath() : dir.fullPath;
    base = withTrailingSlash(base);

    int common = 0;
    const int limit = std::min(path.length(), base.length());
    while (common < limit && path[common] == base[common])
        ++common;
    // Goes back to a whole folder name. "/a/bc/x" and "/a/bd/" share "/a/b", which is cut to
    // "/a/"; the rests "bc/x" and "bd/" then give "../bc/x".
    while (common > 0 && path[common - 1] != '/')
        --common;
    if (common == 0)
        return path;

    path = path.substring(common);
    base = base.substring(common);

    String result;
    int start = 0;
    while (start < base.length())
    {
        int slash = base.indexOfChar(start, '/');
        if (slash < 0)
            slash = base.length();
        if (slash > start)
            result += "../";
        start = slash + 1;
    }
    return result + path;
}

bool File::isAChildOf(const File& potentialParent) const
{
    const String parent = getParentDirectoryPath();
    if (parent == potentialParent.fullPath)
        return true;
    // Stops the climb at the root, whose parent is itself, or as soon as the path sought is as
    // long as the parent's, since an ancestor's path is shorter.
    if (parent == fullPath || potentialParent.fullPath.length() >= parent.length())
        return false;
    return getParentDirectory().isAChildOf(potentialParent);
}

//==============================================================================
bool File::exists() const { return nativeExists(fullPath, false); }

bool File::existsAsFile() const { return exists() && !isDirectory(); }

bool File::isDirectory() const { return nativeIsDirectory(fullPath); }

bool File::hasWriteAccess() const
{
    if (exists())
        return nativeHasWriteAccess(fullPath);
    if (isDirectory())
        return false;
    // For something that does not exist yet, the nearest existing ancestor answers, as the missing
    // folders would have to be made there.
    const File parent = getParentDirectory();
    return parent != *this && parent.hasWriteAccess();
}

int64 File::getSize() const { return nativeGetFileSize(fullPath); }

Time File::getLastModificationTime() const
{
    int64 m = 0, a = 0, c = 0;
    nativeGetFileTimes(fullPath, m, a, c);
    return Time(m);
}

Time File::getLastAccessTime() const
{
    int64 m = 0, a = 0, c = 0;
    nativeGetFileTimes(fullPath, m, a, c);
    return Time(a);
}

Time File::getCreationTime() const
{
    int64 m = 0, a = 0, c = 0;
    nativeGetFileTimes(fullPath, m, a, c);
    return Time(c);
}

bool File::setLastModificationTime(const Time& t) const
{
    return nativeSetFileTimes(fullPath, t.toMilliseconds(), 0, 0);
}

bool File::setLastAccessTime(const Time& t) const { return nativeSetFileTimes(fullPath, 0, t.toMilliseconds(), 0); }

bool File::setCreationTime(const Time& t) const { return nativeSetFileTimes(fullPath, 0, 0, t.toMilliseconds()); }

int File::countChildFiles(bool findDirectories, const String& wildcard) const
{
    if (!isDirectory())
        return 0;

    int count = 0;
    String name;
    bool isDir = false;
    // A null iterator leaves the count at 0. Otherwise the first entry is already in name and
    // isDir, which is why the loop tests at its end.
    if (NativeDirectoryIterator* it = nativeFindFirstFile(fullPath, wildcard, name, isDir))
    {
        do
        {
            if (isDir == findDirectories && !isOnlyDots(name))
                ++count;
        } while (nativeFindNextFile(it, name, isDir));
        nativeFindClose(it);
    }
    return count;
}

int File::findChildFiles(OwningArray<File>& results, bool findDirectories, bool searchRecursively,
                         const String& wildcard) const
{
    // One set serves the whole recursion. It travels as void*, so it must stay of exactly the type
    // that findChildFilesInternal() casts it back to.
    std::set<std::pair<uint64, uint64>> visited;
    return findChildFilesInternal(results, findDirectories, searchRecursively, wildcard, &visited);
}

namespace
{

/** Appends this directory's own matching entries; answers how many. */
int listChildFiles(const String& directory, OwningArray<File>& results, bool findDirectories, const String& wildcard,
                   File (*make)(const String&))
{
    const String folder = withTrailingSlash(directory);
    int count = 0;
    String name;
    bool isDir = false;
    if (NativeDirectoryIterator* it = nativeFindFirstFile(directory, wildcard, name, isDir))
    {
        do
        {
            if (isDir == findDirectories && !isOnlyDots(name))
            {
                results.add(new File(make(folder + name)));
                ++count;
            }
        } while (nativeFindNextFile(it, name, isDir));
        nativeFindClose(it);
    }
    return count;
}

} // namespace

int File::findChildFilesInternal(OwningArray<File>& results, bool findDirectories, bool searchRecursively,
                                 const String& wildcard, void* visitedSet) const
{
    if (!isDirectory())
        return 0;

    // Names from disk are kept unparsed, as parsing would change a backslash or an end quote that
    // belongs to the name.
    const auto make = [](const String& path) { return File(path, Unparsed {}); };
    int count = listChildFiles(fullPath, results, findDirectories, wildcard, make);
    if (!searchRecursively)
        return count;

    // The folders being searched, so that a link back up is not followed round.
    auto& visited = *static_cast<std::set<std::pair<uint64, uint64>>*>(visitedSet);
    uint64 device = 0, inode = 0;
    const bool known = platform::posix::fileIdentity(std::string(fullPath.toCString()), device, inode);
    if (known)
        visited.insert({ device, inode });

    OwningArray<File> subdirectories;
    // Lists folders with "*" rather than the caller's wildcard; otherwise a search for "*.wav"
    // would enter only folders whose names match it.
    listChildFiles(fullPath, subdirectories, true, "*", make);
    for (int i = 0; i < subdirectories.size(); ++i)
    {
        const File& sub = *subdirectories[i];
        uint64 subDevice = 0, subInode = 0;
        if (platform::posix::fileIdentity(std::string(sub.fullPath.toCString()), subDevice, subInode)
            && visited.count({ subDevice, subInode }) != 0)
            continue;
        count += sub.findChildFilesInternal(results, findDirectories, true, wildcard, visitedSet);
    }
    subdirectories.clear(true);

    // Taken out again on the way back, so the set holds just the folders above the one being
    // searched. A folder reached by two separate routes is searched on both, while a link inside
    // "/a/b" back to "/a" is not entered.
    if (known)
        visited.erase({ device, inode });
    return count;
}

String File::getVolumeLabel() const
{
    int serial = 0;
    return nativeGetVolumeLabel(fullPath, serial);
}

int File::getVolumeSerialNumber() const
{
    int serial = 0;
    nativeGetVolumeLabel(fullPath, serial);
    return serial;
}

uint32 File::getMacFileType() const { return nativeGetMacFileType(fullPath); }

bool File::openWithSystem(const String& parameters) const
{
    if (!exists())
        return false;
    return nativeOpenDocument(fullPath, parameters);
}

//==============================================================================
bool File::create() const
{
    if (exists())
        return true;
    const File parent = getParentDirectory();
    if (parent != *this && !parent.createDirectory())
        return false;
    NativeFileHandle handle = nativeFileOpen(fullPath, true);
    if (handle == nullptr)
        return false;
    return nativeFileClose(handle);
}

bool File::createDirectory() const
{
    if (isDirectory())
        return true;
    // Climbs until a folder exists, then creates the missing ones from the top down.
    const File parent = getParentDirectory();
    if (parent != *this && !parent.createDirectory())
        return false;

    String path = fullPath;
    while (path.endsWithChar('/'))
        path = path.withoutLastChars(1);
    nativeCreateDirectory(path);
    // The disk decides, not the result of the call, so a folder made by another process in the
    // meantime is a success too.
    return isDirectory();
}

bool File::deleteFile() const
{
    if (!exists())
        return true;
    return nativeDeleteFile(fullPath);
}

bool File::applyToTree(bool (*operation)(const File&, bool), bool argument) const
{
    // Visits the contents before the folder itself, so that deleteRecursively() comes to a folder
    // after its entries. The entries are collected and the iterator closed before the operation
    // changes anything.
    bool ok = true;
    // A link is an entry of its own: it is never descended into.
    if (nativeIsDirectory(fullPath) && !nativeIsSymbolicLink(fullPath))
    {
        OwningArray<File> children;
        String name;
        bool isDir = false, isLink = false;
        OwningArray<File> files;
        const String folder = withTrailingSlash(fullPath);
        if (NativeDirectoryIterator* it = nativeFindFirstFile(fullPath, "*", name, isDir, &isLink))
        {
            do
            {
                // In a do loop, continue goes on to the condition, so the next entry is still
                // fetched.
                if (isOnlyDots(name))
                    continue;
                if (isDir && !isLink)
                    children.add(new File(folder + name, Unparsed {}));
                else
                    files.add(new File(folder + name, Unparsed {}));
            } while (nativeFindNextFile(it, name, isDir, &isLink));
            nativeFindClose(it);
        }
        for (int i = 0; i < files.size(); ++i)
            children.add(files[i]);
        // children holds the same pointers now and deletes them later.
        files.clear(false);

        // Runs backwards, so files come before folders. The call stands to the left of ok, so one
        // failure does not keep the rest from being tried.
        for (int i = children.size(); --i >= 0;)
            ok = children[i]->applyToTree(operation, argument) && ok;
        children.clear(true);
    }
    return operation(*this, argument) && ok;
}

bool File::deleteRecursively() const
{
    return applyToTree([](const File& f, bool) { return f.deleteFile(); }, false);
}

bool File::setReadOnly(bool readOnly, bool recursive) const
{
    if (!recursive)
        return nativeSetFileReadOnly(fullPath, readOnly);
    return applyToTree([](const File& f, bool ro) { return nativeSetFileReadOnly(f.fullPath, ro); }, readOnly);
}

bool File::moveFileTo(const File& target) const
{
    if (target.fullPath == fullPath)
        return true;
    if (!exists())
        return false;

    // The move replaces the target in one step; only a folder moved onto a
    // file needs the file out of the way first.
    if (isDirectory() && !nativeIsSymbolicLink(fullPath) && target.existsAsFile()
        && !nativeIsSameFile(fullPath, target.fullPath) && !target.deleteFile())
        return false;
    return nativeMoveFile(fullPath, target.fullPath);
}

bool File::copyFileTo(const File& target) const
{
    // Copying a path to itself succeeds without touching the file, and even without checking that
    // it exists.
    if (target.fullPath == fullPath)
        return true;
    return nativeCopyFile(fullPath, target.fullPath);
}

bool File::readAsData(MemoryBlock& result) const
{
    if (!existsAsFile())
        return false;
    const int64 size = getSize();
    // Keeps oldSize + size within an int, as the data is added behind what result already holds.
    if (size < 0 || size > INT_MAX - result.getSize())
        return false;

    NativeFileHandle handle = nativeFileOpen(fullPath, false);
    if (handle == nullptr)
        return false;

    const int oldSize = result.getSize();
    result.setSize(oldSize + static_cast<int>(size), false);
    int64 total = 0;
    while (total < size)
    {
        const int chunk = static_cast<int>(std::min<int64>(size - total, 1 << 20));
        const int got = nativeFileRead(handle, static_cast<char*>(result.getData()) + oldSize + total, chunk);
        if (got <= 0)
            break;
        total += got;
    }
    nativeFileClose(handle);
    // Cuts off what was never filled. With 10 bytes in result and a file of 100 whose reading
    // stops after 60, 70 bytes remain and the answer is false.
    result.setSize(oldSize + static_cast<int>(total), false);
    return total == size;
}

String File::readAsString() const
{
    // Missing, empty and incompletely read files all give an empty string; only the last kind is
    // logged.
    MemoryBlock data;
    if (!existsAsFile())
        return String();
    // Part of a document is never handed on as if it were all of it: a caller
    // could parse it and save it back over the whole.
    if (!readAsData(data))
    {
        Logger::writeToLog("!couldn't read the whole of " + fullPath);
        return String();
    }
    return String::fromRawBytes(data.getData(), data.getSize());
}

std::unique_ptr<FileInputStream> File::createInputStream() const
{
    if (!existsAsFile())
        return nullptr;
    auto stream = std::make_unique<FileInputStream>(*this);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}

std::unique_ptr<FileOutputStream> File::createOutputStream(int bufferSize) const
{
    auto stream = std::make_unique<FileOutputStream>(*this, bufferSize);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}

bool File::appendData(const void* data, int64 numBytes) const
{
    if (numBytes < 1)
        return true;
    if (data == nullptr)
        return false;

    NativeFileHandle handle = nativeFileOpen(fullPath, true);
    if (handle == nullptr)
        return false;

    bool ok = true;
    auto* p = static_cast<const char*>(data);
    while (ok && numBytes > 0)
    {
        // The chunk is an int, so larger data goes out in parts: 1610612736 bytes become
        // 1073741824 and then 536870912.
        const int chunk = static_cast<int>(std::min<int64>(numBytes, 1 << 30));
        ok = nativeFileWrite(handle, p, chunk) == chunk;
        p += chunk;
        numBytes -= chunk;
    }
    // Flush and close stand to the left of ok, so both run even after a failed write and the
    // handle is not left open.
    ok = nativeFileFlush(handle) && ok;
    return nativeFileClose(handle) && ok;
}

bool File::appendText(const String& text, bool asUnicode, bool writeUnicodeHeaderBytes) const
{
    // The text is encoded in memory first; if that fails, the file is not touched.
    MemoryOutputStream out;
    if (!out.writeText(text, asUnicode, writeUnicodeHeaderBytes))
        return false;
    return appendData(out.getData(), out.getDataSize());
}

bool File::printf(const char* format, ...) const
{
    String text;
    va_list args;
    va_start(args, format);
    text.setFormattedV(format, args);
    va_end(args);
    return appendData(text.toCString(), text.length());
}

bool File::replaceWithData(const void* data, int64 numBytes) const
{
    if (fullPath.isEmpty() || isDirectory())
        return false;
    return platform::posix::replaceFileContents(std::string(fullPath.toCString()), data, numBytes);
}

bool File::replaceWithText(const String& text, bool asUnicode, bool writeUnicodeHeaderBytes) const
{
    MemoryOutputStream out;
    if (!out.writeText(text, asUnicode, writeUnicodeHeaderBytes))
        return false;
    return replaceWithData(out.getData(), out.getDataSize());
}

File File::makeUniqueChildFile(const String& prefixIn, const String& suffix, bool putNumbersInBrackets) const
{
    // Gives the wanted name if it is free and otherwise counts up until one is: without brackets,
    // "song" and ".wav" give "song2.wav". Nothing is created, so the name is only known to be free
    // at the moment of the check.
    File f = getChildFile(prefixIn + suffix);
    if (!f.exists())
        return f;

    String prefix = prefixIn;
    int number = 2;
    bool brackets = putNumbersInBrackets;

    if (prefix.trim().endsWithChar(')'))
    {
        brackets = true;
        const int open = prefix.lastIndexOfChar('(');
        const int close = prefix.lastIndexOfChar(')');
        // Continues an existing number: "song (3)" gives number 4 and prefix "song ", so "song
        // (4)" is tried next. "a()" and a bare "(3)" keep their text and count from 2.
        if (open >= 1 && close > open + 1)
        {
            const String digits = prefix.substring(open + 1, close);
            // Nine digits at most, so that toInt() + 1 fits in an int: 999999999 becomes
            // 1000000000.
            if (digits.containsOnly("0123456789") && digits.length() <= 9)
            {
                number = digits.toInt() + 1;
                prefix = prefix.substring(0, open);
            }
        }
    }
    // Brackets keep the new number apart from a digit at the end: "take7" gives "take7(2)", not
    // "take72".
    if (prefix.isNotEmpty() && isDigitChar(prefix.lastChar()))
        brackets = true;

    do
    {
        String name = prefix;
        if (brackets)
            name << "(" << number << ")";
        else
            name << number;
        f = getChildFile(name + suffix);
        ++number;
    } while (f.exists());
    return f;
}

File File::makeUniqueSibling(bool putNumbersInBrackets) const
{
    if (!exists())
        return *this;
    return getParentDirectory().makeUniqueChildFile(getFileNameWithoutExtension(), getFileExtension(),
                                                    putNumbersInBrackets);
}

//==============================================================================
File File::getExecutableFile() { return File(nativeGetExecutablePath()); }

File File::getTemporaryDirectory() { return File(nativeGetTempDirectoryPath()); }

void File::findFileSystemRoots(OwningArray<File>& results)
{
    const StringArray roots = nativeGetFileSystemRoots();
    for (int i = 0; i < roots.size(); ++i)
        results.add(new File(roots[i]));
}

File File::createTempFile(const String& suffix)
{
    const File folder = getTemporaryDirectory();
    // A slash in the suffix could lead out of the temporary folder.
    if (!folder.isDirectory() || suffix.containsChar('/'))
        return nonexistent;

    for (int attempt = 0; attempt < 100000; ++attempt)
    {
        String name("temp");
        // The count starts at 0 in each process, so files left by another run can be in the way; a
        // clash moves on to the next number.
        name << temporaryFileCounter.fetch_add(1) << suffix;
        const File f(withTrailingSlash(folder.fullPath) + name, Unparsed {});
        if (nativeCreateNewFile(f.fullPath, true))
            return f;
        if (!f.exists())
            return nonexistent; // not a name clash: something else is wrong
    }
    return nonexistent;
}

namespace
{

// The pound sign is matched as a character, never as the byte 0xA3 alone:
// that byte ends many other UTF-8 letters (\xC3\xA3 is the a with tilde).
// A lone 0xA3 that starts no UTF-8 character is a Latin-1 pound sign.
constexpr uint32 poundSign = 0xa3;
// Slashes stay legal in a path, while makeLegalFileName() removes them too.
const char illegalPathChars[] = "\"#@,;:<>*^|?";
const char illegalFileChars[] = "\"#@,;:<>*^|?\\/";

String removeIllegalCharacters(const String& text, const char* illegalAscii)
{
    const char* chars = text.toCString();
    const int length = text.length();
    String kept;
    kept.reserve(length);
    uint32 character = 0;
    for (int i = 0, size = 0; i < length; i += size)
    {
        size = utf8::decode(chars, length, i, character);
        // Zero is kept out because strchr finds the terminator for it, and characters from 0x80 up
        // because strchr narrows its argument to a char: 0x122 would become 0x22, the double
        // quote.
        const bool illegal =
            character == poundSign
            || (character > 0 && character < 0x80 && std::strchr(illegalAscii, (int) character) != nullptr);
        if (!illegal)
            kept.append(chars + i, size);
    }
    return kept;
}

} // namespace

String File::makeLegalPathName(const String& text)
{
    String prefix;
    String rest = text;
    // A drive prefix such as "C:" is set aside, as its colon would be removed: "C:/a:b" gives
    // "C:/ab". The 1024 bytes are counted without it.
    if (text.length() >= 2 && text[1] == ':')
    {
        prefix = text.substring(0, 2);
        rest = text.substring(2);
    }
    return prefix + utf8::cutToBytes(removeIllegalCharacters(rest, illegalPathChars), 1024);
}

String File::makeLegalFileName(const String& text)
{
    String name = removeIllegalCharacters(text, illegalFileChars);
    const int maxLength = 128;
    if (name.length() <= maxLength)
        return name;

    const int dot = name.lastIndexOfChar('.');
    // An extension of at most 11 bytes, dot included, survives the cut. A name of 200 bytes ending
    // in ".wav" has its dot at 196, above 188, so 124 bytes and the 4 of ".wav" make 128.
    if (dot > std::max(name.length() - 12, 0))
    {
        const String ext = name.substring(dot);
        return utf8::cutToBytes(name, maxLength - ext.length()) + ext;
    }
    return utf8::cutToBytes(name, maxLength);
}

} // namespace VOKA
