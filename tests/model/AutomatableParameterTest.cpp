/*
 * Tests how an automatable parameter turns its curve into timed changes, edits that curve through
 * named text properties, saves and restores it as XML, and takes part in a drag. The first tests
 * read the changes directly or through a filter that collects those of its parameters. The
 * property test works on a parameter inside an edit, answers the popup menus from a script, and
 * reads the outcome from the curve, the main window's last message and the undo manager.
 */
#include "filters/VolumeAndPanFilter.h"
#include "library/gui/Component.h"
#include "misc/AppSettings.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <cmath>
#include <vector>

using namespace VOKA;
using namespace edittest;

namespace
{
/** A filter with latency and three parameters, as plug-ins have. */
struct DelayFilter : public AudioFilter
{
    // The parameters are added in the order a, b, c, and the rebuild test reads them back by that
    // index.
    explicit DelayFilter(double latencySeconds) : AudioFilter(String("delay")), latency(latencySeconds)
    {
        for (auto* n : { "a", "b", "c" })
            addAutomatableParameter(new AutomatableParameter(n, this, 0.0f, 1.0f));
    }
    double getLatencySeconds() const override { return latency; }
    double latency;
};

std::vector<TimedParameterChange> changesOf(const AutomatableParameter& p, double offset)
{
    std::vector<TimedParameterChange> list;
    p.addTimedChanges(list, offset);
    return list;
}
} // namespace

TEST(AutomatableParameterTest, TimedChangesFollowTheSlopeAndSkipFlatParts)
{
    VolumeAndPanFilter f(false);
    auto& p = *f.getVolumeParameter();
    p.getCurve().addPoint(0, 0.0f, nullptr);
    p.getCurve().addPoint(1, 1.0f, nullptr);

    auto list = changesOf(p, 0.0);
    ASSERT_FALSE(list.empty());
    // The ramp rises by 0.01 in each 0.01 s grid step, which is more than 1/128 (about 0.0078), so
    // one step is enough for a new change. The 1e-6 absorbs float rounding.
    for (size_t i = 1; i < list.size(); ++i)
    {
        EXPECT_GE(list[i].value - list[i - 1].value, 1.0f / 128.0f - 1e-6f);
        EXPECT_NEAR(list[i].time * 100.0, std::round(list[i].time * 100.0), 1e-6); // on the 0.01 s grid
        EXPECT_LE(list[i].time, 1.0 + 1e-9);                                       // nothing on the flat part up to 2 s
    }
    EXPECT_FLOAT_EQ(list.back().value, 1.0f);

    p.getCurve().clear(nullptr);
    p.getCurve().addPoint(3, 0.5f, nullptr);
    p.getCurve().addPoint(7, 0.5f, nullptr);
    list = changesOf(p, -0.25);
    ASSERT_EQ(list.size(), 1u); // a constant curve: one change at the offset
    EXPECT_DOUBLE_EQ(list[0].time, -0.25);
    EXPECT_FLOAT_EQ(list[0].value, 0.5f);
}

TEST(AutomatableParameterTest, RebuiltChangesAreMovedByTheLatencyWhenAsked)
{
    testsupport::TempHome home;
    AudioFilterPtr f(new DelayFilter(0.1));
    // One point makes a constant curve, which gives one change. Parameters a and b have one each
    // and c has an empty curve, hence the total of 2.
    f->getParameter(0)->getCurve().addPoint(1, 0.5f, nullptr);
    f->getParameter(1)->getCurve().addPoint(1, 0.25f, nullptr);

    f->rebuildTimedChanges();
    ASSERT_EQ(f->getNumTimedChanges(), 2);
    EXPECT_DOUBLE_EQ(f->getTimedChange(0).time, -0.1);
    // equal times: the first parameter's change goes first (added last, before those there)
    EXPECT_EQ(f->getTimedChange(0).parameter, f->getParameter(0));
    EXPECT_TRUE(f->hasAutomation());

    // With the setting off the latency of 0.1 s is ignored, and after a rebuild the same change
    // sits at 0 instead of -0.1.
    setAppSettingBool("usePDCForAutomation", false);
    f->rebuildTimedChanges();
    EXPECT_DOUBLE_EQ(f->getTimedChange(0).time, 0.0);
    removeAppSetting("usePDCForAutomation");
}

