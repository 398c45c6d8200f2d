/*
 * Draws a MIDI clip on its track and turns mouse gestures on it into edits of notes, controllers
 * and sysex events. Above a set height the strip is in editing mode: it paints a piano roll,
 * listens to the clip's list and lets the shared tool take presses. Otherwise it paints a small
 * overview and acts as a plain strip. mouseDown decides who owns a gesture and leaves flags that
 * mouseDrag and mouseUp follow. Pitch and controller positions come from the track component,
 * beats from the clip, so painting, hit tests and tools agree on the same coordinates.
 */
#include "midi/MidiStrip.h"
#include "library/core/UndoManager.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/graphics/Path.h"
#include "library/graphics/PathStroke.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseCursor.h"
#include "library/gui/MouseEvent.h"
#include "midi/MidiClip.h"
#include "midi/MidiEditorTool.h"
#include "midi/MidiEventSelectableObject.h"
#include "midi/MidiTopStrapComponent.h"
#include "library/core/XmlElement.h"
#include "misc/ColourScheme.h"
#include "model/Clipboard.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "model/TimeCodeGridIterator.h"
#include "model/Track.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/TrackComponent.h"
#include "midi/MidiPopoutToolbar.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
// One tool shared by all strips and not deleted here. Its currentStrip tells which strip it is
// working on.
MidiEditorTool* currentTool = nullptr;
// In pixels and compared strictly: a strip exactly 180 high is still in overview mode.
constexpr int editingModeHeight = 180;
// Pixels to either side of the edit cursor, limit included, within which a press goes to the
// parent instead of the strip.
constexpr int cursorGrabDistance = 7;

bool isBlackKey(int n)
{
    // Position within the octave counted from C, so 61 gives 1 (C sharp, black) and 64 gives 4 (E,
    // white).
    const int k = n % 12;
    return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}
} // namespace

MidiStrip::MidiStrip(MidiClip& clip) : StripComponent(clip), midiClip(&clip)
{
    topStrap = std::make_unique<MidiTopStrapComponent>(clip);
    addChildComponent(topStrap.get());
    // a drag held still at an edge keeps scrolling
    setMouseDragRepeatInterval(50);
}

MidiStrip::~MidiStrip()
{
    // Both steps in this block go through midiClip, so they run only while the clip is still a
    // valid object.
    if (Selectable::isValid(midiClip))
    {
        stopGuideNotes();
        // a tool's drag cut short by the strip going ends its undo step as a release would
        if (toolStepOpen)
            if (auto* um = getUndoManager())
                um->beginNewTransaction({});
    }
    if (trackComponent.isAlive())
        if (auto* toolbar = trackComponent->getMidiToolbar())
            toolbar->clearHighlightedNotes();
    // The tool is shared and may go on to serve other strips, so it must not keep a pointer to
    // this one.
    if (currentTool != nullptr && currentTool->currentStrip == this)
        currentTool->currentStrip = nullptr;
    if (listeningToList)
        midiClip->getMidiList().removeListener(&listListener);
    // The window is given the raw pointer, so it has to let go of the object before reset() frees
    // it.
    if (mainWindow != nullptr && selectedEvents != nullptr)
        mainWindow->deselect(selectedEvents.get());
    selectedEvents.reset();
    removeChildComponent(topStrap.get());
}

MidiList& MidiStrip::getMidiList() const { return midiClip->getMidiList(); }

MidiEditorTool* MidiStrip::getCurrentTool() { return currentTool; }
void MidiStrip::setCurrentTool(MidiEditorTool* tool) { currentTool = tool; }

// Null when the clip has no edit. Callers here test it before they open a transaction, while
// pasteMidiNotes hands it to the list as it is.
UndoManager* MidiStrip::getUndoManager() const
{
    auto* edit = midiClip->getEdit();
    return edit != nullptr ? &edit->getUndoManager() : nullptr;
}

//==============================================================================
void MidiStrip::setEditingMode(bool on)
{
    // Both resized() and positionInHolder() end up here, so this return keeps the listener and
    // toolbar work to real changes of mode.
    if (on == editingMode)
        return;
    editingMode = on;
    topStrap->setVisible(on);
    // listeningToList mirrors the registration and keeps add and remove paired. The destructor
    // reads it to see whether a removal is still owed.
    if (on && !listeningToList)
    {
        getMidiList().addListener(&listListener);
        listeningToList = true;
    }
    else if (!on && listeningToList)
    {
        getMidiList().removeListener(&listListener);
        listeningToList = false;
    }
    if (trackComponent != nullptr)
    {
        // mouseEnter does nothing outside editing mode, so a strip that grows under a resting
        // pointer has to show the toolbar from here.
        if (!on)
            trackComponent->hideMidiToolbar();
        else if (isMouseOver())
            trackComponent->showMidiToolbar();
    }
    repaint();
}

void MidiStrip::resized()
{
    StripComponent::resized();
    // The 12 pixels match what getNoteAreaTop() reserves above the notes in editing mode.
    topStrap->setBounds(0, 0, getWidth(), 12);
    topStrap->toBack();
    setEditingMode(getHeight() > editingModeHeight);
}

void MidiStrip::positionInHolder(TimeWindow& holder, double start, double end, int index)
{
    StripComponent::positionInHolder(holder, start, end, index);
    // The mode follows the height the strip has once the base class has positioned it.
    setEditingMode(getHeight() > editingModeHeight);
}

void MidiStrip::ancestorsChanged()
{
    auto* p = getParentComponent();
    // The track component is expected two levels up, with a holder in between. In any other place
    // this becomes null, and the coordinate conversions then return fixed fallbacks.
    trackComponent = p != nullptr ? dynamic_cast<TrackComponent*>(p->getParentComponent()) : nullptr;
}

