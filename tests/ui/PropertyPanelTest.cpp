/*
 * Drives a property panel and the main window's properties area with scripted mouse, keyboard,
 * folder-chooser and alert input, and checks layout, shown text and the exact values sent to the
 * objects. RowKind supplies the rows, the PropertyPanelTest fixture owns the objects and the
 * panel, and two derived fixtures work on a folder list editor or a whole DetailComponentHolder
 * instead. What the rows write lands in one log shared by the test objects, as text like
 * "a:name=second", so tests clear it before the step they measure. Queued work is run by pumping
 * messages, so many checks come after dispatchPending().
 */
#include "filters/RackFilterType.h"
#include "library/core/File.h"
#include "library/core/UndoManager.h"
#include "library/core/UndoableAction.h"
#include "library/core/XmlElement.h"
#include "library/graphics/Colours.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Image.h"
#include "misc/ColourScheme.h"
#include "misc/Utilities.h"
#include "model/TempoSequence.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/model/EditTestSupport.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestSelectables.h"
#include "ui/AcceleratorTable.h"
#include "ui/DetailComponentHolder.h"
#include "ui/FilePathEditorComponent.h"
#include "ui/MainWindow.h"
#include "ui/NumberPropertyRows.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;
using testsupport::TestKind;
using testsupport::TestSelectable;

namespace
{

// Prints a double with at most nine significant digits and no trailing zeros: 1.0 / 3.0 gives
// "0.333333333" and 2.50 gives "2.5". The time row test parses a written value and prints it again
// here, so a value in any other notation shows up as a difference.
String numberText(double v)
{
    // Nine digits with sign, point and exponent stay well under 40 characters, and snprintf would
    // cut rather than overrun.
    char text[40];
    std::snprintf(text, sizeof(text), "%.9g", v);
    return text;
}

/** A kind whose panel holds one row of every kind. */
class RowKind : public TestKind
{
public:
    RowKind() : TestKind("row kind") {}
    // Goes up by one for each set built, which lets the area tests tell one rebuild from several
    // or from none.
    int numPanelsBuilt = 0;
    // Added to the height of the "folders" row. That row starts at grid row 5 and is 3 high, so it
    // ends at row 8 by default and at row 10 when this is 2.
    int extraRows = 0;

    // Makes new row components on each call, so pointers to rows of an earlier set say nothing
    // about the rows of a later one. The four whole numbers in a row are its x, y, width and
    // height in grid cells, not pixels.
    PropertySet getPropertyList(const Array<Selectable*>& items) override
    {
        ++numPanelsBuilt;
        PropertySet set(getClassName(), items);
        addStringProperty(set, "name", "the name", 0, 0, 10, 1, 0, 0, 0.054);
        addChoiceProperty(set, "mode", modes(), "mode", 10, 0, 10, 1, 0.054);
        addButtonProperty(set, "delete", "delete these", Colours::red.withAlpha(0.6f), 24, 0, 8, 1, 0, 0);
        // The only row here that is given an automatable parameter; "pan" gets nullptr. The
        // automation drop test relies on that difference, and the number row test relies on the
        // 0.5 interval.
        addNumberProperty(set, "gain", "the gain", 0, 1, 10, 1, -96.0, 12.0, 0.5, 1, 0, 0.054, 1, param, 0.5f, 1.0);
        addSliderProperty(set, "pan", "pan", 10, 1, 10, 1, -1.0, nullptr, 1.0, 1.0);
        addToggleButtonProperty(set, "mute", "mute", Colour(0xff60a060u), 24, 1, 8, 1, 0, nullptr, Colours::black, 0.5);
        addFileProperty(set, "file", "the file", 0, 2, 20, 1, 1, 0.054);
        addDurationProperty(set, "length", "the length", 20, 2, 12, 1, 1, 0);
        addTextProperty(set, "notes", "notes", 0, 3, 20, 2, 1, Colour(0xfff0f0e0u), Colours::black);
        set.addProperty(PropertyComponentPtr(new HuePropertyComponent("colour", "clip colour", items)), 20, 3, 12, 1);
        set.addProperty(PropertyComponentPtr(new FilePathPropertyComponent("folders", "folders", items)), 0, 5, 20,
                        3 + extraRows);
        addStringProperty(set, "comment", "a comment", 20, 4, 12, 2, 1, 0, 0.054);
        return set;
    }

    // Held by the kind rather than made inside getPropertyList(), so the gain rows of successive
    // sets refer to the same parameter object.
    AutomatableParameterPtr param { new AutomatableParameter("gain", nullptr, -96.0f, 12.0f) };

    // The order matters to the choice test, which expects "stereo" at index 1 and picks "surround"
    // as index 2.
    static StringArray modes()
    {
        StringArray s;
        s.add("mono");
        s.add("stereo");
        s.add("surround");
        return s;
    }
};

// Base fixture. Members are destroyed in the reverse of their declaration order, so the panel goes
// before the objects its rows show, and the objects go before the kind they were made with. Keep
// that order when adding members.
class PropertyPanelTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    MainWindow window;
    std::unique_ptr<Edit> edit = edittest::makeEdit("<EDIT><TRACK/></EDIT>");
    RowKind kind;
    // Only "a" is given property values in SetUp(). "b" and "c" serve the tests that select
    // something else or several objects at once.
    TestSelectable a { kind, "a" }, b { kind, "b" }, c { kind, "c" };
    std::unique_ptr<PropertyPanel> panel;
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    // The backend that was in place before SetUp(), kept so that TearDown() can put it back; the
    // backend is global and would otherwise leak into later tests.
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    void SetUp() override
    {
        // the labels are sized from the main window's height
        window.setSize(1280, 800);
        window.setCurrentEdit(edit.get());
        previousChooser = filechooser::setBackend(chooser);
        AlertWindow::clearScriptedKeys();
        // The log is static and outlives a single test, so entries of the previous test must be
        // dropped here. The scripted alert keys are cleared for the same reason.
        TestSelectable::setLog().clear();
        // Values are stored as the text the rows read and write, including numbers, switches ("0")
        // and colours (hex digits). Several tests compare against these starting values, for
        // example "stereo" in the choice test and ff4080c0 in the hue tests.
        a.properties = { { "name", "first" },      { "mode", "stereo" }, { "delete", "delete 1 item" },
                         { "gain", "-6" },         { "pan", "0" },       { "mute", "0" },
                         { "file", "/tmp/x.wav" }, { "length", "2.5" },  { "notes", "some notes" },
                         { "colour", "ff4080c0" }, { "folders", "" },    { "comment", "" } };
    }

    void TearDown() override
    {
        // The rows go first, while the edit, the objects and the scripted chooser are still there
        // for anything they do on destruction.
        panel.reset();
        filechooser::setBackend(previousChooser);
    }

    static Array<Selectable*> list(std::initializer_list<Selectable*> objects)
    {
        Array<Selectable*> result;
        for (auto* s : objects)
            result.add(s);
        return result;
    }

    // Builds a fresh panel for object "a" alone and puts it on the desktop at (50, 50), replacing
    // the panel of an earlier call. The returned reference is good until the next call or until
    // the panel is reset.
    PropertyPanel& show(int w = 800, int h = 180, int rows = 8)
    {
        panel = std::make_unique<PropertyPanel>(kind.getPropertyList(list({ &a })), 32, rows);
        putOnDesktop(*panel, 50, 50, w, h);
        pump.dispatchPending();
        // Anything logged while the panel was being built and laid out is dropped, so a test that
        // follows sees only the writes it causes itself.
        TestSelectable::setLog().clear();
        return *panel;
    }

    // Finds a row by its property name in the current panel, so the panel must have been made
    // first. T has to be the row's real class or a base of it, as the dynamic_cast gives null
    // otherwise and the expectation names the row.
    template<class T>
    T& row(const char* name)
    {
        auto* r = dynamic_cast<T*>(panel->findRow(name));
        EXPECT_NE(r, nullptr) << name;
        return *r;
    }

    void type(const std::string& text)
    {
        // The step through unsigned char keeps characters above 127 from turning into negative key
        // codes where char is signed.
        for (char ch : text)
            input.keyPress((int) (unsigned char) ch);
        pump.dispatchPending();
    }

    // Returns a copy, so a result that was taken stays as it was when the shared log is cleared or
    // grows.
    std::vector<std::string> log() const { return TestSelectable::setLog(); }
};

