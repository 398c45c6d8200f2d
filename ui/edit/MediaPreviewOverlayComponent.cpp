/*
 * Lies over a media item and plays it from wherever the mouse is pressed or dragged. The first
 * press builds a playback graph for the wave or MIDI file; from then on each drag step restarts
 * the shared play head, and a timer moves the position line. In pop-up mode the overlay also
 * closes itself on a key press, loss of focus, a change to the edit or the end of the range. The
 * transport's own playback is suspended in the constructor and resumed in the destructor, so the
 * object's lifetime decides when normal playback returns.
 */
#include "ui/edit/MediaPreviewOverlayComponent.h"

#include "filters/AudioFilter.h"
#include "library/audio/MidiFile.h"
#include "library/core/FileInputStream.h"
#include "library/gui/NativeWindowLayer.h"
#include "library/graphics/GraphicsContext.h"
#include "misc/Utilities.h"
#include "playback/DeviceManager.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "playback/audionodes/MidiAudioNode.h"
#include "playback/audionodes/PlayHeadAudioNode.h"
#include "playback/audionodes/WaveAudioNode.h"
#include "ui/MainWindow.h"
#include "wave/AudioFile.h"
#include "wave/WaveAudioClip.h"

#include <algorithm>
#include <memory>

using namespace VOKA;

namespace
{
constexpr int closeCommandId = 0x6d706f63;
// Half the width of the strip repainted round the position line.
constexpr int lineStripHalfWidth = 3;
} // namespace

// Merges the file's tracks into dest, adding to what it already holds. Returns false, with dest
// untouched, if the file cannot be opened or parsed.
bool readMidiFileIntoSequence(const File& file, MidiMessageSequence& dest, double lastTime)
{
    auto in = file.createInputStream();
    MidiFile midi;
    if (in == nullptr || !midi.readFrom(*in))
        return false;

    // Has to come before the merge, since lastTime and the callers' times are in seconds.
    midi.convertTicksToSeconds();
    for (int i = 0; i < midi.getNumTracks(); ++i)
        dest.addSequence(*midi.getTrack(i), 0.0, 0.0, lastTime);
    // Pairing waits until the tracks have been merged, so that it works on the final list of
    // events.
    dest.pairNoteOffs();
    return true;
}

// A speed of zero or below is replaced by 1, which keeps the later divisions by speed valid.
MediaPreviewOverlayComponent::MediaPreviewOverlayComponent(const MediaObjectPtr& itemToShow, WaveAudioClip* clipToPlay,
                                                           double start, double end, bool isPopUp, bool selectable,
                                                           bool followCursor, const Colour& lineColour,
                                                           double playSpeed)
    : Component("preview overlay"), item(itemToShow), clip(clipToPlay), startTime(start), endTime(end), popUp(isPopUp),
      allowSelection(selectable), followEditCursor(followCursor), speed(playSpeed > 0.0 ? playSpeed : 1.0),
      colour(lineColour)
{
    setAcceptsKeyboardFocus(true);
    TransportControl::getInstance()->suspendPlayback();
    setPreviewVolumeDb(getPreviewVolumeDb(), true);
}

MediaPreviewOverlayComponent::~MediaPreviewOverlayComponent()
{
    stopTimer();

    // from the edit it was added to, current or not, while that edit lives
    if (listenedEdit != nullptr && Selectable::isValid(listenedEdit))
        listenedEdit->removeEditListener(this);
    listenedEdit = nullptr;

    // The play head and the graphs are shared, so they are stopped only if this overlay took them
    // over in preparePlayback.
    if (playbackPrepared)
    {
        PlayHead* ph = PlayHead::getInstance();
        ph->stop();
        ph->setUserDragging(false);
        if (auto* dm = DeviceManager::getInstanceIfExists())
            dm->stopAndReleasePlaybackGraphs();
    }

    TransportControl::getInstance()->resumePlayback();
}

//==============================================================================
float MediaPreviewOverlayComponent::timeToX(double t) const
{
    // An empty or reversed range maps to 0 instead of dividing by zero.
    const double range = endTime - startTime;
    return range > 0.0 ? (float) (getWidth() * (t - startTime) / range) : 0.0f;
}

// The inverse of timeToX: with a range of 10 to 30 and a width of 200, x = 50 gives 15.
double MediaPreviewOverlayComponent::xToTime(int x) const
{
    return getWidth() > 0 ? startTime + (endTime - startTime) * x / getWidth() : startTime;
}

double MediaPreviewOverlayComponent::getSelectionStart() const noexcept
{
    // A drag to the left leaves selectionEnd before selectionStart. The stored order is kept
    // because the start is the drag's anchor, and it is sorted only when read.
    return std::min(selectionStart, selectionEnd);
}

