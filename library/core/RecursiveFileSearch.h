#pragma once

#include "library/core/File.h"

#include <memory>

namespace VOKA
{

/**
    Walks a directory tree one matching file at a time, so that a background
    task can show progress and stop between files. All files of a directory
    come before any of its subdirectories' files; directories themselves are
    never returned. A directory reached again through a link while it is
    being searched is skipped.
*/
class RecursiveFileSearch
{
public:
    RecursiveFileSearch(const File& directory, bool isRecursive, const String& wildcard);
    ~RecursiveFileSearch();

    RecursiveFileSearch(const RecursiveFileSearch&) = delete;
    RecursiveFileSearch& operator=(const RecursiveFileSearch&) = delete;

    /** Moves to the next matching file; false when none is left. */
    bool next();

    /** The file reached by the last next(); nonexistent before the first. */
    File getCurrentFile() const;

    /** From 0 to 1: how far the search has got. */
    float getEstimatedProgress() const;

private:
    RecursiveFileSearch(const File& directory, const String& wildcard, const RecursiveFileSearch* parent);
    bool isBeingSearched(const File& directory) const;

    OwningArray<File> files; // this directory's matching files, then its subdirectories
    String wildcard;
    int index = -1;
    std::unique_ptr<RecursiveFileSearch> subSearch;

    const RecursiveFileSearch* parent = nullptr;
    uint64 device = 0, inode = 0;
    bool identityKnown = false;
};

} // namespace VOKA
