// The edit's command buttons, the clicks on them and the menus they open,
// and what the edit does when the main window shows or leaves it.

#include "model/Edit.h"
#include "ui/GrooveTemplateEditor.h"
#include "model/ExportDialogue.h"

#include "external/ExternalControllerManager.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "misc/StandardPopupMenu.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/AutomationRecordManager.h"
#include "model/PreviewVolComp.h"
#include "model/TrackOutput.h"
#include "playback/DeviceManager.h"
#include "playback/ClickDialogue.h"
#include "playback/OutputDevice.h"
#include "playback/RenderDialogue.h"
#include "ui/AcceleratorTable.h"
#include "ui/CommandListComponent.h"
#include "ui/MainWindow.h"
#include "ui/MenuComp.h"
#include "ui/edit/InputsPanel.h"
#include "ui/edit/StripWindow.h"

#include <algorithm>

using namespace VOKA;

namespace
{
const int warningIcon = 2;
// Includes the dot, because showSaveMenu puts "*" before it for the file filter and also passes it
// whole to withFileExtension.
const char* const editFileExtension = ".bvxedit";

// One entry of the table that addCommandButtons turns into buttons. The name is both the button's
// label and its key, so an entry carries no id or handler of its own.
struct CommandButton
{
    // commandButtonClicked compares this text exactly, "<p>" included, and updateUndoButtons looks
    // up "undo" and "redo" by it. Renaming an entry here means changing those literals too, or its
    // clicks fall through and do nothing.
    const char* name;
    bool yellow;
    const char* helpText;
    // Columns are 0 or 4, two buttons to a row. The step of 4 matches the last argument
    // addCommandButtons gives to addButton.
    int column, row;
};

const CommandButton commandButtons[] = {
    { "undo", false, "undo$undoredo", 0, 0 },
    { "redo", false, "redo$undoredo", 4, 0 },
    { "save<p>", false, "save this edit to disk$saveeditbutton", 0, 1 },
    { "clipboard<p>", false, "standard cut/copy/paste operations", 4, 1 },
    { "import<p>", false, "import a file as a new clip", 0, 2 },
    { "export<p>", false, "renders or exports the edit in various formats$exporteditbutton", 4, 2 },
    { "timecode<p>", true, "change the timecode type being used$timecodemenu", 0, 3 },
    { "click track<p>", true, "change the click-track parameters", 4, 3 },
    { "snapping<p>", true, "options to do with snapping", 0, 4 },
    { "tracks<p>", true, "track-related commands", 4, 4 },
    { "options<p>", true, "miscellaneous options", 0, 5 },
    { "automation<p>", true, "automation options", 4, 5 },
};

// Runs a command that is identified only by its description, so the text must match the one the
// accelerator table knows. Without a table the call does nothing.
void invokeCommand(const char* description)
{
    if (auto* table = AcceleratorTable::getInstance())
        table->invokeCommand(description);
}

void noteDialogue(const char* name)
{
    if (mainWindow != nullptr)
        mainWindow->noteDialogueOpened(name);
}

// The instance is dereferenced without a test, so UserSettings must exist before any menu here
// reads or changes a setting.
UserSettings& settings() { return *UserSettings::getInstance(); }

/** The inputs panel beside this edit's tracks while the edit screen shows it. */
InputsPanel* shownInputsPanel(const Edit& edit)
{
    // Another edit may be the one on screen, and its panel must not be taken for this edit's.
    // Callers have to expect null and fall back to the stored setting.
    if (mainWindow == nullptr || mainWindow->getCurrentEdit() != &edit)
        return nullptr;
    // The window can be showing this edit and still have no strip window, which also gives null.
    auto* strips = mainWindow->getStripWindow();
    return strips != nullptr ? strips->getInputsPanel() : nullptr;
}

// Flips a stored flag, reading defaultValue if it was never set. The default must be the same one
// showOptionsMenu uses for the tick. For example, "audibleTrim" unset with default true shows a
// tick, and the first click stores false. With a default of false here, that click would store
// true and the tick would not change.
void toggleSetting(const char* name, bool defaultValue)
{
    settings().setBool(name, !settings().getBool(name, defaultValue));
}

// Output devices have ids of their own, clear of every other item however many there are.
constexpr int firstOutputDeviceId = 1000;
// Caps the device loop in showClickTrackMenu, so device ids run from 1000 to 100999 at most and
// stay above the fixed ids, the highest of which is 303.
constexpr int maxOutputDevices = 100000;
} // namespace

