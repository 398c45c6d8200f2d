/*
 * Hands out memory for a parse from large blocks and frees each block once the last object in it
 * is gone. A hidden word before each object points to its block, or is null for one allocated
 * alone, so release() needs no arena and objects may outlive it. A BuildScope makes an arena
 * current for its thread; allocate() fills one block at a time and retires it when full. Releases
 * gathers the drops of many objects and strings, so that a large teardown needs fewer atomic
 * operations; flush() settles what is still pending.
 */
#include "library/core/XmlArena.h"

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>

namespace VOKA
{

/** A block's header: how many of its objects may still be alive. While an
    arena fills it the count carries a large bias, so deletes during the parse
    never free it early; retiring the block takes the bias back off. */
struct XmlArena::Block
{
    std::atomic<int64> live;
};

namespace
{
constexpr size_t blockBytes = 64 * 1024 - 64; // under malloc's mmap threshold, with room for its header
// Far more than the number of objects a block can hold, so the count cannot reach zero before the
// block is retired.
constexpr int64 bias = (int64) 1 << 40;
constexpr size_t wordBytes = sizeof(void*);

// Rounds up to a whole number of words, with 8-byte words 13 to 16; the mask works because the
// word size is a power of two.
size_t rounded(size_t bytes) noexcept { return (bytes + wordBytes - 1) & ~(wordBytes - 1); }

// Parsed values are mostly a few bytes long, where a call to memcpy costs
// more than the copy: up to sixteen bytes go as two overlapping words.
inline void copyText(char* dest, const char* src, int n) noexcept
{
    if (n >= 8 && n <= 16)
    {
        // For n = 11 the head covers bytes 0 to 7 and the tail 3 to 10. The pair of sizes in each
        // branch ensures the two words meet or overlap.
        uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + n - 8, 8);
        std::memcpy(dest, &head, 8);
        std::memcpy(dest + n - 8, &tail, 8);
    }
    else if (n >= 4 && n < 8)
    {
        uint32_t head, tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + n - 4, 4);
        std::memcpy(dest, &head, 4);
        std::memcpy(dest + n - 4, &tail, 4);
    }
    else if (n < 4)
    {
        for (int i = 0; i < n; ++i)
            dest[i] = src[i];
    }
    else
    {
        std::memcpy(dest, src, (size_t) n);
    }
}
} // namespace

XmlArena::~XmlArena() { retireCurrent(); }

//==============================================================================
namespace
{
thread_local XmlArena* buildArena = nullptr;
} // namespace

// The arena lives on the heap, so that a scope costs a pointer on the stack.
XmlArena::BuildScope::BuildScope() noexcept : arena(new (std::nothrow) XmlArena()), previous(buildArena)
{
    // If the arena could not be made, the enclosing scope's arena, if any, stays current, and the
    // destructor leaves it alone too.
    if (arena != nullptr)
        buildArena = arena;
}

XmlArena::BuildScope::~BuildScope()
{
    if (arena != nullptr)
        buildArena = previous;
    // Retires the last block; objects still alive in it keep it until they are released.
    delete arena;
}

XmlArena* XmlArena::forThisThread() noexcept { return buildArena; }

void XmlArena::retireCurrent() noexcept
{
    if (current == nullptr)
        return;

    // Swaps the bias for the real count: with 5 objects handed out and 2 already released, live is
    // bias - 2, and taking off bias - 5 leaves 3. Had all 5 been released, the result would be
    // zero and the block is freed here.
    const int64 unused = bias - handedOut;
    if (current->live.fetch_sub(unused, std::memory_order_acq_rel) == unused)
        std::free(current);
    current = nullptr;
    next = end = nullptr;
    handedOut = 0;
}

void* XmlArena::allocate(size_t bytes)
{
    const size_t needed = wordBytes + rounded(bytes);
    // An object that would not fit even in an empty block gets its own allocation, and the current
    // block stays in use.
    if (needed > blockBytes - sizeof(Block))
        return allocateAlone(bytes);

    if (current == nullptr || (size_t) (end - next) < needed)
    {
        retireCurrent();
        void* memory = std::malloc(blockBytes);
        if (memory == nullptr)
            throw std::bad_alloc();
        current = new (memory) Block { { bias } };
        next = static_cast<char*>(memory) + rounded(sizeof(Block));
        end = static_cast<char*>(memory) + blockBytes;
    }

    // The block pointer goes into the first word and the caller gets the address after it, which
    // is where release() looks back from.
    char* word = next;
    next += needed;
    ++handedOut;
    *reinterpret_cast<Block**>(word) = current;
    return word + wordBytes;
}

