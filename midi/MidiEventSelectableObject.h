#pragma once

#include "library/core/Array.h"
#include "library/core/ChangeBroadcaster.h"
#include "midi/MidiList.h"
#include "model/RestatedSetting.h"
#include "model/Selectable.h"

class MidiClip;
class MidiStrip;

/** The notes or system-exclusive events picked in one MIDI strip, as one
    selectable object. It holds event ids, never pointers, and resolves them
    against the clip's list each time it is asked: an event the list no
    longer has (undone, deleted, its clip gone) has left the selection at
    once, so nothing can read an event after it was freed. Notes and sysex
    events are never selected together.

    Its property rows edit the picked events: pitch, times and velocity
    (typed again within one transaction, a value replaces the last one),
    and buttons for transposing, quantising, grooving, equalising, mirroring
    and widening the selection. */
class MidiEventSelectableObject : public Selectable
{
public:
    explicit MidiEventSelectableObject(MidiStrip& strip);
    ~MidiEventSelectableObject() override;

    SelectableClass* getSelectableClass() override;
    VOKA::String getSelectableDescription() override;
    void selectionStatusChanged(bool isNowSelected) override;
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value) override;
    VOKA::String getPropertyValue(const VOKA::String& name) override;

    MidiStrip& getStrip() const noexcept { return strip; }
    /** Null when the strip's clip is not a MIDI clip. */
    MidiClip* getClip() const;

    /** Selecting a note drops any selected sysex events, and the other way round. */
    void selectNote(const MidiNote* note, bool addToSelection);
    void deselectNote(const MidiNote* note);
    void setSelectedNotes(const VOKA::Array<MidiNote*>& notes, bool addToSelection);
    bool containsNote(const MidiNote* note) const;
    /** The held notes still in the list, in selection order. */
    VOKA::Array<MidiNote*> getSelectedNotes() const;
    int getNumSelectedNotes() const { return getSelectedNotes().size(); }

    void selectSysexEvent(const MidiSysexEvent* event, bool addToSelection);
    void deselectSysexEvent(const MidiSysexEvent* event);
    bool containsSysexEvent(const MidiSysexEvent* event) const;
    VOKA::Array<MidiSysexEvent*> getSelectedSysexEvents() const;

    void clear();

    /** True while it names at least one event and its clip's list still has
        every one: a selection emptied, or one whose events were deleted or
        undone, no longer stands for anything in the edit. */
    bool namesOnlyListedEvents() const;

    /** Lets go of the held events that the list no longer has (an undo took
        them away), and leaves the selection once none is left: a selection
        of nothing would otherwise still own the property panel. */
    void forgetEventsTheListLost();

    /** Moves the held events in time and pitch, undoably. A pure pitch change
        touches only the note numbers; a time change moves each note's stored
        start and end by the same number of seconds, so the clip's
        non-destructive quantisation is never written into the notes. */
    void moveSelectedEvents(double deltaSeconds, double endDeltaSeconds, int deltaNoteNumber);

    /** Every note of the clip joins the selection. */
    void selectAllNotes();

    /** The menu choices of the "select notes<p>" button. */
    enum SelectionRule
    {
        samePitch = 1,
        sameStart = 2,
        sameLength = 3,
        sameVelocity = 4,
        allNotes = 5
    };
    void selectNotesLikeTheHeldOnes(int rule);

private:
    MidiStrip& strip;
    VOKA::Array<int> noteIds, sysexIds;
    bool averageNeedsRefresh = true;
    float averageVelocity = 0.0f;
    RestatedSetting startTimeSetting, endTimeSetting, pitchSetting, velocitySetting;

    MidiList* getList() const;
    VOKA::UndoManager* getUndoManager() const;
    void deselectSelfWhenEmpty();
    void tellSelectionListeners();
    double getEarliestTime() const;
    double getLatestTime() const;
    void transpose();
    void equalise();
    void mirror();
    void setVelocity(const VOKA::String& value);
    void setSysexData(const VOKA::String& value);
};

/** The class of picked MIDI events in a selection. */
class MidiEventSelectableClass : public SelectableClass
{
public:
    static MidiEventSelectableClass* getInstance();
    PropertySet getPropertyList(const VOKA::Array<Selectable*>& items) override;
    void deleteItems(const VOKA::Array<Selectable*>& items, bool partOfCut) override;
    /** The picked notes as one "MIDINOTES" element of NOTE children. */
    void copyToClipboard(const VOKA::Array<Selectable*>& items, VOKA::Array<VOKA::XmlElement*>& out) override;
    /** Into the MIDI strip pressed last; false when there is none. */
    bool pasteInto(const VOKA::Array<Selectable*>& items) override;
    /** Only the events of one strip are selected together. */
    bool canShareSelectionWith(SelectableClass* other) override;
    /** Select-all adds every note of the clip. */
    void selectAdjacent(const VOKA::Array<Selectable*>& items, int direction, bool addToSelection) override;

private:
    MidiEventSelectableClass();
};
