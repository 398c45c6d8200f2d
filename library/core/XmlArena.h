#pragma once

#include "library/core/String.h"
#include "library/core/Types.h"

#include <cstddef>

namespace VOKA
{

/**
    Where a parse puts its elements and attributes: large blocks handed out in
    order, each freed whole once every object placed in it has been deleted.

    Parsed values and text go into the same blocks as String blocks marked
    as placed there (see StringBlock); a copy of such a string takes a heap
    block of its own.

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

    /** A string whose block lies in the current block, freed like the other
        objects; empty text costs nothing. The text must hold no NUL. */
    String makeString(const char* text, int length);

    /** A copy of text for an element or attribute: a parsed value goes into
        the arena of this thread's BuildScope when one is open (instead of a
        heap block of its own); anything else is copied as String copies. */
    static String copyForBuild(const String& source);

    /** Room for an object of this size on the heap by itself. */
    static void* allocateAlone(size_t bytes);

    /** Frees an object's room (from either function); null is ignored. */
    static void release(void* object) noexcept;

    /** For a parse, where names repeat: target (empty) shares source's block
        without counting the reference; countReferences counts n such
        references at once. Until then nothing may release them. */
    static void shareUncounted(String& target, const String& source) noexcept;
    static void countReferences(const String& source, int n) noexcept;

    /** While one lives, elements and attributes made with plain new on this
        thread, and the values setAttribute writes from numbers and text, go
        into its arena: a tree built to be written and thrown away costs a few
        blocks instead of an allocation per node. Anything made meanwhile that
        outlives the tree keeps its block alive, so a scope belongs around
        building such trees only. Scopes nest; the innermost counts. */
    class BuildScope
    {
    public:
        BuildScope() noexcept;
        ~BuildScope();

        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        XmlArena* arena;
        XmlArena* previous;
    };

    /** The arena of this thread's innermost BuildScope, or null. */
    static XmlArena* forThisThread() noexcept;

    /** Frees a whole tree's objects and strings in runs: one count change per
        run of neighbours from the same block instead of one per object. The
        counts left over are settled when it is destroyed. */
    class Releases
    {
    public:
        Releases() = default;
        ~Releases() { flush(); }

        /** Like release(object), counted with its neighbours. */
        void object(void* object) noexcept;
        /** Empties the string, counting its reference with others to the same block. */
        void string(String& text) noexcept;
        void flush() noexcept;

        Releases(const Releases&) = delete;
        Releases& operator=(const Releases&) = delete;

    private:
        struct Pending
        {
            void* block = nullptr;
            int64 count = 0;
        };
        Pending objects;
        // Shared heap strings (tag and attribute names), by their block's address.
        static constexpr int numStringSlots = 16;
        Pending strings[numStringSlots];
    };

    XmlArena(const XmlArena&) = delete;
    XmlArena& operator=(const XmlArena&) = delete;

private:
    struct Block;

    static void releaseObjects(Block* block, int64 count) noexcept;
    static void releaseStringBlock(StringBlock* block, int64 count) noexcept;

    Block* current = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    int64 handedOut = 0;

    void retireCurrent() noexcept;
};

} // namespace VOKA
