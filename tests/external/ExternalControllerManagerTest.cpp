// The manager: which controllers hear each notification, on which strip, and
// the model's changes that reach a test surface through it.
#include "model/AutomationRecordManager.h"
#include "model/TimeCodeFormat.h"
#include "misc/Utilities.h"
#include "playback/TransportControl.h"
#include "tests/external/ControllerTestSupport.h"
#include "tests/support/TestSelectables.h"

#include <cmath>

using namespace surfacetest;
using VOKA::String;

namespace
{
using Ops = std::vector<int>;

// The calls a full refresh makes, in order: five for each of the eight strips, then ten for the
// surface as a whole, 50 in all. Tests compare the complete list, so an added, dropped or
// reordered call in the refresh must be matched here.
Ops expectedRefreshOps()
{
    Ops ops;
    for (int i = 0; i < 8; ++i)
        ops.insert(ops.end(), { 4, 6, 7, 8, 14 });
    ops.insert(ops.end(), { 5, 13, 9, 10, 11, 12, 19, 18, 17, 15 });
    return ops;
}

struct ManagerTest : public ControllerFixture
{};

TEST_F(ManagerTest, WithoutControllersEveryNotificationDoesNothing)
{
    auto& m = manager();
    ASSERT_EQ(m.getNumControllers(), 0);
    EXPECT_EQ(m.getControllerNames().size(), 0);
    m.trackVolumeChanged(0, 0.5f);
    m.trackPanChanged(0, 0.5f);
    m.masterLevelsChanged(1.0f, 1.0f);
    m.trackLevelChanged(0, 1.0f);
    m.timecodeChanged(1, 2, 3, 4, true);
    m.updateTimecode();
    m.refreshAll();
    m.currentEditChanged();
    // Both a real filter and a null pointer must be accepted while nobody is listening.
    m.volumeAndPanChanged(edit->getMasterVolume());
    m.volumeAndPanChanged(nullptr);
    // Indexes outside the list give null, below as well as above; the same is checked again once
    // one controller exists.
    EXPECT_EQ(m.getController(-1), nullptr);
    EXPECT_EQ(m.getController(0), nullptr);

    auto& s = newSurface("Desk");
    addController(s);
    EXPECT_EQ(m.getControllerNames().join("|"), String("Desk"));
    EXPECT_NE(m.getController(0), nullptr);
    EXPECT_EQ(m.getController(1), nullptr);
}

TEST_F(ManagerTest, PerTrackNotificationsReachOnlyTheBankHoldingTheTrack)
{
    // Replaces the three-track edit from SetUp, so that a second bank of eight has tracks to show.
    showEdit(16);
    auto& low = newSurface("Low");
    auto& high = newSurface("High");
    addController(low);
    addController(high).moveChannelBank(8);
    // Drops whatever was sent while the controllers were added and moved; only later notifications
    // are judged.
    low.calls.clear();
    high.calls.clear();

    manager().muteChanged(10, true);
    EXPECT_TRUE(low.calls.empty());
    ASSERT_EQ(high.opcodes(), Ops { 8 });
    // The bank starts at track 8, so track 10 is strip 10 - 8 = 2. The other surface shows tracks
    // 0 to 7 and must stay silent.
    EXPECT_EQ(high.calls[0].a, 2);
    EXPECT_TRUE(high.calls[0].flag);

    // a level goes to the strip under the fader, also after an uneven bank move
    high.calls.clear();
    manager().getController(1)->moveChannelBank(-5); // bank 3..10
    high.calls.clear();
    manager().trackLevelChanged(10, 0.7f);
    ASSERT_EQ(high.opcodes(), Ops { 14 });
    // The bank moved from 8 to 3, so the same track is now strip 10 - 3 = 7.
    EXPECT_EQ(high.calls[0].a, 7);
    EXPECT_FLOAT_EQ(high.calls[0].v1, 0.7f);
    // and the refresh sends the levels' strips the same way
    high.calls.clear();
    manager().refreshAll();
    // Strips must be numbered 0 to 7 although the tracks behind them are 3 to 10.
    const auto levels = high.callsOf(14);
    ASSERT_EQ(levels.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(levels[(size_t) i].a, i);
}

TEST_F(ManagerTest, VolumeAndPanReachTheStripOnlyFromTheTracksLastFilter)
{
    edit = edittest::makeEdit("<EDIT><TRACK name=\"a\"><FILTER type=\"volume\" id=\"700\"/>"
                              "<FILTER type=\"volume\" id=\"701\"/></TRACK></EDIT>");
    window.setCurrentEdit(edit.get());
    auto& s = newSurface();
    addController(s);
    auto* track = edit->getTrack(0);
    // With two volume filters on the track, this returns the later one. The assertion below makes
    // sure the two pointers differ, or the rest would prove nothing.
    auto* last = track->getVolumeAndPanFilter();
    AudioFilter* first = track->getFilterList().getFilter(0);
    ASSERT_NE(first, last);

    s.calls.clear();
    manager().volumeAndPanChanged(dynamic_cast<VolumeAndPanFilter*>(first));
    EXPECT_TRUE(s.calls.empty());

    last->setPan(0.5f);
    manager().volumeAndPanChanged(last);
    // One change to the filter sends the volume first and the pan second, so the pan value is in
    // the second call.
    ASSERT_EQ(s.opcodes(), (Ops { 4, 6 }));
    EXPECT_FLOAT_EQ(s.calls[1].v1, 0.5f);

    // a filter of no track and not the master says nothing
    VolumeAndPanFilter loose(false);
    s.calls.clear();
    manager().volumeAndPanChanged(&loose);
    EXPECT_TRUE(s.calls.empty());
}

TEST_F(ManagerTest, MasterLevelsFollowThePanLaw)
{
    auto& s = newSurface();
    addController(s);
    auto* master = edit->getMasterVolume();
    const float p = 0.6f;
    master->setVolumeSliderPos(p);
    master->setPan(-1.0f);
    s.calls.clear();
    manager().volumeAndPanChanged(master);
    ASSERT_EQ(s.opcodes(), Ops { 5 });
    // Panned fully left, the left side carries twice the gain and the right side none. The
    // doubling applies to gain, not to slider position, so the position is converted to gain,
    // doubled and converted back.
    EXPECT_NEAR(s.calls[0].v1, gainToVolumeFaderPosition(2.0f * volumeFaderPositionToGain(p)), 1e-5);
    EXPECT_EQ(s.calls[0].v2, 0.0f);
}

TEST_F(ManagerTest, TheTimecodeGoesOutAsTheFieldsInReverseWithTheBarsAndBeatsFlag)
{
    auto& s = newSurface();
    addController(s);
    const double t = 123.456; // 2 min 3.456 s

    struct Case
    {
        const char* format;
        bool barsBeats;
    };
    for (auto k : { Case { "Minutes/Seconds/Milliseconds", false }, Case { "Bars/Beats", true } })
    {
        SCOPED_TRACE(k.format);
        edit->setTimecodeFormat(k.format);
        // Moves the cursor before the list is cleared, so that only the explicit update is
        // counted.
        edit->setCursorPosition(t, false);
        String fields[4];
        edit->getTimecodeFormat().getFieldTexts(t, edit->getTempoSequence(), fields, false);
        s.calls.clear();
        manager().updateTimecode();
        ASSERT_EQ(s.opcodes(), Ops { 16 });
        const auto& c = s.calls[0];
        EXPECT_EQ(c.flag, k.barsBeats);
        if (k.barsBeats)
        {
            // The field texts are indexed from the finest unit up, while the surface takes the
            // coarsest first. For bars and beats that means fields 2, 1, 0, with a zero filling
            // the unused fourth place.
            EXPECT_EQ((std::vector<int> { c.a, c.b, c.c, c.d }),
                      (std::vector<int> { fields[2].toInt(), fields[1].toInt(), fields[0].toInt(), 0 }));
        }
        else
        {
            // 123.456 seconds is 2 * 60 + 3.456, giving a leading 0, then 2 minutes, 3 seconds and
            // 456 milliseconds.
            EXPECT_EQ((std::vector<int> { c.a, c.b, c.c, c.d }), (std::vector<int> { 0, 2, 3, 456 }));
        }
    }
}

TEST_F(ManagerTest, TheSelectedObjectAloneBecomesTheParameterOwner)
{
    auto& s = newSurface();
    auto& c = addController(s);
    testsupport::TestKind kind("thing");
    // Held by pointer, unlike b, so that it can be destroyed while still selected.
    auto a = std::make_unique<testsupport::TestSelectable>(kind, "a");
    testsupport::TestSelectable b(kind, "b");

    window.select(a.get(), false);
    // Selection changes are checked only after pending messages have been dispatched.
    pump.dispatchPending();
    EXPECT_EQ(manager().getSelectedObject(), a.get());
    EXPECT_EQ(c.getParameterOwner(), a.get());

    window.select(&b, true);
    pump.dispatchPending();
    // With two objects selected there is no single owner, so the result is null rather than the
    // first or the latest one.
    EXPECT_EQ(manager().getSelectedObject(), nullptr);
    EXPECT_EQ(c.getParameterOwner(), nullptr);

    window.deselect(&b);
    pump.dispatchPending();
    ASSERT_EQ(c.getParameterOwner(), a.get());
    // Deleting the selected object must clear the owner, or the controller would keep a pointer to
    // freed memory.
    a.reset();
    pump.dispatchPending();
    EXPECT_EQ(manager().getSelectedObject(), nullptr);
    EXPECT_EQ(c.getParameterOwner(), nullptr);

    window.deselectAll();
    pump.dispatchPending();
}

TEST_F(ManagerTest, ModelChangesReachASurface)
{
    auto& s = newSurface();
    addController(s);
    auto* arm = AutomationRecordManager::getInstance();
    auto* transport = TransportControl::getInstance();
    auto other = edittest::makeEdit(tracksXml(2).c_str());

    struct Case
    {
        const char* what;
        std::function<void()> change;
        Ops expected;
    };
    // Each change is made through the model, never through the manager. The fader and cursor cases
    // advance the pump and the edit case dispatches pending messages before the calls are
    // compared; the automation and transport cases compare at once. Automation is flipped from its
    // current value, so it really changes whatever state it starts in.
    const std::vector<Case> cases = {
        { "a track's fader",
          [&] {
              edit->getTrack(1)->getVolumeAndPanFilter()->setVolumeSliderPos(0.4f);
              pump.advance(50);
          },
          { 4, 6 } },
        { "automation reading", [&] { arm->setReadEnabled(!arm->isReadingAutomation()); }, { 11, 12 } },
        { "automation writing", [&] { arm->setWriteEnabled(!arm->isWritingAutomation()); }, { 11, 12 } },
        { "the cursor",
          [&] {
              edit->setCursorPosition(edit->getCursorPosition() + 1.0, false);
              pump.advance(50);
          },
          { 16 } },
        { "the transport's edit", [&] { transport->setEdit(other.get()); }, expectedRefreshOps() },
        { "the edit itself",
          [&] {
              edit->changed();
              pump.dispatchPending();
          },
          expectedRefreshOps() },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        s.calls.clear();
        c.change();
        EXPECT_EQ(s.opcodes(), c.expected);
        // The comparison above does not end the test on failure, so the size is checked again
        // before indexing.
        if (c.expected == Ops { 4, 6 } && s.calls.size() == 2)
        {
            EXPECT_EQ(s.calls[0].a, 1);
            EXPECT_FLOAT_EQ(s.calls[0].v1, 0.4f);
        }
    }
    // Detaches the transport before the second edit is destroyed at the end of the test.
    transport->setEdit(nullptr);
    // The automation manager is a shared instance that outlives this test, so reading is put back
    // on and writing off for those that follow.
    arm->setReadEnabled(true);
    arm->setWriteEnabled(false);
}
} // namespace
