/*
 * Shows the general options as property rows and moves their values to and from where they are
 * kept. The constructor builds a property set whose single item is the page itself, so the rows
 * read through getPropertyValue() and write through setPropertyValue(), and both pick the option
 * by the row's name. A name or choice text must therefore be the same wherever it is built and
 * compared. Values live in the user settings, the main window and other shared objects, except
 * that the page holds its own copies of the cache size and the temporary folder.
 */
#include "ui/MiscSettingsPanel.h"

#include "library/core/OwningArray.h"
#include "library/core/UndoManager.h"
#include "library/graphics/Colours.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/FileChooser.h"
#include "midi/MidiOutputDevice.h"
#include "midi/MidiPopoutToolbar.h"
#include "misc/AppSettings.h"
#include "misc/ColourEditor.h"
#include "misc/ColourScheme.h"
#include "misc/TempDirectory.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/Edit.h"
#include "ui/MainWindow.h"
#include "ui/PropertyPanel.h"
#include "wave/AudioFileCache.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
const int warningIcon = 2;
const double labelShare = 0.08;
// Ascending, and in step with autoSaveChoices: entry 3 is 5 minutes and choice 3 reads "auto-save
// every 5 minutes". getPropertyValue() uses the index found here to pick the text, so a new
// interval needs an entry in both and a longer loop there.
const int autoSaveMinutes[] = { 0, 1, 2, 5, 10, 20 };

// These names are keys as well as labels: the constructor makes the rows with them and the get and
// set methods compare against them, so a change of wording here reaches all three.
const char* const renameRow = "renaming a clip in an edit also renames its source item";
const char* const hideUIsRow = "hide big VST interfaces when the mouse isn't over them";
const char* const controllersOffRow = "send all-controllers-off midi message when play stops";
const char* const colourEditorRow = "show colour editor";

/** The digits of the text, read as a number; none gives 0. */
int digitsOf(const String& text)
{
    // All digits are joined, so "auto-save every 10 minutes" gives 10 and "auto-saving disabled"
    // gives 0. A text with two numbers would run them together: "2 or 5" would give 25.
    const String digits(text.keepChars("0123456789"));
    return digits.isEmpty() ? 0 : digits.toInt();
}

bool holdsAnything(const File& folder)
{
    OwningArray<File> found;
    // The two searches differ in their first flag, and the second runs only when the first found
    // nothing; one hit in either is enough.
    const bool any =
        folder.findChildFiles(found, false, false, "*") > 0 || folder.findChildFiles(found, true, false, "*") > 0;
    found.clear(true);
    return any;
}

StringArray texts(std::initializer_list<const char*> items)
{
    // The order given is kept, which matters because several options are looked up or stored by
    // the index of their text.
    StringArray a;
    for (auto* t : items)
        a.add(t);
    return a;
}
} // namespace

//==============================================================================
PropertySet MiscSettingsPanelClass::getPropertyList(const Array<Selectable*>& items)
{
    // Only the first item is looked at. When it is a settings page, its finished set is returned
    // by value; an empty selection or another kind of item gets a new set under the class's name,
    // with no rows added here.
    if (auto* panel = items.size() > 0 ? dynamic_cast<MiscSettingsPanel*>(items[0]) : nullptr)
        return panel->getProperties();
    return PropertySet(getClassName(), items);
}

