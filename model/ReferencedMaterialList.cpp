/*
 * Collects which parts of each media item an edit uses, so that just those parts need copying.
 * addSection() widens a section by the handle, limits it to the item and merges it into that
 * item's ranges. ids and ranges are parallel lists: an item's ranges sit at the index of its id.
 * getTrimmedFileInfo() later maps a time back to its range and to the name of that range's copy.
 */
#include "model/ReferencedMaterialList.h"

#include "model/MediaObject.h"
#include "model/ProjectManager.h"
#include "ui/MainWindow.h"

#include <algorithm>

using namespace VOKA;

// Adds the range at the end, then merges backwards into the lower index. With 0-1 and 4-5 stored,
// adding 0.5-4.5 first joins 4-5 to give 0.5-5, then joins 0-1 to give a single 0-5 at index 0.
// Ranges that just touch are joined too.
void TimeRangeList::addRange(double start, double length)
{
    starts.add(start);
    ends.add(start + length);

    for (int i = starts.size(); --i >= 0;)
    {
        double s = starts[i], e = ends[i];
        for (int j = starts.size(); --j > i;)
        {
            if (starts[j] <= e && s <= ends[j])
            {
                s = std::min(s, starts[j]);
                e = std::max(e, ends[j]);
                starts.remove(j);
                ends.remove(j);
            }
        }
        starts.set(i, s);
        ends.set(i, e);
    }
}

//==============================================================================
ReferencedMaterialList::ReferencedMaterialList(double handle) : handleSeconds(handle) {}

ReferencedMaterialList::~ReferencedMaterialList() = default;

int ReferencedMaterialList::indexOf(const MediaId& id) const
{
    for (int i = (int) ids.size(); --i >= 0;)
        if (ids[(size_t) i] == id)
            return i;
    return -1;
}

void ReferencedMaterialList::addSection(double start, double length, const MediaId& id)
{
    auto item = ProjectManager::getInstance()->findMediaObject(id);
    if (item == nullptr)
        return;

    // The details are read first because the limit below depends on the item's length.
    item->readDetails();
    const double limit = item->getLength() + 0.001;
    // With a handle of 2 s and an item of 10 s, a section from 1 to 4 becomes 0 to 6, and one from
    // 9 to 12 becomes 7 to 10.001.
    const double s = std::clamp(start - handleSeconds, 0.0, limit);
    const double e = std::clamp(start + length + handleSeconds, 0.0, limit);
    if (e - s <= 0.0)
        return;

    int index = indexOf(id);
    if (index < 0)
    {
        ids.push_back(id);
        ranges.push_back(std::make_unique<TimeRangeList>());
        index = (int) ids.size() - 1;
    }
    ranges[(size_t) index]->addRange(s, e - s);
}

const TimeRangeList* ReferencedMaterialList::getRangesFor(const MediaId& id) const
{
    const int index = indexOf(id);
    return index >= 0 ? ranges[(size_t) index].get() : nullptr;
}

String ReferencedMaterialList::getTrimmedFileInfo(double time, const MediaId& id, double& rangeStart,
                                                  double& rangeLength) const
{
    const double t = std::max(time, 0.0);
    const auto* list = getRangesFor(id);
    if (list == nullptr)
        return String();

    int found = -1;
    for (int i = list->getNumRanges(); --i >= 0;)
    {
        // The 1 ms of slack lets a time that rounding has put just before a range still find it.
        if (list->getStart(i) - 0.001 <= t && t <= list->getEnd(i))
        {
            found = i;
            break;
        }
    }
    if (found < 0)
        return String();

    rangeStart = list->getStart(found);
    rangeLength = list->getLength(found);

    auto item = ProjectManager::getInstance()->findMediaObject(id);
    if (item == nullptr)
        return String();

    // Range 2 of "take.wav" gives "take_2.wav", while range 0 keeps "take.wav". A name without a
    // dot gets the index at its end.
    const String fileName(item->getFileName());
    const int dot = fileName.lastIndexOfChar('.');
    String name(dot >= 0 ? fileName.substring(0, dot) : fileName);
    if (found > 0)
        name << "_" << String(found);
    if (dot >= 0)
        name << fileName.substring(dot);
    return name;
}

int ReferencedMaterialList::getTotalNumRanges() const
{
    int total = 0;
    for (auto& r : ranges)
        total += r->getNumRanges();
    return total;
}

Array<MediaId> ReferencedMaterialList::getIds() const
{
    Array<MediaId> result;
    for (auto& id : ids)
        result.add(id);
    return result;
}

void showReferencedMaterial(const ReferencedMaterialList& list, const String& title)
{
    if (mainWindow == nullptr)
        return;
    // The list is refreshed before the results go into it.
    mainWindow->refreshMediaList(true);
    mainWindow->showSearchResults(list.getIds(), false, title, ProjectPtr());
}
