// The project item's property answers and the operations that work on its
// file through dialogues.

#include "library/core/File.h"
#include "library/core/OwningArray.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "library/gui/KeyPress.h"
#include "misc/AppSettings.h"
#include "misc/Log.h"
#include "misc/StandardPopupMenu.h"
#include "misc/UserSettings.h"
#include "model/Edit.h"
#include "model/ExportDialogue.h"
#include "model/HistoryViewComponent.h"
#include "model/MediaObject.h"
#include "model/Project.h"
#include "model/ProjectManager.h"
#include "model/ReferencedMaterialList.h"
#include "model/Exportable.h"
#include "platform/launch/Launcher.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"
#include "wave/AudioFileCache.h"
#include "wave/AudioFileOperationDialogue.h"
#include "wave/AudioFormatManager.h"
#include "ui/FilePreviewComponent.h"

using namespace VOKA;

namespace
{
// A file that has been moved, overwritten or freshly copied can leave old data cached under its
// path, so the callers run this after the change on disk. Without a cache instance there is
// nothing to release.
void forgetCachedData(const File& file)
{
    if (auto* cache = AudioFileCache::getInstance())
        cache->releaseFile(AudioFile(file, 0));
}

// A preference that was never stored counts as true. showAudioFileMenu toggles the same key, so
// the two spellings of it must stay identical.
bool minimiseOnExternalEditor() { return UserSettings::getInstance()->getBool("minimiseOnExtEditor", true); }

/** The item's name stripped of a trailing bracketed or plain number. */
String baseNameForCopy(const String& itemName)
{
    String base(itemName.trim());
    const String numberChars("0123456789()");
    // The tail is what follows the last '(', or the whole name if there is no bracket. In
    // "kick(2)" the bracket is at index 4 and the tail is "2)", which qualifies as a number; in
    // "kick(dry)" the tail "dry)" does not, and the name stays as it is.
    const int open = base.lastIndexOfChar('(');
    const String tail(open >= 0 ? base.substring(open + 1) : base);
    // Digits and brackets go from the end one at a time, so "kick(2)" shrinks through "kick(2" and
    // "kick(" to "kick". The length test keeps at least one character: a name of digits alone,
    // such as "123", ends as "1" and not as an empty string.
    if (tail.containsOnly("0123456789()") && base.containsAnyOf("0123456789()"))
        while (base.length() > 1 && numberChars.containsChar(base.lastChar()))
            base = base.substring(0, base.length() - 1);
    return base;
}

// Case is ignored, so an item called "Kick" also blocks "kick". Empty slots in the project are
// skipped.
bool projectHasItemNamed(Project& project, const String& name)
{
    for (int i = 0; i < project.getNumItems(); ++i)
        if (auto item = project.getItem(i))
            if (item->getName().equalsIgnoreCase(name))
                return true;
    return false;
}
} // namespace

//==============================================================================
String MediaObject::getPropertyValue(const String& propertyName)
{
    if (propertyName == "name")
        return name;
    if (propertyName == "type")
        return type;
    // Nine significant digits without padding zeros: 12.5 reads "12.5", and a third reads
    // "0.333333333".
    if (propertyName == "length")
        return String::format("%.9g", length);
    if (propertyName == "file")
        return filePath;
    if (propertyName == "project")
    {
        auto project = getProject();
        return project != nullptr ? project->getName() : String("(project not found)");
    }
    if (propertyName == "description")
        return getDescription();
    if (propertyName == "delete")
        return "delete item";

    // every other button shows its own name as its label
    return propertyName;
}

