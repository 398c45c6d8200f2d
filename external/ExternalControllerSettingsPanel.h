#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/core/StringArray.h"
#include "library/gui/ComboBox.h"
#include "library/gui/Component.h"
#include "library/gui/SimpleListBoxModel.h"

#include <memory>

class ExternalController;

/** A settings page listing the control surfaces, where the user picks for the
    selected one the MIDI input it takes over and, when its surface wants one,
    the MIDI output it sends through. The controller keeps the choice. */
class ExternalControllerSettingsPanel : public VOKA::Component,
                                        public VOKA::SimpleListBoxModel,
                                        public VOKA::ActionListener
{
public:
    ExternalControllerSettingsPanel();
    ~ExternalControllerSettingsPanel() override;

    void paint(VOKA::GraphicsContext& g) override;

    int getNumRows() override;
    void paintListBoxItem(int row, VOKA::GraphicsContext& g, int width, int height, bool isSelected) override;
    void listBoxItemClicked(int, const VOKA::MouseEvent&) override {}
    void listBoxItemDoubleClicked(int, const VOKA::MouseEvent&) override {}
    void returnKeyPressed(int) override {}
    void selectedRowsChanged(int lastRowSelected) override;
    void actionCallback(const VOKA::String& message) override;

    VOKA::SimpleListBox& getDeviceList() noexcept { return *deviceList; }
    VOKA::ComboBox& getInputDeviceBox() noexcept { return *inputDeviceBox; }
    VOKA::ComboBox& getOutputDeviceBox() noexcept { return *outputDeviceBox; }
    ExternalController* getSelectedController() const noexcept { return selectedController; }

    /** The headings drawn by the last paint, for whoever checks them. */
    const VOKA::StringArray& getHeadingsDrawn() const noexcept { return headingsDrawn; }

    static constexpr const char* noDeviceText = "< no device selected >";

private:
    std::unique_ptr<VOKA::SimpleListBox> deviceList;
    VOKA::StringArray controllerNames;
    std::unique_ptr<VOKA::ComboBox> inputDeviceBox, outputDeviceBox;
    ExternalController* selectedController = nullptr;
    VOKA::StringArray headingsDrawn;

    void fillBox(VOKA::ComboBox& box, bool inputs, const VOKA::String& chosen);
};
