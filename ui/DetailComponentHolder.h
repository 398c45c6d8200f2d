#pragma once

#include "library/core/AsyncUpdater.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/core/Timer.h"
#include "library/graphics/Colour.h"
#include "library/graphics/Path.h"
#include "library/gui/Button.h"
#include "library/gui/Component.h"
#include "model/Selectable.h"
#include "ui/TopicalTipComponent.h"

#include <memory>

class DetailComponentHolder;
class Edit;
class PropertyPanel;

/** The padlock at the properties area's top left: freezes what it shows. */
class LockButton : public VOKA::Button, public TopicalTipComponent
{
public:
    explicit LockButton(DetailComponentHolder* owner);

    VOKA::String getTipText() override;
    void clicked() override;
    void paintButton(VOKA::GraphicsContext& g, bool isMouseOverButton, bool isButtonDown) override;

    const VOKA::Path& getShownPath() const noexcept { return *current; }
    bool isShowingClosedPadlock() const noexcept { return current == &closedPadlock; }

private:
    VOKA::Path closedPadlock, openPadlock;
    const VOKA::Path* current;
    VOKA::Colour normalColour, highlightColour;
    DetailComponentHolder* owner;
};

//==============================================================================
/** The properties area under the main window's screens: it listens to the
    selection and shows the property rows of the selected objects under a tab
    naming them, or "(nothing currently selected)". While locked it keeps
    what it shows. The tab follows the shown objects' names as the rows
    follow their values. */
class DetailComponentHolder : public VOKA::Component,
                              public VOKA::ChangeListener,
                              public TopicalTipComponent,
                              private VOKA::Timer,
                              private VOKA::AsyncUpdater,
                              private SelectableListener
{
public:
    DetailComponentHolder();
    ~DetailComponentHolder() override;

    /** The least number of grid rows: 7, or 8 once the area is at least 222
        pixels high (from the next selection change). */
    int getNumRows() const noexcept { return numRows; }

    /** Unlocks and shows "(nothing currently selected)". */
    void clear();
    /** Clears when the rows shown edit that object, even when locked;
        re-entrant calls are ignored. */
    void clearIfShowing(Selectable* object);
    /** After a change of the edit: once the messages of that change are
        through (a clip moved between tracks is back in by then), clears when
        an object of the edit shown here has left it, even when locked. */
    void checkStillInEdit(Edit& edit);
    /** True while the rows shown edit objects that edit held when they were built. */
    bool isShowingObjectsOf(const Edit& edit) const noexcept;

    bool isLocked() const noexcept { return locked != 0; }
    /** Unlocking shows the current selection at once. */
    void setLocked(bool shouldBeLocked);

    /** Builds the rows for the main window's selection now (nothing while
        locked). While a button of the rows shown is held down and the
        selection still holds the same objects, the rows are rebuilt once it
        is let go, so that the press is not lost with its button. */
    void rebuild() { changeCallback(nullptr); }

    PropertyPanel* getPanel() const noexcept { return panel.get(); }
    bool isShowingNothing() const noexcept { return panel == nullptr; }
    const VOKA::String& getDescription() const noexcept { return description; }
    LockButton* getLockButton() const noexcept { return lockButton.get(); }

    VOKA::String getTipText() override;
    void changeCallback(void* source) override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

    /** The panel with its title on a tab at the top left, as this holder
        draws it; the clipboard view draws the same. */
    static void paintTitledPanel(VOKA::GraphicsContext& g, int width, int height, const VOKA::String& title,
                                 float titleIndent);

private:
    friend class LockButton;

    std::unique_ptr<PropertyPanel> panel;
    VOKA::String description;
    // the objects the tab names; each is listened to while it is here
    VOKA::Array<Selectable*> described;
    // the edit whose objects the rows show, and those objects, as they were
    // when the rows were built
    SelectableHandle shownEdit;
    VOKA::Array<SelectableHandle> shownOfEdit;
    std::unique_ptr<LockButton> lockButton;
    int locked = 0;
    int numRows = 7;
    int clearing = 0, checking = 0;
    bool rebuildAfterPress = false;

    bool isPressInPanel() const;
    void timerTick() override;
    void asyncUpdateCallback() override;
    void clearShownObjects();
    void stopDescribing();
    void selectableObjectChanged(Selectable* object) override;
    void selectableObjectAboutToBeDeleted(Selectable* object) override;
};
