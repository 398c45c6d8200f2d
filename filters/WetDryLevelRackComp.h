#pragma once

#include "filters/AudioFilter.h"
#include "ui/NumberPropertyRows.h"

class RackFilter;

/** The wet/dry row of a rack filter's panel, on its "dry level" and "wet level".
    It holds the filter counted: a row can outlive the selection by a message-loop turn. */
class WetDryLevelRackComp : public WetDryLevelComponent
{
public:
    WetDryLevelRackComp(RackFilter& filter, const VOKA::Array<Selectable*>& items);
    ~WetDryLevelRackComp() override;

    float getDryLevel() override;
    float getWetLevel() override;
    void setWetLevel(float gain) override;
    void setDryLevel(float gain) override;

private:
    AudioFilterPtr filter;
    RackFilter& rack() const;
};
