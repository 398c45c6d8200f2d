// The driver interface on its own: what each sender packs, and what each host
// opcode calls.
#include "tests/external/SurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using surfacetest::TestSurface;

namespace
{
// The callbacks are free functions and cannot reach the fixture, so messages are gathered here.
// The struct is copied, but its data member still points at the sender's bytes.
std::vector<SurfaceMessage> seen;
void recordMessage(SurfaceMessage* m) { seen.push_back(*m); }
void throwingCallback(SurfaceMessage*) { throw std::runtime_error("host failed"); }

struct SurfaceInterfaceTest : public ::testing::Test
{
    // The list outlives each fixture, so messages from an earlier test must be dropped first.
    void SetUp() override { seen.clear(); }
    TestSurface surface;
};

TEST_F(SurfaceInterfaceTest, NothingIsSentBeforeTheHostInstallsItsCallbackAndAThrowingHostStaysOnItsSide)
{
    surface.playButtonPressed();
    surface.sendToHost(3, 1, 2, 3, 0.5f, 0.5f, nullptr);
    EXPECT_TRUE(seen.empty());

    // The exception must end inside the surface: a button or fader handler that let it through
    // would fail here.
    surface.setHostCallback(throwingCallback, nullptr);
    EXPECT_NO_THROW(surface.faderMoved(1, 0.5f));
    EXPECT_NO_THROW(surface.stopButtonPressed());

    // Only the address matters, as a token that must come back unchanged in hostData.
    int host = 0;
    surface.setHostCallback(recordMessage, &host);
    surface.playButtonPressed();
    // Exactly one message also shows that what was sent before the callback was installed had been
    // dropped, not queued for later.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, 1);
    EXPECT_EQ(seen[0].hostData, &host);
}

TEST_F(SurfaceInterfaceTest, EverySenderPacksItsArgumentsIntoTheMessage)
{
    int host = 0;
    surface.setHostCallback(recordMessage, &host);
    // Declared before the lambdas that capture it by reference, and alive until they have all run.
    const std::uint8_t bytes[] = { 0xF0, 0x01, 0xF7 };

    // One sender together with the opcode and fields it must produce. Fields without a column here
    // are expected to be zero for all senders.
    struct Case
    {
        int opcode;
        std::function<void()> send;
        int arg1;
        float value1;
        const void* data;
    };
    // Switch-like senders carry their state in arg1, which is why opcode 18 appears both pressed
    // and released. For MIDI bytes arg1 is the length, 3, and a bank move keeps its sign, as -8
    // shows.
    const std::vector<Case> cases = {
        { 0, [&] { surface.jogWheelMoved(-2.5f); }, 0, -2.5f, nullptr },
        { 1, [&] { surface.sendMidiToDevice(bytes, 3); }, 3, 0.0f, bytes },
        { 2, [&] { surface.faderMoved(5, 0.75f); }, 5, 0.75f, nullptr },
        { 3, [&] { surface.masterFaderMoved(0.25f); }, 0, 0.25f, nullptr },
        { 4, [&] { surface.panPotMoved(7, -0.5f); }, 7, -0.5f, nullptr },
        { 5, [&] { surface.soloButtonPressed(3); }, 3, 0.0f, nullptr },
        { 6, [&] { surface.muteButtonPressed(4); }, 4, 0.0f, nullptr },
        { 7, [&] { surface.playButtonPressed(); }, 0, 0.0f, nullptr },
        { 8, [&] { surface.recordButtonPressed(); }, 0, 0.0f, nullptr },
        { 9, [&] { surface.stopButtonPressed(); }, 0, 0.0f, nullptr },
        { 10, [&] { surface.homeButtonPressed(); }, 0, 0.0f, nullptr },
        { 11, [&] { surface.endButtonPressed(); }, 0, 0.0f, nullptr },
        { 12, [&] { surface.markInButtonPressed(); }, 0, 0.0f, nullptr },
        { 13, [&] { surface.markOutButtonPressed(); }, 0, 0.0f, nullptr },
        { 14, [&] { surface.automationReadButtonPressed(); }, 0, 0.0f, nullptr },
        { 15, [&] { surface.automationWriteButtonPressed(); }, 0, 0.0f, nullptr },
        { 16, [&] { surface.changeChannelBank(-8); }, -8, 0.0f, nullptr },
        { 17, [&] { surface.changeParameterBank(2); }, 2, 0.0f, nullptr },
        { 18, [&] { surface.rewindButtonChanged(true); }, 1, 0.0f, nullptr },
        { 18, [&] { surface.rewindButtonChanged(false); }, 0, 0.0f, nullptr },
        { 19, [&] { surface.fastForwardButtonChanged(true); }, 1, 0.0f, nullptr },
        { 20, [&] { surface.previousCutButtonPressed(); }, 0, 0.0f, nullptr },
        { 21, [&] { surface.nextCutButtonPressed(); }, 0, 0.0f, nullptr },
        { 22, [&] { surface.nudgeLeftButtonPressed(); }, 0, 0.0f, nullptr },
        { 23, [&] { surface.nudgeRightButtonPressed(); }, 0, 0.0f, nullptr },
        { 24, [&] { surface.barsBeatsButtonPressed(); }, 0, 0.0f, nullptr },
        { 25, [&] { surface.clickButtonPressed(); }, 0, 0.0f, nullptr },
        { 26, [&] { surface.loopButtonPressed(); }, 0, 0.0f, nullptr },
        { 27, [&] { surface.snapButtonPressed(); }, 0, 0.0f, nullptr },
        { 28, [&] { surface.zoomInButtonPressed(); }, 0, 0.0f, nullptr },
        { 29, [&] { surface.zoomOutButtonPressed(); }, 0, 0.0f, nullptr },
        { 30, [&] { surface.scrollUpButtonPressed(); }, 0, 0.0f, nullptr },
        { 31, [&] { surface.scrollDownButtonPressed(); }, 0, 0.0f, nullptr },
        { 32, [&] { surface.scrollLeftButtonPressed(); }, 0, 0.0f, nullptr },
        { 33, [&] { surface.scrollRightButtonPressed(); }, 0, 0.0f, nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.opcode);
        // Cleared before each sender, so the size check proves that one action makes one message.
        seen.clear();
        c.send();
        ASSERT_EQ(seen.size(), 1u);
        const auto& m = seen[0];
        EXPECT_EQ(m.type, 1);
        EXPECT_EQ(m.hostData, &host);
        EXPECT_EQ(m.opcode, c.opcode);
        EXPECT_EQ(m.arg1, c.arg1);
        EXPECT_EQ(m.arg2, 0);
        EXPECT_EQ(m.arg3, 0);
        EXPECT_EQ(m.value1, c.value1);
        EXPECT_EQ(m.value2, 0.0f);
        // Compares addresses, so the bytes must be handed over in place rather than as a copy.
        EXPECT_EQ(m.data, c.data);
    }
}

TEST_F(SurfaceInterfaceTest, HostOpcodesCallTheirOperationWithTheirArguments)
{
    // Opcodes without an operation, including negative and far too large ones, are ignored even
    // when their arguments are filled in.
    for (int op : { 0, 20, -1, 1000 })
        surface.handleHostCall(op, 1, 1, 1, 1.0f, 1.0f, nullptr);
    EXPECT_TRUE(surface.calls.empty());

    // The fourth field arrives as a float and the flag as another. A value of 0.5 must count as
    // true, so the flag cannot go through the same truncation, which would make it 0.
    surface.handleHostCall(16, 4, 3, 2, 3.9f, 0.5f, nullptr);
    surface.handleHostCall(16, 1, 1, 1, -3.9f, 0.0f, nullptr);
    ASSERT_EQ(surface.calls.size(), 2u);
    EXPECT_EQ(surface.calls[0].a, 4);
    EXPECT_EQ(surface.calls[0].b, 3);
    EXPECT_EQ(surface.calls[0].c, 2);
    EXPECT_EQ(surface.calls[0].d, 3); // truncated toward zero
    EXPECT_TRUE(surface.calls[0].flag);
    // Rounding down would give -4 here; truncation gives -3.
    EXPECT_EQ(surface.calls[1].d, -3);
    EXPECT_FALSE(surface.calls[1].flag);

    // booleans travel in arg2 for solo and mute, in arg1 for the switches
    surface.calls.clear();
    surface.handleHostCall(7, 2, 1, 0, 0.0f, 0.0f, nullptr);
    // The strip number 3 is nonzero while arg2 is 0, so a flag wrongly read from arg1 would come
    // out true.
    surface.handleHostCall(8, 3, 0, 0, 0.0f, 0.0f, nullptr);
    surface.handleHostCall(18, 1, 0, 0, 0.0f, 0.0f, nullptr);
    surface.handleHostCall(19, 0, 0, 0, 0.0f, 0.0f, nullptr);
    surface.handleHostCall(5, 0, 0, 0, 0.25f, 0.75f, nullptr);
    // Stops the test if a call is missing, since the checks below index into the list.
    ASSERT_EQ(surface.opcodes(), (std::vector<int> { 7, 8, 18, 19, 5 }));
    EXPECT_EQ(surface.calls[0].a, 2);
    EXPECT_TRUE(surface.calls[0].flag);
    EXPECT_FALSE(surface.calls[1].flag);
    EXPECT_TRUE(surface.calls[2].flag);  // loop
    EXPECT_FALSE(surface.calls[3].flag); // snap
    EXPECT_EQ(surface.calls[4].v1, 0.25f);
    EXPECT_EQ(surface.calls[4].v2, 0.75f);
}
} // namespace
