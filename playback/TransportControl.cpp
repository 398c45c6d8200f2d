/*
 * Runs playback and recording for one edit. The transport methods set shared state, chiefly the
 * playing and recording flags and a pending request for a graph rebuild, and pass the movement on
 * to the play head. A repeating timer does the slower half: its tick rebuilds graphs, starts the
 * devices, makes the edit's cursor follow the play head and notices when the play head has
 * stopped. Recording is the exception, as it builds its graphs and starts the devices at once.
 * Suspend counts hold everything stopped until each suspend has been matched by a resume.
 */
#include "playback/TransportControl.h"

#include "external/ExternalControllerManager.h"
#include "filters/VolumeAndPanFilter.h"
#include "library/core/Time.h"
#include "library/gui/Component.h"
#include "misc/AppSettings.h"
#include "misc/SingletonHolder.h"
#include "misc/UserSettings.h"
#include "misc/Utilities.h"
#include "model/AutomationRecordManager.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"
#include "model/Track.h"
#include "playback/AudioPreviewPlayer.h"
#include "playback/DeviceManager.h"
#include "playback/InputDevice.h"
#include "playback/PlayHead.h"
#include "ui/MainWindow.h"
#include "ui/edit/LevelMeterComponent.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
SingletonHolder<TransportControl>& holder()
{
    static SingletonHolder<TransportControl> h;
    return h;
}

// A recording runs at most this long unless stopped.
constexpr double maxRecordingSeconds = 14400.0;

// The shortest loops that can be played and recorded.
constexpr double minimumLoopPlaySeconds = 0.5;
constexpr double minimumLoopRecordSeconds = 2.0;

// Tries the main window first, then showErrorBubbleInMainWindow, and falls back to the device
// manager only when that answers false.
void showMessage(const String& text)
{
    if (mainWindow != nullptr)
        mainWindow->showErrorBubble(text);
    else if (!showErrorBubbleInMainWindow(text))
        DeviceManager::showErrorBubble(text);
}

// Accepts null, so record() can pass on whatever the device manager returns for an index.
bool canRecordFrom(InputDevice* in)
{
    return in != nullptr && in->isEnabled() && in->isConnectedToTrack() && in->canRecord();
}

std::uint32_t millisecondCounter() { return Time::getMillisecondCounter(); }
} // namespace

TransportControl* TransportControl::getInstance()
{
    return holder().get([] { return new TransportControl(); });
}

TransportControl* TransportControl::getInstanceIfExists() noexcept { return holder().getIfExists(); }

TransportControl::TransportControl()
{
    PlayHead::getInstance();
    playInStop = getAppSettingBool("playInStop", true);
}

// The timer stops first, so that no tick can reach a transport the holder has already forgotten.
TransportControl::~TransportControl()
{
    stopTimer();
    holder().forget(this);
}

//==============================================================================
void TransportControl::setEdit(Edit* newEdit)
{
    // Runs while edit still points at the old edit, so a recording in progress becomes clips there
    // and not in the new one.
    stop(false, true);
    edit = newEdit;
    // a drag in the old edit ends here: the play head must not go on
    // repeating its short section once the drag's own end finds no edit
    if (userDragging)
        if (PlayHead* ph = PlayHead::getInstance())
            ph->setUserDragging(false);
    userDragging = false;
    cursorMovedByUser = false; // a move in the old edit holds nothing back in the new one
    // Replaces whatever stop() left in the flag: with play-in-stop the new edit needs graphs even
    // though nothing is playing.
    graphRebuildPending = playInStop;

    if (PlayHead* ph = PlayHead::getInstance())
        ph->stop();

    if (auto* dm = DeviceManager::getInstanceIfExists())
        dm->setOutputVolumeDb(0.0);

    if (edit == nullptr)
        stopTimer();
    else if (graphRebuildPending)
        startTimer(timerPeriodMs);

    if (auto* controllers = ExternalControllerManager::getInstance())
        controllers->currentEditChanged();
}

