/*
 * Manages an edit's tracks, racks, undo history, cursor, marks and visible range, and tells
 * listeners when they change. Moving the cursor, view or track heights sets a pending flag and
 * starts a short timer; timerTick then sends one notification per kind and rebuilds playback once,
 * however many requests came before. Changes to the track list run through tracksChanged, which
 * redoes layout, numbering and audibility, or waits until the outermost TrackBatch ends. Undoable
 * track changes are commands given to the undo manager. stateChanged covers view and cursor as
 * well, contentChanged the content.
 */
#include "model/Edit.h"

#include "external/ExternalControllerManager.h"
#include "library/core/Logger.h"
#include "library/core/MessageManager.h"
#include "library/gui/ModifierKeys.h"
#include "midi/MidiClip.h"
#include "midi/MidiEventSelectableObject.h"
#include "misc/AppSettings.h"
#include "misc/Log.h"
#include "model/Project.h"
#include "model/ProjectManager.h"
#include "model/TrackCommands.h"
#include "model/TrackOutput.h"
#include "playback/InputDevice.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

using namespace VOKA;

/** Forgives the changes the first moments after a load make (filters and
    devices settling) by clearing both change flags 200 ms after it. The edit
    owns it, so it never outlives the edit it clears. */
class EditChangeResetterTimer : public Timer
{
public:
    explicit EditChangeResetterTimer(Edit* e) : edit(e) { startTimer(200); }
    ~EditChangeResetterTimer() override { stopTimer(); }

    void timerTick() override
    {
        // Makes it fire once; left running, it would clear the flags again every 200 ms.
        stopTimer();
        edit->resetChangesAfterLoading();
    }

private:
    Edit* edit;
};

// Defined after the timer class, because delete needs the complete type to run its destructor.
void Edit::ChangeResetterDeleter::operator()(EditChangeResetterTimer* r) const { delete r; }

// Replaces an earlier timer if there is one, so the 200 ms start again.
void Edit::startChangeResetter() { changeResetter.reset(new EditChangeResetterTimer(this)); }

//==============================================================================
Edit::Edit(MediaObjectPtr item)
    : AudioElement(item != nullptr ? item->getMediaId() : MediaId()), SelectableClass("edit")
{
    // Tracks count as audible until the first updateTrackAudibility works it out.
    for (auto& a : trackAudible)
        a.store(true);

    // Set before the load below, because getFile finds the file through this id.
    if (item != nullptr)
        projectItemId = item->getMediaId();

    tempoSequence.setEdit(this);
    frozenTrackManager.owner = this;
    lastWriteTime = Time::getCurrentTime();

    // Text that is not a number reads as 0 and becomes 5 levels. The default of 30 gives 30 levels
    // and 30000 units.
    const int levels = std::clamp(std::atoi(getAppSetting("maxUndoLevels", "30").toCString()), 5, 500);
    undoManager.setMaxStoredUnits(levels * 1000, levels);

    masterFilters.setOwner(this, nullptr, nullptr);
    restoreMasterVolume(nullptr);

    if (item != nullptr)
        loadFrom(getFile());

    Logger::writeToLog("loaded edit: " + getName());
}

Edit::~Edit()
{
    // Stopped first, so that no tick runs on an edit that is half taken down.
    stopTimer();
    changeResetter.reset();

    const File file(getFile());
    if (file != File::nonexistent)
        (void) getTemporaryFileFor(file).deleteFile();

    undoManager.removeListener(this);
    for (int i = tracks.size(); --i >= 0;)
        tracks[i]->removeListener(this);
    removeListener(this);

    // Steps in the history were given a reference to this edit, so they go while its tracks and
    // racks are still there.
    undoManager.clearUndoHistory();
    tracks.clear();
    // a deleted track may hold an instance of a deleted rack, which leaves
    // the edit's listeners as it goes: while they are still there
    tracksLeavingPlayback.clear();
    masterFilters.clear();
    rackTypes.clear();
}

// Both may be asked while the edit is deleted at shut-down, after the manager has gone.
MediaObjectPtr Edit::getProjectItem() const
{
    auto* pm = ProjectManager::getInstance();
    return pm != nullptr ? pm->findMediaObject(projectItemId) : MediaObjectPtr();
}

ProjectPtr Edit::getProject() const
{
    auto* pm = ProjectManager::getInstance();
    return pm != nullptr ? pm->findProjectById(projectItemId.getProjectId()) : ProjectPtr();
}

File Edit::getFile() const
{
    // where the edit belongs, even while its file is missing: saving makes it
    if (auto item = getProjectItem())
        return item->getStoredFile();
    return File::nonexistent;
}

