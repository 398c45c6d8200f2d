// The edit's operations over all its filters: listing, finding, removing,
// attaching, idle automation and the curves shown on the tracks.
#include "model/Edit.h"

using namespace VOKA;

// Adds to the list without clearing it, and walks tracks and racks from last to first.
// RefCountedArray holds a reference to each filter, so the loops over such a list can call into
// filters without one being freed under them.
void Edit::getAllFilters(RefCountedArray<AudioFilter>& result, bool includeMasterVolume) const
{
    for (int i = tracks.size(); --i >= 0;)
        if (auto* t = tracks[i])
        {
            Array<AudioFilter*> trackFilters;
            t->getAllFilters(trackFilters);
            for (auto* f : trackFilters)
                result.add(f);
        }
    for (int i = 0; i < masterFilters.size(); ++i)
        result.add(masterFilters.getFilter(i));
    if (includeMasterVolume && masterVolumeFilter != nullptr)
        result.add(masterVolumeFilter.get());
    for (int i = rackTypes.size(); --i >= 0;)
        if (auto* rack = rackTypes[i])
            for (int j = rack->getNumFilters(); --j >= 0;)
                result.add(rack->getFilter(j).get());
}

// No holder is looked up first: the master list, each rack and each track are asked in turn to
// drop the filter. The master volume filter is not among them.
void Edit::removeFilter(const AudioFilterPtr& filter)
{
    if (filter == nullptr)
        return;
    masterFilters.removeFilter(filter.get(), true);
    for (int i = rackTypes.size(); --i >= 0;)
        if (auto* rack = rackTypes[i])
            rack->removeFilter(filter, true);
    for (int i = tracks.size(); --i >= 0;)
        if (auto* t = tracks[i])
            t->removeFilter(filter);
}

// Gives -1 when no track claims the filter. The search runs from the last track, so if two held it
// the higher index would win.
int Edit::getTrackIndexOfFilter(const AudioFilter* filter) const
{
    for (int i = tracks.size(); --i >= 0;)
        if (auto* t = tracks[i])
            if (t->containsFilter(filter))
                return i;
    return -1;
}

// Leaves out the master volume, which the edit creates itself.
bool Edit::hasFilterThatFailedToLoad() const
{
    RefCountedArray<AudioFilter> all;
    getAllFilters(all, false);
    for (auto* f : all)
        if (f->hasFailedToLoad())
            return true;
    return false;
}

void Edit::attachFilters()
{
    // editAttached may report changes that are no work of the user's, so both flags are put back
    // afterwards.
    const bool oldState = stateChanged, oldContent = contentChanged;
    RefCountedArray<AudioFilter> all;
    getAllFilters(all, true);
    for (auto* f : all)
        f->editAttached();
    stateChanged = oldState;
    contentChanged = oldContent;
    filtersAttached = true;
}

void Edit::updateIdleAutomation()
{
    RefCountedArray<AudioFilter> all;
    getAllFilters(all, true);
    // Active filters are left alone; only idle ones with automation are moved to the cursor.
    for (auto* f : all)
        if (f->hasAutomation() && !f->isActive())
            f->setAutomationTime(cursorPosition);
}

void Edit::resetParameterOwners()
{
    RefCountedArray<AudioFilter> all;
    getAllFilters(all, true);
    for (auto* f : all)
        f->takeOwnershipOfParameters();
}

// The pointers are plain ones and the list that holds the filters ends with this method, so they
// are good only as long as the edit keeps its filters.
void Edit::getAllAutomatableParameters(Array<AutomatableParameter*>& result) const
{
    RefCountedArray<AudioFilter> all;
    getAllFilters(all, true);
    for (auto* f : all)
        for (int i = 0; i < f->getNumParameters(); ++i)
            result.add(f->getParameter(i));
}

void Edit::updateShownAutomationCurves()
{
    // Collected once, outside the loop, since building the list walks all filters of the edit.
    Array<AutomatableParameter*> all;
    getAllAutomatableParameters(all);
    for (int i = 0; i < tracks.size(); ++i)
        if (auto* t = tracks[i])
            t->updateShownAutomationParameter(all);
}

void Edit::hideAllAutomationCurves()
{
    for (int i = 0; i < tracks.size(); ++i)
        if (auto* t = tracks[i])
            t->setShownAutomationParameter(nullptr);
}

void Edit::showDefaultAutomationCurves()
{
    for (int i = 0; i < tracks.size(); ++i)
        if (auto* t = tracks[i])
            t->setShownAutomationParameter(t->getDefaultAutomationParameter());
}

void Edit::setMasterVolume(float faderPosition)
{
    if (masterVolumeFilter != nullptr)
        masterVolumeFilter->setVolumeSliderPos(faderPosition);
}

void Edit::setMasterPan(float pan)
{
    if (masterVolumeFilter != nullptr)
        masterVolumeFilter->setPan(pan);
}
