#pragma once

#include "library/core/RefCountedArray.h"
#include "misc/Task.h"
#include "model/MediaObject.h"

#include <atomic>

/** Makes local copies of the edit's compressed or slow-volume files before it
    plays. Runs on a task thread, so it shows nothing: it clears the caller's
    flag when it stops early, and notes a shortage of temporary space for the
    caller to report on the message thread. */
class CacheSlowFilesTask : public Task
{
public:
    CacheSlowFilesTask(const VOKA::RefCountedArray<MediaObject>& itemsToCache, int* resultFlag);
    ~CacheSlowFilesTask() override;

    void run() override;
    float getProgress() override { return progress.load(); }

    /** Set when the temporary drive was nearly full. */
    bool ranOutOfSpace() const noexcept { return outOfSpace.load(); }

    /** Below this many megabytes free on the temporary drive, caching stops. */
    static constexpr int minimumFreeMegabytes = 10;

private:
    VOKA::RefCountedArray<MediaObject> items;
    std::atomic<float> progress { 0.0f };
    int* result;
    std::atomic<bool> outOfSpace { false };
};
