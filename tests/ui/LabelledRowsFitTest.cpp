// Every labelled row, in the properties area, the settings pages and the
// dialogue boxes, leaves its editor room beside its label in a tall window
// as in a small one; every control there takes a click at its centre; and
// every text row draws its text once. Each screen and box writes its picture
// at both sizes for a person to look at.

#include "tests/misc/AppTestFixture.h"

#include "filters/EqualiserFilter.h"
#include "midi/MidiClip.h"
#include "midi/MidiListEditor.h"
#include "wave/WaveInputDevice.h"
#include "wave/WaveOutputDevice.h"
#include "misc/UserSettings.h"
#include "model/AutomationOptionsBox.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/Project.h"
#include "model/ExportDialogue.h"
#include "model/TempoSequence.h"
#include "model/Track.h"
#include "playback/ClickDialogue.h"
#include "playback/DeviceManager.h"
#include "playback/RecordSyncDialogue.h"
#include "playback/RenderDialogue.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/TestProjects.h"
#include "tests/support/WaveEditFixtures.h"
#include "ui/DetailComponentHolder.h"
#include "ui/GrooveTemplateEditor.h"
#include "library/gui/Button.h"
#include "library/gui/ComboBox.h"
#include "library/gui/Slider.h"
#include "library/gui/TextEditor.h"
#include "ui/PropertyComponent.h"
#include "ui/PropertyPanel.h"
#include "ui/PropertyRows.h"
#include "ui/SettingsPanel.h"
#include "wave/AudioFileOperationDialogue.h"

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
// Lays out the screens and dialogue boxes at two window sizes and runs one set of checks over the
// component tree of each. The checkers walk down from a root, return a string of faults that stays
// empty when nothing is wrong, and add what they looked at to a counter passed by reference, so a
// caller can tell a pass from a walk that found nothing. look() paints a root, writes the picture
// and runs the four checkers. The tests select objects, show pages or build boxes, let pending
// messages run so the layout settles, and then call look().
struct WindowSize
{
    int width, height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

/** What is wrong with the labelled rows under root, or "": each editor lies
    inside its row and inside root, and keeps at least half the row or 60
    pixels. Counts the rows looked at. */
std::string checkEditorsFit(const Component& root, int& numRows)
{
    std::string faults;
    std::function<void(const Component&)> visit = [&](const Component& c) {
        // Rows without an editor, or with a label proportion of -10 or less, are passed over and
        // not counted. Their children are still visited below.
        auto* row = dynamic_cast<const LabeledPropertyComponent*>(&c);
        if (row != nullptr && row->getEditor() != nullptr && row->getLabelProportion() > -10.0f)
        {
            ++numRows;
            const auto* editor = row->getEditor();
            const auto inRoot = testsupport::boundsWithin(*editor, root);
            // The editor's own position is compared with the row's width, while inRoot is in
            // root's coordinates. Both are needed: an editor can sit well inside its row while the
            // row itself hangs out of the window.
            const bool inside = editor->getX() >= 0 && editor->getRight() <= row->getWidth() && inRoot.getX() >= 0
                                && inRoot.getRight() <= root.getWidth() && inRoot.getBottom() <= root.getHeight();
            // The smaller of the two limits applies: a row 100 wide needs an editor of 50, a row
            // 400 wide needs only 60.
            const int needed = std::min(60, row->getWidth() / 2);
            if (!inside || editor->getWidth() < needed)
                faults += "\"" + std::string(row->getName().toCString()) + "\": editor "
                          + std::to_string(editor->getX()) + "+" + std::to_string(editor->getWidth()) + " in a row "
                          + std::to_string(row->getWidth()) + " wide; ";
        }
        // A hidden child is skipped with everything below it. The root itself is visited whether
        // it is visible or not.
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            if (c.getChildComponent(i)->isVisible())
                visit(*c.getChildComponent(i));
    };
    visit(root);
    return faults;
}

/** A component a user clicks: a property row or a widget inside one. */
bool isControl(const Component& c)
{
    // A cast of a pointer gives null for the wrong type, so this is a plain type test. A row and
    // the widget inside it both pass, so each is hit-tested on its own.
    return dynamic_cast<const PropertyComponent*>(&c) != nullptr || dynamic_cast<const Button*>(&c) != nullptr
           || dynamic_cast<const ComboBox*>(&c) != nullptr || dynamic_cast<const Slider*>(&c) != nullptr
           || dynamic_cast<const TextEditor*>(&c) != nullptr;
}

std::string describe(const Component& c)
{
    // A component without a name is told by its nearest named ancestor: an unnamed button in a row
    // called "enabled" becomes "in enabled". The loop ends as soon as a name is found.
    std::string name = c.getName().toCString();
    for (auto* p = c.getParentComponent(); name.empty() && p != nullptr; p = p->getParentComponent())
        if (p->getName().isNotEmpty())
            name = std::string("in ") + p->getName().toCString();
    return "\"" + name + "\"";
}

/** The controls under root, shown and with their centre inside every
    ancestor, that are not what a click at their centre reaches (the
    component found there must be the control or one of its own children). */
std::string checkControlsTakeTheirClicks(Component& root, int& numControls)
{
    // The hit test starts from the outermost component, so something outside root that lies over a
    // control is found as well.
    Component* top = root.getRootComponent();
    std::string faults;
    std::function<void(Component&)> visit = [&](Component& c) {
        // Returning here drops the whole subtree, so a control that is itself visible but sits in
        // a hidden parent is not tested.
        if (!c.isVisible())
            return;
        if (&c != &root && isControl(c))
        {
            // The centre is worked out in the coordinates of top, because getComponentAt() is
            // asked there. A control at x 10 with width 25 gives 10 + 12 = 22.
            const auto b = testsupport::boundsWithin(c, *top);
            const int cx = b.getX() + b.getWidth() / 2, cy = b.getY() + b.getHeight() / 2;
            // A control with no area has no point to click, so it is left out of the count and not
            // reported as a fault.
            bool inside = c.getWidth() > 0 && c.getHeight() > 0;
            // Climbs until an ancestor does not contain the centre. A control scrolled out of view
            // or cut off by a parent is thereby skipped, since a user could not click it there
            // either.
            for (Component* a = c.getParentComponent(); inside && a != nullptr; a = a->getParentComponent())
            {
                // In its own coordinates top starts at 0, 0, so its rectangle is built from its
                // size alone.
                const auto ab =
                    a == top ? Rectangle(0, 0, a->getWidth(), a->getHeight()) : testsupport::boundsWithin(*a, *top);
                inside = ab.contains(cx, cy);
            }
            if (inside)
            {
                ++numControls;
                // The centre of a row often falls on the editor it holds, which is why a hit on a
                // child of the control passes. A sibling or an overlapping component found there
                // is a fault, and the message names it.
                Component* hit = top->getComponentAt(cx, cy);
                if (hit != &c && !c.isParentOf(hit))
                    faults += describe(c) + " under " + (hit != nullptr ? describe(*hit) : "nothing") + "; ";
            }
        }
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            visit(*c.getChildComponent(i));
    };
    visit(root);
    return faults;
}

/** The labelled text rows under root that show their own name as their
    value: the text would be drawn twice, squeezed beside itself. */
std::string checkTextRowsDrawnOnce(const Component& root, int& numRows)
{
    std::string faults;
    std::function<void(const Component&)> visit = [&](const Component& c) {
        if (auto* row = dynamic_cast<const TextPropertyComponent*>(&c))
        {
            ++numRows;
            // Only a row that gives width to a label can show its text twice. A row with no label
            // width may use its name as its text.
            if (row->getLabelWidth() > 0 && row->getTextComp() != nullptr
                && row->getTextComp()->getText() == row->getName())
                faults += "\"" + std::string(row->getName().toCString()) + "\"; ";
        }
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            if (c.getChildComponent(i)->isVisible())
                visit(*c.getChildComponent(i));
    };
    visit(root);
    return faults;
}

/** The text rows under root, laid out over several lines, whose text runs
    into the right edge of their text box in root's picture: a line wider
    than the box loses the end of its last word there. */
std::string checkTextRowsShowWholeLines(const Component& root, const Image& picture, int& numRows)
{
    // The mean of the three colour parts, scaled to 0 to 1: white gives 765 / 765 = 1 and black
    // gives 0. The cast makes the whole sum a float, so nothing is lost to integer division.
    const auto lightness = [](Colour c) { return ((float) c.getRed() + c.getGreen() + c.getBlue()) / (3.0f * 255); };
    std::string faults;
    std::function<void(const Component&)> visit = [&](const Component& c) {
        // Looks at the text component itself and not its row, and only where it is laid out over
        // several lines at its present size and has some text.
        auto* text = dynamic_cast<const TextComp*>(&c);
        if (text != nullptr && text->isMultiLineAtCurrentSize() && text->getText().isNotEmpty())
        {
            ++numRows;
            // the text box ends 2 pixels inside the right edge: its last column
            // next to the first column outside it, row by row
            const auto b = testsupport::boundsWithin(*text, root);
            // For a text component at x 100 and 200 wide, the columns run from 100 to 299. The
            // last column of the box is then 297, and 298 is the first one outside it.
            const int last = b.getX() + b.getWidth() - 3;
            int inked = 0;
            // Starts 2 pixels down, and stops at the bottom of the picture so that no pixel below
            // it is read when the component reaches further. A step in lightness of more than 0.25
            // between the two columns counts as ink.
            for (int y = b.getY() + 2; y < b.getY() + b.getHeight() && y < picture.getHeight(); ++y)
                if (std::abs(lightness(picture.getPixelAt(last, y)) - lightness(picture.getPixelAt(last + 1, y)))
                    > 0.25f)
                    ++inked;
            if (inked > 0)
                faults += "\"" + std::string(text->getParentComponent()->getName().toCString())
                          + "\": " + std::to_string(inked) + " rows inked at the edge; ";
        }
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            if (c.getChildComponent(i)->isVisible())
                visit(*c.getChildComponent(i));
    };
    visit(root);
    return faults;
}

/** The application with an edit of a wave clip, a MIDI clip and one of each
    built-in filter, open on the edit screen. */
class LabelledRowsFit : public shelltest::AppTest, public ::testing::WithParamInterface<WindowSize>
{
protected:
    // The same id goes to the test project and into the text of the edit, so the two must be kept
    // equal.
    static constexpr int projectId = 0x6b;
    ProjectPtr project;
    MediaObjectPtr editItem, waveItem;
    std::string wavePath;
    // Borrowed from the main window, which closes it in TearDown(). It stays null until SetUp()
    // has opened the edit.
    Edit* edit = nullptr;

