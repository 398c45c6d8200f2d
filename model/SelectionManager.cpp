/*
 * Keeps the ordered list of selected objects and holds the objects, their listeners and the change
 * broadcast in step with it. selectWithModifiers turns a click into select, deselect and
 * deselectAll, which change the list, tell the objects of their new state and broadcast. Group
 * operations go to the class of the first selected object and do nothing when there is none.
 * Pushed selections are kept as handles and selected again one by one on a pop.
 */
#include "model/SelectionManager.h"

#include "model/Clipboard.h"

using namespace VOKA;

SelectionManager::SelectionManager() = default;

SelectionManager::~SelectionManager()
{
    const ScopedLock sl(lock);
    savedSelections.clear(true);

    // Listeners come off the objects still alive, so that none calls back into a destroyed
    // manager; dead pointers are not followed.
    for (int i = selected.size(); --i >= 0;)
        if (Selectable::isValid(selected[i]))
            selected[i]->removeListener(this);

    selected.clear();
}

int SelectionManager::getNumSelected() const
{
    const ScopedLock sl(lock);
    return selected.size();
}

Selectable* SelectionManager::getSelected(int index) const
{
    const ScopedLock sl(lock);
    return selected[index];
}

bool SelectionManager::isSelected(Selectable* s) const { return selected.contains(s); }

// An empty list gives null for index 0, and that null is what makes the group operations do
// nothing.
SelectableClass* SelectionManager::getFirstClass() const
{
    Selectable* first = selected[0];
    return first != nullptr ? first->getSelectableClass() : nullptr;
}

//==============================================================================
void SelectionManager::select(Selectable* s, bool addToSelection)
{
    const ScopedLock sl(lock);

    if (s == nullptr)
        return;

    if (!Selectable::isValid(s))
    {
        selected.removeValue(s);
        return;
    }

    if (selected.contains(s))
        return;

    // One refusal is enough to replace the selection: with A and B selected, a new object joins
    // them only if the classes of both agree to share. Without addToSelection the loop is skipped
    // and the old selection goes.
    bool keep = addToSelection;
    SelectableClass* newClass = s->getSelectableClass();

    for (int i = selected.size(); --i >= 0 && keep;)
    {
        Selectable* other = selected[i];
        SelectableClass* otherClass = other != nullptr ? other->getSelectableClass() : nullptr;
        if (otherClass == nullptr || !otherClass->canShareSelectionWith(newClass))
            keep = false;
    }

    if (!keep)
        deselectAll();

    // The class calls above may have run code that deleted s.
    if (!Selectable::isValid(s) || selected.contains(s))
        return;

    selected.add(s);
    s->selectionStatusChanged(true);
    broadcastChange(this);
    s->addListener(this);
}

void SelectionManager::deselect(Selectable* s)
{
    const ScopedLock sl(lock);

    if (!selected.contains(s))
        return;

    s->removeListener(this);
    // The entry goes before the object is told, so that isSelected already answers false inside
    // its callback.
    selected.removeValue(s);
    s->selectionStatusChanged(false);
    broadcastChange(this);
}

void SelectionManager::deselectAll()
{
    const ScopedLock sl(lock);

    if (selected.isEmpty())
        return;

    // Objects are told while the list is still full, and validity is tested anew at every step
    // because a callback may delete objects. Walking from the end keeps the indexes still to come
    // right when the visited one is removed.
    for (int i = selected.size(); --i >= 0;)
        if (Selectable::isValid(selected[i]))
            selected[i]->selectionStatusChanged(false);

    for (int i = selected.size(); --i >= 0;)
        if (Selectable::isValid(selected[i]))
            selected[i]->removeListener(this);

    selected.clear();
    broadcastChange(this);
}

void SelectionManager::selectWithModifiers(Selectable* s, int modifierFlags)
{
    const ScopedLock sl(lock);

    // Shift wins over the others: flags 3 (shift and ctrl) add and do not toggle. Alt alone, 4,
    // counts as a plain click.
    constexpr int shiftFlag = 1, ctrlFlag = 2, commandFlag = 8;

    if ((modifierFlags & shiftFlag) != 0)
    {
        select(s, true);
    }
    else if ((modifierFlags & (ctrlFlag | commandFlag)) != 0)
    {
        if (isSelected(s))
            deselect(s);
        else
            select(s, true);
    }
    else
    {
        // select returns early for an object already selected, so a plain click on B with A and B
        // selected must clear the list first to end with B alone.
        if (selected.size() > 1 && isSelected(s))
            deselectAll();

        select(s, false);
    }
}

