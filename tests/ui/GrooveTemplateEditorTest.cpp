/*
 * Drives the groove template editor the way a user would and checks the result in the template
 * manager, in the controls and in files. Alerts, dialogue boxes and file choosers are scripted: a
 * test queues the answers first and then triggers an action by passing the button's text to
 * setPropertyValue, which runs the action and uses up the answers before it returns. The manager
 * and the user settings are shared by the whole process, so the fixture discards both around each
 * test. Changes made through the drop-downs reach the manager only by a posted notice, so the
 * message pump has to run before those results are read.
 */
#include "library/core/File.h"
#include "library/core/XmlElement.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/ComboBox.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ViewportContainer.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "model/GrooveTemplateManager.h"
#include "platform/filechooser/FileChooserService.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/FileSizeLimit.h"
#include "library/graphics/Colours.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/GrooveTemplateEditor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

using namespace VOKA;

namespace
{
// Builds the field list for a scripted alert: the field's name, then the text typed into it, as
// two neighbouring entries. The order matters, and "nm" has to match the name the editor gives its
// text field.
StringArray field(const char* text)
{
    StringArray a;
    a.add("nm");
    a.add(text);
    return a;
}

struct GrooveEditorFixture : public ::testing::Test
{
    // Declared first, so the temporary home exists before the other members and is removed after
    // them.
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    std::shared_ptr<filechooser::ScriptedFileChooser> chooser = std::make_shared<filechooser::ScriptedFileChooser>();
    // Holds the backend that was in place before the test, so the destructor can put it back.
    std::shared_ptr<filechooser::FileChooserBackend> previousChooser;

    GrooveEditorFixture()
    {
        // Both singletons are thrown away so that their next use builds them anew inside the
        // temporary home; templates from an earlier test would upset the counts and the unique
        // names.
        UserSettings::resetInstanceForTesting();
        delete GrooveTemplateManager::getInstance();
        previousChooser = filechooser::setBackend(chooser);
        AlertWindow::clearScriptedAlertsShown();
    }

    ~GrooveEditorFixture() override
    {
        // This runs even when a fatal assertion ends a test early. Answers left unused are
        // cleared, or they would be taken by the first alert or dialogue of a later test.
        filechooser::setBackend(previousChooser);
        AlertWindow::clearScriptedKeys();
        AlertWindow::clearScriptedAlertsShown();
        StandardDialogueBox::clearScriptedKeys();
        // The manager goes before the settings, as it keeps its templates there.
        delete GrooveTemplateManager::getInstance();
        UserSettings::resetInstanceForTesting();
    }

    static GrooveTemplateManager& manager() { return *GrooveTemplateManager::getInstance(); }

    static void removeAllTemplates()
    {
        // The templates behind a deleted one move up, so deleting index 0 until none is left
        // reaches them all.
        while (manager().getNumTemplates() > 0)
            manager().deleteTemplate(0);
    }

    /** The manager holding only this template. */
    static void onlyTemplate(const GrooveTemplate& t)
    {
        removeAllTemplates();
        // Index -1 appends a new template instead of replacing one.
        manager().setTemplate(-1, t);
    }

    static GrooveTemplate sixteenWithShifts()
    {
        GrooveTemplate t;
        t.setName("swing sixteenths");
        // The values are picked for the tests below: repeats of 0, 0.3 and 0.66, two negative
        // shifts, and a last slot at 1.0, the most an imported shift may have. Slot 15 also serves
        // as the marker for what happens to shifts beyond a shortened pattern.
        const float shifts[] = { 0.0f, 0.66f, 0.0f, 0.3f, 0.0f, 0.66f, -0.05f, 0.3f,
                                 0.0f, 0.66f, 0.0f, 0.3f, 0.0f, 0.5f,  -0.2f,  1.0f };
        for (int i = 0; i < 16; ++i)
            t.setShift(i, shifts[i]);
        return t;
    }

    // Collects the level controls in child order, which is slot order. Call it again after the
    // pattern length or the row changes, since the set of controls changes with them.
    static Array<GrooveLevelAdjuster*> adjusters(GrooveTemplateEditor& e)
    {
        Array<GrooveLevelAdjuster*> a;
        auto* editor = e.getHolder()->getEditor();
        for (int i = 0; i < editor->getNumChildComponents(); ++i)
            if (auto* g = dynamic_cast<GrooveLevelAdjuster*>(editor->getChildComponent(i)))
                a.add(g);
        return a;
    }

