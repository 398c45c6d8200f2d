#pragma once

#include "library/core/MessageListener.h"

#include <atomic>
#include <memory>

namespace VOKA
{

class AsyncUpdater;

/** The message listener behind an AsyncUpdater. */
class AsyncUpdaterInternal : public MessageListener
{
public:
    explicit AsyncUpdaterInternal(AsyncUpdater& owner) : owner(owner) {}
    void handleMessage(const Message& message) override;

private:
    AsyncUpdater& owner;
};

/** Asks for one callback of its own on the message thread; requests made
    before the callback runs merge into one. */
class AsyncUpdater
{
public:
    AsyncUpdater();
    /** Drops an update still on its way. */
    virtual ~AsyncUpdater();

    AsyncUpdater(const AsyncUpdater&) = delete;
    AsyncUpdater& operator=(const AsyncUpdater&) = delete;

    /** Callable from any thread. */
    void postUpdate();

    bool isUpdatePending() const noexcept { return updatePending.load(); }

    virtual void asyncUpdateCallback() = 0;

private:
    friend class AsyncUpdaterInternal;
    std::unique_ptr<AsyncUpdaterInternal> internal;
    std::atomic<bool> updatePending { false };
};

} // namespace VOKA
