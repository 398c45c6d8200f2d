/*
 * Exercises popup menus in two ways: some tests build a menu window with createMenuWindow() and
 * inspect its children and position, others run showAt() and act on the menu while it is open.
 * showAt() holds its caller until the menu closes, so showWith() first queues a Script message,
 * and the menu's modal loop then runs the steps one by one. The steps find the current window
 * through openMenu() and click, hover or press keys, and the value showAt() returns tells which
 * item was chosen, with 0 for none. A final step dismisses whatever is still open with -99.
 */
#include "tests/library/gui/GuiTestFixture.h"

#include "library/core/Message.h"
#include "library/core/MessageListener.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "library/gui/KeyPress.h"
#include "library/gui/PopupMenuWindow.h"
#include "library/gui/SimpleListBoxModel.h"
#include "library/gui/TreeView.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <utility>

using namespace VOKA;
using guitest::GuiTest;

namespace
{

/** Steps run one per message, so that they run inside a menu's modal loop. */
class Script : public MessageListener
{
public:
    std::vector<std::function<void()>> steps;
    std::vector<size_t> opensNestedLoop; // these steps need the next one queued first
    size_t next = 0;

    void start() { postMessage(new Message()); }

    void handleMessage(const Message&) override
    {
        // An ordinary last step still posts one message more, which ends up here and stops the
        // chain.
        if (next >= steps.size())
            return;

        // next moves on before the step runs, because a step that opens a nested loop re-enters
        // this method before it returns and must find the following step.
        const size_t index = next++;
        const bool nested = std::find(opensNestedLoop.begin(), opensNestedLoop.end(), index) != opensNestedLoop.end();
        // A nested step does not return until its loop ends, so the message for the next step has
        // to be waiting already; queued afterwards, it would leave that loop with no step to close
        // it. Ordinary steps post afterwards, so the next one sees their finished result.
        if (nested)
            postMessage(new Message());
        steps[index]();
        if (!nested)
            postMessage(new Message());
    }
};

// Reports a fixed ideal size and counts its own destruction through a pointer, so that a test can
// tell when the last reference has gone. The counter has to outlive the component.
struct Custom : public PopupMenuCustomComponent
{
    int w, h;
    int* deletions;
    Custom(int width, int height, int* counter) : w(width), h(height), deletions(counter) {}
    ~Custom() override { ++*deletions; }
    void getIdealSize(int& iw, int& ih) override
    {
        iw = w;
        ih = h;
    }
};

/** The open menu window at the top of the modal stack. */
PopupWindow* openMenu() { return dynamic_cast<PopupWindow*>(Component::getModalComponent()); }

// Searches the direct children only, so an item of a sub-menu is found by passing that sub-menu's
// window. Callers dereference the result at once, so the id must be present.
MenuItemComponent* itemWithId(PopupWindow* w, int id)
{
    for (int i = 0; i < w->getNumChildComponents(); ++i)
        if (auto* item = dynamic_cast<MenuItemComponent*>(w->getChildComponent(i)))
            if (item->itemId == id && !item->isSeparator)
                return item;
    return nullptr;
}

// Gives each test an owner window at 100, 100 whose child holds the keyboard focus before any menu
// opens, so a test can check that closing the menu hands the focus back.
class PopupMenuTest : public GuiTest
{
protected:
    Component window { "owner" };
    Component* focusable = new Component("focusable");
    Script script;

    void SetUp() override
    {
        focusable->setAcceptsKeyboardFocus(true);
        window.addVisibleChild(focusable);
        focusable->setBounds(10, 10, 50, 20);
        putOnDesktop(window, 100, 100, 300, 200);
        focusable->takeKeyboardFocus();
        input.moveTo(window, 100, 100);
    }

    void TearDown() override
    {
        window.deleteAllChildren();
        // One test sends the process to the background; this puts it back for whatever runs next.
        windows().setForegroundProcess(true);
    }

    static PopupMenu simpleMenu()
    {
        PopupMenu m;
        m.addItem(1, "One");
        m.addItem(2, "Two");
        m.addItem(3, "Disabled", false);
        m.addSeparator();
        m.addItem(4, "Four", true, true);
        return m;
    }

    /** Steps that always end the menu, so that a failing test cannot hang. */
    int showWith(PopupMenu& menu, std::vector<std::function<void()>> steps, std::vector<size_t> nested = {})
    {
        script.steps = std::move(steps);
        script.opensNestedLoop = std::move(nested);
        script.next = 0;
        // If a test's own steps fail to close the menu, this one ends it and showAt() returns -99,
        // which matches none of the expected results. When the menu has already gone, openMenu()
        // is null and nothing happens.
        script.steps.push_back([] {
            if (PopupWindow* w = openMenu())
                w->dismissAllMenus(-99);
        });
        script.start();
        return menu.showAt(input.screenX(window, 100), input.screenY(window, 100));
    }
};

std::vector<std::string> shownItems(PopupWindow* w)
{
    std::vector<std::string> out;
    for (int i = 0; i < w->getNumChildComponents(); ++i)
        if (auto* item = dynamic_cast<MenuItemComponent*>(w->getChildComponent(i)))
            out.push_back(item->isSeparator ? "--" : item->text.toCString());
    return out;
}

} // namespace

