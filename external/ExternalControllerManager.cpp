#include "external/ExternalControllerManager.h"

#include "misc/SingletonHolder.h"

#include <atomic>

using namespace VOKA;

namespace
{
SingletonHolder<ExternalControllerManager>& holder()
{
    static SingletonHolder<ExternalControllerManager> h;
    return h;
}
} // namespace

ExternalControllerManager* ExternalControllerManager::getInstance()
{
    return holder().get([] { return new ExternalControllerManager(); });
}

ExternalControllerManager::~ExternalControllerManager() { holder().forget(this); }

void ExternalControllerManager::muteChanged(int trackIndex, bool mute) { keep("muteChanged", trackIndex, mute); }

void ExternalControllerManager::soloChanged(int trackIndex, bool solo) { keep("soloChanged", trackIndex, solo); }

void ExternalControllerManager::loopChanged(bool looping) { keep("loopChanged", -1, looping); }

void ExternalControllerManager::snapChanged(bool snapping) { keep("snapChanged", -1, snapping); }

void ExternalControllerManager::clickChanged(bool clickOn) { keep("clickChanged", -1, clickOn); }

void ExternalControllerManager::refreshAll() { keep("refreshAll", -1, true); }

void ExternalControllerManager::keep(const char* operation, int trackIndex, bool value)
{
    std::lock_guard<std::mutex> guard(lock);
    if ((int) received.size() >= maxKeptNotifications)
        received.erase(received.begin());
    received.push_back(Notification { String(operation), trackIndex, value });
}

std::vector<ExternalControllerManager::Notification> ExternalControllerManager::getReceivedNotifications() const
{
    std::lock_guard<std::mutex> guard(lock);
    return received;
}

void ExternalControllerManager::clearReceivedNotifications()
{
    std::lock_guard<std::mutex> guard(lock);
    received.clear();
}