//==============================================================================
TEST_F(PropertyPanelTest, GridRowsAndGapsFollowThePanelHeight)
{
    struct Case
    {
        int height, rows, rowHeight, gap;
    };
    // gap = round((rowH - 20) / 3), at least 1
    for (const Case& k : { Case { 140, 7, 20, 1 }, Case { 182, 7, 26, 2 }, Case { 350, 7, 50, 10 } })
    {
        PropertySet set("s", list({ &a }));
        for (int i = 0; i < 7; ++i)
            addStringProperty(set, ("r" + std::to_string(i)).c_str(), "", 0, i, 8, 1, 0, 0, 0.054);
        PropertyPanel p(set, 32, k.rows);
        p.setSize(320, k.height);
        for (int i = 0; i < 7; ++i)
        {
            auto* r = set.getProperty(i).get();
            EXPECT_EQ(r->getY(), i * k.rowHeight + 1) << k.height;
            EXPECT_EQ(r->getHeight(), k.rowHeight - k.gap) << k.height;
            EXPECT_EQ(r->getX(), 2);
            // The panel is 320 pixels wide with 32 columns, so a column is 10 pixels and 8 columns
            // are 80. Two pixels are left free on either side, whatever the height.
            EXPECT_EQ(r->getWidth(), 80 - 4);
        }
    }
}

TEST_F(PropertyPanelTest, WideRowsAreLimitedAndOverlapsKeepTheLaterInFront)
{
    PropertySet set("s", list({ &a }));
    // Asks for 40 columns in a grid of 32. The row is cut to the panel's 320 pixels less the 4
    // pixels of side margin instead of running out of the panel.
    addStringProperty(set, "wide", "", 0, 0, 40, 1, 0, 0, 0.054);
    addStringProperty(set, "over", "", 4, 0, 8, 1, 0, 0, 0.054);
    PropertyPanel p(set, 32, 7);
    p.setSize(320, 140);

    EXPECT_EQ(set.getProperty(0)->getWidth(), 320 - 4);
    // The last child is the front one, so the row added later must come last in the child list
    // where the two overlap.
    EXPECT_EQ(p.getChildComponent(p.getNumChildComponents() - 1), set.getProperty(1).get());

    // nothing is laid out in a panel without an area
    PropertySet other("t", list({ &a }));
    addStringProperty(other, "x", "", 3, 3, 4, 1, 0, 0, 0.054);
    // Zero width and zero height are tried in turn. In both cases the row keeps the width of 0 it
    // was made with, so no layout is worked out from an empty area.
    PropertyPanel empty(other, 32, 7);
    empty.setSize(0, 140);
    EXPECT_EQ(other.getProperty(0)->getWidth(), 0);
    empty.setSize(320, 0);
    EXPECT_EQ(other.getProperty(0)->getWidth(), 0);
}

TEST_F(PropertyPanelTest, ANewSetRemovesTheOldRowsButKeepsSharedOnesAlive)
{
    PropertySet first("s", list({ &a }));
    addStringProperty(first, "name", "", 0, 0, 8, 1, 0, 0, 0.054);
    addStringProperty(first, "notes", "", 0, 1, 8, 1, 0, 0, 0.054);
    // A second reference to the "notes" row. With it the row can be looked at after both the first
    // set and the panel have let go of it.
    PropertyComponentPtr kept = first.getProperty(1);

    PropertyPanel p(first, 32, 7);
    p.setSize(320, 140);
    EXPECT_EQ(static_cast<StringPropertyComponent*>(kept.get())->getTextBox()->getText(), String("some notes"));

    // Emptying the set must not take the rows off the panel; that is left to setProperties(). It
    // also leaves the panel and "kept" as the remaining holders shown here.
    first.clear();
    PropertySet second("t", list({ &a }));
    addStringProperty(second, "comment", "", 0, 0, 8, 1, 0, 0, 0.054);
    p.setProperties(second);

    EXPECT_EQ(p.getNumChildComponents(), 1);
    EXPECT_EQ(kept->getParentComponent(), nullptr); // off the screen, still alive
    EXPECT_EQ(kept->getName(), String("notes"));

    // refreshAll reaches every row
    a.properties["comment"] = "changed behind its back";
    p.refreshAll();
    EXPECT_EQ(static_cast<StringPropertyComponent*>(second.getProperty(0).get())->getTextBox()->getText(),
              String("changed behind its back"));
}

//==============================================================================
TEST_F(PropertyPanelTest, TextRowsWriteOnceOnFocusLossAndReturnAndRestoreOnEscape)
{
    show();
    auto& name = row<StringPropertyComponent>("name");
    auto* box = name.getTextBox();

    // a single-line row selects all on focus, so typing replaces the value
    input.click(*box, 10, 5);
    type("second");
    EXPECT_TRUE(log().empty()); // typing sends nothing
    // Clicking another row takes the focus away from the box, and that is what writes the text.
    // The single entry shows that six typed letters led to one write.
    input.click(row<StringPropertyComponent>("comment"), 30, 5);
    EXPECT_EQ(log(), std::vector<std::string>({ "a:name=second" }));

    TestSelectable::setLog().clear();
    input.click(*box, 10, 5);
    type("third");
    // Return writes and passes the focus to the panel. Giving up the focus would itself write, so
    // the exact comparison below also shows that the value isn't sent twice.
    input.keyPress(KeyPress::returnKey);
    pump.dispatchPending();
    EXPECT_EQ(log(), std::vector<std::string>({ "a:name=third" }));
    EXPECT_TRUE(panel->hasKeyboardFocus());

    TestSelectable::setLog().clear();
    input.click(*box, 10, 5);
    type("fourth");
    // Escape must put back the last written value, "third", before the focus leaves the box. In
    // the other order the focus loss would send "fourth".
    input.keyPress(KeyPress::escapeKey);
    pump.dispatchPending();
    EXPECT_EQ(box->getText(), String("third"));
    EXPECT_TRUE(panel->hasKeyboardFocus());
    EXPECT_TRUE(log().empty());

    // the same text as the value writes nothing
    input.click(*box, 10, 5);
    type("third");
    input.keyPress(KeyPress::returnKey);
    pump.dispatchPending();
    EXPECT_TRUE(log().empty());
}

TEST_F(PropertyPanelTest, TextRowsCutLongTextIgnoreTypingWhenReadOnlyAndKeepTheirFont)
{
    PropertySet set("s", list({ &a }));
    // The three rows differ in kind: "name" is one cell high, "notes" is three cells high, and
    // "file" is read-only.
    addStringProperty(set, "name", "", 0, 0, 16, 1, 0, 0, 0.054);
    addStringProperty(set, "notes", "", 16, 0, 16, 3, 1, 0, 0.054);
    addStringProperty(set, "file", "", 0, 3, 16, 1, 0, 1, 0.054);
    panel = std::make_unique<PropertyPanel>(set, 32, 7);
    putOnDesktop(*panel, 0, 0, 640, 140);

    auto* one = static_cast<StringPropertyComponent*>(set.getProperty(0).get())->getTextBox();
    auto* three = static_cast<StringPropertyComponent*>(set.getProperty(1).get())->getTextBox();
    // the taller row loses only its one gap over three cells
    EXPECT_NEAR(one->getFont().getHeight(), three->getFont().getHeight(), 0.5f);

    // Boxes far too low and far too high for their text: the font height has to stay between 6 and
    // 15 in both.
    for (int h : { 4, 400 })
    {
        one->setSize(100, h);
        EXPECT_GE(one->getFont().getHeight(), 6.0f);
        EXPECT_LE(one->getFont().getHeight(), 15.0f);
    }
    // Lays the rows out again, since the loop above gave the box sizes that don't belong to the
    // grid.
    panel->resized();

    one->insertTextAtCaret(String(std::string(3000, 'x').c_str()));
    EXPECT_EQ(one->getText().length(), 2048);

    auto* readOnly = static_cast<StringPropertyComponent*>(set.getProperty(2).get())->getTextBox();
    input.click(*readOnly, 5, 5);
    type("abc");
    EXPECT_EQ(readOnly->getText(), String("/tmp/x.wav"));
    // Takes the focus away from the last box, so that a pending write happens now and shows up in
    // the check below.
    Component::clearKeyboardFocus();
    pump.dispatchPending();
    // Two results are accepted: no write at all, or one write of the name cut to 2048 characters.
    // An entry for "file" fails either way, so the read-only row can't have sent the typed
    // letters.
    EXPECT_TRUE(log().empty() || log() == std::vector<std::string>({ "a:name=" + std::string(2048, 'x') }));
}