TEST_F(PopupMenuTest, SeparatorsCollapseAndNeverLeadOrTrail)
{
    PopupMenu m;
    m.addSeparator();
    m.addSeparator();
    m.addItem(1, "A");
    m.addSeparator();
    m.addSeparator();
    m.addItem(2, "B");
    m.addSeparator();
    EXPECT_EQ(2, m.getNumItems());

    std::unique_ptr<PopupWindow> w(m.createMenuWindow(false));
    ASSERT_NE(nullptr, w);
    // The two leading separators and the trailing one vanish, and the pair in the middle becomes
    // one.
    EXPECT_EQ((std::vector<std::string> { "A", "--", "B" }), shownItems(w.get()));
}

TEST_F(PopupMenuTest, NothingToShowReturnsAtOnce)
{
    PopupMenu onlySeparators;
    onlySeparators.addSeparator();
    onlySeparators.addSeparator();
    EXPECT_EQ(nullptr, onlySeparators.createMenuWindow(false));
    // No Script is queued here, so these calls must come back without entering a modal loop.
    EXPECT_EQ(0, onlySeparators.showAt(10, 10));
    EXPECT_EQ(0, PopupMenu().showAt(10, 10));
    EXPECT_EQ(nullptr, Component::getModalComponent());
}

TEST_F(PopupMenuTest, EmptySubMenuGivesADisabledItemThatStillCounts)
{
    PopupMenu empty, allSeparators, m;
    allSeparators.addSeparator();
    m.addSubMenu("Nothing", empty);
    m.addSubMenu("Lines", allSeparators);
    EXPECT_FALSE(m.getItem(0)->isActive);
    EXPECT_FALSE(m.getItem(1)->isActive);

    std::unique_ptr<PopupWindow> w(m.createMenuWindow(false));
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(2, w->getNumChildComponents());
    EXPECT_EQ(0, w->getNumSubWindows());
}

TEST_F(PopupMenuTest, CustomItemIsFreedOnceByTheLastMenu)
{
    int deletions = 0;
    auto* custom = new Custom(230, 24, &deletions);
    {
        auto* m1 = new PopupMenu();
        m1->addCustomItem(5, custom);
        PopupMenu m2(*m1);
        PopupMenu m3;
        m3 = m2;
        m3 = std::as_const(m3); // self-assignment changes nothing
        EXPECT_EQ(1, m3.getNumItems());
        // One reference each for m1, m2 and m3; the self-assignment must not add or drop one.
        // Deleting m1 and clearing m2 leaves m3 as the last menu holding it.
        EXPECT_EQ(3, custom->refCount);
        delete m1;
        EXPECT_EQ(0, deletions);
        m2.clear();
        EXPECT_EQ(0, deletions);

        // w is declared after m3, so it is destroyed first, and the component goes only when both
        // have gone at the end of the block.
        std::unique_ptr<PopupWindow> w(m3.createMenuWindow(false));
        EXPECT_EQ(custom->getParentComponent(), w->getChildComponent(0));
    }
    EXPECT_EQ(1, deletions);
}

TEST_F(PopupMenuTest, ItemHeightsAreClampedButWidthsAreNot)
{
    int deletions = 0;
    PopupMenu m;
    m.addCustomItem(1, new Custom(500, 3, &deletions));
    m.addCustomItem(2, new Custom(20, 400, &deletions));
    std::unique_ptr<PopupWindow> w(m.createMenuWindow(false));
    // Heights 3 and 400 are brought to the limits 8 and 256, while the width of 500 is kept and
    // the window adds 4 pixels to it.
    EXPECT_EQ(8, w->getChildComponent(0)->getHeight());
    EXPECT_EQ(256, w->getChildComponent(1)->getHeight());
    EXPECT_EQ(500, w->getChildComponent(0)->getWidth());
    EXPECT_EQ(504, w->getWidth());
}

TEST_F(PopupMenuTest, ShowReturnsTheClickedItemAndGivesTheFocusBack)
{
    PopupMenu m = simpleMenu();
    bool wasOpen = false;
    const int result = showWith(m, {
                                       [&] { wasOpen = openMenu() != nullptr; },
                                       [&] { input.click(*itemWithId(openMenu(), 2), 5, 5); },
                                   });
    EXPECT_TRUE(wasOpen);
    EXPECT_EQ(2, result);
    EXPECT_TRUE(focusable->hasKeyboardFocus());
}

