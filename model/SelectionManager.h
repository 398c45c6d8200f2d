#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/Mutex.h"
#include "library/core/OwningArray.h"
#include "model/Selectable.h"

/** The main window's selection: the selected objects in order of selection, a
    stack of saved selections, the mouse-click rules, and every operation on the
    selection forwarded to the class of the first selected object.

    Runs on the message thread; its lock is recursive and held across the calls
    into classes and objects, so those may select and deselect again.
*/
class SelectionManager : public VOKA::ChangeBroadcaster, public SelectableListener
{
public:
    SelectionManager();
    ~SelectionManager() override;

    int getNumSelected() const;
    /** Null when out of range. */
    Selectable* getSelected(int index) const;
    const VOKA::Array<Selectable*>& getSelectedItems() const noexcept { return selected; }
    bool isSelected(Selectable* s) const;

    void select(Selectable* s, bool addToSelection);
    void deselect(Selectable* s);
    virtual void deselectAll();

    /** A click with the flags of VOKA::ModifierKeys (shift 1, ctrl 2, alt 4, command 8). */
    void selectWithModifiers(Selectable* s, int modifierFlags);

    void copySelected();
    void cutSelected();
    void deleteSelected();
    bool pasteIntoSelected();
    void selectAdjacent(int direction, bool addToSelection);
    void setPropertyValue(const VOKA::String& name, const VOKA::String& value);
    VOKA::String getPropertyValue(const VOKA::String& name);
    void makeSelectionVisible();

    void pushSelection();
    /** Restores the most recently saved selection, skipping objects that have
        died since; with nothing saved it only deselects. */
    void popSelection();
    int getNumSavedSelections() const;

    void selectableObjectChanged(Selectable*) override;
    void selectableObjectAboutToBeDeleted(Selectable* s) override;

private:
    VOKA::Array<Selectable*> selected;
    VOKA::Mutex lock;
    // Kept as handles: saved objects are not listened to, and one that dies
    // may be followed by a new object at its address.
    VOKA::OwningArray<VOKA::Array<SelectableHandle>> savedSelections;

    SelectableClass* getFirstClass() const;
};
