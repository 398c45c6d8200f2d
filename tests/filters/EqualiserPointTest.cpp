/*
 * Exercises the equaliser's draggable band points, its property panel and box, and the loading of
 * a preset. The fixture tests send mouse events to an editor of fixed size, then read the outcome
 * back through the filter's named properties and the point's pixel position. A value set directly
 * on the filter needs refresh() before a position is read, while a drag refreshes the point
 * itself. The two class tests build their own filter beside a MainWindow and a temporary home.
 */
#include "filters/EqualiserComponents.h"
#include "filters/EqualiserFilter.h"
#include "filters/FilterPresets.h"
#include "library/graphics/Image.h"
#include "library/gui/MouseEvent.h"
#include "misc/Utilities.h"
#include "playback/SampleBuffer.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace VOKA;

namespace
{
// Parses a property's text as a number for the tests without a fixture; inside the fixture the
// member of the same name hides it.
float value(EqualiserFilter& eq, const char* property) { return eq.getPropertyValue(property).toFloat(); }

/** A graph editor 400 x 120 (3 pixels per dB, a graph 280 wide) on a fresh equaliser. */
struct EqPointFixture : public ::testing::Test
{
    // Declared before the editor, which is built on a reference to this filter, so reverse
    // destruction lets the editor go first.
    ReferencePtr<EqualiserFilter> eq { new EqualiserFilter() };
    std::unique_ptr<EqEditorComponent> editor;

    void SetUp() override
    {
        // Restoring from null gives the settings the tests count on, such as 3000 for "mid freq 1"
        // and 0 for "low gain".
        eq->restoreFromXml(nullptr);
        eq->cancelDeferredUpdate();
        Array<Selectable*> items;
        items.add(eq.get());
        editor = std::make_unique<EqEditorComponent>(*eq, items);
        editor->setBounds(0, 0, 400, 120);
    }

    void TearDown() override
    {
        editor.reset();
        eq->cancelDeferredUpdate();
    }

    /** Presses the point at (x, y) inside it and drags to (toX, toY), both in the point's co-ordinates. */
    void drag(EqPoint& p, int x, int y, int toX, int toY)
    {
        // Hovers before pressing, since whether the pointer is over the centre or the rim decides
        // what the drag changes. Callers work out toX and toY from where the point is before the
        // press: editor y 51 with the point's top at 20 is 31.
        p.mouseMove(MouseEvent(x, y, ModifierKeys(), &p));
        p.mouseDown(MouseEvent(x, y, ModifierKeys(), &p));
        p.mouseDrag(MouseEvent(toX, toY, ModifierKeys(), &p));
    }

    float value(const char* property) { return eq->getPropertyValue(property).toFloat(); }
};
} // namespace

TEST_F(EqPointFixture, PointsSitAtTheirBandsValues)
{
    EXPECT_EQ(editor->getPixelsPerDb(), 3.0f);
    eq->setPropertyValue("mid gain 1", "6");
    editor->refresh();
    auto& p = editor->getPoint(EqualiserFilter::mid1Band);
    // 3000 Hz is 2980 / 9980 of the way along the range, and the fader curve turns that into a
    // share of 276 pixels. Taking off 20 is half the 44 pixel point less the 2 pixels that 276
    // leaves at either side of the 280 wide graph.
    const int expectX = (int) std::lround(gainToVolumeFaderPosition(2980.0f / 9980.0f) * 276.0f) - 20;
    EXPECT_EQ(p.getX(), expectX);
    // 6 dB at 3 pixels per dB is 18 above the middle at 60; less half the point's height, its top
    // is at 20.
    EXPECT_EQ(p.getY(), 60 - 18 - 22);
    EXPECT_EQ(p.getWidth(), 44);
    EXPECT_EQ(editor->getPoint(EqualiserFilter::lowBand).getY(), 60 - 22);
}