// Starts from the cursor, or inside the marked region when looping. It only sets the range and the
// play head going; any graph building and device start is left to the next timerTick().
void TransportControl::play()
{
    if (playing)
        return;

    endAnyPreview();

    // A preview begun while playing restarts the transport as it ends.
    if (playing || edit == nullptr || suspendCount != 0)
        return;

    const bool loop = edit->isLoopPlayback();

    if (!loop)
    {
        startTime = edit->getCursorPosition();
        endTime = edit->getMaximumPlayTime();
    }
    else
    {
        const double markIn = edit->getMarkedRegionStart();
        const double markOut = edit->getMarkedRegionEnd();
        const double cursor = edit->getCursorPosition();

        // A cursor outside the loop, or in its last tenth of a second, goes back to the in marker.
        // With markers at 4 and 8, 7.95 becomes 4 while 7.5 stays.
        if (cursor < markIn || cursor > markOut - 0.1)
            edit->setCursorPosition(markIn, false);

        startTime = markIn;
        endTime = markOut;

        if (endTime < startTime + minimumLoopPlaySeconds)
        {
            showMessage("Can't play in loop mode unless the in/out markers are further apart");
            return;
        }
    }

    recording = false;
    playing = true;
    // Taken after the loop adjustment, so it is the position play really began at; stop() returns
    // to it when resetCursorOnStop is set.
    playStartCursor = edit->getCursorPosition();

    PlayHead* ph = PlayHead::getInstance();
    ph->play(startTime, endTime, loop);

    // In a loop startTime is the in marker, not the cursor, so the play head has to be sent to the
    // cursor separately.
    if (loop)
        ph->setPosition(edit->getCursorPosition());

    auto* dm = DeviceManager::getInstanceIfExists();
    // An earlier request survives, and devices that aren't running add one. If play-in-stop
    // already has them running, the present graphs carry on without a rebuild.
    graphRebuildPending = graphRebuildPending || dm == nullptr || !dm->isPlaying();
    startTimer(timerPeriodMs);

    LevelMeterComponent::setAllMetersActive(false);
    LevelMeterComponent::setAllMetersActive(true);
    sendChangeIfNeeded();
}

// play() takes startTime from the shifted cursor or the in marker, so the unshifted position is
// put back afterwards. The play head has its range by then, and playStartCursor keeps the position
// play began at.
void TransportControl::playFromOffset(double seconds)
{
    if (edit == nullptr || playing)
        return;

    const double before = edit->getCursorPosition();
    edit->setCursorPosition(before + seconds, true);
    play();
    startTime = before;
}

