/*
 * Keeps an owning list of message pointers on top of a per-thread pool of finished message
 * objects. createMessage takes objects out of the pool and deleteMessage puts them back, so
 * filling and emptying lists settles into reusing the same memory. Nothing here locks: the pool is
 * thread-local, and a list must not be used by two threads at once. A message deleted on another
 * thread than the one that made it joins the pool of the deleting thread.
 */
#include "playback/MidiMessageArray.h"

#include <cstring>

namespace
{
/** Message objects a thread has finished with, ready to be reused by that
    thread. Bounded, so that a flood of injected messages does not pin memory. */
struct MessagePool
{
    static constexpr int maxObjects = 1024;

    // Slots below numObjects hold objects the pool owns; the rest are uninitialised or stale and
    // must not be read.
    VOKA::MidiMessage* objects[maxObjects];
    int numObjects = 0;

    ~MessagePool();
};

// A plain flag with no destructor: lists destroyed after this thread's pool
// (static objects at exit) delete their messages instead of pooling them.
thread_local bool poolGone = false;
thread_local MessagePool pool;

MessagePool::~MessagePool()
{
    // Set before the pool empties, so that a later deleteMessage on this thread does not push into
    // a destroyed pool.
    poolGone = true;

    while (numObjects > 0)
        delete objects[--numObjects];
}
} // namespace

//==============================================================================
MidiMessageArray::MidiMessageArray(int granularityToUse) noexcept
    : granularity(granularityToUse > 0 ? granularityToUse : 1)
{}

MidiMessageArray::~MidiMessageArray()
{
    clear(true);
    delete[] elements;
}

VOKA::MidiMessage* MidiMessageArray::operator[](int index) const noexcept
{
    return (unsigned int) index < (unsigned int) numUsed ? elements[index] : nullptr;
}

void MidiMessageArray::ensureStorageAllocated(int numMessages)
{
    if (numMessages <= numAllocated)
        return;

    // Rounds up to a whole number of granules: 9 messages with a granularity of 8 give (9 + 7) / 8
    // * 8 = 16 slots.
    const int newSize = ((numMessages + granularity - 1) / granularity) * granularity;
    // Allocating before any member changes leaves the list intact if new throws.
    auto** newElements = new VOKA::MidiMessage*[(size_t) newSize];

    if (numUsed > 0)
        std::memcpy(newElements, elements, (size_t) numUsed * sizeof(VOKA::MidiMessage*));

    delete[] elements;
    elements = newElements;
    numAllocated = newSize;
}

void MidiMessageArray::add(VOKA::MidiMessage* message)
{
    if (message == nullptr)
        return;

    if (numUsed >= numAllocated)
    {
        try
        {
            // Grows by one granule up to 64 messages, then doubles: with a granularity of 8, the
            // capacity goes 56, 64, 128.
            ensureStorageAllocated(numUsed < 64 ? numUsed + granularity : numUsed * 2);
        }
        catch (...)
        {
            deleteMessage(message); // the list owns it either way
            throw;
        }
    }

    elements[numUsed++] = message;
}

void MidiMessageArray::insert(int index, VOKA::MidiMessage* message)
{
    if (message == nullptr)
        return;

    add(message);

    // The cast turns a negative index into a huge one, so it fails this test and the message stays
    // at the end. Inserting M at 1 into A B C: add gives A B C M, the move shifts two pointers to
    // give A B B C, and M then overwrites slot 1.
    if ((unsigned int) index < (unsigned int) (numUsed - 1))
    {
        std::memmove(elements + index + 1, elements + index,
                     (size_t) (numUsed - 1 - index) * sizeof(VOKA::MidiMessage*));
        elements[index] = message;
    }
}

VOKA::MidiMessage* MidiMessageArray::addCopy(const VOKA::MidiMessage& message, double timeStamp)
{
    VOKA::MidiMessage* copy = createMessage(message, timeStamp);
    add(copy);
    return copy;
}

void MidiMessageArray::clear(bool deleteMessages) noexcept
{
    if (deleteMessages)
        while (numUsed > 0)
            deleteMessage(elements[--numUsed]);

    numUsed = 0;
}

void MidiMessageArray::remove(int index, bool deleteMsg) noexcept
{
    if ((unsigned int) index >= (unsigned int) numUsed)
        return;

    VOKA::MidiMessage* m = elements[index];
    --numUsed;
    std::memmove(elements + index, elements + index + 1, (size_t) (numUsed - index) * sizeof(VOKA::MidiMessage*));

    if (deleteMsg)
        deleteMessage(m);
}

void MidiMessageArray::takeAllFrom(MidiMessageArray& other)
{
    if (&other == this || other.numUsed == 0)
        return;

    // May throw, so it comes before either list changes; each then still owns its own messages.
    ensureStorageAllocated(numUsed + other.numUsed);
    std::memcpy(elements + numUsed, other.elements, (size_t) other.numUsed * sizeof(VOKA::MidiMessage*));
    numUsed += other.numUsed;
    other.numUsed = 0;
}

//==============================================================================
VOKA::MidiMessage* MidiMessageArray::createMessage(const VOKA::MidiMessage& message, double timeStamp)
{
    if (!poolGone && pool.numObjects > 0)
    {
        VOKA::MidiMessage* m = pool.objects[--pool.numObjects];

        try
        {
            *m = message;
        }
        catch (...)
        {
            // The object has already left the pool, so it would leak if the assignment threw and
            // nobody deleted it.
            delete m;
            throw;
        }

        m->setTimeStamp(timeStamp);
        return m;
    }

    return new VOKA::MidiMessage(message, timeStamp);
}

void MidiMessageArray::deleteMessage(VOKA::MidiMessage* message) noexcept
{
    if (message == nullptr)
        return;

    if (!poolGone && pool.numObjects < MessagePool::maxObjects)
        pool.objects[pool.numObjects++] = message;
    else
        delete message;
}
