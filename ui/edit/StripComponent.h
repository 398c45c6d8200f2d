#pragma once

#include "library/gui/Component.h"
#include "model/Clip.h"

/** The strip that shows one clip in its track's clip holder. It holds the
    clip for its whole life; the wave and MIDI strips build on it. So far it
    keeps the clip and the span of time it shows, and maps between that span
    and its pixels; selection, mouse handling and the handle bar come with the
    clip holder. */
class StripComponent : public VOKA::Component
{
public:
    explicit StripComponent(Clip& clip);
    ~StripComponent() override;

    Clip& getClip() const noexcept { return *clip; }
    int getTrackIndex() const noexcept { return trackIndex; }

    virtual double getStartTime() const { return clip->getStart(); }
    virtual double getEndTime() const { return clip->getEnd(); }

    /** An audio file changed on disk; strips that draw a file's overview drop it. */
    virtual void sourceFileChanged(const VOKA::File&) {}
    /** Told instead of a placement when the holder's track no longer has the clip. */
    virtual void clipLeftTrack() {}

    double xToTime(int x) const;
    int timeToX(double t) const;
    double xToDuration(int dx) const;
    /** Times measured from the clip's start. */
    double xToTimeInClip(int x) const;
    int timeInClipToX(double t) const;

    bool isStartClipped() const { return visibleStart > clipStartTime; }
    bool isEndClipped() const { return getEndTime() > visibleEnd; }

protected:
    double clipStartTime = 0.0, visibleStart = 0.0, visibleEnd = 1.0;

private:
    ClipPtr clip;
    int trackIndex = -1;
};
