/*
 * Keeps a track's clips, filters, output and display state, reads and writes them as XML, and
 * carries out edits on them. The clip list stays sorted by start time, which the searches, shifts
 * and overlap tests depend on; addClip, clipMoved and sortClips maintain that order. Undoable
 * edits run in two stages: a public method hands a command to the edit's UndoManager, and the
 * command calls back into a plain setter, or the same method without undo, to make the change.
 * Changes to the clip list or latency also unfreeze the track and trigger a playback rebuild.
 * Methods that alter several clips gather and hold them first.
 */
#include "model/Track.h"

#include "external/ExternalControllerManager.h"
#include "library/core/Mutex.h"
#include "library/core/UndoManager.h"
#include "library/core/Utf8.h"
#include "misc/StandardPopupMenu.h"
#include "misc/UserSettings.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/TrackClass.h"
#include "model/TrackCommands.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"
#include "wave/WaveAudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <cstdint>
#include <vector>

using namespace VOKA;

namespace
{
// A stored "nan" or "inf" counts as missing; let through, it would spread into every height,
// offset or latency computed from it.
double readFinite(const XmlElement& e, const char* name, double defaultValue)
{
    const double v = e.getAttributeDouble(name, defaultValue);
    return std::isfinite(v) ? v : defaultValue;
}

// Text without a leading number gives 0, so a malformed switch value reads as off.
int toInt(const String& s) { return std::atoi(s.toCString()); }
} // namespace

//==============================================================================
Track::Track(const XmlElement* element, int projectId) : AudioElement(MediaId(element, projectId)), output(*this)
{
    // Runs before the attributes are read, because the values it computes are the defaults for a
    // missing midiVProp or midiVOffset.
    resetMidiView();
    if (element != nullptr)
    {
        height = readFinite(*element, "height", height);
        midiVProp = readFinite(*element, "midiVProp", midiVProp);
        midiVOffset = readFinite(*element, "midiVOffset", midiVOffset);
    }
}

Track::~Track()
{
    // A clip can outlive its track through other references, so its pointer back is cleared. A
    // clip that already belongs to another track keeps that link.
    for (auto* c : clips)
        if (c->getTrack() == this)
            c->setTrack(nullptr);
    clips.clear();
    filters.clear();
    edit = nullptr;
}

void Track::resetMidiView()
{
    const int octaves = toInt(UserSettings::getInstance()->getValue("midiEditorOctaves", "4"));
    // The clamp keeps at least one note and at most the 128 MIDI notes in view. Four octaves are
    // 48 notes, so midiVProp is 0.375 and an offset of 0.3125 centres them.
    const int notes = std::clamp(octaves * 12, 1, 128);
    midiVProp = notes / 128.0;
    midiVOffset = (1.0 - midiVProp) / 2.0;
}

namespace
{
/** The clips of one restore, for telling a clip named twice: a flat table,
    since a node set makes an allocation for each of many thousands of clips. */
class PointerSet
{
public:
    /** Answers false when p was there already. */
    bool insert(const void* p)
    {
        // At least half the slots stay empty, so the probe below always meets a null and ends; the
        // 33rd pointer makes a table of 64 grow. The first call also comes through here, since
        // home needs a size above 0. A null slot means empty, so p must not be null.
        if ((count + 1) * 2 > slots.size())
            grow();
        size_t i = home(p, slots.size());
        for (; slots[i] != nullptr; i = (i + 1) & (slots.size() - 1))
            if (slots[i] == p)
                return false;
        slots[i] = p;
        ++count;
        return true;
    }

private:
    std::vector<const void*> slots;
    size_t count = 0;

    // The size must be a power of two, or the mask would leave slots unreachable. The address is
    // mixed first because alignment makes the low bits of pointers alike, which would pile them
    // into the same slots.
    static size_t home(const void* p, size_t size) noexcept
    {
        auto key = (uint64_t) reinterpret_cast<uintptr_t>(p);
        key ^= key >> 31;
        key *= 0x9e3779b97f4a7c15ull;
        return (size_t) (key ^ (key >> 29)) & (size - 1);
    }

    void grow()
    {
        std::vector<const void*> bigger(std::max<size_t>(64, slots.size() * 2), nullptr);
        for (const void* p : slots)
            if (p != nullptr)
            {
                // A pointer's place depends on the table size, so each is placed anew instead of
                // copied across. No comparison is needed, as the old table holds no duplicates.
                size_t i = home(p, bigger.size());
                while (bigger[i] != nullptr)
                    i = (i + 1) & (bigger.size() - 1);
                bigger[i] = p;
            }
        slots.swap(bigger);
    }
};
} // namespace

