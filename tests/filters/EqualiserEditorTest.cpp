/*
 * Checks the equaliser's drag editor, its small strip box and its property panel by building the
 * real components, sending them mouse events and reading back positions, property values and
 * painted pixels. Changes travel two ways: a drag on an EqPoint sets the filter's properties,
 * while a change made on the filter reaches the handles when the editor is refreshed or told of
 * it. The fixtures start from a flat filter at a fixed component size, so rows and columns can be
 * written as plain numbers. They delete the component first and then cancel the filter's pending
 * update.
 */
#include "filters/EqualiserComponents.h"
#include "filters/EqualiserFilter.h"
#include "filters/FilterPresets.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/graphics/Image.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

using namespace VOKA;

namespace
{
/** Counts how often the response is asked for, so a test can tell when a
    box measured the curve again. */
class CountingEqualiser : public EqualiserFilter
{
public:
    float getResponseDbAt(float frequencyHz) override
    {
        ++numAsked;
        return EqualiserFilter::getResponseDbAt(frequencyHz);
    }
    int numAsked = 0;
};

const Colour lightBlue(0xffadd8e6);

bool sameRgb(Colour a, Colour b, int tolerance = 2)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

/** An editor 400 x 160 on a fresh equaliser: 4 pixels per dB, the graph
    280 pixels wide, 0 dB on row 80. */
struct EqEditorFixture : public ::testing::Test
{
    testsupport::TempHome home;
    ReferencePtr<CountingEqualiser> eq { new CountingEqualiser() };
    std::unique_ptr<EqEditorComponent> editor;

    void SetUp() override
    {
        // Restoring without an element sets the defaults, with gains at 0 dB, so the handles start
        // on the zero line.
        eq->restoreFromXml(nullptr);
        eq->cancelDeferredUpdate();
        Array<Selectable*> items;
        items.add(eq.get());
        editor = std::make_unique<EqEditorComponent>(*eq, items);
        editor->setBounds(0, 0, 400, 160);
    }

    void TearDown() override
    {
        editor.reset();
        eq->cancelDeferredUpdate();
    }

    void drag(EqPoint& p, int x, int y, int toX, int toY)
    {
        // The move has to come first: it is what updates isOverTheCentre(), and so settles before
        // the press whether the centre or the ring is held. No mouseUp follows, and the
        // coordinates are relative to the handle.
        p.mouseMove(MouseEvent(x, y, ModifierKeys(), &p));
        p.mouseDown(MouseEvent(x, y, ModifierKeys(), &p));
        p.mouseDrag(MouseEvent(toX, toY, ModifierKeys(), &p));
    }

    /** The first row from the top in column x that is not the graph's light blue. */
    static int curveTop(const Image& image, int x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            if (!sameRgb(image.getPixelAt(x, y), lightBlue))
                return y;
        return -1;
    }

    float value(const char* property) { return eq->getPropertyValue(property).toFloat(); }

    /** The editor's own drawing, without the handles over it. */
    std::unique_ptr<Image> graphOnly()
    {
        // Each handle lies over the curve at its band's frequency, where a pixel check would hit
        // the handle instead of the fill.
        for (int b = 0; b < EqualiserFilter::numBands; ++b)
            editor->getPoint(b).setVisible(false);
        auto image = editor->createImageOfComponent();
        for (int b = 0; b < EqualiserFilter::numBands; ++b)
            editor->getPoint(b).setVisible(true);
        return image;
    }
};

// The alpha test keeps transparent pixels out, since transparent black has a brightness of 0 as
// well.
bool isInk(Colour c) { return c.getAlpha() > 60 && c.getBrightness() < 0.5f; }

// A handle's centre is 22 pixels in from its left and top edges.
int centreXOf(EqPoint& p) { return p.getX() + 22; }
} // namespace

