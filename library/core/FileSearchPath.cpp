/*
 * Keeps an ordered list of directory texts, split from one text at ';' or ',', and makes a File
 * from an entry only when one is needed. An entry may be empty, which stands for no file and is
 * passed over by searches. Order matters, since findChildFiles appends its results entry by entry.
 */
#include "library/core/FileSearchPath.h"

namespace VOKA
{

FileSearchPath::FileSearchPath() = default;

FileSearchPath::FileSearchPath(const String& text) { init(text); }

FileSearchPath::FileSearchPath(const FileSearchPath& other) = default;

FileSearchPath::~FileSearchPath() = default;

FileSearchPath& FileSearchPath::operator=(const FileSearchPath& other) = default;

FileSearchPath& FileSearchPath::operator=(const String& text)
{
    init(text);
    return *this;
}

void FileSearchPath::init(const String& text)
{
    directories.clear();
    directories.tokenise(text, ";,", "");
    directories.trimAll();
    directories.removeBlank(true);
}

String FileSearchPath::toString() const { return directories.join(";"); }

int FileSearchPath::getNumPaths() const { return directories.size(); }

File FileSearchPath::operator[](int index) const
{
    if (index < 0 || index >= directories.size() || directories[index].isEmpty())
        return File::nonexistent;
    return File(directories[index]);
}

// An index outside 0 to the size, such as -1, appends.
void FileSearchPath::add(const File& dir, int insertIndex)
{
    if (insertIndex < 0 || insertIndex > directories.size())
        directories.add(dir.fullPath);
    else
        directories.insert(insertIndex, dir.fullPath);
}

void FileSearchPath::addUnique(const File& dir)
{
    // Compares as Files, not as stored texts, so an entry "/a/" matches "/a".
    for (int i = 0; i < directories.size(); ++i)
        if ((*this)[i] == dir)
            return;
    add(dir, -1);
}

void FileSearchPath::remove(int index) { directories.remove(index); }

void FileSearchPath::addPath(const FileSearchPath& other)
{
    for (int i = 0; i < other.getNumPaths(); ++i)
        addUnique(other[i]);
}

void FileSearchPath::removeRedundantPaths()
{
    // Runs from the end, so a removal shifts only entries already checked. With "/a" and "/a/b",
    // the second is removed and "/a" stays.
    for (int i = directories.size(); --i >= 0;)
    {
        const File f = (*this)[i];
        for (int j = directories.size(); --j >= 0;)
        {
            if (j != i && f.isAChildOf((*this)[j]))
            {
                directories.remove(i);
                // Index i now names another entry or none, so the inner search must stop here.
                break;
            }
        }
    }
}

void FileSearchPath::removeNonexistentPaths()
{
    // An empty entry goes without a directory test, because the empty path also names the root.
    for (int i = directories.size(); --i >= 0;)
        if (directories[i].isEmpty() || !File(directories[i]).isDirectory())
            directories.remove(i);
}

int FileSearchPath::findChildFiles(OwningArray<File>& results, bool findDirectories, bool searchRecursively,
                                   const String& wildcard) const
{
    int total = 0;
    for (int i = 0; i < directories.size(); ++i)
        if (directories[i].isNotEmpty()) // "no file" is not the root
            total += (*this)[i].findChildFiles(results, findDirectories, searchRecursively, wildcard);
    return total;
}

} // namespace VOKA
