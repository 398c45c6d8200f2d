/*
 * Lists a folder and turns clicks, keys and typed names into one chosen path. Moving about goes
 * through setCurrentFolder, which reads the new folder first and then renews the entries, the path
 * box and the preview together. A choice reaches finish, by way of okPressed or openEntry, which
 * stores the path and ends the window's modal loop; cancelling stores an empty path and ends the
 * same loop. showModal puts the panel in a window and reads the stored answer once the loop
 * returns, and DialogBackend lets the platform service call it. Once finished is set, further OK,
 * cancel and open requests are ignored.
 */
#include "library/gui/FileChooserDialog.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/gui/ComboBox.h"
#include "library/gui/Desktop.h"
#include "library/gui/DialogWindow.h"
#include "library/gui/FileBrowserInfoComponent.h"
#include "library/gui/TextButton.h"
#include "platform/filechooser/FileChooserService.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace VOKA
{

namespace
{
constexpr Colour panelColour { 0xffe8e8e8u };
constexpr Colour selectedRowColour { 0xff3875d7u };
constexpr Colour folderIconColour { 0xffd9b45au };
constexpr Colour fileIconColour { 0xff8a8a8au };
constexpr Colour statusColour { 0xffb00000u };

// showModal posts this to the panel, and handleCommand answers it with grabInitialFocus; other
// command ids go on to Component.
constexpr int grabFocusCommand = 0x10005001;

// Skips trailing slashes, then cuts at the last slash before the name: "/home/music/" gives
// "/home", and "/home" gives "/". The root is its own parent, as is the answer for a path without
// a slash, so a caller that climbs upwards must stop at "/" itself.
std::string parentFolderOf(const std::string& path)
{
    auto end = path.size();

    while (end > 1 && path[end - 1] == '/')
        --end;

    const auto slash = path.rfind('/', end - 1);

    if (slash == std::string::npos || slash == 0)
        return "/";

    return path.substr(0, slash);
}

/** The path as it is: File's text parser would take quote marks and
    backslashes in a name for something else. */
File fileForPath(const std::string& absolutePath)
{
    File f(File::nonexistent);
    // The root is held as an empty fullPath, the same form that FileChooser::showDialog gives it.
    f.fullPath = absolutePath == "/" ? String() : String(absolutePath.c_str());
    return f;
}

// The root already ends in a slash, so "/" and "tmp" give "/tmp", not "//tmp". The folder must not
// be empty, since back() needs a character.
std::string childPath(const std::string& folder, const std::string& name)
{
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

TextButton* makeButton(const String& text)
{
    auto* b = new TextButton(text, Colours::black, Colour(0xAAAFBFCCu), Colours::black);
    b->setVisible(true);
    return b;
}

/** The frame of a modal file dialog; its close button cancels. */
class FileChooserWindow : public DialogWindow
{
public:
    explicit FileChooserWindow(const String& title) : DialogWindow(title, panelColour, false) {}

    void closeButtonPressed() override
    {
        // Going through cancelPressed marks the panel as finished as well as ending the loop. The
        // plain exit serves only when the content is not a FileChooserDialog.
        if (auto* d = dynamic_cast<FileChooserDialog*>(getContentComponent()))
            d->cancelPressed();
        else
            exitModalState(0);
    }
};

/** The platform service's dialog when no other backend is installed. */
class DialogBackend : public filechooser::FileChooserBackend
{
public:
    std::string run(const filechooser::Request& request) override
    {
        const auto mode = request.mode == filechooser::Mode::chooseFolder ? FileChooserDialog::folderMode
                          : request.mode == filechooser::Mode::saveFile   ? FileChooserDialog::saveMode
                                                                          : FileChooserDialog::openMode;
        std::string patternText;

        // Joined into one text because the dialog's constructor splits it again: "*.wav" and
        // "*.aif" travel as "*.wav;*.aif".
        for (auto& p : request.patterns)
            patternText += (patternText.empty() ? "" : ";") + p;

        // The root's File also means "no file": the dialog then starts at home.
        const File start(fileForPath(request.startLocation));

        // The cast is unchecked, so request.preview must be null or really point to a
        // FileBrowserInfoComponent.
        const String chosen(FileChooserDialog::showModal(String(request.title.c_str()), start,
                                                         String(patternText.c_str()), mode,
                                                         static_cast<FileBrowserInfoComponent*>(request.preview)));
        return chosen.toCString();
    }
};
} // namespace

//==============================================================================
FileChooserDialog::FileChooserDialog(const String& dialogTitle, const File& startFile, const String& filePatterns,
                                     Mode dialogMode, FileBrowserInfoComponent* previewComponent)
    : Component("file chooser"), title(dialogTitle), mode(dialogMode),
      patterns(filechooser::splitFilePatterns(filePatterns.toCString())), preview(previewComponent)
{
    setOpaque(true);
    setAcceptsKeyboardFocus(true); // return and escape still work after a click on the background

    pathBox = new ComboBox("path");
    pathBox->setVisible(true);
    addChildComponent(pathBox);
    pathBox->addActionListener(this);

    parentButton = makeButton("Up");
    addChildComponent(parentButton);
    parentButton->addActionListener(this);

    // The dialog is the list's model. It has no entries yet, so getNumRows answers 0 until startAt
    // has read a folder.
    list = new SimpleListBox("files", this);
    list->setBackgroundColour(Colours::white);
    list->setRowHeight(20); // otherwise the rows shrink and grow with the dialog
    list->setVisible(true);
    addChildComponent(list);

    if (preview != nullptr)
    {
        preview->setVisible(true);
        addChildComponent(preview);
    }

    if (mode == saveMode)
    {
        nameEditor = new TextEditor("file name");
        nameEditor->setMultiLine(false);
        nameEditor->setColours(Colours::black, Colours::white, Colour(0xffb0c8f0u));
        nameEditor->setVisible(true);
        addChildComponent(nameEditor);
        nameEditor->addListener(this);
    }

    okButton = makeButton("OK");
    addChildComponent(okButton);
    okButton->addActionListener(this);

    cancelButton = makeButton("Cancel");
    addChildComponent(cancelButton);
    cancelButton->addActionListener(this);

    // Comes after the children are made, because the layout in resized() uses the buttons, the
    // path box and the list without null checks. A preview without a width gives 520 + 180 + 8 =
    // 708 pixels.
    setSize(defaultWidth + (preview != nullptr ? std::max(preview->getWidth(), 180) + 8 : 0), defaultHeight);

    // Last, since showing a folder updates the parent button, the list, the path box and the
    // preview.
    startAt(startFile.fullPath.toCString());
}

FileChooserDialog::~FileChooserDialog()
{
    // The preview belongs to the caller.
    if (preview.isAlive() && preview->getParentComponent() == this)
        removeChildComponent(preview);

    if (nameEditor != nullptr)
        nameEditor->removeListener(this);

    // Deletes whatever is still a child, which is why the preview has to be taken out first. A
    // preview that has since moved to another parent is left where it is.
    deleteAllChildren();
}

// With "/music/a.wav" as the start location, the path cannot be listed as a folder, so
// nameToSelect becomes "a.wav" and start becomes "/music". The name is used only when opening.
bool FileChooserDialog::startAt(const std::string& startPath)
{
    auto start = filechooser::chooseStartLocation(startPath);
    std::string nameToSelect;

    if (!start.empty() && !filechooser::canListFolder(start))
    {
        // A file (or a folder we may not look into): show where it lies.
        auto slash = start.find_last_of('/');
        nameToSelect = slash == std::string::npos ? std::string() : start.substr(slash + 1);
        start = parentFolderOf(start);
    }

    bool ok = !start.empty() && setCurrentFolder(start);

    if (!ok)
    {
        // The name belonged to the folder that failed; kept, it could select an unrelated file of
        // the same name in the fallback folder.
        nameToSelect.clear();
        ok = setCurrentFolder(File::getUserHomeDirectoryPath().toCString()) || setCurrentFolder("/");
    }

    if (ok && mode == openMode && !nameToSelect.empty())
    {
        // A file that the patterns filter out is not among the entries, so findEntry gives -1 and
        // nothing is selected.
        const int index = findEntry(String(nameToSelect.c_str()));

        if (index >= 0 && !isEntryFolder(index))
            selectEntry(index);
    }

    return ok;
}

//==============================================================================
String FileChooserDialog::showModal(const String& dialogTitle, const File& startFile, const String& filePatterns,
                                    Mode dialogMode, FileBrowserInfoComponent* previewComponent)
{
    auto* panel = new FileChooserDialog(dialogTitle, startFile, filePatterns, dialogMode, previewComponent);

    // The window's frame: 3 pixels at the sides and bottom, 31 for the title bar.
    const int w = panel->getWidth() + 6, h = panel->getHeight() + 34;

    // The window owns the panel and the panel may be gone when the loop ends, so it is reached
    // through a handle afterwards.
    const ComponentHandle<FileChooserDialog> livePanel(panel);
    FileChooserWindow window(panel->getWindowTitle());
    window.setContentComponent(panel); // owned by the window from here on

    const Rectangle area(Desktop::getInstance().getMainMonitorArea());
    window.setResizable(true);
    // The upper limits are raised to at least the lower ones, so a very small monitor area cannot
    // turn the range round.
    window.setResizeLimits(360, 280, std::max(360, area.getWidth()), std::max(280, area.getHeight()));
    window.setBounds(area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h);

    // Inside the loop, so that the loop gives the focus back to its owner afterwards.
    panel->postCommand(grabFocusCommand);
    window.runModalLoop();

    // The loop can also end without an answer from the panel. That counts as cancelled, and a real
    // cancel gives an empty path too, so the loop's exit code is not needed.
    if (livePanel.isAlive() && livePanel->isFinished())
        return livePanel->getResultPath();

    return {};
}

void FileChooserDialog::registerAsPlatformDialog()
{
    // Later calls do nothing, even from several threads at once, so the first DialogBackend stays
    // the one registered here.
    static std::once_flag once;
    std::call_once(once, [] { filechooser::setFallbackBackend(std::make_shared<DialogBackend>()); });
}

//==============================================================================
String FileChooserDialog::getWindowTitle() const { return mode == folderMode ? String("Choose a folder") : title; }

bool FileChooserDialog::setCurrentFolder(const std::string& folder)
{
    // Read into a local list first: if the folder cannot be listed, the entries and currentFolder
    // stay as they were and only the status text changes.
    std::vector<filechooser::FolderEntry> found;

    if (folder.empty() || folder[0] != '/' || !filechooser::listFolder(folder, found))
    {
        setStatus("This folder cannot be opened.");
        return false;
    }

    entries.clear();

    // Folders are kept whatever the patterns say, so the user can still move through them. In
    // folder mode files are left out altogether.
    for (auto& e : found)
        if (e.isFolder || (mode != folderMode && filechooser::matchesFilePatterns(e.name, patterns)))
            entries.push_back({ e.name, e.isFolder });

    currentFolder = folder;

    // "/music/" is stored as "/music", while the root keeps its one slash. The tests against "/"
    // and against the path box's text rely on this form.
    while (currentFolder.size() > 1 && currentFolder.back() == '/')
        currentFolder.pop_back();

    setStatus(String());
    parentButton->setEnabled(currentFolder != "/");
    // A selected row number would mean a different entry now, so the selection goes before the
    // list reads its new rows. tellPreview runs at the end, when no file is selected, and so
    // clears a preview that was showing one.
    list->deselectAllRows();
    list->updateContent();
    list->setVerticalPosition(0.0);
    refreshPathBox();
    tellPreview();
    return true;
}

// False at the root, and also when the parent cannot be listed.
bool FileChooserDialog::goToParentFolder()
{
    if (currentFolder == "/")
        return false;

    return setCurrentFolder(parentFolderOf(currentFolder));
}

String FileChooserDialog::getEntryName(int index) const
{
    return index >= 0 && index < getNumEntries() ? String(entries[(size_t) index].name.c_str()) : String();
}

// False for an index out of range, so callers can pass the -1 of getSelectedEntry or findEntry
// straight in.
bool FileChooserDialog::isEntryFolder(int index) const
{
    return index >= 0 && index < getNumEntries() && entries[(size_t) index].isFolder;
}

std::string FileChooserDialog::getEntryPath(int index) const
{
    if (index < 0 || index >= getNumEntries())
        return {};

    return childPath(currentFolder, entries[(size_t) index].name);
}

// Compares whole names, case included, and sees only what is listed: a file hidden by the patterns
// is not found.
int FileChooserDialog::findEntry(const String& name) const
{
    for (int i = 0; i < getNumEntries(); ++i)
        if (entries[(size_t) i].name == name.toCString())
            return i;

    return -1;
}

void FileChooserDialog::selectEntry(int index)
{
    if (index >= 0 && index < getNumEntries())
        list->selectRow(index, false, true);
    else
        list->deselectAllRows();
}

// The last selected row counts only while it is still selected and lies within the entries. The
// result is therefore -1 or a valid index.
int FileChooserDialog::getSelectedEntry() const
{
    const int row = list->getNumSelectedRows() > 0 ? list->getLastRowSelected() : -1;
    return row >= 0 && row < getNumEntries() && list->isRowSelected(row) ? row : -1;
}

void FileChooserDialog::openEntry(int index)
{
    if (finished || index < 0 || index >= getNumEntries())
        return;

    if (isEntryFolder(index))
    {
        setCurrentFolder(getEntryPath(index));
        return;
    }

    // Shows the chosen name in the field too. The path then comes straight from the listed entry,
    // without the joinSavePath step that typed names go through.
    if (mode == saveMode)
        setFileName(getEntryName(index));

    finish(String(getEntryPath(index).c_str()));
}

String FileChooserDialog::getFileName() const { return nameEditor != nullptr ? nameEditor->getText() : String(); }

void FileChooserDialog::setFileName(const String& name)
{
    if (nameEditor != nullptr)
        nameEditor->setText(name, false);
}

// What OK does depends on the mode, and it need not close the dialog: it may enter a folder or
// leave a status text instead.
void FileChooserDialog::okPressed()
{
    if (finished)
        return;

    setStatus(String());
    const int selected = getSelectedEntry();

    if (mode == openMode)
    {
        // openEntry decides what happens next: a selected folder is entered and the dialog stays
        // open, a selected file ends it.
        if (selected < 0)
            setStatus("Choose a file.");
        else
            openEntry(selected);

        return;
    }

    if (mode == folderMode)
    {
        // In "/music" with "loops" selected the result is "/music/loops"; with nothing selected it
        // is "/music" itself.
        finish(String((isEntryFolder(selected) ? getEntryPath(selected) : currentFolder).c_str()));
        return;
    }

    const String name(getFileName().trim());

    if (name.isEmpty())
    {
        if (isEntryFolder(selected))
            setCurrentFolder(getEntryPath(selected));
        else
            setStatus("Type a name for the file.");

        return;
    }

    // A slash would lead out of the folder shown, and "." and ".." name folders, so none of these
    // can be the name of a file here.
    if (name == "." || name == ".." || name.containsChar('/'))
    {
        setStatus("That is not a valid file name.");
        return;
    }

    // Typing the name of a folder goes into it, as a click on it would.
    const int existing = findEntry(name);

    if (isEntryFolder(existing))
    {
        // The field is cleared only after the move worked; otherwise the typed name stays for the
        // user to change.
        if (setCurrentFolder(getEntryPath(existing)))
            setFileName(String());

        return;
    }

    // An empty path means that no save path could be made from this name, so the dialog stays
    // open.
    const std::string path(filechooser::joinSavePath(currentFolder, name.toCString()));

    if (path.empty())
        setStatus("That is not a valid file name.");
    else
        finish(String(path.c_str()));
}

void FileChooserDialog::cancelPressed()
{
    if (finished)
        return;

    finished = true;
    resultPath = String();

    // Without a modal loop, as when the panel is used on its own, only finished and resultPath
    // record the outcome.
    auto* root = getRootComponent();
    if (root->isCurrentlyModal())
        root->exitModalState(0);
}

void FileChooserDialog::finish(const String& path)
{
    // The answer is stored before the loop is told to end, because showModal reads it right
    // afterwards.
    finished = true;
    resultPath = path;

    auto* root = getRootComponent();
    if (root->isCurrentlyModal())
        root->exitModalState(1);
}

void FileChooserDialog::setStatus(const String& text)
{
    // Only a changed text causes a repaint, and then only of the status strip.
    if (statusText != text)
    {
        statusText = text;
        repaintArea(statusArea.getX(), statusArea.getY(), statusArea.getWidth(), statusArea.getHeight());
    }
}

void FileChooserDialog::grabInitialFocus()
{
    if (nameEditor != nullptr)
        nameEditor->takeKeyboardFocus();
    else
        list->takeKeyboardFocus();
}

// For "/home/music" the chain is collected as "/home/music", "/home", "/" and then reversed, so
// the root gets id 1 and the current folder id 3. The last id equals the chain's size, which
// selects the current folder. The loop ends because parentFolderOf always arrives at "/".
void FileChooserDialog::refreshPathBox()
{
    std::vector<std::string> chain;

    for (auto p = currentFolder;; p = parentFolderOf(p))
    {
        chain.push_back(p);

        if (p == "/")
            break;
    }

    std::reverse(chain.begin(), chain.end());
    pathBox->clear();

    for (size_t i = 0; i < chain.size(); ++i)
        pathBox->addItem(String(chain[i].c_str()), (int) i + 1);

    pathBox->setSelectedId((int) chain.size());
}

void FileChooserDialog::tellPreview()
{
    if (!preview.isAlive())
        return;

    const int selected = getSelectedEntry();
    // A selected folder counts as no file, just like an empty selection.
    const File file(selected >= 0 && !isEntryFolder(selected) ? fileForPath(getEntryPath(selected))
                                                              : File::nonexistent);

    if (file != lastPreviewed)
    {
        // Stored before the call, so that a call back into the dialog from the preview does not
        // report the same file again. As the value starts out as nonexistent, the preview hears
        // nothing until a file is first selected.
        lastPreviewed = file;
        preview->selectedFileChanged(file);
    }
}

//==============================================================================
int FileChooserDialog::getNumRows() { return getNumEntries(); }

void FileChooserDialog::paintListBoxItem(int row, GraphicsContext& g, int width, int height, bool isSelected)
{
    if (isSelected)
        g.fillAll(selectedRowColour);

    // The icons are 14 pixels high: in a row of 20 they start at 3. The text starts at 26 and is
    // 30 narrower than the row, which leaves 4 pixels free on the right.
    const int iconY = (height - 14) / 2;

    if (isEntryFolder(row))
    {
        g.setColour(folderIconColour);
        g.fillRect(4, iconY + 2, 16, 12);
        g.fillRect(4, iconY, 7, 3);
    }
    else
    {
        g.setColour(isSelected ? Colours::white : fileIconColour);
        g.drawRect(6, iconY, 12, 14, 1);
    }

    g.setColour(isSelected ? Colours::white : Colours::black);
    g.setFont(Font(13.0f, Font::plain));
    g.drawText(getEntryName(row), 26, 0, width - 30, height, Justification(Justification::centredLeft), true);
}

void FileChooserDialog::listBoxItemDoubleClicked(int row, const MouseEvent&) { openEntry(row); }

// Asks for the selection afresh instead of using the row passed in. Selecting a folder leaves a
// typed file name alone.
void FileChooserDialog::selectedRowsChanged(int)
{
    const int selected = getSelectedEntry();

    if (mode == saveMode && selected >= 0 && !isEntryFolder(selected))
        setFileName(getEntryName(selected));

    tellPreview();
}

void FileChooserDialog::returnKeyPressed(int) { okPressed(); }

// Senders are told apart by component name alone, so the names of the three buttons and the path
// box must differ from one another.
void FileChooserDialog::actionCallback(const String& message)
{
    if (message == okButton->getName())
    {
        okPressed();
    }
    else if (message == cancelButton->getName())
    {
        cancelPressed();
    }
    else if (message == parentButton->getName())
    {
        goToParentFolder();
    }
    else if (message == pathBox->getName())
    {
        // Also heard after our own updates of the box: only a different folder moves.
        const String chosen(pathBox->getText());

        if (chosen.isNotEmpty() && chosen != currentFolder.c_str())
            setCurrentFolder(chosen.toCString());
    }
}

void FileChooserDialog::textEditorReturnKeyPressed(TextEditor&) { okPressed(); }

void FileChooserDialog::textEditorEscapeKeyPressed(TextEditor&) { cancelPressed(); }

// Handles the keys that reach the panel itself; the list and the name field report theirs through
// their own callbacks, which lead to the same two methods.
void FileChooserDialog::keyPressed(const KeyPress& key)
{
    if (key.getKeyCode() == KeyPress::returnKey)
        okPressed();
    else if (key.getKeyCode() == KeyPress::escapeKey)
        cancelPressed();
    else
        Component::keyPressed(key);
}

void FileChooserDialog::handleCommand(int commandId)
{
    if (commandId == grabFocusCommand)
        grabInitialFocus();
    else
        Component::handleCommand(commandId);
}

void FileChooserDialog::paint(GraphicsContext& g)
{
    g.fillAll(panelColour);
    g.setFont(Font(13.0f, Font::plain));

    if (mode == folderMode)
    {
        g.setColour(Colours::black);
        g.drawText(title, messageArea.getX(), messageArea.getY(), messageArea.getWidth(), messageArea.getHeight(),
                   Justification(Justification::centredLeft), true);
    }

    if (nameEditor != nullptr)
    {
        g.setColour(Colours::black);
        g.drawText("File name:", nameLabelArea.getX(), nameLabelArea.getY(), nameLabelArea.getWidth(),
                   nameLabelArea.getHeight(), Justification(Justification::centredLeft), true);
        g.setColour(Colour(0xff808080u));
        // The frame lies one pixel outside the editor's bounds, so the panel has to draw it.
        g.drawRect(nameEditor->getX() - 1, nameEditor->getY() - 1, nameEditor->getWidth() + 2,
                   nameEditor->getHeight() + 2, 1);
    }

    if (statusText.isNotEmpty())
    {
        g.setColour(statusColour);
        g.drawText(statusText, statusArea.getX(), statusArea.getY(), statusArea.getWidth(), statusArea.getHeight(),
                   Justification(Justification::centredLeft), true);
    }
}

// Places the top row downwards and the button row upwards from the bottom edge; the list gets what
// is left. At 520 by 400 when opening, the path box is 436 wide, the buttons sit at y 368 and the
// list runs from y 40 to 360. Sizes that could fall below zero in a small window are held at 0.
void FileChooserDialog::resized()
{
    const int m = 8, w = getWidth(), h = getHeight();
    int y = m;

    if (mode == folderMode)
    {
        messageArea = Rectangle(m, y, std::max(0, w - 2 * m), 20);
        y += 26;
    }

    parentButton->setBounds(w - m - 60, y, 60, 24);
    pathBox->setBounds(m, y, std::max(0, w - 3 * m - 60), 24);
    y += 24 + m;

    const int buttonsY = h - m - 24;
    cancelButton->setBounds(w - m - 80, buttonsY, 80, 24);
    okButton->setBounds(cancelButton->getX() - m - 80, buttonsY, 80, 24);
    statusArea = Rectangle(m, buttonsY, std::max(0, okButton->getX() - 2 * m), 24);

    int listBottom = buttonsY - m;

    // The name field takes a row of its own above the buttons: at a height of 400 it sits at y
    // 336, and the list then ends at 328.
    if (nameEditor != nullptr)
    {
        const int nameY = buttonsY - m - 24;
        nameLabelArea = Rectangle(m, nameY, 70, 24);
        nameEditor->setBounds(m + 74, nameY, std::max(0, w - 2 * m - 74), 24);
        listBottom = nameY - m;
    }

    int listWidth = std::max(0, w - 2 * m);

    if (preview.isAlive())
    {
        // The preview gets at most half the width, so the list keeps at least some room. At 708
        // wide, a preview of 180 starts at x 520 and leaves the list 504 pixels, as many as it has
        // in a 520 wide dialog without a preview.
        const int pw = std::min(preview->getWidth() > 0 ? preview->getWidth() : 180, listWidth / 2);
        preview->setBounds(w - m - pw, y, pw, std::max(0, listBottom - y));
        listWidth = std::max(0, listWidth - pw - m);
    }

    list->setBounds(m, y, listWidth, std::max(0, listBottom - y));
}

} // namespace VOKA
