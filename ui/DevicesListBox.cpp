/*
 * Shows a list of devices whose rows can be selected, switched on or off and made the default
 * output. The list stores only names, outputs ahead of inputs, and hands each row component a
 * number, a name and a kind. The row finds its device in the device manager by name and kind
 * whenever it paints or is clicked, so what it shows is the manager's current state. Pressing a
 * row selects it, and selectedRowsChanged passes the device on to the main window. Toggling and
 * changing the default wait for the mouse release.
 */
#include "ui/DevicesListBox.h"

#include "library/graphics/Colours.h"
#include "library/graphics/Font.h"
#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "library/graphics/Path.h"
#include "library/gui/LookAndFeel.h"
#include "library/gui/MouseEvent.h"
#include "playback/DeviceManager.h"
#include "playback/InputDevice.h"
#include "playback/OutputDevice.h"
#include "midi/MidiOutputDevice.h"
#include "wave/WaveOutputDevice.h"
#include "ui/DevicesSettingsPanel.h"
#include "ui/MainWindow.h"

using namespace VOKA;

namespace
{
const Colour enabledGreen((uint8) 0, (uint8) 128, (uint8) 0);

// Null, or an object that is neither kind of device, counts as not enabled, so callers can pass
// the result of a failed lookup straight in.
bool isEnabledDevice(Selectable* s)
{
    if (auto* out = dynamic_cast<OutputDevice*>(s))
        return out->isEnabled();
    if (auto* in = dynamic_cast<InputDevice*>(s))
        return in->isEnabled();
    return false;
}
} // namespace

//==============================================================================
DevicesListRow::DevicesListRow(DevicesListBox& o) : Component("device row"), owner(o) {}

DevicesListRow::~DevicesListRow() = default;

void DevicesListRow::setRow(int number, bool isSelected, const String& name, bool output, bool wave, bool lastOutput)
{
    rowNumber = number;
    selected = isSelected;
    deviceName = name;
    isOutput = output;
    isWaveRow = wave;
    isLastOutputRow = lastOutput;
    repaint();
}

Selectable* DevicesListRow::findDevice() const
{
    // A row number of -1 marks a component that stands past the end of the list (see
    // updateRowComponent) and has no device to look for.
    if (rowNumber < 0 || deviceName.isEmpty())
        return nullptr;
    // The lookups ask for MIDI while the row stores wave, hence the negation. A row of the wave
    // list passes false and so can't pick up a MIDI device of the same name.
    return isOutput ? DevicesListBox::findOutputDevice(deviceName, !isWaveRow)
                    : DevicesListBox::findInputDevice(deviceName, !isWaveRow);
}

bool DevicesListRow::isDeviceEnabled() const { return isEnabledDevice(findDevice()); }

bool DevicesListRow::isDefaultOutput() const
{
    auto* dm = DeviceManager::getInstanceIfExists();
    auto* device = dynamic_cast<OutputDevice*>(findDevice());
    if (dm == nullptr || device == nullptr || !isOutput)
        return false;
    // Wave and MIDI have separate defaults, so a row is compared only with the default of its own
    // kind.
    return device == (isWaveRow ? dm->getDefaultWaveOutput() : dm->getDefaultMidiOutput());
}

String DevicesListRow::getDefaultText() const
{
    // An empty text makes paint leave out the default area, in line with updateAreas, which
    // doesn't accept clicks there for the same rows.
    if (!isOutput || !isDeviceEnabled())
        return String();
    if (isDefaultOutput())
        return isWaveRow ? "default wave output" : "default midi output";
    return "(click to make this the default)";
}

String DevicesListRow::getTipText()
{
    if (overEnableArea)
        return "click here to enable/disable this device";
    if (overDefaultArea)
        return "click here to make this device the default output";
    return "audio device - click to select it and edit its properties";
}

