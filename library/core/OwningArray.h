#pragma once

#include "library/core/Array.h"

namespace VOKA
{

//==============================================================================
/** An array of object pointers that deletes its objects when asked to.

    The objects are owned only as far as an operation is told to delete them
    (deleteObjects, deleteObject, deleteOld); the destructor frees the storage
    only, so owners clear with deletion themselves. Objects are always taken out
    of the array before they are deleted, so a destructor never finds its own
    object still listed.
*/
template<class T>
class OwningArray : public Array<T*>
{
    using Base = Array<T*>;

public:
    using Base::Base;
    using Base::clear;
    using Base::remove;
    using Base::set;

    /** Empties the array, deleting the objects from the last to the first when
        deleteObjects; the storage is freed either way. */
    void clear(bool deleteObjects)
    {
        if (deleteObjects)
        {
            while (this->numUsed > 0)
            {
                T* object = this->elements[--this->numUsed];
                delete object;
            }
        }

        Base::clear();
    }

    /** Takes the object at index out (nothing when out of range), then deletes it when deleteObject. */
    void remove(int index, bool deleteObject)
    {
        if ((unsigned int) index >= (unsigned int) this->numUsed)
            return;

        T* object = Base::remove(index);

        if (deleteObject)
            delete object;
    }

    /** Takes the first occurrence of object out, deleting it when deleteObject. */
    void removeObject(T* object, bool deleteObject) { remove(this->indexOf(object), deleteObject); }

    /** Stores object at index (appending at or past the end, nothing for a negative
        index), deleting the object it replaces when deleteOld. */
    void set(int index, T* object, bool deleteOld)
    {
        if (index < 0)
            return;

        if (index >= this->numUsed)
        {
            this->add(object);
            return;
        }

        T* old = this->elements[index];

        if (old == object)
            return;

        this->elements[index] = object;

        if (deleteOld)
            delete old;
    }

    /** Removes the last count objects; a count of the whole array or more clears it. */
    void removeLast(int count, bool deleteObjects)
    {
        if (count < this->numUsed)
        {
            for (int i = 0; i < count; ++i)
                remove(this->numUsed - 1, deleteObjects);
        }
        else
        {
            clear(deleteObjects);
        }
    }

    /** Inserts object before the first element e with compare (object, e) <= 0, or at the end. */
    void addSorted(ElementComparator<T*>& comparator, T* object)
    {
        int index = 0;

        while (index < this->numUsed && comparator.compare(object, this->elements[index]) > 0)
            ++index;

        this->insert(index, object);
    }
};

} // namespace VOKA
