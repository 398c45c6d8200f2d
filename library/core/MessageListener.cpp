#include "library/core/MessageListener.h"

#include "library/core/MessageManager.h"

namespace VOKA
{

MessageListener::MessageListener()
{
    // A listener made before the manager exists is never registered, so
    // nothing is ever delivered to it.
    if (auto* manager = MessageManager::getInstanceIfExists())
        manager->registerListener(this);
}

MessageListener::~MessageListener()
{
    if (auto* manager = MessageManager::getInstanceIfExists())
        manager->deregisterListener(this);
}

bool MessageListener::postMessage(Message* message) const
{
    if (message == nullptr)
        return false;

    message->recipient = const_cast<MessageListener*>(this);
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

} // namespace VOKA
