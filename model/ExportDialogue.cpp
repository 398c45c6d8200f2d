/*
 * Lets the user choose how an edit or a whole project is exported, then carries the export out.
 * Panel edits arrive in setPropertyValue and are kept in the dialogue's fields; pressing export
 * closes the box and passes those fields to exportItems. That function checks the destination,
 * saves open work and runs an Exporter into a folder. An archive is built under a partial name
 * beside its target and moved into place at the end. Files to remove and names of failures are
 * collected on the way and dealt with after the archive has been closed.
 */
#include "model/ExportDialogue.h"

#include "library/core/Thread.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "model/Edit.h"
#include "model/Exporter.h"
#include "model/SimpleFileArchive.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <memory>

using namespace VOKA;

namespace
{
StringArray texts(std::initializer_list<const char*> items)
{
    StringArray a;
    for (auto* t : items)
        a.add(t);
    return a;
}

void warn(const String& title, const String& message) { AlertWindow::showMessageBox(2, title, message, "ok"); }

// A file that is already gone counts as deleted. Five tries with a pause of 100 ms after a failed
// one give a file that is briefly held open about half a second to be released.
bool deleteWithRetries(const File& f)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (!f.exists() || (f.isDirectory() ? f.deleteRecursively() : f.deleteFile()))
            return true;
        Thread::sleep(100);
    }
    return false;
}

const char* const ownFolderMessage =
    "The destination directory to export a project to must be different from its source directory";
} // namespace

//==============================================================================
ExportDialogue::ExportDialogue(const MediaObjectPtr& itemToExport, const ProjectPtr& sourceProject, bool forProject)
    : StandardDialogueBox("Export", 24, 8),
      exportTypes(texts({ "export as a single Brevalune Archive file", "export as files in a directory" })),
      handleChoices(texts({ "export complete media files", "export shortest possible media files (no handles)",
                            "use handles of 1/2 second", "use handles of 1 second", "use handles of 2 seconds",
                            "use handles of 5 seconds" })),
      compressionChoices(texts({ "lossless (approx 2:1)", "high quality (approx 4:1)", "medium quality (approx 8:1)",
                                 "lowest quality (approx 16:1)", "no compression (1:1)" })),
      item(itemToExport), project(sourceProject), isProject(forProject)
{
    TransportControl::getInstance()->stop(false, true);

    const String lastDir(getAppSetting("lastExportDir"));
    // Falls back from the last folder used to the project's own folder, and to an empty File when
    // there is no project.
    destinationDir =
        lastDir.isNotEmpty() ? File(lastDir) : (project != nullptr ? project->getProjectDirectory() : File());
    const String baseName(isProject ? (project != nullptr ? project->getName() : String())
                                    : (item != nullptr ? item->getName() : String()));
    // The archive file is worked out even though the user may export to a directory, because the
    // type can be switched while the box is open.
    destinationFile = destinationDir.makeUniqueChildFile(File::makeLegalFileName(baseName), ".bvxarch", true);
    buildProperties();
}

// Runs however the box was closed, so a folder picked before pressing cancel is remembered as
// well.
ExportDialogue::~ExportDialogue() { setAppSetting("lastExportDir", destinationDir.fullPath); }

// Called again when the export type changes, because the compression row exists just for archives.
// The counter r closes the gap: for an edit, the library toggle sits in row 4 below compression,
// and in row 3 when exporting to a directory.
void ExportDialogue::buildProperties()
{
    clearProperties();
    addChoiceProperty("export type", exportTypes, "", 0, 0, 24, 1, 0.054);
    addFileProperty("destination", "", 0, 1, 24, 1, 1);
    int r = 2;
    if (!isProject)
    {
        addChoiceProperty("handle size", handleChoices,
                          "the amount of extra space to leave at the ends of trimmed audio files", 0, 2, 24, 1, 0.054);
        r = 3;
    }
    if (exportType == 0)
        addChoiceProperty("compression", compressionChoices, "", 0, r++, 24, 1, 0.054);
    addButtonProperty("export", "", SchemeColours::actionButton, 12, 7, 6, 1, 0, 0);
    addButtonProperty("cancel", "", SchemeColours::actionButton, 18, 7, 6, 1, 0, 0);
    if (!isProject)
        addToggleButtonProperty("include files from library projects",
                                "whether to include audio from files that are in library projects",
                                SchemeColours::actionButton, 0, r, 12, 1);
    createPropertyPanel();
}