//==============================================================================
void SelectionManager::copySelected()
{
    const ScopedLock sl(lock);

    SelectableClass* cls = getFirstClass();
    if (cls == nullptr)
        return;

    Clipboard* clipboard = Clipboard::getInstance();
    if (clipboard == nullptr)
        return;

    clipboard->clear();

    Array<XmlElement*> elements;
    cls->copyToClipboard(selected, elements);

    for (auto* e : elements)
        clipboard->addItem(e);

    for (auto* e : elements)
        delete e;
}

void SelectionManager::cutSelected()
{
    // Copying comes first because it needs the items that deleteItems then removes. The class gets
    // a copy of the list, since a deletion shrinks the original through
    // selectableObjectAboutToBeDeleted.
    copySelected();

    const ScopedLock sl(lock);
    if (SelectableClass* cls = getFirstClass())
        cls->deleteItems(Array<Selectable*>(selected), true);
}

void SelectionManager::deleteSelected()
{
    const ScopedLock sl(lock);
    if (SelectableClass* cls = getFirstClass())
        cls->deleteItems(Array<Selectable*>(selected), false);
}

bool SelectionManager::pasteIntoSelected()
{
    const ScopedLock sl(lock);
    if (SelectableClass* cls = getFirstClass())
        return cls->pasteInto(Array<Selectable*>(selected));
    return false;
}

void SelectionManager::selectAdjacent(int direction, bool addToSelection)
{
    const ScopedLock sl(lock);
    if (SelectableClass* cls = getFirstClass())
        cls->selectAdjacent(Array<Selectable*>(selected), direction, addToSelection);
}

void SelectionManager::setPropertyValue(const String& name, const String& value)
{
    const ScopedLock sl(lock);
    if (SelectableClass* cls = getFirstClass())
        cls->setPropertyValue(selected, name, value);
}

String SelectionManager::getPropertyValue(const String& name)
{
    const ScopedLock sl(lock);
    if (SelectableClass* cls = getFirstClass())
        return cls->getPropertyValue(selected, name);
    return String();
}

void SelectionManager::makeSelectionVisible()
{
    const ScopedLock sl(lock);
    if (SelectableClass* cls = getFirstClass())
        cls->scrollToShow(selected);
}

//==============================================================================
void SelectionManager::pushSelection()
{
    const ScopedLock sl(lock);

    auto* saved = new Array<SelectableHandle>();
    for (auto* s : selected)
        saved->add(SelectableHandle(s));

    savedSelections.add(saved);
}

void SelectionManager::popSelection()
{
    const ScopedLock sl(lock);

    deselectAll();

    if (savedSelections.isEmpty())
        return;

    Array<SelectableHandle>* saved = savedSelections.getLast();
    // Taken off the stack without being deleted, so that a callback during the selecting below
    // cannot alter the list being walked; it is freed at the end.
    savedSelections.removeLast(1, false);

    for (auto& handle : *saved)
        if (Selectable* s = handle.get())
            select(s, true);

    delete saved;
}

int SelectionManager::getNumSavedSelections() const
{
    const ScopedLock sl(lock);
    return savedSelections.size();
}

//==============================================================================
void SelectionManager::selectableObjectChanged(Selectable*) {}

// Handles of a selected object are also removed from the saved selections. One that is saved but
// not selected leaves its handles there, and popSelection skips them.
void SelectionManager::selectableObjectAboutToBeDeleted(Selectable* s)
{
    const ScopedLock sl(lock);

    if (!selected.contains(s))
        return;

    selected.removeValue(s);

    const SelectableHandle dying(s);
    for (auto* saved : savedSelections)
        for (int i = saved->size(); --i >= 0;)
            if (saved->getReference(i) == dying)
                saved->remove(i);

    broadcastChange(this);
}
