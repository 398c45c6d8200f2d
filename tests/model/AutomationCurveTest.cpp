/*
 * Tests the automation curve: reading values between points, then adding, moving, simplifying,
 * copying, pasting and replacing them, and undoing such edits. The fixture tests use a filter
 * outside an edit and pass a null undo manager, which applies a change without recording it. The
 * undo tests take a filter inside an edit, because the commands find their curve by filter id and
 * parameter name. Points are compared as pairs of time and value, and their ids are compared
 * separately, since a step in the history must act on the very point it recorded.
 */
#include "filters/VolumeAndPanFilter.h"
#include "library/core/Logger.h"
#include "tests/model/EditTestSupport.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace VOKA;
using namespace edittest;

namespace
{
using Points = std::vector<std::pair<double, float>>;

// Replaces the whole curve and leaves no undo record. Points that share a time keep the order
// given here, as a later one is placed after those already there.
void setPoints(AutomationCurve& c, const Points& points)
{
    c.clear(nullptr);
    for (auto& p : points)
        c.addPoint(p.first, p.second, nullptr);
}

// Ids are left out, so a point replaced by one alike goes unnoticed here; idsOf is for that. The
// pairs are compared exactly, without a tolerance.
Points pointsOf(const AutomationCurve& c)
{
    Points result;
    for (int i = 0; i < c.getNumPoints(); ++i)
        result.emplace_back(c.getPointTime(i), c.getPointValue(i));
    return result;
}

/** A filter whose parameters give curves that belong to a parameter with a range. */
struct CurveFixture : public ::testing::Test
{
    // Must stay first: members are initialised in order of declaration, and the references below
    // are bound to parts of this filter.
    VolumeAndPanFilter filter { false };
    AutomatableParameter& volume = *filter.getVolumeParameter(); // 0..1
    AutomatableParameter& pan = *filter.getPanParameter();       // -1..1
    AutomationCurve& curve = volume.getCurve();
};
} // namespace

TEST_F(CurveFixture, ValuesAtTimes)
{
    // Outside the points the curve holds its first or last value, and between them it is linear: t
    // = 5 is half way from 0.0 to 1.0 and gives 0.5.
    setPoints(curve, { { 0, 0.0f }, { 10, 1.0f } });
    struct Case
    {
        double t;
        float v;
    } cases[] = { { -5, 0.0f }, { 5, 0.5f }, { 10, 1.0f }, { 20, 1.0f } };
    for (auto& c : cases)
        EXPECT_FLOAT_EQ(curve.getValueAt(c.t), c.v) << c.t;

    // Two points at one time make a step. At exactly 5 the first of them still counts, giving 0.2,
    // and the second takes over just after.
    setPoints(curve, { { 5, 0.2f }, { 5, 0.8f } });
    Case step[] = { { 0, 0.2f }, { 5, 0.2f }, { 5.0001, 0.8f }, { 9, 0.8f } };
    for (auto& c : step)
        EXPECT_FLOAT_EQ(curve.getValueAt(c.t), c.v) << c.t;

    // a point added where two share a time goes after both
    EXPECT_EQ(curve.addPoint(5, 0.5f, nullptr), 2);
}

TEST_F(CurveFixture, MovingAPointStopsAtItsNeighbourOrSweepsIt)
{
    setPoints(curve, { { 0, 0.1f }, { 1, 0.2f }, { 2, 0.3f } });
    // Time 5 is asked for, but without sweeping the point stops at its neighbour's time, 2. It
    // stays in front of that neighbour, so its index is still 1.
    EXPECT_EQ(curve.movePoint(1, 5.0, 0.5f, false, nullptr), 1);
    EXPECT_EQ(pointsOf(curve), (Points { { 0, 0.1f }, { 2, 0.5f }, { 2, 0.3f } }));

    setPoints(curve, { { 0, 0.1f }, { 1, 0.2f }, { 2, 0.3f }, { 8, 0.4f } });
    // With sweeping, the point at 2 lies on the way from 1 to 5 and is removed, while the one at 8
    // is not reached.
    EXPECT_EQ(curve.movePoint(1, 5.0, 2.0f, true, nullptr), 1);
    EXPECT_EQ(pointsOf(curve), (Points { { 0, 0.1f }, { 5, 1.0f }, { 8, 0.4f } })); // value limited to the range

    // an index that does not exist is returned unchanged and nothing moves
    EXPECT_EQ(curve.movePoint(7, 1.0, 0.0f, false, nullptr), 7);
    EXPECT_EQ(curve.getNumPoints(), 3);
}