// The table follows the order of handleChoices: choice 3 gives 1 second. Choice 0, complete files,
// gets a very long handle, and an index outside the list is clamped, so 9 gives 5 seconds.
double ExportDialogue::handleForChoice(int choice)
{
    static const double handles[] = { 10000.0, 0.01, 0.5, 1.0, 2.0, 5.0 };
    return handles[std::clamp(choice, 0, 5)];
}

// The order must match compressionChoices, since the index into that list is what arrives here.
// Out-of-range values are clamped, so -1 gives flac.
int ExportDialogue::compressionForChoice(int choice)
{
    static const int kinds[] = { ArchiveCompression::flac, ArchiveCompression::oggVorbisHigh,
                                 ArchiveCompression::oggVorbisMedium, ArchiveCompression::oggVorbisLow,
                                 ArchiveCompression::none };
    return kinds[std::clamp(choice, 0, 4)];
}

String ExportDialogue::getPropertyValue(const String& name)
{
    if (name == "export type")
        return exportTypes[exportType];
    if (name == "handle size")
        return handleChoices[handleChoice];
    if (name == "compression")
        return compressionChoices[compressionChoice];
    // One property serves both export types, so what it shows depends on the type chosen at the
    // moment.
    if (name == "destination")
        return exportType == 0 ? destinationFile.fullPath : destinationDir.fullPath;
    if (name == "include files from library projects")
        return includeLibraryFiles ? "1" : "0";
    // The export and cancel buttons hold no value, so their own name is returned.
    return name;
}

void ExportDialogue::setPropertyValue(const String& name, const String& value)
{
    // Once export or cancel has been pressed, further property changes are ignored, so a second
    // click can't start another export.
    if (finished)
        return;

    if (name == "export type")
    {
        const int index = exportTypes.indexOf(value);
        // A text that isn't in the list gives -1 and is ignored here, whereas the handle and
        // compression choices below turn it into their first entry.
        if (index >= 0 && index != exportType)
        {
            exportType = index;
            changed();
            buildProperties();
        }
        return;
    }

    if (name == "destination")
    {
        File result(File::nonexistent); // stays "no file" when the user cancels
        // A value starting with '$' opens the file chooser; anything else is treated as a typed
        // path, and one with no legal characters left changes nothing.
        if (value.startsWithChar('$'))
        {
            FileChooser chooser(exportType == 0 ? "select destination file" : "select destination directory",
                                exportType == 0 ? destinationFile : destinationDir,
                                exportType == 0 ? "*.bvxarch" : "*");
            if (exportType == 0 ? chooser.browseForFileToSave() : chooser.browseForDirectory())
                result = chooser.getResult();
        }
        else if (File::makeLegalPathName(value).isNotEmpty())
        {
            result = File(File::makeLegalPathName(value));
        }

        if (result.fullPath.isNotEmpty())
        {
            // The file and the folder are updated together, so switching the export type keeps the
            // place chosen. Picking "mix.wav" in a folder as the archive gives "mix.bvxarch" and
            // that folder; picking another folder keeps the archive's file name.
            if (exportType == 0)
            {
                destinationFile = result.withFileExtension(".bvxarch");
                destinationDir = destinationFile.getParentDirectory();
            }
            else
            {
                destinationDir = result;
                destinationFile = destinationDir.getChildFile(destinationFile.getFileName());
            }
        }
    }
    else if (name == "handle size")
    {
        // An unknown text gives -1, which becomes 0 and so means complete media files.
        handleChoice = std::max(0, handleChoices.indexOf(value));
    }
    else if (name == "compression")
    {
        compressionChoice = std::max(0, compressionChoices.indexOf(value));
    }
    else if (name == "include files from library projects")
    {
        includeLibraryFiles = value.toInt() != 0;
    }
    else if (name == "export")
    {
        // Set before anything else, so that events arriving during the export find the box
        // finished. The box is hidden first because exportItems does its work, including its own
        // message boxes, before returning here.
        finished = true;
        exitModalState(0);
        setVisible(false);
        // The item, project and destination are passed as references to this box's fields. They
        // stay valid because the function that opened the box owns it and is still inside
        // runModal.
        exportItems(item, project, isProject, exportType == 0, exportType == 0 ? destinationFile : destinationDir,
                    handleChoice == 0, handleForChoice(handleChoice), compressionChoice, includeLibraryFiles);
        return;
    }
    else if (name == "cancel")
    {
        finished = true;
        exitModalState(0);
        setVisible(false);
        return;
    }
    else
    {
        // An unknown name leaves without calling changed().
        return;
    }

    changed();
}