TEST_F(EqPointFixture, DraggingTheCentreMovesFrequencyAndGain)
{
    eq->setPropertyValue("mid gain 1", "6");
    editor->refresh();
    auto& p = editor->getPoint(EqualiserFilter::mid1Band);
    ASSERT_EQ(p.getY(), 20);

    // the centre to 9 pixels above the middle: +3 dB, the frequency where it was
    drag(p, 22, 22, 22, 60 - 9 - p.getY());
    EXPECT_TRUE(p.isOverTheCentre());
    EXPECT_NEAR(value("mid gain 1"), 3.0f, 1e-5f);
    // The point sits on a whole pixel, so the frequency read back from it can differ a little from
    // 3000.
    EXPECT_NEAR(value("mid freq 1"), 3000.0f, 40.0f);
    EXPECT_EQ(p.getY(), 60 - 9 - 22); // refreshed with the new values
    EXPECT_EQ(value("low gain"), 0.0f);

    // 40 pixels below the graph: back to 0 dB, whatever the frequency
    drag(p, 22, 22, 60, 120 + 40 - p.getY());
    // Following the mouse to y 160 would give (60 - 160) / 3, about -33 dB, but this far off the
    // gain returns to 0. The x still counts: 60 is 38 pixels right of the centre, so the frequency
    // rises.
    EXPECT_EQ(eq->getPropertyValue("mid gain 1"), "0");
    EXPECT_GT(value("mid freq 1"), 3000.0f);

    // 20 pixels below stays on the graph: the lowest gain
    auto& high = editor->getPoint(EqualiserFilter::highBand);
    drag(high, 22, 22, 22, 120 + 20 - high.getY());
    // y 140 works out at (60 - 140) / 3, about -26.7 dB, which is held at the limit of -20.
    EXPECT_EQ(value("high gain"), -20.0f);
}

TEST_F(EqPointFixture, DraggingAroundTheRimTurnsQ)
{
    // Q grows clockwise from 0.1 at the top, a full turn being worth 3.9: a quarter turn to the
    // right gives 0.1 + 0.975 = 1.075 and half a turn gives 2.05.
    struct Case
    {
        int x, y;
        float q;
    } cases[] = {
        { 22, 40, 2.05f },  // straight below
        { 40, 22, 1.075f }, // right
        { 4, 22, 3.025f },  // left
        { 22, 4, 0.1f },    // straight above
    };
    auto& p = editor->getPoint(EqualiserFilter::highBand);
    for (auto& c : cases)
    {
        // Starts from a Q that none of the cases expects, so a drag that did nothing would fail.
        eq->setPropertyValue("high Q", "0.5");
        drag(p, c.x, c.y, c.x, c.y);
        EXPECT_FALSE(p.isOverTheCentre());
        EXPECT_NEAR(value("high Q"), c.q, 1e-5f) << c.x << "," << c.y;
        EXPECT_EQ(value("high gain"), 0.0f);
    }

    // within about 7 pixels of the centre nothing is set
    eq->setPropertyValue("high Q", "0.5");
    // Moving over the rim first makes this a Q drag. It ends 5 right of and 5 below the centre,
    // about 7.07 pixels away, where the angle is ignored.
    p.mouseMove(MouseEvent(22, 40, ModifierKeys(), &p));
    p.mouseDrag(MouseEvent(27, 27, ModifierKeys(), &p));
    EXPECT_EQ(value("high Q"), 0.5f);
}

TEST_F(EqPointFixture, ADroppedSourceAsksWhichParameter)
{
    testsupport::ScriptedPopupMenus menus;
    auto& p = editor->getPoint(EqualiserFilter::mid2Band);
    EXPECT_TRUE(p.isInterestedInAutomationDrag());

    // The answer has to be queued before getDropTarget(), which shows the menu and returns the
    // parameter chosen from it.
    menus.chooseText("gain");
    EXPECT_EQ(p.getDropTarget().get(), eq->getGainParameter(EqualiserFilter::mid2Band));
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_EQ(menus.shown(0).texts().size(), 3u);

    menus.chooseText("Q");
    EXPECT_EQ(p.getDropTarget().get(), eq->getQParameter(EqualiserFilter::mid2Band));
    menus.dismiss();
    // Dismissing the menu leaves no target, so callers must cope with null.
    EXPECT_EQ(p.getDropTarget().get(), nullptr);
}

