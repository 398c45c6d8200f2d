#pragma once

#include "library/core/Array.h"
#include "library/core/ReferenceCountedObject.h"

namespace VOKA
{

//==============================================================================
/** An array of pointers to reference-counted objects, holding one reference to
    each non-null element.

    Elements are taken out of the array before their reference is released, so
    an object deleted by the release never finds itself still listed.
*/
template<class T>
class RefCountedArray : private Array<T*>
{
    using Base = Array<T*>;

public:
    explicit RefCountedArray(int granularityToUse = 8) noexcept : Base(granularityToUse) {}

    RefCountedArray(const RefCountedArray& other) : Base(other.granularity)
    {
        if (other.numUsed > 0)
        {
            Base::resizeStorage(other.numUsed);
            std::memcpy(this->elements, other.elements, (size_t) other.numUsed * sizeof(T*));
            this->numUsed = other.numUsed;
            addReferences();
        }
    }

    RefCountedArray& operator=(const RefCountedArray& other)
    {
        if (this != &other)
        {
            clear();
            Base::operator=(other);
            addReferences();
        }

        return *this;
    }

    ~RefCountedArray() { clear(); }

    //==============================================================================
    using Base::getGranularity;
    using Base::getNumAllocated;
    using Base::isEmpty;
    using Base::size;
    using Base::operator[];
    using Base::contains;
    using Base::getFirst;
    using Base::getLast;
    using Base::getUnchecked;
    using Base::indexOf;
    using Base::shrinkStorage;

    /** The storage, for reading and for reordering (e.g. sortElements); valid until the next change. */
    T** getRawDataPointer() noexcept { return this->elements; }
    T* const* getRawDataPointer() const noexcept { return this->elements; }

    T* const* begin() const noexcept { return this->elements; }
    T* const* end() const noexcept { return this->elements + this->numUsed; }

    //==============================================================================
    /** Inserts object at index (a negative index or one past the end appends) and takes a reference on it. */
    void insert(int index, T* object)
    {
        Base::insert(index, object);

        if (object != nullptr)
            object->incReferenceCount();
    }

    void add(T* object) { insert(-1, object); }

    /** Takes the element at index out and releases its reference; nothing when out of range. */
    void remove(int index)
    {
        if ((unsigned int) index >= (unsigned int) this->numUsed)
            return;

        release(Base::remove(index));
    }

    void removeObject(T* object) { remove(indexOf(object)); }

    /** Releases every reference, from the last element to the first, then frees the storage. */
    void clear()
    {
        while (this->numUsed > 0)
        {
            T* object = this->elements[--this->numUsed];
            release(object);
        }

        Base::clear();
    }

private:
    void addReferences() noexcept
    {
        for (int i = 0; i < this->numUsed; ++i)
            if (this->elements[i] != nullptr)
                this->elements[i]->incReferenceCount();
    }

    static void release(T* object) noexcept
    {
        if (object != nullptr)
            static_cast<ReferenceCountedObject*>(object)->decReferenceCount();
    }
};

} // namespace VOKA