// The property name is the key that MediaSelectableClass::getPropertyList gave the field or
// button, with its dots and "<p>" included. If the two spellings drift apart, the name falls
// through all the branches and the button does nothing.
void MediaObject::setPropertyValue(const String& propertyName, const String& value)
{
    // Buttons may replace the panel that called them: hold the item meanwhile.
    const MediaObjectPtr keep(this);

    if (propertyName == "name")
        setName(value);
    else if (propertyName == "description")
        setDescription(value);
    else if (propertyName == "file")
    {
        // The menu below offers to rename the file or open its folder, which presumes that it is
        // there. A missing file therefore goes straight to the search.
        if (!getFile().existsAsFile())
        {
            findMissingFile();
            return;
        }
        StandardPopupMenu menu;
        menu.addItem(1, "choose a different file for this clip to refer to...");
        menu.addItem(2, "rename this file...");
        menu.addSeparator();
        menu.addItem(3, "open the folder containing this file...");
        switch (menu.show())
        {
            case 1: findMissingFile(); break;
            case 2: renameFile(); break;
            case 3: getFile().getParentDirectory().openWithSystem(String()); break;
            default: break;
        }
    }
    else if (propertyName == "view history...")
    {
        if (mainWindow == nullptr)
            return;
        mainWindow->noteDialogueOpened("HistoryViewComponent");
        HistoryViewComponent view(keep);
        // Centres the view in the main window: in a window of 1000 by 800 its top left corner
        // lands at 250, 225.
        const int w = 500, h = 350;
        view.setBounds((mainWindow->getWidth() - w) / 2, (mainWindow->getHeight() - h) / 2, w, h);
        mainWindow->addVisibleChild(&view);
        view.runModalLoop();
        // The view lives on the stack while the window refers to it as a child, so it must be
        // detached before this block ends and destroys it.
        mainWindow->removeChildComponent(&view);
    }
    else if (propertyName == "create a copy")
    {
        // The copy is null if the item has no project, the project is read-only or the file could
        // not be copied; the selection then stays as it was.
        if (auto copy = createCopy())
            if (mainWindow != nullptr)
                mainWindow->select(copy.get(), false);
    }
    else if (propertyName == "export edit")
        showExportDialogueForItem(keep);
    else if (propertyName == "find referenced material")
        findReferencedMaterial();
    else if (propertyName == "open for editing")
        openForEditing();
    else if (propertyName == "find missing file")
        findMissingFile();
    else if (propertyName == "edit audio file<p>")
        showAudioFileMenu();
    else if (propertyName == "create a new edit")
    {
        if (auto project = getProject())
        {
            ProjectManager::getInstance()->setSelectedProject(project);
            if (auto edit = project->createNewEdit())
            {
                if (mainWindow != nullptr)
                {
                    mainWindow->selectMediaItem(edit->getMediaId());
                    mainWindow->select(edit.get(), false);
                }
            }
        }
        // Runs for this button in any case, even if no project was found or no edit came back.
        notifyChanged();
    }
    else if (propertyName == "import material<p>")
    {
        if (auto project = getProject())
        {
            RefCountedArray<MediaObject> imported;
            project->showImportMenu(imported, true, false);
        }
        notifyChanged();
    }
    else if (propertyName == "import external files...")
        importExternalFiles(propertyName);
}

// Works on the edit as stored, not on the one open in the window. Pending changes are therefore
// saved first, then the user is asked, then the open edit is closed, and only after that is a
// separate Edit loaded, changed and saved. A refusal at any of these steps leaves before the
// import has begun.
void MediaObject::importExternalFiles(const String& title)
{
    if (mainWindow != nullptr && !mainWindow->saveAll(true, false))
        return;
    if (!getFile().existsAsFile())
        return;

    // The answers are 0 for cancel, 1 for "update edit" and another value for "just import files";
    // only 1 makes importExternalClips repoint the clips.
    const int answer = AlertWindow::showYesNoCancelBox(
        1, title, "Do you also want to update the clips in this edit to point at the newly imported items?",
        "update edit", "just import files", "cancel");
    if (answer == 0)
        return;
    // An edit left open here would still hold the clips as they were before the import, beside the
    // Edit loaded below.
    if (mainWindow != nullptr && !mainWindow->closeEditIfItem(id, true))
        return;

    try
    {
        Edit edit(MediaObjectPtr(this));
        // A count of 0 only brings up the message; the edit is saved either way. An exception from
        // loading, importing or saving skips the remaining steps and ends in the log.
        if (edit.importExternalClips(answer == 1) == 0)
            AlertWindow::showMessageBox(3, title, "No external clips were found in this edit.", "ok");
        edit.save(false, false, true);
    }
    catch (...)
    {
        logException("model/MediaObjectActions", __LINE__);
    }
}

