/*
 * Keeps a list of live objects and deletes them on request, newest first. The constructor adds an
 * object and the destructor takes it out, so deleteAll() only deletes and leaves the unlisting to
 * them. One lock guards the list; it is held for each look or change but not during a delete,
 * whose destructor takes it again.
 */
#include "library/core/DeletedAtShutdown.h"

#include "library/core/GuardedCall.h"
#include "library/core/Mutex.h"

#include <algorithm>
#include <vector>

namespace VOKA
{
namespace
{

struct ShutdownList
{
    Mutex lock;
    std::vector<DeletedAtShutdown*> objects;
};

// Never destroyed: singletons may unlist themselves during static destruction.
ShutdownList& shutdownList()
{
    static ShutdownList* const list = new ShutdownList();
    return *list;
}

} // namespace

DeletedAtShutdown::DeletedAtShutdown()
{
    auto& list = shutdownList();
    ScopedLock hold(list.lock);
    list.objects.push_back(this);
}

DeletedAtShutdown::~DeletedAtShutdown()
{
    auto& list = shutdownList();
    ScopedLock hold(list.lock);
    auto found = std::find(list.objects.begin(), list.objects.end(), this);
    if (found != list.objects.end())
        list.objects.erase(found);
}

void DeletedAtShutdown::deleteAll()
{
    auto& list = shutdownList();
    std::vector<DeletedAtShutdown*> copy;
    {
        ScopedLock hold(list.lock);
        copy = list.objects;
    }

    for (auto i = copy.rbegin(); i != copy.rend(); ++i)
    {
        bool stillListed = false;
        {
            ScopedLock hold(list.lock);
            // Deleting one object may have deleted another in the copy; asking again before each
            // delete keeps a dead pointer from being deleted twice.
            stillListed = std::find(list.objects.begin(), list.objects.end(), *i) != list.objects.end();
        }

        if (stillListed)
            callGuarded([i] { delete *i; });
    }
    // Each deleted object has unlisted itself; newcomers stay listed.
}

int DeletedAtShutdown::getNumListed()
{
    auto& list = shutdownList();
    ScopedLock hold(list.lock);
    return static_cast<int>(list.objects.size());
}

} // namespace VOKA
