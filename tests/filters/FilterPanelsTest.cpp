/*
 * Checks the property panels of the built-in filters, the compressor's graph editor, the level
 * meter box and the volume control, both as data and as painted pictures. A panel starts as a
 * PropertySet that the first selected filter's class builds for the whole selection; describe()
 * turns it into text, and showPanel() puts it on the desktop and writes its picture. The
 * compressor and volume fixtures extend the panel fixture, which owns the window and an edit.
 * Panels and editors refer to filters and must be destroyed before them, and the window must let
 * go of its edit before that edit is destroyed.
 */
#include "filters/CompressorComp.h"
#include "filters/CompressorFilter.h"
#include "filters/FilterManager.h"
#include "filters/FilterPresets.h"
#include "filters/FilterSelectableClass.h"
#include "filters/LevelMeterFilter.h"
#include "filters/LevelMeterFilterComp.h"
#include "filters/ReverbFilter.h"
#include "filters/VolumeAndPanFilter.h"
#include "filters/VolumeComponent.h"
#include "library/core/File.h"
#include "library/core/Logger.h"
#include "library/gui/MouseEvent.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "playback/LevelMeasurer.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestProjects.h"
#include "ui/MainWindow.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"
#include "ui/PropertySet.h"
#include "ui/edit/HorizontalLevelMeterComp.h"
#include "ui/FloatingVolumeControl.h"
#include "ui/edit/TransportComponent.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace VOKA;

namespace
{
/** A property set read back as data: one line per row, "name@x,y,w,h" and,
    for a row bound to a parameter, "[parameter name]". */
std::string describe(const PropertySet& set)
{
    std::string text;
    for (int i = 0; i < set.getNumProperties(); ++i)
    {
        // The text lists rows in the order of the set, so a row that moves to another place in the
        // set changes the result even when its grid cell stays the same.
        auto row = set.getProperty(i);
        std::string line = std::string(row->getName().toCString()) + "@" + std::to_string(row->getGridX()) + ","
                           + std::to_string(row->getGridY()) + "," + std::to_string(row->getGridWidth()) + ","
                           + std::to_string(row->getGridHeight());
        // The preset row appears under a fixed name whatever it calls itself. Only the part after
        // the first @ is kept, so its cell is still compared.
        if (dynamic_cast<FilterPresetComponent*>(row.get()) != nullptr)
            line = "presets@" + line.substr(line.find('@') + 1);
        // Being a drop target is not enough: a row for several filters can have the type and still
        // refuse automation. The brackets therefore show a binding that is really in effect.
        if (auto* target = dynamic_cast<AutomationDragDropTarget*>(row.get()))
            if (target->isInterestedInAutomationDrag())
                line += "[" + std::string(target->getDropTarget()->getName().toCString()) + "]";
        text += (text.empty() ? "" : " ") + line;
    }
    return text;
}

// Selections are held as Selectable pointers, so each filter is converted here. The array does not
// own them; the caller has to keep the filters alive.
Array<Selectable*> itemsOf(std::initializer_list<AudioFilter*> filters)
{
    Array<Selectable*> items;
    for (auto* f : filters)
        items.add(f);
    return items;
}

// The class of the first item answers for the whole selection, so the list must hold at least one
// filter, and in a mixed selection the order decides which class is asked.
PropertySet panelOf(std::initializer_list<AudioFilter*> filters)
{
    const auto items = itemsOf(filters);
    return items[0]->getSelectableClass()->getPropertyList(items);
}

// Gives the first row of that name, or null if there is none. The set holds the row, so the
// pointer is good only while the set lives.
PropertyComponent* rowNamed(const PropertySet& set, const char* name)
{
    for (int i = 0; i < set.getNumProperties(); ++i)
        if (set.getProperty(i)->getName() == name)
            return set.getProperty(i).get();
    return nullptr;
}

class FilterPanelTest : public guitest::GuiTest
{
protected:
    // Members are destroyed in reverse order: the panel first, then the edit, the window and the
    // temporary home. As the edit goes before the window, TearDown has to detach it.
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit = edittest::makeEdit("<EDIT><TRACK/></EDIT>");
    std::unique_ptr<PropertyPanel> panel;

    void SetUp() override
    {
        window.setSize(1280, 800);
        window.setCurrentEdit(edit.get());
    }

    void TearDown() override
    {
        // The panel goes first because its rows refer to filters and perhaps to the selection.
        // Then the selection is emptied, and last the window drops the edit, which would otherwise
        // be a dangling pointer once the member is destroyed.
        panel.reset();
        window.deselectAll();
        window.setCurrentEdit(nullptr);
    }

    static AudioFilterPtr make(const char* type)
    {
        // An unknown type is reported with its name but null is still returned, so a caller that
        // dereferences the result at once will crash after the message.
        auto f = FilterManager::createNewFilter(type);
        EXPECT_NE(f, nullptr) << type;
        return f;
    }

