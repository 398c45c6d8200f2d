#pragma once

#include <atomic>
#include <mutex>

/** Holds the program-wide instance of T: made on first use, and two threads
    asking at once get one instance. The instance's destructor calls forget()
    so that asking again after a deletion (at shut-down, or in tests) makes a
    fresh one rather than answering a dangling pointer.

    Keep one holder per class in its .cpp, as a function-local static, and let
    the class's own getInstance pass the maker (its constructor stays private):

    @code
        SingletonHolder<PlayHead>& holder() { static SingletonHolder<PlayHead> h; return h; }
        PlayHead* PlayHead::getInstance() { return holder().get ([] { return new PlayHead(); }); }
        PlayHead::~PlayHead() { holder().forget (this); }
    @endcode
*/
template<class T>
class SingletonHolder
{
public:
    template<class Maker>
    T* get(Maker&& make)
    {
        if (T* t = instance.load(std::memory_order_acquire))
            return t;

        const std::lock_guard<std::mutex> guard(creationLock);

        if (instance.load(std::memory_order_relaxed) == nullptr)
            instance.store(make(), std::memory_order_release);

        return instance.load(std::memory_order_relaxed);
    }

    /** The instance, or null when none has been made (or it was deleted). */
    T* getIfExists() const noexcept { return instance.load(std::memory_order_acquire); }

    /** Called by the instance's destructor; a newer instance stays. */
    void forget(T* gone)
    {
        const std::lock_guard<std::mutex> guard(creationLock);
        instance.compare_exchange_strong(gone, nullptr);
    }

private:
    std::atomic<T*> instance { nullptr };
    std::mutex creationLock;
};
