#include "filters/FilterSorter.h"

#include "model/Edit.h"
#include "model/Track.h"

int FilterSorter::compare(AudioFilter* a, AudioFilter* b)
{
    if (edit == nullptr)
        return 0;
    const int ta = edit->getTrackIndexOfFilter(a), tb = edit->getTrackIndexOfFilter(b);
    if (ta != tb)
        return ta - tb;
    // held by no track: their places in the master list, so the order is stable
    const FilterList& list = ta >= 0 ? edit->getTrack(ta)->getFilterList() : edit->getMasterFilters();
    return list.indexOf(a) - list.indexOf(b);
}
