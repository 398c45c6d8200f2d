/*
 * Builds the dialogue box for editing groove templates: a list of them, a holder that shows the
 * chosen one as a row of sliders, and buttons acting on the selected row. Selecting a row makes
 * the list find the enclosing dialogue and call showTemplate on its holder, which copies the
 * template into the GrooveEditorComp. Sliders and drop-downs change that copy, and storeTemplate
 * writes it to the shared GrooveTemplateManager. Rows are indexes into the manager, so the list
 * and holder must be refreshed after templates change elsewhere.
 */
#include "ui/GrooveTemplateEditor.h"

#include "library/core/File.h"
#include "library/core/Logger.h"
#include "library/core/MemoryBlock.h"
#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/ComboBox.h"
#include "library/gui/FileChooser.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "library/gui/MouseEvent.h"
#include "library/gui/ViewportContainer.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "model/GrooveTemplateManager.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace VOKA;

namespace
{
GrooveTemplateManager* manager() { return GrooveTemplateManager::getInstance(); }

// Gives null without a manager or for a row out of range, including -1 for no selection. Code that
// has run a modal box calls this again instead of reusing an earlier pointer.
const GrooveTemplate* templateAt(int row)
{
    auto* m = manager();
    return m != nullptr && row >= 0 && row < m->getNumTemplates() ? m->getTemplate(row) : nullptr;
}

// Row -1 adds a new template, which is how appendAndSelect uses it. Without a manager the call
// does nothing.
void storeTemplate(int row, const GrooveTemplate& t)
{
    if (auto* m = manager())
        m->setTemplate(row, t);
}

// These numbers serve as drop-down ids as well as note counts, so a selected id can go straight
// into setNumberOfNotes.
constexpr int patternLengths[] = { 2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 24, 32 };
constexpr int numPatternLengths = (int) (sizeof(patternLengths) / sizeof(patternLengths[0]));
// Notes per beat, used as ids: 8 is a note of 1/8 beat and 1 a whole beat. The order must match
// the texts in GrooveEditorCompHolder's constructor, which are paired with these by index.
constexpr int noteLengthIds[] = { 8, 4, 3, 2, 1 };
constexpr int numNoteLengths = (int) (sizeof(noteLengthIds) / sizeof(noteLengthIds[0]));

// Searches the parents at the time of the call, so the list needs no pointer to its dialogue. The
// result is null while the list isn't inside one, as during its own construction.
GrooveTemplateEditor* findEditorAbove(const Component* c)
{
    for (auto* p = c != nullptr ? c->getParentComponent() : nullptr; p != nullptr; p = p->getParentComponent())
        if (auto* e = dynamic_cast<GrooveTemplateEditor*>(p))
            return e;
    return nullptr;
}
} // namespace

void showGrooveTemplateEditor()
{
    auto box = std::make_unique<GrooveTemplateEditor>();
    box->runModal(650, 450);
}

//==============================================================================
GrooveLevelAdjuster::GrooveLevelAdjuster(GrooveTemplate* t, int s, int r)
    : Component("groove level"), editedTemplate(t), slot(s), row(r)
{}

GrooveLevelAdjuster::~GrooveLevelAdjuster() = default;

void GrooveLevelAdjuster::resized()
{
    // A height of 400 puts the centre at 200 and gives a half range of 156, so the band runs from
    // 44 to 356. The slot number goes above it and the percentage below. At least 1 is kept
    // because mouseDrag divides by halfRange.
    centreY = (int) std::lround(0.5 * getHeight());
    halfRange = std::max(1, (int) std::lround(0.39 * getHeight()));
}

void GrooveLevelAdjuster::paint(GraphicsContext& g)
{
    const int w = getWidth();
    g.setColour(Colours::white.withAlpha(0.15f));
    g.fillRect(0, centreY - halfRange, w, halfRange);
    g.setColour(Colours::black.withAlpha(0.15f));
    g.fillRect(0, centreY, w, halfRange);

    const float shift = editedTemplate->getShift(slot);
    // Positive shifts go up, since y grows downwards: with centre 200 and half range 156, a shift
    // of 0.5 is drawn at 122.
    const float level = centreY - shift * halfRange;
    g.setColour(Colours::black);
    g.drawLine(w / 2.0f, (float) centreY, w / 2.0f, level, 1.0f);
    g.drawLine(1.0f, level, w - 1.0f, level, 2.0f);

    Font f(12.0f, 0);
    f.setHorizontalScale(0.8f);
    g.setFont(f);
    g.setColour(Colour::greyLevel(0.25f));
    g.drawText(String(slot + 1), 0, 0, w, std::max(0, centreY - halfRange), Justification(Justification::centred),
               false);
    if (shift != 0.0f)
    {
        const int bottom = centreY + halfRange;
        g.drawText(getShiftText(shift), 0, bottom, w, std::max(0, getHeight() - bottom),
                   Justification(Justification::centred), false);
    }
}