void Track::restoreFromXml(const XmlElement& e, Edit* newEdit)
{
    edit = newEdit;
    filters.setOwner(edit, this, nullptr);

    // Holds the former clips until the restore is over, so that clearing the list does not destroy
    // them while the new ones are being read.
    const RefCountedArray<Clip> oldClips(clips);
    clips.clear();
    filters.clear();

    name = utf8::cutToBytes(e.getAttribute("name"), maxNameLength);
    solo = e.getAttributeBool("solo", false);
    mute = e.getAttributeBool("mute", false);
    frozen = e.getAttributeBool("frozen", false);
    latency = readFinite(e, "latency", 0.0);
    useAutoLatency = e.getAttributeBool("useAutoLatency", true);

    // The clips are gathered apart and put in place at the end: a clip being
    // read that moves (as each one does from time 0) finds the list empty
    // instead of walking all those read before it.
    RefCountedArray<Clip> restored;
    PointerSet alreadyRestored; // a file may name one clip twice
    const XmlElement* outputDevices = nullptr;

    // What the clips keep of their elements (a MIDI clip's unread children,
    // node by node) goes into a few shared blocks rather than an allocation
    // per node; a block goes once the last clip using it has.
    const XmlArena::BuildScope keptStateScope;
    for (auto* child = e.getFirstChild(); child != nullptr; child = child->getNextSibling())
    {
        if (child->matchesTag("CLIP"))
        {
            // a clip of a kind this version cannot make is skipped
            if (auto clip = Clip::createFromXml(*child, this, getMediaId().getProjectId()))
                if (restored.size() < maxNumClips && alreadyRestored.insert(clip.get()))
                    restored.add(clip.get());
        }
        else if (child->matchesTag("OUTPUTDEVICES"))
        {
            outputDevices = child;
        }
    }

    clips = restored;
    // The list was replaced without addClip, so neither the cached longest length nor the order
    // can be relied on: the length is measured again on demand, and sortClips below restores the
    // order the binary searches need.
    longestClipLengthStale = true;
    filters.restoreFromXml(e);
    output.restoreFromXml(outputDevices);
    sortClips();
}

// The caller takes over the returned element. Flags and latency are written only where they differ
// from the defaults that restoreFromXml uses, so a changed default has to be changed in both
// methods.
XmlElement* Track::createXml() const
{
    auto* e = new XmlElement("TRACK");
    getMediaId().writeToXml(*e);
    e->setAttribute("name", name);
    e->setAttribute("index", getIndex());
    e->setAttribute("height", height);
    if (solo)
        e->setAttribute("solo", 1);
    if (mute)
        e->setAttribute("mute", 1);
    if (frozen)
        e->setAttribute("frozen", 1);
    if (latency != 0.0)
        e->setAttribute("latency", latency);
    if (!useAutoLatency)
        e->setAttribute("useAutoLatency", 0);
    e->setAttribute("midiVProp", midiVProp);
    e->setAttribute("midiVOffset", midiVOffset);

    filters.addToXml(*e);
    e->appendChild(output.createXml());

    // the clips go in front, last first: appending each would walk the list
    // of those before it, which grows with the square of the clips
    for (int i = clips.size(); --i >= 0;)
        if (auto* c = clips[i])
            e->prependChild(c->createXml());
    return e;
}

namespace
{
const char* const defaultFilterTypes[] = { "volume", "level" };
}

void Track::addDefaultFilters()
{
    // A track that has any filter is left alone, so a repeated call adds no second set.
    if (filters.size() > 0)
        return;
    for (auto* type : defaultFilterTypes)
        filters.insertFilter(FilterManager::createNewFilter(type).get(), -1);
}

bool Track::canRejoinEdit() const
{
    if (!filters.canRejoinEdit())
        return false;
    for (auto* c : clips)
        if (!c->canRejoinEdit())
            return false;
    return true;
}

// Gives the XML of the same filters that addDefaultFilters inserts, for a track that exists only
// as an element. Each filter is made just to be written out and then let go; trackState takes over
// its element.
void Track::addDefaultFilterStates(XmlElement& trackState)
{
    for (auto* type : defaultFilterTypes)
        if (auto f = FilterManager::createNewFilter(type))
            if (auto* e = f->createXmlWithId())
                trackState.appendChild(e);
}

//==============================================================================
SelectableClass* Track::getSelectableClass() { return TrackClass::getInstance(); }

void Track::setPropertyValue(const String& property, const String& value)
{
    // This is -1 when the track is not in an edit, which the range tests of the move actions
    // reject.
    const int index = getIndex();

    if (property == "name")
        rename(value);
    else if (property == "mute")
        setMute(toInt(value) != 0);
    else if (property == "solo")
        setSolo(toInt(value) != 0);
    else if (property == "move up")
    {
        if (edit != nullptr && index > 0)
            edit->getUndoManager().perform(new MoveTrackCommand(*edit, index, index - 1));
    }
    else if (property == "move down")
    {
        if (edit != nullptr && index >= 0 && index < edit->getNumTracks() - 1)
            edit->getUndoManager().perform(new MoveTrackCommand(*edit, index, index + 1));
    }
    else if (property == "insert a new track")
        insertNewTrackAfter();
    else if (property == "insert a new clip<p>")
    {
        StandardPopupMenu menu;
        addMenuItemWithShortcut(menu, "insert new midi clip", 1, "insert a new midi clip into the selected track", true,
                                nullptr, false);
        menu.addItem(2, "insert new audio clip");
        // Held over the menu, whose loop may run an undo that takes this
        // track out of its edit; a track that left gets no clip.
        const TrackPtr hold(this);
        const int choice = menu.show();
        if (choice != 0 && getIndex() >= 0)
            insertNewEmptyClip(choice == 1);
    }
    else if (property == "selectClipsProp")
    {
        if (mainWindow != nullptr)
            for (auto* c : clips)
                mainWindow->select(c, true);
    }
    else if (property == "mute/unmute all filters")
        toggleAllFilters();
    else if (property == "shrink")
        shrink();
    else if (property == "grow")
        grow();
    else if (property == "auto-advance")
    {
        if (edit != nullptr)
        {
            // A transaction is begun on both sides so that this change is undone by itself, not
            // together with the edits before or after it.
            edit->getUndoManager().beginNewTransaction(String());
            setUseAutoLatency(toInt(value) != 0, &edit->getUndoManager());
            edit->getUndoManager().beginNewTransaction(String());
        }
    }
    else if (property == "advance")
    {
        if (edit != nullptr)
        {
            auto& um = edit->getUndoManager();
            um.beginNewTransaction(String());
            // Automatic latency goes off first, because getLatencySeconds ignores the manual value
            // while it is on. The text is read in milliseconds: "12.5 ms" stops parsing at the
            // space and becomes 0.0125 seconds.
            if (useAutoLatency)
                setUseAutoLatency(false, &um);
            setManualLatency(std::atof(value.toCString()) / 1000.0, &um);
            changed();
            um.beginNewTransaction(String());
        }
    }
}

