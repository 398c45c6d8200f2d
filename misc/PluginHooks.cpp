#include "misc/PluginHooks.h"

#include <atomic>

namespace
{
std::atomic<int> closeRequests { 0 };
}

bool startReWire() { return true; }

bool shutDownReWire() { return true; }

void startPluginCloseTimer() { ++closeRequests; }

void closeUnusedPluginsNow() { ++closeRequests; }

int getNumPluginCloseRequests() { return closeRequests.load(); }
