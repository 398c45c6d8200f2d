#pragma once

class TempoSequencePosition;

/** A plug-in hosted through the VST interface. This platform hosts none yet,
    but the engine already tells it the time once per block (device callback
    and off-line renders), so hosting can arrive without touching the engine. */
class VSTPlugin
{
public:
    /** Refreshes the time information plug-ins read for the next block. */
    static void updateTimeInfo(TempoSequencePosition& /*position*/, double /*editTime*/, int /*numSamples*/) noexcept {}
};
