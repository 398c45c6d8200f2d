/*
 * Keeps one tab for each rack in the edit and shows the editor of the chosen one. updateTabs
 * compares the edit's racks with its own list and rebuilds the tabs on a difference;
 * currentTabChanged then swaps the editor and, unless a rebuild caused the call, selects the rack.
 */
#include "filters/RackEditorTabComp.h"

#include "filters/RackFilterEditor.h"
#include "library/graphics/GraphicsContext.h"
#include "model/Edit.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

RackEditorTabComp::RackEditorTabComp(Edit* e) : TabbedComponent("rack"), edit(e) {}

RackEditorTabComp::~RackEditorTabComp()
{
    // setContentComponent hands back the component it replaces, and deleting that is up to this
    // class.
    delete setContentComponent(nullptr);
    clearTabs();
}

int RackEditorTabComp::tabHeightFor(int mainWindowHeight) noexcept
{
    // Two percent of the height, but at least 14: 1000 gives 20, while 500 would give 10 and so
    // gets 14.
    return std::max(14, (int) std::lround(0.02 * mainWindowHeight));
}

void RackEditorTabComp::updateTabs()
{
    std::vector<RackFilterTypePtr> now;
    if (edit != nullptr)
        for (int i = 0; i < edit->getNumRackTypes(); ++i)
            now.push_back(edit->getRackType(i));
    if (now == racks)
        return;

    racks = now;
    ++tabRebuilds;
    clearTabs();
    const int h = tabHeightFor(mainWindow != nullptr ? mainWindow->getHeight() : 0);
    for (auto& r : racks)
    {
        auto* tab = new RackTabComp(r);
        tab->setSize(100, h);
        addTab(-1, tab);
    }

    // Finds the shown rack by identity, as its position may have moved; -1 means it has left the
    // edit.
    int index = -1;
    for (int i = 0; i < (int) racks.size(); ++i)
        if (racks[(size_t) i] == currentRack)
            index = i;
    // re-reading the racks keeps the tab shown but leaves the user's selection alone
    refreshing = true;
    setCurrentTabIndex(index);
    refreshing = false;
    if (index < 0)
        currentRack = nullptr;
}

void RackEditorTabComp::currentTabChanged(int index, bool, const ModifierKeys&)
{
    const RackFilterTypePtr rack = index >= 0 && index < (int) racks.size() ? racks[(size_t) index] : nullptr;
    // Choosing the tab already shown keeps its editor, but the rack is still selected below.
    if (rack != currentRack)
    {
        currentRack = rack;
        delete setContentComponent(rack != nullptr ? new RackFilterEditor(rack) : nullptr);
    }
    if (currentRack != nullptr && mainWindow != nullptr && !refreshing)
    {
        mainWindow->deselectAll();
        mainWindow->select(currentRack.get(), false);
    }
}

//==============================================================================
RackTabComp::RackTabComp(const RackFilterTypePtr& r) : TabbedComponentBasicTab(String()), rack(r) {}

RackTabComp::~RackTabComp() = default;

void RackTabComp::paintTab(GraphicsContext& g, bool, TabbedComponent& owner)
{
    const Colour text = owner.getTextColour();
    g.setColour(isMouseOver() ? text.blackOrWhiteContrast() : text);
    g.setFont(std::min(0.8f * (float) getHeight(), 20.0f), Font::plain);
    g.drawText(rack->getName(), 4, 2, getWidth() - 8, getHeight() - 4, Justification(Justification::centred), true);
}