    /** Shows the set as the properties area would and writes its picture. */
    PropertyPanel& showPanel(const PropertySet& set, const std::string& picture)
    {
        // The grid has 32 columns and 7 rows, the units used in the texts of describe(). A row at
        // column 24 with width 8 ends at the right edge, and row 6 is the last one.
        panel = std::make_unique<PropertyPanel>(set, 32, 7);
        // Each of the seven grid rows gets 26 pixels, which makes 182 in all.
        putOnDesktop(*panel, 40, 40, 900, 7 * 26);
        pump.dispatchPending();
        if (!picture.empty())
        {
            EXPECT_FALSE(testsupport::writeComponentToPng(*panel, picture).empty());
        }
        return *panel;
    }
};

//==============================================================================
TEST_F(FilterPanelTest, EachBuiltInPanelHasItsRowsInTheirCellsAndBindsParametersOnlyForOneFilter)
{
    // These two rows open the set of each type listed below, whether one filter or several are
    // selected.
    const std::string common = "delete@24,6,8,1 enabled@24,5,8,1";
    // The two texts belong to one selected filter and to two of the same type. With two, the
    // bracketed bindings vanish; the compressor also loses its graph row. The bracket holds the
    // parameter's name, which may differ from the row's: the delay's "amount" is bound to "mix
    // proportion". Chorus and phaser bind nothing even when alone.
    struct Case
    {
        const char* type;
        std::string one, several;
    } cases[] = {
        { "delay",
          common
              + " length@0,0,14,1 feedback@0,1,14,1[feedback] tempo<p>@14,0,4,1 amount@0,2,14,1[mix proportion]"
                " presets@24,4,8,1",
          common + " length@0,0,14,1 feedback@0,1,14,1 tempo<p>@14,0,4,1 amount@0,2,14,1 presets@24,4,8,1" },
        { "chorus", common + " depth@0,0,14,1 speed@0,1,14,1 width@0,2,14,1 amount@0,3,14,1 presets@24,4,8,1",
          common + " depth@0,0,14,1 speed@0,1,14,1 width@0,2,14,1 amount@0,3,14,1 presets@24,4,8,1" },
        { "phaser", common + " speed@0,0,14,1 depth@0,1,14,1 feedback@0,2,14,1 tempo<p>@14,0,4,1 presets@24,4,8,1",
          common + " speed@0,0,14,1 depth@0,1,14,1 feedback@0,2,14,1 tempo<p>@14,0,4,1 presets@24,4,8,1" },
        { "lowpass", common + " frequency@0,0,20,1[frequency] low-pass@0,1,4,1 high-pass@4,1,4,1",
          common + " frequency@0,0,20,1 low-pass@0,1,4,1 high-pass@4,1,4,1" },
        { "pitchShifter", common + " pitch@0,0,14,1[semitones up] set pitch<p>@14,0,7,1 quality@0,1,14,1",
          common + " pitch@0,0,14,1 set pitch<p>@14,0,7,1 quality@0,1,14,1" },
        { "reverb",
          common
              + " room size@0,0,14,1[room size] damping@0,1,14,1[damping] wet mix@0,2,14,1[wet level]"
                " dry mix@0,3,14,1[dry level] width@0,4,14,1[width] mode@0,5,14,1[mode] presets@24,4,8,1",
          common
              + " room size@0,0,14,1 damping@0,1,14,1 wet mix@0,2,14,1 dry mix@0,3,14,1 width@0,4,14,1"
                " mode@0,5,14,1 presets@24,4,8,1" },
        { "compressor",
          common
              + " threshold@0,0,14,1[threshold] ratio@0,1,14,1[ratio] attack@0,2,14,1[attack]"
                " release@0,3,14,1[release] output@0,4,14,1[output gain] presets@24,4,8,1 Compressor@15,0,8,7",
          common
              + " threshold@0,0,14,1 ratio@0,1,14,1 attack@0,2,14,1 release@0,3,14,1 output@0,4,14,1"
                " presets@24,4,8,1" },
    };
    for (auto& c : cases)
    {
        auto a = make(c.type), b = make(c.type);
        EXPECT_EQ(describe(panelOf({ a.get() })), c.one) << c.type;
        EXPECT_EQ(describe(panelOf({ a.get(), b.get() })), c.several) << c.type;
    }
}

// Undoing a filter's insertion takes its panel away with it: the panel
// stayed on screen, editing a filter that was no longer in the edit.
TEST_F(FilterPanelTest, UndoingAnInsertionTakesTheFiltersPanelAway)
{
    auto& list = edit->getTrack(0)->getFilterList();
    auto& um = edit->getUndoManager();
    // This reference keeps the reverb alive after undo has taken it out of the list, so the window
    // can still be asked about it. The deselection must come from the removal, not from the
    // object's destruction.
    auto f = make("reverb");
    um.beginNewTransaction({});
    list.insertFilter(f, -1, true);
    ASSERT_EQ(list.size(), 1);
    window.select(f.get(), false);
    ASSERT_TRUE(window.isSelected(f.get()));

    // Undoing the insertion has to empty the selection as well as the list, since the selection is
    // what the panel is made from.
    um.undo();
    EXPECT_EQ(list.size(), 0);
    EXPECT_FALSE(window.isSelected(f.get()));
    EXPECT_EQ(window.getNumSelected(), 0);
}

TEST_F(FilterPanelTest, APanelOfOneKindBindsTheParametersOfThatVeryFilter)
{
    auto delay = make("delay");
    const PropertySet set = panelOf({ delay.get() });
    auto* feedback = dynamic_cast<const SliderPropertyComponent*>(rowNamed(set, "feedback"));
    ASSERT_NE(feedback, nullptr);
    // Addresses are compared, so the row must hold the parameter of this filter and not just one
    // with the same name.
    EXPECT_EQ(feedback->getParameter(), delay->getParameterByName("feedback"));
    // the row covers less than the parameter's range
    EXPECT_EQ(feedback->getMinimum(), -30.0f);
    EXPECT_EQ(feedback->getMaximum(), 0.0f);
    EXPECT_EQ(rowNamed(set, "tempo<p>")->getTipText(),
              String("sets the delay speed based on the edit's tempo$setdelayspeedfromtempo"));
}

TEST_F(FilterPanelTest, MixedKindsShowOnlyTheCommonRows)
{
    const char* kinds[][2] = {
        { "delay", "chorus" }, { "compressor", "reverb" }, { "lowpass", "pitchShifter" }, { "reverb", "phaser" }
    };
    for (auto& k : kinds)
    {
        // Sharing a row name is not enough for a row to appear. Delay and chorus both have
        // "amount" and presets, yet only the two common rows are left.
        auto a = make(k[0]), b = make(k[1]);
        EXPECT_EQ(describe(panelOf({ a.get(), b.get() })), "delete@24,6,8,1 enabled@24,5,8,1") << k[0];
    }
}

TEST_F(FilterPanelTest, SliderRangesAndSkewsOfTheCompressorAndTheLowPassRows)
{
    auto compressor = make("compressor");
    const PropertySet set = panelOf({ compressor.get() });
    struct Range
    {
        const char* name;
        // The ratio row runs from 0 to 0.95, whereas the graph's ratio handle keeps the parameter
        // itself between 0.05 and 1. The two ranges must not be taken for the same scale.
        float minimum, maximum, skew;
    } ranges[] = { { "threshold", 0.01f, 1.0f, 0.4f },
                   { "ratio", 0.0f, 0.95f, 1.0f },
                   { "attack", 0.3f, 200.0f, 1.0f },
                   { "release", 10.0f, 300.0f, 1.0f },
                   { "output", -10.0f, 24.0f, 1.0f } };
    for (auto& r : ranges)
    {
        auto* row = dynamic_cast<const SliderPropertyComponent*>(rowNamed(set, r.name));
        ASSERT_NE(row, nullptr) << r.name;
        EXPECT_FLOAT_EQ(row->getMinimum(), r.minimum) << r.name;
        EXPECT_FLOAT_EQ(row->getMaximum(), r.maximum) << r.name;
        EXPECT_FLOAT_EQ(row->getSkew(), r.skew) << r.name;
    }

    auto lowPass = make("lowpass");
    const PropertySet lp = panelOf({ lowPass.get() });
    // Frequency is a number row, unlike the compressor's slider rows. Its limits are doubles and
    // are compared exactly, while the sliders hold floats.
    auto* frequency = dynamic_cast<const NumberPropertyComponent*>(rowNamed(lp, "frequency"));
    ASSERT_NE(frequency, nullptr);
    EXPECT_EQ(frequency->getMinimum(), 10.0);
    EXPECT_EQ(frequency->getMaximum(), 22000.0);
    EXPECT_EQ(frequency->getInterval(), 1.0);
    EXPECT_EQ(frequency->getSkew(), 0.5);
    EXPECT_FLOAT_EQ(frequency->getTextBoxProportion(), 0.25f);
    for (const char* name : { "low-pass", "high-pass" })
    {
        auto* toggle = dynamic_cast<const ButtonPropertyComponent*>(rowNamed(lp, name));
        ASSERT_NE(toggle, nullptr) << name;
        EXPECT_EQ(toggle->getButtonColour(), SchemeColours::yellowButton);
        EXPECT_DOUBLE_EQ(toggle->getSizeFactor(), 0.4);
    }
}

TEST_F(FilterPanelTest, AReverbSliderMovesEverySelectedReverbAndItsModeReadsFreezeFromOneHalf)
{
    auto a = make("reverb"), b = make("reverb");
    // With two filters selected no row is bound to a parameter, so setting a value has to reach
    // each filter through the selection instead.
    const PropertySet set = panelOf({ a.get(), b.get() });
    auto* roomSize = const_cast<PropertyComponent*>(rowNamed(set, "room size"));
    ASSERT_NE(roomSize, nullptr);
    roomSize->setValue("0.8");
    EXPECT_FLOAT_EQ(a->getParameterByName("room size")->getCurrentValue(), 0.8f);
    EXPECT_FLOAT_EQ(b->getParameterByName("room size")->getCurrentValue(), 0.8f);

    auto* mode = dynamic_cast<SliderPropertyComponent*>(const_cast<PropertyComponent*>(rowNamed(set, "mode")));
    ASSERT_NE(mode, nullptr);
    // One half itself already reads as "Freeze", so the comparison includes the limit; 0.49 falls
    // just below it.
    for (auto [value, text] : { std::pair<const char*, const char*> { "0.5", "Freeze" }, { "0.49", "Normal" } })
    {
        mode->setValue(value);
        // The slider's text is read next, so the row is refreshed first to take over the value
        // that was just set.
        mode->refresh();
        EXPECT_EQ(mode->getSlider()->getText(), String(text)) << value;
    }
}

TEST_F(FilterPanelTest, PicturesOfTheSimplePanels)
{
    for (const char* type : { "chorus", "delay", "lowpass", "phaser", "pitchShifter", "reverb" })
    {
        auto f = make(type);
        showPanel(panelOf({ f.get() }), std::string("filter_panel_") + type);
        auto& p = *panel;
        // every labelled row writes its label
        auto image = testsupport::paintComponent(p);
        ASSERT_NE(image, nullptr);
        int rows = 0;
        // The check answers with a description of what is wrong, so an empty text means success.
        // The row count shows that labels were actually looked at and that the check did not pass
        // on nothing.
        EXPECT_EQ(testsupport::checkPropertyLabels(*image, p, p, &rows), "") << type;
        EXPECT_GE(rows, 1) << type;
        // every row is laid out inside the panel
        for (int i = 0; i < p.getNumChildComponents(); ++i)
        {
            auto* child = p.getChildComponent(i);
            const auto b = child->getBounds();
            EXPECT_TRUE(b.getX() >= 0 && b.getY() >= 0 && b.getRight() <= p.getWidth()
                        && b.getBottom() <= p.getHeight())
                << type << " " << child->getName();
        }
        // The filter is released at the end of this pass through the loop, so the panel that shows
        // it has to go before that.
        panel.reset();
    }
}

//==============================================================================
class CompressorEditorTest : public FilterPanelTest
{
protected:
    // The order of these members matters: the reference is bound to the filter made on the line
    // before, and the editor, declared last, is destroyed before the filter it draws.
    AudioFilterPtr filter = make("compressor");
    CompressorFilter& compressor = *dynamic_cast<CompressorFilter*>(filter.get());
    std::unique_ptr<CompressorComp> editor;

