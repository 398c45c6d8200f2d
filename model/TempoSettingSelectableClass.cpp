/*
 * Gives selected tempo settings their property panel, their deletion and the stepping of the
 * selection to neighbouring changes. Building the panel, deleting, stepping and scrolling start
 * from the selection sorted by start time, so the first and last entries bound the stretch
 * concerned. Button presses come back as property names, and deletions reach the sequence that
 * holds each setting through its edit's undo manager. A single shared instance is made on first
 * request under a lock.
 */
#include "model/TempoSettingSelectableClass.h"

#include "library/core/Mutex.h"
#include "library/core/RefCountedArray.h"
#include "library/core/UndoManager.h"
#include "library/graphics/Colours.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "model/TempoPropertyComponents.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

using namespace VOKA;

namespace
{
Mutex tempoClassLock;
TempoSettingSelectableClass* tempoClassInstance = nullptr;
} // namespace

// The lock spans both the test and the creation, so two threads asking first at once cannot make
// two instances. Once the instance is destroyed, the next call makes a new one.
TempoSettingSelectableClass* TempoSettingSelectableClass::getInstance()
{
    const ScopedLock sl(tempoClassLock);
    if (tempoClassInstance == nullptr)
        tempoClassInstance = new TempoSettingSelectableClass();
    return tempoClassInstance;
}

TempoSettingSelectableClass::TempoSettingSelectableClass() : SelectableClass("Tempo") {}

TempoSettingSelectableClass::~TempoSettingSelectableClass()
{
    const ScopedLock sl(tempoClassLock);
    if (tempoClassInstance == this)
        tempoClassInstance = nullptr;
}

// Insertion sort by start time that drops whatever is not a tempo setting. Starts of 4, 0 and 2
// seconds give 4, then 0 4, then 0 2 4; equal starts keep the order they came in.
Array<TempoSetting*> TempoSettingSelectableClass::getOrderedSettings(const Array<Selectable*>& items)
{
    Array<TempoSetting*> list;

    for (auto* item : items)
    {
        if (auto* s = dynamic_cast<TempoSetting*>(item))
        {
            int index = list.size();
            while (index > 0 && list[index - 1]->startTime > s->startTime)
                --index;

            list.insert(index, s);
        }
    }

    return list;
}

PropertySet TempoSettingSelectableClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set("Tempo", items);
    const auto list = getOrderedSettings(items);

    // The value editors need exactly one setting; the two buttons below are added for any
    // selection.
    if (list.size() == 1)
    {
        addNumberProperty(set, "bpm", "beats per minute for this section of the edit", 0, 0, 18, 1, 20.0, 300.0, 0.01,
                          1, 1, 0.054, 1, AutomatableParameterPtr(), 0.3f, 1.0);
        set.addProperty(PropertyComponentPtr(new TimeSigComp(items)), 0, 1, 9, 1);
        addToggleButtonProperty(set, "triplets", "whether this tempo uses triplets", SchemeColours::lightBlueButton, 9,
                                1, 9, 1, 0, nullptr, Colours::black, 0.4);
        addToggleButtonProperty(set, "ramped tempo", "whether this tempo changes smoothly into the next$rampedtempo",
                                SchemeColours::lightBlueButton, 0, 2, 9, 1, 0, nullptr, Colours::black, 0.4);
        set.addProperty(PropertyComponentPtr(new TapTempoComp(list[0], items)), 20, 0, 12, 1);
    }

    // The buttons sit on the bottom row: with no main window that is row 6 of 7.
    const int rows = mainWindow != nullptr ? mainWindow->getNumPropertyRows() : 7;

    // The button names double as keys: setPropertyValue compares against the same text, so a
    // change here must be made there too.
    addButtonProperty(set, "insert tempo change at cursor",
                      "inserts a new tempo change at the cursor position %%insert a tempo change at the current "
                      "cursor position%%$inserttempo",
                      SchemeColours::actionButton, 0, rows - 1, 8, 1, 0, 0);
    addButtonProperty(set, "delete<p>", "deletes this tempo section from the edit", SchemeColours::deleteButton, 26,
                      rows - 1, 6, 1, 0, 0);
    return set;
}

