#pragma once

#include "library/core/File.h"
#include "library/core/OwningArray.h"
#include "misc/Task.h"

#include <atomic>

class SimpleFileArchive;

/** Unpacks every entry of an archive into one folder on the task thread.
    Stopped, it removes the files it wrote (never one it left in place); a
    failed entry ends it with the files written so far kept. */
class ExtractionTask : public Task
{
public:
    ExtractionTask(SimpleFileArchive& archive, const VOKA::File& destDir, bool* result, bool* cancelled,
                   bool askBeforeOverwriting, VOKA::OwningArray<VOKA::File>* extractedFiles);

    void run() override;
    float getProgress() override { return progress.load(); }

private:
    SimpleFileArchive* archive;
    VOKA::File destDir;
    bool* result;
    bool* cancelled;
    std::atomic<float> progress { 0.0f };
    bool askBeforeOverwriting;
    VOKA::OwningArray<VOKA::File>* extractedFiles;
};
