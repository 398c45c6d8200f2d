// The project manager's dialogues: creating, loading and unpacking projects
// through choosers and question boxes on the message thread.
#include "library/core/Logger.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "misc/AppSettings.h"
#include "misc/Utilities.h"
#include "model/FilenameSorter.h"
#include "model/ProjectManager.h"
#include "model/SimpleFileArchive.h"
#include "ui/MainWindow.h"

using namespace VOKA;

namespace
{
constexpr int infoIcon = 1;
constexpr int warningIcon = 2;
constexpr int questionIcon = 3;
const char* const projectExtension = ".brevalune";
const char* const archiveExtension = ".bvxarch";
const char* const lastPathName = "projectfile";

// Without a main window the text goes to the log, so a failure during start or shutdown still
// leaves a trace.
void showErrorBubble(const String& text)
{
    if (mainWindow != nullptr)
        mainWindow->showErrorBubble(text);
    else
        Logger::writeToLog(text);
}

void freeAll(OwningArray<File>& files) { files.clear(true); }
} // namespace

// Returns null when the chooser or the question is cancelled, when a directory was picked, or when
// the file can't be created. Past those checks it returns whichever project is selected at the
// end, null if none is.
ProjectPtr ProjectManager::createNewProject(const File& startFolder)
{
    // A start folder that isn't an existing directory falls back to the path remembered from the
    // last project dialogue.
    const File start(startFolder.isDirectory() ? startFolder : getLastPath(lastPathName));
    FileChooser chooser("Create new project", start, String("*") + projectExtension);
    if (!chooser.browseForFileToSave())
        return ProjectPtr();

    // The extension is forced before the checks below, so they test the name really used: "song"
    // is looked up and created as "song.brevalune".
    File file(chooser.getResult().withFileExtension(projectExtension));
    setLastPath(lastPathName, file);

    if (file.isDirectory())
    {
        AlertWindow::showMessageBox(infoIcon, "Create project", "The filename you chose was actually a directory",
                                    "ok");
        return ProjectPtr();
    }

    // An existing file is opened only with consent. A new one is created on disk before it is
    // selected, so an unwritable place is reported here and the current selection stays as it was.
    if (file.exists())
    {
        if (!AlertWindow::showOkCancelBox(questionIcon, "Create project",
                                          "This file already exists - do you want to open it?", "open", "cancel"))
            return ProjectPtr();
    }
    else if (!file.create())
    {
        AlertWindow::showMessageBox(warningIcon, "Create project", "Couldn't write to the file:\n\n" + file.fullPath,
                                    "ok");
        return ProjectPtr();
    }

    // Not under the manager's lock: selecting shows the project's items,
    // which first stops the window's search, and the search takes that lock.
    deselectProject();
    selectProjectFile(file);

    ProjectPtr project(getSelectedProject());
    // Selecting may leave no project or a different one, so the list is saved and the first edit
    // added only when the selection really is the chosen file.
    if (project != nullptr && project->getProjectFile() == file)
    {
        // a new project must survive a restart like a loaded one
        saveProjectList();

        // An opened project that already has items gets no extra edit. A file that couldn't be
        // read also counts as empty, but createNewEdit returns null when the project refuses the
        // item, and then nothing is saved.
        if (project->getNumItems() == 0)
        {
            if (auto edit = project->createNewEdit())
            {
                edit->setDescription("(created as the default edit for this project)");
                // Saved after the description is set, so the file holds both the edit and its
                // text.
                project->save();
            }
        }
    }

    if (mainWindow != nullptr)
    {
        mainWindow->refreshProjectList();
        mainWindow->updateMediaList();
    }
    return project;
}

// The chooser offers both kinds through the pattern "*.brevalune;*.bvxarch", and the type of the
// chosen file then decides between loading and unpacking.
void ProjectManager::showLoadProjectDialog()
{
    FileChooser chooser("Select a project or archive file to load", getLastPath(lastPathName),
                        String("*") + projectExtension + ";*" + archiveExtension);
    if (!chooser.browseForFileToOpen())
        return;

    const File file(chooser.getResult());
    setLastPath(lastPathName, file);

    if (isProjectFile(file))
    {
        if (loadProject(file, true, true) == nullptr)
            showErrorBubble("Couldn't load the project file\n" + file.fullPath);
    }
    else if (isArchiveFile(file))
    {
        // The result can be ignored because unpackArchive shows its own error bubbles.
        unpackArchive(file);
    }
}