    void SetUp() override
    {
        AppTest::SetUp();
        // The screen size and the fresh settings have to be in place before start() brings the
        // application up.
        setScreen(GetParam().width, GetParam().height);
        UserSettings::resetInstanceForTesting();
        project = testsupport::makeTestProject(projectId, "rows");
        const std::string folder = home.file("sources");
        ASSERT_TRUE(File(folder.c_str()).createDirectory());
        const auto files = testsupport::writeQuietWavFiles(folder, 1, 2.0);
        wavePath = files.paths[0];
        ASSERT_FALSE(wavePath.empty());
        waveItem = testsupport::addTestItem(*project, 1, "wave", "quiet", wavePath.c_str());

        std::string filters;
        for (const char* type : { "volume", "level", "4bandEq", "reverb", "delay", "chorus", "phaser", "compressor",
                                  "pitchShifter", "lowpass", "sampler", "patchbay" })
            filters += std::string("<FILTER type=\"") + type + "\"/>";
        // find() gives the first closing tag, so the filters land at the end of the first track,
        // which the tests read as track 0. The tune track goes in before the end of the edit and
        // is read as track 1. If a tag were absent, insert() would throw.
        std::string text = testsupport::makeWaveEditText(1, 2.0, projectId, 1);
        text.insert(text.find("</TRACK>"), filters);
        text.insert(text.find("</EDIT>"),
                    "<TRACK name=\"tune\"><CLIP type=\"midi\" name=\"tune\" start=\"0\" length=\"2\"/></TRACK>");
        const File editFile(home.file("Song.bvxedit").c_str());
        ASSERT_TRUE(editFile.replaceWithText(text.c_str()));
        editItem = testsupport::addTestItem(*project, 0x100, "edit", "Song", editFile.fullPath);

        start();
        ASSERT_NE(mainWindow, nullptr);
        editItem->openForEditing();
        edit = mainWindow->getCurrentEdit();
        ASSERT_NE(edit, nullptr);
        ASSERT_GE(edit->getNumTracks(), 2);
        // The window is sized only once the edit is open, and the pending messages are run so that
        // the tests begin with a finished layout.
        mainWindow->setBounds(0, 0, GetParam().width, GetParam().height);
        pump.dispatchPending();
    }