TEST_F(PopupMenuTest, DisabledItemsAndSeparatorsChooseNothing)
{
    PopupMenu m = simpleMenu();
    int stillOpen = 0;
    const int result = showWith(m, {
                                       [&] { input.click(*itemWithId(openMenu(), 3), 5, 5); },
                                       [&] { stillOpen += openMenu() != nullptr; },
                                       [&] { input.click(*itemWithId(openMenu(), 4), 5, 5); },
                                   });
    EXPECT_EQ(1, stillOpen);
    EXPECT_EQ(4, result);
}

TEST_F(PopupMenuTest, EscapeReturnsZeroAndGivesTheFocusBack)
{
    PopupMenu m = simpleMenu();
    EXPECT_EQ(0, showWith(m, { [&] { input.keyPress(KeyPress::escapeKey); } }));
    EXPECT_TRUE(focusable->hasKeyboardFocus());
}

TEST_F(PopupMenuTest, ClickElsewhereReturnsZero)
{
    PopupMenu m = simpleMenu();
    EXPECT_EQ(0, showWith(m, { [&] { input.click(window, 5, 190); } }));
}

TEST_F(PopupMenuTest, SubMenuOpensOnHoverAndItsChoiceEndsTheWholeTree)
{
    PopupMenu sub;
    sub.addItem(21, "Deep one");
    sub.addItem(22, "Deep two");
    PopupMenu m = simpleMenu();
    m.addSubMenu("More", sub);

    int subWindowsOpen = 0;
    const int result =
        showWith(m,
                 {
                     [&] {
                         PopupWindow* top = openMenu();
                         for (int i = 0; i < top->getNumChildComponents(); ++i)
                             if (auto* item = dynamic_cast<MenuItemComponent*>(top->getChildComponent(i)))
                                 if (item->subMenuWindow != nullptr)
                                     input.moveTo(*item, 10, 5); // opens the sub-menu's nested loop
                     },
                     [&] { subWindowsOpen += openMenu() != nullptr && openMenu()->getOwner() != nullptr; },
                     [&] { input.click(*itemWithId(openMenu(), 22), 5, 5); },
                 },
                 { 0 });
    EXPECT_EQ(1, subWindowsOpen);
    EXPECT_EQ(22, result);
}

TEST_F(PopupMenuTest, LeavingTheForegroundClosesEveryMenu)
{
    PopupMenu m = simpleMenu();
    const int result = showWith(m, {
                                       [&] { windows().setForegroundProcess(false); },
                                       [&] { input.wait(50); },
                                   });
    // 0 rather than -99 shows that the menu closed by itself during the wait, before the final
    // step could dismiss it.
    EXPECT_EQ(0, result);
    EXPECT_TRUE(PopupMenu::menuWasHiddenBecauseOfAppChange);
}

TEST_F(PopupMenuTest, OpensAboveAndLeftInTheLowerRightQuarter)
{
    PopupMenu m = simpleMenu();
    std::unique_ptr<PopupWindow> w(m.createMenuWindow(false));
    // The arguments are left, right, top and bottom of a target area. In the lower right the
    // menu's right edge meets the target's left at 999 and its bottom edge meets the target's
    // bottom at 701; near the top left it starts at the target's right, 101, and its top, 99.
    w->calculateWindowPos(1000 - 1, 1000 + 1, 700 - 1, 700 + 1);
    EXPECT_EQ(999 - w->getWidth(), w->getX());
    EXPECT_EQ(701 - w->getHeight(), w->getY());

    w->calculateWindowPos(99, 101, 99, 101);
    EXPECT_EQ(101, w->getX());
    EXPECT_EQ(99, w->getY());
}

TEST_F(PopupMenuTest, TallMenusGrowColumnsUpToSeven)
{
    struct Case
    {
        int numItems;
        int expectedColumns;
        bool scrolls;
    };
    // At 15 pixels an item, 10 items take 150 pixels and 60 take 900, which is more than one
    // column of about 740 holds. 2000 items over seven columns still need about 286 rows, or 4290
    // pixels, so that menu scrolls.
    const Case cases[] = {
        { 10, 1, false },
        { 60, 2, false }, // 15-pixel items: about 50 fit in 740 pixels
        { 2000, 7, true },
    };

    for (const Case& c : cases)
    {
        PopupMenu m;
        for (int i = 1; i <= c.numItems; ++i)
            m.addItem(i, "x");
        std::unique_ptr<PopupWindow> w(m.createMenuWindow(false));
        EXPECT_EQ(c.expectedColumns, w->getNumColumns()) << c.numItems;
        EXPECT_EQ(c.scrolls, w->needsScrolling()) << c.numItems;
        EXPECT_LE(w->getHeight(), 800 - 60 + 4);
    }
}

