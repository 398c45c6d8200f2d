// The tempo panel's rows are clicked through the headless window system,
// whatever display the machine has: choose it before anything asks.
#include <cstdlib>

namespace
{
// Globals of one source file are initialised in the order they stand, so this runs before any that
// the headers below bring in. The last argument of setenv replaces a value that the machine's
// environment already has.
const bool headlessChosen = [] { return ::setenv("BREVALUNE_PLATFORM", "headless", 1) == 0; }();
}

#include "library/core/UndoManager.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "misc/ColourScheme.h"
#include "model/TempoPropertyComponents.h"
#include "model/TempoSettingSelectableClass.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ScriptedPopupMenus.h"
#include "tests/support/TempHome.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"
#include "ui/StandardButton.h"

#include <string>
#include <tuple>
#include <vector>

using namespace VOKA;
using namespace edittest;

namespace
{
/** Stands for the property panel the rows sit in. */
struct PanelBackground : public Component
{
    PanelBackground() : Component("panel") {}
    void paint(GraphicsContext& g) override { g.fillAll(SchemeColours::propertyPanelBackground); }
};

// Members are built from top to bottom and destroyed in reverse. The pump has to come before the
// input that refers to it, and the edit goes before the window does, which is why TearDown unhooks
// the edit from the window first.
class TempoPanelTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    testsupport::EventSynthesiser input { pump };
    MainWindow window;
    std::unique_ptr<Edit> edit;
    PanelBackground holder;

    void SetUp() override
    {
        window.setBounds(0, 0, 1000, 600);
        window.setEditScreenShowing(true); // rows take their label width from it
        window.setEditAreaSizes(1000, 1000, 200);
        // At these tempos the settings start at 0, 1.0, 4.6 and 132.6 seconds. In 4/4, beats 0 and
        // 2 share the first bar and beat 8 begins the third, which the tests on signatures and
        // scrolling rely on.
        edit = makeEdit("<EDIT><TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"120\" numerator=\"4\" denominator=\"4\"/>"
                        "<TEMPO startBeat=\"2\" bpm=\"100\" numerator=\"4\" denominator=\"4\"/>"
                        "<TEMPO startBeat=\"8\" bpm=\"90\" numerator=\"4\" denominator=\"4\"/>"
                        "<TEMPO startBeat=\"200\" bpm=\"80\" numerator=\"4\" denominator=\"4\"/>"
                        "</TEMPOSEQUENCE><TRACK/><TRACK/></EDIT>");
        pump.advance(300);
    }

    void TearDown() override
    {
        // The rows refer to settings of the edit, so they are deleted while the edit still exists.
        // The selection and the current edit are cleared for the same reason: the window outlives
        // the edit.
        holder.removeFromDesktop();
        holder.deleteAllChildren();
        window.deselectAll();
        window.setCurrentEdit(nullptr);
    }

    TempoSequence& sequence() { return edit->getTempoSequence(); }
    // Looks the setting up afresh on each call. After an insert, a removal or an undo the same
    // index may give another object, so a test that needs one particular setting has to hold it
    // itself.
    TempoSetting* setting(int i) { return sequence().getTempo(i); }
    TempoSettingSelectableClass& tempoClass() { return *TempoSettingSelectableClass::getInstance(); }

    // Keeps the order given, and some tests pass settings out of order on purpose.
    static Array<Selectable*> itemsOf(std::initializer_list<TempoSetting*> settings)
    {
        Array<Selectable*> items;
        for (auto* s : settings)
            items.add(s);
        return items;
    }

    /** Puts the rows, one under the other, in a window on the desktop. */
    void showRows(std::initializer_list<Component*> rows, int width = 320, int rowHeight = 24)
    {
        int y = 0;
        for (auto* row : rows)
        {
            // The holder deletes its children in TearDown, so rows passed here must come from new
            // and must not be deleted by the test.
            holder.addVisibleChild(row);
            row->setBounds(0, y, width, rowHeight);
            y += rowHeight;
        }

        // By now y is the sum of the row heights, so two rows of 28 give a holder 56 high.
        holder.setBounds(100, 100, width, y);
        holder.setVisible(true);
        holder.addToDesktop(0);
        pump.dispatchPending();
    }
};

using Cell = std::tuple<std::string, int, int, int, int>;

