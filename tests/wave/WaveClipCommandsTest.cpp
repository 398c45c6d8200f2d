/*
 * Exercises the edits a user can make to a wave clip: gain, pan, loop, speed, stretch mode and
 * automatic crossfades. The tests begin a transaction, call a setter, then check the clamped
 * value, the number of transactions filed and what undo restores. The command objects are also run
 * directly, without the undo manager, to show that they look their clip up by id when they run.
 * The crossfade tests script the popup menu beforehand, so the choice is made without a user.
 */
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/wave/WaveClipTestSupport.h"
#include "wave/WaveClipCommands.h"

using namespace VOKA;
using namespace wavetests;

// The setters are stricter than loading: gain is held to -100 to 24 here, while a file may bring
// in 40. Pan is held to -1 to 1, and a tiny 0.005 becomes exactly 0.
TEST_F(WaveClipTest, GainAndPanSettersClampAndFileOneCommandEach)
{
    auto* clip = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\"/>");
    struct Case
    {
        bool isGain;
        float value, stored;
    };
    const Case cases[] = {
        { true, 30.0f, 24.0f },  { true, -200.0f, -100.0f }, { true, -6.0f, -6.0f },
        { false, 0.005f, 0.0f }, { false, -0.3f, -0.3f },    { false, 4.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        um().beginNewTransaction("set");
        // Beginning a transaction does not raise the count by itself; it grows once an action is
        // filed.
        const int before = um().getNumTransactions();
        const float old = c.isGain ? clip->getGainDb() : clip->getPan();
        if (c.isGain)
            clip->setGainDb(c.value, true);
        else
            clip->setPan(c.value, true);

        const float now = c.isGain ? clip->getGainDb() : clip->getPan();
        EXPECT_FLOAT_EQ(now, c.stored) << c.value;
        if (c.isGain)
        {
            EXPECT_FLOAT_EQ(*clip->getGainPointer(), dbToGain(c.stored));
        }
        // The clamped value decides whether there is a change: pan 0.005 is stored as 0, which it
        // already was, so nothing is filed.
        EXPECT_EQ(um().getNumTransactions(), before + (c.stored != old ? 1 : 0)) << c.value;

        // the same value again files nothing
        um().beginNewTransaction("again");
        if (c.isGain)
            clip->setGainDb(c.value, true);
        else
            clip->setPan(c.value, true);
        EXPECT_EQ(um().getNumTransactions(), before + (c.stored != old ? 1 : 0)) << c.value;
    }

    // and undo walks back through the clamped values
    ASSERT_TRUE(um().undo());
    EXPECT_FLOAT_EQ(clip->getPan(), -0.3f);
    ASSERT_TRUE(um().undo());
    EXPECT_FLOAT_EQ(clip->getPan(), 0.0f);
    ASSERT_TRUE(um().undo());
    EXPECT_FLOAT_EQ(clip->getGainDb(), -100.0f);
}

// The start is held between 0 and the source's end at 10 seconds. The length may run past the
// source, but 100 is cut to 20, and a negative one becomes 0.
TEST_F(WaveClipTest, LoopRangeIsClampedToTheSource)
{
    const String tenSeconds = addSource("ten.wav", 1, 441000);
    auto* clip = addOver(tenSeconds, 0, 4);

    um().beginNewTransaction("loop");
    clip->setLoopRange(5, 100, &um());
    EXPECT_DOUBLE_EQ(clip->getLoopStart(), 5);
    EXPECT_DOUBLE_EQ(clip->getLoopLength(), 20);
    EXPECT_EQ(um().getNumTransactions(), 1);

    clip->setLoopRange(-3, -1, nullptr);
    EXPECT_DOUBLE_EQ(clip->getLoopStart(), 0);
    EXPECT_DOUBLE_EQ(clip->getLoopLength(), 0);

    clip->setLoopRange(50, 1, nullptr);
    EXPECT_DOUBLE_EQ(clip->getLoopStart(), 10) << "no later than the source's end";
}

// Loop times are in timeline seconds, so they shrink as speed rises: going from 1 to 2 turns a
// loop of 2 and 4 into 1 and 2. Speed and loop must share one transaction, or one undo would leave
// them out of step.
TEST_F(WaveClipTest, ASpeedChangeRescalesTheLoopInOneUndoStep)
{
    const String tenSeconds = addSource("ten.wav", 1, 441000);
    auto* clip = addOver(tenSeconds, 0, 8, 0, "loopStart=\"2\" loopLength=\"4\"");

    um().beginNewTransaction("speed");
    clip->setSpeed(2.0, true);
    EXPECT_DOUBLE_EQ(clip->getSpeed(), 2.0);
    EXPECT_DOUBLE_EQ(clip->getLoopStart(), 1.0);
    EXPECT_DOUBLE_EQ(clip->getLoopLength(), 2.0);
    EXPECT_EQ(um().getNumTransactions(), 1);

    ASSERT_TRUE(um().undo());
    EXPECT_DOUBLE_EQ(clip->getSpeed(), 1.0);
    EXPECT_DOUBLE_EQ(clip->getLoopStart(), 2.0);
    EXPECT_DOUBLE_EQ(clip->getLoopLength(), 4.0);

    // beyond the fastest speed: the loop follows the speed the clip gets
    um().beginNewTransaction("too fast");
    clip->setSpeed(50.0, true);
    EXPECT_DOUBLE_EQ(clip->getSpeed(), Clip::maximumSpeed);
    EXPECT_DOUBLE_EQ(clip->getLoopStart(), 2.0 / Clip::maximumSpeed);
    EXPECT_DOUBLE_EQ(clip->getLoopLength(), 4.0 / Clip::maximumSpeed);
}

