#pragma once

#include "library/core/Types.h"

#include <atomic>

namespace VOKA
{

//==============================================================================
/** Base of every reference-counted object.

    The count starts at 0 and changes only atomically; the holder that drops it
    to 0 deletes the object through the virtual destructor. A copy of an object
    is a new object with no holders, so copying never copies the count.
*/
class ReferenceCountedObject
{
public:
    virtual ~ReferenceCountedObject() = default;

    void incReferenceCount() noexcept { refCount.fetch_add(1, std::memory_order_relaxed); }

    /** Drops one reference and deletes the object when it was the last. */
    void decReferenceCount() noexcept
    {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            deleteObject(this);
    }

    int getReferenceCount() const noexcept { return refCount.load(std::memory_order_relaxed); }

protected:
    ReferenceCountedObject() noexcept = default;
    ReferenceCountedObject(const ReferenceCountedObject&) noexcept {}
    ReferenceCountedObject& operator=(const ReferenceCountedObject&) noexcept { return *this; }

private:
    std::atomic<int32> refCount { 0 };

    // Out of line on purpose: when the delete is inlined into a holder of a
    // class whose counted part is not its first base, the optimiser guesses
    // this class as the type being deleted and warns (wrongly) that a pointer
    // into the middle of an object is freed.
    [[gnu::noinline]] static void deleteObject(ReferenceCountedObject* object) noexcept { delete object; }
};

} // namespace VOKA