// Flattens the rows to name, column, line, width and height in panel order, so that one comparison
// checks contents, layout and order together.
std::vector<Cell> cellsOf(const PropertySet& set)
{
    std::vector<Cell> cells;
    for (int i = 0; i < set.getNumProperties(); ++i)
    {
        auto row = set.getProperty(i);
        cells.emplace_back(row->getName().toCString(), row->getGridX(), row->getGridY(), row->getGridWidth(),
                           row->getGridHeight());
    }
    return cells;
}
} // namespace

// One setting gets the full set of rows. With two, the rows that show or edit a single setting's
// values drop out, and just inserting and deleting remain.
TEST_F(TempoPanelTest, RowsForOneSettingAndForTwo)
{
    const auto one = tempoClass().getPropertyList(itemsOf({ setting(1) }));
    EXPECT_EQ(one.getName(), "Tempo");
    // The signature and triplets rows split the 18 columns of the bpm row into halves of nine. The
    // tap row (20 + 12) and the delete button (26 + 6) both end at column 32.
    const std::vector<Cell> expectedOne {
        { "bpm", 0, 0, 18, 1 },        { "time signature", 0, 1, 9, 1 },
        { "triplets", 9, 1, 9, 1 },    { "ramped tempo", 0, 2, 9, 1 },
        { "tap tempo", 20, 0, 12, 1 }, { "insert tempo change at cursor", 0, 6, 8, 1 },
        { "delete<p>", 26, 6, 6, 1 },
    };
    EXPECT_EQ(cellsOf(one), expectedOne);
    // The indices 1 and 4 follow the order of the list above: these two rows must be the custom
    // components, not plain property rows.
    EXPECT_NE(dynamic_cast<TimeSigComp*>(one.getProperty(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<TapTempoComp*>(one.getProperty(4).get()), nullptr);
    EXPECT_EQ(one.getProperty(0)->getTipText(), "beats per minute for this section of the edit");

    // The later setting comes first here, so the result must not hang on the items being sorted.
    const auto items = itemsOf({ setting(2), setting(1) });
    const auto two = tempoClass().getPropertyList(items);
    const std::vector<Cell> expectedTwo {
        { "insert tempo change at cursor", 0, 6, 8, 1 },
        { "delete<p>", 26, 6, 6, 1 },
    };
    EXPECT_EQ(cellsOf(two), expectedTwo);
    EXPECT_EQ(tempoClass().getDescriptionOfSelectedItems(items), "2 objects of type: Tempo");
    EXPECT_EQ(tempoClass().getDescriptionOfSelectedItems(itemsOf({ setting(0) })), "Tempo");
}

// A bare value, such as one sent while a slider is still moving, must leave both the setting and
// the undo history alone. The marker is what turns it into a change.
TEST_F(TempoPanelTest, BpmChangesOnlyWithTheReleaseMarker)
{
    const auto items = itemsOf({ setting(1) });
    tempoClass().setPropertyValue(items, "bpm", "140");
    EXPECT_EQ(setting(1)->bpm, 100.0);
    EXPECT_FALSE(edit->getUndoManager().canUndo());

    // The text is 140 followed by the word release in double quotes. Reading the property back
    // gives the number without the marker.
    tempoClass().setPropertyValue(items, "bpm", "140\"release\"");
    EXPECT_EQ(setting(1)->bpm, 140.0);
    EXPECT_EQ(tempoClass().getPropertyValue(items, "bpm"), "140");
}

TEST_F(TempoPanelTest, ATimeSignatureChangesEverySettingInTheBarInOneStep)
{
    auto& um = edit->getUndoManager();
    tempoClass().setPropertyValue(itemsOf({ setting(1) }), "time signature", "3/4");

    // beats 0 and 2 lie in the first bar; beat 8 does not
    EXPECT_EQ(setting(0)->getTimeSignatureText(), "3/4");
    EXPECT_EQ(setting(1)->getTimeSignatureText(), "3/4");
    EXPECT_EQ(setting(2)->getTimeSignatureText(), "4/4");

    // A single undo has to bring back both settings of the bar. The check that nothing is left to
    // undo shows that the change was not stored as two steps.
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(setting(0)->getTimeSignatureText(), "4/4");
    EXPECT_EQ(setting(1)->getTimeSignatureText(), "4/4");
    EXPECT_FALSE(um.canUndo());
}

TEST_F(TempoPanelTest, TimeSignatureRowOffersItsValuesAndFollowsARefresh)
{
    auto* row = new TimeSigComp(itemsOf({ setting(2) }));
    showRows({ row });
    // The three cells stand side by side from cellsX on. An offset of 5 pixels into a cell picks
    // the numerator, one cell width more the slash, and two cell widths more the denominator.
    const int x = row->cellsX, h = row->getHeight();
    EXPECT_EQ(x, row->getLabelWidth() + 8);
    EXPECT_EQ(row->getNumerator(), 4);

    testsupport::ScriptedPopupMenus menus;
    // The answer is set before the click that opens the menu. The ids are the values themselves: 6
    // becomes the numerator and 8 the denominator.
    menus.chooseId(6);
    input.click(*row, x + 5, h / 2);
    menus.chooseId(8);
    input.click(*row, x + 2 * row->cellWidth + 5, h / 2);
    // the "/" cell opens nothing
    input.click(*row, x + row->cellWidth + 5, h / 2);

    // Three clicks but two menus, since the slash cell has none.
    ASSERT_EQ(menus.numShown(), 2);
    std::vector<std::string> numerators, denominators;
    for (int n = 1; n <= 16; ++n)
        numerators.push_back(std::to_string(n));
    EXPECT_EQ(menus.shown(0).texts(), numerators);
    EXPECT_EQ(menus.shown(1).texts(), (std::vector<std::string> { "2", "4", "8", "16", "32" }));
    // The tick marks the denominator in force when the menu opened, which was still 4, not the 8
    // chosen from it.
    EXPECT_TRUE(menus.shown(1).findId(4)->ticked);

    EXPECT_EQ(setting(2)->getTimeSignatureText(), "6/8");
    EXPECT_EQ(row->getNumerator(), 6);
    EXPECT_EQ(row->getDenominator(), 8);

    // Changes the setting behind the row's back. The row has to pick up 5/16 by itself once the
    // pump has run for a while.
    setting(2)->set(setting(2)->startBeat, 90.0, 5, 16, false, false, nullptr, false);
    pump.advance(50);
    EXPECT_EQ(row->getNumerator(), 5);
    EXPECT_EQ(row->getDenominator(), 16);
}

// Walks one row through its states: no taps, one tap, a reading, a tap that is ignored, a restart
// after a pause, and a full history. The waits decide each result, so their order and lengths
// matter.
TEST_F(TempoPanelTest, TapTempoOnTheVirtualClock)
{
    auto* row = new TapTempoComp(setting(1), itemsOf({ setting(1) }));
    showRows({ row }, 400);
    // The point (40, 12) lies in the text, well left of the apply button that starts at x = 320.
    auto tap = [&] { input.click(*row, 40, 12); };

    EXPECT_EQ(row->getText(), "click here to tap out a tempo!");
    EXPECT_FALSE(row->getApplyButton().isVisible());
    // In a row of 400 by 24 the button ends at 396, which leaves 4 pixels at the right and one
    // above and below.
    EXPECT_EQ(row->getApplyButton().getBounds(), Rectangle(320, 1, 76, 22));

    // One tap has no interval yet, so there is a prompt but no tempo. The second tap, 500 ms
    // later, gives 60000 / 500 = 120 bpm.
    tap();
    EXPECT_EQ(row->getText(), "keep tapping!");
    input.wait(500);
    tap();
    EXPECT_EQ(row->getText(), "tapped tempo = 120 bpm");
    EXPECT_TRUE(row->getApplyButton().isVisible());

    // 230 ms is too fast to count; 231 ms counts
    input.wait(230);
    tap();
    EXPECT_EQ(row->getNumTaps(), 2);
    EXPECT_EQ(row->getTappedBpm(), 120.0);
    // An ignored tap does not become the new reference. This tap is measured from the last one
    // that counted, 231 ms ago. Measured from the ignored one it would be 1 ms and would be
    // dropped too.
    input.wait(1);
    tap();
    EXPECT_EQ(row->getNumTaps(), 3);
    // The mean of 500 and 231 ms is 365.5. The expected figure is 60000 / 365 = 164.3836 cut to
    // two decimals, so the mean is taken in whole milliseconds.
    EXPECT_DOUBLE_EQ(row->getTappedBpm(), 164.38); // 731 ms over two intervals

    // a pause of three seconds starts again
    input.wait(3000);
    // The tap after the pause counts as a first one: the old reading is dropped and the apply
    // button hides again, so a stale tempo cannot be applied.
    tap();
    EXPECT_EQ(row->getNumTaps(), 1);
    EXPECT_EQ(row->getTappedBpm(), 0.0);
    EXPECT_FALSE(row->getApplyButton().isVisible());

    // three slow intervals, then ten at 400 ms: only the last ten count
    for (int i = 0; i < 3; ++i)
    {
        input.wait(1000);
        tap();
    }
    EXPECT_DOUBLE_EQ(row->getTappedBpm(), 60.0);
    for (int i = 0; i < 10; ++i)
    {
        input.wait(400);
        tap();
    }
    // Were the slow taps still counted, 7000 ms over 13 intervals would give about 111 bpm instead
    // of 150.
    EXPECT_EQ(row->getNumTaps(), 10);
    EXPECT_DOUBLE_EQ(row->getTappedBpm(), 150.0);

    input.click(row->getApplyButton(), 5, 5);
    pump.dispatchPending();
    EXPECT_EQ(setting(1)->bpm, 150.0);
    // Applying is one undo step, straight back to the 100 bpm the setting started with.
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(setting(1)->bpm, 100.0);
}

// Sends the button's action without any tap. The tempo is still 0 then and must not reach the
// setting. This row lives on the stack and is not given to the holder, which would delete it.
TEST_F(TempoPanelTest, ApplyNeedsATappedTempo)
{
    TapTempoComp row(setting(1), itemsOf({ setting(1) }));
    row.actionCallback("apply");
    EXPECT_EQ(setting(1)->bpm, 100.0);
    EXPECT_FALSE(edit->getUndoManager().canUndo());
}

// Each case starts with setting 1 alone selected. With add the found settings join it, without add
// they replace it, and direction 7 leaves the selection as it was.
TEST_F(TempoPanelTest, SelectingAdjacentSettings)
{
    struct Case
    {
        int direction;
        bool add;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { 5, true, { 1, 2, 3 } }, { 4, true, { 1, 0 } }, { 2, false, { 0 } },
        { 3, false, { 2 } },      { 5, false, { 3 } },   { 7, true, { 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.direction);
        window.deselectAll();
        window.select(setting(1), false);
        tempoClass().selectAdjacent(itemsOf({ setting(1) }), c.direction, c.add);

        std::vector<int> selected;
        // Indices are collected in the order of the selection, so { 1, 0 } also says that setting
        // 1 was selected first.
        for (int i = 0; i < window.getNumSelected(); ++i)
            selected.push_back(sequence().indexOf(dynamic_cast<TempoSetting*>(window.getSelected(i))));
        EXPECT_EQ(selected, c.expected);
    }
}

TEST_F(TempoPanelTest, ScrollToShowShowsTheSettingsRange)
{
    window.setCurrentEdit(edit.get());
    // The view is ten seconds wide, and the expectations below require that scrolling keeps this
    // width.
    edit->setViewRange(0.0, 10.0, false);

    // the last setting starts at beat 200: 1 + 6 / 100 * 60 + 192 / 90 * 60 = 132.6 s
    const double start = setting(3)->startTime;
    ASSERT_NEAR(start, 132.6, 1e-9);
    tempoClass().scrollToShow(itemsOf({ setting(3) }));
    // The view moves so that it ends one second after the setting's start: from 123.6 to 133.6 s.
    EXPECT_NEAR(edit->getViewEnd(), start + 1.0, 1e-9);
    EXPECT_NEAR(edit->getViewStart(), start + 1.0 - 10.0, 1e-9);

    // settings in view already: nothing moves
    tempoClass().scrollToShow(itemsOf({ setting(3) }));
    EXPECT_NEAR(edit->getViewEnd(), start + 1.0, 1e-9);

    // from the first setting to the end of the last, shown whole
    tempoClass().scrollToShow(itemsOf({ setting(0), setting(1) }));
    // Settings 0 and 1 reach from 0 to 4.6 s, which fits into ten seconds, so the view goes back
    // to 0 to 10 s.
    EXPECT_NEAR(edit->getViewStart(), 0.0, 1e-9);
    EXPECT_NEAR(edit->getViewEnd(), 10.0, 1e-9);
}

TEST_F(TempoPanelTest, DeleteMenuAndDeletingItems)
{
    // the panel's own setting goes, whatever the selection holds
    const TempoSettingPtr shown(setting(2));
    const auto items = itemsOf({ shown.get() });
    // Selects a different setting from the one in the panel, so a deletion that went by the
    // selection would remove the wrong one and the index check below would fail.
    window.select(setting(1), false);

    testsupport::ScriptedPopupMenus menus;
    menus.chooseId(1);
    tempoClass().setPropertyValue(items, "delete<p>", "delete<p>");
    EXPECT_EQ(sequence().getNumTempos(), 3);
    EXPECT_LT(sequence().indexOf(shown.get()), 0);
    EXPECT_EQ(menus.last().texts()[1], "delete all tempo changes from the edit");
    // Searching backwards from position 0 can match just at the start, so this is a test for a
    // prefix. The rest of the item's text is left open.
    EXPECT_EQ(menus.last().texts()[0].rfind("delete this tempo setting", 0), 0u);
    ASSERT_TRUE(edit->getUndoManager().undo());
    ASSERT_EQ(sequence().getNumTempos(), 4);

    menus.chooseText("delete all tempo changes from the edit");
    tempoClass().setPropertyValue(itemsOf({ setting(2) }), "delete<p>", "delete<p>");
    // Deleting all changes still leaves the first setting, since the map needs a tempo at beat 0.
    EXPECT_EQ(sequence().getNumTempos(), 1);
    ASSERT_TRUE(edit->getUndoManager().undo());
    ASSERT_EQ(sequence().getNumTempos(), 4);

    // deleting two settings is one step
    tempoClass().deleteItems(itemsOf({ setting(3), setting(1) }), false);
    // The items come in falling order. What remains must be the settings at beats 0 and 8, so
    // index 1 now has 90 bpm. Removing by indices that had shifted would leave another pair.
    ASSERT_EQ(sequence().getNumTempos(), 2);
    EXPECT_EQ(setting(1)->bpm, 90.0);
    ASSERT_TRUE(edit->getUndoManager().undo());
    EXPECT_EQ(sequence().getNumTempos(), 4);
}

TEST_F(TempoPanelTest, PictureOfTheCustomRows)
{
    auto* sig = new TimeSigComp(itemsOf({ setting(1) }));
    auto* tap = new TapTempoComp(setting(1), itemsOf({ setting(1) }));
    showRows({ sig, tap }, 360, 28);

    // Two taps 500 ms apart bring up a reading and the apply button, so that the picture shows
    // both.
    input.click(*tap, 40, 14);
    input.wait(500);
    input.click(*tap, 40, 14);
    ASSERT_TRUE(tap->getApplyButton().isVisible());

    std::unique_ptr<Image> image(holder.createImageOfComponent());
    ASSERT_NE(image, nullptr);
    const std::string path = testsupport::writeImageToPng(*image, "tempo_panel_rows");
    EXPECT_FALSE(path.empty());

    // The signature row writes its label and its three cells; the tap row
    // writes its reading beside the apply button.
    const int h = sig->getHeight();
    // With rows 28 high the label font would be 16.8 and is capped at 15, while the cell font is
    // 19.6. They have to match the sizes the rows draw with, or the text comparison fails.
    const Font label(std::min(0.6f * (float) h, 15.0f), Font::plain), cell(0.7f * (float) h, Font::plain);
    EXPECT_GT(testsupport::fittedTextMatch(*image, "time sig.", label, Colours::black,
                                           Rectangle(2, 0, sig->cellsX - 4, h),
                                           Justification(Justification::centredLeft), 1, 0.5f),
              0.9);
    const std::string cells[] = { std::to_string(sig->getNumerator()), "/", std::to_string(sig->getDenominator()) };
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(testsupport::textMatch(*image, cells[i], cell, Colours::black,
                                         Rectangle(sig->cellsX + i * sig->cellWidth, 0, sig->cellWidth, h),
                                         Justification(Justification::centred)),
                  0.9)
            << cells[i];
    const Rectangle tapText(0, tap->getY(), (int) (tap->getWidth() * 0.9), tap->getHeight());
    double written = 0.0;
    // The reading may be drawn in the highlight or in the normal text colour at this moment, so
    // the better match of the two counts.
    for (const Colour c : { SchemeColours::textHighlight.withAlpha(1.0f), SchemeColours::propertyPanelText })
        written = std::max(written, testsupport::fittedTextMatch(*image, tap->getText().toCString(), label, c, tapText,
                                                                 Justification(Justification::centred), 1, 0.5f));
    EXPECT_GT(written, 0.9) << tap->getText().toCString();
    EXPECT_FALSE(tap->getText().isEmpty());
}