// Brings what depends on the list up to date. Selected events that the list has lost are dropped
// before the repaint, because painting asks the selection about them. A strip in overview mode is
// not registered, so this does not run for it.
void MidiStrip::ListListener::changeCallback(void*)
{
    strip.midiClip->changed();
    if (auto* edit = strip.midiClip->getEdit())
        edit->triggerPlaybackRebuild();
    if (strip.selectedEvents != nullptr)
        strip.selectedEvents->forgetEventsTheListLost();
    strip.repaint();
}

//==============================================================================
int MidiStrip::noteNumberToY(int n) const { return trackComponent != nullptr ? trackComponent->noteToY(n) : 0; }
int MidiStrip::yToNoteNumber(int y) const { return trackComponent != nullptr ? trackComponent->yToNote(y) : 0; }
// Falls back to 1, where the other conversions fall back to 0, so that the row height stays
// positive without a track component.
int MidiStrip::getNoteHeight() const { return trackComponent != nullptr ? trackComponent->getNoteHeight() : 1; }

int MidiStrip::getVerticalScrollPixels() const
{
    return trackComponent != nullptr ? trackComponent->getMidiScrollPixels() : 0;
}

void MidiStrip::setVerticalScrollPixels(int pixels)
{
    if (trackComponent != nullptr)
        trackComponent->setMidiScrollPixels(pixels);
}

int MidiStrip::yToControllerValue(int y) const
{
    return trackComponent != nullptr ? trackComponent->yToControllerValue(y) : 0;
}

float MidiStrip::controllerValueToY(int value) const
{
    return trackComponent != nullptr ? trackComponent->controllerValueToY(value) : 0.0f;
}

// Two steps: pixel to time through the strip, then time to a beat in the clip's content. beatToX
// takes the same steps backwards. Note starts and ends are compared in these content beats.
double MidiStrip::xToBeat(int x) const { return midiClip->timeToContentBeat(xToTime(x)); }
int MidiStrip::beatToX(double beat) const { return timeToX(midiClip->contentBeatToTime(beat)); }

// The result is one of the tool's lane constants or else a controller type, which
// paintControllerEvents compares with each event's type. Without a track it is the notes lane.
int MidiStrip::getEditLaneType() const
{
    auto* t = trackComponent != nullptr ? trackComponent->getTrack() : nullptr;
    return t != nullptr ? t->getMidiStripMode() : MidiEditorTool::notesLane;
}

int MidiStrip::getNoteAreaTop() const { return editingMode ? 12 : 0; }

double MidiStrip::snapBeatToNearest(double beat) const
{
    auto* edit = midiClip->getEdit();
    if (edit == nullptr)
        return std::max(0.0, beat);
    return std::max(0.0, midiClip->timeToContentBeat(edit->snapTime(midiClip->contentBeatToTime(beat))));
}

double MidiStrip::snapBeatDown(double beat) const
{
    auto* edit = midiClip->getEdit();
    if (edit == nullptr)
        return std::max(0.0, beat);
    return std::max(0.0, midiClip->timeToContentBeat(edit->snapTimeDown(midiClip->contentBeatToTime(beat))));
}

double MidiStrip::snapBeatUp(double beat) const
{
    auto* edit = midiClip->getEdit();
    if (edit == nullptr)
        return std::max(0.0, beat);
    return std::max(0.0, midiClip->timeToContentBeat(edit->snapTimeUp(midiClip->contentBeatToTime(beat))));
}

//==============================================================================
int MidiStrip::findNoteAt(int x, int y) const
{
    const double beat = xToBeat(x);
    const int n = yToNoteNumber(y);
    auto& list = getMidiList();
    // Searching from the end makes the later of two overlapping notes win, which is also the one
    // paintNotes draws on top. Both ends of a note count as inside, so a click exactly where two
    // notes of one pitch meet finds the later one.
    for (int i = list.getNumNotes(); --i >= 0;)
    {
        auto* note = list.getNote(i);
        if (note->noteNumber == n && note->startBeat <= beat && beat <= note->getEndBeat())
            return i;
    }
    return -1;
}

void MidiStrip::findNotesInRectangle(int x, int y, int w, int h, Array<MidiNote*>& result) const
{
    result.clear();
    const double b1 = xToBeat(x), b2 = xToBeat(x + w);
    const int rowH = std::max(1, getNoteHeight());
    auto& list = getMidiList();
    for (int i = list.getNumNotes(); --i >= 0;)
    {
        auto* note = list.getNote(i);
        // Strict on both sides, so a note that merely touches the rectangle's left or right edge
        // is left out.
        if (note->getEndBeat() > b1 && note->startBeat < b2)
        {
            // noteNumberToY gives the bottom edge of a row. With rows of 10 pixels and a bottom at
            // 200 the note spans 190 to 200, and a rectangle whose top is at 200 misses it.
            const int lower = noteNumberToY(note->noteNumber);
            const int upper = lower - rowH;
            if (lower > y && upper < y + h)
                result.add(note);
        }
    }
}

int MidiStrip::findSysexEventAt(int x, int y) const
{
    // Matches the place where paintSysexEvents draws its diamonds: from 0.8 of the height down 12
    // pixels, and 6 pixels to either side of the event. In a strip 200 high that is about 160 to
    // 172.
    const int band = fractionOfHeight(0.8f);
    if (y < band || y > band + 12)
        return -1;
    auto& list = getMidiList();
    for (int i = list.getNumSysexEvents(); --i >= 0;)
        if (std::abs(x - beatToX(list.getSysexEvent(i)->getBeat())) <= 6)
            return i;
    return -1;
}

