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

    const std::string made = platform::posix::createSiblingTemporaryFile(resolved);
    if (!made.empty())
        temporary = File(String(made.c_str()));
}

TemporaryFile::~TemporaryFile() { deleteTemporaryFile(); }

bool TemporaryFile::failedToCreate() const noexcept { return temporary.fullPath.isEmpty(); }

bool TemporaryFile::overwriteTargetFileWithTemporary()
{
    if (failedToCreate())
        return false;
    if (!platform::posix::replaceFileWithTemporary(std::string(temporary.fullPath.toCString()),
                                                   std::string(target.fullPath.toCString())))
        return false;
    temporary = File::nonexistent; // it is the target now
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
    return true;
}

} // namespace VOKA
