// The main window's two pop-up menus: help, and the clipboard menu that the
// "clipboard<p>" button, clips and MIDI strips open.

#include "ui/MainWindow.h"

#include "library/core/File.h"
#include "misc/AppSettings.h"
#include "misc/StandardPopupMenu.h"
#include "misc/Utilities.h"
#include "model/Clip.h"
#include "model/ClipEditing.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "ui/AcceleratorTable.h"
#include "ui/PopupHelp.h"
#include "wave/WaveAudioClip.h"

using namespace VOKA;

namespace
{
// No id is 0, so a menu closed without a choice falls through to the default case in
// showHelpMenu().
enum HelpMenuItem
{
    showHelpItem = 1,
    turnOffHelpItem = 2,
    turnOnHelpItem = 3,
    longDelayItem = 4
};

// Ids only have to be distinct and non-zero: showClipboardMenu() takes 0 as nothing chosen, and
// nothing depends on their order or on the gaps.
enum ClipboardMenuItem
{
    cutItem = 1,
    copyItem = 2,
    pasteItem = 3,
    deleteItem = 4,
    copyMarkedItem = 5,
    deleteWithSourcesItem = 6,
    pasteIntoClipsEditItem = 10,
    pasteAfterSelectedItem = 11,
    pasteInsertingItem = 12,
    bringToFrontItem = 14,
    externalEditorItem = 15,
    showClipboardItem = 16
};

// Runs a command looked up by its description, so the wording here has to stay in step with the
// accelerator table. The result is dropped, and without a table nothing happens.
void invoke(const char* description)
{
    if (auto* table = AcceleratorTable::getInstance())
        (void) table->invokeCommand(description);
}
} // namespace

// The menu is built afresh from the pop-up help's present state each time it opens. Without a
// PopupHelp instance no menu appears, not even the help pages item.
void MainWindow::showHelpMenu()
{
    auto* help = PopupHelp::getInstance();
    if (help == nullptr)
        return;

    StandardPopupMenu menu;
    addMenuItemWithShortcut(menu, "show the Brevalune help pages...", showHelpItem,
                            "show the Brevalune help documentation", true, nullptr, false);
    // Just one of the two switches is offered, each with its own id, so the switch statement below
    // sets the state outright instead of inverting it.
    if (help->isEnabled())
        addMenuItemWithShortcut(menu, "turn off pop-up help", turnOffHelpItem, "enable/disable the popup help", true,
                                nullptr, false);
    else
        addMenuItemWithShortcut(menu, "turn on pop-up help", turnOnHelpItem, "enable/disable the popup help", true,
                                nullptr, false);
    // The last argument carries the current setting, where the other items pass false; choosing
    // the item inverts that setting.
    addMenuItemWithShortcut(menu, "use longer delay before popup help appears", longDelayItem, nullptr, true, nullptr,
                            help->isLongDelay());

    switch (menu.show())
    {
        case showHelpItem: showHelpPages(); break;
        case turnOffHelpItem: help->setEnabled(false); break;
        case turnOnHelpItem: help->setEnabled(true); break;
        case longDelayItem: help->setLongDelay(!help->isLongDelay()); break;
        default: break;
    }
}