    // a 100 x 100 graph inside the 6-pixel margin
    CompressorComp& showEditor()
    {
        editor = std::make_unique<CompressorComp>(compressor, itemsOf({ filter.get() }));
        // The size is 100 plus twice the margin of 6. A level v therefore lies at x = 6 + 100v and
        // y = 106 - 100v: 0.5 is at (56, 56), and full level is at (106, 6).
        putOnDesktop(*editor, 100, 100, 112, 112);
        // Handle positions are read straight after this, and later changes to the parameters need
        // another refresh before the positions can be used.
        editor->refresh();
        return *editor;
    }

    float threshold() const { return compressor.getThresholdParameter()->getCurrentValue(); }
    // The ratio parameter holds the slope of the curve above the threshold: 1 continues the
    // diagonal, and smaller values flatten it.
    float slope() const { return compressor.getRatioParameter()->getCurrentValue(); }

    void TearDown() override
    {
        // The editor is closed before the base class clears the selection and detaches the edit.
        editor.reset();
        FilterPanelTest::TearDown();
    }
};

TEST_F(CompressorEditorTest, HandlesSitOnTheCurveAndAtFullThresholdMeetInTheCorner)
{
    compressor.setThreshold(0.5f);
    compressor.getRatioParameter()->setValue(0.5f, false);
    auto& e = showEditor();
    EXPECT_FLOAT_EQ(e.getThresholdX(), 56.0f);
    EXPECT_FLOAT_EQ(e.getThresholdY(), 56.0f);
    // The ratio handle sits where the curve meets the right edge, at full input. An output of 0.75
    // gives y = 106 - 75 = 31.
    EXPECT_FLOAT_EQ(e.getRatioX(), 106.0f);
    EXPECT_FLOAT_EQ(e.getRatioY(), 31.0f); // output 0.5 + 0.5 x 0.5 at full input
    testsupport::writeComponentToPng(e, "compressor_editor_curve");
    {
        // a light handle ringed in dark on each point, the fill under the knee
        auto picture = testsupport::paintComponent(e);
        ASSERT_NE(picture, nullptr);
        for (const auto& [x, y] : { std::pair<int, int> { 56, 56 }, { 106, 31 } })
        {
            // The second sample lies 4 pixels to the left of the centre, on the ring. The smallest
            // channel of the centre must be bright and the largest channel of the ring dark, so
            // neither can pass because of one strong colour.
            const Colour centre = picture->getPixelAt(x, y), ring = picture->getPixelAt(x - 4, y);
            // (painted alone, the editor's half-clear background is white at half alpha)
            EXPECT_GT((int) std::min({ centre.getRed(), centre.getGreen(), centre.getBlue(), centre.getAlpha() }), 215)
                << x;
            EXPECT_LT((int) std::max({ ring.getRed(), ring.getGreen(), ring.getBlue() }), 140) << x;
        }
        // Both samples share the knee's column, x = 56. The curve is at y = 56 there, so 80 lies
        // in the fill and 30 above it, where red and blue must be nearly equal.
        const Colour under = picture->getPixelAt(56, 80), over = picture->getPixelAt(56, 30);
        EXPECT_GT(under.getBlue(), under.getRed() + 60);
        EXPECT_LT(std::abs((int) over.getBlue() - (int) over.getRed()), 10);
    }

    // At full threshold no input is left above the knee, so the slope has no effect and both
    // handles land on (106, 6).
    compressor.setThreshold(1.0f);
    e.refresh();
    EXPECT_FLOAT_EQ(e.getThresholdX(), 106.0f);
    EXPECT_FLOAT_EQ(e.getThresholdY(), 6.0f);
    EXPECT_FLOAT_EQ(e.getRatioX(), 106.0f);
    EXPECT_FLOAT_EQ(e.getRatioY(), 6.0f);

    // the fill is the triangle under the diagonal: blue below it, none above
    std::unique_ptr<Image> picture(e.createImageOfComponent());
    ASSERT_NE(picture, nullptr);
    // On the diagonal x + y = 112. At x = 90 it passes y = 22, so y = 60 is below it; at x = 20 it
    // passes y = 92, so y = 60 is above.
    const Colour below = picture->getPixelAt(90, 60), above = picture->getPixelAt(20, 60);
    EXPECT_GT(below.getBlue(), below.getRed() + 60);
    EXPECT_LT(std::abs((int) above.getBlue() - (int) above.getRed()), 10);
    testsupport::writeComponentToPng(e, "compressor_editor_full_threshold");
}

TEST_F(CompressorEditorTest, DraggingTheThresholdFollowsTheHeightAndStopsAtTheEnds)
{
    compressor.setThreshold(0.5f);
    auto& e = showEditor();
    // Only the height counts: y = 36 gives (106 - 36) / 100 = 0.7, although the pointer also moves
    // 26 pixels to the left.
    input.drag(e, 56, 56, 30, 36); // 20 pixels up: 0.7
    EXPECT_NEAR(threshold(), 0.7f, 1e-5f);

    // The handle has moved since the last drag. Without a refresh the next press would start from
    // its old place and could miss it.
    e.refresh();
    input.drag(e, (int) e.getThresholdX(), (int) e.getThresholdY(), 50, -80);
    EXPECT_FLOAT_EQ(threshold(), 1.0f);
    e.refresh();
    input.drag(e, (int) e.getThresholdX(), (int) e.getThresholdY(), 50, 300);
    // The lower end is 0.01 and not 0, the same minimum as on the threshold row.
    EXPECT_FLOAT_EQ(threshold(), 0.01f);
}

TEST_F(CompressorEditorTest, DraggingTheRatioSetsTheSlopeWithinItsLimits)
{
    compressor.setThreshold(0.5f);
    compressor.getRatioParameter()->setValue(0.5f, false);
    auto& e = showEditor();
    // At y = 41 the output is 0.65. The slope is its rise over the threshold divided by the
    // remaining input, (0.65 - 0.5) / (1 - 0.5) = 0.3.
    input.drag(e, 106, 31, 106, 41); // 10 pixels down: slope 0.3
    EXPECT_NEAR(slope(), 0.3f, 1e-5f);

    e.refresh();
    input.drag(e, 106, (int) e.getRatioY(), 106, -60); // above the diagonal's line
    EXPECT_FLOAT_EQ(slope(), 1.0f);
    e.refresh();
    input.drag(e, 106, (int) e.getRatioY(), 106, 400);
    // Far below the graph the slope stops at 0.05, so the line above the threshold keeps a slight
    // rise.
    EXPECT_FLOAT_EQ(slope(), 0.05f);
}

TEST_F(CompressorEditorTest, APressNearBothHandlesDragsTheThresholdAndAtTheRightEdgeTheSlopeStays)
{
    compressor.setThreshold(0.9f);
    compressor.getRatioParameter()->setValue(0.5f, false);
    auto& e = showEditor();
    // handles at (96, 16) and (106, 11)
    input.drag(e, 100, 14, 100, 34); // the threshold follows the pointer's height
    // The value comes from the pointer's own height, (106 - 34) / 100 = 0.72. Moving the handle by
    // the distance dragged, 20 pixels down from 0.9, would have given 0.7. The press was within
    // reach of both handles, and the slope had to stay untouched.
    EXPECT_NEAR(threshold(), 0.72f, 1e-5f);
    EXPECT_FLOAT_EQ(slope(), 0.5f);

    // with the threshold on the right edge the ratio handle has no run to slope over
    compressor.setThreshold(1.0f);
    e.refresh();
    // The slope would be (0.46 - 1) / (1 - 1) for the release at y = 60, a division by zero. The
    // drag must leave the old value in place instead.
    const float before = slope();
    input.drag(e, 106, 30, 106, 60); // near the ratio handle only
    EXPECT_FLOAT_EQ(slope(), before);
    EXPECT_TRUE(std::isfinite(slope()));
}

TEST_F(CompressorEditorTest, PictureOfThePanelWithItsCurve)
{
    compressor.setThreshold(0.3f);
    compressor.getRatioParameter()->setValue(0.25f, false);
    showPanel(panelOf({ filter.get() }), "filter_panel_compressor");
    // The graph is an ordinary row of the panel and is found by its name. The cast is asserted
    // because the positions of its handles are used from here on.
    auto* editorRow = dynamic_cast<CompressorComp*>(panel->findRow("Compressor"));
    ASSERT_NE(editorRow, nullptr);
    EXPECT_EQ(editorRow->getTipText(), String("Editor for compressor parameters"));
    EXPECT_GT(editorRow->getHeight(), 100);

    // Below each of the curve's two slopes the area is filled blue, above
    // them it is not; each handle is a light disc in a dark ring.
    auto picture = testsupport::paintComponent(*panel);
    ASSERT_NE(picture, nullptr);
    // The picture shows the whole panel, while the handle positions are relative to the editor.
    // This offset joins the two, and the lambda below adds it before rounding to whole pixels.
    const auto at = testsupport::boundsWithin(*editorRow, *panel);
    const auto pixel = [&](float x, float y) {
        return picture->getPixelAt(at.getX() + (int) std::lround(x), at.getY() + (int) std::lround(y));
    };
    // Blue is measured against the stronger of red and green, so grey and white give 0 however
    // bright they are.
    const auto blueness = [](Colour c) { return (int) c.getBlue() - std::max((int) c.getRed(), (int) c.getGreen()); };
    // The graph ends 6 pixels above the editor's lower edge. With x = 6 this is where the curve
    // starts, at zero input and output.
    const float bottom = (float) editorRow->getHeight() - 6.0f;
    const float kneeX = editorRow->getThresholdX(), kneeY = editorRow->getThresholdY();
    const float endX = editorRow->getRatioX(), endY = editorRow->getRatioY();
    // These are the midpoints of the two straight parts, from the origin to the knee and from the
    // knee to the right edge. The samples 8 pixels below and above each of them lie clearly on
    // either side of the line.
    const std::pair<float, float> slopes[] = { { (6.0f + kneeX) / 2, (bottom + kneeY) / 2 },
                                               { (kneeX + endX) / 2, (kneeY + endY) / 2 } };
    for (const auto& [x, y] : slopes)
    {
        SCOPED_TRACE(testing::Message() << "slope through " << x << "," << y);
        EXPECT_GT(blueness(pixel(x, y + 8)), 40) << std::hex << pixel(x, y + 8).getARGB();
        EXPECT_LT(blueness(pixel(x, y - 8)), 15) << std::hex << pixel(x, y - 8).getARGB();
    }
    for (const auto& [x, y] : { std::pair { kneeX, kneeY }, std::pair { endX, endY } })
    {
        SCOPED_TRACE(testing::Message() << "handle at " << x << "," << y);
        EXPECT_GT(pixel(x, y).getBrightness(), 0.7f);
        // A square of 11 by 11 pixels centred on the handle. Dark pixels are counted over all of
        // it, because the position is rounded and no single pixel is sure to lie on the ring.
        const Rectangle ring(at.getX() + (int) std::lround(x) - 5, at.getY() + (int) std::lround(y) - 5, 11, 11);
        EXPECT_GT(testsupport::countPixelsWhere(*picture, ring, [](Colour c) { return c.getBrightness() < 0.4f; }), 12)
            << testsupport::describeRegion(*picture, ring);
    }
}

//==============================================================================
TEST_F(FilterPanelTest, ALevelMeterPanelHasAWideDeleteAndTheBigMeterButNoEnabledRow)
{
    auto a = make("level"), b = make("level");
    const PropertySet one = panelOf({ a.get() });
    EXPECT_EQ(describe(one), "delete@0,0,12,1 @0,5,32,2");
    // The meter row has no name, as the text above shows, so it is taken by its position in the
    // set.
    auto* holder = dynamic_cast<const BigHorizontalLevelMeterHolder*>(one.getProperty(1).get());
    ASSERT_NE(holder, nullptr);
    // The same address means that the panel's meter shows what this very filter measures, not a
    // copy of it.
    EXPECT_EQ(&holder->getMeter()->getMeasurer(), &dynamic_cast<LevelMeterFilter&>(*a).getMeasurer());
    EXPECT_EQ(one.getProperty(0)->getTipText(), String("deletes this level meter"));

    // Two level meters fall back to the common rows. The enabled row that a single one leaves out
    // is back, and the meter is gone.
    EXPECT_EQ(describe(panelOf({ a.get(), b.get() })), "delete@24,6,8,1 enabled@24,5,8,1");

    showPanel(one, "filter_panel_level_meter");
}

TEST_F(FilterPanelTest, TheMeterInALevelMeterBoxIsOddAndCentredInTheContentArea)
{
    auto filter = make("level");
    LevelMeterFilterComp box(dynamic_cast<LevelMeterFilter&>(*filter));
    std::vector<int> seen;
    // The content area is somewhat smaller than the box and its exact size is left open, so many
    // box widths are tried and the cases below pick out the content widths they need.
    for (int width = 12; width < 90; ++width)
    {
        box.setSize(width, 60);
        int x = 0, y = 0, w = 0, h = 0;
        box.getContentArea(x, y, w, h);
        const auto bounds = box.getMeter()->getBounds();
        if (w >= 3)
        {
            EXPECT_EQ(bounds.getWidth() % 2, 1) << width;
        }
        EXPECT_EQ(bounds.getY(), y);
        EXPECT_EQ(bounds.getHeight(), h);
        if (w == 10)
        {
            // The largest odd number that fits into 10 is 9. The one spare pixel cannot be split,
            // so the meter begins at the left edge.
            EXPECT_EQ(bounds.getWidth(), 9);
            EXPECT_EQ(bounds.getX(), x);
            if (seen.empty())
                seen.push_back(10);
        }
        if (w == 40)
        {
            // The meter does not grow with the area: 40 pixels would allow 39, but it stays at 25.
            // The 15 spare pixels are halved and rounded down, which gives the offset of 7.
            EXPECT_EQ(bounds.getWidth(), 25);
            EXPECT_EQ(bounds.getX(), x + 7);
            if (seen.size() == 1)
                seen.push_back(40);
        }
    }
    // Shows that both content widths really came up. If neither had, the exact checks above would
    // have been skipped without notice.
    EXPECT_EQ(seen, (std::vector<int> { 10, 40 }));
}

TEST_F(FilterPanelTest, TheLevelMeterBoxMenuSetsTheMeterModeAndLeavesTheFilterAlone)
{
    auto filter = make("level");
    auto& meterFilter = dynamic_cast<LevelMeterFilter&>(*filter);
    LevelMeterFilterComp box(meterFilter);
    putOnDesktop(box, 100, 100, 50, 80);
    EXPECT_FALSE(testsupport::writeComponentToPng(box, "level_meter_box").empty());

    testsupport::ScriptedPopupMenus menus;
    // The choice has to be arranged before the click, because the menu is answered while the click
    // is being handled.
    menus.chooseText("use RMS mode");
    const auto meterBounds = box.getMeter()->getBounds();
    // The click is given in the coordinates of the box, hence the meter's bounds and not its own
    // size alone. A right click on the meter must bring up the meter's entries ahead of the usual
    // ones.
    input.click(box, meterBounds.getX() + meterBounds.getWidth() / 2, meterBounds.getY() + meterBounds.getHeight() / 2,
                testsupport::EventSynthesiser::right);
    ASSERT_EQ(menus.numShown(), 1);
    const auto texts = menus.last().texts();
    // Asserted because the first four texts are copied and the fifth is read right after.
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
              (std::vector<std::string> { "use peak mode", "use RMS mode", "use sum + difference mode",
                                          "reset all peak indicators" }));
    EXPECT_EQ(texts[4].rfind("disable", 0), 0u) << texts[4]; // the usual box items follow
    // Mode 1 is the second entry, "use RMS mode". The filter must still be enabled, so the choice
    // was not mistaken for one of the box's own items.
    EXPECT_EQ(meterFilter.getMeasurer().getMode(), 1);
    EXPECT_TRUE(meterFilter.isEnabled());
}