String GrooveLevelAdjuster::getShiftText(float shift)
{
    // 0.25 reads "+25%" and -0.5 reads "-50%". The cast cuts towards zero, so 0.129 shows as
    // "+12%".
    return shift != 0.0f ? String::format("%+d%%", (int) (shift * 100.0f)) : String();
}

// The drag is measured from this value, so pressing anywhere on the slider doesn't make it jump.
void GrooveLevelAdjuster::mouseDown(const MouseEvent&) { shiftAtMouseDown = editedTemplate->getShift(slot); }

void GrooveLevelAdjuster::mouseDrag(const MouseEvent& e)
{
    // The slider moves at half the speed of the mouse: with a half range of 156, dragging up by 78
    // pixels adds 0.5 * 0.5 = 0.25 to the shift.
    const double now = (centreY - e.y) / (double) halfRange;
    const double atDown = (centreY - e.getMouseDownY()) / (double) halfRange;
    double shift = shiftAtMouseDown + 0.5 * (now - atDown);
    // Values close to the centre snap to exactly zero, which is also what makes the percentage
    // disappear.
    if (std::abs(shift) < 0.02)
        shift = 0.0;
    editedTemplate->setShift(slot, (float) shift);
    repaint();
}

// Drags change only the editor's copy; the manager receives the whole template once, on release.
void GrooveLevelAdjuster::mouseUp(const MouseEvent&) { storeTemplate(row, *editedTemplate); }

//==============================================================================
GrooveEditorComp::GrooveEditorComp() { setName("groove editor"); }

GrooveEditorComp::~GrooveEditorComp() { deleteAllChildren(); }

void GrooveEditorComp::setRowAndTemplate(int newRow, const GrooveTemplate& t)
{
    // The sliders carry the old row and slots, so they go before the template is replaced. New
    // ones appear only in resized(), which the caller has to call afterwards.
    deleteAllChildren();
    row = newRow;
    editedTemplate = t;
}

void GrooveEditorComp::resized()
{
    // setting the content area resizes this component, which calls back here
    if (layingOut)
        return;
    layingOut = true;

    auto* parent = getParentComponent();
    auto* m = manager();
    if (parent != nullptr && m != nullptr && row >= 0 && row < m->getNumTemplates())
    {
        deleteAllChildren();
        const int height = std::max(0, parent->getHeight() - 24);
        int right = 0;
        for (int slot = 0; slot < editedTemplate.getNumberOfNotes(); ++slot)
        {
            // The slider points into the editedTemplate member. That holds because the destructor
            // deletes the children before the members go.
            auto* adjuster = new GrooveLevelAdjuster(&editedTemplate, slot, row);
            adjuster->setRepaintOnMouseMoves(true);
            addVisibleChild(adjuster);
            // Slots are 34 apart and 32 wide, leaving gaps of 2: slot 3 covers x = 106 to 138.
            adjuster->setBounds(slot * 34 + 4, 4, 32, height);
            right = std::max(right, adjuster->getRight());
        }
        // Wide enough for the last slider plus a margin of 4: with 16 notes it ends at 546 and the
        // area is 550 wide.
        setScrollableArea(0, 0, right + 4, parent->getHeight());
    }
    else
    {
        deleteAllChildren();
        setScrollableArea(0, 0, 0, 0);
    }

    layingOut = false;
}

//==============================================================================
void GrooveDropDownLookAndFeel::getComboBoxColours(Colour& background, Colour& text, Colour& outline,
                                                   Colour& buttonDown, Colour& listBackground, Colour& listText,
                                                   Colour& listHighlight)
{
    // The base class fills in all seven colours first; text, outline and listText keep its values.
    LookAndFeel::getComboBoxColours(background, text, outline, buttonDown, listBackground, listText, listHighlight);
    const Colour lightened(
        SchemeColours::labelledPropertyBackground.blendedOver(Colours::white.withAlpha(0.25f)).brighter(0.1f));
    background = lightened;
    listBackground = lightened;
    buttonDown = Colour(0xff555555u);
    listHighlight = SchemeColours::textHighlight;
}

