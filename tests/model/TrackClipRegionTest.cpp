/*
 * Runs one track of a fresh edit through splitting, region deletion, replacing insertion and
 * alignment to a mark, then compares the clip spans that remain. The fixture gives each test its
 * own edit, with references to its first track and undo manager, and reads the clips back as start
 * and end pairs in track order. Tests that undo a step open a transaction first, so that the undo
 * takes back that step and not the setup before it.
 */
#include "library/core/UndoManager.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/TestProjects.h"
#include "wave/WaveAudioClip.h"

using namespace VOKA;
using namespace edittest;

namespace
{
struct TrackRegionFixture : public ::testing::Test
{
    // Must stay the first member: the two references below are initialised from it in declaration
    // order.
    std::unique_ptr<Edit> edit = makeEdit();
    Track& track = *edit->getTrack(0);
    UndoManager& um = edit->getUndoManager();

    /** The clips' spans, in track order. */
    std::vector<std::pair<double, double>> spans() const
    {
        std::vector<std::pair<double, double>> s;
        for (int i = 0; i < track.getNumClips(); ++i)
            s.emplace_back(track.getClip(i)->getStart(), track.getClip(i)->getEnd());
        return s;
    }

    using Spans = std::vector<std::pair<double, double>>;
};
} // namespace

TEST_F(TrackRegionFixture, SplitNeedsAMillisecondInsideBothEnds)
{
    auto* c = dynamic_cast<WaveAudioClip*>(addClip(track, 0, 10));
    // The fades get their own transaction, so the undo below takes back the split alone and leaves
    // them set.
    um.beginNewTransaction("fades");
    c->setFadeIn(1);
    c->setFadeOut(2);

    um.beginNewTransaction("split");
    // Both points lie half a millisecond from an end, so the split is refused and the clip stays
    // whole.
    EXPECT_EQ(track.splitClip(c, 0.0005), nullptr);
    EXPECT_EQ(track.splitClip(c, 9.9995), nullptr);
    EXPECT_EQ(track.getNumClips(), 1);

    auto* right = dynamic_cast<WaveAudioClip*>(track.splitClip(c, 0.002));
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(spans(), (Spans { { 0, 0.002 }, { 0.002, 10 } }));
    EXPECT_DOUBLE_EQ(right->getOffset(), 0.002); // the content stays in place
    // The fades stay with the outer ends: c keeps its fade-in of 1, the right part takes the
    // fade-out of 2, and both edges at the cut get 0.
    EXPECT_DOUBLE_EQ(right->getStoredFadeIn(), 0);
    EXPECT_DOUBLE_EQ(right->getStoredFadeOut(), 2);
    EXPECT_DOUBLE_EQ(c->getStoredFadeOut(), 0);
    EXPECT_DOUBLE_EQ(c->getStoredFadeIn(), 1);

    ASSERT_TRUE(um.undo());
    EXPECT_EQ(spans(), (Spans { { 0, 10 } }));
    EXPECT_DOUBLE_EQ(c->getStoredFadeOut(), 2);
}

TEST_F(TrackRegionFixture, DeletingARegionFromAClip)
{
    const struct
    {
        double start, end;
        Spans expected;
        // Shows that the sound keeps its place: cutting 2..4 out of 0..10 leaves a last clip
        // starting at 4 with offset 4. Not checked when no clip is left.
        double offsetOfLast;
    } cases[] = {
        { 2, 4, { { 0, 2 }, { 4, 10 } }, 4 }, { 0, 10, {}, 0 }, { 8, 12, { { 0, 8 } }, 0 }, { -1, 3, { { 3, 10 } }, 3 },
        { 12, 14, { { 0, 10 } }, 0 },
    };
    for (auto& k : cases)
    {
        while (track.getNumClips() > 0)
            track.removeClip(track.getClip(0), false);
        addClip(track, 0, 10);

        track.deleteRegion(k.start, k.end);
        EXPECT_EQ(spans(), k.expected) << k.start << ".." << k.end;
        if (track.getNumClips() > 0)
        {
            EXPECT_DOUBLE_EQ(track.getClip(track.getNumClips() - 1)->getOffset(), k.offsetOfLast) << k.start;
        }
    }
}

TEST_F(TrackRegionFixture, DeletingARegionAcrossSeveralClips)
{
    addClip(track, 0, 4);
    addClip(track, 5, 2);
    addClip(track, 8, 4);
    // The first clip is trimmed from 4 to 3, the second (5..7) lies wholly inside and goes, and
    // the third begins at 9 instead of 8.
    track.deleteRegion(3, 9);
    EXPECT_EQ(spans(), (Spans { { 0, 3 }, { 9, 12 } }));
}

TEST_F(TrackRegionFixture, AnInsertionThatReplacesClearsItsRangeFirstInOneStep)
{
    addClip(track, 0, 10);
    um.beginNewTransaction("record");
    auto* c = track.insertNewClip("take", "wave", 4, 2, 0, MediaId(), true, false, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(spans(), (Spans { { 0, 4 }, { 4, 6 }, { 6, 10 } }));
    EXPECT_EQ(track.getClip(1), c);

    // without replacing, the new clip lies over the old
    um.beginNewTransaction("overdub");
    track.insertNewClip("over", "wave", 1, 2, 0, MediaId(), false, false, nullptr);
    EXPECT_EQ(spans(), (Spans { { 0, 4 }, { 1, 3 }, { 4, 6 }, { 6, 10 } }));

    // The first undo removes the overdub; the second must remove the take and also rejoin the clip
    // that was cut for it.
    ASSERT_TRUE(um.undo());
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(spans(), (Spans { { 0, 10 } }));
}

TEST_F(TrackRegionFixture, AlignToMarkPutsTheSyncPointAtTheInsertTime)
{
    auto project = testsupport::makeTestProject(0x53, "align");
    auto oneMark = testsupport::addTestItem(*project, 6, "wave", "hit");
    auto twoMarks = testsupport::addTestItem(*project, 7, "wave", "hits");
    Array<double> marks;
    marks.add(2.0);
    oneMark->setMarks(marks);
    marks.add(3.0);
    twoMarks->setMarks(marks);

    const struct
    {
        MediaObject* source;
        double start, offset;
        bool align;
        // The start less the mark's distance into the clip, but not below 0: 10 - 2 = 8, 1 - 2
        // gives 0, and 10 - (2 - 1.5) = 9.5.
        double expectedStart;
    } cases[] = {
        { oneMark.get(), 10, 0, true, 8 },
        { oneMark.get(), 10, 0, false, 10 },
        { oneMark.get(), 1, 0, true, 0 },
        { twoMarks.get(), 10, 0, true, 10 }, // no single sync point
        // a clip that starts 1.5 s into its source has the mark 0.5 s in
        { oneMark.get(), 10, 1.5, true, 9.5 },
    };
    for (auto& k : cases)
    {
        auto* c =
            track.insertNewClip("a", "wave", k.start, 5, k.offset, k.source->getMediaId(), false, k.align, nullptr);
        ASSERT_NE(c, nullptr);
        EXPECT_DOUBLE_EQ(c->getStart(), k.expectedStart) << k.start << " " << k.offset << " " << k.align;
        EXPECT_DOUBLE_EQ(c->getLength(), 5);
        EXPECT_DOUBLE_EQ(c->getOffset(), k.offset);
    }
}