// The selection and the clipboard are sampled first and decide which items appear and which are
// enabled. Once the menu closes, the one chosen action runs between two startUndoTransaction()
// calls, mostly as a command through invoke().
void MainWindow::showClipboardMenu(bool forClip)
{
    const Array<Selectable*> selection(getSelectedItems());
    const bool anythingSelected = selection.size() > 0;

    auto* clipboard = Clipboard::getInstance();
    const bool clipboardHasItems = clipboard != nullptr && clipboard->getNumItems() > 0;
    // Only the first clipboard item is examined, so a clip set further down does not count. The
    // earlier tests also guard the getItem(0) calls against a null or empty clipboard.
    const bool clipsOnClipboard =
        clipboardHasItems && clipboard->getItem(0) != nullptr && clipboard->getItem(0)->matchesTag("CLIPSET");

    // Only the first selected object is tested. With a non-clip first and a clip second, firstClip
    // is null and the ordinary paste item is used, yet numClips becomes 1 and the clip items
    // further down still appear.
    Clip* const firstClip = anythingSelected ? dynamic_cast<Clip*>(selection[0]) : nullptr;
    Edit* const firstClipsEdit = firstClip != nullptr ? firstClip->getEdit() : nullptr;

    int numClips = 0;
    bool anyAudioClip = false;
    for (auto* s : selection)
    {
        if (dynamic_cast<Clip*>(s) == nullptr)
            continue;
        ++numClips;
        anyAudioClip = anyAudioClip || dynamic_cast<WaveAudioClip*>(s) != nullptr;
    }

    StandardPopupMenu menu;
    addMenuItemWithShortcut(menu, "cut", cutItem, "cut", anythingSelected, nullptr, false);
    addMenuItemWithShortcut(menu, "copy", copyItem, "copy", anythingSelected, nullptr, false);

    if (firstClip != nullptr)
    {
        // An empty region, its end equal to its start, leaves the item disabled, as does a clip
        // without an edit.
        const bool hasMarkedRegion =
            firstClipsEdit != nullptr && firstClipsEdit->getMarkedRegionEnd() > firstClipsEdit->getMarkedRegionStart();
        addMenuItemWithShortcut(menu, "copy marked section", copyMarkedItem, nullptr, hasMarkedRegion, nullptr, false);

        // clipsOnClipboard already implies clipboardHasItems, so both items are enabled whenever
        // they appear.
        if (clipsOnClipboard)
        {
            addMenuItemWithShortcut(menu, "paste", pasteIntoClipsEditItem, nullptr, clipboardHasItems, nullptr, false);
            addMenuItemWithShortcut(menu, "paste (after selected)", pasteAfterSelectedItem, nullptr, clipboardHasItems,
                                    nullptr, false);
        }
    }
    else
    {
        addMenuItemWithShortcut(menu, "paste", pasteItem, "paste", clipboardHasItems, nullptr, false);
    }

    // Enabled by the edit screen alone; what the clipboard holds is not considered.
    addMenuItemWithShortcut(menu, "paste (inserting at cursor position)", pasteInsertingItem, "paste inserting",
                            isEditScreenShowing(), nullptr, false);
    addMenuItemWithShortcut(menu, "delete", deleteItem, "delete", anythingSelected, nullptr, false);

    if (numClips > 0)
    {
        // One audio clip anywhere in the selection is enough to offer this, even among clips of
        // other kinds.
        if (anyAudioClip)
            addMenuItemWithShortcut(menu, "delete (+ delete source files)", deleteWithSourcesItem,
                                    "delete the selected clips and their source audio files", true, nullptr, false);

        menu.addSeparator();
        addMenuItemWithShortcut(menu, "bring obscured clips to front", bringToFrontItem,
                                "move selected clips to back of z-order", true, nullptr, false);

        if (forClip)
        {
            const String editorPath(getAppSetting("audioEditor"));
            const File editor(editorPath);
            // Checked at each opening, so a configured editor whose file has since gone makes the
            // item disappear rather than fail when chosen.
            if (editorPath.isNotEmpty() && editor.existsAsFile())
                addMenuItemWithShortcut(menu, ("edit using " + editor.getFileName()).toCString(), externalEditorItem,
                                        "launch an external wave editor for the selected clip", true, nullptr, false);
        }
    }

    if (isEditScreenShowing())
    {
        menu.addSeparator();
        addMenuItemWithShortcut(menu, "show clipboard contents", showClipboardItem, nullptr, true, nullptr, false);
    }

    const int choice = menu.show();
    // Leaving before the first startUndoTransaction() means a dismissed menu does not split the
    // undo history.
    if (choice == 0)
        return;

    // the chosen action is one undo step
    startUndoTransaction();

    switch (choice)
    {
        case cutItem: invoke("cut"); break;
        case copyItem: invoke("copy"); break;
        case pasteItem: invoke("paste"); break;
        case deleteItem: invoke("delete"); break;
        case copyMarkedItem: ClipEditing::copyMarkedSectionToClipboard(getSelectedItems()); break;
        case deleteWithSourcesItem: invoke("delete the selected clips and their source audio files"); break;
        // This and the next case paste into the edit of the first selected clip, found before the
        // menu opened, instead of going through the "paste" command. They differ only in the flag,
        // which is true for pasting after the selected clip.
        case pasteIntoClipsEditItem:
            if (firstClipsEdit != nullptr)
                firstClipsEdit->pasteFromClipboard(false);
            break;
        case pasteAfterSelectedItem:
            if (firstClipsEdit != nullptr)
                firstClipsEdit->pasteFromClipboard(true);
            break;
        case pasteInsertingItem: Track::pasteInserting(); break;
        case bringToFrontItem: invoke("move selected clips to back of z-order"); break;
        case externalEditorItem: invoke("launch an external wave editor for the selected clip"); break;
        // The contents are shown by making the clipboard itself the selected object.
        case showClipboardItem:
            if (clipboard != nullptr)
                select(clipboard, false);
            break;
        default: break;
    }

    // Closes the step, so that whatever the user changes next is not undone together with the
    // menu's action.
    startUndoTransaction();
}