// An index outside the list gives null, including the -1 that findNoteAt returns for a miss, so a
// search result can be passed straight in.
MidiNote* MidiStrip::getNote(int index) const
{
    auto& list = getMidiList();
    return index >= 0 && index < list.getNumNotes() ? list.getNote(index) : nullptr;
}

// Finds the strip with the latest lastPressTime, which mouseDown sets for editing presses not
// claimed by the edit cursor or by Alt. A null track accepts strips of any track; otherwise track
// indexes must match. The walk goes backwards and replaces its choice only for a strictly later
// time, so on a tie the strip nearer the end of the manager's list stays.
MidiStrip* MidiStrip::getMostRecentStrip(const Track* track)
{
    auto* manager = StripManager::getInstanceWithoutCreating();
    if (manager == nullptr)
        return nullptr;
    MidiStrip* best = nullptr;
    const auto& strips = manager->getStrips();
    for (int i = strips.size(); --i >= 0;)
    {
        auto* strip = dynamic_cast<MidiStrip*>(strips[i]);
        if (strip == nullptr)
            continue;
        if (track != nullptr
            && (strip->getClip().getTrack() == nullptr || strip->getClip().getTrack()->getIndex() != track->getIndex()))
            continue;
        if (best == nullptr || strip->lastPressTime > best->lastPressTime)
            best = strip;
    }
    return best;
}

//==============================================================================
MidiEventSelectableObject& MidiStrip::getOrCreateSelectedEvents()
{
    // Made on first need, which is why other methods test selectedEvents for null.
    if (selectedEvents == nullptr)
        selectedEvents = std::make_unique<MidiEventSelectableObject>(*this);
    return *selectedEvents;
}

bool MidiStrip::areSelectedEventsSelected() const
{
    // The object may still hold events while the window has something else selected, so holding a
    // note is not enough to count as selected.
    return selectedEvents != nullptr && mainWindow != nullptr && mainWindow->isSelected(selectedEvents.get());
}

void MidiStrip::selectNote(int index, bool addToSelection)
{
    auto* note = getNote(index);
    if (note == nullptr)
        return;
    auto& object = getOrCreateSelectedEvents();
    // The note is already the whole selection, so the window is not told again.
    if (areSelectedEventsSelected() && object.getNumSelectedNotes() == 1 && object.containsNote(note))
        return;
    object.selectNote(note, addToSelection);
    // The window sees a single object standing for the strip's chosen events. Adding or replacing
    // single notes happens inside that object.
    if (mainWindow != nullptr)
        mainWindow->select(&object, false);
    repaint();
}

void MidiStrip::deselectNote(int index)
{
    auto* note = getNote(index);
    if (areSelectedEventsSelected() && selectedEvents->containsNote(note))
    {
        selectedEvents->deselectNote(note);
        repaint();
    }
}

bool MidiStrip::isNoteSelected(int index) const
{
    return areSelectedEventsSelected() && selectedEvents->containsNote(getNote(index));
}

bool MidiStrip::isNoteSelectedOrNothingSelected(const MidiNote* note) const
{
    // An object without notes means nothing is selected and lets every note through. One that
    // holds notes but is not the window's selection lets none through. Otherwise just the held
    // notes pass, which is how paintVelocities limits its stems.
    if (selectedEvents == nullptr || selectedEvents->getNumSelectedNotes() == 0)
        return true;
    if (!areSelectedEventsSelected())
        return false;
    return selectedEvents->containsNote(note);
}

void MidiStrip::setSelectedNotes(const Array<MidiNote*>& notes, bool addToSelection)
{
    auto& object = getOrCreateSelectedEvents();
    object.setSelectedNotes(notes, addToSelection);
    // An empty array still reaches the object above, but does not make it the window's selection.
    if (mainWindow != nullptr && !notes.isEmpty())
        mainWindow->select(&object, false);
    repaint();
}

void MidiStrip::getSelectedNotes(Array<MidiNote*>& result) const
{
    result.clear();
    // Reports what the object holds even when the window has something else selected, unlike
    // isNoteSelected.
    if (selectedEvents != nullptr)
        result = selectedEvents->getSelectedNotes();
}

void MidiStrip::selectSysexEvent(int index, bool addToSelection)
{
    auto& list = getMidiList();
    auto* event = index >= 0 && index < list.getNumSysexEvents() ? list.getSysexEvent(index) : nullptr;
    if (event == nullptr)
    {
        // An index outside the list picks no event. Unless the caller is adding, the object is
        // handed null in its place, and that is skipped when it holds no sysex events.
        if (!addToSelection && selectedEvents != nullptr && !selectedEvents->getSelectedSysexEvents().isEmpty())
        {
            selectedEvents->selectSysexEvent(nullptr, false);
            repaint();
        }
        return;
    }
    auto& object = getOrCreateSelectedEvents();
    const auto held = object.getSelectedSysexEvents();
    if (areSelectedEventsSelected() && held.size() == 1 && held[0] == event)
        return;
    object.selectSysexEvent(event, addToSelection);
    if (mainWindow != nullptr)
        mainWindow->select(&object, false);
    repaint();
}

void MidiStrip::getSelectedSysexEvents(Array<MidiSysexEvent*>& result) const
{
    result.clear();
    if (selectedEvents != nullptr)
        result = selectedEvents->getSelectedSysexEvents();
}

int MidiStrip::indexOfSysexEvent(const MidiSysexEvent* event) const
{
    if (event == nullptr)
        return -1;
    auto& list = getMidiList();
    // Compares ids and not addresses, so another object carrying the same id is still matched to
    // its place in the list.
    for (int i = list.getNumSysexEvents(); --i >= 0;)
        if (list.getSysexEvent(i)->id == event->id)
            return i;
    return -1;
}

