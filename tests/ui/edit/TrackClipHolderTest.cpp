/*
 * Checks the part of a track row that holds its clips: which clips get a strip component and which
 * are painted as blocks, when the curve editor shows, what clicks and dropped files do, and which
 * span a recording covers. Most tests change a height, a clip or a frozen state, let pending work
 * settle, and then read the components, the selection or the edit. The recorded span is plain
 * arithmetic and needs no layout. The drop test opens its edit from a project item instead of from
 * bare XML.
 */
#include "tests/support/TestProjects.h"
#include "tests/support/WaveEditFixtures.h"
#include "tests/ui/edit/TimeLineFixture.h"

#include "library/core/File.h"
#include "library/graphics/Image.h"
#include "ui/AcceleratorTable.h"
#include "ui/edit/AutomationCurveEditor.h"
#include "ui/edit/FrozenTrackCover.h"
#include "ui/edit/RecordingStripComponent.h"
#include "ui/edit/StripComponent.h"

#include <string>
#include <vector>

using namespace VOKA;
using timeline::TimeLineTest;

namespace
{
// Takes the first strip in child order, or null when the area has none.
StripComponent* firstStrip(Component& area)
{
    for (int i = 0; i < area.getNumChildComponents(); ++i)
        if (auto* s = dynamic_cast<StripComponent*>(area.getChildComponent(i)))
            return s;
    return nullptr;
}

int numStrips(Component& area)
{
    int n = 0;
    for (int i = 0; i < area.getNumChildComponents(); ++i)
        n += dynamic_cast<StripComponent*>(area.getChildComponent(i)) != nullptr ? 1 : 0;
    return n;
}

// The command table takes a plain function, which can carry no state of its own, so the calls are
// kept in a static list. It lasts from test to test and has to be cleared before use.
std::vector<std::string>& commandsRun()
{
    static std::vector<std::string> calls;
    return calls;
}

void recordCommand(const String& d) { commandsRun().push_back(d.toCString()); }
} // namespace

class ClipAreaTest : public TimeLineTest
{
protected:
    void SetUp() override { makeTimeLine("<EDIT><TRACK/><TRACK/></EDIT>"); }
};

TEST_F(ClipAreaTest, ClipsBecomeStripsOnlyWhenTheRowAndTheClipAreBigEnough)
{
    auto& area = clipArea(0);
    // one clip 30 pixels wide, one exactly 16
    const double secondsPerPixel = 60.0 / area.getWidth();
    auto* wide = edittest::addClip(track(0), 10.0, 30 * secondsPerPixel);
    auto* exact = edittest::addClip(track(0), 0.0, 16 * secondsPerPixel);
    settle();
    // Start and end are turned into pixels separately, so the width of 16 that the cases rest on
    // is confirmed first.
    ASSERT_EQ(area.timeToX(exact->getEnd()) - area.timeToX(exact->getStart()), 16);

    struct Case
    {
        double height;
        int inView, withoutStrip, strips;
        bool blocksPainted;
    };
    // At 12 pixels the area counts no clips, at 14 it paints both, and from 16 on the 30-pixel
    // clip gets a strip. The 16-pixel clip stays a block even in a row of 60, so there its width
    // holds it back, not the height.
    const Case cases[] {
        { 12, 0, 0, 0, false },
        { 14, 2, 2, 0, true },
        { 16, 2, 1, 1, true },
        { 60, 2, 1, 1, true },
    };
    for (const auto& k : cases)
    {
        edit->setTrackHeight(0, k.height);
        settle();
        area.updateStrips(false);
        EXPECT_EQ(area.getNumClipsInView(), k.inView) << k.height;
        EXPECT_EQ(area.getNumClipsWithoutStrip(), k.withoutStrip) << k.height;
        EXPECT_EQ(numStrips(area), k.strips) << k.height;
        if (k.strips > 0)
        {
            EXPECT_EQ(&firstStrip(area)->getClip(), wide) << k.height;
        }

        auto image = area.createImageOfComponent();
        // Samples five pixels into the clip that never gets a strip, at mid height, so the clip's
        // colour is found there just when blocks are painted.
        const Colour block = image->getPixelAt(area.timeToX(exact->getStart()) + 5, image->getHeight() / 2);
        EXPECT_EQ(block == exact->getColour(), k.blocksPainted) << k.height;
    }
}

TEST_F(ClipAreaTest, TheRecordedSpanFollowsPunchAndLoop)
{
    struct Case
    {
        const char* name;
        double recordStart, now;
        bool looping, punch;
        double start, end;
    };
    // Punching cuts the span to the region: 5 to 25 against 10 to 20 gives 10 to 20. Looping keeps
    // the real start until the loop's end is passed; at 17 with a loop of 8 to 16 the recording
    // has wrapped, so the whole loop counts. The plain case ignores the region.
    const Case cases[] {
        { "punch, inside", 5.0, 15.0, false, true, 10.0, 15.0 },
        { "punch, past the region", 5.0, 25.0, false, true, 10.0, 20.0 },
        { "plain", 5.0, 15.0, false, false, 5.0, 15.0 },
        { "loop, before its end", 12.0, 14.0, true, false, 12.0, 14.0 },
        { "loop, past its end", 12.0, 17.0, true, false, 8.0, 16.0 },
    };
    for (const auto& k : cases)
    {
        const double regionStart = k.looping ? 8.0 : 10.0, regionEnd = k.looping ? 16.0 : 20.0;
        double start = 0.0, end = 0.0;
        RecordingStripComponent::getRecordedSpan(k.recordStart, k.now, k.looping, k.punch, regionStart, regionEnd,
                                                 start, end);
        EXPECT_DOUBLE_EQ(start, k.start) << k.name;
        EXPECT_DOUBLE_EQ(end, k.end) << k.name;
    }
}

