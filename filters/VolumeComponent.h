#pragma once

#include "filters/FilterComponent.h"
#include "ui/VolumeControlComponent.h"

#include <memory>

class VolumeAndPanFilter;

/** The volume and pan control inside a volume filter's box. It edits the
    whole selection through the volume class, so several selected volume
    filters move together, each keeping its distance from the others. */
class VolPanComp : public VolumeControlComponent
{
public:
    VolPanComp(VolumeAndPanFilter& filter, const VOKA::Colour& backgroundColour);
    ~VolPanComp() override;

    void setVolumePosition(float position) override;
    float getVolumePosition(bool fromSelection) override;
    void setPan(float pan) override;
    float getPan(bool fromSelection) override;
    /** The wheel moves the filter only while it is selected. */
    bool handlesMouseWheel() override { return isSelected(); }
    bool isSelected() const;

    VOKA::String getTipText() override;

private:
    VolumeAndPanFilter& filter;

    /** The main window's selection, or the filter alone without one. */
    VOKA::Array<Selectable*> getItems() const;
};

/** The box of a volume and pan filter: the control fills its content area. */
class VolumeComponent : public FilterComponent
{
public:
    explicit VolumeComponent(VolumeAndPanFilter& filter);
    ~VolumeComponent() override;

    VolPanComp* getControl() const noexcept { return control.get(); }

    void resized() override;
    void selectedObjectChanged() override;
    void mouseDown(const VOKA::MouseEvent& e) override;

private:
    std::unique_ptr<VolPanComp> control;
};
