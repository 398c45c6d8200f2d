/*
 * Builds the nodes of a tree, maps row numbers to them and remembers which are open. Openness
 * isn't stored in a node but looked up by id path in the view's state, so a rebuilt node finds its
 * old setting again. Opening a node records its path, builds its sub-nodes and then clears the row
 * counts cached from it up to the root; the view counts rows afresh after that. Nodes own their
 * sub-nodes, which form a singly linked list.
 */
#include "library/gui/TreeViewNode.h"

#include "library/core/XmlElement.h"
#include "library/gui/TreeView.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace VOKA
{

bool TreeOpennessState::isListed(const std::vector<int32>& path) const
{
    for (const auto& p : exceptions)
        if (p == path)
            return true;
    return false;
}

void TreeOpennessState::setListed(const std::vector<int32>& path, bool shouldBeListed)
{
    for (size_t i = 0; i < exceptions.size(); ++i)
    {
        if (exceptions[i] == path)
        {
            // Erasing shifts the later entries, which does no harm because the method returns at
            // once.
            if (!shouldBeListed)
                exceptions.erase(exceptions.begin() + (long) i);
            return;
        }
    }

    if (shouldBeListed)
        exceptions.push_back(path);
}

XmlElement* TreeOpennessState::createXml() const
{
    auto* xml = new XmlElement("TREEOPENNESS");
    xml->setAttribute("defaultOpen", defaultOpen ? 1 : 0);

    for (const auto& path : exceptions)
    {
        std::string ids;
        for (int32 id : path)
        {
            // Eight hex digits and the terminator fit. Going through uint32 writes a negative id
            // as its bit pattern, so -1 becomes "ffffffff" and is read back as -1. The path {26,
            // 1} gives "1a 1".
            char hex[12];
            std::snprintf(hex, sizeof(hex), "%x", (unsigned int) (uint32) id);
            ids += (ids.empty() ? "" : " ");
            ids += hex;
        }

        auto* node = new XmlElement("NODE");
        node->setAttribute("ids", String(ids.c_str()));
        xml->appendChild(node);
    }

    return xml;
}

void TreeOpennessState::restoreFromXml(const XmlElement* xml)
{
    exceptions.clear();
    defaultOpen = false;

    if (xml == nullptr || !xml->matchesTag("TREEOPENNESS"))
        return;

    const std::string flag = xml->getAttribute("defaultOpen").toCString();
    const size_t first = flag.find_first_not_of(" \t\r\n");
    // The first character that isn't blank decides: "1", "true" and " Yes" mean open, while "0" or
    // an empty value means closed.
    defaultOpen = first != std::string::npos && std::string("1TtYy").find(flag[first]) != std::string::npos;

    for (XmlElement* child = xml->getFirstChild(); child != nullptr; child = child->getNextSibling())
    {
        if (!child->matchesTag("NODE"))
            continue;

        const std::string ids = child->getAttribute("ids").toCString();
        std::vector<int32> path;
        size_t pos = 0;

        while (pos < ids.size())
        {
            const size_t start = ids.find_first_not_of(' ', pos);
            if (start == std::string::npos)
                break;
            size_t end = ids.find(' ', start);
            if (end == std::string::npos)
                end = ids.size();
            const std::string token = ids.substr(start, end - start);
            // A token that isn't a hex number yields 0 and so cuts the path at that point. "1a 1 0
            // 7" ends up as {26, 1}.
            path.push_back((int32) (uint32) std::strtoul(token.c_str(), nullptr, 16));
            pos = end;
        }

        // A 0 ends a path, so nothing after it can matter.
        for (size_t i = 0; i < path.size(); ++i)
            if (path[i] == 0)
                path.resize(i);

        // An empty path can't match a node, since getIdPath() holds at least the node's own id.
        if (!path.empty())
            exceptions.push_back(path);
    }
}

//==============================================================================
TreeViewNode::TreeViewNode(int id) : uid(id) {}

TreeViewNode::~TreeViewNode() { deleteAllSubNodes(); }

TreeView* TreeViewNode::getOwnerView() const
{
    for (const TreeViewNode* n = this; n != nullptr; n = n->parentNode)
        if (n->ownerView != nullptr)
            return n->ownerView;
    return nullptr;
}

// Siblings with the same id get the same path and therefore open and close together, so ids must
// differ among siblings.
std::vector<int32> TreeViewNode::getIdPath() const
{
    std::vector<int32> path;
    for (const TreeViewNode* n = this; n != nullptr; n = n->parentNode)
        path.push_back(n->uid);
    return path;
}

bool TreeViewNode::isOpen() const
{
    TreeView* view = getOwnerView();
    if (view == nullptr)
        return false;
    // A listed node is the opposite of the default: with a default of open, being listed means
    // closed.
    return view->openness.isListed(getIdPath()) != view->openness.defaultOpen;
}

void TreeViewNode::setOpen(bool shouldBeOpen, bool updateView)
{
    if (isOpen() == shouldBeOpen)
        return;

    // A node with nothing to show is not opened, which also keeps its path out of the state.
    if (shouldBeOpen && getNumSubItems() == 0)
        return;

    if (TreeView* view = getOwnerView())
    {
        // Listed means "differs from the default".
        view->openness.setListed(getIdPath(), shouldBeOpen != view->openness.defaultOpen);

        // This must follow setListed(), because recreateSubNodes() does nothing while isOpen() is
        // false. Closing keeps the sub-nodes, but row counting and lookup stop at a closed node,
        // and the next opening replaces them.
        if (shouldBeOpen)
            recreateSubNodes();

        clearRowCachesUpwards();

        if (updateView)
            view->refreshRows();
    }

    clearRowCachesUpwards();
}

void TreeViewNode::refresh()
{
    // A closed branch that has something to show is opened, and the opening
    // builds its sub-nodes afresh: there is nothing left to renew.
    if (!isOpen() && getNumSubItems() != 0)
    {
        setOpen(true, true);
        return;
    }

    // The row would otherwise keep its item component, as neither its node nor its row number need
    // have changed.
    itemComponentNeedsUpdate = true;
    recreateSubNodes();
    // recreateSubNodes() resets this node's count at most, but the ancestors' counts include it
    // too.
    clearRowCachesUpwards();

    if (TreeView* view = getOwnerView())
        view->refreshRows();
}

void TreeViewNode::recreateSubNodes()
{
    if (!isOpen())
        return;

    deleteAllSubNodes();

    // Going backwards and inserting at the front leaves the list in index order without a tail
    // pointer: items 2, 1, 0 are linked as 0, 1, 2.
    for (int i = getNumSubItems(); --i >= 0;)
    {
        if (TreeViewNode* sub = createSubItem(i))
        {
            // The parent must be set before the recursion, since the sub-node finds its id path
            // and the view through it. The recursion goes on through open nodes, so with a default
            // of open it builds the whole tree at once.
            sub->parentNode = this;
            sub->recreateSubNodes();
            sub->nextSibling = firstSubNode;
            firstSubNode = sub;
        }
    }

    numRowsCache = -1;
}

void TreeViewNode::deleteAllSubNodes()
{
    while (firstSubNode != nullptr)
    {
        TreeViewNode* n = firstSubNode;
        // The next pointer is read before the delete, which also destroys the sub-nodes below n.
        firstSubNode = n->nextSibling;
        delete n;
    }
}

void TreeViewNode::clearRowCachesUpwards()
{
    for (TreeViewNode* n = this; n != nullptr; n = n->parentNode)
        n->numRowsCache = -1;
}

void TreeViewNode::clearRowCachesDownwards()
{
    numRowsCache = -1;
    for (TreeViewNode* n = firstSubNode; n != nullptr; n = n->nextSibling)
        n->clearRowCachesDownwards();
}

int TreeViewNode::getNumRows()
{
    // A closed node takes one row whatever its cache holds. Open, with one closed sub-node and one
    // open one that has two leaves, it takes 1 + 1 + 3 = 5.
    if (!isOpen())
        return 1;

    if (numRowsCache < 0)
    {
        int rows = 1;
        for (TreeViewNode* n = firstSubNode; n != nullptr; n = n->nextSibling)
            rows += n->getNumRows();
        numRowsCache = rows;
    }

    return numRowsCache;
}

TreeViewNode* TreeViewNode::getNodeForRow(int index)
{
    if (index == 0)
        return this;

    if (index < 0 || !isOpen())
        return nullptr;

    int row = 1;
    for (TreeViewNode* n = firstSubNode; n != nullptr; n = n->nextSibling)
    {
        const int rows = n->getNumRows();
        // The index is made relative to the sub-node whose rows contain it. With sub-nodes of 1
        // and 3 rows, index 3 passes the first and becomes index 1 in the second.
        if (index < row + rows)
            return n->getNodeForRow(index - row);
        row += rows;
    }

    return nullptr;
}

TreeViewNode* TreeViewNode::getSubNode(int index) const
{
    if (index < 0)
        return nullptr;

    TreeViewNode* n = firstSubNode;
    for (; n != nullptr && index > 0; --index)
        n = n->nextSibling;
    return n;
}

int TreeViewNode::getDepth() const
{
    int depth = 0;
    for (const TreeViewNode* n = parentNode; n != nullptr; n = n->parentNode)
        ++depth;
    return depth;
}

} // namespace VOKA