//==============================================================================
void Edit::setPropertyValue(const String& propertyName, const String& value)
{
    // The name belongs to the project item rather than the edit, so without an item the new name
    // is dropped.
    if (propertyName == "name")
        if (auto item = getProjectItem())
            item->setPropertyValue("name", value);
}

String Edit::getPropertyValue(const String& propertyName) { return propertyName == "name" ? getName() : String(); }

String Edit::getName()
{
    if (auto item = getProjectItem())
        return item->getName();
    return String();
}

PropertySet Edit::getPropertyList(const Array<Selectable*>& items)
{
    return PropertySet(getSelectableDescription(), items);
}

void Edit::selectableObjectChanged(Selectable* s)
{
    // Comes first, so that the listeners called below find the length already up to date.
    updateLength();

    if (s == this)
    {
        callListeners([](EditListener& l) { l.editChanged(); });
        // A change reported by another object, such as a track the edit listens to, becomes a
        // change of the edit through markAsChanged instead.
        if (auto* controllers = ExternalControllerManager::getInstance())
            controllers->currentEditChanged();
    }
    else
        markAsChanged(true, false);
}

void Edit::changeCallback(void* source)
{
    if (source == static_cast<void*>(&undoManager))
    {
        updateUndoButtons();
        tellPropertiesAreaOfChange();
    }
}

void Edit::tellPropertiesAreaOfChange()
{
    // Every way an object leaves the edit (delete, cut, a panel's own delete,
    // an undone insertion, a redo, a rack taking its instances with it) comes
    // through a change of the edit: the area then looks whether what it shows
    // is still here, locked or not. Removals happen on the message thread.
    auto* messages = MessageManager::getInstanceIfExists();
    // The message manager is asked for without creating it, so a change during shut-down passes
    // quietly, as does one on another thread.
    if (mainWindow != nullptr && messages != nullptr && messages->onMessageThread())
        mainWindow->checkPropertiesStillInEdit(*this);
}

bool Edit::holdsSelectable(const Selectable* object) const
{
    if (object == nullptr)
        return false;
    // Compares addresses without looking into the object, since the pointer asked about may belong
    // to something already deleted.
    if (object == static_cast<const Selectable*>(this))
        return true;

    // The notes or sysex events picked in a MIDI strip are one object that
    // outlives them: it is here while its clip is and while every event it
    // names is still in the clip's list. It is looked into only once known
    // to be alive.
    if (Selectable::isValid(object))
        if (auto* events = dynamic_cast<const MidiEventSelectableObject*>(object))
        {
            // Asks about the clip through this same method, so events in a clip that has left the
            // edit count as gone too.
            auto* clip = events->getClip();
            return clip != nullptr && holdsSelectable(clip) && events->namesOnlyListedEvents();
        }

    for (auto* t : tracks)
    {
        if (object == static_cast<const Selectable*>(t))
            return true;
        for (int i = t->getNumClips(); --i >= 0;)
            if (object == static_cast<const Selectable*>(t->getClip(i)))
                return true;
    }

    for (auto* rack : rackTypes)
        if (object == static_cast<const Selectable*>(rack))
            return true;

    for (int i = tempoSequence.getNumTempos(); --i >= 0;)
        if (object == static_cast<const Selectable*>(tempoSequence.getTempo(i)))
            return true;

    // The array holds references, so the filters stay alive while their parameters are compared.
    RefCountedArray<AudioFilter> filters;
    getAllFilters(filters, true);
    for (auto* f : filters)
    {
        if (object == static_cast<const Selectable*>(f))
            return true;
        for (int i = f->getNumParameters(); --i >= 0;)
            if (object == static_cast<const Selectable*>(f->getParameter(i)))
                return true;
    }

    return false;
}

//==============================================================================
void Edit::setChanged(bool contentChangedToo)
{
    // Raises the flags and nothing more: no listener hears of it and playback is not rebuilt.
    // Passing false leaves contentChanged as it was.
    stateChanged = true;
    if (contentChangedToo)
        contentChanged = true;
}

// The full form of setChanged: sets both flags, announces the change and has the properties area
// check what it shows. checkSelection is for changes that may have removed clips, rebuildPlayback
// for those that alter what is played.
void Edit::markAsChanged(bool checkSelection, bool rebuildPlayback)
{
    contentChanged = true;
    stateChanged = true;
    changed();
    tellPropertiesAreaOfChange();

    if (checkSelection && mainWindow != nullptr)
        for (int i = mainWindow->getNumSelected(); --i >= 0;)
            if (auto* clip = dynamic_cast<Clip*>(mainWindow->getSelected(i)))
                if (!containsClip(clip))
                    mainWindow->deselect(clip);

    if (rebuildPlayback)
        triggerPlaybackRebuild();
}