// Loads one file or a whole directory, passing libraryProjects as the target folder for each
// project.
void ProjectManager::loadLibraryProjects()
{
    // The box answers 1 for its first button and 2 for its second; here 1 is "search" and 2 is
    // "load single file". Any other answer ends the function without loading.
    const int choice = AlertWindow::showYesNoCancelBox(
        questionIcon, "Load library projects",
        "Do you want to load a single project file, or search a directory for projects?", "search", "load single file",
        "cancel");

    const String pattern(String("*") + projectExtension);

    if (choice == 2)
    {
        FileChooser chooser("Select a project to load", getLastPath(lastPathName), pattern);
        if (!chooser.browseForFileToOpen())
            return;

        const File file(chooser.getResult());
        setLastPath(lastPathName, file);
        if (isProjectFile(file) && loadProject(file, true, true, &libraryProjects) == nullptr)
            showErrorBubble("Couldn't load the project file\n" + file.fullPath);
        return;
    }

    if (choice != 1)
        return;

    FileChooser chooser("Select a directory to search in", getLastPath(lastPathName), pattern);
    if (!chooser.browseForDirectory())
        return;

    const File dir(chooser.getResult());
    setLastPath(lastPathName, dir);

    bool recursive = false;
    // The question comes up only when this count isn't zero. Otherwise recursive stays false and
    // just the chosen directory is searched.
    if (dir.countChildFiles(true, "*") > 0)
    {
        const int answer = AlertWindow::showYesNoCancelBox(questionIcon, "Load library projects",
                                                           "Do you also want to search all subdirectories recursively?",
                                                           "recursive", "just this directory", "cancel");
        if (answer == 0)
            return;
        recursive = answer == 1;
    }

    OwningArray<File> found;
    dir.findChildFiles(found, false, recursive, pattern);
    FilenameSorter sorter;
    // The last argument is the index of the last element, so three files are sorted over 0 to 2.
    // Fewer than two need no sorting, and the check also keeps an empty list from passing -1.
    if (found.size() > 1)
        sortElements<File*>(sorter, found.getRawDataPointer(), 0, found.size() - 1);

    // One file that fails to load doesn't stop the others, and no bubble is shown for it.
    for (auto* f : found)
        if (isProjectFile(*f))
            loadProject(*f, true, true, &libraryProjects);

    freeAll(found);
}

// Asks for a target directory, extracts there and loads the project files that came out. False
// covers both a cancelled step, which ends silently, and an error, which shows a bubble.
bool ProjectManager::unpackArchive(const File& archiveFile)
{
    SimpleFileArchive archive(archiveFile, SimpleFileArchive::standardTag);
    // Checked first, so nobody has to choose a directory for a file that can't be unpacked.
    if (!archive.isValid())
    {
        showErrorBubble("this file wasn't a valid brevalune archive file");
        return false;
    }

    FileChooser chooser("Choose a directory into which the archive " + archiveFile.getFileName().withQuotes('"')
                            + " should be unpacked...",
                        archiveFile, "*");
    if (!chooser.browseForDirectory())
        return false;

    const File dest(chooser.getResult());
    if (!dest.createDirectory())
    {
        showErrorBubble("Couldn't create this target directory");
        return false;
    }

    if (dest.countChildFiles(false, "*") > 0
        && !AlertWindow::showOkCancelBox(questionIcon, "Unpack archive",
                                         "The target directory isn't empty - is it ok to overwrite the files "
                                         "already there?",
                                         "ok", "cancel"))
        return false;

    OwningArray<File> extracted;
    bool cancelled = false;
    const bool ok = archive.extractWithProgress(dest, false, extracted, cancelled);
    // Tested before ok, so that stopping the extraction isn't reported as an error.
    if (cancelled)
    {
        freeAll(extracted);
        return false;
    }
    if (!ok)
    {
        showErrorBubble("Errors occurred whilst trying to unpack this archive");
        freeAll(extracted);
        return false;
    }

    // Reduces the list to the project files; the other extracted files stay on disk. Going
    // backwards keeps the indexes still to be visited valid after each removal.
    for (int i = extracted.size(); --i >= 0;)
        if (!isProjectFile(*extracted[i]))
            extracted.remove(i, true);

    if (extracted.size() == 0)
    {
        showErrorBubble("This archive unpacked ok, but it didn't contain any project files!");
        return false;
    }

    for (int i = extracted.size(); --i >= 0;)
        loadProject(*extracted[i], true, true);

    freeAll(extracted);
    return true;
}