double MediaPreviewOverlayComponent::getSelectionEnd() const noexcept { return std::max(selectionStart, selectionEnd); }

void MediaPreviewOverlayComponent::setSelection(double start, double end)
{
    if (allowSelection && (start != selectionStart || end != selectionEnd))
    {
        selectionStart = start;
        selectionEnd = end;
    }
}

//==============================================================================
void MediaPreviewOverlayComponent::preparePlayback()
{
    if (playbackPrepared)
        return;

    DeviceManager* dm = DeviceManager::getInstance();
    dm->stopAndReleasePlaybackGraphs();

    AudioNode* node = nullptr;
    OutputDevice* output = nullptr;

    if (item != nullptr && item->getType().equalsIgnoreCase("wave"))
    {
        const AudioFile file(item->getFile(), 0);
        const double length = file.isValid() ? file.getLength() : 0.0;
        if (length > 0.0)
        {
            // The node's length is the playing time, not the file's: 10 seconds at a speed of 2
            // last 5.
            node = clip != nullptr
                       ? clip->createPreviewNode(true)
                       : new WaveAudioNode(file, 0.0, 0.0, 0.0, length / speed, nullptr, speed, 0, true, true, false);
            output = dm->getDefaultWaveOutput();
        }
    }
    else if (item != nullptr && item->getType().equalsIgnoreCase("midi"))
    {
        MidiMessageSequence sequence;
        if (readMidiFileIntoSequence(item->getFile(), sequence, 1.0e10))
        {
            if (speed != 1.0)
                for (int i = 0; i < sequence.getNumEvents(); ++i)
                {
                    auto& m = sequence.getEvent(i)->message;
                    // Dividing the times speeds up the notes: at a speed of 2 an event at 4
                    // seconds moves to 2.
                    m.setTimeStamp(m.getTimeStamp() / speed);
                }

            const double end = sequence.getEndTime();
            output = dm->getDefaultMidiOutput();
            // with no MIDI output a null device would mean the wave output
            if (end > 0.001 && output != nullptr)
                node = new MidiAudioNode(sequence, 0, end + 2.0, new SharedMidiVolume(midiVolumeDb));
        }
    }

    if (node != nullptr && output != nullptr)
    {
        AudioFilter::beginAudioNodeBuild();
        dm->setPlaybackGraph(output, new PlayHeadAudioNode(node, nullptr), true);
        dm->startPlaying(0.0);
    }
    else
    {
        // No graph was set up to receive the node, for example because there is no output, so it
        // is released here. Deleting null does nothing.
        delete node;
    }

    // Set even if there was nothing to play, so that an unreadable item is not tried again at each
    // drag step.
    playbackPrepared = true;
    startTimer(tickMs);
}

void MediaPreviewOverlayComponent::startPlayingFrom(double t)
{
    preparePlayback();
    // Playback never starts before zero or before the start of the shown range.
    t = std::max({ t, 0.0, startTime });
    // play() sets range, position, speed and looping under the play head's lock
    PlayHead::getInstance()->play(t, playRangeEnd, false);
}

void MediaPreviewOverlayComponent::stopPlaying() { PlayHead::getInstance()->setSpeed(0.0); }

//==============================================================================
void MediaPreviewOverlayComponent::mouseDown(const MouseEvent& e)
{
    // Collapses the selection to the pointer, which becomes the anchor that dragStep then extends
    // from.
    if (e.mods.isShiftDown())
        setSelection(xToTime(e.x), xToTime(e.x));

    dragStep(e);
    PlayHead::getInstance()->setUserDragging(true);
}

void MediaPreviewOverlayComponent::mouseDrag(const MouseEvent& e) { dragStep(e); }

void MediaPreviewOverlayComponent::dragStep(const MouseEvent& e)
{
    // Leaving the overlay silences the preview but does not end the drag; coming back in starts it
    // again. The time of -1 tells timerTick that there is no line to show.
    if (e.x < 0 || e.y < 0 || e.x >= getWidth() || e.y >= getHeight())
    {
        mouseTime = -1.0;
        stopPlaying();
        return;
    }

    mouseTime = xToTime(e.x);
    startPlayingFrom(mouseTime);

    if (followEditCursor && mainWindow != nullptr)
        if (Edit* edit = mainWindow->getCurrentEdit())
            edit->setCursorPosition(mainWindow->getTimeAtWindowX(getScreenX() + e.x - mainWindow->getScreenX()), false);

    if (e.mods.isShiftDown() && allowSelection)
    {
        setSelection(selectionStart, mouseTime);
        repaint();
    }
}