TEST_F(EqEditorFixture, TheScalesFollowTheSize)
{
    // 160 rows cover 40 dB, from +20 to -20, which gives 4 pixels each; the graph takes 70% of the
    // 400 columns.
    EXPECT_EQ(editor->getPixelsPerDb(), 4.0f);
    EXPECT_EQ(editor->getGraphWidth(), 280);

    // a handle's x comes from the reverse scale (divisor 9980) over the graph less its margins
    struct Case
    {
        const char* frequency;
        const char* gain;
    } cases[] = { { "20", "20" }, { "1000", "-20" }, { "18000", "5" }, { "20000", "0" } };
    for (auto& c : cases)
    {
        eq->setPropertyValue("mid freq 2", c.frequency);
        eq->setPropertyValue("mid gain 2", c.gain);
        // Setting a property does not place the handle by itself; refresh() does.
        editor->refresh();
        const float f = String(c.frequency).toFloat(), g = String(c.gain).toFloat();
        // 276 is the graph's 280 less 2 at either side. The handle's left edge is x - 20 because
        // its centre is at x + 2, 22 further in. For +5 dB the top edge is 80 - 20 - 22 = 38.
        const int x = (int) std::lround(gainToVolumeFaderPosition((f - 20.0f) / 9980.0f) * 276.0f);
        auto& p = editor->getPoint(EqualiserFilter::mid2Band);
        EXPECT_EQ(p.getX(), x - 20) << c.frequency;
        EXPECT_EQ(p.getY(), (int) std::lround(80 - 4 * g) - 22) << c.gain;
        EXPECT_EQ(editor->frequencyToX(f), x + 2);
    }

    // At half the height 0 dB moves to row 40, and resizing places the handles without a
    // refresh().
    editor->setSize(200, 80);
    EXPECT_EQ(editor->getGraphWidth(), 140);
    EXPECT_EQ(editor->getPoint(EqualiserFilter::mid2Band).getY(), 40 - 22);
}

TEST_F(EqEditorFixture, HandlesFollowChangesMadeElsewhere)
{
    auto& p = editor->getPoint(EqualiserFilter::lowBand);
    ASSERT_EQ(p.getY(), 80 - 22);

    // automation playing the parameter back, then the change notice
    eq->getGainParameter(EqualiserFilter::lowBand)->setValue(10.0f, false);
    editor->selectableObjectChanged(eq.get());
    EXPECT_EQ(p.getY(), 80 - 40 - 22);

    // a ring move too near the centre sets nothing but still brings the handle up to date
    eq->setPropertyValue("low gain", "-5");
    // The property is already -5 here, but the handle still shows the +10 dB it was last told of.
    ASSERT_EQ(p.getY(), 80 - 40 - 22);
    // (22, 40) is 18 below the centre and so on the ring, whose drags change Q.
    p.mouseMove(MouseEvent(22, 40, ModifierKeys(), &p));
    p.mouseDown(MouseEvent(22, 40, ModifierKeys(), &p));
    p.mouseDrag(MouseEvent(27, 27, ModifierKeys(), &p)); // 5² + 5² = 50
    EXPECT_EQ(value("low Q"), 0.5f);
    EXPECT_EQ(p.getY(), 80 + 20 - 22);
}

TEST_F(EqEditorFixture, DraggingPastTheGraphsEndsLeavesTheHandleAtTheClampedFrequency)
{
    // band 0 starts in front
    auto& low = editor->getPoint(EqualiserFilter::lowBand);
    EXPECT_EQ(editor->getIndexOfChildComponent(&low), editor->getNumChildComponents() - 1);

    auto& p = editor->getPoint(EqualiserFilter::mid1Band);
    // The pointer goes 1000 pixels past the graph, the frequency stops at 20 Hz, and the handle is
    // placed from that value, at the 2-pixel margin.
    drag(p, 22, 22, 22 - 1000, 22);
    EXPECT_EQ(value("mid freq 1"), 20.0f);
    EXPECT_EQ(centreXOf(p), 2);

    drag(p, 22, 22, 22 + 1000, 22);
    EXPECT_EQ(value("mid freq 1"), 20000.0f);
    EXPECT_EQ(centreXOf(p), editor->frequencyToX(20000.0f));
    // Both drags were level, so only the frequency may have changed.
    EXPECT_EQ(value("mid gain 1"), 0.0f);

    // a press brings the handle in front of the others
    EXPECT_EQ(editor->getIndexOfChildComponent(&p), editor->getNumChildComponents() - 1);
    auto& high = editor->getPoint(EqualiserFilter::highBand);
    high.mouseDown(MouseEvent(22, 22, ModifierKeys(), &high));
    EXPECT_EQ(editor->getIndexOfChildComponent(&high), editor->getNumChildComponents() - 1);
}