void MidiStrip::selectedEventsChanged()
{
    if (selectedEvents != nullptr)
        selectedEvents->changed();
}

void MidiStrip::deleteNote(MidiNote* note, UndoManager* um)
{
    if (note == nullptr)
        return;
    // The note leaves the selection before the list removes it, so the selection does not keep a
    // pointer to a removed note.
    if (areSelectedEventsSelected() && selectedEvents->containsNote(note))
    {
        selectedEvents->deselectNote(note);
        repaint();
    }
    getMidiList().removeNote(note, um);
}

bool MidiStrip::pasteMidiNotes()
{
    auto* clipboard = Clipboard::getInstance();
    const XmlElement* copied = nullptr;
    // The first item with this tag is used, in any letter case. Returning false below means that
    // there was none and that nothing was changed.
    for (int i = 0; i < clipboard->getNumItems() && copied == nullptr; ++i)
        if (auto* item = clipboard->getItem(i); item != nullptr && item->getTagName().equalsIgnoreCase("MIDINOTES"))
            copied = item;
    if (copied == nullptr)
        return false;

    // The earliest start serves as the reference point, so the pasted notes keep their distances
    // to each other. If the item has no children the large start value remains, but the adding
    // loop then has nothing to apply it to.
    double earliest = 1.0e10;
    for (int i = 0; i < copied->countChildren(); ++i)
        earliest = std::min(earliest, MidiNote(*copied->getChild(i)).startBeat);

    auto* edit = midiClip->getEdit();
    const double left = xToBeat(0), right = xToBeat(getWidth());
    // The middle of the strip is the default. The edit cursor replaces it when it lies within the
    // strip, right edge excluded.
    double position = (left + right) * 0.5;
    if (edit != nullptr)
    {
        const double cursorBeat = midiClip->timeToContentBeat(edit->getCursorPosition());
        if (cursorBeat >= left && cursorBeat < right)
            position = cursorBeat;
        // the paste position snaps and the offset follows from it, so a paste
        // earlier than the copied notes moves them earlier with snapping too
        if (edit->isSnapToTimecode())
            position = snapBeatToNearest(position);
    }
    // Notes copied from beats 4 and 5 and pasted at 10 get an offset of 6 and land at 10 and 11.
    // Pasted at 2 the offset is -2 and they land at 2 and 3.
    const double offset = position - earliest;

    // The loop below adds each pasted note to the selection, so both the window's selection and
    // the strip's own object are emptied first.
    if (mainWindow != nullptr)
        mainWindow->deselectAll();
    if (selectedEvents != nullptr)
        selectedEvents->clear();
    auto* um = getUndoManager();
    for (int i = 0; i < copied->countChildren(); ++i)
    {
        MidiNote note(*copied->getChild(i));
        note.setStartAndLength(note.startBeat + offset, note.lengthInBeats);
        getMidiList().addNote(note, um);
        // The list keeps notes in start order, so the new note's index is not known beforehand and
        // is looked up by id.
        selectNote(getMidiList().indexOfNoteWithId(note.id), true);
    }
    return true;
}

//==============================================================================
void MidiStrip::setPlayGuideNotes(bool shouldPlay)
{
    UserSettings::getInstance()->setBool("playMidiGuideNotes", shouldPlay);
}

bool MidiStrip::shouldPlayGuideNotes() { return UserSettings::getInstance()->getBool("playMidiGuideNotes", true); }

void MidiStrip::playGuideNotes(const Array<int>& noteNumbers, const Array<int>& velocities, bool stopPrevious)
{
    // Even with guide notes turned off, those already sounding are stopped, so the setting takes
    // hold at the next call.
    if (!shouldPlayGuideNotes())
    {
        stopGuideNotes();
        return;
    }
    auto* edit = midiClip->getEdit();
    const int index = getTrackIndex();
    // The index is checked against the edit's track count before use. Without a matching track
    // nothing is played.
    auto* track = edit != nullptr && index >= 0 && index < edit->getNumTracks() ? edit->getTrack(index) : nullptr;
    if (track == nullptr)
        return;
    Array<uint8> levels;
    // Clamped before narrowing to a byte: 300 becomes 127, where a bare cast would wrap it to 44.
    for (int v : velocities)
        levels.add((uint8) std::clamp(v, 0, 127));
    track->playPreviewNotes(noteNumbers, getMidiList().getChannel(), levels, stopPrevious);
}

void MidiStrip::playGuideNote(int noteNumber, int velocity)
{
    Array<int> notes, velocities;
    notes.add(noteNumber);
    velocities.add(velocity);
    playGuideNotes(notes, velocities, true);
}

void MidiStrip::stopGuideNotes()
{
    auto* track = midiClip->getTrack();
    if (track != nullptr && Selectable::isValid(track))
        track->stopPreviewNotes(getMidiList().getChannel());
}

//==============================================================================
void MidiStrip::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::clipTitleText);
    g.setFont(13.0f, 0);
    g.drawSingleLineText(midiClip->getName(), 4, std::max(11, getHeight() - 6));

    // The name above is drawn at any size, but events need more than 10 pixels in both directions.
    if (getWidth() <= 10 || getHeight() <= 10)
        return;

    if (!editingMode)
    {
        if (areWaveformsVisible())
            paintOverview(g);
    }
    else
    {
        // Just the strip the shared tool is working on gets its overlays. They come in two passes,
        // so that the tool can draw both behind and in front of the events.
        auto* tool = currentTool != nullptr && currentTool->currentStrip == this ? currentTool : nullptr;
        if (tool != nullptr)
            tool->paintUnderEvents(*this, g);
        paintEditingView(g);
        if (tool != nullptr)
            tool->paintOverEvents(*this, g);
    }
}

