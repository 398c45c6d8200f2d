#pragma once

#include "library/gui/Component.h"

#include <memory>

class DevicesListBox;
class PropertyPanel;

/** A framed device list with a title tab at its top left; the wave holder
    also shows the open audio device's properties under its list. */
class DevicesListHolder : public VOKA::Component
{
public:
    DevicesListHolder(const VOKA::String& title, const VOKA::String& helpText, bool isWaveHolder);
    ~DevicesListHolder() override;

    DevicesListBox& getListBox() const noexcept { return *listBox; }
    PropertyPanel* getDevicePanel() const noexcept { return devicePanel.get(); }
    bool isWave() const noexcept { return isWaveHolder; }

    /** For the wave holder, the open audio device's properties (none when no
        device is open); then lays the holder out again. */
    void rebuildDevicePanel();
    /** Drops the device's properties (before the device itself goes). */
    void removeDevicePanel();

    /** The width of the title tab as it is painted. */
    int getTabWidth() const;

    void paint(VOKA::GraphicsContext& g) override;
    void resized() override;

private:
    VOKA::String helpText;
    bool isWaveHolder;
    std::unique_ptr<DevicesListBox> listBox;
    std::unique_ptr<PropertyPanel> devicePanel;
};
