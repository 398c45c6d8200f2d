#pragma once

#include <pthread.h>

namespace VOKA
{

/** A re-entrant lock: the thread that holds it may enter it again, and it is
    free once that thread has exited it as often as it entered.

    Held by value inside whatever it guards; never copied. */
class Mutex
{
public:
    Mutex() noexcept;
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    /** Blocks until the lock is free or already held by the calling thread. */
    void enter() const noexcept;

    /** Takes the lock only when that needs no waiting; true when taken. */
    bool tryEnter() const noexcept;

    /** Releases one level of the calling thread's hold. */
    void exit() const noexcept;

private:
    mutable pthread_mutex_t mutex;
};

/** Enters a Mutex for the lifetime of this object, so that every path out of
    the guarded block, exceptions included, exits it again. */
class ScopedLock
{
public:
    explicit ScopedLock(const Mutex& m) noexcept : lock(m) { lock.enter(); }
    ~ScopedLock() { lock.exit(); }

    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    const Mutex& lock;
};

/** Exits a held Mutex for the lifetime of this object and enters it again
    afterwards: used to run a callback without holding a list's lock. */
class ScopedUnlock
{
public:
    explicit ScopedUnlock(const Mutex& m) noexcept : lock(m) { lock.exit(); }
    ~ScopedUnlock() { lock.enter(); }

    ScopedUnlock(const ScopedUnlock&) = delete;
    ScopedUnlock& operator=(const ScopedUnlock&) = delete;

private:
    const Mutex& lock;
};

} // namespace VOKA
