// The edit's view, snapping and the tempo changes made at the cursor.

#include "external/ExternalControllerManager.h"
#include "library/gui/AlertWindow.h"
#include "misc/StandardPopupMenu.h"
#include "model/Edit.h"
#include "playback/TransportControl.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

// Moves the edit's visible time window and track position, finds snap times, and handles format
// and tempo choices made from the timecode menu. The scrolling, zooming and reveal methods work
// out a new start and end and hand them to setViewRange. updateSnapLevel picks the grid from the
// timecode format, the tempo at the view's start and the time per pixel, and the snapTime methods
// round to that grid while snapToTimecode is on. The main window can be null here, so code that
// needs its size or selection tests for it first.
bool Edit::isTransportPlaying() const
{
    auto* transport = TransportControl::getInstance();
    return transport != nullptr && transport->getEdit() == this && transport->isPlaying();
}

// The edit's own recording flag is enough by itself, whatever the transport says. Without it, the
// transport counts only while this is the edit it holds.
bool Edit::isTransportRecording() const
{
    if (recording)
        return true;

    auto* transport = TransportControl::getInstance();
    return transport != nullptr && transport->getEdit() == this && transport->isRecording();
}

//==============================================================================
void Edit::scrollViewBy(double seconds)
{
    // Both ends take the same offset, so the length of the view is kept.
    if (seconds != 0.0)
        setViewRange(viewStart + seconds, viewEnd + seconds, true);
}

// Scales the distance from the centre to either end, so the centre keeps its place on screen and a
// factor below 1 zooms in. A view of 0 to 10 with centre 4 and factor 0.5 becomes 2 to 7.
void Edit::zoomAround(double centre, bool keepCursorVisible, double factor)
{
    double start = centre + factor * (viewStart - centre);
    double end = centre + factor * (viewEnd - centre);

    if (keepCursorVisible)
    {
        const double w = end - start, c = cursorPosition;
        double shift = 0.0;

        // Slides the new range, without resizing it, until the cursor is at least 2.5% of the
        // width inside both edges. For a range of 10 to 20 and a cursor at 5, the shift is -5.25
        // and the view becomes 4.75 to 14.75.
        if (start > c - 0.025 * w)
            shift = c - 0.025 * w - start;
        else if (end < c + 0.025 * w)
            shift = c + 0.025 * w - end;

        start += shift;
        end += shift;
    }

    setViewRange(start, end, true);
}

// Scrolls just far enough to leave 5% of the view between t and the nearer edge, keeping the
// length. In a view of 0 to 100, t = 98 needs 103 on the right, so the view becomes 3 to 103.
void Edit::makeTimeVisible(double t)
{
    const double L = viewEnd - viewStart, m = 0.05 * L;

    if (t + m > viewEnd)
        setViewRange(t + m - L, t + m, true);
    else if (t - m < viewStart)
        setViewRange(t - m, t - m + L, true);
}

void Edit::showTimeRange(double start, double end, int firstTrack, int lastTrack)
{
    const int areaHeight = mainWindow != nullptr ? mainWindow->getTrackAreaHeight() : 0;

    // Without a main window the height is 0, so this exit covers that case too and neither the
    // time nor the tracks move.
    if (areaHeight <= 10)
        return;

    // A view that overlaps the range even partly is left where it is. Otherwise a range longer
    // than the view is shown whole, and a shorter one is lined up with the edge it lies beyond: a
    // view of 0 to 10 asked for 20 to 24 becomes 14 to 24.
    if (viewEnd < start || viewStart > end)
    {
        const double width = viewEnd - viewStart;

        if (end - start > width)
            setViewRange(start, end, scrollWhenPlaying);
        else if (viewStart > start)
            setViewRange(start, start + width, scrollWhenPlaying);
        else if (viewEnd < end)
            setViewRange(end - width, end, scrollWhenPlaying);
    }

    // A negative index for either track means that just the time range was wanted.
    if (firstTrack < 0 || lastTrack < 0)
        return;

    // Adding 0.99 rounds a fractional position up, so a track cut off at the top doesn't count as
    // visible: a position of 2.3 gives 3 as the first visible track.
    const int firstVisible = (int) (yToTrackPosition(0) + 0.99);
    const int lastVisible = (int) (yToTrackPosition(areaHeight) + 0.99) - 1;

    if (lastTrack < firstVisible)
        setTrackViewTop(firstTrack, 0.0, false);
    else if (firstTrack >= lastVisible)
        setTrackViewTop(lastTrack + 1, areaHeight - getTrackHeight(lastTrack + 1), false);
}

