// The panel of a selected VST filter and its generic editors, on the "Lab"
// test plug-in shaped per test.
#include "filters/FilterPresets.h"
#include "filters/vst/VSTClass.h"
#include "filters/vst/VSTNativeInterfaceComponent.h"
#include "filters/vst/VSTParamComponent.h"
#include "filters/vst/VSTProgramComponent.h"
#include "filters/vst/WetDryLevelComp.h"
#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "platform/filechooser/FileChooserService.h"
#include "library/core/MessageListener.h"
#include "library/graphics/Image.h"
#include "library/graphics/Path.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/DragAndDropContainer.h"
#include "library/gui/KeyPress.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/PopupMenuWindow.h"
#include "tests/filters/vst/VstFilterTestSupport.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/MainWindow.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertySet.h"

#include <map>

using namespace VOKA;
using namespace vsttest;

namespace
{
// One row's place on the panel grid, in grid units rather than pixels. Cell { 24, 6, 8, 1 } covers
// columns 24 to 31 of row 6. Two cells are equal when all four numbers match.
struct Cell
{
    int x, y, w, h;
    bool operator==(const Cell& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// Lets a failed EXPECT_EQ print the numbers of a cell. It must stay in the namespace of Cell,
// because GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& s, const Cell& c)
{
    return s << "(" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ")";
}

// Fixture for the panel tests. makeShaped() builds a filter from the shared lab settings,
// panelFor() asks VSTClass for its rows, and cells() or shownParameters() turn those rows into
// plain values to compare. Tests that check layout need no window; those that paint the rows
// create a MainWindow first.
class VstPanelTest : public VstFilterTest
{
protected:
    // The array holds raw pointers, so the caller must keep its own reference to each filter for
    // as long as the items are used.
    Array<Selectable*> itemsOf(std::initializer_list<VSTPlugin*> filters)
    {
        Array<Selectable*> items;
        for (auto* f : filters)
            items.add(f);
        return items;
    }

    // Goes through the shared VSTClass instance, so a page chosen earlier with setPropertyValue()
    // affects the set returned here.
    PropertySet panelFor(std::initializer_list<VSTPlugin*> filters)
    {
        return VSTClass::getInstance()->getPropertyList(itemsOf(filters));
    }

    // Maps each row's name to its cell. Rows with the same name collapse into one entry and the
    // last wins, so count() gives 0 or 1 and size() counts distinct names.
    static std::map<std::string, Cell> cells(const PropertySet& set)
    {
        std::map<std::string, Cell> out;
        for (int i = 0; i < set.getNumProperties(); ++i)
        {
            auto row = set.getProperty(i);
            out[std::string(set.getPropertyName(i).toCString())] =
                Cell { row->getGridX(), row->getGridY(), row->getGridWidth(), row->getGridHeight() };
        }
        return out;
    }

    /** The parameter indices shown, in order, and their column x positions. */
    static std::vector<int> shownParameters(const PropertySet& set, std::set<int>* columns = nullptr)
    {
        // Rows that aren't a VSTParamHolder are skipped. The order of the set is kept, so
        // comparing with range() checks order as well as content.
        std::vector<int> out;
        for (int i = 0; i < set.getNumProperties(); ++i)
            if (auto* p = dynamic_cast<VSTParamHolder*>(set.getProperty(i).get()))
            {
                // Dropping six characters turns "Param 12" into "12". std::stoi throws if no
                // digits follow, so this works only while the plug-in reports names of that form.
                out.push_back(std::stoi(std::string(p->getName().toCString()).substr(6))); // "Param n"
                if (columns != nullptr)
                    columns->insert(p->getGridX());
            }
        return out;
    }

    // Both ends are included: range(0, 22) has 23 entries. It is empty when to is less than from.
    static std::vector<int> range(int from, int to)
    {
        std::vector<int> v;
        for (int i = from; i <= to; ++i)
            v.push_back(i);
        return v;
    }

    // Creates a filter with the given shape. Each call overwrites the flags too, so leaving them
    // out drops an editor flag set by an earlier call. The name mode and category are left alone,
    // and a test that changes them sets them on lab itself.
    VOKA::ReferencePtr<VSTPlugin> makeShaped(int params, int programs, int flags = effFlagsCanReplacing)
    {
        // a spare instance would keep the last shape
        for (int i = 0; i < manager().getNumTypes(); ++i)
            manager().getType(i)->closeSpareInstances();
        // The shape has to be in place before makeFilter() runs, since the new filter takes it
        // from lab.
        lab->numParams = params;
        lab->numPrograms = programs;
        lab->flags = flags;
        return makeFilter();
    }
};
} // namespace

//==============================================================================
// The panel
TEST_F(VstPanelTest, ColumnsAndPagesFollowTheParameterCountAtSevenRows)
{
    // shown is the number of parameter rows expected on the first page, not the total.
    struct Case
    {
        int params, programs, columns, shown;
        bool pageButton;
    };
    // With R = 7, two columns hold 2 * 7 - 2 = 12 parameters, as the heading takes two rows. Three
    // hold 21 - 3 = 18, or 17 with a program row. Four hold 28 - 4 = 24. From 25 on, the page
    // button takes one of those places, which leaves 23.
    const Case cases[] = {
        { 12, 3, 2, 12, false }, { 13, 3, 3, 13, false }, { 17, 3, 3, 17, false },
        { 18, 0, 3, 18, false }, // three columns hold 3R - 3 without a program row
        { 18, 3, 4, 18, false }, // with one, the last of 18 would have no row
        { 19, 3, 4, 19, false }, { 24, 3, 4, 24, false }, { 24, 0, 4, 24, false },
        { 25, 3, 4, 23, true },  { 200, 0, 4, 23, true },
    };
    for (const auto& c : cases)
    {
        auto f = makeShaped(c.params, c.programs);
        // The expected numbers in the table hold for seven rows only, so a different row count
        // stops the test here.
        ASSERT_EQ(VSTClass::getNumRows(), 7);
        const PropertySet set = panelFor({ f.get() });
        std::set<int> columns;
        const auto shown = shownParameters(set, &columns);
        // The set keeps distinct x positions, so its size is the number of columns that hold at
        // least one parameter.
        EXPECT_EQ((int) columns.size(), c.columns) << c.params << " parameters, " << c.programs << " programs";
        EXPECT_EQ(shown, range(0, c.shown - 1)) << c.params << " parameters, " << c.programs << " programs";
        const auto all = cells(set);
        EXPECT_EQ(all.count("next page >>"), c.pageButton ? 1u : 0u) << c.params;
        if (c.pageButton)
        {
            // The bottom cell of the fourth column: x = 24 is three columns of 8, and y = 6 is the
            // last of the seven rows.
            EXPECT_EQ(all.at("next page >>"), (Cell { 24, 6, 8, 1 }));
        }
        // no two rows share a cell, and none leaves the grid
        std::set<std::pair<int, int>> taken;
        for (auto& [name, cell] : all)
        {
            EXPECT_LE(cell.x + cell.w, 32) << name;
            EXPECT_LE(cell.y + cell.h, 7) << name;
            // Every grid unit a row covers goes into the set, and insert() reports false for one
            // already there. A row of { 0, 2, 16, 1 } claims 16 units, so even a partial overlap
            // is caught.
            for (int x = cell.x; x < cell.x + cell.w; ++x)
                for (int y = cell.y; y < cell.y + cell.h; ++y)
                    EXPECT_TRUE(taken.insert({ x, y }).second) << name << " overlaps at " << x << "," << y;
        }
    }
}

// With 30 parameters the pages are 0 to 22 and 23 to 29. The current page lives in the shared
// VSTClass between calls, not in the PropertySet, which is why the panel is built afresh after
// each step.
TEST_F(VstPanelTest, PagesStepThroughTheParametersAndRestartForAnotherFilter)
{
    auto f = makeShaped(30, 3);
    auto* vstClass = VSTClass::getInstance();
    EXPECT_EQ(shownParameters(panelFor({ f.get() })), range(0, 22));
    // Setting this property is the button press itself, so the value passed is empty.
    vstClass->setPropertyValue(itemsOf({ f.get() }), "next page >>", {});
    EXPECT_EQ(shownParameters(panelFor({ f.get() })), range(23, 29));
    // The last page keeps the button, since it is also the way back to the first page.
    EXPECT_EQ(cells(panelFor({ f.get() })).count("next page >>"), 1u);
    // the page survives a rebuild for the same filter
    EXPECT_EQ(shownParameters(panelFor({ f.get() })), range(23, 29));
    // A further step from 23 would start at 46, beyond the 30 parameters, so the page wraps to 0.
    vstClass->setPropertyValue(itemsOf({ f.get() }), "next page >>", {});
    EXPECT_EQ(shownParameters(panelFor({ f.get() })), range(0, 22));

    // Leaves f on its second page, so that the restart checked for the other filter is a real
    // change.
    vstClass->setPropertyValue(itemsOf({ f.get() }), "next page >>", {});
    auto other = makeShaped(30, 3);
    EXPECT_EQ(shownParameters(panelFor({ other.get() })), range(0, 22));
    // Going back to f also starts at 0: its earlier page was not kept while another filter was
    // shown.
    EXPECT_EQ(shownParameters(panelFor({ f.get() })), range(0, 22));
    EXPECT_EQ(vstClass->getPropertyValue(itemsOf({ f.get() }), "next page >>"), String("next page >>"));
}

TEST_F(VstPanelTest, HeadingRowsProgramRowAndPresetsPerLayout)
{
    {
        auto f = makeShaped(4, 0); // two columns: the program row is there even without programs
        const auto c = cells(panelFor({ f.get() }));
        // Two columns are 16 units wide each, and the three heading items fill one exactly: 5 + 4
        // + 7 = 16. at() throws when a name is absent, so a missing row fails the test as well.
        EXPECT_EQ(c.at("enabled"), (Cell { 0, 0, 5, 1 }));
        EXPECT_EQ(c.at("delete filter"), (Cell { 5, 0, 4, 1 }));
        EXPECT_EQ(c.at("filter presets"), (Cell { 9, 0, 7, 1 }));
        EXPECT_EQ(c.at("wetdry"), (Cell { 0, 1, 8, 1 }));
        EXPECT_EQ(c.at("program"), (Cell { 8, 1, 8, 1 }));
        EXPECT_EQ(c.at("Param 0"), (Cell { 0, 2, 16, 1 }));
    }
    {
        auto f = makeShaped(16, 0); // three columns, no programs: no program row
        const auto c = cells(panelFor({ f.get() }));
        EXPECT_EQ(c.count("program"), 0u);
        EXPECT_EQ(c.at("enabled"), (Cell { 0, 0, 5, 1 }));
        // Three columns are 10 units wide (32 / 3 rounded down). The two buttons share that width
        // as 5 + 5, and the presets move to a row of their own.
        EXPECT_EQ(c.at("delete filter"), (Cell { 5, 0, 5, 1 }));
        EXPECT_EQ(c.at("filter presets"), (Cell { 0, 1, 10, 1 }));
        EXPECT_EQ(c.at("wetdry"), (Cell { 0, 2, 10, 1 }));
        EXPECT_EQ(c.at("Param 0"), (Cell { 0, 3, 10, 1 }));
    }
    {
        auto f = makeShaped(20, 2);
        const PropertySet set = panelFor({ f.get() });
        const auto c = cells(set);
        EXPECT_EQ(c.at("program"), (Cell { 0, 3, 8, 1 }));
        EXPECT_EQ(c.at("Param 0"), (Cell { 0, 4, 8, 1 }));
        // Parameters 0 to 2 fill rows 4 to 6 below the heading, so parameter 3 starts at the top
        // of the next column.
        EXPECT_EQ(c.at("Param 3"), (Cell { 8, 0, 8, 1 }));
        // The grid cells don't show which key the preset row uses, so the row itself is searched
        // for by type.
        FilterPresetComponent* presets = nullptr;
        for (int i = 0; i < set.getNumProperties(); ++i)
            if (auto* p = dynamic_cast<FilterPresetComponent*>(set.getProperty(i).get()))
                presets = p;
        ASSERT_NE(presets, nullptr);
        EXPECT_EQ(presets->getSettingName(), String("presets_VST_ID_42764c62"));
    }
}

// 40 parameters would need paging in the generic layout. With the editor flag, the interface area
// takes six rows instead, and the remaining items share the last row: 8 + 8 + 8 + 4 + 4 = 32.
TEST_F(VstPanelTest, AnEditorPluginShowsItsAreaAndNoSliders)
{
    auto f = makeShaped(40, 3, effFlagsCanReplacing | effFlagsHasEditor);
    const PropertySet set = panelFor({ f.get() });
    EXPECT_EQ(shownParameters(set), std::vector<int> {});
    const auto c = cells(set);
    EXPECT_EQ(c.at("VST interface"), (Cell { 0, 0, 32, 6 }));
    EXPECT_EQ(c.at("program"), (Cell { 0, 6, 8, 1 }));
    EXPECT_EQ(c.at("wetdry"), (Cell { 8, 6, 8, 1 }));
    EXPECT_EQ(c.at("filter presets"), (Cell { 16, 6, 8, 1 }));
    EXPECT_EQ(c.at("enabled"), (Cell { 24, 6, 4, 1 }));
    EXPECT_EQ(c.at("delete filter"), (Cell { 28, 6, 4, 1 }));
    EXPECT_EQ(c.count("next page >>"), 0u);

    auto noPrograms = makeShaped(40, 0, effFlagsCanReplacing | effFlagsHasEditor);
    EXPECT_EQ(cells(panelFor({ noPrograms.get() })).count("program"), 0u);
}

// A filter whose plug-in can't be loaded still exists as an object and can be selected, so its
// panel must offer a way to delete it.
TEST_F(VstPanelTest, AFailedFilterShowsOnlyItsErrorAndDelete)
{
    ReferencePtr<VSTPlugin> missing(new VSTPlugin(String("NoSuchPlugin")));
    ASSERT_TRUE(missing->hasFailedToLoad());
    const auto c = cells(panelFor({ missing.get() }));
    // Asserting the count first proves that no other row is there; the two lookups below could not
    // show that.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.at("error_"), (Cell { 0, 1, 32, 3 }));
    EXPECT_EQ(c.at("delete filter"), (Cell { 0, 6, 8, 1 }));
}

TEST_F(VstPanelTest, TwoFiltersShowTheCommonPanelWithoutPaging)
{
    auto a = makeShaped(30, 3), b = makeShaped(30, 3);
    const PropertySet set = panelFor({ a.get(), b.get() });
    const auto c = cells(set);
    EXPECT_EQ(c.count("next page >>"), 0u);
    EXPECT_EQ(c.count("delete"), 1u);
    EXPECT_EQ(shownParameters(set), std::vector<int> {});
    // A page step for more than one filter must have no effect, so the start stays at parameter 0.
    VSTClass::getInstance()->setPropertyValue(itemsOf({ a.get(), b.get() }), "next page >>", {});
    EXPECT_EQ(VSTClass::getInstance()->getPageStart(), 0);
}

//==============================================================================
// Generic editors
TEST_F(VstPanelTest, TheBarDrawsTheValueAndItsLine)
{
    auto f = makeShaped(2, 1);
    f->setParameterValue(1, 0.5f);
    VSTParamComponent bar(f.get(), 1);
    // At this width the line for 0.5 is expected at x = 50, which is half of 102 - 2.
    bar.setBounds(0, 0, 102, 20);
    bar.refresh();
    auto image = bar.createImageOfComponent();
    ASSERT_NE(image, nullptr);
    // One sample on the line itself, one just left of it inside the bar and one just right of it.
    // The last two are taken near the top edge, at y = 3.
    const Colour atLine = image->getPixelAt(50, 10), inBar = image->getPixelAt(49, 3), past = image->getPixelAt(52, 3);
    EXPECT_GT(atLine.getBlue(), atLine.getRed()) << "the line at x = 50";
    EXPECT_NE(inBar.getARGB(), past.getARGB()) << "the bar ends at x = 50";
    EXPECT_EQ(image->getPixelAt(52, 3).getARGB(), image->getPixelAt(90, 3).getARGB());
}

TEST_F(VstPanelTest, DraggingSetsFineStepsFollowsTheMouseAndCancelsFarAway)
{
    // fine steps: max(dx^2 - 2, 1) / (2 w^2)
    EXPECT_NEAR(VSTParamComponent::fineDragValue(0.5f, 1, 100) - 0.5f, 0.00005f, 1e-6f);
    // Worked out for 10 pixels: (100 - 2) / (2 * 10000) = 0.0049. The next check moves left and
    // expects the same size with the opposite sign.
    EXPECT_NEAR(VSTParamComponent::fineDragValue(0.5f, 10, 100) - 0.5f, 0.0049f, 1e-6f);
    EXPECT_NEAR(0.5f - VSTParamComponent::fineDragValue(0.5f, -10, 100), 0.0049f, 1e-6f);
    // 400 pixels to the left would take off about 8, so the result is held at the lower limit of
    // 0.
    EXPECT_EQ(VSTParamComponent::fineDragValue(0.0f, -400, 100), 0.0f);

    auto f = makeShaped(2, 1);
    f->setParameterValue(1, 0.2f);
    VSTParamComponent bar(f.get(), 1);
    bar.setBounds(0, 0, 100, 20);
    bar.refresh();
    // Drags with ctrl take the fine steps; the ones without it set the value from the mouse
    // position.
    const ModifierKeys none, ctrl(ModifierKeys::ctrlModifier | ModifierKeys::leftButtonModifier);

    // The press at (10, 10) is the reference for the drags that follow: the distances moved and
    // the value to go back to are measured from it.
    MouseEvent down(10, 10, none, &bar);
    bar.mouseDown(down);
    EXPECT_FLOAT_EQ(f->getPluginParameter(1), 0.2f) << "a press changes nothing";
    bar.mouseDrag(MouseEvent(10, 30, none, &bar));
    EXPECT_FLOAT_EQ(f->getPluginParameter(1), 0.2f) << "no horizontal movement";
    // 70 of 100 pixels gives 0.7. A change relative to the press would have given 0.2 + 0.6 = 0.8.
    bar.mouseDrag(MouseEvent(70, 12, none, &bar));
    EXPECT_FLOAT_EQ(f->getPluginParameter(1), 0.7f) << "the first drag sets the mouse position";
    // x = 40 alone would give 0.4, but 81 pixels below the press is just over the limit, so the
    // 0.2 from the press returns.
    bar.mouseDrag(MouseEvent(40, 10 + 81, none, &bar));
    EXPECT_FLOAT_EQ(f->getPluginParameter(1), 0.2f) << "more than 80 pixels below: the value at the press";

    // A new press starts from the 0.2 just restored. Moving 10 pixels adds only 0.0049, where a
    // plain drag to x = 60 would have set 0.6.
    bar.mouseDown(MouseEvent(50, 10, ctrl, &bar));
    bar.mouseDrag(MouseEvent(60, 10, ctrl, &bar));
    EXPECT_NEAR(f->getPluginParameter(1), 0.2f + 0.0049f, 1e-6f);
}

TEST_F(VstPanelTest, TheBarTakesADroppedAutomationButtonAndGivesItsParameter)
{
    // Stands in for an automation button. It is a Component so that it can be passed as the drag's
    // source, and it records the parameter that the bar hands back on the drop.
    struct Source final : Component, ParameterisableDragDropSource
    {
        AutomatableParameterPtr got;
        void setParameter(const AutomatableParameterPtr& p) override { got = p; }
    } source;
    auto f = makeShaped(2, 1);
    VSTParamComponent bar(f.get(), 1);
    bar.setBounds(0, 0, 100, 20);

    // found as a target by the drag, so that the drop reaches the bar, not the panel
    auto* target = dynamic_cast<DragAndDropTarget*>(static_cast<Component*>(&bar));
    ASSERT_NE(target, nullptr);
    // A drag with another description must not highlight the bar, so this comes before the
    // accepted one, while the flag is still clear.
    target->itemDragEnter("move filter", &source, 5, 5);
    EXPECT_FALSE(bar.isAutomationDragOver());
    target->itemDragEnter("automatableParamDrag", &source, 5, 5);
    EXPECT_TRUE(bar.isAutomationDragOver());
    // The drop ends the highlight and passes the bar's parameter to the source, so data flows from
    // the target back to what was dragged.
    target->itemDropped("automatableParamDrag", &source, 5, 5);
    EXPECT_FALSE(bar.isAutomationDragOver());
    ASSERT_NE(source.got, nullptr);
    // Compares pointers: the source must get the filter's own parameter 1, not one that merely
    // looks alike.
    EXPECT_EQ(source.got.get(), f->getParametersByIndex()[1]);
}

TEST_F(VstPanelTest, TheBarTextIsThePluginsDisplayAndBlankWithoutAnInstance)
{
    auto f = makeShaped(2, 1);
    f->setParameterValue(0, 0.25f);
    VSTParamComponent bar(f.get(), 0);
    // The text is ready straight after construction, before any refresh(): the plug-in's display,
    // a space and its unit.
    EXPECT_EQ(bar.getText(), String("0.25 dB"));
    f->setParameterValue(0, 0.5f);
    bar.refresh();
    EXPECT_EQ(bar.getText(), String("0.50 dB"));
    EXPECT_FLOAT_EQ(bar.getShownValue(), 0.5f);

    // a plug-in filling every byte of its texts is read within our buffer
    lab->nameMode = 2;
    auto hostile = makeShaped(2, 1);
    VSTParamComponent filled(hostile.get(), 0);
    // Each of the two texts is 48 characters long here, joined by the usual space, so neither runs
    // into the other or past its end.
    EXPECT_EQ(std::string(filled.getText().toCString()), std::string(48, 'C') + " " + std::string(48, 'D'));
    ReferencePtr<VSTPlugin> missing(new VSTPlugin(String("NoSuchPlugin")));
    VSTParamComponent blank(missing.get(), 0);
    // With no instance both texts are empty, and only the space that joins them is left.
    EXPECT_EQ(blank.getText(), String(" "));
}

TEST_F(VstPanelTest, ProgramKeysMenuAndNames)
{
    auto f = makeShaped(2, 4);
    VSTProgramComponent box(f.get());
    // The leading number counts from 1, while program indices count from 0. The name is the
    // plug-in's own, so "1 - Program 0" is index 0.
    EXPECT_EQ(box.getText(), String("1 - Program 0"));

    clearCalls();
    box.keyPressed(KeyPress(KeyPress::upKey, ModifierKeys()));
    EXPECT_EQ(f->getCurrentProgram(), 0) << "Up on the first program stays";
    box.keyPressed(KeyPress(KeyPress::endKey, ModifierKeys()));
    EXPECT_EQ(f->getCurrentProgram(), 3);
    EXPECT_EQ(box.getText(), String("4 - Program 3"));
    // Home goes to index 0 and Down steps to 1, which also leaves a program other than the first
    // as the current one for the menu checks.
    box.keyPressed(KeyPress(KeyPress::homeKey, ModifierKeys()));
    box.keyPressed(KeyPress(KeyPress::downKey, ModifierKeys()));
    EXPECT_EQ(f->getCurrentProgram(), 1);

    testsupport::ScriptedPopupMenus menus;
    // Menu ids are program indices plus one, so id 3 selects program 2. The choice is queued first
    // because mouseDown() opens the menu and acts on the answer.
    menus.chooseId(3);
    box.mouseDown(MouseEvent(5, 5, ModifierKeys(), &box));
    ASSERT_EQ(menus.numShown(), 1);
    const auto texts = menus.shown(0).texts();
    EXPECT_EQ(texts, (std::vector<std::string> { "rename current program...", "1 - Program 0", "2 - Program 1",
                                                 "3 - Program 2", "4 - Program 3" }));
    // Program 1 was current when the menu opened, so id 2 carries the tick even though the choice
    // has since moved on to program 2.
    EXPECT_TRUE(menus.shown(0).findId(2)->ticked) << "the program that was current";
    EXPECT_FALSE(menus.shown(0).findId(3)->ticked);
    EXPECT_EQ(f->getCurrentProgram(), 2);

    // an empty name reads "(unnamed)"
    f->dispatch(effSetProgramName, 0, 0, const_cast<char*>(""), 0.0f);
    // The name was changed by a direct dispatch() and not through the box, so the box is refreshed
    // before its text is read.
    box.refresh();
    EXPECT_EQ(box.getText(), String("3 - (unnamed)"));
}

TEST_F(VstPanelTest, RenamingSendsOnlyARealNewNameOfAtMost24Characters)
{
    auto f = makeShaped(2, 4);
    VSTProgramComponent box(f.get());
    struct Case
    {
        const char* button;
        const char* typed;
        const char* sent; // null: nothing sent
    };
    // Blank text, an unchanged name and a cancelled alert send nothing. Spaces around a name are
    // trimmed, and the 30 typed characters are cut to 24, ending at "x".
    const Case cases[] = {
        { "ok", "", nullptr },
        { "ok", "   ", nullptr },
        { "ok", "Program 0", nullptr },
        { "cancel", "Other", nullptr },
        { "ok", "  Strings  ", "Strings" },
        { "ok", "abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx" },
    };
    for (const auto& c : cases)
    {
        // Each case starts from the same name. This reset is itself an effSetProgramName call, so
        // it has to come before clearCalls() or it would be counted below.
        f->dispatch(effSetProgramName, 0, 0, const_cast<char*>("Program 0"), 0.0f);
        clearCalls();
        StringArray fields;
        // The fields go in as pairs: the name of the text field, then the text typed into it.
        fields.add("nm");
        fields.add(c.typed);
        AlertWindow::queueScriptedButton(c.button, fields);
        box.renameCurrentProgram();
        const int sent = countCalls(effSetProgramName);
        if (c.sent == nullptr)
            EXPECT_EQ(sent, 0) << "'" << c.typed << "' " << c.button;
        else
        {
            EXPECT_EQ(sent, 1) << c.typed;
            EXPECT_STREQ(lab->lastProgramNameSent, c.sent);
        }
    }
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Rename VST program");
}

// The two levels get different values, so a row that swapped wet and dry would fail. They are read
// from the filter's parameters and again through the row, which checks both directions.
TEST_F(VstPanelTest, TheWetDryRowSetsBothLevelsAsUserChanges)
{
    auto f = makeShaped(2, 1);
    WetDryLevelComp row(f.get(), itemsOf({ f.get() }));
    row.setWetLevel(0.25f);
    row.setDryLevel(0.75f);
    EXPECT_FLOAT_EQ(f->getWetLevel()->getCurrentValue(), 0.25f);
    EXPECT_FLOAT_EQ(f->getDryLevel()->getCurrentValue(), 0.75f);
    EXPECT_FLOAT_EQ(row.getWetLevel(), 0.25f);
    EXPECT_FLOAT_EQ(row.getDryLevel(), 0.75f);
}

//==============================================================================
// Pictures for a person to look at
TEST_F(VstPanelTest, PanelPictures)
{
    MainWindow window; // the rows' labels are sized from it
    window.setSize(1200, 700);
    struct Shot
    {
        int params, programs;
        const char* name;
    };
    // The counts pick one layout each: 10 fits the 12 of two columns, 16 the 17 of three and 22
    // the 24 of four, while 40 needs pages.
    for (const Shot& s : { Shot { 10, 3, "vst_panel_two_columns" }, Shot { 16, 3, "vst_panel_three_columns" },
                           Shot { 22, 3, "vst_panel_four_columns" }, Shot { 40, 3, "vst_panel_paged" } })
    {
        lab->nameMode = 0;
        auto f = makeShaped(s.params, s.programs);
        // Spreads the bars over different lengths within 0 to 0.99: parameter 1 gets 0.37,
        // parameter 2 gets 0.74 and parameter 3 gets 0.11.
        for (int i = 0; i < s.params; ++i)
            f->setParameterValue(i, (float) ((i * 37) % 100) / 100.0f);
        PropertyPanel panel(panelFor({ f.get() }), 32, 7);
        // Seven grid rows of 24 pixels each, to match the 7 passed to the panel.
        panel.setBounds(0, 0, 1100, 7 * 24);
        panel.refreshAll();
        EXPECT_FALSE(testsupport::writeComponentToPng(panel, s.name).empty());

        // every parameter row shown writes its label
        auto image = testsupport::paintComponent(panel);
        ASSERT_NE(image, nullptr);
        int rows = 0;
        EXPECT_EQ(testsupport::checkPropertyLabels(*image, panel, panel, &rows), "") << s.name;
        // A lower bound that suits all four shots. The paged one shows 23 of its 40 parameters, so
        // the full count can't be asked for.
        EXPECT_GE(rows, std::min(s.params, 10)) << s.name;
    }
}

//==============================================================================
// The box, the preset menu's file items and a second error during the alert
TEST_F(VstPanelTest, TheBoxTakesTheSchemesPluginOrSynthColourAndShowsItsIcon)
{
    MainWindow window;
    window.setSize(1200, 700);
    auto effect = makeShaped(2, 1);
    EXPECT_EQ(effect->getColour().getARGB(), SchemeColours::vstFilterBackground.getARGB());
    // The category is changed after the first filter has been checked. makeShaped() closes spare
    // instances, so the second filter doesn't reuse one made under the old category.
    lab->category = kPlugCategSynth;
    auto synth = makeShaped(2, 1);
    EXPECT_EQ(synth->getColour().getARGB(), SchemeColours::synthFilterBackground.getARGB());

    std::unique_ptr<Component> box(effect->createFilterComponent());
    box->setBounds(0, 0, 90, 60);
    const std::unique_ptr<Path> icon(VSTPlugin::createIcon());
    EXPECT_FALSE(icon->isEmpty());
    auto image = box->createImageOfComponent();
    // the icon sits in the lower part of the box, darker than the box
    int darker = 0;
    // The region is 80 by 25, or 2000 pixels. A pixel counts when it is darker than the box by
    // more than 0.05, so slight shading is ignored, and over 100 must do so.
    for (int y = 30; y < 55; ++y)
        for (int x = 5; x < 85; ++x)
            darker += image->getPixelAt(x, y).getBrightness() < effect->getColour().getBrightness() - 0.05f ? 1 : 0;
    EXPECT_GT(darker, 100);
    EXPECT_FALSE(testsupport::writeComponentToPng(*box, "vst_filter_box").empty());
}

TEST_F(VstPanelTest, ThePresetMenusFileItemsSaveAndLoadBanksAndPrograms)
{
    auto f = makeShaped(2, 3);
    Array<Selectable*> items = itemsOf({ f.get() });
    ReferencePtr<FilterPresetComponent> presets(new FilterPresetComponent(items, "VST_ID_42764c62", true));
    auto chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    // The scripted chooser replaces the shared backend. The previous one is kept so that it can be
    // put back at the end.
    const auto previous = filechooser::setBackend(chooser);
    const File dir = folder("banks");

    f->setParameterValue(1, 0.75f);
    {
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("save a bank file (fxb)...");
        // This name has no extension, yet the file is looked for below as "mine.fxb", so saving
        // must add it. "one.fxp" already has its own and must keep it.
        chooser->queueSave(dir.fullPath.toCString(), "mine");
        presets->savePreset();
        menus.chooseText("save a preset file (fxp)...");
        chooser->queueSave(dir.fullPath.toCString(), "one.fxp");
        presets->savePreset();
    }
    const File bank = dir.getChildFile("mine.fxb"), program = dir.getChildFile("one.fxp");
    ASSERT_TRUE(bank.existsAsFile());
    ASSERT_TRUE(program.existsAsFile());
    MemoryBlock bankData, programData;
    ASSERT_TRUE(bank.readAsData(bankData));
    ASSERT_TRUE(program.readAsData(programData));
    // The four bytes at offset 8 tell the kinds of VST file apart: "FxBk" is a bank and "FxCk" a
    // single program, both stored as parameter values rather than as an opaque chunk.
    EXPECT_EQ(std::string(static_cast<const char*>(bankData.getData()) + 8, 4), "FxBk");
    EXPECT_EQ(std::string(static_cast<const char*>(programData.getData()) + 8, 4), "FxCk");

    for (const File& file : { bank, program })
    {
        // Moves the value away from the saved 0.75 before each load, so finding 0.75 afterwards
        // proves that it came from this file.
        f->setParameterValue(1, 0.1f);
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("Load from an fxb/fxp file..");
        chooser->queuePath(file.fullPath.toCString());
        presets->loadPreset();
        EXPECT_FLOAT_EQ(f->getPluginParameter(1), 0.75f) << file.getFileName().toCString();
    }
    filechooser::setBackend(previous);
}

TEST_F(VstPanelTest, ASecondPluginErrorWhileTheAlertIsUpShowsNothingMore)
{
    auto f = makeShaped(2, 1);
    throwOn(effGetParamDisplay);
    // Makes a second failing call from the message queue. It is posted before the first call, and
    // gets its turn when the alert shown by that call runs the message loop.
    struct SecondCall : public MessageListener
    {
        VSTPlugin* filter = nullptr;
        // Starts at a value that a failed call doesn't return, so the 0 checked later shows that
        // the handler really ran.
        std::intptr_t answer = -1;
        void handleMessage(const Message&) override
        {
            answer = filter->dispatch(effGetParamDisplay, 1, 0, nullptr, 0.0f);
        }
    } second;
    second.filter = f.get();
    ASSERT_TRUE(second.postMessage(new Message()));
    // Queued before the failing call, because that call doesn't return until the alert has been
    // closed.
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    EXPECT_EQ(f->dispatch(effGetParamDisplay, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(second.answer, 0) << "the second call ran while the alert was up";
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(logCount("VST - error in plugin:"), 1);
    throwOn(-1);
}

TEST_F(VstPanelTest, ProgramBoxAndItsMenuPicture)
{
    MainWindow window;
    window.setSize(1200, 700);
    auto f = makeShaped(2, 6);
    f->setCurrentProgram(2, false);
    f->dispatch(effSetProgramName, 0, 0, const_cast<char*>(""), 0.0f);
    VSTProgramHolder row(f.get(), itemsOf({ f.get() }));
    row.setBounds(0, 0, 260, 22);
    row.refresh();
    EXPECT_FALSE(testsupport::writeComponentToPng(row, "vst_program_box").empty());
    {
        // the box writes the current program, even one with an empty name
        auto& box = *row.getProgramComponent();
        ASSERT_FALSE(box.getText().isEmpty());
        auto image = testsupport::paintComponent(row);
        ASSERT_NE(image, nullptr);
        const auto at = testsupport::boundsWithin(box, row);
        // Draws the expected text again with the same font, squeeze, margins and colour, and asks
        // for more than 90% agreement with the painted row. If the box changes how it draws its
        // text, these numbers must change with it.
        EXPECT_GT(testsupport::inkMatch(
                      *image,
                      [&](GraphicsContext& g) {
                          Font font(0.56f * (float) at.getHeight(), 0);
                          font.setHorizontalScale(0.94f);
                          g.setFont(font);
                          g.drawText(box.getText(), at.getX() + 4, at.getY(), at.getWidth() - 8, at.getHeight(),
                                     Justification(Justification::centred), true);
                      },
                      SchemeColours::valueEntryBoxText),
                  0.9)
            << box.getText().toCString();
    }

    // Starting with "not shown" makes the check below fail if the hook is never called.
    std::string written, menuFaults = "not shown";
    std::vector<std::string> ticked;
    // The hook takes the place of showing the menu: it builds the window itself, paints it and
    // collects the ticked items.
    PopupMenu::setShowHook([&](const PopupMenu& menu) {
        std::unique_ptr<PopupWindow> w(menu.createMenuWindow(false));
        if (w != nullptr)
        {
            written = testsupport::writeComponentToPng(*w, "vst_program_menu");
            auto image = testsupport::paintComponent(*w);
            menuFaults = image == nullptr ? "not painted" : testsupport::checkMenuPicture(*image, *w, *w);
            for (int i = 0; i < w->getNumChildComponents(); ++i)
                if (auto* item = dynamic_cast<MenuItemComponent*>(w->getChildComponent(i)); item && item->isTicked)
                    ticked.push_back(item->text.toCString());
        }
        // Zero means that the menu was dismissed, so the current program must stay as it was.
        return 0;
    });
    row.getProgramComponent()->mouseDown(MouseEvent(5, 5, ModifierKeys(), row.getProgramComponent()));
    // The hook refers to local variables of this test, so it has to be removed before they go out
    // of scope.
    PopupMenu::setShowHook(nullptr);
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(menuFaults, "");
    ASSERT_EQ(ticked.size(), 1u) << "the current program, and only it, is ticked";
    // Program index 2 is listed under the number 3.
    EXPECT_NE(ticked[0].find("3"), std::string::npos) << ticked[0];
    EXPECT_EQ(f->getCurrentProgram(), 2) << "dismissed: nothing chosen";
}
