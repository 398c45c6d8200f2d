#include "tests/library/gui/GuiTestFixture.h"

#include "library/core/XmlElement.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/TreeView.h"

#include <algorithm>
#include <memory>
#include <string>

using namespace VOKA;
using guitest::GuiTest;

namespace
{

/** A node whose children are described by a string: each node "a(b,c(d))". */
struct Spec
{
    int id;
    std::vector<Spec> subs;
};

/** The ids of the nodes whose item components were made, in order, and how
    many nodes were made. */
std::vector<int> itemsMadeFor;
int nodesMade = 0;

class Node : public TreeViewNode
{
public:
    Node(const Spec& s) : TreeViewNode(s.id), spec(s) { ++nodesMade; }

    Component* createItemComponent(int width, int height) override
    {
        itemsMadeFor.push_back(spec.id);
        auto* c = new Component(String(std::to_string(spec.id).c_str()));
        c->setSize(width, height - 4);
        c->setReceivesMouseClicks(false); // clicks reach the row
        return c;
    }
    int getNumSubItems() override { return (int) spec.subs.size(); }
    TreeViewNode* createSubItem(int index) override
    {
        return spec.subs[(size_t) index].id == 99 ? nullptr : new Node(spec.subs[(size_t) index]);
    }

    Spec spec;
};

// root 0x7A: 0x1F2E (children -5, 12), 3 (child 0x7FFFFFFF), 99 (left out), 4 (no children)
const Spec treeSpec {
    0x7A, { { 0x1F2E, { { -5, {} }, { 12, {} } } }, { 3, { { 0x7FFFFFFF, {} } } }, { 99, {} }, { 4, {} } }
};

class TreeViewTest : public GuiTest
{
protected:
    Component window;
    TreeView* tree = new TreeView("tree");
    std::unique_ptr<Node> root = std::make_unique<Node>(treeSpec);

    void SetUp() override
    {
        window.addVisibleChild(tree);
        tree->setBounds(0, 0, 200, 200);
        tree->setRowHeight(20);
        putOnDesktop(window, 30, 30, 300, 300);
        tree->setRootNode(root.get());
    }

    void TearDown() override
    {
        window.deleteAllChildren();
        root.reset();
    }

    int idAt(int row)
    {
        TreeViewNode* n = tree->getNodeForRow(row);
        return n != nullptr ? n->getUid() : 0;
    }

    void key(int code) { tree->keyPressed(KeyPress(code, ModifierKeys())); }
};

} // namespace

TEST_F(TreeViewTest, RootStartsOpenWithItsSubNodesInOrder)
{
    EXPECT_TRUE(root->isOpen());
    EXPECT_EQ(4, tree->getNumRows()); // root + three (99 left out)
    EXPECT_EQ(0x7A, idAt(0));
    EXPECT_EQ(0x1F2E, idAt(1));
    EXPECT_EQ(3, idAt(2));
    EXPECT_EQ(4, idAt(3));
    EXPECT_EQ(0, idAt(4));

    Component* item = tree->getItemComponentForRow(1);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(String("7982"), item->getName()); // 0x1F2E
    EXPECT_EQ(40, item->getX());                // depth 1: two row heights in
    EXPECT_EQ(2, item->getY());
}

TEST_F(TreeViewTest, ReturnAndCursorKeysOpenCloseAndMove)
{
    key(KeyPress::returnKey); // nothing selected: nothing toggles
    EXPECT_EQ(4, tree->getNumRows());

    tree->selectRow(1, false, true);
    key(KeyPress::rightKey);
    EXPECT_EQ(6, tree->getNumRows());
    EXPECT_EQ(-5, idAt(2));
    EXPECT_EQ(12, idAt(3));

    key(KeyPress::downKey);
    EXPECT_EQ(2, tree->getSelectedRow(0));
    key(KeyPress::rightKey); // no sub-items: refused
    EXPECT_EQ(6, tree->getNumRows());

    key(KeyPress::upKey);
    key(KeyPress::returnKey);
    EXPECT_EQ(4, tree->getNumRows());
    key(KeyPress::returnKey);
    EXPECT_EQ(6, tree->getNumRows());
    key(KeyPress::leftKey);
    EXPECT_EQ(4, tree->getNumRows());
}