void DevicesListRow::paint(GraphicsContext& g)
{
    if (rowNumber < 0 || deviceName.isEmpty())
        return;

    const int w = getWidth(), h = getHeight();
    const float fh = (float) h;

    if (selected)
    {
        // The highlight leaves out the bottom pixel line, which belongs to the separator drawn
        // next.
        g.setColour(Colours::red.withAlpha(0.16f));
        g.fillRect(4, 0, w - 10, h - 1);
    }

    // The stronger line under the last output divides the outputs from the inputs below it.
    g.setColour(Colours::black.withAlpha(isLastOutputRow ? 0.4f : 0.1f));
    g.fillRect(4, h - 1, w - 10, 1);

    const bool enabled = isDeviceEnabled();
    Colour textColour;
    // narrow enough to clear the mark at the row's left
    Font stateFont(13.0f, Font::plain);
    stateFont.setHorizontalScale(0.8f);
    g.setFont(stateFont);
    if (enabled)
    {
        g.setColour(overEnableArea ? Colours::white : enabledGreen);
        g.drawText("enabled", 18, 0, 50, h, Justification::centred, false);
        // In a row 18 high, the height the list sets, the tick is fitted to a box at x 7, y 3.6
        // that is 18 wide and 10.8 high.
        Path tick(getLookAndFeel().getStandardShape1(0.5f * fh));
        tick.scaleToFit(7.0f, 0.2f * fh, 18.0f, 0.6f * fh, true);
        g.fillPath(tick, AffineTransform());
        textColour = Colours::black;
    }
    else
    {
        g.setColour(overEnableArea ? Colours::white : Colours::red.withAlpha(0.7f));
        g.drawText("disabled", 18, 0, 50, h, Justification::centred, false);
        Path cross(getLookAndFeel().getStandardShape2(0.5f * fh));
        cross.scaleToFit(7.0f, 0.25f * fh, 18.0f, 0.5f * fh, true);
        g.fillPath(cross, AffineTransform());
        textColour = Colour::greyLevel(0.4f);
    }

    // The name runs from 78 to 60% of the width and the kind follows in 45 pixels. In a row 400
    // wide the name gets 162 pixels and the kind starts at 240.
    const int x1 = (int) (0.6f * (float) w);
    Font nameFont(14.0f, Font::plain);
    nameFont.setHorizontalScale(0.9f);
    g.setFont(nameFont);
    g.setColour(textColour);
    g.drawText(deviceName, 78, 0, x1 - 78, h - 1, Justification::centredLeft, true);
    g.drawText(isOutput ? "output" : "input", x1, 0, 45, h, Justification::centred, false);

    const String defaultText(getDefaultText());
    if (defaultText.isNotEmpty())
    {
        const bool isDefault = isDefaultOutput();
        // The 0.7 has to match the one in updateAreas, or the text and the area that reacts to
        // clicks would drift apart.
        const int x2 = (int) (0.7f * (float) w);
        g.setFont(Font(13.0f, Font::plain));
        if (isDefault)
            g.setColour(Colours::blue);
        else
            g.setColour(overDefaultArea ? Colours::white : Colours::blue.withAlpha(0.4f));
        g.drawTextFitted(defaultText, x2, 0, w - x2 - 22, h, Justification::centredRight, 1, 0.7f);
    }
}

void DevicesListRow::updateAreas(const MouseEvent& e)
{
    const int w = getWidth(), h = getHeight();
    const bool inRowHeight = e.y > 0 && e.y < h;
    // The flags set here drive the hover colours, the tip text and the clicks. The enable area
    // covers x 1 to 65.
    overEnableArea = inRowHeight && e.x > 0 && e.x < 66;
    // In a row 400 wide this is x 281 to 399. The device lookup comes last, so it runs only when
    // the pointer is over that part of an output row.
    overDefaultArea = inRowHeight && (float) e.x > 0.7f * (float) w && e.x < w && isOutput && isDeviceEnabled();
}

void DevicesListRow::mouseMove(const MouseEvent& e)
{
    updateAreas(e);
    repaint();
}

void DevicesListRow::mouseEnter(const MouseEvent& e) { mouseMove(e); }

// A position outside the row fails the range tests in updateAreas, which clears both flags and
// removes the hover colours.
void DevicesListRow::mouseExit(const MouseEvent& e) { mouseMove(e); }

void DevicesListRow::mouseDown(const MouseEvent& e)
{
    updateAreas(e);
    // Both areas are noted at the press, so mouseUp acts only if the release falls in the area
    // where the press began. Dragging off before letting go changes nothing.
    enablePressed = overEnableArea;
    defaultPressed = overDefaultArea;
    // Inside the settings panel this clears both lists, so a row selected in the other list
    // doesn't stay marked next to this one.
    owner.clearDeviceSelection();
    if (rowNumber >= 0 && rowNumber < owner.getNumRows())
        owner.selectRow(rowNumber, false, true);
    repaint();
}

void DevicesListRow::mouseUp(const MouseEvent& e)
{
    updateAreas(e);
    if (overEnableArea && enablePressed)
        toggleEnabled();
    else if (overDefaultArea && defaultPressed)
        makeDefault();
    // Reset whatever happened above, so that one press counts for one release at most.
    enablePressed = defaultPressed = false;
}

void DevicesListRow::toggleEnabled()
{
    auto* device = findDevice();
    // Either the row is blank or its name no longer matches a device, so there is nothing to
    // toggle.
    if (device == nullptr)
    {
        if (mainWindow != nullptr)
            mainWindow->repaint();
        return;
    }

    // The manager opens a device it enables and closes one it disables.
    if (auto* out = dynamic_cast<OutputDevice*>(device))
        out->setEnabled(!out->isEnabled());
    else if (auto* in = dynamic_cast<InputDevice*>(device))
        in->setEnabled(!in->isEnabled());
    repaint();
}