//==============================================================================
void Edit::addCommandButtons()
{
    // With no main window there is no list to fill, and the input assignments are not restored
    // either.
    if (mainWindow == nullptr)
        return;

    auto& list = mainWindow->getCommandList();
    for (const auto& b : commandButtons)
        list.addButton(b.name, b.yellow ? SchemeColours::yellowButton : SchemeColours::lightBlueButton, b.helpText,
                       b.column, b.row, 4);

    // Calls the undo manager's change handler directly, as if it had just reported a change. It
    // comes after the loop so that the undo and redo buttons can already be found in the list.
    changeCallback(&undoManager);
    // The counterpart of storeInputAssignments in editHidden.
    restoreInputAssignments();
}

void Edit::updateUndoButtons()
{
    // The command list belongs to the window and not to the edit. An edit that is not on screen
    // must leave it alone, or its own undo history would decide whether the visible edit's buttons
    // are active.
    if (mainWindow == nullptr || mainWindow->getCurrentEdit() != this)
        return;

    auto& list = mainWindow->getCommandList();
    // The lookup gives null while the buttons have not been added, so each one is tested
    // separately.
    if (auto* undoButton = list.findButton("undo"))
        undoButton->setActive(undoManager.canUndo());
    if (auto* redoButton = list.findButton("redo"))
        redoButton->setActive(undoManager.canRedo());
}

void Edit::editHidden()
{
    // Keeps the assignments so that addCommandButtons can restore them when the edit is shown
    // again.
    storeInputAssignments();

    // setLength ignores differences of a millisecond or less
    if (auto item = getProjectItem())
        item->setLength(length);
}

// Picks the action by the button's exact name. A name that matches no branch is ignored.
void Edit::commandButtonClicked(const char* buttonName)
{
    // Wrapped in a String so that the comparisons below are between texts and not between
    // pointers.
    const String name(buttonName);

    if (name == "save<p>")
        showSaveMenu();
    else if (name == "import<p>")
        showImportMenu(false);
    else if (name == "click track<p>")
        showClickTrackMenu();
    else if (name == "options<p>")
        showOptionsMenu();
    else if (name == "snapping<p>")
        showSnappingMenu();
    else if (name == "tracks<p>")
        showTracksMenu();
    else if (name == "export<p>")
        showExportMenu();
    else if (name == "timecode<p>")
        showTimecodeMenu(false);
    else if (name == "undo" || name == "redo")
    {
        // The bubble goes before the edit changes, and it goes even when there turns out to be
        // nothing to undo or redo.
        if (mainWindow != nullptr)
            mainWindow->hideBubbleMessage();

        // The result tells whether a step was really undone or redone. With an empty history it is
        // false and the edit is not marked as changed.
        const bool done = name == "undo" ? undoManager.undo() : undoManager.redo();
        if (done)
            markAsChanged(true, true);

        // Runs whether or not a step was performed, so a click on either button always brings the
        // selection into view and announces it again.
        if (mainWindow != nullptr)
        {
            mainWindow->makeSelectionVisible();
            mainWindow->sendSelectionChangeMessage();
        }
    }
    else if (name == "automation<p>")
    {
        if (auto* arm = AutomationRecordManager::getInstance())
            arm->showAutomationMenu();
    }
}

//==============================================================================
void Edit::showSaveMenu()
{
    // Taken once before the menu opens. It names the folder item, gives the chooser its starting
    // point and supplies the directory to open.
    const File file(getFile());

    StandardPopupMenu menu;
    addMenuItemWithShortcut(menu, "save edit", 1, "save the current edit", true, nullptr, false);
    addMenuItemWithShortcut(menu, "save edit as...", 2, nullptr, true, nullptr, false);
    addMenuItemWithShortcut(menu, "revert to saved state...", 3, nullptr, true, nullptr, false);
    menu.addSeparator();
    const String folderText("open the directory containing \"" + file.getFileName() + "\"");
    addMenuItemWithShortcut(menu, folderText.toCString(), 4, nullptr, true, nullptr, false);

    // The result is the id of the chosen item. Any id without a case, such as that of a dismissed
    // menu, changes nothing.
    switch (menu.show())
    {
        case 1: save(true, true, true); break;

        case 2:
        {
            FileChooser chooser("Save as...", file, String("*") + editFileExtension);
            // Cancelling the chooser leaves the edit and its file as they were. The extension is
            // forced on the result, so a name typed as "song" is saved as "song.bvxedit".
            if (chooser.browseForFileToSave())
                saveAs(chooser.getResult().withFileExtension(editFileExtension));
            break;
        }

        case 3:
            // Reloading drops the unsaved changes, so it happens only after the user confirms.
            if (AlertWindow::showOkCancelBox(warningIcon, "Revert",
                                             "This will throw away all the changes you've made since the last time "
                                             "you saved this edit.. are you sure?",
                                             "revert", "cancel"))
                reload();
            break;

        case 4: file.getParentDirectory().openWithSystem(String()); break;

        default: break;
    }
}