// Just asks for the rebuild; timerTick carries it out, so a run of changes costs one rebuild. The
// autosave wait starts again so that it does not fall in the middle of editing.
void Edit::triggerPlaybackRebuild()
{
    playbackRebuildPending = true;
    startNotificationTimer();
    tellPropertiesAreaOfChange();

    if (mainWindow != nullptr)
        mainWindow->restartAutoSaveTimer();
}

void Edit::addRackType(const RackFilterTypePtr& rack)
{
    // A rack is listed once; adding it again changes nothing and marks nothing.
    if (rack == nullptr || rackTypes.contains(rack.get()))
        return;

    rackTypes.add(rack.get());
    setChanged(true);
    changed();
}

void Edit::removeRackType(const RackFilterTypePtr& rack)
{
    if (rack == nullptr || !rackTypes.contains(rack.get()))
        return;

    // Its panel must not stay on screen for a rack the edit no longer holds,
    // holding the last reference to it.
    if (mainWindow != nullptr)
        mainWindow->deselect(rack.get());

    rackTypes.removeObject(rack.get());
    markAsChanged(true, true);
}

void Edit::startNotificationTimer()
{
    // A running timer is left alone: starting it afresh at each change could keep pushing the tick
    // back during a steady stream of them.
    if (!isTimerRunning())
        startTimer(1);
}

void Edit::addEditListener(EditListener* l, bool sendCurrentState)
{
    if (l == nullptr || editListeners.contains(l))
        return;
    editListeners.add(l);

    // Brings a new listener up to date at once, without waiting for the next change. An exception
    // it throws is logged and the listener stays registered.
    if (sendCurrentState)
    {
        try
        {
            l->cursorPositionChanged(cursorPosition);
            l->trackLayoutChanged();
            l->viewRangeChanged();
        }
        catch (...)
        {
            logException("model/Edit", __LINE__);
        }
    }
}

void Edit::removeEditListener(EditListener* l) { editListeners.removeValue(l); }

template<typename Fn>
void Edit::callListeners(Fn&& fn)
{
    // A callback may remove listeners, so the index is checked again before each use. With three
    // listeners, if the one at index 2 removes itself and another, index 1 is past the end and is
    // skipped, and index 0 still gets its call. An exception is logged and does not keep the
    // others from being called.
    for (int i = editListeners.size(); --i >= 0;)
    {
        if (i >= editListeners.size())
            continue;
        try
        {
            fn(*editListeners[i]);
        }
        catch (...)
        {
            logException("model/Edit", __LINE__);
        }
    }
}

void Edit::flushPendingUpdates()
{
    // A running timer means something is waiting. The tick stops the timer itself, so it is not
    // delivered a second time.
    if (isTimerRunning())
        timerTick();
}

void Edit::notifyMuteSoloChanged()
{
    callListeners([](EditListener& l) { l.muteOrSoloChanged(); });
}

void Edit::timerTick()
{
    if (cursorMovePending)
    {
        cursorMovePending = false;
        updateIdleAutomation();
        // A copy, so that listeners are told the same position even if one of them moves the
        // cursor.
        const double pos = cursorPosition;
        callListeners([pos](EditListener& l) { l.cursorPositionChanged(pos); });
        if (auto* controllers = ExternalControllerManager::getInstance())
            controllers->updateTimecode();
    }

    if (viewChangePending)
    {
        viewChangePending = false;
        callListeners([](EditListener& l) { l.viewRangeChanged(); });
    }

    if (trackLayoutChangePending)
    {
        trackLayoutChangePending = false;
        callListeners([](EditListener& l) { l.trackLayoutChanged(); });
    }

    if (playbackRebuildPending)
    {
        playbackRebuildPending = false;
        // Comes before the rebuild, so that playback is rebuilt with the current length known.
        updateLength();

        if (auto* transport = TransportControl::getInstance())
            transport->rebuildPlaybackForEdit(this);
    }

    // one shown curve per track
    updateShownAutomationCurves();

    stopTimer();
}

void Edit::showErrorBubble(const String& text)
{
    if (mainWindow != nullptr)
        mainWindow->showErrorBubble(text);
    else
        Logger::writeToLog(text);
}

//==============================================================================
Track* Edit::findTrackWithId(const MediaId& id) const
{
    for (int i = tracks.size(); --i >= 0;)
        if (tracks[i]->getMediaId() == id)
            return tracks[i];
    return nullptr;
}

Clip* Edit::findClipWithId(const MediaId& id) const
{
    for (int i = tracks.size(); --i >= 0;)
        if (auto* c = tracks[i]->findClipWithId(id))
            return c;
    return nullptr;
}