TEST(AutomatableParameterTest, CurvePropertiesDisplaceScaleAndSimplify)
{
    testsupport::MessagePump pump;
    MainWindow window;
    auto edit = makeEdit();
    auto* volume = edit->getTrack(0)->getVolumeAndPanFilter();
    auto& p = *volume->getPanParameter(); // -1..1
    auto& c = p.getCurve();
    auto& um = edit->getUndoManager();
    c.addPoint(1, 0.0f, nullptr);
    c.addPoint(2, 0.1f, nullptr);

    // two values of one slider drag replace each other
    um.beginNewTransaction("drag");
    p.setPropertyValue("displace curve", "0.2");
    p.setPropertyValue("displace curve", "0.3");
    // The second displacement starts from the original values, not from the result of the first:
    // 0.0 and 0.1 become 0.3 and 0.4, where adding both would give 0.5 and 0.6.
    EXPECT_FLOAT_EQ(c.getPointValue(0), 0.3f);
    EXPECT_FLOAT_EQ(c.getPointValue(1), 0.4f);
    // The property text is the raw number followed by a formatted form in quotes. The raw part
    // shows the float nearest to 0.3 with nine digits.
    EXPECT_EQ(p.getPropertyValue("displace curve"), String("0.300000012\"+0.30\""));

    // A scale of 0 is neutral and keeps 0.3, 1 takes the point to the top of the range, and -1
    // takes it to 0, which is the middle of the pan range and not its lower end.
    struct Case
    {
        const char* value;
        float first;
    } scales[] = { { "0", 0.3f }, { "1", 1.0f }, { "-1", 0.0f } };
    for (auto& s : scales)
    {
        c.clear(nullptr);
        c.addPoint(1, 0.3f, nullptr);
        // A transaction for each value keeps it from replacing the one before, as happened with
        // the two displacements above.
        um.beginNewTransaction("scale");
        p.setPropertyValue("scale curve", s.value);
        EXPECT_FLOAT_EQ(c.getPointValue(0), s.first) << s.value; // limited to the range
    }

    // simplify reports what it removed
    testsupport::ScriptedPopupMenus menus;
    c.clear(nullptr);
    // Five points on a line are reduced to three. The second round goes from three points to two,
    // which also covers the singular wording of the message.
    for (int i = 0; i < 5; ++i)
        c.addPoint(i * 0.1, (float) i * 0.1f, nullptr);
    menus.chooseId(6); // "strong" over the entire curve
    p.setPropertyValue("simplify<p>", "");
    EXPECT_EQ(window.getLastPropertyAreaMessage(), String("2 points removed"));
    c.clear(nullptr);
    for (int i = 0; i < 3; ++i)
        c.addPoint(i * 0.1, (float) i * 0.1f, nullptr);
    menus.chooseId(6);
    p.setPropertyValue("simplify<p>", "");
    EXPECT_EQ(window.getLastPropertyAreaMessage(), String("1 point removed"));

    // deleting inside an empty marked region
    c.addPoint(20, 0.5f, nullptr);
    // Three points at this time: two left by the last simplify, at 0.2 s or earlier, and the one
    // at 20. None lies between the marks at 5 and 10.
    const int before = c.getNumPoints();
    edit->setMarkIn(5);
    edit->setMarkOut(10);
    menus.chooseId(2);
    p.setPropertyValue("delete points from curve<p>", "");
    EXPECT_EQ(window.getLastPropertyAreaMessage(), String("couldn't find any points inside the marked region"));
    EXPECT_EQ(c.getNumPoints(), before);
    // Item 1 empties the whole curve although the marks are still set. The deletion has its own
    // transaction, so one undo brings all three points back.
    um.beginNewTransaction("delete");
    menus.chooseId(1);
    p.setPropertyValue("delete points from curve<p>", "");
    EXPECT_EQ(c.getNumPoints(), 0);
    EXPECT_TRUE(um.undo());
    EXPECT_EQ(c.getNumPoints(), before);
}

