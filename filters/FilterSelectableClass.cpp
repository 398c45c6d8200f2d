/*
 * Carries out what a selection of filters can do: it offers the property rows, deletes, copies in
 * edit order and moves the selection between tracks and list places. Deletion has one path, since
 * deleteItems() goes through setPropertyValue() with the name "delete". The class objects are
 * singletons, made on first request and held in file-level pointers that classLock guards; each
 * destructor clears its own pointer. Copying and moving first reduce the items to the filters
 * among them.
 */
#include "filters/FilterSelectableClass.h"

#include "filters/AudioFilter.h"
#include "filters/FilterList.h"
#include "filters/FilterSorter.h"
#include "library/core/Mutex.h"
#include "misc/ColourScheme.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

using namespace VOKA;

namespace
{
// Guards the pointers below, both when an instance is made and when one is destroyed.
Mutex classLock;
AudioFilterBaseSelectableClass* plainInstance = nullptr;
LevelMeterClass* levelMeterInstance = nullptr;
VolumeClass* volumeInstance = nullptr;
ResonantFilterClass* resonantInstance = nullptr;

// The test and the creation happen under one lock, so two threads asking at once get the same
// object. make() runs with the lock held.
template<typename T>
T* makeOnce(T*& instance, T* (*make)())
{
    const ScopedLock sl(classLock);
    if (instance == nullptr)
        instance = make();
    return instance;
}

// Clears the pointer only when it holds the dying object. The base destructor also runs for each
// subclass, and without the comparison the end of a LevelMeterClass would drop a plainInstance
// that is still alive.
template<typename T>
void forget(T*& instance, const void* dying)
{
    const ScopedLock sl(classLock);
    if (instance == dying)
        instance = nullptr;
}

// Keeps the order of the items; a null or an item of another kind fails the cast and is left out.
std::vector<AudioFilter*> filtersAmong(const Array<Selectable*>& items)
{
    std::vector<AudioFilter*> filters;
    for (int i = 0; i < items.size(); ++i)
        if (auto* f = dynamic_cast<AudioFilter*>(items[i]))
            filters.push_back(f);
    return filters;
}
} // namespace

AudioFilterBaseSelectableClass::AudioFilterBaseSelectableClass(const String& displayName) : SelectableClass(displayName)
{}

AudioFilterBaseSelectableClass::~AudioFilterBaseSelectableClass() { forget(plainInstance, this); }

AudioFilterBaseSelectableClass* AudioFilterBaseSelectableClass::getPlainInstance()
{
    return makeOnce<AudioFilterBaseSelectableClass>(plainInstance,
                                                    [] { return new AudioFilterBaseSelectableClass("Filter"); });
}

PropertySet AudioFilterBaseSelectableClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set(getDescriptionOfSelectedItems(items), items);
    // The two buttons sit at the bottom of the panel: with 7 rows, "delete" is on row 6 and
    // "enabled" on row 5. Without a main window the same places are used.
    const int lastRow = mainWindow != nullptr ? mainWindow->getNumPropertyRows() - 1 : 6;

    addButtonProperty(set, "delete", "deletes the selected filters", SchemeColours::deleteButton, 24, lastRow, 8, 1, 0,
                      0);
    addToggleButtonProperty(set, "enabled", "bypasses the selected filters %%enable/disable selected filters%%",
                            SchemeColours::actionButton, 24, lastRow - 1, 8, 1, 0, nullptr, Colour(0xff000000), 0.4);
    return set;
}

void AudioFilterBaseSelectableClass::setPropertyValue(const Array<Selectable*>& items, const String& name,
                                                      const String& value)
{
    if (name != "delete")
    {
        SelectableClass::setPropertyValue(items, name, value);
        return;
    }

    // Removing a filter changes the selection the caller's list came from.
    const Array<Selectable*> copy(items);
    // Validity is asked anew at each step, before the cast reads the object, because removing one
    // filter may have taken another item with it.
    for (int i = copy.size(); --i >= 0;)
        if (Selectable::isValid(copy[i]))
            if (auto* f = dynamic_cast<AudioFilter*>(copy[i]))
                f->removeFromEdit();
}

String AudioFilterBaseSelectableClass::getPropertyValue(const Array<Selectable*>& items, const String& name)
{
    // An empty selection also gets the singular.
    if (name == "delete")
        return items.size() < 2 ? "delete filter" : "delete filters";
    return SelectableClass::getPropertyValue(items, name);
}

void AudioFilterBaseSelectableClass::copyToClipboard(const Array<Selectable*>& items, Array<XmlElement*>& out)
{
    auto filters = filtersAmong(items);

    // With no main window or no current edit the filters stay in selection order.
    if (auto* edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr)
    {
        FilterSorter sorter(edit);
        std::stable_sort(filters.begin(), filters.end(),
                         [&](AudioFilter* a, AudioFilter* b) { return sorter.compare(a, b) < 0; });
    }

    // from the back: a paste puts each one before the one pasted just before
    // it, which gives the chain back in edit order
    for (auto it = filters.rbegin(); it != filters.rend(); ++it)
        if (auto* e = (*it)->createXml())
        {
            // createXml() may leave out the name, as LevelMeterFilter's does, so the id and name
            // are written here for every kind.
            AudioFilter::writeFilterId(*e, (*it)->getFilterId());
            e->setAttribute("name", (*it)->getName());
            // For A, B, C in edit order, out receives C, B, A. The elements are not freed here, so
            // they pass to the caller.
            out.add(e);
        }
}