void MidiStrip::paintOverview(GraphicsContext& g)
{
    auto& list = getMidiList();
    const int top = getNoteAreaTop();
    // Fits all 128 notes into the area, so a row may be less than a pixel. With 64 pixels a row is
    // 0.5, and note 60 lies 33.5 pixels below the top.
    const float row = (float) getNoteAreaHeight() / 128.0f;
    const int left = g.getClipLeft(), right = g.getClipRight();

    g.setColour(Colour(0xff808080u));
    for (int i = 0; i < list.getNumSysexEvents(); ++i)
    {
        const int x = timeToX(list.getSysexEvent(i)->getTime(midiClip));
        // Relies on the events being in time order: the first one right of the painted area ends
        // the loop.
        if (x > right)
            break;
        if (x >= left)
            g.fillRect(x, top, 1, getHeight() - top);
    }
    for (int i = 0; i < list.getNumControllerEvents(); ++i)
    {
        auto* e = list.getControllerEvent(i);
        const int x = timeToX(e->getTime(midiClip));
        if (x > right)
            break;
        if (x >= left)
        {
            // The integer division brings the controller value to the 128 rows of the note scale:
            // 8192 gives 64, so its bar starts 63 rows down.
            const int y = (int) (top + (127 - e->value / 128) * row);
            g.fillRect(x, y, 1, getHeight() - y);
        }
    }

    g.setColour(Colour(0xff000000u));
    for (int i = 0; i < list.getNumNotes(); ++i)
    {
        auto* n = list.getNote(i);
        const int x1 = timeToX(n->getStartTime(midiClip));
        if (x1 > right)
            break;
        // At least one pixel wide, so a short note does not vanish when zoomed out: a start and
        // end both at 40 still fill 40 to 41.
        const int x2 = std::max(x1 + 1, timeToX(n->getEndTime(midiClip)));
        if (x2 < left)
            continue;
        g.fillRect(x1, (int) (top + row * (127 - n->noteNumber)), x2 - x1, 1);
    }
}

void MidiStrip::paintEditingView(GraphicsContext& g)
{
    const int lane = getEditLaneType();
    const int rowH = std::max(1, getNoteHeight());
    // Names need rows of 12 pixels or more. The font grows with the row, 8.4 for a row of 12, and
    // is capped at 12 from rows of 18 up.
    const bool names = rowH > 11 && getWidth() > 50;
    auto* track = midiClip->getTrack();

    if (lane == MidiEditorTool::notesLane)
    {
        if (names)
            g.setFont(std::min(12.0f, rowH * 0.7f), 0);
        // dense rows: only the C lines, so a crowded piano roll stays readable and quick
        const int step = getNoteHeight() <= 4 ? 12 : 1;
        for (int n = 0; n < 128; n += step)
        {
            const int y = noteNumberToY(n);
            // Higher notes have a smaller y, so once one is above the top the rest are too and the
            // loop can end. Rows below the bottom are just skipped, because later ones may still
            // come into view.
            if (y < 0)
                break;
            if (y > getHeight() + rowH)
                continue;
            const int k = n % 12;
            // 0 and 5 are C and F, the white keys with another white key directly below. No black
            // key shading marks that border, so it gets a line, stronger at C.
            if (k == 0 || k == 5)
            {
                g.setColour(Colour(0xff000000u).withMultipliedAlpha(k == 0 ? 0.3f : 0.1f));
                g.fillRect(0, y, getWidth(), 1);
            }
            else if (isBlackKey(n))
            {
                g.setColour(Colour(0xff000000u).withMultipliedAlpha(0.1f));
                g.fillRect(0, y - getNoteHeight(), getWidth(), getNoteHeight());
            }
            if (names && track != nullptr)
            {
                g.setColour(Colour(0xff696969u));
                g.drawSingleLineText(track->getNoteName(n, getMidiList().getChannel()), 4, y - 3);
            }
        }
    }

    if (auto* edit = midiClip->getEdit())
    {
        const Colour base = midiClip->getColour();
        // Starts one pixel early so that rounding does not lose a line on the left edge of the
        // painted area.
        TimeCodeGridIterator it(*edit, xToTime(g.getClipLeft() - 1));
        // The limit ends the loop even if the grid's steps hardly move x and the right edge is not
        // reached.
        for (int guard = 0; guard < 10000; ++guard)
        {
            const int x = timeToX(it.next());
            if (x >= g.getClipRight())
                break;
            // A minor line's brightness falls with its level: level 0 keeps 0.6 of the clip
            // colour's, level 1 keeps 0.4, and from level 3 on practically none is left. A
            // negative level counts as 0.
            if (it.isMajorLine())
                g.setColour(base.withBrightness(0.05f));
            else
                g.setColour(base.withMultipliedBrightness(
                    std::max(0.0f, 0.6f - 0.2f * (float) std::max(0, it.getLineLevel()))));
            g.fillRect(x, 0, 1, getHeight());
        }
    }

    // Later calls paint over earlier ones, so outside the notes lane the faint notes go first as a
    // backdrop. The last branch serves the controller lanes, where true brings out the events of
    // the lane's own type.
    if (lane == MidiEditorTool::notesLane)
    {
        paintControllerEvents(g, false);
        paintNotes(g, true);
        paintSysexEvents(g, false);
    }
    else if (lane == MidiEditorTool::velocitiesLane)
    {
        paintNotes(g, false);
        paintControllerEvents(g, false);
        paintVelocities(g);
    }
    else if (lane == MidiEditorTool::sysexLane)
    {
        paintNotes(g, false);
        paintControllerEvents(g, false);
        paintSysexEvents(g, true);
    }
    else
    {
        paintNotes(g, false);
        paintControllerEvents(g, true);
        paintSysexEvents(g, false);
    }
}