void Edit::showExportMenu()
{
    StandardPopupMenu menu;
    addMenuItemWithShortcut(menu, "create an audio file...", 1, nullptr, true, nullptr, false);
    addMenuItemWithShortcut(menu, "create a midi file...", 2, nullptr, true, nullptr, false);
    menu.addSeparator();
    addMenuItemWithShortcut(menu, "create an archive of this edit...", 3, nullptr, true, nullptr, false);

    switch (menu.show())
    {
        // The flag chooses the kind of render: false for the audio file, true for the midi file.
        case 1: RenderDialogue::show(false); break;
        case 2: RenderDialogue::show(true); break;
        case 3: showExportDialogueForItem(getProjectItem()); break;
        default: break;
    }
}

void Edit::showTracksMenu()
{
    // Indexed by menu id, with an empty slot 0 so that ids 1 to 3 need no offset. Each string goes
    // to both the menu item and invokeCommand, which keeps the two in step. A new item needs its
    // text at the index equal to its id, and the range test below widened.
    static const char* const commands[] = { nullptr, "insert a new track into the edit",
                                            "rescale all tracks to fit on-screen",
                                            "set all tracks to the default track height" };

    StandardPopupMenu menu;
    addMenuItemWithShortcut(menu, "create a new track", 1, commands[1], true, nullptr, false);
    menu.addSeparator();
    addMenuItemWithShortcut(menu, "fit all tracks on screen", 2, commands[2], true, nullptr, false);
    addMenuItemWithShortcut(menu, "set all tracks to default height", 3, commands[3], true, nullptr, false);

    const int result = menu.show();
    // Keeps ids outside the table, and the null in slot 0, from reaching invokeCommand.
    if (result >= 1 && result <= 3)
        invokeCommand(commands[result]);
}

void Edit::showSnappingMenu()
{
    // Read once, so that the tick, the dimming and the action after the menu closes all refer to
    // the state the user saw.
    const bool snapOn = snapToTimecode;
    auto& s = settings();

    StandardPopupMenu menu;
    addMenuItemWithShortcut(menu, "enable snapping", 1, "turn snapping on/off", true, nullptr, snapOn);
    menu.addSeparator();
    // Dimmed while snapping is off, but the tick still shows the stored choice, which takes effect
    // again once snapping is turned on.
    addMenuItemWithShortcut(menu, "snap clips to neighbours", 2, nullptr, snapOn, nullptr,
                            s.getSnapToNeighbouringClips());
    addMenuItemWithShortcut(menu, "snap cursor movement", 3, nullptr, snapOn, nullptr, s.getSnapCursor());
    menu.addSeparator();
    addMenuItemWithShortcut(menu, "edit groove templates...", 4, nullptr, true, nullptr, false);

    switch (menu.show())
    {
        case 1: setSnapToTimecode(!snapOn); break;
        // a dimmed item cannot be chosen, whatever answers the menu
        case 2:
            if (snapOn)
                s.setSnapToNeighbouringClips(!s.getSnapToNeighbouringClips());
            break;
        case 3:
            if (snapOn)
                s.setSnapCursor(!s.getSnapCursor());
            break;
        case 4:
            noteDialogue("GrooveTemplateEditor");
            showGrooveTemplateEditor();
            break;
        default: break;
    }
}