float Edit::limitFilterAreaWidth(double width) noexcept
{
    // the splitter's whole travel, from the narrowest clip area to the widest
    return std::isfinite(width) ? (float) std::clamp(width, 0.0, 1.0) : 0.75f;
}

float Edit::limitRackEditorHeight(double height) noexcept
{
    // a proportion of the window, its sign telling whether the racks show
    return std::isfinite(height) ? (float) std::clamp(height, -1.0, 1.0) : -0.4f;
}

void Edit::setFilterAreaWidth(float width)
{
    // Leaving here keeps the current width. Without this test a NaN would be turned into the 0.75
    // fallback and overwrite the user's setting.
    if (!std::isfinite(width))
        return;
    width = limitFilterAreaWidth(width);
    if (width != filterAreaWidth)
    {
        filterAreaWidth = width;
        stateChanged = true;
    }
}

void Edit::setRackEditorHeight(float height)
{
    if (!std::isfinite(height))
        return;
    height = limitRackEditorHeight(height);
    // The comparison follows the limiting, so asking for 1.4 when the height is already 1.0
    // doesn't mark the state as changed.
    if (height != rackEditorHeight)
    {
        rackEditorHeight = height;
        stateChanged = true;
    }
}

//==============================================================================
void Edit::getSelectedTimeRange(double& start, double& end) const
{
    // Start opens high and end at zero so that the min and max below take over the times of the
    // first item found.
    start = 86400.0;
    end = 0.0;
    bool found = false;

    if (mainWindow != nullptr)
    {
        for (int i = mainWindow->getNumSelected(); --i >= 0;)
        {
            auto* item = mainWindow->getSelected(i);

            if (auto* track = dynamic_cast<Track*>(item))
            {
                // The selection can hold tracks that aren't in this edit, and an empty track has
                // no clip 0 to read.
                if (indexOfTrack(track) >= 0 && track->getNumClips() > 0)
                {
                    // Reading clip 0 as the earliest relies on the track keeping its clips in
                    // order of start time.
                    start = std::min(start, track->getClip(0)->getStart());
                    end = std::max(end, track->getEndOfLastClip());
                    found = true;
                }
            }
            else if (auto* clip = dynamic_cast<Clip*>(item))
            {
                if (containsClip(clip))
                {
                    start = std::min(start, clip->getStart());
                    end = std::max(end, clip->getEnd());
                    found = true;
                }
            }
        }
    }

    if (found)
        return;

    // With nothing usable selected, the range runs from the earliest clip, or zero if there are no
    // clips, to the edit's full length rather than to the end of the last clip.
    bool anyClips = false;

    for (auto* t : tracks)
    {
        if (t->getNumClips() > 0)
        {
            start = std::min(start, t->getClip(0)->getStart());
            anyClips = true;
        }
    }

    if (!anyClips)
        start = 0.0;

    end = length;
}

// Takes the earliest snap time later than the given one over all tracks, with the edit's length as
// the upper limit when no track has an earlier one. A negative time gives zero.
double Edit::getNextClipSnapTime(double time) const
{
    if (time < 0.0)
        return 0.0;

    double result = length;

    for (auto* t : tracks)
    {
        const double next = t->getNextSnapTime(time);

        if (next > time)
            result = std::min(result, next);
    }

    return result;
}

// The mirror of getNextClipSnapTime, with zero as the floor: if two tracks offer 3 and 7 for a
// time of 9, the result is 7.
double Edit::getPreviousClipSnapTime(double time) const
{
    if (time < 0.0)
        return 0.0;

    double result = 0.0;

    for (auto* t : tracks)
    {
        const double previous = t->getPreviousSnapTime(time);

        if (previous < time)
            result = std::max(result, previous);
    }

    return result;
}

