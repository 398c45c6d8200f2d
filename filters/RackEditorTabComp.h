#pragma once

#include "filters/RackFilterType.h"
#include "library/gui/TabbedComponent.h"

#include <vector>

class Edit;

/** One of the rack editor area's two tab bars: a tab per rack of the edit;
    choosing one shows that rack's editor and selects the rack. */
class RackEditorTabComp : public VOKA::TabbedComponent
{
public:
    explicit RackEditorTabComp(Edit* edit);
    ~RackEditorTabComp() override;

    /** Re-reads the edit's racks; nothing when they are the ones shown. */
    void updateTabs();
    void currentTabChanged(int index, bool wasAlreadyCurrent, const VOKA::ModifierKeys& modifiers) override;

    const RackFilterTypePtr& getCurrentRack() const noexcept { return currentRack; }
    int getNumRacks() const noexcept { return (int) racks.size(); }
    /** The tab height for the main window's height. */
    static int tabHeightFor(int mainWindowHeight) noexcept;
    /** How many times the tabs were rebuilt (tests). */
    int getNumTabRebuilds() const noexcept { return tabRebuilds; }

private:
    Edit* edit;
    std::vector<RackFilterTypePtr> racks;
    RackFilterTypePtr currentRack;
    int tabRebuilds = 0;
    bool refreshing = false;
};

/** A tab of a rack: the rack's name. */
class RackTabComp : public VOKA::TabbedComponentBasicTab
{
public:
    explicit RackTabComp(const RackFilterTypePtr& rack);
    ~RackTabComp() override;

    const RackFilterTypePtr& getRack() const noexcept { return rack; }
    void paintTab(VOKA::GraphicsContext& g, bool isFrontTab, VOKA::TabbedComponent& owner) override;

private:
    RackFilterTypePtr rack;
};
