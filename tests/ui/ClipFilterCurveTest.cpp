// The panel of the selected curves: a drag of "displace curve" or "scale
// curve" moves the points of every selected curve, a clip filter's as a
// track filter's, whichever was selected first; the moved values are what
// the clip saves, and the whole drag is one undo step.

#include "tests/misc/AppTestFixture.h"
#include "tests/support/WaveEditFixtures.h"

#include "filters/AudioFilter.h"
#include "filters/FilterComponent.h"
#include "filters/FilterManager.h"
#include "library/core/UndoManager.h"
#include "library/gui/ModifierKeys.h"
#include "model/AutomatableParameter.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/MainWindow.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertyRows.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"
#include "wave/WaveAudioClip.h"
#include "wave/WaveAudioStrip.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
enum class Selected
{
    clipCurveThenTrackCurve,
    trackCurveThenClipCurve
};

struct Row
{
    // Becomes the last part of the test's name, so GoogleTest needs it unique among the rows and
    // made of letters, digits and underscores.
    const char* name;
    // Name of the property row to drag. The test also compares it with "displace curve" to choose
    // between adding and multiplying, so a third kind of slider would be checked as a scale.
    const char* slider;
    Selected selected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class ClipFilterCurve : public shelltest::AppWithAnEditTest, public ::testing::WithParamInterface<Row>
{
protected:
    ClipPtr clip;
    // trackDelay is the filter inserted on the track, clipDelay the one the drag leaves on the
    // clip. TearDown clears both before the base class takes the app down.
    AudioFilterPtr trackDelay, clipDelay;

    void SetUp() override
    {
        AppWithAnEditTest::SetUp();
        resetCurveProperties();
        edit->ensureNumberOfTracks(2, false);
        edit->setViewRange(0.0, 4.0, false);
        settle();
    }

    void TearDown() override
    {
        input.setModifiers(0);
        clip = nullptr;
        trackDelay = nullptr;
        clipDelay = nullptr;
        AppWithAnEditTest::TearDown();
        resetCurveProperties();
    }

    // These values are static and outlive a test, so they are reset before and after each one.
    // Displacement 0 and scale 1 are neutral: x + 0 and x * 1 leave a point where it was.
    static void resetCurveProperties()
    {
        AutomatableParameter::onlyMarkedRegion = 0;
        AutomatableParameter::lastDisplacement = 0.0f;
        AutomatableParameter::lastScale = 1.0f;
    }

    void settle()
    {
        pump.dispatchPending();
        input.wait(100);
    }

    MediaId waveSource()
    {
        const std::string path = home.file("quiet.wav");
        std::vector<std::int16_t> samples((size_t) 44100 * 4, 0);
        // A low sawtooth that repeats every 200 samples: sample 0 is -100, sample 199 is 99,
        // sample 200 is -100 again.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (std::int16_t)((int) (i % 200) - 100);
        EXPECT_TRUE(testsupport::writeWav16(path, samples, 44100.0));
        return testsupport::addTestItem(*project, 5, "wave", "quiet", String(path.c_str()))->getMediaId();
    }

    /** A Delay on the first track, ctrl-dragged from its box onto a wave clip
        of that track. */
    void makeClipFilter()
    {
        auto* track = edit->getTrack(0);
        clip = track->insertNewClip("wave", "wave", 0.0, 2.0, 0.0, waveSource(), false, false, nullptr);
        auto* wave = dynamic_cast<WaveAudioClip*>(clip.get());
        ASSERT_NE(wave, nullptr);
        trackDelay = FilterManager::createNewFilter("delay");
        ASSERT_NE(trackDelay, nullptr);
        track->getFilterList().insertFilter(trackDelay, 0, true);
        settle();

        auto* row = mainWindow->getStripWindow()->getTrackComponentHolder()->getTrackComponent(track);
        ASSERT_NE(row, nullptr);
        FilterComponent* box = nullptr;
        for (auto* c : row->getFilterAreaComponents())
            if (auto* b = dynamic_cast<FilterComponent*>(c); b != nullptr && &b->getFilter() == trackDelay.get())
                box = b;
        ASSERT_NE(box, nullptr);
        auto* strip = dynamic_cast<WaveAudioStrip*>(StripManager::getInstance()->getStripFor(clip.get()));
        ASSERT_NE(strip, nullptr);
        const int bx = input.screenX(*box, 10), by = input.screenY(*box, 5);
        const int tx = input.screenX(*strip, strip->getWidth() / 2), ty = input.screenY(*strip, strip->getHeight() / 2);
        // The modifier is down before the press and lifted after the release, so the whole
        // gesture, drop included, counts as a ctrl-drag.
        input.setModifiers(ModifierKeys::commandModifier);
        input.moveToScreen(bx, by);
        input.pressAtScreen(bx, by);
        // Multiplying before dividing makes step 6 land exactly on the target. From bx 100 to tx
        // 400 the x positions are 150, 200, 250, 300, 350 and 400.
        for (int step = 1; step <= 6; ++step)
            input.moveToScreen(bx + (tx - bx) * step / 6, by + (ty - by) * step / 6);
        input.releaseAtScreen(tx, ty);
        input.setModifiers(0);
        settle();
        ASSERT_EQ(wave->getFilterList()->size(), 1);
        clipDelay = wave->getFilterList()->getFilter(0);
        // The clip must have got a filter of its own. If it shared the track's, the two curves
        // under test would be one and the same.
        ASSERT_NE(clipDelay, trackDelay);
    }

    // Gives each point its own transaction, then opens one more, so that a later edit can't join
    // the last point's and a single undo leaves the points in place.
    void addPoints(AutomatableParameter& p, std::initializer_list<std::pair<double, float>> points)
    {
        auto& um = edit->getUndoManager();
        for (const auto& [time, value] : points)
        {
            um.beginNewTransaction({});
            p.getCurve().addPoint(time, value, &um);
        }
        um.beginNewTransaction({});
    }

    static std::vector<float> valuesOf(const AutomatableParameter& p)
    {
        std::vector<float> values;
        for (int i = 0; i < p.getCurve().getNumPoints(); ++i)
            values.push_back(p.getCurve().getPointValue(i));
        return values;
    }

    /** The values of the points the clip's element holds for the parameter. */
    std::vector<float> savedValuesOf(const char* parameterName)
    {
        std::vector<float> values;
        // The element is owned here. A missing element or FILTER child gives an empty list, which
        // near() reports as a difference in size when points are expected. Only the first FILTER
        // child is read, enough for a clip that holds one filter.
        std::unique_ptr<XmlElement> e(clip->createXml());
        const XmlElement* filter = e != nullptr ? e->findChildWithTag("FILTER") : nullptr;
        for (auto* c = filter != nullptr ? filter->getFirstChild() : nullptr; c != nullptr; c = c->getNextSibling())
            if (c->matchesTag("AUTOMATIONCURVE") && c->getAttribute("name") == parameterName)
                for (auto* point = c->getFirstChild(); point != nullptr; point = point->getNextSibling())
                    values.push_back((float) point->getAttributeDouble("v"));
        return values;
    }

    // Searches depth first, the component itself before its children; the first match wins and
    // nullptr means there is no such row.
    static PropertyComponent* rowNamed(Component& c, const char* name)
    {
        if (auto* row = dynamic_cast<PropertyComponent*>(&c); row != nullptr && row->getName() == name)
            return row;
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            if (auto* row = rowNamed(*c.getChildComponent(i), name))
                return row;
        return nullptr;
    }
};

::testing::AssertionResult near(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // Sizes are compared first, since the loop indexes both vectors by the length of one. The
    // tolerance leaves room for float rounding, also in values read back from XML.
    bool same = actual.size() == expected.size();
    for (size_t i = 0; same && i < actual.size(); ++i)
        same = std::abs(actual[i] - expected[i]) < 0.0001f;
    if (same)
        return ::testing::AssertionSuccess();
    auto text = [](const std::vector<float>& v) {
        std::string s;
        for (float f : v)
            s += std::to_string(f) + " ";
        return s;
    };
    return ::testing::AssertionFailure() << "values " << text(actual) << "where " << text(expected) << "were wanted";
}
} // namespace

