/*
 * Checks the layout of a tabbed component, how it switches pages, and who owns tabs and content.
 * The fixture builds three tabs of equal size with one page each and leaves no tab selected.
 * Selecting a tab calls currentTabChanged in Pages, which logs the call, hides the other pages and
 * hands the chosen one to setContentComponent. That call detaches the previous page, so Pages
 * keeps pointers to its pages and deletes the ones not on show.
 */
#include "tests/library/gui/GuiTestFixture.h"

#include "library/gui/TabbedComponent.h"

#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using guitest::GuiTest;

namespace
{

/** Shows one page per tab; the pages it does not show are hidden. */
class Pages : public TabbedComponent
{
public:
    Pages() : TabbedComponent("pages") {}
    // Pages not on show have no parent that would delete them. The one on show is still the base
    // class's content and is left to it; deleting it here too would free it twice.
    ~Pages() override
    {
        for (Component* p : pages)
            if (p != getContentComponent())
                delete p;
    }

    std::vector<Component*> pages;
    std::vector<std::string> log;

    void currentTabChanged(int index, bool wasAlreadyCurrent, const ModifierKeys&) override
    {
        log.push_back(std::to_string(index) + (wasAlreadyCurrent ? " again" : ""));
        for (size_t i = 0; i < pages.size(); ++i)
            pages[i]->setVisible((int) i == index);
        // The index is checked because a tab may have no page, as with the extra tab one test
        // adds. The returned old page can be dropped, since the list still holds it.
        if (index >= 0 && index < (int) pages.size())
            setContentComponent(pages[(size_t) index]);
    }
};

class TabbedComponentTest : public GuiTest
{
protected:
    Component window;
    Pages* tabs = new Pages();

    void SetUp() override
    {
        window.addVisibleChild(tabs);
        tabs->setBounds(0, 0, 400, 300);
        for (const char* name : { "one", "two", "three" })
        {
            auto* tab = new TabbedComponentBasicTab(name);
            tab->setSize(80, 10);
            tabs->addTab(-1, tab);
            tabs->pages.push_back(new Component(name));
        }
        putOnDesktop(window, 0, 0, 420, 320);
    }

    void TearDown() override { window.deleteAllChildren(); }
};

} // namespace

// Neighbouring tabs overlap by 4 pixels: 80 - 4 = 76, then 152. The content sits 8 pixels inside
// the 400 x 300 component below the 25 pixel tab row, which gives 25 + 8 = 33 for the top, 400 -
// 16 = 384 for the width and 300 - 33 - 8 = 259 for the height.
TEST_F(TabbedComponentTest, TabsOverlapAlongTheRow)
{
    EXPECT_EQ(0, tabs->getTab(0)->getX());
    EXPECT_EQ(76, tabs->getTab(1)->getX());
    EXPECT_EQ(152, tabs->getTab(2)->getX());
    EXPECT_EQ(25 + 7, tabs->getTab(0)->getHeight());
    EXPECT_FALSE(tabs->getScrollBar()->isVisible());
    EXPECT_EQ(Rectangle(8, 33, 384, 259), tabs->getContentArea());

    auto* first = new TabbedComponentBasicTab("zero");
    first->setSize(50, 10);
    tabs->addTab(0, first);
    EXPECT_EQ(46, tabs->getTab(1)->getX());
}

TEST_F(TabbedComponentTest, ClickingATabShowsItsPageAndHidesTheOthers)
{
    input.click(*tabs->getTab(1), 40, 10);
    EXPECT_EQ(1, tabs->getCurrentTabIndex());
    EXPECT_EQ(tabs->pages[1], tabs->getContentComponent());
    EXPECT_TRUE(tabs->pages[1]->isVisible());
    EXPECT_FALSE(tabs->pages[0]->isVisible());
    EXPECT_FALSE(tabs->pages[2]->isVisible());
    EXPECT_EQ(tabs->getContentArea(), tabs->pages[1]->getBounds());

    input.click(*tabs->getTab(2), 40, 10);
    EXPECT_EQ(tabs->pages[2], tabs->getContentComponent());
    EXPECT_FALSE(tabs->pages[1]->isVisible());
    EXPECT_EQ(nullptr, tabs->pages[1]->getParentComponent());

    // Choosing the current tab again still calls currentTabChanged, with the flag set. The log
    // starts with the first click, so adding tabs in SetUp made no such call.
    tabs->setCurrentTabIndex(2);
    EXPECT_EQ((std::vector<std::string> { "1", "2", "2 again" }), tabs->log);
}

TEST_F(TabbedComponentTest, OutlineJoinsTheCurrentTab)
{
    float x, y, w, h;
    tabs->getOutlinePath().getBounds(x, y, w, h);
    EXPECT_NEAR(25.0f + 1.25f, y, 0.01f); // no tab: a plain rectangle around the content

    tabs->setCurrentTabIndex(1);
    tabs->getOutlinePath().getBounds(x, y, w, h);
    EXPECT_NEAR(1.25f, y, 0.01f); // reaches up into the selected tab
}

TEST_F(TabbedComponentTest, LeftOrientationPutsTheScrollBarAtTheFarLeft)
{
    // With an overlap of 4 the tabs need 120 + 116 + 116 = 352 pixels, more than the height of
    // 300, so the scroll bar appears. It pushes the tabs and the content 18 pixels to the right.
    for (int i = 0; i < tabs->getNumTabs(); ++i)
        tabs->getTab(i)->setSize(10, 120); // 3 tabs, too tall for 300
    tabs->setOrientation(TabbedComponent::left, 25, 4, 4);
    tabs->updateTabs();
    ScrollBar& bar = *tabs->getScrollBar();
    EXPECT_TRUE(bar.isVerticalBar());
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(0, bar.getX());
    EXPECT_EQ(18, bar.getWidth());
    EXPECT_EQ(18, tabs->getTabHolder()->getX());
    EXPECT_EQ(25 + 18 + 8, tabs->getContentArea().getX());
    EXPECT_EQ(116, tabs->getTab(1)->getY());
}

TEST_F(TabbedComponentTest, RemovingTabsDeletesThemAndContentIsHandedBack)
{
    Component* tab = tabs->getTab(0);
    tabs->removeTab(0);
    EXPECT_FALSE(Component::isValidComponent(tab));
    EXPECT_EQ(2, tabs->getNumTabs());
    EXPECT_EQ(0, tabs->getTab(0)->getX());
    tabs->removeTab(7); // nothing there

    auto* content = new Component("content");
    // No tab was selected, so there is no earlier content to return. The next call hands the
    // component back without a parent, and the caller must delete it, hence the unique_ptr.
    EXPECT_EQ(nullptr, tabs->setContentComponent(content));
    std::unique_ptr<Component> old(tabs->setContentComponent(nullptr));
    EXPECT_EQ(content, old.get());
    EXPECT_EQ(nullptr, old->getParentComponent());

    tabs->clearTabs();
    EXPECT_EQ(0, tabs->getNumTabs());
}
