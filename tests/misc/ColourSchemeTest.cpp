/*
 * Checks the colour scheme, a table of 72 global colours, and the editor that changes it. The
 * scheme tests take colours through XML and the user settings and back, comparing them with a
 * table of expected names and defaults. The editor tests drive a real editor window with synthetic
 * clicks and keys, virtual time, and file choosers and alert answers queued beforehand. An edit
 * goes from the selector to the global colour after a delay, and from there to the settings when
 * the window closes. Because the colours are global, the fixture restores the defaults before and
 * after each test.
 */
#include "misc/ColourEditor.h"
#include "misc/ColourScheme.h"
#include "tests/misc/ShellTestFixture.h"

#include "library/core/File.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/ColourSelector.h"
#include "library/gui/DialogWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/Label.h"
#include "library/gui/ListBox.h"
#include "library/gui/ModalComponentStack.h"
#include "library/gui/TextEditor.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/ModalSteps.h"
#include "ui/StandardButton.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>

using namespace VOKA;

namespace
{
// The editor's tests drive the headless window system, whatever display the
// machine has: chosen before anything asks which backend to use.
const bool headlessChosen = [] { return ::setenv("BREVALUNE_PLATFORM", "headless", 1) == 0; }();

// One row of the expected table: the name used in the XML and the default colour as alpha, red,
// green and blue, eight bits each.
struct TableEntry
{
    const char* name;
    uint32 defaultARGB;
};

// The order matters, because tests use the position as the scheme index and as the child position
// in the XML. Index 0 is mainBackground, 11 projectListLogo, 30 cursor, 62 marquisSelection, 64
// deleteButton and 71 the last. Inserting an entry moves all those after it, and the numbers
// written in the tests have to follow.
const TableEntry expectedTable[] = {
    { "mainBackground", 0xff88889fu },
    { "tabAreaBackground", 0xff000000u },
    { "menuBackground", 0xffeef5f8u },
    { "menuText", 0xff000000u },
    { "propertyPanelBackground", 0xffa0a0bbu },
    { "propertyPanelText", 0xffffffffu },
    { "propertyPanelOutline", 0x44000000u },
    { "rolloverHelpText", 0xffd0d0f0u },
    { "textHighlight", 0x401111eeu },
    { "projectListBackground", 0xfff0f0f0u },
    { "projectListText", 0xff000000u },
    { "projectListLogo", 0x1100008bu },
    { "projectListOutline", 0x88000000u },
    { "mediaListBackground", 0xfff0f0f0u },
    { "mediaListEditText", 0xff001c63u },
    { "mediaListWaveText", 0xff631e00u },
    { "mediaListMidiText", 0xff1a6300u },
    { "mediaListHighlight", 0x4ad3d3d3u },
    { "mediaListOutline", 0x88000000u },
    { "mediaListLogo", 0x1100008bu },
    { "mediaListHeaderBackground", 0xffd3d3d3u },
    { "mediaListHeaderText", 0xff000000u },
    { "searchPanelBackground", 0xffd3d3d3u },
    { "searchPanelText", 0xff000000u },
    { "searchPanelOutline", 0x88000000u },
    { "labelledPropertyBackground", 0x66ffffffu },
    { "valueEntryBoxBackground", 0xfff8f8f8u },
    { "valueEntryBoxText", 0xff000000u },
    { "stripWindowBackground", 0xff9696afu },
    { "stripWindowHorizontalLine", 0xffe0e0ffu },
    { "cursor", 0xff800080u },
    { "inOutMarker", 0xffe01010u },
    { "splitterComponentOver", 0x301111ffu },
    { "barLine", 0x40805090u },
    { "selectedStrip", 0x50ff2222u },
    { "waveform", 0xff00008bu },
    { "clipTitleText", 0xff000000u },
    { "audioStrip", 0x70add8e6u },
    { "midiStrip", 0x7090ee90u },
    { "midiNote", 0x70feff98u },
    { "recordingStrip", 0x70f080a0u },
    { "volumeControlBackground", 0xffd3d3d3u },
    { "dialogueBackground", 0xffa8b0a0u },
    { "filterBackground", 0xff80a888u },
    { "filterNameText", 0xff000000u },
    { "builtInFilterBackground", 0xff859980u },
    { "rackFilterColour", 0xff908bb8u },
    { "synthFilterBackground", 0xff809ca8u },
    { "vstFilterBackground", 0xff80a8a8u },
    { "vstWindowTitleBar", 0xffa1bfd0u },
    { "vstWindowTitleBarText", 0xff000000u },
    { "volPanFilterLine", 0xff000000u },
    { "volPanFilterLineOver", 0xffffffffu },
    { "selectedFilterOutline", 0xfff02020u },
    { "filterTreeText", 0xff000000u },
    { "filterTreeBackground", 0xffeef5f8u },
    { "selectedStripOutline", 0xffcc3333u },
    { "inputDeviceBackground", 0xcc94a880u },
    { "stripDragButton", 0xffffbcb1u },
    { "floatingVolumeBackground", 0xe0c0d0d0u },
    { "equaliserGraph", 0xff3040d0u },
    { "detailOutline", 0xffa9a9a9u },
    { "marquisSelection", 0x44ffffffu },
    { "sliderBar", 0x400000ffu },
    { "deleteButton", 0xfff6b4b4u },
    { "actionButton", 0xffc3d4c3u },
    { "yellowButton", 0xffe3e3c6u },
    { "blueButton", 0xffd0ccf0u },
    { "lightBlueButton", 0xffc0cfebu },
    { "playButtons", 0xffb8ccb0u },
    { "buttonText", 0xff000000u },
    { "bigLevelMeterBackground", 0xff000000u },
};

// The caller owns the returned tree. Text that does not parse is expected to give null, so callers
// assert on the result before using it.
std::unique_ptr<XmlElement> parse(const std::string& text)
{
    XmlParser parser(String(text.c_str()));
    return std::unique_ptr<XmlElement>(parser.getDocumentElement());
}

// Base for both groups of tests. It keeps one test's colours from reaching the next, since they
// live in globals and not in the fixture.
class ColourSchemeTest : public shelltest::ShellTest
{
protected:
    void SetUp() override
    {
        // Reading the flag here makes each test stop at once if the headless platform could not be
        // chosen, rather than open windows on a real display.
        ASSERT_TRUE(headlessChosen);
        restoreDefaultColours();
    }

