/*
 * Shows a strip over a track for the time recorded so far. A timer ticks four times a second,
 * works out the span from the transport, the play head and the edit's loop and punch settings,
 * cuts it to the view and has the strip placed in its holder.
 */
#include "ui/edit/RecordingStripComponent.h"

#include "library/graphics/GraphicsContext.h"
#include "misc/ColourScheme.h"
#include "playback/PlayHead.h"
#include "playback/TransportControl.h"
#include "ui/edit/TrackClipHolder.h"

#include <algorithm>

using namespace VOKA;

RecordingStripComponent::RecordingStripComponent(TrackClipHolder& h) : holder(h)
{
    setAlwaysOnTop(true);
    startTimer(250);
}

RecordingStripComponent::~RecordingStripComponent() { stopTimer(); }

// Looping takes precedence over punch. With a region of 4 to 8, a loop recording begun at 6 shows
// 6 to now, then 4 to 8 once now reaches 8, as the pass has wrapped round. Punching in from 2 with
// now at 6 shows 4 to 6. The clamp needs regionStart not to exceed regionEnd.
void RecordingStripComponent::getRecordedSpan(double recordStart, double now, bool looping, bool punchInOut,
                                              double regionStart, double regionEnd, double& start, double& end)
{
    start = recordStart;
    end = now;
    if (looping && now >= regionEnd)
    {
        start = std::min(start, regionStart);
        end = regionEnd;
    }
    else if (!looping && punchInOut)
    {
        start = std::clamp(recordStart, regionStart, regionEnd);
        end = std::clamp(now, regionStart, regionEnd);
    }
}

void RecordingStripComponent::timerTick()
{
    auto& edit = holder.getEdit();
    auto* transport = TransportControl::getInstance();
    auto* head = PlayHead::getInstance();
    if (transport == nullptr || head == nullptr)
        return;

    double start, end;
    getRecordedSpan(transport->getStartTime(), head->getUnloopedPosition(), edit.isLoopPlayback(),
                    edit.isRecordPunchInOut(), edit.getMarkedRegionStart(), edit.getMarkedRegionEnd(), start, end);
    startTime = std::max(start, edit.getViewStart());
    endTime = std::min(end, edit.getViewEnd());
    setShownByHolder(true);
    positionInHolder(holder, edit.getViewStart(), edit.getViewEnd(), getTrackIndex());
}

void RecordingStripComponent::paint(GraphicsContext& g)
{
    g.fillAll(SchemeColours::recordingStrip);
    g.setColour(Colour(0xff000000u));
    g.setFont(std::min(0.7f * getHeight(), 14.0f), Font::italic);
    g.drawText("Recording...", 4, 0, getWidth(), getHeight() / 2, Justification::centredLeft, true);
}
