#pragma once

/** What the play-head and track-muting nodes need to know of a track. The
    edit's Track implements it, so callers hand the nodes a Track; tests hand
    them a fake one and need no edit.

    The nodes keep the pointer for the life of their graph; the edit rebuilds
    its graphs when tracks come and go, and isValid guards the window in
    between. */
class PlaybackTrack
{
public:
    /** The track's index in its edit. */
    virtual int getIndex() const = 0;

    /** The edit's audibility flag for the track at index (mute and solo of
        every track taken into account); read once per block. */
    virtual bool isTrackAudibleInEdit(int trackIndex) const = 0;

    /** The track's own audibility. */
    virtual bool isAudible() const = 0;

    /** The track's own latency in seconds. */
    virtual double getLatencySeconds(bool includeOutputDevice) const = 0;

    /** False once the track is no longer a live object. */
    virtual bool isValid() const = 0;

protected:
    ~PlaybackTrack() = default;
};
