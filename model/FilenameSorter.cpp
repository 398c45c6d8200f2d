/*
 * Settles a file against a folder by kind alone; names are compared only within one kind.
 */
#include "model/FilenameSorter.h"

#include <strings.h>

using namespace VOKA;

int FilenameSorter::compare(File* a, File* b)
{
    const bool aIsDir = a->isDirectory();
    const bool bIsDir = b->isDirectory();
    if (aIsDir != bIsDir)
        return aIsDir ? 1 : -1;

    return strcasecmp(a->getFileName().toCString(), b->getFileName().toCString());
}
