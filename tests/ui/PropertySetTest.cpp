/*
 * Tests property rows, the sets that hold them and the builder functions that fill a set. A row is
 * created over a list of selectable objects, reads its value from the first of them and writes an
 * edit to each of them; a set places rows on a grid and shares ownership of them with its copies.
 * The fixture supplies the objects and a message pump, which must be run before a row reacts to a
 * change. Writes made through rows land in one static log that the tests compare, so a test clears
 * it just before the edits it measures. Tests that depend on label width create and size a main
 * window first, because that width is derived from the window's height.
 */
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "misc/ColourScheme.h"
#include "library/graphics/Path.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestSelectables.h"
#include "ui/MainWindow.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertyRows.h"
#include "ui/PropertySet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using testsupport::TestKind;
using testsupport::TestSelectable;

namespace
{

/** A row that tells when it is refreshed and when it dies. */
class ProbeRow : public PropertyComponent
{
public:
    // In the initialiser the name outside the brackets is the member and the one inside is the
    // parameter. Passing no flag leaves the pointer null, which turns off the report of the row's
    // death.
    ProbeRow(const char* name, const Array<Selectable*>& items, bool* deleted = nullptr)
        : PropertyComponent(name, "probe$help", items), deleted(deleted)
    {}
    // Writes through a pointer the row does not own, so the flag has to outlive the last reference
    // to the row, not just the set that first took it.
    ~ProbeRow() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }

    // Counts the call and does nothing else, so a test can tell exactly how many change messages
    // reached the row.
    void refresh() override { ++refreshes; }

    // Read through a raw pointer to the probe, which is valid only while some set or counted
    // pointer still holds the row.
    int refreshes = 0;
    bool* deleted;
};

// Members are built in the order they are declared and destroyed in reverse. The kind therefore
// exists before the objects constructed from it, and the pump outlives them all.
class PropertySetTest : public ::testing::Test
{
protected:
    testsupport::MessagePump pump;
    TestKind kind { "Track" };
    TestSelectable a { kind, "a" }, b { kind, "b" }, c { kind, "c" };

    // Keeps the order of the list, and the order matters: the first object is the one a row reads
    // from, and writes run from the last back to the first.
    Array<Selectable*> items(std::initializer_list<Selectable*> list)
    {
        Array<Selectable*> result;
        for (auto* s : list)
            result.add(s);
        return result;
    }
};

TEST_F(PropertySetTest, RowsAndTheirCells)
{
    PropertySet set("Track", items({ &a }));
    EXPECT_EQ(set.getNumRows(), 0);

    // The set takes over the raw pointer, so the test never deletes the row. The numbers are x, y,
    // width and height in grid cells.
    set.addProperty(new ProbeRow("first", set.getItems()), 0, 0, 8, 1);
    set.addProperty(new ProbeRow("second", set.getItems()), 8, 5, 8, 2);
    // The row count comes from the lowest cell in use, not from the number of properties: the
    // second row starts at 5 and is 2 high, so 5 + 2 = 7, while the first ends at 1.
    EXPECT_EQ(set.getNumRows(), 7);
    EXPECT_EQ(set.getNumProperties(), 2);
    EXPECT_EQ(set.getPropertyName(1), String("second"));
    EXPECT_EQ(set.getProperty(1)->getGridX(), 8);
    EXPECT_EQ(set.getProperty(1)->getGridHeight(), 2);

    // One index below the range and one just past it, as two properties have indexes 0 and 1. Both
    // must give an empty name and a null row.
    for (int bad : { -1, 2 })
    {
        EXPECT_EQ(set.getPropertyName(bad), String());
        EXPECT_EQ(set.getProperty(bad).get(), nullptr);
    }
}

TEST_F(PropertySetTest, CopiesShareRowsUntilTheLastLetsGo)
{
    bool deleted = false;
    auto first = std::make_unique<PropertySet>("Track", items({ &a }));
    first->addProperty(new ProbeRow("row", first->getItems(), &deleted), 0, 0, 8, 1);

    // The copy holds the same row objects, not clones, so destroying the first set must leave the
    // flag unset; the row dies with the second.
    auto second = std::make_unique<PropertySet>(*first);
    first.reset();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(second->getPropertyName(0), String("row"));

    second.reset();
    EXPECT_TRUE(deleted);
}