TEST_F(WaveClipTest, StretchModeChangesAreUndoable)
{
    auto* clip = load("<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" timeStretch=\"1\"/>");
    um().beginNewTransaction("stretch");
    // The clip was loaded in mode 1 already, so this files nothing; the change to -1 below is the
    // step that undo takes back.
    clip->setStretchMode(1, true);
    EXPECT_EQ(um().getNumTransactions(), 0);
    clip->setStretchMode(-1, true);
    EXPECT_EQ(clip->getStretchMode(), -1);
    ASSERT_TRUE(um().undo());
    EXPECT_EQ(clip->getStretchMode(), 1);
}

// The commands keep a MediaId and not a pointer, because a clip may be deleted and made again
// while they sit in the undo history. With no wave clip under the id, perform() and undo() return
// false.
TEST_F(WaveClipTest, CommandsFindTheirClipByIdEveryTime)
{
    const char* text = "<CLIP type=\"wave\" start=\"0\" length=\"4\" offset=\"0\" mediaId=\"1/500\"/>";
    auto* clip = load(text);
    const MediaId id = clip->getMediaId();

    std::vector<std::unique_ptr<UndoableAction>> commands;
    commands.emplace_back(new SetGainCommand(id, -12.0f));
    commands.emplace_back(new SetPanCommand(id, 0.5f));
    commands.emplace_back(new SetTimeStretchCommand(id, 2));
    commands.emplace_back(new SetLoopinessCommand(id, 0.0, 0.0));
    commands.emplace_back(new SetFadeInOutCommand(id, 1, 1, 2, 2));

    track->removeClip(clip, false); // the last reference goes with it
    for (auto& c : commands)
    {
        EXPECT_FALSE(c->perform());
        EXPECT_FALSE(c->undo());
    }

    // a MIDI clip under the id is no wave clip
    auto* midi = load("<CLIP type=\"midi\" start=\"0\" length=\"4\" offset=\"0\" mediaId=\"1/500\"/>");
    EXPECT_EQ(midi, nullptr);
    // load() gave null, yet the track holds one clip: the MIDI clip was added and does occupy the
    // id. The gain command must refuse it rather than treat it as a wave clip.
    ASSERT_EQ(track->getNumClips(), 1);
    EXPECT_FALSE(commands[0]->perform());
    track->removeClip(track->getClip(0), false);

    // a wave clip made again under the id is the one they change
    auto* again = load(text);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(commands[0]->perform());
    EXPECT_FLOAT_EQ(again->getGainDb(), -12.0f);
    EXPECT_TRUE(commands[1]->perform());
    EXPECT_FLOAT_EQ(again->getPan(), 0.5f);
    EXPECT_TRUE(commands[2]->perform());
    EXPECT_EQ(again->getStretchMode(), 2);
    // Undo returns the recreated clip to -1, the mode it had before perform().
    EXPECT_TRUE(commands[2]->undo());
    EXPECT_EQ(again->getStretchMode(), -1);
    EXPECT_TRUE(commands[0]->undo());
    EXPECT_FLOAT_EQ(again->getGainDb(), 0.0f);
}

// Commands that carry several values cost 5 and those with a single value cost 2.
TEST_F(WaveClipTest, CommandCostsAreTheDocumentedOnes)
{
    const MediaId id(1, 1);
    EXPECT_EQ(SetFadeInOutCommand(id, 0, 0, 1, 1).getCostUnits(), 5);
    EXPECT_EQ(SetLoopinessCommand(id, 0, 0).getCostUnits(), 5);
    EXPECT_EQ(SetGainCommand(id, 0).getCostUnits(), 2);
    EXPECT_EQ(SetPanCommand(id, 0).getCostUnits(), 2);
    EXPECT_EQ(SetTimeStretchCommand(id, 0).getCostUnits(), 2);
}