TEST_F(EqEditorFixture, TheCentreIsAStrictTenPixelCircle)
{
    // The pointer counts as central while dx² + dy² < 100: (28, 29) gives 36 + 49 = 85, (29, 30)
    // gives 49 + 64 = 113, and exactly 10 to the right is already outside.
    auto& p = editor->getPoint(EqualiserFilter::highBand);
    struct Case
    {
        int x, y;
        bool centre;
    } cases[] = { { 22, 22, true }, { 31, 22, true }, { 32, 22, false }, { 28, 29, true }, { 29, 30, false } };
    for (auto& c : cases)
    {
        p.mouseMove(MouseEvent(c.x, c.y, ModifierKeys(), &p));
        EXPECT_EQ(p.isOverTheCentre(), c.centre) << c.x << "," << c.y;
    }
}

TEST_F(EqEditorFixture, AFlatEqualiserFillsExactlyToTheZeroLine)
{
    auto image = graphOnly();
    ASSERT_NE(image, nullptr);
    // columns clear of the frequency grid
    for (int x : { 5, 60, 150, 250 })
    {
        // Columns within a pixel of the 100 Hz or 1 kHz line are skipped, as the line's colour
        // would be read instead of the fill.
        if (std::abs(x - editor->frequencyToX(100.0f)) < 2 || std::abs(x - editor->frequencyToX(1000.0f)) < 2)
            continue;
        // Row 79 is the last background row and 80 the first filled one; the fill ends at row 157,
        // two rows short of the bottom.
        EXPECT_TRUE(sameRgb(image->getPixelAt(x, 79), lightBlue)) << x;
        EXPECT_FALSE(sameRgb(image->getPixelAt(x, 80), lightBlue)) << x;
        EXPECT_FALSE(sameRgb(image->getPixelAt(x, 157), lightBlue)) << x;
        EXPECT_TRUE(sameRgb(image->getPixelAt(x, 158), lightBlue)) << x; // the bottom margin
    }
    // right of the graph: no fill
    EXPECT_FALSE(sameRgb(image->getPixelAt(300, 100), lightBlue));
}

TEST_F(EqEditorFixture, ABoostPastTheTopIsClampedToTheMargin)
{
    // Three boosts of 20 dB overlap. +20 dB lies at row 80 - 4 * 20 = 0, so without the clamp the
    // fill would reach above the margin at row 2.
    eq->setPropertyValue("mid freq 1", "1000");
    eq->setPropertyValue("mid gain 1", "20");
    eq->setPropertyValue("mid Q 1", "1");
    eq->setPropertyValue("mid freq 2", "3000");
    eq->setPropertyValue("mid gain 2", "20");
    eq->setPropertyValue("low gain", "20");
    eq->cancelDeferredUpdate();
    ASSERT_GT(eq->getResponseDbAt(1000.0f), 19.5f);
    editor->refresh();
    auto image = graphOnly();
    // the highest the fill reaches over the whole graph is the top margin
    const Colour fill = SchemeColours::equaliserGraph;
    // 1000 lies below any row, so a graph with no fill at all fails the check. Each column stops
    // at its topmost fill pixel; several columns on row 2 mean that the curve is cut off flat
    // there.
    int highest = 1000, columnsAtTheMargin = 0;
    for (int column = 0; column < 280; ++column)
        for (int row = 0; row < 160; ++row)
            if (image->getPixelAt(column, row) == fill)
            {
                highest = std::min(highest, row);
                columnsAtTheMargin += row == 2 ? 1 : 0;
                break;
            }
    EXPECT_EQ(highest, 2);
    EXPECT_GT(columnsAtTheMargin, 10);
}