TEST_F(PropertySetTest, AssignmentTakesRowsAndNameButKeepsItsObjects)
{
    PropertySet from("from", items({ &a }));
    from.addProperty(new ProbeRow("row", from.getItems()), 0, 0, 8, 1);
    PropertySet to("to", items({ &b, &c }));

    // Rows and name come from the right-hand side, but the target keeps its own two objects. The
    // assigned row still works on the objects it was constructed with.
    to = from;
    EXPECT_EQ(to.getName(), String("from"));
    EXPECT_EQ(to.getNumProperties(), 1);
    EXPECT_EQ(to.getItems().size(), 2);
    EXPECT_EQ(to.getItems()[0], &b);
}

TEST_F(PropertySetTest, ARowReadsTheFirstObjectAndWritesToAllLastFirst)
{
    // Held by pointer, unlike the fixture's objects, so that it can be destroyed while the row
    // still refers to it.
    auto d = std::make_unique<TestSelectable>(kind, "d");
    d->properties["name"] = "first";
    b.properties["name"] = "second";
    c.properties["name"] = "third";

    PropertyComponentPtr row(new ProbeRow("name", items({ d.get(), &b, &c })));
    EXPECT_EQ(row->getValue(), String("first"));

    // The log is static and outlives a single test, so entries left by earlier writes would break
    // the exact comparison below.
    TestSelectable::setLog().clear();
    row->setValue("x");
    EXPECT_EQ(TestSelectable::setLog(), (std::vector<std::string> { "c:name=x", "b:name=x", "d:name=x" }));

    // A destroyed object drops out of the row's list by itself. The next in line, b, becomes the
    // one that is read, and it holds the x written above.
    d.reset();
    EXPECT_EQ(row->getItems().size(), 2);
    EXPECT_EQ(row->getValue(), String("x"));
    // Changed directly on the object, without going through the row: the row must fetch the value
    // on each read and not keep a copy.
    b.properties["name"] = "second";
    EXPECT_EQ(row->getValue(), String("second"));
}

TEST_F(PropertySetTest, ARowFollowsChangesOfItsObjects)
{
    auto* probe = new ProbeRow("name", items({ &a, &b }));
    PropertyComponentPtr row(probe);

    b.changed();
    a.changed();
    // Refreshes are counted only after the pending messages have been delivered. Two objects each
    // announced one change, so two are expected.
    pump.dispatchPending();
    EXPECT_EQ(probe->refreshes, 2);

    row = nullptr; // unregisters from its objects
    EXPECT_EQ(a.getNumListeners(), 0);
    // The probe is gone by now, so its raw pointer must not be used. This change and the dispatch
    // after it check that no message still reaches the deleted row.
    b.changed();
    pump.dispatchPending();
}

TEST_F(PropertySetTest, ARowWithoutObjectsReadsEmptyAndIgnoresEdits)
{
    // With an empty list there is no first object to read and none to write to: the value is empty
    // and the log stays empty, yet the help text still works.
    PropertyComponentPtr row(new ProbeRow("name", Array<Selectable*>()));
    TestSelectable::setLog().clear();
    row->setValue("x");
    EXPECT_EQ(row->getValue(), String());
    EXPECT_TRUE(TestSelectable::setLog().empty());
    EXPECT_EQ(row->getTipText(), String("probe$help"));
}

