/*
 * Shows a menu row with a label and a slider for the preview volume. A move of the slider turns
 * the fader position into decibels, stores them and then sends the stored value to the output
 * device, if there is one.
 */
#include "model/PreviewVolComp.h"

#include "library/graphics/GraphicsContext.h"
#include "library/graphics/Justification.h"
#include "misc/Utilities.h"
#include "playback/DeviceManager.h"

#include <cmath>

using namespace VOKA;

PreviewVolComp::PreviewVolComp() : slider(std::make_unique<Slider>("vol", false))
{
    slider->setRange(0.2, 1.0, 0.0);
    slider->setTextBoxProportion(0.0);
    // Set before the listener is added, so building the row doesn't come back through
    // changeCallback.
    slider->setValue(dbToVolumeFaderPosition(getPreviewVolumeDb()), false, false);
    slider->addListener(this);
    addVisibleChild(slider.get());
}

PreviewVolComp::~PreviewVolComp()
{
    slider->removeListener(this);
    removeChildComponent(slider.get());
}

void PreviewVolComp::getIdealSize(int& idealWidth, int& idealHeight)
{
    idealWidth = 230;
    idealHeight = 24;
}

void PreviewVolComp::resized()
{
    const int x = (int) std::lround(labelProportion * getWidth());
    slider->setBounds(x, 0, getWidth() - x, getHeight());
}

void PreviewVolComp::paint(GraphicsContext& g)
{
    // At the default 0.5 in a row 230 wide, the slider starts at 115 and the text may use 113,
    // which leaves a small gap.
    g.drawTextFitted("preview volume: ", 0, 0, (int) std::lround((labelProportion - 0.01f) * getWidth()), getHeight(),
                     Justification(Justification::centredLeft), 1, 0.7f);
}

void PreviewVolComp::changeCallback(void* source)
{
    if (source != slider.get())
        return;

    setPreviewVolumeDb(volumeFaderPositionToDb((float) slider->getValue()), true);

    // the stored value is the limited one, and that is what the device plays
    if (auto* dm = DeviceManager::getInstanceIfExists())
        dm->setOutputVolumeDb(getPreviewVolumeDb());
}
