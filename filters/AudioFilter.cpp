#include "filters/AudioFilter.h"

#include "filters/LevelMeterFilter.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/Mutex.h"
#include "library/core/Time.h"
#include "misc/AppSettings.h"
#include "model/AutomationRecordManager.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"

#include <algorithm>
#include <atomic>
#include <iterator>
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

void noteIdInUse(int id)
{
    // later new ids never collide with ids read from files
    int seen = lastFilterId.load();
    while (seen < id && !lastFilterId.compare_exchange_weak(seen, id))
    {}
}
} // namespace

int AudioFilter::createNewFilterId() { return ++lastFilterId; }

AudioFilter::AudioFilter(const XmlElement& e)
    : type(e.getAttribute("type")), name(e.getAttribute("name")), enabled(e.getAttributeBool("enabled", true)),
      state(std::make_unique<XmlElement>(e)), filterId(e.getAttributeInt("id", 0))
{
    if (filterId <= 0)
    {
        filterId = createNewFilterId();
        state->setAttribute("id", filterId);
    }
    else
    {
        noteIdInUse(filterId);
    }
    registerFilter(filterId, this);
}

AudioFilter::AudioFilter(const String& filterType) : type(filterType), filterId(createNewFilterId())
{
    registerFilter(filterId, this);
}

AudioFilter::~AudioFilter()
{
    deferredUpdateTimer.stopTimer();
    unregisterFilter(filterId, this);
    for (auto* p : parameters)
        if (p->getOwnerFilter() == this)
            p->setOwnerFilter(nullptr);
}

void AudioFilter::setId(int newId)
{
    if (newId == filterId)
        return;
    unregisterFilter(filterId, this);
    filterId = newId;
    noteIdInUse(newId);
    if (state != nullptr)
        state->setAttribute("id", filterId);
    registerFilter(filterId, this);
}

void AudioFilter::setOwner(Edit* newEdit, Track* newTrack, Clip* newClip)
{
    edit = newEdit;
    track = newTrack;
    clip = newClip;
}

void AudioFilter::setEnabled(bool shouldBeEnabled)
{
    if (enabled == shouldBeEnabled)
        return;
    enabled = shouldBeEnabled;
    if (state != nullptr)
        state->setAttribute("enabled", enabled ? 1 : 0);
    changed();
    if (getLatencySeconds() > 0.0 && edit != nullptr)
        edit->triggerPlaybackRebuild();
}

void AudioFilter::giveNewId() { setId(createNewFilterId()); }

XmlElement* AudioFilter::createXml() const
{
    if (state == nullptr)
        return nullptr;
    auto* e = new XmlElement(*state);
    if (parameters.size() > 0)
        e->deleteChildrenWithTag("AUTOMATIONCURVE");
    for (auto* p : parameters)
        p->saveCurveToXml(*e);
    return e;
}

void AudioFilter::restoreFromXml(const XmlElement* e)
{
    if (e == nullptr)
        return;
    state = std::make_unique<XmlElement>(*e);
    state->setAttribute("id", filterId);
    type = e->getAttribute("type");
    name = e->getAttribute("name");
    enabled = e->getAttributeBool("enabled", true);
    for (auto* p : parameters)
        p->restoreCurveFromXml(e, nullptr);
}

XmlElement* AudioFilter::createXmlWithId() const
{
    auto* e = createXml();
    if (e != nullptr)
        e->setAttribute("id", filterId);
    return e;
}

void AudioFilter::restoreParameters(const XmlElement* e, bool readId)
{
    if (e == nullptr)
    {
        restoreFromXml(nullptr);
        return;
    }
    if (readId)
    {
        const int id = e->getAttributeInt("id", filterId);
        if (id > 0)
            setId(id);
    }
    restoreFromXml(e);

    bool any = false;
    for (int i = parameters.size(); --i >= 0;)
        any = any || parameters[i]->getCurve().getNumPoints() > 0;
    automationFlag.store(any ? 1 : 0);
}

//==============================================================================
void AudioFilter::addAutomatableParameter(AutomatableParameter* p)
{
    if (p != nullptr)
        parameters.add(p);
}

AutomatableParameter* AudioFilter::getParameterByName(const String& parameterName) const
{
    for (auto* p : parameters)
        if (p->getName() == parameterName)
            return p;
    return nullptr;
}

void AudioFilter::takeOwnershipOfParameters()
{
    for (int i = parameters.size(); --i >= 0;)
    {
        parameters[i]->setUserChanging(false);
        parameters[i]->setOwnerFilter(this);
    }
}

bool AudioFilter::isActive() const noexcept
{
    return Time::getCachedMillisecondCounter() < lastProcessedMs.load() + 150;
}

