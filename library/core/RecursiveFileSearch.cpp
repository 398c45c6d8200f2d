/*
 * Walks a directory tree step by step: each object lists one directory, and next passes control to
 * a child search when it meets a subdirectory. Children point back to their parents, and the
 * device and inode numbers along that chain keep links from leading the walk in circles.
 */
#include "library/core/RecursiveFileSearch.h"

#include "platform/posix/FileCalls.h"

namespace VOKA
{

RecursiveFileSearch::RecursiveFileSearch(const File& directory, bool isRecursive, const String& wildcardToUse)
    : wildcard(wildcardToUse)
{
    identityKnown = platform::posix::fileIdentity(std::string(directory.fullPath.toCString()), device, inode);
    directory.findChildFiles(files, false, false, wildcard);
    // The wildcard applies to files only; with "*.wav", a folder named "old" must still be
    // entered.
    if (isRecursive)
        directory.findChildFiles(files, true, false, "*");
}

RecursiveFileSearch::RecursiveFileSearch(const File& directory, const String& wildcardToUse,
                                         const RecursiveFileSearch* parentSearch)
    : RecursiveFileSearch(directory, true, wildcardToUse)
{
    parent = parentSearch;
}

RecursiveFileSearch::~RecursiveFileSearch()
{
    subSearch.reset();
    // The array's destructor frees only its storage, so the File objects are deleted here.
    files.clear(true);
}

bool RecursiveFileSearch::isBeingSearched(const File& directory) const
{
    uint64 d = 0, i = 0;
    if (!platform::posix::fileIdentity(std::string(directory.fullPath.toCString()), d, i))
        return false;
    for (const RecursiveFileSearch* s = this; s != nullptr; s = s->parent)
        if (s->identityKnown && s->device == d && s->inode == i)
            return true;
    return false;
}

bool RecursiveFileSearch::next()
{
    for (;;)
    {
        if (subSearch != nullptr)
        {
            if (subSearch->next())
                return true;
            subSearch.reset();
        }

        if (index >= files.size() - 1)
            return false;

        ++index;
        const File& entry = *files[index];
        if (!entry.isDirectory())
            return true;

        // For a skipped directory subSearch stays null, and the loop moves on to the next entry.
        if (!isBeingSearched(entry))
            subSearch.reset(new RecursiveFileSearch(entry, wildcard, this));
    }
}

File RecursiveFileSearch::getCurrentFile() const
{
    if (subSearch != nullptr)
        return subSearch->getCurrentFile();
    if (index >= 0 && index < files.size())
        return *files[index];
    return File::nonexistent;
}

float RecursiveFileSearch::getEstimatedProgress() const
{
    if (files.isEmpty())
        return 0.0f;
    // With 4 entries, index 2 and a child half done, this gives 2.5 / 4 = 0.625. The initial index
    // of -1 is clamped to 0.
    float done = static_cast<float>(index);
    if (subSearch != nullptr)
        done += subSearch->getEstimatedProgress();
    return jlimit(0.0f, 1.0f, done / static_cast<float>(files.size()));
}

} // namespace VOKA
