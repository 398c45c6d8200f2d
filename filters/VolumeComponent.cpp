/*
 * Puts a volume and pan control in a volume filter's box and sends its edits to VolumeClass as
 * text properties, so one control can move the whole selection. Fader positions are turned into
 * decibels on the way out and back again when read, because group offsets are worked out in dB.
 * mouseDown selects the filter before a drag begins.
 */
#include "filters/VolumeComponent.h"

#include "filters/FilterSelectableClass.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/gui/MouseEvent.h"
#include "misc/Utilities.h"
#include "ui/MainWindow.h"

using namespace VOKA;

VolPanComp::VolPanComp(VolumeAndPanFilter& f, const Colour& backgroundColour)
    : VolumeControlComponent(backgroundColour), filter(f)
{}

VolPanComp::~VolPanComp() = default;

Array<Selectable*> VolPanComp::getItems() const
{
    // With nothing selected, or no window, this filter stands alone, so VolumeClass gets at least
    // one item.
    if (mainWindow != nullptr && !mainWindow->getSelectedItems().isEmpty())
        return mainWindow->getSelectedItems();
    Array<Selectable*> alone;
    alone.add(&filter);
    return alone;
}

bool VolPanComp::isSelected() const { return mainWindow != nullptr && mainWindow->isSelected(&filter); }

void VolPanComp::setVolumePosition(float position)
{
    // Nine significant digits bring a float back from text unchanged.
    VolumeClass::getInstance()->setPropertyValue(getItems(), "volume",
                                                 String::format("%.9g", volumeFaderPositionToDb(position)));
}

float VolPanComp::getVolumePosition(bool fromSelection)
{
    if (!fromSelection)
        return filter.getVolumeSliderPos();
    // toFloat takes the number in front of the quoted display text that VolumeAndPanFilter adds.
    return dbToVolumeFaderPosition(VolumeClass::getInstance()->getPropertyValue(getItems(), "volume").toFloat());
}

void VolPanComp::setPan(float pan)
{
    VolumeClass::getInstance()->setPropertyValue(getItems(), "pan", String::format("%.9g", pan));
}

float VolPanComp::getPan(bool fromSelection)
{
    if (!fromSelection)
        return filter.getPan();
    // The text has three decimals, so a pan read this way is rounded to 0.001, unlike the direct
    // read above.
    return VolumeClass::getInstance()->getPropertyValue(getItems(), "pan").toFloat();
}

String VolPanComp::getTipText()
{
    return isMouseOverPanStrip() ? "drag here to change the panning$volumepanfilter"
                                 : "drag here to change the volume$volumepanfilter";
}

//==============================================================================
VolumeComponent::VolumeComponent(VolumeAndPanFilter& f)
    : FilterComponent(f, true), control(std::make_unique<VolPanComp>(f, f.getColour()))
{
    addVisibleChild(control.get());
}

// Detaches the control while it still exists: the unique_ptr destroys it after this body, and the
// parent must not list it by then.
VolumeComponent::~VolumeComponent() { removeChildComponent(control.get()); }

void VolumeComponent::resized()
{
    FilterComponent::resized();
    int x = 0, y = 0, w = 0, h = 0;
    getContentArea(x, y, w, h);
    control->setBounds(x, y, w, h);
}

void VolumeComponent::selectedObjectChanged()
{
    FilterComponent::selectedObjectChanged();
    control->repaint();
}

void VolumeComponent::mouseDown(const MouseEvent& e)
{
    FilterComponent::mouseDown(e);
    // A press on the control selects the filter at once, so that the drag it
    // starts edits the selection this filter is part of; a filter already
    // selected keeps the others, or several could never be dragged together.
    // A press on the box itself selects when released, as every box does.
    if (control->getBounds().contains(e.x, e.y) && !isSelected())
        selectFromClick(e.mods);
}