// Loads the edit into a local object, asks each exportable part which stretches of which sources
// it uses, and gathers them in one list. Items that are not edits are ignored.
void MediaObject::findReferencedMaterial()
{
    if (!isEdit())
        return;

    ReferencedMaterialList list(0.0);
    try
    {
        Edit edit(MediaObjectPtr(this));
        Array<Exportable*> parts;
        edit.getAllExportables(parts);
        for (int p = parts.size(); --p >= 0;)
        {
            // These three run in parallel: index i in each describes the same section. They are
            // created anew for each part, so a section is not added to the list twice by a later
            // round.
            Array<MediaId> sources;
            Array<double> starts, lengths;
            parts[p]->addSourceSections(sources, starts, lengths);
            for (int i = sources.size(); --i >= 0;)
                list.addSection(starts[i], lengths[i], sources[i]);
        }
    }
    catch (...)
    {
        // Leaves without showing anything, since a list cut short by an exception would pass for
        // the full set of material.
        logException("model/MediaObjectActions", __LINE__);
        return;
    }

    showReferencedMaterial(list, "All material referenced by edit " + name.withQuotes('\''));
}

//==============================================================================
MediaObjectPtr MediaObject::createCopy()
{
    // Duplicates the file on disk first and then registers the duplicate as a new item of the same
    // type and description. The caller gets a null pointer if a step fails and has to check for
    // it.
    auto project = getProject();
    if (project == nullptr)
        return MediaObjectPtr();

    // Stripping the number and testing for the prefix keep copies of copies readable: "copy of
    // kick(2)" goes back to "copy of kick" and does not become "copy of copy of kick(2)".
    String base(baseNameForCopy(name));
    if (!base.startsWithIgnoreCase("copy of"))
        base = "copy of " + base;

    String newName(base);
    // Counts up from 2 until the name is free. If "copy of kick" and "copy of kick(2)" are taken,
    // n reaches 3 and the result is "copy of kick(3)".
    for (int n = 2; projectHasItemNamed(*project, newName); ++n)
        newName = base + "(" + String(n) + ")";

    const File source(getFile());
    String extension(source.getFileExtension());
    // A file without an extension takes the first one its detected format lists: from "aif;aiff"
    // the separator is at 3 and "aif" is used. If no format recognises the file, the extension
    // stays empty.
    if (extension.isEmpty())
        if (auto* format = AudioFormatManager::getInstance()->findFormatForFile(source))
        {
            const String extensions(format->getFileExtensions());
            const int separator = extensions.indexOfChar(';');
            extension = separator >= 0 ? extensions.substring(0, separator) : extensions;
        }

    const File newFile(
        source.getParentDirectory().makeUniqueChildFile(source.getFileNameWithoutExtension(), extension, true));

    // Has to come before the file is copied, or a read-only project would leave a duplicate on
    // disk that no item refers to.
    if (project->isReadOnly())
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("Can't create a new item because this project is read-only");
        return MediaObjectPtr();
    }

    if (!source.copyFileTo(newFile))
        return MediaObjectPtr();

    // createNewItem reuses an item of the same file: the file is new here.
    auto copy = project->createNewItem(newFile, type, newName, description, false);
    // The project is saved at once, so that the new item is on disk along with its file.
    if (copy != nullptr)
        project->save();
    return copy;
}