String Track::getPropertyValue(const String& property)
{
    if (property == "name")
        return name;
    if (property == "deleteProp")
        return "delete track";
    if (property == "move up")
        return "move track up";
    if (property == "move down")
        return "move track down";
    if (property == "insert a new track" || property == "insert a new clip<p>" || property == "mute/unmute all filters"
        || property == "delete marked region<p>" || property == "insert into tracks<p>")
        return property;
    if (property == "freeze track")
        return frozen ? "unfreeze track" : "freeze track";
    if (property == "mute")
        return mute ? "1" : "0";
    if (property == "solo")
        return solo ? "1" : "0";
    if (property == "auto-advance")
        return useAutoLatency ? "1" : "0";
    if (property == "selectClipsProp")
        return "select all clips in track";
    if (property == "shrink")
        return "shrink";
    if (property == "grow")
        return "grow";
    if (property == "advance")
    {
        // one decimal place, further digits cut rather than rounded
        const double ms = std::trunc(getLatencySeconds(false) * 1000.0 * 10.0) / 10.0;
        char text[64];
        std::snprintf(text, sizeof(text), "%.1f ms", ms);
        return String(text);
    }
    return String();
}

//==============================================================================
int Track::getIndex() const { return edit != nullptr ? edit->indexOfTrack(this) : -1; }

bool Track::isTrackAudibleInEdit(int trackIndex) const { return edit != nullptr && edit->isTrackAudible(trackIndex); }

bool Track::isAudible() const
{
    const int index = getIndex();
    // An index of 0 or more also proves that edit is set, since getIndex answers -1 without one.
    return index >= 0 && edit->isTrackAudible(index);
}

// Adds this track's latency and, when asked, that of each track its output leads to. Every track
// contributes either its filters' total or its manual value, whichever its own switch selects.
double Track::getLatencySeconds(bool includeDownstream) const
{
    double total = useAutoLatency ? filters.getTotalLatencySeconds() : latency;

    if (includeDownstream)
    {
        // follow the chain of destinations; a loop cannot be routed, but guard anyway
        const Track* t = this;
        for (int depth = 0; depth < 256; ++depth)
        {
            auto* next = t->output.getDestinationTrack();
            if (next == nullptr || next == this)
                break;
            total += next->useAutoLatency ? next->filters.getTotalLatencySeconds() : next->latency;
            t = next;
        }
    }
    return total;
}

bool Track::isValid() const { return Selectable::isValid(this); }

//==============================================================================
void Track::setName(const String& newName)
{
    // Cuts by bytes through the UTF-8 helper and leaves no undo step; rename is the undoable way
    // in, and its command ends up here.
    name = utf8::cutToBytes(newName, maxNameLength);
    changed();
}

void Track::rename(const String& newName)
{
    // An unchanged name adds nothing to the undo history. A track outside an edit cannot be
    // renamed this way.
    if (newName != name && edit != nullptr)
        edit->getUndoManager().perform(new RenameTrackCommand(*edit, getIndex(), newName));
}

void Track::updateAutomaticName() { updateAutomaticName(getIndex()); }

// Gives an unnamed track its number and renumbers names made of "track " and digits: "track 3" at
// index 4 becomes "track 5". Other names, such as "track bass", stay as they are.
void Track::updateAutomaticName(int index)
{
    if (name.isEmpty())
    {
        name = "track " + String(index + 1);
        return;
    }

    if (name.startsWithIgnoreCase("track "))
    {
        // Renumbering runs over every track whenever one comes or goes: a
        // name that already carries its number is told apart without copies.
        char number[16];
        char* digits = number + sizeof(number) - 1;
        *digits = 0;
        // Writes the digits backwards from the end of the buffer. The second condition makes the
        // loop run at least once, so that index -1, which is number 0, gives "0" and not an empty
        // string.
        for (unsigned n = (unsigned) index + 1u; n > 0 || digits == number + sizeof(number) - 1; n /= 10)
            *--digits = (char) ('0' + n % 10);
        if (std::strcmp(name.toCString() + 6, digits) == 0)
            return;

        const String rest(name.substring(6).trim());
        // Compares numbers, not text, so "track 03" at index 2 keeps its zero. The first six
        // characters are reused below to preserve the user's capitals.
        if (rest.containsOnly("0123456789") && toInt(rest) - 1 != index)
            name = name.substring(0, 6) + String(index + 1);
    }
}

