#include "external/ExternalControllerManager.h"

#include <atomic>

using namespace VOKA;

namespace
{
std::atomic<ExternalControllerManager*> instance { nullptr };

std::mutex& creationLock()
{
    static std::mutex m;
    return m;
}
} // namespace

ExternalControllerManager* ExternalControllerManager::getInstance()
{
    if (auto* m = instance.load(std::memory_order_acquire))
        return m;

    std::lock_guard<std::mutex> guard(creationLock());
    if (instance.load(std::memory_order_relaxed) == nullptr)
        instance.store(new ExternalControllerManager(), std::memory_order_release);
    return instance.load(std::memory_order_relaxed);
}

ExternalControllerManager::~ExternalControllerManager()
{
    std::lock_guard<std::mutex> guard(creationLock());
    ExternalControllerManager* self = this;
    instance.compare_exchange_strong(self, nullptr);
}

void ExternalControllerManager::muteChanged(int trackIndex, bool mute) { keep("muteChanged", trackIndex, mute); }

void ExternalControllerManager::soloChanged(int trackIndex, bool solo) { keep("soloChanged", trackIndex, solo); }

void ExternalControllerManager::loopChanged(bool looping) { keep("loopChanged", -1, looping); }

void ExternalControllerManager::snapChanged(bool snapping) { keep("snapChanged", -1, snapping); }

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