TEST_F(PropertyPanelTest, FileRowsBrowseAndLayTheirButtonOut)
{
    show();
    auto& file = row<FilePropertyComponent>("file");
    // The button doesn't choose a file itself. It sends the marker "$browse" as the property's
    // value and leaves the rest to the object.
    input.click(*file.getBrowseButton(), 5, 5);
    pump.dispatchPending();
    EXPECT_EQ(log(), std::vector<std::string>({ "a:file=$browse" }));

    const int l = file.getLabelWidth();
    // The browse button is a square as wide as the row is high, at the right edge. The text box
    // runs from the end of the label to one pixel before the button, hence the inset of height +
    // 1.
    EXPECT_EQ(file.getTextBox()->getRight(), file.getWidth() - file.getHeight() - 1);
    EXPECT_EQ(file.getTextBox()->getX(), l);
    EXPECT_EQ(file.getBrowseButton()->getX(), file.getWidth() - file.getHeight());
    EXPECT_EQ(file.getBrowseButton()->getWidth(), file.getHeight());
    EXPECT_EQ(file.getLabelRightInset(), file.getHeight() + 1);

    // The 0 before the label proportion makes the text box read-only; RowKind passes 1 for its
    // file row.
    PropertyComponentPtr locked(new FilePropertyComponent("file", "", list({ &a }), 0, 0.054));
    EXPECT_TRUE(static_cast<FilePropertyComponent*>(locked.get())->getTextBox()->isReadOnly());
}

//==============================================================================
class FolderListTest : public PropertyPanelTest
{
protected:
    // A standalone editor that belongs to no row and writes to no object. Tests look at its list
    // directly through getPaths().
    FilePathEditorComponent editor;
    File one, two, three;

    void SetUp() override
    {
        PropertyPanelTest::SetUp();
        one = File(home.path().c_str()).getChildFile("one");
        two = File(home.path().c_str()).getChildFile("two");
        three = File(home.path().c_str()).getChildFile("three");
        // The folders are really created on disk, under the temporary home, because adding a
        // folder that doesn't exist brings up a question.
        for (auto* f : { &one, &two, &three })
            (void) f->createDirectory();
        editor.setPaths(FileSearchPath(one.fullPath + ";" + two.fullPath + ";" + three.fullPath));
        putOnDesktop(editor, 0, 0, 400, 120);
        pump.dispatchPending();
    }

    std::string paths() const { return (const char*) editor.getPaths().toString(); }
    // Calls the editor's handler with the button's name, so no mouse position is involved. The
    // names must match those of the editor's buttons exactly.
    void press(const char* button)
    {
        editor.actionCallback(button);
        pump.dispatchPending();
    }
    // Builds the expected text in the form paths() returns: full paths with ";" between them and
    // none at the ends.
    std::string joined(std::initializer_list<const File*> files) const
    {
        std::string s;
        for (auto* f : files)
            s += (s.empty() ? "" : ";") + std::string((const char*) f->fullPath);
        return s;
    }
};

TEST_F(FolderListTest, ButtonsWithoutASelectionOrAtTheEndsDoNothing)
{
    const std::string start = paths();
    for (const char* b : { "remove path", "move up", "move down" })
    {
        press(b);
        EXPECT_EQ(paths(), start) << b;
    }

    // The first row can't go up and the last can't go down. Both leave the order alone instead of
    // wrapping round.
    editor.getListBox()->selectRow(0, false, true);
    press("move up");
    EXPECT_EQ(paths(), start);
    editor.getListBox()->selectRow(2, false, true);
    press("move down");
    EXPECT_EQ(paths(), start);

    // Row 2 is still selected, so "three" trades places with "two" and the selection goes along to
    // row 1. The next button therefore removes "three", the folder that was moved, and leaves
    // "one" and "two".
    press("move up");
    EXPECT_EQ(paths(), joined({ &one, &three, &two }));
    EXPECT_EQ(editor.getListBox()->getSelectedRow(0), 1);
    press("remove path");
    EXPECT_EQ(paths(), joined({ &one, &two }));

    // the delete key removes nothing
    editor.getListBox()->selectRow(0, false, true);
    editor.deleteKeyPressed(0);
    EXPECT_EQ(paths(), joined({ &one, &two }));
}

TEST_F(FolderListTest, AddingAppendsOrInsertsAndAsksAboutMissingFolders)
{
    const File extra = File(home.path().c_str()).getChildFile("extra");
    (void) extra.createDirectory();
    const File missing = File(home.path().c_str()).getChildFile("missing");

    chooser->queuePath((const char*) extra.fullPath);
    press("add path...");
    EXPECT_EQ(paths(), joined({ &one, &two, &three, &extra }));

    // With a row selected, the new folder goes in before it: "one" lands at index 2 and "three"
    // moves on to index 3. Without a selection it goes to the end.
    editor.getListBox()->selectRow(2, false, true);
    chooser->queuePath((const char*) one.fullPath); // duplicates are kept
    press("add path...");
    EXPECT_EQ(paths(), joined({ &one, &two, &one, &three, &extra }));

    // The answer has to be waiting before the button is pressed, since the question comes up while
    // the press is being handled. Escape turns the missing folder down, and Return further on
    // accepts it.
    AlertWindow::queueScriptedKey(KeyPress::escapeKey);
    chooser->queuePath((const char*) missing.fullPath);
    editor.getListBox()->deselectAllRows();
    press("add path...");
    EXPECT_EQ(paths(), joined({ &one, &two, &one, &three, &extra }));

    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    chooser->queuePath((const char*) missing.fullPath);
    press("add path...");
    EXPECT_EQ(paths(), joined({ &one, &two, &one, &three, &extra, &missing }));
}

TEST_F(FolderListTest, ReturnReplacesARowWithAChosenDirectoryOnly)
{
    const File other = File(home.path().c_str()).getChildFile("other");
    (void) other.createDirectory();
    const File plain = File(home.path().c_str()).getChildFile("plain.txt");
    (void) plain.replaceWithText("x");

    // Return on a row opens the chooser for that row. A plain file as the answer is dropped and
    // the row keeps its folder; the directory queued next takes the place of row 1 only.
    chooser->queuePath((const char*) plain.fullPath);
    editor.returnKeyPressed(1);
    EXPECT_EQ(paths(), joined({ &one, &two, &three }));

    chooser->queuePath((const char*) other.fullPath);
    editor.returnKeyPressed(1);
    EXPECT_EQ(paths(), joined({ &one, &other, &three }));
}

TEST_F(FolderListTest, EqualListsBroadcastNothingAndTheButtonsAreCentred)
{
    struct Counter : ChangeListener
    {
        int n = 0;
        void changeCallback(void*) override { ++n; }
    } counter;
    // The listener is a local while the editor belongs to the fixture, so it has to be removed
    // again before the test ends.
    editor.addListener(&counter);
    // Setting the list it already has must stay silent. Otherwise an owner that copies the list
    // back into the editor on each change would set off another change.
    editor.setPaths(editor.getPaths());
    pump.dispatchPending();
    EXPECT_EQ(counter.n, 0);
    editor.setPaths(FileSearchPath(one.fullPath));
    pump.dispatchPending();
    EXPECT_EQ(counter.n, 1);
    editor.removeListener(&counter);

    // Worked through: 400 * 0.23 = 92 per button, four take 368, and the 32 pixels left over put
    // the first button at x = 16. The others follow without gaps at 108, 200 and 292.
    const int b = (int) std::lround(400 * 0.23);
    const int x0 = (400 - 4 * b) / 2;
    EXPECT_EQ(editor.findButton("remove path")->getBounds(), Rectangle(x0, 100, b, 20));
    EXPECT_EQ(editor.findButton("add path...")->getX(), x0 + b);
    EXPECT_EQ(editor.findButton("move up")->getX(), x0 + 2 * b);
    EXPECT_EQ(editor.findButton("move down")->getX(), x0 + 3 * b);
}

