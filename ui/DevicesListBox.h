#pragma once

#include "library/core/StringArray.h"
#include "library/gui/ListBox.h"
#include "ui/TopicalTipComponent.h"

class DevicesListBox;
class Selectable;

/** One device in a device list: whether it is enabled (click to toggle), its
    name, "output" or "input", and for an enabled output whether it is the
    default output of its kind (click to make it so). The device is looked
    up by name each time, so a row never holds on to a device that went. */
class DevicesListRow : public VOKA::Component, public TopicalTipComponent
{
public:
    explicit DevicesListRow(DevicesListBox& owner);
    ~DevicesListRow() override;

    /** Past the last row: shows nothing. */
    void setRow(int rowNumber, bool isSelected, const VOKA::String& deviceName, bool isOutput, bool isWaveRow,
                bool isLastOutputRow);

    int getRowNumber() const noexcept { return rowNumber; }
    const VOKA::String& getDeviceName() const noexcept { return deviceName; }
    bool isOutputRow() const noexcept { return isOutput; }
    bool isLastOutput() const noexcept { return isLastOutputRow; }
    bool isRowSelected() const noexcept { return selected; }

    /** The row's device (an OutputDevice or an InputDevice), or null. */
    Selectable* findDevice() const;
    bool isDeviceEnabled() const;
    bool isDefaultOutput() const;

    /** What the row paints in its default area: empty for a disabled or
        missing output and for inputs. */
    VOKA::String getDefaultText() const;

    VOKA::String getTipText() override;
    void paint(VOKA::GraphicsContext& g) override;
    void mouseMove(const VOKA::MouseEvent& e) override;
    void mouseEnter(const VOKA::MouseEvent& e) override;
    void mouseExit(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

private:
    DevicesListBox& owner;
    int rowNumber = -1;
    bool selected = false;
    VOKA::String deviceName;
    bool isOutput = false, isWaveRow = false, isLastOutputRow = false;
    bool overEnableArea = false, enablePressed = false, overDefaultArea = false, defaultPressed = false;

    void updateAreas(const VOKA::MouseEvent& e);
    void toggleEnabled();
    void makeDefault();
};

/** A list of devices of one kind (wave or MIDI): the outputs first, then the
    inputs. Selecting a row selects its device in the main window. */
class DevicesListBox : public VOKA::ListBox, public TopicalTipComponent
{
public:
    DevicesListBox(const VOKA::String& name, const VOKA::String& helpText, bool isWaveList);
    ~DevicesListBox() override;

    void setNames(const VOKA::StringArray& outputs, const VOKA::StringArray& inputs);
    const VOKA::StringArray& getOutputNames() const noexcept { return outputNames; }
    const VOKA::StringArray& getInputNames() const noexcept { return inputNames; }
    bool isWave() const noexcept { return isWaveList; }
    int getLastSelectedRow() const noexcept { return lastSelectedRow; }

    /** Every row of both lists deselected and the main selection cleared:
        through the settings panel that holds the list, else this list alone. */
    void clearDeviceSelection();

    DevicesListRow* getRow(int row) const;

    int getNumRows() override;
    VOKA::Component* createRowComponent() override;
    void updateRowComponent(VOKA::Component* rowComponent, int row, bool isSelected) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void backgroundClicked(const VOKA::MouseEvent& e) override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    VOKA::String getTipText() override { return helpText; }

    /** By name, as the rows find theirs: an input of the list's kind,
        searched from the last. */
    static Selectable* findInputDevice(const VOKA::String& name, bool midi);
    /** An output of that name and kind, searched from the last. */
    static Selectable* findOutputDevice(const VOKA::String& name, bool midi);

private:
    VOKA::StringArray outputNames, inputNames;
    VOKA::String helpText;
    bool isWaveList;
    int lastSelectedRow = -1;
};