// Makes all its checks before touching the devices, then builds the graphs and starts recording in
// the same call. Ending the preview comes before the stop, so a transport that the preview
// restarts is stopped too.
void TransportControl::record()
{
    endAnyPreview();

    if (playing)
        stop(false, false);

    if (edit == nullptr || suspendCount != 0 || userDragging)
        return;

    auto* dm = DeviceManager::getInstance();
    if (dm == nullptr)
        return;

    bool anyInput = false, anyWaveInput = false;
    for (int i = dm->getNumInputDevices(); --i >= 0;)
    {
        auto* in = dm->getInputDevice(i);
        if (canRecordFrom(in))
        {
            anyInput = true;
            // One wave input among the usable ones is enough to rule out loop recording below.
            anyWaveInput = anyWaveInput || !in->isMidi();
        }
    }

    if (!anyInput)
    {
        showMessage("recording is only possible when at least one active input device is assigned to a track");
        return;
    }

    const bool loop = edit->isLoopPlayback();
    const double markIn = edit->getMarkedRegionStart();
    const double markOut = edit->getMarkedRegionEnd();

    if (loop)
    {
        if (markOut - markIn < minimumLoopRecordSeconds)
        {
            showMessage("To record in loop mode the length of loop must be greater than 2 seconds.");
            return;
        }
        if (edit->isRecordPunchInOut())
        {
            showMessage(
                "Recording can be done in either loop mode or punch in/out mode, but not both at the same time!");
            return;
        }
        if (anyWaveInput)
        {
            showMessage("When in loop mode, only midi inputs can be recorded.");
            return;
        }

        // Leaves at least half a second before the out marker: with markers at 4 and 8, a cursor
        // at 7.6 moves to 4.
        const double cursor = edit->getCursorPosition();
        if (cursor < markIn || cursor > markOut - 0.5)
            edit->setCursorPosition(markIn, false);
    }
    else if (edit->isRecordPunchInOut())
    {
        // With a count-in the take starts at the in marker. Without one, only a cursor well past
        // the out marker moves, to a second before the in marker: with markers at 10 and 20, 25
        // becomes 9.
        if (edit->getNumCountInBeats() > 0)
            edit->setCursorPosition(markIn, false);
        else if (edit->getCursorPosition() >= markOut + 0.1)
            edit->setCursorPosition(markIn - 1.0, false);
    }

    // The count-in starts on a whole block so that its clicks fall where the
    // graph expects them.
    double leadIn = 0.0;
    const int countInBeats = edit->getNumCountInBeats();
    if (countInBeats > 0 && !loop)
    {
        // Goes back the count-in plus half a beat, then down to a block boundary, so the lead-in
        // is never shorter than asked. At a steady 120 beats a minute with the cursor at 10 s,
        // four beats give 7.75 s; blocks of 0.02 s lower that to 7.74, so leadIn is 2.26.
        const double cursor = edit->getCursorPosition();
        const auto& tempo = edit->getTempoSequence();
        const double t = tempo.beatsToTime(tempo.timeToBeats(cursor) - (countInBeats + 0.5));
        const double blockSeconds = dm->getBlockSize() / dm->getSampleRate();
        if (blockSeconds > 0.0 && std::isfinite(t))
            leadIn = cursor - blockSeconds * std::floor(t / blockSeconds);
    }

    playing = true;
    graphRebuildPending = false;
    // Read before the lead-in is taken off the cursor, so startTime marks where the take belongs
    // and not where the count-in begins. stop() hands it to the edit as the start of the
    // recording.
    startTime = edit->getCursorPosition();
    recording = true;
    endTime = maxRecordingSeconds;

    dm->stopAndReleasePlaybackGraphs();
    dm->setOutputVolumeDb(0.0);
    edit->rebuildPlaybackGraphs(true);

    if (leadIn > 0.0)
        edit->setCursorPosition(edit->getCursorPosition() - leadIn, false);

    PlayHead* ph = PlayHead::getInstance();
    ph->playInStreamTime(startTime, endTime);
    LevelMeterComponent::setAllMetersActive(true);

    // The devices start early by the lead-in: in the example above, at 7.74 for a take that starts
    // at 10.
    dm->startRecording(startTime - leadIn);

    // If the devices did not start, both flags are undone and the play head stopped, so the
    // transport doesn't claim to record.
    if (!dm->isRecording())
    {
        recording = playing = false;
        ph->stop();
    }
    else
    {
        startTimer(timerPeriodMs);
    }

    sendChangeIfNeeded();
}

void TransportControl::endAnyPreview()
{
    if (auto* preview = AudioPreviewPlayer::getInstanceIfExists())
        preview->setPreviewStrip(nullptr);
}

void TransportControl::stopDevices()
{
    if (auto* dm = DeviceManager::getInstanceIfExists())
        dm->stopPlayingAndRecording();
}

// Without a recording this clears the flags and stops the play head, and the devices too unless
// play-in-stop is on. With one, it also turns the takes into clips, or has the edit abort them,
// and releases the graphs. Asking to abort when nothing is recording shows a message but still
// stops playback.
void TransportControl::stop(bool abortRecording, bool releaseGraphs)
{
    PlayHead* ph = PlayHead::getInstance();
    if (ph == nullptr)
        return;

    auto* dm = DeviceManager::getInstanceIfExists();

    if (!recording)
    {
        if (abortRecording)
            showMessage("Can only abort a recording when something's actually recording.");

        graphRebuildPending = false;
        recording = playing = false;
        ph->stop();

        // With play-in-stop the devices keep running while stopped.
        if (!playInStop)
            stopDevices();
    }
    else
    {
        // Read before the play head is stopped, as it gives the end of the recorded range.
        const double recordingEnd = ph->getUnloopedPosition();
        playing = recording = false;
        // The graphs are released further down, so play-in-stop needs the next tick to build new
        // ones.
        graphRebuildPending = playInStop;

        // The play head and the devices stop, and so the inputs' recording,
        // before any take is turned into a clip: the callback must not hand
        // a block to a file that is being finished.
        ph->stop();
        stopDevices();

        if (edit != nullptr)
        {
            edit->applyRecordingsToEdit(startTime, recordingEnd, abortRecording);

            if (abortRecording)
                edit->setCursorPosition(startTime, false);
        }

        if (dm != nullptr)
            dm->stopAndReleasePlaybackGraphs();

        if (mainWindow != nullptr)
            mainWindow->saveAll(false, true);
    }

    sendChangeIfNeeded();

    if (releaseGraphs && dm != nullptr)
        dm->stopAndReleasePlaybackGraphs();

    // Both flags are already false here, so the stopRecording() inside setCursorPosition() does
    // not lead back into stop().
    if (auto* settings = UserSettings::getInstance())
        if (settings->getBool("resetCursorOnStop", false))
            setCursorPosition(playStartCursor, false, false);
}

