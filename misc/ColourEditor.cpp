/*
 * Lets the user edit the scheme colours in place, one selected row at a time. Selecting a row
 * copies its colour into the selector; a change there starts a timer, whose tick copies the
 * selector's colour back into the scheme and refreshes the main window. Button messages load, save
 * or restore a whole scheme and then run the same two steps, selector first and scheme second,
 * because the opposite order would put an old colour over a new one. A file-level pointer to the
 * open editor prevents a second one, and the destructor applies a pending change before it stores
 * the scheme.
 */
#include "misc/ColourEditor.h"

#include "ui/MainWindow.h"

#include "library/core/XmlElement.h"
#include "library/core/XmlParser.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/DialogWindow.h"
#include "library/gui/FileChooser.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "ui/StandardButton.h"

#include <cmath>
#include <memory>

using namespace VOKA;

namespace
{
// Only one editor at a time: set by its constructor, cleared by its destructor.
ColourEditor* openEditor = nullptr;

// These texts are both the button captions and the strings actionCallback compares its message
// with, so caption and handler change together.
const char* const loadText = "load colour scheme...";
const char* const saveText = "save colour scheme...";
const char* const restoreText = "restore default scheme...";
// Has to agree with the extension that saveSchemeFile puts on its files, or the load chooser would
// not list them.
const char* const schemePattern = "*.brevalunescheme";
const char* const lastPathName = "colourFile";
const int warningIcon = 2;
} // namespace

//==============================================================================
ColourEditor::ColourEditor()
{
    list = new SimpleListBox(String(), this);
    list->setRowHeight(20);
    list->setBackgroundColour(Colours::white);
    addVisibleChild(list);

    selector = new ColourSelector();
    // Added without being made visible; selectedRowsChanged shows it once a row is selected.
    addChildComponent(selector);
    selector->addListener(this);

    loadButton = new StandardButton(loadText, SchemeColours::actionButton, "");
    saveButton = new StandardButton(saveText, SchemeColours::actionButton, "");
    restoreButton = new StandardButton(restoreText, SchemeColours::actionButton, "");

    for (auto* b : { loadButton, saveButton, restoreButton })
    {
        addVisibleChild(b);
        b->addActionListener(this);
    }

    openEditor = this;
    // Comes last because selectedRowsChanged, which answers a selection, needs the selector to
    // exist.
    list->selectRow(0, false, true);
}

ColourEditor::~ColourEditor()
{
    // A change still waiting for its timer is not lost by closing.
    timerTick();
    // From here on the children go away, so this has to follow the tick above, which still reads
    // the selector and repaints the list. The pointers are cleared afterwards because other
    // methods test them for null.
    selector->removeListener(this);
    deleteAllChildren();
    list = nullptr;
    selector = nullptr;

    if (openEditor == this)
        openEditor = nullptr;

    // Has to run after the tick at the top, so that the stored scheme includes the last edit.
    saveColourScheme();
}

ColourEditor* ColourEditor::getOpenEditor() noexcept { return openEditor; }

//==============================================================================
void ColourEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // For a content area of 600 by 360 the list is 270 wide and 328 high and ends at y 330. The
    // buttons start at y 334, each 198 wide, at x 2, 200 and 398. The selector starts at x 278 and
    // is 320 wide, leaving 2 pixels at the right, and 330 high.
    list->setBounds(2, 2, (int) std::lround(0.45 * w), h - 32);

    const int buttonY = list->getBottom() + 4;
    const int buttonW = (int) std::lround(0.33 * w);
    loadButton->setBounds(2, buttonY, buttonW, 24);
    saveButton->setBounds(loadButton->getRight(), buttonY, buttonW, 24);
    restoreButton->setBounds(saveButton->getRight(), buttonY, buttonW, 24);

    const int selectorX = list->getRight() + 6;
    selector->setBounds(selectorX, 2, w - list->getRight() - 8, std::min(400, buttonY - 4));
}

// Dragging in the selector sends many changes; waiting for a pause avoids rebuilding the main
// window's panels for each of them.
void ColourEditor::changeCallback(void*) { startTimer(300); }

void ColourEditor::timerTick()
{
    // Makes the timer fire once per pause. It also cancels a pending tick when this method is
    // called directly, as the destructor and actionCallback do.
    stopTimer();

    if (selector == nullptr)
        return;

    // With no row selected the index is -1 and the selector holds a colour that belongs to no row,
    // so nothing is written.
    if (currentIndex >= 0)
        *getSchemeColour(currentIndex) = selector->getCurrentColour();

    // The main window repaints, re-sends its selection change so that
    // property panels rebuild with the new colours, and passes a look change
    // down its tree.
    if (mainWindow != nullptr)
    {
        mainWindow->repaint();
        mainWindow->sendSelectionChangeMessage();
        mainWindow->broadcastLookChange();
    }
    repaint();
    list->repaint();
}