void MidiStrip::paintNotes(GraphicsContext& g, bool prominent)
{
    auto& list = getMidiList();
    // Notes longer than 3 pixels get a body with an outline, shorter ones a plain block. In rows
    // of 2 pixels or less an outline would leave no inside, so the huge limit sends all real
    // lengths to the plain block.
    const double minLength = getNoteHeight() > 2 ? xToDuration(3) : 1.0e10;
    // True only if selectedEvents exists, so the code behind this flag uses the pointer without a
    // test of its own.
    const bool showSelection = areSelectedEventsSelected();
    const int left = g.getClipLeft(), right = g.getClipRight();
    const double clipStart = midiClip->getStart();

    for (int i = firstNoteReaching(left - 1); i < list.getNumNotes(); ++i)
    {
        auto* n = list.getNote(i);
        const double end = n->getEndTime(midiClip);
        // Such notes belong to the content but end before the part of it that the clip plays.
        if (end < clipStart)
            continue;
        const double start = n->getStartTime(midiClip);
        const int x1 = timeToX(start);
        if (x1 > right)
            break;
        const int x2 = timeToX(end);
        const int w = x2 - x1 + 1;
        if (x1 + w < left)
            continue;

        // Velocity 127 gives 0.75, so a prominent note reaches an alpha of 0.85 and a faint one
        // 0.475. The constant 0.1 keeps the quietest notes visible.
        const float v = n->velocity * 0.005905512f;
        const Colour fill =
            (showSelection && selectedEvents->containsNote(n)) ? Colour(0xffff0000u) : SchemeColours::midiNote;
        g.setColour(fill.withAlpha(prominent ? 0.1f + v : 0.1f + v * 0.5f));

        // The top of a row is the bottom of the note above it, hence the + 1. A row from 190 to
        // 200 gets a height of 11, so neighbouring rows share an edge line.
        const int top = noteNumberToY(n->noteNumber + 1), bottom = noteNumberToY(n->noteNumber);
        const int rowH = bottom - top + 1;
        if (end - start > minLength)
        {
            g.fillRect(x1 + 1, top + 1, x2 - x1 - 1, bottom - top - 1);
            g.setColour(prominent ? Colour(0xff000000u) : SchemeColours::midiNote);
            g.drawRect(x1, top, w, rowH, 1);
        }
        else
        {
            g.fillRect(x1, top, std::max(1, w), rowH);
        }
    }
}

