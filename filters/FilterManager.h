#pragma once

#include "filters/AudioFilter.h"

namespace FilterManager
{
/** The filter for a FILTER element, chosen by its "type" (any case); null
    for an element that is not a FILTER. The filter keeps the element's id.
    A type not built here keeps its element as read and passes audio and
    MIDI through. */
AudioFilterPtr createFilterFromXml(const VOKA::XmlElement& filterElement);

/** A new FILTER element of the type, for the default filters of a track. */
AudioFilterPtr createNewFilter(const VOKA::String& type);
} // namespace FilterManager