// Leaves plain playback running; only a recording is stopped.
void TransportControl::stopRecording()
{
    if (recording)
        stop(false, false);
}

//==============================================================================
void TransportControl::rebuildPlaybackForEdit(Edit* changedEdit)
{
    if (changedEdit == nullptr || changedEdit != edit)
        return;

    stopRecording();
    // Set after stopRecording(), because stop() writes the same flag and would clear it when
    // play-in-stop is off.
    graphRebuildPending = true;

    // Without play-in-stop a stopped transport needs no tick. The request stays set, and play()
    // keeps it and restarts the timer.
    if (playing)
        startTimer(200); // the tick puts the period back
    else if (!playInStop)
        stopTimer();

    if (auto* controllers = ExternalControllerManager::getInstance())
        controllers->refreshAll();
}

// The order matters. Raising suspendCount first sends the tick into its suspended branch, which
// stops the devices that stop() leaves running under play-in-stop. timerSuspendCount goes up only
// afterwards, because that branch acts only while it is zero; a nested suspend therefore doesn't
// repeat the shutdown from its tick.
void TransportControl::suspendPlayback()
{
    ++suspendCount;
    stop(false, false);
    timerTick();
    graphRebuildPending = playInStop;
    ++timerSuspendCount;
}

// Starts nothing itself: the next tick with no suspend outstanding carries out the pending
// rebuild. The counts stop at zero, so an unmatched resume can't cancel a later suspend.
void TransportControl::resumePlayback()
{
    restartPending = true;
    timerSuspendCount = std::max(0, timerSuspendCount - 1);
    suspendCount = std::max(0, suspendCount - 1);
    startTimer(timerPeriodMs);
}

// Stops the devices and lets the next tick rebuild. Inside another suspend the count stays above
// zero, so the rebuild waits for the outer resume.
void TransportControl::resetPlayback()
{
    suspendPlayback();
    resumePlayback();
}

void TransportControl::setPlayInStop(bool shouldPlayInStop)
{
    if (shouldPlayInStop == playInStop)
        return;

    // Changed before stop() is called, because stop() reads it to decide whether the devices go
    // down as well.
    playInStop = shouldPlayInStop;
    setAppSettingBool("playInStop", shouldPlayInStop);
    stop(false, true);

    if (playInStop)
    {
        // stop() has just cleared this flag unless it ended a recording, so it is set again here.
        graphRebuildPending = true;
        startTimer(timerPeriodMs);
    }
}

//==============================================================================
bool TransportControl::isMinimisedAndShouldStop() const
{
    if (mainWindow == nullptr || !mainWindow->isMinimised())
        return false;

    // With no settings object the answer is yes, the same as the setting's default.
    auto* settings = UserSettings::getInstance();
    return settings == nullptr || settings->getBool("stopPlayWhenMinimised", true);
}

