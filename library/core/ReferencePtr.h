#pragma once

#include "library/core/ReferenceCountedObject.h"

namespace VOKA
{

//==============================================================================
/** Holds one counted reference to a ReferenceCountedObject (or none).

    A new reference is always taken before the old one is released, so
    assigning an object that is alive only through the old reference is safe.
*/
template<class T>
class ReferencePtr
{
public:
    ReferencePtr() noexcept = default;

    ReferencePtr(T* objectToHold) noexcept : object(objectToHold)
    {
        if (object != nullptr)
            object->incReferenceCount();
    }

    ReferencePtr(const ReferencePtr& other) noexcept : ReferencePtr(other.object) {}

    ReferencePtr(ReferencePtr&& other) noexcept : object(other.object) { other.object = nullptr; }

    ~ReferencePtr()
    {
        if (object != nullptr)
            object->decReferenceCount();
    }

    ReferencePtr& operator=(T* newObject)
    {
        if (newObject != object)
        {
            if (newObject != nullptr)
                newObject->incReferenceCount();

            T* old = object;
            object = newObject;

            if (old != nullptr)
                old->decReferenceCount();
        }

        return *this;
    }

    ReferencePtr& operator=(const ReferencePtr& other) { return operator=(other.object); }

    ReferencePtr& operator=(ReferencePtr&& other) noexcept
    {
        if (this != &other)
        {
            T* old = object;
            object = other.object;
            other.object = nullptr;

            if (old != nullptr)
                old->decReferenceCount();
        }

        return *this;
    }

    T* get() const noexcept { return object; }
    T* operator->() const noexcept { return object; }
    T& operator*() const noexcept { return *object; }
    operator T*() const noexcept { return object; }

private:
    T* object = nullptr;
};

} // namespace VOKA