//==============================================================================
MiscSettingsPanel::MiscSettingsPanel() : Component("miscellaneous")
{
    // Made first because getSelectableClass() hands out this pointer, which is null until now, and
    // the page is about to be passed on as a Selectable.
    panelClass = std::make_unique<MiscSettingsPanelClass>();
    Array<Selectable*> items;
    items.add(this);
    settingsPropertySet = std::make_unique<PropertySet>("settings", items);
    if (auto* temp = TempDirectory::getInstance())
        shownTempDirectory = temp->getDirectory();
    // Starting from the cache's present size means that closing the page without touching the row
    // writes the same size back.
    if (auto* cache = AudioFileCache::getInstance())
        pendingCacheSizeMB = cache->getCacheSize();

    autoSaveChoices =
        texts({ "auto-saving disabled", "auto-save every 1 minute", "auto-save every 2 minutes",
                "auto-save every 5 minutes", "auto-save every 10 minutes", "auto-save every 20 minutes" });
    savingChoices = texts({ "when an edit is about to be closed, always ask the user whether to save it",
                            "when an edit is about to be closed, always save it without asking" });
    // Index 0 stands for octave 3, so the get and set methods shift by 3: "C4" is index 1.
    for (auto* note : { "C3", "C4", "C5" })
        middleCChoices.add(String("use \"") + note + "\" to represent middle C");
    midiPopupChoices =
        texts({ "show midi toolbar at the left of the track", "show midi toolbar at the left of the clip" });
    // The index of the chosen text is what is stored as "trackExpansionMode", so reordering these
    // would change the meaning of settings already saved.
    trackResizingChoices = texts({ "double-clicking a track toggles between small and medium height",
                                   "double-clicking a track toggles between small and large height",
                                   "double-clicking a track toggles between small, medium and large heights" });

    auto& set = *settingsPropertySet;
    // The name and the two buttons share row 1: the name starts at 1 and is 10 wide, the buttons
    // start at 11 and 16 and are 5 wide each, which together fill the 20 of the rows below.
    addStringProperty(set, "username", "name of the current brevalune user - this is saved in edits and projects", 1, 1,
                      10, 1, 0, 0, labelShare);
    addButtonProperty(set, "import user settings..",
                      "loads new user settings from a .bvxsettings file$loadusersettings", SchemeColours::actionButton,
                      11, 1, 5, 1, 0, 0);
    addButtonProperty(set, "export user settings..",
                      "save the current user settings to a .bvxsettings file$saveusersettings",
                      SchemeColours::actionButton, 16, 1, 5, 1, 0, 0);
    addFileProperty(set, "temp directory", "working directory for thumbnails, frozen tracks, etc.", 1, 3, 20, 1, 0,
                    labelShare);
    addChoiceProperty(set, "auto-save edits", autoSaveChoices, "toggles auto-saving of edits", 1, 4, 20, 1, labelShare);
    addChoiceProperty(set, "saving edits", savingChoices, "", 1, 5, 20, 1, labelShare);
    // the same range the stored value is kept in, so a stored 300 shows and drags as 300
    addNumberProperty(set, "undo levels", "the number of actions that can be undone/redone$", 1, 6, 20, 1, 5.0, 500.0,
                      5.0, 1, 0, labelShare, 0, AutomatableParameterPtr(), 0.35f, 1.0);
    addNumberProperty(set, "cache size", "amount of memory used for caching audio from disk$", 1, 7, 20, 1, 10.0,
                      (double) AudioFileCache::getMaximumCacheSize(), 1.0, 1, 0, labelShare, 0,
                      AutomatableParameterPtr(), 0.35f, 1.0);
    addChoiceProperty(set, "middle-C", middleCChoices, "changes the way midi notes are named", 1, 8, 20, 1, labelShare);
    addChoiceProperty(set, "midi popup", midiPopupChoices, "the position of the midi pop-up keyboard and tool selector",
                      1, 9, 20, 1, labelShare);
    addChoiceProperty(set, "track resizing", trackResizingChoices, "the effect of double-clicking a track", 1, 10, 20,
                      1, labelShare);
    const std::pair<const char*, const char*> toggles[] = {
        { renameRow, "whether renaming a clip in the edit also renames the project item that it refers to" },
        { hideUIsRow, "whether large VST UIs should only pop up when the mouse moves into them" },
        { controllersOffRow,
          "if turned on, midi all-controller-off messages are sent to all midi devices and filters" },
    };
    // The three toggles take rows 11 to 13 and leave y at 14, so the colour editor button lands on
    // row 15 with a free row above it. A further toggle in the array moves the button down by
    // itself.
    int y = 11;
    for (auto& t : toggles)
        addToggleButtonProperty(set, t.first, t.second, SchemeColours::yellowButton, 1, y++, 20, 1, 0, nullptr,
                                Colours::black, 0.4);

    addButtonProperty(set, colourEditorRow,
                      "opens the colour editor, in which each colour of the interface can be changed",
                      SchemeColours::actionButton, 1, y + 1, 5, 1, 0, 0);

    settingsPropertyPanel = new PropertyPanel(set, 24, 30);
    settingsPropertyPanel->setOpaque(false);
    settingsPropertyPanel->setHelpText(String());
    addVisibleChild(settingsPropertyPanel);
}

