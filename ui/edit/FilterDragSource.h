#pragma once

class AudioFilter;
class Track;

/** What a dragged filter box hands over when it is dropped: its filter and
    the track whose chain it came from. */
class FilterDragSource
{
public:
    /** The filter being dragged, or null. */
    virtual AudioFilter* getDraggedFilter() const = 0;
    /** The track the box belongs to, or null. */
    virtual Track* getSourceTrack() const = 0;

protected:
    // Implemented by components, which own their own lifetime.
    ~FilterDragSource() = default;
};
