#pragma once

#include "library/core/ActionBroadcaster.h"
#include "library/gui/Component.h"

#include <memory>

namespace VOKA
{
class ComboBox;
}
class DevicesListHolder;
class StandardButton;

/** The "audio devices" settings: a framed list of the wave devices and one of
    the MIDI devices (outputs first, then inputs), the audio device chooser
    in the wave list's title tab with the open device's properties under the
    list, and a switch that hides disabled devices. The devices, their
    enabled state and the defaults belong to the device manager: this panel
    shows them and passes clicks on. */
class DevicesSettingsPanel : public VOKA::Component, public VOKA::ActionListener
{
public:
    DevicesSettingsPanel();
    ~DevicesSettingsPanel() override;

    /** 240 while the device chooser shows, else 0; the wave holder's tab
        makes room for it. */
    static int deviceChooserWidth;

    /** Reads the device manager's devices into both lists again and rebuilds
        the open device's properties. */
    void refreshLists();
    /** Every row of both lists deselected, and the main selection cleared. */
    void clearDeviceSelection();

    DevicesListHolder& getWaveHolder() const noexcept { return *waveHolder; }
    DevicesListHolder& getMidiHolder() const noexcept { return *midiHolder; }
    VOKA::ComboBox& getDeviceChooser() const noexcept { return *deviceChooser; }
    StandardButton& getEnabledOnlyButton() const noexcept { return *enabledOnlyButton; }

    /** Any command refreshes the lists (the settings screen's refresh). */
    void handleCommand(int commandId) override;
    void actionCallback(const VOKA::String& message) override;
    void resized() override;

private:
    std::unique_ptr<DevicesListHolder> waveHolder, midiHolder;
    std::unique_ptr<VOKA::ComboBox> deviceChooser;
    std::unique_ptr<StandardButton> enabledOnlyButton;

    void showOpenDeviceInChooser();
};