// Adds to the result without clearing it, from the last track and clip to the first. A track whose
// band just touches topY or bottomY is still included.
void Edit::findClipsInRegion(Array<Clip*>& result, double startTime, double endTime, double topY, double bottomY) const
{
    for (int i = tracks.size(); --i >= 0;)
    {
        if (trackPositionToY(i) > bottomY || trackPositionToY(i + 1) < topY)
            continue;

        auto* track = tracks[i];

        for (int j = track->getNumClips(); --j >= 0;)
            if (auto* clip = track->getClip(j))
                if (clip->overlaps(startTime, endTime))
                    result.add(clip);
    }
}

//==============================================================================
void Edit::setLoopPlayback(bool shouldLoop)
{
    if (shouldLoop == loopPlayback)
        return;

    // Recording stops before the flag flips, so a take isn't carried on across a change of loop
    // mode. A transport holding another edit is left alone.
    if (auto* transport = TransportControl::getInstance())
        if (transport->getEdit() == this)
            transport->stopRecording();

    loopPlayback = shouldLoop;
    ExternalControllerManager::getInstance()->loopChanged(shouldLoop);
}

void Edit::setSnapToTimecode(bool shouldSnap)
{
    // Leaving early also spares the external controllers a message about a state they already
    // have.
    if (shouldSnap == snapToTimecode)
        return;

    snapToTimecode = shouldSnap;
    ExternalControllerManager::getInstance()->snapChanged(shouldSnap);
}

void Edit::updateSnapLevel()
{
    int width = mainWindow != nullptr ? mainWindow->getTrackAreaWidth() : 0;

    // Until the edit window has a size, the grid keeps its level unless it
    // belongs to another format; then a usual width stands in.
    if (width <= 0)
    {
        if (snapType.type == timecodeFormat.type)
            return;

        width = 1000;
    }

    // The zoom is passed as time per pixel: a view of 10 seconds over 1000 pixels gives 0.01. If
    // there is no tempo at the view's start, the level stays as it was.
    if (auto* tempo = tempoSequence.getTempoAt(viewStart))
        snapType = timecodeFormat.chooseSnapTypeForZoom(*tempo, viewLength / width);
}

double Edit::snapTime(double t) const { return snapToTimecode ? snapType.roundTimeNearest(t, tempoSequence) : t; }

double Edit::snapTimeDown(double t) const { return snapToTimecode ? snapType.roundTimeDown(t, tempoSequence) : t; }

double Edit::snapTimeUp(double t) const { return snapToTimecode ? snapType.roundTimeUp(t, tempoSequence) : t; }

String Edit::getSnapTypeDescription()
{
    if (auto* tempo = getTempoAtCursor())
        return snapType.getDescription(*tempo);

    return String();
}

// A clip's snap time within 50 pixels wins over the grid, even with snapToTimecode off. Otherwise
// the result is whatever snapTime gives.
double Edit::snapToClipsOrGrid(double t) const
{
    // A far-off starting value marks "nothing found"; the test against 1.0e9 below recognises it.
    double nearest = 1.0e10;

    for (auto* track : tracks)
    {
        for (int j = 0; j < track->getNumClips(); ++j)
        {
            Array<double> times;
            track->getClip(j)->addSnapTimes(times);

            for (auto v : times)
                if (std::abs(v - t) < std::abs(nearest - t))
                    nearest = v;
        }
    }

    // Without a main window there is no pixel scale to judge nearness by.
    const int width = mainWindow != nullptr ? mainWindow->getWidth() : 0;

    // Nearness is judged on screen, so it depends on the zoom. With 20 seconds across 1000 pixels,
    // 50 pixels are 1 second: a clip edge 0.9 seconds away is taken, one 1.2 seconds away is not.
    if (nearest < 1.0e9 && width > 0 && (float) (std::abs(nearest - t) * width / viewLength) < 50.0f)
        return nearest;

    return snapTime(t);
}