bool Edit::containsClip(const Clip* c) const
{
    for (auto* t : tracks)
        if (t->containsClip(const_cast<Clip*>(c)))
            return true;
    return false;
}

// Makes a track without putting it in the list. With a state it is restored as given. Without one
// it gets a name, the default filters and the output of the track before it: index 3 gives "track
// 4", with the output of the track at index 2.
TrackPtr Edit::createTrack(const XmlElement* state, int index)
{
    const int projectId = getMediaId().getProjectId();

    if (state != nullptr)
    {
        TrackPtr t(new Track(state, projectId));
        t->restoreFromXml(*state, this);
        return t;
    }

    XmlElement temp("TRACK");
    temp.setAttribute("name", "track " + String(index + 1));
    TrackPtr t(new Track(&temp, projectId));
    t->restoreFromXml(temp, this);
    t->addDefaultFilters();

    if (auto* source = getTrack(std::max(0, index - 1)))
        t->getOutput().setOutputByName(source->getOutput().getOutputName(), false);
    return t;
}

Track* Edit::insertNewTrack(int index, const XmlElement* state)
{
    // Refused before createTrack, so that no track is built for nothing.
    if (tracks.size() >= maxNumTracks)
        return nullptr;
    return insertTrack(index, createTrack(state, index));
}

Track* Edit::insertTrack(int index, TrackPtr track)
{
    if (track == nullptr || tracks.size() >= maxNumTracks)
        return nullptr;

    // An index outside the list appends. The resulting place is worked out beforehand because the
    // naming and the input devices need it.
    const int at = index >= 0 && index < tracks.size() ? index : tracks.size(); // where the list puts it
    tracks.insert(at, track.get());
    track->addListener(this);
    track->updateAutomaticName(at); // the others are renumbered by the passes
    InputDevice::tracksInserted(*this, at);
    tracksChanged();
    markAsChanged(false, true);
    return track.get();
}

// To be called after the list of tracks has changed. Inside a batch it just leaves a note, and
// endTrackBatch makes the call again when the depth is back at 0.
void Edit::tracksChanged()
{
    if (trackBatchDepth > 0)
    {
        trackPassesPending = true;
        return;
    }
    layoutTracks();
    refreshTrackNumbering();
    updateTrackAudibility();
}

void Edit::endTrackBatch()
{
    // Batches may be nested; the inner ones end here and leave the work to the outermost.
    if (--trackBatchDepth > 0)
        return;
    if (trackPassesPending)
    {
        trackPassesPending = false;
        tracksChanged();
    }
    // After the passes above, so that the tracks have their new positions when the selection is
    // scrolled into view.
    if (selectionToShowPending)
    {
        selectionToShowPending = false;
        showSelectionAfterTrackChange();
    }
}

void Edit::showSelectionAfterTrackChange()
{
    if (trackBatchDepth > 0)
        selectionToShowPending = true;
    else if (mainWindow != nullptr)
        mainWindow->makeSelectionVisible();
}

void Edit::moveTrack(int from, int to)
{
    if (from < 0 || from >= tracks.size() || from == to)
        return;

    // Holds the track while it is out of the list, where the list's own reference is gone.
    const TrackPtr t(tracks[from]);
    tracks.remove(from);
    // The target counts in the list without the moved track, so it is also where the track ends
    // up: moving A from 0 to 2 in A B C D gives B C A D.
    tracks.insert(std::clamp(to, 0, tracks.size()), t.get());
    tracksChanged();
    markAsChanged(false, true);
    if (mainWindow != nullptr)
        mainWindow->sendSelectionChangeMessage();
}

// The last remaining track cannot be deleted. The undoable way hands the track's index to a
// command and returns false; true comes from the direct removal alone.
bool Edit::deleteTrack(Track* track, bool undoable)
{
    if (track == nullptr || tracks.size() <= 1 || !tracks.contains(track))
        return false;

    if (undoable)
    {
        undoManager.perform(new DeleteTrackCommand(*this, tracks.indexOf(track)));
        return false;
    }

    // Done while the track is still in the list, so that nothing selected is left pointing into a
    // track on its way out.
    if (mainWindow != nullptr)
        mainWindow->deselectAll();

    const TrackPtr hold(track);
    // Taken before the removal, because the input devices are told the place the track had.
    const int index = tracks.indexOf(track);
    track->setFrozen(false);
    track->removeListener(this);
    // the graphs playing now read the track until they are rebuilt
    tracksLeavingPlayback.add(track);
    tracks.remove(index);
    InputDevice::trackDeleted(*this, index);
    tracksChanged();
    markAsChanged(true, true);
    return true;
}