//==============================================================================
void showExportDialogueForItem(const MediaObjectPtr& item)
{
    // Among single items, just edits can be exported; anything else is silently ignored.
    if (item == nullptr || !item->isEdit())
        return;
    auto box = std::make_unique<ExportDialogue>(item, item->getProject(), false);
    box->runModal(600, 260);
}

void showExportDialogueForProject(const ProjectPtr& project)
{
    if (project == nullptr)
        return;
    // No item is passed, as the project itself is what gets exported.
    auto box = std::make_unique<ExportDialogue>(MediaObjectPtr(), project, true);
    box->runModal(600, 260);
}

// Tests that can fail come first, then the save, then the export and last the clean-up. A return
// before the clean-up has to remove the temporary folder itself, because toDelete doesn't list it
// until the end.
void exportItems(const MediaObjectPtr& item, const ProjectPtr& project, bool isProject, bool toArchive,
                 const File& destination, bool completeFiles, double handleSeconds, int compressionChoice,
                 bool includeLibraryFiles)
{
    if (project == nullptr || (!isProject && item == nullptr))
        return;

    File destDir, archiveTarget, partialArchive;
    StringArray madeHere; // what exportItems itself made, for a stopped export

    if (toArchive)
    {
        // These checks and the overwrite question come before anything is created, so a refusal
        // here leaves the disk as it was.
        if (destination.isDirectory())
            return warn("Couldn't create archive", "Couldn't create an archive as the file you chose was a directory");
        if (!destination.hasWriteAccess())
            return warn("Couldn't create archive",
                        "Can't write to the destination file - it may be read-only or in use by another application.");
        if (destination.exists()
            && !AlertWindow::showOkCancelBox(1, "Create archive",
                                             "The target file:\n\n" + destination.fullPath
                                                 + "\n\nalready exists - do you want to overwrite it?",
                                             "overwrite", "cancel"))
            return;

        // The old archive stays until the new one is complete.
        if (!destination.getParentDirectory().createDirectory())
            return warn("Couldn't create archive", "Couldn't create the parent directory for this file.");

        // The archive's files are gathered in a new folder beside the target, and the unique name
        // keeps an existing "temp" folder out of it.
        destDir = destination.getParentDirectory().makeUniqueChildFile("temp", String(), false);
        if (!destDir.createDirectory())
            return warn("Couldn't export", "Couldn't create a temporary directory.");
        archiveTarget = destination;
        // Built in the target's own folder, so the final move stays within one directory. For
        // "song.bvxarch" the name is ".song.partial.bvxarch", unless that is taken.
        partialArchive = destination.getParentDirectory().makeUniqueChildFile(
            "." + destination.getFileNameWithoutExtension() + ".partial", ".bvxarch", false);
    }
    else
    {
        if (destination.existsAsFile() || !destination.createDirectory())
            return warn("Couldn't export", "Couldn't create the target directory");
        // an edit exported beside itself would be copied onto itself
        if (destination == project->getProjectDirectory())
            return warn("Couldn't export", ownFolderMessage);
        if (destination.countChildFiles(false, "*") + destination.countChildFiles(true, "*") > 0
            && !AlertWindow::showOkCancelBox(1, "Export",
                                             "The target directory\n" + destination.fullPath
                                                 + "\nisn't empty - do you still want to export files into it?",
                                             "export", "cancel"))
            return;
        destDir = destination;
    }

    // The edit open on screen with unsaved changes is exported as the user
    // sees it: the save below writes those changes to its temporary copy
    // only, so the copy is what the export takes, and the edit's own file
    // stays as the user last saved it.
    Edit* const openEdit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr;
    // Worked out before saveAll, so the answer describes the edit as the user left it and can't be
    // altered by the saving.
    const bool exportsUnsavedOpenEdit =
        !isProject && openEdit != nullptr && openEdit->getFile() == item->getFile() && openEdit->hasChangedSinceSaved();

    // If the save doesn't go through, the export is given up rather than run on outdated files.
    if (mainWindow != nullptr && !mainWindow->saveAll(true, true))
    {
        if (toArchive)
            (void) destDir.deleteRecursively();
        return;
    }

    OwningArray<File> toDelete;
    StringArray failures;
    bool stopped = false;
    {
        // Null for a directory export. The archive belongs to this inner block so that it is
        // closed before the partial file is moved; moving it earlier would leave it without its
        // index.
        std::unique_ptr<SimpleFileArchive> archive(
            toArchive ? new SimpleFileArchive(partialArchive, SimpleFileArchive::standardTag) : nullptr);
        const int compression = ExportDialogue::compressionForChoice(compressionChoice);

        // Runs the exporter as a task of the main window, or directly when there is none, and
        // notes in both cases whether it was stopped, since the clean-up depends on that.
        auto runExporter = [&](Exporter& exporter) {
            if (mainWindow != nullptr)
                mainWindow->runTask(&exporter, true);
            else
                exporter.run();
            stopped = exporter.wasStopped();
        };

        if (isProject)
        {
            // A project export has neither an edit nor a new project to fill, so both are passed
            // empty. madeHere also stays empty in this case.
            Exporter exporter(nullptr, destDir, ProjectPtr(), project, handleSeconds, completeFiles, compression,
                              archive.get(), &toDelete, &failures, includeLibraryFiles);
            runExporter(exporter);
        }
        else
        {
            // A unique name keeps a file already in the destination from being overwritten by the
            // copy.
            const File editCopy(destDir.getChildFile(item->getFile().getFileName()).makeUniqueSibling(true));
            const File unsavedState(Edit::getTemporaryFileFor(item->getFile()));
            // If no temporary copy exists after the save, the edit's own file is used.
            const File& editSource =
                exportsUnsavedOpenEdit && unsavedState.existsAsFile() ? unsavedState : item->getFile();
            if (!editSource.copyFileTo(editCopy))
            {
                if (toArchive)
                    (void) destDir.deleteRecursively();
                return warn("Couldn't export", "Couldn't write to the target directory");
            }
            // Noted straight after the copy succeeds, so that an export stopped later can take the
            // file away again.
            madeHere.add(editCopy.fullPath);
            (void) editCopy.setReadOnly(false, false);

            // a new project file of its own: an existing one is never opened
            const File projectFile(
                destDir.getChildFile(File::makeLegalFileName(item->getName().trim() + "_project") + ".brevalune")
                    .makeUniqueSibling(true));
            ProjectPtr newProject(new Project(projectFile));
            madeHere.add(projectFile.fullPath);
            newProject->setName(item->getName());
            // The new project's item refers to the copied edit, not to the source file.
            if (auto newItem =
                    newProject->createNewItem(editCopy, "edit", item->getName(), item->getDescription(), true))
            {
                newItem->copyNameAndDescriptionFrom(*item);
                try
                {
                    // A separate Edit is built from the new item, so the exporter works on that
                    // one and not on the edit open on screen.
                    Edit edit(newItem);
                    Exporter exporter(&edit, destDir, newProject, project, handleSeconds, completeFiles, compression,
                                      archive.get(), &toDelete, &failures, includeLibraryFiles);
                    runExporter(exporter);
                }
                catch (...)
                {
                    // An exception from loading or exporting becomes an entry in the failure list,
                    // so the clean-up below still runs and the user is told.
                    failures.add(item->getFileName());
                }
            }
            // A stopped export is about to have its project file deleted, so it isn't saved.
            if (!stopped)
                newProject->save();
        }

        if (stopped)
        {
            // Closed before the clean-up, so that the partial file is no longer open when it is
            // deleted.
            if (archive != nullptr)
                archive.reset();
            // Lists the files made by this function one by one. In a directory export the folder
            // belongs to the user and may hold other files, so it mustn't be listed as a whole.
            for (int i = madeHere.size(); --i >= 0;)
                toDelete.add(new File(madeHere[i]));
        }
    } // the archive writes its index here

    if (toArchive)
    {
        // Here destDir is the temporary folder. This has to stay inside the archive branch: for a
        // directory export destDir is the user's chosen folder.
        toDelete.add(new File(destDir));
        // A stopped export skips the move, so an archive already at the target is kept.
        if (stopped || !partialArchive.moveFileTo(archiveTarget))
        {
            toDelete.add(new File(partialArchive));
            // Stopping was the user's choice and isn't reported; a failed move is listed under the
            // archive's name.
            if (!stopped)
                failures.add(archiveTarget.getFileName());
        }
    }

    // Goes through the list in order, so single files are removed before the temporary folder. The
    // result is ignored, and a file that can't be removed isn't reported.
    for (int i = 0; i < toDelete.size(); ++i)
        (void) deleteWithRetries(*toDelete[i]);
    toDelete.clear(true);

    StringArray shown;
    for (int i = 0; i < failures.size(); ++i)
    {
        // Blank names and repeats are dropped, so a file that failed several times appears once.
        // The message shows the first 20 at most: of 25 names, the last five are left out.
        const String name(failures[i].trim());
        if (name.isNotEmpty() && !shown.contains(name))
            shown.add(name);
    }
    if (!shown.isEmpty())
        warn("Errors whilst exporting", "The following files couldn't be copied successfully:\n\n"
                                            + shown.join("\n", 0, std::min(20, shown.size())));
}
