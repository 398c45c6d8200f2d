#include "filters/vst/VSTParallelExaminer.h"

#include <algorithm>

using namespace VOKA;

VSTParallelExaminer::VSTParallelExaminer(std::vector<File> files, int numThreads, Run run) : runChild(std::move(run))
{
    entries.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        entries[i].file = files[i];

    const int count = std::max(1, std::min(numThreads, (int) entries.size()));
    threads.reserve((size_t) count);
    for (int i = 0; i < count; ++i)
        threads.emplace_back([this] { work(); });
}

VSTParallelExaminer::~VSTParallelExaminer()
{
    {
        const std::lock_guard<std::mutex> sl(lock);
        stopping = true;
    }
    changed.notify_all();
    for (auto& t : threads)
        t.join();
}

int VSTParallelExaminer::getDefaultNumThreads()
{
    // A child spends most of its time starting and loading libraries, not on
    // a core (some 80 ms of CPU in 330 ms): two per core keep the cores busy.
    return 2 * (int) std::max(1u, std::thread::hardware_concurrency());
}

int VSTParallelExaminer::indexOf(const File& file) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].file == file)
            return (int) i;
    return -1;
}

bool VSTParallelExaminer::contains(const File& file) const { return indexOf(file) >= 0; }

void VSTParallelExaminer::work()
{
    std::unique_lock<std::mutex> sl(lock);
    for (;;)
    {
        changed.wait(sl, [this] { return stopping || !paused; });
        while (next < entries.size() && entries[next].started)
            ++next; // run by the scan itself while handing out was paused
        if (stopping || next >= entries.size())
            return;
        Entry& e = entries[next++];
        e.started = true;
        ++running;
        const File file = e.file;
        sl.unlock();
        auto result = runChild(file);
        sl.lock();
        e.run = std::move(result);
        e.done = true;
        --running;
        changed.notify_all();
    }
}

bool VSTParallelExaminer::take(const File& file, platform::launch::CapturedRun& result)
{
    const int index = indexOf(file);
    if (index < 0)
        return false;
    std::unique_lock<std::mutex> sl(lock);
    Entry& e = entries[(size_t) index];
    if (e.taken)
        return false;
    // a file not yet handed out while paused would never come: run it here
    if (paused && !e.started)
    {
        e.started = e.taken = true;
        sl.unlock();
        result = runChild(file);
        return true;
    }
    changed.wait(sl, [&] { return e.done; });
    e.taken = true;
    result = std::move(e.run);
    e.run = {};
    return true;
}

void VSTParallelExaminer::pauseAndWait()
{
    std::unique_lock<std::mutex> sl(lock);
    paused = true;
    changed.wait(sl, [this] { return running == 0; });
}

void VSTParallelExaminer::resume()
{
    {
        const std::lock_guard<std::mutex> sl(lock);
        paused = false;
    }
    changed.notify_all();
}
