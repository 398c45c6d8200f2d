#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/DeletedAtShutdown.h"

class Edit;

/** The one object that starts, stops and records the current edit.

    Commands, the transport buttons and control surfaces all go through it;
    listeners (the buttons) hear changes of the playing and recording state
    through its change broadcast. Everything here runs on the message thread.

    This is its first form: the states and their broadcasts, the play head
    driven from play, record and stop, and the rebuild request. The devices,
    the graphs and the timer that keeps them in step join it later. */
class TransportControl : public VOKA::DeletedAtShutdown, public VOKA::ChangeBroadcaster
{
public:
    /** Made on first use (which also makes the play head). */
    static TransportControl* getInstance();

    ~TransportControl() override;

    void setEdit(Edit* newEdit);
    Edit* getEdit() const noexcept { return edit; }

    void play();
    void record();
    void stop(bool abortRecording, bool releaseGraphs);
    void stopRecording();

    /** The play head's position while playing, else the edit's cursor. */
    double getCursorPosition() const;

    bool isPlaying() const noexcept { return playing; }
    bool isRecording() const noexcept { return recording; }
    double getStartTime() const noexcept { return startTime; }
    double getEndTime() const noexcept { return endTime; }

    /** The edit's content changed: its graphs are to be built again. Ignored
        unless it is the current edit; a recording is stopped and kept. */
    void rebuildPlaybackForEdit(Edit* changedEdit);
    bool isGraphRebuildPending() const noexcept { return graphRebuildPending; }

    void suspendPlayback();
    void resumePlayback();
    bool isSuspended() const noexcept { return suspendCount > 0; }

    void setUserDragging(bool dragging) noexcept { userDragging = dragging; }
    bool isUserDragging() const noexcept { return userDragging; }

    /** With play-in-stop ("playInStop", on by default) the devices keep
        running while the transport is stopped. */
    void setPlayInStop(bool shouldPlayInStop) noexcept { playInStop = shouldPlayInStop; }
    bool isPlayInStop() const noexcept { return playInStop; }

private:
    TransportControl();
    void sendChangeIfNeeded();

    Edit* edit = nullptr;
    bool playing = false, recording = false, userDragging = false;
    bool graphRebuildPending = false, restartPending = false, playInStop = true;
    int suspendCount = 0;
    double startTime = 0.0, endTime = 0.0, playStartCursor = 0.0;
    bool lastNotifiedPlaying = false, lastNotifiedRecording = false;
};
