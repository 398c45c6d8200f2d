// Bringing outside files into a project: one chosen file, dropped files, and
// every file of a folder. Each road ends in importFile.
#include "model/Project.h"

#include "library/core/MessageManager.h"
#include "library/core/XmlParser.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "misc/AppSettings.h"
#include "misc/StandardPopupMenu.h"
#include "misc/Utilities.h"
#include "library/core/Logger.h"
#include "misc/Log.h"
#include "model/Edit.h"
#include "model/Exportable.h"
#include "model/ImportTask.h"
#include "model/ProjectManager.h"
#include "model/SimpleFileArchive.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"
#include "ui/FilePreviewComponent.h"

#include <map>
#include <memory>
#include <vector>

using namespace VOKA;

namespace
{
const int questionIcon = 1;
const int warningIcon = 2;
const int infoIcon = 3;

// The menu's item ids, compared with what its show() returns. importOneFile is also the preset
// choice when no menu is shown, so showImportMenu handles both cases with the same branches.
enum ImportChoice
{
    importOneFile = 1,
    importFolder = 2,
    importArchiveChoice = 4
};

/** Only a document whose element is EDIT is an edit; anything else with an
    edit file's extension is passed over. */
bool holdsAnEdit(const File& file)
{
    XmlParser parser(file);
    std::unique_ptr<XmlElement> root(parser.getDocumentElement(true));
    // A file that gives no document element counts as "not an edit", not as an error.
    return root != nullptr && root->matchesTag("EDIT");
}

/** An alert asked from any thread: a task's questions run modally on the
    message thread while the task waits for the answer. */
struct Question
{
    int iconType;
    String title, message, button1, button2;
    bool withCancel;
    // Stays false for a plain message and for a question that could not be put to the user, so
    // false has to be the answer that changes least. In importFile it means "don't copy".
    bool answer = false;
};

// Takes and returns void* because that is the form runOnMessageThread calls. The answer travels
// back inside the Question that p points at; the return value carries nothing.
void* askOnMessageThread(void* p)
{
    auto& q = *static_cast<Question*>(p);
    if (q.withCancel)
        q.answer = AlertWindow::showOkCancelBox(q.iconType, q.title, q.message, q.button1, q.button2);
    else
        AlertWindow::showMessageBox(q.iconType, q.title, q.message, q.button1);
    return nullptr;
}

// The Question is taken by value and the message thread gets a pointer to that copy, so this call
// must not return before the box has closed. On the message thread itself, or with no message
// manager, there is no other thread to hand it to and the box is opened directly.
bool ask(Question q)
{
    auto* mm = MessageManager::getInstance();
    if (mm == nullptr || mm->onMessageThread())
        askOnMessageThread(&q);
    else
        mm->runOnMessageThread(askOnMessageThread, &q); // null when the loop stopped: the answer stays "no"
    return q.answer;
}

bool askOkCancel(int iconType, const String& title, const String& message, const String& button1, const String& button2)
{
    return ask(Question { iconType, title, message, button1, button2, true });
}

// Takes the same road as a question, so a task's thread also waits here until the message has been
// dismissed.
void tellUser(int iconType, const String& title, const String& message, const String& button)
{
    (void) ask(Question { iconType, title, message, button, String(), false });
}

// Asks for a directory and whether to go below it, then leaves the walk to an ImportTask. Both
// questions come before the task is built, because it takes their answers in its constructor.
void importFolderOfFiles(Project& project, RefCountedArray<MediaObject>& results)
{
    FileChooser chooser("Directory in which to look for material", getLastPath("importFile"), "*");
    if (!chooser.browseForDirectory())
        return;

    const File folder(chooser.getResult());
    if (!folder.isDirectory())
        return;
    // Stored only once a real directory has been chosen, so cancelling keeps the old starting
    // place. The single-file and archive choosers use the same key and therefore open where this
    // one ended.
    setLastPath("importFile", folder);

    const bool hasSubFolders = folder.countChildFiles(true, "*") > 0;

    // With nothing below the folder the question is skipped and the walk stays in this one
    // directory.
    const bool includeSubFolders =
        hasSubFolders
        && AlertWindow::showOkCancelBox(questionIcon, "Import",
                                        "Do you want to search all sub-directories in this directory as well?", "yes",
                                        "no");

    // The walk runs under the main window's progress overlay, and can be
    // cancelled there; without a window it runs here.
    ImportTask task(ProjectPtr(&project), folder, includeSubFolders, results);
    // The task lives in this stack frame and was given the caller's results array, so runTask has
    // to be done with both before it returns.
    if (mainWindow != nullptr)
        mainWindow->runTask(&task, true);
    else
        task.run();
    // Reached after a cancelled walk too. Selecting saves and reopens the project and then shows
    // its items, which brings whatever was imported into view.
    ProjectManager::getInstance()->setSelectedProject(ProjectPtr(&project));
}
} // namespace

