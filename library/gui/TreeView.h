#pragma once

#include "library/gui/ListBox.h"
#include "library/gui/TreeViewNode.h"

namespace VOKA
{

class XmlElement;

/** A tree of TreeViewNodes shown as the rows of a list box. Which nodes are
    open is kept here, by id path, so that it outlives the nodes. */
class TreeView : public ListBox
{
public:
    explicit TreeView(const String& name);
    ~TreeView() override;

    /** Not owned. */
    void setRootNode(TreeViewNode* root);
    TreeViewNode* getRootNode() const noexcept { return rootNode; }
    void setRootShown(bool shouldBeShown) { rootShown = shouldBeShown; }
    bool isRootShown() const noexcept { return rootShown; }

    void setDefaultOpenness(bool defaultOpen);
    /** The caller owns the result. */
    XmlElement* getOpennessState() const;
    void restoreOpennessState(const XmlElement* xml);

    void refreshRows();
    TreeViewNode* getNodeForRow(int row);
    Component* getItemComponentForRow(int row) const;

    int getNumRows() override { return totalRows; }
    Component* createRowComponent() override;
    void updateRowComponent(Component* rowComponent, int row, bool isSelected) override;
    void keyPressed(const KeyPress& key) override;

private:
    friend class TreeViewNode;

    TreeViewNode* rootNode = nullptr;
    TreeOpennessState openness;
    int32 totalRows = 0;
    bool rootShown = true;

    void rebuildAfterOpennessChange();
};

/** One row of a tree view: connecting lines, the open/close box and the
    node's item component. */
class TreeListComponent : public Component
{
public:
    explicit TreeListComponent(TreeView& owner);
    ~TreeListComponent() override;

    void update(TreeView& owner, int row, bool isSelected, int depthOffset);

    TreeViewNode* getNode() const noexcept { return node; }
    int getRow() const noexcept { return row; }
    int getDepth() const noexcept { return depth; }

    void paint(GraphicsContext& g) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDoubleClick(const MouseEvent& e) override;
    void resized() override;

private:
    TreeView& owner;
    TreeViewNode* node = nullptr;
    int row = -1;
    int depth = 0;
    uint32 lastToggleTime = 0;
    bool isSelected = false;
};

} // namespace VOKA
