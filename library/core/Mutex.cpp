/*
 * Wraps a POSIX mutex of the recursive type, so a thread that already holds the lock can enter it
 * again.
 */
#include "library/core/Mutex.h"

#include <cstdlib>

namespace VOKA
{

Mutex::Mutex() noexcept
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Without this type, a second enter by the owning thread could block it for good.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (pthread_mutex_init(&mutex, &attributes) != 0)
        std::abort(); // without a lock there is no safe way on
    pthread_mutexattr_destroy(&attributes);
}

Mutex::~Mutex() { pthread_mutex_destroy(&mutex); }

void Mutex::enter() const noexcept { pthread_mutex_lock(&mutex); }

bool Mutex::tryEnter() const noexcept { return pthread_mutex_trylock(&mutex) == 0; }

void Mutex::exit() const noexcept { pthread_mutex_unlock(&mutex); }

} // namespace VOKA