// With skipMenu this goes straight to the file chooser, whatever offerFolderAndArchive says.
// Otherwise the menu's result picks the road, and a result that matches none of the three entries
// does nothing. The archive road is not given results, so items merged from an archive are not
// reported to the caller.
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
        {
            menu.addItem(importFolder, "import all files in a directory...");
            menu.addItem(importArchiveChoice, "unpack an archive and add it to this project...");
        }
        choice = menu.show();
    }

    if (choice == importOneFile)
        importFileWithChooser(results);
    else if (choice == importFolder)
        importFolderOfFiles(*this, results);
    else if (choice == importArchiveChoice)
        importArchive();
}

// Accepts wav, aiff, ogg and midi files only. An edit file, which importFile itself would take,
// ends here with the "couldn't handle" message.
void Project::importFileWithChooser(RefCountedArray<MediaObject>& results)
{
    FileChooser chooser("Select a file to import..", getLastPath("importFile"), "*");
    FilePreviewComponent preview;
    if (!chooser.browseForFileToOpen(&preview))
        return;

    File file(chooser.getResult());
    if (!(isWavOrAiffFile(file) || isMidiFile(file) || isOggFile(file)) || !file.existsAsFile())
    {
        AlertWindow::showMessageBox(infoIcon, "Import", "Couldn't handle this file format", "ok");
        return;
    }

    setLastPath("importFile", file);
    // With a single file there is no earlier answer to carry over, so the flag starts false and is
    // dropped afterwards.
    bool copyWithoutAsking = false;
    if (auto item = importFile(file, true, copyWithoutAsking))
        results.add(item.get());
}

void Project::importFiles(const StringArray& paths, RefCountedArray<MediaObject>& results)
{
    // One flag serves the whole list: after the first "make local copy" the remaining files on
    // other disks are copied without a question. Declining leaves it false, so three such files
    // mean three questions for a user who keeps declining.
    bool copyWithoutAsking = false;
    for (int i = 0; i < paths.size(); ++i)
    {
        File file(paths[i]);
        if (!file.existsAsFile())
            continue;

        if (auto item = importFile(file, true, copyWithoutAsking))
            results.add(item.get());
    }
    ProjectManager::getInstance()->setSelectedProject(ProjectPtr(this));
}

