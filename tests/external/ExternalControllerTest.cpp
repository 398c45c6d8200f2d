// A controller over a test surface: what it shows the surface of the edit on
// the edit screen, and what each request of the surface does.
#include "model/AutomationRecordManager.h"
#include "misc/AppSettings.h"
#include "playback/RWFFButtonRepeater.h"
#include "tests/external/ControllerTestSupport.h"
#include "tests/support/TestSelectables.h"
#include "ui/AcceleratorTable.h"

#include <cmath>
#include <cstring>
#include <thread>

using namespace surfacetest;
using VOKA::String;

namespace
{
using Ops = std::vector<int>;

// Lists the opcodes of one whole refresh in the order they must be sent: five for each channel,
// then ten sent once for the whole surface. Eight channels give 8 * 5 + 10 = 50 calls. The tests
// compare the sequence exactly, so a change in the order of a refresh has to be made here too.
Ops expectedRefresh(int channels)
{
    Ops ops;
    for (int i = 0; i < channels; ++i)
        ops.insert(ops.end(), { 4, 6, 7, 8, 14 });
    ops.insert(ops.end(), { 5, 13, 9, 10, 11, 12, 19, 18, 17, 15 });
    return ops;
}

struct ExternalControllerTest : public ControllerFixture
{};

TEST_F(ExternalControllerTest, ConstructionInitialisesTheSurfaceThenShowsTheWholeBank)
{
    // The edit is changed before the controller exists, so these values can only reach the surface
    // through the refresh that construction makes.
    edit->getTrack(1)->setMute(true);
    edit->getTrack(2)->setSolo(true);
    edit->getTrack(0)->getVolumeAndPanFilter()->setVolumeSliderPos(0.25f);
    auto& s = newSurface("Desk", 8, 6);
    auto& c = addController(s);

    // Opcode 1 initialises the surface and must come before anything is shown on it.
    Ops expected { 1 };
    const Ops refresh = expectedRefresh(8);
    expected.insert(expected.end(), refresh.begin(), refresh.end());
    EXPECT_EQ(s.opcodes(), expected);
    EXPECT_EQ(c.getName(), String("Desk"));

    const auto faders = s.callsOf(4);
    const auto mutes = s.callsOf(8);
    const auto solos = s.callsOf(7);
    const auto levels = s.callsOf(14);
    // Later lines index these lists by channel, so a wrong count has to stop the test here.
    ASSERT_EQ(faders.size(), 8u);
    EXPECT_FLOAT_EQ(faders[0].v1, 0.25f);
    EXPECT_TRUE(mutes[1].flag);
    EXPECT_TRUE(solos[2].flag);
    for (int ch = 0; ch < 8; ++ch)
    {
        EXPECT_EQ(faders[(size_t) ch].a, ch);
        EXPECT_EQ(levels[(size_t) ch].a, ch);
    }
    // channels past the edit's three tracks: fader 0, pan 0, off, off, no name
    for (size_t ch = 3; ch < 8; ++ch)
    {
        EXPECT_EQ(faders[ch].v1, 0.0f);
        EXPECT_EQ(s.callsOf(6)[ch].v1, 0.0f);
        EXPECT_FALSE(solos[ch].flag);
        EXPECT_FALSE(mutes[ch].flag);
    }
    const auto names = s.callsOf(13);
    // Names go out in one call for the whole bank, with the bank's first channel in a, unlike the
    // faders, which take a call per channel.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].a, 0);
    EXPECT_EQ(names[0].names, (std::vector<std::string> { "t0", "t1", "t2", "", "", "", "", "" }));

    // the master at 0 dB and centred shows both levels at the fader's position
    const auto master = s.callsOf(5);
    ASSERT_EQ(master.size(), 1u);
    const float pos = edit->getMasterVolume()->getVolumeSliderPos();
    EXPECT_NEAR(master[0].v1, pos, 1e-5);
    EXPECT_NEAR(master[0].v2, pos, 1e-5);

    // Deleting the controller sends opcode 2 as its last call. The surface outlives its
    // controller, so its record can still be read.
    manager().deleteControllersForTesting();
    EXPECT_EQ(s.calls.back().opcode, 2);
}

TEST_F(ExternalControllerTest, WithoutTheEditScreenOnlyTheSurfaceIsInitialised)
{
    // Hidden before the controller is added, since construction would otherwise send the whole
    // bank.
    window.setEditScreenShowing(false);
    auto& s = newSurface();
    auto& c = addController(s);
    EXPECT_EQ(s.opcodes(), Ops { 1 });
    // Neither an explicit refresh nor a bank move may add a call while the edit screen is away, so
    // opcode 1 stays the only one.
    c.refresh();
    c.moveChannelBank(1);
    EXPECT_EQ(s.opcodes(), Ops { 1 });
}

TEST_F(ExternalControllerTest, BanksAndNamesFollowTheirLimits)
{
    showEdit(12, { { 8, "Track 12" }, { 9, "Bass Guitar" }, { 10, "TRACK 3" }, { 11, "Trackless" } });
    auto& s = newSurface("Desk", 8, 6);
    auto& c = addController(s);

    struct Case
    {
        int delta, start;
    };
    // The cases build on each other, so their order matters: 0 - 5 stays at 0, 0 + 200 stops at
    // 127, 127 - 300 returns to 0, and 0 + 8 gives 8. Only the start is limited: at 127 the end is
    // 135, far past the edit's tracks. The last case leaves the bank at 8 for the name check.
    for (auto k : { Case { -5, 0 }, Case { 200, 127 }, Case { -300, 0 }, Case { 8, 8 } })
    {
        c.moveChannelBank(k.delta);
        EXPECT_EQ(c.getChannelStart(), k.start) << k.delta;
        EXPECT_EQ(c.getChannelEnd(), k.start + 8) << k.delta;
    }

    // bank 8: a "track ..." name becomes the strip's number, long names are cut
    const auto names = s.callsOf(13).back();
    EXPECT_EQ(names.a, 8);
    // The number shown is the track's position, not the one in its name: "Track 12" at index 8
    // shows "9". The match ignores case, so "TRACK 3" at index 10 shows "11". "Trackless" is not
    // of that form and is cut to six characters like any long name.
    EXPECT_EQ(names.names, (std::vector<std::string> { "9", "Bass G", "11", "Trackl", "", "", "", "" }));
}

TEST_F(ExternalControllerTest, StripRequestsReachTheTrackOfTheBank)
{
    showEdit(12);
    auto& s = newSurface();
    auto& c = addController(s);
    // From here strip 2 means track 8 + 2 = 10 and strip 3 means track 11, the last of the twelve.
    c.moveChannelBank(8);
    auto* ten = edit->getTrack(10)->getVolumeAndPanFilter();

    s.faderMoved(2, 0.3f);
    EXPECT_FLOAT_EQ(ten->getVolumeSliderPos(), 0.3f);
    // A position above the fader's range is held at 1.0 and not dropped.
    s.faderMoved(2, 7.0f);
    EXPECT_FLOAT_EQ(ten->getVolumeSliderPos(), 1.0f);
    // A pan this close to the centre snaps to exactly 0, so the check is for equality.
    s.panPotMoved(2, 0.004f);
    EXPECT_EQ(ten->getPan(), 0.0f);
    s.panPotMoved(2, -3.0f);
    EXPECT_EQ(ten->getPan(), -1.0f);

    s.muteButtonPressed(2);
    EXPECT_TRUE(edit->getTrack(10)->isMuted());
    s.muteButtonPressed(2);
    EXPECT_FALSE(edit->getTrack(10)->isMuted());
    s.soloButtonPressed(3);
    EXPECT_TRUE(edit->getTrack(11)->isSolo());
    s.soloButtonPressed(3);
    EXPECT_FALSE(edit->getTrack(11)->isSolo());

    s.masterFaderMoved(0.5f);
    EXPECT_FLOAT_EQ(edit->getMasterVolume()->getVolumeSliderPos(), 0.5f);

    // past the edit's tracks, a hostile channel, a wrong type, an unknown opcode: nothing
    s.faderMoved(7, 0.9f);
    // Adding the bank start of 8 to this channel does not fit in an int, so it tests the range
    // handling as well as the track lookup.
    s.faderMoved(2147483647, 0.9f);
    s.faderMoved(-2147483647, 0.9f);
    c.handleSurfaceMessage(2, 6, 2, 0, 0, 0.0f, 0.0f, nullptr);
    s.sendToHost(34, 2, 0, 0, 0.0f, 0.0f, nullptr);
    EXPECT_FALSE(edit->getTrack(10)->isMuted());
    EXPECT_FLOAT_EQ(ten->getVolumeSliderPos(), 1.0f);

    // the bank request moves and clamps
    s.changeChannelBank(-2147483647);
    EXPECT_EQ(c.getChannelStart(), 0);
    s.changeChannelBank(3);
    EXPECT_EQ(c.getChannelStart(), 3);

    // nothing offers parameters yet, so the offset stays at 0
    s.changeParameterBank(-3);
    EXPECT_EQ(c.getParameterOffset(), 0);
    s.changeParameterBank(5);
    EXPECT_EQ(c.getParameterOffset(), 0);
}

// The commands are registered as a plain function, which cannot capture anything, so what ran is
// kept in this one shared list. A test has to clear it before it looks for new entries.
std::vector<std::string>& invoked()
{
    static std::vector<std::string> v;
    return v;
}
void recordCommand(const String& description) { invoked().push_back(std::string(description.toCString())); }

TEST_F(ExternalControllerTest, ButtonRequestsRunTheirNamedCommands)
{
    // Pairs each opcode a surface can send with the description of the command it must run. The
    // description is the link between the two, so renaming a command breaks its button.
    const std::vector<std::pair<int, const char*>> table = {
        { 7, "start/stop playing" },
        { 8, "record" },
        { 10, "move cursor to start of marked clips or edit" },
        { 11, "move cursor to end of marked clips or edit" },
        { 12, "mark in" },
        { 13, "mark out" },
        { 20, "jump backwards to next cut point" },
        { 21, "jump forwards to next cut point" },
        { 22, "nudge selected clips left" },
        { 23, "nudge selected clips right" },
        { 24, "toggle timecode between bars/seconds" },
        { 25, "turn click track on/off" },
        { 26, "turn looping on/off" },
        { 27, "turn snapping on/off" },
        { 28, "zoom in" },
        { 29, "zoom out" },
        { 30, "scroll tracks up" },
        { 31, "scroll tracks down" },
        { 32, "scroll tracks left" },
        { 33, "scroll tracks right" },
    };
    auto* table0 = AcceleratorTable::getInstance();
    // Every command is registered under its description before the first request is sent, with a
    // callback that only notes the description it was called with.
    for (auto& [op, description] : table)
        table0->addCommand(description, recordCommand, 1);

    auto& s = newSurface();
    addController(s);
    for (auto& [op, description] : table)
    {
        // Cleared for each opcode, so the comparison proves that this request ran its own command
        // once and no other.
        invoked().clear();
        s.sendToHost(op, 0, 0, 0, 0.0f, 0.0f, nullptr);
        EXPECT_EQ(invoked(), std::vector<std::string> { description }) << op;
    }
}

TEST_F(ExternalControllerTest, AutomationAndWindingRequestsReachTheirOwners)
{
    auto& s = newSurface();
    addController(s);
    auto* arm = AutomationRecordManager::getInstance();
    // The modes belong to a shared manager, so the test compares with whatever they were at the
    // start and does not assume they are off.
    const bool reading = arm->isReadingAutomation(), writing = arm->isWritingAutomation();

    // Drops the calls made by the construction's refresh, so the indices below count from the
    // first button press.
    s.calls.clear();
    s.automationReadButtonPressed();
    EXPECT_NE(arm->isReadingAutomation(), reading);
    s.automationWriteButtonPressed();
    EXPECT_NE(arm->isWritingAutomation(), writing);
    // and each change comes back to the surface as both modes
    EXPECT_EQ(s.opcodes(), (Ops { 11, 12, 11, 12 }));
    // Each press sends opcode 11 for reading and then 12 for writing, so calls 2 and 3 belong to
    // the second press. By then both modes have been switched.
    EXPECT_EQ(s.calls[2].flag, !reading);
    EXPECT_EQ(s.calls[3].flag, !writing);
    // A second press of each button switches the mode back, which also leaves the shared manager
    // as it was found.
    s.automationReadButtonPressed();
    s.automationWriteButtonPressed();
    EXPECT_EQ(arm->isReadingAutomation(), reading);
    EXPECT_EQ(arm->isWritingAutomation(), writing);

    s.rewindButtonChanged(true);
    EXPECT_TRUE(RWFFButtonRepeater::getInstance(true)->isButtonDown());
    s.fastForwardButtonChanged(true);
    // The count covers both directions together, so holding rewind and fast forward at once gives
    // 2. Releasing both brings it back to 0, and no button stays held after the test.
    EXPECT_EQ(RWFFButtonRepeater::getNumButtonsHeld(), 2);
    s.rewindButtonChanged(false);
    s.fastForwardButtonChanged(false);
    EXPECT_EQ(RWFFButtonRepeater::getNumButtonsHeld(), 0);
}

TEST_F(ExternalControllerTest, RequestsWithoutAMainWindowAreIgnored)
{
    auto& s = newSurface();
    addController(s);
    auto* saved = mainWindow;
    // The global pointer is cleared only for the two requests and put back before the checks.
    mainWindow = nullptr;
    s.muteButtonPressed(0);
    s.automationReadButtonPressed();
    mainWindow = saved;
    EXPECT_FALSE(edit->getTrack(0)->isMuted());
    EXPECT_EQ(s.callsOf(11).size(), 1u); // only the construction's refresh
}

TEST_F(ExternalControllerTest, DeviceNamesAreStoredUnderTheSurfaceName)
{
    auto& s = newSurface("Desk");
    auto& c = addController(s);
    c.setInputDeviceName("Port In");
    c.setOutputDeviceName("Port Out");
    EXPECT_EQ(getAppSetting("externControlIn_Desk"), String("Port In"));
    EXPECT_EQ(getAppSetting("externControlOut_Desk"), String("Port Out"));
    EXPECT_EQ(c.getMidiOutput(), nullptr); // no such device

    // a second controller of the same surface name reads them back
    auto& s2 = newSurface("Desk");
    auto& c2 = addController(s2);
    EXPECT_EQ(c2.getInputDeviceName(), String("Port In"));
    EXPECT_EQ(c2.getOutputDeviceName(), String("Port Out"));
}

TEST_F(ExternalControllerTest, HostileDescriptionsAreClampedAndLogged)
{
    struct Case
    {
        const char* what;
        int channels, nameLength;
        bool fillName;
        int expectChannels, expectNameLength;
        size_t expectNameBytes;
        const char* logged; // null: nothing to say
    };
    const Case cases[] = {
        { "no channels", 0, 6, false, 1, 6, 4, "channels 0 taken as 1" },
        { "negative name length", 8, -1, false, 8, 0, 4, "name length -1 taken as 0" },
        { "a name without its end", 8, 6, true, 8, 6, 127, nullptr },
        { "500 channels", 500, 6, false, 128, 6, 4, "channels 500 taken as 128" },
        { "a huge name length", 8, 1 << 30, false, 8, 255, 4, "taken as 255" },
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        auto& s = newSurface("Wide", k.channels, k.nameLength);
        // Fills the whole array, so no terminating zero is left in it. The controller must stop by
        // itself, and the name comes out 127 characters long.
        if (k.fillName)
            std::memset(s.description.name, 'x', sizeof(s.description.name));
        // The recorder has to be in place before the controller is added, because the messages are
        // written while it is constructed.
        testsupport::LogRecorder log;
        auto& c = addController(s);
        if (k.logged != nullptr)
        {
            EXPECT_TRUE(log.contains(k.logged));
        }
        EXPECT_EQ(c.getNumChannels(), k.expectChannels);
        EXPECT_EQ(c.getMaxNameLength(), k.expectNameLength);
        EXPECT_EQ((size_t) c.getName().length(), k.expectNameBytes);
        // a whole refresh went out, its modulo and buffers sound
        EXPECT_EQ(s.callsOf(14).size(), (size_t) k.expectChannels);
        c.moveChannelBank(3);
        // Each case removes its controller, so the next one starts with none left over.
        manager().deleteControllersForTesting();
    }
}

TEST_F(ExternalControllerTest, RequestsFromADriverThreadChangeTheEditOnlyOnTheMessageThread)
{
    auto& s = newSurface();
    addController(s);
    auto* track = edit->getTrack(1);

    std::thread driver([&] {
        s.muteButtonPressed(1);
        s.faderMoved(1, 0.125f);
        s.muteButtonPressed(1);
        s.muteButtonPressed(1);
    });
    // Joining first makes sure that all four requests have been made. This thread has dispatched
    // no messages since, so the edit must still be unchanged.
    driver.join();
    // nothing has happened yet: the requests wait for the message thread
    EXPECT_FALSE(track->isMuted());
    EXPECT_NE(track->getVolumeAndPanFilter()->getVolumeSliderPos(), 0.125f);

    pump.dispatchPending();
    // Mute starts off, so three presses give on, off, on. A lost or doubled request would leave it
    // off.
    EXPECT_TRUE(track->isMuted()); // three toggles, in order
    EXPECT_FLOAT_EQ(track->getVolumeAndPanFilter()->getVolumeSliderPos(), 0.125f);
}
} // namespace
