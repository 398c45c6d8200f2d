#pragma once

#include "library/core/Array.h"
#include "library/core/ChangeBroadcaster.h"
#include "midi/MidiList.h"
#include "model/Selectable.h"

class MidiStrip;

/** The notes or system-exclusive events picked in one MIDI strip, as one
    selectable object. It holds event ids, never pointers, and resolves them
    against the clip's list each time it is asked: an event the list no
    longer has (undone, deleted, its clip gone) has left the selection at
    once, so nothing can read an event after it was freed. Notes and sysex
    events are never selected together. */
class MidiEventSelectableObject : public Selectable
{
public:
    explicit MidiEventSelectableObject(MidiStrip& strip);
    ~MidiEventSelectableObject() override;

    SelectableClass* getSelectableClass() override;
    VOKA::String getSelectableDescription() override;
    void setPropertyValue(const VOKA::String&, const VOKA::String&) override {}
    VOKA::String getPropertyValue(const VOKA::String&) override { return {}; }

    MidiStrip& getStrip() const noexcept { return strip; }

    /** Selecting a note drops any selected sysex events, and the other way round. */
    void selectNote(const MidiNote* note, bool addToSelection);
    void deselectNote(const MidiNote* note);
    void setSelectedNotes(const VOKA::Array<MidiNote*>& notes, bool addToSelection);
    bool containsNote(const MidiNote* note) const;
    /** The held notes still in the list, in selection order. */
    VOKA::Array<MidiNote*> getSelectedNotes() const;
    int getNumSelectedNotes() const { return getSelectedNotes().size(); }

    void selectSysexEvent(const MidiSysexEvent* event, bool addToSelection);
    bool containsSysexEvent(const MidiSysexEvent* event) const;
    VOKA::Array<MidiSysexEvent*> getSelectedSysexEvents() const;

    void clear();

private:
    MidiStrip& strip;
    VOKA::Array<int> noteIds, sysexIds;

    MidiList* getList() const;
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
    bool pasteInto(const VOKA::Array<Selectable*>& items) override;

private:
    MidiEventSelectableClass();
};