//==============================================================================
class VolumePanelTest : public FilterPanelTest
{
protected:
    // The references a and b point into the objects held by these two, which keeps them valid for
    // the whole fixture. They belong to no edit; selecting them is enough to edit them.
    AudioFilterPtr first { new VolumeAndPanFilter(false) }, second { new VolumeAndPanFilter(false) };
    VolumeAndPanFilter& a = dynamic_cast<VolumeAndPanFilter&>(*first);
    VolumeAndPanFilter& b = dynamic_cast<VolumeAndPanFilter&>(*second);

    // The selection is emptied first so that it is built anew, with a as its first item. The
    // second argument, true, adds to the selection, where false would replace it.
    void selectBoth()
    {
        window.deselectAll();
        window.select(&a, true);
        window.select(&b, true);
    }

    ProjectPtr project;
    MediaObjectPtr editItem;

    /** The edit screen of an edit on disk, which has a transport bar. */
    Edit* openEditScreen()
    {
        project = testsupport::makeTestProject(0x73, "panels");
        // The file is created before the project item that names it, and the item is there before
        // the window is asked to show it.
        EXPECT_TRUE(File(home.file("Song.bvxedit").c_str()).create());
        editItem = testsupport::addTestItem(*project, 4, "edit", "Song", String(home.file("Song.bvxedit").c_str()));
        window.showEdit(editItem.get());
        pump.dispatchPending();
        // This is the edit the window loaded for the item, not the fixture's own edit member.
        return window.getCurrentEdit();
    }

