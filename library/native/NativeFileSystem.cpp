/*
 * Implements the library's file functions by converting String arguments to std::string and
 * handing them to the platform's POSIX file calls. The logic kept here combines their answers,
 * translates results into the library's conventions and decides what may be opened or started. The
 * executable path is shared state: File::setExecutablePath() stores it and
 * nativeGetExecutablePath() reads it, both under one lock. Directory listings run through a
 * heap-allocated iterator that the find functions create, advance and delete.
 */
#include "library/native/NativeFileSystem.h"

#include "library/core/File.h"
#include "library/core/StringArray.h"
#include "platform/launch/Launcher.h"
#include "platform/posix/FileCalls.h"

#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace VOKA
{

namespace fs = platform::posix;

namespace
{

std::string toStd(const String& text) { return std::string(text.toCString()); }

String fromStd(const std::string& text) { return String(text.c_str()); }

// Guards storedExecutablePath, a String that one thread could otherwise replace while another is
// copying it.
std::mutex executablePathLock;
String storedExecutablePath;

} // namespace

//==============================================================================
bool nativeIsDirectory(const String& path) { return fs::isDirectory(toStd(path)); }

bool nativeExists(const String& path, bool mustNotBeDirectory)
{
    const std::string p = toStd(path);
    return fs::exists(p) && !(mustNotBeDirectory && fs::isDirectory(p));
}

bool nativeIsSymbolicLink(const String& path) { return fs::isSymbolicLink(toStd(path)); }

bool nativeIsSameFile(const String& a, const String& b) { return fs::isSameFile(toStd(a), toStd(b)); }

int64 nativeGetFileSize(const String& path) { return fs::fileSize(toStd(path)); }

int nativeGetFileTimes(const String& path, int64& modification, int64& access, int64& creation)
{
    fs::FileTimes times;
    const bool ok = fs::getFileTimes(toStd(path), times);
    // Written on failure too, so the caller's variables do not keep stale values; only the return
    // value tells whether the times mean anything.
    modification = times.modificationMs;
    access = times.accessMs;
    creation = times.creationMs;
    return ok ? 0 : -1;
}

bool nativeSetFileTimes(const String& path, int64 modification, int64 access, int64 creation)
{
    // Modification and access times are applied first, so a request that also names a creation
    // time can change those two and still answer false.
    if (!fs::setFileTimes(toStd(path), modification, access))
        return false;
    return creation == 0; // the creation time is the file system's own
}

bool nativeHasWriteAccess(const String& path) { return fs::hasWriteAccess(toStd(path)); }

bool nativeSetFileReadOnly(const String& path, bool readOnly) { return fs::setReadOnly(toStd(path), readOnly); }

bool nativeDeleteFile(const String& path) { return fs::deleteEntry(toStd(path)); }

bool nativeCopyFile(const String& source, const String& target)
{
    // The source is checked before anything is created, so a missing source or a directory leaves
    // no new folders behind at the target.
    if (!nativeExists(source, true) || !File(target).getParentDirectory().createDirectory())
        return false;
    return fs::copyFile(toStd(source), toStd(target));
}

bool nativeMoveFile(const String& source, const String& target) { return fs::moveFile(toStd(source), toStd(target)); }

int nativeCreateDirectory(const String& path) { return fs::createDirectory(toStd(path)) ? 0 : -1; }

bool nativeCreateNewFile(const String& path, bool privateToUser)
{
    // Octal permission bits: 0600 gives reading and writing to the owner alone, 0666 asks for both
    // for everyone.
    return fs::createNewFile(toStd(path), privateToUser ? 0600u : 0666u);
}

StringArray nativeGetFileSystemRoots()
{
    StringArray roots;
    roots.add("/");
    return roots;
}

String nativeGetVolumeLabel(const String&, int& serialNumber)
{
    serialNumber = 0;
    return String();
}

//==============================================================================
NativeFileHandle nativeFileOpen(const String& path, bool forWriting)
{
    const std::string p = toStd(path);
    return forWriting ? fs::openFileForWriting(p) : fs::openFileForReading(p);
}

bool nativeFileClose(NativeFileHandle handle) { return fs::closeFile(handle); }

int nativeFileRead(NativeFileHandle handle, void* buffer, int count) { return fs::readFile(handle, buffer, count); }

int nativeFileWrite(NativeFileHandle handle, const void* buffer, int count)
{
    return fs::writeFile(handle, buffer, count);
}

int64 nativeFileSetPosition(NativeFileHandle handle, int64 position) { return fs::setFilePosition(handle, position); }

int64 nativeFileGetPosition(NativeFileHandle handle) { return fs::getFilePosition(handle); }

bool nativeFileFlush(NativeFileHandle handle) { return fs::flushFile(handle); }

bool nativeFileSync(NativeFileHandle handle) { return fs::syncFile(handle); }

//==============================================================================
struct NativeDirectoryIterator
{
    NativeDirectoryIterator(const String& directory, const String& wildcard) : lister(toStd(directory), toStd(wildcard))
    {}

    fs::DirectoryLister lister;
};

namespace
{

bool nextEntry(NativeDirectoryIterator& iterator, String& name, bool& isDirectory, bool* isLink)
{
    // Read into locals first, so that at the end of the listing the caller's name and flags keep
    // their last values.
    std::string entry;
    bool dir = false;
    bool link = false;
    if (!iterator.lister.next(entry, dir, link))
        return false;
    name = fromStd(entry);
    isDirectory = dir;
    if (isLink != nullptr)
        *isLink = link;
    return true;
}

} // namespace

NativeDirectoryIterator* nativeFindFirstFile(const String& directory, const String& wildcard, String& name,
                                             bool& isDirectory, bool* isLink)
{
    name = String();
    isDirectory = false;
    if (isLink != nullptr)
        *isLink = false;

    auto* iterator = new NativeDirectoryIterator(directory, wildcard);
    // A listing that did not open or has no match is deleted here, so a null result needs no
    // nativeFindClose(). A non-null one has already delivered its first entry in name.
    if (iterator->lister.isOpen() && nextEntry(*iterator, name, isDirectory, isLink))
        return iterator;
    delete iterator;
    return nullptr;
}

bool nativeFindNextFile(NativeDirectoryIterator* iterator, String& name, bool& isDirectory, bool* isLink)
{
    return iterator != nullptr && nextEntry(*iterator, name, isDirectory, isLink);
}

void nativeFindClose(NativeDirectoryIterator* iterator) { delete iterator; }

//==============================================================================
String nativeGetDocumentsPath() { return File::getUserHomeDirectoryPath() + "/Documents"; }

String nativeGetLibraryPath() { return File::getUserHomeDirectoryPath() + "/Library"; }

String nativeGetTempDirectoryPath()
{
    const std::string folder = fs::privateTemporaryDirectory();
    if (!folder.empty())
        return fromStd(folder);
    return fromStd(fs::currentWorkingDirectory());
}

namespace
{

/** The running program as the kernel knows it; "" when it cannot tell. */
String runningExecutable()
{
    std::vector<char> buffer(4096);
    // readlink() adds no terminating zero, so the text is built from the count it returns; a
    // failure gives -1 and therefore the empty string.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? String(buffer.data(), static_cast<int>(n)) : String();
}

} // namespace

String nativeGetExecutablePath()
{
    std::lock_guard<std::mutex> guard(executablePathLock);
    if (storedExecutablePath.isEmpty())
        return runningExecutable(); // not stored at start-up (a test, a tool)
    return storedExecutablePath;
}

void File::setExecutablePath(const String& argv0)
{
    String path = argv0;
    // An absolute argv0 is kept as given. Anything else, including a relative path such as
    // tools/app, is replaced by the kernel's answer. Only when there is none is it resolved
    // against the working directory, so that app started in /work becomes /work/app.
    if (!argv0.startsWithChar('/'))
    {
        // A bare name was found through PATH, not in the working directory.
        path = runningExecutable();
        if (path.isEmpty())
            path = getCurrentWorkingDirectory().getChildFile(argv0).fullPath;
    }
    std::lock_guard<std::mutex> guard(executablePathLock);
    storedExecutablePath = path;
}

String File::getUserHomeDirectoryPath() { return fromStd(fs::homeDirectory()); }

File File::getCurrentWorkingDirectory() { return File(fromStd(fs::currentWorkingDirectory())); }

bool File::setAsCurrentWorkingDirectory() const { return fs::changeWorkingDirectory(toStd(fullPath)); }

namespace
{

/** The file itself or, when missing, the nearest existing of its next five ancestors. */
File nearestExistingAncestor(const File& file)
{
    // With only /a existing, /a/b/c/d climbs three times and stops at /a. Free space and disk type
    // can thus be asked for a path that has yet to be created. When five steps find nothing, the
    // last ancestor reached is returned although it is missing.
    File f = file;
    for (int i = 0; i < 5 && !f.exists(); ++i)
        f = f.getParentDirectory();
    return f;
}

} // namespace

int64 File::getFreeSpace() const { return fs::freeSpace(toStd(nearestExistingAncestor(*this).fullPath)); }

bool File::isLocalDisk() const { return fs::isLocalFileSystem(toStd(nearestExistingAncestor(*this).fullPath)); }

//==============================================================================
namespace
{

bool isWebOrMailAddress(const String& text)
{
    return text.startsWithIgnoreCase("http:") || text.startsWithIgnoreCase("https:")
           || text.startsWithIgnoreCase("mailto:");
}

/** A scheme such as "file:" or "javascript:" before any '/'. */
bool looksLikeOtherAddress(const String& text)
{
    // In file:/x the colon at 4 comes before the slash at 5, so it counts as an address; /a:b and
    // a/b:c do not. A bare name such as notes:1 does count, so it needs a folder in front to be
    // opened as a file.
    const int colon = text.indexOfChar(':');
    const int slash = text.indexOfChar('/');
    return colon > 0 && (slash < 0 || colon < slash);
}

} // namespace

bool nativeOpenDocument(const String& path, const String& parameters)
{
    // Web and mail addresses must be recognised first, because the next test would refuse them for
    // their scheme.
    if (isWebOrMailAddress(path))
        return platform::launch::openWithDefaultApplication(toStd(path));
    if (path.isEmpty() || looksLikeOtherAddress(path))
        return false;

    const File file(path);
    if (!file.exists())
        return false;

    const bool isProgram = fs::isExecutableFile(toStd(file.fullPath));
    const bool isDesktopEntry = file.getFileName().endsWithIgnoreCase(".desktop");

    if (parameters.trim().isEmpty())
    {
        // A document or a folder; a program only runs when the user chose it
        // to run (with parameters), never because something named it.
        if (isProgram || isDesktopEntry)
            return false;
        return platform::launch::openWithDefaultApplication(toStd(file.fullPath));
    }

    // Reached only with parameters. A document cannot take them, so it is opened as if none had
    // been given, while folders and desktop entries are refused.
    if (!isProgram || isDesktopEntry)
    {
        if (file.isDirectory() || isDesktopEntry)
            return false; // no application folders here
        return platform::launch::openWithDefaultApplication(toStd(file.fullPath));
    }

    StringArray tokens;
    tokens.tokenise(parameters, true);
    std::vector<std::string> documents;
    for (int i = 0; i < tokens.size(); ++i)
    {
        // Words that name no existing file, such as options, are dropped. With nothing left the
        // program is still started, with an empty list.
        const File document(tokens[i]);
        if (document.exists())
            documents.push_back(toStd(document.fullPath));
    }
    return platform::launch::startProgram(toStd(file.fullPath), documents);
}

bool nativeOpenAddress(const String& text)
{
    // name@host becomes mailto:name@host, while a text that already has a colon is passed on
    // unchanged. The empty parameters keep this call out of the branch that starts programs.
    if (text.containsChar('@') && !text.containsChar(':'))
        return nativeOpenDocument("mailto:" + text, String());
    return nativeOpenDocument(text, String());
}

uint32 nativeGetMacFileType(const String&) { return 0; }

bool nativeHasBundleBit(const String&) { return false; }

} // namespace VOKA
