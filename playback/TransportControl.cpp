#include "playback/TransportControl.h"

#include "misc/SingletonHolder.h"

#include "misc/Utilities.h"
#include "misc/AppSettings.h"
#include "model/Edit.h"
#include "playback/DeviceManager.h"
#include "playback/PlayHead.h"

#include <atomic>

namespace
{
SingletonHolder<TransportControl>& holder()
{
    static SingletonHolder<TransportControl> h;
    return h;
}

// A recording runs at most this long unless stopped.
constexpr double maxRecordingSeconds = 14400.0;
} // namespace

TransportControl* TransportControl::getInstance()
{
    return holder().get([] { return new TransportControl(); });
}

TransportControl::TransportControl()
{
    PlayHead::getInstance();
    playInStop = getAppSettingBool("playInStop", true);
}

TransportControl::~TransportControl() { holder().forget(this); }

//==============================================================================
void TransportControl::setEdit(Edit* newEdit)
{
    stop(false, true);
    edit = newEdit;
    userDragging = false;
    graphRebuildPending = false;

    if (PlayHead* ph = PlayHead::getInstance())
        ph->stop();
}

void TransportControl::play()
{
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

        if (cursor < markIn || cursor > markOut - 0.1)
            edit->setCursorPosition(markIn, false);

        startTime = markIn;
        endTime = markOut;

        if (endTime < startTime + 0.5)
        {
            showErrorBubbleInMainWindow("Can't play in loop mode unless the in/out markers are further apart");
            return;
        }
    }

    recording = false;
    playing = true;
    playStartCursor = edit->getCursorPosition();

    PlayHead* ph = PlayHead::getInstance();
    ph->play(startTime, endTime, loop);

    if (loop)
        ph->setPosition(edit->getCursorPosition());

    sendChangeIfNeeded();
}

double TransportControl::getCursorPosition() const
{
    if (playing)
        return PlayHead::getInstance()->getPosition();
    return edit != nullptr ? edit->getCursorPosition() : 0.0;
}

void TransportControl::record()
{
    if (playing)
        stop(false, false);

    if (edit == nullptr || suspendCount != 0 || userDragging)
        return;

    playing = true;
    recording = true;
    graphRebuildPending = false;
    startTime = edit->getCursorPosition();
    endTime = maxRecordingSeconds;

    PlayHead::getInstance()->playInStreamTime(startTime, endTime);
    sendChangeIfNeeded();
}

void TransportControl::stop(bool abortRecording, bool /*releaseGraphs*/)
{
    PlayHead* ph = PlayHead::getInstance();

    if (!recording)
    {
        if (abortRecording)
            showErrorBubbleInMainWindow("Can only abort a recording when something's actually recording.");

        graphRebuildPending = false;
        recording = playing = false;
        ph->stop();

        // With play-in-stop the devices keep running while stopped.
        if (!playInStop)
            if (auto* dm = DeviceManager::getInstanceIfExists())
                dm->stopPlayingAndRecording();
    }
    else
    {
        playing = recording = false;
        graphRebuildPending = playInStop;
        ph->stop();

        if (abortRecording && edit != nullptr)
            edit->setCursorPosition(startTime, false);

        if (auto* dm = DeviceManager::getInstanceIfExists())
            dm->stopAndReleasePlaybackGraphs();
    }

    sendChangeIfNeeded();
}

void TransportControl::stopRecording()
{
    if (recording)
        stop(false, false);
}

void TransportControl::rebuildPlaybackForEdit(Edit* changedEdit)
{
    if (changedEdit == nullptr || changedEdit != edit)
        return;

    stopRecording();
    graphRebuildPending = true;
}

void TransportControl::suspendPlayback()
{
    ++suspendCount;
    stop(false, false);
}

void TransportControl::resumePlayback()
{
    restartPending = true;

    if (suspendCount > 0)
        --suspendCount;
}

//==============================================================================
void TransportControl::sendChangeIfNeeded()
{
    if (playing == lastNotifiedPlaying && recording == lastNotifiedRecording)
        return;

    lastNotifiedPlaying = playing;
    lastNotifiedRecording = recording;
    broadcastChange(this);
}