TEST(AutomatableParameterTest, CurveElement)
{
    VolumeAndPanFilter f(false);
    auto& p = *f.getVolumeParameter();
    EXPECT_EQ(p.createCurveXml(false), nullptr); // empty and shown nowhere
    // Passing true gives an element even for an empty curve. The caller owns the result.
    std::unique_ptr<XmlElement> empty(p.createCurveXml(true));
    EXPECT_FALSE(empty->hasAttribute("shownOn"));

    // The leading zero is lost in the text form (a0b0c0d), and the restored colour must still be
    // equal to this one.
    p.setCurveColour(Colour(0x0a0b0c0d));
    p.setShownOn(0);
    p.getCurve().addPoint(1.5, 0.25f, nullptr);
    std::unique_ptr<XmlElement> e(p.createCurveXml(false));
    EXPECT_EQ(e->getAttribute("name"), String("volume"));
    EXPECT_EQ(e->getAttribute("colour"), String("a0b0c0d"));
    EXPECT_EQ(e->getAttribute("shownOn"), String("0"));
    EXPECT_EQ(e->getChild(0)->getAttribute("t"), String("1.5"));

    VolumeAndPanFilter other(false);
    XmlElement parent("FILTER");
    // The parent gets a copy, so that e stays owned by its unique_ptr alone.
    parent.appendChild(new XmlElement(*e));
    other.getPanParameter()->restoreCurveFromXml(&parent, nullptr); // another name: untouched
    EXPECT_EQ(other.getPanParameter()->getCurve().getNumPoints(), 0);
    other.getVolumeParameter()->restoreCurveFromXml(&parent, nullptr);
    EXPECT_EQ(other.getVolumeParameter()->getCurve().getNumPoints(), 1);
    EXPECT_EQ(other.getVolumeParameter()->getCurveColour().getARGB(), 0x0a0b0c0du);
    EXPECT_EQ(other.getVolumeParameter()->getShownOn(), 0);
}

namespace
{
struct Target : public AutomationDragDropTarget
{
    AutomatableParameterPtr parameter;
    bool isInterestedInAutomationDrag() override { return true; }
    AutomatableParameterPtr getDropTarget() override { return parameter; }
};

// Counts the drop notices and keeps the parameter handed over, so that a refused drop can be told
// from an accepted one.
struct Source : public VOKA::Component, public ParameterisableDragDropSource
{
    int drops = 0;
    AutomatableParameterPtr received;
    void dropHappened() override { ++drops; }
    void setParameter(const AutomatableParameterPtr& p) override { received = p; }
};
} // namespace

TEST(AutomatableParameterTest, DragTargetTakesOnlyParameterDrags)
{
    VolumeAndPanFilter f(false);
    Target target;
    target.parameter = f.getPanParameter();
    Source source;

    // The description string decides: although the target says it is interested, a clip drag
    // neither marks it as hovered nor reaches the source when dropped.
    target.itemDragEnter("clipDrag", nullptr, 0, 0);
    EXPECT_FALSE(target.isAutomationDragOver());
    target.itemDropped("clipDrag", &source, 0, 0);
    EXPECT_EQ(source.drops, 0);

    target.itemDragEnter("automatableParamDrag", nullptr, 0, 0);
    EXPECT_TRUE(target.isAutomationDragOver());
    target.itemDropped("automatableParamDrag", &source, 0, 0);
    // The drop itself ends the hover state, with no separate exit call, and hands the target's
    // parameter to the source.
    EXPECT_FALSE(target.isAutomationDragOver());
    EXPECT_EQ(source.drops, 1);
    EXPECT_EQ(source.received.get(), f.getPanParameter());
}
