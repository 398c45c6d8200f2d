/*
 * Supplies the properties area with the fields and buttons for the selected project items, and
 * carries out deleting and clipboard copying for the whole selection. The layout depends on how
 * many items are selected, on their type and on whether the file exists; a pressed button comes
 * back by its name, and names not handled here go on to the base class. Both ways of deleting take
 * handles to the items before they ask the user, and look each item up again afterwards, because
 * items may vanish while a dialogue is open. One shared instance, guarded by a lock, serves all
 * callers.
 */
#include "library/gui/AlertWindow.h"
#include "misc/ColourScheme.h"
#include "model/MediaObject.h"
#include "model/Project.h"
#include "model/ProjectManager.h"
#include "playback/TransportControl.h"
#include "ui/MainWindow.h"
#include "ui/MediaPreviewComponent.h"
#include "ui/PropertySet.h"
#include "ui/SFXCategoryComponent.h"

#include <memory>

using namespace VOKA;

namespace
{
// Guards the instance pointer below, both when it is created on first use and when the destructor
// clears it.
Mutex mediaClassLock;
MediaSelectableClass* mediaClassInstance = nullptr;

// Seven rows are assumed without a main window. The layout counts its lower buttons up from this
// number, so it needs at least seven: with six, "edit audio file<p>" at r - 3 would land on row 3,
// on top of "view history...".
int numPropertyRows() { return mainWindow != nullptr ? mainWindow->getNumPropertyRows() : 7; }

// Shown again with nothing selected: the rows left are none the user picked.
void showProjectAgainAndFocus()
{
    ProjectManager::getInstance()->showAllItems(false);
    if (mainWindow != nullptr)
        mainWindow->focusMediaList();
}
} // namespace

MediaSelectableClass* MediaSelectableClass::getInstance()
{
    // Held across both the test and the creation, so two threads arriving together cannot each
    // make an instance.
    const ScopedLock sl(mediaClassLock);
    if (mediaClassInstance == nullptr)
        mediaClassInstance = new MediaSelectableClass();
    return mediaClassInstance;
}

MediaSelectableClass::MediaSelectableClass() : SelectableClass("Media Clip") {}

MediaSelectableClass::~MediaSelectableClass()
{
    const ScopedLock sl(mediaClassLock);
    // Clears the pointer only if it refers to this object, so that getInstance does not hand out a
    // destroyed one but makes a new one.
    if (mediaClassInstance == this)
        mediaClassInstance = nullptr;
}

// Positions are column, row, width and height on a grid 32 columns wide. The property names double
// as the keys that setPropertyValue here and in MediaObject compare against, so renaming a button
// means changing both places.
PropertySet MediaSelectableClass::getPropertyList(const Array<Selectable*>& items)
{
    PropertySet set("Media Clip", items);

    // Several items get only the two buttons that make sense for a mixed selection; the fields
    // below describe a single item.
    if (items.size() > 1)
    {
        addButtonProperty(set, "delete", "deletes the selected clip or edit$deletemediaclipbutton",
                          SchemeColours::deleteButton, 0, 0, 6, 1, 0, 0);
        addButtonProperty(set, "delete source file",
                          "deletes the source media files that this clip references$deletemediafiles",
                          SchemeColours::deleteButton, 0, 1, 6, 1, 0, 0);
        return set;
    }

    // Nothing selected, or a selection that is not a MediaObject, gives back the empty set.
    auto* item = items.size() == 1 ? dynamic_cast<MediaObject*>(items[0]) : nullptr;
    if (item == nullptr)
        return set;

    // With seven rows the bottom one is 6. An audio clip's left column then holds the history on
    // row 3, editing on 4, deleting the file on 5 and deleting the clip on 6.
    const int r = numPropertyRows();
    const bool fileExists = item->getFile().existsAsFile();
    const bool isAudio = item->getType().equalsIgnoreCase("wave");
    const bool isAudioOrMidi = isAudio || item->getType().equalsIgnoreCase("midi");

    addStringProperty(set, "name", "name of this media clip", 0, 0, 12, 1, 0, 0, 0.054);
    addStringProperty(set, "project", "name of the project that media clip belongs to", 0, 1, 12, 1, 0, 1, 0.054);
    addFileProperty(set, "file", "source file$mediasourcefile", 0, 2, 12, 1, 0, 0.054);
    addStringProperty(set, "description", "clip description", 12, 0, 20, 2, 1, 0, 0.054);
    addButtonProperty(set, "delete", "deletes the selected clip or edit$deletemediaclipbutton",
                      SchemeColours::deleteButton, 0, r - 1, 8, 1, 0, 0);
    addButtonProperty(set, "view history...", "shows the stages through which this clip has been passed$cliphistory",
                      SchemeColours::yellowButton, 0, 3, 8, 1, 0, 0);
    set.addProperty(PropertyComponentPtr(new SFXCategoryComponent(items)), 12, 2, 20, 1);

    if (item->isEdit())
    {
        // These buttons read the edit's own file, so they are left out when it is missing. The two
        // after this block act on the project and stay available.
        if (fileExists)
        {
            addButtonProperty(set, "open for editing", "opens this edit", SchemeColours::actionButton, 24, r - 1, 8, 1,
                              0, 0);
            addButtonProperty(set, "create a copy", "creates a copy of this edit$createeditcopybutton",
                              SchemeColours::actionButton, 12, r - 4, 8, 1, 0, 0);
            addButtonProperty(set, "export edit",
                              "creates a new project containing copies of all the material used by this "
                              "edit$exporteditbutton",
                              SchemeColours::actionButton, 12, r - 3, 8, 1, 0, 0);
            addButtonProperty(set, "find referenced material",
                              "lists all the material referenced by this edit$findreferencedmaterialbutton",
                              SchemeColours::actionButton, 12, r - 2, 8, 1, 0, 0);
            addButtonProperty(set, "import external files...",
                              "finds any files that this edit uses which aren't in this project, and creates "
                              "copies$copyinexternalclipsbutton",
                              SchemeColours::actionButton, 12, r - 1, 8, 1, 0, 0);
        }
        addButtonProperty(set, "create a new edit", "creates a new edit inside this project",
                          SchemeColours::actionButton, 24, 3, 8, 1, 0, 0);
        addButtonProperty(set, "import material<p>",
                          "imports a set of media files into this project$importmediatoproject",
                          SchemeColours::actionButton, 24, 4, 8, 1, 0, 0);
    }

    if (isAudioOrMidi)
    {
        // Both buttons share one place, so the user sees either the deletion of the file or the
        // search for it.
        if (fileExists)
            addButtonProperty(set, "delete source file", "deletes the source media file that this clip references",
                              SchemeColours::deleteButton, 0, r - 2, 8, 1, 0, 0);
        else
            addButtonProperty(set, "find missing file", "searches for the file that this clip refers to",
                              SchemeColours::deleteButton, 0, r - 2, 8, 1, 0, 0);

        if (isAudio && fileExists)
            addButtonProperty(set, "edit audio file<p>",
                              "launch an external audio editor for this clip$launchexternaleditor",
                              SchemeColours::actionButton, 0, r - 3, 8, 1, 0, 0);

        // Fills the space right of the 8 columns of buttons: 24 columns, from row 3 to the bottom.
        // With seven rows that makes it 4 rows high.
        set.addProperty(PropertyComponentPtr(new MediaPreviewComponent(items)), 8, 3, 24, r - 3);
    }

    return set;
}