// Does one of three things: shuts down while suspended or minimised, carries out a pending
// rebuild, or keeps cursor, meters and loop range in step with the play head. It sets the normal
// period first, which also ends the single 200 ms wait from rebuildPlaybackForEdit().
void TransportControl::timerTick()
{
    startTimer(timerPeriodMs);

    if (edit == nullptr)
        return;

    PlayHead* ph = PlayHead::getInstance();
    auto* dm = DeviceManager::getInstanceIfExists();

    if (suspendCount > 0 || isMinimisedAndShouldStop())
    {
        const bool running = playing || recording || (dm != nullptr && (dm->isPlaying() || dm->isRecording()));

        if (timerSuspendCount <= 0 && running)
        {
            ph->stop();
            stopDevices();
            playing = recording = false;
            graphRebuildPending = playInStop;
            sendChangeIfNeeded();
        }
        return;
    }

    // While a mouse button is down the request stays pending and the tick goes on to the cursor
    // and meters, so a rebuild doesn't interrupt a drag.
    if (graphRebuildPending && !Component::isMouseButtonDownAnywhere())
    {
        graphRebuildPending = false;

        if (dm != nullptr)
        {
            LevelMeterComponent::setAllMetersActive(false);
            dm->setOutputVolumeDb(0.0);

            edit->rebuildPlaybackGraphs(recording);
            dm->setTempoFromEdit(*edit);

            // Devices that were already running keep the play head going through the rebuild.
            // Freshly started ones set restartPending, so that a playing transport is sent to the
            // cursor and started again below.
            if (!dm->isPlaying())
            {
                ph->stop();
                dm->startPlaying(0.0);
                restartPending = true;
            }

            if (playing)
            {
                // The devices were asked to start just above; if they still aren't running,
                // playback is given up and listeners are told.
                if (!dm->isPlaying())
                {
                    playing = false;
                    ph->stop();
                    sendChangeIfNeeded();
                }
                else if (restartPending)
                {
                    restartPending = false;
                    ph->setPosition(edit->getCursorPosition());
                    ph->playFromCurrentPosition();
                }
            }

            LevelMeterComponent::setAllMetersActive(true);
            return;
        }
    }

    if (!ph->isStopped())
    {
        // The unsigned difference stays right when the counter wraps: from 4294967290 to 10 it
        // gives 16.
        const bool userMovedLately =
            cursorMovedByUser
            && (std::uint32_t)(millisecondCounter() - lastCursorMoveMs) <= (std::uint32_t) cursorFollowPauseMs;

        // During a drag, and for a short while after a move by the user, the cursor is left where
        // the user put it.
        if (!userDragging && !userMovedLately)
        {
            edit->setCursorPosition(ph->getPosition(), true);
            yieldForAudioThread();
        }

        LevelMeterComponent::updateAllMeters();

        // Passes on every tenth tick, so marker moves and changes in the edit's length reach the
        // play head during playback without being sent each time.
        if (--loopCheckCountdown <= 0)
        {
            loopCheckCountdown = 10;

            if (mainWindow != nullptr)
                mainWindow->restartAutoSaveTimer();

            if (edit->isLoopPlayback())
            {
                const double markIn = edit->getMarkedRegionStart();
                // Markers may be dragged together while playing, so the loop is held to the
                // minimum length: 4 and 4.2 give a loop from 4 to 4.5.
                ph->setLoopRange(markIn, std::max(markIn + minimumLoopPlaySeconds, edit->getMarkedRegionEnd()), true);
            }
            else
            {
                ph->setLoopRange(edit->getCursorPosition(), edit->getMaximumPlayTime(), false);
            }
        }
    }
    else
    {
        // The play head can stop without stop() being called, so the flags are brought into line
        // here. From then on it follows the cursor, the reverse of the direction used while
        // playing.
        playing = recording = false;
        sendChangeIfNeeded();

        if (!userDragging)
            ph->setPosition(edit->getCursorPosition());

        LevelMeterComponent::updateAllMeters();
    }
}

//==============================================================================
double TransportControl::getCursorPosition() const { return edit != nullptr ? edit->getCursorPosition() : 0.0; }

// Moving the cursor ends a recording and punches out automation, but a request for the present
// position returns before either.
void TransportControl::setCursorPosition(double time, bool snap, bool scrollView)
{
    if (edit == nullptr || time == edit->getCursorPosition())
        return;

    if (auto* arm = AutomationRecordManager::getInstance())
        arm->punchOut(false);
    stopRecording();

    PlayHead* ph = PlayHead::getInstance();

    // A looping play head can't be sent outside its range: with a loop from 4 to 8, a request for
    // 10 becomes 8.
    if (ph->isPlaying() && ph->isLooping())
        time = std::clamp(time, ph->getPlayRangeStart(), ph->getPlayRangeEnd());
    else if (time < 0.0)
        time = 0.0;

    if (snap)
        time = edit->snapTime(time);

    if (playing && suspendCount == 0)
        ph->setPosition(time);

    // Read after stopRecording(), which may itself have moved the cursor, so that the view scrolls
    // by the distance from where the cursor is now.
    const double oldCursor = edit->getCursorPosition();
    edit->setCursorPosition(time, false);

    if (scrollView)
        edit->scrollViewBy(time - oldCursor);

    yieldForAudioThread();

    // Starts the pause in which the tick leaves the cursor alone. A drag needs no time stamp,
    // since userDragging holds the tick back by itself.
    if (!userDragging)
    {
        lastCursorMoveMs = millisecondCounter();
        cursorMovedByUser = true;
    }
}

