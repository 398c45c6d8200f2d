#pragma once

#include "library/core/Array.h"
#include "library/core/File.h"

/** Orders files for loading a folder of library projects: plain files before
    folders, then by file name ignoring case, whatever folder each is in. */
class FilenameSorter : public VOKA::ElementComparator<VOKA::File*>
{
public:
    int compare(VOKA::File* a, VOKA::File* b) override;
};