MiscSettingsPanel::~MiscSettingsPanel()
{
    // Dragging the row changes only the pending number; the cache itself is resized once, here.
    if (auto* cache = AudioFileCache::getInstance())
        cache->setCacheSize(pendingCacheSizeMB);

    // The panel was built from the property set, so it is taken down before the set is. The class
    // goes last, since getSelectableClass() hands it out until then.
    removeChildComponent(settingsPropertyPanel);
    delete settingsPropertyPanel;
    settingsPropertyPanel = nullptr;
    settingsPropertySet.reset();
    panelClass.reset();
}

void MiscSettingsPanel::refreshRows()
{
    if (settingsPropertyPanel != nullptr)
        settingsPropertyPanel->refreshAll();
}

String MiscSettingsPanel::getPropertyValue(const String& name)
{
    auto* settings = UserSettings::getInstance();

    if (name == "username")
        return getUserName();
    if (name == "temp directory")
        return shownTempDirectory.fullPath;
    if (name == "auto-save edits")
    {
        // The first interval not shorter than the current one is shown, so 3 minutes reads as
        // "auto-save every 5 minutes". Without a main window the interval counts as 0.
        const int minutes = mainWindow != nullptr ? mainWindow->getAutoSaveIntervalMinutes() : 0;
        for (int i = 0; i < 6; ++i)
            if (autoSaveMinutes[i] >= minutes)
                return autoSaveChoices[i];
        return autoSaveChoices[0];
    }
    if (name == "saving edits")
        return savingChoices[mainWindow == nullptr || mainWindow->isAskBeforeSaving() ? 0 : 1];
    // Kept within the row's range: a stored 2 shows as 5, a stored 900 as 500.
    if (name == "undo levels")
        return String(std::clamp(getAppSettingInt("maxUndoLevels", 30), 5, 500));
    // A number followed by quoted text is the form in which a number row takes a value and the
    // words to show for it: 200 becomes 200"200 Megabytes".
    if (name == "cache size")
        return String(pendingCacheSizeMB) + "\"" + String(pendingCacheSizeMB) + " Megabytes\"";
    // Octaves 3 to 5 map to indices 0 to 2. The clamp keeps any other octave inside the list, so
    // octave 6 shows the "C5" text.
    if (name == "middle-C")
        return middleCChoices[std::clamp(getMiddleCOctave() - 3, 0, 2)];
    if (name == "midi popup")
        return midiPopupChoices[MidiPopoutToolbar::isMidiPopupOnLeft() ? 0 : 1];
    if (name == "track resizing")
    {
        const int mode = settings != nullptr ? settings->getValue("trackExpansionMode", "0").toInt() : 0;
        return trackResizingChoices[std::clamp(mode, 0, 2)];
    }
    if (name == renameRow)
        return settings != nullptr && settings->getBool("renameClipRenamesSource", false) ? "1" : "0";
    if (name == hideUIsRow)
        return settings != nullptr && settings->getBool("hideVSTUIs", false) ? "1" : "0";
    if (name == controllersOffRow)
        return MidiOutputDevice::getSendControllerOffMessages() ? "1" : "0";
    // a push button shows its value as its text
    if (name == "import user settings.." || name == "export user settings.." || name == colourEditorRow)
        return name;
    return String();
}