void TempoSettingSelectableClass::setPropertyValue(const Array<Selectable*>& items, const String& name,
                                                   const String& value)
{
    if (name == "insert tempo change at cursor")
    {
        (void) AcceleratorTable::getInstance()->invokeCommand("insert a tempo change at the current cursor position");
        return;
    }

    if (name == "delete<p>")
    {
        auto* first = dynamic_cast<TempoSetting*>(items[0]);

        if (first == nullptr)
            return;

        // Keeps the setting alive while the menu is open, since it is used again afterwards and
        // may have left its sequence by then.
        const TempoSettingPtr hold(first);
        StandardPopupMenu menu;
        addMenuItemWithShortcut(menu, "delete this tempo setting", 1, "delete", true, nullptr, false);
        addMenuItemWithShortcut(menu, "delete all tempo changes from the edit", 2, nullptr, true, nullptr, false);

        const SelectableHandles kept(items);
        const int result = menu.show();

        if (result == 1)
        {
            // The settings this panel shows, as the words say: a locked panel
            // may show a setting while something else is selected.
            deleteItems(kept.getLive(), false);
        }
        else if (result == 2)
        {
            // A live edit implies the setting is still in a sequence, so the pointer can be
            // followed. The sequence's first setting stays.
            if (auto* edit = first->getLiveEdit())
                first->sequence->removeTemposBetween(0.0, 86400.0, &edit->getUndoManager());
        }

        return;
    }

    SelectableClass::setPropertyValue(items, name, value);
}

void TempoSettingSelectableClass::deleteItems(const Array<Selectable*>& items, bool)
{
    const auto list = getOrderedSettings(items);

    if (list.isEmpty())
        return;

    Edit* firstEdit = list[0]->getLiveEdit();

    if (firstEdit == nullptr)
        return;

    // Held, since each removal lets go of the sequence's reference.
    RefCountedArray<TempoSetting> held;
    for (auto* s : list)
        held.add(s);

    // A transaction begun before and another after make the whole deletion one undo step of its
    // own.
    firstEdit->getUndoManager().beginNewTransaction(String());

    // Runs from latest to earliest. With all three settings of a sequence selected, the third and
    // second go, and the first stays because a sequence keeps its only setting.
    for (int i = held.size(); --i >= 0;)
    {
        auto* s = held[i];

        // The index is looked up at the moment of removal; a setting no longer in a live edit is
        // skipped.
        if (auto* edit = s->getLiveEdit())
            s->sequence->removeTempo(s->sequence->indexOf(s), &edit->getUndoManager(), TempoSequence::isRemapOnTempo());
    }

    if (Selectable::isValid(firstEdit))
        firstEdit->getUndoManager().beginNewTransaction(String());
}

// Directions 2 and 3 take the setting just before or after the selection, 4 and 5 all those before
// or after. With settings 2 and 4 selected, 2 gives setting 1 and 3 gives setting 5.
void TempoSettingSelectableClass::selectAdjacent(const Array<Selectable*>& items, int direction, bool addToSelection)
{
    const auto list = getOrderedSettings(items);

    if (list.isEmpty() || mainWindow == nullptr)
        return;

    TempoSetting* first = list.getFirst();
    TempoSetting* last = list.getLast();
    TempoSequence* sequence = first->sequence;

    // Both ends must share one sequence, as their indexes are used together on it.
    if (sequence == nullptr || last->sequence != sequence)
        return;

    const int firstIndex = sequence->indexOf(first), lastIndex = sequence->indexOf(last);
    const TempoSettingPtr holdFirst(first), holdLast(last);

    switch (direction)
    {
        case 2:
            // At the first setting this asks for index -1, which gives null, so nothing is
            // selected.
            if (auto* s = sequence->getTempo(firstIndex - 1))
                mainWindow->select(s, addToSelection);
            break;

        case 3:
            if (auto* s = sequence->getTempo(lastIndex + 1))
                mainWindow->select(s, addToSelection);
            break;

        case 4:
            for (int i = firstIndex; --i >= 0;)
                mainWindow->select(sequence->getTempo(i), addToSelection);
            break;

        case 5:
            for (int i = lastIndex + 1; i < sequence->getNumTempos(); ++i)
                mainWindow->select(sequence->getTempo(i), addToSelection);
            break;

        default: break;
    }
}

void TempoSettingSelectableClass::scrollToShow(const Array<Selectable*>& items)
{
    const auto list = getOrderedSettings(items);
    Edit* edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr;

    if (list.isEmpty() || edit == nullptr)
        return;

    const double start = list.getFirst()->startTime;
    // Shows up to the edit's end, but at least one second past the last start and never beyond
    // that setting's end. A last setting from 10 to 40 ends the view at 30 in a 30 second edit,
    // and at 11 in a 5 second one.
    const double end = std::min(std::max(edit->getLength(), list.getLast()->startTime + 1.0), list.getLast()->endTime);
    edit->showTimeRange(start, end, -1, -1);
}