void Edit::ensureNumberOfTracks(int count, bool undoable)
{
    // Gathers the tracksChanged calls of the single steps into one at the end.
    const TrackBatch batch(*this);
    while (tracks.size() < count)
    {
        const int before = tracks.size();

        if (!undoable)
        {
            // Tested here because this way adds to the list directly, without insertTrack and its
            // limit.
            if (before >= maxNumTracks)
                break;
            auto t = createTrack(nullptr, before);
            tracks.add(t.get());
            t->addListener(this);
            t->updateAutomaticName(before);
        }
        else
        {
            // the track's id and default filters go into the step's state:
            // a redo brings back the same track and filters that later steps name
            XmlElement state("TRACK");
            MediaId(getMediaId().getProjectId()).writeToXml(state);
            Track::addDefaultFilterStates(state);
            undoManager.perform(new InsertTrackCommand(*this, &state, before, false));
        }

        // A step that added nothing, for instance at the track limit, would otherwise repeat for
        // ever.
        if (tracks.size() == before)
            break;
    }
}

void Edit::insertTracksFromXml(const XmlElement& trackSet, int index)
{
    // Takes the run of TRACK elements at the start of the set and stops at the first other one; a
    // set that begins with something else does nothing, not even clear the selection.
    auto* first = trackSet.getFirstChild();
    if (first == nullptr || !first->matchesTag("TRACK"))
        return;

    if (mainWindow != nullptr)
        mainWindow->deselectAll();

    // The copies get ids of their own, as pasted filters do: a track or clip
    // pasted into the edit it came from would otherwise share its id with the
    // original, and every look-up by id would find either.
    index = std::clamp(index, 0, tracks.size()); // where the insertions really go
    const int projectId = getMediaId().getProjectId();
    std::vector<std::unique_ptr<XmlElement>> copies;
    std::map<int, int> newIndexOfCopied; // the index a track had where it was copied -> its copy's
    for (auto* child = first; child != nullptr && child->matchesTag("TRACK"); child = child->getNextSibling())
    {
        // Counts the copies already made against the free places, as none of them has been
        // inserted yet.
        if ((int) copies.size() >= maxNumTracks - tracks.size())
            break; // no room for more

        auto copy = std::make_unique<XmlElement>(*child);
        AudioFilter::giveFiltersNewIds(*copy);
        // The edit's freeze files were rendered without the copy: kept frozen
        // it would play nothing. Its clips play as they are until the user
        // freezes it here.
        while (copy->hasAttribute("frozen"))
            copy->removeAttribute("frozen");
        MediaId(projectId).writeToXml(*copy);
        for (auto* c = copy->getFirstChild(); c != nullptr; c = c->getNextSibling())
            if (c->matchesTag("CLIP"))
                MediaId(projectId).writeToXml(*c);

        // The index the track had is the key and the place its copy is headed for the value.
        // Should two tracks give the same index, the first one stands.
        if (copy->hasAttribute("index"))
            newIndexOfCopied.emplace(copy->getAttributeInt("index", -1), index + (int) copies.size());
        copies.push_back(std::move(copy));
    }

    // Routing names its destination by number: a copy that fed into another
    // copied track feeds into that track's copy. The names resolve once all
    // copies are in place, so they are applied after the insertions.
    std::vector<std::pair<int, String>> routes;
    for (size_t i = 0; i < copies.size(); ++i)
        if (auto* outputs = copies[i]->findChildWithTag("OUTPUTDEVICES"))
            for (auto* device = outputs->getFirstChild(); device != nullptr; device = device->getNextSibling())
            {
                const String name(device->getAttribute("name").trim());
                // Outputs that are not named after a track keep the name in the copied state.
                if (!device->matchesTag("DEVICE") || !name.startsWith("track "))
                    continue;
                // Names count from 1, indexes from 0. Tracks copied from 2 and 5 and inserted at 7
                // land at 7 and 8; a route to "track 6" looks up 5, finds 8 and becomes "track 9".
                // A destination that was not copied along is left as it is.
                const auto found = newIndexOfCopied.find(TrackOutput::getTrackNumberFromName(name) - 1);
                if (found != newIndexOfCopied.end())
                    routes.emplace_back(index + (int) i, "track " + String(found->second + 1));
            }

    const TrackBatch batch(*this);
    int inserted = 0;
    for (auto& copy : copies)
    {
        // The first insertion that fails ends the run, so the copies in place are consecutive and
        // the indexes in the routes still hold.
        if (!undoManager.perform(new InsertTrackCommand(*this, copy.get(), index + inserted, true)))
            break;
        ++inserted;
    }

    // Passes over routes whose own track was not inserted.
    for (auto& route : routes)
        if (route.first < index + inserted)
            undoManager.perform(new SetTrackOutputCommand(*this, route.first, route.second));
}

