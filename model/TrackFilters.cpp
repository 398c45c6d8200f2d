// A track's helpers for its filters and for the automation curve it shows.
#include "model/Track.h"

#include "filters/LevelMeterFilter.h"
#include "model/Edit.h"

using namespace VOKA;

// Searches from the end of the chain, so with two such filters the later one is returned; null
// when the track has none.
VolumeAndPanFilter* Track::getVolumeAndPanFilter() const
{
    for (int i = filters.size(); --i >= 0;)
        if (auto* v = dynamic_cast<VolumeAndPanFilter*>(filters.getFilter(i)))
            return v;
    return nullptr;
}

// Looks in the track's own chain first, then in the list of each clip; clips that have no filter
// list are passed over.
bool Track::containsFilter(const AudioFilter* f) const
{
    if (f == nullptr)
        return false;
    if (filters.indexOf(f) >= 0)
        return true;
    for (int i = clips.size(); --i >= 0;)
        if (auto* list = clips[i]->getFilterList())
            if (list->indexOf(f) >= 0)
                return true;
    return false;
}

// A filter in the track's own chain is removed there and the search ends; otherwise each clip is
// told to remove it.
void Track::removeFilter(const AudioFilterPtr& f)
{
    if (f == nullptr)
        return;
    if (filters.indexOf(f.get()) >= 0)
    {
        filters.removeFilter(f.get(), true);
        return;
    }
    for (int i = clips.size(); --i >= 0;)
        if (auto* c = clips[i])
            c->removeFilter(f.get());
}

// Appends to result without clearing it: the track's filters in chain order, then the clips' from
// the last clip to the first. getDefaultAutomationParameter depends on this order.
void Track::getAllFilters(Array<AudioFilter*>& result) const
{
    for (int i = 0; i < filters.size(); ++i)
        result.add(filters.getFilter(i));
    for (int i = clips.size(); --i >= 0;)
        clips[i]->getFilters(result);
}

void Track::toggleAllFilters()
{
    Array<AudioFilter*> effects;
    for (int i = 0; i < filters.size(); ++i)
    {
        auto* f = filters.getFilter(i);
        if (dynamic_cast<VolumeAndPanFilter*>(f) == nullptr && dynamic_cast<LevelMeterFilter*>(f) == nullptr)
            effects.add(f);
    }
    // One enabled effect is enough to switch the whole group off; they go on only when all were
    // off. On, off, on becomes all off, and the next call turns all three on. Volume and level
    // meter filters were left out above, so they keep their state.
    bool anyEnabled = false;
    for (auto* f : effects)
        anyEnabled = anyEnabled || f->isEnabled();
    for (auto* f : effects)
        f->setEnabled(!anyEnabled);
}

void Track::getAllAutomatableParameters(Array<AutomatableParameter*>& result) const
{
    Array<AudioFilter*> all;
    getAllFilters(all);
    for (auto* f : all)
        for (int i = 0; i < f->getNumParameters(); ++i)
            result.add(f->getParameter(i));
}

AutomatableParameter* Track::getShownAutomationParameter() const { return shownParameter.get(); }

void Track::setShownAutomationParameter(AutomatableParameter* p)
{
    if (p == shownParameter.get())
        return;

    const int index = getIndex();
    // The old parameter's mark is cleared only while it still names this track, so a mark that has
    // since moved to another track is left alone.
    if (shownParameter != nullptr && shownParameter->getShownOn() == index)
        shownParameter->setShownOn(-1);

    shownParameter = p;
    if (p != nullptr)
    {
        // A parameter is shown on one track at a time, so the track its mark names lets go first.
        // That track is found through the old index, which is why the new index is written
        // afterwards.
        if (edit != nullptr && p->getShownOn() >= 0 && p->getShownOn() != index)
            if (auto* other = edit->getTrack(p->getShownOn()))
                if (other != this)
                    other->setShownAutomationParameter(nullptr);
        p->setShownOn(index);
    }
    changed();
}

// Rebuilds the shown parameter from the marks the parameters carry. The last one marked with this
// index wins and other matches are reset to -1: on track index 2, marks 2, 0, 2 become -1, 0, 2.
// With no match the track shows none.
void Track::updateShownAutomationParameter(const Array<AutomatableParameter*>& parameters)
{
    const int index = getIndex();
    AutomatableParameter* kept = nullptr;
    for (int i = parameters.size(); --i >= 0;)
    {
        auto* p = parameters[i];
        if (p->getShownOn() != index)
            continue;
        if (kept == nullptr)
            kept = p;
        else
            p->setShownOn(-1);
    }
    setShownAutomationParameter(kept);
}

// Prefers a parameter whose curve has points, then a volume parameter, then the first of the list;
// null when there are none. Going backwards tries the clips' parameters before the track's own.
AutomatableParameter* Track::getDefaultAutomationParameter() const
{
    Array<AutomatableParameter*> all;
    getAllAutomatableParameters(all);
    for (int i = all.size(); --i >= 0;)
        if (all[i]->getCurve().getNumPoints() > 0)
            return all[i];
    for (int i = all.size(); --i >= 0;)
        if (dynamic_cast<VolumeAndPanFilter*>(all[i]->getOwnerFilter()) != nullptr
            && all[i]->getName().containsIgnoreCase("volume"))
            return all[i];
    return all.size() > 0 ? all[0] : nullptr;
}
