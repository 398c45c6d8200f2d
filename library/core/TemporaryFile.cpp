#include "library/core/TemporaryFile.h"

#include "library/native/NativeFileSystem.h"
#include "platform/posix/FileCalls.h"

namespace VOKA
{

TemporaryFile::TemporaryFile(const File& targetFile) : target(targetFile), temporary(File::nonexistent)
{
    if (target.fullPath.isEmpty() || target.isDirectory())
        return;

    const std::string resolved = platform::posix::resolveReplacementTarget(std::string(target.fullPath.toCString()));
    target = File(String(resolved.c_str()));

    // The handle stays open, and the file locked, until the save is over, so
    // a clean-up of stale temporary files never takes this one.
    std::string made;
    lockHandle = platform::posix::createSiblingTemporaryFile(resolved, made);
    if (lockHandle >= 0)
        temporary = File(String(made.c_str()));
}

TemporaryFile::~TemporaryFile()
{
    deleteTemporaryFile();
    releaseLock();
}

void TemporaryFile::releaseLock() noexcept
{
    platform::posix::closeTemporaryFileHandle(lockHandle);
    lockHandle = -1;
}

int TemporaryFile::removeStaleTemporaryFiles(const File& target)
{
    if (target.fullPath.isEmpty())
        return 0;
    return platform::posix::removeStaleTemporaryFiles(
        platform::posix::resolveReplacementTarget(std::string(target.fullPath.toCString())));
}

int TemporaryFile::removeStaleTemporaryFilesIn(const File& folder)
{
    if (folder.fullPath.isEmpty() || !folder.isDirectory())
        return 0;
    return platform::posix::removeStaleTemporaryFiles(std::string(folder.fullPath.toCString()), true);
}

bool TemporaryFile::failedToCreate() const noexcept { return temporary.fullPath.isEmpty(); }

bool TemporaryFile::overwriteTargetFileWithTemporary()
{
    if (failedToCreate())
        return false;
    if (!platform::posix::replaceFileWithTemporary(std::string(temporary.fullPath.toCString()),
                                                   std::string(target.fullPath.toCString())))
        return false;
    temporary = File::nonexistent; // it is the target now
    releaseLock();
    return true;
}

bool TemporaryFile::deleteTemporaryFile()
{
    if (failedToCreate())
        return true;
    // Only a plain file is removed: the name was ours, but never remove what took its place.
    if (nativeIsSymbolicLink(temporary.fullPath) || nativeIsDirectory(temporary.fullPath)
        || !nativeDeleteFile(temporary.fullPath))
        return !temporary.exists();
    temporary = File::nonexistent;
    releaseLock();
    return true;
}

} // namespace VOKA