    static std::string readFile(const std::string& path)
    {
        // Binary mode keeps the bytes as they are. A file that can't be opened reads as an empty
        // string.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line uses it. Existing contents are replaced.
    static void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
};
} // namespace

TEST_F(GrooveEditorFixture, WithNoTemplatesTheEditorIsEmptyAndTheRowActionsDoNothing)
{
    removeAllTemplates();
    GrooveTemplateEditor editor;
    editor.setBounds(0, 0, 650, 450);
    editor.createPropertyPanel();

    EXPECT_EQ(editor.getGroovesList()->getNumRows(), 0);
    // Row -1 means that no template is being shown.
    EXPECT_EQ(editor.getHolder()->getEditor()->getRow(), -1);
    EXPECT_TRUE(adjusters(editor).isEmpty());
    EXPECT_FALSE(editor.getHolder()->getPatternLengthBox()->isVisible());
    EXPECT_FALSE(editor.getHolder()->getNoteLengthBox()->isVisible());

    // With no row to act on, each action must give up before it asks anything, so neither an alert
    // nor a file chooser may appear.
    for (const char* button : { "rename template...", "reset template...", "delete template", "export template..." })
        editor.setPropertyValue(button, button);
    EXPECT_EQ(AlertWindow::getNumScriptedAlertsShown(), 0);
    EXPECT_TRUE(chooser->getRequests().empty());
    EXPECT_EQ(manager().getNumTemplates(), 0);
    EXPECT_FALSE(testsupport::writeComponentToPng(editor, "groove_editor_empty").empty());
}

TEST_F(GrooveEditorFixture, NewTemplatesWithoutANameAreUnnamedWithSixteenSlotsAtTwoABeat)
{
    removeAllTemplates();
    GrooveTemplateEditor editor;

    for (int i = 0; i < 2; ++i)
    {
        // A name made of spaces counts as no name. The first template becomes "unnamed" and the
        // second, to stay unique, "unnamed (2)".
        AlertWindow::queueScriptedButton("ok", field("   "));
        editor.setPropertyValue("create a new template...", "create a new template...");
    }
    // a cancelled one adds nothing
    AlertWindow::queueScriptedButton("cancel", field("ignored"));
    editor.setPropertyValue("create a new template...", "create a new template...");

    ASSERT_EQ(manager().getNumTemplates(), 2);
    EXPECT_EQ(manager().getTemplateName(0), "unnamed");
    EXPECT_EQ(manager().getTemplateName(1), "unnamed (2)");
    const auto& t = *manager().getTemplate(1);
    // The defaults for a new template: 16 notes at 2 a beat, which makes 8 beats.
    EXPECT_EQ(t.getNumberOfNotes(), 16);
    EXPECT_EQ(t.getNotesPerBeat(), 2);
    EXPECT_TRUE(t.isEmpty());
    // The template made last stays selected, and the cancelled attempt after it does not move the
    // selection.
    EXPECT_EQ(editor.getGroovesList()->getList()->getSelectedRow(0), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Create new groove template");
}

TEST_F(GrooveEditorFixture, SlotsFollowThePatternLengthAndLaterShiftsAreKeptButNotWritten)
{
    onlyTemplate(sixteenWithShifts());
    GrooveTemplateEditor editor;
    editor.setBounds(0, 0, 650, 450);
    editor.createPropertyPanel();

    auto a = adjusters(editor);
    ASSERT_EQ(a.size(), 16);
    for (int i = 0; i < 16; ++i)
    {
        // The controls stand 34 pixels apart from a margin of 4: slot 0 at 4, slot 1 at 38, slot
        // 15 at 514.
        EXPECT_EQ(a[i]->getX(), 4 + 34 * i);
        EXPECT_EQ(a[i]->getSlot(), i); // shown as slot + 1
    }
    auto* holder = editor.getHolder();
    EXPECT_EQ(holder->getPatternLengthBox()->getSelectedId(), 16);
    EXPECT_EQ(holder->getNoteLengthBox()->getSelectedId(), 2);
    // Lets through any notices raised while the boxes were being filled, to show that merely
    // opening the editor leaves the template unchanged.
    pump.dispatchPending();
    EXPECT_EQ(manager().getTemplate(0)->getNumberOfNotes(), 16);

    holder->getPatternLengthBox()->setSelectedId(8);
    pump.dispatchPending();
    const auto& stored = *manager().getTemplate(0);
    EXPECT_EQ(stored.getNumberOfNotes(), 8);
    EXPECT_EQ(adjusters(editor).size(), 8);
    // Shortening the pattern hides slots 8 to 15 but does not erase them; slot 15 still has its
    // 1.0.
    EXPECT_FLOAT_EQ(stored.getShift(15), 1.0f);
    // The caller owns the element. At most 8 children are written for the 8 notes in use, so the
    // hidden shifts don't get into the saved form.
    std::unique_ptr<XmlElement> xml(stored.createXml());
    EXPECT_LE(xml->countChildren(), 8);

    holder->getNoteLengthBox()->setSelectedId(4);
    pump.dispatchPending();
    // The note length changes only the notes per beat; the pattern keeps the 8 notes chosen
    // before.
    EXPECT_EQ(manager().getTemplate(0)->getNotesPerBeat(), 4);
    EXPECT_EQ(manager().getTemplate(0)->getNumberOfNotes(), 8);
}

TEST_F(GrooveEditorFixture, APatternLengthWithNoItemLeavesTheDropDownEmptyAndTheTemplateAlone)
{
    // This template comes first so that the drop-down holds 16 before the move to a template of
    // 10, a length it doesn't offer.
    onlyTemplate(sixteenWithShifts());
    GrooveTemplate t;
    t.setName("ten");
    t.setNumberOfNotes(10);
    manager().setTemplate(-1, t);
    GrooveTemplateEditor editor;
    editor.createPropertyPanel();
    pump.dispatchPending();

    // moving from a 16-note template empties the drop-down
    editor.getGroovesList()->getList()->selectRow(1, true, true);
    EXPECT_EQ(editor.getHolder()->getEditor()->getRow(), 1);
    EXPECT_EQ(editor.getHolder()->getPatternLengthBox()->getSelectedId(), -1);
    EXPECT_TRUE(editor.getHolder()->getPatternLengthBox()->getText().isEmpty());
    // The notice is delivered here. Without this call the checks below would pass before the
    // editor had a chance to react.
    pump.dispatchPending();
    // the drop-down's own notice of its emptied text must not shrink the pattern
    EXPECT_EQ(manager().getTemplate(1)->getNumberOfNotes(), 10);
    EXPECT_EQ(manager().getTemplate(0)->getNumberOfNotes(), 16);
}

TEST_F(GrooveEditorFixture, DraggingAControlMovesItsShiftByHalfPerBandAndSnapsNearZero)
{
    onlyTemplate(sixteenWithShifts());
    testsupport::EventSynthesiser input { pump };
    GrooveTemplateEditor editor;
    editor.createPropertyPanel();
    editor.setBounds(20, 20, 650, 450);
    editor.setVisible(true);
    editor.addToDesktop(0);
    pump.dispatchPending();

    auto* slot0 = adjusters(editor)[0];
    ASSERT_NE(slot0, nullptr);
    // Positions are in the control's own coordinates, and band is the drag distance that stands
    // for a shift of 0.5.
    const int cx = slot0->getWidth() / 2, cy = slot0->getCentreY(), band = slot0->getHalfRange();
    // Up is a smaller y, and dragging up raises the shift: one whole band from 0 gives 0.5.
    input.drag(*slot0, cx, cy, cx, cy - band);
    EXPECT_FLOAT_EQ(manager().getTemplate(0)->getShift(0), 0.5f);
    EXPECT_EQ(GrooveLevelAdjuster::getShiftText(manager().getTemplate(0)->getShift(0)), "+50%");

    // from 0.5 down by a band less a hair: ends inside 0.02 of zero and snaps
    input.drag(*slot0, cx, cy, cx, cy + band - 1);
    // Compared exactly, as a near miss is not enough. A band less one pixel leaves 0.5 / band, so
    // with a band of 50 pixels 0.01 would remain, and the snap turns that into a true zero.
    EXPECT_EQ(manager().getTemplate(0)->getShift(0), 0.0f);
    EXPECT_TRUE(GrooveLevelAdjuster::getShiftText(0.0f).isEmpty());
    EXPECT_EQ(GrooveLevelAdjuster::getShiftText(-0.05f), "-5%");
    // The percentage is cut off, not rounded: 66.9 shows as 66.
    EXPECT_EQ(GrooveLevelAdjuster::getShiftText(0.669f), "+66%");
    editor.removeFromDesktop();
}

TEST_F(GrooveEditorFixture, ExportAddsTheExtensionAndImportAppendsWithAUniqueName)
{
    onlyTemplate(sixteenWithShifts());
    GrooveTemplateEditor editor;

    // The name is queued without an extension; the editor has to add it, so the file is looked for
    // under the full name below.
    chooser->queueSave(home.path(), "my groove");
    editor.setPropertyValue("export template...", "export template...");
    const std::string exported = home.file("my groove.bvxgroove");
    ASSERT_TRUE(File(exported.c_str()).existsAsFile());
    EXPECT_NE(readFile(exported).find("<GROOVETEMPLATES"), std::string::npos);
    // The path remembered for the next chooser is the one really written, extension included.
    EXPECT_EQ(getLastPath("grooves").fullPath, String(exported.c_str()));

    chooser->queuePath(exported);
    editor.setPropertyValue("import template...", "import template...");
    ASSERT_EQ(manager().getNumTemplates(), 2);
    // The template exported is still in the manager, so its copy from the file gets a number.
    EXPECT_EQ(manager().getTemplateName(1), "swing sixteenths (2)");
    // The last slot's shift has come through the export and import unchanged.
    EXPECT_FLOAT_EQ(manager().getTemplate(1)->getShift(15), 1.0f);
    EXPECT_EQ(editor.getGroovesList()->getList()->getSelectedRow(0), 1);

    // a file of another kind is refused with a message, another extension ignored
    const std::string wrong = home.file("wrong.bvxgroove");
    // The root is a single template where the list element is expected, so the extension is right
    // but the content is not.
    writeFile(wrong, "<GROOVETEMPLATE name=\"x\"/>");
    chooser->queuePath(wrong);
    // The return key dismisses the message. It must be queued beforehand, because the alert runs
    // inside the setPropertyValue call that follows.
    AlertWindow::queueScriptedKey(KeyPress::returnKey);
    editor.setPropertyValue("import template...", "import template...");
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, "Couldn't read this file format correctly");

    const std::string otherExtension = home.file("groove.xml");
    // The contents are a good export, so only the extension can be the reason for leaving the file
    // out.
    writeFile(otherExtension, readFile(exported));
    chooser->queuePath(otherExtension);
    editor.setPropertyValue("import template...", "import template...");
    // Still the two from before: neither of the last two files added anything.
    EXPECT_EQ(manager().getNumTemplates(), 2);
}

// Several templates in one file: each gets a unique name in file order, the
// stored list holds them all in that order, and the last one is shown.
TEST_F(GrooveEditorFixture, ImportingSeveralTemplatesNamesEachAndShowsTheLast)
{
    onlyTemplate(sixteenWithShifts());
    GrooveTemplateEditor editor;
    editor.setBounds(0, 0, 650, 450);
    editor.createPropertyPanel();
    const std::string path = home.file("three.bvxgroove");
    // The note counts 3, 5 and 7 differ so that the number of controls shown tells which template
    // is on display. The first two names clash with each other and with the one already in the
    // manager.
    writeFile(path, "<GROOVETEMPLATES><GROOVETEMPLATE name=\"swing sixteenths\" numberOfNotes=\"3\"/>"
                    "<GROOVETEMPLATE name=\"swing sixteenths\" numberOfNotes=\"5\"/>"
                    "<GROOVETEMPLATE name=\"other\" numberOfNotes=\"7\"/></GROOVETEMPLATES>");
    chooser->queuePath(path);
    editor.setPropertyValue("import template...", "import template...");

    ASSERT_EQ(manager().getNumTemplates(), 4);
    const char* const names[] = { "swing sixteenths", "swing sixteenths (2)", "swing sixteenths (3)", "other" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(manager().getTemplateName(i), names[i]);
    EXPECT_EQ(editor.getGroovesList()->getList()->getSelectedRow(0), 3);
    EXPECT_EQ(editor.getHolder()->getEditor()->getRow(), 3);
    // Seven controls, so this is the file's last template and not just the right row number.
    EXPECT_EQ(editor.getHolder()->getEditor()->getNumChildComponents(), 7);
    EXPECT_FALSE(testsupport::writeComponentToPng(editor, "groove_editor_after_importing_three").empty());

    // Reads back what was saved in the settings; the numbered names have to be stored there, not
    // the ones from the file.
    std::unique_ptr<XmlElement> stored(UserSettings::getInstance()->getXml("GrooveTemplates"));
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->countChildren(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stored->getChild(i)->getAttribute("name"), names[i]);
}

TEST_F(GrooveEditorFixture, ImportedValuesAreHeldToTheLimitsAndOversizedFilesRefused)
{
    removeAllTemplates();
    const std::string path = home.file("wild.bvxgroove");
    // The root is in lower case on purpose and is still accepted. The attributes lie beyond both
    // ends: the note count comes down to the maximum, the -4 goes up to the minimum, and the shift
    // of 7 becomes 1.0.
    writeFile(path, "<groovetemplates>"
                    "<GROOVETEMPLATE name=\"wild\" numberOfNotes=\"99999999\" notesPerBeat=\"-4\">"
                    "<SHIFT delta=\"7\"/><SHIFT delta=\"nan\"/></GROOVETEMPLATE>"
                    "<OTHER/></groovetemplates>");
    std::vector<GrooveTemplate> read;
    ASSERT_TRUE(GrooveTemplateEditor::readGrooveFile(File(path.c_str()), read));
    // One entry for each child of the root, whatever its tag.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].getNumberOfNotes(), GrooveTemplate::maxNotes);
    EXPECT_EQ(read[0].getNotesPerBeat(), GrooveTemplate::minNotesPerBeat);
    EXPECT_FLOAT_EQ(read[0].getShift(0), 1.0f);
    EXPECT_EQ(read[1].getNumberOfNotes(), 16); // not a template: a default one

    const std::string huge = home.file("huge.bvxgroove");
    // The spaces alone fill the limit and the two tags add 35 bytes. The text is otherwise well
    // formed, so only its size can get it refused.
    writeFile(huge, "<GROOVETEMPLATES>" + std::string((size_t) GrooveTemplateEditor::maxFileBytes, ' ')
                        + "</GROOVETEMPLATES>");
    EXPECT_FALSE(GrooveTemplateEditor::readGrooveFile(File(huge.c_str()), read));
}

TEST_F(GrooveEditorFixture, AFailedExportSaysSoAndKeepsTheOldFile)
{
    onlyTemplate(sixteenWithShifts());
    GrooveTemplateEditor editor;
    const std::string target = home.file("kept.bvxgroove");
    // Written before the size limit applies. The export below is given the name "kept", which with
    // the extension added is this same file.
    writeFile(target, "old contents");

    {
        // The limit holds only inside this block, so it is lifted again before the results are
        // checked.
        testsupport::FileSizeLimit limit(8);
        // If the limit did not take hold, the export would succeed and the test would show nothing
        // about failure.
        ASSERT_TRUE(limit.isActive());
        chooser->queueSave(home.path(), "kept");
        AlertWindow::queueScriptedKey(KeyPress::returnKey);
        editor.setPropertyValue("export template...", "export template...");
    }
    ASSERT_EQ(AlertWindow::getNumScriptedAlertsShown(), 1);
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).title, "Save Groove Template");
    EXPECT_EQ(AlertWindow::getScriptedAlertShown(0).message, "An error occurred when writing to this file");
    // A failed export must leave the earlier file whole, so the target may not be emptied before
    // the new contents are complete.
    EXPECT_EQ(readFile(target), "old contents");
}

