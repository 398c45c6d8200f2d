/*
 * Shows a tree of nodes as list box rows and turns clicks and keys into the opening and closing of
 * branches. The nodes count and look up rows, the view corrects for a hidden root, and the row
 * components draw the result. A change of openness goes to the node's setOpen(), which records it
 * in the view's state and comes back through refreshRows() to updateContent(). Rows hold plain
 * pointers to nodes, so after a rebuild the list must be updated before a row uses its node again.
 */
#include "library/gui/TreeView.h"

#include "library/core/Time.h"
#include "library/core/XmlElement.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/KeyPress.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/MouseEvent.h"

namespace VOKA
{

TreeView::TreeView(const String& name) : ListBox(name) {}

// The root is dereferenced here although it isn't owned, so it must still exist, or have been
// detached with setRootNode(nullptr) while it did.
TreeView::~TreeView()
{
    // The root belongs to our owner; it must not find us any more.
    if (rootNode != nullptr && rootNode->ownerView == this)
        rootNode->ownerView = nullptr;
}

void TreeView::setRootNode(TreeViewNode* root)
{
    if (rootNode != nullptr && rootNode != root && rootNode->ownerView == this)
        rootNode->ownerView = nullptr;

    rootNode = root;

    if (rootNode != nullptr)
    {
        // The link comes first because isOpen() and setOpen() reach the openness state through it;
        // a node without a view counts as closed.
        rootNode->ownerView = this;
        rootNode->setOpen(true, true);
        // setOpen() returns early if the root is already open or has no sub-items, and then it is
        // refresh() that gets the rows counted.
        rootNode->refresh();
    }
    else
    {
        refreshRows();
    }
}

void TreeView::rebuildAfterOpennessChange()
{
    if (rootNode != nullptr)
    {
        // Counts cached under the old state no longer hold, and nodes open under the new one need
        // sub-nodes, so both are renewed before counting.
        rootNode->clearRowCachesDownwards();
        rootNode->recreateSubNodes();
        rootNode->clearRowCachesDownwards();
        totalRows = rootNode->getNumRows() - (rootShown ? 0 : 1);
    }

    updateContent();
}

void TreeView::setDefaultOpenness(bool defaultOpen)
{
    openness = TreeOpennessState(defaultOpen);
    rebuildAfterOpennessChange();
}

XmlElement* TreeView::getOpennessState() const { return openness.createXml(); }

void TreeView::restoreOpennessState(const XmlElement* xml)
{
    // Paths of nodes that don't exist yet stay in the state and take effect once such nodes are
    // created.
    openness.restoreFromXml(xml);
    rebuildAfterOpennessChange();
}

void TreeView::refreshRows()
{
    totalRows = rootNode != nullptr ? rootNode->getNumRows() - (rootShown ? 0 : 1) : 0;
    updateContent();
}

TreeViewNode* TreeView::getNodeForRow(int row)
{
    // Node indexes count the root as 0, so a hidden root shifts rows by one: row 0 is then index
    // 1, the first sub-node.
    return rootNode != nullptr ? rootNode->getNodeForRow(row + (rootShown ? 0 : 1)) : nullptr;
}

Component* TreeView::getItemComponentForRow(int row) const
{
    Component* rowComp = getComponentForRowNumber(row);
    return rowComp != nullptr && rowComp->getNumChildComponents() > 0 ? rowComp->getChildComponent(0) : nullptr;
}

Component* TreeView::createRowComponent() { return new TreeListComponent(*this); }

void TreeView::updateRowComponent(Component* rowComponent, int row, bool selected)
{
    if (auto* r = dynamic_cast<TreeListComponent*>(rowComponent))
        r->update(*this, row, selected, rootShown ? 0 : -1);
}

void TreeView::keyPressed(const KeyPress& key)
{
    const int row = getSelectedRow(0);
    // Without the check, row -1 under a hidden root would become index 0 and act on the root
    // itself.
    TreeViewNode* node = row >= 0 ? getNodeForRow(row) : nullptr;

    if (node != nullptr)
    {
        switch (key.getKeyCode())
        {
            case KeyPress::returnKey: node->setOpen(!node->isOpen(), true); return;
            case KeyPress::rightKey: node->setOpen(true, true); return;
            case KeyPress::leftKey: node->setOpen(false, true); return;
            default: break;
        }
    }

    ListBox::keyPressed(key);
}

//==============================================================================
TreeListComponent::TreeListComponent(TreeView& ownerView) : owner(ownerView) {}

TreeListComponent::~TreeListComponent() { deleteAllChildren(); }

void TreeListComponent::update(TreeView& view, int newRow, bool selected, int depthOffset)
{
    if (selected != isSelected)
    {
        isSelected = selected;
        repaint();
    }

    TreeViewNode* root = view.getRootNode();
    TreeViewNode* newNode = root != nullptr ? root->getNodeForRow(depthOffset < 0 ? newRow + 1 : newRow) : nullptr;

    // The flag also covers a new node allocated at a deleted node's address: pointer and row may
    // match, but its flag starts out true.
    if (newNode == node && newRow == row && (node == nullptr || !node->itemComponentNeedsUpdate))
        return;

    row = newRow;
    node = newNode;
    depth = node != nullptr ? depthOffset + node->getDepth() : 0;

    deleteAllChildren();

    if (node != nullptr)
    {
        const int h = getHeight();
        // The indent and the square open/close box take (depth + 1) * h: at depth 2 in a row 200
        // wide and 20 high, the item gets 140 and starts at x = 60.
        Component* item = node->createItemComponent(getWidth() - (depth + 1) * h, h);
        if (item != nullptr)
        {
            item->setTopLeftPosition((depth + 1) * h, (h - item->getHeight()) / 2);
            addVisibleChild(item);
        }
        node->itemComponentNeedsUpdate = false;
    }

    repaint();
}

void TreeListComponent::paint(GraphicsContext& g)
{
    if (node == nullptr)
        return;

    if (isSelected)
        g.fillAll(Colour(0x403070D0u));

    LookAndFeel& lf = getLookAndFeel();
    const float h = (float) getHeight();
    g.setColour(lf.getTreeLineColour());

    float x = depth * h + h / 2;

    if (depth > 0)
        g.drawLine(x, 0.0f, x, node->getNextSibling() != nullptr ? h : h / 2);

    if (owner.isRootShown() || depth > 0)
        g.drawLine(x, h / 2, x + h / 2, h / 2);

    int remaining = depth;
    // Ancestors with a later sibling need their vertical line carried through this row. At depth 2
    // just the parent's column is checked, as the count runs out before the outermost level.
    for (TreeViewNode* a = node->getParentNode(); a != nullptr && --remaining > 0; a = a->getParentNode())
    {
        x -= h;
        if (a->getNextSibling() != nullptr)
            g.drawLine(x, 0.0f, x, h);
    }

    if (node->getNumSubItems() > 0 || (depth == 0 && owner.isRootShown()))
    {
        const int ih = getHeight();
        lf.drawTreeExpander(g, depth * ih, 0, ih, ih, node->getNumSubItems() > 0 && !node->isOpen());
    }
}

void TreeListComponent::mouseDown(const MouseEvent& e)
{
    const int h = getHeight();

    if (node != nullptr && e.x >= depth * h && e.x <= (depth + 1) * h)
    {
        const uint32 now = Time::getCachedMillisecondCounter();
        // Unsigned subtraction stays right when the counter wraps. A second press within 250 ms
        // selects the row instead of undoing the toggle.
        if (now - lastToggleTime > 250)
        {
            lastToggleTime = now;
            node->setOpen(!node->isOpen(), true);
            return;
        }
    }

    owner.selectRow(row, false, true);
}

void TreeListComponent::mouseDoubleClick(const MouseEvent& e)
{
    if (node != nullptr && e.x >= (depth + 1) * getHeight())
        node->setOpen(!node->isOpen(), true);
}

void TreeListComponent::resized()
{
    if (node != nullptr)
    {
        const int keptRow = row;
        // A row number that can't match defeats the early return in update(), so the item is made
        // again for the new size.
        row = -1;
        update(owner, keptRow, isSelected, owner.isRootShown() ? 0 : -1);
    }
}

} // namespace VOKA