    void TearDown() override
    {
        restoreDefaultColours();
        ShellTest::TearDown();
    }
};

//==============================================================================
TEST_F(ColourSchemeTest, SeventyTwoColoursWithTheirNamesAndDefaults)
{
    ASSERT_EQ(72, getNumSchemeColours());
    // Both sizes are asserted before the loop, so a shorter table ends the test instead of being
    // read past its end.
    ASSERT_EQ(72u, sizeof(expectedTable) / sizeof(expectedTable[0]));

    // The set holds addresses, not values. Many entries share a default such as opaque black, so
    // comparing values could not show that each index has its own object.
    std::set<const Colour*> distinct;
    for (int i = 0; i < 72; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(String(expectedTable[i].name), getSchemeColourName(i));
        EXPECT_EQ(expectedTable[i].defaultARGB, getSchemeColour(i)->getARGB());
        distinct.insert(getSchemeColour(i));
    }
    EXPECT_EQ(72u, distinct.size()) << "every entry is its own colour";

    EXPECT_EQ(&SchemeColours::mainBackground, getSchemeColour(0));
    EXPECT_EQ(&SchemeColours::actionButton, getSchemeColour(65));
    EXPECT_EQ(&SchemeColours::bigLevelMeterBackground, getSchemeColour(71));
}

TEST_F(ColourSchemeTest, IndexesOutOfRangeGiveNoNameAndMainBackground)
{
    EXPECT_TRUE(getSchemeColourName(72).isEmpty());
    EXPECT_TRUE(getSchemeColourName(-1).isEmpty());
    // An index on either side of the range still gives a usable pointer, here the one for index 0,
    // so a caller gets a real colour even though the name is empty.
    EXPECT_EQ(&SchemeColours::mainBackground, getSchemeColour(-1));
    EXPECT_EQ(&SchemeColours::mainBackground, getSchemeColour(72));
}

TEST_F(ColourSchemeTest, TheDefaultDocumentListsEveryColourInTableOrder)
{
    std::unique_ptr<XmlElement> doc(createColourSchemeXml());
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ(String("COLOURS"), doc->getTagName());
    EXPECT_EQ(0, doc->countAttributes());
    ASSERT_EQ(72, doc->countChildren());

    int i = 0;
    // The position counter moves together with the sibling pointer, so this checks the order of
    // the elements as well as their contents.
    for (auto* e = doc->getFirstChild(); e != nullptr; e = e->getNextSibling(), ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(String("COLOUR"), e->getTagName());
        ASSERT_EQ(2, e->countAttributes());
        EXPECT_EQ(String("name"), e->getFirstAttribute()->name);
        EXPECT_EQ(String(expectedTable[i].name), e->getAttribute("name"));
        // Widening to 64 bits from an unsigned value keeps it positive. As a signed 32-bit number,
        // 0xff88889f would be negative and would widen with its upper half filled with ones.
        EXPECT_EQ(String::toHex((int64) expectedTable[i].defaultARGB), e->getAttribute("colour"));
    }

    EXPECT_EQ(String("mainBackground"), doc->getFirstChild()->getAttribute("name"));
    EXPECT_EQ(String("ff88889f"), doc->getFirstChild()->getAttribute("colour"));
    EXPECT_EQ(String("1100008b"), doc->getChild(11)->getAttribute("colour"));
    EXPECT_TRUE(doc->toDocumentText(String(), false, false, "UTF-8")
                    .contains("<COLOUR name=\"mainBackground\" colour=\"ff88889f\"/>"));
}

TEST_F(ColourSchemeTest, ColourTextsReadAsTheRulesSay)
{
    struct Case
    {
        const char* element;
        uint32 expected;
    };
    // The value is read as hexadecimal, and six digits or fewer get full alpha: "ff" becomes
    // 0xff0000ff, and an empty or missing text becomes opaque black. Longer texts carry their own
    // alpha, and ten digits keep only the low 32 bits, so "9876543210" gives 0x76543210. Tag and
    // colour names match in any letter case but otherwise exactly, so a trailing space, the tag
    // COLOR or the attribute nom leaves the default 0xff88889f.
    const Case cases[] = {
        { "<COLOUR name=\"mainBackground\" colour=\"123456\"/>", 0xff123456u },
        { "<COLOUR name=\"mainBackground\" colour=\"7f123456\"/>", 0x7f123456u },
        { "<COLOUR name=\"mainBackground\" colour=\"1100008b\"/>", 0x1100008bu },
        { "<COLOUR name=\"mainBackground\" colour=\"ff\"/>", 0xff0000ffu },
        { "<COLOUR name=\"mainBackground\" colour=\"ABCDEF\"/>", 0xffabcdefu },
        { "<COLOUR name=\"mainBackground\" colour=\"0\"/>", 0xff000000u },
        { "<COLOUR name=\"mainBackground\" colour=\"\"/>", 0xff000000u },
        { "<COLOUR name=\"mainBackground\"/>", 0xff000000u },
        { "<COLOUR name=\"mainBackground\" colour=\"00123456\"/>", 0x00123456u },
        { "<COLOUR name=\"mainBackground\" colour=\"9876543210\"/>", 0x76543210u },
        { "<COLOUR name=\"MAINBACKGROUND\" colour=\"123456\"/>", 0xff123456u },
        { "<colour name=\"mainbackground\" colour=\"123456\"/>", 0xff123456u },
        { "<COLOUR name=\"mainBackground \" colour=\"123456\"/>", 0xff88889fu },
        { "<COLOR name=\"mainBackground\" colour=\"123456\"/>", 0xff88889fu },
        { "<COLOUR nom=\"mainBackground\" colour=\"123456\"/>", 0xff88889fu },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        // Without this, the cases that expect no change would see the colour set by the case
        // before them.
        restoreDefaultColours();
        auto doc = parse(std::string("<COLOURS>") + c.element + "</COLOURS>");
        ASSERT_NE(nullptr, doc);
        applyColourSchemeXml(doc.get());
        EXPECT_EQ(c.expected, SchemeColours::mainBackground.getARGB());
        EXPECT_EQ(0xff000000u, SchemeColours::tabAreaBackground.getARGB()) << "others untouched";
    }
}

TEST_F(ColourSchemeTest, TheFirstMatchingElementWinsAndAnyRootIsRead)
{
    // The OTHER element must be skipped for its tag, and the second cursor entry because the first
    // has already matched. The unknown name has no effect, and the waveform entry inside
    // playButtons is out of reach because the search does not go down a level.
    auto doc =
        parse("<SOMETHING>"
              "<OTHER name=\"cursor\" colour=\"ff0000\"/>"
              "<COLOUR name=\"cursor\" colour=\"00ff00\"/>"
              "<COLOUR name=\"CURSOR\" colour=\"0000ff\"/>"
              "<COLOUR name=\"notAColour\" colour=\"123456\"/>"
              "<COLOUR name=\"playButtons\" colour=\"80112233\"><COLOUR name=\"waveform\" colour=\"1\"/></COLOUR>"
              "</SOMETHING>");
    ASSERT_NE(nullptr, doc);
    applyColourSchemeXml(doc.get());
    EXPECT_EQ(0xff00ff00u, SchemeColours::cursor.getARGB());
    EXPECT_EQ(0x80112233u, SchemeColours::playButtons.getARGB());
    EXPECT_EQ(0xff00008bu, SchemeColours::waveform.getARGB()) << "only direct children count";

    // A null document is accepted and changes nothing, so a caller need not check for one first.
    const Colour before = SchemeColours::cursor;
    applyColourSchemeXml(nullptr);
    EXPECT_EQ(before, SchemeColours::cursor);

    // The single-colour reader works on any Colour object, not just those in the table. When the
    // name is not found it leaves the passed value as it was, so the caller's value serves as the
    // default.
    Colour single(0x12345678u);
    readSchemeColourFromXml(*doc, single, "nothingLikeThis");
    EXPECT_EQ(0x12345678u, single.getARGB());
    readSchemeColourFromXml(*doc, single, "Cursor");
    EXPECT_EQ(0xff00ff00u, single.getARGB());
}

TEST_F(ColourSchemeTest, RestoreDefaultsPutsEveryColourBack)
{
    // Gives every entry its own value, from 0x01020304 at index 0 to 0x4890d920 at index 71, so
    // that an entry the restore missed would show up below.
    for (int i = 0; i < getNumSchemeColours(); ++i)
        *getSchemeColour(i) = Colour((uint32) (0x01020304u * (uint32) (i + 1)));

    restoreDefaultColours();
    for (int i = 0; i < getNumSchemeColours(); ++i)
        EXPECT_EQ(expectedTable[i].defaultARGB, getSchemeColour(i)->getARGB()) << i;
}

// Six digits or fewer read as opaque, so a transparent colour written without
// leading zeros would come back opaque: those keep all eight digits.
TEST_F(ColourSchemeTest, TransparentColoursSurviveTheDocument)
{
    struct Case
    {
        uint32 argb;
        const char* text;
    };
    // 0x00123456 written as "123456" would come back as 0xff123456, so a colour with zero alpha is
    // padded to eight digits. 0x01000000 may lose its leading zero, because the seven digits left
    // are still more than six and the alpha of 01 is read back.
    const Case cases[] = {
        { 0x00123456u, "00123456" }, { 0x00000000u, "00000000" }, { 0x000000ffu, "000000ff" },
        { 0x01000000u, "1000000" },  { 0xff000000u, "ff000000" }, { 0x80abcdefu, "80abcdef" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        SchemeColours::marquisSelection = Colour(c.argb);
        std::unique_ptr<XmlElement> doc(createColourSchemeXml());
        // Child 62 is marquisSelection, following the table order.
        EXPECT_EQ(String(c.text), doc->getChild(62)->getAttribute("colour"));

        // Puts the default 0x44ffffff back first, so that the value checked next can only have
        // come from the document.
        restoreDefaultColours();
        applyColourSchemeXml(doc.get());
        EXPECT_EQ(c.argb, SchemeColours::marquisSelection.getARGB());
    }
}

//==============================================================================
TEST_F(ColourSchemeTest, WithoutAStoredSchemeLoadingKeepsTheDefaults)
{
    loadColourScheme();
    for (int i = 0; i < getNumSchemeColours(); ++i)
        EXPECT_EQ(expectedTable[i].defaultARGB, getSchemeColour(i)->getARGB()) << i;
    // Loading must not write a scheme of its own when there is none; a missing entry stays
    // missing.
    EXPECT_EQ(nullptr, UserSettings::getInstance()->findXml("colours"));
}

TEST_F(ColourSchemeTest, TheSchemeIsStoredInTheUserSettingsAndReadBackAtTheNextStart)
{
    // One opaque and one fully transparent colour are stored, so both ways of writing the alpha
    // pass through the settings.
    SchemeColours::filterBackground = Colour(0xff102030u);
    SchemeColours::sliderBar = Colour(0x00405060u);
    saveColourScheme();

    std::unique_ptr<XmlElement> stored(UserSettings::getInstance()->getXml("colours"));
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(String("COLOURS"), stored->getTagName());
    EXPECT_EQ(72, stored->countChildren());

    // Stands in for a restart. The settings are saved before they are dropped, and the colours go
    // back to their defaults, so the values read afterwards come from what was stored.
    UserSettings::getInstance()->save();
    dropSettings();
    restoreDefaultColours();

    loadColourScheme();
    EXPECT_EQ(0xff102030u, SchemeColours::filterBackground.getARGB());
    EXPECT_EQ(0x00405060u, SchemeColours::sliderBar.getARGB());
    EXPECT_EQ(0xff88889fu, SchemeColours::mainBackground.getARGB());
}

//==============================================================================
class ColourEditorTest : public ColourSchemeTest
{
protected:
    // Shares the fixture's pump, so that clicks, keys and timers all run on the same virtual
    // clock.
    testsupport::EventSynthesiser input { pump };
    // Answers the editor's file dialogues from a queue and records each request. The pointer is
    // shared with the installed backend, so a test can still queue answers and read requests while
    // the backend is in use.
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    // The backend that was installed before, kept so that TearDown can put it back.
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    void SetUp() override
    {
        ColourSchemeTest::SetUp();
        previousChooser = filechooser::setBackend(chooser);
    }

    void TearDown() override
    {
        // The editor closes first, while the scripted chooser is still installed. Closing writes
        // the scheme to the settings, so it also has to come before the base class tears those
        // down. Leftover keys are cleared so that they cannot answer an alert in a later test.
        closeEditor();
        filechooser::setBackend(previousChooser);
        AlertWindow::clearScriptedKeys();
        ColourSchemeTest::TearDown();
    }

    // Opens the editor and lets its pending messages run before returning it. The reference is
    // good only until the window closes, so tests that close it look it up again through
    // getOpenEditor().
    ColourEditor& openEditor()
    {
        showColourEditor();
        pump.dispatchPending();
        auto* editor = ColourEditor::getOpenEditor();
        EXPECT_NE(nullptr, editor);
        return *editor;
    }

    // The editor is expected to be the direct content of its dialogue window; with any other
    // parent this gives null.
    static DialogWindow* windowOf(ColourEditor& editor)
    {
        return dynamic_cast<DialogWindow*>(editor.getParentComponent());
    }

    void closeEditor()
    {
        // Does nothing when no editor is open, so TearDown can call it even after a test that
        // closed the window itself. The close goes through the real button, as a user's would.
        if (auto* editor = ColourEditor::getOpenEditor())
        {
            input.click(*windowOf(*editor)->getCloseButton(), 3, 3);
            pump.dispatchPending();
        }
    }

    void clickButton(StandardButton& b)
    {
        // Clicks the middle of the button and then runs the pending messages, so an action started
        // by the click has finished on return. Any file choice or alert answer it needs must be
        // queued before the call.
        input.click(b, b.getWidth() / 2, b.getHeight() / 2);
        pump.dispatchPending();
    }

    /** Virtual milliseconds until the condition holds (at most 2000). */
    int msUntil(const std::function<bool()>& condition)
    {
        // Time moves in steps of 10 ms, so the result is rounded up to the next multiple of ten. A
        // condition that already holds gives 0, and one that never holds gives 2000, which fails
        // the callers' upper limits.
        int ms = 0;
        while (!condition() && ms < 2000)
        {
            pump.advance(10);
            ms += 10;
        }
        return ms;
    }

    // Only builds the path inside the test's home. Tests that read or write there create the
    // directory first.
    std::string folder() const { return home.file("schemes"); }
};

TEST_F(ColourEditorTest, OpensOnceInItsWindowWithTheFirstRowSelected)
{
    ColourEditor& editor = openEditor();
    DialogWindow* window = windowOf(editor);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(String("Colour Editor"), window->getName());
    EXPECT_EQ(650, window->getWidth());
    EXPECT_EQ(400, window->getHeight());
    EXPECT_TRUE(window->isAlwaysOnTop());
    EXPECT_TRUE(window->isOnDesktop());

    // The address is compared as well, which tells an editor left in place from one that was
    // closed and replaced.
    showColourEditor();
    pump.dispatchPending();
    EXPECT_EQ(&editor, ColourEditor::getOpenEditor()) << "a second call does nothing";

    EXPECT_EQ(72, editor.getNumRows());
    EXPECT_EQ(0, editor.getList().getSelectedRow(0));
    EXPECT_EQ(0, editor.getCurrentIndex());
    EXPECT_TRUE(editor.getSelector().isVisible());
    EXPECT_EQ(SchemeColours::mainBackground, editor.getSelector().getCurrentColour());

    // the layout of a 650 x 400 window's content
    EXPECT_EQ(2, editor.getList().getX());
    // The list takes 45 percent of the content width, rounded to the nearest pixel. The checks
    // after it tie the buttons and selector to the list's edges and to each other, so they hold
    // whatever the window frame takes from the 650 by 400.
    EXPECT_EQ((int) std::lround(0.45 * editor.getWidth()), editor.getList().getWidth());
    EXPECT_EQ(editor.getList().getBottom() + 4, editor.getLoadButton().getY());
    EXPECT_EQ(editor.getLoadButton().getRight(), editor.getSaveButton().getX());
    EXPECT_EQ(editor.getSaveButton().getRight(), editor.getRestoreButton().getX());
    EXPECT_EQ(editor.getList().getRight() + 6, editor.getSelector().getX());

    closeEditor();
    EXPECT_EQ(nullptr, ColourEditor::getOpenEditor());
    showColourEditor();
    EXPECT_NE(nullptr, ColourEditor::getOpenEditor()) << "opens again once closed";
}

// A picture of the editor for a person to look at: the rows with their
// swatches, the selector showing the chosen row and the three buttons.
TEST_F(ColourEditorTest, WritesAPictureOfTheEditor)
{
    ColourEditor& editor = openEditor();
    editor.getList().selectRow(2, false, true);
    // Longer than the 300 ms delay of a colour change, so nothing is still pending when the
    // picture is taken.
    pump.advance(400);
    EXPECT_EQ(2, editor.getCurrentIndex());
    EXPECT_FALSE(testsupport::writeComponentToPng(*windowOf(editor), "colour_editor").empty());

    // Each row writes its colour's name beside a swatch of it; only the
    // chosen row is tinted blue.
    auto& window = *windowOf(editor);
    auto image = testsupport::paintComponent(window);
    ASSERT_NE(image, nullptr);
    for (int row = 0; row < 4; ++row)
    {
        SCOPED_TRACE(row);
        auto* rowComponent = editor.getList().getComponentForRowNumber(row);
        ASSERT_NE(rowComponent, nullptr);
        const auto r = testsupport::boundsWithin(*rowComponent, window);
        // The name starts 40 pixels into the row. The swatch lies to the left of it and is sampled
        // 19 pixels in, at half the row's height.
        const Rectangle text { r.getX() + 40, r.getY(), r.getWidth() - 40, r.getHeight() };
        EXPECT_GT(testsupport::textMatch(*image, ColourEditor::getDisplayName(getSchemeColourName(row)).toCString(),
                                         Font(12.0f, Font::plain), Colour(0xff000000u), text,
                                         Justification(Justification::centredLeft)),
                  0.9);
        const Colour swatch = image->getPixelAt(r.getX() + 19, r.getY() + r.getHeight() / 2);
        // A see-through colour would be mixed with what lies under it, so only an opaque one can
        // be compared exactly. The four rows used here are all opaque by default.
        if (getSchemeColour(row)->isOpaque())
        {
            EXPECT_EQ(swatch, *getSchemeColour(row));
        }
        // An 8 pixel wide strip near the right edge, kept one pixel away from the neighbouring
        // rows. The row counts as tinted only when blue exceeds red by more than 20 in every pixel
        // of it.
        const Rectangle blank { r.getRight() - 12, r.getY() + 1, 8, r.getHeight() - 2 };
        const bool tinted =
            testsupport::countPixelsWhere(*image, blank, [](Colour c) { return c.getBlue() > c.getRed() + 20; })
            == blank.getWidth() * blank.getHeight();
        EXPECT_EQ(tinted, row == 2) << testsupport::describeRegion(*image, blank);
    }
}

TEST_F(ColourEditorTest, RowsShowSpacedLowerCaseNames)
{
    EXPECT_EQ(String("vst window title bar text"), ColourEditor::getDisplayName("vstWindowTitleBarText"));
    EXPECT_EQ(String("main background"), ColourEditor::getDisplayName("mainBackground"));
    EXPECT_EQ(String("cursor"), ColourEditor::getDisplayName("cursor"));
    // Index 72 is past the end and has an empty name, which must stay empty when turned into
    // display text.
    EXPECT_EQ(String(), ColourEditor::getDisplayName(getSchemeColourName(72)));
}

TEST_F(ColourEditorTest, AChangeReachesTheSchemeThreeHundredMillisecondsLater)
{
    ColourEditor& editor = openEditor();

    // the user picks row 30 (cursor) in the list
    Component* row = editor.getList().getComponentForRowNumber(30);
    // A row may have no component while it is out of view. Selecting it brings it into view, and
    // the component is then asked for again.
    if (row == nullptr)
    {
        editor.getList().selectRow(30, false, true);
        row = editor.getList().getComponentForRowNumber(30);
    }
    ASSERT_NE(nullptr, row);
    input.click(*row, 50, 10);
    EXPECT_EQ(30, editor.getCurrentIndex());
    EXPECT_EQ(SchemeColours::cursor, editor.getSelector().getCurrentColour());
    pump.advance(400); // the re-load of the selector settles

    editor.getSelector().setCurrentColour(Colour(0xff336699u));
    pump.dispatchPending();
    // The selector already has the new colour, but the scheme must still hold the default until
    // the delay is over.
    EXPECT_EQ(0xff800080u, SchemeColours::cursor.getARGB());
    const int ms = msUntil([] { return SchemeColours::cursor.getARGB() == 0xff336699u; });
    // The lower limit shows that the change waits, and the upper one leaves two steps of 10 ms for
    // the timer.
    EXPECT_GE(ms, 300);
    EXPECT_LE(ms, 320);

    // each change restarts the wait
    editor.getSelector().setCurrentColour(Colour(0xff111111u));
    // After the two waits, 400 ms have passed since the first change but only 200 since the
    // second, so the old colour must still be there. About 100 ms remain, which the limit of 120
    // below allows for.
    pump.advance(200);
    editor.getSelector().setCurrentColour(Colour(0xff222222u));
    pump.advance(200);
    EXPECT_EQ(0xff336699u, SchemeColours::cursor.getARGB());
    EXPECT_LE(msUntil([] { return SchemeColours::cursor.getARGB() == 0xff222222u; }), 120);
    // The edits belong to the selected row; the row that was selected when the editor opened keeps
    // its colour.
    EXPECT_EQ(0xff88889fu, SchemeColours::mainBackground.getARGB());
}

// The channel boxes read hexadecimal as they show it: typed text goes
// through the selector's own text form, reaches the scheme and is stored.
TEST_F(ColourEditorTest, ChannelsTypedAsHexReachTheSchemeAndTheSettings)
{
    struct Case
    {
        int channel; // red, green, blue, alpha
        const char* typed;
        uint32 expected;
    };
    // The cases build on each other because the editor stays open. Starting from 0xff88889f, red
    // becomes ff and then a0, green becomes 99, and the last case leaves the alpha at ff, so their
    // order cannot be changed.
    const Case cases[] = {
        { 0, "FF", 0xffff889fu },
        { 0, "A0", 0xffa0889fu },
        { 1, "99", 0xffa0999fu },
        { 3, "1FF", 0xffa0999fu }, // clamped to FF, as the alpha already is
    };

    ColourEditor& editor = openEditor();
    pump.advance(400);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        auto* slider = editor.getSelector().getSlider(c.channel);
        Label* box = slider->getTextBox();
        input.click(*box, 5, 5);
        pump.advance(50);
        // The click on the box opens a text editor that takes the keyboard focus, and that is how
        // the test gets hold of it.
        auto* typing = dynamic_cast<TextEditor*>(Component::getFocusedComponent());
        ASSERT_NE(nullptr, typing);
        // Selects the old text so that the typed digits replace it instead of being added to it.
        typing->setHighlightedRegion(0, typing->getText().length());
        for (const char* p = c.typed; *p != 0; ++p)
            input.keyPress(*p);
        input.keyPress(KeyPress::returnKey);
        // The return key commits the text, and the 400 ms carry the change past the 300 ms delay
        // into the scheme.
        pump.advance(400);

        EXPECT_EQ(c.expected, editor.getSelector().getCurrentColour().getARGB());
        EXPECT_EQ(c.expected, SchemeColours::mainBackground.getARGB());
        // Bit positions of red, green, blue and alpha, indexed by channel number. For channel 1,
        // 0xffa0999f shifted right by 8 ends in 99, which is the text the box must show.
        const int shift[] = { 16, 8, 0, 24 };
        EXPECT_EQ(String::format("%02X", (unsigned) (c.expected >> shift[c.channel]) & 0xffu), box->getText());
    }

    closeEditor();
    std::unique_ptr<XmlElement> stored(UserSettings::getInstance()->getXml("colours"));
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(String("ffa0999f"), stored->getChild(0)->getAttribute("colour"));
}

TEST_F(ColourEditorTest, ClosingStoresAPendingChangeInTheSettings)
{
    ColourEditor& editor = openEditor();
    editor.getSelector().setCurrentColour(Colour(0xff445566u));
    // Only messages are handled here and no time is added, so the change is still waiting when the
    // window closes. Closing has to apply it first and then store the scheme.
    pump.dispatchPending();
    closeEditor();

    EXPECT_EQ(0xff445566u, SchemeColours::mainBackground.getARGB());
    std::unique_ptr<XmlElement> stored(UserSettings::getInstance()->getXml("colours"));
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(String("ff445566"), stored->getChild(0)->getAttribute("colour"));
}

TEST_F(ColourEditorTest, SavingAsTextFileWritesASchemeFile)
{
    ASSERT_TRUE(File(folder().c_str()).createDirectory());
    SchemeColours::deleteButton = Colour(0xfff00000u);
    ColourEditor& editor = openEditor();

    // The choice is queued first because the click does not return until the dialogue has been
    // answered. The name ends in .txt on purpose: the extension must be replaced, not added to.
    chooser->queueSave(folder(), "scheme.txt");
    clickButton(editor.getSaveButton());

    ASSERT_EQ(1u, chooser->getRequests().size());
    EXPECT_EQ("Select a colour scheme file to save..", chooser->getRequests()[0].title);
    EXPECT_EQ(filechooser::Mode::saveFile, chooser->getRequests()[0].mode);
    ASSERT_EQ(1u, chooser->getRequests()[0].patterns.size());
    EXPECT_EQ("*.brevalunescheme", chooser->getRequests()[0].patterns[0]);

    const File written((folder() + "/scheme.brevalunescheme").c_str());
    ASSERT_TRUE(written.existsAsFile());
    EXPECT_FALSE(File((folder() + "/scheme.txt").c_str()).exists());
    EXPECT_EQ(written, getLastPath("colourFile"));

    const std::string text = readFile((const char*) written.fullPath);
    EXPECT_EQ(0u, text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    auto doc = parse(text);
    ASSERT_NE(nullptr, doc);
    // The scheme has not changed since the click, so a fresh document made from it must match the
    // one in the file.
    std::unique_ptr<XmlElement> current(createColourSchemeXml());
    EXPECT_TRUE(doc->isSameAs(current.get(), false));
    EXPECT_EQ(String("fff00000"), doc->getChild(64)->getAttribute("colour"));

    // the next dialogue starts from that file
    chooser->queueCancel();
    clickButton(editor.getSaveButton());
    ASSERT_EQ(2u, chooser->getRequests().size());
    EXPECT_NE(std::string::npos, chooser->getRequests()[1].startLocation.find("schemes"));
}

TEST_F(ColourEditorTest, AFailedWriteIsReported)
{
    ColourEditor& editor = openEditor();
    // The folder does not exist, so the file cannot be created there.
    chooser->queueSave(home.file("no/such/folder"), "scheme");
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    clickButton(editor.getSaveButton());
    // The queued key is used up only when an alert takes it, so an empty queue shows that the
    // warning appeared.
    EXPECT_EQ(0, AlertWindow::getNumScriptedKeys()) << "the warning box was shown";
    EXPECT_FALSE(File(home.file("no/such/folder/scheme.brevalunescheme").c_str()).exists());
}

TEST_F(ColourEditorTest, LoadingAFileAppliesItAndABadFileChangesNothing)
{
    ASSERT_TRUE(File(folder().c_str()).createDirectory());
    // Names two colours only. The six-digit one becomes opaque, 0xff123456, and the eight-digit
    // one keeps its alpha of 7f.
    writeFile(folder() + "/good.brevalunescheme", "<COLOURS><COLOUR name=\"mainBackground\" colour=\"123456\"/>"
                                                  "<COLOUR name=\"playButtons\" colour=\"7f654321\"/></COLOURS>");
    // The document breaks off inside an element. Had the part before the break been applied,
    // mainBackground would have turned black.
    writeFile(folder() + "/bad.brevalunescheme", "<COLOURS><COLOUR name=\"mainBackground\" colour=\"0\"");

    ColourEditor& editor = openEditor();

    chooser->queuePath(folder() + "/good.brevalunescheme");
    clickButton(editor.getLoadButton());
    ASSERT_EQ(1u, chooser->getRequests().size());
    EXPECT_EQ("Select a colour scheme file to load..", chooser->getRequests()[0].title);
    EXPECT_EQ(filechooser::Mode::openFile, chooser->getRequests()[0].mode);
    EXPECT_EQ(0xff123456u, SchemeColours::mainBackground.getARGB());
    EXPECT_EQ(0x7f654321u, SchemeColours::playButtons.getARGB());
    EXPECT_EQ(SchemeColours::mainBackground, editor.getSelector().getCurrentColour())
        << "the selector shows the loaded value";

    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    chooser->queuePath(folder() + "/bad.brevalunescheme");
    clickButton(editor.getLoadButton());
    EXPECT_EQ(0, AlertWindow::getNumScriptedKeys()) << "the warning box was shown";
    EXPECT_EQ(0xff123456u, SchemeColours::mainBackground.getARGB());

    // Cancelling needs no queued key, since no alert is expected, and it leaves the loaded colours
    // in place.
    chooser->queueCancel();
    clickButton(editor.getLoadButton());
    EXPECT_EQ(0xff123456u, SchemeColours::mainBackground.getARGB());

    // loaded colours reach the settings only when the editor closes
    EXPECT_EQ(nullptr, UserSettings::getInstance()->findXml("colours"));
    closeEditor();
    std::unique_ptr<XmlElement> stored(UserSettings::getInstance()->getXml("colours"));
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(String("ff123456"), stored->getChild(0)->getAttribute("colour"));
}

TEST_F(ColourEditorTest, RestoreDefaultsThenClosingStoresTheDefaultScheme)
{
    // The settings hold a changed scheme before the editor opens, so the defaults found there at
    // the end must have been written on closing.
    SchemeColours::mainBackground = Colour(0xff010101u);
    SchemeColours::buttonText = Colour(0xff020202u);
    saveColourScheme();
    ColourEditor& editor = openEditor();

    // The escape key answers no. The key is used up, which shows that the question was asked, and
    // the colours stay as they were.
    AlertWindow::queueScriptedKey(KeyPress::escapeKey); // cancel
    clickButton(editor.getRestoreButton());
    EXPECT_EQ(0, AlertWindow::getNumScriptedKeys());
    EXPECT_EQ(0xff010101u, SchemeColours::mainBackground.getARGB());

    AlertWindow::queueScriptedKey(KeyPress::returnKey); // "restore defaults"
    clickButton(editor.getRestoreButton());
    EXPECT_EQ(0, AlertWindow::getNumScriptedKeys());
    EXPECT_EQ(0xff88889fu, SchemeColours::mainBackground.getARGB());
    EXPECT_EQ(0xff000000u, SchemeColours::buttonText.getARGB());
    EXPECT_EQ(SchemeColours::mainBackground, editor.getSelector().getCurrentColour());

    closeEditor();
    std::unique_ptr<XmlElement> stored(UserSettings::getInstance()->getXml("colours"));
    ASSERT_NE(nullptr, stored);
    // The scheme is back at its defaults by now, so a document made from it serves as the default
    // one for comparison.
    std::unique_ptr<XmlElement> defaults(createColourSchemeXml());
    EXPECT_TRUE(stored->isSameAs(defaults.get(), false));
    EXPECT_EQ(String("ff88889f"), stored->getChild(0)->getAttribute("colour"));
}

// The question runs the message loop; the editor's window may be closed from
// there before the answer comes, and nothing of the editor is touched after.
TEST_F(ColourEditorTest, TheEditorClosedWhileItsQuestionIsUpIsLeftAlone)
{
    SchemeColours::mainBackground = Colour(0xff010101u);
    ColourEditor& editor = openEditor();

    bool closedDuringTheQuestion = false;
    // The probe gives false until a message loop is running for the question, and only then closes
    // the editor. Closing any earlier would miss the moment being tested.
    testsupport::Probe closer([&closedDuringTheQuestion] {
        if (ModalComponentStack::getNumRunningLoops() == 0)
            return false;
        closeColourEditor();
        closedDuringTheQuestion = true;
        return true;
    });
    closer.start();
    AlertWindow::queueScriptedKey(KeyPress::returnKey); // "restore defaults", answered after the close
    // Calls the handler directly with the button's text. The editor is gone when this returns, so
    // the reference must not be used below, and the checks go through the static lookup and the
    // global colours.
    editor.actionCallback("restore default scheme...");

    EXPECT_TRUE(closedDuringTheQuestion);
    EXPECT_EQ(nullptr, ColourEditor::getOpenEditor());
    // The answer was still yes, and restoring changes only the global colours, so it goes ahead
    // without the editor.
    EXPECT_EQ(0xff88889fu, SchemeColours::mainBackground.getARGB());
}

} // namespace