TEST_F(EqEditorFixture, TheGainGridIsLabelledRightOfTheGraph)
{
    auto image = graphOnly();
    // each label's text sits on a baseline 4 below its line, starting at graph width + 8
    for (int db : { 18, 12, 3, 0, -3, -12, -18 })
    {
        // For +18 dB the line is at row 8 and the baseline at 12, so the text is sought in rows 4
        // to 11.
        const int baseline = 80 - 4 * db + 4;
        int dark = 0;
        for (int y = baseline - 8; y < baseline; ++y)
            for (int x = 288; x < 330; ++x)
                dark += isInk(image->getPixelAt(x, y)) ? 1 : 0;
        EXPECT_GT(dark, 10) << db;
    }
    // nothing between the +12 and +3 labels
    int dark = 0;
    // Row 50 lies between the +12 text, rows 28 to 35, and the +3 text, rows 64 to 71.
    for (int x = 288; x < 330; ++x)
        dark += isInk(image->getPixelAt(x, 50)) ? 1 : 0;
    EXPECT_EQ(dark, 0);
    testsupport::writeComponentToPng(*editor, "equaliser_editor_flat");
}

//==============================================================================
namespace
{
struct EqBoxFixture : public ::testing::Test
{
    testsupport::TempHome home;
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    ReferencePtr<CountingEqualiser> eq { new CountingEqualiser() };
    std::unique_ptr<EqComponent> box;

    void SetUp() override
    {
        eq->restoreFromXml(nullptr);
        eq->cancelDeferredUpdate();
        // The box owns the component from here on; a component of another type would make the cast
        // null, which the assertion catches.
        box.reset(dynamic_cast<EqComponent*>(eq->createFilterComponent()));
        ASSERT_NE(box, nullptr);
        box->setSize(120, 48);
    }
    void TearDown() override
    {
        box.reset();
        eq->cancelDeferredUpdate();
    }
};
} // namespace

TEST_F(EqBoxFixture, TheTableIsMeasuredOnlyOnTheFirstPaintAndAfterAChange)
{
    EXPECT_TRUE(box->isCurveUpdatePending());
    eq->numAsked = 0;
    box->createImageOfComponent();
    EXPECT_EQ(eq->numAsked, EqComponent::tableSize);
    box->createImageOfComponent();
    box->createImageOfComponent();
    EXPECT_EQ(eq->numAsked, EqComponent::tableSize);

    eq->setPropertyValue("high gain", "6");
    box->selectedObjectChanged();
    EXPECT_TRUE(box->isCurveUpdatePending());
    box->createImageOfComponent();
    EXPECT_EQ(eq->numAsked, 2 * EqComponent::tableSize);
    // Entries hold hundredths of a dB, cut to whole numbers. This check asks the filter once more
    // itself, so the count had to be compared before it. The 400 in the last check stands for 4 dB
    // of the 6 dB shelf.
    EXPECT_EQ(box->getTableEntry(63),
              (int) (100.0f * eq->getResponseDbAt(20.0f + 19980.0f * volumeFaderPositionToHalfGain(63 / 64.0f))));
    EXPECT_GT(box->getTableEntry(63), 400);
}