    void TearDown() override
    {
        // The base class lets go of panel, selection and current edit first. Then the edit screen
        // is closed, and only in cases that opened one. The item is released before the project it
        // came from.
        FilterPanelTest::TearDown();
        if (editItem != nullptr)
            window.closeEdit(true, false);
        editItem = nullptr;
        project = nullptr;
    }

    // Takes the way a panel row takes: the value goes to the property class together with the
    // window's current selection, so a case has to select its filters beforehand.
    void set(const char* name, const char* value)
    {
        VolumeClass::getInstance()->setPropertyValue(window.getSelectedItems(), name, value);
    }
};

TEST_F(VolumePanelTest, SeveralFiltersMoveByOffsetsFromTheirSnapshots)
{
    a.setVolumeDb(-6.0f);
    b.setVolumeDb(0.0f);
    a.setPan(-0.5f);
    b.setPan(0.25f);
    selectBoth();

    set("volume", "-3");
    // The typed value is meant for the first filter, and the others move by the same amount. From
    // -6 to -3 is +3, so b goes from 0 to 3; the later -12 is -6 from the snapshot and puts b at
    // -6.
    EXPECT_NEAR(a.getVolumeDb(), -3.0f, 1e-3f);
    EXPECT_NEAR(b.getVolumeDb(), 3.0f, 1e-3f);
    set("volume", "-12");
    EXPECT_NEAR(a.getVolumeDb(), -12.0f, 1e-3f);
    EXPECT_NEAR(b.getVolumeDb(), -6.0f, 1e-3f);
    set("pan", "-0.25");
    // Pan follows the same rule: from -0.5 to -0.25 is +0.25, which takes b from 0.25 to 0.5.
    EXPECT_NEAR(a.getPan(), -0.25f, 1e-5f);
    EXPECT_NEAR(b.getPan(), 0.5f, 1e-5f);
    // For several filters the class reports the value of the first one.
    EXPECT_EQ(VolumeClass::getInstance()->getPropertyValue(window.getSelectedItems(), "pan"),
              a.getPropertyValue("pan"));

    // a new selection retakes the snapshots from where the filters stand now
    window.deselectAll();
    // The snapshots are now -12 and -6. Setting -10 moves a by +2, which brings b to -4.
    selectBoth();
    set("volume", "-10");
    EXPECT_NEAR(a.getVolumeDb(), -10.0f, 1e-3f);
    EXPECT_NEAR(b.getVolumeDb(), -4.0f, 1e-3f);

    set("reset volume to 0 dB", "");
    set("centre panning", "");
    // The two reset rows are absolute: both filters land on the same value and the difference
    // between them is given up.
    for (auto* f : { &a, &b })
    {
        EXPECT_NEAR(f->getVolumeDb(), 0.0f, 1e-3f);
        EXPECT_EQ(f->getPan(), 0.0f);
    }
}

