#pragma once

class TempoSequencePosition;

/** A filter that streams audio from an application linked through ReWire.
    No such link exists on this platform; the engine still passes the
    transport once per block, so a link can arrive without engine changes. */
class ReWireFilter
{
public:
    /** Passes tempo, time signature and position to every open ReWire device. */
    static void updateDevicesTransport(TempoSequencePosition& /*position*/, double /*editTime*/,
                                       int /*numSamples*/) noexcept
    {}
};
