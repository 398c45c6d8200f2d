/*
 * Hands out increasing ids from one shared atomic, starting at 1.
 */
#include "model/RunUniqueId.h"

#include <atomic>

int newRunUniqueId() noexcept
{
    static std::atomic<int> last { 0 };
    return ++last;
}
