#include "filters/vst/VSTPlugUpdateTimer.h"

#include <mutex>

namespace
{
VSTPlugUpdateTimer* instance = nullptr;
bool deletedOnce = false;
} // namespace

VSTPlugUpdateTimer* VSTPlugUpdateTimer::getInstance()
{
    static std::mutex lock;
    if (instance != nullptr)
        return instance;
    const std::lock_guard<std::mutex> sl(lock);
    if (instance == nullptr && !deletedOnce)
        instance = new VSTPlugUpdateTimer();
    return instance;
}

VSTPlugUpdateTimer::~VSTPlugUpdateTimer()
{
    stopTimer();
    if (instance == this)
    {
        instance = nullptr;
        deletedOnce = true;
    }
}

void VSTPlugUpdateTimer::trigger()
{
    if (auto* t = getInstance())
        t->startTimer(100);
}

void VSTPlugUpdateTimer::timerTick()
{
    // the plug-in filter repaints its editor and property panel from here
    // once it exists
    ++numRefreshes;
    stopTimer();
}