TEST_F(VolumePanelTest, ThePanelHasSixRowsWithoutEnabledAndBindsOnlyOneFilter)
{
    EXPECT_EQ(describe(panelOf({ &a })), "volume@0,0,20,1[volume] reset volume to 0 dB@20,0,6,1 pan@0,1,20,1[pan] "
                                         "centre panning@20,1,6,1 apply to midi velocities@0,3,8,1 delete@24,6,8,1");
    EXPECT_EQ(describe(panelOf({ &a, &b })), "volume@0,0,20,1 reset volume to 0 dB@20,0,6,1 pan@0,1,20,1 "
                                             "centre panning@20,1,6,1 apply to midi velocities@0,3,8,1 "
                                             "delete@24,6,8,1");
    const PropertySet one = panelOf({ &a });
    auto* volume = dynamic_cast<const NumberPropertyComponent*>(rowNamed(one, "volume"));
    ASSERT_NE(volume, nullptr);
    // The range reaches from -100 to 6 dB, and the skew decides how those decibels are spread
    // along the row.
    EXPECT_EQ(volume->getSkew(), 4.0);
    EXPECT_EQ(volume->getMinimum(), -100.0);
    EXPECT_EQ(volume->getMaximum(), 6.0);

    a.setVolumeDb(-4.5f);
    a.setPan(0.3f);
    showPanel(panelOf({ &a }), "filter_panel_volume");
}