TEST_F(PropertySetTest, LabelWidthFollowsTheMainWindowsHeight)
{
    MainWindow window;
    // Set before the row is asked for its label width, since the width expected below holds for a
    // window 768 high.
    window.setSize(1024, 768);

    PropertyComponentPtr row(new LabeledPropertyComponent("name", "", items({ &a })));
    auto* labelled = dynamic_cast<LabeledPropertyComponent*>(row.get());
    // The expected widths fit window height times proportion times 1.25, rounded. The row starts
    // with a proportion that gives the same 52 as 0.054 does: 768 * 0.054 * 1.25 = 51.84. The row
    // has not been given a size yet.
    EXPECT_EQ(labelled->getLabelWidth(), 52);

    labelled->setLabelProportion(0.0f);
    EXPECT_EQ(labelled->getLabelWidth(), 0);

    // The editor sits beside the label and follows the row's size.
    auto* editor = new Component("editor");
    labelled->setLabelProportion(0.054f);
    labelled->setEditor(editor);
    // Sizing the row lays out the editor: it starts where the label ends, at 52, and takes the
    // remaining 300 - 52 = 248 pixels.
    row->setSize(300, 20);
    EXPECT_EQ(editor->getX(), 52);
    EXPECT_EQ(editor->getWidth(), 248);
    labelled->setEditor(nullptr); // deletes it
    EXPECT_EQ(labelled->getEditor(), nullptr);
}

// A wide label proportion in a tall window would take a narrow row whole:
// the label never takes more than half of its row, and where it fits it
// keeps its width.
TEST_F(PropertySetTest, TheLabelLeavesTheEditorAtLeastHalfItsRow)
{
    // The label gets the smaller of its wanted width and half the row. At height 1000 and
    // proportion 0.3 it wants 375 but a 290 row allows 145; in an 800 row 288 fits under 400. A
    // 104 row is the boundary, where half is exactly the 52 wanted.
    struct Case
    {
        int windowHeight;
        float proportion;
        int rowWidth, labelWidth;
    } cases[] = {
        { 1000, 0.3f, 290, 145 },                                                      // would be 375
        { 768, 0.3f, 290, 145 },                                                       // would be 288
        { 768, 0.3f, 800, 288 },  { 1000, 0.054f, 290, 68 }, { 768, 0.054f, 100, 50 }, // would be 52
        { 768, 0.054f, 104, 52 }, { 1000, 0.0f, 290, 0 },
    };
    MainWindow window;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.windowHeight) + " " + std::to_string(c.rowWidth));
        window.setSize(1024, c.windowHeight);
        // A new row for each case, so no proportion or editor carries over; only the window is
        // shared, and it is resized first.
        PropertyComponentPtr row(new LabeledPropertyComponent("name", "", items({ &a })));
        auto* labelled = dynamic_cast<LabeledPropertyComponent*>(row.get());
        labelled->setLabelProportion(c.proportion);
        auto* editor = new Component("editor");
        labelled->setEditor(editor);
        row->setSize(c.rowWidth, 20);
        EXPECT_EQ(labelled->getLabelWidth(), c.labelWidth);
        EXPECT_EQ(editor->getX(), c.labelWidth);
        // Together with the left edge checked above, this shows that label and editor fill the row
        // with no gap or overlap.
        EXPECT_EQ(editor->getRight(), c.rowWidth);
    }
}