TEST_F(FolderListTest, AFolderRowWritesTheJoinedList)
{
    show();
    auto& folders = row<FilePathPropertyComponent>("folders");
    // This is the editor inside the panel's row, not the fixture's own one, so its changes are
    // written to object "a".
    auto* e = folders.getPathEditor();
    const File extra = File(home.path().c_str()).getChildFile("extra");
    (void) extra.createDirectory();
    chooser->queuePath((const char*) extra.fullPath);
    e->actionCallback("add path...");
    pump.dispatchPending();
    // The property started out empty, so the joined list is just the new folder, without a leading
    // ";".
    EXPECT_EQ(log(), std::vector<std::string>({ "a:folders=" + std::string((const char*) extra.fullPath) }));

    // folders with ";" or "," between them read back as a list
    a.properties["folders"] = std::string((const char*) one.fullPath) + "," + (const char*) two.fullPath;
    folders.refresh();
    EXPECT_EQ(e->getPaths().getNumPaths(), 2);

    // From here on nothing is checked: the fixture's editor is filled and given a selected middle
    // row for the picture.
    editor.setPaths(FileSearchPath(one.fullPath + ";" + two.fullPath + ";" + three.fullPath));
    editor.getListBox()->selectRow(1, false, true);
    pump.dispatchPending();
    testsupport::writeComponentToPng(editor, "folder_list_editor");
}

//==============================================================================
TEST_F(PropertyPanelTest, ChoiceRowsShowTheMatchingItemOrTheBareText)
{
    show();
    auto& mode = row<ChoicePropertyComponent>("mode");
    EXPECT_EQ(mode.getList()->getSelectedItemIndex(), 1);
    EXPECT_EQ(mode.getList()->getText(), String("stereo"));

    // A value outside the list. It is shown as it is with no item selected, and showing it must
    // not write anything, or merely looking at an object would change it.
    a.properties["mode"] = "quad";
    mode.refresh();
    pump.dispatchPending();
    EXPECT_EQ(mode.getList()->getSelectedItemIndex(), -1);
    EXPECT_EQ(mode.getList()->getText(), String("quad"));
    EXPECT_TRUE(log().empty());

    mode.getList()->setSelectedItemIndex(2);
    pump.dispatchPending();
    // The item's text is sent, not its index.
    EXPECT_EQ(log(), std::vector<std::string>({ "a:mode=surround" }));
}

TEST_F(PropertyPanelTest, ButtonRowsShowAndSendTheirValues)
{
    struct Case
    {
        int isToggle, litStyle;
        const char* before;
        const char* sent;
    };
    // A plain button sends its own label, a toggle goes from "0" to "1", and a lit button sends
    // the opposite of what it shows, tried in both directions.
    for (const Case& k : { Case { 0, 0, "delete 2 items", "delete 2 items" }, Case { 1, 0, "0", "1" },
                           Case { 0, 1, "0", "1" }, Case { 0, 1, "1", "0" } })
    {
        // One object per case, owned here so that it can be deleted while the row is still there.
        auto objects = std::make_unique<TestSelectable>(kind, "x");
        objects->properties["b"] = k.before;
        PropertyComponentPtr r(new ButtonPropertyComponent("b", "", list({ objects.get() }), Colours::grey,
                                                           Colours::black, 0, 0, k.isToggle, k.litStyle, nullptr, 0.4));
        auto* row = static_cast<ButtonPropertyComponent*>(r.get());
        auto* button = row->getButton();
        if (k.litStyle)
            EXPECT_EQ(button->isLit(), std::string(k.before) == "1");
        else if (k.isToggle)
            EXPECT_FALSE(button->getToggleState());
        else
            EXPECT_EQ(button->getName(), String(k.before));

        TestSelectable::setLog().clear();
        row->click();
        EXPECT_EQ(log(), std::vector<std::string>({ std::string("x:b=") + k.sent })) << k.before;
        if (k.isToggle)
        {
            EXPECT_TRUE(button->getToggleState());
        }
        if (k.litStyle)
        {
            EXPECT_EQ(button->isLit(), std::string(k.sent) == "1");
        }

        // all its objects deleted: a click does nothing
        objects.reset();
        TestSelectable::setLog().clear();
        row->click();
        EXPECT_TRUE(log().empty());
    }
}

TEST_F(PropertyPanelTest, AButtonWithAShortcutIsClickedByItsKey)
{
    PropertySet set("s", list({ &a }));
    addButtonProperty(set, "delete", "", Colours::grey, 0, 0, 8, 1, 'd', 0);
    panel = std::make_unique<PropertyPanel>(set, 32, 7);
    putOnDesktop(*panel, 0, 0, 320, 140);
    TestSelectable::setLog().clear();
    // The panel has the focus, not the button, so the key must find its way from the panel to the
    // row that registered it.
    panel->takeKeyboardFocus();
    input.keyPress('d');
    pump.dispatchPending();
    EXPECT_EQ(log(), std::vector<std::string>({ "a:delete=delete 1 item" }));
}

TEST_F(PropertyPanelTest, TimeRowsShowTheLengthFormatAndWriteNineDigits)
{
    edit->setTimecodeFormat("Minutes/Seconds/Milliseconds");
    PropertySet set("s", list({ &a }));
    addDurationProperty(set, "length", "", 0, 0, 16, 1, 1, 0);
    // A length can't be negative, so the display shows -3 as 0.
    a.properties["length"] = "-3";
    panel = std::make_unique<PropertyPanel>(set, 32, 7);
    putOnDesktop(*panel, 0, 0, 640, 140);
    auto* time = static_cast<DurationPropertyComponent*>(set.getProperty(0).get())->getTimeCode();
    EXPECT_TRUE(time->isDurationDisplay());
    EXPECT_EQ(time->getTime(), 0.0);

    TestSelectable::setLog().clear();
    time->setTime(1.0 / 3.0, true);
    EXPECT_EQ(log(), std::vector<std::string>({ "a:length=0.333333333" }));

    // dragging a part writes plain numbers as it goes
    TestSelectable::setLog().clear();
    auto* seconds = time->getSubPart(2);
    // Moves 40 pixels up in steps. The exact values depend on the display, so the loop checks only
    // how they are written: "3.5" prints back unchanged, whereas "3.50" or a timecode would not
    // pass.
    input.drag(*seconds, 3, 10, 3, -30, 4);
    // Without this, a drag that wrote nothing would pass, as the loop would have no lines to look
    // at.
    ASSERT_FALSE(log().empty());
    for (const auto& line : log())
    {
        const std::string value = line.substr(std::string("a:length=").size());
        EXPECT_EQ(value, std::string((const char*) numberText(std::stod(value)))) << line;
    }
}

//==============================================================================
TEST_F(PropertyPanelTest, ReadOnlyTextIsOneLineOrSeveralAndFramedOnlyWhenWideAndOpaque)
{
    PropertySet set("s", list({ &a }));
    addTextProperty(set, "notes", "", 0, 0, 16, 1, 0, Colour(0xfff0f0e0u), Colours::black);
    addTextProperty(set, "name", "", 16, 0, 16, 3, 1, Colours::transparentBlack, Colours::black);
    panel = std::make_unique<PropertyPanel>(set, 32, 7);
    putOnDesktop(*panel, 0, 0, 640, 140);
    auto* oneLine = static_cast<TextPropertyComponent*>(set.getProperty(0).get());
    auto* framed = oneLine->getTextComp();
    EXPECT_EQ(framed->getX(), 0); // no label
    EXPECT_FALSE(framed->isMultiLineAtCurrentSize());
    EXPECT_EQ(framed->getText(), String("some notes"));

    Image image(framed->getWidth(), framed->getHeight(), true);
    {
        GraphicsContext g(image);
        framed->paint(g);
    }
    // The frame is a mid grey line on the outermost pixels, drawn here because the background is
    // opaque and the row is wide. Five pixels down is clear of the corners.
    EXPECT_EQ(image.getPixelAt(0, 5), Colour::greyLevel(0.5f));

    auto* tall = static_cast<TextPropertyComponent*>(set.getProperty(1).get())->getTextComp();
    tall->setSize(200, 60);
    EXPECT_TRUE(tall->isMultiLineAtCurrentSize());
    // The image starts out fully clear, so an alpha of 0 at the left edge after painting means
    // that no frame was drawn there.
    Image clear(200, 60, true);
    {
        GraphicsContext g(clear);
        tall->paint(g);
    }
    EXPECT_EQ(clear.getPixelAt(0, 30).getAlpha(), 0); // transparent: no frame
}

