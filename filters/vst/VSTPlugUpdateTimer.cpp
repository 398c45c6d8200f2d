/*
 * Turns bursts of display requests into one delayed refresh of the selected plug-in filters. Each
 * trigger restarts the single shared timer, whose tick stops it again, repaints the editors and
 * announces the change.
 */
#include "filters/vst/VSTPlugUpdateTimer.h"

#include "filters/vst/VSTPlugin.h"
#include "ui/MainWindow.h"

#include <mutex>

namespace
{
VSTPlugUpdateTimer* instance = nullptr;
// Set when the shared timer is deleted, so that a late trigger gets null instead of making a new
// one during shut-down.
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
    ++numRefreshes;
    stopTimer();
    // the selected plug-in filters show their plug-in's new values
    if (mainWindow == nullptr)
        return;
    const auto selected = mainWindow->getSelectedItems();
    for (auto* item : selected)
        if (auto* plugin = dynamic_cast<VSTPlugin*>(item))
        {
            plugin->repaintEditor();
            plugin->changed();
        }
}