TEST_F(CurveFixture, SimplifyingALineKeepsFirstThirdAndLast)
{
    curve.clear(nullptr);
    for (int i = 0; i < 100; ++i)
        curve.addPoint(i * 0.1, (float) (i * 0.01), nullptr);
    // The return value is the number of points removed: 100 - 97 = 3 stay, those with index 0, 2
    // and 99, at 0, 0.2 and 9.9 s. The end time of 1e10 simply covers the whole curve.
    EXPECT_EQ(curve.simplify(0, 1e10, 0.03, 0.004f, nullptr), 97);
    ASSERT_EQ(curve.getNumPoints(), 3);
    EXPECT_DOUBLE_EQ(curve.getPointTime(0), 0.0);
    EXPECT_NEAR(curve.getPointTime(1), 0.2, 1e-9);
    EXPECT_NEAR(curve.getPointTime(2), 9.9, 1e-9);
}

TEST_F(CurveFixture, SectionsCopiedAndPasted)
{
    setPoints(curve, { { 0, 0.0f }, { 3, 1.0f }, { 6, 0.0f } });
    // Times in a section count from its start, so 2..4 becomes 0..2 and the point at 3 moves to 1.
    // There are no points at 2 and 4, so the ends are read off the lines; both are about 0.667.
    std::unique_ptr<XmlElement> section(curve.createSectionXml(2, 4));
    EXPECT_TRUE(section->matchesTag("CURVESECTION"));
    EXPECT_EQ(section->getAttribute("name"), String("automation curve section"));
    // The source parameter's range travels with the section, which lets a paste convert the values
    // to another range.
    EXPECT_EQ(section->getAttribute("min"), String("0"));
    EXPECT_EQ(section->getAttribute("max"), String("1"));
    AutomationCurve copied;
    copied.restoreFromXml(*section->getFirstChild(), nullptr);
    EXPECT_EQ(pointsOf(copied), (Points { { 0, curve.getValueAt(2) }, { 1, 1.0f }, { 2, curve.getValueAt(4) } }));

    // a 0..1 section onto a -1..1 parameter: 0.5 becomes 0
    auto half = parse("<CURVESECTION min=\"0\" max=\"1\"><AUTOMATIONCURVE><POINT t=\"0\" v=\"0.5\"/>"
                      "<POINT t=\"2\" v=\"1\"/></AUTOMATIONCURVE></CURVESECTION>");
    auto& panCurve = pan.getCurve();
    // A value v becomes 2v - 1, so 0.5 and 1 turn into 0 and 1, and the middle at 11 reads 0.5.
    // The marks 0 and 0 form no region, so the section keeps its own length of 2 s.
    panCurve.pasteSection(half.get(), 10.0, 0, 0, nullptr);
    EXPECT_NEAR(panCurve.getValueAt(10.0001), 0.0f, 1e-3);
    EXPECT_NEAR(panCurve.getValueAt(11), 0.5f, 1e-3);

    // equal bounds would divide by zero: every value goes to the minimum
    auto flat = parse("<CURVESECTION min=\"0.5\" max=\"0.5\"><AUTOMATIONCURVE><POINT t=\"0\" v=\"0.5\"/>"
                      "<POINT t=\"1\" v=\"0.7\"/></AUTOMATIONCURVE></CURVESECTION>");
    panCurve.clear(nullptr);
    panCurve.pasteSection(flat.get(), 0.0, 0, 0, nullptr);
    ASSERT_GT(panCurve.getNumPoints(), 0);
    for (auto& p : pointsOf(panCurve))
        EXPECT_TRUE(std::isfinite(p.second));
    EXPECT_FLOAT_EQ(panCurve.getValueAt(0.5), -1.0f);

    // into a marked region: the section is stretched to fit it
    panCurve.clear(nullptr);
    // The section is 2 s long and the region 4 s, so times are doubled: the middle moves from 1 to
    // 4 + 2 = 6. The region decides the place here, not the paste time of 0.
    panCurve.pasteSection(half.get(), 0.0, 4.0, 8.0, nullptr);
    EXPECT_NEAR(panCurve.getValueAt(6), 0.5f, 1e-3);
}