void AudioFilter::setAutomationTime(double editTime)
{
    if (automationTime == editTime)
        return;
    automationTime = editTime;
    if (AutomationRecordManager::getInstance()->isReadingAutomation())
        updateParametersFromAutomation(editTime);
}

void AudioFilter::updateParametersFromAutomation(double editTime)
{
    for (int i = parameters.size(); --i >= 0;)
    {
        auto* p = parameters[i];
        if (p->getCurve().getNumPoints() > 0 && !p->isBeingChangedByUser())
            p->setValue(p->getCurve().getValueAt(editTime), false);
    }
}

void AudioFilter::rebuildTimedChanges()
{
    const double offset = getAppSettingBool("usePDCForAutomation", true) ? -getLatencyToOutput() : 0.0;

    // Each parameter's changes come out in time order; merging them keeps the
    // order a one-by-one insertion would give (a new change before changes of
    // equal time already there, parameters added from the last) in linear time,
    // where inserting each would be quadratic on long curves. The staging
    // buffer and the list swapped out last time are reused, so a rebuild of a
    // long curve touches no fresh memory.
    auto& staging = rebuildStaging;
    staging.clear();
    std::vector<size_t> starts;
    starts.reserve((size_t) parameters.size() + 1);
    for (int i = 0; i < parameters.size(); ++i)
    {
        starts.push_back(staging.size());
        parameters[i]->addTimedChanges(staging, offset);
        // changes of one parameter at the same time come out latest first
        for (size_t s = starts.back(); s < staging.size();)
        {
            size_t e = s + 1;
            while (e < staging.size() && staging[e].time == staging[s].time)
                ++e;
            std::reverse(staging.begin() + (long) s, staging.begin() + (long) e);
            s = e;
        }
    }
    starts.push_back(staging.size());

    auto merged = std::move(spareTimedChanges);
    if (merged == nullptr)
        merged = std::make_unique<std::vector<TimedParameterChange>>();
    merged->clear();
    merged->reserve(staging.size());

    // heads of the non-empty runs; on equal times the earlier parameter wins
    std::vector<std::pair<size_t, size_t>> heads;
    for (size_t k = 0; k + 1 < starts.size(); ++k)
        if (starts[k] < starts[k + 1])
            heads.emplace_back(starts[k], starts[k + 1]);
    while (!heads.empty())
    {
        size_t best = 0;
        for (size_t k = 1; k < heads.size(); ++k)
            if (staging[heads[k].first].time < staging[heads[best].first].time)
                best = k;
        merged->push_back(staging[heads[best].first]);
        if (++heads[best].first == heads[best].second)
            heads.erase(heads.begin() + (long) best);
    }

    const bool any = !merged->empty();
    {
        const ScopedLock sl(lock);
        timedChanges.swap(merged);
        timedChangeIndex = 0;
        automationTime = -1.0;
        automationFlag.store(any ? 1 : 0);
    }
    // the old list is kept, outside the lock the audio thread takes, for the next rebuild
    spareTimedChanges = std::move(merged);
    if (!any)
    {
        spareTimedChanges.reset();
        rebuildStaging = std::vector<TimedParameterChange>();
    }
}

int AudioFilter::getNumTimedChanges() const
{
    const ScopedLock sl(lock);
    return timedChanges != nullptr ? (int) timedChanges->size() : 0;
}

TimedParameterChange AudioFilter::getTimedChange(int index) const
{
    const ScopedLock sl(lock);
    if (timedChanges == nullptr || index < 0 || index >= (int) timedChanges->size())
        return {};
    return (*timedChanges)[(size_t) index];
}

double AudioFilter::getLatencyToOutput() const
{
    double latency = getLatencySeconds();
    if (owningList != nullptr)
    {
        for (int i = owningList->size(); --i >= 0;)
        {
            auto* f = owningList->getFilter(i);
            if (f == this)
                break;
            latency += f->getLatencySeconds();
        }
        if (track != nullptr)
            latency += track->getLatencySeconds(true) - track->getLatencySeconds(false);
    }
    else if (track != nullptr)
    {
        latency += track->getLatencySeconds(true);
    }
    return latency;
}

void AudioFilter::triggerDeferredUpdate()
{
    // Nothing listens to bare value moves yet, so only a curve change needs
    // the timer; an idle one would take turns from every other timer.
    if (rebuildPending && !deferredUpdateTimer.isTimerRunning())
        deferredUpdateTimer.startTimer(10);
}

void AudioFilter::handleDeferredUpdate()
{
    deferredUpdateTimer.stopTimer();
    parameterValuesChanged();
    if (rebuildPending)
    {
        rebuildPending = false;
        rebuildTimedChanges();
        auto* transport = TransportControl::getInstance();
        if (!transport->isPlaying())
            setAutomationTime(edit != nullptr ? edit->getCursorPosition() : 0.0);
        changed();
    }
}

