#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "model/Selectable.h"

namespace VOKA
{
class ModifierKeys;
}

/** The mix-in of every on-screen element that stands for one selectable
    object: a click selects the object by the shared modifier rules, and the
    element hears, without polling, when the object's selected state changes,
    when the object changes and when it dies. The main window must exist
    before one is built. */
class SelectableComponent : public VOKA::ChangeListener, public SelectableListener
{
public:
    explicit SelectableComponent(Selectable* object);
    ~SelectableComponent() override;

    /** The object, or null once it has died (a new object built at its
        address is never taken for it). */
    Selectable* getSelectable() const noexcept { return selectable.get(); }

    bool isSelected();
    void addToSelection();
    void deselect();

    /** Command toggles the object, shift adds it, a plain click selects it
        alone; ctrl and alt have no effect. */
    void selectFromClick(const VOKA::ModifierKeys& mods);
    /** The same rules for an object shown by a component that is not one of these. */
    static void selectFromClick(Selectable* object, const VOKA::ModifierKeys& mods);

    void changeCallback(void* objectThatHasChanged) override;
    void selectableObjectChanged(Selectable* object) override;
    void selectableObjectAboutToBeDeleted(Selectable* object) override;

    /** The object's selected state changed. */
    virtual void selectionStateChanged() = 0;
    /** The object itself changed. */
    virtual void selectedObjectChanged() = 0;

private:
    SelectableHandle selectable;
    bool selectedCache = false;
    // Until the first isSelected() the cache is not trusted, so every
    // broadcast reaches selectionStateChanged.
    bool needsRefresh = true;
};