// Renames the file within its own folder and points the item at it. The item's path changes only
// after the move has succeeded, so each early exit leaves it on the old path.
void MediaObject::renameFile()
{
    const File oldFile(getFile());
    if (!oldFile.existsAsFile())
    {
        AlertWindow::showMessageBox(3, "Can't rename", "the original file doesn't exist", "ok");
        return;
    }

    AlertWindow window("Rename file", "This will rename the file that this clip refers to.\n\nEnter a new name:", 1);
    window.addTextEditor("nm", oldFile.getFileName());
    window.addButton("ok", 1, KeyPress(KeyPress::returnKey, 0));
    window.addButton("cancel", 0, KeyPress(KeyPress::escapeKey, 0));
    if (window.runModal() == 0)
        return;

    String newName(window.getTextEditorContents("nm"));
    // Keeps only what follows the last slash or backslash, so a typed path cannot move the file to
    // another folder: "takes/kick.wav" becomes "kick.wav". Without a separator the index is -1,
    // and adding 1 keeps the whole text.
    newName = newName.substring(newName.lastIndexOfChar('/') + 1);
    newName = newName.substring(newName.lastIndexOfChar('\\') + 1);
    newName = File::makeLegalFileName(newName.trim());
    // Names made up of dots and blanks alone, such as "..", are refused here, as they would not
    // name a file.
    if (newName.removeChars(". ").isEmpty())
    {
        AlertWindow::showMessageBox(2, "Can't rename", "the filename you entered wasn't legal", "ok");
        return;
    }

    // The old extension wins over a typed one, because renaming does not convert the contents:
    // "snare.aif" typed for "kick.wav" gives "snare.wav".
    const File target(oldFile.getSiblingFile(newName).withFileExtension(oldFile.getFileExtension()));
    // An unchanged name must stop here; otherwise the file would count as its own obstacle below
    // and be offered for overwriting.
    if (target == oldFile)
        return;

    if (target.exists())
    {
        if (!AlertWindow::showOkCancelBox(1, "Renaming",
                                          "A file with that name already exists - is it ok to overwrite this?",
                                          "overwrite", "cancel"))
            return;
        // A directory of that name is not removed even after the user has agreed to overwrite.
        if (target.isDirectory() || !target.deleteFile())
        {
            AlertWindow::showMessageBox(2, "Can't rename", "couldn't overwrite the existing file", "ok");
            return;
        }
    }

    // Playback and the main window may hold the file open, and on some platforms an open file
    // cannot be moved. Both let go of it before the move.
    TransportControl::getInstance()->stop(false, true);
    if (mainWindow != nullptr)
        mainWindow->releaseAudioFile(oldFile);
    if (!oldFile.moveFileTo(target))
    {
        AlertWindow::showMessageBox(2, "Can't rename",
                                    "couldn't rename the file - check it's not read-only or in use by another "
                                    "application",
                                    "ok");
        return;
    }

    forgetCachedData(oldFile);
    // The target's path may still have cached data from the file that was just overwritten.
    forgetCachedData(target);
    setFile(target);

    const String newItemName(target.getFileNameWithoutExtension());
    // The question is asked only if the names differ; declining it keeps the file renamed and the
    // clip's name as it was.
    if (name != newItemName
        && AlertWindow::showOkCancelBox(1, "Renaming",
                                        "Do you also want to change the name of the clip to \"" + newItemName + "\"?",
                                        "rename clip", "don't rename"))
        setName(newItemName);

    if (mainWindow != nullptr)
        mainWindow->select(this, false);
}