int MidiStrip::firstNoteReaching(int x) const
{
    // The notes are in start order and the played times keep that order, so
    // the notes that end left of x even when as long as the longest note form
    // a prefix, found by halving; notes may overlap, hence the longest length.
    auto& list = getMidiList();
    const double reach = list.getLongestNoteLength();
    int lo = 0, hi = list.getNumNotes();
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        // A copy is stretched, so the list's own note keeps its length. With real lengths the test
        // could flip back and forth, as a long early note may reach x where a later short one does
        // not, and halving needs a single change-over.
        MidiNote longest(*list.getNote(mid));
        longest.lengthInBeats = reach;
        if (timeToX(longest.getEndTime(midiClip)) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The first note that may reach x, or the number of notes if none does, in which case the
    // caller's loop does not run.
    return lo;
}

const Image& MidiStrip::getMarkerImage()
{
    // Drawn once and kept, as painting asks for it again for each marker. Callers subtract 3 to
    // centre the 6 pixel image on its point.
    if (markerImage == nullptr)
    {
        markerImage = std::make_unique<Image>(6, 6, true);
        GraphicsContext mg(*markerImage);
        Path diamond;
        diamond.startNewSubPath(3.0f, 0.0f);
        diamond.lineTo(6.0f, 3.0f);
        diamond.lineTo(3.0f, 6.0f);
        diamond.lineTo(0.0f, 3.0f);
        diamond.closeSubPath();
        mg.setColour(Colour(0xff000000u));
        mg.fillPath(diamond, AffineTransform::identity);
    }
    return *markerImage;
}

void MidiStrip::paintControllerEvents(GraphicsContext& g, bool highlightLaneType)
{
    auto& list = getMidiList();
    const int lane = getEditLaneType();
    const int left = g.getClipLeft(), right = g.getClipRight();
    bool havePrevious = false;
    int px = 0;
    float py = 0.0f;

    for (int i = 0; i < list.getNumControllerEvents(); ++i)
    {
        auto* e = list.getControllerEvent(i);
        const int x = timeToX(e->getTime(midiClip));
        const float y = controllerValueToY(e->value);
        // Events other than the lane's own type become faint bars and leave the previous point
        // alone, so they do not disturb the line between markers.
        if (!highlightLaneType || e->type != lane)
        {
            if (x > right)
                break;
            g.setColour(Colour(0xff0000ffu).withMultipliedAlpha(0.3f));
            g.fillRect(x, (int) y, 2, getHeight() - (int) y);
            continue;
        }
        // An event left of the painted area is not drawn, but is still remembered below, so the
        // first visible step starts at the right height.
        if (x >= left - 4)
        {
            if (x > right + 4)
                break;
            g.setColour(Colour(0xff000000u));
            // A controller holds its value until the next event, so the line is a step and not a
            // slope. From a point at (10, 50) to one at (30, 20) it runs level at 50 as far as x
            // 30 and then goes straight up to 20.
            if (havePrevious)
            {
                g.drawLine((float) px, py, (float) x, py);
                g.drawLine((float) x, py, (float) x, y);
            }
            g.drawImageAt(&getMarkerImage(), x - 3, (int) (y - 3));
        }
        havePrevious = true;
        px = x;
        py = y;
    }

    // The last value carries on to the strip's right edge. If the loop ended early, the next event
    // lies right of the painted area, so the level line is still correct for the part being
    // painted.
    if (havePrevious)
    {
        g.setColour(Colour(0xff000000u));
        g.drawLine((float) px, py, (float) getWidth(), py);
    }
}

void MidiStrip::paintVelocities(GraphicsContext& g)
{
    auto& list = getMidiList();
    const int left = g.getClipLeft(), right = g.getClipRight();
    g.setColour(Colour(0xff000000u));
    for (int i = 0; i < list.getNumNotes(); ++i)
    {
        auto* n = list.getNote(i);
        if (!isNoteSelectedOrNothingSelected(n))
            continue;
        const int x = timeToX(n->getStartTime(midiClip));
        // The margin of 3 is half the marker's width, so a marker that is only partly inside the
        // painted area is still drawn.
        if (x - 3 > right)
            break;
        if (x + 3 < left)
            continue;
        // Brings the velocity to the controller scale, so both share one vertical axis: 100
        // becomes 12800. The stem then runs down to the height of value 0.
        const float top = controllerValueToY(n->velocity * 128);
        g.fillRect(x, (int) top, 1, (int) controllerValueToY(0) - (int) top);
        g.drawImageAt(&getMarkerImage(), x - 3, (int) (top - 3.0f));
    }
}

void MidiStrip::paintSysexEvents(GraphicsContext& g, bool prominent)
{
    auto& list = getMidiList();
    if (list.getNumSysexEvents() == 0)
        return;
    // The top point sits at the origin, so the one path can be moved to each event by a plain
    // translation.
    Path diamond;
    diamond.startNewSubPath(0.0f, 0.0f);
    diamond.lineTo(-6.0f, 6.0f);
    diamond.lineTo(0.0f, 12.0f);
    diamond.lineTo(6.0f, 6.0f);
    diamond.closeSubPath();
    const bool showSelection = areSelectedEventsSelected();
    const int left = g.getClipLeft(), right = g.getClipRight();

    for (int i = 0; i < list.getNumSysexEvents(); ++i)
    {
        auto* e = list.getSysexEvent(i);
        const int x = timeToX(e->getTime(midiClip));
        if (x - 6 > right)
            break;
        if (x + 6 < left)
            continue;
        const auto at = AffineTransform::identity.translated((float) x, getHeight() * 0.8f);
        g.setColour(Colour(0xff0000ffu).withMultipliedAlpha(0.3f));
        g.fillPath(diamond, at);
        if (prominent)
        {
            g.setColour(showSelection && selectedEvents->containsSysexEvent(e) ? Colour(0xffff0000u)
                                                                               : Colour(0xff000000u));
            g.strokePath(diamond, PathStroke(3.0f, 0, 0), at);
        }
    }
}

//==============================================================================
void MidiStrip::mouseEnter(const MouseEvent&)
{
    if (!editingMode)
        return;
    if (trackComponent != nullptr)
        trackComponent->showMidiToolbar();
    // Entering a strip makes it the tool's working strip, so paint() draws the tool's overlays
    // here even before a press.
    if (currentTool != nullptr)
        currentTool->currentStrip = this;
}

void MidiStrip::mouseMove(const MouseEvent& e)
{
    if (!editingMode || trackComponent == nullptr || trackComponent->getMidiToolbar() == nullptr)
        return;
    if (toolPressActive && currentTool != nullptr)
        MidiEditorTool::dispatchMouseMove(*currentTool, *this, getEditLaneType(), e.mods.getRawFlags(), e.x, e.y);
    Array<int> note, velocity;
    note.add(yToNoteNumber(e.y));
    velocity.add(127);
    highlightKeys(note, velocity, e.y);
}

void MidiStrip::highlightKeys(const Array<int>& notes, const Array<int>& velocities, int mouseY)
{
    auto* toolbar = trackComponent != nullptr ? trackComponent->getMidiToolbar() : nullptr;
    if (toolbar == nullptr)
        return;
    // The mouse position goes by way of the screen into the toolbar's coordinates: with the strip
    // at 300, the mouse at 40 and the toolbar at 280 the result is 60.
    toolbar->setHighlightedNotes(notes, velocities, getScreenY() + mouseY - toolbar->getScreenY(), {});
}

void MidiStrip::highlightSelectedNotes(int mouseY)
{
    Array<MidiNote*> selected;
    getSelectedNotes(selected);
    Array<int> notes, velocities;
    // One entry for each pitch. If a pitch is selected more than once, the velocity comes from the
    // note nearest the end of the selection, since the walk goes backwards.
    for (int i = selected.size(); --i >= 0;)
        if (!notes.contains(selected[i]->noteNumber))
        {
            notes.add(selected[i]->noteNumber);
            velocities.add(selected[i]->velocity);
        }
    highlightKeys(notes, velocities, mouseY);
}

// Decides who owns the whole gesture, in this order: the edit cursor when it is close, the base
// strip outside editing mode or with Alt held, the tool for a left press, and otherwise the
// parent. Because the choice is stored, letting go of Alt halfway through a drag does not hand it
// to the tool.
void MidiStrip::mouseDown(const MouseEvent& e)
{
    auto* tool = currentTool;
    if (editingMode && tool != nullptr)
        tool->currentStrip = this;

    auto* edit = midiClip->getEdit();
    pressNearCursor = edit != nullptr && std::abs(timeToX(edit->getCursorPosition()) - e.x) <= cursorGrabDistance;
    if (pressNearCursor)
    {
        // The number tells the parent the stage of the gesture: 0 for the press, 1 for a drag, 2
        // for the release.
        passToParent(e, 0);
        return;
    }

    if (!editingMode || e.mods.isAltDown())
    {
        stripLevelPress = true;
        StripComponent::mouseDown(e);
        return;
    }

    stripLevelPress = false;
    lastPressTime = Time::getCurrentTime();
    // Keeps its value after the release, so moves, exits and double clicks also follow the button
    // of the last press that got this far.
    toolPressActive = e.mods.isLeftButtonDown();
    if (toolPressActive && tool != nullptr)
    {
        // Starts a fresh undo step, so the edits of one drag are undone together. toolStepOpen
        // lets the destructor end that step if the strip goes before the release.
        if (auto* um = getUndoManager())
            um->beginNewTransaction({});
        toolStepOpen = true;
        MidiEditorTool::dispatchMouseDown(*tool, *this, getEditLaneType(), e.mods.getRawFlags(), e.x, e.y);
    }
    else
    {
        passToParent(e, 0);
    }
}

void MidiStrip::mouseDrag(const MouseEvent& e)
{
    if (pressNearCursor)
    {
        passToParent(e, 1);
        return;
    }
    if (!editingMode || stripLevelPress)
    {
        StripComponent::mouseDrag(e);
        return;
    }

    // Close to the top or bottom edge the rows scroll, by more the further out the pointer is, up
    // to 16 pixels for each event: y = 10 scrolls by 6 and y = -20 by 16. This comes before the
    // tool's turn, so the tool converts y with the new scroll position.
    if (getEditLaneType() == MidiEditorTool::notesLane && !e.mods.isRightButtonDown())
    {
        if (e.y < 16)
            setVerticalScrollPixels(getVerticalScrollPixels() - std::min(16, 16 - e.y));
        else if (e.y > getHeight() - 16)
            setVerticalScrollPixels(getVerticalScrollPixels() + std::min(16, e.y - getHeight() + 16));
    }

    if (toolPressActive && currentTool != nullptr)
        MidiEditorTool::dispatchMouseDrag(*currentTool, *this, getEditLaneType(), e.mods.getRawFlags(), e.x, e.y);
    else
        passToParent(e, 1);
    // Comes after the tool, so the lit keys show the pitches the drag has just produced.
    highlightSelectedNotes(e.y);
}

void MidiStrip::mouseUp(const MouseEvent& e)
{
    // Both clipboard menus below run a modal loop, whose timers and messages
    // may delete this strip.
    const ComponentHandle<MidiStrip> self(this);

    if (pressNearCursor)
    {
        passToParent(e, 2);
    }
    else if (!editingMode || stripLevelPress)
    {
        StripComponent::mouseUp(e);
        if (!self)
            return;
    }
    else
    {
        if (toolPressActive && currentTool != nullptr)
        {
            MidiEditorTool::dispatchMouseUp(*currentTool, *this, getEditLaneType(), e.mods.getRawFlags(), e.x, e.y);
            // Guide notes started during the gesture must not sound on after the release.
            stopGuideNotes();
        }
        else
        {
            passToParent(e, 2);
            // a click no tool takes (the right button, or no tool chosen) offers the clipboard
            if (e.mouseWasClicked() && mainWindow != nullptr)
            {
                mainWindow->showClipboardMenu(false);
                if (!self)
                    return;
            }
        }
        // The step opened by the press ends here, so the next edit does not join it in the undo
        // history.
        toolStepOpen = false;
        if (auto* um = getUndoManager())
            um->beginNewTransaction({});
    }
    // Reset last, as it chose the branch above, and getMouseCursor holds back the tool's cursor
    // while it is set. The early returns skip it because the strip is gone by then.
    pressNearCursor = false;
}

void MidiStrip::mouseExit(const MouseEvent& e)
{
    if (editingMode && toolPressActive && currentTool != nullptr)
        MidiEditorTool::dispatchMouseExit(*currentTool, *this, getEditLaneType(), e.mods.getRawFlags(), e.x, e.y);
    if (trackComponent != nullptr)
        if (auto* toolbar = trackComponent->getMidiToolbar())
            toolbar->clearHighlightedNotes();
}

void MidiStrip::mouseDoubleClick(const MouseEvent& e)
{
    // The tool gets a double click only on a note and after a left press taken for editing. Any
    // other double click toggles the track's expansion.
    if (editingMode && findNoteAt(e.x, e.y) >= 0 && toolPressActive && currentTool != nullptr)
    {
        MidiEditorTool::dispatchMouseDoubleClick(*currentTool, *this, getEditLaneType(), e.mods.getRawFlags(), e.x,
                                                 e.y);
        return;
    }
    if (auto* t = midiClip->getTrack())
        t->toggleExpanded();
    if (getHeight() < editingModeHeight && mainWindow != nullptr && mainWindow->isSelected(midiClip))
        mainWindow->makeSelectionVisible();
}

MouseCursor MidiStrip::getMouseCursor()
{
    // With Alt held a press goes to the base strip, so the tool's cursor is not shown.
    if (ModifierKeys::getCurrentModifiers().isAltDown())
        return MouseCursor(MouseCursor::normalCursor);
    if (getHeight() < editingModeHeight)
        return StripComponent::getMouseCursor();
    const int mx = getMouseX(), my = getMouseY();
    // near the edit cursor a press moves the cursor, so the tool's cursor would mislead
    auto* edit = midiClip->getEdit();
    const bool clearOfEditCursor =
        edit == nullptr || std::abs(timeToX(edit->getCursorPosition()) - mx) > cursorGrabDistance;
    // During a drag the tool's cursor stays even when the pointer crosses the edit cursor, unless
    // the press itself began near it.
    if (currentTool != nullptr && !pressNearCursor && (isMouseButtonDown() || clearOfEditCursor))
        return currentTool->getMouseCursor(*this, mx, my);
    return MouseCursor(MouseCursor::normalCursor);
}