TEST_F(EqPointFixture, TheTipShowsTheBandWhileTheMouseIsOverIt)
{
    testsupport::MessagePump pump;
    testsupport::EventSynthesiser input { pump };
    Component window("window");
    window.setBounds(50, 50, 400, 150);
    // The fixture's unique_ptr still owns the editor, so it is taken out again before the local
    // window is destroyed.
    window.addChildComponent(editor.get());
    window.addToDesktop(0);
    window.setVisible(true);
    eq->setPropertyValue("low gain", "-3");
    eq->setPropertyValue("low frequency", "100");
    editor->refresh();

    auto& p = editor->getPoint(EqualiserFilter::lowBand);
    input.moveTo(p, 22, 22);
    EXPECT_EQ(editor->getInfoText(), "low shelf\nfrequency = 100Hz\ngain = -3.00dB\nq = 0.50");
    // y 140 is inside the 150 high window but below the 120 high editor, so the mouse has left the
    // point.
    input.moveTo(window, 390, 140);
    EXPECT_EQ(editor->getInfoText(), "");
    EXPECT_EQ(editor->getTipText(), "Editor for equaliser parameters");

    // a real drag of the centre through the dispatch
    auto& mid = editor->getPoint(EqualiserFilter::mid1Band);
    // Kept before the drag, which moves the point: 15 pixels up is 5 dB, and the point follows by
    // the same 15.
    const int y = mid.getY();
    input.moveTo(mid, 22, 22);
    input.drag(mid, 22, 22, 22, 22 - 15);
    EXPECT_NEAR(value("mid gain 1"), 5.0f, 1e-4f);
    EXPECT_EQ(mid.getY(), y - 15);
    window.removeChildComponent(editor.get());
    window.removeFromDesktop();
}

TEST(EqualiserClassTest, PanelRowsAndTheBox)
{
    testsupport::TempHome home;
    MainWindow window; // a box is a selectable component
    ReferencePtr<EqualiserFilter> eq { new EqualiserFilter() };
    eq->restoreFromXml(nullptr);
    eq->cancelDeferredUpdate();
    Array<Selectable*> items;
    items.add(eq.get());
    auto set = eq->getSelectableClass()->getPropertyList(items);
    bool reset = false, invert = false, graph = false, presets = false;
    for (int i = 0; i < set.getNumProperties(); ++i)
    {
        auto row = set.getProperty(i);
        // Or-ing keeps a match found in an earlier row when later rows differ.
        reset |= row->getName() == "reset";
        invert |= row->getName() == "phase invert";
        graph |= dynamic_cast<EqEditorComponent*>(row.get()) != nullptr;
        if (auto* p = dynamic_cast<FilterPresetComponent*>(row.get()))
            presets = p->getSettingName() == "presets_Brevalune EQ Filter";
    }
    EXPECT_TRUE(reset);
    EXPECT_TRUE(invert);
    EXPECT_TRUE(graph);
    EXPECT_TRUE(presets);

    std::unique_ptr<Component> box(eq->createFilterComponent());
    auto* eqBox = dynamic_cast<EqComponent*>(box.get());
    ASSERT_NE(eqBox, nullptr);
    EXPECT_EQ(eqBox->getTipText(), "4-Band Equaliser$equaliserfilter");

    // both draw the curve, measuring it once
    eq->setPropertyValue("mid gain 1", "12");
    box->setSize(120, 40);
    EXPECT_NE(box->createImageOfComponent(), nullptr);
    // Drawing the box has measured the changed response and cleared the flag, so the editor drawn
    // next can use the same curve.
    EXPECT_FALSE(eq->hasResponseChanged());
    for (int i = 0; i < set.getNumProperties(); ++i)
        if (auto* editor = dynamic_cast<EqEditorComponent*>(set.getProperty(i).get()))
        {
            editor->setSize(300, 100);
            EXPECT_NE(editor->createImageOfComponent(), nullptr);
        }
    eq->cancelDeferredUpdate();
}

TEST(EqualiserClassTest, TheStockPresetLoads)
{
    // Locals are destroyed in reverse order, so the window goes before the temporary home.
    testsupport::TempHome home;
    auto window = std::make_unique<MainWindow>();
    ReferencePtr<EqualiserFilter> eq { new EqualiserFilter() };
    eq->restoreFromXml(nullptr);
    Array<Selectable*> items;
    items.add(eq.get());
    ReferencePtr<FilterPresetComponent> row = new FilterPresetComponent(items, "Brevalune EQ Filter", false);
    testsupport::ScriptedPopupMenus menus;
    // Queued before loadPreset(), which asks for the preset through a popup menu.
    menus.chooseText("Vocal-Telephone");
    row->loadPreset();
    EXPECT_NEAR(value(*eq, "low gain"), -15.8209f, 1e-4f);
    EXPECT_NEAR(value(*eq, "mid freq 2"), 11606.77f, 0.01f);
    EXPECT_EQ(value(*eq, "high Q"), 4.0f);
    EXPECT_NEAR(eq->getResponseDbAt(1330.0f), 10.0f, 3.0f); // the raised mid band shows
    // The items array holds plain pointers, so the row is let go while the filter is still alive.
    row = nullptr;
    eq->cancelDeferredUpdate();
}