String XmlArena::makeString(const char* text, int length)
{
    if (length <= 0)
        return String();

    // The extra byte holds the terminating zero written below.
    auto* block = new (allocate(sizeof(StringBlock) + (size_t) length + 1)) StringBlock(1, length, true);
    copyText(block->text(), text, length);
    block->text()[length] = 0;
    block->cachedLength = length;
    return String(block);
}

String XmlArena::copyForBuild(const String& source)
{
    // Text held in an arena block is duplicated into this thread's arena while one is current;
    // otherwise the result is an ordinary String copy.
    if (source.block->inArena != 0)
        if (XmlArena* arena = forThisThread())
            return arena->makeString(source.toCString(), source.length());
    return source;
}

void* XmlArena::allocateAlone(size_t bytes)
{
    char* word = static_cast<char*>(std::malloc(wordBytes + bytes));
    if (word == nullptr)
        throw std::bad_alloc();
    *reinterpret_cast<Block**>(word) = nullptr;
    return word + wordBytes;
}

void XmlArena::release(void* object) noexcept
{
    if (object == nullptr)
        return;

    char* word = static_cast<char*>(object) - wordBytes;
    Block* block = *reinterpret_cast<Block**>(word);
    if (block == nullptr)
    {
        std::free(word);
        return;
    }
    releaseObjects(block, 1);
}

void XmlArena::releaseObjects(Block* block, int64 count) noexcept
{
    // fetch_sub answers the value before the subtraction, so equality means that these were the
    // last objects. The acquire and release ordering makes other threads' use of the block finish
    // before it is freed.
    if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count)
        std::free(block);
}

void XmlArena::releaseStringBlock(StringBlock* block, int64 count) noexcept
{
    if (block->refCount.fetch_sub((int32) count, std::memory_order_acq_rel) == (int32) count)
    {
        block->~StringBlock();
        std::free(block);
    }
}

//==============================================================================
void XmlArena::shareUncounted(String& target, const String& source) noexcept { target.block = source.block; }

// Adds in one atomic step the references that shareUncounted() leaves out; without them the later
// releases would take the count down too early.
void XmlArena::countReferences(const String& source, int n) noexcept
{
    if (n > 0 && !source.isEmptyBlock())
        source.block->refCount.fetch_add(n, std::memory_order_relaxed);
}

//==============================================================================
void XmlArena::Releases::object(void* object) noexcept
{
    if (object == nullptr)
        return;

    char* word = static_cast<char*>(object) - wordBytes;
    Block* block = *reinterpret_cast<Block**>(word);
    if (block == nullptr)
    {
        std::free(word);
        return;
    }
    // A run of objects from the same block only raises a local count, so 300 in a row cost one
    // atomic subtraction. The block stays alive meanwhile, as its live count still includes them.
    if (block != objects.block)
    {
        if (objects.block != nullptr)
            releaseObjects(static_cast<Block*>(objects.block), objects.count);
        objects.block = block;
        objects.count = 0;
    }
    ++objects.count;
}

void XmlArena::Releases::string(String& text) noexcept
{
    StringBlock* block = text.block;
    if (text.isEmptyBlock())
        return;
    // The String lets go of the block here, so its own destructor will not release the same
    // reference again.
    text.block = &emptyStringBlock.header;

    if (block->inArena != 0)
    {
        // An arena block is shared only when memory ran out during a copy.
        if (block->refCount.load(std::memory_order_acquire) == 1
            || block->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            // This memory came from allocate(), so it goes back as an arena object and not
            // straight to free().
            block->~StringBlock();
            Releases::object(block);
        }
        return;
    }

    // Each block address maps to one slot, which gathers repeated releases of the same shared
    // text. A different block landing there first settles the one it displaces. The mask needs
    // numStringSlots to be a power of two.
    Pending& slot = strings[(reinterpret_cast<uintptr_t>(block) >> 5) & (numStringSlots - 1)];
    if (slot.block != block)
    {
        if (slot.block != nullptr)
            releaseStringBlock(static_cast<StringBlock*>(slot.block), slot.count);
        slot.block = block;
        slot.count = 0;
    }
    ++slot.count;
}

void XmlArena::Releases::flush() noexcept
{
    for (Pending& slot : strings)
        if (slot.block != nullptr)
        {
            releaseStringBlock(static_cast<StringBlock*>(slot.block), slot.count);
            // The count can stay as it is: a null block differs from the next one to arrive, which
            // resets it to zero.
            slot.block = nullptr;
        }
    if (objects.block != nullptr)
    {
        releaseObjects(static_cast<Block*>(objects.block), objects.count);
        objects.block = nullptr;
    }
}

} // namespace VOKA
