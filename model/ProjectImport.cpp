// Bringing outside files into a project: one chosen file, dropped files, and
// every file of a folder. Each road ends in importFile.
#include "model/Project.h"

#include "library/core/XmlParser.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "misc/AppSettings.h"
#include "misc/StandardPopupMenu.h"
#include "misc/Utilities.h"
#include "model/ImportTask.h"
#include "ui/MainWindow.h"

#include <memory>

using namespace VOKA;

namespace
{
const int questionIcon = 1;
const int warningIcon = 2;
const int infoIcon = 3;

enum ImportChoice
{
    importOneFile = 1,
    importFolder = 2
};

/** Only a document whose element is EDIT is an edit; anything else with an
    edit file's extension is passed over. */
bool holdsAnEdit(const File& file)
{
    XmlParser parser(file);
    std::unique_ptr<XmlElement> root(parser.getDocumentElement(true));
    return root != nullptr && root->matchesTag("EDIT");
}

void importFolderOfFiles(Project& project, RefCountedArray<MediaObject>& results)
{
    FileChooser chooser("Directory in which to look for material", getLastPath("importFile"), "*");
    if (!chooser.browseForDirectory())
        return;

    const File folder(chooser.getResult());
    if (!folder.isDirectory())
        return;
    setLastPath("importFile", folder);

    const bool hasSubFolders = folder.countChildFiles(true, "*") > 0;

    const bool includeSubFolders =
        hasSubFolders
        && AlertWindow::showOkCancelBox(questionIcon, "Import",
                                        "Do you want to search all sub-directories in this directory as well?", "yes",
                                        "no");

    // No modal task runner exists yet: the walk runs here, with its questions
    // on this thread.
    ImportTask task(ProjectPtr(&project), folder, includeSubFolders, results);
    task.run();
}
} // namespace

void Project::showImportMenu(RefCountedArray<MediaObject>& results, bool offerFolderAndArchive, bool skipMenu)
{
    if (readOnly)
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("Can't import into this project, because it's read-only");
        return;
    }

    int choice = importOneFile;
    if (!skipMenu)
    {
        StandardPopupMenu menu;
        addMenuItemWithShortcut(menu, "import an audio or midi file...", importOneFile, "import an audio or midi file",
                                true, nullptr, false);
        if (offerFolderAndArchive)
            menu.addItem(importFolder, "import all files in a directory...");
        choice = menu.show();
    }

    if (choice == importOneFile)
        importFileWithChooser(results);
    else if (choice == importFolder)
        importFolderOfFiles(*this, results);
}

void Project::importFileWithChooser(RefCountedArray<MediaObject>& results)
{
    FileChooser chooser("Select a file to import..", getLastPath("importFile"), "*");
    if (!chooser.browseForFileToOpen())
        return;

    File file(chooser.getResult());
    if (!(isWavOrAiffFile(file) || isMidiFile(file) || isOggFile(file)) || !file.existsAsFile())
    {
        AlertWindow::showMessageBox(infoIcon, "Import", "Couldn't handle this file format", "ok");
        return;
    }

    setLastPath("importFile", file);
    bool copyWithoutAsking = false;
    if (auto item = importFile(file, true, copyWithoutAsking))
        results.add(item.get());
}

void Project::importFiles(const StringArray& paths, RefCountedArray<MediaObject>& results)
{
    bool copyWithoutAsking = false;
    for (int i = 0; i < paths.size(); ++i)
    {
        File file(paths[i]);
        if (!file.existsAsFile())
            continue;

        if (auto item = importFile(file, true, copyWithoutAsking))
            results.add(item.get());
    }
}

MediaObjectPtr Project::importFile(File& file, bool offerLocalCopy, bool& copyWithoutAsking)
{
    if (offerLocalCopy && !file.isLocalDisk())
    {
        const bool copy = copyWithoutAsking
                          || AlertWindow::showOkCancelBox(questionIcon, "Import",
                                                          "This file is stored on a networked or removable disk drive:"
                                                          "\n\n"
                                                              + file.fullPath
                                                              + "\n\n..do you want to make a local copy of the file "
                                                                "before importing it?",
                                                          "make local copy", "don't copy");
        if (copy)
        {
            const File local(getProjectDirectory().makeUniqueChildFile(file.getFileNameWithoutExtension(),
                                                                       file.getFileExtension(), true));
            if (file.copyFileTo(local))
                file = local;
            else
                AlertWindow::showMessageBox(warningIcon, "Import", "Couldn't make a local copy!", "ok");

            copyWithoutAsking = true;
        }
    }

    String type;
    if (isWavOrAiffFile(file) || isOggFile(file))
        type = "wave";
    else if (isEditFile(file))
        type = holdsAnEdit(file) ? "edit" : String();
    else if (isMidiFile(file))
        type = "midi";

    if (type.isEmpty())
        return MediaObjectPtr();

    const String description(type == "edit" ? String("imported edit")
                                            : "imported from directory: " + file.getParentDirectory().fullPath);
    auto item = createNewItem(file, type, file.getFileNameWithoutExtension(), description, true);
    if (item != nullptr)
    {
        MediaHistory history;
        history.addImportedFrom(file.fullPath);
        item->setHistory(history);
    }

    return item;
}