void Track::moveToIndex(int newIndex)
{
    const int index = getIndex();
    if (edit != nullptr && newIndex >= 0 && newIndex < edit->getNumTracks() && newIndex != index)
        edit->getUndoManager().perform(new MoveTrackCommand(*edit, index, newIndex));
}

void Track::setHeight(double newHeight)
{
    // A frozen track keeps its height whatever is asked for.
    if (!frozen)
        height = newHeight;
}

void Track::shrink()
{
    // The steps down are 500, 180, 50 and 10, while grow climbs 10, 50, 220 and 500. The limits
    // are tests on ranges, so a height dragged to 100 still finds the next step: 50 here, 220
    // there.
    const double h = height > 220.0 ? 180.0 : (height > 50.0 ? 50.0 : 10.0);
    if (edit != nullptr)
        edit->setTrackHeight(this, h);
    else
        setHeight(h);
}

void Track::grow()
{
    const double h = height > 180.0 ? 500.0 : (height >= 50.0 ? 220.0 : 50.0);
    if (edit != nullptr)
        edit->setTrackHeight(this, h);
    else
        setHeight(h);
}

void Track::expand()
{
    const double h = height < 270.0 ? 270.0 : 540.0;
    if (edit != nullptr)
        edit->setTrackHeight(this, h);
    else
        setHeight(std::min(h, 500.0));

    if (mainWindow != nullptr && mainWindow->isSelected(this))
        mainWindow->makeSelectionVisible();
}

void Track::collapse()
{
    // Read before the height changes, because the scrolling below needs the amount lost: going
    // from 270 to 50 offsets the view by half of 220, which is 110.
    const double oldHeight = getHeight();
    if (edit == nullptr)
    {
        setHeight(50.0);
        return;
    }

    edit->setTrackHeight(this, 50.0);
    if ((int) oldHeight >= 180)
        if (auto* first = edit->getTrack(0))
            edit->setTrackViewTop(0, first->getYPosition() + (oldHeight - 50.0) / 2.0, false);
}

void Track::toggleExpanded()
{
    const bool firstMode = toInt(UserSettings::getInstance()->getValue("trackExpansionMode", "0")) == 0;
    // With the setting at 0, a height of 270 already collapses. Otherwise the limit is 360, so
    // repeated calls can pass through 270 and 540 before collapsing.
    if (getHeight() >= (firstMode ? 180.0 : 360.0))
        collapse();
    else
        expand();
}

//==============================================================================
void Track::setMute(bool shouldMute)
{
    if (mute == shouldMute)
        return;
    mute = shouldMute;
    // Mute and solo exclude each other, so switching one on clears the other. That is why the
    // controllers are told about both below, though only one was asked for.
    if (mute)
        solo = false;
    if (edit != nullptr)
    {
        edit->trackMuteOrSoloChanged(*this, true);
        if (auto* controllers = ExternalControllerManager::getInstance())
        {
            controllers->muteChanged(getIndex(), mute);
            controllers->soloChanged(getIndex(), solo);
        }
    }
    // the track's panel and anything else watching the track
    changed();
}

void Track::setSolo(bool shouldSolo)
{
    if (solo == shouldSolo)
        return;
    solo = shouldSolo;
    if (solo)
        mute = false;
    if (edit != nullptr)
    {
        edit->trackMuteOrSoloChanged(*this, false);
        if (auto* controllers = ExternalControllerManager::getInstance())
        {
            controllers->soloChanged(getIndex(), solo);
            controllers->muteChanged(getIndex(), mute);
        }
    }
    changed();
}

// Unlike setSolo, this tells neither the edit nor the controllers, only those watching the track;
// a caller has to see to the rest.
void Track::clearSoloQuietly()
{
    if (!solo)
        return;
    solo = false;
    changed();
}

void Track::setFrozen(bool shouldFreeze)
{
    // Does nothing while the edit is loading, so the setFrozen(false) calls in the clip methods
    // cannot unfreeze a track whose clips are still being read.
    if (frozen == shouldFreeze || (edit != nullptr && edit->isLoading()))
        return;

    if (shouldFreeze)
    {
        if (output.feedsIntoAnotherTrack())
        {
            if (edit != nullptr)
                edit->showErrorBubble("Tracks which output to another track can't themselves be frozen; "
                                      "instead, you should freeze the track they input into.");
            return;
        }
        // Runs only once freezing is certain: a refused freeze above leaves the mute state
        // untouched.
        setMute(false);
    }

    frozen = shouldFreeze;
    if (edit != nullptr)
        edit->triggerFrozenTrackUpdate();
    changed();
}

void Track::setUseAutoLatency(bool useAuto, UndoManager* um)
{
    if (useAuto == useAutoLatency)
        return;
    if (um != nullptr && edit != nullptr)
    {
        // The command comes back to this method with a null UndoManager, and that second call
        // makes the change. It carries the present manual latency along, so only the switch
        // differs.
        um->perform(new TrackLatencyChangeCommand(*edit, getIndex(), useAuto, latency));
        return;
    }
    setFrozen(false);
    useAutoLatency = useAuto;
    changed();
    if (edit != nullptr)
        edit->triggerPlaybackRebuild();
}

