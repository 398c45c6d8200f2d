#pragma once

#include "library/core/Types.h"

#include <cstddef>

namespace VOKA
{

/**
    Where a parse puts its elements and attributes: large blocks handed out in
    order, each freed whole once every object placed in it has been deleted.

    Every element and attribute, wherever it was made, has one word in front
    of it naming its block (null for one made on the heap by itself), so
    deleting one by one works as before and the two kinds mix freely in a
    tree. A block may be freed on any thread; the arena itself belongs to the
    one parse that fills it.
*/
class XmlArena
{
public:
    XmlArena() = default;
    /** Gives up the block being filled; it goes as soon as its objects are gone. */
    ~XmlArena();

    /** Room for an object of this size (with its word in front) in the current
        block; throws std::bad_alloc when memory runs out. */
    void* allocate(size_t bytes);

    /** Room for an object of this size on the heap by itself. */
    static void* allocateAlone(size_t bytes);

    /** Frees an object's room (from either function); null is ignored. */
    static void release(void* object) noexcept;

    XmlArena(const XmlArena&) = delete;
    XmlArena& operator=(const XmlArena&) = delete;

private:
    struct Block;

    Block* current = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    int64 handedOut = 0;

    void retireCurrent() noexcept;
};

} // namespace VOKA