void Edit::refreshTrackNumbering()
{
    for (int i = tracks.size(); --i >= 0;)
    {
        tracks[i]->updateAutomaticName(i);
        // a shown curve is known by its track's index: one left behind would
        // leave the curve to whichever track comes to that place
        if (auto* shown = tracks[i]->getShownAutomationParameter())
            shown->setShownOn(i);
    }
}

// Solo beats mute, and while a track is soloed those without solo are silent. With A soloed, B
// plain and C both soloed and muted, A and C are heard and B is not.
void Edit::updateTrackAudibility()
{
    int numSoloed = 0;
    for (auto* t : tracks)
        if (t->isSolo())
            ++numSoloed;

    // Solo on all tracks singles out none, yet would still overrule the mutes. It is cleared
    // instead, and the mutes count again.
    if (numSoloed > 0 && numSoloed == tracks.size())
    {
        for (int i = tracks.size(); --i >= 0;)
            tracks[i]->clearSoloQuietly();
        numSoloed = 0;
    }

    for (int i = tracks.size(); --i >= 0;)
    {
        auto* t = tracks[i];
        const bool audible = t->isSolo() || (numSoloed == 0 && !t->isMuted());
        if (i < maxNumTracks)
            trackAudible[i].store(audible);
    }
}

bool Edit::isTrackAudible(int index) const noexcept
{
    // Reads the atomic flags and not the track list, so another thread can ask without a lock.
    return index >= 0 && index < maxNumTracks && trackAudible[index].load();
}

void Edit::trackMuteOrSoloChanged(Track&, bool)
{
    updateTrackAudibility();
    // No rebuild of playback is requested here: the audibility flags have just been updated in
    // place.
    setChanged(true);
    notifyMuteSoloChanged();
}

void Edit::removeZeroLengthClips(bool undoable)
{
    // Both loops run backwards, because removing a clip shifts those after it.
    for (int i = tracks.size(); --i >= 0;)
    {
        auto* t = tracks[i];
        for (int j = t->getNumClips(); --j >= 0;)
            if (auto* c = t->getClip(j))
                if (c->getLength() <= 0.0)
                    t->removeClip(c, undoable);
    }
}

//==============================================================================
void Edit::updateLength()
{
    // The edit ends where its last clip ends; without clips the length is 0.
    double newLength = 0.0;
    for (auto* t : tracks)
        newLength = std::max(newLength, t->getEndOfLastClip());

    if (newLength != length)
    {
        length = newLength;
        viewChangePending = true;
        startNotificationTimer();
        // Sets the marks to their own values to apply the limit again, which is the length plus
        // 225. If the length falls from 100 to 20, a mark at 300 moves to 245.
        setMarkIn(markIn);
        setMarkOut(markOut);
    }
}

// Looks at clip 0 of each track alone, so it relies on clips being kept in order of their start.
// -1 stands for none found yet; an edit without clips gives 0.
double Edit::getStartOfFirstClip() const
{
    double first = -1.0;
    for (auto* t : tracks)
        if (t->getNumClips() > 0)
            first = first < 0.0 ? t->getClip(0)->getStart() : std::min(first, t->getClip(0)->getStart());
    return first < 0.0 ? 0.0 : std::min(first, length);
}

//==============================================================================
void Edit::setCursorPosition(double time, bool followingPlayback)
{
    // Ends here when the position is unchanged, so nothing is marked as changed and no
    // notification is sent.
    if (!std::isfinite(time) || time == cursorPosition)
        return;

    cursorMovePending = true;
    cursorPosition = std::max(0.0, time);
    pasteTime = cursorPosition;
    startNotificationTimer();
    stateChanged = true;

    // The width of the view and a margin of 5 percent of it, in which the cursor counts as about
    // to leave.
    const double L = viewEnd - viewStart, m = 0.05 * L;

    if (followingPlayback && !ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown() && scrollWhenPlaying)
    {
        if (scrollSmoothly && !isTransportRecording())
        {
            // A loop that fits in the view needs no scrolling at all.
            if (loopPlayback && getMarkedRegionStart() >= viewStart && getMarkedRegionEnd() < viewEnd)
                return;

            // The view start that would put the cursor 35 percent into the view.
            const double d = time - 0.35 * L;

            // Further than 0.5 away, the view covers 30 percent of the distance per call, and
            // closer in it goes all the way. With a view of 0 to 100 and the cursor at 60, d is 25
            // and the start moves to 7.5. Scrolling ends once the view reaches the end of the
            // edit.
            if (d > viewStart && viewEnd < length)
                scrollViewBy((d > viewStart + 0.5 ? viewStart * 0.7 + d * 0.3 : d) - viewStart);
        }
        else if (cursorPosition > viewEnd - m)
        {
            // Turns a page but keeps a tenth of the old one: at cursor 96, a view of 0 to 100
            // becomes 90 to 190.
            setViewRange(viewStart + 0.9 * L, viewEnd + 0.9 * L, true);
        }
    }

    // a playing edit is busy: the autosave waits a full period after the last move
    if (followingPlayback && mainWindow != nullptr && !Component::isMouseButtonDownAnywhere())
        mainWindow->restartAutoSaveTimer();

    if (followingPlayback && !scrollWhenPlaying)
        return;

    // Moves the view just far enough for the cursor to sit on the margin: for a view of 0 to 100
    // and the cursor at 120, it becomes 25 to 125.
    if (cursorPosition > viewEnd - m)
        setViewRange(cursorPosition - (L - m), cursorPosition + m, true);
    else if (cursorPosition < viewStart + m)
        setViewRange(cursorPosition - m, cursorPosition + L - m, true);
}

