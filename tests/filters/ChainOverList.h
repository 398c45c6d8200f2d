#pragma once

#include "filters/FilterList.h"
#include "ui/edit/FilterChainHolderComponent.h"

namespace filtertest
{
/** A chain holder over one filter list, as the edit screen shows a track's or the master chain. */
class ChainOverList final : public FilterChainHolderComponent
{
public:
    explicit ChainOverList(FilterList& l) : FilterChainHolderComponent("no filters", "chain$chain"), list(l) {}
    void getFilters(VOKA::RefCountedArray<AudioFilter>& result) override
    {
        for (int i = 0; i < list.size(); ++i)
            result.add(list.getFilter(i));
    }
    void insertFilter(AudioFilter& f, int index) override { list.insertFilter(AudioFilterPtr(&f), index, true); }
    int getMaximumNumFilters() const override { return list.getMaximumSize(); }
    FilterList& list;
};
} // namespace filtertest