TEST_F(VolumePanelTest, TheMasterParametersBelongToTheShownMasterAndRefreshTheTransportOnlyOnAChange)
{
    auto* shown = openEditScreen();
    ASSERT_NE(shown, nullptr);
    auto* master = shown->getMasterVolume();
    ASSERT_NE(master, nullptr);
    auto* transport = window.getTransportComponent();
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->getMasterVolumeFilter(), master);

    // a master parameter of another filter still answers the master shown
    VolumeAndPanFilter detached(true);
    auto* parameter = detached.getVolumeParameter();
    EXPECT_EQ(parameter->getOwnerFilter(), master);
    EXPECT_EQ(parameter->getFullName(), String("master volume"));
    EXPECT_EQ(a.getVolumeParameter()->getOwnerFilter(), &a);

    auto* volume = master->getVolumeParameter();
    const int before = transport->getNumMasterLevelChanges();
    // Writing the value it already has must not refresh the transport; only a real change counts.
    volume->setValue(volume->getCurrentValue(), true);
    EXPECT_EQ(transport->getNumMasterLevelChanges(), before);
    volume->setValue(0.5f, true);
    EXPECT_EQ(transport->getNumMasterLevelChanges(), before + 1);
    a.getVolumeParameter()->setValue(0.2f, true); // a track's volume is not the master's
    EXPECT_EQ(transport->getNumMasterLevelChanges(), before + 1);

    // without a transport bar the stored owner answers
    window.closeEdit(true, false);
    ASSERT_EQ(window.getTransportComponent(), nullptr);
    // With the screen closed there is no shown master to ask, so the parameter falls back to the
    // filter it was made for.
    EXPECT_EQ(parameter->getOwnerFilter(), &detached);
}

