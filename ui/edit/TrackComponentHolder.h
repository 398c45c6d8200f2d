#pragma once

#include "library/gui/Component.h"

class Edit;

/** The edit window's track area: the ancestor of every clip strip, with the
    tracks stacked from the top. Its x axis is the edit's view (Edit::timeToX
    over the holder's width). So far every track has the same height; the
    track components and their own heights come with the edit window. */
class TrackComponentHolder : public VOKA::Component
{
public:
    explicit TrackComponentHolder(Edit& edit);
    ~TrackComponentHolder() override;

    Edit& getEdit() const noexcept { return edit; }

    /** The pixel x of an edit time inside the holder. */
    float timeToX(double editTime) const;
    /** The top of the track inside the holder; the next index gives its bottom. */
    int getTrackY(int trackIndex) const;

    void setTrackHeight(int newHeight);
    int getTrackHeight() const noexcept { return trackHeight; }

private:
    Edit& edit;
    int trackHeight = 60;
};
