#pragma once

#include "library/core/BitSet.h"
#include "library/core/StringArray.h"
#include "library/gui/SimpleListBoxModel.h"
#include "ui/PropertyComponent.h"

/** The track panel's list of destinations: the output devices and the other
    tracks, each row marked when all (or some) of the selected tracks send
    their output there. Clicking a row routes every selected track to it as
    one undo step. */
class DeviceListComp : public PropertyComponent, public VOKA::SimpleListBoxModel
{
public:
    explicit DeviceListComp(const VOKA::Array<Selectable*>& items);
    ~DeviceListComp() override;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;
    void refresh() override {}

    int getNumRows() override;
    void paintListBoxItem(int row, VOKA::GraphicsContext& g, int width, int height, bool isSelected) override;
    void listBoxItemClicked(int row, const VOKA::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int row, const VOKA::MouseEvent& e) override;
    void returnKeyPressed(int lastRowSelected) override;
    void selectedRowsChanged(int) override {}

    /** 0 when no selected track uses the row's output, 1 when some do, 2 all. */
    int getRowUsage(int row) const;
    const VOKA::StringArray& getRowNames() const noexcept { return names; }
    VOKA::SimpleListBox* getListBox() const noexcept { return listBox; }
    /** Routes every selected track to the row's output. */
    void chooseRow(int row);

private:
    VOKA::StringArray names;
    VOKA::BitSet isAudioRow, isMidiRow;
    VOKA::SimpleListBox* listBox = nullptr;

    void fillRows();
};