//==============================================================================
TEST_F(PropertyPanelTest, NumberRowsShowDisplayTextWriteWholeStepsAndSendRelease)
{
    // A number may carry a quoted word after it. The box then shows the word, here "twelve", in
    // place of the digits.
    a.properties["gain"] = "12\"twelve\"";
    show();
    auto& gain = row<NumberPropertyComponent>("gain");
    auto* box = gain.getNumberBox();
    EXPECT_EQ(box->getTextFromValue(), String("twelve"));

    // typed text keeps only the number's characters and clears the word
    // until the objects answer a new one
    box->setValueFromText("3x.5");
    pump.dispatchPending();
    EXPECT_EQ(log(), std::vector<std::string>({ "a:gain=3.5" }));
    EXPECT_EQ(box->getTextFromValue(), String("3.5"));
    a.properties["gain"] = "3.5\"three and a half\"";
    gain.refresh();
    EXPECT_EQ(box->getTextFromValue(), String("three and a half"));

    // less than one interval writes nothing
    TestSelectable::setLog().clear();
    // The value stands at 3.5 and the interval is 0.5. A move to 3.7 is only 0.2 away and is held
    // back, while 4.5 is two whole steps away and is written.
    box->setValue(3.7, true, true);
    pump.dispatchPending();
    EXPECT_TRUE(log().empty());
    box->setValue(4.5, true, true);
    pump.dispatchPending();
    EXPECT_EQ(log(), std::vector<std::string>({ "a:gain=4.5" }));

    TestSelectable::setLog().clear();
    // The end of a drag sends the value once more with "release" as its quoted word, which lets
    // the object tell the final value from those sent on the way.
    box->stoppedDragging();
    EXPECT_EQ(log(), std::vector<std::string>({ "a:gain=4.5\"release\"" }));
}

// A number box or hue strip deleted in the middle of its drag (a screen key
// rebuilt the panel): the drag's undo step ends there, and the next change
// is a step of its own.
TEST_F(PropertyPanelTest, ADragCutShortByItsRowGoingEndsItsUndoStep)
{
    // Adds its step to a total and takes it off again on undo, so the total tells which actions
    // are in force. It keeps a reference to the caller's variable, which must outlive it.
    struct Count final : UndoableAction
    {
        int& n;
        int by;
        Count(int& total, int step) : n(total), by(step) {}
        bool perform() override { return (n += by), true; }
        bool undo() override { return (n -= by), true; }
    };
    for (const char* name : { "gain", "colour" })
    {
        SCOPED_TRACE(name);
        show();
        Component* dragged = std::string(name) == "gain"
                                 ? (Component*) row<NumberPropertyComponent>(name).getNumberBox()
                                 : (Component*) row<HuePropertyComponent>(name).getHueStrip();
        ASSERT_NE(dragged, nullptr);
        auto& um = edit->getUndoManager();
        int total = 0;
        const int x = dragged->getWidth() * 3 / 4, y = dragged->getHeight() / 2;
        input.press(*dragged, x, y);
        input.dragTo(*dragged, x + 6, y);
        um.perform(new Count(total, 1)); // what the drag changed
        // Deletes the row and its panel with the mouse button still down. The release that follows
        // goes to a point below where the panel was, so the row can't close the undo step then; it
        // has to do so as it is destroyed.
        panel.reset();
        input.releaseAtScreen(700, 500);

        um.perform(new Count(total, 10));
        ASSERT_TRUE(um.undo());
        // The two actions add 1 and 10. Undoing takes back 10 and leaves 1 if they are separate
        // steps; had they been joined, both would go and the total would be 0.
        EXPECT_EQ(total, 1) << "the next change joined the cut drag's step";
        // The history still holds actions that refer to this pass's total, so it has to be emptied
        // before that variable goes out of scope.
        um.clearUndoHistory();
    }
}

TEST_F(PropertyPanelTest, NumberTipsGainTheHintOnlyWhenShortAndWide)
{
    struct Case
    {
        const char* help;
        int width;
        const char* tip;
    };
    // The hint goes in at the end of the readable part, before the first "$". It is left out in
    // the 100 pixel box and for the 46 character text. The "$numbercontrol" ending is there in all
    // four cases.
    const Case cases[] = {
        { "the gain$gain", 400, "the gain (press ctrl whist dragging to move more accurately)$gain$numbercontrol" },
        { "the gain", 400, "the gain (press ctrl whist dragging to move more accurately)$numbercontrol" },
        { "the gain$gain", 100, "the gain$gain$numbercontrol" },
        { "a help text of more than forty characters here", 400,
          "a help text of more than forty characters here$numbercontrol" },
    };
    for (const auto& k : cases)
    {
        PropertyComponentPtr r(
            new NumberPropertyComponent("gain", k.help, list({ &a }), 0, 10, 1, 1, 0, 0.0, 0, nullptr, 0.5f, 1.0));
        auto* box = static_cast<NumberPropertyComponent*>(r.get())->getNumberBox();
        box->setSize(k.width, 20);
        EXPECT_EQ(box->getTipText(), String(k.tip)) << k.help;
    }
}

TEST_F(PropertyPanelTest, AnEndlessRowWritesEachStepAndSnapsBack)
{
    a.properties["nudge"] = "0";
    PropertyComponentPtr r(new EndlessSliderPropertyComponent("nudge", "", list({ &a }), -10, 10, 1, 0, 0.5));
    auto* endless = static_cast<EndlessSliderPropertyComponent*>(r.get());
    putOnDesktop(*r, 0, 0, 300, 20);
    pump.dispatchPending();
    TestSelectable::setLog().clear();

    auto* box = endless->getNumberBox();
    input.press(*box, 150, 10);
    input.dragTo(*box, 154, 10);
    input.dragTo(*box, 158, 10);
    input.release(*box, 158, 10);
    pump.dispatchPending();
    // Each entry is the offset from zero at that moment: 4 pixels give 2 and 8 pixels give 4.
    // Letting go writes 0, so the control is back in the middle for the next drag.
    EXPECT_EQ(log(), std::vector<std::string>({ "a:nudge=2", "a:nudge=4", "a:nudge=0" }));
}

//==============================================================================
TEST_F(PropertyPanelTest, SliderBarsFollowSkewFineDragsAndCancelFarOff)
{
    PropertyComponentPtr r(new SliderPropertyComponent("pan", "", list({ &a }), 0.0, nullptr, 1.0, 2.0));
    auto* slider = static_cast<SliderPropertyComponent*>(r.get())->getSlider();
    a.properties["pan"] = "0.5";
    putOnDesktop(*r, 0, 0, 300, 20);
    slider->refresh();
    // The last constructor argument, 2.0, bends the bar: a value of 0.5 in the range 0 to 1 fills
    // 0.5 * 0.5 = 0.25 of the width, less 2 pixels. Only the bar is bent; the drags below are
    // measured on the plain value.
    EXPECT_EQ(slider->getBarWidth(), (int) std::lround((slider->getWidth() - 2) * 0.25));

    TestSelectable::setLog().clear();
    input.press(*slider, 100, 10);
    input.setModifiers(ModifierKeys::shiftModifier);
    input.dragTo(*slider, 110, 10);
    input.setModifiers(0);
    ASSERT_EQ(log().size(), 1u);
    const double moved = std::stod(log()[0].substr(std::string("a:pan=").size())) - 0.5;
    // With shift held, the step grows with the square of the distance: 10 pixels give (10 * 10 -
    // 1) / 12800, about 0.0077 of the range.
    EXPECT_NEAR(moved, 99.0 / 12800.0, 1e-6);

    // the move counts at most 80 pixels per event
    TestSelectable::setLog().clear();
    a.properties["pan"] = "0.2";
    slider->refresh();
    const double before = slider->getProportion();
    input.setModifiers(ModifierKeys::shiftModifier);
    // Moves 180 pixels in one event, which counts as 80: (80 * 80 - 1) / 12800 is just under 0.5.
    // From 0.2 the value goes to about 0.7.
    input.dragTo(*slider, 290, 10);
    input.setModifiers(0);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_NEAR(std::stod(log()[0].substr(std::string("a:pan=").size())), std::min(1.0, before + 6399.0 / 12800.0),
                1e-5);

    TestSelectable::setLog().clear();
    input.dragTo(*slider, 200, 150); // far below: back to the start
    // The value from when the button went down, 0.5, comes back, not the 0.2 that was put into the
    // object during the drag.
    EXPECT_EQ(log(), std::vector<std::string>({ "a:pan=0.5" }));
    input.release(*slider, 200, 150);
}