//==============================================================================
GrooveEditorCompHolder::GrooveEditorCompHolder() : PropertyComponent("groove editor", String(), Array<Selectable*>())
{
    viewport = new ViewportContainer();
    addVisibleChild(viewport);
    editor = new GrooveEditorComp();
    viewport->setViewedComponent(editor);

    b1 = new ComboBox("b1");
    // The item id is the note count itself, which actionCallback relies on.
    for (int n : patternLengths)
        b1->addItem("pattern length = " + String(n) + " notes", n);
    b2 = new ComboBox("b2");
    const char* lengths[] = { "1/8", "1/4", "1/3", "1/2", "1" };
    for (int i = 0; i < numNoteLengths; ++i)
        b2->addItem(String("each note = ") + lengths[i] + " beat", noteLengthIds[i]);

    for (auto* b : { b1, b2 })
    {
        b->setEditableText(false);
        b->setLookAndFeel(&dropDownLook);
        b->addActionListener(this);
        addVisibleChild(b);
    }

    auto* m = manager();
    // Opens on the first template. With none, row -1 shows an empty editor and hides the
    // drop-downs.
    showTemplate(m != nullptr && m->getNumTemplates() > 0 ? 0 : -1);
}

GrooveEditorCompHolder::~GrooveEditorCompHolder()
{
    // The boxes refer to the dropDownLook member and to this listener, so both links are cut
    // before the boxes are deleted.
    for (auto* b : { b1, b2 })
    {
        b->removeActionListener(this);
        b->setLookAndFeel(nullptr);
    }
    deleteAllChildren();
}

void GrooveEditorCompHolder::showTemplate(int row)
{
    const GrooveTemplate* t = templateAt(row);
    // The editor gets a copy, or a default template when the row has none, so getEditedTemplate
    // can be used in either case.
    editor->setRowAndTemplate(row, t != nullptr ? *t : GrooveTemplate());
    // Called directly because the sliders must be rebuilt even though the size hasn't changed.
    editor->resized();

    // a template whose counts match no item leaves its drop-down empty
    auto select = [](ComboBox* box, const int* ids, int numIds, int id) {
        // 16 notes are found at index 9; 10 notes are not in the table, which gives -1.
        const int* found = std::find(ids, ids + numIds, id);
        box->setSelectedItemIndex(found != ids + numIds ? (int) (found - ids) : -1);
    };
    select(b1, patternLengths, numPatternLengths, editor->getEditedTemplate().getNumberOfNotes());
    select(b2, noteLengthIds, numNoteLengths, editor->getEditedTemplate().getNotesPerBeat());

    b1->setVisible(row >= 0);
    b2->setVisible(row >= 0);
    repaint();
}

void GrooveEditorCompHolder::resized()
{
    const int w = getWidth(), h = getHeight();
    // Placed from the right edge: in a width of 800 the boxes cover 420 to 600 and 620 to 780.
    b1->setBounds(w - 380, 5, 180, headerHeight - 9);
    b2->setBounds(b1->getRight() + 20, 5, 160, headerHeight - 9);
    // The 32 pixels at the left stay free for the "late" and "early" labels drawn in paint.
    viewport->setBounds(32, headerHeight, std::max(0, w - 32), std::max(0, h - headerHeight));
    // The sliders take their height from the viewport, which has just changed.
    editor->resized();
}

void GrooveEditorCompHolder::paint(GraphicsContext& g)
{
    const int h = getHeight();
    g.fillAll(Colours::white.withAlpha(0.2f));

    if (editor->getRow() >= 0)
    {
        Font bold(13.0f, Font::bold);
        g.setFont(bold);
        g.setColour(Colours::black);
        g.drawText(editor->getEditedTemplate().getName(), 10, 0, 300, headerHeight,
                   Justification(Justification::centredLeft), true);

        g.setFont(12.0f, 0);
        g.setColour(Colour::greyLevel(0.4f));
        // "late" sits in the upper part because the sliders draw positive shifts upwards.
        g.drawText("late", 0, (int) std::lround(0.22 * h), 30, 16, Justification(Justification::centredRight), false);
        g.drawText("early", 0, (int) std::lround(0.68 * h), 30, 16, Justification(Justification::centredRight), false);

        g.setColour(Colour::greyLevel(0.5f));
        g.drawArrow(20.0f, 0.45f * h, 20.0f, 0.35f * h, 2.0f, 6.0f, 6.0f);
        g.drawArrow(20.0f, 0.55f * h, 20.0f, 0.65f * h, 2.0f, 6.0f, 6.0f);
    }

    g.drawRect(0, 0, getWidth(), h, 1);
}