void AudioFilter::parameterValuesChanged() {}

void AudioFilter::changed()
{
    if (edit != nullptr)
        edit->setChanged(true);
}

void AudioFilter::processNextBlock(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                                   double midiTimeOffset, double editTime, double sampleRate)
{
    lastProcessedMs.store(Time::getCachedMillisecondCounter());

    if (!hasAutomation() || !AutomationRecordManager::isReadingAutomationFast())
    {
        applyToBuffer(buffer, startSample, numSamples, midi, midiTimeOffset, editTime);
        return;
    }

    auto* playHead = PlayHead::getInstance();
    if (automationTime >= 0.0 && !playHead->isUserDragging() && playHead->isPlaying())
    {
        const ScopedLock sl(lock);
        auto* list = timedChanges.get();
        if (list == nullptr || list->empty())
        {
            applyToBuffer(buffer, startSample, numSamples, midi, midiTimeOffset, editTime);
            return;
        }
        const int n = (int) list->size();
        int index = std::clamp(timedChangeIndex, 0, n - 1);
        if (index > 0 && (*list)[(size_t) index - 1].time >= editTime)
        {
            while (index > 0 && (*list)[(size_t) index - 1].time >= editTime)
                --index;
        }
        else
        {
            while (index < n && (*list)[(size_t) index].time < editTime)
                ++index;
        }

        applyToBuffer(buffer, startSample, numSamples, midi, midiTimeOffset, editTime);

        const double end = editTime + numSamples / (sampleRate > 0.0 ? sampleRate : 44100.0);
        while (index < n && (*list)[(size_t) index].time < end)
        {
            auto& change = (*list)[(size_t) index++];
            if (!change.parameter->isBeingChangedByUser())
                change.parameter->setValue(change.value, false);
        }
        timedChangeIndex = index;
    }
    else
    {
        setAutomationTime(editTime);
        applyToBuffer(buffer, startSample, numSamples, midi, midiTimeOffset, editTime);
    }
}

AudioFilter* AudioFilter::findFilterWithId(int id)
{
    const ScopedLock sl(registryLock);
    auto range = liveFilters().equal_range(id);
    if (range.first == range.second)
        return nullptr;
    // the newest of several with one id: a copy made for a second use is found first
    AudioFilter* newest = nullptr;
    for (auto i = range.first; i != range.second; ++i)
        newest = i->second;
    return newest;
}

void AudioFilter::giveFiltersNewIds(XmlElement& element)
{
    if (element.matchesTag("FILTER"))
    {
        element.setAttribute("id", createNewFilterId());
        return;
    }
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
        if (auto* e = f->createXmlWithId())
            parent.appendChild(e);
}

void FilterList::insertFilter(AudioFilter* f, int index)
{
    if (f == nullptr || filters.contains(f) || filters.size() >= getMaximumSize())
        return;
    if (index < 0 || index > filters.size())
        index = filters.size();
    filters.insert(index, f);
    f->setOwner(edit, track, clip);
    f->setOwningList(this);
}

void FilterList::notifyOwners()
{
    if (clip != nullptr)
        clip->changed();
    if (track != nullptr)
        track->changed();
    if (edit != nullptr)
        edit->markAsChanged(true, true);
}

void FilterList::insertFilter(const AudioFilterPtr& f, int index, bool undoable)
{
    if (f == nullptr || filters.size() >= getMaximumSize())
        return;
    if (undoable && edit != nullptr)
    {
        edit->getUndoManager().perform(new InsertFilterCommand(*this, f, index));
        return;
    }
    TransportControl::getInstance()->stopRecording();
    insertFilter(f.get(), index);
    notifyOwners();
}

void FilterList::removeFilter(AudioFilter* f)
{
    if (filters.contains(f))
    {
        f->setOwner(nullptr, nullptr, nullptr);
        filters.removeObject(f);
    }
}

void FilterList::removeFilter(int index, bool undoable)
{
    if (index < 0 || index >= filters.size())
        return;
    if (undoable && edit != nullptr)
    {
        edit->getUndoManager().perform(new RemoveFilterCommand(*this, index));
        return;
    }
    TransportControl::getInstance()->stopRecording();
    AudioFilterPtr keep(filters[index]);
    filters.remove(index);
    notifyOwners();
}

void FilterList::removeFilter(AudioFilter* f, bool undoable)
{
    const int index = filters.indexOf(f);
    if (index >= 0)
        removeFilter(index, undoable);
}

void FilterList::clear()
{
    for (auto* f : filters)
        f->setOwner(nullptr, nullptr, nullptr);
    filters.clear();
}

void FilterList::clear(bool undoable)
{
    if (!undoable)
    {
        clear();
        return;
    }
    for (int i = filters.size(); --i >= 0;)
        removeFilter(i, true);
}