TEST_F(PropertySetTest, EachBuilderKeepsTheNameCellAndOptionsItWasGiven)
{
    PropertySet set("Track", items({ &a, &b }));
    AutomatableParameterPtr noParameter;

    // Build adds one row to the set; check receives that row and casts it by reference, so a
    // builder that makes the wrong type throws and fails the test.
    struct Case
    {
        const char* name;
        std::function<void()> build;
        std::function<void(PropertyComponent&)> check;
    };

    // Captured by reference, so each build reads the value current when it runs. The loop raises
    // it after each case, which gives every row its own column to compare.
    int x = 0;
    const Case cases[] = {
        { "string", [&] { addStringProperty(set, "string", "help", x, 1, 8, 2, 1, 1, 0.1); },
          [](PropertyComponent& r) {
              auto& s = dynamic_cast<StringPropertyComponent&>(r);
              EXPECT_TRUE(s.isMultiLine());
              EXPECT_TRUE(s.isReadOnly());
              EXPECT_FLOAT_EQ(s.getLabelProportion(), 0.1f);
          } },
        { "duration", [&] { addDurationProperty(set, "duration", "help", x, 1, 8, 2, 1, 0); },
          [](PropertyComponent& r) {
              auto& d = dynamic_cast<DurationPropertyComponent&>(r);
              EXPECT_TRUE(d.isLength());
              EXPECT_FALSE(d.allowsNegative());
              // No label proportion is passed here, so this pins the builder's default.
              EXPECT_FLOAT_EQ(d.getLabelProportion(), 0.054f);
          } },
        { "choice",
          [&] {
              StringArray choices;
              choices.add("one");
              choices.add("two");
              addChoiceProperty(set, "choice", choices, "help", x, 1, 8, 2, 0.2);
          },
          [](PropertyComponent& r) {
              auto& ch = dynamic_cast<ChoicePropertyComponent&>(r);
              EXPECT_EQ(ch.getChoices().size(), 2);
              EXPECT_EQ(ch.getChoices()[1], String("two"));
              EXPECT_FLOAT_EQ(ch.getLabelProportion(), 0.2f);
          } },
        { "button", [&] { addButtonProperty(set, "button", "help", Colours::red, x, 1, 8, 2, 'D', 8); },
          [](PropertyComponent& r) {
              auto& bt = dynamic_cast<ButtonPropertyComponent&>(r);
              EXPECT_TRUE(bt.hasShortcut());
              EXPECT_EQ(bt.getShortcutKeyCode(), 'D');
              EXPECT_EQ(bt.getShortcutModifiers(), 8);
              EXPECT_EQ(bt.getButtonColour(), Colours::red);
              // Neither the foreground colour nor the size factor is an argument of this call, so
              // black and 0.4 are what the builder chooses itself.
              EXPECT_EQ(bt.getForegroundColour(), Colours::black);
              EXPECT_FALSE(bt.isToggleButton());
              EXPECT_DOUBLE_EQ(bt.getSizeFactor(), 0.4);
          } },
        { "plain button", [&] { addButtonProperty(set, "plain button", "help", Colours::red, x, 1, 8, 2, 0, 8); },
          [](PropertyComponent& r) {
              auto& bt = dynamic_cast<ButtonPropertyComponent&>(r);
              EXPECT_FALSE(bt.hasShortcut());
              // A key code of 0 means no shortcut, and the modifiers passed with it, 8 here, are
              // dropped to 0 and not kept.
              EXPECT_EQ(bt.getShortcutModifiers(), 0);
          } },
        { "number",
          [&] {
              addNumberProperty(set, "number", "help", x, 1, 8, 2, -1.0, 5.0, 0.5, 1, 1, 0.3, 1, noParameter, 1.5f,
                                2.0);
          },
          [](PropertyComponent& r) {
              auto& n = dynamic_cast<NumberPropertyComponent&>(r);
              EXPECT_DOUBLE_EQ(n.getMinimum(), -1.0);
              EXPECT_DOUBLE_EQ(n.getMaximum(), 5.0);
              EXPECT_DOUBLE_EQ(n.getInterval(), 0.5);
              EXPECT_TRUE(n.isTextEditable());
              EXPECT_TRUE(n.hasIncrementButtons());
              EXPECT_TRUE(n.sendsRelease());
              EXPECT_EQ(n.getParameter(), nullptr);
              EXPECT_FLOAT_EQ(n.getTextBoxProportion(), 1.0f); // clamped
              EXPECT_DOUBLE_EQ(n.getSkew(), 2.0);
              EXPECT_FLOAT_EQ(n.getLabelProportion(), 0.3f);
          } },
        { "slider", [&] { addSliderProperty(set, "slider", "help", x, 1, 8, 2, 0.25, noParameter, 0.75, 3.0); },
          [](PropertyComponent& r) {
              auto& s = dynamic_cast<SliderPropertyComponent&>(r);
              // The call passes the minimum before the parameter and the maximum after it, so 0.25
              // and 0.75 are not neighbours in the argument list.
              EXPECT_FLOAT_EQ(s.getMinimum(), 0.25f);
              EXPECT_FLOAT_EQ(s.getMaximum(), 0.75f);
              EXPECT_FLOAT_EQ(s.getSkew(), 3.0f);
          } },
        { "toggle",
          [&] {
              auto* shape = new Path();
              shape->addRectangle(0.0f, 0.0f, 1.0f, 1.0f);
              addToggleButtonProperty(set, "toggle", "help", Colours::blue, x, 1, 8, 2, 1, shape, Colours::white, 0.5);
          },
          [](PropertyComponent& r) {
              auto& t = dynamic_cast<ButtonPropertyComponent&>(r);
              EXPECT_TRUE(t.isToggleButton());
              EXPECT_TRUE(t.isLitStyle());
              EXPECT_NE(t.getShape(), nullptr); // owned and deleted by the row
              EXPECT_EQ(t.getForegroundColour(), Colours::white);
              EXPECT_FALSE(t.hasShortcut());
              EXPECT_DOUBLE_EQ(t.getSizeFactor(), 0.5);
          } },
        { "file", [&] { addFileProperty(set, "file", "help", x, 1, 8, 2, 1, 0.054); },
          [](PropertyComponent& r) { EXPECT_TRUE(dynamic_cast<FilePropertyComponent&>(r).isEditable()); } },
        { "text", [&] { addTextProperty(set, "text", "help", x, 1, 8, 2, 0, Colours::green, Colours::yellow); },
          [](PropertyComponent& r) {
              auto& t = dynamic_cast<TextPropertyComponent&>(r);
              EXPECT_FLOAT_EQ(t.getLabelProportion(), 0.0f); // no label: the text fills the row
              EXPECT_EQ(t.getBackgroundColour(), Colours::green);
              EXPECT_EQ(t.getTextColour(), Colours::yellow);
          } },
    };

    for (auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        // The count before building is the index the new row will get. The assertion after it ends
        // the test if nothing was added, before a missing row could be dereferenced.
        const int index = set.getNumProperties();
        k.build();
        ASSERT_EQ(set.getNumProperties(), index + 1);

        auto row = set.getProperty(index);
        EXPECT_EQ(row->getName(), String(k.name));
        EXPECT_EQ(row->getTipText(), String("help"));
        EXPECT_EQ(row->getGridX(), x);
        EXPECT_EQ(row->getGridY(), 1);
        EXPECT_EQ(row->getGridWidth(), 8);
        EXPECT_EQ(row->getGridHeight(), 2);
        EXPECT_EQ(row->getItems().size(), 2);
        k.check(*row);
        ++x;
    }

    PropertyComponentPtr hue(new HuePropertyComponent("colour", "help", set.getItems()));
    EXPECT_EQ(hue->getName(), String("colour"));
}