void Track::setManualLatency(double seconds, UndoManager* um)
{
    if (!std::isfinite(seconds))
        return;
    // The limit is half a second either way. It is applied before the comparison, so asking for 2
    // seconds when 0.5 is already set changes nothing and leaves no undo step.
    seconds = std::clamp(seconds, -0.5, 0.5);
    if (seconds == latency)
        return;
    if (um != nullptr && edit != nullptr)
    {
        um->perform(new TrackLatencyChangeCommand(*edit, getIndex(), useAutoLatency, seconds));
        return;
    }
    setFrozen(false);
    latency = seconds;
    changed();
    if (edit != nullptr)
        edit->triggerPlaybackRebuild();
}

//==============================================================================
Clip* Track::findClipWithId(const MediaId& id) const
{
    for (int i = clips.size(); --i >= 0;)
        if (clips[i]->getMediaId() == id)
            return clips[i];
    return nullptr;
}

// Gives the clip playing at t or, in a gap, the next one; the result equals the clip count when
// nothing follows. With clips at 0-2 and 4-6, t = 1 gives 0, t = 3 gives 1 and t = 7 gives 2. At t
// = 4 the search stops at the first clip and its i + 1 is the second.
int Track::getClipIndexAt(double t) const
{
    for (int i = clips.size(); --i >= 0;)
        if (clips[i]->getStart() < t)
            return t < clips[i]->getEnd() ? i : i + 1;
    return 0;
}