void Edit::setViewRange(double start, double end, bool keepCursorInView)
{
    // A range that is too narrow or not finite is ignored as a whole, before a limit below could
    // shift it.
    if (!std::isfinite(start) || !std::isfinite(end) || end - start <= minimumViewLength)
        return;

    // Shifts the range without changing its width: -8 to 92 becomes -5 to 95.
    if (start < -5.0)
    {
        end += -5.0 - start;
        start = -5.0;
    }

    // While recording, the view may run past this limit. Otherwise the range is pushed back, and
    // narrowed if it does not fit: with a length of 20, a range of 0 to 400 becomes -5 to 320.
    if (end > length + 300.0 && !isTransportRecording())
    {
        const double width = end - start;
        end = length + 300.0;
        start = std::max(-5.0, end - width);
    }

    if (start == viewStart && end == viewEnd)
        return;

    viewStart = start;
    viewEnd = end;
    viewLength = std::max(end - start, minimumViewLength);

    // Pulls the cursor to 2 percent inside the nearer edge: with a view of 100 to 200, a cursor at
    // 50 goes to 102. The field is set directly, since setCursorPosition would call back into this
    // method. During playback the cursor is left alone.
    if (keepCursorInView && !isTransportPlaying())
    {
        const double w = end - start;
        double c = cursorPosition;
        if (c < start + 0.02 * w)
            c = start + 0.02 * w;
        else if (c > end - 0.02 * w)
            c = end - 0.02 * w;
        if (c != cursorPosition)
        {
            cursorPosition = std::max(0.0, c);
            cursorMovePending = true;
        }
    }

    updateSnapLevel();
    stateChanged = true;
    viewChangePending = true;
    startNotificationTimer();
}

void Edit::refreshViewRange()
{
    // Has the listeners told again although the range itself is the same.
    viewChangePending = true;
    startNotificationTimer();
}

//==============================================================================
double Edit::getTrackHeight(int index) const
{
    if (auto* t = getTrack(index))
        return std::clamp(t->getHeight(), 10.0, 500.0);
    return 50.0;
}

void Edit::setTrackHeight(int index, double h)
{
    if (auto* t = getTrack(index))
    {
        // A height that is not finite is dropped and the track keeps the one it has.
        if (std::isfinite(h))
            t->setHeight(std::clamp(h, 10.0, 500.0));
        layoutTracks();
        trackLayoutChangePending = true;
        startNotificationTimer();
    }
}

void Edit::setTrackHeight(Track* t, double h) { setTrackHeight(indexOfTrack(t), h); }

void Edit::layoutTracks()
{
    // Stacks the tracks from trackAreaTop down. With a top of -20 and heights of 50 and 80, they
    // start at -20 and 30, and the area ends at 110.
    double y = trackAreaTop;
    for (int i = 0; i < tracks.size(); ++i)
    {
        tracks[i]->setYPosition(y);
        y += getTrackHeight(i);
    }
    stateChanged = true;
}

double Edit::trackPositionToY(double p) const
{
    if (p <= 0.0 || tracks.size() == 0)
        return trackAreaTop;
    // The whole part picks the track, the fraction a place within its height. In a layout with
    // tracks at -20 and 30, the second 80 high, 1.5 gives 30 + 40 = 70. The number of tracks
    // itself gives the lower edge of the last one.
    const int i = std::min((int) p, tracks.size() - 1);
    return tracks[i]->getYPosition() + (p - i) * getTrackHeight(i);
}

double Edit::yToTrackPosition(int y) const
{
    for (int i = tracks.size(); --i >= 0;)
        if (tracks[i]->getYPosition() <= y)
            return i + (y - tracks[i]->getYPosition() + 0.5) / getTrackHeight(i);
    return 0.0;
}

