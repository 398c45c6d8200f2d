#pragma once

#include "filters/AudioFilter.h"
#include "library/core/Array.h"

/** Puts filters into edit order: filters no track holds (the master
    filters) first, in their master-list order, then each track's in track
    order; within a track its clips' filters, then its own in list order. */
class FilterSorter : public VOKA::ElementComparator<AudioFilter*>
{
public:
    explicit FilterSorter(Edit* e) : edit(e) {}
    int compare(AudioFilter* a, AudioFilter* b) override;

private:
    Edit* edit;
};
