#pragma once

#include "library/graphics/Path.h"
#include "library/gui/Component.h"
#include "ui/SelectableComponent.h"
#include "ui/TopicalTipComponent.h"

#include <memory>

namespace VOKA
{
class Image;
}

class Edit;
class InputDevice;
class InputDeviceDrawComponent;
class InputsPanel;

/** One input device in the inputs panel: a tag-shaped box that the user drags
    up and down to choose the track it records onto, and right to connect it
    to that track (past 0.7 of its run it is connected and shows an arm
    pointing at the track). The component spans the panel's width and is 80
    pixels high, centred on its track position; only the box and its arm take
    clicks. Its place is kept in the device. */
class InputDeviceComponent : public VOKA::Component, public SelectableComponent, public TopicalTipComponent
{
public:
    InputDeviceComponent(InputDevice* device, Edit* edit);
    ~InputDeviceComponent() override;

    InputDevice* getDevice() const noexcept { return device; }
    double getTrackPosition() const noexcept { return trackPosition; }
    double getPanelPosition() const noexcept { return panelPosition; }
    int getBoxLeft() const noexcept { return boxLeft; }
    const VOKA::Path& getOutline() const noexcept { return outline; }

    /** Clamps and stores both positions and places the box again. */
    void setPosition(double newPanelPosition, double newTrackPosition);

    /** Places the box from the device the first time; afterwards a box that
        is not connected keeps its place on screen (the tracks may have moved
        under it) and tells the device its new track position. Nothing while
        the mouse holds the box. */
    void updateFromDevice(Edit* edit);
    /** The same, but placed from the device's stored position in every case. */
    void forceUpdateFromDevice(Edit* edit);

    /** Where the name goes and how: names of fewer than 9 characters are
        centred under the icon, longer ones start at the box's left. */
    struct NameLayout
    {
        int x = 0, y = 0, w = 0, h = 0;
        bool centred = false;
    };
    NameLayout getNameLayout() const;

    /** Draws the box; called by its drawing child. */
    void paintDevice(VOKA::GraphicsContext& g);

    VOKA::String getTipText() override;
    void selectionStateChanged() override;
    void selectedObjectChanged() override;

    bool hitTest(int x, int y) override;
    void keyStateChanged() override;
    void resized() override;
    void mouseDown(const VOKA::MouseEvent& e) override;
    void mouseDrag(const VOKA::MouseEvent& e) override;
    void mouseUp(const VOKA::MouseEvent& e) override;

    static constexpr double connectedFrom = 0.7;

private:
    InputDevice* device;
    Edit* edit;
    double trackPosition = 0.5;
    double panelPosition = 0.0;
    double dragStartPanelPosition = 0.0;
    double horizontalRange = 0.2;
    VOKA::Image* icon = nullptr;
    bool needsPlacement = true;
    std::unique_ptr<InputDeviceDrawComponent> drawComponent;
    int mouseDownX = 0, mouseDownOffsetY = 0;
    int boxLeft = 0;
    VOKA::Path outline;

    InputsPanel* getPanel() const;
    int getNumTracks() const;
    double clampTrackPosition(double p) const;
    static double clampPanelPosition(double p);
    double yToTrackPosition(int y) const;
    void updateOutline();
};