TEST_F(CurveFixture, NonFinitePointsAreSkippedWithALogLine)
{
    auto e = parse("<AUTOMATIONCURVE><POINT t=\"1\" v=\"0.5\"/><POINT t=\"nan\" v=\"0.1\"/><POINT t=\"0\" v=\"inf\"/>"
                   "<POINT t=\"2\" v=\"0.25\"/><POINT t=\"inf\" v=\"0\"/></AUTOMATIONCURVE>");
    // A nan time has no place in the time order, and an infinite value would spoil interpolation.
    // Each such point is dropped by itself, so the good ones before and after it survive.
    curve.restoreFromXml(*e, nullptr);
    EXPECT_EQ(pointsOf(curve), (Points { { 1, 0.5f }, { 2, 0.25f } }));
}

TEST_F(CurveFixture, ReplaceSectionWithStepsOrAGlide)
{
    AutomationCurve source;
    // The source is constant over the replaced range, so a value between 0.2 and 0.8 can only come
    // from a glide.
    setPoints(source, { { -5, 0.8f }, { 20, 0.8f } });

    setPoints(curve, { { 0, 0.2f }, { 10, 0.2f } });
    curve.replaceSection(2, 4, source, 0, 0, false, nullptr);
    // the old value then the new one at the start; the new then the old at the end
    EXPECT_EQ(pointsOf(curve),
              (Points { { 0, 0.2f }, { 2, 0.2f }, { 2, 0.8f }, { 4, 0.8f }, { 4, 0.2f }, { 10, 0.2f } }));

    setPoints(curve, { { 0, 0.2f }, { 10, 0.2f } });
    // Glides of 0.5 s lie inside the section, at 2..2.5 and 3.5..4. Half way through either, the
    // value is (0.2 + 0.8) / 2 = 0.5.
    curve.replaceSection(2, 4, source, 2, 0.5, false, nullptr);
    EXPECT_NEAR(curve.getValueAt(2.25), 0.5f, 1e-5); // half way through the glide in
    EXPECT_FLOAT_EQ(curve.getValueAt(3), 0.8f);
    EXPECT_NEAR(curve.getValueAt(3.75), 0.5f, 1e-5); // half way through the glide out
    EXPECT_FLOAT_EQ(curve.getValueAt(4), 0.2f);
}

TEST_F(CurveFixture, NearestPositionOnTheLine)
{
    double t = 3;
    float v = 0.9f;
    EXPECT_EQ(curve.findNearestPosition(t, v, 1.0), 0); // empty: the parameter's value
    EXPECT_FLOAT_EQ(v, volume.getCurrentValue());

    setPoints(curve, { { 0, 0.0f }, { 10, 1.0f }, { 20, 1.0f } });
    t = 5;
    v = 0.9f;
    // The result is the number of points before the position: 1 and 2 in the two segments, 3 after
    // the last point. The value passed in is overwritten with the one on the line.
    EXPECT_EQ(curve.findNearestPosition(t, v, 10.0), 1);
    EXPECT_NEAR(v, t / 10.0, 1e-5); // on the line
    t = 15;
    v = 0.2f;
    EXPECT_EQ(curve.findNearestPosition(t, v, 1.0), 2);
    EXPECT_FLOAT_EQ(v, 1.0f);
    t = 25;
    EXPECT_EQ(curve.findNearestPosition(t, v, 1.0), 3);
}