TEST_F(GrooveEditorFixture, RenameResetAndDeleteAskFirst)
{
    onlyTemplate(sixteenWithShifts());
    GrooveTemplate other;
    other.setName("straight");
    manager().setTemplate(-1, other);
    GrooveTemplateEditor editor;

    // The spaces around the name are dropped first, and "straight" then clashes with the second
    // template, so row 0 becomes "straight (2)".
    AlertWindow::queueScriptedButton("ok", field(" straight "));
    editor.setPropertyValue("rename template...", "rename template...");
    EXPECT_EQ(manager().getTemplateName(0), "straight (2)");

    // Each question is first cancelled and then confirmed, to show that the change hangs on the
    // answer.
    AlertWindow::queueScriptedButton("cancel");
    editor.setPropertyValue("reset template...", "reset template...");
    EXPECT_FALSE(manager().getTemplate(0)->isEmpty());
    AlertWindow::queueScriptedButton("reset");
    editor.setPropertyValue("reset template...", "reset template...");
    EXPECT_TRUE(manager().getTemplate(0)->isEmpty());

    AlertWindow::queueScriptedButton("cancel");
    editor.setPropertyValue("delete template", "delete template");
    EXPECT_EQ(manager().getNumTemplates(), 2);
    AlertWindow::queueScriptedButton("delete");
    editor.setPropertyValue("delete template", "delete template");
    ASSERT_EQ(manager().getNumTemplates(), 1);
    // Row 0, the renamed one, was deleted, and the other template has moved up into its place.
    EXPECT_EQ(manager().getTemplateName(0), "straight");
}

