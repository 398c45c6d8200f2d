/*
 * Plays filters through audio nodes in 512-sample blocks and checks when an automation curve
 * changes a parameter's value and sound, and when the message thread hears of it. The fixture puts
 * a volume filter in a list, gives it a curve and starts the play head; a test then builds a node
 * and renders numbered blocks by time. The play head, record manager and transport are shared
 * singletons, so what a test changes there has to be put back. The last test leaves curves aside
 * and follows a filter used twice in one node build, from its copy to the rebuild that a change
 * asks for.
 */
#include "filters/FilterList.h"
#include "filters/VolumeAndPanFilter.h"
#include "misc/AppSettings.h"
#include "misc/Utilities.h"
#include "model/AutomationCurve.h"
#include "model/AutomationRecordManager.h"
#include "model/Edit.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <cmath>
#include <thread>

using namespace VOKA;
using namespace filtertest;

namespace
{
const double blockSeconds = 512 / 44100.0;

/** A volume filter whose curve drops from 0 dB to position 0.2 at 0.5 s,
    played through a node over a constant 1.0 source in 512-sample blocks. */
struct AutomationFixture : public ::testing::Test
{
    // Members are constructed in this order and destroyed in reverse, so the temporary home and
    // the pump exist before getInstance is called here and outlast the edit, the filters and the
    // node.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    PlayHead& playHead = *PlayHead::getInstance();
    AutomationRecordManager& manager = *AutomationRecordManager::getInstance();
    std::unique_ptr<Edit> edit = std::make_unique<Edit>(MediaObjectPtr());
    FilterList list;
    VOKA::ReferencePtr<VolumeAndPanFilter> volume { new VolumeAndPanFilter(false) };
    std::unique_ptr<AudioNode> node;
    // About 0.741, the fader position for 0 dB: at this position the source's 1.0 comes out as
    // 1.0.
    const float unity = std::exp(-0.3f);

    void SetUp() override
    {
        TransportControl::getInstance()->setEdit(edit.get());
        manager.setReadEnabled(true);
        list.insertFilter(volume.get(), -1);
        auto& curve = volume->getVolumeParameter()->getCurve();
        curve.addPoint(0.0, unity, nullptr);
        // Two points share the time 0.5: this one holds unity up to there and the next gives the
        // drop, so the curve steps instead of leading gradually down from 0.0 s.
        curve.addPoint(0.5, unity, nullptr);
        curve.addPoint(0.5, 0.2f, nullptr);
        // Drops any update still pending from the edits above, so that the pump does not deliver
        // it in the middle of a test.
        volume->cancelDeferredUpdate();
        playHead.play(0.0, 1000.0, false);
    }

    void TearDown() override
    {
        if (node != nullptr)
            node->releaseResources();
        node.reset();
        playHead.stop();
        playHead.setUserDragging(false);
        // The transport was given a plain pointer, so it is cleared while the edit still exists.
        TransportControl::getInstance()->setEdit(nullptr);
        removeAppSetting("usePDCForAutomation");
        pump.dispatchPending();
    }

    void build()
    {
        // Starts a new count of uses. Without it a second build in the same test would see the
        // volume filter as already used and play a copy of it.
        AudioFilter::beginAudioNodeBuild();
        node.reset(list.createAudioNodes(new ConstantNode(), false));
        node->prepareToPlay(0.0, 44100.0, 512);
    }

    /** Renders block k of the time line; answers its first and last left samples. */
    std::pair<float, float> block(int k)
    {
        SampleBuffer buffer(2, 512);
        // The end time is computed just as the next block's start is, so consecutive blocks meet
        // exactly and the play position never jumps.
        node->renderBlock(k * blockSeconds, (k + 1) * blockSeconds, &buffer, 0, 512, nullptr, 0.0, false);
        return { buffer.getReadPointer(0)[0], buffer.getReadPointer(0)[511] };
    }
};
} // namespace