void GrooveEditorCompHolder::actionCallback(const String& message)
{
    auto& t = editor->getEditedTemplate();
    // The drop-downs also announce the selections showTemplate makes: only a
    // real, different choice may rewrite the template (an empty drop-down
    // would otherwise turn a 10-note pattern into the smallest one).
    bool changedTemplate = false;
    if (message == b1->getName())
    {
        const int id = b1->getSelectedId();
        changedTemplate = id > 0 && id != t.getNumberOfNotes();
        if (changedTemplate)
            t.setNumberOfNotes(id);
    }
    else if (message == b2->getName())
    {
        const int id = b2->getSelectedId();
        changedTemplate = id > 0 && id != t.getNotesPerBeat();
        if (changedTemplate)
            t.setNotesPerBeat(id);
    }

    if (!changedTemplate)
        return;

    // The copy goes to the manager first, because showTemplate loads the row back from there and
    // would otherwise discard the change.
    const int row = editor->getRow();
    if (row >= 0)
        storeTemplate(row, t);
    // Builds the right number of sliders for the new pattern. The selections it makes may come
    // back to this method, but their ids now equal the template's counts, so they end at the check
    // above.
    showTemplate(row);
}

//==============================================================================
AvailableGroovesList::AvailableGroovesList() : PropertyComponent("grooves", String(), Array<Selectable*>())
{
    list = new SimpleListBox("grooves", this);
    list->setRowHeight(18);
    list->setBackgroundColour(Colours::transparentBlack);
    addVisibleChild(list);
    list->updateContent();
    // A selection reported this early finds no dialogue above the list; the holder picks row 0 in
    // its own constructor.
    list->selectRow(0, true, true);
}

AvailableGroovesList::~AvailableGroovesList() { deleteAllChildren(); }

int AvailableGroovesList::getNumRows()
{
    auto* m = manager();
    return m != nullptr ? m->getNumTemplates() : 0;
}

void AvailableGroovesList::paintListBoxItem(int row, GraphicsContext& g, int width, int height, bool isSelected)
{
    if (isSelected)
    {
        g.setColour(SchemeColours::textHighlight);
        g.fillAll();
    }
    auto* m = manager();
    if (m == nullptr)
        return;
    // The font follows the row height: rows of 18 give 14.4.
    g.setFont(height * 0.8f, Font::bold);
    g.setColour(Colours::black);
    g.drawText(m->getTemplateName(row), 6, 0, std::max(0, width - 10), height,
               Justification(Justification::centredLeft), true);
}

void AvailableGroovesList::selectedRowsChanged(int row)
{
    // The holder may not exist yet while the dialogue is being built, so both steps are checked. A
    // row of -1 empties the holder.
    if (auto* e = findEditorAbove(this))
        if (auto* h = e->getHolder())
            h->showTemplate(row);
}

void AvailableGroovesList::refresh()
{
    // Has to follow each change in the number or names of templates. The repaint also shows or
    // removes the "no groove templates" message, which this component draws itself.
    list->updateContent();
    repaint();
}

void AvailableGroovesList::resized() { list->setBounds(0, 0, getWidth(), getHeight()); }

void AvailableGroovesList::paint(GraphicsContext& g)
{
    g.fillAll(Colours::white.withAlpha(0.2f));
    if (getNumRows() == 0)
    {
        g.setFont(14.0f, 0);
        g.setColour(Colour::greyLevel(0.4f));
        g.drawText("(no groove templates defined)", 0, 0, getWidth(), getHeight(),
                   Justification(Justification::centred), false);
    }
}