//==============================================================================
void Edit::showClickTrackMenu()
{
    // Stored as text holding an index into countIns below, with "0" meaning no count-in.
    const int countInMode = settings().getValue("countInMode", "0").toInt();
    // Outputs are matched by name only, so two devices with the same name would both be ticked,
    // and a name that is not listed leaves every item unticked.
    const String outputName(getClickTrackOutputName());

    StandardPopupMenu menu;
    // On and off have separate ids, so the result says which state was asked for and not merely
    // that it should flip.
    if (clickTrackActive)
        addMenuItemWithShortcut(menu, "turn off click track", 1, "turn click track on/off", true, nullptr, false);
    else
        addMenuItemWithShortcut(menu, "turn on click track", 2, "turn click track on/off", true, nullptr, false);

    {
        // The order is part of the saved format, since the index is what gets stored. Index 3 is
        // the 2-beat count-in, not a longer one. Choosing it returns id 303, and 303 - 300 stores
        // "3".
        static const char* const countIns[] = { "no count-in", "use a 1 bar count-in", "use a 2 bar count-in",
                                                "use a 2-beat count-in" };
        StandardPopupMenu sub;
        for (int i = 0; i < 4; ++i)
            addMenuItemWithShortcut(sub, countIns[i], 300 + i, nullptr, true, nullptr, countInMode == i);
        menu.addSubMenu("pre-record count-in length", sub);
    }

    menu.addSeparator();

    StringArray deviceNames;
    {
        StandardPopupMenu sub;
        addMenuItemWithShortcut(sub, TrackOutput::defaultAudioOutputName, 6, nullptr, true, nullptr,
                                outputName == TrackOutput::defaultAudioOutputName);
        addMenuItemWithShortcut(sub, TrackOutput::defaultMidiOutputName, 7, nullptr, true, nullptr,
                                outputName == TrackOutput::defaultMidiOutputName);

        // When there is no device manager the submenu offers just the two default outputs.
        if (auto* dm = DeviceManager::getInstanceIfExists())
            for (int i = 0; i < std::min(dm->getNumOutputDevices(), maxOutputDevices); ++i)
                if (auto* device = dm->getOutputDevice(i))
                {
                    deviceNames.add(device->getName());
                    addMenuItemWithShortcut(sub, device->getName().toCString(), firstOutputDeviceId + i, nullptr, true,
                                            nullptr, outputName == device->getName());
                }
        menu.addSubMenu("output device for click", sub);
    }

    menu.addSeparator();
    // The three ranges meet without overlapping, so one volume is ticked even for a level the menu
    // never sets. A level of 0.35, for example, shows as medium.
    addMenuItemWithShortcut(menu, "low volume", 3, nullptr, true, nullptr, clickTrackLevel <= 0.2f);
    addMenuItemWithShortcut(menu, "medium volume", 4, nullptr, true, nullptr,
                            clickTrackLevel > 0.2f && clickTrackLevel < 1.0f);
    addMenuItemWithShortcut(menu, "full volume", 5, nullptr, true, nullptr, clickTrackLevel >= 1.0f);
    menu.addSeparator();
    addMenuItemWithShortcut(menu, "only click during recording", 122, nullptr, true, nullptr, clickOnlyWhenRecording);
    addMenuItemWithShortcut(menu, "use loud clicks to emphasise bars", 121, nullptr, true, nullptr, clickEmphasiseBars);
    menu.addSeparator();
    addMenuItemWithShortcut(menu, "change click settings...", 120, nullptr, true, nullptr, false);

    const int result = menu.show();

    if (result == 1 || result == 2)
    {
        const bool turnOn = result == 2;
        // Compared again after the menu closes, because a rebuild is only needed if the click
        // track is not already in the requested state.
        if (turnOn != clickTrackActive)
        {
            // Set before the rebuild and the controller message, so that both happen with the new
            // state in place.
            clickTrackActive = turnOn;
            triggerPlaybackRebuild();
            if (auto* ecm = ExternalControllerManager::getInstance())
                ecm->clickChanged(turnOn);
        }
    }
    else if (result >= 3 && result <= 5)
    {
        // Ids 3 to 5 map to low, medium and full, so id 4 picks levels[1], which is 0.6. Each
        // value must stay inside the range that ticks its own item above.
        static const float levels[] = { 0.2f, 0.6f, 1.0f };
        setClickTrackLevel(levels[result - 3]);
    }
    else if (result == 6)
        setClickTrackOutput(TrackOutput::defaultAudioOutputName);
    else if (result == 7)
        setClickTrackOutput(TrackOutput::defaultMidiOutputName);
    else if (result >= firstOutputDeviceId && result < firstOutputDeviceId + deviceNames.size())
        setClickTrackOutput(deviceNames[result - firstOutputDeviceId]);
    else if (result == 120)
        ClickDialogue::show();
    else if (result == 121)
    {
        clickEmphasiseBars = !clickEmphasiseBars;
        markAsChanged(false, false);
    }
    else if (result == 122)
    {
        clickOnlyWhenRecording = !clickOnlyWhenRecording;
        markAsChanged(false, true);
    }
    else if (result >= 300 && result <= 349)
        settings().setValue("countInMode", String(result - 300));
}