// Releasing the button ends the dragging state but does not stop the play head here.
void MediaPreviewOverlayComponent::mouseUp(const MouseEvent&) { PlayHead::getInstance()->setUserDragging(false); }

void MediaPreviewOverlayComponent::keyPressed(const KeyPress& key)
{
    if (popUp)
        closeLater();
    else
        Component::keyPressed(key);
}

void MediaPreviewOverlayComponent::focusGained() {}

void MediaPreviewOverlayComponent::focusLost()
{
    if (popUp)
        closeLater();
}

void MediaPreviewOverlayComponent::resized() {}

// Callers are often inside a callback on this object, so the deletion is posted and happens after
// they return. The closing flag ensures that a second trigger posts no second deletion.
void MediaPreviewOverlayComponent::closeLater()
{
    if (!closing)
    {
        closing = true;
        stopTimer();
        postCommand(closeCommandId);
    }
}

void MediaPreviewOverlayComponent::handleCommand(int commandId)
{
    // The overlay must have been created with new for this to be valid, and no member may be
    // touched afterwards.
    if (commandId == closeCommandId)
        delete this;
    else
        Component::handleCommand(commandId);
}

//==============================================================================
void MediaPreviewOverlayComponent::paint(GraphicsContext& g)
{
    if (selectionStart != selectionEnd)
    {
        const float x1 = timeToX(getSelectionStart()), x2 = timeToX(getSelectionEnd());
        g.setColour(Colour(0xffff0000u).withAlpha(0.3f));
        g.fillRect(x1, 0.0f, x2 - x1, (float) getHeight());
    }

    // A negative position means that no line is shown.
    if (positionTime >= 0.0)
    {
        g.setColour(colour);
        g.fillRect(timeToX(positionTime) - 1.1f, 0.0f, 2.2f, (float) getHeight());
    }
}

String MediaPreviewOverlayComponent::getTipText() { return "click and drag to preview this clip$clippreviewwindow"; }

void MediaPreviewOverlayComponent::repaintLineAt(double t)
{
    const int x = (int) timeToX(t);
    // The strip has to cover the whole line despite the truncated x: a line at 50.9 spans 49.8 to
    // 52, and the strip runs from 47 to 53.
    repaintArea(x - lineStripHalfWidth, 0, 2 * lineStripHalfWidth, getHeight());
}

void MediaPreviewOverlayComponent::timerTick()
{
    if (closing)
        return;

    PlayHead* ph = PlayHead::getInstance();
    const bool held = isMouseButtonDown();

    // Once playback has stopped and the button is up, the old line is erased and its position
    // cleared.
    if (!held && !ph->isPlaying())
    {
        if (positionTime >= 0.0)
            repaintLineAt(positionTime);
        positionTime = -1.0;
    }

    // While the button is held the line follows the pointer, otherwise the play head.
    const double t = held ? mouseTime : ph->getPosition();

    // Running past the end or switching to another application ends the preview, and a pop-up
    // closes with it.
    if (t > endTime || !NativeWindowLayer::isForegroundProcess())
    {
        stopPlaying();
        if (popUp)
            closeLater();
        return;
    }

    if ((held || ph->isPlaying()) && t != positionTime)
    {
        // Both the old and the new strip are repainted, otherwise the previous line would stay
        // behind.
        if (positionTime >= 0.0)
            repaintLineAt(positionTime);
        repaintLineAt(t);
        positionTime = t;

        // The overlay starts listening only once the line has first moved, and does so once. The
        // edit is remembered because another may be current when the destructor removes the
        // listener.
        if (popUp && needsEditListener && mainWindow != nullptr && mainWindow->isEditScreenShowing())
            if (Edit* edit = mainWindow->getCurrentEdit())
            {
                edit->addEditListener(this, false);
                listenedEdit = edit;
                needsEditListener = false;
            }
    }
}

//==============================================================================
void MediaPreviewOverlayComponent::viewRangeChanged()
{
    if (popUp)
        closeLater();
}

void MediaPreviewOverlayComponent::cursorPositionChanged(double)
{
    // a drag that moves the edit's cursor must not close its own overlay
    if (popUp && !isMouseButtonDown())
        closeLater();
}

void MediaPreviewOverlayComponent::editChanged()
{
    // This runs while the edit is notifying its listeners, so the overlay must not be deleted
    // until the call has returned; closeLater sees to that.
    if (popUp)
        closeLater();
}

void MediaPreviewOverlayComponent::trackLayoutChanged()
{
    if (popUp)
        closeLater();
}

void MediaPreviewOverlayComponent::muteOrSoloChanged()
{
    if (popUp)
        closeLater();
}
