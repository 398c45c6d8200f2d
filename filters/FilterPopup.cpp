/*
 * Shows the tree of filter types in a modal window near the mouse and records the user's pick. The
 * constructor hooks the shared tree to the manager's root, places the window and puts it on the
 * desktop; a pick or a dismissal stores the id, ends the modal state and hides the window.
 * Deleting it is left to the code that ran the loop. The tree and the open-branches flag are
 * file-level state that outlasts each popup, while the root node is attached only for a popup's
 * lifetime.
 */
#include "filters/FilterPopup.h"

#include "filters/FilterManager.h"
#include "filters/FilterTree.h"
#include "filters/FilterTypes.h"
#include "library/core/Mutex.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/Desktop.h"
#include "misc/ColourScheme.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"

using namespace VOKA;

namespace
{
Mutex popupLock;
FilterPopup* popupInstance = nullptr;
FilterTree* sharedTree = nullptr;
bool branchesOpenByDefault = true;

/** The monitor that holds the main window's centre; the main monitor without one. */
Rectangle monitorArea()
{
    auto& desktop = Desktop::getInstance();
    if (mainWindow == nullptr)
        return desktop.getMainMonitorArea();
    return desktop.getMonitorAreaContaining(mainWindow->getScreenX() + mainWindow->getWidth() / 2,
                                            mainWindow->getScreenY() + mainWindow->getHeight() / 2);
}

// Keeps a margin of 8 at both ends. For size 500 in an area from 0 to 1920, position 3 becomes 8
// and 1500 becomes 1412, which is 1920 - 500 - 8.
int clampToArea(int position, int size, int areaStart, int areaSize)
{
    if (position < areaStart + 8)
        return areaStart + 8;
    if (position > areaStart + areaSize - size - 8)
        return areaStart + areaSize - size - 8;
    return position;
}
} // namespace

FilterPopup* FilterPopup::getInstance()
{
    const ScopedLock sl(popupLock);
    if (popupInstance == nullptr)
        popupInstance = new FilterPopup();
    return popupInstance;
}

FilterPopup* FilterPopup::getInstanceIfExists()
{
    const ScopedLock sl(popupLock);
    return popupInstance;
}

FilterTree* FilterPopup::getTree() noexcept { return sharedTree; }

void FilterPopup::forgetTree(FilterTree* tree) noexcept
{
    if (sharedTree == tree)
        sharedTree = nullptr;
}
bool FilterPopup::areBranchesOpenByDefault() noexcept { return branchesOpenByDefault; }

FilterPopup::FilterPopup() : Component("filters")
{
    auto& root = FilterManager::getInstance()->getRoot();
    if (sharedTree == nullptr)
    {
        sharedTree = new FilterTree();
        // Decided once, when the tree is first made: up to 59 types start open, 60 or more closed.
        // Later popups keep whatever the branch button last set.
        branchesOpenByDefault = root.getTotalNumTypes() <= 59;
        sharedTree->setDefaultOpenness(branchesOpenByDefault);
        sharedTree->setRootShown(false);
        sharedTree->setRowHeight(18);
        sharedTree->setBackgroundColour(Colour(0x00000000));
    }

    // The manager may have rebuilt its types since the last use.
    sharedTree->setRootNode(&root);
    addVisibleChild(sharedTree);
    root.refresh();

    branchButton = new StandardButton("open/close all branches", SchemeColours::actionButton, nullptr);
    addVisibleChild(branchButton);
    branchButton->addActionListener(this);

    const Rectangle area = monitorArea();
    const int w = (int) (0.3 * area.getWidth()), h = (int) (0.8 * area.getHeight());
    // Puts the mouse three quarters across the window and a quarter of the way down, unless the
    // clamp shifts it.
    const int x = clampToArea(getMouseXScreen() - (3 * w) / 4, w, area.getX(), area.getWidth());
    const int y = clampToArea(getMouseYScreen() - h / 4, h, area.getY(), area.getHeight());
    setBounds(x, y, w, h);

    setOpaque(true);
    setAcceptsKeyboardFocus(true);
    addToDesktop(8);
    takeKeyboardFocus();
}

FilterPopup::~FilterPopup()
{
    // The tree survives for the next popup; it lets go of the manager's
    // folders, which a rebuild of the type list may delete meanwhile.
    if (sharedTree != nullptr)
    {
        // Must come before deleteAllChildren, which would otherwise delete the shared tree
        // together with the button.
        removeChildComponent(sharedTree);
        sharedTree->setRootNode(nullptr);
    }
    deleteAllChildren();

    const ScopedLock sl(popupLock);
    if (popupInstance == this)
        popupInstance = nullptr;
}

void FilterPopup::resized()
{
    // The tree is shared, so it is laid out only while it is this popup's child.
    if (sharedTree != nullptr && sharedTree->getParentComponent() == this)
        sharedTree->setBounds(2, 2, getWidth() - 4, getHeight() - bottomHeight);
    if (branchButton != nullptr)
        branchButton->setBounds(getWidth() - 153, getHeight() - bottomHeight + 6, 150, 20);
}

void FilterPopup::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::filterTreeBackground);
    g.setColour(Colour(0xffd3d3d3));
    g.drawLine(4.0f, (float) (getHeight() - 24), (float) (getWidth() - 8), (float) (getHeight() - 24));
    g.setColour(Colour::greyLevel(0.4f));
    g.drawRect(0, 0, getWidth(), getHeight(), 1);
}

void FilterPopup::actionCallback(const String&)
{
    branchesOpenByDefault = !branchesOpenByDefault;
    if (sharedTree == nullptr)
        return;
    sharedTree->setDefaultOpenness(branchesOpenByDefault);
    if (auto* root = sharedTree->getRootNode())
        root->setOpen(true, true);
}

void FilterPopup::choose(const String& uniqueId)
{
    chosenTypeId = uniqueId;
    // The id is stored first, so it is in place when the modal loop returns. An empty id counts as
    // no choice and gives 0.
    exitModalState(chosenTypeId.isNotEmpty() ? 1 : 0);
    setVisible(false);
}

void FilterPopup::closeWithoutChoice()
{
    chosenTypeId = String();
    exitModalState(0);
    setVisible(false);
}

void FilterPopup::modalInputBlocked() { closeWithoutChoice(); }

void FilterPopup::closeRequested()
{
    // Once a choice has ended the modal state, a late close request must not wipe the chosen id.
    if (isCurrentlyModal())
        closeWithoutChoice();
}

void FilterPopup::keyPressed(const KeyPress&) { closeWithoutChoice(); }
