/*
 * Backs the wet/dry row with the rack filter's own two parameters: each read and write goes
 * straight to them, so no level is stored here.
 */
#include "filters/WetDryLevelRackComp.h"

#include "filters/RackFilter.h"

WetDryLevelRackComp::WetDryLevelRackComp(RackFilter& f, const VOKA::Array<Selectable*>& items)
    : WetDryLevelComponent(items), filter(&f)
{
    // Comes after filter is set, because the level getters go through it.
    refresh();
}

WetDryLevelRackComp::~WetDryLevelRackComp() = default;

RackFilter& WetDryLevelRackComp::rack() const { return static_cast<RackFilter&>(*filter); }

float WetDryLevelRackComp::getDryLevel() { return rack().getDryParameter()->getCurrentValue(); }

float WetDryLevelRackComp::getWetLevel() { return rack().getWetParameter()->getCurrentValue(); }

void WetDryLevelRackComp::setWetLevel(float gain) { rack().getWetParameter()->setValue(gain, true); }

void WetDryLevelRackComp::setDryLevel(float gain) { rack().getDryParameter()->setValue(gain, true); }