    void TearDown() override
    {
        // A failed ASSERT in SetUp() skips the test but still runs this method, so the application
        // or its window may not exist here.
        if (app != nullptr && mainWindow != nullptr)
        {
            // The selection is dropped while the selected objects still exist, before the edit
            // that holds them is closed.
            mainWindow->deselectAll();
            mainWindow->closeEdit(true, false);
        }
        AppTest::TearDown();
        // The items and the project are let go after the application has been torn down, the items
        // before the project.
        waveItem = nullptr;
        editItem = nullptr;
        project = nullptr;
    }

    /** Writes the picture and checks the rows under root. */
    void look(Component& root, const std::string& what, int& numRows)
    {
        const WindowSize& size = GetParam();
        SCOPED_TRACE(what);
        const auto picture = testsupport::paintComponent(root);
        // This ASSERT leaves look() only; the calling test goes on with its next screen.
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(testsupport::writeImageToPng(*picture, "rows_" + what + "_" + size.name()).empty());
        // Counted per screen and added to the caller's total, because a single screen may have no
        // labelled rows. The tests ask for a minimum over all their screens together.
        int rows = 0;
        EXPECT_EQ(checkEditorsFit(root, rows), "");
        numRows += rows;
        int controls = 0;
        EXPECT_EQ(checkControlsTakeTheirClicks(root, controls), "");
        // Unlike the rows, controls are required on every screen. A walk that found none would
        // otherwise pass without having tested anything.
        EXPECT_GT(controls, 0);
        // Takes the counts of both text checks. No minimum is asked of it, so a screen without
        // text rows passes.
        int textRows = 0;
        EXPECT_EQ(checkTextRowsDrawnOnce(root, textRows), "");
        EXPECT_EQ(checkTextRowsShowWholeLines(root, *picture, textRows), "");
    }
};
} // namespace

