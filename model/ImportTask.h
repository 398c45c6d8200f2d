#pragma once

#include "misc/Task.h"
#include "model/Project.h"

/** Imports every file of a folder, optionally with its sub-folders, into a
    project; files of other kinds are passed over. The results list is the
    caller's and must outlive the task. */
class ImportTask : public Task
{
public:
    ImportTask(ProjectPtr project, const VOKA::File& folder, bool includeSubFolders,
               VOKA::RefCountedArray<MediaObject>& results);
    ~ImportTask() override;

    void run() override;
    float getProgress() override { return progress.load(); }

private:
    ProjectPtr project;
    std::atomic<float> progress { 0.0f };
    VOKA::File folder;
    bool includeSubFolders;
    VOKA::RefCountedArray<MediaObject>& results;
};