TEST_P(ClipFilterCurve, ADragOfTheSliderMovesEverySelectedCurveInOneStep)
{
    const Row& row = GetParam();
    makeClipFilter();
    // A failed ASSERT in the helper returns from the helper alone, so the test has to stop itself
    // before it uses clipDelay.
    if (HasFatalFailure())
        return;
    auto* clipMix = clipDelay->getParameterByName("mix proportion");
    auto* trackMix = trackDelay->getParameterByName("mix proportion");
    ASSERT_NE(clipMix, nullptr);
    ASSERT_NE(trackMix, nullptr);
    addPoints(*clipMix, { { 0.5, 0.9f }, { 1.5, 0.7f } });
    addPoints(*trackMix, { { 1.0, 0.8f } });
    edit->getTrack(0)->setShownAutomationParameter(clipMix);

    mainWindow->deselectAll();
    if (row.selected == Selected::trackCurveThenClipCurve)
        mainWindow->select(trackMix, true);
    mainWindow->select(clipMix, true);
    if (row.selected == Selected::clipCurveThenTrackCurve)
        mainWindow->select(trackMix, true);
    settle();
    ASSERT_EQ(mainWindow->getNumSelected(), 2);

    const auto clipBefore = valuesOf(*clipMix), trackBefore = valuesOf(*trackMix);
    auto* slider = dynamic_cast<SliderPropertyComponent*>(rowNamed(*mainWindow, row.slider));
    ASSERT_NE(slider, nullptr);
    auto* bar = slider->getSlider();
    ASSERT_TRUE(bar->isShowing());
    input.drag(*bar, bar->getWidth() / 2, bar->getHeight() / 2, bar->getWidth() / 4, bar->getHeight() / 2, 5);
    settle();

    // the values the drag ended on, applied once to the values before it
    const bool displacing = std::string(row.slider) == "displace curve";
    const float amount = displacing ? AutomatableParameter::lastDisplacement : AutomatableParameter::lastScale;
    // Rules out an idle drag: with displacement 0 or scale 1 the expected values would equal the
    // old ones, and the comparisons below would pass with nothing moved.
    ASSERT_LT(amount, displacing ? -0.1f : 0.9f) << "the drag went left";
    // Takes its vector by copy, so the values from before the drag stay intact for the undo check.
    // A displacement of -0.5 turns 0.9 and 0.7 into 0.4 and 0.2; a scale of 0.5 turns them into
    // 0.45 and 0.35.
    auto moved = [&](std::vector<float> v) {
        for (auto& x : v)
            x = std::clamp(displacing ? x + amount : x * amount, 0.0f, 1.0f);
        return v;
    };
    EXPECT_TRUE(near(valuesOf(*clipMix), moved(clipBefore))) << "the clip filter's curve";
    EXPECT_TRUE(near(savedValuesOf("mix proportion"), moved(clipBefore))) << "as the clip saves it";
    EXPECT_TRUE(near(valuesOf(*trackMix), moved(trackBefore))) << "the track filter's curve";

    // One call has to bring both curves back; if each curve had its own undo step, one of the
    // comparisons below would fail.
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_TRUE(near(valuesOf(*clipMix), clipBefore)) << "one undo step takes the drag back";
    EXPECT_TRUE(near(valuesOf(*trackMix), trackBefore));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClipFilterCurve,
    ::testing::Values(Row { "DisplaceAfterATrackFiltersCurve", "displace curve", Selected::trackCurveThenClipCurve },
                      Row { "ScaleAfterATrackFiltersCurve", "scale curve", Selected::trackCurveThenClipCurve },
                      Row { "DisplaceBeforeATrackFiltersCurve", "displace curve", Selected::clipCurveThenTrackCurve },
                      Row { "ScaleBeforeATrackFiltersCurve", "scale curve", Selected::clipCurveThenTrackCurve }),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
