#pragma once

#include "library/core/File.h"
#include "platform/launch/Launcher.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/** Runs the scanner child for a list of plug-in files on several threads at
    once, each file in a child of its own, handing out the files in list
    order. The scan walks the files in that same order and takes each run's
    result when it reaches it, so it finds what a one-at-a-time scan finds.

    The threads only run the children: what a child answered is read by the
    scan, on its own thread. */
class VSTParallelExaminer
{
public:
    using Run = std::function<platform::launch::CapturedRun(const VOKA::File&)>;

    /** Starts up to numThreads threads (at least one) over the files. */
    VSTParallelExaminer(std::vector<VOKA::File> files, int numThreads, Run run);
    /** Hands out no more files and waits for the children still running. */
    ~VSTParallelExaminer();

    bool contains(const VOKA::File& file) const;

    /** Waits until the file's child has ended and hands over its run; false
        for a file not in the list, or one already taken. */
    bool take(const VOKA::File& file, platform::launch::CapturedRun& result);

    /** Hands out no more files until resume(), and waits until no child of
        its own is running (each ends by itself or at its time-out). */
    void pauseAndWait();
    void resume();

    /** Two threads per core. */
    static int getDefaultNumThreads();

private:
    struct Entry
    {
        VOKA::File file;
        bool started = false, done = false, taken = false;
        platform::launch::CapturedRun run;
    };

    std::vector<Entry> entries;
    Run runChild;
    mutable std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;
    int running = 0;
    bool paused = false, stopping = false;
    std::vector<std::thread> threads;

    void work();
    int indexOf(const VOKA::File& file) const;

    VSTParallelExaminer(const VSTParallelExaminer&) = delete;
    VSTParallelExaminer& operator=(const VSTParallelExaminer&) = delete;
};