void TransportControl::nudgeCursor(double amount, bool scrollView)
{
    if (edit == nullptr)
        return;

    // One unit is a fiftieth of the visible span: with 100 seconds in view, an amount of 1 moves 2
    // seconds.
    double t = edit->getCursorPosition() + amount * (edit->getViewEnd() - edit->getViewStart()) / 50.0;

    // Snaps in the direction of travel, so that rounding doesn't pull a small nudge back.
    if (edit->isSnapToTimecode())
        t = amount > 0.0 ? edit->snapTimeUp(t) : edit->snapTimeDown(t);

    auto* settings = UserSettings::getInstance();
    const bool snap = userDragging && settings != nullptr && settings->getSnapCursor();
    setCursorPosition(t, snap, scrollView);
}

// Goes to the start of the selection, or to zero if the cursor is already there or earlier. With a
// selection from 5, a cursor at 9 goes to 5, and a second call goes to 0.
void TransportControl::goToStart()
{
    if (edit == nullptr)
        return;

    double s = 0.0, e = 0.0;
    edit->getSelectedTimeRange(s, e);
    const double cursor = edit->getCursorPosition();
    setCursorPosition(cursor < s + 0.001 ? 0.0 : s, false, false);
}

// The mirror of goToStart(): the selection's end first, then the end of the edit once the cursor
// is there or beyond.
void TransportControl::goToEnd()
{
    if (edit == nullptr)
        return;

    double s = 0.0, e = 0.0;
    edit->getSelectedTimeRange(s, e);
    const double cursor = edit->getCursorPosition();
    setCursorPosition(cursor > e - 0.001 ? edit->getLength() : e, false, false);
}

void TransportControl::goToPreviousCutPoint()
{
    // The search starts a millisecond before the cursor, so that a cursor resting on a cut point
    // doesn't find that same point again.
    if (edit != nullptr)
        setCursorPosition(edit->getPreviousClipSnapTime(edit->getCursorPosition() - 0.001), false, false);
}

void TransportControl::goToNextCutPoint()
{
    if (edit != nullptr)
        setCursorPosition(edit->getNextClipSnapTime(edit->getCursorPosition() + 0.001), false, false);
}

void TransportControl::setMarkInAtCursor()
{
    if (edit != nullptr)
        edit->setMarkIn(edit->getCursorPosition());
}

void TransportControl::setMarkOutAtCursor()
{
    if (edit != nullptr)
        edit->setMarkOut(edit->getCursorPosition());
}

// The tick doesn't move the cursor during a drag, so on release in playback the play head is sent
// to where the cursor was left. Without an edit nothing happens, which is why setEdit() ends a
// drag itself.
void TransportControl::setUserDragging(bool dragging)
{
    if (edit == nullptr || dragging == userDragging)
        return;

    PlayHead* ph = PlayHead::getInstance();
    ph->setUserDragging(dragging);

    if (!dragging && playing)
    {
        if (auto* arm = AutomationRecordManager::getInstance())
            arm->punchOut(false);
        ph->setPosition(edit->getCursorPosition());
    }

    userDragging = dragging;
}

// Does nothing if the track, its filter or the volume parameter is missing.
void TransportControl::setTrackVolume(int trackIndex, float faderPosition)
{
    if (edit == nullptr)
        return;

    if (auto* track = edit->getTrack(trackIndex))
        if (auto* filter = track->getVolumeAndPanFilter())
            if (auto* volume = filter->getVolumeParameter())
            {
                const float position = dbToVolumeFaderPosition(volumeFaderPositionToDb(faderPosition));
                volume->setValue(std::clamp(position, 0.0f, 1.0f), true);
            }
}

//==============================================================================
void TransportControl::sendChangeIfNeeded()
{
    if (playing == lastNotifiedPlaying && recording == lastNotifiedRecording)
        return;

    // Recorded before the broadcast, so a listener that calls back into the transport doesn't set
    // off a second one for the same state.
    lastNotifiedPlaying = playing;
    lastNotifiedRecording = recording;
    broadcastChange(this);

    if (edit != nullptr)
        edit->resetParameterOwners();
}
