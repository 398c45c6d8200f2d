/*
 * Feeds passing audio and MIDI to the measurer, whose readings the filter's component and the
 * property panel can show through getMeasurer().
 */
#include "filters/LevelMeterFilter.h"

#include "filters/LevelMeterFilterComp.h"
#include "filters/FilterSelectableClass.h"

#include "playback/MidiMessageArray.h"
#include "playback/SampleBuffer.h"

#include <algorithm>

using namespace VOKA;

LevelMeterFilter::LevelMeterFilter() : AudioFilter(String("level")) {}

SelectableClass* LevelMeterFilter::getSelectableClass() { return LevelMeterClass::getInstance(); }

void LevelMeterFilter::applyToBuffer(SampleBuffer* buffer, int startSample, int numSamples, MidiMessageArray* midi,
                                     double, double)
{
    if (buffer != nullptr)
    {
        // Held to two channels, the same limit getNumOutputChannelsGivenInputs() reports: 6 become
        // 2, and 1 stays 1.
        buffer->setSize(std::min(buffer->getNumChannels(), 2), buffer->getNumSamples(), true);
        measurer.processBuffer(*buffer, startSample, numSamples);
    }
    if (midi != nullptr)
        measurer.processMidi(*midi, nullptr);
}

XmlElement* LevelMeterFilter::createXml() const
{
    // The type is enough, since restoreFromXml() reads nothing back. The caller takes over the new
    // element.
    auto* e = new XmlElement("FILTER");
    e->setAttribute("type", "level");
    return e;
}

VOKA::Component* LevelMeterFilter::createFilterComponent() { return new LevelMeterFilterComp(*this); }
