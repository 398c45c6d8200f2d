#pragma once

#include "library/core/Types.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace VOKA
{

//==============================================================================
/** Orders two elements for sortElements.

    compare (a, b) answers more than 0 when a belongs after b, less than 0 when
    a belongs before b and 0 when either order is right. Comparators live on the
    stack for one sort, so the destructor is not virtual (and protected, so that
    one is never deleted through this base).
*/
template<typename T>
class ElementComparator
{
public:
    virtual int compare(T a, T b) = 0;

protected:
    ElementComparator() = default;
    ElementComparator(const ElementComparator&) = default;
    ElementComparator& operator=(const ElementComparator&) = default;
    virtual ~ElementComparator() = default;
};

//==============================================================================
/** Sorts elements[first .. last] in place so that no neighbouring pair (a, b)
    has compare (a, b) > 0. Not stable. The comparator only ever sees elements
    of the array, and no heap memory is used.

    An iterative quicksort around the middle element with a fixed stack of 32
    pending ranges (the larger part is pushed, the smaller sorted next, so the
    stack cannot overflow), after one pass that returns at once when the
    elements are already in order; ranges of 8 or fewer elements are finished by
    selection. The split is three-way, so elements equal to the pivot are
    settled at once and runs of equal elements cost linear time, and ordered
    input moves nothing; a range that keeps splitting badly is finished by
    heapsort, so no input is quadratic.
*/
template<typename T>
void sortElements(ElementComparator<T>& comparator, T* elements, int first, int last)
{
    if (elements == nullptr || last <= first)
        return;

    // Lists are often sorted already (or re-sorted after a small change): one
    // pass that finds them in order leaves them as they are.
    {
        int k = first;
        while (k < last && comparator.compare(elements[k], elements[k + 1]) <= 0)
            ++k;
        if (k == last)
            return;
    }

    struct Range
    {
        int first, last, budget;
    };
    Range stack[32];
    int stackSize = 0;

    auto swapAt = [elements](int a, int b) {
        if (a != b)
        {
            T tmp = elements[a];
            elements[a] = elements[b];
            elements[b] = tmp;
        }
    };

    auto heapSort = [&](int lo, int hi) {
        const int count = hi - lo + 1;

        auto siftDown = [&](int root, int heapSize) {
            for (;;)
            {
                int child = 2 * root + 1;

                if (child >= heapSize)
                    return;

                if (child + 1 < heapSize && comparator.compare(elements[lo + child + 1], elements[lo + child]) > 0)
                    ++child;

                if (comparator.compare(elements[lo + child], elements[lo + root]) <= 0)
                    return;

                swapAt(lo + root, lo + child);
                root = child;
            }
        };

        for (int i = count / 2; --i >= 0;)
            siftDown(i, count);

        for (int end = count - 1; end > 0; --end)
        {
            swapAt(lo, lo + end);
            siftDown(0, end);
        }
    };

    // about twice the depth of an even split, before the range counts as hostile
    int budget = 0;
    for (int n = last - first + 1; n > 1; n >>= 1)
        budget += 2;

    for (;;)
    {
        const int size = last - first + 1;

        if (size <= 8 || budget <= 0)
        {
            if (size <= 8)
            {
                // selection: move the element that belongs last to the end, the earliest of equals
                for (int end = last; end > first; --end)
                {
                    int chosen = first;

                    for (int k = first + 1; k <= end; ++k)
                        if (comparator.compare(elements[k], elements[chosen]) > 0)
                            chosen = k;

                    swapAt(chosen, end);
                }
            }
            else
            {
                heapSort(first, last);
            }

            if (stackSize == 0)
                return;

            --stackSize;
            first = stack[stackSize].first;
            last = stack[stackSize].last;
            budget = stack[stackSize].budget;
            continue;
        }

        // the pivot waits at the front; equal elements are parked at both ends
        // during the scan and moved between the two parts afterwards
        swapAt(first, first + size / 2);

        int a = first + 1, b = first + 1;
        int c = last, d = last;

        for (;;)
        {
            int r;

            while (b <= c && (r = comparator.compare(elements[b], elements[first])) <= 0)
            {
                if (r == 0)
                    swapAt(a++, b);
                ++b;
            }

            while (b <= c && (r = comparator.compare(elements[c], elements[first])) >= 0)
            {
                if (r == 0)
                    swapAt(c, d--);
                --c;
            }

            if (b > c)
                break;

            swapAt(b++, c--);
        }

        auto swapRanges = [&](int from, int to, int count) {
            for (int k = 0; k < count; ++k)
                swapAt(from + k, to + k);
        };

        const int numLess = b - a;
        const int numGreater = d - c;
        const int leftEquals = a - first;
        const int rightEquals = last - d;
        const int leftMoves = leftEquals < numLess ? leftEquals : numLess;
        const int rightMoves = rightEquals < numGreater ? rightEquals : numGreater;
        swapRanges(first, b - leftMoves, leftMoves);
        swapRanges(b, last + 1 - rightMoves, rightMoves);

        // everything between the two parts equals the pivot and is in its final place
        --budget;
        Range lower { first, first + numLess - 1, budget };
        Range upper { last - numGreater + 1, last, budget };
        const int lowerSize = lower.last - lower.first + 1;
        const int upperSize = upper.last - upper.first + 1;
        const bool lowerIsLarger = lowerSize >= upperSize;
        const Range& larger = lowerIsLarger ? lower : upper;
        const Range& smaller = lowerIsLarger ? upper : lower;

        if ((lowerIsLarger ? lowerSize : upperSize) >= 2)
            stack[stackSize++] = larger;

        if ((lowerIsLarger ? upperSize : lowerSize) >= 2)
        {
            first = smaller.first;
            last = smaller.last;
        }
        else
        {
            if (stackSize == 0)
                return;

            --stackSize;
            first = stack[stackSize].first;
            last = stack[stackSize].last;
            budget = stack[stackSize].budget;
        }
    }
}

//==============================================================================
/** The library's dynamic array of plain values (pointers, integers, floats).

    Elements move as raw bytes and are never constructed or destroyed here.
    Capacity grows in steps of the granularity (with extra headroom for long
    arrays) and shrinks once less than half of it is used.
    Indexes out of range are harmless everywhere.
*/
template<typename T>
class Array
{
    static_assert(std::is_trivially_copyable<T>::value, "Array elements are moved as raw bytes");

public:
    explicit Array(int granularityToUse = 8) noexcept : granularity(granularityToUse > 0 ? granularityToUse : 1) {}

    Array(const Array& other) : granularity(other.granularity) { copyFrom(other); }

    Array(Array&& other) noexcept
        : elements(other.elements), numAllocated(other.numAllocated), granularity(other.granularity),
          numUsed(other.numUsed)
    {
        other.elements = nullptr;
        other.numAllocated = 0;
        other.numUsed = 0;
    }

    ~Array() { std::free(elements); }

    Array& operator=(const Array& other)
    {
        if (this != &other)
        {
            granularity = other.granularity;
            copyFrom(other);
        }

        return *this;
    }

    Array& operator=(Array&& other) noexcept
    {
        if (this != &other)
        {
            std::free(elements);
            elements = other.elements;
            numAllocated = other.numAllocated;
            granularity = other.granularity;
            numUsed = other.numUsed;
            other.elements = nullptr;
            other.numAllocated = 0;
            other.numUsed = 0;
        }

        return *this;
    }

    //==============================================================================
    int size() const noexcept { return numUsed; }
    bool isEmpty() const noexcept { return numUsed == 0; }
    int getNumAllocated() const noexcept { return numAllocated; }
    int getGranularity() const noexcept { return granularity; }

    /** The element at index, or a zero value when the index is out of range. */
    T operator[](int index) const noexcept
    {
        return (unsigned int) index < (unsigned int) numUsed ? elements[index] : T();
    }

    /** The element at index; the index must be in range. */
    T getUnchecked(int index) const noexcept { return elements[index]; }

    /** A reference to the element at index; the index must be in range. */
    T& getReference(int index) noexcept { return elements[index]; }
    const T& getReference(int index) const noexcept { return elements[index]; }

    T getFirst() const noexcept { return numUsed > 0 ? elements[0] : T(); }
    T getLast() const noexcept { return numUsed > 0 ? elements[numUsed - 1] : T(); }

    /** The storage itself (null while nothing is allocated); valid until the next change. */
    T* getRawDataPointer() noexcept { return elements; }
    const T* getRawDataPointer() const noexcept { return elements; }

    T* begin() noexcept { return elements; }
    T* end() noexcept { return elements + numUsed; }
    const T* begin() const noexcept { return elements; }
    const T* end() const noexcept { return elements + numUsed; }

    //==============================================================================
    void add(T value)
    {
        reserveSpace(numUsed);
        elements[numUsed++] = value;
    }

    /** A negative index or one past the end appends. */
    void insert(int index, T value)
    {
        reserveSpace(numUsed);

        if (index < 0 || index > numUsed)
            index = numUsed;

        if (index < numUsed)
            std::memmove(elements + index + 1, elements + index, (size_t) (numUsed - index) * sizeof(T));

        elements[index] = value;
        ++numUsed;
    }

    /** Overwrites the element at index; an index at or past the end appends, a negative one does nothing. */
    void set(int index, T value)
    {
        if (index < 0)
            return;

        if (index < numUsed)
            elements[index] = value;
        else
            add(value);
    }

    /** Takes the element at index out and returns it (a zero value when out of range). */
    T remove(int index)
    {
        if ((unsigned int) index >= (unsigned int) numUsed)
            return T();

        T removed = elements[index];
        --numUsed;

        if (index < numUsed)
            std::memmove(elements + index, elements + index + 1, (size_t) (numUsed - index) * sizeof(T));

        if (numUsed * 2 < numAllocated)
            shrinkStorage();

        return removed;
    }

    void removeValue(T value) { remove(indexOf(value)); }

    /** Empties the array and frees its storage. */
    void clear() noexcept
    {
        numUsed = 0;
        resizeStorage(0);
    }

    int indexOf(T value) const noexcept
    {
        for (int i = 0; i < numUsed; ++i)
            if (elements[i] == value)
                return i;

        return -1;
    }

    bool contains(T value) const noexcept { return indexOf(value) >= 0; }

    /** Appends count values; the values may lie inside this array. */
    void addArray(const T* values, int count)
    {
        if (count < 1 || values == nullptr)
            return;

        const bool inside = elements != nullptr && values >= elements && values < elements + numAllocated;
        const std::ptrdiff_t offset = inside ? values - elements : 0;

        reserveSpace(checkedSum(numUsed, count));

        if (inside)
            values = elements + offset;

        std::memmove(elements + numUsed, values, (size_t) count * sizeof(T));
        numUsed += count;
    }

    void addArray(const Array& other) { addArray(other.elements, other.numUsed); }

    /** Removes every element that other contains; with this array itself, empties it. */
    void removeAllFrom(const Array& other)
    {
        if (&other == this)
        {
            clear();
            return;
        }

        if (other.numUsed == 0)
            return;

        for (int i = numUsed; --i >= 0;)
            if (i < numUsed && other.contains(elements[i]))
                remove(i);
    }

    //==============================================================================
    // Arrays of pointers kept sorted by address (unsigned comparison).

    void addSortedUnique(T value)
    {
        int lo = 0;

        if (findSorted(value, lo))
            return;

        if (lo < numUsed && sortKey(value) >= sortKey(elements[lo]))
            ++lo;

        insert(lo, value);
    }

    int indexOfSorted(T value) const noexcept
    {
        int lo = 0;
        return findSorted(value, lo) ? lo : -1;
    }

    bool containsSorted(T value) const noexcept { return indexOfSorted(value) >= 0; }

    //==============================================================================
    /** Sets the capacity to exactly numElements (0 or less frees the storage). */
    void resizeStorage(int numElements)
    {
        if (numElements == numAllocated)
            return;

        if (numElements <= 0)
        {
            std::free(elements);
            elements = nullptr;
            numAllocated = 0;
            if (numUsed > 0)
                numUsed = 0;
            return;
        }

        void* newStorage = elements == nullptr ? std::malloc((size_t) numElements * sizeof(T))
                                               : std::realloc(elements, (size_t) numElements * sizeof(T));

        if (newStorage == nullptr)
            throw std::bad_alloc();

        elements = static_cast<T*>(newStorage);
        numAllocated = numElements;

        if (numUsed > numAllocated)
            numUsed = numAllocated;
    }

    /** Makes sure there is room for more than minNumElements elements. */
    void reserveSpace(int minNumElements)
    {
        if (numAllocated > minNumElements)
            return;

        const int64 n = minNumElements;
        const int64 g = granularity;
        const int64 headroom = n > g * 256 ? g * 128 : (n > g * 64 ? g * 32 : 0);
        int64 newSize = g * ((n + headroom) / g + 1);

        if (newSize > (int64) std::numeric_limits<int>::max())
        {
            if (n >= (int64) std::numeric_limits<int>::max())
                throw std::bad_alloc();

            newSize = std::numeric_limits<int>::max();
        }

        resizeStorage((int) newSize);
    }

    /** Frees the storage when empty, else trims it to one granule above the contents. */
    void shrinkStorage()
    {
        if (numUsed == 0)
        {
            resizeStorage(0);
            return;
        }

        const int64 target = (int64) granularity * (numUsed / granularity + 1);

        if (target < numAllocated)
            resizeStorage((int) target);
    }

protected:
    T* elements = nullptr;
    int32 numAllocated = 0;
    int32 granularity = 8;
    int32 numUsed = 0;

private:
    void copyFrom(const Array& other)
    {
        numUsed = 0;
        reserveSpace(other.numUsed);

        if (other.numUsed > 0)
            std::memcpy(elements, other.elements, (size_t) other.numUsed * sizeof(T));

        numUsed = other.numUsed;
        shrinkStorage();
    }

    static int checkedSum(int a, int b)
    {
        const int64 sum = (int64) a + (int64) b;

        if (sum > (int64) std::numeric_limits<int>::max())
            throw std::bad_alloc();

        return (int) sum;
    }

    template<typename V>
    static std::uintptr_t sortKey(V* p) noexcept
    {
        return reinterpret_cast<std::uintptr_t>(p);
    }

    template<typename V, typename = typename std::enable_if<std::is_arithmetic<V>::value>::type>
    static V sortKey(V v) noexcept
    {
        return v;
    }

    /** Bisection over [lo, hi): true with lo at the match, else lo is where the search ended. */
    bool findSorted(T value, int& lo) const noexcept
    {
        lo = 0;
        int hi = numUsed;
        const auto key = sortKey(value);

        while (lo < hi)
        {
            if (elements[lo] == value)
                return true;

            const int mid = lo + (hi - lo) / 2;

            if (mid == lo)
                return false;

            if (key < sortKey(elements[mid]))
                hi = mid;
            else
                lo = mid;
        }

        return false;
    }
};

} // namespace VOKA
