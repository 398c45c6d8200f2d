/*
 * Shows the controllers in a list and lets the user choose MIDI devices for the selected one.
 * Selecting a row looks the controller up in the manager, shows or hides the two boxes and refills
 * them from the enabled devices. A choice in a box comes back through actionCallback, which writes
 * the device name into the selected controller. Rows and controllers are matched by index alone,
 * so the list of names taken at construction must stay in step with the manager's list.
 */
#include "external/ExternalControllerSettingsPanel.h"

#include "external/ExternalController.h"
#include "external/ExternalControllerManager.h"
#include "library/graphics/Colours.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/ListBox.h"
#include "midi/MidiInputDevice.h"
#include "midi/MidiOutputDevice.h"
#include "misc/ColourScheme.h"
#include "playback/DeviceManager.h"

using namespace VOKA;

ExternalControllerSettingsPanel::ExternalControllerSettingsPanel() : Component("external controllers")
{
    if (auto* manager = ExternalControllerManager::getInstance())
        controllerNames = manager->getControllerNames();

    deviceList = std::make_unique<SimpleListBox>("devices", this);
    addChildComponent(deviceList.get());
    deviceList->setBounds(30, 50, 250, 250);
    deviceList->setRowHeight(18);
    deviceList->setBackgroundColour(Colours::white.withAlpha(0.2f));
    deviceList->updateContent();
    deviceList->setVisible(true);

    inputDeviceBox = std::make_unique<ComboBox>("input device");
    outputDeviceBox = std::make_unique<ComboBox>("output device");
    inputDeviceBox->setBounds(deviceList->getRight() + 40, deviceList->getY() + 20, 250, 22);
    outputDeviceBox->setBounds(deviceList->getRight() + 40, deviceList->getY() + 80, 250, 22);
    addChildComponent(inputDeviceBox.get());
    addChildComponent(outputDeviceBox.get());
    // The boxes have to exist before a row is selected below, because selectedRowsChanged uses
    // both of them without a null test.
    inputDeviceBox->addActionListener(this);
    outputDeviceBox->addActionListener(this);

    deviceList->selectRow(0, true, true);
    // an empty list selects nothing and so never calls back: the boxes still start right
    if (controllerNames.isEmpty())
        selectedRowsChanged(-1);
}

ExternalControllerSettingsPanel::~ExternalControllerSettingsPanel()
{
    inputDeviceBox->removeActionListener(this);
    outputDeviceBox->removeActionListener(this);
}

int ExternalControllerSettingsPanel::getNumRows() { return controllerNames.size(); }

void ExternalControllerSettingsPanel::paintListBoxItem(int row, GraphicsContext& g, int width, int height,
                                                       bool isSelected)
{
    if (isSelected)
        g.fillAll(SchemeColours::textHighlight);
    // The text size follows the row height: a row of 18 gives a font of 14.4.
    g.setFont(height * 0.8f, Font::plain);
    g.setColour(Colours::black);
    g.drawText(controllerNames[row], 6, 0, width - 10, height, Justification::centredLeft, true);
}

void ExternalControllerSettingsPanel::paint(GraphicsContext& g)
{
    headingsDrawn.clear();
    g.setFont(14.0f, Font::plain);
    g.setColour(SchemeColours::mainBackground.blackOrWhiteContrast());

    // Puts the text in a strip 18 high that ends at the component's top edge. For the list at y 50
    // the heading starts at 32.
    auto heading = [&](const char* text, const Component& above) {
        g.drawText(text, above.getX(), above.getY() - 18, 300, 18, Justification::centredLeft, false);
        headingsDrawn.add(text);
    };

    heading(" Available controllers:", *deviceList);
    if (inputDeviceBox->isVisible())
    {
        heading(" MIDI input to use for this device:", *inputDeviceBox);
        if (outputDeviceBox->isVisible())
            heading(" MIDI output to use for this device:", *outputDeviceBox);
    }
}

// Row -1, used for no selection, makes the manager answer null, and both boxes are then hidden.
// The pointer is not owned, and is looked up afresh at each selection change.
void ExternalControllerSettingsPanel::selectedRowsChanged(int row)
{
    auto* manager = ExternalControllerManager::getInstance();
    selectedController = manager != nullptr ? manager->getController(row) : nullptr;

    if (selectedController == nullptr)
    {
        inputDeviceBox->setVisible(false);
        outputDeviceBox->setVisible(false);
        repaint();
        return;
    }

    inputDeviceBox->setVisible(true);
    outputDeviceBox->setVisible(selectedController->wantsMidiOutput());

    fillBox(*inputDeviceBox, true, selectedController->getInputDeviceName());
    // A controller that wants no MIDI output has its box hidden, so there is no need to fill it.
    if (selectedController->wantsMidiOutput())
        fillBox(*outputDeviceBox, false, selectedController->getOutputDeviceName());
    repaint();
}

void ExternalControllerSettingsPanel::fillBox(ComboBox& box, bool inputs, const String& chosen)
{
    box.clear();
    // This entry is always at index 0, which is why selected starts at 0: a stored name that
    // matches no enabled device shows as no device.
    box.addItem(noDeviceText, -1);

    int selected = 0;
    if (auto* dm = DeviceManager::getInstanceIfExists())
    {
        const int n = inputs ? dm->getNumMidiInputs() : dm->getNumMidiOutputs();
        for (int i = 0; i < n; ++i)
        {
            String name;
            bool enabled = false;
            if (inputs)
            {
                if (auto* d = dm->getMidiInput(i))
                {
                    name = d->getName();
                    enabled = d->isEnabled();
                }
            }
            else if (auto* d = dm->getMidiOutput(i))
            {
                name = d->getName();
                enabled = d->isEnabled();
            }

            // Disabled devices are left out, so an item's position can differ from its device
            // number, while its id keeps that number plus one. With the second of three devices
            // disabled, the others sit at positions 1 and 2 with ids 1 and 3.
            if (!enabled)
                continue;
            box.addItem(name, i + 1);
            // The test for 0 makes the first match win when two devices share a name. The position
            // is the item count less one, since the item has just been added.
            if (selected == 0 && name.equalsIgnoreCase(chosen))
                selected = box.getNumItems() - 1;
        }
    }

    box.setSelectedItemIndex(selected);
}

// The message is compared with the box names given in the constructor, so those two names must
// stay different. The text is passed on as shown, including noDeviceText when that entry is
// picked.
void ExternalControllerSettingsPanel::actionCallback(const String& message)
{
    if (selectedController == nullptr)
        return;

    if (message == inputDeviceBox->getName())
        selectedController->setInputDeviceName(inputDeviceBox->getText());
    else if (message == outputDeviceBox->getName())
        selectedController->setOutputDeviceName(outputDeviceBox->getText());
}