void Edit::showOptionsMenu()
{
    auto& s = settings();
    // The stored number is the chosen id less 200, so full scale is kept as 20 and recognised by
    // being above 6. Values of 3 or less tick the first item, and a stored 5 ticks none.
    const int octaves = s.getValue("midiEditorOctaves", "4").toInt();
    const bool shiftToScroll = s.getBool("needShiftMouseWheelToScroll", true);

    StandardPopupMenu menu;
    // Fills in the arguments that are the same for all plain items, leaving text, id and tick.
    auto add = [&menu](const char* text, int id, bool ticked) {
        addMenuItemWithShortcut(menu, text, id, nullptr, true, nullptr, ticked);
    };

    add("scroll smoothly", 6, scrollSmoothly);
    add("show waveforms", 1, areWaveformsVisible());
    add("audible trimming", 2, s.getBool("audibleTrim", true));
    add("return cursor to start position when play stops", 9, s.getBool("resetCursorOnStop", false));
    {
        StandardPopupMenu sub;
        addMenuItemWithShortcut(sub, "2 octaves", 202, nullptr, true, nullptr, octaves <= 3);
        addMenuItemWithShortcut(sub, "4 octaves", 204, nullptr, true, nullptr, octaves == 4);
        addMenuItemWithShortcut(sub, "6 octaves", 206, nullptr, true, nullptr, octaves == 6);
        addMenuItemWithShortcut(sub, "full scale", 220, nullptr, true, nullptr, octaves > 6);
        menu.addSubMenu("default midi editor vertical scale", sub);
    }
    add("make new clips the size of the marked region", 8, s.getBool("fitClipsToRegion", true));
    add("stop all playback when application is minimised", 7, s.getBool("stopPlayWhenMinimised", true));
    add("warn about lost midi notes on midi inputs", 4, s.getBool("showMidiLossWarning", true));
    // A panel on screen knows its current view, so it decides the tick. The application setting is
    // used only when this edit has no panel showing.
    auto* inputsPanel = shownInputsPanel(*this);
    const bool inputsListed = inputsPanel != nullptr ? inputsPanel->isShowingListView()
                                                     : getAppSettingBool(InputsPanel::listViewSetting, false);
    add("show the input devices as a list beside the tracks", 5, inputsListed);
    {
        StandardPopupMenu sub;
        addMenuItemWithShortcut(sub, "use wheel for zooming, hold down shift to scroll", 10, nullptr, true, nullptr,
                                shiftToScroll);
        addMenuItemWithShortcut(sub, "use wheel for scrolling, hold down shift to zoom", 11, nullptr, true, nullptr,
                                !shiftToScroll);
        menu.addSubMenu("mouse wheel action", sub);
    }
    menu.addSeparator();
    // A volume control placed inside the menu itself. Its id, 3, has no case in the switch below,
    // so the menu's result for it leads to no action here.
    auto* previewVolume = new PreviewVolComp();
    previewVolume->labelProportion = 0.5f;
    menu.addCustomItem(3, previewVolume);

    // The setting toggles rely on the defaults passed here being the same as those used for the
    // ticks above.
    switch (const int result = menu.show())
    {
        case 6: scrollSmoothly = !scrollSmoothly; break;
        case 1:
            setWaveformsVisible(!areWaveformsVisible());
            markAsChanged(false, false);
            break;
        case 2: toggleSetting("audibleTrim", true); break;
        case 9: toggleSetting("resetCursorOnStop", false); break;
        case 8: toggleSetting("fitClipsToRegion", true); break;
        case 7: toggleSetting("stopPlayWhenMinimised", true); break;
        case 4: toggleSetting("showMidiLossWarning", true); break;
        case 5:
            // the panel stores the choice itself; without one, the next panel reads it
            if (auto* panel = shownInputsPanel(*this))
                panel->setListView(!inputsListed);
            else
                setAppSettingBool(InputsPanel::listViewSetting, !inputsListed);
            break;
        // The two wheel items write a fixed value each, so choosing the one already ticked changes
        // nothing.
        case 10: s.setBool("needShiftMouseWheelToScroll", true); break;
        case 11: s.setBool("needShiftMouseWheelToScroll", false); break;
        case 202:
        case 204:
        case 206:
        case 220:
            // Id 204 stores "4" and id 220 stores "20". The setting is written first, so it is in
            // place when the tracks are reset.
            s.setValue("midiEditorOctaves", String(result - 200));
            // Only tracks less than 180 high have their midi view reset. Taller ones keep the view
            // they have.
            for (int i = 0; i < tracks.size(); ++i)
                if (tracks[i]->getHeight() < 180.0)
                    tracks[i]->resetMidiView();
            break;
        default: break;
    }
}
