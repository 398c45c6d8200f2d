#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/gui/Component.h"

#include <memory>

class PropertyPanel;
class Selectable;

/** The properties area under the main window's screens: it listens to the
    selection and shows the property rows of the selected objects, or
    "(nothing currently selected)". While locked it keeps what it shows. */
class DetailComponentHolder : public VOKA::Component, public VOKA::ChangeListener
{
public:
    DetailComponentHolder();
    ~DetailComponentHolder() override;

    /** 7 rows, or 8 when the area is at least 222 pixels high. */
    int getNumRows() const;

    /** Shows "(nothing currently selected)". */
    void clear();
    /** Clears when the rows shown edit that object; re-entrant calls are ignored. */
    void clearIfShowing(Selectable* object);

    bool isLocked() const noexcept { return locked; }
    /** Unlocking shows the current selection again. */
    void setLocked(bool shouldBeLocked);

    /** Builds the rows for the main window's selection now. */
    void rebuild();

    PropertyPanel* getPanel() const noexcept { return panel.get(); }
    bool isShowingNothing() const noexcept { return panel == nullptr; }

    void changeCallback(void* source) override;
    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    std::unique_ptr<PropertyPanel> panel;
    bool locked = false, clearing = false;
};
