#include "filters/FilterList.h"

#include "library/core/Logger.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"

using namespace VOKA;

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
        if (c->getTagName().equalsIgnoreCase("FILTER"))
        {
            if (filters.size() >= getMaximumSize())
            {
                // an edit or preset from elsewhere may hold more than fit
                Logger::writeToLog("FilterList: dropped a FILTER of type \"" + c->getAttribute("type") + "\" from "
                                   + describeOwner() + ", which holds at most " + String(getMaximumSize())
                                   + " filters");
                continue;
            }
            if (auto f = FilterManager::createFilterFromXml(*c, edit))
                insertFilter(f.get(), -1);
        }
}

String FilterList::describeOwner() const
{
    if (clip != nullptr)
        return "the filters of clip \"" + clip->getName() + "\"";
    if (track != nullptr)
        return "the filters of track \"" + track->getName() + "\"";
    return "the master filters";
}

AudioNode* FilterList::createAudioNodes(AudioNode* input, bool addAntiDenormalNoise)
{
    AudioNode* result = input;
    bool noiseGiven = !addAntiDenormalNoise;
    for (auto* f : filters)
    {
        // a filter that makes no node is skipped rather than cutting off
        // everything upstream of it
        if (auto* node = f->createAudioNode(result, !noiseGiven))
        {
            result = node;
            noiseGiven = true;
        }
    }
    return result;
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
    // an undone insertion comes through here too: its panel must not stay
    // on screen editing a filter that is no longer in the edit
    if (mainWindow != nullptr)
        mainWindow->deselect(keep.get());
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

bool FilterList::canRejoinEdit() const
{
    for (auto* f : filters)
        if (!f->canRejoinEdit())
            return false;
    return true;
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

/** Where the filter with the id sits: at the index recorded for it when it
    is still there, else wherever the list holds it; -1 when the list no longer
    holds it. Changes outside the history (a rack deleted with its instances)
    shift what sits at a recorded index, and a step must never act on a
    neighbour. */
int locateFilter(const FilterList& list, int recordedIndex, int filterId)
{
    if (recordedIndex >= 0 && recordedIndex < list.size() && list.getFilter(recordedIndex)->getFilterId() == filterId)
        return recordedIndex;
    for (int i = 0; i < list.size(); ++i)
        if (list.getFilter(i)->getFilterId() == filterId)
            return i;
    return -1;
}

/** A filter that found all it uses when its step was made comes back only
    while it still does: an instance of a deleted rack stays out. */
bool mayRejoin(const AudioFilter& filter, bool couldRejoin) { return !couldRejoin || filter.canRejoinEdit(); }

/** A filter back on a track's own chain shows the curve the track showed of it. */
void reshowCurveOnTrack(FilterList& list, AudioFilter& filter)
{
    if (list.getClip() == nullptr && list.getTrack() != nullptr)
        filter.reshowAutomationCurve();
}
} // namespace

InsertFilterCommand::InsertFilterCommand(FilterList& list, const AudioFilterPtr& f, int i)
    : edit(list.getEdit()), trackIndex(trackIndexOf(list)), index(i), insertedIndex(i), clipId(clipIdOf(list)),
      filter(f), state(f != nullptr ? f->createXmlWithId() : nullptr), filterId(f != nullptr ? f->getFilterId() : 0),
      couldRejoin(f == nullptr || f->canRejoinEdit())
{}

bool InsertFilterCommand::perform()
{
    auto* list = findList(edit, trackIndex, clipId);
    if (list == nullptr)
        return false;
    // a redo into a list that filled up meanwhile changes nothing and keeps
    // the state for a later try
    if (list->size() >= list->getMaximumSize())
        return false;
    if (filter == nullptr && state != nullptr)
        filter = FilterManager::createFilterFromXml(*state, edit);
    if (filter == nullptr || !mayRejoin(*filter, couldRejoin))
        return false;
    const int before = list->size();
    list->insertFilter(filter, index, false);
    if (list->size() == before)
        return false;
    // a plug-in's curves exist once it has joined the edit
    pointIds.giveBackTo(*filter);
    insertedIndex = list->indexOf(filter.get());
    filterId = filter->getFilterId();
    reshowCurveOnTrack(*list, *filter);
    filter = nullptr;
    return true;
}

bool InsertFilterCommand::undo()
{
    auto* list = findList(edit, trackIndex, clipId);
    if (list == nullptr)
        return false;
    const int at = locateFilter(*list, insertedIndex, filterId);
    if (at < 0)
        return false;
    insertedIndex = at;
    state.reset(list->getFilter(at)->createXmlWithId());
    pointIds = AutomationPointIds(*list->getFilter(at));
    list->removeFilter(at, false);
    return true;
}

RemoveFilterCommand::RemoveFilterCommand(FilterList& list, int i)
    : edit(list.getEdit()), trackIndex(trackIndexOf(list)), index(i), removedIndex(i), clipId(clipIdOf(list))
{
    if (i >= 0 && i < list.size())
    {
        filterId = list.getFilter(i)->getFilterId();
        couldRejoin = list.getFilter(i)->canRejoinEdit();
    }
}

bool RemoveFilterCommand::perform()
{
    auto* list = findList(edit, trackIndex, clipId);
    if (list == nullptr)
        return false;
    const int at = locateFilter(*list, removedIndex, filterId);
    if (at < 0)
        return false;
    removedIndex = at;
    state.reset(list->getFilter(at)->createXmlWithId());
    pointIds = AutomationPointIds(*list->getFilter(at));
    list->removeFilter(at, false);
    return true;
}

bool RemoveFilterCommand::undo()
{
    auto* list = findList(edit, trackIndex, clipId);
    if (list == nullptr || state == nullptr)
        return false;
    auto f = FilterManager::createFilterFromXml(*state, edit);
    if (f == nullptr || !mayRejoin(*f, couldRejoin))
        return false;
    list->insertFilter(f, index, false);
    const int at = list->indexOf(f.get());
    if (at < 0)
        return false;
    pointIds.giveBackTo(*f);
    removedIndex = at;
    reshowCurveOnTrack(*list, *f);
    return true;
}
