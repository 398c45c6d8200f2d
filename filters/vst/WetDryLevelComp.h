#pragma once

#include "ui/NumberPropertyRows.h"

class VSTPlugin;

/** The wet/dry row of a VST filter, on its "dry level" and "wet level". */
class WetDryLevelComp : public WetDryLevelComponent
{
public:
    WetDryLevelComp(VSTPlugin* filter, const VOKA::Array<Selectable*>& items);

    float getDryLevel() override;
    float getWetLevel() override;
    void setWetLevel(float gain) override;
    void setDryLevel(float gain) override;

private:
    VSTPlugin* filter;
};
