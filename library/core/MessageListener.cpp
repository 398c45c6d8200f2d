#include "library/core/MessageListener.h"

#include "library/core/MessageManager.h"

namespace VOKA
{

namespace
{
std::atomic<uint64> lastListenerSerial { 0 };

// What a listener holds once it is being deleted: a handle made from then on
// (by a callback its destructor makes) is born dead. Never freed.
MessageListener::LifeFlag* goneFlag()
{
    static auto* const flag = [] {
        auto* f = new MessageListener::LifeFlag();
        f->alive.store(false);
        return f;
    }();
    return flag;
}
} // namespace

MessageListener::MessageListener() : listenerSerial(++lastListenerSerial)
{
    // A listener made before the manager exists is never registered, so
    // nothing is ever delivered to it.
    if (auto* manager = MessageManager::getInstanceIfExists())
        manager->registerListener(this);
}

MessageListener::~MessageListener()
{
    markListenerGone();
    if (auto* manager = MessageManager::getInstanceIfExists())
        manager->deregisterListener(this);
}

bool MessageListener::postMessage(Message* message) const
{
    if (message == nullptr)
        return false;

    message->recipient = const_cast<MessageListener*>(this);
    message->recipientSerial = listenerSerial;
    if (auto* manager = MessageManager::getInstance())
        return manager->postMessageToQueue(message);

    delete message; // shut down already
    return false;
}

bool MessageListener::isValidMessageListener(const MessageListener* listener)
{
    auto* manager = MessageManager::getInstanceIfExists();
    return manager != nullptr && listener != nullptr && manager->isRegistered(listener);
}

void MessageListener::markListenerGone() noexcept
{
    auto* flag = lifeFlag.exchange(goneFlag());
    if (flag != nullptr && flag != goneFlag())
    {
        flag->alive.store(false);
        LifeFlag::release(flag);
    }
}

MessageListener::LifeFlag* MessageListener::LifeFlag::of(const MessageListener* listener)
{
    if (listener == nullptr)
        return nullptr;

    auto* flag = listener->lifeFlag.load();
    if (flag == nullptr)
    {
        // One reference for the listener itself, dropped when it goes.
        auto* made = new LifeFlag();
        if (listener->lifeFlag.compare_exchange_strong(flag, made))
            flag = made;
        else
            delete made; // another thread made one first
    }

    retain(flag);
    return flag;
}

void MessageListener::LifeFlag::retain(LifeFlag* flag) noexcept
{
    if (flag != nullptr && flag != goneFlag())
        flag->references.fetch_add(1);
}

void MessageListener::LifeFlag::release(LifeFlag* flag) noexcept
{
    if (flag != nullptr && flag != goneFlag() && flag->references.fetch_sub(1) == 1)
        delete flag;
}

} // namespace VOKA
