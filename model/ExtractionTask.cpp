/*
 * Unpacks an archive entry by entry and reports through the caller's pointers: *result is set only
 * after the last entry and *cancelled only on a stop, so both need a value beforehand.
 */
#include "model/ExtractionTask.h"

#include "model/SimpleFileArchive.h"

using namespace VOKA;

ExtractionTask::ExtractionTask(SimpleFileArchive& a, const File& dir, bool* r, bool* c, bool ask,
                               OwningArray<File>* files)
    : Task("unpacking archive..."), archive(&a), destDir(dir), result(r), cancelled(c), askBeforeOverwriting(ask),
      extractedFiles(files)
{}

void ExtractionTask::run()
{
    if (!destDir.createDirectory())
        return;

    // Borrowed pointers: the File objects are those added to extractedFiles, which must keep them
    // until run() ends.
    Array<File*> written;
    const int numEntries = archive->getNumEntries();
    for (int i = 0; i < numEntries; ++i)
    {
        if (shouldStop())
        {
            *cancelled = true;
            for (int j = written.size(); --j >= 0;)
                (void) written[j]->deleteFile();
            return; // a stopped extraction is no success
        }

        progress = (float) i / (float) numEntries;
        File file;
        bool wroteIt = false;
        // A failed entry leaves *result and *cancelled untouched, which tells it from a stop.
        if (!archive->extractEntry(i, destDir, file, askBeforeOverwriting, &wroteIt))
            return;

        if (file.existsAsFile() && extractedFiles != nullptr)
        {
            auto* copy = new File(file);
            extractedFiles->add(copy);
            if (wroteIt)
                written.add(copy);
        }
    }
    *result = true;
}