//==============================================================================
void ColourEditor::actionCallback(const String& message)
{
    // Each button runs a chooser or an alert, whose loop may close this editor.
    const ComponentHandle<> self(this);
    if (message == loadText)
        loadSchemeFile();
    else if (message == saveText)
        saveSchemeFile();
    else if (message == restoreText)
        askToRestoreDefaults();

    // The handle is tested first because reading list is itself an access to this object, which
    // may be gone by now.
    if (!self.isAlive() || list == nullptr)
        return;

    // Reloads the selector from the scheme before the tick writes it back. Without this, a
    // selector still showing the old colour of row 0 would overwrite the one just loaded or
    // restored. The tick then does the repainting that the three handlers leave out.
    selectedRowsChanged(list->getNumSelectedRows() > 0 ? list->getSelectedRow(0) : -1);
    timerTick();
}

void ColourEditor::loadSchemeFile()
{
    FileChooser chooser("Select a colour scheme file to load..", getLastPath(lastPathName), schemePattern);

    if (!chooser.browseForFileToOpen())
        return;

    const File file = chooser.getResult();
    // Remembered before parsing, so the next chooser starts here even if the file turns out to be
    // unreadable.
    setLastPath(lastPathName, file);

    XmlParser parser(file);
    std::unique_ptr<XmlElement> scheme(parser.getDocumentElement());

    if (scheme != nullptr)
        applyColourSchemeXml(scheme.get());
    else
        AlertWindow::showMessageBox(warningIcon, "Colour Scheme", "There was an error trying to load this file..",
                                    "ok");
}

void ColourEditor::saveSchemeFile()
{
    FileChooser chooser("Select a colour scheme file to save..", getLastPath(lastPathName), schemePattern);

    if (!chooser.browseForFileToSave())
        return;

    // Replaces whatever extension was typed, so the file matches the chooser's pattern.
    const File file = chooser.getResult().withFileExtension(".brevalunescheme");
    setLastPath(lastPathName, file);

    std::unique_ptr<XmlElement> scheme(createColourSchemeXml());

    if (!scheme->saveToFile(file, String(), "UTF-8"))
        AlertWindow::showMessageBox(warningIcon, "Colour Scheme", "There was an error trying to write to this file..",
                                    "ok");
}

void ColourEditor::askToRestoreDefaults()
{
    if (AlertWindow::showOkCancelBox(warningIcon, "Restore default colour scheme",
                                     "Are you sure you want to reset all the colours to their defaults?",
                                     "restore defaults", "cancel"))
        restoreDefaultColours();
}

//==============================================================================
int ColourEditor::getNumRows() { return getNumSchemeColours(); }

String ColourEditor::getDisplayName(const String& schemeName)
{
    String spaced;

    for (const char* t = schemeName; *t != 0; ++t)
    {
        // A capital marks the start of a word, so lowering the case has to wait until the spaces
        // are in: "inOutMarker" becomes "in Out Marker" and then "in out marker".
        if (*t >= 'A' && *t <= 'Z')
            spaced += ' ';

        spaced += *t;
    }

    return spaced.toLowerCase();
}

void ColourEditor::paintListBoxItem(int row, GraphicsContext& g, int width, int height, bool isSelected)
{
    if (isSelected)
    {
        g.setColour(Colours::blue.withAlpha(0.2f));
        g.fillAll();
    }

    g.setFont(12.0f, Font::plain);
    g.setColour(Colours::black);
    g.drawText(getDisplayName(getSchemeColourName(row)), 40, 0, width - 40, height, Justification::centredLeft, true);

    // The swatch ends at x 36, just before the text at 40. In a row 20 high it is 14 high, with 3
    // pixels free above and below.
    g.setColour(*getSchemeColour(row));
    g.fillRect(2, 3, 34, height - 6);
}

void ColourEditor::listBoxItemClicked(int, const MouseEvent&) {}
void ColourEditor::listBoxItemDoubleClicked(int, const MouseEvent&) {}
void ColourEditor::deleteKeyPressed(int) {}
void ColourEditor::returnKeyPressed(int) {}

void ColourEditor::selectedRowsChanged(int row)
{
    if (selector == nullptr)
        return;

    selector->setVisible(row >= 0);
    currentIndex = row;
    // For row -1 getSchemeColour falls back to mainBackground, so the pointer is still valid; the
    // selector is hidden then and timerTick ignores its colour.
    selector->setCurrentColour(*getSchemeColour(row));
}

//==============================================================================
void showColourEditor()
{
    if (openEditor != nullptr)
        return;

    auto* window = new DialogWindow("Colour Editor", Colour::greyLevel(0.7f), true);
    window->setResizable(true);
    // The editor's constructor registers it as the open one. The window pointer is not kept, so
    // closeColourEditor finds the window again as the editor's parent.
    window->setContentComponent(new ColourEditor());

    // Over the main window, a little in from its corner, so that it opens on
    // the same screen as the program rather than at the desktop's corner.
    const int mainX = mainWindow != nullptr ? mainWindow->getScreenX() : 0;
    const int mainY = mainWindow != nullptr ? mainWindow->getScreenY() : 0;
    window->setBounds(mainX + 150, mainY + 150, 650, 400);
    window->setResizeLimits(600, 300, 800, 1000);
    window->setVisible(true);
    window->setAlwaysOnTop(true);
}

void closeColourEditor()
{
    if (openEditor == nullptr)
        return;

    // Deleting the window deletes the editor, which stores the scheme.
    if (auto* window = dynamic_cast<DialogWindow*>(openEditor->getParentComponent()))
        delete window;
    else
        delete openEditor;
}
