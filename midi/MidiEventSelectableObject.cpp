#include "midi/MidiEventSelectableObject.h"
#include "midi/MidiClip.h"
#include "midi/MidiStrip.h"
#include "model/Edit.h"
#include "library/core/XmlElement.h"
#include "ui/PropertySet.h"

using namespace VOKA;

MidiEventSelectableObject::MidiEventSelectableObject(MidiStrip& s) : strip(s) {}

MidiEventSelectableObject::~MidiEventSelectableObject() = default;

SelectableClass* MidiEventSelectableObject::getSelectableClass() { return MidiEventSelectableClass::getInstance(); }

String MidiEventSelectableObject::getSelectableDescription()
{
    const int n = getNumSelectedNotes();
    if (n > 0)
        return String(n) + (n == 1 ? " midi note" : " midi notes");
    const int s = getSelectedSysexEvents().size();
    return String(s) + (s == 1 ? " sysex event" : " sysex events");
}

MidiList* MidiEventSelectableObject::getList() const
{
    auto* clip = dynamic_cast<MidiClip*>(&strip.getClip());
    return clip != nullptr ? &clip->getMidiList() : nullptr;
}

void MidiEventSelectableObject::selectNote(const MidiNote* note, bool addToSelection)
{
    sysexIds.clear();
    if (!addToSelection)
        noteIds.clear();
    if (note != nullptr && !noteIds.contains(note->id))
        noteIds.add(note->id);
    changed();
}

void MidiEventSelectableObject::deselectNote(const MidiNote* note)
{
    if (note != nullptr && noteIds.contains(note->id))
    {
        noteIds.removeValue(note->id);
        changed();
    }
}

void MidiEventSelectableObject::setSelectedNotes(const Array<MidiNote*>& notes, bool addToSelection)
{
    sysexIds.clear();
    if (!addToSelection)
        noteIds.clear();
    for (auto* n : notes)
        if (n != nullptr && !noteIds.contains(n->id))
            noteIds.add(n->id);
    changed();
}

bool MidiEventSelectableObject::containsNote(const MidiNote* note) const
{
    auto* list = getList();
    return note != nullptr && list != nullptr && noteIds.contains(note->id) && list->getNoteWithId(note->id) == note;
}

Array<MidiNote*> MidiEventSelectableObject::getSelectedNotes() const
{
    Array<MidiNote*> result;
    if (auto* list = getList())
        for (int id : noteIds)
            if (auto* n = list->getNoteWithId(id))
                result.add(n);
    return result;
}

void MidiEventSelectableObject::selectSysexEvent(const MidiSysexEvent* event, bool addToSelection)
{
    noteIds.clear();
    if (!addToSelection)
        sysexIds.clear();
    if (event != nullptr && !sysexIds.contains(event->id))
        sysexIds.add(event->id);
    changed();
}

bool MidiEventSelectableObject::containsSysexEvent(const MidiSysexEvent* event) const
{
    auto* list = getList();
    return event != nullptr && list != nullptr && sysexIds.contains(event->id)
           && list->getSysexEventWithId(event->id) == event;
}

Array<MidiSysexEvent*> MidiEventSelectableObject::getSelectedSysexEvents() const
{
    Array<MidiSysexEvent*> result;
    if (auto* list = getList())
        for (int id : sysexIds)
            if (auto* e = list->getSysexEventWithId(id))
                result.add(e);
    return result;
}

void MidiEventSelectableObject::clear()
{
    noteIds.clear();
    sysexIds.clear();
    changed();
}

//==============================================================================
MidiEventSelectableClass::MidiEventSelectableClass() : SelectableClass("midi events") {}

MidiEventSelectableClass* MidiEventSelectableClass::getInstance()
{
    static MidiEventSelectableClass instance;
    return &instance;
}

PropertySet MidiEventSelectableClass::getPropertyList(const Array<Selectable*>& items)
{
    return PropertySet("midi events", items);
}

void MidiEventSelectableClass::deleteItems(const Array<Selectable*>& items, bool)
{
    for (auto* item : items)
        if (auto* object = dynamic_cast<MidiEventSelectableObject*>(item))
        {
            auto* clip = dynamic_cast<MidiClip*>(&object->getStrip().getClip());
            if (clip == nullptr || clip->getEdit() == nullptr)
                continue;
            auto& um = clip->getEdit()->getUndoManager();
            for (auto* n : object->getSelectedNotes())
                clip->getMidiList().removeNote(n, &um);
            for (auto* e : object->getSelectedSysexEvents())
                clip->getMidiList().removeSysexEvent(e, &um);
            object->clear();
        }
}

void MidiEventSelectableClass::copyToClipboard(const Array<Selectable*>& items, Array<XmlElement*>& out)
{
    for (auto* item : items)
        if (auto* object = dynamic_cast<MidiEventSelectableObject*>(item))
        {
            const auto notes = object->getSelectedNotes();
            if (notes.isEmpty())
                continue;
            auto* e = new XmlElement("MIDINOTES");
            for (auto* n : notes)
                e->appendChild(n->createXml());
            out.add(e);
        }
}

bool MidiEventSelectableClass::pasteInto(const Array<Selectable*>& items)
{
    for (auto* item : items)
        if (auto* object = dynamic_cast<MidiEventSelectableObject*>(item))
            return object->getStrip().pasteMidiNotes();
    return false;
}