double FilterList::getTotalLatencySeconds() const
{
    double total = 0.0;
    for (auto* f : filters)
        if (f->isEnabled())
            total += f->getLatencySeconds();
    return total;
}

// Stand-in until the filters have nodes of their own: every filter passes its
// input through unchanged (its latency is still reported by the list), so the
// chain is the input itself. The filter-node work replaces this function.
AudioNode* FilterList::createAudioNodes(AudioNode* input, bool /*addAntiDenormalNoise*/) { return input; }

//==============================================================================
namespace
{
FilterList* findList(Edit* edit, int trackIndex, const MediaId& clipId)
{
    if (edit == nullptr)
        return nullptr;
    // Any clip's id counts, even one outside a project: falling through to
    // the track would act on the track's own chain instead.
    if (clipId != MediaId::null)
    {
        // the clip may have been deleted and made again by other undo steps
        auto* c = dynamic_cast<Clip*>(AudioElement::findWithId(clipId));
        return c != nullptr && c->getTrack() != nullptr && c->getTrack()->containsClip(c) ? c->getFilterList()
                                                                                          : nullptr;
    }
    if (trackIndex >= 0)
    {
        auto* t = edit->getTrack(trackIndex);
        if (t == nullptr)
            return nullptr;
        t->setFrozen(false);
        return &t->getFilterList();
    }
    return &edit->getMasterFilters();
}

int trackIndexOf(FilterList& list)
{
    return list.getTrack() != nullptr && list.getEdit() != nullptr ? list.getEdit()->indexOfTrack(list.getTrack()) : -1;
}

MediaId clipIdOf(FilterList& list) { return list.getClip() != nullptr ? list.getClip()->getMediaId() : MediaId(); }
} // namespace

InsertFilterCommand::InsertFilterCommand(FilterList& list, const AudioFilterPtr& f, int i)
    : edit(list.getEdit()), trackIndex(trackIndexOf(list)), index(i), insertedIndex(i), clipId(clipIdOf(list)),
      filter(f), state(f != nullptr ? f->createXmlWithId() : nullptr)
{}

bool InsertFilterCommand::perform()
{
    auto* list = findList(edit, trackIndex, clipId);
    if (list == nullptr)
        return false;
    if (filter == nullptr && state != nullptr)
        filter = FilterManager::createFilterFromXml(*state);
    if (filter == nullptr)
        return false;
    const int before = list->size();
    list->insertFilter(filter, index, false);
    if (list->size() == before)
        return false;
    insertedIndex = list->indexOf(filter.get());
    filter = nullptr;
    return true;
}

bool InsertFilterCommand::undo()
{
    auto* list = findList(edit, trackIndex, clipId);
    if (list == nullptr || insertedIndex < 0 || insertedIndex >= list->size())
        return false;
    state.reset(list->getFilter(insertedIndex)->createXmlWithId());
    list->removeFilter(insertedIndex, false);
    return true;
}

RemoveFilterCommand::RemoveFilterCommand(FilterList& list, int i)
    : edit(list.getEdit()), trackIndex(trackIndexOf(list)), index(i), insertedIndex(i), clipId(clipIdOf(list))
{}

bool RemoveFilterCommand::perform()
{
    auto* list = findList(edit, trackIndex, clipId);
    if (list == nullptr || insertedIndex < 0 || insertedIndex >= list->size())
        return false;
    state.reset(list->getFilter(insertedIndex)->createXmlWithId());
    list->removeFilter(insertedIndex, false);
    return true;
}

bool RemoveFilterCommand::undo()
{
    auto* list = findList(edit, trackIndex, clipId);
    if (list == nullptr || state == nullptr)
        return false;
    auto f = FilterManager::createFilterFromXml(*state);
    if (f == nullptr)
        return false;
    list->insertFilter(f, index, false);
    insertedIndex = list->indexOf(f.get());
    return insertedIndex >= 0;
}

//==============================================================================
AudioFilterPtr FilterManager::createFilterFromXml(const XmlElement& e)
{
    if (!e.matchesTag("FILTER"))
        return AudioFilterPtr();

    const String type = e.getAttribute("type");
    AudioFilterPtr f;
    if (type == "volume")
        f = new VolumeAndPanFilter(false);
    else if (type == "level")
        f = new LevelMeterFilter();
    else
        return AudioFilterPtr(new AudioFilter(e));

    f->restoreParameters(&e, true);
    f->cancelDeferredUpdate();
    return f;
}

AudioFilterPtr FilterManager::createNewFilter(const String& type)
{
    XmlElement e("FILTER");
    e.setAttribute("type", type);
    e.setAttribute("id", AudioFilter::createNewFilterId());
    return createFilterFromXml(e);
}