TEST_F(ClipAreaTest, TheCurveEditorShowsAboveEighteenPixelsOnUnfrozenTracks)
{
    auto& area = clipArea(0);
    struct Case
    {
        double height;
        bool frozen, shown;
    };
    // 18 and 19 pixels stand on either side of the limit. The frozen case uses a tall row, so that
    // only the freezing can hide the editor.
    for (const Case k : { Case { 18, false, false }, Case { 19, false, true }, Case { 80, true, false } })
    {
        track(0).setFrozen(k.frozen);
        edit->setTrackHeight(0, k.height);
        settle();
        area.updateStrips(false);
        EXPECT_EQ(area.getAutomationEditor()->isVisible(), k.shown) << k.height << " " << k.frozen;
    }

    // a press on the frozen cover selects the track by the click rule
    track(0).setFrozen(true);
    edit->setTrackHeight(0, 80);
    settle();
    row(0).resized();
    ASSERT_TRUE(row(0).getFrozenCover()->isVisible());
    // Track 1 alone is selected here, so the shift press has to add track 0 without dropping it.
    window.select(&track(1), false);
    row(0).getFrozenCover()->mouseDown(event(*row(0).getFrozenCover(), 50, 10, ModifierKeys::shiftModifier));
    EXPECT_TRUE(window.isSelected(&track(0)));
    EXPECT_TRUE(window.isSelected(&track(1)));
    track(0).setFrozen(false);
}

TEST_F(ClipAreaTest, ClicksMoveTheCursorSelectClipsAndADoubleClickPlays)
{
    // a clip narrow enough to be painted as a block, so the clip area takes its clicks
    auto* clip = edittest::addClip(track(1), 10.0, 1.0);
    auto* other = edittest::addClip(track(1), 30.0, 5.0);
    edit->setTrackHeight(1, 60);
    settle();
    auto& area = clipArea(1);
    window.select(other, false);

    // a click in empty space moves the cursor there and leaves the selection
    const int emptyX = area.timeToX(22.0);
    input.click(area, emptyX, 5);
    settle();
    EXPECT_NEAR(edit->getCursorPosition(), 22.0, 0.1);
    EXPECT_TRUE(window.isSelected(other));

    // on a clip's block the click selects it alone
    ASSERT_EQ(area.getNumClipsWithoutStrip(), 1);
    input.click(area, area.timeToX(10.5), 5);
    EXPECT_TRUE(window.isSelected(clip));
    EXPECT_FALSE(window.isSelected(other));

    auto& table = *AcceleratorTable::getInstance();
    auto* command = table.findCommand("start/stop playing");
    auto* previous = command != nullptr ? command->function : nullptr;
    table.addCommand("start/stop playing", recordCommand, 0);
    commandsRun().clear();
    area.mouseDoubleClick(event(area, emptyX, 5));
    EXPECT_EQ(commandsRun(), std::vector<std::string> { "start/stop playing" });
    if (previous != nullptr)
        table.addCommand("start/stop playing", previous, 0);
}

//==============================================================================
class ClipAreaDropTest : public TimeLineTest
{
protected:
    ProjectPtr project;
    testsupport::QuietWavFiles sounds;

    // Each step needs the one before: the project takes the item, the item names a file that
    // exists, and the edit is made from the item. The sound files are checked here, so that a
    // failed write is not mistaken for a failed import.
    void SetUp() override
    {
        project = testsupport::makeTestProject(0x61, "drops");
        ASSERT_TRUE(File(home.file("Drops.bvxedit").c_str()).create());
        auto item = testsupport::addTestItem(*project, 4, "edit", "Drops", String(home.file("Drops.bvxedit").c_str()));
        sounds = testsupport::writeQuietWavFiles(home.path(), 2, 2.0);
        ASSERT_FALSE(sounds.paths.at(1).empty());
        showTimeLine(std::make_unique<Edit>(item));
    }

    // The time line goes first, while the project that its edit's item came from is still held.
    void TearDown() override
    {
        TimeLineTest::TearDown();
        project = nullptr;
    }

    // Sums over all tracks, so a clip that lands on the wrong one is noticed too.
    int numClips() const
    {
        int n = 0;
        for (int i = 0; i < edit->getNumTracks(); ++i)
            n += edit->getTrack(i)->getNumClips();
        return n;
    }
};

TEST_F(ClipAreaDropTest, SoundFilesAreImportedAtTheDropPointAndProjectsDeclined)
{
    auto& area = clipArea(1);
    StringArray mixed;
    mixed.add(String(sounds.paths[0].c_str()));
    // The test never creates this file, so the refusal cannot rest on its contents. One such name
    // turns down the whole drop, the good sound file included.
    mixed.add(String(home.file("Other.brevalune").c_str()));
    EXPECT_FALSE(area.filesDropped(mixed, area.timeToX(5.0), 5));
    EXPECT_EQ(numClips(), 0);

    StringArray two;
    for (const auto& p : sounds.paths)
        two.add(String(p.c_str()));
    EXPECT_TRUE(area.filesDropped(two, area.timeToX(5.0), 5));
    settle();
    ASSERT_EQ(track(1).getNumClips(), 2);
    // The drop point went through a whole pixel, hence the tolerance.
    EXPECT_NEAR(track(1).getClip(0)->getStart(), 5.0, 0.1);
}