TEST_F(PropertyPanelTest, EmptyRangesAndNarrowHueStripsNeitherDivideNorWrite)
{
    a.properties["pan"] = "3";
    // Lowest and highest value are both 3, so the range has no width to divide by. The proportion
    // is then a plain 0, and dragging has nothing to write.
    PropertyComponentPtr r(new SliderPropertyComponent("pan", "", list({ &a }), 3.0, nullptr, 3.0, 1.0));
    auto* slider = static_cast<SliderPropertyComponent*>(r.get())->getSlider();
    putOnDesktop(*r, 0, 0, 300, 20);
    slider->refresh();
    EXPECT_EQ(slider->getProportion(), 0.0f);
    TestSelectable::setLog().clear();
    input.drag(*slider, 100, 10, 150, 10);
    EXPECT_TRUE(log().empty());

    PropertyComponentPtr hueRow(new HuePropertyComponent("colour", "", list({ &a })));
    auto* hue = static_cast<HuePropertyComponent*>(hueRow.get())->getHueStrip();
    // Without a label the strip can take the whole row. The explicit bounds further down fix the
    // 14 pixels, whatever the row's layout gave it.
    static_cast<LabeledPropertyComponent*>(hueRow.get())->setLabelProportion(0.0f);
    putOnDesktop(*hueRow, 0, 40, 14, 20);
    hue->setBounds(0, 0, 14, 20);
    input.drag(*hue, 7, 10, 10, 10);
    EXPECT_TRUE(log().empty());
    Image image(14, 20, true);
    GraphicsContext g(image);
    hue->paint(g); // nothing to draw, and no NaN position
    EXPECT_EQ(image.getPixelAt(7, 15).getAlpha(), 0);
}

TEST_F(PropertyPanelTest, HueDragsKeepTheColourAndStayBelowOne)
{
    PropertyComponentPtr hueRow(new HuePropertyComponent("colour", "", list({ &a })));
    static_cast<LabeledPropertyComponent*>(hueRow.get())->setLabelProportion(0.0f);
    auto* hue = static_cast<HuePropertyComponent*>(hueRow.get())->getHueStrip();
    putOnDesktop(*hueRow, 0, 0, 214, 20);
    hue->setBounds(0, 0, 214, 20);
    hueRow->refresh();
    const Colour before((uint32) 0xff4080c0u);

    TestSelectable::setLog().clear();
    input.press(*hue, 50, 10);
    input.dragTo(*hue, 400, 10); // far right
    ASSERT_FALSE(log().empty());
    const Colour written((uint32) String(log().back().substr(9).c_str()).parseHex64());
    // The mouse is far past the right end of the strip, yet the hue stops at about 0.99. A hue of
    // 1 is the same red as 0, so reaching it would make the colour jump back to the left end.
    EXPECT_NEAR(written.getHue(), 0.99f, 0.005f);
    EXPECT_NEAR(written.getSaturation(), before.getSaturation(), 0.01f);
    EXPECT_NEAR(written.getBrightness(), before.getBrightness(), 0.01f);
    EXPECT_EQ(written.getAlpha(), before.getAlpha());
    // "a:colour=" is nine characters long, so substr(9) is the hex text alone. It must already be
    // in lower case, as the starting value is.
    EXPECT_EQ(log().back().substr(9), std::string((const char*) String(log().back().substr(9).c_str()).toLowerCase()));

    input.dragTo(*hue, 100, 60); // more than 20 pixels below: back to the start
    const Colour cancelled((uint32) String(log().back().substr(9).c_str()).parseHex64());
    // The start colour ff4080c0 has a hue of 210 degrees, about 0.583, and that comes back after
    // the far right has already been written.
    EXPECT_NEAR(cancelled.getHue(), before.getHue(), 0.01f);
    input.release(*hue, 100, 60);
}

// Supplies the level storage the component leaves to its subclasses. The levels are gains, where 1
// is full level and 0 is silence.
class TestWetDry : public WetDryLevelComponent
{
public:
    explicit TestWetDry(const Array<Selectable*>& items) : WetDryLevelComponent(items) {}
    float dry = 1.0f, wet = 0.5f;
    float getDryLevel() override { return dry; }
    float getWetLevel() override { return wet; }
    void setWetLevel(float g) override { wet = g; }
    void setDryLevel(float g) override { dry = g; }
};

TEST_F(PropertyPanelTest, WetDryDragsMoveTheFaderOfThePressedHalf)
{
    PropertyComponentPtr r(new TestWetDry(list({ &a })));
    auto* wd = static_cast<TestWetDry*>(r.get());
    putOnDesktop(*r, 0, 0, 300, 24);
    wd->refresh();

    // x = 250 lies in the right half of the 300 pixel row, which is half 2 and holds the wet
    // level. The half is picked by the press, so dragging to the left afterwards doesn't change
    // it.
    input.press(*wd, 250, 10);
    EXPECT_EQ(wd->getHoverHalf(), 2);
    input.dragTo(*wd, 200, 10);
    input.release(*wd, 200, 10);
    // The drag is linear in fader position, not in gain: 50 pixels at 0.0022 each take 0.11 off
    // the position that belongs to a gain of 0.5, and the result is turned back into a gain. The
    // dry level must stay exactly as it was.
    EXPECT_NEAR(wd->wet, volumeFaderPositionToGain(gainToVolumeFaderPosition(0.5f) - 0.0022f * 50), 1e-5);
    EXPECT_EQ(wd->dry, 1.0f);

    EXPECT_EQ(WetDryLevelComponent::levelText("dry: ", 1.0f), String("dry: +0.0 dB"));
    EXPECT_EQ(WetDryLevelComponent::levelText("wet: ", 0.0f), String("wet: -INF dB"));
}

//==============================================================================
struct DropSource : public Component, public ParameterisableDragDropSource
{
    AutomatableParameterPtr received;
    void setParameter(const AutomatableParameterPtr& p) override { received = p; }
};

TEST_F(PropertyPanelTest, RowsHoldingAParameterTakeAutomationDrops)
{
    show();
    auto& gain = row<NumberPropertyComponent>("gain");
    auto& pan = row<SliderPropertyComponent>("pan");
    EXPECT_FALSE(pan.isInterestedInAutomationDrag());
    // The row is entered although it has shown no interest, and it must still not mark itself as
    // being dragged over.
    pan.itemDragEnter("automatableParamDrag", nullptr, 1, 1);
    EXPECT_FALSE(pan.isAutomationDragOver());

    // a row holding a parameter frames itself while the drag is over it and
    // hands the parameter to the source on the drop
    ASSERT_NE(gain.getParameter(), nullptr);
    gain.itemDragEnter("automatableParamDrag", nullptr, 1, 1);
    EXPECT_TRUE(gain.isAutomationDragOver());
    Image image(gain.getWidth(), gain.getHeight(), true);
    {
        GraphicsContext g(image);
        gain.paintAfterChildren(g);
    }
    EXPECT_EQ(image.getPixelAt(1, gain.getHeight() / 2), SchemeColours::selectedFilterOutline);
    // The frame covers x = 1 and stops before x = 2. The image began clear, so the alpha of 0
    // shows that the inside of the row is left untouched.
    EXPECT_EQ(image.getPixelAt(2, gain.getHeight() / 2).getAlpha(), 0);

    DropSource source;
    gain.itemDropped("automatableParamDrag", &source, 1, 1);
    EXPECT_EQ(source.received.get(), gain.getParameter());
    EXPECT_FALSE(gain.isAutomationDragOver());
}

//==============================================================================
class PropertiesAreaTest : public PropertyPanelTest
{
protected:
    // the main window is not started here, so the area is made as it makes it
    std::unique_ptr<DetailComponentHolder> ownArea = std::make_unique<DetailComponentHolder>();
    // Reads ownArea, so it has to be declared after it: members are initialised in declaration
    // order.
    DetailComponentHolder* area = ownArea.get();

    void SetUp() override
    {
        PropertyPanelTest::SetUp();
        window.addListener(area);
        area->setVisible(true);
        area->setSize(800, 230);
        // The counter starts from zero once the area is set up, so the tests count only the panels
        // they ask for.
        kind.numPanelsBuilt = 0;
    }