void Edit::setTimecodeFormat(const String& name)
{
    TimeCodeFormat chosen;
    chosen.setFromName(name);

    if (chosen.type == timecodeFormat.type)
        return;

    timecodeFormat = chosen;
    // Must follow the assignment, since the grid is chosen from timecodeFormat.
    updateSnapLevel();
    markAsChanged(false, false);

    if (mainWindow != nullptr)
        mainWindow->sendSelectionChangeMessage();

    viewChangePending = true;
    startNotificationTimer();
}

TempoSetting* Edit::getTempoAtCursor() const { return tempoSequence.getTempoAt(cursorPosition); }

void Edit::insertTempoChangeAtCursor()
{
    // An insertion is still allowed at 127 tempos and refused at 128.
    if (tempoSequence.getNumTempos() > 127)
    {
        AlertWindow::showMessageBox(2, "Can't insert tempo", "There are already too many tempos in this edit!", "ok");
        return;
    }

    // Rounds with the default snap type rather than snapTime, so the position is rounded even when
    // snapping is off and doesn't depend on the zoom.
    const double time = TimeCodeSnapType::getDefault().roundTimeNearest(cursorPosition, tempoSequence);

    // A new transaction before and after the insertion keeps it apart from neighbouring changes,
    // so that it can be undone by itself.
    undoManager.beginNewTransaction(String());
    const TempoSettingPtr setting = tempoSequence.insertTempoAtTime(time, &undoManager);
    undoManager.beginNewTransaction(String());

    if (setting != nullptr)
    {
        if (mainWindow != nullptr)
            mainWindow->select(setting.get(), false);
    }
    else
    {
        showErrorBubble("tempo changes must be further than 1 beat apart...");
    }
}

void Edit::showTimecodeMenu(bool withZoomItems)
{
    StandardPopupMenu menu;
    const StringArray names(TimeCodeFormat::getFormatNames());

    // Format ids run from 1 in the order of the names, and the tick relies on that order matching
    // the type numbers. They must stay below 30, where the fixed items begin.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem(i + 1, "use " + names[i], true, i == timecodeFormat.type);

    menu.addSeparator();
    addMenuItemWithShortcut(menu, timecodeFormat.getSnapHelpText().toCString(), 30, "turn snapping on/off", true,
                            nullptr, snapToTimecode);
    menu.addSeparator();
    addMenuItemWithShortcut(menu, "insert tempo change at cursor", 35,
                            "insert a tempo change at the current cursor position", true, nullptr, false);
    addMenuItemWithShortcut(menu, "remap clip positions when tempo is changed", 36, nullptr, true, nullptr,
                            TempoSequence::isRemapOnTempo());

    if (withZoomItems)
    {
        menu.addSeparator();
        addMenuItemWithShortcut(menu, "zoom to show the entire length of the edit on-screen", 31,
                                "zoom out to fit the entire edit on-screen", true, nullptr, false);
        addMenuItemWithShortcut(menu, "zoom to show a few seconds around the cursor", 32,
                                "zoom in to show a few seconds around the cursor", true, nullptr, false);
        addMenuItemWithShortcut(menu, "zoom to show the marked region", 33, "zoom in to show the marked region", true,
                                nullptr, false);
        addMenuItemWithShortcut(menu, "zoom to show the currently selected clips", 34,
                                "zoom to show the selected clips", true, nullptr, false);
    }

    const int result = menu.show();

    // Indexed by the menu result less 31, so the order must follow ids 31 to 35: result 35 picks
    // the fifth entry, the tempo insertion. The texts repeat the command names given to the menu
    // items above.
    static const char* const commands[] = { "zoom out to fit the entire edit on-screen",
                                            "zoom in to show a few seconds around the cursor",
                                            "zoom in to show the marked region", "zoom to show the selected clips",
                                            "insert a tempo change at the current cursor position" };

    if (result == 30)
        setSnapToTimecode(!snapToTimecode);
    else if (result >= 31 && result <= 35)
        (void) AcceleratorTable::getInstance()->invokeCommand(commands[result - 31]);
    else if (result == 36)
        TempoSequence::setRemapOnTempo(!TempoSequence::isRemapOnTempo());
    else if (result >= 1 && result <= names.size())
        setTimecodeFormat(names[result - 1]);
}
