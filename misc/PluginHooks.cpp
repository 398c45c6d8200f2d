#include "misc/PluginHooks.h"

#include "filters/rewire/ReWireSystem.h"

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

void startPluginCloseTimer() { ++closeRequests; }

void closeUnusedPluginsNow() { ++closeRequests; }

int getNumPluginCloseRequests() { return closeRequests.load(); }