TEST_P(LabelledRowsFit, InThePropertiesAreaOfEveryKindOfObject)
{
    {
        // Pairs a name for the picture with the object to select. A null object is caught in the
        // loop by an ASSERT that prints this name.
        std::vector<std::pair<std::string, Selectable*>> selections;
        auto* first = edit->getTrack(0);
        selections.push_back({ "track", first });
        selections.push_back({ "wave_clip", first->getClip(0) });
        selections.push_back({ "midi_clip", edit->getTrack(1)->getClip(0) });
        Array<AudioFilter*> filters;
        first->getAllFilters(filters);
        for (auto* f : filters)
            selections.push_back({ std::string("filter_") + f->getSelectableDescription().toCString(), f });
        selections.push_back({ "master_volume", edit->getMasterVolume() });
        selections.push_back({ "tempo", edit->getTempoSequence().getTempo(0) });
        auto* devices = DeviceManager::getInstance();
        selections.push_back({ "wave_output", devices->getWaveOutput(0) });
        selections.push_back({ "wave_input", devices->getWaveInput(0) });

        int numRows = 0;
        for (auto& [what, object] : selections)
        {
            ASSERT_NE(object, nullptr) << what;
            // Each object is selected alone, and the pending messages are run before the area is
            // looked at, so that the rows examined belong to this object and not to the one
            // before.
            mainWindow->deselectAll();
            mainWindow->select(object, false);
            pump.dispatchPending();
            auto* area = mainWindow->getDetailComponentHolder();
            ASSERT_NE(area, nullptr);
            std::string name = what;
            // The name becomes part of a file name, so a blank or a hyphen turns into an
            // underscore: "a-b c" gives "a_b_c". The cast is needed because isalnum() is undefined
            // for negative values.
            for (auto& ch : name)
                if (!std::isalnum((unsigned char) ch))
                    ch = '_';
            look(*area, name, numRows);
        }
        // The total over all the selections, which guards against a run that passes because no
        // rows were found.
        EXPECT_GE(numRows, 20);
        mainWindow->deselectAll();

        // the projects screen's properties of the edit's item and of its project
        mainWindow->showProjectsScreen();
        // The temporary vector lives until the loop ends, so the references bound to its pairs
        // stay valid.
        for (auto& [what, object] : std::vector<std::pair<std::string, Selectable*>> { { "edit_item", editItem.get() },
                                                                                       { "project", project.get() } })
        {
            mainWindow->deselectAll();
            mainWindow->select(object, false);
            pump.dispatchPending();
            look(*mainWindow->getDetailComponentHolder(), what, numRows);
        }
        mainWindow->deselectAll();
    }
}