TEST_F(EqBoxFixture, TheStripCurveSpansPlusAndMinusTwelveDbOverTheContent)
{
    int x, y, w, h;
    box->getContentArea(x, y, w, h);
    ASSERT_GT(h, 6);
    const Colour curve = box->getCurveColour();
    // Gives the row within the content area, 0 at its top, or -1 if the column has no curve.
    auto topOfCurve = [&](const Image& image, int column) {
        for (int row = y; row < y + h; ++row)
            if (sameRgb(image.getPixelAt(column, row), curve, 6))
                return row - y;
        return -1;
    };

    auto flat = box->createImageOfComponent();
    EXPECT_EQ(topOfCurve(*flat, x + w / 2), h / 2);
    testsupport::writeComponentToPng(*box, "equaliser_box_flat");

    // A +20 dB shelf below 2 kHz is over the strip's 12 dB limit, so at the left edge the curve is
    // held to row 0.
    eq->setPropertyValue("low gain", "20");
    eq->setPropertyValue("low frequency", "2000");
    eq->cancelDeferredUpdate();
    box->selectedObjectChanged();
    auto boosted = box->createImageOfComponent();
    EXPECT_EQ(topOfCurve(*boosted, x + 1), 0);
    eq->setPropertyValue("mid gain 2", "-9");
    box->selectedObjectChanged();
    testsupport::writeComponentToPng(*box, "equaliser_box_curve");

    // too low a content area for a curve
    box->setSize(120, 13);
    // A content area of six rows or fewer gets no curve, so its colour must not appear in any
    // pixel.
    box->getContentArea(x, y, w, h);
    ASSERT_LE(h, 6);
    auto small = box->createImageOfComponent();
    for (int row = 0; row < small->getHeight(); ++row)
        for (int col = 0; col < small->getWidth(); ++col)
            ASSERT_FALSE(small->getPixelAt(col, row) == curve) << col << "," << row;
}

//==============================================================================
TEST(EqualiserPanelTest, OneEqualiserGetsTheGraphAndItsRowsAnyOtherSelectionTheCommonRows)
{
    testsupport::TempHome home;
    MainWindow window;
    // The panel's lower cells sit on its last two rows, r - 2 and r - 1, so the expected layout
    // depends on the window's row count.
    const int r = window.getNumPropertyRows();
    ReferencePtr<EqualiserFilter> a { new EqualiserFilter() }, b { new EqualiserFilter() };
    ReferencePtr<VolumeAndPanFilter> volume { new VolumeAndPanFilter(false) };
    for (auto* f : { (AudioFilter*) a.get(), (AudioFilter*) b.get(), (AudioFilter*) volume.get() })
        f->restoreFromXml(nullptr);

    auto cellsOf = [](const PropertySet& set) {
        std::map<std::string, std::string> cells;
        for (int i = 0; i < set.getNumProperties(); ++i)
        {
            auto row = set.getProperty(i);
            std::string name = row->getName().toCString();
            if (dynamic_cast<FilterPresetComponent*>(row.get()) != nullptr)
                name = std::string("presets ")
                       + static_cast<FilterPresetComponent*>(row.get())->getSettingName().toCString();
            cells[name] = std::to_string(row->getGridX()) + "," + std::to_string(row->getGridY()) + ","
                          + std::to_string(row->getGridWidth()) + "," + std::to_string(row->getGridHeight());
        }
        return cells;
    };
    auto cell = [](int x, int y, int w, int h) {
        return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h);
    };

    Array<Selectable*> one;
    one.add(a.get());
    const auto single = cellsOf(a->getSelectableClass()->getPropertyList(one));
    const std::map<std::string, std::string> expected = {
        { "Equaliser", cell(0, 0, 32, r - 1) }, { "enabled", cell(25, r - 2, 7, 1) },
        { "delete", cell(25, r - 1, 7, 1) },    { "phase invert", cell(8, r - 1, 8, 1) },
        { "reset", cell(0, r - 1, 8, 1) },      { "presets presets_Brevalune EQ Filter", cell(16, r - 1, 8, 1) },
    };
    // Comparing whole maps also catches a row too many.
    EXPECT_EQ(single, expected);

    // A second equaliser counts as a mixed selection just like a filter of another kind.
    for (auto* other : { (AudioFilter*) b.get(), (AudioFilter*) volume.get() })
    {
        Array<Selectable*> two;
        two.add(a.get());
        two.add(other);
        const auto mixed = cellsOf(a->getSelectableClass()->getPropertyList(two));
        EXPECT_EQ(mixed.size(), 2u);
        EXPECT_EQ(mixed.count("enabled"), 1u);
        EXPECT_EQ(mixed.count("delete"), 1u);
    }
    a->cancelDeferredUpdate();
    b->cancelDeferredUpdate();
}

