/*
 * Works through the items in order, bringing the local copy of each file up to date, and gives up
 * when asked to stop or when temporary space runs low.
 */
#include "model/CacheSlowFilesTask.h"

#include "misc/TempDirectory.h"
#include "wave/AudioFile.h"

using namespace VOKA;

CacheSlowFilesTask::CacheSlowFilesTask(const RefCountedArray<MediaObject>& itemsToCache, int* resultFlag)
    : Task("preparing to play compressed or networked files..."), items(itemsToCache), result(resultFlag)
{}

CacheSlowFilesTask::~CacheSlowFilesTask() = default;

void CacheSlowFilesTask::run()
{
    const int n = items.size();
    for (int i = 0; i < n; ++i)
    {
        // With four items this gives 0, 0.25, 0.5 and 0.75; 1 is stored only after a run that was
        // not cut short.
        progress.store((float) i / (float) n);

        if (shouldStop())
        {
            *result = 0;
            return;
        }

        AudioFile file(items[i]->getFile(), 0);
        file.updateLocalCopy();

        if (auto* temp = TempDirectory::getInstance(); temp != nullptr && temp->checkFreeSpace() < minimumFreeMegabytes)
        {
            outOfSpace.store(true);
            *result = 0;
            return;
        }
    }
    progress.store(1.0f);
}