//==============================================================================
GrooveTemplateEditor::GrooveTemplateEditor() : StandardDialogueBox("Groove Templates", 24, 14)
{
    groovesList = new AvailableGroovesList();
    holder = new GrooveEditorCompHolder();
    // Cells of a 24 by 14 grid, given as x, y, width and height: the list takes the left half of
    // the top 5 rows, the holder the full width of the 9 below. The buttons fill two columns of 6
    // beside the list.
    addProperty(PropertyComponentPtr(groovesList.get()), 0, 0, 12, 5);
    addProperty(PropertyComponentPtr(holder.get()), 0, 5, 24, 9);

    const Colour plain(SchemeColours::actionButton), destructive(SchemeColours::deleteButton);
    // The first text of each button is the name that setPropertyValue compares with, so both
    // places must change together.
    addButtonProperty("import template...", "loads a template from a file", plain, 18, 0, 6, 1, 0, 0);
    addButtonProperty("export template...", "saves the selected template to a file", plain, 18, 1, 6, 1, 0, 0);
    addButtonProperty("create a new template...", "creates a new groove template", plain, 12, 0, 6, 1, 0, 0);
    addButtonProperty("rename template...", "renames the selected groove template", plain, 12, 1, 6, 1, 0, 0);
    addButtonProperty("reset template...", "resets all values in the selected groove template", destructive, 12, 2, 6,
                      1, 0, 0);
    addButtonProperty("delete template", "deletes the selected groove template", destructive, 12, 3, 6, 1, 0, 0);
}

GrooveTemplateEditor::~GrooveTemplateEditor() = default;

int GrooveTemplateEditor::getSelectedRow() const { return groovesList->getList()->getSelectedRow(0); }

void GrooveTemplateEditor::appendAndSelect(const GrooveTemplate& t)
{
    // The steps depend on this order: the template must be stored before the list can count it,
    // and counted before its row can be selected. With 5 templates already there, the new one is
    // row 5.
    storeTemplate(-1, t);
    groovesList->refresh();
    groovesList->getList()->selectRow(groovesList->getNumRows() - 1, false, true);
}

String GrooveTemplateEditor::getPropertyValue(const String& name) { return name; }

void GrooveTemplateEditor::setPropertyValue(const String& name, const String&)
{
    auto* m = manager();
    const int row = getSelectedRow();
    // Non-null only when there is a manager and the row is valid, so the branches that test it use
    // m and row without further checks.
    const GrooveTemplate* selected = templateAt(row);

    if (name == "create a new template...")
    {
        AlertWindow w("Create new groove template", "Enter a name for this template:", 1);
        w.addTextEditor("nm", String());
        w.addButton("ok", 1, KeyPress(KeyPress::returnKey, ModifierKeys()));
        w.addButton("cancel", 0, KeyPress(KeyPress::escapeKey, ModifierKeys()));
        // Only "ok" returns 1; cancel and the escape key return 0 and create nothing. The name is
        // stored without spaces at its ends.
        if (w.runModal() == 1)
        {
            GrooveTemplate t;
            t.setName(w.getTextEditorContents("nm").trim());
            appendAndSelect(t);
        }
    }
    else if (name == "delete template")
    {
        if (selected != nullptr)
        {
            if (AlertWindow::showOkCancelBox(1, "Delete groove template", "Are you sure you want to delete this?",
                                             "delete", "cancel"))
                m->deleteTemplate(row);
            // The rows behind a deleted template move up, so the list is updated before it is
            // asked for its selection. The holder then shows what is at that row now, or nothing.
            groovesList->refresh();
            holder->showTemplate(groovesList->getList()->getSelectedRow(0));
        }
    }
    else if (name == "rename template...")
    {
        if (selected != nullptr)
        {
            AlertWindow w("Rename groove template", "Enter a new name for this template:", 1);
            w.addTextEditor("nm", selected->getName());
            w.addButton("ok", 1, KeyPress(KeyPress::returnKey, ModifierKeys()));
            w.addButton("cancel", 0, KeyPress(KeyPress::escapeKey, ModifierKeys()));
            if (w.runModal() == 1)
            {
                // Looked up again because a modal box has run since `selected` was fetched. The
                // change is made on a copy, as templateAt hands out const templates.
                GrooveTemplate t(*templateAt(row));
                t.setName(w.getTextEditorContents("nm").trim());
                m->setTemplate(row, t);
                // The holder keeps a copy of its own. Unless it reloads, the next slider drag
                // would store that copy and bring the old name back.
                holder->showTemplate(row);
            }
        }
    }
    else if (name == "reset template...")
    {
        if (selected != nullptr
            && AlertWindow::showOkCancelBox(1, "Reset groove template", "Are you sure you want to reset this?", "reset",
                                            "cancel"))
        {
            GrooveTemplate t(*templateAt(row));
            t.clearShifts();
            m->setTemplate(row, t);
            // Reloaded for the same reason as after renaming: the holder's copy still has the old
            // shifts.
            holder->showTemplate(row);
        }
    }
    else if (name == "import template...")
    {
        importTemplates();
    }
    else if (name == "export template...")
    {
        if (selected != nullptr)
            exportTemplate(row);
    }

    // Reached after every command, cancelled ones included.
    groovesList->refresh();
    repaint();
}