TEST(AutomationCurveUndo, OperationsUndoPointByPointAndFailWhenTheFilterIsGone)
{
    auto edit = makeEdit();
    auto& um = edit->getUndoManager();
    auto* volume = edit->getTrack(0)->getVolumeAndPanFilter();
    ASSERT_NE(volume, nullptr);
    auto& curve = volume->getVolumeParameter()->getCurve();

    um.beginNewTransaction("points");
    curve.addPoint(1, 0.1f, &um);
    curve.addPoint(2, 0.2f, &um);
    curve.addPoint(3, 0.3f, &um);
    // Each added point is an action of its own, even though one transaction holds all three.
    EXPECT_EQ(um.getNumActionsInTransaction(um.getNumTransactions() - 1), 3);
    um.beginNewTransaction("move");
    curve.movePoint(1, 2.5, 0.9f, false, &um);
    EXPECT_FLOAT_EQ(curve.getPointValue(1), 0.9f);
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(pointsOf(curve), (Points { { 1, 0.1f }, { 2, 0.2f }, { 3, 0.3f } }));
    um.beginNewTransaction("remove");
    // The range takes the points at 1 and 2 and leaves the one at 3. Both removals are in one
    // transaction, so a single undo restores them.
    curve.removePointsInRange(0, 2.5, &um);
    EXPECT_EQ(curve.getNumPoints(), 1);
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(curve.getNumPoints(), 3);

    // the commands look the filter up by id: once it is gone they fail and change nothing
    AddPointCommand gone(-12345, "volume", 1, 0.5f, 0);
    EXPECT_FALSE(gone.perform());
    // The filter and the point both exist here; the parameter name alone makes the command fail.
    MovePointCommand wrongName(volume->getFilterId(), "no such parameter", curve.getPoint(0).id, 0, 1, 0.5f);
    EXPECT_FALSE(wrongName.perform());
    EXPECT_EQ(curve.getNumPoints(), 3);
}

TEST(AutomationCurveUndo, UndoingAMoveThatOvertookANeighbourMovesThePointAtTheReturnedIndex)
{
    auto edit = makeEdit();
    auto& um = edit->getUndoManager();
    auto& curve = edit->getTrack(0)->getVolumeAndPanFilter()->getVolumeParameter()->getCurve();
    setPoints(curve, { { 1, 0.1f }, { 2, 0.2f }, { 3, 0.3f } });

    // The command is performed directly, without the undo manager. Unlike movePoint without
    // sweeping, it lets the point pass its neighbour, and it stores the index where the point ends
    // up; undo has to start from there, since index 0 now holds another point.
    MovePointCommand move(edit->getTrack(0)->getVolumeAndPanFilter()->getFilterId(), "volume", curve.getPoint(0).id, 0,
                          2.5, 0.7f);
    ASSERT_TRUE(move.perform());
    EXPECT_EQ(move.index, 1); // it overtook the point at 2
    EXPECT_EQ(pointsOf(curve), (Points { { 2, 0.2f }, { 2.5, 0.7f }, { 3, 0.3f } }));
    ASSERT_TRUE(move.undo());
    EXPECT_EQ(move.index, 0);
    EXPECT_EQ(pointsOf(curve), (Points { { 1, 0.1f }, { 2, 0.2f }, { 3, 0.3f } }));
    (void) um;
}

namespace
{
std::vector<int> idsOf(const AutomationCurve& c)
{
    std::vector<int> ids;
    for (int i = 0; i < c.getNumPoints(); ++i)
        ids.push_back(c.getPoint(i).id);
    return ids;
}
} // namespace