    void TearDown() override
    {
        // The selection is emptied and the message delivered while the area still exists, so it
        // lets go of its rows before it and the objects are deleted.
        window.deselectAll();
        pump.dispatchPending();
        ownArea.reset();
        PropertyPanelTest::TearDown();
    }
};

TEST_F(PropertiesAreaTest, TheTabNamesTheSelectionAndBuildsOncePerTurn)
{
    window.select(&a, false);
    window.select(&b, true);
    window.select(&c, true);
    pump.dispatchPending();
    // Three selections came before messages were run, and they led to a single build. Building on
    // each select() would have made two panels nobody gets to see.
    EXPECT_EQ(kind.numPanelsBuilt, 1);
    EXPECT_EQ(area->getDescription(), String("3 objects of type: row kind"));
    EXPECT_TRUE(area->getLockButton()->isVisible());

    window.deselectAll();
    window.select(&a, false);
    pump.dispatchPending();
    EXPECT_EQ(area->getDescription(), String("test - \"a\""));

    window.deselectAll();
    pump.dispatchPending();
    EXPECT_TRUE(area->isShowingNothing());
    EXPECT_EQ(area->getDescription(), String("(nothing currently selected)"));
    EXPECT_FALSE(area->getLockButton()->isVisible());
}

TEST_F(PropertiesAreaTest, LockingKeepsTheOldRowsAndUnlockingCatchesUp)
{
    window.select(&a, false);
    pump.dispatchPending();
    PropertyPanel* first = area->getPanel();
    ASSERT_NE(first, nullptr);
    auto* firstName = dynamic_cast<StringPropertyComponent*>(first->findRow("name"));

    // The lock is set through its button, so the click itself is tested too; further on,
    // setLocked() is called directly.
    area->getLockButton()->triggerClick();
    pump.dispatchPending();
    EXPECT_TRUE(area->isLocked());
    window.select(&b, false);
    pump.dispatchPending();
    // The very same panel is still there, which also means that firstName may still be used in the
    // next line.
    EXPECT_EQ(area->getPanel(), first);
    EXPECT_EQ(firstName->getItems()[0], &a);

    area->setLocked(false);
    // No messages are run between unlocking and this check, so unlocking has to catch up with the
    // selection on the spot.
    EXPECT_EQ(area->getDescription(), String("test - \"b\""));
    EXPECT_EQ(area->getPanel()->getProperties().getItems()[0], &b);

    // showing an object that goes away empties the area, even locked
    area->setLocked(true);
    // The lock protects against changes of selection, not against the shown object going away. The
    // area empties itself and drops the lock along with the rows.
    area->clearIfShowing(&b);
    EXPECT_TRUE(area->isShowingNothing());
    EXPECT_FALSE(area->isLocked());
}

// A selection change announced while a row's button is held (a note picked
// just before pressing "transpose"): the rebuild would delete the button
// under the press. For the same objects the click goes through and the rows
// follow once it is over; rows of other objects go at once, so that the click
// never acts on objects no longer selected.
TEST_F(PropertiesAreaTest, AHeldButtonKeepsItsClickThroughARebuildForTheSameObjects)
{
    putOnDesktop(*area, 50, 50, 800, 230);
    struct Case
    {
        bool sameObjects;
        std::vector<std::string> clicks;
    };
    for (const Case& k : { Case { true, { "a:delete=delete 1 item" } }, Case { false, {} } })
    {
        SCOPED_TRACE(k.sameObjects);
        window.select(&a, false);
        pump.dispatchPending();
        auto* row = dynamic_cast<ButtonPropertyComponent*>(area->getPanel()->findRow("delete"));
        ASSERT_NE(row, nullptr);
        // Screen positions are taken while the row is alive. The rebuild may delete it before the
        // release, so the rest works with these numbers and not with the row.
        const int x = row->getButton()->getScreenX() + 5, y = row->getButton()->getScreenY() + 5;
        const int built = kind.numPanelsBuilt;
        TestSelectable::setLog().clear();

        input.pressAtScreen(x, y);
        if (k.sameObjects)
            window.sendSelectionChangeMessage();
        else
            window.select(&b, false);
        pump.dispatchPending();
        input.releaseAtScreen(x, y);
        pump.dispatchPending();
        EXPECT_EQ(log(), k.clicks);

        // Gives the postponed rebuild time to happen. The count must then be exactly one higher in
        // both cases, so putting it off neither loses the rebuild nor doubles it.
        pump.advance(100);
        EXPECT_EQ(kind.numPanelsBuilt, built + 1);
        ASSERT_NE(area->getPanel(), nullptr);
        EXPECT_EQ(area->getPanel()->getProperties().getItems()[0], k.sameObjects ? &a : &b);
    }
}

// The tab names the shown object as its rows do: a rename typed into the
// panel's own name row shows in the tab at once, without selecting again.
TEST_F(PropertiesAreaTest, TheTabFollowsARenameTypedIntoTheNameRow)
{
    putOnDesktop(*area, 50, 50, 800, 230);
    Track& track = *edit->getTrack(0);
    track.setName("track 2");
    Clip* clip = edittest::addClip(track, 0.0, 2.0);
    clip->setName("clip 1");

    struct Case
    {
        Selectable* object;
        const char* before;
        const char* after;
    };
    for (const Case& k : { Case { &track, "track - \"track 2\"", "track - \"Gtr. 2\"" },
                           Case { clip, "audio clip - \"clip 1\"", "audio clip - \"Gtr. 2\"" } })
    {
        SCOPED_TRACE(k.before);
        window.select(k.object, false);
        pump.dispatchPending();
        EXPECT_EQ(area->getDescription(), String(k.before));
        ASSERT_NE(area->getPanel(), nullptr);
        auto* name = dynamic_cast<StringPropertyComponent*>(area->getPanel()->findRow("name"));
        ASSERT_NE(name, nullptr);

        input.wait(1000); // so that this click is no double click with the last case's
        input.click(*name->getTextBox(), 10, 5);
        type("Gtr. 2");
        input.keyPress(KeyPress::returnKey);
        // No select() follows. The write from the name row alone has to bring the tab up to date,
        // while the box keeps the typed text.
        pump.dispatchPending();

        EXPECT_EQ(name->getTextBox()->getText(), String("Gtr. 2"));
        EXPECT_EQ(area->getDescription(), String(k.after));
    }
}

TEST_F(PropertiesAreaTest, RowsCountFromTheAreaHeightAndTheSet)
{
    // One pixel of height decides between 7 and 8 rows here, so a change to the tab's height or
    // the rounding shows up at once.
    area->setSize(800, 221);
    EXPECT_EQ(area->getNumRows(), 7);
    area->setSize(800, 222);
    EXPECT_EQ(area->getNumRows(), 8);

    kind.extraRows = 2; // the folder row now reaches row 10
    window.select(&a, false);
    pump.dispatchPending();
    // The height alone would give the 8 rows seen above. The folder row starts at row 5 and is 3 +
    // 2 high, so it ends at 10, and the larger of the two counts is used.
    EXPECT_EQ(area->getPanel()->getNumRows(), 10);

    const String tip = area->getLockButton()->getTipText();
    EXPECT_NE(tip.indexOf("locks the properties panel"), -1);
    const String keys = AcceleratorTable::getInstance()->getKeyTextsForCommand("lock/unlock the properties panel");
    // The tip includes the command's keys if it has some. A command without a key is accepted,
    // since the key table decides that.
    EXPECT_TRUE(keys.isEmpty() || tip.indexOf(keys.toCString()) >= 0) << tip.toCString();
}

