/*
 * Compares two media items by name, description, project name, type or length, one sorter for
 * each, with text compared regardless of case. Each result is reduced to its sign and multiplied
 * by the sorter's direction, and a null item counts as equal to anything.
 */
#include "ui/MediaSorter.h"

#include "model/Project.h"

#include <cmath>

using namespace VOKA;

namespace
{
// An item without a project gets an empty name, so such items compare equal to each other.
String projectNameOf(const MediaObject& item)
{
    const auto project = item.getProject();
    return project != nullptr ? project->getName() : String();
}

int sign(int n) { return n < 0 ? -1 : (n > 0 ? 1 : 0); }
} // namespace

int MediaSorter1::compare(const MediaObject* a, const MediaObject* b) const
{
    if (a == nullptr || b == nullptr)
        return 0;
    return direction * sign(a->getName().compareIgnoreCase(b->getName().toCString()));
}

int MediaSorter2::compare(const MediaObject* a, const MediaObject* b) const
{
    if (a == nullptr || b == nullptr)
        return 0;
    return direction * sign(a->getDescription().compareIgnoreCase(b->getDescription().toCString()));
}

int MediaSorter3::compare(const MediaObject* a, const MediaObject* b) const
{
    if (a == nullptr || b == nullptr)
        return 0;
    return direction * sign(projectNameOf(*a).compareIgnoreCase(projectNameOf(*b).toCString()));
}

int MediaSorter4::compare(const MediaObject* a, const MediaObject* b) const
{
    if (a == nullptr || b == nullptr)
        return 0;
    return direction * sign(a->getType().compareIgnoreCase(b->getType().toCString()));
}

int MediaSorter5::compare(const MediaObject* a, const MediaObject* b) const
{
    if (a == nullptr || b == nullptr)
        return 0;
    // Differences under a millisecond are cut to zero and count as equal: 2.0004 s against 2.0001
    // s gives 0, while 2.0 s against 1.5 s gives 500 and so 1 times the direction.
    const double ms = std::trunc((a->getLength() - b->getLength()) * 1000.0);
    return direction * (ms < 0.0 ? -1 : (ms > 0.0 ? 1 : 0));
}