TEST(EqualiserPanelTest, PictureOfTheEditorWithItsCurveHandlesAndReadout)
{
    testsupport::TempHome home;
    ReferencePtr<EqualiserFilter> eq { new EqualiserFilter() };
    eq->restoreFromXml(nullptr);
    eq->setPropertyValue("low gain", "6");
    eq->setPropertyValue("low frequency", "120");
    eq->setPropertyValue("mid freq 1", "800");
    eq->setPropertyValue("mid gain 1", "-8");
    eq->setPropertyValue("mid Q 1", "2");
    eq->setPropertyValue("mid freq 2", "4000");
    eq->setPropertyValue("mid gain 2", "4");
    eq->setPropertyValue("high gain", "-3");
    eq->cancelDeferredUpdate();
    Array<Selectable*> items;
    items.add(eq.get());
    EqEditorComponent editor(*eq, items);
    editor.setBounds(0, 0, 640, 200);
    auto& mid = editor.getPoint(EqualiserFilter::mid2Band);
    editor.setInfoText("mid band\nfrequency = 4000Hz\ngain = 4.00dB\nq = 0.50");
    // Hovering turns this handle's centre black, which the loop over the handles checks.
    mid.mouseMove(MouseEvent(22, 22, ModifierKeys(), &mid));
    testsupport::writeComponentToPng(editor, "equaliser_editor");
    auto image = testsupport::paintComponent(editor);
    ASSERT_NE(image, nullptr);
    eq->cancelDeferredUpdate();

    // The response fill follows the bands: high over the boosted low shelf,
    // low in the cut at 800Hz.
    const int graphWidth = editor.getGraphWidth();
    ASSERT_GT(graphWidth, 100);
    // At 200 rows one dB takes 5 pixels: +6 dB is about 30 rows above the middle and -8 dB about
    // 40 below. The check asks only that they lie more than 20 rows apart.
    const int lowTop = testsupport::firstRowNear(*image, 8, SchemeColours::equaliserGraph, 4);
    const int cutTop = testsupport::firstRowNear(*image, editor.frequencyToX(800.0f), SchemeColours::equaliserGraph, 4);
    ASSERT_GE(lowTop, 0);
    ASSERT_GE(cutTop, 0);
    EXPECT_LT(lowTop + 20, cutTop);
    EXPECT_TRUE(testsupport::regionContainsColour(*image, { 2, 2, graphWidth - 4, 8 }, Colour(0xffadd8e6), 4));

    // Each handle's centre square: black on the hovered one, white on the others.
    for (int band = 0; band < EqualiserFilter::numBands; ++band)
    {
        const auto b = editor.getPoint(band).getBounds();
        const Colour centre = image->getPixelAt(b.getX() + b.getWidth() / 2, b.getY() + b.getHeight() / 2);
        EXPECT_EQ(centre.getARGB(), band == EqualiserFilter::mid2Band ? 0xff000000u : 0xffffffffu) << band;
    }

    // The readout is drawn to the right of the graph.
    const Rectangle readout { graphWidth + (editor.getWidth() - graphWidth) / 3, 0,
                              (editor.getWidth() - graphWidth) * 2 / 3, 70 };
    // The sampled area skips the first third right of the graph, where the dB labels begin. More
    // than 40 dark pixels there stand for text.
    EXPECT_GT(testsupport::countPixelsNear(*image, readout, Colour(0xff000000), 60), 40)
        << testsupport::describeRegion(*image, readout);
}
