#pragma once

#include "library/core/MessageListener.h"

#include <type_traits>

namespace VOKA
{

/** A pointer to a listener (every component is one) that knows when the
    object has been deleted, even after a new object has taken its address.

    The library's widgets are deleted and rebuilt from inside the callbacks
    they make, and new ones are often the same size as the old: a check by
    address alone would pass for the newcomer. Hold one of these across any
    call, message or timer tick that can rebuild, and ask it afterwards. */
template<typename ObjectType>
class ListenerHandle
{
public:
    ListenerHandle() noexcept = default;
    ListenerHandle(ObjectType* o) : object(o), flag(MessageListener::LifeFlag::of(o))
    {
        // Here rather than in the class, so a handle can be a member before
        // its object's class is complete.
        static_assert(std::is_base_of<MessageListener, ObjectType>::value, "handles watch MessageListeners");
    }
    ListenerHandle(const ListenerHandle& other) noexcept : object(other.object), flag(other.flag)
    {
        MessageListener::LifeFlag::retain(flag);
    }
    ListenerHandle(ListenerHandle&& other) noexcept : object(other.object), flag(other.flag)
    {
        other.object = nullptr;
        other.flag = nullptr;
    }
    ~ListenerHandle() { MessageListener::LifeFlag::release(flag); }

    ListenerHandle& operator=(const ListenerHandle& other)
    {
        ListenerHandle copy(other);
        swap(copy);
        return *this;
    }
    ListenerHandle& operator=(ListenerHandle&& other) noexcept
    {
        ListenerHandle moved(std::move(other));
        swap(moved);
        return *this;
    }
    ListenerHandle& operator=(ObjectType* o)
    {
        ListenerHandle fresh(o);
        swap(fresh);
        return *this;
    }

    /** The object, or null once it has been deleted (or never was one). */
    ObjectType* get() const noexcept { return MessageListener::LifeFlag::isAlive(flag) ? object : nullptr; }
    operator ObjectType*() const noexcept { return get(); }
    ObjectType* operator->() const noexcept { return get(); }
    ObjectType& operator*() const noexcept { return *get(); }

    /** True while it points at the very object it was given. */
    bool isAlive() const noexcept { return get() != nullptr; }

    /** True when it was given this object and that object still lives. */
    bool refersTo(const ObjectType* o) const noexcept { return o != nullptr && get() == o; }

    void reset() noexcept
    {
        MessageListener::LifeFlag::release(flag);
        object = nullptr;
        flag = nullptr;
    }

private:
    void swap(ListenerHandle& other) noexcept
    {
        std::swap(object, other.object);
        std::swap(flag, other.flag);
    }

    ObjectType* object = nullptr;
    MessageListener::LifeFlag* flag = nullptr;
};

} // namespace VOKA
