#pragma once

#include "library/core/Array.h"
#include "library/core/String.h"
#include "misc/Task.h"
#include "model/MediaId.h"

#include <atomic>
#include <memory>

class SearchOperation;

/** Runs a keyword query over every loaded project of the active and library
    trees, skipping the excluded ones, on the main window's task thread. Each
    project's results go to the message thread, in project order, where they
    are appended to the media list under the title. */
class SearchTask : public Task
{
public:
    /** Takes the query. */
    SearchTask(SearchOperation* query, const VOKA::String& resultsTitle, const VOKA::Array<int>& excludedProjectIds);
    ~SearchTask() override;

    void run() override;
    float getProgress() override { return progress.load(); }

private:
    std::unique_ptr<SearchOperation> query;
    VOKA::String resultsTitle;
    std::atomic<float> progress { 0.0f };
    VOKA::Array<int> excludedProjectIds;
};
