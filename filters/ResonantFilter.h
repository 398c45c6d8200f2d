#pragma once

#include "filters/AudioFilter.h"
#include "filters/FilterSelectableClass.h"

#include <algorithm>

/** A type ("resonant") that only exists when an edit or preset names it: it
    processes nothing, and its element is written back as it was read so
    that saving keeps it. */
class ResonantFilter : public AudioFilter
{
public:
    explicit ResonantFilter(const VOKA::XmlElement& filterElement) : AudioFilter(filterElement) {}

    VOKA::String getName() const override { return "Resonant Filter"; }
    SelectableClass* getSelectableClass() override { return ResonantFilterClass::getInstance(); }
    int getNumOutputChannelsGivenInputs(int numInputChannels) override { return std::min(numInputChannels, 2); }
};
