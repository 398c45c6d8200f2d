#include "filters/AudioFilter.h"

#include "filters/FilterAudioNode.h"
#include "filters/FilterComponent.h"
#include "filters/FilterList.h"
#include "filters/FilterManager.h"
#include "filters/FilterSelectableClass.h"
#include "library/core/MessageManager.h"
#include "library/core/StringArray.h"
#include "library/core/Mutex.h"
#include "library/core/Time.h"
#include "misc/AppSettings.h"
#include "misc/Utilities.h"
#include "model/AutomationRecordManager.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/MediaId.h"
#include "model/Track.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>

using namespace VOKA;

namespace
{
std::atomic<int> lastFilterId { 0 };
// filters that belong to an edit, whose user changes mark it
std::atomic<int> numOwnedFilters { 0 };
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

int AudioFilter::createNewFilterId()
{
    // Drawn from the ids of tracks, clips and edits, so a new filter never
    // shares one with them, and past every id read from a file.
    const int uid = std::max(1, getNextUID() & 0x7fffffff);
    int seen = lastFilterId.load();
    int id = 0;
    do // a file may hold ids near the top; the counter then starts over
        id = seen < 0x7ffffff0 ? std::max(uid, seen + 1) : uid;
    while (!lastFilterId.compare_exchange_weak(seen, id));
    return id;
}

int AudioFilter::readFilterId(const XmlElement& element, int defaultId)
{
    const String text(element.getAttribute("id"));
    if (text.isEmpty())
        return defaultId;

    if (text.indexOfChar('/') < 0)
        return element.getAttributeInt("id", defaultId); // the decimal form written before

    // A filter's id is a project-0 id; one read from elsewhere keeps its item
    // part, the only part a filter id has.
    const int id = MediaId(text).getItemId();
    return id > 0 ? id : defaultId;
}

void AudioFilter::writeFilterId(XmlElement& element, int id) { element.setAttribute("id", MediaId(id, 0).toString()); }

//==============================================================================
/** Runs the deferred updates that threads other than the message thread
    asked for: they may only set a flag on their filter. It runs often while
    some filter is prepared for playback, and seldom while filters belong to
    an edit but none plays: a user's change flagged then (from a control
    surface) must still reach the edit soon. */
class FilterUpdateDispatcher : public Timer
{
public:
    static FilterUpdateDispatcher& get()
    {
        static FilterUpdateDispatcher dispatcher;
        return dispatcher;
    }

    void filterPrepared()
    {
        if (numPrepared++ == 0)
            startTimer(playingMs);
    }

    void filterReleased()
    {
        // the tick stops it once none belongs to an edit
        if (numPrepared > 0 && --numPrepared == 0)
            startTimer(idleMs);
    }

    /** A filter now belongs to an edit; message thread only. */
    void filterOwned()
    {
        if (!isTimerRunning())
            startTimer(idleMs);
    }

    void timerTick() override
    {
        // collected first: an update may create or delete filters
        flagged.clear();
        {
            const ScopedLock sl(registryLock);
            for (auto& entry : liveFilters())
                if (entry.second->updatePending.load(std::memory_order_relaxed))
                    flagged.push_back(AudioFilterPtr(entry.second));
        }
        for (auto& f : flagged)
            if (f->updatePending.exchange(false, std::memory_order_acquire))
                f->handleDeferredUpdate();
        flagged.clear();
        if (numOwnedFilters == 0 && numPrepared == 0)
        {
            stopTimer();
            // a render's thread may have prepared one meanwhile, and found the timer running
            if (numPrepared > 0)
                startTimer(playingMs);
        }
    }

private:
    FilterUpdateDispatcher() = default;
    static constexpr int playingMs = 5, idleMs = 250;
    std::atomic<int> numPrepared { 0 };
    std::vector<AudioFilterPtr> flagged;
};

namespace
{
/** Rebuilds the current edit's playback graph once, 500 ms after the last
    change of a filter that plays through copies; it then deletes itself. */
class AllFilterUpdateTimer : public Timer
{
public:
    static AllFilterUpdateTimer* getInstance()
    {
        if (instance == nullptr)
            instance = new AllFilterUpdateTimer();
        return instance;
    }

    void timerTick() override
    {
        stopTimer();
        if (mainWindow != nullptr)
            mainWindow->markCurrentEditChanged();
        ++numRebuildsAsked;
        instance = nullptr;
        delete this;
    }

