#pragma once

#include "library/core/Array.h"
#include "library/core/Time.h"
#include "midi/MidiList.h"
#include "ui/edit/StripComponent.h"

#include <memory>

class MidiClip;
class MidiEditorTool;
class MidiEventSelectableObject;
class MidiTopStrapComponent;
class Track;
class TrackComponent;
namespace VOKA
{
class Image;
}

/** The strip of one MIDI clip. Up to 180 pixels high it shows an overview of
    the clip's events; taller, it becomes a piano roll with key rows and a
    beat grid, shows one lane of events in front of the others (notes, note
    velocities, a controller type or sysex events) and hands its mouse input
    to the current editing tool. Rows follow the track's MIDI view, so every
    strip on a track scrolls and zooms together. */
class MidiStrip : public StripComponent
{
public:
    explicit MidiStrip(MidiClip& clip);
    ~MidiStrip() override;

    MidiClip& getMidiClip() const noexcept { return *midiClip; }
    MidiList& getMidiList() const;

    bool isEditingMode() const noexcept { return editingMode; }
    void setEditingMode(bool on);
    TrackComponent* getTrackComponent() const noexcept { return trackComponent; }
    MidiTopStrapComponent* getTopStrap() const noexcept { return topStrap.get(); }

    //==============================================================================
    // Geometry: rows and controller values follow the track's row height
    int noteNumberToY(int noteNumber) const;
    int yToNoteNumber(int y) const;
    int getNoteHeight() const;
    int getVerticalScrollPixels() const;
    void setVerticalScrollPixels(int pixels);
    int yToControllerValue(int y) const;
    float controllerValueToY(int value) const;
    double xToBeat(int x) const;
    int beatToX(double beat) const;
    int getEditLaneType() const;
    int getNoteAreaTop() const;
    int getNoteAreaHeight() const { return getHeight() - getNoteAreaTop(); }

    /** Snapped through edit time, never below beat 0; unchanged with snapping off. */
    double snapBeatToNearest(double beat) const;
    double snapBeatDown(double beat) const;
    double snapBeatUp(double beat) const;

    //==============================================================================
    // Hit tests: the list is searched from its end, so the latest event wins
    int findNoteAt(int x, int y) const;
    void findNotesInRectangle(int x, int y, int w, int h, VOKA::Array<MidiNote*>& result) const;
    int findSysexEventAt(int x, int y) const;
    MidiNote* getNote(int index) const;

    //==============================================================================
    void selectNote(int index, bool addToSelection);
    void deselectNote(int index);
    bool isNoteSelected(int index) const;
    bool isNoteSelectedOrNothingSelected(const MidiNote* note) const;
    void setSelectedNotes(const VOKA::Array<MidiNote*>& notes, bool addToSelection);
    void getSelectedNotes(VOKA::Array<MidiNote*>& result) const;
    /** An index that is no event, without adding, leaves no sysex event selected. */
    void selectSysexEvent(int index, bool addToSelection);
    void getSelectedSysexEvents(VOKA::Array<MidiSysexEvent*>& result) const;
    /** The index of the event with the same id, searched from the last; -1 when none. */
    int indexOfSysexEvent(const MidiSysexEvent* event) const;
    void selectedEventsChanged();
    /** Drops the note from the selection first, then removes it from the list. */
    void deleteNote(MidiNote* note, VOKA::UndoManager* um);
    /** Null until something was first selected. */
    MidiEventSelectableObject* getSelectedEvents() const noexcept { return selectedEvents.get(); }
    /** Whether the picked events are what the main window has selected. */
    bool areSelectedEventsSelected() const;

    /** Puts the first copied "MIDINOTES" on the clipboard at the edit cursor
        (or the middle of the view when the cursor is out of it), keeping their
        spacing, and selects them. False when there is nothing to paste. */
    bool pasteMidiNotes();

    VOKA::UndoManager* getUndoManager() const;
    VOKA::Time getLastPressTime() const noexcept { return lastPressTime; }
    /** Among the live MIDI strips (of that track only, when one is given) the
        one pressed last; a strip never pressed counts as pressed at time 0.
        Null when there is none. */
    static MidiStrip* getMostRecentStrip(const Track* track);

    //==============================================================================
    /** Sounds notes on the clip's track while they are edited, when the user
        has guide notes on; with them off, silences what still sounds. */
    void playGuideNotes(const VOKA::Array<int>& noteNumbers, const VOKA::Array<int>& velocities, bool stopPrevious);
    /** One note alone, stopping what sounded before. */
    void playGuideNote(int noteNumber, int velocity);
    void stopGuideNotes();
    static void setPlayGuideNotes(bool shouldPlay);
    static bool shouldPlayGuideNotes();

    /** The tool the toolbar has chosen, or null. */
    static MidiEditorTool* getCurrentTool();
    static void setCurrentTool(MidiEditorTool* tool);

    //==============================================================================
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void ancestorsChanged() override;
    void positionInHolder(TimeWindow& holder, double visibleStart, double visibleEnd, int trackIndex) override;
    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDoubleClick(const VOKA::MouseEvent& e) override;
    VOKA::MouseCursor getMouseCursor() override;

private:
    MidiClip* midiClip;
    bool editingMode = false;
    bool toolPressActive = false, stripLevelPress = false, pressNearCursor = false;
    /** A tool's press began an undo step that its release has not yet ended. */
    bool toolStepOpen = false;
    bool listeningToList = false;
    VOKA::Time lastPressTime;
    std::unique_ptr<VOKA::Image> markerImage;
    std::unique_ptr<MidiEventSelectableObject> selectedEvents;
    VOKA::ComponentHandle<TrackComponent> trackComponent; // track rows are rebuilt under their strips
    std::unique_ptr<MidiTopStrapComponent> topStrap;

    MidiEventSelectableObject& getOrCreateSelectedEvents();
    /** Hears the clip's list while in editing mode. */
    struct ListListener : public VOKA::ChangeListener
    {
        explicit ListListener(MidiStrip& s) : strip(s) {}
        void changeCallback(void*) override;
        MidiStrip& strip;
    };
    ListListener listListener { *this };

    void paintOverview(VOKA::GraphicsContext& g);
    void paintEditingView(VOKA::GraphicsContext& g);
    void paintNotes(VOKA::GraphicsContext& g, bool prominent);
    /** The first note, in list order, whose box may reach x or beyond. */
    int firstNoteReaching(int x) const;
    void paintControllerEvents(VOKA::GraphicsContext& g, bool highlightLaneType);
    void paintVelocities(VOKA::GraphicsContext& g);
    void paintSysexEvents(VOKA::GraphicsContext& g, bool prominent);
    const VOKA::Image& getMarkerImage();
    /** Lights the keys of the selected notes on the toolbar's keyboard. */
    void highlightSelectedNotes(int mouseY);
    void highlightKeys(const VOKA::Array<int>& notes, const VOKA::Array<int>& velocities, int mouseY);
};