// Brings the top of the given track to y, either by scaling the tracks above it or by scrolling
// the whole stack.
void Edit::setTrackViewTop(int index, double y, bool zoomHeights)
{
    const double c = trackPositionToY(index);
    if (c == y || !std::isfinite(y))
        return;

    // The ratio divides by c, so scaling needs a c above 10; otherwise the stack is scrolled.
    // Heights stay between 10 and 500, so a track that reaches a limit can keep the target from
    // being met exactly.
    if (zoomHeights && c > 10.0)
    {
        const double ratio = y / c;
        if (ratio > 0.001)
        {
            trackAreaTop *= ratio;
            for (int i = 0; i < std::min(index, tracks.size()); ++i)
                tracks[i]->setHeight(std::clamp(getTrackHeight(i) * ratio, 10.0, 500.0));
        }
    }
    else
    {
        // The top is at most 0, so no gap opens above the first track.
        const double newTop = std::min(0.0, trackAreaTop + y - c);
        if (newTop == trackAreaTop)
            return;
        trackAreaTop = newTop;
    }

    layoutTracks();
    if (tracks.size() > 0)
    {
        const double lastTop = tracks.getLast()->getYPosition();
        // Keeps the last track in reach: if its top went above 0, the stack comes down by that
        // amount and is laid out again.
        if (lastTop < 0.0)
        {
            trackAreaTop -= lastTop;
            layoutTracks();
        }
    }
    trackLayoutChangePending = true;
    startNotificationTimer();
}

void Edit::scrollTracksBy(double d, double areaHeight)
{
    if (d == 0.0)
        return;
    const int n = getNumTracks();
    // Works with the lower edge of the last track and keeps it no higher than 50 above the bottom
    // of the area. With the edge at 600, an area of 400 and d of -300, it goes to 350 rather than
    // 300.
    const double b = std::max(trackPositionToY(n) + d, areaHeight - 50.0);
    setTrackViewTop(n, b, false);
}

//==============================================================================
void Edit::setMarkIn(double t)
{
    // A time that is not finite becomes 0. The limit depends on the length, which is why
    // updateLength calls this again.
    t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, length + 225.0);
    if (t == markIn)
        return;
    stateChanged = true;
    markIn = t;
    // Listeners hear of a moved mark through the cursor callback, at once and with the cursor
    // where it was.
    const double pos = cursorPosition;
    callListeners([pos](EditListener& l) { l.cursorPositionChanged(pos); });
}

void Edit::setMarkOut(double t)
{
    t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, length + 225.0);
    if (t == markOut)
        return;
    stateChanged = true;
    markOut = t;
    const double pos = cursorPosition;
    callListeners([pos](EditListener& l) { l.cursorPositionChanged(pos); });
}

void Edit::setMarkedRegionStart(double t)
{
    t = std::max(t, 0.0);
    const double e = getMarkedRegionEnd();
    // The other end is read before either mark moves. With the end at 10, a start of 4 puts
    // mark-in at 10 and mark-out at 4; a start of 12 puts both at 12.
    setMarkIn(std::max(e, t));
    setMarkOut(t);
}

void Edit::setMarkedRegionEnd(double t)
{
    t = std::max(t, 0.0);
    const double s = getMarkedRegionStart();
    // With the start at 4, an end of 10 gives 4 and 10; an end of 2 puts both marks at 2.
    setMarkIn(std::min(s, t));
    setMarkOut(t);
}

double Edit::getMarker(int index, bool& isSet) const
{
    // A negative time stands for an empty slot, as removeMarker leaves it.
    isSet = index >= 0 && index < markers.size() && markers[index] >= 0.0;
    return isSet ? markers[index] : 0.0;
}

void Edit::setMarker(int index, double time)
{
    if (index < 0 || !std::isfinite(time))
        return;
    // Times are held at 0 or later, because a negative one would read as an empty slot.
    if (index < markers.size())
        markers.set(index, std::max(time, 0.0));
    else
        markers.add(std::max(time, 0.0));
    markAsChanged(false, false);
}

void Edit::removeMarker(int index)
{
    if (index < 0)
        return;
    // The slot stays and is marked empty, so that the markers after it keep their indexes.
    if (index < markers.size())
        markers.set(index, -1.0);
    else
        markers.add(-1.0);
    markAsChanged(false, false);
}

void Edit::resetChangesAfterLoading()
{
    // Only changes that bypass the undo manager are forgiven: a change the
    // user made in these first moments must still count.
    if (undoManager.getNumTransactions() == 0)
        stateChanged = contentChanged = false;
}