TEST(AutomationCurveUndo, APointKeepsItsIdThroughMovesItsControlAndEveryUndoAndRedo)
{
    auto edit = makeEdit();
    auto& um = edit->getUndoManager();
    auto& volume = *edit->getTrack(0)->getVolumeAndPanFilter()->getVolumeParameter();
    auto& curve = volume.getCurve();

    curve.addPoint(2, 0.3f, &um);
    const int lone = curve.getPoint(0).id;
    // Ids are positive, which leaves 0 free for no point; looking up 0 gives -1.
    EXPECT_GT(lone, 0);
    volume.setValue(0.8f, true); // a lone point follows its control
    EXPECT_EQ(pointsOf(curve), (Points { { 2, 0.8f } }));
    EXPECT_EQ(idsOf(curve), (std::vector<int> { lone }));

    um.beginNewTransaction({});
    curve.addPoint(1, 0.1f, &um);
    curve.addPoint(3, 0.5f, &um);
    // In time order, ids[0] is the point at 1, ids[1] is lone at 2 and ids[2] is the point at 3.
    const auto ids = idsOf(curve);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_TRUE(ids[0] != ids[1] && ids[1] != ids[2] && ids[0] != ids[2] && ids[0] > 0 && ids[2] > 0);

    // a move past a neighbour (as an undo after later moves makes it) keeps the id
    EXPECT_EQ(curve.movePointDirect(0, 2.5, 0.1f), 1);
    EXPECT_EQ(idsOf(curve), (std::vector<int> { lone, ids[0], ids[2] }));
    // The point is now at index 1 and goes back to time 1. These direct moves take no undo
    // manager, so they do not count in the undos below.
    curve.movePointDirect(1, 1, 0.1f);
    EXPECT_EQ(idsOf(curve), ids);

    um.beginNewTransaction({});
    curve.movePoint(1, 2.2, 0.4f, false, &um);
    um.beginNewTransaction({});
    // Removes lone, which was just moved. Its undo must bring the point back under the same id, or
    // the move recorded before could not find it.
    curve.removePoint(1, &um);
    um.beginNewTransaction({});
    EXPECT_EQ(idsOf(curve), (std::vector<int> { ids[0], ids[2] }));
    ASSERT_TRUE(um.undo());
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(idsOf(curve), ids);
    ASSERT_TRUE(um.undo()); // the two points added
    EXPECT_EQ(idsOf(curve), (std::vector<int> { lone }));
    // The first redo adds the two points again and must give them their former ids; the next two
    // repeat the move and the removal of lone.
    ASSERT_TRUE(um.redo());
    ASSERT_TRUE(um.redo());
    ASSERT_TRUE(um.redo());
    EXPECT_EQ(idsOf(curve), (std::vector<int> { ids[0], ids[2] }));
    EXPECT_EQ(pointsOf(curve), (Points { { 1, 0.1f }, { 3, 0.5f } }));
}

TEST(AutomationCurveUndo, AStepActsOnlyOnThePointItRecordedNeverOnOneAlikeThatTookItsPlace)
{
    auto edit = makeEdit();
    auto& um = edit->getUndoManager();
    auto& curve = edit->getTrack(0)->getVolumeAndPanFilter()->getVolumeParameter()->getCurve();

    struct Case
    {
        const char* what;
        std::function<void()> step;
        bool undoneFirst; // the redo is tried, else the undo
        int replaced;     // the index of the step's point when it is replaced
    };
    // The added point lands at index 2, behind the two set up for each case; the other steps act
    // on index 0. Undoing the removal first puts its point back, so that there is something to
    // replace.
    const Case cases[] = {
        { "an added point's undo", [&] { curve.addPoint(3, 0.3f, &um); }, false, 2 },
        { "a moved point's undo", [&] { curve.movePoint(0, 1.5, 0.7f, false, &um); }, false, 0 },
        { "a removed point's redo", [&] { curve.removePoint(0, &um); }, true, 0 },
        { "a moved point's redo", [&] { curve.movePoint(0, 1.5, 0.7f, false, &um); }, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Drops the steps of the case before, so that only this case's step can be undone or
        // redone.
        um.clearUndoHistory();
        setPoints(curve, { { 1, 0.1f }, { 2, 0.2f } });
        um.beginNewTransaction({});
        c.step();
        um.beginNewTransaction({});
        if (c.undoneFirst)
        {
            ASSERT_TRUE(um.undo());
        }

        // outside the history, a point at the very time and value takes the step's point's index
        const auto p = curve.getPoint(c.replaced);
        // The copy in p was taken first, because after this the index refers to a different point
        // or to none.
        curve.removePointDirect(c.replaced);
        curve.insertPointAt(c.replaced, p.time, p.value);
        const auto points = pointsOf(curve);
        const auto ids = idsOf(curve);

        // Time, value and index all agree with the recorded point, and only the id differs. The
        // step must report failure and leave both points and ids as they are.
        EXPECT_FALSE(c.undoneFirst ? um.redo() : um.undo());
        EXPECT_EQ(pointsOf(curve), points);
        EXPECT_EQ(idsOf(curve), ids);
    }
    EXPECT_EQ(curve.indexOfPointWithId(0), -1) << "a point of no curve's";
}

TEST(AutomationCurveUndo, OnlyALonePointFollowsItsControl)
{
    AutomationCurve curve;
    setPoints(curve, { { 2, 0.3f }, { 4, 0.5f } });
    // With a single point this would set its value to 0.8; with two it changes neither.
    curve.followControl(0.8f);
    EXPECT_EQ(pointsOf(curve), (Points { { 2, 0.3f }, { 4, 0.5f } }));
}