// Fills result from a groove file, emptying it first. False means the file is missing, too large,
// unreadable or without a GROOVETEMPLATES root. True can come with an empty result, when the root
// has no elements, or with a shortened one, when the file exceeds the limit on templates.
bool GrooveTemplateEditor::readGrooveFile(const File& file, std::vector<GrooveTemplate>& result)
{
    result.clear();
    if (!file.existsAsFile())
        return false;
    // Checked before reading, so that an oversized file isn't loaded into memory.
    if (file.getSize() > maxFileBytes)
    {
        Logger::writeToLog("groove file too large: " + file.fullPath);
        return false;
    }

    MemoryBlock data;
    if (!file.readAsData(data))
        return false;
    XmlParser parser(String::fromRawBytes(data.getData(), data.getSize()));
    std::unique_ptr<XmlElement> root(parser.getDocumentElement());
    // The tag is compared without regard to case; a file that doesn't parse gives a null root.
    if (root == nullptr || !root->getTagName().equalsIgnoreCase("GROOVETEMPLATES"))
        return false;

    int count = 0;
    for (auto* child = root->getFirstChild(); child != nullptr; child = child->getNextSibling())
    {
        // Children without a tag name, such as text between elements, are skipped and don't count
        // towards the limit.
        if (child->getTagName().isEmpty())
            continue;
        // Counted before the comparison: exactly maxTemplatesPerFile templates are kept, and the
        // next one stops the loop with a log entry.
        if (++count > maxTemplatesPerFile)
        {
            Logger::writeToLog("groove file holds more than " + String(maxTemplatesPerFile)
                               + " templates; the rest were not read: " + file.fullPath);
            break;
        }
        // a child of another kind reads as a default template
        result.push_back(GrooveTemplate(child));
    }
    return true;
}

void GrooveTemplateEditor::importTemplates()
{
    FileChooser chooser("Import Groove Template", getLastPath("grooves"), "*.bvxgroove");
    if (!chooser.browseForFileToOpen())
        return;

    const File file(chooser.getResult());
    // The name pattern only filters what the chooser lists, so the extension is checked again. A
    // wrong one ends the import without a message, whereas an unreadable file gets one.
    if (!file.existsAsFile() || !file.hasFileExtension(".bvxgroove"))
        return;

    std::vector<GrooveTemplate> templates;
    if (!readGrooveFile(file, templates))
    {
        AlertWindow::showMessageBox(3, "Import Groove Template", "Couldn't read this file format correctly", "ok");
        return;
    }
    // A file with a proper root but no templates leaves the list and its selection as they are.
    if (templates.empty())
        return;
    // stored at once and the last one shown, as adding each in turn ends
    if (auto* m = manager())
        m->addTemplates(templates);
    // The list must count the new rows before the last of them can be selected.
    groovesList->refresh();
    groovesList->getList()->selectRow(groovesList->getNumRows() - 1, false, true);
}

void GrooveTemplateEditor::exportTemplate(int row)
{
    FileChooser chooser("Save Groove Template", getLastPath("grooves"), "*.bvxgroove");
    if (!chooser.browseForFileToSave())
        return;

    // The extension is forced, so "swing.txt" becomes "swing.bvxgroove" and importTemplates will
    // accept it.
    const File file(chooser.getResult().withFileExtension(".bvxgroove"));
    setLastPath("grooves", file);

    // The same root tag that readGrooveFile asks for, here holding a single template.
    XmlElement root("GROOVETEMPLATES");
    // Looked up after the chooser has closed. If the row no longer has a template by then, a
    // default one is written.
    const GrooveTemplate* t = templateAt(row);
    root.appendChild(t != nullptr ? t->createXml() : GrooveTemplate().createXml());
    if (!root.saveToFile(file, String(), "UTF-8"))
        AlertWindow::showMessageBox(2, "Save Groove Template", "An error occurred when writing to this file", "ok");
}
