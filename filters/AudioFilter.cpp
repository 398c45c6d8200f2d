#include "filters/AudioFilter.h"

#include "library/core/Mutex.h"

#include <atomic>
#include <map>

using namespace VOKA;

namespace
{
std::atomic<int> lastFilterId { 0 };
Mutex registryLock;
std::multimap<int, AudioFilter*>& liveFilters()
{
    static std::multimap<int, AudioFilter*> filters;
    return filters;
}

void registerFilter(int id, AudioFilter* f)
{
    const ScopedLock sl(registryLock);
    liveFilters().emplace(id, f);
}

void unregisterFilter(int id, AudioFilter* f)
{
    const ScopedLock sl(registryLock);
    auto range = liveFilters().equal_range(id);
    for (auto i = range.first; i != range.second; ++i)
        if (i->second == f)
        {
            liveFilters().erase(i);
            return;
        }
}
} // namespace

int AudioFilter::createNewFilterId() { return ++lastFilterId; }

AudioFilter::AudioFilter(const XmlElement& e)
    : state(std::make_unique<XmlElement>(e)), filterId(e.getAttributeInt("id", 0)), type(e.getAttribute("type")),
      name(e.getAttribute("name")), enabled(e.getAttributeBool("enabled", true))
{
    if (filterId <= 0)
    {
        filterId = createNewFilterId();
        state->setAttribute("id", filterId);
    }
    else
    {
        // later new ids never collide with ids read from files
        int seen = lastFilterId.load();
        while (seen < filterId && !lastFilterId.compare_exchange_weak(seen, filterId))
        {}
    }
    registerFilter(filterId, this);
}

AudioFilter::~AudioFilter() { unregisterFilter(filterId, this); }

void AudioFilter::setOwner(Edit* newEdit, Track* newTrack, Clip* newClip)
{
    edit = newEdit;
    track = newTrack;
    clip = newClip;
}

void AudioFilter::giveNewId()
{
    unregisterFilter(filterId, this);
    filterId = createNewFilterId();
    state->setAttribute("id", filterId);
    registerFilter(filterId, this);
}

XmlElement* AudioFilter::createXml() const { return new XmlElement(*state); }

AudioFilter* AudioFilter::findFilterWithId(int id)
{
    const ScopedLock sl(registryLock);
    auto i = liveFilters().find(id);
    return i != liveFilters().end() ? i->second : nullptr;
}

void AudioFilter::giveFiltersNewIds(XmlElement& element)
{
    if (element.matchesTag("FILTER"))
        element.setAttribute("id", createNewFilterId());
    for (auto* c = element.getFirstChild(); c != nullptr; c = c->getNextSibling())
        giveFiltersNewIds(*c);
}

//==============================================================================
FilterList::~FilterList() { clear(); }

void FilterList::setOwner(Edit* e, Track* t, Clip* c)
{
    edit = e;
    track = t;
    clip = c;
    for (auto* f : filters)
        f->setOwner(e, t, c);
}

void FilterList::restoreFromXml(const XmlElement& parent)
{
    for (auto* c = parent.getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (c->matchesTag("FILTER"))
            if (auto f = FilterManager::createFilterFromXml(*c))
                insertFilter(f.get(), -1);
}

void FilterList::addToXml(XmlElement& parent) const
{
    for (auto* f : filters)
        parent.appendChild(f->createXml());
}

void FilterList::insertFilter(AudioFilter* f, int index)
{
    if (f == nullptr || filters.contains(f))
        return;
    filters.insert(index, f);
    f->setOwner(edit, track, clip);
}

void FilterList::removeFilter(AudioFilter* f)
{
    if (filters.contains(f))
    {
        f->setOwner(nullptr, nullptr, nullptr);
        filters.removeObject(f);
    }
}

void FilterList::clear()
{
    for (auto* f : filters)
        f->setOwner(nullptr, nullptr, nullptr);
    filters.clear();
}

double FilterList::getTotalLatencySeconds() const
{
    double total = 0.0;
    for (auto* f : filters)
        if (f->isEnabled())
            total += f->getLatencySeconds();
    return total;
}

//==============================================================================
AudioFilterPtr FilterManager::createFilterFromXml(const XmlElement& e)
{
    if (!e.matchesTag("FILTER"))
        return AudioFilterPtr();
    return AudioFilterPtr(new AudioFilter(e));
}

AudioFilterPtr FilterManager::createNewFilter(const String& type)
{
    XmlElement e("FILTER");
    e.setAttribute("type", type);
    e.setAttribute("id", AudioFilter::createNewFilterId());
    return createFilterFromXml(e);
}