TEST_F(VolumePanelTest, AutomatingTheMasterOnARenderingThreadPostsNothingFromThereAndRefreshesLater)
{
    auto* shown = openEditScreen();
    ASSERT_NE(shown, nullptr);
    auto* master = shown->getMasterVolume();
    auto* transport = window.getTransportComponent();
    ASSERT_NE(transport, nullptr);
    // Clears whatever opening the screen had queued, so that the count taken next changes only
    // through this case.
    pump.dispatchPending();
    const int before = transport->getNumMasterLevelChanges();

    // Starts at 1 so that the check for zero fails if the thread never writes its result.
    std::uint64_t allocations = 1;
    std::thread render([&] {
        testsupport::AllocationCounter counter;
        // A hundred different values, from 0.304 to 0.7, so that each call is a real change.
        for (int i = 1; i <= 100; ++i)
            master->getVolumeParameter()->setValue(0.3f + 0.004f * (float) i, false);
        allocations = counter.allocations();
    });
    // The join comes before allocations is read, so the two threads do not touch it at the same
    // time.
    render.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(transport->getNumMasterLevelChanges(), before);

    // the message thread's deferred update asks for the refresh, once
    master->handleDeferredUpdate();
    // The hundred changes have left one pending request. The first deferred update uses it up, and
    // the second finds nothing to do.
    EXPECT_EQ(transport->getNumMasterLevelChanges(), before + 1);
    master->handleDeferredUpdate();
    EXPECT_EQ(transport->getNumMasterLevelChanges(), before + 1);
}

TEST_F(VolumePanelTest, TheBoxControlDragsTheSelectionAndShowsThePanTipOverItsPanPart)
{
    VolumeComponent box(a);
    putOnDesktop(box, 200, 200, 60, 80);
    int x = 0, y = 0, w = 0, h = 0;
    box.getContentArea(x, y, w, h);
    auto* control = box.getControl();
    EXPECT_EQ(control->getBounds(), Rectangle(x, y, w, h));
    EXPECT_FALSE(testsupport::writeComponentToPng(box, "volume_box").empty());

    a.setVolumeDb(-6.0f);
    b.setVolumeDb(0.0f);
    selectBoth();
    // The control works in fader positions, not decibels, hence the conversion. Moving it takes
    // the selected filters along by offset: a rises by 3 dB to -3, and so does b, from 0 to 3.
    control->setVolumePosition(dbToVolumeFaderPosition(-3.0f));
    EXPECT_NEAR(a.getVolumeDb(), -3.0f, 1e-3f);
    EXPECT_NEAR(b.getVolumeDb(), 3.0f, 1e-3f);
    EXPECT_NEAR(control->getVolumePosition(true), dbToVolumeFaderPosition(-3.0f), 1e-4f);
    EXPECT_NEAR(control->getVolumePosition(false), a.getVolumeSliderPos(), 1e-6f);

    // pressing the control of an unselected filter selects it alone
    window.deselectAll();
    // Only b is selected now, while the box belongs to a, so the press further down meets a filter
    // outside the selection.
    window.select(&b, false);
    input.moveTo(*control, w / 2, h - 2);
    EXPECT_EQ(control->getTipText(), String("drag here to change the volume$volumepanfilter"));
    // Three pixels below the top of the pan marker is inside the pan strip, whereas the point near
    // the bottom edge above belongs to the volume part.
    const int panY = (int) control->computePanMarkerTop() + 3;
    input.moveTo(*control, w / 2, panY);
    ASSERT_TRUE(control->isMouseOverPanStrip());
    EXPECT_EQ(control->getTipText(), String("drag here to change the panning$volumepanfilter"));
    input.drag(*control, w / 2, panY, w / 2 + 10, panY);
    // Pressing replaces the selection before the drag takes effect. That is why only a is panned
    // and b keeps its 0.
    EXPECT_TRUE(window.isSelected(&a));
    EXPECT_FALSE(window.isSelected(&b));
    EXPECT_GT(a.getPan(), 0.0f);
    EXPECT_EQ(b.getPan(), 0.0f);
}

TEST_F(VolumePanelTest, DraggingTheBoxScaleMovesEverySelectedFilterByTheSameDecibels)
{
    window.setBounds(0, 0, 800, 600); // the scale is a third of its height
    Component holder("holder");
    VolumeComponent box(a);
    holder.addVisibleChild(&box);
    box.setBounds(220, 20, 60, 100);
    putOnDesktop(holder, 100, 100, 320, 400);
    auto* control = box.getControl();

    a.setVolumeDb(-6.0f);
    b.setVolumeDb(0.0f);
    selectBoth();
    input.press(*control, control->getWidth() / 2, control->getHeight() - 3); // the body, not the pan strip
    FloatingVolumeControl* scale = nullptr;
    // The press makes the scale appear as a child of the box's parent and not of the box, so it is
    // searched for among the holder's children by its type.
    for (int i = 0; i < holder.getNumChildComponents(); ++i)
        if (auto* f = dynamic_cast<FloatingVolumeControl*>(holder.getChildComponent(i)))
            scale = f;
    ASSERT_NE(scale, nullptr);
    EXPECT_TRUE(window.isSelected(&a) && window.isSelected(&b)); // the press kept the selection

    input.wait(310);
    int mx = 0, my = 0;
    windows().getMousePosition(mx, my);
    // Three quarters of the way down the track, which leaves a quarter of the scale below the
    // pointer. The x position stays where the press left it.
    input.moveToScreen(mx, scale->getScreenY() + scale->getTrackTop() + scale->getTrackLength() * 3 / 4);
    // The position is read back so that the button is released exactly where the pointer is now,
    // without a further move.
    windows().getMousePosition(mx, my);
    input.releaseAtScreen(mx, my);
    pump.advance(200);

    EXPECT_LT(a.getVolumeDb(), -12.0f); // down to about a quarter of the scale
    // Both filters moved by the same number of decibels, so the 6 dB that lay between them at the
    // start are still there.
    EXPECT_NEAR(b.getVolumeDb() - a.getVolumeDb(), 6.0f, 1e-3f);
    // The box is a local object and not owned by the holder, so it is taken out before the two are
    // destroyed.
    holder.removeChildComponent(&box);
}
} // namespace
