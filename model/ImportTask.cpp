/*
 * Walks a folder and offers each file found to the project, appending the items that come back to
 * the caller's list. The constructor only stores its arguments; run does all the work.
 */
#include "model/ImportTask.h"

#include "library/core/RecursiveFileSearch.h"
#include "misc/Utilities.h"

using namespace VOKA;

ImportTask::ImportTask(ProjectPtr projectToFill, const File& folderToWalk, bool subFolders,
                       RefCountedArray<MediaObject>& resultList)
    : Task("importing material from '" + folderToWalk.fullPath + "'..."), project(projectToFill), folder(folderToWalk),
      includeSubFolders(subFolders), results(resultList)
{}

ImportTask::~ImportTask() = default;

void ImportTask::run()
{
    if (project == nullptr)
        return;

    prepareProcessingThread();

    // one batch: once a local copy was made, the rest follow without asking
    bool copyWithoutAsking = false;
    RecursiveFileSearch walk(folder, includeSubFolders, "*");
    // The stop request is checked between files, so items already imported stay in the results.
    while (!shouldStop() && walk.next())
    {
        File file(walk.getCurrentFile());
        setName("importing files in directory '" + file.getParentDirectory().fullPath + "'...");
        progress = walk.getEstimatedProgress();

        if (auto item = project->importFile(file, true, copyWithoutAsking, false))
            results.add(item.get());
    }
    // Also reached after a stop; without a project, progress stays at 0.
    progress = 1.0f;
}
