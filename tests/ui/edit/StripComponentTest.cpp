#include "tests/support/ScriptedPopupMenus.h"
#include "tests/ui/edit/TimeLineFixture.h"

#include "ui/edit/StripComponent.h"

using namespace VOKA;
using timeline::TimeLineTest;

namespace
{
/** Counts what the strip is told when its clip leaves the holder's track. */
class ProbeStrip final : public StripComponent
{
public:
    using StripComponent::StripComponent;
    int timesLeft = 0;
    void clipLeftTrack() override { ++timesLeft; }
};
} // namespace

class StripTest : public TimeLineTest
{
protected:
    Clip *a = nullptr, *b = nullptr, *c = nullptr;

    void SetUp() override
    {
        makeTimeLine("<EDIT><TRACK/><TRACK/></EDIT>");
        // MIDI clips show the plain strip
        a = edittest::addClip(track(0), 2.0, 6.0, "midi");
        b = edittest::addClip(track(0), 12.0, 6.0, "midi");
        c = edittest::addClip(track(0), 22.0, 6.0, "midi");
        edit->setTrackHeight(0, 60);
        settle();
    }

    StripManager& manager() { return *StripManager::getInstance(); }
    StripComponent& stripOf(Clip* clip) { return *manager().getStripFor(clip); }
    bool exists(StripComponent* s) { return manager().getStrips().contains(s); }
};

TEST_F(StripTest, AStripIsReusedUntilATickFindsItWithoutAParent)
{
    StripComponent* s = &stripOf(a);
    ASSERT_EQ(s->getParentComponent(), &clipArea(0));
    EXPECT_TRUE(s->isShownByHolder());
    EXPECT_EQ(s->getX(), clipArea(0).timeToX(2.0));

    // too low for strips: the holder lets go of them, the manager keeps them
    edit->setTrackHeight(0, 12);
    settle();
    EXPECT_EQ(s->getParentComponent(), nullptr);
    EXPECT_EQ(manager().getStripFor(a), s);

    // the look-up starts the pruning 1000 ms away
    pump.advance(980);
    EXPECT_TRUE(exists(s));
    pump.advance(40);
    EXPECT_FALSE(exists(s));

    // while strips remain the ticks come every 3000 ms; none once empty
    edit->setTrackHeight(0, 60);
    settle();
    ASSERT_TRUE(manager().isTimerRunning());
    pump.advance(1010);
    EXPECT_EQ(manager().getTimerInterval(), 3000);
    edit->setTrackHeight(0, 12);
    settle();
    pump.advance(3010);
    EXPECT_FALSE(manager().isTimerRunning());
    EXPECT_TRUE(manager().getStrips().isEmpty());
    stripOf(b);
    EXPECT_EQ(manager().getTimerInterval(), 1000);
}

TEST_F(StripTest, APressSelectsAtOnceAndAClickNarrowsOnRelease)
{
    auto& sa = stripOf(a);
    input.press(sa, 10, 30);
    EXPECT_TRUE(window.isSelected(a));
    input.release(sa, 10, 30);

    for (auto* clip : { a, b, c })
        window.select(clip, true);

    // a drag over a selected clip keeps all three
    auto& sb = stripOf(b);
    input.press(sb, 10, 30);
    input.dragTo(sb, 40, 30);
    input.release(sb, 40, 30);
    settle();
    EXPECT_EQ(window.getNumSelected(), 3);

    // a click narrows the selection to that clip when the button comes up
    input.press(sb, 10, 30);
    EXPECT_EQ(window.getNumSelected(), 3);
    input.release(sb, 11, 31);
    EXPECT_EQ(window.getNumSelected(), 1);
    EXPECT_TRUE(window.isSelected(b));
}

TEST_F(StripTest, APopupClickShowsTheSelectionsMenuOnRelease)
{
    window.select(a, false);
    testsupport::ScriptedPopupMenus menus;
    menus.dismiss();
    auto& sa = stripOf(a);
    input.setModifiers(ModifierKeys::ctrlModifier);
    input.press(sa, 10, 30);
    EXPECT_EQ(menus.numShown(), 0);
    input.release(sa, 10, 30);
    input.setModifiers(0);
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_NE(menus.last().findText("copy"), nullptr);
    EXPECT_TRUE(window.isSelected(a));
}

TEST_F(StripTest, WithAltEverythingGoesToTheLasso)
{
    auto& sa = stripOf(a);
    auto& sc = stripOf(c);
    input.setModifiers(ModifierKeys::altModifier);
    input.press(sa, 5, 10);
    EXPECT_TRUE(holder().isLassoActive());
    EXPECT_EQ(window.getNumSelected(), 0) << "the strip selects nothing itself";
    input.dragTo(sc, 20, 40);
    input.release(sc, 20, 40);
    input.setModifiers(0);
    EXPECT_FALSE(holder().isLassoActive());
    EXPECT_TRUE(window.isSelected(a));
    EXPECT_TRUE(window.isSelected(b));
    EXPECT_TRUE(window.isSelected(c));
}

TEST_F(StripTest, AClipMovedToAnotherTrackTellsItsOldStrip)
{
    ProbeStrip probe(*a);
    clipArea(0).addChildComponent(&probe);
    probe.setShownByHolder(true);
    probe.selectedObjectChanged();
    EXPECT_EQ(probe.timesLeft, 0);

    a->moveToTrack(1, false);
    probe.selectedObjectChanged();
    EXPECT_EQ(probe.timesLeft, 1);
    clipArea(0).removeChildComponent(&probe);
}

TEST_F(StripTest, ShuttingTheManagerDownWhileStripsShowLeavesNothingBehind)
{
    ASSERT_NE(stripOf(a).getParentComponent(), nullptr);
    const int childrenBefore = clipArea(0).getNumChildComponents();
    delete StripManager::getInstance();
    EXPECT_EQ(StripManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ(clipArea(0).getNumChildComponents(), childrenBefore - 3);

    // the holders carry on with strips from a new manager
    clipArea(0).updateStrips(false);
    strip->repaint();
    settle();
    EXPECT_EQ(stripOf(a).getParentComponent(), &clipArea(0));
}

TEST_F(StripTest, StripsOffScreenAreKeptWhileAModalLoopRunsAndDeletedOnceItEnds)
{
    // A menu of the strip itself may be running the loop.
    const ComponentHandle<StripComponent> s(&stripOf(a));
    ASSERT_TRUE(runInsideAModalLoop([&] {
        edit->setTrackHeight(0, 12);
        settle();
        EXPECT_EQ(s->getParentComponent(), nullptr);
        pump.advance(4000); // the first tick and the one after it
        EXPECT_TRUE(s.isAlive());
    }));
    EXPECT_TRUE(s.isAlive());

    pump.advance(300);
    EXPECT_FALSE(s.isAlive());
    EXPECT_FALSE(manager().isTimerRunning());
}
