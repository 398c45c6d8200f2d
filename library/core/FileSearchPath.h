#pragma once

#include "library/core/File.h"
#include "library/core/StringArray.h"

namespace VOKA
{

/**
    A list of directories that the user edits as one line of text, e.g. the
    plug-in search folders. The entries stay as typed (trimmed) and become Files
    whenever they are used; an empty entry stands for the nonexistent file.

    Text form: the entries joined with ";". Reading splits at every ';' and ','
    (no quoting), trims the pieces and drops empty ones.
*/
class FileSearchPath
{
public:
    FileSearchPath();
    FileSearchPath(const String& text);
    FileSearchPath(const FileSearchPath& other);
    ~FileSearchPath();

    FileSearchPath& operator=(const FileSearchPath& other);
    FileSearchPath& operator=(const String& text);

    /** Clears the list and reads the text form. */
    void init(const String& text);

    String toString() const;

    int getNumPaths() const;

    /** The entry as a File; nonexistent for an empty entry or an index out of range. */
    File operator[](int index) const;

    /** Inserts dir at insertIndex; an index out of range (-1 too) appends. */
    void add(const File& dir, int insertIndex = -1);

    /** Appends dir unless an entry already gives an equal File. */
    void addUnique(const File& dir);

    void remove(int index);

    /** addUnique of each of other's entries, in order. */
    void addPath(const FileSearchPath& other);

    /** Drops every entry that lies inside another entry's directory. */
    void removeRedundantPaths();

    /** Drops every entry that is not an existing directory. */
    void removeNonexistentPaths();

    /** File::findChildFiles on each entry in order, into one results array;
        answers the total appended. */
    int findChildFiles(OwningArray<File>& results, bool findDirectories, bool searchRecursively,
                       const String& wildcard = "*") const;

private:
    StringArray directories;
};

} // namespace VOKA