TEST_F(PropertySetTest, ButtonsSetTheirValue)
{
    PropertySet set("Track", items({ &a, &b }));
    addButtonProperty(set, "delete track", "help", Colours::red, 0, 0, 8, 1, 0, 0);
    addToggleButtonProperty(set, "mute", "help", Colours::red, 8, 0, 8, 1, 0, nullptr, Colours::black, 0.5);
    // Only the first object gets values, because that is the one the rows read. Both objects still
    // receive the writes.
    a.properties["delete track"] = "delete track";
    a.properties["mute"] = "0";
    // a plain button shows the objects' value as its caption once refreshed
    set.getProperty(0)->refresh();

    TestSelectable::setLog().clear();
    // The counted pointer returned here is a temporary, but the set keeps the row alive, so the
    // raw pointer stays good for the call.
    dynamic_cast<ButtonPropertyComponent*>(set.getProperty(0).get())->click();
    dynamic_cast<ButtonPropertyComponent*>(set.getProperty(1).get())->click();

    // The plain button writes its caption, and the toggle turns the 0 it reads into 1. Each click
    // reaches b before a.
    EXPECT_EQ(TestSelectable::setLog(),
              (std::vector<std::string> { "b:delete track=delete track", "a:delete track=delete track", "b:mute=1",
                                          "a:mute=1" }));
}

} // namespace

