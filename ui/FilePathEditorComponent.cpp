/*
 * Shows a folder search path as a list and lets the user add, replace, remove and reorder its
 * entries. The component is both the model of the list box and the listener of the four buttons: a
 * button press arrives in actionCallback as the button's text, a double click or the return key in
 * returnKeyPressed. Each edits the `paths` member and then calls changed(), which refreshes the
 * list and tells the listeners. Row numbers are checked against the number of paths before use,
 * because there may be no selected row.
 */
#include "ui/FilePathEditorComponent.h"

#include "library/core/File.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "misc/ColourScheme.h"
#include "ui/StandardButton.h"

#include <cmath>

using namespace VOKA;

namespace
{
constexpr int questionAlertIcon = 1;
}

FilePathEditorComponent::FilePathEditorComponent() : Component("folder list")
{
    pathListBox = std::make_unique<SimpleListBox>("paths", this);
    pathListBox->setRowHeight(17);
    pathListBox->setBackgroundColour(Colours::transparentBlack);
    addVisibleChild(pathListBox.get());

    // The text of a button doubles as its command: actionCallback and findButton compare with
    // these same strings, so a label changed here must change there too.
    auto makeButton = [this](const char* text) {
        auto b = std::make_unique<StandardButton>(text, SchemeColours::actionButton, "");
        b->addActionListener(this);
        addVisibleChild(b.get());
        return b;
    };
    addButton = makeButton("add path...");
    removeButton = makeButton("remove path");
    upButton = makeButton("move up");
    downButton = makeButton("move down");
}

// The children belong to the unique_ptr members, so they are only detached here; deleting them as
// children as well would free them twice.
FilePathEditorComponent::~FilePathEditorComponent() { detachAllChildren(); }

void FilePathEditorComponent::setPaths(const FileSearchPath& newPaths)
{
    // An owner that answers a change broadcast by handing the same list back ends here, so the two
    // can't call each other endlessly.
    if (newPaths.toString() == paths.toString())
        return;

    paths = newPaths;
    changed();
}

void FilePathEditorComponent::changed()
{
    pathListBox->updateContent();
    pathListBox->repaint();
    broadcastChange(this);
}

int FilePathEditorComponent::getNumRows() { return paths.getNumPaths(); }

void FilePathEditorComponent::paintListBoxItem(int row, GraphicsContext& g, int width, int height, bool isSelected)
{
    if (isSelected)
        g.fillAll(SchemeColours::textHighlight);

    Font font(14.0f, Font::plain);
    font.setHorizontalScale(0.9f);
    g.setFont(font);
    g.setColour(Colours::black);
    g.drawText(paths[row].fullPath, 4, 0, width - 6, height, Justification::centredLeft, true);
}

void FilePathEditorComponent::listBoxItemDoubleClicked(int row, const MouseEvent&) { returnKeyPressed(row); }

void FilePathEditorComponent::returnKeyPressed(int row)
{
    if (row < 0 || row >= paths.getNumPaths())
        return;

    // a change of the colour scheme while the chooser is open rebuilds the settings screen
    const ComponentHandle<> self(this);
    FileChooser chooser("Choose directory", paths[row], "*");
    if (!chooser.browseForDirectory() || !self)
        return;

    const File chosen = chooser.getResult();
    if (!chosen.isDirectory())
        return;

    // Removing and inserting at the same index replaces the folder in place: [A, B, C] with row 1
    // becomes [A, C] and then [A, X, C].
    paths.remove(row);
    paths.add(chosen, row);
    changed();
}

void FilePathEditorComponent::actionCallback(const String& buttonText)
{
    const int r = pathListBox->getSelectedRow(0);
    const int num = paths.getNumPaths();

    if (buttonText == "remove path")
    {
        if (r >= 0 && r < num)
        {
            paths.remove(r);
            changed();
        }
    }
    else if (buttonText == "add path...")
    {
        const ComponentHandle<> self(this);
        FileChooser chooser("Add directory to path", File::getCurrentWorkingDirectory(), "*");
        if (!chooser.browseForDirectory())
            return;

        const File chosen = chooser.getResult();
        // Unlike returnKeyPressed, which drops a folder that doesn't exist, adding one is allowed
        // after a question.
        if (!chosen.isDirectory()
            && !AlertWindow::showOkCancelBox(questionAlertIcon, "Not a valid path",
                                             "The directory " + chosen.fullPath
                                                 + " does not exist. Do you still want to add it to the path?",
                                             "ok", "cancel"))
            return;
        // Tested after the last modal box, since the component may have gone during either of
        // them; up to here only locals are used.
        if (!self)
            return;

        // The new folder goes in front of the selected row; without a valid selection the position
        // passed is -1.
        paths.add(chosen, r >= 0 && r < num ? r : -1);
        changed();
    }
    else if (buttonText == "move up")
    {
        // Row 0 has nowhere to go. With [A, B, C] and row 2, the list becomes [A, B] and then [A,
        // C, B]; the selection follows the folder to row 1, so pressing again moves the same
        // folder on.
        if (r >= 1 && r < num)
        {
            const File f = paths[r];
            paths.remove(r);
            paths.add(f, r - 1);
            pathListBox->selectRow(r - 1, false, true);
            changed();
        }
    }
    else if (buttonText == "move down")
    {
        // The last row is excluded. The target r + 1 is counted after the removal: with three
        // folders and row 1, the folder goes to index 2, the end of the two that remain.
        if (r >= 0 && r < num - 1)
        {
            const File f = paths[r];
            paths.remove(r);
            paths.add(f, r + 1);
            pathListBox->selectRow(r + 1, false, true);
            changed();
        }
    }
}

StandardButton* FilePathEditorComponent::findButton(const String& text) const
{
    for (auto* b : { addButton.get(), removeButton.get(), upButton.get(), downButton.get() })
        if (b->getName() == text)
            return b;
    return nullptr;
}

void FilePathEditorComponent::paint(GraphicsContext& g) { g.fillAll(Colours::white.withAlpha(0.25f)); }

void FilePathEditorComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // Four buttons of 23% each are centred as a block: a width of 400 gives b = 92 and x0 = 16, so
    // they span 16 to 384. The list ends 2 pixels above them.
    const int b = (int) std::lround(w * 0.23);
    pathListBox->setBounds(2, 2, w - 4, h - 24);

    const int x0 = (w - 4 * b) / 2;
    removeButton->setBounds(x0, h - 20, b, 20);
    addButton->setBounds(x0 + b, h - 20, b, 20);
    upButton->setBounds(x0 + 2 * b, h - 20, b, 20);
    downButton->setBounds(x0 + 3 * b, h - 20, b, 20);
}