void MediaSelectableClass::setPropertyValue(const Array<Selectable*>& items, const String& name, const String& value)
{
    if (name == "delete")
    {
        // The main window deletes its current selection; the list passed in is not used for this
        // button.
        if (mainWindow != nullptr)
            mainWindow->deleteSelected();
    }
    else if (name == "delete source file")
    {
        deleteSourceFiles(items);
    }
    else
    {
        SelectableClass::setPropertyValue(items, name, value);
    }
}

String MediaSelectableClass::describeFiles(const StringArray& paths)
{
    // A project can name files anywhere, so the user sees what will go.
    constexpr int maxListed = 20;
    // With 25 paths the first 20 are listed, followed by "(and 5 more)"; with exactly 20 there is
    // no closing line. Each entry starts with a line break, so the text can be appended straight
    // to a message.
    String text;
    for (int i = 0; i < paths.size() && i < maxListed; ++i)
        text << "\n" << paths[i];
    if (paths.size() > maxListed)
        text << "\n(and " << String(paths.size() - maxListed) << " more)";
    return text;
}

// Deletes the files but leaves the items in the project, where they then count as missing their
// file.
void MediaSelectableClass::deleteSourceFiles(const Array<Selectable*>& items)
{
    Array<SelectableHandle> handles;
    StringArray files;
    for (auto* s : items)
    {
        handles.add(SelectableHandle(s));
        if (auto* item = dynamic_cast<MediaObject*>(s))
            if (item->getFile().existsAsFile())
                files.add(item->getFile().fullPath);
    }

    String message("Are you sure you want to delete the source files for these media clips?\n(this operation "
                   "can't be undone)");
    if (!files.isEmpty())
        message << "\n" << describeFiles(files);

    if (AlertWindow::showOkCancelBox(2, "Delete source files", message, "delete", "cancel"))
    {
        for (auto& handle : handles)
        {
            auto* item = dynamic_cast<MediaObject*>(handle.get());
            // The file is tested again because two clips can refer to the same one: the first
            // deletes it, and the second is passed over without an error. Items that vanished
            // during the question are skipped too.
            if (item == nullptr || !item->getFile().existsAsFile())
                continue;

            // A failure is reported for that file alone, and the loop carries on with the rest.
            if (!item->deleteSourceFile())
                AlertWindow::showMessageBox(2, "Error while deleting",
                                            "Couldn't delete this file.\n\nIt may be read-only or in use by another "
                                            "application.",
                                            "ok");
        }
    }

    // the items stay: so do their rows' picks, which the properties area still shows
    if (mainWindow != nullptr)
    {
        mainWindow->reloadMediaListKeepingPicks();
        mainWindow->focusMediaList();
    }
}