void DevicesListRow::makeDefault()
{
    auto* dm = DeviceManager::getInstanceIfExists();
    auto* device = dynamic_cast<OutputDevice*>(findDevice());
    if (dm == nullptr || device == nullptr || !isOutput)
        return;

    // The manager takes a default as an index into its list of one kind, so the device's position
    // has to be found first. Both lists are searched, and the casts to the shared base make the
    // pointers comparable.
    for (int i = 0; i < dm->getNumMidiOutputs(); ++i)
        if (static_cast<OutputDevice*>(dm->getMidiOutput(i)) == device)
            dm->setDefaultMidiOutput(i);
    for (int i = 0; i < dm->getNumWaveOutputs(); ++i)
        if (static_cast<OutputDevice*>(dm->getWaveOutput(i)) == device)
            dm->setDefaultWaveOutput(i);

    owner.clearDeviceSelection();
    if (rowNumber >= 0 && rowNumber < owner.getNumRows())
        owner.selectRow(rowNumber, false, true);
    // the old default's row shows its new text too
    owner.repaint();
    repaint();
}

//==============================================================================
DevicesListBox::DevicesListBox(const String& name, const String& help, bool wave)
    : ListBox(name), helpText(help), isWaveList(wave)
{
    setBackgroundColour(Colours::transparentBlack);
    setRowHeight(18);
}

DevicesListBox::~DevicesListBox() = default;

void DevicesListBox::setNames(const StringArray& outputs, const StringArray& inputs)
{
    outputNames = outputs;
    inputNames = inputs;
    updateContent();
    repaint();
}

int DevicesListBox::getNumRows() { return outputNames.size() + inputNames.size(); }

Component* DevicesListBox::createRowComponent() { return new DevicesListRow(*this); }

void DevicesListBox::updateRowComponent(Component* rowComponent, int row, bool isSelected)
{
    auto* r = dynamic_cast<DevicesListRow*>(rowComponent);
    if (r == nullptr)
        return;

    const int numOutputs = outputNames.size();
    // With 3 outputs and 2 inputs, rows 0 to 2 are outputs, row 2 carries the stronger line, row 3
    // shows inputNames[0], and row 5 is blanked with number -1 and an empty name, which paint and
    // findDevice test for.
    if (row < 0 || row >= getNumRows())
        r->setRow(-1, false, String(), false, isWaveList, false);
    else if (row < numOutputs)
        r->setRow(row, isSelected, outputNames[row], true, isWaveList, row == numOutputs - 1);
    else
        r->setRow(row, isSelected, inputNames[row - numOutputs], false, isWaveList, false);
}

DevicesListRow* DevicesListBox::getRow(int row) const
{
    return dynamic_cast<DevicesListRow*>(getComponentForRowNumber(row));
}

void DevicesListBox::selectedRowsChanged(int lastRowSelected)
{
    // Stored even without a main window, because DevicesSettingsPanel::refreshLists replays this
    // number to select the device again after the names were set.
    lastSelectedRow = lastRowSelected;
    if (mainWindow == nullptr)
        return;

    // The device is reached through the row's component. If there is no component or no device,
    // the main selection is cleared.
    auto* row = getRow(lastRowSelected);
    auto* device = row != nullptr ? row->findDevice() : nullptr;
    if (device == nullptr)
        mainWindow->deselectAll();
    else
        mainWindow->select(device, false);
}

void DevicesListBox::clearDeviceSelection()
{
    // The list sits inside a holder, so the panel is not its direct parent and has to be found by
    // climbing.
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* panel = dynamic_cast<DevicesSettingsPanel*>(p))
        {
            panel->clearDeviceSelection();
            return;
        }

    deselectAllRows();
    if (mainWindow != nullptr)
        mainWindow->deselectAll();
}

void DevicesListBox::backgroundClicked(const MouseEvent&) { clearDeviceSelection(); }

void DevicesListBox::mouseDown(const MouseEvent& e)
{
    // The base class handles the press first, so that the clearing has the last word on the
    // selection.
    ListBox::mouseDown(e);
    clearDeviceSelection();
}

Selectable* DevicesListBox::findInputDevice(const String& name, bool midi)
{
    auto* dm = DeviceManager::getInstanceIfExists();
    if (dm == nullptr)
        return nullptr;
    // Runs from the highest index down to 0, so when several inputs share a name and kind, the one
    // furthest back in the manager's list is returned.
    for (int i = dm->getNumInputDevices(); --i >= 0;)
        if (auto* in = dm->getInputDevice(i); in != nullptr && in->getName() == name && in->isMidi() == midi)
            return in;
    return nullptr;
}

Selectable* DevicesListBox::findOutputDevice(const String& name, bool midi)
{
    auto* dm = DeviceManager::getInstanceIfExists();
    if (dm == nullptr)
        return nullptr;
    // Searches in the same order as findInputDevice, so duplicates resolve the same way for
    // outputs.
    for (int i = dm->getNumOutputDevices(); --i >= 0;)
        if (auto* out = dm->getOutputDevice(i); out != nullptr && out->getName() == name && out->isMidi() == midi)
            return out;
    return nullptr;
}