TEST_F(AutomationFixture, ACurvePointTakesEffectInTheBlockAfterIt)
{
    build();
    // 0.5 / 0.01161 is 43.07, so k is 43; that block runs from about 0.4992 s to 0.5108 s.
    const int k = (int) (0.5 / blockSeconds); // the block holding the point
    for (int i = 0; i < k; ++i)
        block(i);
    EXPECT_FLOAT_EQ(block(k).second, 1.0f); // the point's own block is untouched
    // The parameter has already moved although the block still sounded at the old gain; the audio
    // follows as a ramp across block 44 and is level from block 45.
    EXPECT_FLOAT_EQ(volume->getVolumeSliderPos(), 0.2f);
    const float target = volumeFaderPositionToGain(0.2f);
    const auto ramp = block(k + 1);
    EXPECT_NEAR(ramp.first, 1.0f, 0.01f);
    EXPECT_NEAR(ramp.second, target, 0.01f);
    EXPECT_FLOAT_EQ(block(k + 2).first, target);
}

TEST_F(AutomationFixture, LatencyAfterTheFilterMovesTheChangesEarlierWhenCompensated)
{
    VOKA::ReferencePtr<TestFilter> late(new TestFilter(0.010));
    list.insertFilter(late.get(), -1);
    struct Case
    {
        const char* setting;
        double expected;
    } cases[] = { { "1", 0.49 }, { "0", 0.5 } };
    for (auto& c : cases)
    {
        setAppSetting("usePDCForAutomation", c.setting);
        // The times are worked out here, so the rebuild must follow the setting. The filter behind
        // adds 0.010 s of latency: compensated, the drop moves from 0.5 to 0.49 and the start from
        // 0 to -0.01. Three points give two changes, as the middle one only repeats the first
        // one's value at the time of the last.
        volume->rebuildTimedChanges();
        ASSERT_EQ(volume->getNumTimedChanges(), 2) << c.setting;
        EXPECT_NEAR(volume->getTimedChange(1).time, c.expected, 1e-9) << c.setting;
        EXPECT_NEAR(volume->getTimedChange(0).time, c.expected - 0.5, 1e-9) << c.setting;
    }
}

TEST_F(AutomationFixture, PlaybackOffDraggingStoppedAndUserChanges)
{
    edit->setCursorPosition(0.8, false); // past the drop
    struct Case
    {
        const char* name;
        bool reading, dragging, playing, userChanging;
        float expected;
    } cases[] = {
        { "automation playback off", false, false, true, false, 0.6f },
        { "play head dragged", true, true, true, false, 0.2f },
        { "transport stopped", true, false, false, false, 0.2f },
        { "user moving the control", true, false, true, true, 0.6f },
    };
    for (auto& c : cases)
    {
        build();
        manager.setReadEnabled(c.reading);
        playHead.setUserDragging(c.dragging);
        if (!c.playing)
            playHead.stop();
        // 0.6 is on neither side of the drop (0.741 and 0.2), so finding it after the blocks
        // proves that the curve was not applied.
        volume->getVolumeParameter()->setValue(0.6f, false);
        volume->getVolumeParameter()->setUserChanging(c.userChanging);
        for (int i = 40; i < 50; ++i) // across the drop at 0.5 s
            block(i);
        EXPECT_FLOAT_EQ(volume->getVolumeSliderPos(), c.expected) << c.name;

        // The parameter, manager and play head outlive the node, so each case restores them;
        // otherwise the next one would start stopped, dragged or with reading off.
        volume->getVolumeParameter()->setUserChanging(false);
        node->releaseResources();
        node.reset();
        manager.setReadEnabled(true);
        playHead.setUserDragging(false);
        playHead.play(0.0, 1000.0, false);
    }
}

TEST_F(AutomationFixture, AChangeOnARenderThreadReachesTheMessageThreadWithoutTouchingTheTimers)
{
    VOKA::ReferencePtr<TestFilter> f(new TestFilter());
    auto& curve = f->level->getCurve();
    curve.addPoint(0.0, 0.0f, nullptr);
    // 0.01 s falls inside the first block, which ends at 0.0116 s, so four blocks are enough to
    // carry the value to 1.0.
    curve.addPoint(0.01, 1.0f, nullptr);
    f->cancelDeferredUpdate();
    pump.advance(20);
    const int before = f->valuesChanged;

    AudioFilter::beginAudioNodeBuild();
    std::unique_ptr<AudioNode> n(f->createAudioNode(new ConstantNode(), false));
    n->prepareToPlay(0.0, 44100.0, 512);
    std::thread renderer([&] {
        SampleBuffer buffer(2, 512);
        for (int k = 0; k < 4; ++k)
            n->renderBlock(k * blockSeconds, (k + 1) * blockSeconds, &buffer, 0, 512, nullptr, 0.0, false);
    });
    // Joining first means that the checks below read the parameter after the renderer's last
    // write, with no race.
    renderer.join();
    EXPECT_FLOAT_EQ(f->level->getCurrentValue(), 1.0f);
    // The render thread only leaves the update pending; the count of changes seen rises when the
    // pump runs the message thread's work.
    EXPECT_TRUE(f->isDeferredUpdatePending());
    EXPECT_EQ(f->valuesChanged, before);

    pump.advance(10);
    EXPECT_FALSE(f->isDeferredUpdatePending());
    EXPECT_EQ(f->valuesChanged, before + 1);
    n->releaseResources();
}