TEST_F(PropertiesAreaTest, PicturesOfTheAreaLockedAndUnlocked)
{
    area->setSize(900, 240);
    window.select(&a, false);
    pump.dispatchPending();
    ASSERT_NE(area->getPanel(), nullptr);

    // one text being typed and a number row under an automation drag
    auto* name = dynamic_cast<StringPropertyComponent*>(area->getPanel()->findRow("name"));
    // Puts the text in without a write to the object, as if the user were still in the middle of
    // typing.
    name->getTextBox()->setText("being typed", false);
    auto* gain = dynamic_cast<NumberPropertyComponent*>(area->getPanel()->findRow("gain"));
    gain->itemDragEnter("automatableParamDrag", nullptr, 0, 0);

    testsupport::writeComponentToPng(*area, "properties_area_unlocked");
    auto unlocked = testsupport::paintComponent(*area);
    ASSERT_NE(unlocked, nullptr);

    // The row under the automation drag is outlined in red; the text being
    // typed shows in its box. (Locking builds the rows anew: look first.)
    const auto gainRow = testsupport::boundsWithin(*gain, *area);
    // Only the top two pixel rows of the gain row, where the drag frame runs. More than half of
    // its width must be near red, which a few stray pixels couldn't reach.
    const Rectangle gainTopEdge { gainRow.getX(), gainRow.getY(), gainRow.getWidth(), 2 };
    EXPECT_GT(testsupport::countPixelsNear(*unlocked, gainTopEdge, Colours::red, 60), gainRow.getWidth() / 2)
        << testsupport::describeRegion(*unlocked, gainTopEdge);
    const auto nameRow = testsupport::boundsWithin(*name, *area);
    EXPECT_FALSE(testsupport::regionContainsColour(*unlocked, nameRow, Colours::red, 60));
    const auto typed = testsupport::boundsWithin(*name->getTextBox(), *area);
    EXPECT_GT(testsupport::countPixelsNear(*unlocked, typed, Colours::black, 80), 20)
        << testsupport::describeRegion(*unlocked, typed);

    area->setLocked(true);
    testsupport::writeComponentToPng(*area, "properties_area_locked");
    auto locked = testsupport::paintComponent(*area);
    // Unlocked again before the assertion, which would leave the test at that point if a picture
    // were missing.
    area->setLocked(false);
    ASSERT_TRUE(unlocked && locked);

    // Locking changes only the padlock in the tab, which turns red.
    const Rectangle padlock { 0, 0, 40, 20 }, below { 0, 20, area->getWidth(), area->getHeight() - 20 };
    EXPECT_GT(testsupport::countDifferingPixels(*unlocked, *locked, padlock), 10);
    EXPECT_EQ(testsupport::countDifferingPixels(*unlocked, *locked, below), 0);
    EXPECT_GT(testsupport::countPixelsNear(*locked, padlock, Colours::red, 40), 10)
        << testsupport::describeRegion(*locked, padlock);
    EXPECT_FALSE(testsupport::regionContainsColour(*unlocked, padlock, Colours::red, 40));
}

namespace
{
/** A kind whose one row owns the object it shows, as a panel's rows may come
    to hold the last reference to an object the edit has let go of. */
class OwnedByItsRowKind : public TestKind
{
public:
    OwnedByItsRowKind() : TestKind("owned kind") {}
    // Holds the object until the next set is built, which moves it into the row. After that this
    // is empty, so a further build would make a row that owns nothing.
    std::unique_ptr<TestSelectable> nextOwned;

    struct OwningRow : PropertyComponent
    {
        OwningRow(std::unique_ptr<TestSelectable> o, const Array<Selectable*>& items)
            : PropertyComponent("owner", "owns its object", items), owned(std::move(o))
        {}
        // Deleted together with the row, so the object lives no longer than the last reference to
        // its row.
        std::unique_ptr<TestSelectable> owned;
    };

    PropertySet getPropertyList(const Array<Selectable*>& items) override
    {
        PropertySet set(getClassName(), items);
        set.addProperty(PropertyComponentPtr(new OwningRow(std::move(nextOwned), items)), 0, 0, 10, 1);
        return set;
    }
};
} // namespace

TEST_F(PropertiesAreaTest, ARebuildShowsNothingOfAnObjectThatDiesWithTheOldRows)
{
    OwnedByItsRowKind owned;
    owned.nextOwned = std::make_unique<TestSelectable>(owned, "d");
    window.select(owned.nextOwned.get(), false);
    pump.dispatchPending();
    ASSERT_NE(area->getPanel(), nullptr);
    ASSERT_EQ(window.getNumSelected(), 1);

    // Announces the same selection again and so forces a rebuild. Releasing the old rows deletes
    // "d" in the middle of it, so the area must not go on to build a panel from the list of
    // selected objects it started with.
    window.sendSelectionChangeMessage();
    pump.dispatchPending();

    EXPECT_EQ(window.getNumSelected(), 0);
    EXPECT_TRUE(area->isShowingNothing());
    EXPECT_EQ(area->getDescription(), String("(nothing currently selected)"));
}

// Undo and delete take a tempo change or a rack out of the edit while its
// panel shows. Its rows then hold the last reference to it, so releasing them
// destroys it: the next rebuild must show nothing of it, and the object must
// already have left the selection when it left the edit.
TEST_F(PropertiesAreaTest, AnObjectTakenOutOfTheEditWhileItsPanelShowsLeavesTheSelectionAndThePanel)
{
    Track& track = *edit->getTrack(0);
    TempoSequence& tempo = edit->getTempoSequence();

    // Leaves the edit with a second tempo, selected and showing in the panel, which is the
    // starting point of three of the cases. The assertions return from this lambda only, not from
    // the test.
    const auto insertTempoChange = [&] {
        edit->setCursorPosition(4.0, false);
        edit->insertTempoChangeAtCursor();
        pump.dispatchPending();
        ASSERT_EQ(tempo.getNumTempos(), 2);
        ASSERT_TRUE(window.isSelected(tempo.getTempo(1)));
        ASSERT_NE(area->getPanel(), nullptr);
    };

    struct Case
    {
        const char* name;
        std::function<void()> takeOut; // leaves the object out of the edit
        std::function<void()> next;    // the user's next action
        int tempos;                    // what the edit holds at the end
        int racks;
    };
    const Case cases[] = {
        { "a tempo change inserted, undone, then a mute",
          [&] {
              insertTempoChange();
              edit->commandButtonClicked("undo");
          },
          [&] { track.setMute(true); }, 1, 0 },
        { "a tempo change inserted, deleted, then undo",
          [&] {
              insertTempoChange();
              window.deleteSelected();
          },
          [&] { edit->commandButtonClicked("undo"); }, 2, 0 },
        { "a tempo change inserted, then the whole tempo map read anew, then a mute",
          [&] {
              insertTempoChange();
              XmlElement map("TEMPOSEQUENCE");
              // The new map holds only the first tempo, so reading it drops the inserted one
              // without any undo or delete command.
              map.appendChild(tempo.getTempo(0)->createXml());
              tempo.restoreFromXml(&map);
          },
          [&] { track.setMute(true); }, 1, 0 },
        { "a new rack deleted from its panel, then undo",
          [&] {
              // The local reference ends with this lambda, so it doesn't keep the rack alive
              // during the steps that follow.
              RackFilterTypePtr rack(new RackFilterType(nullptr, edit.get()));
              rack->setName("new rack filter");
              edit->addRackType(rack);
              window.select(rack.get(), false);
              pump.dispatchPending();
              ASSERT_NE(area->getPanel(), nullptr);
              AlertWindow::queueScriptedKey(KeyPress::returnKey); // "delete"
              window.setPropertyValue("delete", String());
              ASSERT_EQ(edit->getNumRackTypes(), 0);
          },
          [&] { edit->commandButtonClicked("undo"); }, 1, 0 },
    };

    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        k.takeOut();
        // A failed ASSERT inside takeOut() only leaves the lambda, so the test has to ask for it
        // here and stop, rather than go on from a half-made state.
        ASSERT_FALSE(HasFatalFailure());
        // No messages are run after the object has been taken out, so it must leave the selection
        // right away and not with the next update.
        EXPECT_EQ(window.getNumSelected(), 0) << "what left the edit left the selection with it";

        // In the cases that end in undo, the counts below tell what came back: the deleted tempo
        // does, giving 2, while the edit ends without a rack. Neither may reappear in the panel.
        k.next();
        pump.dispatchPending();

        EXPECT_TRUE(area->isShowingNothing());
        EXPECT_EQ(area->getDescription(), String("(nothing currently selected)"));
        EXPECT_EQ(tempo.getNumTempos(), k.tempos);
        EXPECT_EQ(edit->getNumRackTypes(), k.racks);

        // back to the plain edit for the next case
        track.setMute(false);
        // Stops at one tempo, the same number a new edit starts with, so each case can count on
        // finding its inserted change at index 1.
        while (edit->getTempoSequence().getNumTempos() > 1)
            edit->getTempoSequence().removeTempo(1, nullptr, false);
        // Without this, the undo in a later case could reach back into the steps of this one.
        edit->getUndoManager().clearUndoHistory();
        window.deselectAll();
        pump.dispatchPending();
    }
    EXPECT_FALSE(track.isMuted());
}

} // namespace
