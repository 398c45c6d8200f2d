#include "library/gui/Desktop.h"
#include "library/gui/ViewportContainer.h"
#include "tests/support/MessagePump.h"
#include "ui/ComponentBag.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VOKA;

namespace
{
/** A row that takes the offered width and a fixed height, and remembers what it was offered. */
class SelfSizing : public Component, public ComponentBagComponent
{
public:
    explicit SelfSizing(int h) : height(h) {}
    void resizeForBag(int availableWidth, int maximumHeight) override
    {
        offers.push_back({ availableWidth, maximumHeight });
        setSize(availableWidth, height);
    }
    int height;
    std::vector<std::pair<int, int>> offers;
};

struct ComponentBagTest : public ::testing::Test
{
    testsupport::MessagePump pump;
    ViewportContainer view;
    ComponentBag* bag = new ComponentBag();

    ComponentBagTest()
    {
        view.setBounds(0, 0, 300, 200);
        view.setViewedComponent(bag);
    }

    Component* addPlain(int x, int y, int w, int h)
    {
        auto* c = new Component("plain");
        c->setBounds(x, y, w, h);
        bag->addVisibleChild(c);
        return c;
    }
};
} // namespace

TEST_F(ComponentBagTest, AnEmptyBagLaysOutToNothing)
{
    EXPECT_EQ(bag->getAvailableWidth(), Desktop::getInstance().getMainMonitorArea().getWidth());
    bag->setSize(50, 60);
    bag->setAvailableWidth(120);
    EXPECT_TRUE(bag->isUpdatePending());
    pump.dispatchPending();
    EXPECT_EQ(bag->getWidth(), 0);
    EXPECT_EQ(bag->getHeight(), 0);
    EXPECT_EQ(bag->getContentHeight(), 0);
}

TEST_F(ComponentBagTest, ChildrenStackInChildOrderWithoutGaps)
{
    // scattered positions, and a plain child wider than the offered width
    auto* a = addPlain(40, 500, 90, 25);
    auto* b = new SelfSizing(18);
    b->setBounds(7, 3, 10, 10);
    bag->addVisibleChild(b);
    auto* c = addPlain(0, 0, 400, 30);
    bag->setAvailableWidth(250);
    pump.dispatchPending();

    EXPECT_EQ(a->getBounds(), Rectangle(0, 0, 90, 25)) << "a plain child keeps its size";
    EXPECT_EQ(b->getBounds(), Rectangle(0, 25, 250, 18));
    EXPECT_EQ(c->getBounds(), Rectangle(0, 43, 400, 30));
    ASSERT_FALSE(b->offers.empty());
    EXPECT_EQ(b->offers.back(), std::make_pair(250, 2048));
    EXPECT_EQ(bag->getBounds().getWidth(), 400);
    EXPECT_EQ(bag->getHeight(), 73);
    EXPECT_EQ(bag->getContentWidth(), 400);
    EXPECT_EQ(bag->getContentHeight(), 73);

    // a removed child closes up the stack
    bag->removeChildComponent(b);
    delete b;
    pump.dispatchPending();
    EXPECT_EQ(c->getY(), 25);
    EXPECT_EQ(bag->getHeight(), 55);
}

TEST_F(ComponentBagTest, LayoutIsPostedOnceAndSettles)
{
    auto* row = new SelfSizing(18);
    bag->addVisibleChild(row);
    addPlain(0, 0, 20, 20);
    bag->addVisibleChild(new SelfSizing(18));
    EXPECT_TRUE(row->offers.empty()) << "nothing is laid out before the update arrives";
    pump.dispatchPending();
    // the pass after the first one's own moves finds nothing to move
    EXPECT_FALSE(bag->isUpdatePending());
    const size_t offersSoFar = row->offers.size();
    EXPECT_LE(offersSoFar, 2u);

    // the same width again posts nothing
    bag->setAvailableWidth(bag->getAvailableWidth());
    EXPECT_FALSE(bag->isUpdatePending());
    pump.dispatchPending();
    EXPECT_EQ(row->offers.size(), offersSoFar);

    // a child resized by someone else is put back in line
    row->setSize(row->getWidth(), 40);
    EXPECT_TRUE(bag->isUpdatePending());
    pump.dispatchPending();
    EXPECT_EQ(row->getHeight(), 18);
    EXPECT_FALSE(bag->isUpdatePending());
}