void MiscSettingsPanel::setPropertyValue(const String& name, const String& value)
{
    auto* settings = UserSettings::getInstance();

    if (name == "username")
    {
        setUserName(value);
        refreshRows();
    }
    else if (name == "temp directory")
    {
        // Only a value beginning with "$browse" has an effect. Any other text is ignored, so from
        // this row the folder can change only by way of the checks in chooseTempDirectory().
        if (value.startsWithIgnoreCase("$browse"))
            chooseTempDirectory();
    }
    else if (name == "auto-save edits")
    {
        if (mainWindow != nullptr)
            mainWindow->setAutoSaveIntervalMinutes(digitsOf(value));
    }
    else if (name == "saving edits")
    {
        // The comparison is with the first text alone, so any other value turns asking off.
        if (mainWindow != nullptr)
            mainWindow->setAskBeforeSaving(value == savingChoices[0]);
    }
    else if (name == "undo levels")
    {
        int levels = value.trim().toInt();
        // Zero falls back to 30 and the rest is held within 5 to 500: 3 gives 5 and 900 gives 500.
        levels = levels == 0 ? 30 : std::clamp(levels, 5, 500);
        setAppSetting("maxUndoLevels", String(levels));
        // Besides being stored, the limit is applied at once to the edit that is open, with 1000
        // units for each level: 30 levels pass 30000 and 30.
        if (auto* edit = mainWindow != nullptr ? mainWindow->getCurrentEdit() : nullptr)
            edit->getUndoManager().setMaxStoredUnits(levels * 1000, levels);
    }
    else if (name == "cache size")
    {
        const double mb = value.toDouble();
        // A value that is not finite leaves the pending size alone. std::clamp needs a lower bound
        // no greater than the upper one, hence the inner max() for a cache maximum under 10. The
        // result is rounded, so 64.6 gives 65.
        if (std::isfinite(mb))
            pendingCacheSizeMB =
                (int) std::lround(std::clamp(mb, 10.0, (double) std::max(10, AudioFileCache::getMaximumCacheSize())));
    }
    else if (name == "import user settings..")
    {
        const ComponentHandle<> self(this); // the file chooser's loop may rebuild the settings screen
        if (settings != nullptr)
            settings->loadFromChosenFile();
        if (self)
            refreshRows();
    }
    else if (name == "export user settings..")
    {
        if (settings != nullptr)
            settings->saveToChosenFile();
    }
    else if (name == "middle-C")
    {
        // A text that is not among the choices gives a negative index and leaves the octave as it
        // was.
        const int index = middleCChoices.indexOf(value);
        if (index >= 0)
            setMiddleCOctave(index + 3);
    }
    else if (name == "midi popup")
    {
        MidiPopoutToolbar::setMidiPopupOnLeft(value == midiPopupChoices[0]);
    }
    else if (name == "track resizing")
    {
        const int index = trackResizingChoices.indexOf(value);
        if (index >= 0 && settings != nullptr)
            settings->setValue("trackExpansionMode", String(index));
    }
    else if (name == renameRow)
    {
        if (settings != nullptr)
            settings->setBool("renameClipRenamesSource", value.toInt() != 0);
    }
    else if (name == hideUIsRow)
    {
        if (settings != nullptr)
            settings->setBool("hideVSTUIs", value.toInt() != 0);
    }
    else if (name == controllersOffRow)
    {
        MidiOutputDevice::setSendControllerOffMessages(value.toInt() != 0);
    }
    else if (name == colourEditorRow)
    {
        showColourEditor();
    }
}

void MiscSettingsPanel::chooseTempDirectory()
{
    // A change of the colour scheme while a chooser or a question is open
    // rebuilds the settings screen, this panel with it.
    const ComponentHandle<> self(this);
    FileChooser chooser("Select the temporary directory to use..", shownTempDirectory, "*");
    // The handle is tested once the chooser has returned. From here to the next test of self only
    // locals are used, so the boxes below may close after the page has gone.
    if (!chooser.browseForDirectory() || !self)
        return;

    const File folder(chooser.getResult());
    if (!folder.isDirectory())
    {
        AlertWindow::showMessageBox(warningIcon, "Temporary Directory", "This isn't a valid directory", "ok");
        return;
    }
    // A root directory is recognised by being its own parent.
    if (folder.getParentDirectory() == folder)
    {
        AlertWindow::showMessageBox(warningIcon, "Temporary Directory",
                                    "You can't use a root directory as a temp directory!\n\nCreate a dedicated "
                                    "subfolder and use that instead..",
                                    "ok");
        return;
    }
    // The question is asked only when the folder holds something; an empty folder is taken without
    // one.
    if (holdsAnything(folder)
        && !AlertWindow::showOkCancelBox(
            warningIcon, "Temporary Directory",
            "This folder isn't empty - note that ALL files and subdirectories inside it will be considered temporary, "
            "and ANY files in this folder MAY BE AUTOMATICALLY DELETED to free up space.\n\nSo please make sure "
            "there's nothing important in there!",
            "ok", "cancel"))
        return;
    // The question may have outlived the page, so the handle is tested again before any member is
    // touched.
    if (!self)
        return;

    if (auto* temp = TempDirectory::getInstance())
    {
        temp->setDirectory(folder);
        // Read back rather than copied from the chosen folder, so that the row shows the directory
        // TempDirectory really holds.
        shownTempDirectory = temp->getDirectory();
    }
    changed();
}

void MiscSettingsPanel::resized()
{
    // The width follows the page up to a limit, so 600 stays 600 and 1000 becomes 760, while the
    // height is fixed.
    if (settingsPropertyPanel != nullptr)
        // wide enough for the longest choice ("saving edits") to read whole
        settingsPropertyPanel->setBounds(0, 0, std::min(getWidth(), 760), 810);
}
