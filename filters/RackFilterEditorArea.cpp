/*
 * Lays out two tab bars over the racks of one edit, with two buttons and a splitter, and keeps
 * them in step with the edit and the selection. Edit changes refresh the tabs, while change
 * messages only recolour them. Button presses arrive at actionCallback as text and are told apart
 * by the buttons' current names. A tab's index is the rack's index in the edit, so tabs have to be
 * updated after a rack is added and before one is chosen by index.
 */
#include "filters/RackFilterEditorArea.h"

#include "filters/RackEditorSplitterComp.h"
#include "filters/RackEditorTabComp.h"
#include "filters/RackFilterEditor.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/RectangleList.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
// Lies far above the preset items, which count up from 1 in the same menu result.
constexpr int newEmptyRackItem = 10000;
constexpr int maxRacks = 64;

void setNormalColours(RackEditorTabComp& tabs)
{
    tabs.setColours(SchemeColours::mainBackground.blendedOver(SchemeColours::propertyPanelBackground),
                    Colour(0xff000000), Colour(0xff000000).withAlpha(0.4f), Colour(0xff000000).withAlpha(0.4f),
                    SchemeColours::propertyPanelBackground);
    tabs.setOutlineStyle(4.0f, 1.25f, 1.25f);
}

void setSelectedColours(RackEditorTabComp& tabs)
{
    tabs.setColours(SchemeColours::mainBackground.blendedOver(SchemeColours::propertyPanelBackground),
                    Colour(0xff000000), SchemeColours::selectedFilterOutline, SchemeColours::selectedFilterOutline,
                    SchemeColours::propertyPanelBackground);
    tabs.setOutlineStyle(4.0f, 1.25f, 2.5f);
}
} // namespace

RackFilterEditorArea::RackFilterEditorArea(Edit* e) : Component("rack editor area"), edit(e)
{
    setOpaque(true);
    newRackButton = new StandardButton("new rack<p>", SchemeColours::actionButton, "creates a new, empty rack filter");
    oneTwoButton = new StandardButton("show one rack", SchemeColours::actionButton,
                                      "shows either one or two rack filters on-screen");
    addVisibleChild(newRackButton);
    addVisibleChild(oneTwoButton);
    newRackButton->addActionListener(this);
    oneTwoButton->addActionListener(this);

    for (auto** tabs : { &firstTabs, &secondTabs })
    {
        *tabs = new RackEditorTabComp(edit);
        (*tabs)->setOrientation(TabbedComponent::left, 25, 3, 3);
        setNormalColours(**tabs);
        addVisibleChild(*tabs);
        (*tabs)->updateTabs();
    }

    splitter = new RackEditorSplitterComp();
    addVisibleChild(splitter);

    // Runs once both bars exist, because it goes through the two of them.
    updateTabColours();
    if (mainWindow != nullptr)
        mainWindow->addListener(this);
    if (edit != nullptr)
        edit->addEditListener(this, false);
}

RackFilterEditorArea::~RackFilterEditorArea()
{
    if (edit != nullptr)
        edit->removeEditListener(this);
    if (mainWindow != nullptr)
        mainWindow->removeListener(this);
    deleteAllChildren();
}

void RackFilterEditorArea::paint(GraphicsContext& g)
{
    g.setColour(SchemeColours::mainBackground);
    g.fillRect(0, 0, getWidth(), getHeight());
}

void RackFilterEditorArea::resized()
{
    const int w = getWidth(), h = getHeight();
    splitter->setBounds(0, 0, w, 8);
    // A tenth of the width, at most 200: a panel 1500 wide gets 150. The tab bars take the same
    // depth, so the buttons sit over the foot of the first bar.
    const int bw = std::min(200, (int) std::lround(w / 10.0));
    newRackButton->setBounds(0, h - 48, bw, 24);
    newRackButton->toFront(false);
    oneTwoButton->setBounds(0, h - 24, bw, 24);
    oneTwoButton->toFront(false);
    firstTabs->setOrientation(TabbedComponent::left, bw, 3, 3);
    secondTabs->setOrientation(TabbedComponent::left, bw, 3, 3);

    const int top = splitter->getBottom();
    if (showingOneRack != 0)
    {
        firstTabs->setBounds(4, top + 3, w - 12, h - top - 6);
        // The second bar is parked just past the right edge instead of being hidden or deleted, so
        // it keeps its current tab for the return to two racks.
        secondTabs->setBounds(w, 0, 100, 100);
        oneTwoButton->setName("show two racks");
    }
    else
    {
        // At a width of 1000 the first bar spans 4 to 492 and the second 496 to 984.
        const int half = w / 2;
        firstTabs->setBounds(4, top + 3, half - 12, h - top - 6);
        secondTabs->setBounds(half - 4, top + 3, half - 12, h - top - 6);
        oneTwoButton->setName("show one rack");
    }
    oneTwoButton->repaint();

    // Only when neither bar has a current tab are the first two racks chosen. The selection is
    // pushed before and popped after, so that this choice doesn't replace what the user had
    // selected.
    if (firstTabs->getCurrentTabIndex() < 0 && secondTabs->getCurrentTabIndex() < 0)
    {
        if (mainWindow != nullptr)
            mainWindow->pushSelection();
        firstTabs->setCurrentTabIndex(0);
        secondTabs->setCurrentTabIndex(1);
        if (mainWindow != nullptr)
            mainWindow->popSelection();
    }
}

