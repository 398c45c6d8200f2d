#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/File.h"
#include "library/core/String.h"
#include "library/graphics/Rectangle.h"
#include "library/gui/Component.h"
#include "library/gui/SimpleListBoxModel.h"
#include "library/gui/TextEditor.h"

#include <string>
#include <vector>

namespace VOKA
{

class ComboBox;
class FileBrowserInfoComponent;
class TextButton;

/** The library's own file dialog: a path box with the current folder and its
    ancestors, a button to the parent folder, a list of sub-folders and of the
    files that match the patterns, a name field when saving, an optional
    preview panel beside the list, and OK and Cancel.

    It is a plain component: it can be sized and painted on its own. Run
    modally (showModal) it sits in a dialog window and ends that window's
    modal loop when the user chooses or cancels.

    Keys: return is OK, escape cancels; in the list, return on a folder
    opens it. A double click opens a folder or chooses a file. Message
    thread only. */
class FileChooserDialog : public Component, public SimpleListBoxModel, public ActionListener, public TextEditorListener
{
public:
    enum Mode
    {
        openMode,
        saveMode,
        folderMode
    };

    enum
    {
        defaultWidth = 520,
        defaultHeight = 400
    };

    /** Starts in startFile when it is a folder, in its folder when it is a file
        (selected when opening), in the parent when only that exists, else in
        the home folder. The preview panel is not owned; it keeps its width
        (180 when it has none). Sized to the defaults, wider by the preview;
        setSize lays it out again. */
    FileChooserDialog(const String& title, const File& startFile, const String& filePatterns, Mode mode,
                      FileBrowserInfoComponent* previewComponent = nullptr);
    ~FileChooserDialog() override;

    /** Runs the dialog modally in a window of its own: the chosen full path,
        or empty when cancelled. */
    static String showModal(const String& title, const File& startFile, const String& filePatterns, Mode mode,
                            FileBrowserInfoComponent* previewComponent);

    /** Makes this dialog the platform file chooser's fallback, once. */
    static void registerAsPlatformDialog();

    //==============================================================================
    Mode getMode() const noexcept { return mode; }
    /** The window title: the title, or a fixed one for folders (whose title is the message). */
    String getWindowTitle() const;
    const std::vector<std::string>& getPatterns() const noexcept { return patterns; }

    /** Applies the start rules to a path (see the constructor); false when
        not even the root could be listed. */
    bool startAt(const std::string& startPath);

    /** The folder shown, "/" for the root. */
    const std::string& getCurrentFolder() const noexcept { return currentFolder; }
    /** False, changing nothing, when the folder cannot be listed. */
    bool setCurrentFolder(const std::string& folder);
    bool goToParentFolder();

    int getNumEntries() const noexcept { return (int) entries.size(); }
    String getEntryName(int index) const;
    bool isEntryFolder(int index) const;
    std::string getEntryPath(int index) const;
    /** -1 when no entry has this name. */
    int findEntry(const String& name) const;

    void selectEntry(int index);
    int getSelectedEntry() const;

    /** A folder is entered; a file is chosen (or, saving, named and chosen). */
    void openEntry(int index);

    String getFileName() const;
    void setFileName(const String& name);

    void okPressed();
    void cancelPressed();

    bool isFinished() const noexcept { return finished; }
    /** The chosen path once finished with OK; empty otherwise. */
    const String& getResultPath() const noexcept { return resultPath; }
    /** Why the last OK or navigation did nothing; empty when it worked. */
    const String& getStatusText() const noexcept { return statusText; }

    ListBox* getList() const noexcept { return list; }
    ComboBox* getPathBox() const noexcept { return pathBox; }
    TextButton* getParentButton() const noexcept { return parentButton; }
    TextButton* getOkButton() const noexcept { return okButton; }
    TextButton* getCancelButton() const noexcept { return cancelButton; }
    /** Null unless saving. */
    TextEditor* getNameEditor() const noexcept { return nameEditor; }

    /** Gives the keyboard focus to the name field when saving, else to the list. */
    void grabInitialFocus();

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem(int row, GraphicsContext& g, int width, int height, bool isSelected) override;
    void listBoxItemDoubleClicked(int row, const MouseEvent& e) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void returnKeyPressed(int lastRowSelected) override;

    void actionCallback(const String& message) override;
    void textEditorTextChanged(TextEditor&) override {}
    void textEditorReturnKeyPressed(TextEditor&) override;
    void textEditorEscapeKeyPressed(TextEditor&) override;

    void keyPressed(const KeyPress& key) override;
    void handleCommand(int commandId) override;
    void paint(GraphicsContext& g) override;
    void resized() override;

private:
    struct Entry
    {
        std::string name;
        bool isFolder;
    };

    String title;
    Mode mode;
    std::vector<std::string> patterns;
    ComponentHandle<FileBrowserInfoComponent> preview; // the caller's: it may delete it while the dialogue runs
    File lastPreviewed { File::nonexistent };

    std::string currentFolder;
    std::vector<Entry> entries;

    ComboBox* pathBox = nullptr;
    TextButton* parentButton = nullptr;
    SimpleListBox* list = nullptr;
    TextEditor* nameEditor = nullptr;
    TextButton* okButton = nullptr;
    TextButton* cancelButton = nullptr;

    Rectangle messageArea, nameLabelArea, statusArea;
    String statusText;

    bool finished = false;
    String resultPath;

    void refreshPathBox();
    void tellPreview();
    void setStatus(const String& text);
    void finish(const String& path);
};

} // namespace VOKA