namespace
{
struct Names : public SimpleListBoxModel
{
    int getNumRows() override { return 6; }
    void paintListBoxItem(int row, GraphicsContext& g, int w, int h, bool selected) override
    {
        if (selected)
            g.fillAll(Colour(0xFF9DB8E0u));
        g.setColour(Colour(0xFF000000u));
        g.drawText(String(("Track " + std::to_string(row + 1)).c_str()), 4, 0, w - 8, h,
                   Justification(Justification::centredLeft), true);
    }
};

// Builds a small tree on demand: nodes at depth 0 and 1 have two children, which makes seven
// nodes. Ids append a digit, so node 1 has children 11 and 12, and node 12 has 121 and 122.
struct Leaf : public TreeViewNode
{
    int depth;
    Leaf(int id, int d) : TreeViewNode(id), depth(d) {}
    Component* createItemComponent(int w, int h) override
    {
        auto* c = new Component(String(("Node " + std::to_string(getUid())).c_str()));
        c->setSize(w, h);
        return c;
    }
    int getNumSubItems() override { return depth < 2 ? 2 : 0; }
    TreeViewNode* createSubItem(int index) override { return new Leaf(getUid() * 10 + index + 1, depth + 1); }
};

// Draws the component at its screen position, so windows drawn one after another overlap as on the
// desktop; the caller has to go from back to front.
void drawWindowInto(GraphicsContext& g, Component& c)
{
    std::unique_ptr<Image> image(c.createImageOfComponent());
    if (image != nullptr)
        g.drawImageAt(image.get(), c.getScreenX(), c.getScreenY());
}
} // namespace

TEST_F(PopupMenuTest, PictureOfAMenuWithSubMenuNextToAListAndATree)
{
    Names names;
    auto* list = new SimpleListBox("list", &names);
    auto* tree = new TreeView("tree");
    Leaf root(1, 0);
    window.addVisibleChild(list);
    window.addVisibleChild(tree);
    list->setBounds(0, 40, 140, 160);
    tree->setBounds(150, 40, 150, 160);
    list->setRowHeight(20);
    tree->setRowHeight(20);
    tree->setDefaultOpenness(true);
    tree->setRootNode(&root);
    list->selectRow(2, false, true);
    tree->selectRow(3, false, true);

    PopupMenu sub;
    sub.addItem(21, "Deep one");
    sub.addItem(22, "Deep two", true, true);
    PopupMenu m = simpleMenu();
    m.addSubMenu("More", sub);

    std::string written, menuFaults, litItem;
    const int result =
        showWith(m,
                 {
                     [&] {
                         PopupWindow* top = openMenu();
                         for (int i = 0; i < top->getNumChildComponents(); ++i)
                             if (auto* item = dynamic_cast<MenuItemComponent*>(top->getChildComponent(i)))
                                 if (item->subMenuWindow != nullptr)
                                     input.moveTo(*item, 10, 5);
                     },
                     [&] {
                         PopupWindow* subWindow = openMenu();
                         // ASSERT_NE leaves only this lambda, so the remaining steps still run and
                         // close the menu.
                         ASSERT_NE(nullptr, subWindow);
                         Image screen(700, 500, false);
                         GraphicsContext g(screen);
                         g.fillAll(Colour(0xFFD0D0D0u));
                         drawWindowInto(g, window);
                         drawWindowInto(g, *subWindow->getOwner());
                         drawWindowInto(g, *subWindow);
                         written = testsupport::writeImageToPng(screen, "popup_menu_list_tree");
                         // both levels write their items; "More" is lit and "Deep two" ticked
                         for (PopupWindow* w : { subWindow->getOwner(), subWindow })
                         {
                             auto image = testsupport::paintComponent(*w);
                             menuFaults +=
                                 image == nullptr ? "not painted" : testsupport::checkMenuPicture(*image, *w, *w);
                         }
                         auto* lit = subWindow->getOwner()->getCurrentItem();
                         litItem = lit != nullptr ? lit->text.toCString() : "";
                     },
                     [&] { input.keyPress(KeyPress::escapeKey); },
                 },
                 { 0 });
    // One Escape in the sub-menu ends the whole tree; if the first menu stayed open, the final
    // step would make this -99.
    EXPECT_EQ(0, result);
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(menuFaults, "");
    EXPECT_EQ(litItem, "More");
    // Taking the tree out of window first keeps TearDown() from deleting it a second time.
    window.removeChildComponent(tree);
    delete tree; // before the root node it shows
}