namespace
{

TEST_F(PropertySetTest, ALabelledRowPaintsItsLabelOnlyBesideAnEditor)
{
    MainWindow window;
    window.setSize(1024, 768);
    PropertyComponentPtr row(new LabeledPropertyComponent("name", "", items({ &a })));
    auto* labelled = static_cast<LabeledPropertyComponent*>(row.get());
    row->setSize(200, 20);

    // Each call paints into a fresh image cleared to full transparency, so a pixel with alpha 0 is
    // one the row did not draw.
    auto paint = [&] {
        auto image = std::make_unique<Image>(200, 20, true);
        image->clear(Colour(0x00000000u));
        GraphicsContext g(*image);
        labelled->paint(g);
        return image;
    };

    EXPECT_EQ(paint()->getPixelAt(1, 1).getAlpha(), 0); // no editor: nothing drawn

    labelled->setEditor(new Component("editor"));
    // The row is 200 wide, so an inset of 10 covers columns 190 to 199, and column 195 below lies
    // inside it.
    labelled->setLabelRightInset(10);
    auto image = paint();
    EXPECT_EQ(image->getPixelAt(1, 1), SchemeColours::labelledPropertyBackground);
    EXPECT_EQ(image->getPixelAt(195, 1).getAlpha(), 0); // the inset stays unpainted
}

TEST_F(PropertySetTest, ATextRowBreaksItsLinesToFitItsBox)
{
    // a row three cells high keeps a 12-pixel font at 60 pixels
    const Font font(12.0f, Font::plain);
    // The position at index length() is one past the last character's, so it gives the width of
    // the whole line; for a blank line that is index 0. The caller owns the array and must release
    // it with free.
    const auto widthOf = [&](const String& line) {
        float* positions = font.getGlyphPositions(line, 0.0f);
        const float w = positions[line.length()];
        std::free(positions);
        return w;
    };
    // Puts the separator between lines only, so a blank line shows up as two in a row: ab, blank,
    // cd, ef joined by a bar gives ab||cd|ef.
    const auto joined = [](const StringArray& lines, const char* separator) {
        std::string all;
        for (int i = 0; i < lines.size(); ++i)
            all += std::string(i > 0 ? separator : "") + lines[i].toCString();
        return all;
    };

    const char* sentence =
        "Then click the button below, which will play a test signal several times and measure the time it takes.";
    // Rejoining the lines must give back the text. Wrapped words join with one space and a split
    // word with nothing, so a lost, doubled or stray character shows.
    struct Case
    {
        const char* name;
        const char* text;
        int width;
        std::function<void(const StringArray&)> check;
    };
    // A carriage return followed by a line feed must count as a single break, or a second blank
    // line would appear between cd and ef.
    const std::vector<Case> cases = {
        { "words, each line ending on a whole word", sentence, 200,
          [&](const StringArray& lines) {
              EXPECT_GT(lines.size(), 1);
              EXPECT_EQ(joined(lines, " "), sentence);
          } },
        { "line breaks kept, a blank line too", "ab\n\ncd\r\nef", 120,
          [&](const StringArray& lines) { EXPECT_EQ(joined(lines, "|"), "ab||cd|ef"); } },
        { "a word wider than the box goes on below", "abcdefghijklmnopqrstuvwxyz0123456789", 80,
          [&](const StringArray& lines) {
              EXPECT_GT(lines.size(), 1);
              EXPECT_EQ(joined(lines, ""), "abcdefghijklmnopqrstuvwxyz0123456789");
          } },
    };

    PropertySet set("texts", items({ &a }));
    addTextProperty(set, "text", "", 0, 0, 8, 3, 0, Colours::white, Colours::black);
    auto* row = dynamic_cast<TextPropertyComponent*>(set.getProperty(0).get());
    ASSERT_NE(row, nullptr);
    for (const auto& k : cases)
        for (int width = k.width; width < k.width + 120; ++width)
        {
            SCOPED_TRACE(std::string(k.name) + " in " + std::to_string(width) + " pixels");
            // The row reads the property that bears its own name. Text and size are both set
            // before the refresh, so the lines read afterwards belong to this case and width.
            a.properties["text"] = k.text;
            row->setSize(width, 60);
            row->refresh();
            const auto* text = row->getTextComp();
            ASSERT_TRUE(text->isMultiLineAtCurrentSize());
            const StringArray lines = text->getLines();
            for (int i = 0; i < lines.size(); ++i)
                EXPECT_LE(widthOf(lines[i]), (float) (text->getWidth() - 6)) << lines[i].toCString();
            k.check(lines);
        }
}

} // namespace
