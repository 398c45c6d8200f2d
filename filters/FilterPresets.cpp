/*
 * Gives a filter's property panel a row with load, save and delete buttons for named presets, plus
 * fxb/fxp files where allowed. The presets live in one PRESETS element, read from the user
 * settings when the row is made; saving or deleting changes that element and writes it back whole.
 * Menu item numbers are the presets' 1-based positions, so getNumPresets, getPreset and
 * addPresetItems must count the same children. Each menu is modal, and the handlers hold a
 * reference to the row while it is open.
 */
#include "filters/FilterPresets.h"

#include "filters/vst/VSTPlugin.h"
#include "library/gui/FileChooser.h"

#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/AlertWindow.h"
#include "library/gui/KeyPress.h"
#include "library/gui/PopupMenu.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "misc/UserSettings.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"

#include <algorithm>

using namespace VOKA;

namespace
{
const char* const noPresetsMessage = "There aren't any presets defined for this filter type";

// Presets use the menu ids from 1 upwards, so these must stay above the number of presets in a
// set.
enum
{
    createPresetId = 9999,
    bankFileId = 10000,
    programFileId = 10001
};

/** The first element child, passing over text. */
XmlElement* firstElementOf(const XmlElement& e)
{
    // A saved preset may hold text nodes between its elements, and the filter's state must be an
    // element.
    for (auto* c = e.getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (!c->isTextNode())
            return c;
    return nullptr;
}

Colour presetButtonColour() { return SchemeColours::actionButton.withSaturation(0.15f); }

const int warningIcon = 2;

// Each plug-in remembers where its own bank and program files were last taken
// from or put.
String fxbDirectoryKey(VSTPlugin& plugin) { return "fxbDir_" + plugin.getName(); }

File fxbStartLocation(VSTPlugin& plugin)
{
    // The setting holds the full path of the last file used, not just its folder. Until there is
    // one, browsing starts beside the plug-in's own file.
    return File(getAppSetting(fxbDirectoryKey(plugin), plugin.getPluginFile().getParentDirectory().fullPath));
}
} // namespace

FilterPresetComponent::FilterPresetComponent(const Array<Selectable*>& items, const String& setName, bool allowsFiles)
    : PropertyComponent("filter presets", String(), items), presetSetName(setName), allowsPresetFiles(allowsFiles)
{
    // Only the first selected item is served. If it isn't an AudioFilter the pointer stays null,
    // and loading then does nothing.
    if (items.size() > 0)
        filter = dynamic_cast<AudioFilter*>(items[0]);

    loadButton = new StandardButton("load", presetButtonColour(),
                                    "restores the filter to one of the preset states$restorefilterpresetbutton");
    saveButton =
        new StandardButton("save", presetButtonColour(),
                           "takes the current filter settings, and stores them as a preset$addfilterpresetbutton");
    deleteButton =
        new StandardButton("del", presetButtonColour(), "deletes an existing preset$deletefilterpresetbutton");

    for (auto* b : { loadButton, saveButton, deleteButton })
    {
        addChildComponent(b);
        b->addActionListener(this);
    }

    loadPresets();
}

FilterPresetComponent::~FilterPresetComponent()
{
    // The row is unhooked from its buttons before they are deleted.
    for (auto* b : { loadButton, saveButton, deleteButton })
        b->removeActionListener(this);
    deleteAllChildren();
}

String FilterPresetComponent::getSettingName() const { return "presets_" + presetSetName; }

void FilterPresetComponent::loadPresets()
{
    presets.reset();

    if (auto* settings = UserSettings::getInstance())
        presets.reset(settings->getXml(getSettingName()));

    // The other methods use presets without a null check, so an empty set stands in when there are
    // no settings or nothing is stored under the name.
    if (presets == nullptr)
        presets = std::make_unique<XmlElement>(String("PRESETS"));
}

void FilterPresetComponent::savePresets()
{
    if (auto* settings = UserSettings::getInstance())
        settings->setXml(getSettingName(), *presets);
}

int FilterPresetComponent::getNumPresets() const
{
    int n = 0;
    for (auto* c = presets->getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (c->matchesTag("PRESET"))
            ++n;
    return n;
}

XmlElement* FilterPresetComponent::getPreset(int number) const
{
    // Numbers start at 1 and only PRESET children count. For number 2 the first match lowers it to
    // 1 and the second to 0, which is returned. Zero, a negative number or one past the end gives
    // null.
    for (auto* c = presets->getFirstChild(); c != nullptr; c = c->getNextSibling())
        if (c->matchesTag("PRESET") && --number == 0)
            return c;
    return nullptr;
}

void FilterPresetComponent::addPresetItems(PopupMenu& menu) const
{
    const int n = getNumPresets();
    for (int i = 1; i <= n; ++i)
        menu.addItem(i, getPreset(i)->getAttribute("name"));

    // The disabled line shares id 1 with a first preset; callers still compare against
    // getNumPresets or look the preset up, so it can't select anything.
    if (n == 0)
        menu.addItem(1, "no presets", false);
}

void FilterPresetComponent::showBubble(StandardButton* button, const String& text)
{
    if (mainWindow != nullptr)
        mainWindow->showBubbleMessage(button, button->getWidth() / 2, button->getHeight() / 2, text, false, false);
}

void FilterPresetComponent::actionCallback(const String& message)
{
    // Buttons are told apart by name, so the names given in the constructor ("load", "save",
    // "del") must differ from each other.
    if (message == loadButton->getName())
        loadPreset();
    else if (message == saveButton->getName())
        savePreset();
    else if (message == deleteButton->getName())
        deletePreset();
}

//==============================================================================
void FilterPresetComponent::loadPreset()
{
    const PropertyComponentPtr self(this); // a menu may outlive the panel's hold on this row

    PopupMenu menu;
    addPresetItems(menu);

    if (allowsPresetFiles)
    {
        menu.addSeparator();
        menu.addItem(bankFileId, "Load from an fxb/fxp file..");
    }

    // With no presets the menu is still worth showing if files can be loaded; otherwise a bubble
    // replaces it.
    if (getNumPresets() == 0 && !allowsPresetFiles)
    {
        showBubble(loadButton, noPresetsMessage);
        return;
    }

    const int chosen = menu.show();

    // A dismissed menu matches neither branch, so the filter is left as it was.
    if (chosen >= 1 && chosen <= getNumPresets() && filter != nullptr)
    {
        // The preset's id belongs to the filter it was saved from, not this one.
        filter->restoreParameters(firstElementOf(*getPreset(chosen)), false);
        filter->changed();
    }
    else if (chosen == bankFileId)
    {
        if (auto* vst = dynamic_cast<VSTPlugin*>(filter.get()))
        {
            FileChooser chooser("Select the file to load", fxbStartLocation(*vst), "*.fxb;*.fxp");
            if (chooser.browseForFileToOpen())
            {
                const File chosenFile(chooser.getResult());
                // Stored before loading, so the next chooser starts here even if this file can't
                // be read.
                setAppSetting(fxbDirectoryKey(*vst), chosenFile.fullPath);
                if (!vst->loadFxbFile(chosenFile))
                    AlertWindow::showMessageBox(warningIcon, "Load fxb file",
                                                "An error occurred when loading this file", "ok");
            }
        }
    }
}

void FilterPresetComponent::savePreset()
{
    const PropertyComponentPtr self(this);

    // With no presets and no file support there is nothing to choose from, so the menu is skipped
    // and the name prompt comes straight up.
    int chosen = createPresetId;

    if (getNumPresets() > 0 || allowsPresetFiles)
    {
        PopupMenu menu;
        addPresetItems(menu);
        menu.addSeparator();
        menu.addItem(createPresetId, "create new preset...");

        if (allowsPresetFiles)
        {
            menu.addSeparator();
            menu.addItem(bankFileId, "save a bank file (fxb)...");
            menu.addItem(programFileId, "save a preset file (fxp)...");
        }

        chosen = menu.show();
    }

    XmlElement* preset = nullptr;

    if (chosen == createPresetId)
    {
        AlertWindow alert("Add a new filter preset", "Enter a name for this new preset:", 0);
        alert.addTextEditor("nm", String());
        alert.addButton("add", 1, KeyPress(KeyPress::returnKey, ModifierKeys()));
        alert.addButton("cancel", 0, KeyPress(KeyPress::escapeKey, ModifierKeys()));

        // Cancelling leaves before anything is added to the set.
        if (alert.runModal() == 0)
            return;

        String name(alert.getTextEditorContents("nm").trim());
        if (name.isEmpty())
            name = "<unnamed>";

        preset = new XmlElement(String("PRESET"));
        preset->setAttribute("name", name);
        // The set owns the new element from here; the preset pointer is only borrowed so that the
        // state can be filled in below.
        presets->appendChild(preset);
        showBubble(saveButton, "new preset added");
    }
    else if (chosen >= 1 && chosen <= getNumPresets())
    {
        preset = getPreset(chosen);
        showBubble(saveButton, "existing preset changed");
    }

    // File saving ends in its own return and leaves the stored presets untouched. If the filter is
    // no plug-in, preset is still null and the check further down returns.
    if ((chosen == bankFileId || chosen == programFileId) && dynamic_cast<VSTPlugin*>(filter.get()) != nullptr)
    {
        auto* vst = dynamic_cast<VSTPlugin*>(filter.get());
        const char* extension = chosen == bankFileId ? ".fxb" : ".fxp";
        FileChooser chooser("Select the file to save", fxbStartLocation(*vst), String("*") + extension);
        if (chooser.browseForFileToSave())
        {
            File target = chooser.getResult();
            // saveFxbFile receives only the file, so the extension is all that tells a bank from a
            // single program. A bank saved as "lead" goes to "lead.fxb".
            if (!target.hasFileExtension(extension))
                target = target.withFileExtension(extension);
            setAppSetting(fxbDirectoryKey(*vst), target.fullPath);
            if (!vst->saveFxbFile(target))
                AlertWindow::showMessageBox(warningIcon, "Save bank/preset file",
                                            "An error occurred when saving this file", "ok");
        }
        return;
    }

    if (preset == nullptr)
        return; // dismissed

    // Removing only the children keeps the name attribute and the place in the list, so an
    // overwritten preset stays where the user knows it.
    preset->deleteChildren();
    // The state is saved with the filter's id, which loadPreset tells restoreParameters not to
    // adopt.
    if (filter != nullptr)
        preset->appendChild(filter->createXmlWithId());

    savePresets();
}

void FilterPresetComponent::deletePreset()
{
    const PropertyComponentPtr self(this);

    if (getNumPresets() == 0)
    {
        showBubble(deleteButton, noPresetsMessage);
        return;
    }

    PopupMenu menu;
    addPresetItems(menu);

    const int chosen = menu.show();

    // Zero from a dismissed menu gives null here, so nothing is deleted.
    if (auto* preset = (chosen >= 1 ? getPreset(chosen) : nullptr))
    {
        // Later presets move down by one: with the second of three gone, the third becomes number
        // 2. Numbers are therefore valid only for the menu they were built for.
        presets->removeChild(preset, true);
        savePresets();
        showBubble(deleteButton, "deleted");
    }
}

//==============================================================================
void FilterPresetComponent::resized()
{
    // The first 30 percent stays free for the label that paint draws. Each button is a thousandth
    // wider than its share, so neighbours overlap slightly and rounding leaves no gap.
    loadButton->setBoundsRelative(0.3f, 0.0f, 0.301f, 1.0f);
    saveButton->setBoundsRelative(0.6f, 0.0f, 0.201f, 1.0f);
    deleteButton->setBoundsRelative(0.8f, 0.0f, 0.201f, 1.0f);
}

void FilterPresetComponent::paint(GraphicsContext& g)
{
    // black like the labels of the rows around it: the panel's own white text
    // colour vanished against the light row
    g.setColour(Colours::black);
    // The text takes 60 percent of the row height up to a limit of 15: a row of 20 gives 12, a row
    // of 30 would give 18 and is held at 15.
    g.setFont(std::min(15.0f, 0.6f * (float) getHeight()), Font::plain);
    g.drawTextFitted("preset:", 0, 0, (int) (getWidth() * 0.3f), getHeight(), Justification(Justification::centredLeft),
                     1, 0.5f);
}