    static inline AllFilterUpdateTimer* instance = nullptr;
    static inline int numRebuildsAsked = 0;
};

int graphBuildCounter = 0;

bool onMessageThread() noexcept
{
    auto* mm = MessageManager::getInstanceIfExists();
    return mm == nullptr || mm->onMessageThread();
}
} // namespace

int AudioFilter::getNumCopyRebuildsAsked() noexcept { return AllFilterUpdateTimer::numRebuildsAsked; }

AudioFilter::AudioFilter(const XmlElement& e)
    : type(e.getAttribute("type")), name(e.getAttribute("name")), enabled(e.getAttributeBool("enabled", true)),
      state(std::make_unique<XmlElement>(e)), filterId(readFilterId(e, 0))
{
    if (filterId <= 0)
    {
        filterId = createNewFilterId();
        writeFilterId(*state, filterId);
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
    if (sourceFilter != nullptr && findLive(sourceFilter))
        --sourceFilter->numCopies;
    deferredUpdateTimer.stopTimer();
    if (edit != nullptr)
        --numOwnedFilters;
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
        writeFilterId(*state, filterId);
    registerFilter(filterId, this);
}

void AudioFilter::setOwner(Edit* newEdit, Track* newTrack, Clip* newClip)
{
    if ((edit != nullptr) != (newEdit != nullptr))
        numOwnedFilters += newEdit != nullptr ? 1 : -1;
    const bool joins = newEdit != nullptr && newEdit != edit;
    edit = newEdit;
    track = newTrack;
    clip = newClip;
    // A filter rebuilt from its saved form (an undo, a redo, a paste) gets
    // its plug-in here; the edit's own load attaches them all once it ends.
    if (joins && edit->areFiltersAttached())
        editAttached();
    // Without a message manager every thread counts as the message thread,
    // and nothing is ever flagged.
    if (edit != nullptr && MessageManager::getInstanceIfExists() != nullptr && onMessageThread())
        FilterUpdateDispatcher::get().filterOwned();
}

void AudioFilter::setEnabled(bool shouldBeEnabled)
{
    if (isEnabled() == shouldBeEnabled)
        return;
    enabled.store(shouldBeEnabled, std::memory_order_relaxed);
    if (state != nullptr)
        state->setAttribute("enabled", enabled ? 1 : 0);
    changed();
    // a disabled filter adds no latency to its track
    if (getLatencySeconds() > 0.0)
    {
        if (mainWindow != nullptr)
            mainWindow->markCurrentEditChanged();
        else if (edit != nullptr)
            edit->triggerPlaybackRebuild();
    }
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
    writeFilterId(*state, filterId);
    type = e->getAttribute("type");
    name = e->getAttribute("name");
    enabled.store(e->getAttributeBool("enabled", true), std::memory_order_relaxed);
    for (auto* p : parameters)
        p->restoreCurveFromXml(e, nullptr);
}

XmlElement* AudioFilter::createXmlWithId() const
{
    auto* e = createXml();
    if (e != nullptr)
        writeFilterId(*e, filterId);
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
        const int id = readFilterId(*e, filterId);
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

void AudioFilter::replaceParameters(const AudioFilter& other)
{
    for (auto* p : parameters)
        if (p->getOwnerFilter() == this)
            p->setOwnerFilter(nullptr);
    parameters.clear();
    for (auto* p : other.parameters)
        parameters.add(p);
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
    if (!onMessageThread())
    {
        // release: the dispatcher that sees this flag sees a user's change flagged before it
        updatePending.store(true, std::memory_order_release);
        return;
    }
    if (!deferredUpdateTimer.isTimerRunning())
        deferredUpdateTimer.startTimer(10);
}

void AudioFilter::parameterChangedByUser()
{
    if (onMessageThread())
        markEditChangedByUser();
    else
        userChangePending.store(true, std::memory_order_relaxed); // a control surface or render thread
}

void AudioFilter::markEditChangedByUser()
{
    // values set while an edit loads are what it was saved with
    if (edit != nullptr && !edit->isLoading())
        edit->setChanged(true);
}

void AudioFilter::handleDeferredUpdate()
{
    deferredUpdateTimer.stopTimer();
    // acquire: a user's change flagged before this flag was set is seen below
    updatePending.exchange(false, std::memory_order_acquire);
    if (userChangePending.exchange(false, std::memory_order_relaxed))
        markEditChangedByUser();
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

void AudioFilter::parameterValuesChanged() { Selectable::changed(); }

void AudioFilter::changed()
{
    Selectable::changed();
    if (edit != nullptr)
        edit->setChanged(true);
    // copies in the graph were made from an older state
    if (numCopies > 0)
        AllFilterUpdateTimer::getInstance()->startTimer(500);
}

void AudioFilter::getChannelNames(StringArray* inputNames, StringArray* outputNames)
{
    for (auto* names : { inputNames, outputNames })
        if (names != nullptr)
        {
            names->add("Left");
            names->add("Right");
        }
}

//==============================================================================
void AudioFilter::beginAudioNodeBuild() { ++graphBuildCounter; }

AudioNode* AudioFilter::createAudioNode(AudioNode* input, bool addAntiDenormalNoise)
{
    if (graphBuildStamp != graphBuildCounter)
    {
        graphBuildStamp = graphBuildCounter;
        return new FilterAudioNode(this, input, addAntiDenormalNoise);
    }

    // a second use in one graph plays a copy of the current state
    std::unique_ptr<XmlElement> e(createXml());
    if (e == nullptr)
        return nullptr;
    writeFilterId(*e, filterId);
    auto copy = FilterManager::createFilterFromXml(*e, edit);
    if (copy == nullptr)
        return nullptr;
    copy->sourceFilter = this;
    ++numCopies;
    copy->setOwner(edit, track, clip);
    copy->owningList = owningList;
    if (copy->shareParametersWith(this))
    {
        --numCopies;
        copy->sourceFilter = nullptr;
    }
    copy->graphBuildStamp = graphBuildCounter;
    return new FilterAudioNode(copy.get(), input, addAntiDenormalNoise);
}

void AudioFilter::initialiseForPlayback(double startTime, double newSampleRate, int blockSize)
{
    if (++numUsers == 1)
    {
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
        initialise(sampleRate, blockSize);
        FilterUpdateDispatcher::get().filterPrepared();
    }
    else
    {
        reinitialise();
    }
    rebuildTimedChanges();
    for (int i = parameters.size(); --i >= 0;)
        if (auto* p = parameters.getUnchecked(i))
            p->setUserChanging(false);
    setAutomationTime(startTime);
}

void AudioFilter::releaseFromPlayback()
{
    if (numUsers < 1)
        return;
    if (--numUsers == 0)
    {
        deinitialise();
        for (int i = parameters.size(); --i >= 0;)
            if (auto* p = parameters.getUnchecked(i))
                p->setUserChanging(false);
        FilterUpdateDispatcher::get().filterReleased();
    }
}

void AudioFilter::processNextBlock(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                                   double midiTimeOffset, double editTime)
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
        setAutomationTime(TransportControl::getInstance()->getCursorPosition());
        applyToBuffer(buffer, startSample, numSamples, midi, midiTimeOffset, editTime);
    }
}

bool AudioFilter::findLive(const AudioFilter* f)
{
    const ScopedLock sl(registryLock);
    for (auto& entry : liveFilters())
        if (entry.second == f)
            return true;
    return false;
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
        writeFilterId(element, createNewFilterId());
        return;
    }
    for (auto* c = element.getFirstChild(); c != nullptr; c = c->getNextSibling())
        giveFiltersNewIds(*c);
}

//==============================================================================
SelectableClass* AudioFilter::getSelectableClass() { return AudioFilterBaseSelectableClass::getPlainInstance(); }

void AudioFilter::setPropertyValue(const String& propertyName, const String& value)
{
    if (propertyName == "enabled")
        setEnabled(value.toInt() != 0);
}

String AudioFilter::getPropertyValue(const String& propertyName)
{
    if (propertyName == "enabled")
        return isEnabled() ? "1" : "0";
    return String();
}

void AudioFilter::removeFromEdit()
{
    const AudioFilterPtr keepAlive(this);

    // A take recorded through the filter would end up on a changed chain.
    if (auto* transport = TransportControl::getInstance())
        transport->stopRecording();

    if (mainWindow != nullptr)
        mainWindow->deselect(this);

    if (edit != nullptr && Selectable::isValid(edit))
        edit->removeFilter(keepAlive);
}

Component* AudioFilter::createFilterComponent() { return new TextOnlyFilterComponent(this, nullptr, 0.12f, false); }

void AudioFilter::replaceInList(AudioFilter* replacement)
{
    auto* list = owningList;
    if (list == nullptr || replacement == nullptr)
        return;

    const AudioFilterPtr keepAlive(this), added(replacement);
    const int index = list->indexOf(this);
    list->removeFilter(this, true);
    list->insertFilter(added, index, true);

    if (mainWindow != nullptr)
        mainWindow->select(replacement, false);
}

void AudioFilter::reshowAutomationCurve()
{
    if (track == nullptr)
        return;

    AutomatableParameter* shown = nullptr;
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getShownOn() >= 0)
        {
            if (shown != nullptr)
                return; // more than one marked: none is the obvious choice
            shown = parameters[i];
        }

    if (shown != nullptr)
        track->setShownAutomationParameter(shown);
}

AudioFilterPtr AudioFilter::createCopy(const AudioFilter& source)
{
    std::unique_ptr<XmlElement> e(source.createXml());
    if (e == nullptr)
        return nullptr;

    writeFilterId(*e, createNewFilterId());
    AudioFilterPtr copy(FilterManager::createFilterFromXml(*e, source.edit));

    if (copy != nullptr)
        for (int i = 0; i < copy->parameters.size(); ++i)
            copy->parameters[i]->setShownOn(-1);
    return copy;
}