void MediaObject::findMissingFile()
{
    // From here on an empty name means "browse for a file" and a filled one means "search a folder
    // for this name". The blocks below only empty it or leave it, and the test further down picks
    // the dialogue by it.
    String wanted(File(filePath).getFileName());
    if (getFile().existsAsFile())
        wanted = String(); // only browsing makes sense

    if (wanted.isNotEmpty())
    {
        AlertWindow window("Search for file",
                           "Do you want to search through a directory for a file called \"" + wanted
                               + "\", or browse for a new file to use?",
                           1);
        window.addButton("search directory", 2);
        window.addButton("browse", 1);
        window.addButton("cancel", 0, KeyPress(KeyPress::escapeKey, 0));
        const int answer = window.runModal();
        // Cancelling here skips the notifications at the end, whereas cancelling one of the
        // choosers below still reaches them.
        if (answer == 0)
            return;
        if (answer == 1)
            wanted = String();
    }

    auto project = getProject();
    const File start(project != nullptr ? project->getProjectDirectory() : File::getCurrentWorkingDirectory());

    if (wanted.isEmpty())
    {
        FileChooser chooser("Select the new file that this clip should refer to", start, "*.*");
        FilePreviewComponent preview;
        if (chooser.browseForFileToOpen(&preview) && chooser.getResult().existsAsFile())
            setFile(chooser.getResult());
    }
    else
    {
        FileChooser chooser("Directory to search", start, "*");
        if (chooser.browseForDirectory())
        {
            const File folder(chooser.getResult());
            OwningArray<File> found;
            folder.findChildFiles(found, false, true, wanted);
            if (found.size() == 0)
                AlertWindow::showMessageBox(3, "Search for lost material",
                                            "No matching files were found in " + folder.fullPath, "ok");

            // Offers the matches one by one until the user accepts one; later matches are then not
            // asked about. If all are declined, the item keeps its path.
            for (int i = 0; i < found.size(); ++i)
            {
                // the name is matched literally, whatever wildcard it holds
                if (found[i]->getFileName() != wanted)
                    continue;
                if (AlertWindow::showOkCancelBox(1, "Found file",
                                                 "Do you want to use the file \"" + found[i]->fullPath
                                                     + "\" as the source for this clip?",
                                                 "ok", "cancel"))
                {
                    setFile(*found[i]);
                    break;
                }
            }
            found.clear(true);
        }
    }

    notifyChanged();
    if (mainWindow != nullptr)
        mainWindow->sendSelectionChangeMessage();
}

void MediaObject::showAudioFileMenu()
{
    // The menu and the dialogues it leads to may drop other references to this item, which is
    // still used after they return.
    const MediaObjectPtr keep(this);
    const File file(getFile());

    StandardPopupMenu menu;
    menu.addItem(4, "create a copy of this wave file");
    menu.addSeparator();
    menu.addItem(3, "basic editing operations...");
    menu.addSeparator();
    menu.addItem(1, "launch this wave file in its default application...");
    menu.addItem(2, "show this wave file in the file manager...");
    menu.addSeparator();
    // The tick shows the current setting, and choosing the entry stores its opposite.
    menu.addItem(5, "minimise Brevalune when external editor is launched", true, minimiseOnExternalEditor());

    switch (menu.show())
    {
        case 4:
            if (auto copy = createCopy())
            {
                if (mainWindow != nullptr)
                    mainWindow->select(copy.get(), false);
                // The copy's path may have belonged to an earlier file, whose cached data must not
                // be taken for the copy's.
                forgetCachedData(copy->getFile());
            }
            break;
        case 3: (new AudioFileOperationDialogue(file))->show(); break;
        case 1: file.openWithSystem(String()); break;
        case 2: file.getParentDirectory().openWithSystem(String()); break;
        case 5: UserSettings::getInstance()->setBool("minimiseOnExtEditor", !minimiseOnExternalEditor()); break;
        default: break;
    }
}

// Checks the clip's file and the chosen editor before touching the window, so a missing file or
// editor is reported in a window that is still visible.
void MediaObject::launchExternalEditor()
{
    if (type != "wave")
        return;

    const File file(getFile());
    if (!file.existsAsFile())
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("couldn't find the wave file this clip refers to");
        return;
    }

    const String editorPath(getAppSetting("audioEditor"));
    const File editor(editorPath);
    // Covers both an editor that was never chosen and one that has since been removed from its
    // path.
    if (editorPath.isEmpty() || !editor.existsAsFile())
    {
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("no valid wave editor application has been selected");
        return;
    }

    if (minimiseOnExternalEditor() && mainWindow != nullptr && mainWindow->isOnDesktop())
        mainWindow->setMinimised(true);

    // The path goes as one argument of its own: no shell, and no splitting
    // of a path with blanks or quotes in it.
    if (!platform::launch::startProgram(editor.fullPath.toCString(), { file.fullPath.toCString() }))
        if (mainWindow != nullptr)
            mainWindow->showErrorBubble("no valid wave editor application has been selected");
}