// Makes an optional local copy, works out the type, checks that audio can be read, and then
// creates the item with its history. The file argument works both ways: after a successful copy it
// names the copy, and when unreadable audio is refused it names the original again. An empty
// pointer means nothing was imported. The boxes go through ask(), so a task's thread may call
// this.
MediaObjectPtr Project::importFile(File& file, bool offerLocalCopy, bool& copyWithoutAsking, bool reportUnreadable)
{
    const File original(file);
    if (offerLocalCopy && !AudioFile::liesOnLocalDisk(file))
    {
        const bool copy = copyWithoutAsking
                          || askOkCancel(questionIcon, "Import",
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
            // When copying fails, file still names the original, and the import goes on from there
            // after the message.
            if (file.copyFileTo(local))
                file = local;
            else
                tellUser(warningIcon, "Import", "Couldn't make a local copy!", "ok");

            // Set after any "yes", even if the copy itself failed, so the next file is tried
            // without asking again.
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

    // Covers unknown kinds as well as a file with an edit's extension but no edit inside.
    if (type.isEmpty())
        return MediaObjectPtr();

    // An audio file no reader understands would become an item and clips of
    // no length: it is refused, and a local copy made for it goes again.
    if (type == "wave" && !AudioFile(file, 0).isValid())
    {
        Logger::writeToLog("!import refused, unreadable audio file: " + file.fullPath);
        // Only a path that differs from the original was created by this call. Without this test
        // the user's own file would be deleted.
        if (file != original)
        {
            (void) file.deleteFile();
            file = original;
        }
        if (reportUnreadable)
            tellUser(warningIcon, "Import",
                     "The audio file:\n\n" + original.fullPath
                         + "\n\ncould not be read, so it was not imported. It may be damaged, or of a kind that "
                           "Brevalune cannot read.",
                     "ok");
        return MediaObjectPtr();
    }

    // By now file may be the local copy, so the description and the history name the place the
    // item uses, not the place the copy was made from.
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

//==============================================================================
void Project::importArchive()
{
    // Tested here as well as in showImportMenu, because this method can be entered without going
    // through the menu.
    if (readOnly)
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("Can't import into this project, because it's read-only");
        return;
    }

    FileChooser chooser("Select the archive to import..", getLastPath("importFile"), "*.bvxarch");
    if (!chooser.browseForFileToOpen())
        return;
    const File file(chooser.getResult());
    // A chosen file that is not an archive ends the import without a message, and before the last
    // path is changed.
    if (!isArchiveFile(file))
        return;
    setLastPath("importFile", file);
    unpackArchive(file);
}

// Extracts the archive into the project's folder, merges the project files it held into this
// project, and deletes those project files. The result is true only if extraction succeeded, was
// not cancelled, and at least one project file was handed to the merge. An archive without a
// project file leaves its files in the folder but still gives false.
bool Project::unpackArchive(const File& archiveFile)
{
    auto bubble = [](const char* text) {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble(text);
    };
    if (readOnly)
    {
        bubble("Can't import into this project, because it's read-only");
        return false;
    }

    SimpleFileArchive archive(archiveFile, SimpleFileArchive::standardTag);
    if (!archive.isValid())
    {
        bubble("this file wasn't a valid brevalune archive file");
        return false;
    }

    // Files already in the folder are never replaced by the archive's
    // project or edit files: project files there (this project's own among
    // them) may belong to other projects, and edit files there belong to
    // items of this project. The archive's copies go to fresh names instead,
    // so that its project is still merged (unpacking a project's archive into
    // that project itself adds its items again) and each merged edit item
    // has its own file pointing at its own items.
    const File folder(projectFile.getParentDirectory());
    // Has to be filled before anything is extracted, since afterwards old and new files in the
    // folder look alike.
    StringArray existingFiles;
    Array<int> clashingEdits, clashingProjects;
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        // Clashes are looked up under the name safeFileNameFor gives, not the raw entry name. An
        // entry left without a name is passed over.
        const String name(SimpleFileArchive::safeFileNameFor(archive.getEntry(i)->name));
        const File there(folder.getChildFile(name));
        if (name.isEmpty() || !there.existsAsFile())
            continue;
        existingFiles.add(there.fullPath);
        if (isEditFile(there))
            clashingEdits.add(i);
        else if (isProjectFile(there))
            clashingProjects.add(i);
    }
    archive.setKeepExistingProjectFiles(true);
    archive.setKeepExistingEditFiles(true);

    OwningArray<File> extracted;
    bool cancelled = false;
    bool ok = archive.extractWithProgress(folder, true, extracted, cancelled);

    StringArray renamedFrom, renamedTo;
    std::vector<File> stagedProjects;
    if (ok && !cancelled && (!clashingEdits.isEmpty() || !clashingProjects.isEmpty()))
    {
        // Clashing entries are first unpacked into a directory of their own, where their archive
        // names are free, and then moved to an unused name in the project's folder.
        const File staging(folder.makeUniqueChildFile(".unpacking", String(), false));
        ok = staging.createDirectory();
        // One loop covers both lists, edits first. With two clashing edits and one clashing
        // project, n = 0 and 1 read clashingEdits[0] and [1], and n = 2 reads clashingProjects[0].
        // The first failure clears ok and ends the loop.
        for (int n = 0; ok && n < clashingEdits.size() + clashingProjects.size(); ++n)
        {
            const bool isEdit = n < clashingEdits.size();
            const int entry = isEdit ? clashingEdits[n] : clashingProjects[n - clashingEdits.size()];
            File written;
            const String name(archive.getEntryFileName(entry));
            const File fresh(folder.makeUniqueChildFile(File(name).getFileNameWithoutExtension(),
                                                        File(name).getFileExtension(), true));
            ok = archive.extractEntry(entry, staging, written, false) && written.moveFileTo(fresh);
            if (isEdit)
            {
                // The two arrays run in parallel: one index gives an edit's name in the archive
                // and the name it received here. mergeProjectFile uses the pairs to redirect the
                // items' stored paths.
                renamedFrom.add(name);
                renamedTo.add(fresh.getFileName());
            }
            else if (ok)
            {
                // Such a copy only carries items into the merge. It is deleted below whether the
                // merge takes place or not.
                stagedProjects.push_back(fresh);
            }
        }
        (void) staging.deleteRecursively();
    }
    if (!ok)
        bubble("Errors occurred whilst trying to unpack this archive");

    bool merged = false;
    if (ok && !cancelled)
    {
        std::vector<File> toMerge(stagedProjects);
        for (int i = extracted.size(); --i >= 0;)
        {
            const File f(*extracted[i]);
            // The loop below deletes each file it merges, so paths that existed beforehand must
            // stay out: this project's own file can be one of them.
            if (!existingFiles.contains(f.fullPath) && isProjectFile(f))
                toMerge.push_back(f);
        }
        for (const File& f : toMerge)
        {
            mergeProjectFile(f, renamedFrom, renamedTo);
            (void) f.deleteFile();
            merged = true;
        }
        ProjectManager::getInstance()->setSelectedProject(ProjectPtr(this));
    }
    else
    {
        for (const File& f : stagedProjects)
            (void) f.deleteFile();
    }
    extracted.clear(true);
    return ok && !cancelled && merged;
}

namespace
{
// Only a file that is already an edit document is rewritten.
bool isEditDocument(const File& file)
{
    if (!file.existsAsFile())
        return false;
    XmlParser parser(file);
    std::unique_ptr<XmlElement> doc(parser.getDocumentElement(true));
    return doc != nullptr && doc->matchesTag("EDIT");
}

// A stored path is kept only when it names a file inside the folder.
String storedPathInside(const String& stored, const File& folder)
{
    if (stored.isEmpty())
        return stored;
    const bool absolute = stored.startsWithChar('/') || stored.startsWithChar('~') || stored.startsWithChar('\\');
    const File resolved(absolute ? File(stored) : folder.getChildFile(stored));
    // A path such as takes/a.wav is kept. Both /music/a.wav and ../other/a.wav come down to a.wav,
    // which is then looked for directly in the project's folder.
    if (!absolute && !stored.contains("..") && resolved.isAChildOf(folder))
        return stored;
    // Turning backslashes into slashes lets getFileName find the last part of a path written with
    // backslashes.
    const File asName(stored.replaceChar('\\', '/'));
    Logger::writeToLog("Import: the stored path " + stored + " leads out of the project's folder; using "
                       + asName.getFileName());
    return asName.getFileName();
}

// Rewrites the sources of one merged edit so that they name this project's items instead of those
// of the project it came from. Items that are not edits, or whose file holds no edit document, are
// left alone.
void pointMergedEditAt(MediaObject& item, int oldProjectId, int newProjectId, const std::map<int, int>& newItemIds)
{
    if (!item.isEdit() || !isEditDocument(item.getFile()))
        return;
    try
    {
        Edit edit { MediaObjectPtr(&item) };
        Array<Exportable*> parts;
        edit.getAllExportables(parts);
        for (auto* part : parts)
        {
            Array<MediaId> ids;
            Array<double> starts, lengths;
            part->addSourceSections(ids, starts, lengths);
            for (int i = 0; i < ids.size(); ++i)
            {
                // Sources that belong to a third project are still right after the merge and stay
                // as they are.
                if (ids[i].getProjectId() != oldProjectId)
                    continue;
                const auto found = newItemIds.find(ids[i].getItemId());
                // The map lists only items that had to change their id. With project 100 merged
                // into 200 and the map holding 7 -> 12, source 7 of project 100 becomes 12 of
                // project 200, while source 9 stays 9 and changes only its project.
                const int itemId = found != newItemIds.end() ? found->second : ids[i].getItemId();
                part->moveContentBy(i, MediaId(itemId, newProjectId), 0.0);
            }
        }
        edit.save(false, false, true);
    }
    catch (...)
    {
        // An exception ends the work on this edit only; the caller's loop goes on with the next
        // item.
        logException("model/ProjectImport", __LINE__);
    }
}
} // namespace

void Project::mergeProjectFile(const File& otherProjectFile)
{
    // Empty lists mean that no edit file was given another name.
    mergeProjectFile(otherProjectFile, StringArray(), StringArray());
}

// Adds the other project's items to this one in two passes: first the items with their ids and
// paths, then the sources inside the merged edits. The other project is only read, through a
// temporary object, and an invalid one adds nothing.
void Project::mergeProjectFile(const File& otherProjectFile, const StringArray& renamedFrom,
                               const StringArray& renamedTo)
{
    ProjectPtr other(new Project(otherProjectFile));
    if (!other->isValid())
        return;

    const File folder(projectFile.getParentDirectory());
    const int otherId = other->getProjectId();
    std::map<int, int> newItemIds;
    RefCountedArray<MediaObject> added;

    for (int i = 0; i < other->getNumItems(); ++i)
    {
        auto source = other->getItem(i);
        if (source == nullptr)
            continue;
        // An item keeps its number when that is free in this project. If 7 is taken and
        // createNewItemId gives 12, the item becomes 12 and the map records 7 -> 12 for the second
        // pass.
        MediaId id(source->getMediaId().getItemId(), projectId);
        if (getItemForId(id) != nullptr)
        {
            id = createNewItemId();
            newItemIds[source->getMediaId().getItemId()] = id.getItemId();
        }
        String stored(storedPathInside(source->getStoredFilePath(), folder));
        // Compared by the last part of the path because renamedFrom holds bare file names. The
        // replacement is a bare name too, since the renamed edits lie directly in the project's
        // folder.
        const int renamed = renamedFrom.indexOf(File(stored.replaceChar('\\', '/')).getFileName());
        if (renamed >= 0 && renamed < renamedTo.size())
            stored = renamedTo[renamed];
        auto item = addItemWithFilePath(stored, source->getType(), source->getName(), source->getFullDescription(), id);
        if (item == nullptr)
            continue;
        item->copyNameAndDescriptionFrom(*source);
        item->readDetails();
        added.add(item.get());
    }

    // Waits until all items are in: an edit may use an item that comes later in the list, whose
    // new id would not be in the map yet.
    for (auto* item : added)
        pointMergedEditAt(*item, otherId, projectId, newItemIds);
}
