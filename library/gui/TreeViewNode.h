#pragma once

#include "library/core/Types.h"

#include <vector>

namespace VOKA
{

class Component;
class TreeView;
class XmlElement;

/** Which nodes of a tree are open: a default, and the id paths of the nodes
    that differ from it. A path holds the node's id, then its ancestors' ids up
    to the root's, then 0 (so 0 is never a node id). */
class TreeOpennessState
{
public:
    explicit TreeOpennessState(bool defaultOpen = false) : defaultOpen(defaultOpen) {}

    bool defaultOpen;
    std::vector<std::vector<int32>> exceptions; // without the terminating 0

    bool isListed(const std::vector<int32>& path) const;
    void setListed(const std::vector<int32>& path, bool shouldBeListed);

    /** A new "TREEOPENNESS" element; the caller owns it. */
    XmlElement* createXml() const;
    /** Empties the state, then reads it; null or another tag leaves it empty. */
    void restoreFromXml(const XmlElement* xml);
};

/** One node of a TreeView. A node makes its sub-nodes only while open, from
    getNumSubItems() and createSubItem(). */
class TreeViewNode
{
public:
    explicit TreeViewNode(int uid);
    virtual ~TreeViewNode();

    TreeViewNode(const TreeViewNode&) = delete;
    TreeViewNode& operator=(const TreeViewNode&) = delete;

    /** The component shown in the node's row, at most this size; the row owns it. */
    virtual Component* createItemComponent(int width, int height) = 0;
    virtual int getNumSubItems() = 0;
    /** A new sub-node, or null to leave this index out. */
    virtual TreeViewNode* createSubItem(int index) = 0;

    bool isOpen() const;
    void setOpen(bool shouldBeOpen, bool updateView);
    void refresh();

    int getNumRows();
    TreeViewNode* getNodeForRow(int index);
    TreeViewNode* getSubNode(int index) const;
    int getDepth() const;

    int getUid() const noexcept { return uid; }
    TreeViewNode* getParentNode() const noexcept { return parentNode; }
    TreeViewNode* getNextSibling() const noexcept { return nextSibling; }
    TreeViewNode* getFirstSubNode() const noexcept { return firstSubNode; }
    TreeView* getOwnerView() const;

    bool itemComponentNeedsUpdate = true;

private:
    friend class TreeView;

    TreeView* ownerView = nullptr;
    TreeViewNode* firstSubNode = nullptr;
    TreeViewNode* nextSibling = nullptr;
    TreeViewNode* parentNode = nullptr;
    int32 uid;
    int32 numRowsCache = -1;

    std::vector<int32> getIdPath() const;
    void recreateSubNodes();
    void deleteAllSubNodes();
    void clearRowCachesUpwards();
    void clearRowCachesDownwards();
};

} // namespace VOKA
