#include "library/core/XmlArena.h"

#include <atomic>
#include <cstdlib>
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
constexpr int64 bias = (int64) 1 << 40;
constexpr size_t wordBytes = sizeof(void*);

size_t rounded(size_t bytes) noexcept { return (bytes + wordBytes - 1) & ~(wordBytes - 1); }
} // namespace

XmlArena::~XmlArena() { retireCurrent(); }

void XmlArena::retireCurrent() noexcept
{
    if (current == nullptr)
        return;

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

    char* word = next;
    next += needed;
    ++handedOut;
    *reinterpret_cast<Block**>(word) = current;
    return word + wordBytes;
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
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        std::free(block);
}

} // namespace VOKA