void RackFilterEditorArea::updateTabColours()
{
    // The colours follow the main window's selection: a bar is highlighted while its current rack
    // is selected, and a bar without a rack gets the normal ones.
    for (auto* tabs : { secondTabs, firstTabs })
    {
        const bool selected = tabs->getCurrentRack() != nullptr && mainWindow != nullptr
                              && mainWindow->isSelected(tabs->getCurrentRack().get());
        if (selected)
            setSelectedColours(*tabs);
        else
            setNormalColours(*tabs);
        tabs->repaint();
    }
}

void RackFilterEditorArea::changeCallback(void*)
{
    if (isShowing())
        updateTabColours();
}

void RackFilterEditorArea::updateBothTabs()
{
    firstTabs->updateTabs();
    secondTabs->updateTabs();
}

void RackFilterEditorArea::editChanged() { updateBothTabs(); }

void RackFilterEditorArea::actionCallback(const String& message)
{
    // The name names what the next press will do and is changed in resized, so it has to be
    // compared with the button's present name, not with a fixed text.
    if (message == oneTwoButton->getName())
    {
        showingOneRack = showingOneRack != 0 ? 0 : 1;
        resized();
    }
    else if (message == newRackButton->getName())
        makeNewRack();
}

void RackFilterEditorArea::makeNewRack()
{
    StandardPopupMenu menu;
    addMenuItemWithShortcut(menu, "create new empty rack", newEmptyRackItem, nullptr, true, nullptr, false);
    PopupMenu presets;
    for (int i = 0; i < RackFilterType::getNumPresets(); ++i)
        addMenuItemWithShortcut(presets, RackFilterType::getPresetName(i).toCString(), i + 1, nullptr, true, nullptr,
                                false);
    menu.addSubMenu("load a preset rack", presets);

    // The menu runs modally and the area may be deleted meanwhile, so the handle is tested before
    // edit is read. A result of 0 means nothing was chosen.
    const ComponentHandle<> self(this);
    const int result = menu.show();
    if (!self.isAlive() || result == 0 || edit == nullptr)
        return;
    // With 63 racks one more is let in; with 64 the request is refused.
    if (edit->getNumRackTypes() > maxRacks - 1)
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("too many rack filters!");
        return;
    }

    RackFilterTypePtr rack;
    if (result == newEmptyRackItem)
    {
        rack = new RackFilterType(nullptr, edit);
        rack->setName("new rack filter");
    }
    else
        rack = RackFilterType::createFromPreset(result - 1, edit);
    // createFromPreset gives null when the preset is gone or isn't a rack.
    if (rack == nullptr)
        return;

    // The rack joins the edit first; only then can the tabs include it and its index be found.
    edit->addRackType(rack);
    firstTabs->updateTabs();
    for (int i = 0; i < edit->getNumRackTypes(); ++i)
        if (edit->getRackType(i) == rack)
            firstTabs->setCurrentTabIndex(i);
    if (mainWindow != nullptr)
        mainWindow->select(rack.get(), false);
}

// Refreshes the tabs before looking up the index, as the rack may be newer than the tabs on show.
void RackFilterEditorArea::showRack(const RackFilterTypePtr& rack)
{
    updateBothTabs();
    if (edit == nullptr || rack == nullptr)
        return;
    int index = -1;
    for (int i = edit->getNumRackTypes(); --i >= 0;)
        if (edit->getRackType(i) == rack)
        {
            index = i;
            break;
        }
    if (index < 0 || firstTabs->getCurrentTabIndex() == index)
        return;
    // With two racks on show, a rack already open on the right stays there. With one on show, the
    // right bar is out of sight, so the first bar has to switch.
    if (showingOneRack == 0 && secondTabs->getCurrentTabIndex() == index)
        return;
    firstTabs->setCurrentTabIndex(index);
}
