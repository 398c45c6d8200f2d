#include "library/core/AsyncUpdater.h"

#include "library/core/GuardedCall.h"

namespace VOKA
{

AsyncUpdater::AsyncUpdater() : internal(std::make_unique<AsyncUpdaterInternal>(*this)) {}

AsyncUpdater::~AsyncUpdater() = default;

void AsyncUpdater::postUpdate()
{
    if (updatePending.exchange(true))
        return;
    // Cleared again when refused, so that a later request can try anew.
    if (!internal->postMessage(new Message()))
        updatePending.store(false);
}

void AsyncUpdaterInternal::handleMessage(const Message&)
{
    owner.updatePending.store(false);
    callGuarded([this] { owner.asyncUpdateCallback(); });
}

} // namespace VOKA
