#include "library/graphics/Image.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/DragAndDropContainer.h"

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include "tests/library/gui/GuiTestFixture.h"

using namespace VOKA;

namespace
{
struct Container : public Component, public DragAndDropContainer
{
    Container() : Component("container") { setOpaque(true); }
    void paint(GraphicsContext& g) override { g.fillAll(Colour(0xffffffff)); }
};

struct Source : public Component
{
    Source() : Component("source") {}
    void paint(GraphicsContext& g) override { g.fillAll(Colour(0xff0000ff)); }
    void mouseDrag(const MouseEvent&) override
    {
        if (auto* c = DragAndDropContainer::findParentDragContainerFor(this))
            c->startDragging("thing", this);
    }
};

struct Target : public Component, public DragAndDropTarget
{
    explicit Target(const char* n, std::vector<std::string>& l) : Component(n), log(l) {}
    std::vector<std::string>& log;

    void add(const std::string& what) { log.push_back(std::string(getName().toCString()) + " " + what); }
    void itemDragEnter(const String& d, Component*, int, int) override { add(std::string("enter ") + d.toCString()); }
    void itemDragMove(const String&, Component*, int, int) override
    {
        if (log.empty() || log.back() != std::string(getName().toCString()) + " move")
            add("move");
    }
    void itemDragExit(const String&, Component*) override { add("exit"); }
    void itemDropped(const String&, Component*, int x, int y) override
    {
        add("dropped " + std::to_string(x) + "," + std::to_string(y));
    }
};

class DragAndDropTest : public guitest::GuiTest
{
protected:
    std::vector<std::string> log;
    Container container;
    Source source;
    Target outer { "outer", log }, inner { "inner", log };

    void SetUp() override
    {
        source.setBounds(10, 10, 40, 20);
        outer.setBounds(100, 100, 100, 100);
        inner.setBounds(20, 20, 40, 40);
        outer.addVisibleChild(&inner);
        container.addVisibleChild(&source);
        container.addVisibleChild(&outer);
        putOnDesktop(container, 0, 0, 300, 300);
    }
};
} // namespace

TEST_F(DragAndDropTest, EnterMoveDroppedThenExitOnTheInnermostTarget)
{
    EXPECT_EQ(String(container.getCurrentDragDescription()), String());
    input.press(source, 5, 5);
    input.dragTo(source, 8, 8);
    EXPECT_EQ(String(container.getCurrentDragDescription()), String("thing"));
    input.dragTo(source, 120, 120); // over inner (at 130,130 in container... inner spans 120..160)
    input.dragTo(source, 125, 125);
    input.release(source, 125, 125);
    EXPECT_EQ(container.getCurrentDragDescription().isEmpty(), false) << "deleted by its timer, not at once";
    input.wait(500);

    EXPECT_EQ(log,
              (std::vector<std::string> { "inner enter thing", "inner move", "inner dropped 15,15", "inner exit" }));
    EXPECT_TRUE(container.getCurrentDragDescription().isEmpty());
    EXPECT_EQ(container.getNumChildComponents(), 2);
}

TEST_F(DragAndDropTest, ReleaseOverNothingDropsNothingAndExits)
{
    input.press(source, 5, 5);
    input.dragTo(source, 8, 8);
    input.dragTo(source, 95, 95);   // outer only (outer starts at 100,100 in container)
    input.dragTo(source, 250, 250); // nothing
    input.dragTo(source, 95, 95);
    input.release(source, 250, 250);
    input.wait(500);
    EXPECT_EQ(log, (std::vector<std::string> { "outer enter thing", "outer move", "outer exit", "outer enter thing",
                                               "outer move", "outer exit" }));
}

TEST_F(DragAndDropTest, SecondDragIsRefusedAndImageFades)
{
    input.press(source, 0, 0);
    input.dragTo(source, 3, 3);
    ASSERT_TRUE(container.isDragAndDropActive());
    container.startDragging("other", &source, std::make_unique<Image>(4, 4, true));
    EXPECT_EQ(String(container.getCurrentDragDescription()), String("thing"));
    input.release(source, 3, 3);
    input.wait(500);
    EXPECT_FALSE(container.isDragAndDropActive());
}

TEST_F(DragAndDropTest, DragImageFadesAwayFromTheGrabPoint)
{
    container.setSize(600, 600);
    source.setBounds(0, 0, 300, 460);
    input.press(source, 0, 0);
    input.dragTo(source, 2, 2);
    ASSERT_TRUE(container.isDragAndDropActive());

    auto* imageComp = container.getChildComponent(container.getNumChildComponents() - 1);
    std::unique_ptr<Image> im(imageComp->createImageOfComponent());
    EXPECT_NEAR(im->getAlphaAt(100, 0), 153, 2); // within 150: 60 % of opaque
    EXPECT_NEAR(im->getAlphaAt(10, 140), 153, 2);
    EXPECT_EQ(im->getAlphaAt(299, 459), 0); // beyond 400: gone
    EXPECT_LT(im->getAlphaAt(0, 300), 100); // fading between

    input.release(source, 2, 2);
    input.wait(500);
}

//==============================================================================
// A drag's own calls rebuild the rows it runs over, and the rebuilt row often
// lands at the address of the one it replaced: a target replaced that way must
// hear nothing meant for its predecessor.
namespace
{
/** One slot of a row that rebuilds its target in the same storage. */
struct RebuiltSlot
{
    alignas(Target) unsigned char storage[sizeof(Target)];
    Target* target = nullptr;
    Component* parent = nullptr;
    std::vector<std::string>* log = nullptr;