//==============================================================================
TEST_F(WaveClipTest, AutoCrossfadeAtTheStartIsOneUndoStep)
{
    // The first clip ends at 5 and the second starts at 3.5, so the crossfade is 1.5 seconds long,
    // on both sides of the overlap.
    auto* before = load("<CLIP type=\"wave\" start=\"0\" length=\"5\" offset=\"0\"/>");
    auto* clip = load("<CLIP type=\"wave\" start=\"3.5\" length=\"5\" offset=\"0\"/>");
    um().beginNewTransaction("before");

    // Setting this property starts the crossfade. Only one end overlaps, so no choice is needed,
    // and the edits to both clips land in the transaction just begun.
    clip->setPropertyValue("autoxfade", "auto crossfade");
    EXPECT_DOUBLE_EQ(clip->getFadeIn(), 1.5);
    EXPECT_EQ(clip->getFadeInType(), 2);
    EXPECT_DOUBLE_EQ(before->getFadeOut(), 1.5);
    EXPECT_EQ(before->getFadeOutType(), 2);
    EXPECT_DOUBLE_EQ(clip->getFadeOut(), 0.0);

    ASSERT_TRUE(um().undo());
    EXPECT_DOUBLE_EQ(clip->getFadeIn(), 0.0);
    EXPECT_EQ(clip->getFadeInType(), 1);
    EXPECT_DOUBLE_EQ(before->getFadeOut(), 0.0);
    EXPECT_EQ(before->getFadeOutType(), 1);
}

// The clip runs from 3.5 to 8.5 and its neighbour before ends at 5. With the next one starting at
// 7, both overlaps are 1.5 seconds. Starting at 4.5, it overlaps the clip by 4 seconds and the
// first neighbour too, so "both ends" is not offered. Choice 0 stands for a dismissed menu and
// changes nothing.
TEST_F(WaveClipTest, AutoCrossfadeAsksWhichEndWhenBothOverlap)
{
    struct Case
    {
        double nextStart;
        std::vector<std::string> offered;
        int choice;
        double fadeIn, fadeOut;
    };
    const Case cases[] = {
        { 7.0,
          { "crossfade at the start of this clip", "crossfade at the end of this clip",
            "crossfade both ends of this clip" },
          3,
          1.5,
          1.5 },
        // the neighbours overlap each other: no "both"
        { 4.5, { "crossfade at the start of this clip", "crossfade at the end of this clip" }, 2, 0.0, 4.0 },
        { 7.0,
          { "crossfade at the start of this clip", "crossfade at the end of this clip",
            "crossfade both ends of this clip" },
          0,
          0.0,
          0.0 },
    };
    for (const auto& c : cases)
    {
        auto* before = load("<CLIP type=\"wave\" start=\"0\" length=\"5\" offset=\"0\"/>", edit->getTrack(1));
        auto* clip = load("<CLIP type=\"wave\" start=\"3.5\" length=\"5\" offset=\"0\"/>", edit->getTrack(1));
        auto* after = load("<CLIP type=\"wave\" start=\"" + String(c.nextStart, 3) + "\" length=\"6\" offset=\"0\"/>",
                           edit->getTrack(1));

        // A new script for each case keeps numShown() at this case's menus, and the choice has to
        // be set before autoCrossfade() opens one.
        testsupport::ScriptedPopupMenus menus;
        menus.chooseId(c.choice);
        clip->autoCrossfade();
        ASSERT_EQ(menus.numShown(), 1);
        EXPECT_EQ(menus.last().texts(), c.offered);
        EXPECT_DOUBLE_EQ(clip->getFadeIn(), c.fadeIn);
        EXPECT_DOUBLE_EQ(clip->getFadeOut(), c.fadeOut);
        // Each neighbour's facing fade must equal the clip's own, and stay 0 at an end that wasn't
        // chosen.
        EXPECT_DOUBLE_EQ(before->getFadeOut(), c.fadeIn);
        EXPECT_DOUBLE_EQ(after->getFadeIn(), c.fadeOut);
        if (c.fadeOut > 0)
        {
            EXPECT_EQ(after->getFadeInType(), 2);
        }

        // The next case uses the same times, so clips left behind would add overlaps of their own.
        for (auto* cl : { before, clip, after })
            edit->getTrack(1)->removeClip(cl, false);
    }
}

// The clip runs from 3 to 8: one neighbour ends at 2, before it starts, and the other lies inside
// it from 4 to 6. Neither crosses just one of its edges, so a hint is shown instead of a menu and
// the fades stay as they were.
TEST_F(WaveClipTest, AutoCrossfadeWithoutOverlapExplains)
{
    auto* clip = load("<CLIP type=\"wave\" start=\"3\" length=\"5\" offset=\"0\"/>");
    load("<CLIP type=\"wave\" start=\"0\" length=\"2\" offset=\"0\"/>");
    load("<CLIP type=\"wave\" start=\"4\" length=\"2\" offset=\"0\"/>"); // wholly inside: no crossfade either
    edittest::addClip(*track, 2, 2, "midi");                             // MIDI clips are passed over

    testsupport::ScriptedPopupMenus menus;
    clip->autoCrossfade();
    EXPECT_EQ(menus.numShown(), 0);
    EXPECT_EQ(window->getLastBubbleText(),
              String("To use auto-crossfade, first select a clip that partially overlaps another"));
    EXPECT_DOUBLE_EQ(clip->getFadeIn(), 0.0);
}