// Removes items from their projects and, if the user agrees, their files as well. Nothing is
// changed before the question has been answered.
void MediaSelectableClass::deleteItems(const Array<Selectable*>& items, bool partOfCut)
{
    // project items cannot be cut
    if (partOfCut || items.isEmpty())
        return;

    // Taken before the questions below: their loops, and clearing the
    // selection and the panel later, may free items still to be visited.
    Array<SelectableHandle> handles;
    for (auto* s : items)
        handles.add(SelectableHandle(s));

    // 0 cancels, 1 passes true to removeItem as its second argument, and another value removes the
    // clip but keeps its file.
    int answer = 0;
    if (items.size() == 1)
    {
        auto* item = dynamic_cast<MediaObject*>(items[0]);
        if (item == nullptr)
            return;

        // Only a clip with an existing file gets the choice of keeping it. An edit, or a clip
        // whose file is gone, gets a plain confirmation that is turned into 1 or 0.
        if (!item->isEdit() && item->getFile().existsAsFile())
            answer = AlertWindow::showYesNoCancelBox(1, "Delete Material",
                                                     "Do you want to delete the source material file:\n\n"
                                                         + item->getFile().fullPath
                                                         + "\n\n..as well as removing the clip from the project?",
                                                     "delete file", "just remove clip", "cancel");
        else
            answer = AlertWindow::showOkCancelBox(2, "Delete Material", "Are you sure you want to delete this item?",
                                                  "delete", "cancel")
                         ? 1
                         : 0;
    }
    else
    {
        StringArray files;
        for (auto* s : items)
            if (auto* item = dynamic_cast<MediaObject*>(s))
                if (item->getFile().existsAsFile())
                    files.add(item->getFile().fullPath);

        String message("Do you want to delete the source material files as well as removing these clips from the "
                       "project?");
        if (!files.isEmpty())
            message << "\n" << describeFiles(files);
        answer = AlertWindow::showYesNoCancelBox(1, "Delete Material", message, "delete files", "just remove clips",
                                                 "cancel");
    }

    if (answer == 0)
        return;

    bool failed = false;
    // Stops at the first failure. Items already removed by then stay removed, and those not yet
    // reached are left alone.
    for (int i = handles.size(); --i >= 0 && !failed;)
    {
        auto* live = dynamic_cast<MediaObject*>(handles[i].get());
        if (live == nullptr)
            continue;
        // Keeps the item alive to the end of this round, since the calls below may drop the
        // references that the selection and the panel hold.
        const MediaObjectPtr item(live);
        auto project = item->getProject();
        if (project == nullptr)
            continue;

        if (mainWindow != nullptr)
        {
            // An edit must not stay open once its item is gone. If it cannot be closed, the item
            // is not removed and the whole run ends as failed.
            if (!mainWindow->closeEditIfItem(item->getMediaId(), false))
            {
                failed = true;
                break;
            }
            // The selection and the properties area are emptied before the removal, so neither
            // goes on showing an item that has left the project.
            mainWindow->deselectAll();
            mainWindow->clearPropertiesArea();
        }

        if (!project->removeItem(item->getMediaId(), answer == 1))
            failed = true;
    }

    if (failed)
        AlertWindow::showMessageBox(2, "Error while deleting", "Couldn't delete all the selected clips", "ok");

    // Also needed after a failure, as some of the items may already have gone.
    showProjectAgainAndFocus();
}

// Describes the selected clips as one CLIPSET element with a CLIP child for each. Edits and other
// types are passed over.
void MediaSelectableClass::copyToClipboard(const Array<Selectable*>& items, Array<XmlElement*>& out)
{
    auto clipSet = std::make_unique<XmlElement>("CLIPSET");
    for (auto* s : items)
    {
        auto* item = dynamic_cast<MediaObject*>(s);
        if (item == nullptr)
            continue;
        const String type(item->getType());
        if (!type.equalsIgnoreCase("wave") && !type.equalsIgnoreCase("midi"))
            continue;

        auto* clip = new XmlElement("CLIP");
        clip->setAttribute("name", item->getName());
        clip->setAttribute("type", type);
        clip->setAttribute("source", item->getMediaId().toString());

        double start = 0.0, end = 0.0;
        // A selection made in the preview limits the copy to that stretch: from 2 to 5.5 the
        // offset is "2" and the length "3.5". An empty or reversed range counts as no selection,
        // and the clip is then written with its full length and no offset.
        if (MediaPreviewComponent::getPreviewSelection(item, start, end) && start < end)
        {
            clip->setAttribute("offset", String::format("%.9g", start));
            clip->setAttribute("length", String::format("%.9g", end - start));
        }
        else
        {
            clip->setAttribute("length", String::format("%.9g", item->getLength()));
        }
        clipSet->appendChild(clip);
    }

    // A set without clips is not handed out and is freed on return. Otherwise release gives up
    // ownership, and the raw pointer in the array becomes the receiver's to delete.
    if (clipSet->getFirstChild() != nullptr)
        out.add(clipSet.release());
}