TEST_F(GrooveEditorFixture, ShownModallyItTakesItsButtonsAndClosesOnEscape)
{
    removeAllTemplates();
    // Everything is queued before the call because it returns only when the dialogue closes: the
    // button opens the name alert, the alert takes "shuffle", and escape ends the dialogue.
    StandardDialogueBox::queueScriptedButton("create a new template...");
    AlertWindow::queueScriptedButton("ok", field("shuffle"));
    StandardDialogueBox::queueScriptedKey(KeyPress::escapeKey);
    showGrooveTemplateEditor();
    // None left means that the escape key was really used.
    EXPECT_EQ(StandardDialogueBox::getNumScriptedKeys(), 0);
    ASSERT_EQ(manager().getNumTemplates(), 1);
    EXPECT_EQ(manager().getTemplateName(0), "shuffle");
}

TEST_F(GrooveEditorFixture, PictureOfASixteenSlotTemplateWithShifts)
{
    onlyTemplate(sixteenWithShifts());
    GrooveTemplate other;
    other.setName("straight");
    manager().setTemplate(-1, other);
    GrooveTemplateEditor editor;
    editor.createPropertyPanel();
    editor.setBounds(0, 0, 650, 450);
    EXPECT_FALSE(testsupport::writeComponentToPng(editor, "groove_editor_sixteen_slots").empty());

    // Each slot's level mark stands as high as its shift: higher for a later
    // note, level for equal shifts.
    const auto slots = adjusters(editor);
    ASSERT_EQ(slots.size(), 16);
    // A fresh copy of the shifts, so the picture is judged by the intended values and not by what
    // the editor holds.
    const auto shown = sixteenWithShifts();
    std::vector<int> markRow;
    for (auto* slot : slots)
    {
        // Each control is painted by itself, so the rows are counted from its own top and can be
        // compared between slots.
        auto image = testsupport::paintComponent(*slot);
        ASSERT_NE(image, nullptr);
        markRow.push_back(testsupport::firstRowNear(*image, 3, Colours::black, 30));
        // A negative row means that no mark was found.
        ASSERT_GE(markRow.back(), 0) << markRow.size();
    }
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b)
        {
            // Rows count downwards, so a larger shift must give a smaller row: slot 15 at 1.0 lies
            // above slot 1 at 0.66, while slots 1 and 5, both 0.66, share a row. Unequal shifts
            // within 0.01 of each other would go unchecked, but this template has none.
            const float sa = shown.getShift(a), sb = shown.getShift(b);
            if (sa > sb + 0.01f)
            {
                EXPECT_LT(markRow[a], markRow[b]) << a << " vs " << b;
            }
            else if (sa == sb)
            {
                EXPECT_EQ(markRow[a], markRow[b]) << a << " vs " << b;
            }
        }
}