void AudioFilterBaseSelectableClass::deleteItems(const Array<Selectable*>& items, bool)
{
    setPropertyValue(items, "delete", "delete");

    // Begun after the removal, so that later changes fall into a transaction of their own.
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

bool AudioFilterBaseSelectableClass::canShareSelectionWith(SelectableClass* other)
{
    // A null class or one of another family fails the cast and gives false.
    return dynamic_cast<AudioFilterBaseSelectableClass*>(other) != nullptr;
}

void AudioFilterBaseSelectableClass::selectAdjacent(const Array<Selectable*>& items, int direction, bool addToSelection)
{
    if (mainWindow == nullptr || mainWindow->getCurrentEdit() == nullptr)
        return;

    const auto filters = filtersAmong(items);

    if (direction == 6)
    {
        // addToSelection plays no part here: the tracks' filters are added to whatever is
        // selected. A filter without a track adds nothing.
        for (auto it = filters.rbegin(); it != filters.rend(); ++it)
            if (auto* t = (*it)->getTrack())
                for (int i = t->getFilterList().size(); --i >= 0;)
                    mainWindow->select(t->getFilterList().getFilter(i), true);
        return;
    }

    if (direction < 0 || direction > 3)
        return;

    int minTrack = 1000, maxTrack = 0, minIndex = 1000, maxIndex = 0;
    Edit* edit = nullptr;

    for (auto* f : filters)
    {
        auto* t = f->getTrack();
        if (t == nullptr || f->getEdit() == nullptr)
            continue;
        if (edit == nullptr)
            edit = f->getEdit();

        // Indices are looked up in the edit of the first filter that has both a track and an edit.
        const int trackIndex = edit->indexOfTrack(t);
        const int listIndex = t->getFilterList().indexOf(f);
        minTrack = std::min(minTrack, trackIndex);
        maxTrack = std::max(maxTrack, trackIndex);
        minIndex = std::min(minIndex, listIndex);
        maxIndex = std::max(maxIndex, listIndex);
    }

    // Stops when no filter had both a track and an edit, or when a track index came out negative.
    if (edit == nullptr || minTrack < 0)
        return;

    auto selectOnTrack = [&](int trackIndex, int listIndex) {
        if (!addToSelection)
            mainWindow->deselectAll();
        auto* t = edit->getTrack(trackIndex);
        if (t == nullptr || t->getFilterList().size() == 0)
            return;
        // A shorter list gives its last filter: place 5 on a track with 3 filters becomes 2. The
        // empty list has to be turned away first, as std::clamp needs a lower bound no greater
        // than the upper.
        listIndex = std::clamp(listIndex, 0, t->getFilterList().size() - 1);
        mainWindow->select(t->getFilterList().getFilter(listIndex), true);
    };

    // With filters on tracks 2 to 4 at places 1 to 3, direction 0 goes to track 1, place 1, and
    // direction 1 to track 5, place 1. Direction 2 goes to track 2, place 0, and direction 3 to
    // track 2, place 4, if that list is long enough. At an end nothing changes.
    auto* firstTrack = edit->getTrack(minTrack);
    if (direction == 0 && minTrack > 0)
        selectOnTrack(minTrack - 1, minIndex);
    else if (direction == 1 && maxTrack < edit->getNumTracks() - 1)
        selectOnTrack(maxTrack + 1, minIndex);
    else if (direction == 2 && minIndex > 0)
        selectOnTrack(minTrack, minIndex - 1);
    else if (direction == 3 && firstTrack != nullptr && maxIndex < firstTrack->getFilterList().size() - 1)
        selectOnTrack(minTrack, maxIndex + 1);
}

bool AudioFilterBaseSelectableClass::allItemsOfSameType(const Array<Selectable*>& items)
{
    if (items.isEmpty())
        return true;
    // typeid needs references here: on pointers it would compare the declared type, which is the
    // same for all items. The match is exact, so a subclass differs from its base. Items must not
    // be null.
    const Selectable& first = *items.getFirst();
    for (int i = 1; i < items.size(); ++i)
    {
        const Selectable& other = *items.getUnchecked(i);
        if (typeid(other) != typeid(first))
            return false;
    }
    return true;
}

//==============================================================================
LevelMeterClass* LevelMeterClass::getInstance()
{
    // The lambda stands inside a member function, which lets it reach the private constructor.
    return makeOnce<LevelMeterClass>(levelMeterInstance, [] { return new LevelMeterClass(); });
}
LevelMeterClass::~LevelMeterClass() { forget(levelMeterInstance, this); }

VolumeClass* VolumeClass::getInstance()
{
    return makeOnce<VolumeClass>(volumeInstance, [] { return new VolumeClass(); });
}
VolumeClass::~VolumeClass() { forget(volumeInstance, this); }

ResonantFilterClass* ResonantFilterClass::getInstance()
{
    return makeOnce<ResonantFilterClass>(resonantInstance, [] { return new ResonantFilterClass(); });
}
ResonantFilterClass::~ResonantFilterClass() { forget(resonantInstance, this); }
