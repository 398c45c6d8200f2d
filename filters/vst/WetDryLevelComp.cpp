/*
 * Connects the wet/dry row to a VST filter's two level parameters; without a filter it reads 0 and
 * ignores changes.
 */
#include "filters/vst/WetDryLevelComp.h"

#include "filters/vst/VSTPlugin.h"

WetDryLevelComp::WetDryLevelComp(VSTPlugin* f, const VOKA::Array<Selectable*>& items)
    : WetDryLevelComponent(items), filter(f)
{
    // Done here because virtual calls made while the base is being constructed don't reach these
    // overrides.
    refresh();
}

float WetDryLevelComp::getDryLevel() { return filter != nullptr ? filter->getDryLevel()->getCurrentValue() : 0.0f; }

float WetDryLevelComp::getWetLevel() { return filter != nullptr ? filter->getWetLevel()->getCurrentValue() : 0.0f; }

void WetDryLevelComp::setWetLevel(float gain)
{
    if (filter != nullptr)
        filter->getWetLevel()->setValue(gain, true);
}

void WetDryLevelComp::setDryLevel(float gain)
{
    if (filter != nullptr)
        filter->getDryLevel()->setValue(gain, true);
}