    void make(const char* name)
    {
        target = new (storage) Target(name, *log);
        target->setBounds(100, 100, 100, 100);
        parent->addVisibleChild(target);
    }
    void rebuild(const char* name)
    {
        target->~Target();
        make(name);
    }
    ~RebuiltSlot()
    {
        if (target != nullptr)
            target->~Target();
    }
};

enum class RebuildAt
{
    drop,
    move
};

struct RebuildCase
{
    const char* name;
    RebuildAt when;
    std::vector<std::string> expected;
};

class DragOntoARebuildingTarget : public guitest::GuiTest, public ::testing::WithParamInterface<RebuildCase>
{
protected:
    std::vector<std::string> log;
    Container container;
    Source source;
    RebuiltSlot slot;

    void SetUp() override
    {
        source.setBounds(10, 10, 40, 20);
        container.addVisibleChild(&source);
        slot.parent = &container;
        slot.log = &log;
        slot.make("old");
        putOnDesktop(container, 0, 0, 300, 300);
    }
};
} // namespace

TEST_P(DragOntoARebuildingTarget, NothingReachesTheTargetThatTookItsAddress)
{
    const auto& c = GetParam();
    input.press(source, 5, 5);
    input.dragTo(source, 8, 8);
    input.dragTo(source, 120, 120);
    ASSERT_EQ(log, (std::vector<std::string> { "old enter thing", "old move" }));
    auto* const oldAddress = slot.target;

    if (c.when == RebuildAt::move)
    {
        slot.rebuild("new"); // as a row is rebuilt by a change the drag does not see
        ASSERT_EQ(slot.target, oldAddress) << "the fixture must reuse the address";
        input.dragTo(source, 125, 125);
        input.release(source, 125, 125);
    }
    else
    {
        input.release(source, 125, 125);
        slot.rebuild("new"); // as the drop's own change rebuilds the row on the next turn
        ASSERT_EQ(slot.target, oldAddress);
    }
    input.wait(500); // the image's timer ends the drag

    EXPECT_EQ(log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rebuilds, DragOntoARebuildingTarget,
    ::testing::Values(
        // The drop is delivered to the target under the mouse; its exit is owed
        // to the old one only, which has gone.
        RebuildCase { "AfterTheDrop", RebuildAt::drop, { "old enter thing", "old move", "old dropped 35,35" } },
        // The newcomer is a new target: it is entered, not moved over, and the
        // old one's exit never reaches it.
        RebuildCase {
            "DuringTheDrag",
            RebuildAt::move,
            { "old enter thing", "old move", "new enter thing", "new move", "new dropped 35,35", "new exit" } }),
    [](const ::testing::TestParamInfo<RebuildCase>& info) { return std::string(info.param.name); });

//==============================================================================
// A target whose drop runs a loop of its own (a menu, a chooser, a dialogue)
// reads what it was handed once the loop is over. Inside that loop the drag
// image's timer keeps ticking with no button down, and the window holding the
// drag may go.
namespace
{
enum class DuringTheDrop
{
    timerTicks,
    containerDeleted
};

struct LoopCase
{
    const char* name;
    DuringTheDrop what;
    std::vector<std::string> expected;
};

struct LoopingTarget : public Component, public DragAndDropTarget
{
    LoopingTarget(std::vector<std::string>& l, std::function<void()> loop)
        : Component("looper"), log(l), runLoop(std::move(loop))
    {}
    std::vector<std::string>& log;
    std::function<void()> runLoop;

    void itemDragEnter(const String& d, Component*, int, int) override
    {
        log.push_back(std::string("enter ") + d.toCString());
    }
    void itemDragExit(const String&, Component*) override { log.push_back("exit"); }
    void itemDropped(const String& d, Component* source, int, int) override
    {
        const ComponentHandle<> sourceAlive(source);
        runLoop();
        log.push_back(std::string("dropped ") + d.toCString() + " from "
                      + (sourceAlive ? source->getName().toCString() : "nothing"));
    }
};

class DropThatRunsALoop : public guitest::GuiTest, public ::testing::WithParamInterface<LoopCase>
{
protected:
    std::vector<std::string> log;
    std::unique_ptr<Container> container = std::make_unique<Container>();
    Source source;
    LoopingTarget target { log, [this] { duringTheLoop(); } };

    void SetUp() override
    {
        source.setBounds(10, 10, 40, 20);
        target.setBounds(100, 100, 100, 100);
        container->addVisibleChild(&source);
        container->addVisibleChild(&target);
        putOnDesktop(*container, 0, 0, 300, 300);
    }

    void duringTheLoop()
    {
        EXPECT_TRUE(runInsideAModalLoop([this] {
            pump.advance(1000); // many of the image's ticks, no button down
            if (GetParam().what == DuringTheDrop::containerDeleted)
                container.reset();
        }));
    }
};
} // namespace

TEST_P(DropThatRunsALoop, TheTargetStillReadsWhatItWasHanded)
{
    input.press(source, 5, 5);
    input.dragTo(source, 8, 8);
    input.dragTo(source, 120, 120);
    input.dragTo(source, 125, 125);
    input.release(source, 125, 125);
    input.wait(500);

    EXPECT_EQ(log, GetParam().expected);
    if (container != nullptr)
    {
        EXPECT_FALSE(container->isDragAndDropActive()) << "the drag ends once the drop has returned";
        EXPECT_EQ(container->getNumChildComponents(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loops, DropThatRunsALoop,
    ::testing::Values(
        // the image waits for the drop, then ends the drag as usual
        LoopCase { "TimerTicks", DuringTheDrop::timerTicks, { "enter thing", "dropped thing from source", "exit" } },
        LoopCase { "ContainerDeleted",
                   DuringTheDrop::containerDeleted,
                   { "enter thing", "exit", "dropped thing from source" } }),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });
