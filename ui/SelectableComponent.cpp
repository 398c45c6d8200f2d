/*
 * Ties an on-screen element to the selected state that the main window keeps for its object. The
 * constructor registers with both the object and the main window, and the destructor undoes both.
 * Broadcasts from the main window arrive in changeCallback(), which passes on a real difference
 * from the cached state, while changes to the object itself go straight to
 * selectedObjectChanged().
 */
#include "ui/SelectableComponent.h"

#include "library/gui/ModifierKeys.h"
#include "ui/MainWindow.h"

#include <cassert>

using namespace VOKA;

SelectableComponent::SelectableComponent(Selectable* object) : selectable(object)
{
    if (Selectable* s = selectable.get())
        s->addListener(this);

    assert(mainWindow != nullptr);
    if (mainWindow != nullptr)
        mainWindow->addListener(this);
}

SelectableComponent::~SelectableComponent()
{
    if (mainWindow != nullptr)
        mainWindow->removeListener(this);

    if (Selectable* s = selectable.get())
        s->removeListener(this);
}

bool SelectableComponent::isSelected()
{
    // The first call asks the main window; after that changeCallback() keeps the cache current.
    if (needsRefresh)
    {
        selectedCache = mainWindow != nullptr && mainWindow->isSelected(selectable.get());
        needsRefresh = false;
    }

    return selectedCache;
}

void SelectableComponent::addToSelection()
{
    if (mainWindow != nullptr)
        mainWindow->select(selectable.get(), true);
}

void SelectableComponent::deselect()
{
    if (mainWindow != nullptr)
        mainWindow->deselect(selectable.get());
}

void SelectableComponent::selectFromClick(const ModifierKeys& mods)
{
    if (mods.isCommandDown() && isSelected())
    {
        deselect();
        return;
    }

    // Clearing comes before the add, or the object just clicked would be dropped too.
    if (!mods.isCommandDown() && !mods.isShiftDown() && mainWindow != nullptr)
        mainWindow->deselectAll();

    addToSelection();
}

void SelectableComponent::selectFromClick(Selectable* object, const ModifierKeys& mods)
{
    if (mainWindow == nullptr || object == nullptr)
        return;

    if (mods.isCommandDown() && mainWindow->isSelected(object))
    {
        mainWindow->deselect(object);
        return;
    }

    if (!mods.isCommandDown() && !mods.isShiftDown())
        mainWindow->deselectAll();

    mainWindow->select(object, true);
}

void SelectableComponent::changeCallback(void*)
{
    const bool nowSelected = mainWindow != nullptr && mainWindow->isSelected(selectable.get());

    if (nowSelected == selectedCache && !needsRefresh)
        return;

    // Stored before the call, so that an override asking isSelected() gets the new state.
    selectedCache = nowSelected;
    selectionStateChanged();
}

void SelectableComponent::selectableObjectChanged(Selectable*) { selectedObjectChanged(); }

void SelectableComponent::selectableObjectAboutToBeDeleted(Selectable* object)
{
    // With the handle emptied, getSelectable() returns null and the destructor no longer tries to
    // unregister from the dead object.
    if (object != nullptr && object == selectable.get())
        selectable = SelectableHandle();
}
