#pragma once

#include "filters/RackFilterType.h"
#include "library/core/ActionBroadcaster.h"
#include "library/core/ChangeBroadcaster.h"
#include "library/gui/Component.h"
#include "model/Edit.h"

#include <memory>

class RackEditorTabComp;
class RackEditorSplitterComp;
class StandardButton;

/** The edit window's panel in which the edit's racks are edited: one or two
    tab bars of racks side by side, a button that makes a new rack (empty or
    from a preset), one that switches between one and two racks, and a
    splitter along the top that resizes the panel within its window. */
class RackFilterEditorArea : public VOKA::Component,
                             public VOKA::ChangeListener,
                             public VOKA::ActionListener,
                             public EditListener
{
public:
    explicit RackFilterEditorArea(Edit* edit);
    explicit RackFilterEditorArea(Edit& edit) : RackFilterEditorArea(&edit) {}
    ~RackFilterEditorArea() override;

    Edit& getEdit() const noexcept { return *edit; }

    /** Brings the rack's tab to the front; nothing for a rack not of the edit. */
    void showRack(const RackFilterTypePtr& rack);

    RackEditorTabComp* getFirstTabs() const noexcept { return firstTabs; }
    RackEditorTabComp* getSecondTabs() const noexcept { return secondTabs; }
    StandardButton* getNewRackButton() const noexcept { return newRackButton; }
    StandardButton* getOneTwoButton() const noexcept { return oneTwoButton; }
    RackEditorSplitterComp* getSplitter() const noexcept { return splitter; }
    bool isShowingOneRack() const noexcept { return showingOneRack != 0; }

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void changeCallback(void* source) override;
    void actionCallback(const VOKA::String& message) override;
    void editChanged() override;

private:
    Edit* edit;
    RackEditorTabComp *firstTabs = nullptr, *secondTabs = nullptr;
    StandardButton *newRackButton = nullptr, *oneTwoButton = nullptr;
    RackEditorSplitterComp* splitter = nullptr;
    int showingOneRack = 0;

    void updateTabColours();
    void makeNewRack();
    void updateBothTabs();
};