TEST_F(TreeViewTest, OpenessIsStoredAsExceptionsToTheDefault)
{
    std::unique_ptr<XmlElement> xml(tree->getOpennessState());
    EXPECT_EQ(1, xml->countChildren()); // the root

    TreeViewNode* a = tree->getNodeForRow(1);
    a->setOpen(true, true);
    xml.reset(tree->getOpennessState());
    ASSERT_EQ(2, xml->countChildren());
    EXPECT_EQ(String("1f2e 7a"), xml->getChild(1)->getAttribute("ids"));
    EXPECT_EQ(String("0"), xml->getAttribute("defaultOpen"));

    a->setOpen(false, true);
    xml.reset(tree->getOpennessState());
    EXPECT_EQ(1, xml->countChildren());

    tree->setDefaultOpenness(true);
    EXPECT_EQ(7, tree->getNumRows()); // everything open
    tree->getNodeForRow(1)->setOpen(false, true);
    xml.reset(tree->getOpennessState());
    ASSERT_EQ(1, xml->countChildren());
    EXPECT_EQ(String("1"), xml->getAttribute("defaultOpen"));
    EXPECT_EQ(String("1f2e 7a"), xml->getChild(0)->getAttribute("ids"));
    EXPECT_EQ(5, tree->getNumRows());
}

TEST_F(TreeViewTest, OpennessRoundTripsThroughXmlWithLargeAndNegativeIds)
{
    // Open 0x1F2E and 3; then make -5 and 0x7FFFFFFF exceptions in a default-open tree.
    tree->getNodeForRow(1)->setOpen(true, true);
    tree->getNodeForRow(4)->setOpen(true, true);
    EXPECT_EQ(7, tree->getNumRows());
    std::unique_ptr<XmlElement> saved(tree->getOpennessState());

    tree->setDefaultOpenness(false);
    EXPECT_EQ(1, tree->getNumRows()); // even the root is closed now
    tree->restoreOpennessState(saved.get());
    EXPECT_EQ(7, tree->getNumRows());
    EXPECT_EQ(0x7FFFFFFF, idAt(5));

    XmlElement negative("TREEOPENNESS");
    negative.setAttribute("defaultOpen", " yes");
    auto* n = new XmlElement("NODE");
    n->setAttribute("ids", "fffffffb 1f2e 7a"); // -5, not a real branch: harmless
    negative.appendChild(n);
    auto* m = new XmlElement("NODE");
    m->setAttribute("ids", "3  7a");
    negative.appendChild(m);
    auto* empty = new XmlElement("NODE");
    empty->setAttribute("ids", " ");
    negative.appendChild(empty);
    negative.appendChild(new XmlElement("OTHER"));
    tree->restoreOpennessState(&negative);
    EXPECT_EQ(6, tree->getNumRows()); // everything open but 3

    std::unique_ptr<XmlElement> again(tree->getOpennessState());
    ASSERT_EQ(2, again->countChildren());
    EXPECT_EQ(String("fffffffb 1f2e 7a"), again->getChild(0)->getAttribute("ids"));
    EXPECT_EQ(String("3 7a"), again->getChild(1)->getAttribute("ids"));

    tree->restoreOpennessState(nullptr);
    EXPECT_EQ(1, tree->getNumRows());
    XmlElement wrong("SOMETHING");
    tree->restoreOpennessState(&wrong);
    EXPECT_EQ(1, tree->getNumRows());
}

