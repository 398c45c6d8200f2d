#pragma once

#include "library/core/ChangeBroadcaster.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/Timer.h"

#include <cstdint>

class Edit;

/** The one object that starts, stops and records the current edit.

    Commands, the transport buttons and control surfaces all go through it;
    listeners (the buttons) hear changes of the playing and recording state
    through its change broadcast. Every move of the edit cursor a user makes
    goes through it too, so that a move during playback moves the play head.

    Its 40 ms timer keeps everything in step: it builds the graphs when the
    edit changed, lets the cursor follow the play head, keeps the play head's
    loop range in line with the marks, refreshes the meters, notices the end
    of playback and stops everything while minimised or suspended.
    Everything here runs on the message thread. */
class TransportControl : public VOKA::DeletedAtShutdown, public VOKA::Timer, public VOKA::ChangeBroadcaster
{
public:
    static constexpr int timerPeriodMs = 40;
    /** How long after a user's cursor move the cursor stops following the play head. */
    static constexpr int cursorFollowPauseMs = 200;

    /** Made on first use (which also makes the play head). */
    static TransportControl* getInstance();
    /** The instance when it exists now; never makes one. */
    static TransportControl* getInstanceIfExists() noexcept;

    ~TransportControl() override;

    void setEdit(Edit* newEdit);
    Edit* getEdit() const noexcept { return edit; }

    //==============================================================================
    void play();
    void record();
    void stop(bool abortRecording, bool releaseGraphs);
    void stopRecording();
    /** Moves the cursor by seconds, plays, and reports the old cursor as the start. */
    void playFromOffset(double seconds);

    bool isPlaying() const noexcept { return playing; }
    bool isRecording() const noexcept { return recording; }
    double getStartTime() const noexcept { return startTime; }
    double getEndTime() const noexcept { return endTime; }

    /** The edit's content changed: its graphs are to be built again. Ignored
        unless it is the current edit; a recording is stopped and kept. */
    void rebuildPlaybackForEdit(Edit* changedEdit);
    bool isGraphRebuildPending() const noexcept { return graphRebuildPending; }

    /** Nested: playback stays stopped, and nothing is rebuilt, until every
        suspension has been matched by a resume. */
    void suspendPlayback();
    void resumePlayback();
    /** A suspension and a resume at once. */
    void resetPlayback();
    bool isSuspended() const noexcept { return suspendCount > 0; }
    int getSuspendCount() const noexcept { return suspendCount; }

    /** With play-in-stop ("playInStop", on by default) the graphs stay built
        and the devices keep running while the transport is stopped. */
    void setPlayInStop(bool shouldPlayInStop);
    bool isPlayInStop() const noexcept { return playInStop; }

    //==============================================================================
    // The edit cursor

    /** The edit's cursor, or 0 without an edit. */
    double getCursorPosition() const;
    void setCursorPosition(double time, bool snap, bool scrollView);
    /** Moves by amount fiftieths of the visible width. */
    void nudgeCursor(double amount, bool scrollView);
    void goToStart();
    void goToEnd();
    void goToPreviousCutPoint();
    void goToNextCutPoint();
    void setMarkInAtCursor();
    void setMarkOutAtCursor();

    /** The time bars and the rewind and fast-forward buttons say when the user
        starts and ends moving the cursor by hand; meanwhile the play head scrubs. */
    void setUserDragging(bool dragging);
    bool isUserDragging() const noexcept { return userDragging; }

    /** A control surface's fader: sets the track's volume as a user change. */
    void setTrackVolume(int trackIndex, float faderPosition);

    /** The timer's callback; public so that suspension can run it at once. */
    void timerTick() override;

private:
    TransportControl();
    void sendChangeIfNeeded();
    void stopDevices();
    void endAnyPreview();
    bool isMinimisedAndShouldStop() const;

    Edit* edit = nullptr;
    bool playing = false, recording = false, userDragging = false;
    bool graphRebuildPending = false, playInStop = true, restartPending = false;
    int suspendCount = 0, timerSuspendCount = 0;
    double startTime = 0.0, endTime = 0.0, playStartCursor = 0.0;
    std::uint32_t lastCursorMoveMs = 0; // the millisecond counter, which wraps
    bool cursorMovedByUser = false;
    bool lastNotifiedPlaying = false, lastNotifiedRecording = false;
    int loopCheckCountdown = 10;
};
