/*
 * Forwards the application's calls to the ReWire system and the plug-in manager, and adds one to a
 * shared atomic count on each call that asks for plug-ins to be closed.
 */
#include "misc/PluginHooks.h"

#include "filters/rewire/ReWireSystem.h"
#include "filters/vst/VSTPluginManager.h"

#include <atomic>

namespace
{
std::atomic<int> closeRequests { 0 };
}

bool startReWire()
{
    ReWireSystem::startReWire();
    return true;
}

bool shutDownReWire() { return ReWireSystem::shutDown(); }

void startPluginCloseTimer()
{
    ++closeRequests;
    if (auto* plugins = VSTPluginManager::getInstance())
        plugins->startCloseTimer(1);
}

void closeUnusedPluginsNow()
{
    // Counted before the manager is looked up, so a call that finds none still counts.
    ++closeRequests;
    // only a manager that exists can hold plug-in code
    if (auto* plugins = VSTPluginManager::getInstanceIfExists())
        plugins->closeUnusedPluginsNow();
}

int getNumPluginCloseRequests() { return closeRequests.load(); }