// Gives a safe starting point for a scan, not an exact hit: clips before the index have ended by
// t, but the clip at it may have too. With starts 0, 1 and 10, a longest length of 5 and t = 7,
// the result is 2. The longest length is measured again only after it was marked stale.
int Track::getFirstClipIndexEndingAfter(double t) const
{
    if (longestClipLengthStale)
    {
        longestClipLength = 0.0;
        for (auto* c : clips)
            longestClipLength = std::max(longestClipLength, c->getLength());
        longestClipLengthStale = false;
    }

    // A clip whose start plus the longest length lies at or before the time
    // ends there too; the starts are sorted, so those clips form a prefix.
    int lo = 0, hi = clips.size();
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if (clips[mid]->getStart() + longestClipLength <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

Clip* Track::getClipAtOrAfter(double t) const
{
    const int i = getClipIndexAt(t);
    return i < clips.size() ? clips[i] : nullptr;
}

bool Track::isEmptyBetween(double start, double end) const
{
    // Looking at one clip is enough, because the list is sorted: if the first clip at or after
    // start begins too late, so do the others.
    auto* c = getClipAtOrAfter(start);
    return c == nullptr || c->getStart() >= end;
}

bool Track::addClip(Clip* clip)
{
    if (clip == nullptr)
        return false;

    if (clips.size() >= maxNumClips)
    {
        if (edit != nullptr)
            edit->showErrorBubble("Can't add any more clips to a single track!");
        return false;
    }

    // Set before the clip enters the list and only once the limit is passed, so a refused clip
    // keeps its former track.
    clip->setTrack(this);

    // binary search for the first clip starting at or after this one
    int lo = 0, hi = clips.size();
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if (clips[mid]->getStart() < clip->getStart())
            lo = mid + 1;
        else
            hi = mid;
    }
    // A clip with the same start as others goes in front of them, because the search stops at the
    // first start that is not smaller.
    clips.insert(lo, clip);
    clipLengthChanged(clip->getLength());
    afterClipListChange();
    return true;
}

void Track::removeClip(Clip* clip, bool undoable)
{
    if (clip == nullptr)
        return;

    if (undoable)
    {
        // The command calls back with undoable false to do the removal. Without an edit there is
        // no undo history, so an undoable removal does nothing.
        if (edit != nullptr)
            edit->getUndoManager().perform(new DeleteClipCommand(*edit, clip->getMediaId(), clip->getTrackIndex()));
        return;
    }

    if (!clips.contains(clip))
        return;
    // A clip that has left keeps living in its strip or the undo history,
    // maybe beyond this track: it must not reach the track any more.
    if (clip->getTrack() == this)
        clip->setTrack(nullptr);
    // This may drop the last reference, so a caller that still needs the clip afterwards must hold
    // one, as deleteRegionOfClip does.
    clips.removeObject(clip);
    longestClipLengthStale = true;
    afterClipListChange();
}

// Makes a clip through an undoable command and answers it, or null if it could not be placed. The
// id is created here so that the clip can be found again afterwards, as the command returns no
// pointer.
Clip* Track::insertNewClip(const String& clipName, const String& type, double start, double len, double offset,
                           const MediaId& source, bool replaceExisting, bool alignToMark, const XmlElement* savedState)
{
    if (edit == nullptr || !std::isfinite(start) || !std::isfinite(len) || start >= Clip::maximumEndTime)
        return nullptr;

    if (start + len > Clip::maximumEndTime)
        len = Clip::maximumEndTime - start;

    setFrozen(false);
    const MediaId id(edit->getMediaId().getProjectId());

    // Clears the space first; done after the insertion, it would cut away the new clip as well.
    if (replaceExisting)
        deleteRegion(start, start + len);

    edit->getUndoManager().perform(new InsertNewClipCommand(*edit, clipName, type, start, len, offset, getIndex(), id,
                                                            source, savedState, alignToMark));
    return findClipWithId(id);
}

Clip* Track::insertNewEmptyClip(bool midi)
{
    if (edit == nullptr)
        return nullptr;

    double start = edit->getCursorPosition();
    // The default is 60 percent of the visible time: a view from 10 to 110 seconds gives 60
    // seconds. A marked region of at least 2 seconds replaces both start and length unless the
    // setting turns that off.
    double len = 0.6 * (edit->getViewEnd() - edit->getViewStart());

    const bool fit = UserSettings::getInstance()->getValue("fitClipsToRegion", "1").toCString()[0] != '0';
    if (fit && edit->getMarkedRegionStart() <= edit->getMarkedRegionEnd() - 2.0)
    {
        start = edit->getMarkedRegionStart();
        len = edit->getMarkedRegionEnd() - start;
    }

    // Counted before the insertion, since the new clip would count too. The vertical MIDI view is
    // reset only for a track that had no MIDI clip, so a view the user has set stays.
    bool hadMidiClip = false;
    for (auto* c : clips)
        hadMidiClip = hadMidiClip || c->isMidi();

    Clip* clip = midi ? insertNewClip("new midi clip", "midi", start, len, 0.0, MediaId(), false, false, nullptr)
                      : insertNewClip("new audio clip", "wave", start, len, 0.0, MediaId(), false, false, nullptr);

    if (midi && !hadMidiClip)
        resetMidiView();

    if (clip != nullptr && mainWindow != nullptr)
    {
        mainWindow->select(clip, false);
        mainWindow->makeSelectionVisible();
    }
    return clip;
}

// Copies the whole clip from its XML state, then trims the two to meet at the time: a clip at 2-10
// split at 5 stays as 2-5, and the returned copy is 5-10. A time within a millisecond of either
// edge gives null, which avoids slivers.
Clip* Track::splitClip(Clip* clip, double time)
{
    setFrozen(false);
    if (clip == nullptr || !clips.contains(clip) || !(clip->getStart() < time - 0.001 && clip->getEnd() > time + 0.001))
        return nullptr;

    const ClipPtr hold(clip);
    std::unique_ptr<XmlElement> state(clip->createXml());
    Clip* copy = insertNewClip(clip->getName(), clip->getClipType(), clip->getStart(), clip->getLength(),
                               clip->getOffset(), clip->getSourceId(), false, false, state.get());
    if (copy == nullptr)
        return nullptr;

    // The copy inherits both fades, but the two edges that meet at the split must have none, or
    // the sound would dip there.
    if (auto* wave = dynamic_cast<WaveAudioClip*>(copy))
        wave->setFadeIn(0.0);
    if (auto* wave = dynamic_cast<WaveAudioClip*>(clip))
        wave->setFadeOut(0.0);

    copy->setStart(time, true, false, true);
    clip->setEnd(time, true, true);
    return copy;
}

void Track::deleteRegion(double start, double end)
{
    setFrozen(false);

    // Gathered before anything is changed, because removing and splitting alter the list being
    // walked. The holds keep each clip alive until its turn.
    Array<Clip*> touched;
    RefCountedArray<Clip> holds;
    for (int i = clips.size(); --i >= 0;)
        if (clips[i]->overlaps(start, end))
        {
            touched.add(clips[i]);
            holds.add(clips[i]);
        }

    // gathered from the last clip back, so the earliest is at the end
    for (int i = touched.size(); --i >= 0;)
        deleteRegionOfClip(touched[i], start, end);
}

// A clip inside the region is removed, one that sticks out on both sides is split, and one that
// sticks out on one side is trimmed. For a clip at 0-10 and a region at 3-5, the split at 3 is
// followed by moving the right part's start to 5, leaving 0-3 and 5-10.
void Track::deleteRegionOfClip(Clip* clip, double start, double end)
{
    setFrozen(false);
    if (clip == nullptr)
        return;

    const ClipPtr hold(clip);

    if (clip->liesWithin(start, end))
    {
        removeClip(clip, true);
    }
    else if (clip->getStart() < start && clip->getEnd() > end)
    {
        if (Clip* right = splitClip(clip, start))
        {
            right->setStart(end, true, false, true);
            clip->setEnd(start, true, true);
            if (mainWindow != nullptr)
            {
                mainWindow->deselect(clip);
                mainWindow->select(right, true);
            }
        }
    }
    else
    {
        clip->trimAwayRegion(start, end);
    }
}

void Track::splitClipsAt(double time)
{
    // Gathered first, since each split adds a clip to the list. A clip starting exactly at the
    // time is gathered too, but splitClip turns it down.
    Array<Clip*> found;
    for (auto* c : clips)
        if (c->getStart() <= time && time < c->getEnd())
            found.add(c);

    RefCountedArray<Clip> holds;
    for (auto* c : found)
        holds.add(c);

    for (int i = found.size(); --i >= 0;)
        splitClip(found[i], time);
}

void Track::shiftClipsAfter(double time, double delta)
{
    Array<Clip*> found;
    for (int i = clips.size(); --i >= 0;)
    {
        auto* c = clips[i];
        // The middle of a clip decides: one at 4-10 moves for a time of 6 but stays for 8. The
        // walk ends at the first clip that stays, and the moves wait until afterwards because a
        // changed start can reorder the list.
        if (c->getStart() + 0.5 * c->getLength() < time)
            break;
        found.add(c);
    }

    RefCountedArray<Clip> holds;
    for (auto* c : found)
        holds.add(c);

    // gathered from the last back: the earliest is at the end
    for (int i = found.size(); --i >= 0;)
        found[i]->setStart(found[i]->getStart() + delta, false, true, true);
}

namespace
{
/** The selected tracks, or with none (or when not asked for), every track of
    the current edit. */
Array<Track*> tracksToEdit(bool selectedOnly, bool fallBackToAll)
{
    Array<Track*> tracks;
    if (mainWindow == nullptr)
        return tracks;

    if (selectedOnly)
        for (auto* s : mainWindow->getSelectedItems())
            if (auto* t = dynamic_cast<Track*>(s))
                tracks.add(t);

    // An empty selection falls back to the whole edit only when the caller agrees, so that
    // deleteMarkedRegion with selected tracks only never widens to all of them.
    if (tracks.isEmpty() && (!selectedOnly || fallBackToAll))
        if (auto* e = mainWindow->getCurrentEdit())
            for (int i = 0; i < e->getNumTracks(); ++i)
                tracks.add(e->getTrack(i));

    return tracks;
}
} // namespace

void Track::deleteMarkedRegion(bool selectedTracksOnly, bool closeGaps)
{
    const Array<Track*> tracks(tracksToEdit(selectedTracksOnly, false));
    if (tracks.isEmpty() || tracks[0]->edit == nullptr)
        return;

    const double start = tracks[0]->edit->getMarkedRegionStart();
    const double end = tracks[0]->edit->getMarkedRegionEnd();
    if (!(end > start + 0.0001))
        return;

    // Cutting a clip in two changes the selection, so the user's selection is put aside here and
    // brought back at the end.
    mainWindow->pushSelection();
    mainWindow->deselectAll();

    for (auto* t : tracks)
    {
        t->deleteRegion(start, end);
        if (!closeGaps)
            continue;

        // What remains to the right begins at the region's end, so testing against the middle
        // leaves room for rounding on either side. For a region at 4-6, a clip at 6 passes the
        // test against 5 and moves to 4.
        const double middle = (start + end) * 0.5;
        Array<Clip*> later;
        RefCountedArray<Clip> holds;
        for (auto* c : t->clips)
            if (c->getStart() > middle)
            {
                later.add(c);
                holds.add(c);
            }
        for (auto* c : later)
            c->setStart(c->getStart() - (end - start), false, true, true);
    }

    mainWindow->popSelection();
}

void Track::pasteInserting()
{
    if (mainWindow == nullptr)
        return;
    Edit* e = mainWindow->getCurrentEdit();
    if (e == nullptr)
        return;
    const Array<Track*> tracks(tracksToEdit(true, true));

    // The start begins high and the end low so that the first clip sets both. Clips at 3-5 and
    // 8-12 give a span of 9 seconds; with no clips the difference stays negative and the paste is
    // refused.
    double spanStart = 21600.0, spanEnd = 0.0;
    auto* board = Clipboard::getInstance();
    for (int i = 0; i < board->getNumItems(); ++i)
    {
        const XmlElement* item = board->getItem(i);
        if (item == nullptr || !item->matchesTag("CLIPSET"))
            continue;
        for (auto* c = item->getFirstChild(); c != nullptr; c = c->getNextSibling())
        {
            if (!c->matchesTag("CLIP"))
                continue;
            const double s = c->getAttributeDouble("start", 0.0);
            const double l = c->getAttributeDouble("length", 0.0);
            if (!std::isfinite(s) || !std::isfinite(l))
                continue;
            spanStart = std::min(spanStart, s);
            spanEnd = std::max(spanEnd, s + l);
        }
    }

    if (!(spanEnd - spanStart > 0.0))
    {
        mainWindow->showErrorBubble("Nothing to paste");
        return;
    }

    auto& um = e->getUndoManager();
    um.beginNewTransaction(String());
    const double cursor = e->getCursorPosition();
    for (int i = tracks.size(); --i >= 0;)
    {
        // Splitting has to come first: a clip across the cursor then has a right part that moves
        // away, leaving a gap of the pasted length before the paste fills it.
        tracks[i]->splitClipsAt(cursor);
        tracks[i]->shiftClipsAfter(cursor, spanEnd - spanStart);
    }
    e->pasteFromClipboard(false);
    um.beginNewTransaction(String());
}

void Track::insertNewTrackAfter()
{
    if (edit == nullptr)
        return;
    auto& um = edit->getUndoManager();
    um.beginNewTransaction(String());
    // A track outside the edit's list has index -1, so the new track would go to index 0.
    um.perform(new InsertNewTrackCommand(*edit, getIndex() + 1));
    um.beginNewTransaction(String());
}

void Track::afterClipListChange()
{
    changed();
    if (edit != nullptr)
        edit->triggerPlaybackRebuild();
    setFrozen(false);
}

double Track::getEndOfLastClip() const
{
    // The list is sorted by start, not end, so a long early clip can outlast the last one and all
    // must be looked at.
    double end = 0.0;
    for (auto* c : clips)
        end = std::max(end, c->getEnd());
    return end;
}

double Track::getEndIncludingFeedingTracks() const
{
    // every track feeding this one at any depth, each looked at once: two
    // tracks pasted with one id can fake a loop, which must not multiply the work
    double end = getEndOfLastClip();
    if (edit == nullptr)
        return end;
    for (int i = 0; i < edit->getNumTracks(); ++i)
        if (auto* t = edit->getTrack(i))
            if (t != this && t->output.feedsInto(this))
                end = std::max(end, t->getEndOfLastClip());
    return end;
}

void Track::getSnapTimes(Array<double>& out) const
{
    for (auto* c : clips)
        c->addSnapTimes(out);
    DoubleSorter sorter;
    // The clips' times are added to what out already holds, and the whole array is sorted, not
    // just the new part.
    sortElements(sorter, out.getRawDataPointer(), 0, out.size() - 1);
}

double Track::getNextSnapTime(double t) const
{
    if (t < 0.0)
        return 0.0;
    Array<double> times;
    getSnapTimes(times);
    for (auto v : times)
        if (v > t + 0.0001)
            return v;
    return getEndOfLastClip();
}

double Track::getPreviousSnapTime(double t) const
{
    if (t < 0.0)
        return 0.0;
    Array<double> times;
    getSnapTimes(times);
    for (int i = times.size(); --i >= 0;)
        if (times[i] < t - 0.0001)
            return times[i];
    return 0.0;
}

void Track::clipMoved(Clip* c)
{
    // Searched from the end: a clip just added, as when a file is read, is
    // found at once instead of after all the others.
    auto** data = clips.getRawDataPointer();
    int i = clips.size();
    while (--i >= 0 && data[i] != c)
    {}
    // A clip that is not listed yet, as during restoreFromXml, needs no placing here.
    if (i < 0)
        return;
    clipLengthChanged(c->getLength());

    bool swapped = false;
    // At most one of the two loops moves the clip, as its neighbours are already in order. Equal
    // starts do not swap, so clips at the same time keep their sequence.
    while (i > 0 && data[i - 1]->getStart() > c->getStart())
    {
        std::swap(data[i - 1], data[i]);
        --i;
        swapped = true;
    }
    while (i < clips.size() - 1 && data[i + 1]->getStart() < c->getStart())
    {
        std::swap(data[i + 1], data[i]);
        ++i;
        swapped = true;
    }

    if (edit != nullptr)
    {
        if (swapped)
            edit->refreshViewRange();
        if (i == clips.size() - 1)
            edit->updateLength();
    }
}

void Track::sortClips()
{
    auto** data = clips.getRawDataPointer();
    // Stable, so clips with equal starts keep the order they had in the file.
    std::stable_sort(data, data + clips.size(),
                     [](const Clip* a, const Clip* b) { return a->getStart() < b->getStart(); });
}

//==============================================================================
RenameTrackCommand::RenameTrackCommand(Edit& e, int index, const String& name)
    : edit(e), trackIndex(index), newName(utf8::cutToBytes(name, Track::maxNameLength))
{}

bool RenameTrackCommand::perform()
{
    auto* t = edit.getTrack(trackIndex);
    if (t == nullptr)
        return false;
    // Read on each run, so a redo also remembers the name it replaces. The track is looked up by
    // index each time because no pointer to it is kept.
    oldName = t->getName();
    t->setName(newName);
    return true;
}

bool RenameTrackCommand::undo()
{
    auto* t = edit.getTrack(trackIndex);
    if (t == nullptr)
        return false;
    t->setName(oldName);
    return true;
}

bool MoveTrackCommand::perform()
{
    edit.moveTrack(oldIndex, newIndex);
    return true;
}

bool MoveTrackCommand::undo()
{
    edit.moveTrack(newIndex, oldIndex);
    return true;
}

TrackLatencyChangeCommand::TrackLatencyChangeCommand(Edit& e, int index, bool useAuto, double l)
    : edit(e), trackIndex(index), newUseAuto(useAuto), newLatency(l)
{}

bool TrackLatencyChangeCommand::perform()
{
    auto* t = edit.getTrack(trackIndex);
    if (t == nullptr)
        return false;
    oldLatency = t->getManualLatency();
    oldUseAuto = t->usesAutoLatency();
    // The null manager makes both setters apply the change at once; with one, they would create
    // another command from inside this one.
    t->setManualLatency(newLatency, nullptr);
    t->setUseAutoLatency(newUseAuto, nullptr);
    return true;
}

bool TrackLatencyChangeCommand::undo()
{
    auto* t = edit.getTrack(trackIndex);
    if (t == nullptr)
        return false;
    t->setManualLatency(oldLatency, nullptr);
    t->setUseAutoLatency(oldUseAuto, nullptr);
    return true;
}

DeleteClipCommand::DeleteClipCommand(Edit& e, const MediaId& id, int index) : edit(e), clipId(id), trackIndex(index) {}

bool DeleteClipCommand::perform()
{
    auto* clip = edit.findClipWithId(clipId);
    if (clip == nullptr)
        return false;
    // Keeps the clip alive for undo, and must be set before the removal lets go of the list's
    // reference. The rejoin state is also taken while the clip is still in its place.
    removedClip = clip;
    couldRejoin = clip->canRejoinEdit();
    clip->getTrack()->removeClip(clip, false);
    return true;
}

bool DeleteClipCommand::undo()
{
    auto* track = edit.getTrack(trackIndex);
    // a rack deleted meanwhile took its instances out of the edit, not out of this clip
    if (removedClip == nullptr || track == nullptr || (couldRejoin && !removedClip->canRejoinEdit()))
        return false;
    // Puts the same clip object back, not a copy; addClip finds its place from its start time.
    track->addClip(removedClip.get());
    return true;
}