TEST_F(TreeViewTest, ClosingAndReopeningKeepsTheSubTreeOpenness)
{
    TreeViewNode* a = tree->getNodeForRow(1);
    a->setOpen(true, true);
    // Give -5's parent's sibling 3 an open child path too.
    tree->getNodeForRow(4)->setOpen(true, true);
    root->setOpen(false, true);
    EXPECT_EQ(1, tree->getNumRows());
    root->setOpen(true, true);
    EXPECT_EQ(7, tree->getNumRows());
}

TEST_F(TreeViewTest, HiddenRootShowsItsChildrenAtDepthZero)
{
    tree->setRootShown(false);
    tree->refreshRows();
    EXPECT_EQ(3, tree->getNumRows());
    EXPECT_EQ(0x1F2E, idAt(0));
    auto* row0 = dynamic_cast<TreeListComponent*>(tree->getComponentForRowNumber(0));
    ASSERT_NE(nullptr, row0);
    EXPECT_EQ(0, row0->getDepth());
    EXPECT_EQ(20, tree->getItemComponentForRow(0)->getX());

    tree->selectRow(0, false, true);
    key(KeyPress::returnKey);
    EXPECT_TRUE(tree->getNodeForRow(0)->isOpen());
    EXPECT_EQ(5, tree->getNumRows());
}

TEST_F(TreeViewTest, BoxClicksToggleAtMostOnceIn250Ms)
{
    // Row 1 (0x1F2E) has its box in the column 20..40.
    input.click(*tree, 30, 30);
    EXPECT_TRUE(tree->getNodeForRow(1)->isOpen());
    input.wait(100);
    input.click(*tree, 30, 30);
    EXPECT_TRUE(tree->getNodeForRow(1)->isOpen());
    EXPECT_EQ(1, tree->getSelectedRow(0));
    input.wait(300);
    input.click(*tree, 30, 30);
    EXPECT_FALSE(tree->getNodeForRow(1)->isOpen());

    input.click(*tree, 100, 70); // on the item of row 3: selects it
    EXPECT_EQ(3, tree->getSelectedRow(0));
}

TEST_F(TreeViewTest, RefreshOpensAClosedBranchAndRenewsWhatAnOpenOrLeafNodeShows)
{
    const auto itemMadeFor = [](int id) {
        return std::find(itemsMadeFor.begin(), itemsMadeFor.end(), id) != itemsMadeFor.end();
    };

    // 0x1F2E is closed and has sub-items: a refresh opens it and does no
    // more, so its row keeps the item component it had.
    TreeViewNode* closed = tree->getNodeForRow(1);
    ASSERT_FALSE(closed->isOpen());
    itemsMadeFor.clear();
    closed->refresh();
    EXPECT_TRUE(closed->isOpen());
    EXPECT_EQ(6, tree->getNumRows());
    EXPECT_EQ(-5, idAt(2));
    EXPECT_EQ(12, idAt(3));
    EXPECT_FALSE(itemMadeFor(0x1F2E));

    // An open node stays open, its sub-nodes are made again and its row gets
    // a new item component; so does a node without sub-items, which stays
    // closed.
    struct Case
    {
        int row;
        int id;
        bool open;
    };
    for (const Case c : { Case { 1, 0x1F2E, true }, Case { 5, 4, false }, Case { 0, 0x7A, true } })
    {
        SCOPED_TRACE(c.row);
        TreeViewNode* node = tree->getNodeForRow(c.row);
        itemsMadeFor.clear();
        const int nodesBefore = nodesMade;
        node->refresh();
        EXPECT_EQ(c.open, node->isOpen());
        EXPECT_EQ(6, tree->getNumRows());
        EXPECT_TRUE(itemMadeFor(c.id));
        EXPECT_EQ(c.open, nodesMade > nodesBefore) << "an open node's sub-nodes are made again";
    }
    EXPECT_TRUE(tree->getNodeForRow(1)->isOpen()) << "the root's refresh keeps the openness state";
}