TEST_P(LabelledRowsFit, TheEqualisersEnabledButtonTakesAClickAtItsCentre)
{
    Array<AudioFilter*> filters;
    edit->getTrack(0)->getAllFilters(filters);
    AudioFilter* eq = nullptr;
    for (auto* f : filters)
        if (dynamic_cast<EqualiserFilter*>(f) != nullptr)
            eq = f;
    ASSERT_NE(eq, nullptr);
    // The filter must start enabled, or the click below would switch it on and the final checks
    // would say nothing.
    ASSERT_TRUE(eq->isEnabled());
    mainWindow->deselectAll();
    mainWindow->select(eq, false);
    pump.dispatchPending();

    // Searches depth first and returns the first match that is showing on screen. The result type
    // is spelled out because the return statements have different types, and the function object
    // lets the lambda call itself.
    std::function<Component*(Component&)> findEnabled = [&](Component& c) -> Component* {
        if (dynamic_cast<PropertyComponent*>(&c) != nullptr && c.getName() == "enabled" && c.isShowing())
            return &c;
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            if (auto* found = findEnabled(*c.getChildComponent(i)))
                return found;
        return nullptr;
    };
    Component* button = findEnabled(*mainWindow->getDetailComponentHolder());
    ASSERT_NE(button, nullptr);
    // The point is relative to the button itself, so half its width and height is its centre.
    input.click(*button, button->getWidth() / 2, button->getHeight() / 2);
    pump.dispatchPending();
    // Checks both the state of the filter and the text its property reports, which the click must
    // change together.
    EXPECT_FALSE(eq->isEnabled());
    EXPECT_EQ(eq->getPropertyValue("enabled"), String("0"));
    mainWindow->deselectAll();
}

TEST_P(LabelledRowsFit, OnTheSettingsPages)
{
    {
        mainWindow->showSettingsScreen();
        int numRows = 0;
        for (const char* category : { SettingsPanel::devicesCategory, SettingsPanel::miscCategory })
        {
            mainWindow->getSettingsPanel()->showCategory(category);
            pump.dispatchPending();
            // Only the first letter of the category is looked at: an 'a' gives "settings_devices"
            // and anything else "settings_misc".
            look(*mainWindow->getSettingsPanel(), std::string("settings_") + (category[0] == 'a' ? "devices" : "misc"),
                 numRows);
        }
        EXPECT_GE(numRows, 3);
        mainWindow->showEditScreen();
    }
}

TEST_P(LabelledRowsFit, InEveryDialogueBox)
{
    struct Box
    {
        const char* name;
        // A factory and not a finished box, so each box is built only when its turn comes in the
        // loop and is destroyed before the next one is made.
        std::function<std::unique_ptr<StandardDialogueBox>()> make;
        int width, height;
    };
    const std::vector<Box> boxes = {
        { "render_audio_rms",
          [] {
              // The property is set before the loop calls createPropertyPanel(), so the panel is
              // built with it already on.
              auto box = std::make_unique<RenderDialogue>(false);
              box->setPropertyValue("adjust level based on RMS", "1");
              return std::unique_ptr<StandardDialogueBox>(std::move(box));
          },
          600, 260 },
        { "render_midi", [] { return std::make_unique<RenderDialogue>(true); }, 600, 260 },
        { "export_item", [this] { return std::make_unique<ExportDialogue>(editItem, project, false); }, 600, 260 },
        { "export_project", [this] { return std::make_unique<ExportDialogue>(MediaObjectPtr(), project, true); }, 600,
          260 },
        { "automation_options", [] { return std::make_unique<AutomationOptionsBox>(); }, 500, 220 },
        { "click_track", [] { return std::make_unique<ClickDialogue>(); }, 500, 244 },
        { "groove_templates", [] { return std::make_unique<GrooveTemplateEditor>(); }, 650, 450 },
        { "midi_list",
          [this] {
              return std::make_unique<MidiListEditorBox>(dynamic_cast<MidiClip*>(edit->getTrack(1)->getClip(0)));
          },
          800, 600 },
        { "record_sync",
          [] { return std::make_unique<RecordSyncDialogue>(DeviceManager::getInstance()->getWaveInput(0)); }, 560,
          300 },
        { "audio_file_operation",
          [this] { return std::make_unique<AudioFileOperationDialogue>(File(wavePath.c_str())); }, 400, 268 },
    };

    {
        int numRows = 0;
        for (const auto& b : boxes)
        {
            auto box = b.make();
            // The panel is made first, then the box is sized and shown, and the messages are run
            // last, so that look() sees the rows laid out at the size given in the table.
            box->createPropertyPanel();
            box->setBounds(50, 50, b.width, b.height);
            box->setVisible(true);
            pump.dispatchPending();
            look(*box, std::string("box_") + b.name, numRows);
        }
        EXPECT_GE(numRows, 10);
    }
}

// Runs each of the four tests once per size, eight runs in all. The size forms the end of the test
// name, as in "OnTheSettingsPages/1024x768", so the sizes listed here must differ.
INSTANTIATE_TEST_SUITE_P(TallAndSmallWindows, LabelledRowsFit,
                         ::testing::Values(WindowSize { 1600, 1000 }, WindowSize { 1024, 768 }),
                         [](const ::testing::TestParamInfo<WindowSize>& info) { return info.param.name(); });