TEST_F(AutomationFixture, ACopyForASecondUseFollowsItsSourceThroughOneRebuild)
{
    VOKA::ReferencePtr<TestFilter> f(new TestFilter());
    FilterList a, b;
    a.insertFilter(f.get(), -1);
    b.insertFilter(f.get(), -1);
    // One build spans both lists: the first use plays the filter itself, the second finds it taken
    // and gets a copy with the same id.
    AudioFilter::beginAudioNodeBuild();
    std::unique_ptr<AudioNode> first(a.createAudioNodes(new ConstantNode(), false));
    std::unique_ptr<AudioNode> second(b.createAudioNodes(new ConstantNode(), false));
    auto* copy = dynamic_cast<FilterAudioNode*>(second.get())->getFilter();
    EXPECT_NE(copy, f.get());
    EXPECT_EQ(copy->getFilterId(), f->getFilterId());
    EXPECT_EQ(copy->getSourceFilter(), f.get());
    EXPECT_EQ(f->getNumCopies(), 1);
    EXPECT_EQ(AudioFilter::findFilterWithId(f->getFilterId()), copy); // the newer is found first
    {
        // a third use in the same build gets a copy of its own
        std::unique_ptr<AudioNode> third(f->createAudioNode(new ConstantNode(), false));
        EXPECT_NE(dynamic_cast<FilterAudioNode*>(third.get())->getFilter(), copy);
        EXPECT_EQ(f->getNumCopies(), 2);
    }
    EXPECT_EQ(f->getNumCopies(), 1);

    // Each change restarts the wait: ten changes 100 ms apart ask for nothing in a whole second.
    // The last is 100 + 390 = 490 ms old at the second check and 510 ms old at the third, where
    // the single request has appeared.
    const int rebuilds = AudioFilter::getNumCopyRebuildsAsked();
    for (int i = 0; i < 10; ++i)
    {
        f->changed();
        pump.advance(100);
    }
    EXPECT_EQ(AudioFilter::getNumCopyRebuildsAsked(), rebuilds);
    pump.advance(390);
    EXPECT_EQ(AudioFilter::getNumCopyRebuildsAsked(), rebuilds);
    pump.advance(20);
    EXPECT_EQ(AudioFilter::getNumCopyRebuildsAsked(), rebuilds + 1);
    pump.advance(1000);
    EXPECT_EQ(AudioFilter::getNumCopyRebuildsAsked(), rebuilds + 1);

    // The copy belongs to its node, so deleting the node takes it off the source's count.
    second.reset();
    EXPECT_EQ(f->getNumCopies(), 0);

    // a volume filter's copy shares the parameters and is not counted
    FilterList c, d;
    c.insertFilter(volume.get(), -1);
    d.insertFilter(volume.get(), -1);
    AudioFilter::beginAudioNodeBuild();
    std::unique_ptr<AudioNode> v1(c.createAudioNodes(new ConstantNode(), false));
    std::unique_ptr<AudioNode> v2(d.createAudioNodes(new ConstantNode(), false));
    auto* volumeCopy = dynamic_cast<VolumeAndPanFilter*>(dynamic_cast<FilterAudioNode*>(v2.get())->getFilter());
    ASSERT_NE(volumeCopy, nullptr);
    EXPECT_NE(volumeCopy, volume.get());
    EXPECT_EQ(volume->getNumCopies(), 0);
    EXPECT_EQ(volumeCopy->getVolumeParameter(), volume->getVolumeParameter());
    // The copy follows at once, without a rebuild, because both filters hold the same parameter
    // object.
    volume->setVolumeDb(-12.0f);
    EXPECT_NEAR(volumeCopy->getVolumeDb(), -12.0f, 1e-4f);
}
