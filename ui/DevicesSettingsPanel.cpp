/*
 * Builds the audio device settings from two framed lists, a device chooser and a switch that hides
 * disabled devices, and keeps them in step with the device manager. The constructor, the switch,
 * the chooser and incoming commands all lead to refreshLists, which reads the device names again,
 * reapplies the selection, rebuilds the open device's properties and corrects the chooser's text.
 * Nothing about the devices is stored here beyond what the controls show.
 */
#include "ui/DevicesSettingsPanel.h"

#include "library/gui/ComboBox.h"
#include "misc/AppSettings.h"
#include "misc/ColourScheme.h"
#include "playback/DeviceManager.h"
#include "playback/InputDevice.h"
#include "playback/OutputDevice.h"
#include "ui/DevicesDropDownLookAndFeel.h"
#include "ui/DevicesListBox.h"
#include "ui/DevicesListHolder.h"
#include "ui/MainWindow.h"
#include "ui/StandardButton.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

// Static so that DevicesListHolder::getTabWidth can read it without knowing the panel.
int DevicesSettingsPanel::deviceChooserWidth = 0;

namespace
{
// These texts name the controls and are also the messages actionCallback compares against, so both
// uses have to stay the same.
const char* const enabledOnlyText = "only show enabled devices";
const char* const chooserName = "dev";
} // namespace

DevicesSettingsPanel::DevicesSettingsPanel() : Component("audio devices")
{
    waveHolder =
        std::make_unique<DevicesListHolder>("Wave device:", "list of the available Wave input/output devices", true);
    addVisibleChild(waveHolder.get());
    midiHolder =
        std::make_unique<DevicesListHolder>("MIDI devices", "list of the available MIDI input/output devices", false);
    addVisibleChild(midiHolder.get());
    waveHolder->rebuildDevicePanel();

    deviceChooser = std::make_unique<ComboBox>(chooserName);
    deviceChooser->setLookAndFeel(&DevicesDropDownLookAndFeel::getInstance());
    deviceChooser->setEditableText(false);
    addChildComponent(deviceChooser.get());

    const StringArray names(DeviceManager::getAudioDeviceNames());
    for (int i = 0; i < names.size(); ++i)
        deviceChooser->addItem(names[i], i + 1);
    if (names.size() > 0)
        deviceChooser->addItem("<none>", 999);
    deviceChooser->setVisible(deviceChooser->getNumItems() > 0);
    deviceChooserWidth = deviceChooser->isVisible() ? 240 : 0;

    showOpenDeviceInChooser();
    // only now: the text just set must not reopen the device
    deviceChooser->addActionListener(this);

    enabledOnlyButton =
        std::make_unique<StandardButton>(enabledOnlyText, SchemeColours::yellowButton,
                                         "whether to show all audio devices, or just the ones that are enabled");
    enabledOnlyButton->setToggleState(getAppSettingBool("showOnlyEnabledDevices", false));
    enabledOnlyButton->addActionListener(this);
    addVisibleChild(enabledOnlyButton.get());

    refreshLists();
}

DevicesSettingsPanel::~DevicesSettingsPanel()
{
    // Both controls were given a pointer to this panel as their listener, so it is taken back
    // while they still exist.
    deviceChooser->removeActionListener(this);
    enabledOnlyButton->removeActionListener(this);
    deviceChooser->setLookAndFeel(nullptr);
    detachAllChildren();
}

void DevicesSettingsPanel::refreshLists()
{
    // Without a device manager these stay empty, and both lists are emptied with them.
    StringArray waveOutputs, waveInputs, midiOutputs, midiInputs;
    const bool onlyEnabled = getAppSettingBool("showOnlyEnabledDevices", false);

    if (auto* dm = DeviceManager::getInstanceIfExists())
    {
        for (int i = 0; i < dm->getNumOutputDevices(); ++i)
            if (auto* out = dm->getOutputDevice(i); out != nullptr && (out->isEnabled() || !onlyEnabled))
                (out->isMidi() ? midiOutputs : waveOutputs).add(out->getName());
        for (int i = 0; i < dm->getNumInputDevices(); ++i)
            if (auto* in = dm->getInputDevice(i); in != nullptr && (in->isEnabled() || !onlyEnabled))
                (in->isMidi() ? midiInputs : waveInputs).add(in->getName());
    }

    auto& waveList = waveHolder->getListBox();
    auto& midiList = midiHolder->getListBox();
    waveList.setNames(waveOutputs, waveInputs);
    midiList.setNames(midiOutputs, midiInputs);

    // The main selection follows the rows again. A list with nothing
    // selected is left out: it would clear what the other list selected.
    for (auto* list : { &waveList, &midiList })
        if (list->getLastSelectedRow() >= 0)
            list->selectedRowsChanged(list->getLastSelectedRow());

    waveHolder->rebuildDevicePanel();
    waveHolder->repaint();
    midiHolder->repaint();
    showOpenDeviceInChooser();
}

void DevicesSettingsPanel::showOpenDeviceInChooser()
{
    // A card opened or lost elsewhere would leave the chooser naming the old
    // one; shown without a message, so it reopens nothing.
    auto* dm = DeviceManager::getInstanceIfExists();
    const String current = dm != nullptr ? dm->getWaveDeviceName() : String();
    const String shown = current.isNotEmpty() ? current : String("<none>");
    // When the text already matches, the listener can stay attached and the chooser is left alone.
    if (deviceChooser->getText() == shown)
        return;
    deviceChooser->removeActionListener(this);
    deviceChooser->setText(shown);
    deviceChooser->addActionListener(this);
}

void DevicesSettingsPanel::clearDeviceSelection()
{
    // Clearing both lists keeps a selection in one from standing beside a selection in the other.
    waveHolder->getListBox().deselectAllRows();
    midiHolder->getListBox().deselectAllRows();
    if (mainWindow != nullptr)
        mainWindow->deselectAll();
}

void DevicesSettingsPanel::handleCommand(int) { refreshLists(); }

void DevicesSettingsPanel::actionCallback(const String& message)
{
    if (message == enabledOnlyText)
    {
        // The setting has to be written first, because refreshLists reads it and not the button.
        setAppSettingBool("showOnlyEnabledDevices", enabledOnlyButton->getToggleState());
        refreshLists();
    }
    else if (message == chooserName)
    {
        if (auto* dm = DeviceManager::getInstanceIfExists())
        {
            // The old device's properties go before the device does.
            waveHolder->removeDevicePanel();
            dm->setWaveDevice(deviceChooser->getText());
            refreshLists();
        }
    }
}

void DevicesSettingsPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    waveHolder->setBoundsRelative(0.03f, 0.02f, 0.94f, 0.58f);
    midiHolder->setBoundsRelative(0.03f, 0.63f, 0.94f, 0.29f);
    // The height is capped at 22: a panel 400 high gives 20, while one 600 high would give 30 and
    // gets 22.
    enabledOnlyButton->setBounds((int) std::lround(0.03 * w), (int) std::lround(0.945 * h), (int) std::lround(0.4 * w),
                                 std::min((int) std::lround(0.05 * h), 22));
    // The chooser is a sibling of the wave holder but lies over its title tab, so the holder's
    // bounds must be set before its position is read here.
    deviceChooser->setBounds(waveHolder->getX() + 120, waveHolder->getY() + 7, deviceChooserWidth, 16);
}
